// Charts of workbooks saved by another program (tests/data/xlsx/charts),
// each painted alone at its anchor's size through the Qt surface, as the grid
// view paints a chart drawing (QT_QPA_PLATFORM=offscreen). One benchmark per
// workbook; each iteration paints the next of its charts, so the time is per chart.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BenchRenderScene.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.SheetObjectPaint.h"
#include "Corvanite.VclCanvas.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace {

using namespace corvanite;

struct TChartToPaint {
  const TSheetDrawing* Drawing = nullptr;
  TGridRect Rect;
};

void BM_CanvasSavedCharts(benchmark::State& AState, const char* ABook) {
  bench::EnsureWidgetApplication();
  TWorkbook book;
  TXlsxReader::LoadFromFile(book, Utf8ToUtf16(std::string(CORVANITE_BENCH_DATA_DIR) + "/xlsx/charts/" + ABook));
  std::vector<TChartToPaint> charts;
  for (int32_t s = 0; s < book.SheetCount(); ++s) {
    TWorksheet* sheet = book.GetSheet(s);
    TGridViewport view;
    view.SetDPI(96);
    view.SetZoom(100);
    view.SetHeaderWidth(0);
    view.SetHeaderHeight(0);
    view.SetClientSize(100000, 100000);
    for (int32_t i = 0; i < sheet->Drawings().Count(); ++i) {
      const TSheetDrawing* d = sheet->Drawings().GetItem(i);
      if (d == nullptr || d->Kind != sdkChart) continue;
      const TGridRect r = ResolveDrawingRect(d->Anchor, view, sheet);
      charts.push_back({d, TGridRect::Create(0, 0, r.Width(), r.Height())});
    }
  }
  if (charts.empty()) {
    AState.SkipWithError("no charts");
    return;
  }
  QImage image(480, 288, QImage::Format_ARGB32_Premultiplied);
  size_t next = 0;
  for (auto _ : AState) {
    const TChartToPaint& chart = charts[next++ % charts.size()];
    image.fill(Qt::white);
    QPainter painter(&image);
    {
      TVclGridCanvas canvas(&painter, 96, true, 0, 0);
      PaintSheetDrawing(canvas, *chart.Drawing, chart.Rect, 96);
    }
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK_CAPTURE(BM_CanvasSavedCharts, bar, "chart_bar.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CanvasSavedCharts, column, "chart_column.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CanvasSavedCharts, line, "chart_line.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CanvasSavedCharts, secondary_axis, "chart_secondary_axis.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CanvasSavedCharts, stock, "chart_stock.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CanvasSavedCharts, data_table, "chart_data_table.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CanvasSavedCharts, pie, "chart_pie.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CanvasSavedCharts, gradient_pattern, "fills.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CanvasSavedCharts, styles, "styles.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CanvasSavedCharts, gauge, "gauge.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CanvasSavedCharts, markers, "chart_markers.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CanvasSavedCharts, trendlines, "chart_trendlines.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CanvasSavedCharts, combined_pies, "chart_combined_pies.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CanvasSavedCharts, dates, "chart_dates.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CanvasSavedCharts, pie_labels_gradients, "pie_labels.xlsx")->Unit(benchmark::kMillisecond);

// A line chart of 100,000 points, each with its automatic marker (0), a
// scatter of as many (1) and the line without markers (2), painted at
// 480 x 288 through the Qt surface.
void BM_CanvasChartMarkers100k(benchmark::State& AState) {
  bench::EnsureWidgetApplication();
  const bool scatter = AState.range(0) == 1;
  TSheetChartSeries series;
  series.Title = u"Points";
  if (AState.range(0) == 2) series.Style.Marker = cmsNone;
  for (int i = 0; i < 100000; ++i) {
    series.Values.push_back(50 + 40 * std::sin(i * 0.001) + (i % 7));
    if (scatter) series.XValues.push_back(i * 0.01);
  }
  TSheetDrawing drawing;
  drawing.Kind = sdkChart;
  drawing.ChartType = scatter ? sctScatter : sctLine;
  drawing.ScatterStyle = cssMarker;
  drawing.SetSeries({series});
  QImage image(480, 288, QImage::Format_ARGB32_Premultiplied);
  const TGridRect rect = TGridRect::Create(0, 0, 480, 288);
  for (auto _ : AState) {
    image.fill(Qt::white);
    QPainter painter(&image);
    {
      TVclGridCanvas canvas(&painter, 96, true, 0, 0);
      PaintSheetDrawing(canvas, drawing, rect, 96);
    }
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_CanvasChartMarkers100k)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
