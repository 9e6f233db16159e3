// Built-in chart styles and fills as the saving program draws them: series
// colours from the theme's accents, outlines, tinted and dark areas with light
// text, and shapes without fill.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.ChartStyles.h"
#include "Corvanite.Grid.ChartPaint.h"
#include "Corvanite.IO.Xlsx.ChartsWriter.h"
#include "Corvanite.UiTheme.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "RecordingCanvas.h"

#ifdef CORVANITE_HAVE_RASTER
#include "RasterSurface.h"
#include "SavedChart.h"
#endif

namespace corvanite {
namespace {

// The 2007 theme's accents, $00BBGGRR.
constexpr uint32_t kAccents2007[6] = {0xBD814F, 0x4D50C0, 0x59BB9B, 0xA26480, 0xC6AC4B, 0x4696F7};

bool Near(uint32_t AColor, uint32_t AExpected, int ATolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = static_cast<int>((AColor >> shift) & 0xFF), b = static_cast<int>((AExpected >> shift) & 0xFF);
    if (std::abs(a - b) > ATolerance) return false;
  }
  return true;
}

TEST(ChartStyles, SeriesColoursShadeAndTintTheStylesAccentAsTheSavingProgramShowed) {
  // Two series of styles 11, 12 and 13 as the screenshots of the common program show them.
  struct {
    int32_t Style;
    uint32_t First, Second;
  } const cases[] = {
      {11, 0xA77245, 0xCFA993},
      {12, 0x4346AA, 0x9293D1},
      {13, 0x4EA589, 0x96CDB9},
      {2, 0xBD814F, 0x4D50C0},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Near(ChartStyleSeriesColor(c.Style, kAccents2007, 0, 2), c.First, 6)) << c.Style;
    EXPECT_TRUE(Near(ChartStyleSeriesColor(c.Style, kAccents2007, 1, 2), c.Second, 8)) << c.Style;
  }
  // One series is the accent itself; style 1 is grey; the second round of style 2 differs from the first.
  EXPECT_EQ(ChartStyleSeriesColor(5, kAccents2007, 0, 1), kAccents2007[2]);
  const uint32_t grey = ChartStyleSeriesColor(1, kAccents2007, 0, 1);
  EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
  EXPECT_NE(ChartStyleSeriesColor(2, kAccents2007, 6, 12), ChartStyleSeriesColor(2, kAccents2007, 0, 12));
}

TEST(ChartStyles, NumbersOutsideTheRangeAreStyleTwoAndTheLaterFormCountsFromOneHundredAndOne) {
  struct {
    int32_t Given, Number;
  } const cases[] = {{0, 2}, {-5, 2}, {49, 2}, {100, 2}, {1000, 2}, {102, 2}, {112, 12}, {148, 48}, {1, 1}, {48, 48}};
  for (const auto& c : cases) EXPECT_EQ(ChartStyleNumber(c.Given), c.Number) << c.Given;
  // Colours of a style out of range are style 2's.
  EXPECT_EQ(ChartStyleSeriesColor(77, kAccents2007, 3, 4), kAccents2007[3]);
  const TChartStyleLook dark = ChartStyleLookOf(146, kAccents2007);
  EXPECT_EQ(dark.Id, 46);
  EXPECT_EQ(dark.ChartFill, 0x000000u);
  EXPECT_EQ(dark.TextColor, 0xFFFFFFu);
}

TEST(ChartStyles, TheWriterKeepsTheStyleOfARegeneratedChart) {
  TSheetDrawing drawing;
  drawing.Kind = sdkChart;
  drawing.ChartType = sctColumn;
  drawing.ChartStyleId = 38;
  TSheetChartSeries series;
  series.Values = {1, 2, 3};
  drawing.SetSeries({series});
  const std::vector<uint8_t> xml = BuildChartSpaceXml(&drawing);
  const std::string text(xml.begin(), xml.end());
  EXPECT_NE(text.find("<c:style val=\"38\"/>"), std::string::npos);
  // The element stands before the chart, as the schema orders it.
  EXPECT_LT(text.find("<c:style"), text.find("<c:chart>"));
  drawing.ChartStyleId = 2;
  const std::vector<uint8_t> plain = BuildChartSpaceXml(&drawing);
  EXPECT_EQ(std::string(plain.begin(), plain.end()).find("<c:style"), std::string::npos);
}

