#pragma once
// The drawing-surface contract: IGridCanvas is the one surface everything that
// paints a sheet draws through (the renderer, the drawing painters, the page
// renderer, application code in the custom-draw event). A surface keeps no
// pen, brush or font between calls; its only state is a stack of clips.
//
// Coordinates are surface units (pixels on screen), origin top left, y down,
// fractions allowed; rectangles are left, top, right, bottom. Colours are
// $00BBGGRR (red in the low byte; the top byte is ignored); translucency is a
// separate byte, 0 invisible to 255 opaque. Widths below 1 draw as 1. Font
// sizes are points, turned into units at the surface's resolution. HAlign is
// 0 left, 1 centre, 2 right; VAlign 0 top, 1 centre, 2 bottom. A text
// rotation is the spreadsheet code: 0 horizontal, 1 to 90 counter-clockwise,
// 91 to 180 clockwise by the code minus 90, 255 stacked, anything else
// horizontal. An image rotation is clockwise degrees, any integer.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "Corvanite.Base.Object.h"

namespace corvanite {

// A rectangle in client pixels of a drawing surface: left, top, right and
// bottom edges, never origin and size, stored as given.
struct TGridRect {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;

  [[nodiscard]] static constexpr TGridRect Create(float ALeft, float ATop, float ARight, float ABottom) noexcept {
    return {ALeft, ATop, ARight, ABottom};
  }
  [[nodiscard]] constexpr float Width() const noexcept { return Right - Left; }
  [[nodiscard]] constexpr float Height() const noexcept { return Bottom - Top; }
  // Half-open: the right and bottom edges lie outside.
  [[nodiscard]] constexpr bool Contains(float AX, float AY) const noexcept {
    return Left <= AX && AX < Right && Top <= AY && AY < Bottom;
  }
  // Rectangles that only touch do not intersect.
  [[nodiscard]] constexpr bool Intersects(const TGridRect& AOther) const noexcept {
    return AOther.Right > Left && Right > AOther.Left && AOther.Bottom > Top && Bottom > AOther.Top;
  }
  // An empty rectangle is not special: a union with (0, 0, 0, 0) reaches the origin.
  [[nodiscard]] constexpr TGridRect Union(const TGridRect& AOther) const noexcept {
    return {Left < AOther.Left ? Left : AOther.Left, Top < AOther.Top ? Top : AOther.Top,
            Right > AOther.Right ? Right : AOther.Right, Bottom > AOther.Bottom ? Bottom : AOther.Bottom};
  }
  [[nodiscard]] constexpr TGridRect Inflate(float AD) const noexcept {
    return {Left - AD, Top - AD, Right + AD, Bottom + AD};
  }
  constexpr bool operator==(const TGridRect&) const noexcept = default;
};

enum TInkBlendMode : uint8_t {
  ibmNormal,    // laid over the surface at its alpha
  ibmMultiply,  // darkens what lies beneath, as a highlighter; white changes nothing
};

class IGridCanvas {
 public:
  virtual ~IGridCanvas() = default;

