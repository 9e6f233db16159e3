#pragma once
// A surface decorator that scales font sizes only: the print pass lays cells
// out at the page's print scale but passes font sizes in points at 100 %, so
// the PDF export draws through it to make text follow the scale. Every
// other argument and every measurement passes unchanged.

#include <memory>

#include "Corvanite.Grid.Renderer.h"

namespace corvanite {

class TFontScaleGridCanvas final : public IGridCanvas {
 public:
  TFontScaleGridCanvas(std::shared_ptr<IGridCanvas> AInner, float AScale);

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

 private:
  [[nodiscard]] float Scaled(float AValue) const noexcept {
    return static_cast<float>(static_cast<double>(AValue) * FScale);
  }

  std::shared_ptr<IGridCanvas> FInner;
  float FScale;
};

}  // namespace corvanite
