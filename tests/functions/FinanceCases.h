#pragma once
// Formula tables for the date and money functions: exact results as shown,
// and numbers within a relative tolerance.

#include <cmath>
#include <span>

#include "../formula/FunctionCases.h"

namespace corvanite::test {

struct TNumberCase {
  const char* Formula;
  double Expected;
  double Relative;  // tolerance relative to the expected value (absolute when it is 0)
};

class TMoneyFixture : public TFunctionFixture {
 protected:
  void ExpectNumbers(std::span<const TNumberCase> ACases) {
    for (const TNumberCase& c : ACases) {
      const double got = NumberOf(c.Formula);
      const double scale = c.Expected == 0 ? 1 : std::fabs(c.Expected);
      EXPECT_LE(std::fabs(got - c.Expected), c.Relative * scale)
          << c.Formula << " gave " << Calc(c.Formula) << ", expected " << c.Expected;
    }
  }
};

}  // namespace corvanite::test
