// Gradient fills of chart shapes and slices: linear at any angle, and path
// gradients from the centre out (circle, rectangle), in bands of the stops'
// colours.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "Corvanite.Grid.ChartPaint.h"

namespace corvanite {

namespace {

uint32_t GradientMix(uint32_t AFrom, uint32_t ATo, double AT) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double a = (AFrom >> shift) & 0xFF, b = (ATo >> shift) & 0xFF;
    out |= static_cast<uint32_t>(std::lround(a + (b - a) * AT)) << shift;
  }
  return out;
}

// The most bands one gradient is painted in.
constexpr int kGradientBandLimit = 160;

}  // namespace

uint32_t GradientColorAt(const TSheetChartFill& AFill, double AT, uint8_t& AAlpha) {
  AAlpha = 255;
  const std::vector<TSheetChartGradientStop>& stops = AFill.Stops;
  if (stops.empty()) {
    AAlpha = AFill.Alpha;
    return AFill.Color;
  }
  const double t = std::isfinite(AT) ? std::clamp(AT, 0.0, 1.0) : 0.0;
  if (t <= stops.front().Pos) {
    AAlpha = stops.front().Alpha;
    return stops.front().Color;
  }
  if (t >= stops.back().Pos) {
    AAlpha = stops.back().Alpha;
    return stops.back().Color;
  }
  // The first stop past t, by halving (stops are in order of position).
  const auto next = std::upper_bound(stops.begin(), stops.end(), t,
                                     [](double AValue, const TSheetChartGradientStop& AStop) { return AValue < AStop.Pos; });
  const TSheetChartGradientStop& b = *next;
  const TSheetChartGradientStop& a = *(next - 1);
  const double span = b.Pos - a.Pos;
  const double f = span > 1e-12 ? (t - a.Pos) / span : 1.0;
  AAlpha = static_cast<uint8_t>(std::lround(a.Alpha + (b.Alpha - a.Alpha) * f));
  return GradientMix(a.Color, b.Color, f);
}

