// Three-dimensional bars, pies, lines and areas and surface charts on the
// recording surface.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "Corvanite.Grid.ChartPaint.h"
#include "Corvanite.UiTheme.h"
#include "RecordingCanvas.h"

namespace corvanite {
namespace threed_test {

using test::TRecordedCall;
using test::TRecordingCanvas;

struct TFace {
  std::vector<double> Xs, Ys;
  uint32_t Color = 0;
};

std::vector<TFace> Faces(const TRecordingCanvas& ACanvas, std::string_view AOp = "FillPolygon") {
  std::vector<TFace> faces;
  for (const TRecordedCall& call : ACanvas.Of(AOp)) {
    const size_t n = (call.Args.size() - 1) / 2;
    TFace f;
    f.Xs.assign(call.Args.begin(), call.Args.begin() + static_cast<std::ptrdiff_t>(n));
    f.Ys.assign(call.Args.begin() + static_cast<std::ptrdiff_t>(n), call.Args.begin() + static_cast<std::ptrdiff_t>(2 * n));
    f.Color = static_cast<uint32_t>(call.Args[2 * n]);
    faces.push_back(std::move(f));
  }
  return faces;
}

// Even-odd test of a point against a polygon.
bool Inside(const TFace& AFace, double AX, double AY) {
  bool in = false;
  const size_t n = AFace.Xs.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = AFace.Xs[i], yi = AFace.Ys[i], xj = AFace.Xs[j], yj = AFace.Ys[j];
    if ((yi > AY) != (yj > AY) && AX < (xj - xi) * (AY - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

TSheetChartSeries Series(std::vector<double> AValues) {
  TSheetChartSeries series;
  series.Values = std::move(AValues);
  return series;
}

class ThreeDChart : public ::testing::Test {
 protected:
  void SetUp() override {
    SetActiveUiTheme(nullptr);
    ResetChartPaintStyle();
  }
  void TearDown() override { ResetChartPaintStyle(); }
  static TRecordingCanvas Paint(TSheetChartType AType, const std::vector<TSheetChartSeries>& ASeries, int32_t ARotX,
                                int32_t ARotY, const TGridRect& APlot = TGridRect::Create(0, 0, 400, 300),
                                bool AStacked = false) {
    TRecordingCanvas canvas;
    PaintChartByType(canvas, AType, AStacked, ASeries, APlot, 150, 0, true, ARotX, ARotY);
    return canvas;
  }
};

TEST_F(ThreeDChart, DepthOffsetFollowsTheViewAngles) {
  struct TCase {
    int32_t RotX, RotY;
    double DX, DY;
  };
  const TCase cases[] = {
      {15, 20, 10 * (0.25 + 0.75 * std::sin(20 * M_PI / 180)), -10 * (0.2 + 0.8 * std::sin(15 * M_PI / 180))},
      {15, -20, -10 * (0.25 + 0.75 * std::sin(20 * M_PI / 180)), -10 * (0.2 + 0.8 * std::sin(15 * M_PI / 180))},
      {120, 0, 2.5, -10},  // a tilt beyond 90 counts as 90
      {0, 0, 2.5, -2},     // a quarter of the depth sideways, a fifth upward
      {15, 340, -10 * (0.25 + 0.75 * std::sin(20 * M_PI / 180)), -10 * (0.2 + 0.8 * std::sin(15 * M_PI / 180))},
  };
  for (const TCase& c : cases) {
    float dx = 0, dy = 0;
    DepthOffset(c.RotX, c.RotY, 10, dx, dy);
    EXPECT_NEAR(dx, c.DX, 1e-4) << c.RotX << "," << c.RotY;
    EXPECT_NEAR(dy, c.DY, 1e-4) << c.RotX << "," << c.RotY;
  }
  float dx = 0, dy = 0;
  DepthOffset(15, 20, 10, dx, dy);
  EXPECT_NEAR(dx, 5.07, 0.005);
  EXPECT_NEAR(dy, -4.07, 0.005);
}

TEST_F(ThreeDChart, BoxFacesAreShadedAndThePlotInset) {
  EXPECT_EQ(ShadeColor(0x000000FF, 1.12), 0x000000FFu);
  EXPECT_EQ(ShadeColor(0x000000FF, 0.78), 0x000000C7u);
  EXPECT_EQ(ShadeColor(0x000000FF, 0.45), 0x00000073u);
  TRecordingCanvas canvas;
  Paint3DBox(canvas, 10, 20, 30, 60, 5, -4, 0x000000FF, TSheetChartFill{});
  const std::vector<TFace> faces = Faces(canvas);
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0].Color, 0x000000C7u);  // the side at the right edge
  EXPECT_NEAR(faces[0].Xs[0], 30, 1e-6);
  EXPECT_EQ(faces[1].Color, 0x000000FFu);  // the top
  for (const TFace& edge : Faces(canvas, "StrokePolygon")) EXPECT_EQ(edge.Color, 0x00000073u);
  ASSERT_EQ(canvas.Count("FillRect"), 1u);  // the front face last, outlined
  EXPECT_EQ(canvas.Calls.back().Op, "DrawRect");
  EXPECT_EQ(static_cast<uint32_t>(canvas.Calls.back().Args[4]), 0x00000073u);
  // Turned the other way the side goes to the left edge; a flat box draws nothing.
  TRecordingCanvas left;
  Paint3DBox(left, 10, 20, 30, 60, -5, -4, 0x000000FF, TSheetChartFill{});
  EXPECT_NEAR(Faces(left)[0].Xs[0], 10, 1e-6);
  TRecordingCanvas flat;
  Paint3DBox(flat, 10, 20, 10.4f, 60, 5, -4, 0x000000FF, TSheetChartFill{});
  EXPECT_TRUE(flat.Calls.empty());

  TGridRect plot = TGridRect::Create(0, 0, 100, 60);
  InsetCategoryPlot(plot);
  EXPECT_FLOAT_EQ(plot.Left, 8);
  EXPECT_FLOAT_EQ(plot.Right, 92);
  TGridRect narrow = TGridRect::Create(0, 0, 40, 60);
  InsetCategoryPlot(narrow);
  EXPECT_FLOAT_EQ(narrow.Left, 0);
}

TEST_F(ThreeDChart, ColumnsStandOnTheZeroLineEvenWithoutABaseline) {
  CurrentChartPaintStyle().HasBaseline = false;
  CurrentChartPaintStyle().BaselineColor = 0x00123456;
  const TRecordingCanvas canvas = Paint(sctColumn, {Series({10, -5, 20})}, 15, 20);
  const std::vector<TRecordedCall> fronts = canvas.Of("FillRect");
  // The chart area is not painted here: every front face is a box.
  ASSERT_EQ(fronts.size(), 3u);
  // Painted from the last category to the first; the negative one hangs below zero.
  const double zero = fronts[2].Args[3];
  EXPECT_NEAR(fronts[1].Args[1], zero, 1e-3);
  EXPECT_GT(fronts[1].Args[3], zero);
  EXPECT_LT(fronts[0].Args[1], fronts[2].Args[1]);  // 20 stands taller than 10
  const uint32_t baseline = CurrentChartPaintStyle().BaselineColor;
  ASSERT_NE(baseline, CurrentChartPaintStyle().GridColor);
  bool zeroLine = false;
  for (const TRecordedCall& line : canvas.Of("DrawLine"))
    zeroLine = zeroLine || (std::fabs(line.Args[1] - zero) < 1e-3 && std::fabs(line.Args[3] - zero) < 1e-3 &&
                            static_cast<uint32_t>(line.Args[4]) == baseline);
  EXPECT_TRUE(zeroLine);
  // Horizontal bars list their first category at the top.
  const std::vector<TRecordedCall> bars = Paint(sctBar, {Series({10, 20})}, 15, 20).Of("FillRect");
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_GT(bars[0].Args[1], bars[1].Args[1]);  // the last category painted first, lower down
  EXPECT_GT(bars[0].Args[2], bars[1].Args[2]);  // 20 reaches further than 10
}

TEST_F(ThreeDChart, HorizontalBarsMeetTheirValueLabels) {
  // Through the whole chart: the bar of 20 ends where the bottom label "20" stands.
  TSheetDrawing drawing;
  drawing.Kind = sdkChart;
  drawing.ChartType = sctBar;
  drawing.ChartIs3D = true;
  drawing.ShowLegend = false;
  drawing.SetSeries({Series({10, 20})});
  TRecordingCanvas canvas;
  PaintChart(canvas, drawing, TGridRect::Create(0, 0, 500, 300), 96);
  double labelX = -1;
  for (const TRecordedCall& call : canvas.Of("DrawText"))
    if (call.Text == u"20") labelX = (call.Args[0] + call.Args[2]) / 2;
  ASSERT_GE(labelX, 0);
  const uint32_t fill = SeriesFillColor(drawing.Series()[0], 0);
  double right = -1;
  for (const TRecordedCall& call : canvas.Of("FillRect"))
    if (static_cast<uint32_t>(call.Args[4]) == fill) right = std::max(right, call.Args[2]);
  EXPECT_NEAR(right, labelX, 1.5);
}

TEST_F(ThreeDChart, PieWallTakesTheColourOfTheSliceAbove) {
  TSheetChartSeries series = Series({1, 3});
  const uint32_t first = PointFillColor(series, 0), second = PointFillColor(series, 1);
  const std::vector<TFace> faces = Faces(Paint(sctPie, {series}, 30, 20, TGridRect::Create(0, 0, 200, 200)));
  ASSERT_EQ(faces.size(), 64u + 2u);
  // The front wall (twelve to three is the first slice, the rest the second): all darkened second colour.
  for (size_t k = 0; k < 64; ++k) EXPECT_EQ(faces[k].Color, ShadeColor(second, 0.55)) << k;
  // The first slice on top runs from twelve to three o'clock.
  const TFace& top = faces[64];
  EXPECT_EQ(top.Color, first);
  EXPECT_NEAR(top.Xs[1], top.Xs[0], 1e-3);
  EXPECT_LT(top.Ys[1], top.Ys[0]);
  EXPECT_NEAR(top.Ys.back(), top.Ys[0], 1e-3);
  EXPECT_GT(top.Xs.back(), top.Xs[0]);
  // A pulled slice moves out along its middle: the first slice's corner up and right.
  series.PointExplosions = {50};
  const std::vector<TFace> pulled = Faces(Paint(sctPie, {series}, 30, 20, TGridRect::Create(0, 0, 200, 200)));
  EXPECT_GT(pulled[64].Xs[0], top.Xs[0]);
  EXPECT_LT(pulled[64].Ys[0], top.Ys[0]);
  EXPECT_NEAR(pulled[65].Xs[0], top.Xs[0], 1e-3);  // the second slice keeps its place
}

TEST_F(ThreeDChart, LinesBecomeRibbonsAndAreasSlabs) {
  TSheetChartSeries line = Series({1, 3, 2});
  const uint32_t color = SeriesLineColor(line, 0);
  const std::vector<TFace> ribbon = Faces(Paint(sctLine, {line}, 15, 20));
  // Per segment: the top face going back (shaded lighter) and the front strip.
  ASSERT_EQ(ribbon.size(), 4u);
  EXPECT_EQ(ribbon[0].Color, ShadeColor(color, 1.12));
  EXPECT_EQ(ribbon[1].Color, color);
  EXPECT_GT(ribbon[0].Xs[2], ribbon[0].Xs[1]);  // the back edge to the right
  EXPECT_LT(ribbon[0].Ys[2], ribbon[0].Ys[1]);  // and above
  EXPECT_GT(ribbon[1].Ys[2], ribbon[1].Ys[1]);  // the strip hangs below the line
  // A missing point breaks the ribbon.
  line.Values[1] = std::nan("");
  EXPECT_TRUE(Faces(Paint(sctLine, {line}, 15, 20)).empty());

  TSheetChartSeries area = Series({1, 3, 2});
  const uint32_t fill = SeriesFillColor(area, 0);
  const std::vector<TFace> slab = Faces(Paint(sctArea, {area}, 15, 20));
  // Two top faces, the side at the right end, the front last down to the zero line.
  ASSERT_EQ(slab.size(), 4u);
  EXPECT_EQ(slab[0].Color, ShadeColor(fill, 1.12));
  EXPECT_EQ(slab[2].Color, ShadeColor(fill, 0.78));
  const TFace& front = slab[3];
  EXPECT_EQ(front.Color, fill);
  ASSERT_EQ(front.Xs.size(), 6u);
  EXPECT_NEAR(front.Ys[3], front.Ys[4], 1e-3);  // the base runs level
  EXPECT_GT(front.Ys[3], front.Ys[0]);
  // Two series: the second behind the first, painted first.
  const std::vector<TFace> two = Faces(Paint(sctArea, {area, Series({2, 2, 2})}, 15, 20));
  ASSERT_EQ(two.size(), 8u);
  EXPECT_EQ(two[3].Color, SeriesFillColor(area, 1));
  EXPECT_EQ(two[7].Color, fill);
}

TEST_F(ThreeDChart, SurfacesAreColouredByValueBands) {
  // Three series (rows) of three values: 0..8 rising by 1 across and 3 back.
  const std::vector<TSheetChartSeries> rows = {Series({0, 1, 2}), Series({3, 4, 5}), Series({6, 7, 8})};
  std::vector<double> edges;
  SurfaceBandEdges(rows, edges);
  ASSERT_EQ(edges, (std::vector<double>{0, 2, 4, 6, 8}));
  const auto band = [&](double AV) {
    for (size_t b = 0; b + 2 < edges.size(); ++b)
      if (AV < edges[b + 1]) return static_cast<int32_t>(b);
    return static_cast<int32_t>(edges.size()) - 2;
  };
  // Oblique: four quads, each in the band of its mean (2, 3, 5, 6).
  const std::vector<TFace> mesh = Faces(Paint(sctSurface, rows, 15, 20));
  ASSERT_EQ(mesh.size(), 4u);
  std::multiset<uint32_t> colours, expected;
  for (const TFace& quad : mesh) {
    EXPECT_EQ(quad.Xs.size(), 4u);
    colours.insert(quad.Color);
  }
  for (const double mean : {2.0, 3.0, 5.0, 6.0}) expected.insert(SurfaceBandColor(band(mean)));
  EXPECT_EQ(colours, expected);

  // Straight from above: a flat contour map over the plot, the first row at
  // the bottom. The field is linear, v = 3 r + c, so the band under any point
  // is known exactly.
  const TGridRect plot = TGridRect::Create(0, 0, 200, 100);
  const std::vector<TFace> map = Faces(Paint(sctSurface, rows, 90, 0, plot));
  ASSERT_FALSE(map.empty());
  for (const TFace& piece : map)
    for (size_t k = 0; k < piece.Xs.size(); ++k) {
      EXPECT_GE(piece.Xs[k], -1e-3);
      EXPECT_LE(piece.Xs[k], 200 + 1e-3);
      EXPECT_GE(piece.Ys[k], -1e-3);
      EXPECT_LE(piece.Ys[k], 100 + 1e-3);
    }
  for (double x = 3; x < 200; x += 13)
    for (double y = 2; y < 100; y += 7) {
      const double v = 3 * (2 * (100 - y) / 100) + 2 * x / 200;
      const double dist = std::fabs(v - 2 * std::round(v / 2));
      if (dist < 0.05) continue;  // on a band edge
      const auto hit = std::find_if(map.begin(), map.end(), [&](const TFace& AF) { return Inside(AF, x, y); });
      ASSERT_NE(hit, map.end()) << x << "," << y;
      EXPECT_EQ(hit->Color, SurfaceBandColor(band(v))) << x << "," << y << " v " << v;
    }
  // Too little data: the fallback box.
  TRecordingCanvas one = Paint(sctSurface, {Series({1, 2, 3})}, 15, 20);
  ASSERT_EQ(one.Count("DrawText"), 1u);
  EXPECT_EQ(one.Of("DrawText")[0].Text, u"Chart");
}

TEST_F(ThreeDChart, ASurfaceLegendListsItsBands) {
  TSheetDrawing drawing;
  drawing.Kind = sdkChart;
  drawing.ChartType = sctSurface;
  drawing.SetSeries({Series({0, 1, 2}), Series({3, 4, 5}), Series({6, 7, 8})});
  BuildChartPaintStyle(&drawing, 96, CurrentChartPaintStyle());
  ASSERT_TRUE(LegendByCategory(drawing));
  ASSERT_EQ(LegendEntryCount(drawing, true), 4);
  EXPECT_EQ(LegendEntryText(drawing, 0, true), u"0-2");
  EXPECT_EQ(LegendEntryText(drawing, 3, true), u"6-8");
  EXPECT_EQ(LegendKeyColor(drawing, 2, true), SurfaceBandColor(2));
}

}  // namespace threed_test
}  // namespace corvanite
