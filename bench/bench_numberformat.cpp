// Number formatting: every visible cell on every paint and every exported
// cell goes through FormatNumber, so a code is compiled once and cached.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Corvanite.NumberFormat.h"

using namespace corvanite;

namespace {

constexpr int kValuesPerIteration = 1000000;

std::vector<double> BenchValues() {
  std::vector<double> values;
  values.reserve(1024);
  double v = 0.37;
  for (int i = 0; i < 1024; ++i) {
    values.push_back((i % 3 == 0 ? -v : v) + 40000);
    v = v * 1.7 + 0.013;
    if (v > 1e6) v = 0.37;
  }
  return values;
}

// 1,000,000 values per iteration under one code.
void FormatMillion(benchmark::State& AState, const char16_t* ACode) {
  const std::vector<double> values = BenchValues();
  const std::u16string code = ACode;
  for (auto _ : AState) {
    for (int i = 0; i < kValuesPerIteration; ++i) {
      std::u16string text = FormatNumber(values[static_cast<size_t>(i) & 1023], code);
      benchmark::DoNotOptimize(text);
    }
  }
  AState.SetItemsProcessed(AState.iterations() * kValuesPerIteration);
}

}  // namespace

BENCHMARK_CAPTURE(FormatMillion, General, u"General")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FormatMillion, Fixed2, u"#,##0.00")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FormatMillion, Accounting, u"_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"?\?_);_(@_)")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FormatMillion, Percent, u"0.0%")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FormatMillion, Date, u"m/d/yyyy")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FormatMillion, DateTime, u"yyyy-mm-dd hh:mm:ss")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FormatMillion, Fraction, u"# ?\?/?\?")->Unit(benchmark::kMillisecond);

// The handful of codes of a typical sheet, interleaved.
static void BM_FormatMixedCodes(benchmark::State& AState) {
  const std::vector<double> values = BenchValues();
  const std::u16string codes[] = {u"General", u"#,##0.00", u"0%", u"m/d/yyyy", u"[Red]0.00;(0.00)",
                                  BuiltInExcelNumberFormat(44)};
  for (auto _ : AState) {
    for (int i = 0; i < kValuesPerIteration; ++i) {
      std::u16string text = FormatNumber(values[static_cast<size_t>(i) & 1023], codes[i % 6]);
      benchmark::DoNotOptimize(text);
    }
  }
  AState.SetItemsProcessed(AState.iterations() * kValuesPerIteration);
}
BENCHMARK(BM_FormatMixedCodes)->Unit(benchmark::kMillisecond);
