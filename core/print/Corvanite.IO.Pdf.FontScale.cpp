#include "Corvanite.IO.Pdf.FontScale.h"

#include <utility>

namespace corvanite {

TFontScaleGridCanvas::TFontScaleGridCanvas(std::shared_ptr<IGridCanvas> AInner, float AScale)
    : FInner(std::move(AInner)), FScale(AScale) {}

void TFontScaleGridCanvas::FillRect(float L, float T, float R, float B, uint32_t C) { FInner->FillRect(L, T, R, B, C); }

void TFontScaleGridCanvas::FillRectAlpha(float L, float T, float R, float B, uint32_t C, uint8_t A) {
  FInner->FillRectAlpha(L, T, R, B, C, A);
}

void TFontScaleGridCanvas::DrawLine(float X1, float Y1, float X2, float Y2, uint32_t C, float W) {
  FInner->DrawLine(X1, Y1, X2, Y2, C, W);
}

void TFontScaleGridCanvas::DrawText(std::u16string_view AText, float L, float T, float R, float B, uint32_t C,
                                    std::u16string_view AFont, float ASize, bool ABold, bool AItalic, int32_t AH,
                                    int32_t AV, bool AWrap, int32_t ARotation, bool ARTL, uint8_t AAlpha) {
  FInner->DrawText(AText, L, T, R, B, C, AFont, Scaled(ASize), ABold, AItalic, AH, AV, AWrap, ARotation, ARTL, AAlpha);
}

void TFontScaleGridCanvas::DrawTextOutlined(std::u16string_view AText, float L, float T, float R, float B,
                                            uint32_t AFill, uint32_t AOutline, float AOutlineWidth,
                                            std::u16string_view AFont, float ASize, bool ABold, bool AItalic,
                                            int32_t AH, int32_t AV, int32_t APattern, uint32_t ABack) {
  FInner->DrawTextOutlined(AText, L, T, R, B, AFill, AOutline, Scaled(AOutlineWidth), AFont, Scaled(ASize), ABold,
                           AItalic, AH, AV, APattern, ABack);
}

void TFontScaleGridCanvas::DrawTextBaseline(std::u16string_view AText, float AX, float AY, uint32_t C,
                                            std::u16string_view AFont, float ASize, bool ABold, bool AItalic,
                                            float CL, float CT, float CR, float CB, bool ARTL) {
  FInner->DrawTextBaseline(AText, AX, AY, C, AFont, Scaled(ASize), ABold, AItalic, CL, CT, CR, CB, ARTL);
}

void TFontScaleGridCanvas::DrawRect(float L, float T, float R, float B, uint32_t C, float W) {
  FInner->DrawRect(L, T, R, B, C, W);
}

void TFontScaleGridCanvas::DrawBitmap(std::span<const uint8_t> ABytes, float L, float T, float R, float B,
                                      int32_t ARotation, uint8_t AOpacity) {
  FInner->DrawBitmap(ABytes, L, T, R, B, ARotation, AOpacity);
}

void TFontScaleGridCanvas::FillPolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t C) {
  FInner->FillPolygon(AXs, AYs, C);
}

void TFontScaleGridCanvas::StrokePolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t C,
                                         float W) {
  FInner->StrokePolygon(AXs, AYs, C, W);
}

void TFontScaleGridCanvas::FillRoundRect(float L, float T, float R, float B, float ARadius, uint32_t C) {
  FInner->FillRoundRect(L, T, R, B, ARadius, C);
}

void TFontScaleGridCanvas::StrokeRoundRect(float L, float T, float R, float B, float ARadius, uint32_t C, float W) {
  FInner->StrokeRoundRect(L, T, R, B, ARadius, C, W);
}

void TFontScaleGridCanvas::DrawEllipse(float L, float T, float R, float B, uint32_t C, float W) {
  FInner->DrawEllipse(L, T, R, B, C, W);
}

void TFontScaleGridCanvas::FillEllipse(float L, float T, float R, float B, uint32_t C) {
  FInner->FillEllipse(L, T, R, B, C);
}

void TFontScaleGridCanvas::DrawPolyline(std::span<const float> AXs, std::span<const float> AYs, uint32_t C, float W,
                                        uint8_t AAlpha, TInkBlendMode ABlend) {
  FInner->DrawPolyline(AXs, AYs, C, W, AAlpha, ABlend);
}

float TFontScaleGridCanvas::TextWidth(std::u16string_view AText, std::u16string_view AFont, float ASize, bool ABold) {
  return FInner->TextWidth(AText, AFont, Scaled(ASize), ABold);
}

float TFontScaleGridCanvas::TextHeight(std::u16string_view AFont, float ASize, bool ABold) {
  return FInner->TextHeight(AFont, Scaled(ASize), ABold);
}

void TFontScaleGridCanvas::TextMetrics(std::u16string_view AFont, float ASize, bool ABold, float& AAscent,
                                       float& ADescent) {
  FInner->TextMetrics(AFont, Scaled(ASize), ABold, AAscent, ADescent);
}

float TFontScaleGridCanvas::TextCapHeight(std::u16string_view AFont, float ASize, bool ABold) {
  return FInner->TextCapHeight(AFont, Scaled(ASize), ABold);
}

void TFontScaleGridCanvas::PushClip(float L, float T, float R, float B) { FInner->PushClip(L, T, R, B); }

void TFontScaleGridCanvas::PopClip() { FInner->PopClip(); }

}  // namespace corvanite
