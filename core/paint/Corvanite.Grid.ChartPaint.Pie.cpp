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

// A slice's outline: its point's solid stroke (0.75 pt when unsized), else white 1.5 pt; width in pixels.
// A switched-off line gives width 0; the chart style may darken the edge instead.
void SliceOutline(const TSheetChartSeries& ASeries, int32_t AIndex, uint32_t& AColor, float& AWidth) {
  float widthPt = 1.5f;
  if (PointLineNone(ASeries, AIndex)) {
    AWidth = 0;
    return;
  }
  if (!PointStroke(ASeries, AIndex, AColor, widthPt)) {
    const TChartStyleLook& look = CurrentChartPaintStyle().Look;
    AColor = 0x00FFFFFF;
    widthPt = 1.5f;
    if (look.Outline == csoDarker && PointFillFromStyle(ASeries, AIndex)) {
      AColor = ChartStyleOutlineColor(look, PointFillColor(ASeries, AIndex));
      widthPt = look.OutlineWidthPt;
    }
  } else if (!(widthPt > 0)) {
    widthPt = 0.75f;
  }
  AWidth = ChartPtToPx(widthPt);
}

}  // namespace

namespace chartpaint {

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

}  // namespace chartpaint

namespace {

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
  // The slice: its centre (after the pull), radii and angles, for labels placed by position.
  double CX = 0, CY = 0, Outer = 0, Inner = 0, Start = 0, Sweep = 0;
  bool HasSlice = false;
};

// The fill a slice is painted with when it is a gradient: the point's own,
// else the series' (for points without a colour of their own); null otherwise.
const TSheetChartFill* SliceGradient(const TSheetChartSeries& ASeries, int32_t APoint) {
  const auto point = static_cast<size_t>(std::max(0, APoint));
  if (point < ASeries.Style.PointFills.size() && ASeries.Style.PointFills[point].Mode == cpmSolid)
    return ASeries.Style.PointFills[point].GradientKind != cgkNone && !ASeries.Style.PointFills[point].Stops.empty()
               ? &ASeries.Style.PointFills[point]
               : nullptr;
  if (point < ASeries.PointColors.size() && ASeries.PointColors[point] != 0) return nullptr;
  const TSheetChartFill& fill = ASeries.Style.Fill;
  return fill.Mode == cpmSolid && fill.GradientKind != cgkNone && !fill.Stops.empty() ? &fill : nullptr;
}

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
                 double AInner, double AStart, double APullRadius, std::vector<TSliceSpot>& ASpots, double& ATotal) {
  const std::vector<double> values = SliceValues(ASeries, ATotal);
  if (!(ATotal > 0)) return;
  std::vector<float> xs, ys;
  double a = AStart;
  const double labelR = AInner > 0 ? (AInner + AOuter) / 2 : AOuter * 0.62;
  for (size_t i = 0; i < values.size(); ++i) {
    const double sweep = values[i] / ATotal * 2 * kPi;
    if (!(sweep > 0)) continue;
    const double mid = a + sweep / 2;
    const double pull = SliceExplosion(ASeries, i) * APullRadius;
    const double cx = ACX + pull * std::cos(mid), cy = ACY + pull * std::sin(mid);
    SlicePolygon(cx, cy, AOuter, AInner, a, sweep, xs, ys);
    const auto index = static_cast<int32_t>(i);
    const uint32_t color = PointFillColor(ASeries, index);
    // A slice without fill (the hidden half of a gauge) shows only its own line.
    if (!PointFillHidden(ASeries, index)) {
      const TSheetChartFill* gradient = SliceGradient(ASeries, index);
      if (gradient == nullptr || !PaintGradientPolygon(ACanvas, xs, ys, *gradient))
        ACanvas.FillPolygon(xs, ys,
                            PointFillFromStyle(ASeries, index) ? ChartStyleFaceColor(CurrentChartPaintStyle().Look, color)
                                                               : color);
    }
    uint32_t strokeColor = 0;
    float width = 0;
    SliceOutline(ASeries, index, strokeColor, width);
    if (width > 0 && !(PointFillHidden(ASeries, index) && PointLineDefault(ASeries, index)))
      ACanvas.StrokePolygon(xs, ys, strokeColor, width);
    if (sweep >= 0.08 && !(PointFillHidden(ASeries, index) && PointLineNone(ASeries, index)))
      ASpots.push_back({index, mid, cx + labelR * std::cos(mid), cy + labelR * std::sin(mid), color, cx, cy, AOuter,
                        AInner, a, sweep, true});
    a += sweep;
  }
}