#ifdef CORVANITE_HAVE_RASTER

using test::LoadChart;
using test::TRasterSurface;
using test::TRecordedCall;
using test::TRecordingCanvas;
using test::TSavedChart;

class ChartStyleFill : public ::testing::Test {
 protected:
  void SetUp() override {
    SetActiveUiTheme(nullptr);
    ResetChartPaintStyle();
  }
  void TearDown() override { ResetChartPaintStyle(); }

  void Paint(const TSavedChart& AChart, TRecordingCanvas* ARecorded = nullptr) {
    ASSERT_NE(AChart.Drawing, nullptr);
    const TGridRect rect = TGridRect::Create(0, 0, static_cast<float>(AChart.Width), static_cast<float>(AChart.Height));
    if (ARecorded != nullptr) PaintChart(*ARecorded, *AChart.Drawing, rect, 96);
    Surface = std::make_unique<TRasterSurface>(AChart.Width, AChart.Height);
    Surface->Paint([&](TVclGridCanvas& ACanvas) { PaintChart(ACanvas, *AChart.Drawing, rect, 96); });
  }
  // How many pixels of the rectangle are within ATolerance of AColor.
  int CountNear(int ALeft, int ATop, int ARight, int ABottom, uint32_t AColor, int ATolerance) const {
    int n = 0;
    for (int y = ATop; y < ABottom; ++y)
      for (int x = ALeft; x < ARight; ++x) n += Near(Surface->Pixel(x, y), AColor, ATolerance) ? 1 : 0;
    return n;
  }
  std::unique_ptr<TRasterSurface> Surface;
};

TEST_F(ChartStyleFill, StylesPaintTheirPalettesAreasAndTextColours) {
  // Style 12: two shades of the second accent, bars outlined in white.
  {
    const TSavedChart chart = LoadChart("styles", 1);
    Paint(chart);
    const int w = chart.Width, h = chart.Height;
    EXPECT_GT(CountNear(0, 0, w, h, ChartStyleSeriesColor(12, kAccents2007, 0, 2), 4), 200);
    EXPECT_GT(CountNear(0, 0, w, h, ChartStyleSeriesColor(12, kAccents2007, 1, 2), 4), 200);
    EXPECT_EQ(CountNear(0, 0, w, h, kAccents2007[0], 4), 0) << "the first accent is not this style's";
  }
  // Style 38: a plot area tinted with the fourth accent.
  {
    const TSavedChart chart = LoadChart("styles", 2);
    Paint(chart);
    const uint32_t tint = ChartStyleLookOf(38, kAccents2007).PlotFill;
    EXPECT_GT(CountNear(0, 0, chart.Width, chart.Height, tint, 3), chart.Width * chart.Height / 8);
    EXPECT_TRUE(Surface->PixelIs(3, 3, 0xFFFFFF, 2)) << std::hex << Surface->Pixel(3, 3);
  }
  // Style 46: a black chart area, a dark grey plot and white title text.
  {
    const TSavedChart chart = LoadChart("styles", 3);
    TRecordingCanvas recorded;
    Paint(chart, &recorded);
    EXPECT_TRUE(Surface->PixelIs(3, 3, 0x000000, 2)) << std::hex << Surface->Pixel(3, 3);
    const uint32_t plot = ChartStyleLookOf(46, kAccents2007).PlotFill;
    EXPECT_GT(CountNear(0, 0, chart.Width, chart.Height, plot, 3), chart.Width * chart.Height / 8);
    bool titleWhite = false;
    for (const TRecordedCall& call : recorded.Calls)
      if (call.Text == u"Style 46") titleWhite = call.Args.size() > 4 && call.Args[4] == 0xFFFFFF;
    EXPECT_TRUE(titleWhite);
  }
}

