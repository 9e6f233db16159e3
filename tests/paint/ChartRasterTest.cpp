// A column chart through the real Qt surface, probed in the pixels.

#include <gtest/gtest.h>

#ifdef CORVANITE_HAVE_RASTER

#include <cmath>
#include <vector>

#include "Corvanite.Grid.ChartPaint.h"
#include "Corvanite.UiTheme.h"
#include "RasterSurface.h"
#include "RecordingCanvas.h"

namespace corvanite {
namespace {

using test::TRasterSurface;
using test::TRecordedCall;
using test::TRecordingCanvas;

TEST(ChartRaster, ColumnChartShowsEachSeriesColourInsideItsBars) {
  SetActiveUiTheme(nullptr);
  TSheetDrawing drawing;
  drawing.ChartType = sctColumn;
  std::vector<TSheetChartSeries> series(3);
  const double values[3][4] = {{120, 250, 180, 300}, {90, 160, 240, 200}, {-40, 60, 110, 150}};
  for (size_t s = 0; s < 3; ++s) series[s].Values.assign(values[s], values[s] + 4);
  drawing.SetSeries(series);
  const TGridRect plot = TGridRect::Create(10, 10, 590, 390);
  auto paint = [&](IGridCanvas& ACanvas) {
    BuildChartPaintStyle(&drawing, 96, CurrentChartPaintStyle());
    ACanvas.FillRect(0, 0, 600, 400, CurrentChartPaintStyle().AreaFill);
    PaintChartByType(ACanvas, drawing.ChartType, drawing.Stacked, drawing.Series(), plot, drawing.GapWidth,
                     drawing.Overlap, false, 15, 20);
  };
  TRecordingCanvas recorded;
  paint(recorded);
  TRasterSurface surface(600, 400);
  surface.Paint([&](TVclGridCanvas& ACanvas) { paint(ACanvas); });

  size_t probed = 0;
  for (int32_t s = 0; s < 3; ++s) {
    const uint32_t colour = SeriesPaletteColor(s);
    for (const TRecordedCall& bar : recorded.Of("FillRect")) {
      if (bar.Args[4] != colour) continue;
      // Inside each bar computed by the painter, two pixels in from its edges.
      const int left = static_cast<int>(std::ceil(bar.Args[0])) + 2, right = static_cast<int>(bar.Args[2]) - 3;
      const int top = static_cast<int>(std::ceil(bar.Args[1])) + 2, bottom = static_cast<int>(bar.Args[3]) - 3;
      ASSERT_LE(left, right);
      ASSERT_LE(top, bottom);
      for (const int x : {left, (left + right) / 2, right})
        for (const int y : {top, (top + bottom) / 2, bottom})
          EXPECT_TRUE(surface.PixelIs(x, y, colour, 2)) << "series " << s << " at " << x << "," << y << " is "
                                                        << std::hex << surface.Pixel(x, y);
      ++probed;
    }
  }
  EXPECT_EQ(probed, 12u);
  // Labels and gridlines were drawn left of the bars.
  EXPECT_GT(surface.InkCountIn(10, 10, 50, 390), 20);
  ResetChartPaintStyle();
}

}  // namespace
}  // namespace corvanite

#endif
