// References that resolve through the workbook: a sum over 100 sheets of
// 1,000 cells each, and structured references found through the sheets'
// table lists (a sum of a table column, and a recalculation of 10,000 rows
// that each read their own row of the table).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

void Put(TWorksheet& ASheet, int32_t ACol, int32_t ARow, const TCellValue& AValue) {
  TCell cell;
  cell.Value = AValue;
  ASheet.SetCell(TCellAddress::Create(ACol, ARow), cell);
}

// Sheets S1 to S100, each with 1,000 numbers in A1:A1000.
std::unique_ptr<TWorkbook> MakeSheets() {
  auto book = std::make_unique<TWorkbook>();
  book->GetSheet(0)->Name = u"S1";
  for (int32_t s = 2; s <= 100; ++s) book->AddSheet(u"S" + IntToText(s));
  for (int32_t s = 0; s < 100; ++s)
    for (int32_t r = 1; r <= 1000; ++r) Put(*book->GetSheet(s), 1, r, TCellValue::FromNumber(r % 7));
  return book;
}

// 20 sheets with a table of ARows rows each (Item, Qty, Price); the table
// read is on the last sheet.
std::unique_ptr<TWorkbook> MakeTables(int32_t ARows) {
  auto book = std::make_unique<TWorkbook>();
  for (int32_t s = 1; s < 20; ++s) book->AddSheet(u"Sheet" + IntToText(s + 1));
  for (int32_t s = 0; s < 20; ++s) {
    TWorksheet& sheet = *book->GetSheet(s);
    Put(sheet, 1, 1, TCellValue::FromText(u"Item"));
    Put(sheet, 2, 1, TCellValue::FromText(u"Qty"));
    Put(sheet, 3, 1, TCellValue::FromText(u"Price"));
    for (int32_t r = 2; r <= ARows + 1; ++r) {
      Put(sheet, 1, r, TCellValue::FromText(u"item"));
      Put(sheet, 2, r, TCellValue::FromNumber(r % 5));
      Put(sheet, 3, r, TCellValue::FromNumber(1.5));
    }
    sheet.Tables().Add(std::make_unique<TSheetTable>(u"T" + IntToText(s + 1),
                                                     TCellRange::Create(1, 1, 3, ARows + 1)));
    sheet.RefreshTableColumnNames();
  }
  return book;
}

}  // namespace

static void BM_SumOver100SheetsOf1000Cells(benchmark::State& state) {
  const std::unique_ptr<TWorkbook> book = MakeSheets();
  TFormulaEvaluator evaluator(book.get());
  for (auto _ : state) benchmark::DoNotOptimize(evaluator.Evaluate(u"=SUM(S1:S100!A1:A1000)", 0));
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_SumOver100SheetsOf1000Cells)->Unit(benchmark::kMicrosecond);

static void BM_SumOfATableColumn(benchmark::State& state) {
  const std::unique_ptr<TWorkbook> book = MakeTables(1000);
  TFormulaEvaluator evaluator(book.get());
  for (auto _ : state) benchmark::DoNotOptimize(evaluator.Evaluate(u"=SUM(T20[[#Data],[Qty]:[Price]])", 0));
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_SumOfATableColumn)->Unit(benchmark::kMicrosecond);

// Every row of the table computes its own row: =T20[@Qty]*T20[@Price].
static void BM_RecalcOf10000ThisRowFormulas(benchmark::State& state) {
  const std::unique_ptr<TWorkbook> book = MakeTables(10000);
  TWorksheet& sheet = *book->GetSheet(19);
  for (int32_t r = 2; r <= 10001; ++r) Put(sheet, 5, r, TCellValue::FromFormula(u"=T20[@Qty]*T20[@Price]"));
  TFormulaEvaluator evaluator(book.get());
  for (auto _ : state) evaluator.RecalculateAll();
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_RecalcOf10000ThisRowFormulas)->Unit(benchmark::kMillisecond);