TEST_F(ChartStyleFill, AGaugesHalfWithoutFillShowsTheChartArea) {
  const TSavedChart chart = LoadChart("gauge", 0);
  Paint(chart);
  const int w = chart.Width, h = chart.Height;
  // The ring starts at the left (270 degrees): green, amber and red above the middle, nothing below.
  EXPECT_GT(CountNear(0, 0, w, h / 2, 0x50B000, 6), 300);
  EXPECT_GT(CountNear(0, 0, w, h / 2, 0x0000C0, 6), 300);
  EXPECT_EQ(CountNear(0, h / 2 + 8, w, h, 0x0000C0, 40), 0);
  EXPECT_EQ(CountNear(0, h / 2 + 8, w, h, 0x4D50C0, 40), 0);
  int ink = 0;
  for (int y = h / 2 + 8; y < h - 4; ++y)
    for (int x = 4; x < w - 4; ++x) ink += Surface->IsInk(x, y) ? 1 : 0;
  EXPECT_EQ(ink, 0);
}

TEST_F(ChartStyleFill, GradientAndPatternSeriesPaintAsTheirSettingsSay) {
  // A red-to-blue gradient from top to bottom on the columns, white-to-green from left to right on the plot.
  {
    const TSavedChart chart = LoadChart("fills", 0);
    ASSERT_NE(chart.Drawing, nullptr);
    const TSheetChartFill& fill = chart.Drawing->Series().front().Style.Fill;
    ASSERT_EQ(fill.GradientKind, cgkLinear);
    ASSERT_EQ(fill.Stops.size(), 2u);
    EXPECT_DOUBLE_EQ(fill.GradientAngle, 90);
    Paint(chart);
    const int w = chart.Width, h = chart.Height;
    // The tallest column (the third) runs from red at its top to blue at the plot's foot.
    int top = -1, bottom = -1, x = -1;
    for (int cx = w / 3; cx < w / 2 && x < 0; ++cx)
      for (int y = 0; y < h; ++y)
        if (Near(Surface->Pixel(cx, y), 0x0000FF, 40)) {
          x = cx;
          top = y;
          break;
        }
    ASSERT_GE(x, 0) << "no red column top";
    for (int y = h - 1; y > top; --y)
      if (Near(Surface->Pixel(x, y), 0xFF0000, 60)) {
        bottom = y;
        break;
      }
    ASSERT_GT(bottom, top + 40);
    const uint32_t mid = Surface->Pixel(x, (top + bottom) / 2);
    EXPECT_GT(mid & 0xFF, 60u) << std::hex << mid;
    EXPECT_GT((mid >> 16) & 0xFF, 60u) << std::hex << mid;
    // The plot area's gradient (the writer gives it 90 degrees): white at the top, green at the foot.
    const TGridRect plot = CurrentChartPaintStyle().PaintedPlot;
    const int px = static_cast<int>(plot.Left) + 3;
    const uint32_t high = Surface->Pixel(px, static_cast<int>(plot.Top) + 3);
    const uint32_t foot = Surface->Pixel(px, static_cast<int>(plot.Bottom) - 4);
    EXPECT_TRUE(Near(high, 0xFFFFFF, 16)) << std::hex << high;
    EXPECT_LT(foot & 0xFF, 80u) << std::hex << foot;
    EXPECT_GT((foot >> 8) & 0xFF, 200u) << std::hex << foot;
  }
  // A wide downward diagonal in red over white, at whole pixels.
  {
    const TSavedChart chart = LoadChart("fills", 1);
    ASSERT_NE(chart.Drawing, nullptr);
    const TSheetChartFill& fill = chart.Drawing->Series().front().Style.Fill;
    EXPECT_EQ(kChartPatternPresetNames[fill.Preset - 1], "wdDnDiag");
    Paint(chart);
    int red = 0, white = 0, other = 0, followed = 0;
    const TGridRect plot = CurrentChartPaintStyle().PaintedPlot;
    // Inside the third column, well away from its edges.
    const int x0 = static_cast<int>(plot.Left + plot.Width() * 2.3f / 6), x1 = x0 + 12;
    const int y0 = static_cast<int>(plot.Bottom) - 40, y1 = y0 + 24;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t p = Surface->Pixel(x, y);
        if (p == 0x0000FF) {
          ++red;
          followed += Surface->Pixel(x + 1, y + 1) == 0x0000FF ? 1 : 0;
        } else if (p == 0xFFFFFF) {
          ++white;
        } else {
          ++other;
        }
      }
    EXPECT_EQ(other, 0) << "only whole pixels of the two colours";
    EXPECT_GT(red, 100);
    EXPECT_GT(white, 150);
    EXPECT_EQ(followed, red) << "each red pixel continues down to the right";
  }
}

