// Shape outlines, transforms, text boxes and hit tests; ink fitting, pen
// widths and kinds, and the ink hit test, on the recording surface.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Corvanite.Drawing.h"
#include "Corvanite.Grid.InkPaint.h"
#include "Corvanite.Grid.ShapePaint.h"
#include "RecordingCanvas.h"

namespace corvanite {
namespace {

using test::TRecordedCall;
using test::TRecordingCanvas;

// Runs the shape and ink painters against a canvas that records each call instead of drawing, then
// checks the operation names and numbers it kept. Shape and InkOf build the drawing or ink with
// default settings, which a test adjusts before painting it into a rectangle. A recorded call
// holds its numbers in one flat list, x values first, then y values, then extras such as the
// colour, and PointsOf and StrokesOf cut that list apart again. The hit tests and geometry helpers
// need no canvas and are called directly with points whose distances can be worked out by hand.
TSheetDrawing Shape(std::u16string APreset) {
  TSheetDrawing d;
  d.Kind = sdkShape;
  d.PresetGeom = std::move(APreset);
  return d;
}

// The point lists of the first call of AOp: Xs then Ys, then AExtra numbers.
void PointsOf(const TRecordingCanvas& ACanvas, const char* AOp, size_t AExtra, std::vector<double>& AXs,
              std::vector<double>& AYs) {
  const std::vector<TRecordedCall> calls = ACanvas.Of(AOp);
  // A failed ASSERT returns from this helper only, and needs it to be void, which is why the
  // points come back through references. The caller goes on with its vectors as they were.
  ASSERT_FALSE(calls.empty()) << AOp;
  const std::vector<double>& a = calls[0].Args;
  // A triangle filled in one colour records 7 numbers, so with one extra n is (7 - 1) / 2 = 3.
  const size_t n = (a.size() - AExtra) / 2;
  AXs.assign(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n));
  AYs.assign(a.begin() + static_cast<std::ptrdiff_t>(n), a.begin() + static_cast<std::ptrdiff_t>(2 * n));
}

TEST(ShapePaint, PresetNamesInAnyCaseChooseTheirFamily) {
  struct TCase {
    const char16_t* Name;
    const char* Op;
  };
  // Connectors count as lines whether straight, bent or curved. An unknown name such as cloud, or
  // no name, is painted as a plain rectangle.
  for (const TCase& c : {TCase{u"LINE", "DrawLine"}, TCase{u"curvedConnector3", "DrawLine"},
                         TCase{u"bentConnector2", "DrawLine"}, TCase{u"Oval", "FillEllipse"},
                         TCase{u"isoscelesTriangle", "FillPolygon"}, TCase{u"leftArrow", "FillPolygon"},
                         TCase{u"roundRect", "FillPolygon"}, TCase{u"cloud", "FillRect"}, TCase{u"", "FillRect"}}) {
    TRecordingCanvas canvas;
    PaintShapeDrawing(canvas, Shape(c.Name), TGridRect::Create(0, 0, 100, 50), 96);
    EXPECT_EQ(canvas.Count(c.Op), 1u) << std::string(c.Op);
  }
  const TSheetDrawing connector = Shape(u"StraightConnector1");
  EXPECT_TRUE(IsLineLikeShape(&connector));
  // The preset name alone is not enough: a picture that carries a line preset is still no line,
  // and a null drawing gives false instead of being read.
  TSheetDrawing picture = Shape(u"line");
  picture.Kind = sdkPicture;
  EXPECT_FALSE(IsLineLikeShape(&picture));
  EXPECT_FALSE(IsLineLikeShape(nullptr));
}

TEST(ShapePaint, LineEndPointsAndFlips) {
  struct TCase {
    TGridRect Rect;
    bool FlipV;
    std::vector<double> Expect;  // x1, y1, x2, y2
  };
  // A box only half a pixel high or wide gives an exactly level or upright line, so y2 is 0 and
  // not 0.5. FlipV swaps the y ends: the line then runs from bottom left (0, 100) to top right
  // (100, 0).
  for (const TCase& c : {TCase{TGridRect::Create(0, 0, 100, 0.5f), false, {0, 0, 100, 0}},
                         TCase{TGridRect::Create(0, 0, 0.5f, 100), false, {0, 0, 0, 100}},
                         TCase{TGridRect::Create(0, 0, 100, 100), true, {0, 100, 100, 0}}}) {
    TSheetDrawing line = Shape(u"line");
    line.FlipV = c.FlipV;
    TRecordingCanvas canvas;
    PaintShapeDrawing(canvas, line, c.Rect, 96);
    ASSERT_EQ(canvas.Count("DrawLine"), 1u);
    const std::vector<double> a = canvas.Of("DrawLine")[0].Args;
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(a[i], c.Expect[i], 1e-4);
  }
}

TEST(ShapePaint, QuarterTurnsRotateOutlinesOtherAnglesDoNot) {
  const TGridRect r = TGridRect::Create(0, 0, 100, 100);
  // Returns the first recorded point, which for the triangle is its tip. The one extra number
  // after the points is the fill colour.
  const auto apex = [&](int32_t ARotation) {
    TSheetDrawing tri = Shape(u"triangle");
    tri.Rotation = ARotation;
    TRecordingCanvas canvas;
    PaintShapeDrawing(canvas, tri, r, 96);
    std::vector<double> xs, ys;
    PointsOf(canvas, "FillPolygon", 1, xs, ys);
    return std::vector<double>{xs[0], ys[0]};
  };
  // The tip lies 50 above the centre (50, 50). A quarter turn clockwise puts it 50 to the right,
  // at (100, 50), while 45 degrees leaves the outline unturned.
  EXPECT_EQ(apex(0), (std::vector<double>{50, 0}));
  EXPECT_EQ(apex(90), (std::vector<double>{100, 50}));  // points right
  EXPECT_EQ(apex(45), (std::vector<double>{50, 0}));
  TSheetDrawing ellipse = Shape(u"ellipse");
  ellipse.Rotation = 90;
  TRecordingCanvas canvas;
  PaintShapeDrawing(canvas, ellipse, TGridRect::Create(0, 0, 100, 40), 96);
  // An ellipse turned by 90 keeps its 100 by 40 box; the sides are not swapped. The last number is
  // the fill, white when the drawing sets none.
  EXPECT_EQ(canvas.Of("FillEllipse")[0].Args, (std::vector<double>{0, 0, 100, 40, double(0xFFFFFF)}));
}

TEST(ShapePaint, RoundedRectangleRadius) {
  const TGridRect r = TGridRect::Create(0, 0, 20, 100);
  // The radius is a share of the shorter side, in 100000ths. An adjustment of 0 selects the
  // default share: 20 * 0.16667 = 3.3334. 50000 gives 20 * 0.5 = 10, half the side, and larger
  // values such as 90000 are held there so that opposite corners cannot overlap.
  EXPECT_NEAR(RoundRectRadius(r, 0), 3.3334, 1e-3);
  EXPECT_NEAR(RoundRectRadius(r, 50000), 10, 1e-5);
  EXPECT_NEAR(RoundRectRadius(r, 90000), 10, 1e-5);
  // Directly painted, a 0.5-wide rounded rectangle is a plain four-point polygon.
  TRecordingCanvas canvas;
  PaintShapeDrawing(canvas, Shape(u"roundRect"), TGridRect::Create(0, 0, 0.5f, 100), 96);
  std::vector<double> xs, ys;
  PointsOf(canvas, "FillPolygon", 1, xs, ys);
  EXPECT_EQ(xs.size(), 4u);
  TRecordingCanvas rounded;
  PaintShapeDrawing(rounded, Shape(u"roundRect"), r, 96);
  // The vectors can be used again because PointsOf assigns to them; the four earlier points do not
  // add to the count.
  PointsOf(rounded, "FillPolygon", 1, xs, ys);
  EXPECT_EQ(xs.size(), 25u);  // two points on top, the three other sides' starts, four arcs of five
}

TEST(ShapePaint, FillBeforeOutlineBeforeText) {
  TSheetDrawing tri = Shape(u"triangle");
  tri.Text = u"  Hi";
  tri.TextHAlign = 0;
  TRecordingCanvas canvas;
  PaintShapeDrawing(canvas, tri, TGridRect::Create(0, 0, 200, 100), 96);
  // Later calls cover earlier ones, so the fill has to come first or it would hide half the
  // outline and the text.
  ASSERT_EQ(canvas.Calls.size(), 3u);
  EXPECT_EQ(canvas.Calls[0].Op, "FillPolygon");
  EXPECT_EQ(canvas.Calls[1].Op, "StrokePolygon");
  const TRecordedCall& text = canvas.Calls[2];
  EXPECT_EQ(text.Op, "DrawText");
  EXPECT_EQ(text.Text, u"  Hi");  // untrimmed
  EXPECT_EQ(text.FontName, u"Calibri");
  // One line in a triangle: centred in the band from 18 % to 50 % of the height, unwrapped.
  EXPECT_NEAR(text.Args[1], 18, 1e-4);
  EXPECT_NEAR(text.Args[3], 50, 1e-4);
  EXPECT_EQ(text.Args[8], 1);
  EXPECT_EQ(text.Args[9], 1);
  TSheetDrawing blank = tri;
  // Text made only of spaces draws nothing, whereas the leading spaces of a text with visible
  // characters are kept.
  blank.Text = u"   ";
  TRecordingCanvas none;
  PaintShapeDrawing(none, blank, TGridRect::Create(0, 0, 200, 100), 96);
  EXPECT_EQ(none.Count("DrawText"), 0u);
  // Insets leaving 4 px or less fall back to a 5 % margin, at least 2 px.
  TSheetDrawing box = Shape(u"rect");
  box.Text = u"x";
  // 9525 EMU are one pixel at 96 dpi, so both insets are 20 px and leave nothing of the 40 px
  // width. The margin then is 5 % of 40 = 2, and the text runs from 2 to 38.
  box.TextInsetLeftEmu = box.TextInsetRightEmu = 9525 * 20;
  TRecordingCanvas narrow;
  PaintShapeDrawing(narrow, box, TGridRect::Create(0, 0, 40, 100), 96);
  const std::vector<double> a = narrow.Of("DrawText")[0].Args;
  EXPECT_NEAR(a[0], 2, 1e-4);
  EXPECT_NEAR(a[2], 38, 1e-4);
}

TEST(ShapeHitTest, OutlinesFillsAndEmptyShapes) {
  const TGridRect r = TGridRect::Create(100, 100, 200, 200);
  TSheetDrawing frame = Shape(u"rect");
  frame.HasFill = false;
  frame.LineWidthEmu = 9525;  // 1 px: tolerance 4.5
  // The tolerance counts on both sides of the edge at x = 100 and includes its limit: 95.5 and
  // 104.5 are 4.5 away and hit, 105 is 5 away and misses. These values are exact in binary, so
  // rounding cannot tip the result.
  EXPECT_TRUE(HitTestShapeDrawing(frame, r, 95.5f, 150));
  EXPECT_TRUE(HitTestShapeDrawing(frame, r, 104.5f, 150));
  EXPECT_FALSE(HitTestShapeDrawing(frame, r, 105, 150));
  // Without a fill the inside does not count, and the middle is 50 px from every edge.
  EXPECT_FALSE(HitTestShapeDrawing(frame, r, 150, 150));
  TSheetDrawing tri = Shape(u"triangle");
  EXPECT_TRUE(HitTestShapeDrawing(tri, r, 150, 190));
  // The point is about 38 px from the slanted left side, so the outline's tolerance does not reach
  // it either.
  EXPECT_FALSE(HitTestShapeDrawing(tri, r, 105, 105));  // inside the box, outside the outline
  struct TEmpty {
    const char16_t* Name;
    bool Hit;
  };
  // With neither fill nor line, the ellipse and the chevron cannot be hit even at their centre,
  // but a rectangle still answers there.
  for (const TEmpty& c : {TEmpty{u"ellipse", false}, TEmpty{u"chevron", false}, TEmpty{u"rect", true}}) {
    TSheetDrawing empty = Shape(c.Name);
    empty.HasFill = empty.HasLine = false;
    EXPECT_EQ(HitTestShapeDrawing(empty, r, 150, 150), c.Hit) << std::u16string(c.Name).size();
  }
  TSheetDrawing ring = Shape(u"ellipse");
  ring.HasFill = false;
  // The outline's leftmost point is (100, 150), so x = 102 is 2 px inside it and within reach,
  // while the centre is 50 px away.
  EXPECT_TRUE(HitTestShapeDrawing(ring, r, 102, 150));
  EXPECT_FALSE(HitTestShapeDrawing(ring, r, 150, 150));
  TSheetDrawing flipped = Shape(u"line");
  flipped.FlipV = true;
  // Flipped, the line joins (100, 200) and (200, 100), where x + y = 300. (110, 190) lies on it;
  // (110, 110) lies on the unflipped diagonal and must miss.
  EXPECT_TRUE(HitTestShapeDrawing(flipped, r, 110, 190));
  EXPECT_FALSE(HitTestShapeDrawing(flipped, r, 110, 110));
}

TEST(ShapeGeometry, DistancesAndPolygons) {
  // Here the nearest point is inside the segment. In the next case it would lie past the end, so
  // the distance is taken to (10, 0): 3 across and 4 down make 5. A segment of no length is
  // treated as a point.
  EXPECT_NEAR(PointSegmentDistance(5, 5, 0, 0, 10, 0), 5, 1e-9);
  EXPECT_NEAR(PointSegmentDistance(13, 4, 0, 0, 10, 0), 5, 1e-9);
  EXPECT_NEAR(PointSegmentDistance(3, 4, 0, 0, 0, 0), 5, 1e-9);
  const std::vector<float> xs = {0, 10, 10, 0}, ys = {0, 0, 10, 10};
  EXPECT_TRUE(PointInPolygon(5, 5, xs, ys));
  EXPECT_FALSE(PointInPolygon(15, 5, xs, ys));
  // Two points enclose nothing. Only the x list is shortened, so the helper must cope with lists
  // of different lengths.
  EXPECT_FALSE(PointInPolygon(1, 1, std::span(xs).first(2), ys));
  EXPECT_NEAR(PolygonEdgeDistance(5, 12, xs, ys), 2, 1e-9);
  EXPECT_NEAR(PolygonEdgeDistance(-3, 5, xs, ys), 3, 1e-9);  // the closing edge
  // A single point has no edge. The answer is a distance so large that a comparison with a pixel
  // tolerance fails.
  EXPECT_EQ(PolygonEdgeDistance(0, 0, std::span(xs).first(1), ys), 1e9);
}

// The brush keeps its defaults; a test that depends on the pen sets ink.Brush on the result.
TInkData InkOf(std::vector<std::vector<TInkPoint>> AStrokes) {
  TInkData ink;
  for (auto& s : AStrokes) ink.Strokes.push_back(TInkStroke{std::move(s)});
  return ink;
}

// One recorded polyline taken apart. The numbers stay doubles, as the canvas records them, so they
// compare without conversion.
struct TStroke {
  std::vector<double> Xs, Ys;
  double Color = 0, Width = 0, Alpha = 0, Blend = 0;
};

std::vector<TStroke> StrokesOf(const TRecordingCanvas& ACanvas) {
  std::vector<TStroke> out;
  for (const TRecordedCall& call : ACanvas.Of("DrawPolyline")) {
    // Four numbers follow the points: a two-point stroke has 8, so n is 2 and colour, width, alpha
    // and blend stand at 4 to 7.
    const size_t n = (call.Args.size() - 4) / 2;
    TStroke s;
    s.Xs.assign(call.Args.begin(), call.Args.begin() + static_cast<std::ptrdiff_t>(n));
    s.Ys.assign(call.Args.begin() + static_cast<std::ptrdiff_t>(n),
                call.Args.begin() + static_cast<std::ptrdiff_t>(2 * n));
    s.Color = call.Args[2 * n];
    s.Width = call.Args[2 * n + 1];
    s.Alpha = call.Args[2 * n + 2];
    s.Blend = call.Args[2 * n + 3];
    out.push_back(s);
  }
  return out;
}

TEST(InkPaint, InkIsFittedByItsLargerExtentAndCentred) {
  TRecordingCanvas canvas;
  // The larger extent sets the scale: 200 px / 2000 units = 0.1. The ink is then 100 px high, and
  // centring leaves (200 - 100) / 2 = 50 above it.
  PaintInkStrokes(canvas, InkOf({{{0, 0}, {2000, 1000}}}), TGridRect::Create(0, 0, 200, 200), 255);
  std::vector<TStroke> s = StrokesOf(canvas);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].Xs, (std::vector<double>{0, 200}));
  EXPECT_EQ(s[0].Ys, (std::vector<double>{50, 150}));
  TRecordingCanvas tall;
  // The scale comes from the larger ink extent and its own side alone: 100 / 1000 = 0.1. The
  // height becomes 90 in a box of 50, so the ink overhangs by 20 at top and bottom, from -20 to
  // 70.
  PaintInkStrokes(tall, InkOf({{{0, 0}, {1000, 900}}}), TGridRect::Create(0, 0, 100, 50), 255);
  s = StrokesOf(tall);
  EXPECT_NEAR(s[0].Ys[0], -20, 1e-4);
  EXPECT_NEAR(s[0].Ys[1], 70, 1e-4);
}

