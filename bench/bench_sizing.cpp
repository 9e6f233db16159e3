// Row geometry on a sheet with many custom and hidden rows: the grid asks for
// offsets and hit tests on every paint and mouse move.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Corvanite.RowColSizing.h"
#include "Corvanite.Types.h"

using namespace corvanite;

namespace {

// 100,000 custom heights and 100,000 hidden rows spread over the sheet, plus
// automatic heights between them.
TRowColSizing& BusySheet() {
  static TRowColSizing sizing = [] {
    TRowColSizing s;
    for (int32_t i = 0; i < 100000; ++i) {
      s.SetRowHeightPt(i * 10 + 1, 10 + i % 40);
      s.SetRowHidden(i * 10 + 5, true);
      s.SetAutoRowHeightPt(i * 10 + 7, 30);
    }
    return s;
  }();
  return sizing;
}

}  // namespace

static void BM_CumulativeRowHeight(benchmark::State& state) {
  const TRowColSizing& s = BusySheet();
  int32_t row = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.GetCumulativeRowHeightBefore(row, 96));
    row = row % kMaxRows + 7919;
  }
}
BENCHMARK(BM_CumulativeRowHeight);

static void BM_FindRowAtOffset(benchmark::State& state) {
  const TRowColSizing& s = BusySheet();
  const int32_t total = s.GetCumulativeRowHeightBefore(kMaxRows, 96);
  int32_t offset = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.FindRowAtOffset(offset, 96));
    offset = (offset + 104729) % total;
  }
}
BENCHMARK(BM_FindRowAtOffset);

// A resize followed by a hit test: the offsets are rebuilt once per change.
static void BM_ResizeThenFindRow(benchmark::State& state) {
  TRowColSizing& s = BusySheet();
  int32_t row = 3;
  for (auto _ : state) {
    s.SetRowHeightPt(row, 18);
    benchmark::DoNotOptimize(s.FindRowAtOffset(1000000, 96));
    row = row % 999990 + 10;
  }
}
BENCHMARK(BM_ResizeThenFindRow);

static void BM_CumulativeColWidth(benchmark::State& state) {
  TRowColSizing s;
  for (int32_t c = 1; c <= kMaxCols; c += 2) s.SetColWidthChars(c, 12);
  for (int32_t c = 2; c <= kMaxCols; c += 6) s.SetColHidden(c, true);
  int32_t col = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.GetCumulativeColWidthBefore(col, 96));
    benchmark::DoNotOptimize(s.FindColAtOffset(col * 50, 96));
    col = col % kMaxCols + 101;
  }
}
BENCHMARK(BM_CumulativeColWidth);
