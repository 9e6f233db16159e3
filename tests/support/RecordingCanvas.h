#pragma once
// A drawing surface that records every call with its arguments, for tests of
// what a painter asks of a surface. Text is measured by the core's font
// service at the surface's resolution, as the real surfaces measure it.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.FontService.h"
#include "Corvanite.Grid.Renderer.h"

namespace corvanite::test {

// One call: the operation's name, its text and font name where it has them,
// and every other argument in order as a number (colours, flags and enum
// values included; point lists as their values, Xs then Ys; image bytes as
// their count).
struct TRecordedCall {
  std::string Op;
  std::u16string Text;
  std::u16string FontName;
  std::vector<double> Args;
};

class TRecordingCanvas : public IGridCanvas {
 public:
  explicit TRecordingCanvas(int32_t ADPI = 96) : FDPI(ADPI) {}

  std::vector<TRecordedCall> Calls;
  int32_t ClipDepth = 0;     // pushes minus pops that had a clip to pop
  int32_t MaxClipDepth = 0;
  int32_t UnpairedPops = 0;  // pops on an empty stack

  // The calls of one operation, in order.
  [[nodiscard]] std::vector<TRecordedCall> Of(std::string_view AOp) const {
    std::vector<TRecordedCall> found;
    for (const TRecordedCall& call : Calls)
      if (call.Op == AOp) found.push_back(call);
    return found;
  }
  [[nodiscard]] size_t Count(std::string_view AOp) const { return Of(AOp).size(); }

