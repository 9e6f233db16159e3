// One screen (1920 x 1080) of a 1,000,000-cell sheet painted by the sheet
// renderer: mixed and conditional formats, 2,000 merges, frozen panes,
// spilled and wrapped texts; through the recording surface and through the
// Qt surface into an image (QT_QPA_PLATFORM=offscreen).
#include <benchmark/benchmark.h>

#include <memory>

#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.SheetRenderer.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.VclCanvas.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "RecordingCanvas.h"

// Qt last: its keyword macros would clash with the core's headers.
#include <QApplication>
#include <QImage>
#include <QPainter>

namespace {

using namespace corvanite;

// A widget application, since the grid view's benchmark in the same program makes widgets.
void EnsureRenderApplication() {
  static QGuiApplication* const application = []() -> QGuiApplication* {
    if (QGuiApplication::instance() != nullptr) return nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "corvanite-bench-render";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: destroyed among the exit handlers, it
    // would free its fonts after Qt's per-thread font data is gone.
    return new QApplication(argc, argv);
  }();
  (void)application;
}

struct TRenderScene {
  TWorkbook Book;
  TGridController Grid{&Book};

  TRenderScene() {
    TWorksheet& sheet = *Book.GetSheet(0);
    for (int32_t r = 1; r <= 10000; ++r)
      for (int32_t c = 1; c <= 100; ++c) {
        TCell cell;
        const int32_t k = (r * 31 + c * 7) % 97;
        if (k < 60) {
          cell.Value = TCellValue::FromNumber(r * 0.5 + c);
        } else if (k < 70) {
          // A text that spills over the empty neighbour to its right.
          cell.Value = TCellValue::FromText(u"a longer text that spills");
          if (c % 2 == 0) continue;
        } else if (k < 75) {
          cell.Value = TCellValue::FromText(u"wrapped text over lines");
          cell.FormatOverride = TCellFormat::Default();
          cell.FormatOverride.Alignment.WrapText = true;
          cell.HasFormatOverride = true;
        } else if (k < 85) {
          continue;  // empty
        } else {
          cell.Value = TCellValue::FromText(u"word");
          cell.FormatOverride = TCellFormat::Default();
          cell.FormatOverride.Font.Bold = k % 2 == 0;
          cell.FormatOverride.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFFF2CC));
          cell.FormatOverride.Border.Bottom = TBorderSide{blsThin, TColorRef::FromARGB(0xFF000000)};
          cell.HasFormatOverride = true;
        }
        sheet.SetCell(TCellAddress{c, r}, cell);
      }
    for (int32_t i = 0; i < 2000; ++i) {
      const int32_t row = 3 + (i / 20) * 97 % 9990, col = 2 + (i % 20) * 5;
      sheet.Merges().Add(TMergedRange::Create(col, row, col + 1, row + 1));
    }
    for (int32_t i = 0; i < 40; ++i) {
      TConditionalFormatRule rule;
      rule.Ranges = {TCellRange{1 + i % 20, 1, 1 + i % 20, 10000}};
      rule.Operator_ = cfoGreaterThan;
      rule.Formula1 = u"2500";
      rule.HasBold = true;
      rule.Bold = true;
      sheet.ConditionalFormats().AddRule(rule);
    }
    sheet.SetFrozenRows(2);
    sheet.SetFrozenCols(1);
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
  EnsureRenderApplication();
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
