// The offset and scale decorators of the print engine: every drawing
// operation is forwarded at once with its positions moved or scaled, in
// double precision and stored back as single; measurements pass unchanged.

#include <algorithm>
#include <vector>

#include "Corvanite.Print.Engine.h"

namespace corvanite {

namespace {

float Moved(float AValue, float ADelta) noexcept { return static_cast<float>(double{AValue} + double{ADelta}); }
float Scaled(float AValue, float AScale) noexcept { return static_cast<float>(double{AValue} * double{AScale}); }

// Point lists of equal length: the shorter of the two decides.
template <typename F>
void MapPoints(std::span<const float> AXs, std::span<const float> AYs, std::vector<float>& AOutX,
               std::vector<float>& AOutY, F AMap) {
  const size_t n = std::min(AXs.size(), AYs.size());
  AOutX.resize(n);
  AOutY.resize(n);
  for (size_t i = 0; i < n; ++i) {
    AOutX[i] = AMap(AXs[i], true);
    AOutY[i] = AMap(AYs[i], false);
  }
}

}  // namespace

// TGridCanvasDecorator

float TGridCanvasDecorator::TextWidth(std::u16string_view AText, std::u16string_view AFont, float ASize, bool ABold) {
  return FInner->TextWidth(AText, AFont, ASize, ABold);
}
float TGridCanvasDecorator::TextHeight(std::u16string_view AFont, float ASize, bool ABold) {
  return FInner->TextHeight(AFont, ASize, ABold);
}
void TGridCanvasDecorator::TextMetrics(std::u16string_view AFont, float ASize, bool ABold, float& AAscent,
                                       float& ADescent) {
  FInner->TextMetrics(AFont, ASize, ABold, AAscent, ADescent);
}
float TGridCanvasDecorator::TextCapHeight(std::u16string_view AFont, float ASize, bool ABold) {
  return FInner->TextCapHeight(AFont, ASize, ABold);
}
void TGridCanvasDecorator::PopClip() { FInner->PopClip(); }

// TOffsetGridCanvas

TOffsetGridCanvas::TOffsetGridCanvas(std::shared_ptr<IGridCanvas> AInner, float AX, float AY)
    : TGridCanvasDecorator(std::move(AInner)), FOX(AX), FOY(AY) {}

TOffsetGridCanvas::TOffsetGridCanvas(IGridCanvas& AInner, float AX, float AY)
    : TGridCanvasDecorator(AInner), FOX(AX), FOY(AY) {}

void TOffsetGridCanvas::FillRect(float L, float T, float R, float B, uint32_t C) {
  Inner().FillRect(Moved(L, FOX), Moved(T, FOY), Moved(R, FOX), Moved(B, FOY), C);
}
void TOffsetGridCanvas::FillRectAlpha(float L, float T, float R, float B, uint32_t C, uint8_t A) {
  Inner().FillRectAlpha(Moved(L, FOX), Moved(T, FOY), Moved(R, FOX), Moved(B, FOY), C, A);
}
void TOffsetGridCanvas::DrawLine(float X1, float Y1, float X2, float Y2, uint32_t C, float W) {
  Inner().DrawLine(Moved(X1, FOX), Moved(Y1, FOY), Moved(X2, FOX), Moved(Y2, FOY), C, W);
}
void TOffsetGridCanvas::DrawText(std::u16string_view AText, float L, float T, float R, float B, uint32_t C,
                                 std::u16string_view AFont, float ASize, bool ABold, bool AItalic, int32_t AH,
                                 int32_t AV, bool AWrap, int32_t ARot, bool ARTL, uint8_t AAlpha) {
  Inner().DrawText(AText, Moved(L, FOX), Moved(T, FOY), Moved(R, FOX), Moved(B, FOY), C, AFont, ASize, ABold, AItalic,
                   AH, AV, AWrap, ARot, ARTL, AAlpha);
}
void TOffsetGridCanvas::DrawTextOutlined(std::u16string_view AText, float L, float T, float R, float B,
                                         uint32_t AFill, uint32_t AOutline, float AOutlineWidth,
                                         std::u16string_view AFont, float ASize, bool ABold, bool AItalic,
                                         int32_t AH, int32_t AV, int32_t APattern, uint32_t ABack) {
  Inner().DrawTextOutlined(AText, Moved(L, FOX), Moved(T, FOY), Moved(R, FOX), Moved(B, FOY), AFill, AOutline,
                           AOutlineWidth, AFont, ASize, ABold, AItalic, AH, AV, APattern, ABack);
}
void TOffsetGridCanvas::DrawTextBaseline(std::u16string_view AText, float AX, float ABaselineY, uint32_t C,
                                         std::u16string_view AFont, float ASize, bool ABold, bool AItalic,
                                         float CL, float CT, float CR, float CB, bool ARTL) {
  Inner().DrawTextBaseline(AText, Moved(AX, FOX), Moved(ABaselineY, FOY), C, AFont, ASize, ABold, AItalic,
                           Moved(CL, FOX), Moved(CT, FOY), Moved(CR, FOX), Moved(CB, FOY), ARTL);
}
void TOffsetGridCanvas::DrawRect(float L, float T, float R, float B, uint32_t C, float W) {
  Inner().DrawRect(Moved(L, FOX), Moved(T, FOY), Moved(R, FOX), Moved(B, FOY), C, W);
}
void TOffsetGridCanvas::DrawBitmap(std::span<const uint8_t> ABytes, float L, float T, float R, float B,
                                   int32_t ARotation, uint8_t AOpacity) {
  Inner().DrawBitmap(ABytes, Moved(L, FOX), Moved(T, FOY), Moved(R, FOX), Moved(B, FOY), ARotation, AOpacity);
}
void TOffsetGridCanvas::FillPolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t C) {
  std::vector<float> xs, ys;
  MapPoints(AXs, AYs, xs, ys, [&](float V, bool AIsX) { return Moved(V, AIsX ? FOX : FOY); });
  Inner().FillPolygon(xs, ys, C);
}
void TOffsetGridCanvas::StrokePolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t C, float W) {
  std::vector<float> xs, ys;
  MapPoints(AXs, AYs, xs, ys, [&](float V, bool AIsX) { return Moved(V, AIsX ? FOX : FOY); });
  Inner().StrokePolygon(xs, ys, C, W);
}
void TOffsetGridCanvas::FillRoundRect(float L, float T, float R, float B, float ARadius, uint32_t C) {
  Inner().FillRoundRect(Moved(L, FOX), Moved(T, FOY), Moved(R, FOX), Moved(B, FOY), ARadius, C);
}
void TOffsetGridCanvas::StrokeRoundRect(float L, float T, float R, float B, float ARadius, uint32_t C, float W) {
  Inner().StrokeRoundRect(Moved(L, FOX), Moved(T, FOY), Moved(R, FOX), Moved(B, FOY), ARadius, C, W);
}
void TOffsetGridCanvas::DrawEllipse(float L, float T, float R, float B, uint32_t C, float W) {
  Inner().DrawEllipse(Moved(L, FOX), Moved(T, FOY), Moved(R, FOX), Moved(B, FOY), C, W);
}
void TOffsetGridCanvas::FillEllipse(float L, float T, float R, float B, uint32_t C) {
  Inner().FillEllipse(Moved(L, FOX), Moved(T, FOY), Moved(R, FOX), Moved(B, FOY), C);
}
void TOffsetGridCanvas::DrawPolyline(std::span<const float> AXs, std::span<const float> AYs, uint32_t C, float W,
                                     uint8_t AAlpha, TInkBlendMode ABlend) {
  std::vector<float> xs, ys;
  MapPoints(AXs, AYs, xs, ys, [&](float V, bool AIsX) { return Moved(V, AIsX ? FOX : FOY); });
  Inner().DrawPolyline(xs, ys, C, W, AAlpha, ABlend);
}
void TOffsetGridCanvas::PushClip(float L, float T, float R, float B) {
  Inner().PushClip(Moved(L, FOX), Moved(T, FOY), Moved(R, FOX), Moved(B, FOY));
}

