// One screen (1920 x 1080) of a 1,000,000-cell sheet painted by the sheet
// renderer: mixed and conditional formats, 2,000 merges, frozen panes,
// spilled and wrapped texts; through the recording surface and through the
// Qt surface into an image (QT_QPA_PLATFORM=offscreen).
#include <benchmark/benchmark.h>

#include <memory>

#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.SheetRenderer.h"
#include "Corvanite.VclCanvas.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "RecordingCanvas.h"
#include "BenchRenderScene.h"

// Qt last: its keyword macros would clash with the core's headers.
#include <QApplication>
#include <QImage>
#include <QPainter>

namespace {

using namespace corvanite;

struct TRenderScene {
  TWorkbook Book;
  TGridController Grid{&Book};

  TRenderScene() {
    TWorksheet& sheet = *Book.GetSheet(0);
    bench::FillRenderBenchSheet(sheet);
    Grid.SetClientSize(1920, 1080);
    Grid.SyncToActiveSheet();
    Grid.Viewport().SetScrollY(Grid.Viewport().ScrollYForTopRow(5000, &sheet));
  }
};

TRenderScene& Scene() {
  static TRenderScene scene;
  return scene;
}

void BM_RenderScreenRecording(benchmark::State& AState) {
  TRenderScene& scene = Scene();
  test::TRecordingCanvas canvas;
  for (auto _ : AState) {
    canvas.Calls.clear();
    TGridRenderer::RenderSheet(scene.Grid, &canvas, TGridRect{0, 0, 1920, 1080});
    benchmark::DoNotOptimize(canvas.Calls.data());
  }
  AState.counters["calls"] = static_cast<double>(canvas.Calls.size());
}
BENCHMARK(BM_RenderScreenRecording)->Unit(benchmark::kMillisecond);

void BM_RenderScreenQt(benchmark::State& AState) {
  bench::EnsureWidgetApplication();
  TRenderScene& scene = Scene();
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : AState) {
    QPainter painter(&image);
    TVclGridCanvas canvas(&painter, 96, false, 0, 0);
    TGridRenderer::RenderSheet(scene.Grid, &canvas, TGridRect{0, 0, 1920, 1080});
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_RenderScreenQt)->Unit(benchmark::kMillisecond);

}  // namespace