// A slice label's text, font and measured box.
struct TSliceLabel {
  std::u16string Text;
  std::u16string Face;
  float Size = 9;
  uint32_t Color = kChartColorUnset;
  bool Bold = false;
  float W = 0, H = 0;
  std::u16string Position;
};

bool SliceLabelsShown(const TSheetChartSeries& ASeries) {
  const TSheetChartDataLabels& labels = LabelsOf(ASeries);
  if (!ASeries.ShowDataLabels && !labels.Assigned) return false;
  return !labels.Assigned || labels.ShowVal || labels.ShowCatName || labels.ShowPercent || labels.ShowSerName;
}

// The label of the point (empty text: none), measured on the canvas.
TSliceLabel MeasureSliceLabel(IGridCanvas& ACanvas, const TSheetChartSeries& ASeries, int32_t APoint, double ATotal) {
  TSliceLabel label;
  const TSheetChartDataLabels& labels = LabelsOf(ASeries);
  // A point's own label: deleted, or its typed or cell text.
  const TSheetChartPointLabel* own = PointLabelOf(labels, APoint);
  if (own != nullptr && own->Deleted) return label;
  if (own != nullptr && !own->Runs.empty()) {
    for (const TSheetChartTextRun& run : own->Runs) label.Text += run.Text;
  } else if (own != nullptr && (!own->TextFormula.empty() || !own->TextCache.empty())) {
    label.Text = own->TextCache;
  } else {
    label.Text = SliceLabelText(ASeries, APoint, ATotal);
  }
  if (label.Text.empty()) return label;
  label.Face = std::u16string(DefaultChartFontName());
  ApplyChartFont(labels.Font, label.Face, label.Size, label.Color, label.Bold);
  if (own != nullptr) ApplyChartFont(own->Font, label.Face, label.Size, label.Color, label.Bold);
  label.Face = ChartFontFace(label.Face);
  label.Position = own != nullptr && !own->Position.empty() ? own->Position : labels.Position;
  const float lineH = ACanvas.TextHeight(label.Face, label.Size, label.Bold);
  int32_t lines = 0;
  for (size_t at = 0; at <= label.Text.size();) {
    size_t end = label.Text.find(u'\n', at);
    if (end == std::u16string::npos) end = label.Text.size();
    std::u16string_view line = std::u16string_view(label.Text).substr(at, end - at);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    label.W = std::max(label.W, ACanvas.TextWidth(line, label.Face, label.Size, label.Bold));
    ++lines;
    at = end + 1;
  }
  label.W += 4;
  label.H = lineH * static_cast<float>(std::max(1, lines)) + 2;
  return label;
}

// Half the box's extent along the direction at angle AAngle.
double SliceBoxReach(double AW, double AH, double AAngle) {
  return std::fabs(std::cos(AAngle)) * AW / 2 + std::fabs(std::sin(AAngle)) * AH / 2;
}

// Whether the box centred at AX, AY lies within the slice.
bool SliceHoldsBox(const TSliceSpot& ASpot, double AX, double AY, double AW, double AH) {
  for (const double dx : {-AW / 2, AW / 2})
    for (const double dy : {-AH / 2, AH / 2}) {
      const double x = AX + dx - ASpot.CX, y = AY + dy - ASpot.CY;
      const double d = std::hypot(x, y);
      if (d > ASpot.Outer || d < ASpot.Inner) return false;
      double a = std::atan2(y, x) - ASpot.Start;
      a = std::fmod(std::fmod(a, 2 * kPi) + 2 * kPi, 2 * kPi);
      if (a > ASpot.Sweep) return false;
    }
  return true;
}

// A label's box: centre, and whether it stands outside its slice.
struct TSliceLabelBox {
  double X = 0, Y = 0;
  bool Outside = false;
  bool Leader = false;
};

