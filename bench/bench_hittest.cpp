// Hit testing on every pointer move: a sheet with 100,000 custom row heights,
// 2 frozen rows and 1 frozen column and 1,000 drawings (pictures and charts,
// 40 of them around the visible rows), tested over a 24 x 16 grid of points
// of a 1920 x 1080 view. BM_HitTest keeps the drawings' paint order from one
// test to the next, as between two paints; BM_HitTestOrderRebuilt changes a
// z-order before every test, so each one rebuilds the order and the
// drawings' rectangles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Corvanite.Drawing.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

TWorkbook& HitBook() {
  static TWorkbook* book = [] {
    auto* b = new TWorkbook();
    TWorksheet& s = *b->GetSheet(0);
    for (int32_t i = 0; i < 100000; ++i) s.Sizing().SetRowHeightPt(i * 10 + 3, 18 + i % 12);
    s.SetFrozenRows(2);
    s.SetFrozenCols(1);
    for (int32_t i = 0; i < 1000; ++i) {
      auto d = std::make_unique<TSheetDrawing>();
      d->Kind = i % 3 == 0 ? sdkChart : sdkPicture;
      d->ChartType = sctColumn;
      d->Title = u"Chart";
      d->ZOrder = (i * 7) % 13;
      // 40 drawings near the top of the sheet, the rest spread far below.
      const int32_t row = i < 40 ? 3 + (i % 10) * 4 : 100 + i * 97;
      const int32_t col = 2 + (i % 8) * 3;
      d->Anchor = TDrawingAnchor::Empty();
      d->Anchor.FromCol = col;
      d->Anchor.FromRow = row;
      d->Anchor.ToCol = col + 4;
      d->Anchor.ToRow = row + 6;
      s.Drawings().Add(std::move(d));
    }
    return b;
  }();
  return *book;
}

std::vector<std::pair<float, float>> Points() {
  std::vector<std::pair<float, float>> points;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 24; ++x) points.emplace_back(10.0f + x * 79.5f, 5.0f + y * 67.0f);
  return points;
}

void RunHitTests(benchmark::State& state, bool ARebuildOrder) {
  TGridController grid(&HitBook());
  grid.SetClientSize(1920, 1080);
  grid.SyncToActiveSheet();
  grid.SetSelectedDrawingIndex(5);
  const std::vector<std::pair<float, float>> points = Points();
  TSheetDrawing& first = *HitBook().GetSheet(0)->Drawings().GetItem(0);
  size_t i = 0;
  int32_t z = 0;
  for (auto _ : state) {
    if (ARebuildOrder) first.ZOrder = ++z & 7;
    const auto& [x, y] = points[i++ % points.size()];
    benchmark::DoNotOptimize(grid.HitTest(x, y));
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

static void BM_HitTest(benchmark::State& state) { RunHitTests(state, false); }
BENCHMARK(BM_HitTest);

static void BM_HitTestOrderRebuilt(benchmark::State& state) { RunHitTests(state, true); }
BENCHMARK(BM_HitTestOrderRebuilt);