bool PaintGradientRect(IGridCanvas& ACanvas, float ALeft, float ATop, float ARight, float ABottom,
                       const TSheetChartFill& AFill) {
  if (AFill.Mode != cpmSolid || AFill.GradientKind == cgkNone || AFill.Stops.empty()) return false;
  constexpr float kLimit = 1 << 15;
  const float l = std::max(ALeft, -kLimit), t = std::max(ATop, -kLimit);
  const float r = std::min(ARight, kLimit), b = std::min(ABottom, kLimit);
  if (!(r - l >= 1) || !(b - t >= 1)) return true;
  const float w = r - l, h = b - t, cx = (l + r) / 2, cy = (t + b) / 2;
  uint8_t alpha = 255;
  if (AFill.GradientKind == cgkCircle) {
    // Rings from the corners in to the centre, the first stop at the centre.
    const float outer = std::hypot(w, h) / 2;
    const int bands = std::clamp(static_cast<int>(outer / 2), 1, kGradientBandLimit);
    ACanvas.PushClip(l, t, r, b);
    for (int k = bands; k >= 1; --k) {
      const float radius = outer * static_cast<float>(k) / static_cast<float>(bands);
      const uint32_t color = GradientColorAt(AFill, (k - 0.5) / bands, alpha);
      ACanvas.FillEllipse(cx - radius, cy - radius, cx + radius, cy + radius, color);
    }
    ACanvas.PopClip();
    return true;
  }
  if (AFill.GradientKind != cgkLinear) {
    // Rectangles from the edge in to the centre.
    const int bands = std::clamp(static_cast<int>(std::min(w, h) / 4), 1, kGradientBandLimit);
    for (int k = bands; k >= 1; --k) {
      const float f = static_cast<float>(k) / static_cast<float>(bands);
      const uint32_t color = GradientColorAt(AFill, (k - 0.5) / bands, alpha);
      ACanvas.FillRectAlpha(cx - w / 2 * f, cy - h / 2 * f, cx + w / 2 * f, cy + h / 2 * f, color,
                            k == bands ? alpha : 255);
    }
    return true;
  }
  const double angle = std::fmod(std::isfinite(AFill.GradientAngle) ? AFill.GradientAngle : 0.0, 360.0);
  const double rad = angle * std::numbers::pi / 180;
  const double dx = std::cos(rad), dy = std::sin(rad);
  const double quarter = std::fmod(angle + 360.0, 90.0);
  if (quarter < 1e-6 || 90 - quarter < 1e-6) {
    // Along an edge: strips across, each in its colour and transparency.
    const bool across = std::fabs(dx) > 0.5;
    const bool reversed = across ? dx < 0 : dy < 0;
    const float length = across ? w : h;
    const int bands = std::clamp(static_cast<int>(std::ceil(length / 2)), 1, kGradientBandLimit);
    for (int k = 0; k < bands; ++k) {
      const float a = length * static_cast<float>(k) / static_cast<float>(bands);
      const float z = length * static_cast<float>(k + 1) / static_cast<float>(bands);
      const double at = (k + 0.5) / bands;
      const uint32_t color = GradientColorAt(AFill, reversed ? 1 - at : at, alpha);
      if (across)
        ACanvas.FillRectAlpha(l + a, t, std::min(r, l + z + 0.5f), b, color, alpha);
      else
        ACanvas.FillRectAlpha(l, t + a, r, std::min(b, t + z + 0.5f), color, alpha);
    }
    return true;
  }
  // At an angle: bands across the direction, clipped to the rectangle, from
  // the corner where the gradient starts to the one where it ends.
  const double extent = std::fabs(w / 2 * dx) + std::fabs(h / 2 * dy);
  const int bands = std::clamp(static_cast<int>(std::ceil(extent)), 1, kGradientBandLimit);
  const double reach = std::hypot(w, h);
  const double nx = -dy, ny = dx;
  ACanvas.PushClip(l, t, r, b);
  for (int k = 0; k < bands; ++k) {
    // Each band overlaps the next by a little, so no seam shows between them.
    const double s0 = -extent + 2 * extent * k / bands - 0.5;
    const double s1 = -extent + 2 * extent * (k + 1) / bands + 0.5;
    const uint32_t color = GradientColorAt(AFill, (k + 0.5) / bands, alpha);
    const float xs[4] = {static_cast<float>(cx + dx * s0 + nx * reach), static_cast<float>(cx + dx * s1 + nx * reach),
                         static_cast<float>(cx + dx * s1 - nx * reach), static_cast<float>(cx + dx * s0 - nx * reach)};
    const float ys[4] = {static_cast<float>(cy + dy * s0 + ny * reach), static_cast<float>(cy + dy * s1 + ny * reach),
                         static_cast<float>(cy + dy * s1 - ny * reach), static_cast<float>(cy + dy * s0 - ny * reach)};
    ACanvas.FillPolygon(xs, ys, color);
  }
  ACanvas.PopClip();
  return true;
}

namespace {

// Sutherland-Hodgman against one half-plane: the part of the polygon where
// AA x + AB y <= AC. A polygon that is not convex may come out with edges
// that run back over themselves, which enclose nothing when filled.
void GradientClipHalfPlane(std::vector<float>& AXs, std::vector<float>& AYs, double AA, double AB, double AC) {
  std::vector<float> xs, ys;
  const size_t n = AXs.size();
  xs.reserve(n + 4);
  ys.reserve(n + 4);
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    const double di = AA * AXs[i] + AB * AYs[i] - AC, dj = AA * AXs[j] + AB * AYs[j] - AC;
    if (di <= 0) {
      xs.push_back(AXs[i]);
      ys.push_back(AYs[i]);
    }
    if ((di <= 0) != (dj <= 0)) {
      const double t = di / (di - dj);
      xs.push_back(static_cast<float>(AXs[i] + (AXs[j] - AXs[i]) * t));
      ys.push_back(static_cast<float>(AYs[i] + (AYs[j] - AYs[i]) * t));
    }
  }
  AXs.swap(xs);
  AYs.swap(ys);
}

void GradientFillClipped(IGridCanvas& ACanvas, const std::vector<float>& AXs, const std::vector<float>& AYs,
                         uint32_t AColor) {
  if (AXs.size() >= 3) ACanvas.FillPolygon(AXs, AYs, AColor);
}

}  // namespace

