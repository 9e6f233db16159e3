// Descriptive statistics through the evaluator over a small workbook.
// Expected values: the published examples, LibreOffice (run offline) and
// mpmath; percent ranks are cut to their digits as the published examples
// show (0.666, where LibreOffice rounds to 0.667).
#include <gtest/gtest.h>

#include <cmath>

#include "../formula/FunctionCases.h"

using namespace corvanite;
using corvanite::test::TFormulaCase;

namespace {

class StatisticsTest : public corvanite::test::TFunctionFixture {
 protected:
  void SetUp() override {
    // A: a number, a number written as text, a logical and an empty cell.
    SetNumber("A1", 1);
    SetText("A2", "2");
    SetValue("A3", TCellValue::FromBoolean(true));
    // The mean is 4 and the squared deviations 9, 4, 1, 0 and 36 add up to 50. That gives DEVSQ
    // 50, the sample variance 50/4 = 12.5 and the population variance 50/5 = 10.
    const double b[] = {1, 2, 3, 4, 10};
    for (int i = 0; i < 5; ++i) SetNumber(corvanite::test::Ref("B", i + 1).c_str(), b[i]);
    for (int i = 0; i < 4; ++i) SetNumber(corvanite::test::Ref("C", i + 1).c_str(), i + 1);
    SetText("F1", "abc");
    // An error cell beside a text cell: ranges that reach F2 must pass its #DIV/0! on, while the
    // text in F1 is skipped.
    SetFormula("F2", "=1/0");
  }
  // The tolerance is relative: at 1e-13 an expected 50 may be off by 5e-12. An expected 0 would
  // demand an exact match.
  void ExpectNear(const char* AFormula, double AExpected, double ATolerance = 1e-13) {
    const double actual = NumberOf(AFormula);
    EXPECT_LE(std::fabs(actual - AExpected), ATolerance * std::fabs(AExpected)) << AFormula << " gave " << actual;
  }
};

TEST_F(StatisticsTest, DispersionOverNumbersAndOverTextAndLogicals) {
  ExpectNear("=STDEV(B1:B5)", 3.5355339059327378);
  ExpectNear("=STDEV.S(B1:B5)", 3.5355339059327378);
  ExpectNear("=STDEVP(B1:B5)", 3.1622776601683795);
  ExpectNear("=STDEV.P(B1:B5)", 3.1622776601683795);
  ExpectNear("=VAR(B1:B5)", 12.5);
  ExpectNear("=VARP(1,2,3,4,10)", 10);
  // In ranges text counts 0 and TRUE 1 for the A names; empty cells never count.
  ExpectNear("=STDEVA(A1:A4)", 0.5773502691896258);
  // The values count as 1, 0 and 1 with mean 2/3, so the squared deviations add up to 2/3. Divided
  // by 2 this is 1/3, and by 3, as VARPA does, 2/9.
  ExpectNear("=VARA(A1:A4)", 0.33333333333333337);
  ExpectNear("=VARPA(A1:A4)", 0.22222222222222224);
  ExpectNear("=STDEVPA(A1:A4)", 0.4714045207910317);
  // An omitted argument is a 0.
  ExpectNear("=STDEV(1,,3)", 1.5275252316519465);
  // Text and logicals typed as arguments are converted, unlike those in a range: "3" counts as 3,
  // TRUE as 1, and "x" is #VALUE!. A single number leaves n - 1 = 0 to divide by, so STDEV(5)
  // fails while STDEVP(5) is 0.
  const TFormulaCase cases[] = {
      {"=STDEV(A1:A4)", "#DIV/0!"},  // only the 1 is a number
      {"=STDEV(5)", "#DIV/0!"},
      {"=STDEVP(5)", "0"},
      {"=VAR(F1)", "#DIV/0!"},
      {"=STDEV(B1:B5,F2)", "#DIV/0!"},
      {"=STDEV(B1:B5,NA())", "#N/A"},
      {"=STDEV(1,\"x\")", "#VALUE!"},
      {"=STDEV(1,\"3\")", "1.4142135623731"},
      {"=STDEV(1,TRUE)", "0"},
      {"=STDEV()", "#VALUE!"},
  };
  ExpectCases(cases);
}

TEST_F(StatisticsTest, CentreDeviationAndShape) {
  ExpectNear("=GEOMEAN(B1:B5)", 2.9925557394776896);
  ExpectNear("=HARMEAN(B1:B5)", 2.290076335877863);
  ExpectNear("=AVEDEV(B1:B5)", 2.4);
  ExpectNear("=DEVSQ(B1:B5)", 50);
  ExpectNear("=KURT(B1:B5)", 3.152, 1e-12);
  ExpectNear("=SKEW(B1:B5)", 1.697056274847714);
  ExpectNear("=SKEW.P(B1:B5)", 1.1384199576606164);
  // Products of 400 values beyond the double range, kept as mantissa and exponent.
  ExpectNear("=GEOMEAN(SEQUENCE(400,1,1E300,0))", 1e300);
  // The single 2 adds 1 to the sum of the binary exponents and makes the count 401, hence the
  // expected exponent.
  ExpectNear("=GEOMEAN(SEQUENCE(400,1,4.9E-324,0),2)", std::exp2((1.0 - 1074.0 * 400) / 401), 1e-12);  // 4.9E-324 is 2^-1074
  EXPECT_EQ(NumberOf("=GEOMEAN(2,8)"), 4);
  // An even count takes the mean of the middle two, here 2 and 3. Data without a number is #NUM!
  // for the centre and deviation functions, but KURT needs four values and SKEW.P three, or they
  // give #DIV/0!. MODE must treat -0 and 0 as one value.
  const TFormulaCase cases[] = {
      {"=MEDIAN(4,1,3,2)", "2.5"},
      {"=MEDIAN(B1:B5,F1)", "3"},
      {"=MEDIAN(F1)", "#NUM!"},
      {"=MODE(1,2,2,3,3)", "2"},
      {"=MODE({3;1;1;3})", "3"},  // the first met of equally frequent values
      {"=MODE(1,2,3)", "#N/A"},
      {"=MODE.SNGL(-0,0,5)", "0"},
      {"=GEOMEAN(1,0)", "#NUM!"},
      {"=GEOMEAN(1,-2)", "#NUM!"},
      {"=HARMEAN(-1,2)", "#NUM!"},
      {"=HARMEAN(F1)", "#NUM!"},
      {"=AVEDEV(F1)", "#NUM!"},
      {"=DEVSQ(F1)", "#NUM!"},
      {"=KURT(1,2,3)", "#DIV/0!"},
      {"=SKEW.P(1,2)", "#DIV/0!"},
      // Equal values have no spread to standardise by.
      {"=KURT(2,2,2,2)", "#DIV/0!"},
      {"=SKEW(5,5,5)", "#DIV/0!"},
      {"=SKEW.P(5,5,5)", "#DIV/0!"},
  };
  ExpectCases(cases);
}

TEST_F(StatisticsTest, OrderStatisticsPercentilesAndRanks) {
  // Ranks and quartile numbers are cut to integers, so 1.9 acts as 1. The inclusive percentile 0.3
  // of 1 to 4 lies 0.3 * 3 = 0.9 steps past the first value, giving 1.9. The exclusive one uses
  // the position k * (n + 1): 0.25 * 5 = 1.25 is valid, while 0.1 * 5 = 0.5 lies before the first
  // value and is #NUM!. Ranks between two values are interpolated: 2.9 in 1 to 10 is 1.9 / 9, cut
  // to 0.211.
  const TFormulaCase cases[] = {
      {"=LARGE({3,1,2},1)", "3"},
      {"=LARGE({3,1,2},1.9)", "3"},
      {"=SMALL({3,1,2},0)", "#NUM!"},
      {"=SMALL({3,1,2},4)", "#NUM!"},
      {"=LARGE({3,1,2})", "#VALUE!"},
      {"=SMALL(C1:C4,\"2\")", "2"},
      {"=SMALL(C1:C4,\"x\")", "#VALUE!"},
      {"=LARGE(F1:F2,1)", "#DIV/0!"},
      {"=PERCENTILE(C1:C4,0.5)", "2.5"},
      {"=PERCENTILE(C1:C4,0.3)", "1.9"},
      {"=PERCENTILE.INC(C1:C4,1.5)", "#NUM!"},
      {"=PERCENTILE.EXC(C1:C4,0.25)", "1.25"},
      {"=PERCENTILE.EXC(C1:C4,0.1)", "#NUM!"},
      {"=QUARTILE(C1:C4,1)", "1.75"},
      {"=QUARTILE(C1:C4,3)", "3.25"},
      {"=QUARTILE.INC(C1:C4,2.9)", "2.5"},
      {"=QUARTILE(C1:C4,5)", "#NUM!"},
      {"=QUARTILE.EXC(C1:C4,3)", "3.75"},
      {"=QUARTILE.EXC(C1:C4,0)", "#NUM!"},
      {"=QUARTILE.EXC(C1:C4,4)", "#NUM!"},
      {"=PERCENTRANK(C1:C4,3)", "0.666"},
      {"=PERCENTRANK.INC(C1:C4,3,5)", "0.66666"},
      {"=PERCENTRANK.INC(C1:C4,2.5)", "0.5"},
      {"=PERCENTRANK.INC({13;12;11;8;4;3;2;1;1;1},8)", "0.666"},
      {"=PERCENTRANK.INC({1;2;3;4;5;6;7;8;9;10},2.9)", "0.211"},
      {"=PERCENTRANK.EXC(C1:C4,3)", "0.6"},
      {"=PERCENTRANK.EXC(C1:C4,2.5)", "0.5"},
      {"=PERCENTRANK.EXC({1;2;3;6;6;6;7;8;9},7)", "0.7"},
      {"=PERCENTRANK(C1:C4,9)", "#N/A"},
      {"=PERCENTRANK(C1:C4,3,0)", "#NUM!"},
      {"=PERCENTRANK(F1,3)", "#NUM!"},
      {"=PERCENTRANK({5},5)", "1"},
  };
  ExpectCases(cases);
}

TEST_F(StatisticsTest, ScalarArgumentsLiftAndArrayResultsSpill) {
  // Evaluates the formula as an argument, which keeps the whole array. Calc would show just the
  // first element, as the last check of this test does.
  const auto array = [this](const char* AFormula) {
    return corvanite::test::ShowArg(Eval.EvalArg(TFormulaParser::Parse(U16(AFormula)).get(), 0));
  };
  EXPECT_EQ(array("=LARGE(C1:C4,{1,2})"), "{4,3}");
  EXPECT_EQ(array("=PERCENTILE(C1:C4,{0;1})"), "{1;4}");
  // 1, 2 and 3 each occur twice, and they come back in the order they were first met.
  EXPECT_EQ(array("=MODE.MULT(1,2,2,3,3,1,4)"), "{1;2;3}");
  EXPECT_EQ(array("=MODE.MULT(1,2)"), "#N/A");
  EXPECT_EQ(array("=FREQUENCY(C1:C4,{2;3})"), "{2;1;1}");
  // Counts stay in the order the bins were given, though the bins are unsorted: 4 takes 2, 3 and
  // 4, 1 takes the 1, and the extra last count holds the 5.
  EXPECT_EQ(array("=FREQUENCY({1;2;3;4;5},{4;1})"), "{3;1;1}");
  // The text in F1 is no bin, so a single count of the four numbers remains.
  EXPECT_EQ(array("=FREQUENCY(C1:C4,F1)"), "{4}");
  EXPECT_EQ(Calc("=FREQUENCY(C1:C4,{2;3})"), "2");
}

}  // namespace