// Where the position setting puts the label: "ctr" halfway out, "inEnd" just
// inside the edge, "outEnd" just outside it, "bestFit" (and no setting)
// inside where the slice holds it, else outside a little away with a leader
// line; labels of rings keep the middle of the ring.
TSliceLabelBox PlaceSliceLabel(const TSliceSpot& ASpot, const TSliceLabel& ALabel) {
  TSliceLabelBox box{ASpot.X, ASpot.Y, false, false};
  if (!ASpot.HasSlice || ASpot.Inner > 0) return box;
  const double c = std::cos(ASpot.Mid), s = std::sin(ASpot.Mid);
  const double reach = SliceBoxReach(ALabel.W, ALabel.H, ASpot.Mid);
  const auto at = [&](double ARadius) {
    box.X = ASpot.CX + ARadius * c;
    box.Y = ASpot.CY + ARadius * s;
  };
  const std::u16string_view p = ALabel.Position;
  if (p == u"ctr") {
    at(ASpot.Outer / 2);
  } else if (p == u"inEnd") {
    at(std::max(ASpot.Outer / 2, ASpot.Outer - reach - 3));
  } else if (p == u"outEnd") {
    at(ASpot.Outer + reach + 4);
    box.Outside = true;
  } else if (!SliceHoldsBox(ASpot, ASpot.X, ASpot.Y, ALabel.W, ALabel.H)) {
    at(ASpot.Outer + reach + std::max(8.0, ASpot.Outer * 0.12));
    box.Outside = box.Leader = true;
  }
  return box;
}

void PaintSliceLabels(IGridCanvas& ACanvas, const TSheetChartSeries& ASeries, std::span<const TSliceSpot> ASpots,
                      double ATotal) {
  if (!SliceLabelsShown(ASeries)) return;
  const TSheetChartDataLabels& labels = LabelsOf(ASeries);
  std::vector<TSliceLabel> texts;
  std::vector<TSliceLabelBox> boxes;
  const auto overlaps = [&](size_t AIndex) {
    const TSliceLabelBox& a = boxes[AIndex];
    for (size_t k = 0; k < AIndex; ++k) {
      const TSliceLabelBox& b = boxes[k];
      if (texts[k].Text.empty() || !b.Outside) continue;
      if (std::fabs(a.X - b.X) < (texts[k].W + texts[AIndex].W) / 2 &&
          std::fabs(a.Y - b.Y) < (texts[k].H + texts[AIndex].H) / 2)
        return true;
    }
    return false;
  };
  for (const TSliceSpot& spot : ASpots) {
    texts.push_back(MeasureSliceLabel(ACanvas, ASeries, spot.Point, ATotal));
    boxes.push_back(PlaceSliceLabel(spot, texts.back()));
    // An outside label that would cover one before it moves further out along its slice's middle.
    const size_t i = boxes.size() - 1;
    for (int step = 0; step < 24 && boxes[i].Outside && !texts[i].Text.empty() && overlaps(i); ++step) {
      boxes[i].X += 3 * std::cos(spot.Mid);
      boxes[i].Y += 3 * std::sin(spot.Mid);
      boxes[i].Leader = true;
    }
  }
  for (size_t i = 0; i < ASpots.size(); ++i) {
    const TSliceSpot& spot = ASpots[i];
    const TSliceLabel& label = texts[i];
    if (label.Text.empty()) continue;
    const TSliceLabelBox& box = boxes[i];
    const double x = box.X, y = box.Y;
    uint32_t color = label.Color;
    if (color == kChartColorUnset)
      color = box.Outside ? 0x00404040 : ColorLuminance(spot.Color) < 140 ? 0x00FFFFFF : 0x00262626;
    if (box.Outside && box.Leader && labels.ShowLeaderLines && spot.HasSlice) {
      // From the middle of the slice's edge to the nearest point of the box.
      const double ex = spot.CX + spot.Outer * std::cos(spot.Mid), ey = spot.CY + spot.Outer * std::sin(spot.Mid);
      const double nx = std::clamp(ex, x - label.W / 2, x + label.W / 2);
      const double ny = std::clamp(ey, y - label.H / 2, y + label.H / 2);
      ACanvas.DrawLine(static_cast<float>(ex), static_cast<float>(ey), static_cast<float>(nx), static_cast<float>(ny),
                       0x00A6A6A6, 1);
    }
    const float w = std::max(label.W, 78.0f), h = std::max(label.H, 32.0f);
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    ACanvas.DrawText(label.Text, fx - w / 2, fy - h / 2, fx + w / 2, fy + h / 2, color, label.Face, label.Size,
                     label.Bold, false, 1, 1, true, 0, false, 255);
  }
}

