// Pie, doughnut and of-pie charts on the recording surface and through the
// Qt surface.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Corvanite.Grid.ChartPaint.h"
#include "Corvanite.UiTheme.h"
#include "RecordingCanvas.h"
#ifdef CORVANITE_HAVE_RASTER
#include "RasterSurface.h"
#endif

namespace corvanite {
namespace {

using test::TRecordedCall;
using test::TRecordingCanvas;

struct TPolygon {
  std::vector<double> Xs, Ys;
  uint32_t Color = 0;
};

std::vector<TPolygon> FilledSlices(const TRecordingCanvas& ACanvas) {
  std::vector<TPolygon> found;
  for (const TRecordedCall& call : ACanvas.Of("FillPolygon")) {
    const size_t n = (call.Args.size() - 1) / 2;
    TPolygon p;
    p.Xs.assign(call.Args.begin(), call.Args.begin() + static_cast<std::ptrdiff_t>(n));
    p.Ys.assign(call.Args.begin() + static_cast<std::ptrdiff_t>(n),
                call.Args.begin() + static_cast<std::ptrdiff_t>(2 * n));
    p.Color = static_cast<uint32_t>(call.Args[2 * n]);
    found.push_back(p);
  }
  return found;
}

TSheetChartSeries PieSeries(std::vector<double> AValues) {
  TSheetChartSeries series;
  series.Values = std::move(AValues);
  return series;
}

class PieChart : public ::testing::Test {
 protected:
  void SetUp() override {
    SetActiveUiTheme(nullptr);
    ResetChartPaintStyle();
  }
  void TearDown() override { ResetChartPaintStyle(); }
  // A 200 x 200 plot: centre (100, 100), radius 90.
  TRecordingCanvas Paint(const std::vector<TSheetChartSeries>& ASeries, TSheetChartType AType = sctPie) {
    TRecordingCanvas canvas;
    PaintChartByType(canvas, AType, false, ASeries, TGridRect::Create(0, 0, 200, 200), 150, 0, false, 15, 20);
    return canvas;
  }
};

double Distance(double AX, double AY) { return std::hypot(AX - 100, AY - 100); }

TEST_F(PieChart, SlicesRunClockwiseFromTheFirstSliceAngle) {
  struct TCase {
    int32_t Angle;
    // First and last arc points of each of the three slices.
    double Points[3][4];
  };
  const TCase cases[] = {
      {0, {{100, 10, 190, 100}, {190, 100, 100, 190}, {100, 190, 100, 10}}},
      {90, {{190, 100, 100, 190}, {100, 190, 10, 100}, {10, 100, 190, 100}}},
  };
  for (const TCase& c : cases) {
    CurrentChartPaintStyle().FirstSliceAng = c.Angle;
    const std::vector<TPolygon> slices = FilledSlices(Paint({PieSeries({1, 1, 2})}));
    ASSERT_EQ(slices.size(), 3u);
    for (size_t s = 0; s < 3; ++s) {
      const TPolygon& p = slices[s];
      EXPECT_NEAR(p.Xs[0], 100, 1e-3);  // the centre first
      EXPECT_NEAR(p.Ys[0], 100, 1e-3);
      EXPECT_NEAR(p.Xs[1], c.Points[s][0], 1e-3) << c.Angle << " slice " << s;
      EXPECT_NEAR(p.Ys[1], c.Points[s][1], 1e-3) << c.Angle << " slice " << s;
      EXPECT_NEAR(p.Xs.back(), c.Points[s][2], 1e-3) << c.Angle << " slice " << s;
      EXPECT_NEAR(p.Ys.back(), c.Points[s][3], 1e-3) << c.Angle << " slice " << s;
      for (size_t k = 1; k < p.Xs.size(); ++k) EXPECT_NEAR(Distance(p.Xs[k], p.Ys[k]), 90, 1e-3);
    }
    // From angle 0 the third slice is the left half: every point at x <= 100.
    if (c.Angle == 0) {
      for (const double x : slices[2].Xs) EXPECT_LE(x, 100 + 1e-3);
    }
    EXPECT_EQ(slices[0].Color, SeriesPaletteColor(0));
    EXPECT_EQ(slices[2].Color, SeriesPaletteColor(2));
  }
}

TEST_F(PieChart, DoughnutHolesAreHeldWithinATenthAndNineTenths) {
  struct TCase {
    int32_t HolePct;
    double Inner;
  };
  for (const TCase c : {TCase{0, 9}, TCase{50, 45}, TCase{95, 81}}) {
    CurrentChartPaintStyle().HolePct = c.HolePct;
    const std::vector<TPolygon> slices = FilledSlices(Paint({PieSeries({1, 3})}, sctDoughnut));
    ASSERT_EQ(slices.size(), 2u);
    double lo = 1e9, hi = 0;
    for (const TPolygon& p : slices)
      for (size_t k = 0; k < p.Xs.size(); ++k) {
        lo = std::min(lo, Distance(p.Xs[k], p.Ys[k]));
        hi = std::max(hi, Distance(p.Xs[k], p.Ys[k]));
      }
    EXPECT_NEAR(lo, c.Inner, 1e-3) << c.HolePct;
    EXPECT_NEAR(hi, 90, 1e-3) << c.HolePct;
  }
}

TEST_F(PieChart, ADoughnutOfSeveralSeriesDrawsOneRingEach) {
  CurrentChartPaintStyle().HolePct = 50;
  std::vector<TSheetChartSeries> series = {PieSeries({1, 1}), PieSeries({1, 2, 3})};
  const std::vector<TPolygon> slices = FilledSlices(Paint(series, sctDoughnut));
  ASSERT_EQ(slices.size(), 5u);
  // The first series innermost: 45..67.5, the second 67.5..90.
  const double rings[5][2] = {{45, 67.5}, {45, 67.5}, {67.5, 90}, {67.5, 90}, {67.5, 90}};
  for (size_t s = 0; s < 5; ++s) {
    double lo = 1e9, hi = 0;
    for (size_t k = 0; k < slices[s].Xs.size(); ++k) {
      lo = std::min(lo, Distance(slices[s].Xs[k], slices[s].Ys[k]));
      hi = std::max(hi, Distance(slices[s].Xs[k], slices[s].Ys[k]));
    }
    EXPECT_NEAR(lo, rings[s][0], 1e-3) << s;
    EXPECT_NEAR(hi, rings[s][1], 1e-3) << s;
  }
}

TEST_F(PieChart, ExplodedSlicesArePulledOutAlongTheirMiddles) {
  // Exploded by 25 %, the pie shrinks to 90 / 1.25 = 72 and each slice's
  // corner moves a quarter radius (18) out along its middle.
  TSheetChartSeries series = PieSeries({1, 1});
  series.Explosion = 25;
  const std::vector<TPolygon> slices = FilledSlices(Paint({series}));
  ASSERT_EQ(slices.size(), 2u);
  EXPECT_NEAR(slices[0].Xs[0], 118, 1e-3);  // right half, middle at three o'clock
  EXPECT_NEAR(slices[0].Ys[0], 100, 1e-3);
  EXPECT_NEAR(slices[1].Xs[0], 82, 1e-3);
  EXPECT_NEAR(slices[1].Ys[0], 100, 1e-3);
  EXPECT_NEAR(std::hypot(slices[0].Xs[1] - 118, slices[0].Ys[1] - 100), 72, 1e-3);
  EXPECT_NEAR(slices[0].Xs[1], 118, 1e-3);
  EXPECT_NEAR(slices[0].Ys[1], 28, 1e-3);
  // Without explosion the corners stay at the centre.
  series.Explosion = 0;
  for (const TPolygon& p : FilledSlices(Paint({series}))) {
    EXPECT_NEAR(p.Xs[0], 100, 1e-3);
    EXPECT_NEAR(p.Ys[0], 100, 1e-3);
  }
}

TEST_F(PieChart, LabelsFollowTheSeriesLabelSettings) {
  struct TCase {
    const char16_t* Format;
    std::vector<double> Values;
    bool Value, Category, Percent;
    std::vector<std::u16string> Texts;
  };
  const TCase cases[] = {
      {u"", {1234, 1234}, true, false, false, {u"1234", u"1234"}},
      {u"0%", {0.25, 0.75}, true, false, false, {u"25%", u"75%"}},
      {u"", {1, 3}, false, false, true, {u"25%", u"75%"}},
      {u"", {1, 3}, false, true, false, {u"North", u"South"}},
      {u"", {1.5, 3}, true, true, false, {u"North\r\n1.5", u"South\r\n3"}},
  };
  for (const TCase& c : cases) {
    CurrentChartPaintStyle().NumFmt = c.Format;
    TSheetChartSeries series = PieSeries(c.Values);
    series.Categories = {u"North", u"South"};
    series.ShowDataLabels = true;
    series.Labels.Assigned = true;
    series.Labels.ShowVal = c.Value;
    series.Labels.ShowCatName = c.Category;
    series.Labels.ShowPercent = c.Percent;
    const std::vector<TRecordedCall> texts = Paint({series}).Of("DrawText");
    ASSERT_EQ(texts.size(), c.Texts.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].Text, c.Texts[i]);
  }
}

TEST_F(PieChart, LabelColourContrastsWithTheSlice) {
  struct TCase {
    uint32_t Fill;
    uint32_t Label;
  };
  // $00800000 (dark blue, brightness 14) and black take white; yellow (226) dark grey.
  for (const TCase c : {TCase{0x00800000, 0x00FFFFFF}, TCase{0, 0x00FFFFFF}, TCase{0x0000FFFF, 0x00262626}}) {
    TSheetChartSeries series = PieSeries({1});
    series.PointColors = {c.Fill};
    series.Labels.Assigned = true;
    series.Labels.ShowVal = true;
    const std::vector<TRecordedCall> texts = Paint({series}).Of("DrawText");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(texts[0].Args[4]), c.Label) << std::hex << c.Fill;
    // Centred below the centre (the middle of a whole pie is at six o'clock), 0.62 R out.
    EXPECT_NEAR((texts[0].Args[0] + texts[0].Args[2]) / 2, 100, 1e-3);
    EXPECT_NEAR((texts[0].Args[1] + texts[0].Args[3]) / 2, 100 + 90 * 0.62, 1e-3);
  }
}