  // Opaque fill; on pixel surfaces each edge rounds to the nearest pixel and
  // the right column and bottom row stay unfilled, so neighbours never overlap.
  virtual void FillRect(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor) = 0;
  // The colour over the content at AAlpha / 255; 0 draws nothing, 255 is FillRect.
  virtual void FillRectAlpha(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor,
                             uint8_t AAlpha) = 0;
  // Horizontal and vertical lines up to 1.25 wide land on whole pixels.
  virtual void DrawLine(float AX1, float AY1, float AX2, float AY2, uint32_t AColor, float AWidth) = 0;
  // Lays the text out in the rectangle (lines, wrapping, alignment, rotation)
  // and draws it clipped to the rectangle. Empty text or alpha 0 draw nothing.
  virtual void DrawText(std::u16string_view AText, float ALeft, float ATop, float ARight, float ABottom,
                        uint32_t AColor, std::u16string_view AFontName, float AFontSize, bool ABold, bool AItalic,
                        int32_t AHAlign, int32_t AVAlign, bool AWrap, int32_t ARotation, bool ARTL,
                        uint8_t AAlpha) = 0;
  // One line as glyph outlines, filled (solid or with a pattern 1 to 7 in
  // AFillColor over AFillBackColor, 0 meaning AFillColor) and stroked when
  // AOutlineWidthPx > 0; aligned from its width and height, neither wrapped nor clipped.
  virtual void DrawTextOutlined(std::u16string_view AText, float ALeft, float ATop, float ARight, float ABottom,
                                uint32_t AFillColor, uint32_t AOutlineColor, float AOutlineWidthPx,
                                std::u16string_view AFontName, float AFontSize, bool ABold, bool AItalic,
                                int32_t AHAlign, int32_t AVAlign, int32_t AFillPattern, uint32_t AFillBackColor) = 0;
  // One run whose left end is at AX and baseline at ABaselineY, clipped.
  virtual void DrawTextBaseline(std::u16string_view AText, float AX, float ABaselineY, uint32_t AColor,
                                std::u16string_view AFontName, float AFontSize, bool ABold, bool AItalic,
                                float AClipLeft, float AClipTop, float AClipRight, float AClipBottom,
                                bool ARTL) = 0;
  // Up to 1.25 wide the frame occupies exactly the pixel columns of left and
  // right and the rows of top and bottom; wider frames centre on the edges.
  virtual void DrawRect(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor, float AWidth) = 0;
  // A complete encoded image file, stretched to the rectangle, turned
  // clockwise about its centre (90 and 270 stretch to the exchanged sides
  // first, so the turned image covers the rectangle) at AOpacity / 255.
  virtual void DrawBitmap(std::span<const uint8_t> ABytes, float ALeft, float ATop, float ARight, float ABottom,
                          int32_t ARotation, uint8_t AOpacity) = 0;
  // Point lists: one point per entry of AXs; AYs holds at least as many.
  virtual void FillPolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor) = 0;
  virtual void StrokePolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor,
                             float AWidth) = 0;
  virtual void FillRoundRect(float ALeft, float ATop, float ARight, float ABottom, float ARadius,
                             uint32_t AColor) = 0;
  virtual void StrokeRoundRect(float ALeft, float ATop, float ARight, float ABottom, float ARadius, uint32_t AColor,
                               float AWidth) = 0;
  virtual void DrawEllipse(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor, float AWidth) = 0;
  virtual void FillEllipse(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor) = 0;
  // An open line with round joins; with ibmMultiply the opaque stroke darkens the surface.
  virtual void DrawPolyline(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor, float AWidth,
                            uint8_t AAlpha, TInkBlendMode ABlend) = 0;
  // The advance width of the text as one line, as the text operations draw it.
  [[nodiscard]] virtual float TextWidth(std::u16string_view AText, std::u16string_view AFontName, float AFontSize,
                                        bool ABold) = 0;
  // Ascent plus descent.
  [[nodiscard]] virtual float TextHeight(std::u16string_view AFontName, float AFontSize, bool ABold) = 0;
  virtual void TextMetrics(std::u16string_view AFontName, float AFontSize, bool ABold, float& AAscent,
                           float& ADescent) = 0;
  [[nodiscard]] virtual float TextCapHeight(std::u16string_view AFontName, float AFontSize, bool ABold) = 0;
  // Intersects the clip with the rectangle, remembering the clip before.
  virtual void PushClip(float ALeft, float ATop, float ARight, float ABottom) = 0;
  // Restores the clip before the latest PushClip; nothing on an empty stack.
  virtual void PopClip() = 0;
};

// A clip pushed for the scope's life and popped on every path out of it,
// also when a painter raises.
class TGridClipScope {
 public:
  TGridClipScope(IGridCanvas& ACanvas, float ALeft, float ATop, float ARight, float ABottom) : FCanvas(ACanvas) {
    ACanvas.PushClip(ALeft, ATop, ARight, ABottom);
  }
  TGridClipScope(IGridCanvas& ACanvas, const TGridRect& ARect)
      : TGridClipScope(ACanvas, ARect.Left, ARect.Top, ARect.Right, ARect.Bottom) {}
  ~TGridClipScope() { FCanvas.PopClip(); }
  TGridClipScope(const TGridClipScope&) = delete;
  TGridClipScope& operator=(const TGridClipScope&) = delete;

 private:
  IGridCanvas& FCanvas;
};

// The optional second interface of a surface whose units are not device
// pixels: the length in units of APixels device pixels, at least one device pixel.
class IGridDeviceMetrics {
 public:
  virtual ~IGridDeviceMetrics() = default;
  [[nodiscard]] virtual float DevicePx(float APixels) = 0;
};

// The interface query: the surface's device metrics, or none.
[[nodiscard]] inline IGridDeviceMetrics* QueryDeviceMetrics(IGridCanvas& ACanvas) noexcept {
  return dynamic_cast<IGridDeviceMetrics*>(&ACanvas);
}

// Application drawing over one cell after the renderer painted its text.
using TGridCustomDrawCellEvent = std::function<void(TObject* ASender, IGridCanvas& ACanvas, int32_t ACol,
                                                    int32_t ARow, const TGridRect& ARect)>;

}  // namespace corvanite
