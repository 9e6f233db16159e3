// The assistant's workbook actions over a sheet of 100,000 rows (a text in
// column A and a number in column B of every row): auto-fit of A:Z, and
// formatting and clearing A1:Z1048576 as one undo step each, all of which
// visit the stored cells only; and a three-key sort of 2,500 cells (500 rows
// of 5 columns), which reads each row's key texts and numbers once.
#include <benchmark/benchmark.h>

#include <memory>

#include "Corvanite.AI.Actions.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

constexpr int32_t kActionRows = 100000;

std::unique_ptr<TWorkbook> MakeActionSheet() {
  auto book = std::make_unique<TWorkbook>();
  // Each step holds a copy of every cell it changed: keep two.
  book->UndoManager().SetMaxLevels(2);
  TWorksheet* sheet = book->GetSheet(0);
  for (int32_t r = 1; r <= kActionRows; ++r) {
    TCell text;
    text.Value = TCellValue::FromText(u"Item number " + IntToText(r % 977));
    sheet->SetCell(TCellAddress{1, r}, text);
    TCell number;
    number.Value = TCellValue::FromNumber((r * 7919) % 100000 / 7.0);
    sheet->SetCell(TCellAddress{2, r}, number);
  }
  return book;
}

void BM_AIAutoFitColumns(benchmark::State& AState) {
  const auto book = MakeActionSheet();
  TWorksheet* sheet = book->GetSheet(0);
  double minWidth = 5;
  for (auto _ : AState) {
    // Alternating minimum widths make every run change the columns.
    benchmark::DoNotOptimize(
        CorvaniteAIAutoFitColumns(book.get(), 0, sheet, &book->StyleSheet(), 1, 26, minWidth, 0));
    minWidth = minWidth == 5 ? 6 : 5;
  }
}
BENCHMARK(BM_AIAutoFitColumns)->Unit(benchmark::kMillisecond);

void BM_AIFormatRange(benchmark::State& AState) {
  const auto book = MakeActionSheet();
  TWorksheet* sheet = book->GetSheet(0);
  TCorvaniteAIFormatSpec spec;
  spec.HasFont = true;
  spec.HasFill = true;
  spec.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFFFF00u));
  for (auto _ : AState) {
    spec.Font.Bold = !spec.Font.Bold;
    CorvaniteAIFormatRangeOnSheet(book.get(), 0, sheet, u"A1:Z1048576", spec);
  }
  AState.SetItemsProcessed(AState.iterations() * 2 * kActionRows);
}
BENCHMARK(BM_AIFormatRange)->Unit(benchmark::kMillisecond);

void BM_AIClearRange(benchmark::State& AState) {
  for (auto _ : AState) {
    AState.PauseTiming();
    auto book = MakeActionSheet();
    AState.ResumeTiming();
    CorvaniteAIClearRangeOnSheet(book.get(), 0, book->GetSheet(0), u"A1:Z1048576", true, true);
    AState.PauseTiming();
    book.reset();
    AState.ResumeTiming();
  }
  AState.SetItemsProcessed(AState.iterations() * 2 * kActionRows);
}
BENCHMARK(BM_AIClearRange)->Unit(benchmark::kMillisecond);

void BM_AISortThreeKeys(benchmark::State& AState) {
  TWorkbook book;
  book.UndoManager().SetMaxLevels(2);
  TWorksheet* sheet = book.GetSheet(0);
  // 500 rows by 5 columns: a region text, a number with ties and a mixed key.
  for (int32_t r = 1; r <= 500; ++r) {
    const int32_t v = (r * 7919) % 509;
    const TCellValue values[] = {TCellValue::FromText(u"Region " + IntToText(v % 7)), TCellValue::FromNumber(v % 13),
                                 v % 5 == 0 ? TCellValue::FromText(IntToText(v) + u"a") : TCellValue::FromNumber(v),
                                 TCellValue::FromNumber(r), TCellValue::FromText(u"row " + IntToText(r))};
    for (int32_t c = 0; c < 5; ++c) {
      TCell cell;
      cell.Value = values[c];
      sheet->SetCell(TCellAddress{c + 1, r}, cell);
    }
  }
  bool ascending = true;
  for (auto _ : AState) {
    const std::vector<TCorvaniteAISortKey> keys = {{1, ascending}, {2, !ascending}, {3, ascending}};
    benchmark::DoNotOptimize(CorvaniteAISortRangeKeys(&book, 0, sheet, &book.StyleSheet(), u"A1:E500", keys, false));
    ascending = !ascending;
  }
}
BENCHMARK(BM_AISortThreeKeys)->Unit(benchmark::kMillisecond);

}  // namespace