TEST_F(PieChart, NothingToDrawShowsTheFallbackBox) {
  for (const std::vector<TSheetChartSeries>& series :
       {std::vector<TSheetChartSeries>{}, {PieSeries({})}, {PieSeries({0, 0})}}) {
    const TRecordingCanvas canvas = Paint(series);
    EXPECT_EQ(canvas.Count("FillPolygon"), 0u);
    ASSERT_EQ(canvas.Count("DrawText"), 1u);
    EXPECT_EQ(canvas.Of("DrawText")[0].Text, u"Chart");
  }
}

TEST_F(PieChart, OfPieDrawsTheLastThirdInASecondPie) {
  const std::vector<TPolygon> slices = FilledSlices(Paint({PieSeries({1, 2, 3, 4, 5, 6})}, sctOfPie));
  // Four slices and the one that stands for the rest, then two in the second pie.
  ASSERT_EQ(slices.size(), 7u);
  for (size_t s = 0; s < 5; ++s) EXPECT_LT(slices[s].Xs[0], 100) << s;
  for (size_t s = 5; s < 7; ++s) EXPECT_GT(slices[s].Xs[0], 100) << s;
  EXPECT_EQ(slices[5].Color, SeriesPaletteColor(4));
  EXPECT_EQ(slices[6].Color, SeriesPaletteColor(5));
  // The slice of the rest (11 of 21) faces the second pie: its arc crosses three o'clock.
  bool crosses = false;
  for (size_t k = 1; k < slices[4].Xs.size(); ++k) crosses = crosses || slices[4].Xs[k] > slices[4].Xs[0] + 30;
  EXPECT_TRUE(crosses);
  TRecordingCanvas canvas = Paint({PieSeries({1, 2, 3, 4, 5, 6})}, sctOfPie);
  EXPECT_EQ(canvas.Count("DrawLine"), 2u);
}

