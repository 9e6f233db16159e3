// Three-dimensional charts in an oblique projection: boxes for bars and
// columns, the tilted pie on its wall, ribbons for lines, slabs for areas,
// and surface charts as a mesh of quads or, seen from straight above, as a
// contour map; surfaces are coloured by value bands.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Grid.ChartPaint.Internal.h"

namespace corvanite {

using namespace chartpaint;

namespace {

constexpr double kPi3D = std::numbers::pi;

double DegToRad(double ADeg) { return ADeg * kPi3D / 180; }

size_t LongestValues(std::span<const TSheetChartSeries> ASeries) {
  size_t n = 0;
  for (const TSheetChartSeries& series : ASeries) n = std::max(n, series.Values.size());
  return n;
}

float HeldPx(double AValue) { return static_cast<float>(std::clamp(AValue, -1e7, 1e7)); }

// Gap, overlap fraction and the units of one category's group, as flat bars take them.
void BarUnits(int32_t AGapWidth, int32_t AOverlap, size_t ASeriesCount, double& AGap, double& AOv, double& AUnits) {
  AGap = std::clamp(AGapWidth, 0, 500) / 100.0;
  AOv = std::min(0.9, std::clamp(AOverlap, -100, 100) / 100.0);
  const auto s = static_cast<double>(ASeriesCount);
  AUnits = std::max(0.05, s - (s - 1) * AOv);
}

// The plot narrowed for the depth of the boxes; the whole plot when too small.
TGridRect DepthRoom(const TGridRect& APlot, float ADX, float ADY) {
  TGridRect p = APlot;
  if (ADX > 0) p.Right -= ADX;
  if (ADX < 0) p.Left -= ADX;
  if (ADY < 0) p.Top -= ADY;
  if (p.Width() < 8 || p.Height() < 8) p = APlot;
  return p;
}

void KeepPaintedPlot(const TGridRect& APlot) {
  CurrentChartPaintStyle().HasPaintedPlot = true;
  CurrentChartPaintStyle().PaintedPlot = APlot;
}

void PaintStackedBars3D(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, TGridRect P, bool AHorizontal,
                        double AGap, int32_t ARotX, int32_t ARotY, std::vector<TLabelSpot>& ASpots) {
  const size_t n = LongestValues(ASeries);
  double maxSum = 0;
  for (size_t c = 0; c < n; ++c) {
    double sum = 0;
    for (const TSheetChartSeries& series : ASeries) {
      double v = 0;
      if (ChartPointValue(series, c, v)) sum += std::fabs(HoldValue(v));
    }
    maxSum = std::max(maxSum, HoldValue(sum));
  }
  double lo = 0, hi = maxSum > 0 ? maxSum : 1;
  if (AHorizontal) {
    // The bottom labels run over the same nice range.
    std::vector<double> ticks;
    ComputeValueTicks(0, hi, 0, ticks);
    if (ticks.size() >= 2) hi = std::max(hi, ticks.back());
  } else {
    PaintValueAxis(ACanvas, P, lo, hi);
  }
  const double max = hi > 0 ? hi : 1;
  InsetCategoryPlot(P);
  const auto count = static_cast<double>(n);
  const double cat = (AHorizontal ? P.Height() : P.Width()) / count;
  const double bar = n >= 2 ? cat / (1 + AGap) : cat;
  float dx = 0, dy = 0;
  DepthOffset(ARotX, ARotY, static_cast<float>(std::max(4.0, bar * 0.55)), dx, dy);
  for (size_t step = 0; step < n; ++step) {
    const size_t c = AHorizontal ? n - 1 - step : step;
    double cum = 0;
    for (size_t i = 0; i < ASeries.size(); ++i) {
      const TSheetChartSeries& series = ASeries[i];
      double v = 0;
      if (!ChartPointValue(series, c, v)) continue;
      const double mag = std::fabs(HoldValue(v));
      const auto index = static_cast<int32_t>(i);
      const uint32_t color = SeriesFillColor(series, index);
      if (AHorizontal) {
        const double y = P.Top + static_cast<double>(c) * cat + (cat - bar) * 0.5;
        const double x0 = P.Left + P.Width() * cum / max, x1 = P.Left + P.Width() * (cum + mag) / max;
        Paint3DBox(ACanvas, HeldPx(x0), HeldPx(y), HeldPx(x1), HeldPx(y + std::max(1.0, bar)), dx, dy, color,
                   series.Style.Fill);
        if (ShowsLabels(series))
          ASpots.push_back({index, static_cast<int32_t>(c), HeldPx((x0 + x1) / 2), HeldPx(y + bar / 2), dlpCentre});
      } else {
        const double x = P.Left + static_cast<double>(c) * cat + (cat - bar) * 0.5;
        const double y0 = P.Bottom - P.Height() * cum / max;
        const double top = y0 - std::max(1.0, P.Height() * mag / max);
        Paint3DBox(ACanvas, HeldPx(x), HeldPx(top), HeldPx(x + std::max(1.0, bar)), HeldPx(y0), dx, dy, color,
                   series.Style.Fill);
        if (ShowsLabels(series))
          ASpots.push_back({index, static_cast<int32_t>(c), HeldPx(x + bar / 2), HeldPx((top + y0) / 2), dlpCentre});
      }
      cum += mag;
    }
  }
  KeepPaintedPlot(P);
}

void PaintClusteredBars3D(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, TGridRect P,
                          bool AHorizontal, double AGap, double AOv, double AUnits, int32_t ARotX, int32_t ARotY,
                          std::vector<TLabelSpot>& ASpots) {
  const TChartPaintStyle& style = CurrentChartPaintStyle();
  const size_t n = LongestValues(ASeries);
  double vmin = 0, vmax = 0;
  std::vector<double> ticks;
  if (AHorizontal) {
    // The range the bottom value labels show, so the bars meet their labels.
    ValueAxisRange(ASeries, false, ticks, vmin, vmax);
  } else {
    SeriesValueRange(ASeries, vmin, vmax);
    IncludeZeroInRange(vmin, vmax);
    PaintValueAxis(ACanvas, P, vmin, vmax);
  }
  InsetCategoryPlot(P);
  const double range = vmax - vmin > 0 ? vmax - vmin : 1;
  const auto count = static_cast<double>(n);
  const double cat = (AHorizontal ? P.Height() : P.Width()) / count;
  const double unit = n >= 2 ? cat / (AUnits + AGap) : cat / AUnits;
  const double group = unit * AUnits, step = unit * (1 - AOv);
  float dx = 0, dy = 0;
  DepthOffset(ARotX, ARotY, static_cast<float>(std::max(4.0, unit * 0.55)), dx, dy);
  const float axisWidth = AxisLineWidth();
  if (AHorizontal) {
    const double zeroX = P.Left + P.Width() * (0 - vmin) / range;
    for (const double t : ticks) {
      if (t <= vmin || t >= vmax) continue;
      const float x = HeldPx(P.Left + P.Width() * (t - vmin) / range);
      ACanvas.DrawLine(x, P.Top, x, P.Bottom, style.GridColor, std::max(1.0f, style.GridWidth));
    }
    ACanvas.DrawLine(HeldPx(zeroX), P.Top, HeldPx(zeroX), P.Bottom, style.AxisColor, axisWidth);
    for (size_t c = n; c-- > 0;)
      for (size_t i = ASeries.size(); i-- > 0;) {
        const TSheetChartSeries& series = ASeries[i];
        double v = 0;
        if (!ChartPointValue(series, c, v)) continue;
        v = HoldValue(v);
        const auto index = static_cast<int32_t>(i);
        const double y = P.Top + static_cast<double>(c) * cat + (cat - group) * 0.5 + static_cast<double>(i) * step;
        const double x = P.Left + P.Width() * (v - vmin) / range;
        const double left = v >= 0 ? zeroX : std::min(x, zeroX - 1), right = v >= 0 ? std::max(zeroX + 1, x) : zeroX;
        Paint3DBox(ACanvas, HeldPx(left), HeldPx(y), HeldPx(right), HeldPx(y + std::max(1.0, unit)), dx, dy,
                   SeriesFillColor(series, index), series.Style.Fill);
        if (ShowsLabels(series))
          ASpots.push_back({index, static_cast<int32_t>(c), HeldPx(v >= 0 ? right : left), HeldPx(y + unit / 2),
                            v >= 0 ? dlpRight : dlpLeft});
      }
  } else {
    const double zeroY = P.Bottom - P.Height() * (0 - vmin) / range;
    ACanvas.DrawLine(P.Left, HeldPx(zeroY), P.Right, HeldPx(zeroY), style.BaselineColor, axisWidth);
    for (size_t c = n; c-- > 0;)
      for (size_t i = ASeries.size(); i-- > 0;) {
        const TSheetChartSeries& series = ASeries[i];
        double v = 0;
        if (!ChartPointValue(series, c, v)) continue;
        v = HoldValue(v);
        const auto index = static_cast<int32_t>(i);
        const double x = P.Left + static_cast<double>(c) * cat + (cat - group) * 0.5 + static_cast<double>(i) * step;
        const double y = P.Bottom - P.Height() * (v - vmin) / range;
        const double top = v >= 0 ? std::min(y, zeroY - 1) : zeroY, bottom = v >= 0 ? zeroY : std::max(y, zeroY + 1);
        Paint3DBox(ACanvas, HeldPx(x), HeldPx(top), HeldPx(x + std::max(1.0, unit)), HeldPx(bottom), dx, dy,
                   SeriesFillColor(series, index), series.Style.Fill);
        if (ShowsLabels(series))
          ASpots.push_back({index, static_cast<int32_t>(c), HeldPx(x + unit / 2), HeldPx(v >= 0 ? top : bottom),
                            v >= 0 ? dlpAbove : dlpBelow});
      }
  }
  KeepPaintedPlot(P);
}

// The sweep of each slice of a series (magnitudes; missing points 0).
std::vector<double> SliceSweeps(const TSheetChartSeries& ASeries, double& ATotal) {
  std::vector<double> values = SliceValues(ASeries, ATotal);
  if (ATotal > 0)
    for (double& v : values) v = v / ATotal * 2 * kPi3D;
  return values;
}

// The slice under an angle (radians from three o'clock, slices laid from
// twelve o'clock); the last slice when none holds it.
size_t SliceAtAngle(std::span<const double> ASweeps, double AAngle) {
  double a = -kPi3D / 2;
  size_t last = 0;
  for (size_t i = 0; i < ASweeps.size(); ++i) {
    if (!(ASweeps[i] > 0)) continue;
    last = i;
    double probe = AAngle;
    while (probe < a - 1e-9) probe += 2 * kPi3D;
    if (probe >= a - 1e-9 && probe <= a + ASweeps[i] + 1e-9) return i;
    a += ASweeps[i];
  }
  return last;
}

// One point of a series drawn in 3-D lines and areas: present or not, its
// value (running totals when stacked) and the value below it.
struct TDepthPoint {
  bool Present = false;
  double Value = 0;
  double Base = 0;
};

std::vector<std::vector<TDepthPoint>> DepthPoints(std::span<const TSheetChartSeries> ASeries, size_t ACount,
                                                  bool AStacked) {
  std::vector<std::vector<TDepthPoint>> points(ASeries.size(), std::vector<TDepthPoint>(ACount));
  std::vector<double> pos(ACount, 0.0), neg(ACount, 0.0);
  for (size_t i = 0; i < ASeries.size(); ++i)
    for (size_t j = 0; j < ACount; ++j) {
      double v = 0;
      if (!ChartPointValue(ASeries[i], j, v)) continue;
      v = HoldValue(v);
      TDepthPoint& p = points[i][j];
      p.Present = true;
      if (AStacked) {
        double& run = v >= 0 ? pos[j] : neg[j];
        p.Base = run;
        run = HoldValue(run + v);
        p.Value = run;
      } else {
        p.Value = v;
      }
    }
  return points;
}

enum TDepthKind : uint8_t { dkRibbon, dkSlab };

// Ribbons (lines) or slabs (areas), one layer of depth per series, the first
// series in front: painted from the back.
void PaintDepthSeries(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect,
                      bool AStacked, int32_t ARotX, int32_t ARotY, TDepthKind AKind) {
  if (ASeries.empty() || LongestValues(ASeries) == 0) {
    PaintChartPlaceholder(ACanvas, APlotRect, u"Chart");
    return;
  }
  const size_t n = LongestValues(ASeries);
  float dx = 0, dy = 0;
  // Room for every series' layer of depth.
  const double depth = std::min(APlotRect.Width(), APlotRect.Height()) *
                       std::min(0.4, 0.1 * static_cast<double>(AStacked && AKind == dkSlab ? 1 : ASeries.size()) + 0.05);
  DepthOffset(ARotX, ARotY, static_cast<float>(std::max(8.0, depth)), dx, dy);
  TGridRect P = DepthRoom(APlotRect, dx, dy);
  double vmin = 0, vmax = 0;
  DataRange(ASeries, AStacked, false, -1, vmin, vmax);
  PaintValueAxis(ACanvas, P, vmin, vmax);
  KeepPaintedPlot(P);
  const double range = vmax - vmin > 0 ? vmax - vmin : 1;
  const auto valueY = [&](double AV) { return HeldPx(P.Bottom - P.Height() * (AV - vmin) / range); };
  const float zeroY = valueY(std::clamp(0.0, vmin, vmax));
  const bool onEdges = CategoriesOnTicks(AKind == dkRibbon ? sctLine : sctArea);
  const auto layers = static_cast<float>(AStacked && AKind == dkSlab ? 1 : ASeries.size());
  const float ldx = dx / layers, ldy = dy / layers;
  const std::vector<std::vector<TDepthPoint>> points = DepthPoints(ASeries, n, AStacked);
  std::vector<TLabelSpot> spots;
  std::vector<float> xs, ys;
  const auto count = static_cast<int32_t>(n);
  // Back to front; stacked slabs share one layer and go bottom to top.
  for (size_t step = 0; step < ASeries.size(); ++step) {
    const size_t i = AStacked && AKind == dkSlab ? step : ASeries.size() - 1 - step;
    const TSheetChartSeries& series = ASeries[i];
    const auto index = static_cast<int32_t>(i);
    const float layer = AStacked && AKind == dkSlab ? 0 : static_cast<float>(i);
    const float ox = ldx * layer, oy = ldy * layer;
    const float ddx = AKind == dkRibbon ? ldx * 0.7f : ldx, ddy = AKind == dkRibbon ? ldy * 0.7f : ldy;
    const uint32_t color = AKind == dkRibbon ? SeriesLineColor(series, index) : SeriesFillColor(series, index);
    const uint32_t topColor = ShadeColor(color, 1.12), sideColor = ShadeColor(color, 0.78),
                   edge = ShadeColor(color, 0.45);
    const float thick = std::max(3.0f, ChartPtToPx(SeriesLineWidthPt(series)));
    const std::vector<TDepthPoint>& row = points[i];
    const auto px = [&](size_t AJ) { return CategoryX(P, static_cast<int32_t>(AJ), count, onEdges) + ox; };
    for (size_t j = 0; j < n; ++j)
      if (row[j].Present && ShowsLabels(series))
        spots.push_back({index, static_cast<int32_t>(j), px(j), valueY(row[j].Value) + oy, dlpAbove});
    if (AKind == dkRibbon) {
      for (size_t j = 0; j + 1 < n; ++j) {
        if (!row[j].Present || !row[j + 1].Present) continue;
        const float x1 = px(j), x2 = px(j + 1), y1 = valueY(row[j].Value) + oy, y2 = valueY(row[j + 1].Value) + oy;
        FillQuad(ACanvas, x1, y1, x2, y2, x2 + ddx, y2 + ddy, x1 + ddx, y1 + ddy, topColor);
        const std::array<float, 4> qx{x1, x2, x2 + ddx, x1 + ddx}, qy{y1, y2, y2 + ddy, y1 + ddy};
        ACanvas.StrokePolygon(qx, qy, edge, 1);
        FillQuad(ACanvas, x1, y1, x2, y2, x2, y2 + thick, x1, y1 + thick, color);
      }
      continue;
    }
    // A slab: the top faces segment by segment, the side at its right end,
    // then the front face down to the base (zero, or the stack below).
    size_t j = 0;
    while (j < n) {
      if (!row[j].Present) {
        ++j;
        continue;
      }
      size_t end = j;
      while (end + 1 < n && row[end + 1].Present) ++end;
      for (size_t k = j; k < end; ++k) {
        const float x1 = px(k), x2 = px(k + 1), y1 = valueY(row[k].Value) + oy, y2 = valueY(row[k + 1].Value) + oy;
        FillQuad(ACanvas, x1, y1, x2, y2, x2 + ddx, y2 + ddy, x1 + ddx, y1 + ddy, topColor);
      }
      const float xe = px(end), ye = valueY(row[end].Value) + oy;
      const float be = (AStacked ? valueY(row[end].Base) : zeroY) + oy;
      if (std::fabs(ddx) >= 0.5f) FillQuad(ACanvas, xe, ye, xe + ddx, ye + ddy, xe + ddx, be + ddy, xe, be, sideColor);
      xs.clear();
      ys.clear();
      for (size_t k = j; k <= end; ++k) {
        xs.push_back(px(k));
        ys.push_back(valueY(row[k].Value) + oy);
      }
      for (size_t k = end + 1; k-- > j;) {
        xs.push_back(px(k));
        ys.push_back((AStacked ? valueY(row[k].Base) : zeroY) + oy);
      }
      ACanvas.FillPolygon(xs, ys, color);
      ACanvas.StrokePolygon(xs, ys, edge, 1);
      j = end + 1;
    }
  }
  PaintDataLabels(ACanvas, ASeries, spots, P);
}

// The band a value falls in, 0 .. ABands - 1.
int32_t BandOf(double AValue, std::span<const double> AEdges) {
  const auto bands = static_cast<int32_t>(AEdges.size()) - 1;
  for (int32_t b = 0; b < bands; ++b)
    if (AValue < AEdges[static_cast<size_t>(b) + 1]) return b;
  return std::max(0, bands - 1);
}

// A vertex of the contour map: screen position and value.
struct TFieldVertex {
  double X = 0, Y = 0, V = 0;
};

// Keeps the part of a convex polygon whose value is at least (AAbove) or at
// most (not AAbove) the level, the value running linearly along the edges.
void ClipByLevel(std::vector<TFieldVertex>& APoly, double ALevel, bool AAbove) {
  std::vector<TFieldVertex> out;
  const size_t n = APoly.size();
  const auto inside = [&](const TFieldVertex& AP) { return AAbove ? AP.V >= ALevel : AP.V <= ALevel; };
  for (size_t k = 0; k < n; ++k) {
    const TFieldVertex& a = APoly[k];
    const TFieldVertex& b = APoly[(k + 1) % n];
    if (inside(a)) out.push_back(a);
    if (inside(a) != inside(b)) {
      const double t = (ALevel - a.V) / (b.V - a.V);
      out.push_back({a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, ALevel});
    }
  }
  APoly = std::move(out);
}

void PaintContourTriangle(IGridCanvas& ACanvas, const std::array<TFieldVertex, 3>& ATri, std::span<const double> AEdges,
                          std::vector<float>& AXs, std::vector<float>& AYs) {
  const double lo = std::min({ATri[0].V, ATri[1].V, ATri[2].V}), hi = std::max({ATri[0].V, ATri[1].V, ATri[2].V});
  const auto bands = static_cast<int32_t>(AEdges.size()) - 1;
  for (int32_t b = BandOf(lo, AEdges); b <= BandOf(hi, AEdges); ++b) {
    std::vector<TFieldVertex> poly(ATri.begin(), ATri.end());
    if (b > 0) ClipByLevel(poly, AEdges[static_cast<size_t>(b)], true);
    if (b < bands - 1) ClipByLevel(poly, AEdges[static_cast<size_t>(b) + 1], false);
    if (poly.size() < 3) continue;
    AXs.clear();
    AYs.clear();
    for (const TFieldVertex& p : poly) {
      AXs.push_back(HeldPx(p.X));
      AYs.push_back(HeldPx(p.Y));
    }
    ACanvas.FillPolygon(AXs, AYs, SurfaceBandColor(b));
  }
}

}  // namespace

void DepthOffset(int32_t ARotX, int32_t ARotY, float ADepth, float& ADX, float& ADY) {
  const double a = DegToRad(std::clamp(ARotX, 0, 90));
  // Files give the turn as 0..360: beyond 180 it turns the other way.
  int32_t turn = ARotY % 360;
  if (turn > 180) turn -= 360;
  if (turn < -180) turn += 360;
  const double b = DegToRad(std::clamp(std::abs(turn), 0, 90));
  double dx = ADepth * (0.25 + 0.75 * std::sin(b));
  if (turn < 0) dx = -dx;
  ADX = static_cast<float>(dx);
  ADY = static_cast<float>(-ADepth * (0.2 + 0.8 * std::sin(a)));
}

uint32_t ShadeColor(uint32_t AColor, double AFactor) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double c = std::round(static_cast<double>((AColor >> shift) & 0xFF) * AFactor);
    out |= static_cast<uint32_t>(std::clamp(std::isfinite(c) ? c : 0.0, 0.0, 255.0)) << shift;
  }
  return out;
}

