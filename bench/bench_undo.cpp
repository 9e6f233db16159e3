// Undo history of row and column changes on a 1,000,000-cell sheet: the
// memory each step keeps and the time of a step, its undo and its redo.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Corvanite.Base.Text.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

// 100,000 rows of 10 cells; the tenth cell of each row is a formula reading
// two cells of its row, so every insertion above rewrites 100,000 formulas.
void FillSheet(TWorksheet& ASheet) {
  TCell number;
  number.Value = TCellValue::FromNumber(0);
  TCell formula;
  for (int32_t r = 1; r <= 100000; ++r) {
    for (int32_t c = 1; c <= 10; ++c) {
      if (c == 10) {
        const std::u16string row = IntToText(r);
        formula.Value = TCellValue::FromFormula(u"=A" + row + u"*2+I" + row);
        ASheet.SetCell({c, r}, formula);
      } else {
        number.Value.Number = r + c * 0.5;
        ASheet.SetCell({c, r}, number);
      }
    }
  }
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// 100 steps into a history of depth 100; the counter is the heap each step keeps.
void BM_UndoHistoryRowStep(benchmark::State& AState) {
  const bool isDelete = AState.range(0) != 0;
  TWorkbook book;
  FillSheet(*book.GetSheet(0));
  book.UndoManager().SetMaxLevels(100);
  const size_t before = HeapInUse();
  for (auto _ : AState)
    book.UndoManager().ExecuteCommand(std::make_shared<TRowColShiftCommand>(&book, 0, true, isDelete, 5, 1));
  const size_t after = HeapInUse();
  AState.counters["cells"] = static_cast<double>(book.GetSheet(0)->Cells().Count());
  AState.counters["kept_bytes_per_step"] =
      static_cast<double>(after > before ? after - before : 0) / static_cast<double>(AState.iterations());
}
BENCHMARK(BM_UndoHistoryRowStep)->Arg(0)->Arg(1)->ArgNames({"delete"})->Iterations(100)->Unit(benchmark::kMillisecond);

// One insertion undone and redone again.
void BM_UndoRedoInsertRow(benchmark::State& AState) {
  TWorkbook book;
  FillSheet(*book.GetSheet(0));
  book.UndoManager().ExecuteCommand(std::make_shared<TRowColShiftCommand>(&book, 0, true, false, 5, 1));
  for (auto _ : AState) {
    book.UndoManager().Undo();
    book.UndoManager().Redo();
  }
}
BENCHMARK(BM_UndoRedoInsertRow)->Unit(benchmark::kMillisecond);

// The forward change alone, for comparison with a step.
void BM_InsertRowWithoutHistory(benchmark::State& AState) {
  TWorkbook book;
  FillSheet(*book.GetSheet(0));
  for (auto _ : AState) book.InsertRows(0, 5, 1);
}
BENCHMARK(BM_InsertRowWithoutHistory)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