// The radius of a pie whose outside labels (by the labels' settings at radius
// ARadius) still fit the plot: at most ARadius, at least half of it.
double RadiusForOutsideLabels(IGridCanvas& ACanvas, const TSheetChartSeries& ASeries, const TGridRect& APlot,
                              double ARadius, double AStart) {
  if (!SliceLabelsShown(ASeries)) return ARadius;
  double total = 0;
  const std::vector<double> values = SliceValues(ASeries, total);
  if (!(total > 0)) return ARadius;
  const double cx = (APlot.Left + APlot.Right) / 2.0, cy = (APlot.Top + APlot.Bottom) / 2.0;
  double radius = ARadius;
  // Twice: a smaller pie may send more labels out.
  for (int pass = 0; pass < 2; ++pass) {
    double fit = ARadius;
    double a = AStart;
    for (size_t i = 0; i < values.size(); ++i) {
      const double sweep = values[i] / total * 2 * kPi;
      if (!(sweep > 0)) continue;
      const double mid = a + sweep / 2;
      TSliceSpot spot{static_cast<int32_t>(i), mid, cx + radius * 0.62 * std::cos(mid),
                      cy + radius * 0.62 * std::sin(mid), 0, cx, cy, radius, 0, a, sweep, true};
      a += sweep;
      if (sweep < 0.08) continue;
      const TSliceLabel label = MeasureSliceLabel(ACanvas, ASeries, spot.Point, total);
      if (label.Text.empty()) continue;
      const TSliceLabelBox box = PlaceSliceLabel(spot, label);
      if (!box.Outside) continue;
      // The label's far edge stays in the plot.
      const double extra = std::hypot(box.X - spot.X, box.Y - spot.Y) - radius * 0.38 +
                           SliceBoxReach(label.W, label.H, mid) + 2;
      const double room = std::min(std::fabs(std::cos(mid)) > 1e-6 ? (APlot.Width() / 2) / std::fabs(std::cos(mid)) : 1e9,
                                   std::fabs(std::sin(mid)) > 1e-6 ? (APlot.Height() / 2) / std::fabs(std::sin(mid)) : 1e9);
      fit = std::min(fit, room - extra);
    }
    radius = std::clamp(fit, ARadius / 2, ARadius);
  }
  return radius;
}

// The largest pull of any slice of the series, as a fraction of the radius.
double LargestExplosion(const TSheetChartSeries& ASeries) {
  double largest = SliceExplosion(ASeries, ASeries.Values.size());
  for (size_t i = 0; i < ASeries.Values.size(); ++i) largest = std::max(largest, SliceExplosion(ASeries, i));
  return largest;
}

// A copy of the series with only the points picked (in order), each keeping
// its own colour, and no pull.
TSheetChartSeries PickedPoints(const TSheetChartSeries& ASeries, const std::vector<bool>& APick, bool AWanted) {
  TSheetChartSeries out;
  out.Title = ASeries.Title;
  out.Labels = ASeries.Labels;
  out.ShowDataLabels = ASeries.ShowDataLabels;
  out.Style.Line = ASeries.Style.Line;
  for (size_t i = 0; i < ASeries.Values.size(); ++i) {
    if (APick[i] != AWanted) continue;
    out.Values.push_back(ASeries.Values[i]);
    out.Categories.push_back(i < ASeries.Categories.size() ? ASeries.Categories[i] : std::u16string());
    out.PointColors.push_back(PointFillColor(ASeries, static_cast<int32_t>(i)));
    if (i < ASeries.Style.PointStrokes.size()) {
      out.Style.PointStrokes.resize(out.Values.size());
      out.Style.PointStrokes.back() = ASeries.Style.PointStrokes[i];
    }
  }
  return out;
}

// The stack of the second plot's points in a bar, the first at the top.
void PaintSecondBar(IGridCanvas& ACanvas, const TSheetChartSeries& ARest, double ALeft, double ATop, double AWidth,
                    double AHeight) {
  double total = 0;
  const std::vector<double> values = SliceValues(ARest, total);
  if (!(total > 0)) return;
  double y = ATop;
  std::vector<TSliceSpot> spots;
  for (size_t i = 0; i < values.size(); ++i) {
    const double h = AHeight * values[i] / total;
    if (!(h > 0)) continue;
    const auto index = static_cast<int32_t>(i);
    const uint32_t color = PointFillColor(ARest, index);
    const auto l = static_cast<float>(ALeft), t = static_cast<float>(y), r = static_cast<float>(ALeft + AWidth),
               b = static_cast<float>(y + h);
    if (!PointFillHidden(ARest, index)) ACanvas.FillRect(l, t, r, b, color);
    uint32_t strokeColor = 0;
    float width = 0;
    SliceOutline(ARest, index, strokeColor, width);
    if (width > 0 && !(PointFillHidden(ARest, index) && PointLineDefault(ARest, index)))
      ACanvas.DrawRect(l, t, r, b, strokeColor, width);
    if (h >= 8) spots.push_back({index, 0, ALeft + AWidth / 2, y + h / 2, color});
    y += h;
  }
  PaintSliceLabels(ACanvas, ARest, spots, total);
}

