// Chart painting on the recording surface: a column chart of 1,000
// categories and three series, clustered and percent-stacked, style build
// included (as each chart paint builds it).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Corvanite.Drawing.h"
#include "Corvanite.Grid.ChartPaint.h"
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

}  // namespace
