// Chart painting on the recording surface: a column chart of 1,000
// categories and three series, clustered and percent-stacked, style build
// included (as each chart paint builds it); the layout of a hit test (no
// surface) of a 1,000-category chart with a legend; the whole paint of a
// 12-category combination chart and of a 100,000-point smooth line with markers;
// 3-D columns of 1,000 categories, a 100 by 100 surface as a contour map and
// as a mesh; the items of a slicer over a 10,000-row source, unchanged and
// after a change of the source.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Corvanite.Drawing.h"
#include "Corvanite.Grid.ChartPaint.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.SheetObjectPaint.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "RecordingCanvas.h"

namespace {

using namespace corvanite;

TSheetDrawing ThousandCategoryChart(bool APercent) {
  TSheetDrawing drawing;
  drawing.Kind = sdkChart;
  drawing.ChartType = sctColumn;
  drawing.Stacked = APercent;
  drawing.PercentStacked = APercent;
  std::vector<TSheetChartSeries> series(3);
  for (size_t s = 0; s < series.size(); ++s) {
    series[s].Values.resize(1000);
    for (size_t i = 0; i < 1000; ++i)
      series[s].Values[i] = 100 + 80 * std::sin(static_cast<double>(i * (s + 1)) * 0.01) + static_cast<double>(s) * 10;
  }
  drawing.SetSeries(series);
  return drawing;
}

void PaintOnce(benchmark::State& AState, bool APercent) {
  const TSheetDrawing drawing = ThousandCategoryChart(APercent);
  test::TRecordingCanvas canvas;
  const TGridRect plot = TGridRect::Create(0, 0, 1600, 900);
  for (auto _ : AState) {
    canvas.Calls.clear();
    BuildChartPaintStyle(&drawing, 96, CurrentChartPaintStyle());
    PaintChartByType(canvas, drawing.ChartType, drawing.Stacked, drawing.Series(), plot, drawing.GapWidth,
                     drawing.Overlap, false, 15, 20);
    benchmark::DoNotOptimize(canvas.Calls.data());
  }
  AState.counters["calls"] = static_cast<double>(canvas.Calls.size());
}

void BM_ChartClusteredColumns1000x3(benchmark::State& AState) { PaintOnce(AState, false); }
void BM_ChartPercentStackedColumns1000x3(benchmark::State& AState) { PaintOnce(AState, true); }

BENCHMARK(BM_ChartClusteredColumns1000x3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartPercentStackedColumns1000x3)->Unit(benchmark::kMillisecond);

void BM_ChartLayoutForHitTest1000(benchmark::State& AState) {
  TSheetDrawing drawing = ThousandCategoryChart(false);
  drawing.Title = u"Sales";
  drawing.ShowLegend = true;
  std::vector<TSheetChartSeries> series = drawing.Series();
  for (size_t s = 0; s < series.size(); ++s) {
    series[s].Title = u"Region " + std::u16string(1, static_cast<char16_t>(u'A' + s));
    series[s].Categories.resize(1000, u"Category");
  }
  drawing.SetSeries(series);
  const TGridRect rect = TGridRect::Create(0, 0, 800, 500);
  TChartLayout layout;
  for (auto _ : AState) {
    ComputeChartLayout(&drawing, rect, nullptr, 96, layout);
    benchmark::DoNotOptimize(HitTestChartElement(layout, 400, 250));
  }
}
BENCHMARK(BM_ChartLayoutForHitTest1000)->Unit(benchmark::kMicrosecond);

void BM_ChartCombination12(benchmark::State& AState) {
  TSheetDrawing drawing;
  drawing.Kind = sdkChart;
  drawing.ChartType = sctCombo;
  drawing.Title = u"Revenue and margin";
  std::vector<std::u16string> months;
  for (int m = 0; m < 12; ++m) months.push_back(u"Month " + std::u16string(1, static_cast<char16_t>(u'A' + m)));
  TSheetChartSubplot columns, line;
  columns.ChartType = sctColumn;
  columns.GapWidth = 150;
  line.ChartType = sctLine;
  for (int s = 0; s < 2; ++s) {
    TSheetChartSeries series;
    series.Title = s == 0 ? u"North" : u"South";
    series.Categories = months;
    for (int m = 0; m < 12; ++m) series.Values.push_back(100 + 20 * s + 7 * m);
    columns.Series.push_back(series);
  }
  TSheetChartSeries margin;
  margin.Title = u"Margin";
  margin.Categories = months;
  for (int m = 0; m < 12; ++m) margin.Values.push_back(60 + 5 * std::sin(m));
  line.Series.push_back(margin);
  drawing.SetSubplots({columns, line});
  drawing.SetSeries({columns.Series[0], columns.Series[1], margin});
  test::TRecordingCanvas canvas;
  const TGridRect rect = TGridRect::Create(0, 0, 800, 500);
  for (auto _ : AState) {
    canvas.Calls.clear();
    PaintChart(canvas, drawing, rect, 96);
    benchmark::DoNotOptimize(canvas.Calls.data());
  }
  AState.counters["calls"] = static_cast<double>(canvas.Calls.size());
}
BENCHMARK(BM_ChartCombination12)->Unit(benchmark::kMillisecond);

void BM_ChartSmoothLine100000(benchmark::State& AState) {
  TSheetDrawing drawing;
  drawing.Kind = sdkChart;
  drawing.ChartType = sctLine;
  TSheetChartSeries series;
  series.Title = u"Signal";
  series.Style.Smooth = true;
  series.Style.Marker = cmsCircle;
  series.Values.resize(100000);
  for (size_t i = 0; i < series.Values.size(); ++i) series.Values[i] = std::sin(static_cast<double>(i) * 0.001) * 50;
  drawing.SetSeries({series});
  test::TRecordingCanvas canvas;
  const TGridRect rect = TGridRect::Create(0, 0, 1600, 900);
  for (auto _ : AState) {
    canvas.Calls.clear();
    PaintChart(canvas, drawing, rect, 96);
    benchmark::DoNotOptimize(canvas.Calls.data());
  }
  AState.counters["calls"] = static_cast<double>(canvas.Calls.size());
}
BENCHMARK(BM_ChartSmoothLine100000)->Unit(benchmark::kMillisecond);

void BM_Chart3DColumns1000x3(benchmark::State& AState) {
  const TSheetDrawing drawing = ThousandCategoryChart(false);
  test::TRecordingCanvas canvas;
  const TGridRect plot = TGridRect::Create(0, 0, 1600, 900);
  for (auto _ : AState) {
    canvas.Calls.clear();
    BuildChartPaintStyle(&drawing, 96, CurrentChartPaintStyle());
    PaintChartByType(canvas, sctColumn, false, drawing.Series(), plot, 150, 0, true, 15, 20);
    benchmark::DoNotOptimize(canvas.Calls.data());
  }
  AState.counters["calls"] = static_cast<double>(canvas.Calls.size());
}
BENCHMARK(BM_Chart3DColumns1000x3)->Unit(benchmark::kMillisecond);

void PaintSurface(benchmark::State& AState, int32_t ARotX) {
  std::vector<TSheetChartSeries> rows(100);
  for (size_t r = 0; r < rows.size(); ++r) {
    rows[r].Values.resize(100);
    for (size_t c = 0; c < 100; ++c)
      rows[r].Values[c] = std::sin(static_cast<double>(r) * 0.07) * std::cos(static_cast<double>(c) * 0.05) * 50;
  }
  test::TRecordingCanvas canvas;
  const TGridRect plot = TGridRect::Create(0, 0, 1200, 800);
  for (auto _ : AState) {
    canvas.Calls.clear();
    BuildChartPaintStyle(nullptr, 96, CurrentChartPaintStyle());
    PaintChartByType(canvas, sctSurface, false, rows, plot, 150, 0, true, ARotX, 20);
    benchmark::DoNotOptimize(canvas.Calls.data());
  }
  AState.counters["calls"] = static_cast<double>(canvas.Calls.size());
}
void BM_ChartSurfaceContour100x100(benchmark::State& AState) { PaintSurface(AState, 90); }
void BM_ChartSurfaceMesh100x100(benchmark::State& AState) { PaintSurface(AState, 15); }
BENCHMARK(BM_ChartSurfaceContour100x100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartSurfaceMesh100x100)->Unit(benchmark::kMillisecond);

// A slicer over a region column of 10,000 rows (40 distinct texts).
struct TSlicerSource {
  TWorkbook Book;
  TPivotCache* Cache = nullptr;
  TSlicerSource() {
    TWorksheet& sheet = *Book.GetSheet(0);
    TCell cell;
    cell.Value = TCellValue::FromText(u"Region");
    sheet.SetCell(TCellAddress{1, 1}, cell);
    for (int32_t r = 0; r < 10000; ++r) {
      cell.Value = TCellValue::FromText(u"Region " + std::u16string(1, static_cast<char16_t>(u'A' + r % 26)) +
                                        std::u16string(1, static_cast<char16_t>(u'a' + r % 40 / 26)));
      sheet.SetCell(TCellAddress{1, r + 2}, cell);
    }
    Cache = Book.PivotCaches().AddNew();
    Cache->SourceSheet = sheet.Name;
    Cache->SourceRange = TCellRange::Create(1, 1, 1, 10001);
  }
};

void BM_SlicerItemsUnchangedSource10000(benchmark::State& AState) {
  TSlicerSource source;
  const TSheetSlicer slicer(u"Slicer_1", skSlicer, source.Cache->Id, 0, TCellAddress{3, 2});
  for (auto _ : AState) benchmark::DoNotOptimize(SlicerUniqueItems(&source.Book, slicer));
}
BENCHMARK(BM_SlicerItemsUnchangedSource10000)->Unit(benchmark::kMicrosecond);

void BM_SlicerItemsAfterAChange10000(benchmark::State& AState) {
  TSlicerSource source;
  TWorksheet& sheet = *source.Book.GetSheet(0);
  const TSheetSlicer slicer(u"Slicer_1", skSlicer, source.Cache->Id, 0, TCellAddress{3, 2});
  TCell cell;
  int32_t n = 0;
  for (auto _ : AState) {
    cell.Value = TCellValue::FromNumber(++n);
    sheet.SetCell(TCellAddress{5, 5}, cell);  // outside the source range: the sheet still changed
    benchmark::DoNotOptimize(SlicerUniqueItems(&source.Book, slicer));
  }
}
BENCHMARK(BM_SlicerItemsAfterAChange10000)->Unit(benchmark::kMicrosecond);

}  // namespace
