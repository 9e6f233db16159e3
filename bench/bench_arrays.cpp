// SORT of 100,000 rows (distinct keys; 10 repeated keys) and UNIQUE of
// 100,000 rows, each one formula evaluated to its whole array.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Formula.Parser.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

constexpr int32_t kRows = 100000;

void Put(TWorksheet* ASheet, int32_t ACol, int32_t ARow, TCellValue AValue) {
  TCell cell;
  cell.Value = std::move(AValue);
  ASheet->SetCell(TCellAddress::Create(ACol, ARow), cell);
}

// A: keys (distinct, or AKeys repeated ones) in a scattered order; B: row numbers.
std::unique_ptr<TWorkbook> MakeBook(int64_t AKeys) {
  auto book = std::make_unique<TWorkbook>();
  TWorksheet* sheet = book->GetSheet(0);
  for (int32_t r = 1; r <= kRows; ++r) {
    Put(sheet, 1, r, TCellValue::FromNumber(static_cast<double>(static_cast<int64_t>(r) * 7919 % kRows % AKeys)));
    Put(sheet, 2, r, TCellValue::FromNumber(r));
  }
  return book;
}

void RunArray(benchmark::State& AState, int64_t AKeys, const char16_t* AFormula) {
  auto book = MakeBook(AKeys);
  TFormulaEvaluator eval(book.get());
  const TAstNodePtr ast = TFormulaParser::Parse(AFormula);
  for (auto _ : AState) {
    const TFormulaArg result = eval.EvalArg(ast.get(), 0);
    benchmark::DoNotOptimize(result.RowCount);
  }
}

void BM_SortDistinctKeys(benchmark::State& AState) { RunArray(AState, kRows, u"=SORT(A1:B100000)"); }
void BM_SortTenKeys(benchmark::State& AState) { RunArray(AState, 10, u"=SORT(A1:B100000)"); }
void BM_Unique(benchmark::State& AState) { RunArray(AState, 1000, u"=UNIQUE(A1:A100000)"); }

BENCHMARK(BM_SortDistinctKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortTenKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unique)->Unit(benchmark::kMillisecond);

}  // namespace
