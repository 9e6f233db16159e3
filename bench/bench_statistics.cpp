// Descriptive statistics and correlation over a 1,000,000-cell column: the
// cells are read through the range view as doubles, MEDIAN and PERCENTILE
// select instead of sorting, MODE counts in a hash table.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

constexpr int32_t kRows = 1000000;

// Column A random numbers with repeats (so MODE has a mode), column B a
// noisy line over A.
const TWorkbook& Book() {
  static const std::unique_ptr<TWorkbook> book = [] {
    auto made = std::make_unique<TWorkbook>();
    TWorksheet* sheet = made->GetSheet(0);
    std::mt19937_64 random(42);
    std::uniform_int_distribution<int> draw(0, 200000);
    TCell cell;
    for (int32_t r = 1; r <= kRows; ++r) {
      const double x = draw(random) / 8.0;
      cell.Value = TCellValue::FromNumber(x);
      sheet->SetCell(TCellAddress::Create(1, r), cell);
      cell.Value = TCellValue::FromNumber(3 * x + draw(random) % 100);
      sheet->SetCell(TCellAddress::Create(2, r), cell);
    }
    return made;
  }();
  return *book;
}

void RunFormula(benchmark::State& AState, const char16_t* AFormula) {
  TFormulaEvaluator evaluator(const_cast<TWorkbook*>(&Book()));
  for (auto _ : AState) benchmark::DoNotOptimize(evaluator.Evaluate(AFormula, 0));
  AState.SetItemsProcessed(AState.iterations() * kRows);
}

}  // namespace

static void BM_StdevOf1MCells(benchmark::State& state) { RunFormula(state, u"=STDEV(A1:A1000000)"); }
BENCHMARK(BM_StdevOf1MCells)->Unit(benchmark::kMillisecond);

static void BM_MedianOf1MCells(benchmark::State& state) { RunFormula(state, u"=MEDIAN(A1:A1000000)"); }
BENCHMARK(BM_MedianOf1MCells)->Unit(benchmark::kMillisecond);

static void BM_PercentileOf1MCells(benchmark::State& state) {
  RunFormula(state, u"=PERCENTILE(A1:A1000000,0.3)");
}
BENCHMARK(BM_PercentileOf1MCells)->Unit(benchmark::kMillisecond);

static void BM_ModeOf1MCells(benchmark::State& state) { RunFormula(state, u"=MODE(A1:A1000000)"); }
BENCHMARK(BM_ModeOf1MCells)->Unit(benchmark::kMillisecond);

static void BM_CorrelOf1MPairs(benchmark::State& state) {
  RunFormula(state, u"=CORREL(A1:A1000000,B1:B1000000)");
}
BENCHMARK(BM_CorrelOf1MPairs)->Unit(benchmark::kMillisecond);

static void BM_StdevOfWholeColumn(benchmark::State& state) { RunFormula(state, u"=STDEV(A:A)"); }
BENCHMARK(BM_StdevOfWholeColumn)->Unit(benchmark::kMillisecond);