void FillQuad(IGridCanvas& ACanvas, float AX1, float AY1, float AX2, float AY2, float AX3, float AY3, float AX4,
              float AY4, uint32_t AColor) {
  const std::array<float, 4> xs{AX1, AX2, AX3, AX4}, ys{AY1, AY2, AY3, AY4};
  ACanvas.FillPolygon(xs, ys, AColor);
}

void Paint3DBox(IGridCanvas& ACanvas, float ALeft, float ATop, float ARight, float ABottom, float ADX, float ADY,
                uint32_t AColor, const TSheetChartFill& AFill) {
  if (!(ARight - ALeft >= 0.5f) || !(ABottom - ATop >= 0.5f)) return;
  const bool patterned = AFill.Mode == cpmSolid && AFill.Pattern != scfpNone;
  const uint32_t base = patterned && AFill.BackColor != 0 ? AFill.BackColor : AColor;
  const uint32_t top = ShadeColor(base, 1.12), side = ShadeColor(base, 0.78), edge = ShadeColor(AColor, 0.45);
  const auto face = [&](float AX1, float AY1, float AX2, float AY2, float AX3, float AY3, float AX4, float AY4,
                        uint32_t AFace) {
    FillQuad(ACanvas, AX1, AY1, AX2, AY2, AX3, AY3, AX4, AY4, AFace);
    if (patterned) PaintQuadHatch(ACanvas, AX1, AY1, AX2, AY2, AX3, AY3, AX4, AY4, AFill);
    const std::array<float, 4> xs{AX1, AX2, AX3, AX4}, ys{AY1, AY2, AY3, AY4};
    ACanvas.StrokePolygon(xs, ys, edge, 1);
  };
  if (std::fabs(ADX) >= 0.5f) {
    const float x = ADX >= 0 ? ARight : ALeft;
    face(x, ATop, x + ADX, ATop + ADY, x + ADX, ABottom + ADY, x, ABottom, side);
  }
  if (std::fabs(ADY) >= 0.5f) face(ALeft, ATop, ALeft + ADX, ATop + ADY, ARight + ADX, ATop + ADY, ARight, ATop, top);
  ACanvas.FillRect(ALeft, ATop, ARight, ABottom, base);
  if (patterned) PaintFillPattern(ACanvas, ALeft, ATop, ARight, ABottom, AFill);
  ACanvas.DrawRect(ALeft, ATop, ARight, ABottom, edge, 1);
}

