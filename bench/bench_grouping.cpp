// GROUPBY of 100,000 rows (1,000 keys; distinct keys) and QUERY's
// "select A, sum(B) group by A order by A" over 100,000 rows, each one
// formula evaluated to its whole array.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Formula.Parser.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

constexpr int32_t kGroupingRows = 100000;

// A: text keys (AKeys of them) in a scattered order; B: numbers.
std::unique_ptr<TWorkbook> MakeGroupingBook(int64_t AKeys) {
  auto book = std::make_unique<TWorkbook>();
  TWorksheet* sheet = book->GetSheet(0);
  for (int32_t r = 1; r <= kGroupingRows; ++r) {
    TCell key, value;
    const int64_t k = static_cast<int64_t>(r) * 7919 % kGroupingRows % AKeys;
    std::u16string text = u"key";
    for (char c : std::to_string(k)) text += static_cast<char16_t>(c);
    key.Value = TCellValue::FromText(std::move(text));
    value.Value = TCellValue::FromNumber(r % 97);
    sheet->SetCell(TCellAddress::Create(1, r), key);
    sheet->SetCell(TCellAddress::Create(2, r), value);
  }
  return book;
}

void RunGrouping(benchmark::State& AState, int64_t AKeys, const char16_t* AFormula) {
  auto book = MakeGroupingBook(AKeys);
  TFormulaEvaluator eval(book.get());
  const TAstNodePtr ast = TFormulaParser::Parse(AFormula);
  for (auto _ : AState) {
    const TFormulaArg result = eval.EvalArg(ast.get(), 0);
    if (result.RowCount < 2) AState.SkipWithError("no groups");
    benchmark::DoNotOptimize(result.RowCount);
  }
}

void BM_GroupByThousandKeys(benchmark::State& AState) {
  RunGrouping(AState, 1000, u"=GROUPBY(A1:A100000,B1:B100000,SUM)");
}
void BM_GroupByDistinctKeys(benchmark::State& AState) {
  RunGrouping(AState, kGroupingRows, u"=GROUPBY(A1:A100000,B1:B100000,SUM)");
}
void BM_QueryGroupByOrderBy(benchmark::State& AState) {
  RunGrouping(AState, 1000, u"=QUERY(A1:B100000,\"select A, sum(B) group by A order by A\",0)");
}

BENCHMARK(BM_GroupByThousandKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupByDistinctKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryGroupByOrderBy)->Unit(benchmark::kMillisecond);

}  // namespace