// The label texts drawn, in order.
std::vector<const TRecordedCall*> LabelCalls(const TRecordingCanvas& ACanvas, std::u16string_view ATitle) {
  std::vector<const TRecordedCall*> calls;
  for (const TRecordedCall& call : ACanvas.Calls)
    if (call.Op == "DrawText" && call.Text != ATitle) calls.push_back(&call);
  return calls;
}

bool Drawn(const std::vector<const TRecordedCall*>& ACalls, std::u16string_view AText) {
  for (const TRecordedCall* call : ACalls)
    if (call->Text == AText) return true;
  return false;
}

TEST_F(ChartStyleFill, DataLabelsTakeTheirTextsFontsBoxesAndDeletionsFromTheFile) {
  // Typed texts per point, texts from cells, and deleted labels.
  {
    const TSavedChart chart = LoadChart("chart_data_labels", 4);
    TRecordingCanvas recorded;
    Paint(chart, &recorded);
    const auto calls = LabelCalls(recorded, u"");
    for (const char16_t* name : {u"Amy", u"Bea", u"Eva", u"Fay", u"Liv", u"Una"}) EXPECT_TRUE(Drawn(calls, name)) << Utf16ToUtf8(name);
  }
  {
    const TSavedChart chart = LoadChart("chart_data_labels", 5);
    TRecordingCanvas recorded;
    Paint(chart, &recorded);
    const auto calls = LabelCalls(recorded, u"");
    for (const char16_t* month : {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun"})
      EXPECT_TRUE(Drawn(calls, month)) << Utf16ToUtf8(month);
  }
  {
    // Points 0, 2, 3 and 5 lose their labels: only 10 and 40 are drawn among the values.
    const TSavedChart chart = LoadChart("chart_data_labels", 7);
    TRecordingCanvas recorded;
    Paint(chart, &recorded);
    int values = 0;
    for (const TRecordedCall& call : recorded.Calls)
      if (call.Op == "DrawText" && (call.Text == u"20" || call.Text == u"30" || call.Text == u"10" || call.Text == u"40"))
        ++values;
    EXPECT_EQ(values, 2);
  }
  {
    // A red bold label font turned 30 degrees.
    const TSavedChart chart = LoadChart("chart_data_labels", 2);
    TRecordingCanvas recorded;
    Paint(chart, &recorded);
    int red = 0;
    for (const TRecordedCall& call : recorded.Calls)
      if (call.Op == "DrawText" && call.Text == u"40") {
        ++red;
        EXPECT_EQ(call.Args[4], 0x0000FF);
        EXPECT_EQ(call.Args[6], 1) << "bold";
        EXPECT_EQ(call.Args[11], 30) << "rotation";
      }
    EXPECT_EQ(red, 1);
  }
  {
    // Yellow boxes with red borders.
    const TSavedChart chart = LoadChart("chart_data_labels", 3);
    TRecordingCanvas recorded;
    Paint(chart, &recorded);
    int boxes = 0, borders = 0;
    for (const TRecordedCall& call : recorded.Calls) {
      if (call.Op == "FillRect" && call.Args[4] == 0x00FFFF) ++boxes;
      if (call.Op == "DrawRect" && call.Args[4] == 0x0000FF) ++borders;
    }
    EXPECT_EQ(boxes, 6);
    EXPECT_EQ(borders, 6);
  }
  {
    // The first label's own border alone (blue, no fill), the last one's own green fill alone.
    const TSavedChart chart = LoadChart("chart_data_labels", 8);
    TRecordingCanvas recorded;
    Paint(chart, &recorded);
    int yellow = 0, red = 0, blue = 0, green = 0;
    for (const TRecordedCall& call : recorded.Calls) {
      if (call.Op == "FillRect" && call.Args[4] == 0x00FFFF) ++yellow;
      if (call.Op == "FillRect" && call.Args[4] == 0x008000) ++green;
      if (call.Op == "DrawRect" && call.Args[4] == 0x0000FF) ++red;
      if (call.Op == "DrawRect" && call.Args[4] == 0xFF0000) ++blue;
    }
    EXPECT_EQ(yellow, 4);
    EXPECT_EQ(red, 4);
    EXPECT_EQ(blue, 1);
    EXPECT_EQ(green, 1);
  }
}

TEST_F(ChartStyleFill, EveryPresetIsItsOwnTileAndBadGradientsStillPaint) {
  // The presets' tiles, painted over 16 x 16 pixels, differ from one another
  // except the two names of one pattern (cross and large grid).
  std::vector<std::vector<uint32_t>> tiles;
  for (size_t preset = 1; preset <= kChartPatternPresetCount; ++preset) {
    TSheetChartFill fill = TSheetChartFill::Solid(0x000000);
    fill.Pattern = scfpOther;
    fill.BackColor = 0xFFFFFF;
    fill.Preset = static_cast<uint8_t>(preset);
    TRasterSurface surface(16, 16);
    surface.Paint([&](TVclGridCanvas& ACanvas) { EXPECT_TRUE(PaintPresetPattern(ACanvas, 0, 0, 16, 16, fill)); });
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const uint32_t p = surface.Pixel(x, y);
        EXPECT_TRUE(p == 0 || p == 0xFFFFFF) << kChartPatternPresetNames[preset - 1];
        pixels.push_back(p);
      }
    tiles.push_back(std::move(pixels));
  }
  for (size_t a = 0; a < tiles.size(); ++a)
    for (size_t b = a + 1; b < tiles.size(); ++b) {
      if (kChartPatternPresetNames[a] == "cross" && kChartPatternPresetNames[b] == "lgGrid") continue;
      EXPECT_NE(tiles[a], tiles[b]) << kChartPatternPresetNames[a] << " " << kChartPatternPresetNames[b];
    }
  // A large area of a fine pattern is laid as one picture, still at whole pixels.
  {
    TSheetChartFill fill = TSheetChartFill::Solid(0x0000FF);
    fill.BackColor = 0xFFFFFF;
    fill.Pattern = scfpPct50;
    fill.Preset = 7;  // pct50
    TRasterSurface surface(480, 288);
    surface.Paint([&](TVclGridCanvas& ACanvas) { EXPECT_TRUE(PaintPresetPattern(ACanvas, 0, 0, 480, 288, fill)); });
    int wrong = 0;
    for (int y = 0; y < 288; y += 7)
      for (int x = 0; x < 480; x += 5) {
        const uint32_t p = surface.Pixel(x, y), next = surface.Pixel(x + 1 < 480 ? x + 1 : x - 1, y);
        wrong += (p == 0x0000FF || p == 0xFFFFFF) && p != next ? 0 : 1;
      }
    EXPECT_EQ(wrong, 0);
  }
  // One stop, a thousand stops, a non-finite angle: drawn, no crash.
  for (const size_t count : {size_t{1}, size_t{1000}}) {
    TSheetChartFill fill = TSheetChartFill::Solid(0x0000FF);
    fill.GradientKind = cgkLinear;
    fill.GradientAngle = count == 1 ? 45 : std::numeric_limits<double>::quiet_NaN();
    for (size_t i = 0; i < count; ++i)
      fill.Stops.push_back({static_cast<double>(i) / static_cast<double>(count), i % 2 ? 0x00FF00u : 0x0000FFu, 255});
    TRasterSurface surface(40, 30);
    surface.Paint([&](TVclGridCanvas& ACanvas) { EXPECT_TRUE(PaintGradientRect(ACanvas, 0, 0, 40, 30, fill)); });
    EXPECT_FALSE(surface.PixelIs(20, 15, 0xFFFFFF, 0)) << count;
  }
}

// The bounds of the pie: of every polygon a recorded paint filled.
struct TPieBounds {
  double CX = 0, CY = 0, Radius = 0;
};
TPieBounds RecordedPieBounds(const TRecordingCanvas& ARecorded) {
  float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
  for (const TRecordedCall& call : ARecorded.Of("FillPolygon")) {
    const size_t n = call.Args.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      l = std::min(l, static_cast<float>(call.Args[i]));
      r = std::max(r, static_cast<float>(call.Args[i]));
      t = std::min(t, static_cast<float>(call.Args[n + i]));
      b = std::max(b, static_cast<float>(call.Args[n + i]));
    }
  }
  return {(l + r) / 2.0, (t + b) / 2.0, (r - l) / 2.0};
}