void InsetCategoryPlot(TGridRect& ARect) {
  const float pad = std::max(8.0f, ARect.Width() * 0.05f);
  if (pad * 2 + 24 < ARect.Width()) {
    ARect.Left += pad;
    ARect.Right -= pad;
  }
}

void Paint3DBarChart(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect,
                     bool AHorizontal, bool AStacked, int32_t AGapWidth, int32_t AOverlap, int32_t ARotX,
                     int32_t ARotY) {
  if (ASeries.empty() || ASeries.front().Values.empty()) {
    PaintChartPlaceholder(ACanvas, APlotRect, u"Chart");
    return;
  }
  double gap = 0, ov = 0, units = 1;
  BarUnits(AGapWidth, AOverlap, ASeries.size(), gap, ov, units);
  float dx = 0, dy = 0;
  DepthOffset(ARotX, ARotY, std::max(8.0f, std::min(APlotRect.Width(), APlotRect.Height()) * 0.08f), dx, dy);
  const TGridRect p = DepthRoom(APlotRect, dx, dy);
  std::vector<TLabelSpot> spots;
  if (AStacked)
    PaintStackedBars3D(ACanvas, ASeries, p, AHorizontal, gap, ARotX, ARotY, spots);
  else
    PaintClusteredBars3D(ACanvas, ASeries, p, AHorizontal, gap, ov, units, ARotX, ARotY, spots);
  PaintDataLabels(ACanvas, ASeries, spots, p);
}