  void FillRect(float L, float T, float R, float B, uint32_t C) override { Add("FillRect", {L, T, R, B, double(C)}); }
  void FillRectAlpha(float L, float T, float R, float B, uint32_t C, uint8_t A) override {
    Add("FillRectAlpha", {L, T, R, B, double(C), double(A)});
  }
  void DrawLine(float X1, float Y1, float X2, float Y2, uint32_t C, float W) override {
    Add("DrawLine", {X1, Y1, X2, Y2, double(C), W});
  }
  void DrawText(std::u16string_view AText, float L, float T, float R, float B, uint32_t C, std::u16string_view AFont,
                float ASize, bool ABold, bool AItalic, int32_t AH, int32_t AV, bool AWrap, int32_t ARot, bool ARTL,
                uint8_t AAlpha) override {
    Add("DrawText", {L, T, R, B, double(C), ASize, double(ABold), double(AItalic), double(AH), double(AV),
                     double(AWrap), double(ARot), double(ARTL), double(AAlpha)},
        AText, AFont);
  }
  void DrawTextOutlined(std::u16string_view AText, float L, float T, float R, float B, uint32_t AFill,
                        uint32_t AOutline, float AOutlineWidth, std::u16string_view AFont, float ASize, bool ABold,
                        bool AItalic, int32_t AH, int32_t AV, int32_t APattern, uint32_t ABack) override {
    Add("DrawTextOutlined", {L, T, R, B, double(AFill), double(AOutline), AOutlineWidth, ASize, double(ABold),
                             double(AItalic), double(AH), double(AV), double(APattern), double(ABack)},
        AText, AFont);
  }
  void DrawTextBaseline(std::u16string_view AText, float AX, float AY, uint32_t C, std::u16string_view AFont,
                        float ASize, bool ABold, bool AItalic, float CL, float CT, float CR, float CB,
                        bool ARTL) override {
    Add("DrawTextBaseline", {AX, AY, double(C), ASize, double(ABold), double(AItalic), CL, CT, CR, CB, double(ARTL)},
        AText, AFont);
  }
  void DrawRect(float L, float T, float R, float B, uint32_t C, float W) override {
    Add("DrawRect", {L, T, R, B, double(C), W});
  }
  void DrawBitmap(std::span<const uint8_t> ABytes, float L, float T, float R, float B, int32_t ARot,
                  uint8_t AOpacity) override {
    Add("DrawBitmap", {double(ABytes.size()), L, T, R, B, double(ARot), double(AOpacity)});
  }
  void FillPolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t C) override {
    AddPoints("FillPolygon", AXs, AYs, {double(C)});
  }
  void StrokePolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t C, float W) override {
    AddPoints("StrokePolygon", AXs, AYs, {double(C), W});
  }
  void FillRoundRect(float L, float T, float R, float B, float ARadius, uint32_t C) override {
    Add("FillRoundRect", {L, T, R, B, ARadius, double(C)});
  }
  void StrokeRoundRect(float L, float T, float R, float B, float ARadius, uint32_t C, float W) override {
    Add("StrokeRoundRect", {L, T, R, B, ARadius, double(C), W});
  }
  void DrawEllipse(float L, float T, float R, float B, uint32_t C, float W) override {
    Add("DrawEllipse", {L, T, R, B, double(C), W});
  }
  void FillEllipse(float L, float T, float R, float B, uint32_t C) override {
    Add("FillEllipse", {L, T, R, B, double(C)});
  }
  void DrawPolyline(std::span<const float> AXs, std::span<const float> AYs, uint32_t C, float W, uint8_t AAlpha,
                    TInkBlendMode ABlend) override {
    AddPoints("DrawPolyline", AXs, AYs, {double(C), W, double(AAlpha), double(ABlend)});
  }
  float TextWidth(std::u16string_view AText, std::u16string_view AFont, float ASize, bool ABold) override {
    int32_t width = 0;
    (void)TFontService::Shared().TextWidthPx(AFont, ASize, FDPI, ABold, false, AText, width);
    return static_cast<float>(width);
  }
  float TextHeight(std::u16string_view AFont, float ASize, bool ABold) override {
    return static_cast<float>(Metrics(AFont, ASize, ABold).Height);
  }
  void TextMetrics(std::u16string_view AFont, float ASize, bool ABold, float& AAscent, float& ADescent) override {
    const TFontMetricsPx metrics = Metrics(AFont, ASize, ABold);
    AAscent = static_cast<float>(metrics.Ascent);
    ADescent = static_cast<float>(metrics.Descent);
  }
  // Ascent less the internal leading, as for a font without outline metrics.
  float TextCapHeight(std::u16string_view AFont, float ASize, bool ABold) override {
    const TFontMetricsPx metrics = Metrics(AFont, ASize, ABold);
    return static_cast<float>(metrics.Ascent - (metrics.Height - TFontService::EmHeightPx(ASize, FDPI)));
  }
  void PushClip(float L, float T, float R, float B) override {
    Add("PushClip", {L, T, R, B});
    ++ClipDepth;
    if (ClipDepth > MaxClipDepth) MaxClipDepth = ClipDepth;
  }
  void PopClip() override {
    Add("PopClip", {});
    if (ClipDepth > 0)
      --ClipDepth;
    else
      ++UnpairedPops;
  }

 private:
  void Add(const char* AOp, std::initializer_list<double> AArgs, std::u16string_view AText = {},
           std::u16string_view AFont = {}) {
    Calls.push_back(TRecordedCall{AOp, std::u16string(AText), std::u16string(AFont), AArgs});
  }
  void AddPoints(const char* AOp, std::span<const float> AXs, std::span<const float> AYs,
                 std::initializer_list<double> AArgs) {
    TRecordedCall call{AOp, {}, {}, {}};
    call.Args.assign(AXs.begin(), AXs.end());
    call.Args.insert(call.Args.end(), AYs.begin(), AYs.end());
    call.Args.insert(call.Args.end(), AArgs.begin(), AArgs.end());
    Calls.push_back(std::move(call));
  }
  TFontMetricsPx Metrics(std::u16string_view AFont, float ASize, bool ABold) const {
    TFontMetricsPx metrics;
    (void)TFontService::Shared().MetricsPx(AFont, ASize, FDPI, ABold, false, metrics);
    return metrics;
  }

  int32_t FDPI;
};

}  // namespace corvanite::test