TEST(InkPaint, PenWidthsAndRectangularTips) {
  // Pen scale 100 px per cm: 1000 units in 100 px at 1000 units per cm.
  const TGridRect r = TGridRect::Create(0, 0, 100, 100);
  struct TCase {
    const char* What;
    std::vector<TInkPoint> Points;
    double Width, Extend;  // pixels; the end extension along the stroke
  };
  // The tip measures 10 by 50 px here. A level stroke is as thick as the tip is high and grows at
  // each end by half the tip's width; an upright one swaps the two. The diagonal gets the mean,
  // 30, and half of that, 15.
  const std::vector<TCase> cases = {
      {"horizontal", {{0, 500}, {1000, 500}}, 50, 5},
      {"vertical", {{500, 0}, {500, 1000}}, 10, 25},
      {"diagonal", {{0, 0}, {1000, 1000}}, 30, 15},
  };
  for (const TCase& c : cases) {
    TInkData ink = InkOf({c.Points});
    ink.Brush.WidthCm = 0.1;
    ink.Brush.HeightCm = 0.5;
    ink.Brush.TipRectangle = true;
    TRecordingCanvas canvas;
    PaintInkStrokes(canvas, ink, r, 255);
    const std::vector<TStroke> s = StrokesOf(canvas);
    ASSERT_EQ(s.size(), 1u) << c.What;
    EXPECT_NEAR(s[0].Width, c.Width, 1e-3) << c.What;
    const double len = std::hypot(s[0].Xs[1] - s[0].Xs[0], s[0].Ys[1] - s[0].Ys[0]);
    // The length without extension, at 0.1 px per ink unit. The level stroke is 100 px plain and
    // 110 drawn, the difference being 5 at each end.
    const double plain = std::hypot(c.Points[1].X - c.Points[0].X, c.Points[1].Y - c.Points[0].Y) * 0.1;
    EXPECT_NEAR(len - plain, 2 * c.Extend, 1e-2) << c.What;
  }
  // A round pen 0.053 by 0.001 cm is 0.1 px at this scale, raised to 1.
  TRecordingCanvas round;
  PaintInkStrokes(round, InkOf({{{0, 0}, {1000, 1000}}}), r, 255);
  EXPECT_EQ(StrokesOf(round)[0].Width, 1);
}

