// Formula evaluation: a million simple formulas (arithmetic over references)
// evaluated once each, as formula cells and as formula texts.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Formula.Parser.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

constexpr int32_t kFormulas = 1000000;

std::u16string FormulaForRow(int32_t ARow) {
  std::u16string text = u"=A";
  text += IntToText(ARow);
  text += u"*2+B";
  text += IntToText(ARow);
  text += u"/4-1";
  return text;
}

// Columns A and B hold numbers; column C (when AWithFormulas) the formulas.
std::unique_ptr<TWorkbook> MakeBook(bool AWithFormulas) {
  auto book = std::make_unique<TWorkbook>();
  TWorksheet* sheet = book->GetSheet(0);
  TCell cell;
  for (int32_t r = 1; r <= kFormulas; ++r) {
    cell.Value = TCellValue::FromNumber(r);
    sheet->SetCell(TCellAddress::Create(1, r), cell);
    cell.Value = TCellValue::FromNumber(r % 97);
    sheet->SetCell(TCellAddress::Create(2, r), cell);
    if (AWithFormulas) {
      cell.Value = TCellValue::FromFormula(FormulaForRow(r));
      sheet->SetCell(TCellAddress::Create(3, r), cell);
    }
  }
  return book;
}

}  // namespace

// Parse, evaluate in array context and store the result, per cell.
static void BM_EvaluateMillionFormulaCells(benchmark::State& state) {
  const std::unique_ptr<TWorkbook> book = MakeBook(true);
  TFormulaEvaluator evaluator(book.get());
  for (auto _ : state) {
    for (int32_t r = 1; r <= kFormulas; ++r) benchmark::DoNotOptimize(evaluator.EvaluateCell(0, 3, r));
  }
  state.SetItemsProcessed(state.iterations() * kFormulas);
}
BENCHMARK(BM_EvaluateMillionFormulaCells)->Unit(benchmark::kMillisecond)->Iterations(3);

// Parse and evaluate formula texts in scalar context; nothing is stored.
static void BM_EvaluateMillionFormulaTexts(benchmark::State& state) {
  const std::unique_ptr<TWorkbook> book = MakeBook(false);
  TFormulaEvaluator evaluator(book.get());
  std::vector<std::u16string> texts;
  texts.reserve(kFormulas);
  for (int32_t r = 1; r <= kFormulas; ++r) texts.push_back(FormulaForRow(r));
  for (auto _ : state) {
    for (const std::u16string& text : texts) benchmark::DoNotOptimize(evaluator.Evaluate(text, 0));
  }
  state.SetItemsProcessed(state.iterations() * kFormulas);
}
BENCHMARK(BM_EvaluateMillionFormulaTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

// The parsing share of the two above.
static void BM_ParseMillionFormulaTexts(benchmark::State& state) {
  std::vector<std::u16string> texts;
  texts.reserve(kFormulas);
  for (int32_t r = 1; r <= kFormulas; ++r) texts.push_back(FormulaForRow(r));
  for (auto _ : state) {
    for (const std::u16string& text : texts) {
      TAstNodePtr tree = TFormulaParser::Parse(text);
      benchmark::DoNotOptimize(tree.get());
    }
  }
  state.SetItemsProcessed(state.iterations() * kFormulas);
}
BENCHMARK(BM_ParseMillionFormulaTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

// Evaluation alone: 1,000 parsed trees, each evaluated from 1,000 cells.
static void BM_EvalMillionParsedTrees(benchmark::State& state) {
  const std::unique_ptr<TWorkbook> book = MakeBook(false);
  TFormulaEvaluator evaluator(book.get());
  std::vector<TAstNodePtr> trees;
  for (int32_t r = 1; r <= 1000; ++r) trees.push_back(TFormulaParser::Parse(FormulaForRow(r * 997)));
  for (auto _ : state) {
    for (int32_t i = 0; i < 1000; ++i)
      for (const TAstNodePtr& tree : trees) benchmark::DoNotOptimize(evaluator.EvalNodeArg(tree.get(), 0));
  }
  state.SetItemsProcessed(state.iterations() * kFormulas);
}
BENCHMARK(BM_EvalMillionParsedTrees)->Unit(benchmark::kMillisecond)->Iterations(3);
