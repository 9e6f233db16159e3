// Value ranges, nice-number ticks, tick texts, the fallback box and the chart
// type dispatcher.

#include <algorithm>
#include <cmath>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Grid.ChartPaint.Internal.h"
#include "Corvanite.NumberFormat.h"
#include "Corvanite.UiTheme.h"

namespace corvanite {

namespace chartpaint {

double HoldValue(double AValue) { return std::clamp(AValue, -kValueLimit, kValueLimit); }

void WidenDegenerate(double& AMin, double& AMax) {
  if (AMin < AMax) return;
  // Beyond 1e12 a unit step is lost in rounding, so the widening grows with the value.
  const double d = std::max(1.0, std::fabs(AMin) * 1e-12);
  AMax = AMin + d;
  AMin = AMin - d;
}

double RoundHalfEven(double AValue, double ALimit) {
  if (!(AValue > -ALimit)) return -ALimit;
  if (!(AValue < ALimit)) return ALimit;
  return std::nearbyint(AValue);
}

double TruncHeld(double AValue, double ALimit) {
  if (!(AValue > -ALimit)) return -ALimit;
  if (!(AValue < ALimit)) return ALimit;
  return std::trunc(AValue);
}

namespace {

void FillTicks(double ALo, double AStep, double ACount, bool ASnapZero, std::vector<double>& ATicks) {
  ATicks.clear();
  const auto count = static_cast<int32_t>(ACount);
  ATicks.reserve(static_cast<size_t>(count) + 1);
  for (int32_t i = 0; i < count; ++i) {
    double tick = ALo + i * AStep;
    if (ASnapZero && std::fabs(tick) < AStep * 1e-9) tick = 0;
    ATicks.push_back(tick);
  }
}

void AutoTicks(double AMin, double AMax, int32_t ATargetCount, std::u16string_view ANumFmt,
               std::vector<double>& ATicks) {
  AMin = HoldValue(AMin);
  AMax = HoldValue(AMax);
  IncludeZeroInRange(AMin, AMax);
  const double range = AMax - AMin;
  int32_t target = ATargetCount;
  if (target < 1) target = IsPercentFormat(ANumFmt) ? 7 : range >= 1000 ? 8 : range >= 100 ? 5 : 3;
  target = std::clamp(target, 3, 10);
  double step = NiceNumber(range / (target - 1), true);
  if (!(step > 0)) step = 1;
  double lo = std::floor(AMin / step) * step;
  double hi = std::ceil(AMax / step) * step;
  if (std::fabs(hi - lo) < step * 0.5) hi = lo + step;
  if (step > 0 && AMax > 0 && hi > 0 && AMax / hi > 0.92) hi += step;
  double count = std::max(2.0, RoundHalfEven((hi - lo) / step, 1e6) + 1);
  if (count > 12) {
    step = NiceNumber((hi - lo) / 8, true);
    if (!(step > 0)) step = 1;
    lo = std::floor(AMin / step) * step;
    hi = std::ceil(AMax / step) * step;
    if (step > 0 && AMax > 0 && hi > 0 && AMax / hi > 0.92) hi += step;
    count = std::clamp(RoundHalfEven((hi - lo) / step, 1e6) + 1, 2.0, 60.0);
  }
  FillTicks(lo, step, count, true, ATicks);
}

}  // namespace

}  // namespace chartpaint

using namespace chartpaint;

bool ChartPointValue(const TSheetChartSeries& ASeries, size_t AIndex, double& AValue) {
  if (AIndex >= ASeries.Values.size()) return false;
  const double v = ASeries.Values[AIndex];
  if (std::isnan(v)) {
    if (!CurrentChartPaintStyle().BlanksAsZero) return false;
    AValue = 0;
    return true;
  }
  if (std::isinf(v)) return false;
  AValue = HoldValue(v);
  return true;
}

void SeriesValueRange(std::span<const TSheetChartSeries> ASeries, double& AMin, double& AMax) {
  AMin = 1e300;
  AMax = -1e300;
  bool any = false;
  for (const TSheetChartSeries& series : ASeries)
    for (size_t i = 0; i < series.Values.size(); ++i) {
      double v = 0;
      if (!ChartPointValue(series, i, v)) continue;
      any = true;
      AMin = std::min(AMin, v);
      AMax = std::max(AMax, v);
    }
  // Without a value the range is 0 to 1 rather than one far outside any data.
  if (!any) {
    AMin = 0;
    AMax = 1;
  }
  WidenDegenerate(AMin, AMax);
}

void SeriesXYRange(std::span<const TSheetChartSeries> ASeries, double& AXMin, double& AXMax, double& AYMin,
                   double& AYMax) {
  SeriesValueRange(ASeries, AYMin, AYMax);
  AXMin = 1e300;
  AXMax = -1e300;
  bool any = false;
  for (const TSheetChartSeries& series : ASeries)
    for (const double x : series.XValues) {
      if (!std::isfinite(x)) continue;
      any = true;
      AXMin = std::min(AXMin, HoldValue(x));
      AXMax = std::max(AXMax, HoldValue(x));
    }
  if (!any) {
    AXMin = 0;
    AXMax = ASeries.empty() ? 1.0 : std::max(1.0, static_cast<double>(ASeries.front().Values.size()) - 1);
  }
  WidenDegenerate(AXMin, AXMax);
}

void IncludeZeroInRange(double& AMin, double& AMax) {
  if (AMin > 0) AMin = 0;
  if (AMax < 0) AMax = 0;
  WidenDegenerate(AMin, AMax);
}

double NiceNumber(double AX, bool ANearest) {
  if (!(AX > 0) || !std::isfinite(AX)) return 1;
  const double e = std::floor(std::log10(AX));
  const double p = std::pow(10.0, e);
  const double f = AX / p;
  double digit = 10;
  if (ANearest)
    digit = f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10;
  else
    digit = f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10;
  return digit * p;
}

void AutoValueTicks(double AMin, double AMax, int32_t ATargetCount, std::vector<double>& ATicks) {
  AutoTicks(AMin, AMax, ATargetCount, CurrentChartPaintStyle().NumFmt, ATicks);
}

void ComputeAxisTicks(const TChartAxisStyle& AAxis, double AMin, double AMax, int32_t ATargetCount,
                      std::vector<double>& ATicks) {
  if (!AAxis.HasMin && !AAxis.HasMax && !AAxis.HasMajorUnit) {
    AutoTicks(AMin, AMax, ATargetCount, AAxis.NumFmt, ATicks);
    return;
  }
  AMin = HoldValue(AMin);
  AMax = HoldValue(AMax);
  IncludeZeroInRange(AMin, AMax);
  const double lo = AAxis.HasMin ? HoldValue(AAxis.MinVal) : AMin;
  double hi = AAxis.HasMax ? HoldValue(AAxis.MaxVal) : AMax;
  if (lo >= hi) {
    double l = lo;
    hi = lo;
    WidenDegenerate(l, hi);
  }
  const double range = hi - lo;
  double step = 0;
  if (AAxis.HasMajorUnit)
    step = AAxis.MajorUnitVal;
  else
    step = NiceNumber(range / std::max(1, ATargetCount < 1 ? 4 : ATargetCount - 1), true);
  if (!(step > 0) || !std::isfinite(step)) step = range > 0 ? range : 1;
  const double count = std::clamp(TruncHeld(range / step + 1e-9, 1e6) + 1, 2.0, 60.0);
  FillTicks(lo, step, count, false, ATicks);
  if (AAxis.HasMax && hi - step * 1e-6 > ATicks.back()) ATicks.push_back(hi);
}

void ComputeValueTicks(double AMin, double AMax, int32_t ATargetCount, std::vector<double>& ATicks) {
  ComputeAxisTicks(PrimaryValueAxis(), AMin, AMax, ATargetCount, ATicks);
}

void RadarValueTicks(double AMin, double AMax, std::vector<double>& ATicks) {
  const TChartPaintStyle& style = CurrentChartPaintStyle();
  if (style.HasMin || style.HasMax || style.HasMajorUnit) {
    ComputeValueTicks(AMin, AMax, 5, ATicks);
    return;
  }
  AMin = HoldValue(AMin);
  AMax = HoldValue(AMax);
  IncludeZeroInRange(AMin, AMax);
  double step = NiceNumber((AMax - AMin) / 4, true);
  if (!(step > 0)) step = 1;
  const double lo = std::floor(AMin / step) * step;
  double hi = std::ceil(AMax / step) * step;
  if (std::fabs(hi - lo) < step * 0.5) hi = lo + step;
  const double count = std::clamp(RoundHalfEven((hi - lo) / step, 1e6) + 1, 2.0, 60.0);
  FillTicks(lo, step, count, true, ATicks);
}

bool IsPercentFormat(std::u16string_view AFmt) { return AFmt.find(u'%') != std::u16string_view::npos; }

bool CategoriesOnTicks(TSheetChartType AChartType) {
  if (AChartType != sctLine && AChartType != sctArea && AChartType != sctRadar) return false;
  const TChartPaintStyle& style = CurrentChartPaintStyle();
  return style.HasCrossBetween ? style.CrossBetweenMidCat : true;
}

std::u16string DefaultTickText(double AValue) {
  if (!std::isfinite(AValue)) return FormatNumber(AValue, u"General");
  return FormatNumber(std::fabs(AValue) < 1e-12 ? 0.0 : AValue, u"General");
}

std::u16string FormatTickValueAs(double AValue, std::u16string_view AFmt) {
  if (std::fabs(AValue) < 1e-12) AValue = 0;
  const std::u16string_view fmt = TrimView(AFmt);
  if (!fmt.empty() && !SameTextAscii(fmt, u"General")) return FormatNumber(AValue, fmt);
  return DefaultTickText(AValue);
}

std::u16string FormatTickValue(double AValue, double /*AAxisMax*/) {
  return FormatTickValueAs(AValue, CurrentChartPaintStyle().NumFmt);
}

void PaintChartPlaceholder(IGridCanvas& ACanvas, const TGridRect& ARect, std::u16string_view ACaption) {
  const TCorvaniteUiTheme& theme = ActiveUiTheme();
  ACanvas.FillRect(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom, theme.GetChartPlaceholderBg());
  ACanvas.DrawRect(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom, theme.GetChartPlaceholderBorder(), 1);
  ACanvas.DrawText(ACaption, ARect.Left + 4, ARect.Top + 4, ARect.Right - 4, ARect.Bottom - 4,
                   theme.GetChartLabel(), DefaultChartFontName(), 11, true, false, 1, 1, false, 0, false, 255);
}

void PaintChartByType(IGridCanvas& ACanvas, TSheetChartType AChartType, bool AStacked,
                      std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect, int32_t AGapWidth,
                      int32_t AOverlap, bool AIs3D, int32_t ARotX, int32_t ARotY) {
  switch (AChartType) {
    case sctBar:
    case sctColumn:
      if (AIs3D)
        Paint3DBarChart(ACanvas, ASeries, APlotRect, AChartType == sctBar, AStacked, AGapWidth, AOverlap, ARotX,
                        ARotY);
      else
        PaintBarChart(ACanvas, ASeries, APlotRect, AChartType == sctBar, AStacked, AGapWidth, AOverlap);
      return;
    case sctLine:
      if (AIs3D)
        Paint3DLineChart(ACanvas, ASeries, APlotRect, AStacked, ARotX, ARotY);
      else
        PaintLineChart(ACanvas, ASeries, APlotRect, AStacked);
      return;
    case sctArea:
      if (AIs3D)
        Paint3DAreaChart(ACanvas, ASeries, APlotRect, AStacked, ARotX, ARotY);
      else
        PaintAreaChart(ACanvas, ASeries, APlotRect, AStacked);
      return;
    case sctScatter:
      PaintScatterChart(ACanvas, ASeries, APlotRect);
      return;
    case sctPie:
      if (AIs3D)
        Paint3DPieChart(ACanvas, ASeries, APlotRect, ARotX);
      else
        PaintPieChart(ACanvas, ASeries, APlotRect, false, false);
      return;
    case sctOfPie:
    case sctDoughnut:
      PaintPieChart(ACanvas, ASeries, APlotRect, AChartType == sctDoughnut, AChartType == sctOfPie);
      return;
    case sctRadar:
      PaintRadarChart(ACanvas, ASeries, APlotRect);
      return;
    case sctBubble:
      PaintBubbleChart(ACanvas, ASeries, APlotRect);
      return;
    case sctStock:
      PaintStockChart(ACanvas, ASeries, APlotRect);
      return;
    case sctSurface:
      PaintSurfaceChart(ACanvas, ASeries, APlotRect, ARotX, ARotY);
      return;
    default:
      break;
  }
  PaintChartPlaceholder(ACanvas, APlotRect, u"Chart");
}

}  // namespace corvanite
