// Second-tier lookups and regular expressions over large columns: 10,000
// XMATCH formulas into a 100,000-row key column (beside the same number of
// first-tier MATCH formulas), and REGEXMATCH with one pattern over 100,000
// cells, as formula cells and as one formula lifted over the column.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Builtins.Lookup.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

constexpr int32_t kRows = 100000;
constexpr int32_t kLookups = 10000;

void Put(TWorksheet* ASheet, int32_t ACol, int32_t ARow, TCellValue AValue) {
  TCell cell;
  cell.Value = std::move(AValue);
  ASheet->SetCell(TCellAddress::Create(ACol, ARow), cell);
}

// A: keys 1..n; C: lookups of keys in a scattered order through AFunction.
std::unique_ptr<TWorkbook> MakeBook(const char16_t* AFunction, const char16_t* ATail) {
  auto book = std::make_unique<TWorkbook>();
  TWorksheet* sheet = book->GetSheet(0);
  for (int32_t r = 1; r <= kRows; ++r) Put(sheet, 1, r, TCellValue::FromNumber(r));
  for (int32_t r = 1; r <= kLookups; ++r) {
    const int64_t key = static_cast<int64_t>(r) * 7919 % kRows + 1;
    std::u16string formula = u"=";
    formula += AFunction;
    formula += u"(";
    formula += IntToText(key);
    formula += u",$A$1:$A$100000";
    formula += ATail;
    formula += u")";
    Put(sheet, 3, r, TCellValue::FromFormula(formula));
  }
  return book;
}

void RunLookups(benchmark::State& AState, const char16_t* AFunction, const char16_t* ATail) {
  const std::unique_ptr<TWorkbook> book = MakeBook(AFunction, ATail);
  TFormulaEvaluator evaluator(book.get());
  for (auto _ : AState) {
    const TLookupPassScope pass;
    for (int32_t r = 1; r <= kLookups; ++r) benchmark::DoNotOptimize(evaluator.EvaluateCell(0, 3, r));
  }
  const TCellValue check = evaluator.EvaluateCell(0, 3, 1);
  if (check.Kind != cvkNumber || check.Number != 7920) AState.SkipWithError("wrong lookup result");
  AState.SetItemsProcessed(AState.iterations() * kLookups);
}

// A: "item-<n>"; B: REGEXMATCH of each with one pattern.
std::unique_ptr<TWorkbook> MakeTextBook(bool AFormulaPerCell) {
  auto book = std::make_unique<TWorkbook>();
  TWorksheet* sheet = book->GetSheet(0);
  for (int32_t r = 1; r <= kRows; ++r) {
    std::u16string text = u"item-";
    text += IntToText(r);
    Put(sheet, 1, r, TCellValue::FromText(std::move(text)));
    if (AFormulaPerCell) Put(sheet, 2, r, TCellValue::FromFormula(u"=REGEXMATCH(A" + IntToText(r) + u",\"^item-\\d*7$\")"));
  }
  if (!AFormulaPerCell)
    Put(sheet, 3, 1, TCellValue::FromFormula(u"=SUMPRODUCT(--REGEXMATCH(A1:A100000,\"^item-\\d*7$\"))"));
  return book;
}

}  // namespace

static void BM_XMatch10kInto100kRows(benchmark::State& state) { RunLookups(state, u"XMATCH", u""); }
BENCHMARK(BM_XMatch10kInto100kRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: first-tier MATCH of the same keys, which indexes the column once per pass.
static void BM_Match10kInto100kRows(benchmark::State& state) { RunLookups(state, u"MATCH", u",0"); }
BENCHMARK(BM_Match10kInto100kRows)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_RegexMatch100kFormulaCells(benchmark::State& state) {
  const std::unique_ptr<TWorkbook> book = MakeTextBook(true);
  TFormulaEvaluator evaluator(book.get());
  for (auto _ : state)
    for (int32_t r = 1; r <= kRows; ++r) benchmark::DoNotOptimize(evaluator.EvaluateCell(0, 2, r));
  const TCellValue check = evaluator.EvaluateCell(0, 2, 17);
  if (check.Kind != cvkBoolean || !check.BooleanValue) state.SkipWithError("wrong match result");
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RegexMatch100kFormulaCells)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_RegexMatchLiftedOver100kCells(benchmark::State& state) {
  const std::unique_ptr<TWorkbook> book = MakeTextBook(false);
  TFormulaEvaluator evaluator(book.get());
  for (auto _ : state) benchmark::DoNotOptimize(evaluator.EvaluateCell(0, 3, 1));
  const TCellValue check = evaluator.EvaluateCell(0, 3, 1);
  if (check.Kind != cvkNumber || check.Number != 10000) state.SkipWithError("wrong count");
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RegexMatchLiftedOver100kCells)->Unit(benchmark::kMillisecond)->Iterations(3);