bool PaintGradientPolygon(IGridCanvas& ACanvas, std::span<const float> AXs, std::span<const float> AYs,
                          const TSheetChartFill& AFill) {
  if (AFill.Mode != cpmSolid || AFill.GradientKind == cgkNone || AFill.Stops.empty()) return false;
  const size_t n = std::min(AXs.size(), AYs.size());
  if (n < 3) return true;
  float l = AXs[0], t = AYs[0], r = AXs[0], b = AYs[0];
  for (size_t i = 1; i < n; ++i) {
    if (!std::isfinite(AXs[i]) || !std::isfinite(AYs[i])) return true;
    l = std::min(l, AXs[i]);
    r = std::max(r, AXs[i]);
    t = std::min(t, AYs[i]);
    b = std::max(b, AYs[i]);
  }
  const double w = r - l, h = b - t, cx = (l + r) / 2.0, cy = (t + b) / 2.0;
  if (!(w >= 1) || !(h >= 1) || w > (1 << 15) || h > (1 << 15)) return true;
  const std::vector<float> outlineX(AXs.begin(), AXs.begin() + static_cast<std::ptrdiff_t>(n));
  const std::vector<float> outlineY(AYs.begin(), AYs.begin() + static_cast<std::ptrdiff_t>(n));
  std::vector<float> xs, ys;
  uint8_t alpha = 255;
  if (AFill.GradientKind == cgkLinear) {
    // Bands across the direction over the bounding box, each the outline's
    // part between two lines (overlapping a little, so no seam shows).
    const double angle = std::fmod(std::isfinite(AFill.GradientAngle) ? AFill.GradientAngle : 0.0, 360.0);
    const double rad = angle * std::numbers::pi / 180;
    const double dx = std::cos(rad), dy = std::sin(rad);
    const double extent = std::fabs(w / 2 * dx) + std::fabs(h / 2 * dy);
    const int bands = std::clamp(static_cast<int>(std::ceil(extent)), 1, kGradientBandLimit);
    const double base = dx * cx + dy * cy;
    for (int k = 0; k < bands; ++k) {
      const double s0 = -extent + 2 * extent * k / bands - 0.5;
      const double s1 = -extent + 2 * extent * (k + 1) / bands + 0.5;
      xs = outlineX;
      ys = outlineY;
      GradientClipHalfPlane(xs, ys, -dx, -dy, -(base + s0));
      GradientClipHalfPlane(xs, ys, dx, dy, base + s1);
      GradientFillClipped(ACanvas, xs, ys, GradientColorAt(AFill, (k + 0.5) / bands, alpha));
    }
    return true;
  }
  // From the centre out: the outline within shrinking circles (a polygon of
  // 32 sides) or rectangles, painted from the outside in, the first stop at the centre.
  const bool circle = AFill.GradientKind == cgkCircle;
  const double outer = circle ? std::hypot(w, h) / 2 : 1.0;
  const int bands = std::clamp(static_cast<int>((circle ? outer : std::min(w, h) / 2) / 2), 1, kGradientBandLimit);
  for (int k = bands; k >= 1; --k) {
    const double f = static_cast<double>(k) / bands;
    xs = outlineX;
    ys = outlineY;
    if (circle) {
      for (int e = 0; e < 32 && xs.size() >= 3; ++e) {
        const double a = 2 * std::numbers::pi * (e + 0.5) / 32, ex = std::cos(a), ey = std::sin(a);
        GradientClipHalfPlane(xs, ys, ex, ey, ex * cx + ey * cy + outer * f);
      }
    } else {
      GradientClipHalfPlane(xs, ys, 1, 0, cx + w / 2 * f);
      GradientClipHalfPlane(xs, ys, -1, 0, -(cx - w / 2 * f));
      GradientClipHalfPlane(xs, ys, 0, 1, cy + h / 2 * f);
      GradientClipHalfPlane(xs, ys, 0, -1, -(cy - h / 2 * f));
    }
    GradientFillClipped(ACanvas, xs, ys, GradientColorAt(AFill, (k - 0.5) / bands, alpha));
  }
  return true;
}

bool PaintShapeFill(IGridCanvas& ACanvas, float ALeft, float ATop, float ARight, float ABottom,
                    const TSheetChartFill& AFill) {
  if (AFill.Mode == cpmNone) return true;
  if (PaintGradientRect(ACanvas, ALeft, ATop, ARight, ABottom, AFill)) return true;
  if (PaintPresetPattern(ACanvas, ALeft, ATop, ARight, ABottom, AFill)) return true;
  if (AFill.Mode != cpmSolid) return false;
  ACanvas.FillRect(ALeft, ATop, ARight, ABottom, AFill.Color);
  if (AFill.Pattern != scfpNone) PaintFillPattern(ACanvas, ALeft, ATop, ARight, ABottom, AFill);
  return true;
}

}  // namespace corvanite
