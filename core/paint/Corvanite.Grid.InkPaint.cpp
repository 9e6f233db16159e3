// Ink fitting, pen widths, painting and hit testing, and the parsed-ink cache.

#include "Corvanite.Grid.InkPaint.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "Corvanite.Grid.ShapePaint.h"

namespace corvanite {
namespace {

// Scales a drawing's ink into a rectangle, then paints or hit-tests it, and caches ink parsed from
// bytes. Painting and hit testing both call FitInk once per drawing and MapStroke once per usable
// stroke, so a click is tested against the same pixel path and width that were drawn. FitInk must
// succeed first, since MapStroke relies on its scales and centres.
struct TInkFit {
  double Scale = 0, PenScale = 0, CX = 0, CY = 0, OX = 0, OY = 0;
};

// False when there is nothing to draw: no points, an extent under one unit, no scale.
bool FitInk(const TInkData& AInk, const TGridRect& R, TInkFit& AFit) {
  // The bounds start inside out, so ink without a single point leaves minX above maxX, which the
  // check after the loop catches.
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (const TInkStroke& s : AInk.Strokes)
    for (const TInkPoint& p : s.Points) {
      minX = std::min(minX, p.X);
      maxX = std::max(maxX, p.X);
      minY = std::min(minY, p.Y);
      maxY = std::max(maxY, p.Y);
    }
  if (minX > maxX) return false;
  const double sx = maxX - minX, sy = maxY - minY, w = R.Width(), h = R.Height();
  // The longer side of the ink sets one scale for both axes, which keeps the proportions. Ink of
  // 200 by 100 units in a rectangle 100 wide gets 0.5 and is drawn 100 by 50.
  if (sx >= sy) {
    if (!(sx >= 1)) return false;
    AFit.Scale = w / sx;
  } else {
    if (!(sy >= 1)) return false;
    AFit.Scale = h / sy;
  }
  // Written as a negated comparison so that NaN is refused along with zero and negative scales.
  if (!(AFit.Scale > 0) || !std::isfinite(AFit.Scale)) return false;
  // Tip sizes are multiplied by this to get pixels: a scale of 0.5 and a resolution of 1000 turn a
  // tip of 0.02 into 10 pixels.
  AFit.PenScale = AFit.Scale * ClampFileLength(AInk.Brush.Resolution, 1e12);
  AFit.CX = (minX + maxX) / 2;
  AFit.CY = (minY + maxY) / 2;
  AFit.OX = R.Left + w * 0.5;
  AFit.OY = R.Top + h * 0.5;
  return true;
}

// Maps the stroke and returns its pen width in pixels (rectangular tips also
// push the ends outwards).
float MapStroke(const TInkStroke& AStroke, const TInkBrush& ABrush, const TInkFit& AFit, std::vector<float>& AXs,
                std::vector<float>& AYs) {
  // Clearing first lets callers hand in the same two vectors for each stroke and reuse their
  // memory.
  AXs.clear();
  AYs.clear();
  double dx = 0, dy = 0;
  for (size_t i = 0; i < AStroke.Points.size(); ++i) {
    const TInkPoint& p = AStroke.Points[i];
    AXs.push_back(static_cast<float>(AFit.OX + (p.X - AFit.CX) * AFit.Scale));
    AYs.push_back(static_cast<float>(AFit.OY + (p.Y - AFit.CY) * AFit.Scale));
    if (i > 0) {
      // Absolute steps are summed, so a stroke that runs back and forth still counts as horizontal
      // travel instead of cancelling out.
      dx += std::fabs(p.X - AStroke.Points[i - 1].X);
      dy += std::fabs(p.Y - AStroke.Points[i - 1].Y);
    }
  }
  const double tipW = ClampFileLength(ABrush.WidthCm, 1e3), tipH = ClampFileLength(ABrush.HeightCm, 1e3);
  double width = 0;
  if (ABrush.TipRectangle) {
    const double t = dx + dy;
    // The two shares add up to 1; a stroke that never moves counts as fully horizontal, which also
    // avoids dividing by zero.
    const double fx = t > 0 ? dx / t : 1, fy = t > 0 ? dy / t : 0;
    // A horizontal stroke is as thick as the tip is high, a vertical one as thick as it is wide.
    // With travel 30 across and 10 down, a tip 0.1 wide and 0.2 high gives 0.2 * 0.75 + 0.1 * 0.25
    // = 0.175.
    width = tipH * fx + tipW * fy;
    ExtendStrokeEnds(AXs, AYs, static_cast<float>((tipW * fx + tipH * fy) * 0.5 * AFit.PenScale));
  } else {
    width = std::min(tipW, tipH);
  }
  // Missing or non-finite tip sizes arrive here as zero and get a thin default, in the same unit
  // as the tip.
  if (width <= 0) width = 0.035;
  return static_cast<float>(std::max(1.0, ClampFileLength(width * AFit.PenScale)));
}

// Pushes one end away from its neighbour along the line through both. Points that nearly coincide
// give no direction, so the end stays put.
void MoveEnd(std::vector<float>& AXs, std::vector<float>& AYs, size_t AEnd, size_t ANext, float ADistance) {
  const double dx = static_cast<double>(AXs[AEnd]) - AXs[ANext], dy = static_cast<double>(AYs[AEnd]) - AYs[ANext];
  const double len = std::hypot(dx, dy);
  if (len <= 0.001) return;
  AXs[AEnd] = static_cast<float>(AXs[AEnd] + dx / len * ADistance);
  AYs[AEnd] = static_cast<float>(AYs[AEnd] + dy / len * ADistance);
}

}  // namespace

void ExtendStrokeEnds(std::vector<float>& AXs, std::vector<float>& AYs, float ADistance) {
  const size_t n = std::min(AXs.size(), AYs.size());
  if (n < 2 || !(ADistance > 0)) return;
  // With only two points the second call sees the first one already moved, but the direction
  // between them is unchanged.
  MoveEnd(AXs, AYs, 0, 1, ADistance);
  MoveEnd(AXs, AYs, n - 1, n - 2, ADistance);
}

void PaintInkStrokes(IGridCanvas& ACanvas, const TInkData& AInk, const TGridRect& ARect, uint8_t AOpacity) {
  if (AInk.Strokes.empty() || ARect.Width() < 2 || ARect.Height() < 2 || AOpacity == 0) return;
  TInkFit fit;
  if (!FitInk(AInk, ARect, fit)) return;
  // The drawing's opacity switches ink on or off; the pen decides the alpha.
  const TInkBrush& brush = AInk.Brush;
  const TInkBlendMode blend = brush.Highlighter ? ibmMultiply : ibmNormal;
  // Highlighter wins when both flags are set, so the lower pencil alpha applies only without it.
  const uint8_t alpha = !brush.Highlighter && brush.Pencil ? 190 : 255;
  std::vector<float> xs, ys;
  for (const TInkStroke& s : AInk.Strokes) {
    if (s.Points.size() < 2) continue;
    const float width = MapStroke(s, brush, fit, xs, ys);
    ACanvas.DrawPolyline(xs, ys, brush.Color, width, alpha, blend);
  }
}

bool HitTestInkStrokes(const TInkData& AInk, const TGridRect& ARect, float AX, float AY) {
  if (AInk.Strokes.empty() || ARect.Width() < 2 || ARect.Height() < 2) return false;
  TInkFit fit;
  if (!FitInk(AInk, ARect, fit)) return false;
  std::vector<float> xs, ys;
  for (const TInkStroke& s : AInk.Strokes) {
    if (s.Points.size() < 2) continue;
    // Half the pen width plus 3 pixels of slack: a 4 pixel stroke is hit up to 5 pixels from its
    // centre line.
    const double tol = MapStroke(s, AInk.Brush, fit, xs, ys) * 0.5 + 3;
    for (size_t i = 0; i + 1 < xs.size(); ++i)
      if (PointSegmentDistance(AX, AY, xs[i], ys[i], xs[i + 1], ys[i + 1]) <= tol) return true;
  }
  return false;
}

size_t InkPointCount(const TInkData& AInk) noexcept {
  size_t n = 0;
  for (const TInkStroke& s : AInk.Strokes) n += s.Points.size();
  return n;
}

std::shared_ptr<const TInkData> CachedInk(const std::vector<uint8_t>& ABytes) {
  // Keyed by the bytes themselves; painting and hit testing run on the
  // user-interface thread only. Bounded: cleared when it grows past its size.
  static std::unordered_map<std::string, std::shared_ptr<const TInkData>> cache;
  constexpr size_t kMaxEntries = 256;
  std::string key(ABytes.begin(), ABytes.end());
  if (const auto it = cache.find(key); it != cache.end()) return it->second;
  auto ink = std::make_shared<TInkData>();
  std::shared_ptr<const TInkData> result;
  // A failed parse leaves the result null, and that null is stored as well, so bad bytes are not
  // parsed again on each paint.
  if (ParseInkMl(ABytes, *ink) && ink->HasStrokes()) result = std::move(ink);
  // Clearing before the insert keeps the map at 256 entries or fewer. Ink that a caller still
  // holds survives through its shared pointer.
  if (cache.size() >= kMaxEntries) cache.clear();
  cache.emplace(std::move(key), result);
  return result;
}

}  // namespace corvanite