TEST_F(PieChart, APointsOwnPullWinsOverTheSeries) {
  // Series pull 0, the second slice's own 25: the pie shrinks to 72, only
  // the second slice's corner moves, a quarter radius out along its middle.
  TSheetChartSeries series = PieSeries({1, 1});
  series.PointExplosions = {-1, 25};
  std::vector<TPolygon> slices = FilledSlices(Paint({series}));
  ASSERT_EQ(slices.size(), 2u);
  EXPECT_NEAR(slices[0].Xs[0], 100, 1e-3);
  EXPECT_NEAR(slices[1].Xs[0], 82, 1e-3);
  EXPECT_NEAR(std::hypot(slices[1].Xs[1] - 82, slices[1].Ys[1] - 100), 72, 1e-3);
  // The point's 0 holds the slice in although the series pulls all by 25.
  series.Explosion = 25;
  series.PointExplosions = {0};
  slices = FilledSlices(Paint({series}));
  EXPECT_NEAR(slices[0].Xs[0], 100, 1e-3);
  EXPECT_NEAR(slices[1].Xs[0], 82, 1e-3);
}

TEST_F(PieChart, OfPieSplitsPickTheSecondPlotPoints) {
  struct TCase {
    TSheetChartSplitType Split;
    bool HasPos;
    double Pos;
    std::vector<int32_t> Custom;
    std::vector<bool> Second;
  };
  // Values 10, 1, 20, 2, 3, 64 (total 100).
  const TCase cases[] = {
      {cstAuto, false, 0, {}, {false, false, false, false, true, true}},
      {cstPosition, true, 3, {}, {false, false, false, true, true, true}},
      {cstPosition, false, 0, {}, {false, false, false, false, true, true}},  // no count: the last third
      {cstValue, true, 3, {}, {false, true, false, true, false, false}},
      {cstPercent, true, 10, {}, {false, true, false, true, true, false}},
      {cstCustom, false, 0, {0, 5, 9, -1}, {true, false, false, false, false, true}},
  };
  for (const TCase& c : cases) {
    TChartPaintStyle& style = CurrentChartPaintStyle();
    style.OfPieSplitType = c.Split;
    style.HasOfPieSplitPos = c.HasPos;
    style.OfPieSplitPos = c.Pos;
    style.OfPieCustomSplit = c.Custom;
    EXPECT_EQ(OfPieSecondPlotPoints(PieSeries({10, 1, 20, 2, 3, 64})), c.Second) << int(c.Split);
  }
  // A split that takes every point or none draws a plain pie.
  CurrentChartPaintStyle().OfPieSplitType = cstValue;
  CurrentChartPaintStyle().HasOfPieSplitPos = true;
  CurrentChartPaintStyle().OfPieSplitPos = 1000;
  TRecordingCanvas all = Paint({PieSeries({1, 2, 3})}, sctOfPie);
  EXPECT_EQ(FilledSlices(all).size(), 3u);
  EXPECT_EQ(all.Count("DrawLine"), 0u);
}

