// Working days: 10,000 NETWORKDAYS formula cells, each over 50 years with the
// same 500 holidays from a range, evaluated as formula cells.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

constexpr int32_t kFormulas = 10000;
constexpr int32_t kHolidays = 500;
constexpr int64_t kFirstDay = 36526;       // 1 January 2000
constexpr int64_t kFiftyYears = 18262;     // days in 50 years

// A: holidays scattered over the 50 years; C: NETWORKDAYS from a start that
// moves a day a row, over 50 years.
std::unique_ptr<TWorkbook> MakeWorkdayBook() {
  auto book = std::make_unique<TWorkbook>();
  TWorksheet* sheet = book->GetSheet(0);
  TCell cell;
  for (int32_t r = 1; r <= kHolidays; ++r) {
    cell.Value = TCellValue::FromNumber(static_cast<double>(kFirstDay + static_cast<int64_t>(r) * 7919 % kFiftyYears));
    sheet->SetCell(TCellAddress::Create(1, r), cell);
  }
  for (int32_t r = 1; r <= kFormulas; ++r) {
    const int64_t start = kFirstDay + r;
    std::u16string formula = u"=NETWORKDAYS(";
    formula += IntToText(start);
    formula += u",";
    formula += IntToText(start + kFiftyYears);
    formula += u",$A$1:$A$500)";
    cell.Value = TCellValue::FromFormula(formula);
    sheet->SetCell(TCellAddress::Create(3, r), cell);
  }
  return book;
}

}  // namespace

static void BM_NetworkDays10kOver50YearsWith500Holidays(benchmark::State& state) {
  const std::unique_ptr<TWorkbook> book = MakeWorkdayBook();
  TFormulaEvaluator evaluator(book.get());
  for (auto _ : state)
    for (int32_t r = 1; r <= kFormulas; ++r) benchmark::DoNotOptimize(evaluator.EvaluateCell(0, 3, r));
  const TCellValue check = evaluator.EvaluateCell(0, 3, 1);
  if (check.Kind != cvkNumber || check.Number < 12000 || check.Number > 13100) state.SkipWithError("wrong count");
  state.SetItemsProcessed(state.iterations() * kFormulas);
}
BENCHMARK(BM_NetworkDays10kOver50YearsWith500Holidays)->Unit(benchmark::kMillisecond)->Iterations(5);

// One WORKDAY across the whole calendar: whole weeks, not day by day.
static void BM_WorkdayAcrossTheCalendar(benchmark::State& state) {
  TWorkbook book;
  TFormulaEvaluator evaluator(&book);
  for (auto _ : state) benchmark::DoNotOptimize(evaluator.Evaluate(u"=WORKDAY(1,2000000)", 0));
}
BENCHMARK(BM_WorkdayAcrossTheCalendar)->Unit(benchmark::kMicrosecond);
