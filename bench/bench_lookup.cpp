// Lookups: 100,000 exact VLOOKUPs into one 100,000-row table, evaluated as
// formula cells within one recalculation pass (the key column indexed
// once), and a few without a pass for the cost of one full scan.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Builtins.Lookup.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

constexpr int32_t kRows = 100000;

// A: keys 1..n, B: a value per key, C: VLOOKUPs of keys in a scattered order.
std::unique_ptr<TWorkbook> MakeLookupBook() {
  auto book = std::make_unique<TWorkbook>();
  TWorksheet* sheet = book->GetSheet(0);
  TCell cell;
  for (int32_t r = 1; r <= kRows; ++r) {
    cell.Value = TCellValue::FromNumber(r);
    sheet->SetCell(TCellAddress::Create(1, r), cell);
    cell.Value = TCellValue::FromNumber(r * 3.0);
    sheet->SetCell(TCellAddress::Create(2, r), cell);
    const int64_t key = static_cast<int64_t>(r) * 7919 % kRows + 1;
    std::u16string formula = u"=VLOOKUP(";
    formula += IntToText(key);
    formula += u",$A$1:$B$100000,2,FALSE)";
    cell.Value = TCellValue::FromFormula(formula);
    sheet->SetCell(TCellAddress::Create(3, r), cell);
  }
  return book;
}

}  // namespace

static void BM_VLookupExact100kInto100kRows(benchmark::State& state) {
  const std::unique_ptr<TWorkbook> book = MakeLookupBook();
  TFormulaEvaluator evaluator(book.get());
  for (auto _ : state) {
    const TLookupPassScope pass;
    for (int32_t r = 1; r <= kRows; ++r) benchmark::DoNotOptimize(evaluator.EvaluateCell(0, 3, r));
  }
  const TCellValue check = evaluator.EvaluateCell(0, 3, 1);
  if (check.Kind != cvkNumber || check.Number != 7920 * 3.0) state.SkipWithError("wrong lookup result");
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_VLookupExact100kInto100kRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// Outside a pass each lookup scans the key column up to its match.
static void BM_VLookupExactWithoutPass(benchmark::State& state) {
  const std::unique_ptr<TWorkbook> book = MakeLookupBook();
  TFormulaEvaluator evaluator(book.get());
  constexpr int32_t kLookups = 100;
  for (auto _ : state) {
    for (int32_t r = 1; r <= kLookups; ++r) benchmark::DoNotOptimize(evaluator.EvaluateCell(0, 3, r));
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_VLookupExactWithoutPass)->Unit(benchmark::kMillisecond)->Iterations(3);