// The pie of the first points with one slice standing for the rest, which a
// second, smaller pie or a bar stack to the right shows, joined by two
// connector lines.
void PaintPieOfPie(IGridCanvas& ACanvas, const TSheetChartSeries& ASeries, const TGridRect& APlot) {
  const std::vector<bool> second = OfPieSecondPlotPoints(ASeries);
  const size_t n = ASeries.Values.size();
  TSheetChartSeries main = PickedPoints(ASeries, second, false);
  const TSheetChartSeries rest = PickedPoints(ASeries, second, true);
  double other = 0;
  for (size_t i = 0; i < n; ++i) {
    double v = 0;
    if (second[i] && ChartPointValue(ASeries, i, v)) other += std::fabs(HoldValue(v));
  }
  main.Values.push_back(other);
  main.Categories.emplace_back(u"Other");
  main.PointColors.push_back(PointFillColor(ASeries, static_cast<int32_t>(n)));

  const TChartPaintStyle& style = CurrentChartPaintStyle();
  const double size = std::clamp(style.OfPieSecondSize, 5, 200) / 100.0;
  const double w = APlot.Width(), h = APlot.Height();
  const double r1 = std::min(w * 0.55, h) * 0.45;
  const double cy = (APlot.Top + APlot.Bottom) / 2.0;
  const double cx1 = APlot.Left + w * 0.3, cx2 = APlot.Left + w * 0.78;
  double total = 0;
  const std::vector<double> mainValues = SliceValues(main, total);
  if (!(total > 0)) {
    PaintChartPlaceholder(ACanvas, APlot, u"Chart");
    return;
  }
  // The slice of the rest is centred on three o'clock, facing the second plot.
  const double otherSweep = mainValues.back() / total * 2 * kPi;
  const double start = -otherSweep / 2 - (2 * kPi - otherSweep);
  std::vector<TSliceSpot> spots1, spots2;
  double total1 = 0, total2 = 0;
  PaintSlices(ACanvas, main, cx1, cy, r1, 0, start, 0, spots1, total1);
  const uint32_t lineColor = style.AxisColor;
  const double a1 = -otherSweep / 2, a2 = otherSweep / 2;
  const auto x1 = static_cast<float>(cx1 + r1 * std::cos(a1)), y1 = static_cast<float>(cy + r1 * std::sin(a1));
  const auto x2 = static_cast<float>(cx1 + r1 * std::cos(a2)), y2 = static_cast<float>(cy + r1 * std::sin(a2));
  if (style.OfPieType == coptBar) {
    const double barH = std::min(h * 0.9, 2 * r1 * size), barW = std::min(w * 0.2, barH * 0.35);
    const double left = cx2 - barW / 2, top = cy - barH / 2;
    PaintSecondBar(ACanvas, rest, left, top, barW, barH);
    ACanvas.DrawLine(x1, y1, static_cast<float>(left), static_cast<float>(top), lineColor, 1);
    ACanvas.DrawLine(x2, y2, static_cast<float>(left), static_cast<float>(top + barH), lineColor, 1);
  } else {
    const double r2 = std::min(r1 * size, std::min(h * 0.45, w * 0.2));
    PaintSlices(ACanvas, rest, cx2, cy, r2, 0, -kPi / 2, 0, spots2, total2);
    ACanvas.DrawLine(x1, y1, static_cast<float>(cx2), static_cast<float>(cy - r2), lineColor, 1);
    ACanvas.DrawLine(x2, y2, static_cast<float>(cx2), static_cast<float>(cy + r2), lineColor, 1);
    PaintSliceLabels(ACanvas, rest, spots2, total2);
  }
  PaintSliceLabels(ACanvas, main, spots1, total1);
}

}  // namespace

