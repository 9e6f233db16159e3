// Recalculation at scale: 100,000 running totals =SUM($A$1:A{r}) built,
// calculated and changed at their head and at their end, the same with running COUNTIF and
// SUMIF of one criterion, and 1,000 SUMIFS with 1,000 COUNTIF
// over 100,000 rows of 100 categories, built, calculated and changed at one
// criterion cell; and 100,000 text formulas UPPER(LEFT(..))&"-"&TEXT(..), built,
// calculated and changed. Resident memory (and its growth per formula) as counters.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

constexpr int32_t kScaleRows = 100000;

void PutScaleValue(TWorksheet& ASheet, int32_t ACol, int32_t ARow, TCellValue AValue) {
  TCell cell;
  cell.Value = std::move(AValue);
  ASheet.SetCell(TCellAddress::Create(ACol, ARow), cell);
}

double ScaleResidentMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// The parts joined (appending avoids a false -Wrestrict of GCC 12 on u"" + string).
std::u16string Joined(std::initializer_list<std::u16string_view> AParts) {
  std::u16string text;
  for (std::u16string_view part : AParts) text.append(part);
  return text;
}

// A: 1..n, B: =SUM($A$1:A{r}).
std::unique_ptr<TWorkbook> BuildRunningTotals() {
  auto book = std::make_unique<TWorkbook>();
  TWorksheet& sheet = *book->GetSheet(0);
  for (int32_t r = 1; r <= kScaleRows; ++r) {
    PutScaleValue(sheet, 1, r, TCellValue::FromNumber(r));
    PutScaleValue(sheet, 2, r, TCellValue::FromFormula(Joined({u"=SUM($A$1:A", IntToText(r), u")"})));
  }
  return book;
}

double RunningTotal(int32_t ARow, double AHead) { return ARow * (ARow + 1.0) / 2 - 1 + AHead; }

void BM_RunningTotalsBuildAndCalculate(benchmark::State& AState) {
  for (auto _ : AState) {
    const double before = ScaleResidentMB();
    auto book = BuildRunningTotals();
    TFormulaEvaluator eval(book.get());
    eval.RecalculateAll();
    if (book->GetSheet(0)->FindCell(2, kScaleRows).CachedNumber() != RunningTotal(kScaleRows, 1))
      AState.SkipWithError("wrong running total");
    const double grown = ScaleResidentMB() - before;
    AState.counters["rss_MB"] = ScaleResidentMB();
    AState.counters["bytes_per_formula"] = grown * 1048576.0 / kScaleRows;
  }
}
BENCHMARK(BM_RunningTotalsBuildAndCalculate)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RunningTotalsChangeHead(benchmark::State& AState) {
  auto book = BuildRunningTotals();
  TFormulaEvaluator eval(book.get());
  eval.RecalculateAll();
  TWorksheet& sheet = *book->GetSheet(0);
  double head = 1;
  for (auto _ : AState) {
    PutScaleValue(sheet, 1, 1, TCellValue::FromNumber(++head));
    eval.NotifyCellChanged(0, 1, 1);
  }
  if (sheet.FindCell(2, kScaleRows).CachedNumber() != RunningTotal(kScaleRows, head))
    AState.SkipWithError("wrong running total");
  AState.counters["rss_MB"] = ScaleResidentMB();
}
BENCHMARK(BM_RunningTotalsChangeHead)->Unit(benchmark::kMillisecond);

// The last number changed: only the last running total reads it.
void BM_RunningTotalsChangeEnd(benchmark::State& AState) {
  auto book = BuildRunningTotals();
  TFormulaEvaluator eval(book.get());
  eval.RecalculateAll();
  TWorksheet& sheet = *book->GetSheet(0);
  double last = kScaleRows;
  for (auto _ : AState) {
    PutScaleValue(sheet, 1, kScaleRows, TCellValue::FromNumber(++last));
    eval.NotifyCellChanged(0, 1, kScaleRows);
  }
  if (sheet.FindCell(2, kScaleRows).CachedNumber() != RunningTotal(kScaleRows, 1) + last - kScaleRows)
    AState.SkipWithError("wrong running total");
}
BENCHMARK(BM_RunningTotalsChangeEnd)->Unit(benchmark::kMicrosecond);

constexpr int32_t kCategories = 100;

std::u16string Category(int32_t AIndex);

