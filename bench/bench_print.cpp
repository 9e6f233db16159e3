// The print engine on a 100,000-row x 10-column sheet with 50,000 custom row
// heights, two title rows and one title column, fitted to one page wide:
// paginating it, and rendering every page on the recording surface.
#include <benchmark/benchmark.h>

#include <memory>

#include "Corvanite.Cell.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Print.Engine.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "RecordingCanvas.h"

namespace {

using namespace corvanite;

TWorkbook& PrintBook() {
  static std::unique_ptr<TWorkbook> book = [] {
    auto b = std::make_unique<TWorkbook>();
    TWorksheet& sheet = *b->GetSheet(0);
    for (int32_t r = 1; r <= 100000; ++r)
      for (int32_t c = 1; c <= 10; ++c) {
        TCell cell;
        if (c == 1)
          cell.Value = TCellValue::FromText(u"item");
        else
          cell.Value = TCellValue::FromNumber(r * 0.25 + c);
        sheet.SetCell(TCellAddress{c, r}, cell);
      }
    for (int32_t r = 2; r <= 100000; r += 2) sheet.Sizing().SetRowHeightPt(r, 12 + (r % 7));
    TPageSetup& ps = sheet.PageSetup();
    ps.FitToPage = true;
    ps.FitToWidth = 1;
    ps.FitToHeight = 0;
    ps.SetTitleRows(1, 2);
    ps.SetTitleCols(1, 1);
    ps.PrintGridlines = true;
    ps.Footer.Center = u"Page &P of &N";
    return b;
  }();
  return *book;
}

void BM_PaginateLargeSheet(benchmark::State& AState) {
  TWorkbook& book = PrintBook();
  int32_t pages = 0;
  for (auto _ : AState) {
    const auto doc = TPrintEngine::BuildDocument(&book, {}, {}, 0, 96, u"book.xlsx");
    pages = doc->Count();
    benchmark::DoNotOptimize(pages);
  }
  AState.counters["pages"] = pages;
}
BENCHMARK(BM_PaginateLargeSheet)->Unit(benchmark::kMillisecond);

void BM_RenderAllPages(benchmark::State& AState) {
  TWorkbook& book = PrintBook();
  const auto doc = TPrintEngine::BuildDocument(&book, {}, {}, 0, 96, u"book.xlsx");
  size_t calls = 0;
  for (auto _ : AState) {
    calls = 0;
    for (int32_t i = 0; i < doc->Count(); ++i) {
      test::TRecordingCanvas canvas;
      TPrintEngine::RenderPage(doc.get(), i, &canvas, 96, 1);
      calls += canvas.Calls.size();
    }
    benchmark::DoNotOptimize(calls);
  }
  AState.counters["pages"] = doc->Count();
  AState.counters["calls"] = static_cast<double>(calls);
}
BENCHMARK(BM_RenderAllPages)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