namespace chartpaint {

double SliceExplosion(const TSheetChartSeries& ASeries, size_t AIndex) {
  int32_t pull = ASeries.Explosion;
  if (AIndex < ASeries.PointExplosions.size() && ASeries.PointExplosions[AIndex] >= 0)
    pull = ASeries.PointExplosions[AIndex];
  return std::clamp(static_cast<double>(pull), 0.0, 400.0) / 100;
}

}  // namespace chartpaint

std::vector<bool> OfPieSecondPlotPoints(const TSheetChartSeries& ASeries) {
  const size_t n = ASeries.Values.size();
  std::vector<bool> second(n, false);
  const TChartPaintStyle& style = CurrentChartPaintStyle();
  const double pos = style.OfPieSplitPos;
  const bool hasPos = style.HasOfPieSplitPos && std::isfinite(pos);
  double total = 0;
  for (size_t i = 0; i < n; ++i) {
    double v = 0;
    if (ChartPointValue(ASeries, i, v)) total += std::fabs(HoldValue(v));
  }
  switch (style.OfPieSplitType) {
    case cstPosition: {
      const double count = hasPos ? std::clamp(std::trunc(pos), 0.0, static_cast<double>(n)) : 0;
      for (size_t i = n - static_cast<size_t>(count); i < n; ++i) second[i] = true;
      if (hasPos) return second;
      break;
    }
    case cstValue:
    case cstPercent:
      if (!hasPos) break;
      for (size_t i = 0; i < n; ++i) {
        double v = 0;
        if (!ChartPointValue(ASeries, i, v)) continue;
        const double amount = style.OfPieSplitType == cstValue ? HoldValue(v)
                              : total > 0                     ? std::fabs(HoldValue(v)) / total * 100
                                                              : 0;
        second[i] = amount < pos;
      }
      return second;
    case cstCustom:
      for (const int32_t i : style.OfPieCustomSplit)
        if (i >= 0 && static_cast<size_t>(i) < n) second[static_cast<size_t>(i)] = true;
      return second;
    default:
      break;
  }
  for (size_t i = n - n / 3; i < n; ++i) second[i] = true;
  return second;
}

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
  if (AOfPie && !ADoughnut) {
    // A split that leaves either plot empty draws a plain pie.
    const std::vector<bool> second = OfPieSecondPlotPoints(ASeries.front());
    const auto picked = std::count(second.begin(), second.end(), true);
    if (picked > 0 && static_cast<size_t>(picked) < second.size()) {
      PaintPieOfPie(ACanvas, ASeries.front(), APlotRect);
      return;
    }
  }
  const double cx = (APlotRect.Left + APlotRect.Right) / 2.0, cy = (APlotRect.Top + APlotRect.Bottom) / 2.0;
  const std::span<const TSheetChartSeries> rings = ADoughnut ? ASeries : ASeries.first(1);
  double explode = 0;
  for (const TSheetChartSeries& series : rings) explode = std::max(explode, LargestExplosion(series));
  const double start = CurrentChartPaintStyle().FirstSliceAng * kPi / 180 - kPi / 2;
  // An exploded pie shrinks so that its pulled slices stay in the plot, and
  // so does a pie whose labels stand outside it.
  double r = std::min(APlotRect.Width(), APlotRect.Height()) * 0.45 / (1 + explode);
  if (!ADoughnut && explode == 0) r = RadiusForOutsideLabels(ACanvas, rings.front(), APlotRect, r, start);
  const double hole = ADoughnut ? std::clamp(CurrentChartPaintStyle().HolePct / 100.0, 0.1, 0.9) : 0;
  // Rings from the hole outwards, the first series innermost.
  const double ringWidth = (r - r * hole) / static_cast<double>(rings.size());
  std::vector<std::vector<TSliceSpot>> spots(rings.size());
  std::vector<double> totals(rings.size(), 0.0);
  for (size_t k = 0; k < rings.size(); ++k) {
    const double inner = r * hole + ringWidth * static_cast<double>(k);
    PaintSlices(ACanvas, rings[k], cx, cy, inner + ringWidth, inner, start, r, spots[k], totals[k]);
  }
  for (size_t k = 0; k < rings.size(); ++k) PaintSliceLabels(ACanvas, rings[k], spots[k], totals[k]);
}

}  // namespace corvanite
