// The cell store: bulk writes, lookups, row-major enumeration and the heap
// held per cell.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

constexpr int32_t kSide = 1000;  // 1000 x 1000 = 1,000,000 cells

// Arena blocks in use plus blocks mapped on their own (large arrays).
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void FillNumbers(TWorksheet& ASheet, int32_t ACols, int32_t ARows) {
  TCell cell;
  cell.Value = TCellValue::FromNumber(0);
  for (int32_t r = 1; r <= ARows; ++r)
    for (int32_t c = 1; c <= ACols; ++c) {
      cell.Value.Number = r * 0.5 + c;
      ASheet.SetCell({c, r}, cell);
    }
}

const TWorksheet& FilledSheet() {
  static const std::unique_ptr<TWorksheet> sheet = [] {
    auto s = std::make_unique<TWorksheet>(u"Bench");
    FillNumbers(*s, kSide, kSide);
    return s;
  }();
  return *sheet;
}

std::vector<TCellAddress> RandomAddresses() {
  std::mt19937 rng(42);
  std::vector<TCellAddress> addresses(4096);
  for (auto& a : addresses)
    a = TCellAddress{1 + static_cast<int32_t>(rng() % kSide), 1 + static_cast<int32_t>(rng() % kSide)};
  return addresses;
}

}  // namespace

static void BM_SetCell1MNumbers(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto sheet = std::make_unique<TWorksheet>(u"S");
    state.ResumeTiming();
    FillNumbers(*sheet, kSide, kSide);
    state.PauseTiming();
    sheet.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_SetCell1MNumbers)->Unit(benchmark::kMillisecond);

// Through a workbook's sheet: every write fires OnChange and marks the workbook.
static void BM_SetCell1MNumbersInWorkbook(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto wb = std::make_unique<TWorkbook>();
    int64_t modified = 0;
    wb->OnModified = [&](TObject*) { ++modified; };
    state.ResumeTiming();
    FillNumbers(*wb->ActiveSheet(), kSide, kSide);
    state.PauseTiming();
    benchmark::DoNotOptimize(modified);
    wb.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_SetCell1MNumbersInWorkbook)->Unit(benchmark::kMillisecond);

static void BM_OverwriteNumbers(benchmark::State& state) {
  TWorksheet sheet(u"S");
  FillNumbers(sheet, kSide, 100);
  TCell cell;
  cell.Value = TCellValue::FromNumber(1);
  int32_t i = 0;
  for (auto _ : state) {
    sheet.SetCell({1 + i % kSide, 1 + (i / kSide) % 100}, cell);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OverwriteNumbers);

// The evaluator's pattern: read a formula cell, store it back with a new result.
static void BM_WriteFormulaResults(benchmark::State& state) {
  TWorksheet sheet(u"S");
  TCell formula;
  formula.Value = TCellValue::FromFormula(u"=SUM(A1:A10)*2");
  for (int32_t r = 1; r <= 1000; ++r) sheet.SetCell({2, r}, formula);
  int32_t i = 0;
  for (auto _ : state) {
    const TCellAddress a{2, 1 + i % 1000};
    TCell cell = sheet.GetCell(a);
    cell.SetCachedResult(TCellValue::FromNumber(i));
    sheet.SetCell(a, cell);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteFormulaResults);

static void BM_GetCellCopy(benchmark::State& state) {
  const TWorksheet& sheet = FilledSheet();
  const std::vector<TCellAddress> addresses = RandomAddresses();
  size_t i = 0;
  for (auto _ : state) {
    TCell c = sheet.GetCell(addresses[i++ & 4095]);
    benchmark::DoNotOptimize(c);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetCellCopy);

static void BM_FindCellView(benchmark::State& state) {
  const TWorksheet& sheet = FilledSheet();
  const std::vector<TCellAddress> addresses = RandomAddresses();
  size_t i = 0;
  for (auto _ : state) {
    const TCellAddress& a = addresses[i++ & 4095];
    double v = sheet.FindCell(a.Col, a.Row).Number();
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindCellView);

static void BM_IterateRowMajor1M(benchmark::State& state) {
  const TWorksheet& sheet = FilledSheet();
  for (auto _ : state) {
    double sum = 0;
    for (const auto& entry : sheet.Cells()) sum += entry.View.Number();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_IterateRowMajor1M)->Unit(benchmark::kMillisecond);

static void BM_ForEachRowMajor1M(benchmark::State& state) {
  const TWorksheet& sheet = FilledSheet();
  for (auto _ : state) {
    double sum = 0;
    sheet.Cells().ForEach([&](int32_t, int32_t, const TCellView& AView) { sum += AView.Number(); });
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ForEachRowMajor1M)->Unit(benchmark::kMillisecond);

// Heap held per cell: numbers in a dense 1000 x 1000 block (shape 0) and in a
// single 1,000,000-row column (1), 1,000,000 distinct short texts (2), and
// short formulas with a cached number (3).
static void BM_MemoryPerCell(benchmark::State& state) {
  const int64_t shape = state.range(0);
  double perCell = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    auto sheet = std::make_unique<TWorksheet>(u"S");
    if (shape == 0) {
      FillNumbers(*sheet, kSide, kSide);
    } else if (shape == 1) {
      FillNumbers(*sheet, 1, kSide * kSide);
    } else if (shape == 2) {
      TCell cell;
      for (int32_t r = 1; r <= kSide; ++r)
        for (int32_t c = 1; c <= kSide; ++c) {
          std::u16string text = IntToText(r * kSide + c);
          text.insert(text.begin(), u't');
          cell.Value = TCellValue::FromText(std::move(text));
          sheet->SetCell({c, r}, cell);
        }
    } else {
      TCell cell;
      cell.Value = TCellValue::FromFormula(u"=A1+1");
      cell.SetCachedResult(TCellValue::FromNumber(2));
      for (int32_t r = 1; r <= kSide; ++r)
        for (int32_t c = 1; c <= kSide; ++c) sheet->SetCell({c, r}, cell);
    }
    perCell = static_cast<double>(HeapInUse() - before) / (kSide * kSide);
    benchmark::DoNotOptimize(sheet);
  }
  state.counters["bytes_per_cell"] = perCell;
}
BENCHMARK(BM_MemoryPerCell)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->ArgNames({"shape"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
