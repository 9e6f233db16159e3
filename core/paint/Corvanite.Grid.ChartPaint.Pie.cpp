// Pie and doughnut charts, with exploded slices, one ring per series of a
// doughnut and the pie with a second pie of its last points.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Grid.ChartPaint.Internal.h"

namespace corvanite {

using namespace chartpaint;

namespace {

constexpr double kPi = std::numbers::pi;

// The magnitudes of a series' drawn points (missing points count as 0).
std::vector<double> SliceValues(const TSheetChartSeries& ASeries, double& ATotal) {
  std::vector<double> values(ASeries.Values.size(), 0.0);
  ATotal = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    double v = 0;
    if (ChartPointValue(ASeries, i, v)) values[i] = std::fabs(HoldValue(v));
    ATotal += values[i];
  }
  return values;
}

// One slice's outline: the outer arc, then the inner arc backwards (or the centre).
void SlicePolygon(double ACX, double ACY, double AOuter, double AInner, double AStart, double ASweep,
                  std::vector<float>& AXs, std::vector<float>& AYs) {
  AXs.clear();
  AYs.clear();
  const int32_t segments =
      std::max(3, static_cast<int32_t>(RoundHalfEven(ASweep / (kPi / 24), 1000)));
  if (AInner <= 0) {
    AXs.push_back(static_cast<float>(ACX));
    AYs.push_back(static_cast<float>(ACY));
  }
  for (int32_t k = 0; k <= segments; ++k) {
    const double t = AStart + ASweep * k / segments;
    AXs.push_back(static_cast<float>(ACX + AOuter * std::cos(t)));
    AYs.push_back(static_cast<float>(ACY + AOuter * std::sin(t)));
  }
  if (AInner > 0)
    for (int32_t k = segments; k >= 0; --k) {
      const double t = AStart + ASweep * k / segments;
      AXs.push_back(static_cast<float>(ACX + AInner * std::cos(t)));
      AYs.push_back(static_cast<float>(ACY + AInner * std::sin(t)));
    }
}

struct TSliceSpot {
  int32_t Point = 0;
  double Mid = 0;  // angle of the slice's middle
  double X = 0, Y = 0;
  uint32_t Color = 0;
};

// The text of a slice's label from the series' label settings.
std::u16string SliceLabelText(const TSheetChartSeries& ASeries, int32_t APoint, double ATotal) {
  const TSheetChartDataLabels& labels = LabelsOf(ASeries);
  bool val = labels.ShowVal, cat = labels.ShowCatName, percent = labels.ShowPercent, ser = labels.ShowSerName;
  if (!(val || cat || percent || ser)) val = cat = true;  // labels switched on without parts
  const auto point = static_cast<size_t>(APoint);
  double v = 0;
  const bool present = ChartPointValue(ASeries, point, v);
  std::u16string text;
  const auto add = [&](std::u16string_view APart) {
    if (APart.empty()) return;
    if (!text.empty()) text += u"\r\n";
    text += APart;
  };
  if (ser) add(ASeries.Title);
  if (cat && point < ASeries.Categories.size()) add(ASeries.Categories[point]);
  if (val && present) add(FormatTickValueAs(HoldValue(v), CurrentChartPaintStyle().NumFmt));
  if (percent && present && ATotal > 0) add(FormatTickValueAs(std::fabs(HoldValue(v)) / ATotal, u"0%"));
  return text;
}

// Slices of one series between the radii AInner and AOuter, from AStart,
// each pulled out along its middle by the series' explosion.
void PaintSlices(IGridCanvas& ACanvas, const TSheetChartSeries& ASeries, double ACX, double ACY, double AOuter,
                 double AInner, double AStart, double AExplode, std::vector<TSliceSpot>& ASpots, double& ATotal) {
  const std::vector<double> values = SliceValues(ASeries, ATotal);
  if (!(ATotal > 0)) return;
  std::vector<float> xs, ys;
  double a = AStart;
  const double labelR = AInner > 0 ? (AInner + AOuter) / 2 : AOuter * 0.62;
  for (size_t i = 0; i < values.size(); ++i) {
    const double sweep = values[i] / ATotal * 2 * kPi;
    if (!(sweep > 0)) continue;
    const double mid = a + sweep / 2;
    const double cx = ACX + AExplode * std::cos(mid), cy = ACY + AExplode * std::sin(mid);
    SlicePolygon(cx, cy, AOuter, AInner, a, sweep, xs, ys);
    const auto index = static_cast<int32_t>(i);
    const uint32_t color = PointFillColor(ASeries, index);
    ACanvas.FillPolygon(xs, ys, color);
    uint32_t strokeColor = 0x00FFFFFF;
    float widthPt = 1.5f;
    if (!PointStroke(ASeries, index, strokeColor, widthPt)) {
      strokeColor = 0x00FFFFFF;
      widthPt = 1.5f;
    } else if (!(widthPt > 0)) {
      widthPt = 0.75f;
    }
    ACanvas.StrokePolygon(xs, ys, strokeColor, ChartPtToPx(widthPt));
    if (sweep >= 0.08)
      ASpots.push_back({index, mid, cx + labelR * std::cos(mid), cy + labelR * std::sin(mid), color});
    a += sweep;
  }
}

void PaintSliceLabels(IGridCanvas& ACanvas, const TSheetChartSeries& ASeries, std::span<const TSliceSpot> ASpots,
                      double ATotal) {
  const TSheetChartDataLabels& labels = LabelsOf(ASeries);
  if (!ASeries.ShowDataLabels && !labels.Assigned) return;
  if (labels.Assigned && !(labels.ShowVal || labels.ShowCatName || labels.ShowPercent || labels.ShowSerName)) return;
  for (const TSliceSpot& spot : ASpots) {
    const std::u16string text = SliceLabelText(ASeries, spot.Point, ATotal);
    if (text.empty()) continue;
    const uint32_t color = ColorLuminance(spot.Color) < 140 ? 0x00FFFFFF : 0x00262626;
    const auto x = static_cast<float>(spot.X), y = static_cast<float>(spot.Y);
    ACanvas.DrawText(text, x - 39, y - 16, x + 39, y + 16, color, DefaultChartFontName(), 9, false, false, 1, 1, true,
                     0, false, 255);
  }
}

double ExplosionFraction(const TSheetChartSeries& ASeries) {
  return std::clamp(static_cast<double>(ASeries.Explosion), 0.0, 400.0) / 100;
}

// The pie of the first points with one slice standing for the rest, which a
// second, smaller pie to the right shows, joined by two connector lines.
void PaintPieOfPie(IGridCanvas& ACanvas, const TSheetChartSeries& ASeries, const TGridRect& APlot) {
  const size_t n = ASeries.Values.size();
  const size_t second = n / 3;
  const size_t first = n - second;
  TSheetChartSeries main = ASeries, rest = ASeries;
  main.Values.resize(first);
  double other = 0;
  for (size_t i = first; i < n; ++i) {
    double v = 0;
    if (ChartPointValue(ASeries, i, v)) other += std::fabs(HoldValue(v));
  }
  main.Values.push_back(other);
  if (main.Categories.size() > first) main.Categories.resize(first);
  while (main.Categories.size() < first) main.Categories.emplace_back();
  main.Categories.emplace_back(u"Other");
  main.PointColors.clear();
  main.Style.PointFills.clear();
  main.Style.PointStrokes.clear();
  main.Explosion = 0;
  for (size_t i = 0; i < first; ++i) {
    main.PointColors.push_back(PointFillColor(ASeries, static_cast<int32_t>(i)));
  }
  main.PointColors.push_back(PointFillColor(ASeries, static_cast<int32_t>(n)));
  rest.Values.erase(rest.Values.begin(), rest.Values.begin() + static_cast<std::ptrdiff_t>(first));
  if (rest.Categories.size() > first)
    rest.Categories.erase(rest.Categories.begin(), rest.Categories.begin() + static_cast<std::ptrdiff_t>(first));
  else
    rest.Categories.clear();
  rest.PointColors.clear();
  rest.Style.PointFills.clear();
  rest.Style.PointStrokes.clear();
  rest.Explosion = 0;
  for (size_t i = first; i < n; ++i) rest.PointColors.push_back(PointFillColor(ASeries, static_cast<int32_t>(i)));

  const double w = APlot.Width(), h = APlot.Height();
  const double r1 = std::min(w * 0.55, h) * 0.45, r2 = r1 * 0.6;
  const double cy = (APlot.Top + APlot.Bottom) / 2.0;
  const double cx1 = APlot.Left + w * 0.3, cx2 = APlot.Left + w * 0.78;
  double total = 0;
  const std::vector<double> mainValues = SliceValues(main, total);
  if (!(total > 0)) {
    PaintChartPlaceholder(ACanvas, APlot, u"Chart");
    return;
  }
  // The slice of the rest is centred on three o'clock, facing the second pie.
  const double otherSweep = mainValues.back() / total * 2 * kPi;
  const double start = -otherSweep / 2 - (2 * kPi - otherSweep);
  std::vector<TSliceSpot> spots1, spots2;
  double total1 = 0, total2 = 0;
  PaintSlices(ACanvas, main, cx1, cy, r1, 0, start, 0, spots1, total1);
  PaintSlices(ACanvas, rest, cx2, cy, r2, 0, -kPi / 2, 0, spots2, total2);
  const uint32_t lineColor = CurrentChartPaintStyle().AxisColor;
  const double a1 = -otherSweep / 2, a2 = otherSweep / 2;
  ACanvas.DrawLine(static_cast<float>(cx1 + r1 * std::cos(a1)), static_cast<float>(cy + r1 * std::sin(a1)),
                   static_cast<float>(cx2), static_cast<float>(cy - r2), lineColor, 1);
  ACanvas.DrawLine(static_cast<float>(cx1 + r1 * std::cos(a2)), static_cast<float>(cy + r1 * std::sin(a2)),
                   static_cast<float>(cx2), static_cast<float>(cy + r2), lineColor, 1);
  PaintSliceLabels(ACanvas, main, spots1, total1);
  PaintSliceLabels(ACanvas, rest, spots2, total2);
}

}  // namespace