TEST_F(PieChart, ABarOfPieStacksTheRestBesideThePie) {
  CurrentChartPaintStyle().OfPieType = coptBar;
  CurrentChartPaintStyle().OfPieSplitType = cstPosition;
  CurrentChartPaintStyle().HasOfPieSplitPos = true;
  CurrentChartPaintStyle().OfPieSplitPos = 2;
  TSheetChartSeries series = PieSeries({5, 5, 1, 3});
  const TRecordingCanvas canvas = Paint({series}, sctOfPie);
  // The pie: two slices and the rest's; the bar: 1 over 3, a quarter and three quarters of its height.
  EXPECT_EQ(FilledSlices(canvas).size(), 3u);
  const std::vector<TRecordedCall> bars = canvas.Of("FillRect");
  ASSERT_EQ(bars.size(), 2u);
  const double h0 = bars[0].Args[3] - bars[0].Args[1], h1 = bars[1].Args[3] - bars[1].Args[1];
  EXPECT_NEAR(h1, 3 * h0, 1e-3);
  EXPECT_NEAR(bars[0].Args[3], bars[1].Args[1], 1e-3);
  EXPECT_GT(bars[0].Args[0], 100);  // right of the pie
  EXPECT_EQ(static_cast<uint32_t>(bars[0].Args[4]), SeriesPaletteColor(2));
  EXPECT_EQ(static_cast<uint32_t>(bars[1].Args[4]), SeriesPaletteColor(3));
  // Two connector lines to the bar's top-left and bottom-left corners.
  const std::vector<TRecordedCall> lines = canvas.Of("DrawLine");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[0].Args[2], bars[0].Args[0], 1e-3);
  EXPECT_NEAR(lines[0].Args[3], bars[0].Args[1], 1e-3);
  EXPECT_NEAR(lines[1].Args[3], bars[1].Args[3], 1e-3);
}

