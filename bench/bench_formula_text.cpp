// Formula text: reading formulas into trees, and rewriting references when
// rows are inserted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Parser.h"
#include "Corvanite.Formula.Tokenizer.h"
#include "Corvanite.Structure.h"

using namespace corvanite;

namespace {

// 100,000 formulas of the shapes sheets are made of, with varying addresses.
std::vector<std::u16string> TypicalFormulas() {
  const char* const shapes[] = {
      "=SUM(A%d:A%d)",
      "=IF(B%d>0,C%d/B%d,\"\")",
      "=VLOOKUP(D%d,Data!$A$2:$F$%d,3,FALSE)",
      "=ROUND(E%d*1.2E-1+F%d,2)&\" units\"",
      "=IFERROR(INDEX(Sheet2!B:B,MATCH(G%d,Sheet2!A:A,0)),#N/A)",
      "=AVERAGE(H%d:K%d)*50%%-$L$%d",
  };
  std::vector<std::u16string> formulas;
  formulas.reserve(100000);
  char buffer[128];
  for (int i = 0; i < 100000; ++i) {
    const int row = i % 5000 + 2;
    std::snprintf(buffer, sizeof buffer, shapes[i % 6], row, row + 10, row);
    formulas.push_back(U16(buffer));
  }
  return formulas;
}

}  // namespace

static void BM_TokenizeParse100kFormulas(benchmark::State& state) {
  const std::vector<std::u16string> formulas = TypicalFormulas();
  for (auto _ : state) {
    for (const std::u16string& f : formulas) {
      TAstNodePtr tree = TFormulaParser::Parse(f);
      benchmark::DoNotOptimize(tree.get());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(formulas.size()));
}
BENCHMARK(BM_TokenizeParse100kFormulas)->Unit(benchmark::kMillisecond);

static void BM_TokenizeFormula(benchmark::State& state) {
  const std::u16string f = u"=IFERROR(INDEX(Sheet2!B:B,MATCH(G17,Sheet2!A:A,0)),#N/A)";
  for (auto _ : state) {
    std::vector<TFormulaToken> tokens = TokenizeFormula(f);
    benchmark::DoNotOptimize(tokens.data());
  }
}
BENCHMARK(BM_TokenizeFormula);

// The common case of a structural change: most formulas do not name the sheet.
static void BM_AdjustFormulaOtherSheet(benchmark::State& state) {
  const std::u16string f = u"=SUM(A1:A10)*Sheet3!B2+VLOOKUP(C5,Data!A:D,3,FALSE)";
  for (auto _ : state) {
    bool changed = false;
    std::u16string out = AdjustFormula(f, u"Sheet2", false, saRows, 3, 2, changed);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_AdjustFormulaOtherSheet);

static void BM_AdjustFormulaOnSheet(benchmark::State& state) {
  const std::u16string f = u"=SUM(A1:A10)*Sheet3!B2+VLOOKUP(C5,Data!A:D,3,FALSE)";
  for (auto _ : state) {
    bool changed = false;
    std::u16string out = AdjustFormula(f, u"Sheet2", true, saRows, 3, 2, changed);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_AdjustFormulaOnSheet);
