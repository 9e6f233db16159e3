// The grid engine on a large sheet: 1,000,000 cells (column A in blocks of
// 1,000 with 10-row gaps), 100,000 custom row heights, 2,000 merges, 2 frozen
// rows and 1 frozen column, seen through a 1920 x 1080 viewport.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Corvanite.Cell.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Layout.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

constexpr int32_t kBlock = 1000;
constexpr int32_t kGap = 10;

TWorkbook& LargeBook() {
  static TWorkbook* book = [] {
    auto* b = new TWorkbook();
    TWorksheet& s = *b->GetSheet(0);
    TCell cell;
    int32_t written = 0;
    for (int32_t start = 1; written < 1000000; start += kBlock + kGap)
      for (int32_t r = start; r < start + kBlock && written < 1000000; ++r, ++written) {
        cell.Value = TCellValue::FromNumber(r);
        s.SetCell(TCellAddress{1, r}, cell);
      }
    for (int32_t i = 0; i < 100000; ++i) s.Sizing().SetRowHeightPt(i * 10 + 3, 18 + i % 12);
    for (int32_t i = 0; i < 2000; ++i) {
      const int32_t row = 5 + i * 500;
      const int32_t col = 3 + (i % 20) * 3;
      s.MergeRange(TCellRange{col, row, col + 1, row + 2});
    }
    s.SetFrozenRows(2);
    s.SetFrozenCols(1);
    return b;
  }();
  return *book;
}

std::unique_ptr<TGridController> MakeGrid() {
  auto grid = std::make_unique<TGridController>(&LargeBook());
  grid->SetClientSize(1920, 1080);
  grid->SyncToActiveSheet();
  return grid;
}

}  // namespace

// One screen's paint list, scrolled to the middle of the sheet.
static void BM_GridPaintListScreen(benchmark::State& state) {
  auto grid = MakeGrid();
  grid->EnsureCellVisible(20, 500000);
  const TWorksheet* sheet = grid->ActiveSheet();
  std::vector<TCellPaintInfo> list;
  for (auto _ : state) {
    TGridLayoutEngine::BuildPaintList(sheet, grid->Viewport(), grid->GetVisibleRange(), list);
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["cells"] = static_cast<double>(list.size());
}
BENCHMARK(BM_GridPaintListScreen)->Unit(benchmark::kMicrosecond);

// ColAtX and RowAtY for one pointer position.
static void BM_GridHitQuery(benchmark::State& state) {
  auto grid = MakeGrid();
  grid->EnsureCellVisible(30, 700000);
  const TWorksheet* sheet = grid->ActiveSheet();
  const TGridViewport& vp = grid->Viewport();
  float x = 0;
  float y = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vp.ColAtX(x, sheet));
    benchmark::DoNotOptimize(vp.RowAtY(y, sheet));
    x = x >= 1900 ? 3 : x + 37;
    y = y >= 1060 ? 5 : y + 23;
  }
}
BENCHMARK(BM_GridHitQuery);

// A scroll step (alternately a wheel step and a page step) with its visible
// range and paint list; 1,000 steps per iteration.
static void BM_GridScrollSteps(benchmark::State& state) {
  auto grid = MakeGrid();
  const TWorksheet* sheet = grid->ActiveSheet();
  std::vector<TCellPaintInfo> list;
  for (auto _ : state) {
    grid->Viewport().SetScrollY(0);
    for (int32_t i = 0; i < 1000; ++i) {
      if (i % 2 == 0)
        grid->ScrollBy(0, 60);
      else
        grid->ScrollViewportByPage(40, 0);
      TGridLayoutEngine::BuildPaintList(sheet, grid->Viewport(), grid->GetVisibleRange(), list);
      benchmark::DoNotOptimize(list.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_GridScrollSteps)->Unit(benchmark::kMillisecond);

// Ctrl+Down from A1 to the end of the sheet through the 1,000 blocks (2,000 moves).
static void BM_GridCtrlDownThroughColumn(benchmark::State& state) {
  auto grid = MakeGrid();
  int32_t moves = 0;
  for (auto _ : state) {
    grid->SelectMergedCell(1, 1);
    moves = 0;
    while (grid->Selection().ActiveRow() < kMaxRows) {
      grid->MoveActiveToDataEdge(0, 1, false);
      ++moves;
    }
  }
  state.SetItemsProcessed(state.iterations() * moves);
  state.counters["moves"] = moves;
}
BENCHMARK(BM_GridCtrlDownThroughColumn)->Unit(benchmark::kMillisecond);

// The first Ctrl+Down of a fresh view reads the column once.
static void BM_GridCtrlDownFirstMove(benchmark::State& state) {
  for (auto _ : state) {
    auto grid = MakeGrid();
    grid->MoveActiveToDataEdge(0, 1, false);
    benchmark::DoNotOptimize(grid->Selection().ActiveRow());
  }
}
BENCHMARK(BM_GridCtrlDownFirstMove)->Unit(benchmark::kMillisecond);
