#pragma once
// The drawing surface of the Qt Widgets control: IGridCanvas over a QPainter
// on any paint device (a widget, a QImage, a printer). Whole-pixel rules hold
// without antialiasing; with smooth drawing on, diagonals, wide frames,
// polygons, ellipses, polylines and images are antialiased. Text is measured
// by the core's font service and drawn as glyph runs from the same font file
// at the same em size, so what is measured is what is drawn.
//
// The surface's units are the paint device's logical pixels; every
// coordinate is first moved by the offsets. One surface serves one paint pass
// on the user-interface thread; it restores every clip it pushed when it is
// destroyed.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "Corvanite.Grid.Renderer.h"

class QPainter;

namespace corvanite {

struct TQtGlyphFont;

class TVclGridCanvas final : public IGridCanvas, public IGridDeviceMetrics {
 public:
  // APainter is not owned and must be active for the surface's life. ADPI
  // turns points into pixels (the grid view passes its resolution with the zoom).
  TVclGridCanvas(QPainter* APainter, int32_t ADPI, bool ASmoothDrawing, float AOffsetX, float AOffsetY);
  TVclGridCanvas(const TVclGridCanvas&) = delete;
  TVclGridCanvas& operator=(const TVclGridCanvas&) = delete;
  ~TVclGridCanvas() override;

  [[nodiscard]] int32_t DPI() const noexcept { return FDPI; }
  [[nodiscard]] bool SmoothDrawing() const noexcept { return FSmoothDrawing; }

  void FillRect(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor) override;
  void FillRectAlpha(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor, uint8_t AAlpha) override;
  void DrawLine(float AX1, float AY1, float AX2, float AY2, uint32_t AColor, float AWidth) override;
  void DrawText(std::u16string_view AText, float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor,
                std::u16string_view AFontName, float AFontSize, bool ABold, bool AItalic, int32_t AHAlign,
                int32_t AVAlign, bool AWrap, int32_t ARotation, bool ARTL, uint8_t AAlpha) override;
  void DrawTextOutlined(std::u16string_view AText, float ALeft, float ATop, float ARight, float ABottom,
                        uint32_t AFillColor, uint32_t AOutlineColor, float AOutlineWidthPx,
                        std::u16string_view AFontName, float AFontSize, bool ABold, bool AItalic, int32_t AHAlign,
                        int32_t AVAlign, int32_t AFillPattern, uint32_t AFillBackColor) override;
  void DrawTextBaseline(std::u16string_view AText, float AX, float ABaselineY, uint32_t AColor,
                        std::u16string_view AFontName, float AFontSize, bool ABold, bool AItalic, float AClipLeft,
                        float AClipTop, float AClipRight, float AClipBottom, bool ARTL) override;
  void DrawRect(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor, float AWidth) override;
  void DrawBitmap(std::span<const uint8_t> ABytes, float ALeft, float ATop, float ARight, float ABottom,
                  int32_t ARotation, uint8_t AOpacity) override;
  void FillPolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor) override;
  void StrokePolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor, float AWidth) override;
  void FillRoundRect(float ALeft, float ATop, float ARight, float ABottom, float ARadius, uint32_t AColor) override;
  void StrokeRoundRect(float ALeft, float ATop, float ARight, float ABottom, float ARadius, uint32_t AColor,
                       float AWidth) override;
  void DrawEllipse(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor, float AWidth) override;
  void FillEllipse(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor) override;
  void DrawPolyline(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor, float AWidth,
                    uint8_t AAlpha, TInkBlendMode ABlend) override;
  [[nodiscard]] float TextWidth(std::u16string_view AText, std::u16string_view AFontName, float AFontSize,
                                bool ABold) override;
  [[nodiscard]] float TextHeight(std::u16string_view AFontName, float AFontSize, bool ABold) override;
  void TextMetrics(std::u16string_view AFontName, float AFontSize, bool ABold, float& AAscent,
                   float& ADescent) override;
  [[nodiscard]] float TextCapHeight(std::u16string_view AFontName, float AFontSize, bool ABold) override;
  void PushClip(float ALeft, float ATop, float ARight, float ABottom) override;
  void PopClip() override;

  // Device pixels in logical pixels: APixels (at least 1) over the device's pixel ratio.
  [[nodiscard]] float DevicePx(float APixels) override;

  // The multiply (highlighter) stroke: white leaves the surface unchanged,
  // the stroke darkens what lies beneath channel by channel; any length.
  void MaskPolyline(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor, float AWidth);

  // Resolved fonts (the glyph painter's) and reused buffers, defined in the library's own sources.
  using TFontEntry = TQtGlyphFont;
  struct TState;

 private:

  [[nodiscard]] TFontEntry* ResolveFont(std::u16string_view AFontName, float AFontSize, bool ABold, bool AItalic);
  // Draws one line whose left end is at AX and baseline at ABaselineY.
  void DrawLineRun(TFontEntry& AFont, std::u16string_view AText, float AX, float ABaselineY, uint32_t AColor,
                   uint8_t AAlpha, bool ARTL, int32_t AWidth);
  // Draws the glyph run last shaped into the state.
  void DrawShapedRun(TFontEntry& AFont, float AX, float ABaselineY);
  // Whether the last shaped run, drawn at AX, inks only within [ALeft, ARight].
  [[nodiscard]] bool RunInkWithin(TFontEntry& AFont, int32_t AX, int32_t ALeft, int32_t ARight);
  [[nodiscard]] int32_t RunWidth(TFontEntry& AFont, std::u16string_view AText);
  void SetSmooth(bool AOn);

  QPainter* FPainter;
  int32_t FDPI;
  bool FSmoothDrawing;
  float FOffsetX;
  float FOffsetY;
  int32_t FClipDepth = 0;
  std::unique_ptr<TState> FState;
};

}  // namespace corvanite
