// Shape outlines, fill, outline and text, and the shape hit test.

#include "Corvanite.Grid.ShapePaint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Drawing.h"

namespace corvanite {
namespace {

// Paints preset shapes with their text and decides whether a point hits them. The preset name is
// first reduced to a family; ellipses and rectangles then use the canvas's own calls, while the
// other families become a list of points that is flipped and turned. Painting and hit testing
// build those points through the same TransformedOutline, so they agree on the geometry. Text is
// painted last, in a box derived from the untransformed rectangle. The distance and clamping
// helpers at the end also serve the ink code.
enum class TShapeFamily : uint8_t { Line, Ellipse, Triangle, RightTriangle, Chevron, Arrow, Rectangle, RoundRect };

// Expects a lower-case name. The order of the tests matters: a name holding both "connector" and
// "arrow" must become a line, so connectors are matched first. Unknown names fall through to a
// rectangle.
TShapeFamily FamilyOfLower(std::u16string_view AName) {
  if (AName == u"line" || AName == u"straightconnector1" || AName.find(u"connector") != std::u16string_view::npos)
    return TShapeFamily::Line;
  if (AName == u"ellipse" || AName == u"oval") return TShapeFamily::Ellipse;
  if (AName == u"triangle" || AName == u"isoscelestriangle") return TShapeFamily::Triangle;
  if (AName == u"rttriangle" || AName == u"righttriangle") return TShapeFamily::RightTriangle;
  if (AName == u"chevron" || AName == u"flowchartprocess" || AName == u"homeplate") return TShapeFamily::Chevron;
  if (AName.find(u"arrow") != std::u16string_view::npos) return TShapeFamily::Arrow;
  if (AName == u"roundrect" || AName == u"round1rect" || AName == u"round2rect" || AName == u"round2samerect")
    return TShapeFamily::RoundRect;
  return TShapeFamily::Rectangle;
}

// By the preset name in any letter case; short names are folded without allocating.
TShapeFamily FamilyOf(std::u16string_view AName) {
  std::array<char16_t, 48> buffer{};
  // This check guards the fixed buffer below; names over 48 characters take the allocating route
  // instead.
  if (AName.size() > buffer.size()) return FamilyOfLower(AsciiLowerCase(AName));
  for (size_t i = 0; i < AName.size(); ++i) {
    const char16_t c = AName[i];
    buffer[i] = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  }
  return FamilyOfLower(std::u16string_view(buffer.data(), AName.size()));
}

float ShapeLineWidthPx(const TSheetDrawing& ADrawing, int32_t ADPI) {
  // A DPI below 1 is read as 96. The width is capped at 10000 pixels and then raised to at least
  // 1, so a zero or non-finite width still gives a visible line.
  const double px = ClampFileLength(EmuToPixels(ADrawing.LineWidthEmu, ADPI < 1 ? 96 : ADPI), 1e4);
  return static_cast<float>(std::max(1.0, px));
}

// Two parallel arrays, kept equal in length by adding points only through Add. They are separate
// because the canvas and the polygon tests take x and y apart.
struct TOutline {
  std::vector<float> Xs, Ys;
  void Add(double AX, double AY) {
    Xs.push_back(static_cast<float>(AX));
    Ys.push_back(static_cast<float>(AY));
  }
};

// Adds exactly two points, which the line cases of painting and hit testing rely on when they read
// indexes 0 and 1.
void LineEndPoints(const TGridRect& R, TOutline& AOut) {
  AOut.Add(R.Left, R.Top);
  // A rectangle less than a pixel high gives a truly level line: from (10, 20) to a corner at
  // (110, 20.6), the end becomes (110, 20).
  if (std::fabs(R.Bottom - R.Top) < 1)
    AOut.Add(R.Right, R.Top);
  else if (std::fabs(R.Right - R.Left) < 1)
    AOut.Add(R.Left, R.Bottom);
  else
    AOut.Add(R.Right, R.Bottom);
}

void BuildRoundRectOutline(const TGridRect& R, float ARadius, TOutline& AOut) {
  const double l = R.Left, t = R.Top, r = R.Right, b = R.Bottom, rad = ARadius;
  // RoundRectRadius returns 0 for a rectangle under a pixel on either side; such a shape gets four
  // plain corners.
  if (rad < 1) {
    AOut.Add(l, t);
    AOut.Add(r, t);
    AOut.Add(r, b);
    AOut.Add(l, b);
    return;
  }
  // Each corner is five points, 22.5 degrees apart, covering a quarter circle. With y pointing
  // down, angles grow clockwise, so the top right corner runs from 270 (straight up) to 360
  // (right).
  const auto arc = [&](double ACX, double ACY, double AStart) {
    for (int32_t i = 0; i < 5; ++i) {
      const double a = (AStart + 22.5 * i) * std::numbers::pi / 180.0;
      AOut.Add(ACX + rad * std::cos(a), ACY + rad * std::sin(a));
    }
  };
  // The points go clockwise from the top edge. Some edge ends repeat the first or last point of an
  // arc; the zero-length edges this makes are handled by PointSegmentDistance.
  AOut.Add(l + rad, t);
  AOut.Add(r - rad, t);
  arc(r - rad, t + rad, 270);
  AOut.Add(r, b - rad);
  arc(r - rad, b - rad, 0);
  AOut.Add(l + rad, b);
  arc(l + rad, b - rad, 90);
  AOut.Add(l, t + rad);
  arc(l + rad, t + rad, 180);
}

void BuildOutline(TShapeFamily AFamily, const TSheetDrawing& ADrawing, const TGridRect& R, TOutline& AOut) {
  const double l = R.Left, t = R.Top, r = R.Right, b = R.Bottom, w = R.Width(), h = R.Height();
  const double cx = (l + r) / 2, cy = (t + b) / 2;
  switch (AFamily) {
    case TShapeFamily::Line: LineEndPoints(R, AOut); break;
    case TShapeFamily::Triangle:
      AOut.Add(cx, t);
      AOut.Add(r, b);
      AOut.Add(l, b);
      break;
    case TShapeFamily::RightTriangle:
      AOut.Add(l, b);
      AOut.Add(l, t);
      AOut.Add(r, b);
      break;
    // Six points with a notch in the left side: at a width of 100 the back edge is at 15, the
    // notch at 35, the shoulders at 65 and the tip at 100.
    case TShapeFamily::Chevron:
      AOut.Add(l + 0.15 * w, t);
      AOut.Add(l + 0.65 * w, t);
      AOut.Add(r, cy);
      AOut.Add(l + 0.65 * w, b);
      AOut.Add(l + 0.15 * w, b);
      AOut.Add(l + 0.35 * w, cy);
      break;
    // The shaft fills the middle 40 percent of the height and the head starts at 60 percent of the
    // width. In a 100 by 50 rectangle at the origin, the shaft spans y 15 to 35 and the tip is
    // (100, 25).
    case TShapeFamily::Arrow:
      AOut.Add(l, t + 0.3 * h);
      AOut.Add(l + 0.6 * w, t + 0.3 * h);
      AOut.Add(l + 0.6 * w, t);
      AOut.Add(r, cy);
      AOut.Add(l + 0.6 * w, b);
      AOut.Add(l + 0.6 * w, t + 0.7 * h);
      AOut.Add(l, t + 0.7 * h);
      break;
    case TShapeFamily::RoundRect: BuildRoundRectOutline(R, RoundRectRadius(R, ADrawing.GeomAdj1), AOut); break;
    // These leave the outline empty, since their callers work from the rectangle directly.
    case TShapeFamily::Ellipse:
    case TShapeFamily::Rectangle: break;
  }
}

// Flip, then a quarter turn about the centre; other angles leave the points as they are.
void TransformShapePoints(TOutline& AOut, const TGridRect& R, int32_t ARotation, bool AFlipH, bool AFlipV) {
  // Flips must come before the turn, because after a quarter turn a horizontal flip would mirror
  // the shape's other axis. A point 10 right of the centre, turned by 90, ends 10 below it, which
  // is clockwise on screen. A 100 by 40 outline then covers 40 by 100 about the same centre.
  const int32_t rot = NormalizedRotation(ARotation);
  const double cx = (static_cast<double>(R.Left) + R.Right) / 2, cy = (static_cast<double>(R.Top) + R.Bottom) / 2;
  for (size_t i = 0; i < AOut.Xs.size(); ++i) {
    double x = AOut.Xs[i], y = AOut.Ys[i];
    if (AFlipH) x = cx - (x - cx);
    if (AFlipV) y = cy - (y - cy);
    const double dx = x - cx, dy = y - cy;
    if (rot == 90) {
      x = cx - dy;
      y = cy + dx;
    } else if (rot == 180) {
      x = cx - dx;
      y = cy - dy;
    } else if (rot == 270) {
      x = cx + dy;
      y = cy - dx;
    }
    AOut.Xs[i] = static_cast<float>(x);
    AOut.Ys[i] = static_cast<float>(y);
  }
}

void TransformedOutline(TShapeFamily AFamily, const TSheetDrawing& ADrawing, const TGridRect& R, TOutline& AOut) {
  BuildOutline(AFamily, ADrawing, R, AOut);
  TransformShapePoints(AOut, R, ADrawing.Rotation, ADrawing.FlipH, ADrawing.FlipV);
}

// ShapeTextLayout fills this by position, so the order of the fields must match its initialiser.
struct TShapeTextBox {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t HAlign = 0, VAlign = 0;
  bool Wrap = false;
};

// Restores a usable box when 4 pixels or less remain along an axis. That axis goes back to the
// shape's rectangle less a margin of 5 percent, at least 2 pixels; a 200 pixel width gives margins
// of 10. Each axis is judged on its own.
void ApplyRoomRule(TShapeTextBox& ABox, const TGridRect& R) {
  if (ABox.Left + 4 >= ABox.Right) {
    const float m = std::max(2.0f, std::max(1.0f, R.Width()) * 0.05f);
    ABox.Left = R.Left + m;
    ABox.Right = R.Right - m;
  }
  if (ABox.Top + 4 >= ABox.Bottom) {
    const float m = std::max(2.0f, std::max(1.0f, R.Height()) * 0.05f);
    ABox.Top = R.Top + m;
    ABox.Bottom = R.Bottom - m;
  }
}

TShapeTextBox ShapeTextLayout(const TSheetDrawing& ADrawing, const TGridRect& R, int32_t ADPI) {
  const auto inset = [&](int64_t AEmu) { return static_cast<float>(ClampFileLength(EmuToPixels(AEmu, ADPI))); };
  TShapeTextBox box{R.Left + inset(ADrawing.TextInsetLeftEmu), R.Top + inset(ADrawing.TextInsetTopEmu),
                    R.Right - inset(ADrawing.TextInsetRightEmu), R.Bottom - inset(ADrawing.TextInsetBottomEmu),
                    ADrawing.TextHAlign, ADrawing.TextVAlign, ADrawing.TextWrap};
  ApplyRoomRule(box, R);
  const float w = std::max(1.0f, R.Width()), h = std::max(1.0f, R.Height());
  // Text boxes and text with line breaks keep the drawing's own alignment and wrapping. Other text
  // becomes unwrapped, and the presets below may also replace its alignment and narrow its box.
  if (ADrawing.IsTextBox || ADrawing.Text.find_first_of(u"\r\n") != std::u16string::npos) return box;
  box.Wrap = false;
  const std::u16string name = AsciiLowerCase(ADrawing.PresetGeom);
  const auto centred = [&] {
    box.HAlign = 1;
    box.VAlign = 1;
  };
  const auto leftMiddle = [&] {
    box.HAlign = 0;
    box.VAlign = 1;
  };
  // These two only ever shrink the box, so a preset limit cannot undo a larger inset. For a
  // triangle 100 high with 5 pixel insets, the top moves from 5 to 18 and the bottom from 95 to
  // 50.
  const auto atLeast = [](float& AEdge, float AValue) { AEdge = std::max(AEdge, AValue); };
  const auto atMost = [](float& AEdge, float AValue) { AEdge = std::min(AEdge, AValue); };
  if (name == u"triangle" || name == u"isoscelestriangle") {
    centred();
    atLeast(box.Top, R.Top + 0.18f * h);
    atMost(box.Bottom, R.Top + 0.5f * h);
  } else if (name == u"chevron") {
    centred();
    atLeast(box.Left, R.Left + 0.18f * w);
    atMost(box.Right, R.Left + 0.68f * w);
  } else if (name == u"flowchartprocess" || name == u"homeplate") {
    centred();
    atLeast(box.Left, R.Left + 0.12f * w);
    atMost(box.Right, R.Left + 0.78f * w);
  } else if (name == u"rightarrow") {
    leftMiddle();
    atMost(box.Right, R.Left + 0.58f * w);
  } else if (name == u"leftarrow") {
    leftMiddle();
    atLeast(box.Left, R.Left + 0.42f * w);
  } else if (name == u"uparrow" || name == u"downarrow") {
    leftMiddle();
    atLeast(box.Top, R.Top + 0.35f * h);
    // The exact arrow names come before the general "arrow" search below, which would otherwise
    // catch them and apply its own limit.
    atMost(box.Bottom, R.Bottom - 0.35f * h);
  } else if (name.find(u"arrow") != std::u16string::npos) {
    leftMiddle();
    atMost(box.Right, R.Left + 0.62f * w);
  } else if (name == u"ellipse" || name == u"oval") {
    centred();
  }
  // Run again because the preset limits can squeeze out the room the first pass ensured. A
  // triangle 10 high without insets keeps only 1.8 to 5, so its text gets 2 to 8 instead.
  ApplyRoomRule(box, R);
  return box;
}

void PaintShapeText(IGridCanvas& ACanvas, const TSheetDrawing& ADrawing, const TGridRect& R, int32_t ADPI) {
  if (TrimView(ADrawing.Text).empty()) return;
  const TShapeTextBox box = ShapeTextLayout(ADrawing, R, ADPI < 1 ? 96 : ADPI);
  ACanvas.DrawText(ADrawing.Text, box.Left, box.Top, box.Right, box.Bottom, ADrawing.TextColor, u"Calibri",
                   ADrawing.TextSize, ADrawing.TextBold, false, box.HAlign, box.VAlign, box.Wrap, 0, false, 255);
}

}  // namespace

double ClampFileLength(double AValue, double ALimit) noexcept {
  // Infinity becomes 0 rather than the limit, and NaN must be stopped here because std::clamp
  // would pass it through. Finite values keep their sign: with a limit of 10000, -25000 becomes
  // -10000.
  if (!std::isfinite(AValue)) return 0;
  return std::clamp(AValue, -ALimit, ALimit);
}

int32_t NormalizedRotation(int32_t ADegrees) noexcept {
  // The remainder keeps the sign of the input, so -90 stays -90 and needs 360 added to become 270;
  // 450 becomes 90.
  const int32_t r = ADegrees % 360;
  return r < 0 ? r + 360 : r;
}

bool IsLineLikeShape(const TSheetDrawing* ADrawing) {
  return ADrawing != nullptr && ADrawing->Kind == sdkShape &&
         FamilyOf(ADrawing->PresetGeom) == TShapeFamily::Line;
}

float RoundRectRadius(const TGridRect& ARect, int32_t AAdj) {
  const double w = ARect.Width(), h = ARect.Height();
  if (w < 1 || h < 1) return 0;
  // The adjustment counts in hundred-thousandths of the shorter side, and values below 1 mean the
  // default of about a sixth. A 200 by 60 rectangle then gets a radius of about 10. The cap at
  // half the shorter side keeps opposite corners from overlapping.
  const double adj = AAdj < 1 ? 16667 : AAdj, s = std::min(w, h);
  return static_cast<float>(std::max(1.0, std::min(s * adj / 100000, s * 0.5)));
}

void PaintShapeDrawing(IGridCanvas& ACanvas, const TSheetDrawing& ADrawing, const TGridRect& ARect, int32_t ADPI) {
  const float lw = ShapeLineWidthPx(ADrawing, ADPI);
  const TShapeFamily family = FamilyOf(ADrawing.PresetGeom);
  const TGridRect& r = ARect;
  switch (family) {
    case TShapeFamily::Line: {
      TOutline seg;
      TransformedOutline(family, ADrawing, r, seg);
      // A line has no area, so the fill settings are not consulted.
      if (ADrawing.HasLine) ACanvas.DrawLine(seg.Xs[0], seg.Ys[0], seg.Xs[1], seg.Ys[1], ADrawing.LineColor, lw);
      break;
    }
    case TShapeFamily::Ellipse:
      if (ADrawing.HasFill) ACanvas.FillEllipse(r.Left, r.Top, r.Right, r.Bottom, ADrawing.FillColor);
      if (ADrawing.HasLine) ACanvas.DrawEllipse(r.Left, r.Top, r.Right, r.Bottom, ADrawing.LineColor, lw);
      break;
    case TShapeFamily::Rectangle:
      if (ADrawing.HasFill) ACanvas.FillRect(r.Left, r.Top, r.Right, r.Bottom, ADrawing.FillColor);
      if (ADrawing.HasLine) ACanvas.DrawRect(r.Left, r.Top, r.Right, r.Bottom, ADrawing.LineColor, lw);
      break;
    default: {
      TOutline poly;
      TransformedOutline(family, ADrawing, r, poly);
      // Fill goes first, otherwise it would cover the inner half of the outline.
      if (ADrawing.HasFill) ACanvas.FillPolygon(poly.Xs, poly.Ys, ADrawing.FillColor);
      if (ADrawing.HasLine) ACanvas.StrokePolygon(poly.Xs, poly.Ys, ADrawing.LineColor, lw);
      break;
    }
  }
  PaintShapeText(ACanvas, ADrawing, r, ADPI);
}

// Lines and unfilled outlines are hit within half the pen width plus 4 pixels; filled shapes are
// hit by area, without that slack.
bool HitTestShapeDrawing(const TSheetDrawing& ADrawing, const TGridRect& ARect, float AX, float AY) {
  const TGridRect& r = ARect;
  const double w = r.Width(), h = r.Height();
  // Both sides must be under a pixel to give up, so a level or upright line with no height or
  // width can still be hit.
  if (w < 1 && h < 1) return false;
  // The outline width at 96 DPI, whatever the zoom.
  const double tol = ShapeLineWidthPx(ADrawing, 96) * 0.5 + 4;
  const TShapeFamily family = FamilyOf(ADrawing.PresetGeom);
  switch (family) {
    case TShapeFamily::Line: {
      TOutline seg;
      TransformedOutline(family, ADrawing, r, seg);
      return PointSegmentDistance(AX, AY, seg.Xs[0], seg.Ys[0], seg.Xs[1], seg.Ys[1]) <= tol;
    }
    case TShapeFamily::Ellipse: {
      // Radii of at least 1 keep the divisions below defined for a flat ellipse.
      const double rx = std::max(1.0, w * 0.5), ry = std::max(1.0, h * 0.5);
      const double nx = (AX - (static_cast<double>(r.Left) + r.Right) / 2) / rx;
      const double ny = (AY - (static_cast<double>(r.Top) + r.Bottom) / 2) / ry;
      // Dividing by the radii maps the ellipse to a unit circle, so a value up to 1 means inside
      // or on the edge.
      const double d2 = nx * nx + ny * ny;
      if (ADrawing.HasFill) return d2 <= 1;
      // Estimates the distance to the outline, exactly for a circle and on the small side
      // otherwise. With radii 50 and 20, a point 55 right of the centre gives 0.1 * 20 = 2, though
      // it is 5 pixels away.
      if (ADrawing.HasLine) return std::fabs(std::sqrt(d2) - 1) * std::min(rx, ry) <= tol;
      return false;
    }
    case TShapeFamily::Rectangle: {
      // A rectangle with neither fill nor line is still hit across its whole area, whereas an
      // ellipse or polygon without both is never hit.
      if (ADrawing.HasFill || !ADrawing.HasLine) return r.Contains(AX, AY);
      const double xs[4] = {r.Left, r.Right, r.Right, r.Left}, ys[4] = {r.Top, r.Top, r.Bottom, r.Bottom};
      for (int32_t i = 0; i < 4; ++i) {
        const int32_t j = (i + 1) % 4;
        if (PointSegmentDistance(AX, AY, xs[i], ys[i], xs[j], ys[j]) <= tol) return true;
      }
      return false;
    }
    default: {
      TOutline poly;
      TransformedOutline(family, ADrawing, r, poly);
      if (ADrawing.HasFill) return PointInPolygon(AX, AY, poly.Xs, poly.Ys);
      if (ADrawing.HasLine) return PolygonEdgeDistance(AX, AY, poly.Xs, poly.Ys) <= tol;
      return false;
    }
  }
}

double PointSegmentDistance(double APX, double APY, double AAX, double AAY, double ABX, double ABY) {
  const double dx = ABX - AAX, dy = ABY - AAY, l2 = dx * dx + dy * dy;
  // Ends that practically coincide are treated as a single point, which avoids dividing by a
  // length of zero.
  if (l2 < 1e-6) return std::hypot(APX - AAX, APY - AAY);
  // The clamp keeps the nearest point on the segment instead of its endless line. From (0, 0) to
  // (10, 0), the point (13, 4) gives 1.3, cut to 1, and so a distance of 5.
  const double t = std::clamp(((APX - AAX) * dx + (APY - AAY) * dy) / l2, 0.0, 1.0);
  return std::hypot(APX - (AAX + t * dx), APY - (AAY + t * dy));
}

bool PointInPolygon(double AX, double AY, std::span<const float> AXs, std::span<const float> AYs) {
  const size_t n = AXs.size();
  if (n < 3 || AYs.size() < n) return false;
  bool inside = false;
  // j trails i and starts at the last point, so the closing edge is included and outlines need not
  // repeat their first point.
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = AXs[i], yi = AYs[i], xj = AXs[j], yj = AYs[j];
    // Counts the edges crossed by a ray going right; an odd number means inside. The strict
    // comparison on both ends counts a shared corner once where the outline passes through it, and
    // skips level edges. In a square from 0 to 10, the point (5, 5) crosses only the right edge.
    if ((yi > AY) != (yj > AY) && AX < (xj - xi) * (AY - yi) / (yj - yi + 1e-12) + xi) inside = !inside;
  }
  return inside;
}

double PolygonEdgeDistance(double AX, double AY, std::span<const float> AXs, std::span<const float> AYs) {
  const size_t n = AXs.size();
  // Too few points, or fewer y than x values, report a huge distance that exceeds the hit test's
  // tolerance, so the result is a miss.
  if (n < 2 || AYs.size() < n) return 1e9;
  double best = 1e9;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    best = std::min(best, PointSegmentDistance(AX, AY, AXs[i], AYs[i], AXs[j], AYs[j]));
  }
  return best;
}

}  // namespace corvanite