// TScaleGridCanvas

TScaleGridCanvas::TScaleGridCanvas(std::shared_ptr<IGridCanvas> AInner, float AScale)
    : TGridCanvasDecorator(std::move(AInner)), FScale(AScale) {}

TScaleGridCanvas::TScaleGridCanvas(IGridCanvas& AInner, float AScale) : TGridCanvasDecorator(AInner), FScale(AScale) {}

void TScaleGridCanvas::FillRect(float L, float T, float R, float B, uint32_t C) {
  const float s = FScale;
  Inner().FillRect(Scaled(L, s), Scaled(T, s), Scaled(R, s), Scaled(B, s), C);
}
void TScaleGridCanvas::FillRectAlpha(float L, float T, float R, float B, uint32_t C, uint8_t A) {
  const float s = FScale;
  Inner().FillRectAlpha(Scaled(L, s), Scaled(T, s), Scaled(R, s), Scaled(B, s), C, A);
}
void TScaleGridCanvas::DrawLine(float X1, float Y1, float X2, float Y2, uint32_t C, float W) {
  const float s = FScale;
  Inner().DrawLine(Scaled(X1, s), Scaled(Y1, s), Scaled(X2, s), Scaled(Y2, s), C, Scaled(W, s));
}
void TScaleGridCanvas::DrawText(std::u16string_view AText, float L, float T, float R, float B, uint32_t C,
                                std::u16string_view AFont, float ASize, bool ABold, bool AItalic, int32_t AH,
                                int32_t AV, bool AWrap, int32_t ARot, bool ARTL, uint8_t AAlpha) {
  const float s = FScale;
  Inner().DrawText(AText, Scaled(L, s), Scaled(T, s), Scaled(R, s), Scaled(B, s), C, AFont, Scaled(ASize, s), ABold,
                   AItalic, AH, AV, AWrap, ARot, ARTL, AAlpha);
}
void TScaleGridCanvas::DrawTextOutlined(std::u16string_view AText, float L, float T, float R, float B,
                                        uint32_t AFill, uint32_t AOutline, float AOutlineWidth,
                                        std::u16string_view AFont, float ASize, bool ABold, bool AItalic, int32_t AH,
                                        int32_t AV, int32_t APattern, uint32_t ABack) {
  const float s = FScale;
  Inner().DrawTextOutlined(AText, Scaled(L, s), Scaled(T, s), Scaled(R, s), Scaled(B, s), AFill, AOutline,
                           Scaled(AOutlineWidth, s), AFont, Scaled(ASize, s), ABold, AItalic, AH, AV, APattern, ABack);
}
void TScaleGridCanvas::DrawTextBaseline(std::u16string_view AText, float AX, float ABaselineY, uint32_t C,
                                        std::u16string_view AFont, float ASize, bool ABold, bool AItalic, float CL,
                                        float CT, float CR, float CB, bool ARTL) {
  const float s = FScale;
  Inner().DrawTextBaseline(AText, Scaled(AX, s), Scaled(ABaselineY, s), C, AFont, Scaled(ASize, s), ABold, AItalic,
                           Scaled(CL, s), Scaled(CT, s), Scaled(CR, s), Scaled(CB, s), ARTL);
}
void TScaleGridCanvas::DrawRect(float L, float T, float R, float B, uint32_t C, float W) {
  const float s = FScale;
  Inner().DrawRect(Scaled(L, s), Scaled(T, s), Scaled(R, s), Scaled(B, s), C, Scaled(W, s));
}
void TScaleGridCanvas::DrawBitmap(std::span<const uint8_t> ABytes, float L, float T, float R, float B,
                                  int32_t ARotation, uint8_t AOpacity) {
  const float s = FScale;
  Inner().DrawBitmap(ABytes, Scaled(L, s), Scaled(T, s), Scaled(R, s), Scaled(B, s), ARotation, AOpacity);
}
void TScaleGridCanvas::FillPolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t C) {
  std::vector<float> xs, ys;
  MapPoints(AXs, AYs, xs, ys, [&](float V, bool) { return Scaled(V, FScale); });
  Inner().FillPolygon(xs, ys, C);
}
void TScaleGridCanvas::StrokePolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t C, float W) {
  std::vector<float> xs, ys;
  MapPoints(AXs, AYs, xs, ys, [&](float V, bool) { return Scaled(V, FScale); });
  Inner().StrokePolygon(xs, ys, C, Scaled(W, FScale));
}
void TScaleGridCanvas::FillRoundRect(float L, float T, float R, float B, float ARadius, uint32_t C) {
  const float s = FScale;
  Inner().FillRoundRect(Scaled(L, s), Scaled(T, s), Scaled(R, s), Scaled(B, s), Scaled(ARadius, s), C);
}
void TScaleGridCanvas::StrokeRoundRect(float L, float T, float R, float B, float ARadius, uint32_t C, float W) {
  const float s = FScale;
  Inner().StrokeRoundRect(Scaled(L, s), Scaled(T, s), Scaled(R, s), Scaled(B, s), Scaled(ARadius, s), C,
                          Scaled(W, s));
}
void TScaleGridCanvas::DrawEllipse(float L, float T, float R, float B, uint32_t C, float W) {
  const float s = FScale;
  Inner().DrawEllipse(Scaled(L, s), Scaled(T, s), Scaled(R, s), Scaled(B, s), C, Scaled(W, s));
}
void TScaleGridCanvas::FillEllipse(float L, float T, float R, float B, uint32_t C) {
  const float s = FScale;
  Inner().FillEllipse(Scaled(L, s), Scaled(T, s), Scaled(R, s), Scaled(B, s), C);
}
void TScaleGridCanvas::DrawPolyline(std::span<const float> AXs, std::span<const float> AYs, uint32_t C, float W,
                                    uint8_t AAlpha, TInkBlendMode ABlend) {
  std::vector<float> xs, ys;
  MapPoints(AXs, AYs, xs, ys, [&](float V, bool) { return Scaled(V, FScale); });
  Inner().DrawPolyline(xs, ys, C, Scaled(W, FScale), AAlpha, ABlend);
}
void TScaleGridCanvas::PushClip(float L, float T, float R, float B) {
  const float s = FScale;
  Inner().PushClip(Scaled(L, s), Scaled(T, s), Scaled(R, s), Scaled(B, s));
}

}  // namespace corvanite