// A: category K{r % 100} per row, D: r, E1: "K7"; B: =COUNTIF($A$1:A{r},$E$1)
// or =SUMIF($A$1:A{r},$E$1,$D$1:D{r}).
std::unique_ptr<TWorkbook> BuildRunningConditionals(bool ASumIf) {
  auto book = std::make_unique<TWorkbook>();
  TWorksheet& sheet = *book->GetSheet(0);
  PutScaleValue(sheet, 5, 1, TCellValue::FromText(u"K7"));
  for (int32_t r = 1; r <= kScaleRows; ++r) {
    const std::u16string row = IntToText(r);
    PutScaleValue(sheet, 1, r, TCellValue::FromText(Category(r)));
    PutScaleValue(sheet, 4, r, TCellValue::FromNumber(r));
    PutScaleValue(sheet, 2, r,
                  TCellValue::FromFormula(ASumIf ? Joined({u"=SUMIF($A$1:A", row, u",$E$1,$D$1:D", row, u")"})
                                                 : Joined({u"=COUNTIF($A$1:A", row, u",$E$1)"})));
  }
  return book;
}

// The last row's result with A1 in category K7 or not (rows r % 100 == 7).
double RunningConditionalLast(bool ASumIf, bool AHeadMatches) {
  const int32_t matches = kScaleRows / kCategories;
  const double sum = kCategories * (matches - 1.0) * matches / 2 + 7.0 * matches;
  return ASumIf ? sum + AHeadMatches : matches + AHeadMatches;
}

void RunningConditionalBuildAndCalculate(benchmark::State& AState, bool ASumIf) {
  for (auto _ : AState) {
    auto book = BuildRunningConditionals(ASumIf);
    TFormulaEvaluator eval(book.get());
    eval.RecalculateAll();
    if (book->GetSheet(0)->FindCell(2, kScaleRows).CachedNumber() != RunningConditionalLast(ASumIf, false))
      AState.SkipWithError("wrong running result");
    AState.counters["rss_MB"] = ScaleResidentMB();
  }
}

// A1 alternates between K7 and K8.
void RunningConditionalChangeHead(benchmark::State& AState, bool ASumIf) {
  auto book = BuildRunningConditionals(ASumIf);
  TFormulaEvaluator eval(book.get());
  eval.RecalculateAll();
  TWorksheet& sheet = *book->GetSheet(0);
  bool matches = false;
  for (auto _ : AState) {
    matches = !matches;
    PutScaleValue(sheet, 1, 1, TCellValue::FromText(matches ? u"K7" : u"K8"));
    eval.NotifyCellChanged(0, 1, 1);
  }
  if (sheet.FindCell(2, kScaleRows).CachedNumber() != RunningConditionalLast(ASumIf, matches))
    AState.SkipWithError("wrong running result");
  AState.counters["rss_MB"] = ScaleResidentMB();
}

void BM_RunningCountIfBuildAndCalculate(benchmark::State& AState) { RunningConditionalBuildAndCalculate(AState, false); }
BENCHMARK(BM_RunningCountIfBuildAndCalculate)->Unit(benchmark::kMillisecond)->Iterations(1);
void BM_RunningCountIfChangeHead(benchmark::State& AState) { RunningConditionalChangeHead(AState, false); }
BENCHMARK(BM_RunningCountIfChangeHead)->Unit(benchmark::kMillisecond);
void BM_RunningSumIfBuildAndCalculate(benchmark::State& AState) { RunningConditionalBuildAndCalculate(AState, true); }
BENCHMARK(BM_RunningSumIfBuildAndCalculate)->Unit(benchmark::kMillisecond)->Iterations(1);
void BM_RunningSumIfChangeHead(benchmark::State& AState) { RunningConditionalChangeHead(AState, true); }
BENCHMARK(BM_RunningSumIfChangeHead)->Unit(benchmark::kMillisecond);
constexpr int32_t kConditionals = 1000;

std::u16string Category(int32_t AIndex) {
  std::u16string text(u"K");
  return text.append(IntToText(AIndex % kCategories));
}

// A: a category per row, B: a number per row; D1:D1000 criterion texts,
// E: =SUMIFS($B$1:$B$n,$A$1:$A$n,D{i}), F: =COUNTIF($A$1:$A$n,D{i}).
std::unique_ptr<TWorkbook> BuildConditionals() {
  auto book = std::make_unique<TWorkbook>();
  TWorksheet& sheet = *book->GetSheet(0);
  const std::u16string last = IntToText(kScaleRows);
  for (int32_t r = 1; r <= kScaleRows; ++r) {
    PutScaleValue(sheet, 1, r, TCellValue::FromText(Category(r * 7)));
    PutScaleValue(sheet, 2, r, TCellValue::FromNumber(r % 1000));
  }
  for (int32_t i = 1; i <= kConditionals; ++i) {
    const std::u16string row = IntToText(i);
    PutScaleValue(sheet, 4, i, TCellValue::FromText(Category(i)));
    PutScaleValue(sheet, 5, i,
                  TCellValue::FromFormula(Joined({u"=SUMIFS($B$1:$B$", last, u",$A$1:$A$", last, u",D", row, u")"})));
    PutScaleValue(sheet, 6, i, TCellValue::FromFormula(Joined({u"=COUNTIF($A$1:$A$", last, u",D", row, u")"})));
  }
  return book;
}

