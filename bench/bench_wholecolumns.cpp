// Whole-column formulas on a sheet of ten used rows (C1:F10 numbers, G1:G10
// short texts): each of twelve alone in a fresh workbook, all twelve
// recalculated in one workbook, and edits inside C:F of that workbook. The
// counter peak_MB is the peak resident memory above what was resident before.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

constexpr const char16_t* kFormulas[] = {
    u"=SUMPRODUCT((C:C>0)*(D:D))",
    u"=MAX(IF(C:C>0,D:D))",
    u"=INDEX(C:C,MATCH(1,(D:D=1)*(E:E=2),0))",
    u"=SUM(LEN(G:G))",
    u"=ROWS(FILTER(C:C,C:C<>\"\"))",
    u"=SUM((C:E)<5)",
    u"=SUM(--(INDEX(C:E,0,0)<3))",
    u"=SUM(XLOOKUP(D:D,E:E,F:F,0))",
    u"=SUM(COUNTIF(C:C,D1:D10))",
    u"=SUMPRODUCT(--(G:G=\"x\"),C:C)",
    u"=SUM(3:3*2)",
    u"=ABS(C:C)",
};
constexpr int32_t kFormulaCount = 12;
constexpr int32_t kFormulaCol = 10;  // J, from row 100 down

void Put(TWorksheet& ASheet, int32_t ACol, int32_t ARow, TCellValue AValue) {
  TCell cell;
  cell.Value = std::move(AValue);
  ASheet.SetCell(TCellAddress::Create(ACol, ARow), cell);
}

void FillData(TWorksheet& ASheet) {
  for (int32_t r = 1; r <= 10; ++r) {
    for (int32_t c = 3; c <= 6; ++c) Put(ASheet, c, r, TCellValue::FromNumber((r * 7 + c * 3) % 11));
    Put(ASheet, 7, r, TCellValue::FromText(r % 3 == 0 ? u"x" : u"y"));
  }
}

double StatusMB(const char* AKey) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key(AKey);
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024.0;
  return 0;
}

// Starts a new peak of resident memory at the current size (Linux).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Times a fresh workbook per iteration, filled by AFill(sheet) and then
// recalculated; peak_MB is the largest peak of resident memory above the
// start of an iteration.
template <typename F>
void RecalcFreshWorkbooks(benchmark::State& AState, F&& AFill) {
  double peak = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    ResetPeak();
    const double before = StatusMB("VmRSS:");
    AState.ResumeTiming();
    {
      TWorkbook book;
      TFormulaEvaluator eval(&book);
      TWorksheet& sheet = *book.GetSheet(0);
      AFill(sheet);
      eval.RecalculateAll();
      benchmark::DoNotOptimize(sheet.ContentVersion());
      AState.PauseTiming();
      peak = std::max(peak, StatusMB("VmHWM:") - before);
      AState.ResumeTiming();
    }
  }
  AState.counters["peak_MB"] = peak;
}

void BM_WholeColumnFormula(benchmark::State& AState) {
  const auto index = static_cast<size_t>(AState.range(0));
  RecalcFreshWorkbooks(AState, [&](TWorksheet& ASheet) {
    FillData(ASheet);
    Put(ASheet, kFormulaCol, 100, TCellValue::FromFormula(kFormulas[index]));
  });
  AState.SetLabel(U8(kFormulas[index]));
}
BENCHMARK(BM_WholeColumnFormula)->DenseRange(0, kFormulaCount - 1)->Unit(benchmark::kMillisecond);

struct TTwelve {
  TWorkbook Book;
  TFormulaEvaluator Eval{&Book};
  TTwelve() {
    TWorksheet& sheet = *Book.GetSheet(0);
    FillData(sheet);
    for (int32_t i = 0; i < kFormulaCount; ++i)
      Put(sheet, kFormulaCol, 100 + i, TCellValue::FromFormula(kFormulas[i]));
    Eval.RecalculateAll();
  }
};

