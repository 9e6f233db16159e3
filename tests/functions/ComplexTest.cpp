// Expected values: published behaviour of the common spreadsheet programs,
// LibreOffice headless and mpmath, computed offline.
#include <gtest/gtest.h>

#include <cmath>

#include "../formula/FunctionCases.h"
#include "Corvanite.Formula.Kernels.Complex.h"

using namespace corvanite;
using corvanite::test::TFormulaCase;

namespace {

class ComplexTest : public corvanite::test::TFunctionFixture {
 protected:
  // The complex number a formula's text holds; NaN parts when it holds none.
  TComplex ComplexOf(const char* AFormula) {
    const TCellValue value = Eval.Evaluate(U16(AFormula), 0);
    TParsedComplex z;
    if (value.Kind != cvkText || !ParseComplex(value.Text, z)) return {std::nan(""), std::nan("")};
    return z.Value;
  }
};

TEST_F(ComplexTest, TextFormsReadAndWritten) {
  SetText("A1", "1+i");
  SetText("A3", "2");
  const TFormulaCase cases[] = {
      {"=COMPLEX(3,4)", "\"3+4i\""},       {"=COMPLEX(3,1)", "\"3+i\""},
      {"=COMPLEX(3,-1)", "\"3-i\""},       {"=COMPLEX(0,1)", "\"i\""},
      {"=COMPLEX(0,-1)", "\"-i\""},        {"=COMPLEX(0,2.5)", "\"2.5i\""},
      {"=COMPLEX(0,0)", "\"0\""},          {"=COMPLEX(1.5,0)", "\"1.5\""},
      {"=COMPLEX(3,4,\"j\")", "\"3+4j\""}, {"=COMPLEX(3,4,\"k\")", "#VALUE!"},
      {"=COMPLEX(3,4,\"J\")", "#VALUE!"},  {"=COMPLEX(\"a\",1)", "#VALUE!"},
      {"=COMPLEX(3)", "#VALUE!"},          {"=IMREAL(\"3 + 4j\")", "3"},
      {"=IMAGINARY(\"J\")", "1"},          {"=IMAGINARY(\"-i\")", "-1"},
      {"=IMAGINARY(\"4I\")", "4"},         {"=IMREAL(5)", "5"},
      {"=IMREAL(\"+i\")", "#NUM!"},        {"=IMREAL(\"4i+3\")", "#NUM!"},
      {"=IMREAL(\"1+2ii\")", "#NUM!"},     {"=IMAGINARY(\"1+2e-3i\")", "0.002"},
      {"=IMREAL(\"1e-5+2i\")*1E5", "1"}, {"=IMREAL(TRUE)", "#NUM!"},
      {"=IMREAL(B1)", "0"},            {"=IMREAL(\"abc\")", "#NUM!"},
      {"=IMREAL(NA())", "#N/A"},           {"=IMABS(\"3+4i\")", "5"},
      {"=IMARGUMENT(0)", "#DIV/0!"},       {"=IMCONJUGATE(3)", "\"3\""},
      {"=IMCONJUGATE(\"3+4j\")", "\"3-4j\""}, {"=IMPRODUCT(\"1+2i\",\"3+4i\")", "\"-5+10i\""},
      {"=IMDIV(\"1+2i\",\"3+4i\")", "\"0.44+0.08i\""}, {"=IMSUB(\"3+4i\",\"1-i\")", "\"2+5i\""},
      {"=IMSUB(\"1+2j\",\"1+2j\")", "\"0\""}, {"=IMSUM(\"1+2j\",\"3+4j\")", "\"4+6j\""},
      {"=IMSUM(\"3\",\"4\")", "\"7\""},    {"=IMSUM(\"3+0j\",\"4\")", "\"7\""},
      // An empty cell reads as "0"; the empty text is no complex number.
      {"=IMSUM(A1:A2)", "\"1+i\""},        {"=IMSUM(A1,A3)", "\"3+i\""},
      {"=IMSUM(B1)", "\"0\""},             {"=IMSUM(B1,\"2+3i\")", "\"2+3i\""},
      {"=IMSUM(\"\")", "#NUM!"},           {"=IMPRODUCT(A1,B1)", "\"0\""},
      {"=IMPRODUCT(A1,A1)", "\"2i\""},     {"=IMPRODUCT(A1,NA())", "#N/A"},
      {"=IMPOWER(\"0\",2)", "\"0\""},      {"=IMPOWER(\"2\",\"x\")", "#VALUE!"},
  };
  ExpectCases(cases);
}

TEST_F(ComplexTest, ZeroDivisorsAndLogarithmsOfZeroAreErrors) {
  const TFormulaCase cases[] = {
      {"=IMDIV(\"1\",\"0\")", "#NUM!"}, {"=IMLN(\"0\")", "#NUM!"},     {"=IMLOG10(0)", "#NUM!"},
      {"=IMLOG2(0)", "#NUM!"},          {"=IMPOWER(\"0\",-1)", "#NUM!"}, {"=IMPOWER(\"0\",0)", "#NUM!"},
      {"=IMCOT(0)", "#NUM!"},           {"=IMCSC(0)", "#NUM!"},         {"=IMCSCH(0)", "#NUM!"},
      {"=IMEXP(\"1000\")", "#NUM!"},    {"=IMSECH(0)", "\"1\""},
  };
  ExpectCases(cases);
}

struct TComplexCase {
  const char* Formula;
  double Real;
  double Imaginary;
};

TEST_F(ComplexTest, FunctionsAgreeWithTheReference) {
  // mpmath, 30 digits.
  const TComplexCase cases[] = {
      {"=IMCOT(\"3+4i\")", -0.00018758773798365922, -1.0006443924715591},
      {"=IMCSC(\"3+4i\")", 0.0051744731840193977, 0.036275889628626012},
      {"=IMSEC(\"3+4i\")", -0.036253496915868872, 0.0051643446077531794},
      {"=IMCSCH(\"3+4i\")", -0.06487747137063549, 0.0754898329158637},
      {"=IMSECH(\"3+4i\")", -0.065294027857947046, 0.075224960302773227},
      {"=IMTAN(\"3+4i\")", -0.00018734620462947843, 0.99935598738147314},
      {"=IMSIN(\"3+4i\")", 3.8537380379193773, -27.016813258003934},
      {"=IMCOS(\"3+4i\")", -27.034945603074225, -3.8511533348117775},
      {"=IMCOSH(\"3+4i\")", -6.5806630405511564, -7.5815527427465444},
      {"=IMSINH(\"3+4i\")", -6.5481200409110016, -7.6192317203214102},
      {"=IMEXP(\"3+4i\")", -13.128783081462158, -15.200784463067955},
      {"=IMLN(\"3+4i\")", 1.6094379124341004, 0.92729521800161223},
      {"=IMLOG10(\"3+4i\")", 0.6989700043360188, 0.40271919627337314},
      {"=IMLOG2(\"3+4i\")", 2.3219280948873623, 1.3378042124509762},
      {"=IMSQRT(\"3+4i\")", 2, 1},
      {"=IMPOWER(\"2+i\",0.5)", 1.4553466902253548, 0.34356074972251246},
      {"=IMPOWER(\"1+2i\",3)", -11, -2},
  };
  for (const TComplexCase& c : cases) {
    const TComplex z = ComplexOf(c.Formula);
    const double tolerance = std::hypot(c.Real, c.Imaginary) * 1e-12;
    EXPECT_NEAR(z.real(), c.Real, tolerance) << c.Formula;
    EXPECT_NEAR(z.imag(), c.Imaginary, tolerance) << c.Formula;
  }
  EXPECT_NEAR(NumberOf("=IMARGUMENT(\"3+4i\")"), 0.92729521800161223, 1e-15);
  // Powers and roots go through polar form, leaving tiny parts as the
  // common programs do.
  const TComplex square = ComplexOf("=IMPOWER(\"-2\",2)");
  EXPECT_DOUBLE_EQ(square.real(), 4);
  EXPECT_NE(square.imag(), 0);
  EXPECT_LT(std::fabs(square.imag()), 1e-14);
  const TComplex root = ComplexOf("=IMSQRT(\"-4\")");
  EXPECT_DOUBLE_EQ(root.imag(), 2);
  EXPECT_LT(std::fabs(root.real()), 1e-15);
}

}  // namespace