TEST(InkPaint, PenKindsOpacityAndDegenerateStrokes) {
  const TGridRect r = TGridRect::Create(0, 0, 100, 100);
  struct TCase {
    bool Highlighter, Pencil;
    double Alpha, Blend;
  };
  // A pencil is drawn slightly transparent, at 190. When both flags are set the highlighter wins:
  // full alpha and the multiply blend, which lets what lies beneath show through.
  for (const TCase& c : {TCase{false, false, 255, ibmNormal}, TCase{false, true, 190, ibmNormal},
                         TCase{true, true, 255, ibmMultiply}}) {
    TInkData ink = InkOf({{{0, 0}, {1000, 1000}}});
    ink.Brush.Highlighter = c.Highlighter;
    ink.Brush.Pencil = c.Pencil;
    ink.Brush.Color = 0x00FFFF;
    TRecordingCanvas canvas;
    PaintInkStrokes(canvas, ink, r, 128);  // any opacity but 0 draws at full strength
    const std::vector<TStroke> s = StrokesOf(canvas);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].Alpha, c.Alpha);
    EXPECT_EQ(s[0].Blend, c.Blend);
    EXPECT_EQ(s[0].Color, 0x00FFFF);
  }
  const TInkData ink = InkOf({{{0, 0}, {1000, 1000}}, {{500, 500}}});
  TRecordingCanvas hidden;
  PaintInkStrokes(hidden, ink, r, 0);
  EXPECT_TRUE(hidden.Calls.empty());
  EXPECT_TRUE(HitTestInkStrokes(ink, r, 50, 50));  // opacity 0 is still hit
  TRecordingCanvas oneStroke;
  PaintInkStrokes(oneStroke, ink, r, 255);
  EXPECT_EQ(StrokesOf(oneStroke).size(), 1u);  // the one-point stroke is skipped
  // Two equal points give ink without extent in either direction, so there is no size to fit. It
  // is neither painted nor hit, not even in the middle of its box.
  const TInkData dot = InkOf({{{5, 5}, {5, 5}}});
  TRecordingCanvas none;
  PaintInkStrokes(none, dot, r, 255);
  EXPECT_TRUE(none.Calls.empty());
  EXPECT_FALSE(HitTestInkStrokes(dot, r, 50, 50));
}