void BM_WholeColumnTwelveRecalc(benchmark::State& AState) {
  ResetPeak();
  const double before = StatusMB("VmRSS:");
  TTwelve twelve;
  for (auto _ : AState) twelve.Eval.RecalculateAll();
  AState.counters["peak_MB"] = StatusMB("VmHWM:") - before;
}
BENCHMARK(BM_WholeColumnTwelveRecalc)->Unit(benchmark::kMillisecond);

// Twenty edits inside C:F per iteration; the time per edit is the time over 20.
void BM_WholeColumnTwentyEdits(benchmark::State& AState) {
  ResetPeak();
  const double before = StatusMB("VmRSS:");
  TTwelve twelve;
  TWorksheet& sheet = *twelve.Book.GetSheet(0);
  int32_t n = 0;
  for (auto _ : AState)
    for (int32_t i = 0; i < 20; ++i, ++n) {
      const int32_t col = 3 + n % 4;
      const int32_t row = 1 + n % 10;
      Put(sheet, col, row, TCellValue::FromNumber(n % 9));
      twelve.Eval.NotifyCellChanged(0, col, row);
    }
  AState.SetItemsProcessed(AState.iterations() * 20);
  AState.counters["peak_MB"] = StatusMB("VmHWM:") - before;
}
BENCHMARK(BM_WholeColumnTwentyEdits)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// SUBTOTAL lifted over 10,000 one-cell references of OFFSET.
void BM_SubtotalOverOffsetReferences(benchmark::State& AState) {
  constexpr int32_t kRows = 10000;
  TWorkbook book;
  TFormulaEvaluator eval(&book);
  TWorksheet& sheet = *book.GetSheet(0);
  for (int32_t r = 1; r <= kRows; ++r) Put(sheet, 1, r, TCellValue::FromNumber(r % 7));
  Put(sheet, 3, 1, TCellValue::FromFormula(u"=SUMPRODUCT(SUBTOTAL(9,OFFSET(A1,ROW(A1:A10000)-1,0)))"));
  for (auto _ : AState) eval.RecalculateAll();
  if (sheet.FindCell(3, 1).CachedNumber() <= 0) AState.SkipWithError("wrong result");
}
BENCHMARK(BM_SubtotalOverOffsetReferences)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Formulas that spill whole columns, each in a fresh workbook: A1:A10 hold
// numbers and the formula stands in B1; =R:Z alone in A1 of an empty sheet;
// and formulas spilling whole columns that read each other.
struct TSpillCase {
  const char* Label;
  std::vector<std::pair<const char16_t*, const char16_t*>> Cells;  // A1 text, formula
  bool Data;
};

const std::vector<TSpillCase>& SpillCases() {
  static const std::vector<TSpillCase> cases = {
      {"=ABS(A:A)", {{u"B1", u"=ABS(A:A)"}}, true},
      {"=A:A*2", {{u"B1", u"=A:A*2"}}, true},
      {"=R:Z", {{u"A1", u"=R:Z"}}, false},
      {"columns reading each other",
       {{u"A1", u"=B:B"}, {u"B1", u"=C:C*2"}, {u"C1", u"=ABS(D:D)"}, {u"D1", u"=A:A"}, {u"E1", u"=F:F+1"},
        {u"F1", u"=G:G"}, {u"H1", u"=E:E"}},
       false},
  };
  return cases;
}

void BM_WholeColumnSpill(benchmark::State& AState) {
  const TSpillCase& spill = SpillCases()[static_cast<size_t>(AState.range(0))];
  RecalcFreshWorkbooks(AState, [&](TWorksheet& ASheet) {
    if (spill.Data)
      for (int32_t r = 1; r <= 10; ++r) Put(ASheet, 1, r, TCellValue::FromNumber(r - 5.5));
    for (const auto& [at, formula] : spill.Cells) {
      const TCellAddress a = TCellAddress::FromA1(at);
      Put(ASheet, a.Col, a.Row, TCellValue::FromFormula(formula));
    }
  });
  AState.SetLabel(spill.Label);
}
BENCHMARK(BM_WholeColumnSpill)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