void BM_ConditionalsBuildAndCalculate(benchmark::State& AState) {
  for (auto _ : AState) {
    auto book = BuildConditionals();
    TFormulaEvaluator eval(book.get());
    eval.RecalculateAll();
    if (book->GetSheet(0)->FindCell(6, 1).CachedNumber() != kScaleRows / kCategories)
      AState.SkipWithError("wrong count");
    AState.counters["rss_MB"] = ScaleResidentMB();
  }
}
BENCHMARK(BM_ConditionalsBuildAndCalculate)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ConditionalsChangeCriterion(benchmark::State& AState) {
  auto book = BuildConditionals();
  TFormulaEvaluator eval(book.get());
  eval.RecalculateAll();
  TWorksheet& sheet = *book->GetSheet(0);
  int32_t category = 1;
  for (auto _ : AState) {
    PutScaleValue(sheet, 4, 1, TCellValue::FromText(Category(++category)));
    eval.NotifyCellChanged(0, 4, 1);
  }
  if (sheet.FindCell(6, 1).CachedNumber() != kScaleRows / kCategories) AState.SkipWithError("wrong count");
  AState.counters["rss_MB"] = ScaleResidentMB();
}
BENCHMARK(BM_ConditionalsChangeCriterion)->Unit(benchmark::kMillisecond);

// A: a word per row, B: a number per row; C: =UPPER(LEFT(A{r},3))&"-"&TEXT(B{r},"0.00").
std::unique_ptr<TWorkbook> BuildTextFormulas() {
  auto book = std::make_unique<TWorkbook>();
  TWorksheet& sheet = *book->GetSheet(0);
  for (int32_t r = 1; r <= kScaleRows; ++r) {
    const std::u16string row = IntToText(r);
    PutScaleValue(sheet, 1, r, TCellValue::FromText(Joined({u"item", row})));
    PutScaleValue(sheet, 2, r, TCellValue::FromNumber(r / 8.0));
    PutScaleValue(sheet, 3, r,
                  TCellValue::FromFormula(Joined({u"=UPPER(LEFT(A", row, u",3))&\"-\"&TEXT(B", row, u",\"0.00\")"})));
  }
  return book;
}

bool TextResultIs(const TWorksheet& ASheet, int32_t ARow, std::u16string_view AText) {
  return ASheet.FindCell(3, ARow).CachedValue().Text == AText;
}

void BM_TextFormulasBuildAndCalculate(benchmark::State& AState) {
  for (auto _ : AState) {
    auto book = BuildTextFormulas();
    TFormulaEvaluator eval(book.get());
    eval.RecalculateAll();
    if (!TextResultIs(*book->GetSheet(0), kScaleRows, u"ITE-12500.00")) AState.SkipWithError("wrong text");
    AState.counters["rss_MB"] = ScaleResidentMB();
  }
}
BENCHMARK(BM_TextFormulasBuildAndCalculate)->Unit(benchmark::kMillisecond)->Iterations(1);

// One number changed: its row's text formula alone is recomputed.
void BM_TextFormulasChange(benchmark::State& AState) {
  auto book = BuildTextFormulas();
  TFormulaEvaluator eval(book.get());
  eval.RecalculateAll();
  TWorksheet& sheet = *book->GetSheet(0);
  double value = 0;
  for (auto _ : AState) {
    PutScaleValue(sheet, 2, 500, TCellValue::FromNumber(value += 1));
    eval.NotifyCellChanged(0, 2, 500);
  }
  if (!TextResultIs(sheet, 500, Joined({u"ITE-", IntToText(static_cast<int32_t>(value)), u".00"}))) AState.SkipWithError("wrong text");
  AState.counters["rss_MB"] = ScaleResidentMB();
}
BENCHMARK(BM_TextFormulasChange)->Unit(benchmark::kMillisecond);

// The first change after the build and calculation: what it pays once
// beside the recalculation of its row. Timed by hand around the change alone
// (pausing the benchmark's timer costs more than the change).
void BM_TextFormulasFirstChange(benchmark::State& AState) {
  for (auto _ : AState) {
    auto book = BuildTextFormulas();
    TFormulaEvaluator eval(book.get());
    eval.RecalculateAll();
    TWorksheet& sheet = *book->GetSheet(0);
    const auto start = std::chrono::steady_clock::now();
    PutScaleValue(sheet, 2, 500, TCellValue::FromNumber(7));
    eval.NotifyCellChanged(0, 2, 500);
    AState.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!TextResultIs(sheet, 500, u"ITE-7.00")) AState.SkipWithError("wrong text");
  }
}
BENCHMARK(BM_TextFormulasFirstChange)->Unit(benchmark::kMicrosecond)->Iterations(5)->UseManualTime();

}  // namespace
