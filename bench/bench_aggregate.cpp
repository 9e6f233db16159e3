// Conditional aggregation over a 100,000-row table: the criterion is parsed
// once per call, so a call costs about one pass over its ranges. And a
// recalculation of 1,000 sums over 99,000 rows each.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

constexpr int32_t kRows = 100000;

// Column A numbers, column B one of four region names.
std::unique_ptr<TWorkbook> MakeTable() {
  static constexpr const char16_t* kRegions[] = {u"north", u"south", u"east", u"west"};
  auto book = std::make_unique<TWorkbook>();
  TWorksheet* sheet = book->GetSheet(0);
  TCell cell;
  for (int32_t r = 1; r <= kRows; ++r) {
    cell.Value = TCellValue::FromNumber(r % 1000);
    sheet->SetCell(TCellAddress::Create(1, r), cell);
    cell.Value = TCellValue::FromText(kRegions[r % 4]);
    sheet->SetCell(TCellAddress::Create(2, r), cell);
  }
  return book;
}

void RunFormula(benchmark::State& AState, const char16_t* AFormula) {
  const std::unique_ptr<TWorkbook> book = MakeTable();
  TFormulaEvaluator evaluator(book.get());
  for (auto _ : AState) benchmark::DoNotOptimize(evaluator.Evaluate(AFormula, 0));
  AState.SetItemsProcessed(AState.iterations() * kRows);
}

}  // namespace

static void BM_SumOf100kRows(benchmark::State& state) { RunFormula(state, u"=SUM(A1:A100000)"); }
BENCHMARK(BM_SumOf100kRows)->Unit(benchmark::kMillisecond);

static void BM_CountIfNumericOver100kRows(benchmark::State& state) {
  RunFormula(state, u"=COUNTIF(A1:A100000,\"<500\")");
}
BENCHMARK(BM_CountIfNumericOver100kRows)->Unit(benchmark::kMillisecond);

static void BM_SumIfsTwoCriteriaOver100kRows(benchmark::State& state) {
  RunFormula(state, u"=SUMIFS(A1:A100000,B1:B100000,\"North\",A1:A100000,\">=500\")");
}
BENCHMARK(BM_SumIfsTwoCriteriaOver100kRows)->Unit(benchmark::kMillisecond);

static void BM_CountIfTextOver100kRows(benchmark::State& state) {
  RunFormula(state, u"=COUNTIF(B1:B100000,\"North\")");
}
BENCHMARK(BM_CountIfTextOver100kRows)->Unit(benchmark::kMillisecond);


namespace {

constexpr int32_t kSumFormulas = 1000;

// Column A numbers; D1:D1000 sum 99,000 of them each, the same rows in every
// formula or a window moving down by one row per formula.
std::unique_ptr<TWorkbook> MakeSumBook(bool AMovingWindow) {
  auto book = MakeTable();
  TWorksheet* sheet = book->GetSheet(0);
  TCell cell;
  for (int32_t r = 1; r <= kSumFormulas; ++r) {
    std::u16string formula = u"=SUM($A$1:$A$99000)";
    if (AMovingWindow) {
      formula = u"=SUM(A";
      formula += IntToText(r);
      formula += u":A";
      formula += IntToText(r + 98999);
      formula += u")";
    }
    cell.Value = TCellValue::FromFormula(formula);
    sheet->SetCell(TCellAddress::Create(4, r), cell);
  }
  return book;
}

void RunRecalc(benchmark::State& AState, bool AMovingWindow) {
  const std::unique_ptr<TWorkbook> book = MakeSumBook(AMovingWindow);
  TFormulaEvaluator evaluator(book.get());
  for (auto _ : AState) evaluator.RecalculateAll();
  const TCellValue check = evaluator.EvaluateCell(0, 4, 1);
  if (check.Kind != cvkNumber) AState.SkipWithError("no sum");
  AState.SetItemsProcessed(AState.iterations() * kSumFormulas);
}

}  // namespace

// One recalculation of 1,000 formulas summing the same 99,000 cells.
static void BM_RecalcThousandSumsOfOneRange(benchmark::State& state) { RunRecalc(state, false); }
BENCHMARK(BM_RecalcThousandSumsOfOneRange)->Unit(benchmark::kMillisecond);

// The same with every formula's range its own.
static void BM_RecalcThousandSumsOfMovingRanges(benchmark::State& state) { RunRecalc(state, true); }
BENCHMARK(BM_RecalcThousandSumsOfMovingRanges)->Unit(benchmark::kMillisecond);
