#pragma once
// A workbook whose A1:B4 holds the block (k, v), (x, 1), (y, 2), (x, 3), and
// tables of formulas checked against the whole block they give.

#include <span>
#include <string>

#include "../formula/FunctionCases.h"

namespace corvanite::test {

class TKeyValueFixture : public TFunctionFixture {
 protected:
  void SetUp() override {
    SetText("A1", "k");
    SetText("B1", "v");
    const char* keys[] = {"x", "y", "x"};
    for (int i = 0; i < 3; ++i) {
      SetText(Ref("A", i + 2).c_str(), keys[i]);
      SetNumber(Ref("B", i + 2).c_str(), i + 1);
    }
  }
  std::string Array(const char* AFormula) { return ShowArg(Eval.EvalArg(TFormulaParser::Parse(U16(AFormula)).get(), 0)); }
  void ExpectArrays(std::span<const TFormulaCase> ACases) {
    for (const TFormulaCase& c : ACases) EXPECT_EQ(Array(c.Formula), c.Expected) << c.Formula;
  }
};

}  // namespace corvanite::test
