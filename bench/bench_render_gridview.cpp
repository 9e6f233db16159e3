// The grid view scrolled by the wheel: a 1920 x 1080 view over a
// 1,000,000-cell sheet (merges, frozen panes, conditional formats), each
// wheel step followed by its repaint into the widget's backing store
// (QT_QPA_PLATFORM=offscreen). The figure is the time per step.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWheelEvent>

#include <memory>

#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.GridView.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace {

using namespace corvanite;

constexpr int kStepsPerRun = 1000;

void EnsureWidgetApplication() {
  static std::unique_ptr<QApplication> application = []() -> std::unique_ptr<QApplication> {
    if (QCoreApplication::instance() != nullptr) return nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "corvanite-bench-gridview";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
  }();
}

struct TGridViewScene {
  TWorkbook Book;
  std::unique_ptr<TCorvaniteGridView> View;

  TGridViewScene() {
    TWorksheet& sheet = *Book.GetSheet(0);
    for (int32_t r = 1; r <= 10000; ++r)
      for (int32_t c = 1; c <= 100; ++c) {
        TCell cell;
        const int32_t k = (r * 31 + c * 7) % 97;
        if (k < 60) {
          cell.Value = TCellValue::FromNumber(r * 0.5 + c);
        } else if (k < 70) {
          cell.Value = TCellValue::FromText(u"a longer text that spills");
          if (c % 2 == 0) continue;
        } else if (k < 85) {
          continue;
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
    View = std::make_unique<TCorvaniteGridView>();
    View->resize(1920, 1080);
    View->SetWorkbook(&Book);
    View->show();
    QApplication::processEvents();
  }
};

// One wheel notch down (30 pixels) and the repaint it asked for, painted at once.
void WheelStep(TCorvaniteGridView& AView, int ADelta) {
  QWheelEvent wheel(QPointF(960, 540), QPointF(960, 540), QPoint(), QPoint(0, ADelta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&AView, &wheel);
  AView.repaint(AView.GridClientRect());
}

void BM_GridViewWheelSteps(benchmark::State& AState) {
  EnsureWidgetApplication();
  static TGridViewScene scene;
  TCorvaniteGridView& view = *scene.View;
  int direction = -120;
  for (auto _ : AState) {
    // Down a thousand notches, then back up the next run, so every run scrolls.
    for (int i = 0; i < kStepsPerRun; ++i) WheelStep(view, direction);
    direction = -direction;
  }
  AState.SetItemsProcessed(AState.iterations() * kStepsPerRun);
  AState.counters["seconds_per_step"] =
      benchmark::Counter(static_cast<double>(AState.iterations() * kStepsPerRun),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GridViewWheelSteps)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
