// Address parsing and formatting: the key text of every cell table.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Corvanite.Types.h"

using namespace corvanite;

static void BM_AddressToKey(benchmark::State& state) {
  int32_t col = 1;
  int32_t row = 1;
  for (auto _ : state) {
    std::u16string key = TCellAddress{col, row}.ToKey();
    benchmark::DoNotOptimize(key);
    col = col % kMaxCols + 1;
    row = row % kMaxRows + 7;
  }
}
BENCHMARK(BM_AddressToKey);

static void BM_AddressFromA1(benchmark::State& state) {
  std::vector<std::u16string> keys;
  for (int32_t i = 0; i < 1024; ++i) keys.push_back(TCellAddress{i * 16 + 1, i * 1000 + 1}.ToKey());
  size_t i = 0;
  for (auto _ : state) {
    TCellAddress a = TCellAddress::FromA1(keys[i++ & 1023]);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_AddressFromA1);

static void BM_RangeFromA1(benchmark::State& state) {
  const std::u16string text = u"$B$12:AA1048576";
  for (auto _ : state) {
    TCellRange r = TCellRange::FromA1(text);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RangeFromA1);

static void BM_NumberDisplayString(benchmark::State& state) {
  double v = 0.1;
  for (auto _ : state) {
    std::u16string s = TCellValue::FromNumber(v).ToDisplayString();
    benchmark::DoNotOptimize(s);
    v = v * 1.37 + 0.001;
    if (v > 1e20) v = 0.1;
  }
}
BENCHMARK(BM_NumberDisplayString);