TEST(InkHitTest, ToleranceIsHalfThePenPlusThree) {
  // A 1-px stroke along y = 50: tolerance 3.5.
  const TInkData ink = InkOf({{{0, 500}, {1000, 500}}});
  const TGridRect r = TGridRect::Create(0, 0, 100, 100);
  // The stroke has no height and is centred at y = 50, so 53 is 3 away and hits, while 54 is 4
  // away and misses.
  EXPECT_TRUE(HitTestInkStrokes(ink, r, 50, 53));
  EXPECT_FALSE(HitTestInkStrokes(ink, r, 50, 54));
  // The point lies on the stroke, but a box only 1.5 px wide is turned down before distances
  // matter.
  EXPECT_FALSE(HitTestInkStrokes(ink, TGridRect::Create(0, 0, 1.5f, 100), 1, 50));
}

TEST(InkPaint, ExtendStrokeEndsNeedsARealSegment) {
  // Each end moves along its own segment: the first goes back from x = 0 to -2, the last goes on
  // from y = 10 to 12, and the corner stays. Equal points have no direction, so they are left
  // alone.
  std::vector<float> xs = {0, 10, 10}, ys = {0, 0, 10};
  ExtendStrokeEnds(xs, ys, 2);
  EXPECT_EQ(xs, (std::vector<float>{-2, 10, 10}));
  EXPECT_EQ(ys, (std::vector<float>{0, 0, 12}));
  std::vector<float> same = {3, 3}, sameY = {4, 4};
  ExtendStrokeEnds(same, sameY, 2);
  EXPECT_EQ(same, (std::vector<float>{3, 3}));
}

TEST(InkCache, TheSameBytesParseOnce) {
  const std::string xml =
      "<inkml:ink xmlns:inkml=\"http://www.w3.org/2003/InkML\"><inkml:trace>0 0, 9 9</inkml:trace></inkml:ink>";
  const std::vector<uint8_t> bytes(xml.begin(), xml.end());
  const auto first = CachedInk(bytes);
  // Without this check two failed parses would compare equal below. The second call passes a copy
  // at another address, so getting the same object back shows that the lookup goes by content.
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CachedInk(std::vector<uint8_t>(bytes)).get(), first.get());
  // Markup that breaks off gives null, not an empty ink.
  EXPECT_EQ(CachedInk(std::vector<uint8_t>{'<', 'x'}), nullptr);
}

}  // namespace
}  // namespace corvanite
