// Automatic row heights over a large sheet, and a cell commit with its row refresh.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Corvanite.Grid.AutoRowHeight.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

// 100,000 rows by 10 columns of short texts; every tenth cell wraps a longer one.
TWorkbook& RowHeightBook() {
  static std::unique_ptr<TWorkbook> book = [] {
    auto b = std::make_unique<TWorkbook>();
    TWorksheet* sheet = b->ActiveSheet();
    TCell plain, wrapped;
    wrapped.HasFormatOverride = true;
    wrapped.FormatOverride.Alignment.WrapText = true;
    for (int32_t r = 1; r <= 100000; ++r)
      for (int32_t c = 1; c <= 10; ++c) {
        const bool wrap = (r + c) % 10 == 0;
        TCell& cell = wrap ? wrapped : plain;
        cell.Value = TCellValue::FromText(wrap ? u"A longer text that wraps onto a few lines " + std::u16string(1, u'a' + c)
                                               : u"Item " + std::u16string(1, u'a' + c));
        sheet->SetCell(TCellAddress{c, r}, cell);
      }
    return b;
  }();
  return *book;
}

void BM_RowHeightRefreshRange(benchmark::State& AState) {
  TWorkbook& book = RowHeightBook();
  TWorksheet* sheet = book.ActiveSheet();
  for (auto _ : AState) {
    TGridAutoRowHeight::RefreshRange(sheet, &book, 1, 100000, 96, true);
    benchmark::DoNotOptimize(sheet->Sizing().GetRowHeightPt(10));
  }
}
BENCHMARK(BM_RowHeightRefreshRange)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RowHeightCommitWithRowRefresh(benchmark::State& AState) {
  TWorkbook book;
  TWorksheet* sheet = book.ActiveSheet();
  for (int32_t c = 1; c <= 20; ++c) {
    TCell cell;
    cell.Value = TCellValue::FromText(u"Neighbour");
    sheet->SetCell(TCellAddress{c, 5}, cell);
  }
  TGridController grid(&book);
  grid.SetClientSize(1200, 800);
  grid.SyncToActiveSheet();
  grid.SelectMergedCell(3, 5);
  int64_t n = 0;
  for (auto _ : AState) {
    grid.StartEdit(TGridEditMode::emEnter);
    grid.CommitEdit(n++ % 2 == 0 ? u"3/14/2024" : u"Some typed text");
    benchmark::DoNotOptimize(grid.AdjustAutoRowHeightForRow(5, true));
  }
}
BENCHMARK(BM_RowHeightCommitWithRowRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
