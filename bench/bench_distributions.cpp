// 100 AVERAGEIFS with two criteria over 100,000 rows (criteria parsed once
// per call, ranges read through the view; SUMIFS beside it as the peer), and
// a cumulative binomial of 10^6 trials (a closed incomplete beta, no sum).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

constexpr int32_t kRows = 100000;

// A: values, B: a category text of 10, C: a whole number 0..99.
const TWorkbook& Book() {
  static const std::unique_ptr<TWorkbook> book = [] {
    auto made = std::make_unique<TWorkbook>();
    TWorksheet* sheet = made->GetSheet(0);
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> draw(0, 99);
    TCell cell;
    for (int32_t r = 1; r <= kRows; ++r) {
      cell.Value = TCellValue::FromNumber(draw(random) * 1.5);
      sheet->SetCell(TCellAddress::Create(1, r), cell);
      cell.Value = TCellValue::FromText(u"cat" + std::u16string(1, static_cast<char16_t>(u'0' + draw(random) % 10)));
      sheet->SetCell(TCellAddress::Create(2, r), cell);
      cell.Value = TCellValue::FromNumber(draw(random));
      sheet->SetCell(TCellAddress::Create(3, r), cell);
    }
    return made;
  }();
  return *book;
}

void RunHundred(benchmark::State& AState, const char16_t* AFormula) {
  TFormulaEvaluator evaluator(const_cast<TWorkbook*>(&Book()));
  for (auto _ : AState)
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(evaluator.Evaluate(AFormula, 0));
  AState.SetItemsProcessed(AState.iterations() * 100 * kRows);
}

}  // namespace

static void BM_HundredAverageIfsTwoCriteria100kRows(benchmark::State& state) {
  RunHundred(state, u"=AVERAGEIFS(A1:A100000,B1:B100000,\"cat3\",C1:C100000,\">50\")");
}
BENCHMARK(BM_HundredAverageIfsTwoCriteria100kRows)->Unit(benchmark::kMillisecond);

static void BM_HundredSumIfsTwoCriteria100kRowsPeer(benchmark::State& state) {
  RunHundred(state, u"=SUMIFS(A1:A100000,B1:B100000,\"cat3\",C1:C100000,\">50\")");
}
BENCHMARK(BM_HundredSumIfsTwoCriteria100kRowsPeer)->Unit(benchmark::kMillisecond);

static void BM_CumulativeBinomialMillionTrials(benchmark::State& state) {
  TFormulaEvaluator evaluator(const_cast<TWorkbook*>(&Book()));
  for (auto _ : state) benchmark::DoNotOptimize(evaluator.Evaluate(u"=BINOM.DIST(499500,1000000,0.5,TRUE)", 0));
}
BENCHMARK(BM_CumulativeBinomialMillionTrials)->Unit(benchmark::kMicrosecond);
