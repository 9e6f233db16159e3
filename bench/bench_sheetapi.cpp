// The authoring API: a sort of 10,000 rows by two keys (each row's key texts
// computed once), a format setter over a 100 x 100 block, and a setter over
// the whole sheet holding 10,000 cells (walks the stored cells only).
#include <benchmark/benchmark.h>

#include <memory>

#include "Corvanite.AuthoringSheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

std::unique_ptr<TWorkbook> MakeRows(int32_t ARows) {
  auto book = std::make_unique<TWorkbook>();
  const TAuthoringSheet sheet = UseSheet(*book, 0);
  for (int32_t r = 1; r <= ARows; ++r) {
    sheet.Cell(TCellAddress{1, r}.ToA1()).SetValue(int64_t{(r * 7919) % 100});
    sheet.Cell(TCellAddress{2, r}.ToA1()).SetValue(int64_t{(r * 104729) % 1000});
  }
  return book;
}

void BM_SortTwoKeys(benchmark::State& AState) {
  const int32_t rows = static_cast<int32_t>(AState.range(0));
  for (auto _ : AState) {
    AState.PauseTiming();
    auto book = MakeRows(rows);
    const TAuthoringSheet sheet = UseSheet(*book, 0);
    const TSheetSortKey keys[] = {{1, true}, {2, false}};
    AState.ResumeTiming();
    sheet.Sort(TCellRange{1, 1, 2, rows}.ToA1(), keys);
  }
  AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_SortTwoKeys)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RangeSetFontBold(benchmark::State& AState) {
  TWorkbook book;
  const TAuthoringSheet sheet = UseSheet(book, 0);
  bool bold = true;
  for (auto _ : AState) {
    sheet.Range(u"A1:CV100").SetFontBold(bold);
    bold = !bold;
  }
  AState.SetItemsProcessed(AState.iterations() * 10000);
}
BENCHMARK(BM_RangeSetFontBold)->Unit(benchmark::kMillisecond);

void BM_WholeSheetSetFontBold(benchmark::State& AState) {
  auto book = MakeRows(5000);
  const TAuthoringSheet sheet = UseSheet(*book, 0);
  bool bold = true;
  for (auto _ : AState) {
    sheet.Range(u"A1:XFD1048576").SetFontBold(bold);
    bold = !bold;
  }
}
BENCHMARK(BM_WholeSheetSetFontBold)->Unit(benchmark::kMillisecond);

}  // namespace
