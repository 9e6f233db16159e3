#pragma once
// The drawing surface of the Qt Quick control: IGridCanvas and
// IGridDeviceMetrics over a QPainter (a painted item's, a page QImage's or a
// QPrinter's). Coordinates are device-independent pixels (the painter's
// logical pixels); axis-aligned lines, frame edges and text origins are
// snapped to the device pixel grid. Text is measured by the core's font
// service at an em of Round(size x s) device pixels and drawn as glyph runs of
// the same file, so what is measured is what is drawn. The surface's only
// state is its clip stack, restored when it is destroyed.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Grid.Renderer.h"
#include "Corvanite.Qt.Export.h"

class QPainter;

namespace corvanite {

struct TQtGlyphFont;

// Font weights of the control's fonts.
enum class TFmxFontWeight : uint8_t { Thin, UltraLight, Light, SemiLight, Regular, Medium, Semibold, Bold, Black };

// Font styles beside weight and slant, as bits.
enum TFmxFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A font of the control: family, size in device-independent pixels, weight,
// slant and the other styles (underline, strike-through).
struct TFmxFont {
  std::u16string Family = u"Calibri";
  float Size = 12;
  TFmxFontWeight Weight = TFmxFontWeight::Regular;
  bool Italic = false;
  uint8_t Styles = 0;  // TFmxFontStyle bits; bold and italic never set here
};

// $00BBGGRR with an alpha as $AARRGGBB.
[[nodiscard]] constexpr uint32_t ColorRefToAlpha(uint32_t AColor, uint8_t AAlpha) noexcept {
  return (static_cast<uint32_t>(AAlpha) << 24) | ((AColor & 0xFFu) << 16) | (AColor & 0xFF00u) |
         ((AColor >> 16) & 0xFFu);
}

// The screen's scale over the canvas's (1 for no canvas, or when the screen
// reports no scale): how much larger fonts and the pixel grid are drawn.
CORVANITE_QT_API float FmxFontDipBoost(const QPainter* ACanvas);

// max(1, pt) x 4/3 x max(0.1, zoom) x max(0.1, boost), in double precision.
CORVANITE_QT_API float ExcelPtToFmxFontSize(float APoints, float AZoom, float ABoost);
CORVANITE_QT_API float ExcelPtToFmxFontSize(float APoints, float AZoom, const QPainter* ACanvas);

// Sets up AFont for a cell font name: blank gives "Calibri"; a weight suffix
// (" Semibold", " Black", ..., letter case ignored) becomes the weight; bold
// overrides it. Nothing for no font.
CORVANITE_QT_API void ApplyFmxCellFont(TFmxFont* AFont, std::u16string_view AName, float ASize, bool ABold,
                                       bool AItalic, uint8_t AStyles);

class CORVANITE_QT_API TFmxGridCanvas final : public IGridCanvas, public IGridDeviceMetrics {
 public:
  // ACanvas is not owned and must be active for the surface's life. AScale is
  // the view's zoom, applied to font sizes only (at most 0 counts as 1).
  TFmxGridCanvas(QPainter* ACanvas, float AScale, float AOffsetX, float AOffsetY, bool AApplyScreenFontBoost);
  TFmxGridCanvas(const TFmxGridCanvas&) = delete;
  TFmxGridCanvas& operator=(const TFmxGridCanvas&) = delete;
  ~TFmxGridCanvas() override;

  // The painter's device pixel ratio (1 when none or at most 0.1).
  [[nodiscard]] float CanvasScale() const;
  // Canvas scale x font boost (1 when below 0.1): one device pixel is 1/s.
  [[nodiscard]] float PhysicalScale() const;
  [[nodiscard]] float FontBoost() const noexcept { return FFontBoost; }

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

  // max(APixels / s, 1 / s).
  [[nodiscard]] float DevicePx(float APixels) override;

  // Rounds to the device pixel grid, halves to even.
  [[nodiscard]] float SnapDip(float AValue) const;
  // One device pixel up to 1.25, else max(1, Round(w)) device pixels.
  [[nodiscard]] float DeviceThickness(float AWidth) const;

 private:
  struct TLine {
    std::u16string Text;
    float Width = 0;
  };

  [[nodiscard]] float OX(float AX) const noexcept { return AX + FOffsetX; }
  [[nodiscard]] float OY(float AY) const noexcept { return AY + FOffsetY; }
  // A strip AThickness across from AAcross, AFrom to ATo along, snapped to
  // the device grid: at least one device pixel across, at least as long as wide.
  void SnapStrip(float AAcross, float AThickness, float AFrom, float ATo, float& AAcross0, float& AAcross1,
                 float& AAlong0, float& AAlong1) const;
  void FillStripH(float AY, float AX1, float AX2, float AThickness, uint32_t AColor);
  void FillStripV(float AX, float AY1, float AY2, float AThickness, uint32_t AColor);
  void FillSolid(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor, uint8_t AAlpha);
  void ApplyFont(std::u16string_view AName, float ASize, bool ABold, bool AItalic);
  [[nodiscard]] float MeasureLineWidth(std::u16string_view AText);
  [[nodiscard]] float MeasureLineHeight();
  void PaintTextLine(std::u16string_view AText, float AX, float AY, uint32_t AColor, uint8_t AAlpha, bool ARTL);
  void SaveClipped(float ALeft, float ATop, float ARight, float ABottom);

  QPainter* FCanvas;
  float FScale;
  float FFontBoost;
  float FOffsetX;
  float FOffsetY;
  int32_t FClipSaves = 0;
  // The font the last ApplyFont set up, and its glyph-painter entry.
  TFmxFont FFont;
  TQtGlyphFont* FGlyphs = nullptr;
  float FGlyphScale = 1;
  std::vector<std::u16string> FLines;
};

}  // namespace corvanite