// Pie labels stand where their position says: best fit inside the slices
// that hold them and outside (with a leader line) the ones too small, outside
// end all outside, centred halfway out; the pie shrinks for outside labels.
TEST_F(ChartStyleFill, PieLabelsStandWhereTheirPositionSays) {
  struct TCase {
    int Chart;
    bool NorthOutside;
    bool CentreOutside;
    bool Leaders;
  };
  std::vector<double> radii;
  for (const TCase c : {TCase{0, false, true, true}, TCase{1, true, true, false}, TCase{2, false, false, false}}) {
    const TSavedChart chart = LoadChart("pie_labels", c.Chart);
    ASSERT_NE(chart.Drawing, nullptr);
    TRecordingCanvas recorded;
    Paint(chart, &recorded);
    const TPieBounds pie = RecordedPieBounds(recorded);
    ASSERT_GT(pie.Radius, 30) << c.Chart;
    radii.push_back(pie.Radius);
    const auto outside = [&](const char* AName) {
      for (const TRecordedCall& call : recorded.Of("DrawText"))
        if (U8(call.Text).rfind(AName, 0) == 0) {
          const double x = (call.Args[0] + call.Args[2]) / 2, y = (call.Args[1] + call.Args[3]) / 2;
          return std::hypot(x - pie.CX, y - pie.CY) > pie.Radius;
        }
      ADD_FAILURE() << "no label " << AName << " in chart " << c.Chart;
      return false;
    };
    EXPECT_EQ(outside("North"), c.NorthOutside) << c.Chart;
    EXPECT_EQ(outside("Centre"), c.CentreOutside) << c.Chart;
    int leaders = 0;
    for (const TRecordedCall& call : recorded.Of("DrawLine"))
      leaders += static_cast<uint32_t>(call.Args[4]) == 0xA6A6A6 ? 1 : 0;
    // Leader lines join labels set away from their slices; outside end ones only once moved.
    if (c.Chart != 1) {
      EXPECT_EQ(leaders > 0, c.Leaders) << c.Chart;
    }
  }
  // Outside labels keep within the chart: those pies are smaller than the centred one's.
  EXPECT_LT(radii[0], radii[2] - 2);
  EXPECT_LT(radii[1], radii[2] - 2);
}

