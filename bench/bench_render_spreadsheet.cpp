// The spreadsheet control: Enter in a cell of a sheet of 1,000,000 cells, of
// which 10,000 are formulas (commit, recalculation, events, repaint).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>

#include <memory>
#include <string>

#include "BenchRenderScene.h"
#include "Corvanite.GridView.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {
namespace {

std::u16string Ascii(const std::string& AText) { return std::u16string(AText.begin(), AText.end()); }

// 10,000 rows by 100 columns: numbers in A:CU, and in CV a formula over its row's A and B.
void FillEnterBenchSheet(TWorksheet& ASheet) {
  for (int32_t r = 1; r <= 10000; ++r) {
    for (int32_t c = 1; c <= 99; ++c) {
      TCell cell;
      cell.Value = TCellValue::FromNumber(r * 0.5 + c);
      ASheet.SetCell(TCellAddress{c, r}, cell);
    }
    TCell formula;
    formula.Value = TCellValue::FromFormula(Ascii("=A" + std::to_string(r) + "*2+B" + std::to_string(r)));
    ASheet.SetCell(TCellAddress{100, r}, formula);
  }
}

void BM_SpreadsheetEnterOnAMillionCells(benchmark::State& AState) {
  bench::EnsureWidgetApplication();
  auto control = std::make_unique<TCorvanite>();
  control->SetPixelsPerInchOverride(96);
  control->resize(1920, 1080);
  control->show();
  // Filled without the view's change handler (it would fit a row a cell), then bound again.
  control->ActiveSheet()->OnChange = nullptr;
  FillEnterBenchSheet(*control->ActiveSheet());
  control->GridView()->BindSheetChangeHandlers();
  control->Recalculate();
  QApplication::processEvents();
  TCorvaniteGridView& view = *control->GridView();
  int64_t n = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    control->SelectCell(1, 5);
    view.BeginInplaceEdit(Ascii(std::to_string(n++ % 1000)), TGridEditMode::emEnter);
    QApplication::processEvents();
    AState.ResumeTiming();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(view.RichEditor(), &press);
    view.repaint();
  }
  const TCell result = control->ActiveSheet()->GetCellAt(100, 5);
  benchmark::DoNotOptimize(result.CachedValue.Number);
  control.reset();
}
BENCHMARK(BM_SpreadsheetEnterOnAMillionCells)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace corvanite
