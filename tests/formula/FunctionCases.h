#pragma once
// Tables of formulas with the value each must show, evaluated through the
// real evaluator over the fixture's workbook.

#include <limits>
#include <span>

#include "EvalFixture.h"

namespace corvanite::test {

struct TFormulaCase {
  const char* Formula;
  const char* Expected;  // as Show() prints it: 3, "abc", TRUE, #N/A
};

class TFunctionFixture : public TEvalFixture {
 protected:
  // Each formula evaluated outside any cell.
  void ExpectCases(std::span<const TFormulaCase> ACases) {
    for (const TFormulaCase& c : ACases) EXPECT_EQ(Calc(c.Formula), c.Expected) << c.Formula;
  }
  // The number a formula gives, NaN when it gives none.
  double NumberOf(const char* AFormula) {
    const TCellValue value = Eval.Evaluate(U16(AFormula), 0);
    return value.Kind == cvkNumber ? value.Number : std::numeric_limits<double>::quiet_NaN();
  }
};

}  // namespace corvanite::test