void Paint3DPieChart(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect,
                     int32_t ARotX) {
  double total = 0;
  if (ASeries.empty() || ASeries.front().Values.empty() || (SliceSweeps(ASeries.front(), total), !(total > 0))) {
    PaintChartPlaceholder(ACanvas, APlotRect, u"Chart");
    return;
  }
  const TSheetChartSeries& series = ASeries.front();
  const std::vector<double> sweeps = SliceSweeps(series, total);
  const double w = APlotRect.Width(), h = APlotRect.Height();
  const double tilt = DegToRad(std::clamp(ARotX, 5, 85));
  const double t = std::max(10.0, std::min(w, h) * (0.1 + 0.22 * std::sin(tilt)));
  const double cx = (APlotRect.Left + APlotRect.Right) / 2.0, cy = (APlotRect.Top + APlotRect.Bottom) / 2.0 - t * 0.35;
  double rx = std::min(w, h - t) * 0.42;
  if (rx < 8) rx = std::min(w, h) * 0.36;
  // Pulled slices stay in the plot: the pie shrinks by the largest pull.
  double largest = 0;
  for (size_t i = 0; i < sweeps.size(); ++i) largest = std::max(largest, SliceExplosion(series, i));
  rx /= 1 + largest;
  const double ry = std::max(rx * 0.18, rx * std::cos(tilt));
  // Each slice's pull along its middle, on the ellipse.
  std::vector<double> mids(sweeps.size(), 0.0);
  double a = -kPi3D / 2;
  for (size_t i = 0; i < sweeps.size(); ++i) {
    mids[i] = a + sweeps[i] / 2;
    a += sweeps[i];
  }
  const auto pull = [&](size_t AI, double& AOX, double& AOY) {
    const double e = SliceExplosion(series, AI);
    AOX = rx * e * std::cos(mids[AI]);
    AOY = ry * e * std::sin(mids[AI]);
  };

  // The front wall, step by step in the colour of the slice above it.
  constexpr int kWallSteps = 64;
  for (int k = 0; k < kWallSteps; ++k) {
    const double a0 = kPi3D * k / kWallSteps, a1 = kPi3D * (k + 1) / kWallSteps;
    const size_t slice = SliceAtAngle(sweeps, (a0 + a1) / 2);
    double ox = 0, oy = 0;
    pull(slice, ox, oy);
    const auto x0 = HeldPx(cx + ox + rx * std::cos(a0)), y0 = HeldPx(cy + oy + ry * std::sin(a0));
    const auto x1 = HeldPx(cx + ox + rx * std::cos(a1)), y1 = HeldPx(cy + oy + ry * std::sin(a1));
    const auto tt = static_cast<float>(t);
    FillQuad(ACanvas, x0, y0, x1, y1, x1, y1 + tt, x0, y0 + tt,
             ShadeColor(PointFillColor(series, static_cast<int32_t>(slice)), 0.55));
  }

  // The top: slices from twelve o'clock, clockwise.
  std::vector<float> xs, ys;
  a = -kPi3D / 2;
  std::vector<TLabelSpot> spots;
  const bool labels = ShowsLabels(series);
  for (size_t i = 0; i < sweeps.size(); ++i) {
    const double sweep = sweeps[i];
    if (!(sweep > 0)) continue;
    double ox = 0, oy = 0;
    pull(i, ox, oy);
    const int32_t segments = std::max(4, static_cast<int32_t>(std::lround(std::min(sweep / (kPi3D / 32), 1e4))));
    xs.assign(1, HeldPx(cx + ox));
    ys.assign(1, HeldPx(cy + oy));
    for (int32_t k = 0; k <= segments; ++k) {
      const double ang = a + sweep * k / segments;
      xs.push_back(HeldPx(cx + ox + rx * std::cos(ang)));
      ys.push_back(HeldPx(cy + oy + ry * std::sin(ang)));
    }
    ACanvas.FillPolygon(xs, ys, PointFillColor(series, static_cast<int32_t>(i)));
    if (labels && sweep >= 0.08)
      spots.push_back({0, static_cast<int32_t>(i), HeldPx(cx + ox + rx * 0.62 * std::cos(mids[i])),
                       HeldPx(cy + oy + ry * 0.62 * std::sin(mids[i])), dlpCentre});
    a += sweep;
  }
  PaintDataLabels(ACanvas, ASeries.first(1), spots, APlotRect);
}