// Each slice lays its own gradient over its bounds: across, at an angle, and
// from the centre out.
TEST_F(ChartStyleFill, PieSlicesTakeTheirOwnGradients) {
  const TSavedChart chart = LoadChart("pie_labels", 3);
  ASSERT_NE(chart.Drawing, nullptr);
  ASSERT_EQ(chart.Drawing->Series().front().Style.PointFills.size(), 3u);
  TRecordingCanvas recorded;
  Paint(chart, &recorded);
  EXPECT_GT(recorded.Count("FillPolygon"), 30u) << "bands, not one colour a slice";
  const TPieBounds pie = RecordedPieBounds(recorded);
  const int cx = static_cast<int>(pie.CX), cy = static_cast<int>(pie.CY), radius = static_cast<int>(pie.Radius);
  // The large first slice runs from red at its top to blue at its foot (90 degrees: downwards).
  const uint32_t high = Surface->Pixel(cx + radius / 4, cy - radius + 5);
  const uint32_t foot = Surface->Pixel(cx, cy + radius - 5);
  EXPECT_TRUE(Near(high, 0x0000FF, 70)) << std::hex << high;
  EXPECT_TRUE(Near(foot, 0xFF0000, 70)) << std::hex << foot;
  const uint32_t mid = Surface->Pixel(cx + radius / 2, cy);
  EXPECT_FALSE(Near(mid, 0x0000FF, 40)) << std::hex << mid;
  EXPECT_FALSE(Near(mid, 0xFF0000, 40)) << std::hex << mid;
}

#endif

}  // namespace
}  // namespace corvanite