#ifdef CORVANITE_HAVE_RASTER
TEST(PieChartRaster, PieAndDoughnutShowTheirSliceColours) {
  // Snapshot for a person to look at; probes inside the slices.
  SetActiveUiTheme(nullptr);
  TSheetDrawing drawing;
  drawing.Kind = sdkChart;
  drawing.ChartType = sctDoughnut;
  drawing.Title = u"Sales by region";
  drawing.DoughnutHolePct = 40;
  TSheetChartSeries inner = PieSeries({30, 20, 50});
  inner.Categories = {u"North", u"East", u"South"};
  inner.Labels.Assigned = true;
  inner.Labels.ShowPercent = true;
  TSheetChartSeries outer = PieSeries({10, 40, 50});
  outer.Categories = inner.Categories;
  outer.Labels = inner.Labels;
  drawing.SetSeries({inner, outer});
  test::TRasterSurface surface(400, 300);
  TRecordingCanvas recorded;
  PaintChart(recorded, drawing, TGridRect::Create(0, 0, 400, 300), 96);
  surface.Paint([&](TVclGridCanvas& ACanvas) { PaintChart(ACanvas, drawing, TGridRect::Create(0, 0, 400, 300), 96); });
  const std::vector<TPolygon> slices = FilledSlices(recorded);
  ASSERT_EQ(slices.size(), 6u);
  for (size_t s = 0; s < 6; ++s) {
    // A fifth of the way in from a quarter along the slice's outer arc (the
    // labels sit in the middle of the ring).
    const TPolygon& p = slices[s];
    const size_t n = p.Xs.size() / 2;
    const size_t k = n / 4;
    const double x = 0.8 * p.Xs[k] + 0.2 * p.Xs[2 * n - 1 - k], y = 0.8 * p.Ys[k] + 0.2 * p.Ys[2 * n - 1 - k];
    EXPECT_TRUE(surface.PixelIs(static_cast<int>(x), static_cast<int>(y), p.Color, 8))
        << s << " at " << x << "," << y << " is " << std::hex << surface.Pixel(static_cast<int>(x), static_cast<int>(y));
  }
  ResetChartPaintStyle();
}
TEST(PieChartRaster, OfPieJoinsTheRestToTheSecondPie) {
  // Snapshot for a person to look at; the connector lines reach the second pie.
  SetActiveUiTheme(nullptr);
  TSheetDrawing drawing;
  drawing.Kind = sdkChart;
  drawing.ChartType = sctOfPie;
  TSheetChartSeries series = PieSeries({30, 25, 20, 15, 6, 4});
  series.Categories = {u"A", u"B", u"C", u"D", u"E", u"F"};
  series.Labels.Assigned = true;
  series.Labels.ShowCatName = true;
  drawing.SetSeries({series});
  test::TRasterSurface surface(400, 300);
  TRecordingCanvas recorded;
  PaintChart(recorded, drawing, TGridRect::Create(0, 0, 400, 300), 96);
  surface.Paint([&](TVclGridCanvas& ACanvas) { PaintChart(ACanvas, drawing, TGridRect::Create(0, 0, 400, 300), 96); });
  const std::vector<TPolygon> slices = FilledSlices(recorded);
  ASSERT_EQ(slices.size(), 7u);
  // The second pie's slices carry the fifth and sixth colours.
  for (size_t s = 5; s < 7; ++s) {
    const TPolygon& p = slices[s];
    const size_t k = p.Xs.size() / 2;
    const double x = 0.7 * p.Xs[k] + 0.3 * p.Xs[0], y = 0.7 * p.Ys[k] + 0.3 * p.Ys[0];
    EXPECT_TRUE(surface.PixelIs(static_cast<int>(x), static_cast<int>(y), SeriesPaletteColor(static_cast<int32_t>(s) - 1), 8))
        << s << " is " << std::hex << surface.Pixel(static_cast<int>(x), static_cast<int>(y));
  }
  EXPECT_EQ(recorded.Count("DrawLine"), 2u);
  ResetChartPaintStyle();
}
#endif

}  // namespace
}  // namespace corvanite