void Paint3DLineChart(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect,
                      bool AStacked, int32_t ARotX, int32_t ARotY) {
  PaintDepthSeries(ACanvas, ASeries, APlotRect, AStacked, ARotX, ARotY, dkRibbon);
}

void Paint3DAreaChart(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect,
                      bool AStacked, int32_t ARotX, int32_t ARotY) {
  PaintDepthSeries(ACanvas, ASeries, APlotRect, AStacked, ARotX, ARotY, dkSlab);
}

void SurfaceBandEdges(std::span<const TSheetChartSeries> ASeries, std::vector<double>& AEdges) {
  double vmin = 0, vmax = 0;
  SeriesValueRange(ASeries, vmin, vmax);
  // About four bands, as the radar's rings (the axis's own limits and unit when set).
  RadarValueTicks(vmin, vmax, AEdges);
  if (AEdges.size() < 2) AEdges = {vmin, vmax};
}

uint32_t SurfaceBandColor(int32_t ABand) { return SeriesPaletteColor(ABand); }

void PaintSurfaceChart(IGridCanvas& ACanvas, std::span<const TSheetChartSeries> ASeries, const TGridRect& APlotRect,
                       int32_t ARotX, int32_t ARotY) {
  const size_t n = LongestValues(ASeries);
  if (ASeries.size() < 2 || n < 2) {
    PaintChartPlaceholder(ACanvas, APlotRect, u"Chart");
    return;
  }
  const size_t s = ASeries.size();
  std::vector<double> edges;
  SurfaceBandEdges(ASeries, edges);
  const double vmin = edges.front(), vmax = edges.back();
  // A missing value lies on the floor of the range.
  const auto value = [&](size_t ARow, size_t ACol) {
    double v = 0;
    return ChartPointValue(ASeries[ARow], ACol, v) ? std::clamp(HoldValue(v), vmin, vmax) : vmin;
  };
  std::vector<float> xs, ys;
  if (ARotX >= 90) {
    // Seen from above: the first series along the bottom, categories left to right.
    const TGridRect& P = APlotRect;
    const auto px = [&](size_t AC) { return P.Left + P.Width() * static_cast<double>(AC) / static_cast<double>(n - 1); };
    const auto py = [&](size_t AR) {
      return P.Bottom - P.Height() * static_cast<double>(AR) / static_cast<double>(s - 1);
    };
    for (size_t r = 0; r + 1 < s; ++r)
      for (size_t c = 0; c + 1 < n; ++c) {
        const TFieldVertex v00{px(c), py(r), value(r, c)}, v10{px(c + 1), py(r), value(r, c + 1)};
        const TFieldVertex v01{px(c), py(r + 1), value(r + 1, c)}, v11{px(c + 1), py(r + 1), value(r + 1, c + 1)};
        PaintContourTriangle(ACanvas, {v00, v10, v11}, edges, xs, ys);
        PaintContourTriangle(ACanvas, {v00, v11, v01}, edges, xs, ys);
      }
    KeepPaintedPlot(P);
    return;
  }
  float dx = 0, dy = 0;
  DepthOffset(ARotX, ARotY, static_cast<float>(std::max(8.0, std::min(APlotRect.Width(), APlotRect.Height()) * 0.3)),
              dx, dy);
  TGridRect P = DepthRoom(APlotRect, dx, dy);
  // The value axis's ticks are the band edges.
  TChartAxisStyle axis = PrimaryValueAxis();
  axis.HasMin = axis.HasMax = axis.HasMajorUnit = true;
  axis.MinVal = vmin;
  axis.MaxVal = vmax;
  axis.MajorUnitVal = edges.size() >= 2 ? edges[1] - edges[0] : vmax - vmin;
  double lo = vmin, hi = vmax;
  std::vector<double> ticks;
  PaintAxisSide(ACanvas, P, lo, hi, axis, false, false, ticks);
  KeepPaintedPlot(P);
  const double range = hi - lo > 0 ? hi - lo : 1;
  const auto point = [&](size_t AR, size_t AC, float& AX, float& AY) {
    const double depth = static_cast<double>(AR) / static_cast<double>(s - 1);
    AX = HeldPx(P.Left + P.Width() * static_cast<double>(AC) / static_cast<double>(n - 1) + dx * depth);
    AY = HeldPx(P.Bottom - P.Height() * (value(AR, AC) - lo) / range + dy * depth);
  };
  // Rows from the back; within a row from the side turned away.
  std::array<float, 4> qx{}, qy{};
  for (size_t r = s - 1; r-- > 0;)
    for (size_t step = 0; step + 1 < n; ++step) {
      const size_t c = dx >= 0 ? n - 2 - step : step;
      point(r, c, qx[0], qy[0]);
      point(r, c + 1, qx[1], qy[1]);
      point(r + 1, c + 1, qx[2], qy[2]);
      point(r + 1, c, qx[3], qy[3]);
      const double mean = (value(r, c) + value(r, c + 1) + value(r + 1, c) + value(r + 1, c + 1)) / 4;
      const uint32_t color = SurfaceBandColor(BandOf(mean, edges));
      ACanvas.FillPolygon(qx, qy, color);
      ACanvas.StrokePolygon(qx, qy, ShadeColor(color, 0.6), 1);
    }
}

}  // namespace corvanite
