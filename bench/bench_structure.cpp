// Structural edits: a row inserted at the top of a 1,000,000-cell sheet that
// holds 100,000 formulas, with the workbook rewriting every formula.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Corvanite.Base.Text.h"
#include "Corvanite.CellStore.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

// ARows x ACols cells; every tenth cell is a formula reading two cells of its row.
void FillSheet(TWorksheet& ASheet, int32_t ARows, int32_t ACols) {
  TCell number;
  number.Value = TCellValue::FromNumber(0);
  TCell formula;
  for (int32_t r = 1; r <= ARows; ++r) {
    for (int32_t c = 1; c <= ACols; ++c) {
      if (c % 10 == 0) {
        const std::u16string row = IntToText(r);
        formula.Value = TCellValue::FromFormula(u"=A" + row + u"*2+" + ColToLetters(c - 1) + row);
        formula.SetCachedResult(TCellValue::FromNumber(r));
        ASheet.SetCell({c, r}, formula);
      } else {
        number.Value.Number = r + c * 0.5;
        ASheet.SetCell({c, r}, number);
      }
    }
  }
}

// A second sheet of 100,000 formulas that never name the changed sheet.
void FillOtherSheet(TWorksheet& ASheet) {
  TCell formula;
  for (int32_t r = 1; r <= 10000; ++r)
    for (int32_t c = 1; c <= 10; ++c) {
      formula.Value = TCellValue::FromFormula(u"=SUM(Z" + IntToText(r) + u":Z" + IntToText(r + 5) + u")");
      formula.SetCachedResult(TCellValue::FromNumber(1));
      ASheet.SetCell({c, r}, formula);
    }
}

void InsertRowAtTop(benchmark::State& AState, int32_t ARows, int32_t ACols, bool AOtherSheet) {
  TWorkbook book;
  FillSheet(*book.GetSheet(0), ARows, ACols);
  if (AOtherSheet) FillOtherSheet(*book.AddSheet(u"Other"));
  for (auto _ : AState) {
    book.InsertRows(0, 1, 1);
    benchmark::DoNotOptimize(book.GetSheet(0)->Cells().Count());
  }
  AState.counters["cells"] = static_cast<double>(book.GetSheet(0)->Cells().Count());
}

// 1,000 rows of 1,000 cells.
void BM_InsertRowAtTopWide(benchmark::State& AState) { InsertRowAtTop(AState, 1000, 1000, false); }
// 100,000 rows of 10 cells: every row is re-keyed.
void BM_InsertRowAtTopTall(benchmark::State& AState) { InsertRowAtTop(AState, 100000, 10, false); }
// As tall, with another sheet of 100,000 formulas the prefilter skips.
void BM_InsertRowAtTopTallWithOtherSheet(benchmark::State& AState) { InsertRowAtTop(AState, 100000, 10, true); }

// The sheet alone: cells and sub-objects, no formula rewriting.
void BM_SheetInsertRowAtTopTall(benchmark::State& AState) {
  TWorksheet sheet(u"Data");
  FillSheet(sheet, 100000, 10);
  for (auto _ : AState) {
    sheet.InsertRows(1, 1);
    benchmark::DoNotOptimize(sheet.Cells().Count());
  }
}

// A move of a block of rows from the bottom to the top.
void BM_MoveRowsToTopTall(benchmark::State& AState) {
  TWorkbook book;
  FillSheet(*book.GetSheet(0), 100000, 10);
  for (auto _ : AState) {
    book.MoveRows(0, 99001, 1000, 1);
    benchmark::DoNotOptimize(book.GetSheet(0)->Cells().Count());
  }
}

// Forgetting every result of 1,000,000 cells, 100,000 of them formulas with a result.
void BM_ClearCachedResults(benchmark::State& AState) {
  TCellStore store;
  TCell number;
  number.Value = TCellValue::FromNumber(1);
  TCell formula;
  formula.Value = TCellValue::FromFormula(u"=A1");
  for (int32_t r = 1; r <= 100000; ++r)
    for (int32_t c = 1; c <= 10; ++c) store.Put(c, r, c == 10 ? formula : number);
  for (auto _ : AState) {
    AState.PauseTiming();
    for (int32_t r = 1; r <= 100000; ++r) {
      formula.SetCachedResult(TCellValue::FromNumber(r));
      store.Put(10, r, formula);
    }
    AState.ResumeTiming();
    store.ClearCachedResults();
  }
}

}  // namespace

BENCHMARK(BM_ClearCachedResults)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertRowAtTopWide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertRowAtTopTall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertRowAtTopTallWithOtherSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetInsertRowAtTopTall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveRowsToTopTall)->Unit(benchmark::kMillisecond);