uint32_t ColorLuminance(uint32_t AColor) {
  const uint32_t r = AColor & 0xFF, g = (AColor >> 8) & 0xFF, b = (AColor >> 16) & 0xFF;
  return (r * 299 + g * 587 + b * 114) / 1000;
}

void PaintPieChart(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect,
                   bool ADoughnut, bool AOfPie) {
  if (ASeries.empty()) {
    PaintChartPlaceholder(ACanvas, APlotRect, u"Chart");
    return;
  }
  double firstTotal = 0;
  (void)SliceValues(ASeries.front(), firstTotal);
  if (!(firstTotal > 0)) {
    PaintChartPlaceholder(ACanvas, APlotRect, u"Chart");
    return;
  }
  if (AOfPie && !ADoughnut && ASeries.front().Values.size() >= 3) {
    PaintPieOfPie(ACanvas, ASeries.front(), APlotRect);
    return;
  }
  const double cx = (APlotRect.Left + APlotRect.Right) / 2.0, cy = (APlotRect.Top + APlotRect.Bottom) / 2.0;
  const std::span<const TSheetChartSeries> rings = ADoughnut ? ASeries : ASeries.first(1);
  double explode = 0;
  for (const TSheetChartSeries& series : rings) explode = std::max(explode, ExplosionFraction(series));
  // An exploded pie shrinks so that its pulled slices stay in the plot.
  const double r = std::min(APlotRect.Width(), APlotRect.Height()) * 0.45 / (1 + explode);
  const double hole = ADoughnut ? std::clamp(CurrentChartPaintStyle().HolePct / 100.0, 0.1, 0.9) : 0;
  const double start = CurrentChartPaintStyle().FirstSliceAng * kPi / 180 - kPi / 2;
  // Rings from the hole outwards, the first series innermost.
  const double ringWidth = (r - r * hole) / static_cast<double>(rings.size());
  std::vector<std::vector<TSliceSpot>> spots(rings.size());
  std::vector<double> totals(rings.size(), 0.0);
  for (size_t k = 0; k < rings.size(); ++k) {
    const double inner = r * hole + ringWidth * static_cast<double>(k);
    PaintSlices(ACanvas, rings[k], cx, cy, inner + ringWidth, inner, start, ExplosionFraction(rings[k]) * r, spots[k],
                totals[k]);
  }
  for (size_t k = 0; k < rings.size(); ++k) PaintSliceLabels(ACanvas, rings[k], spots[k], totals[k]);
}

}  // namespace corvanite
