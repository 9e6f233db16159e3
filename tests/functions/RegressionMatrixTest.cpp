// Correlation, regression and matrix functions through the evaluator. The
// expected values come from the published examples, LibreOffice (run
// offline) and mpmath.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../formula/FunctionCases.h"

using namespace corvanite;
using corvanite::test::TFormulaCase;

namespace {

class RegressionMatrixTest : public corvanite::test::TFunctionFixture {
 protected:
  void SetUp() override {
    // y 2, 4, 7 on x 1, 2, 3; a pair with an empty cell, one with text, one
    // with an error.
    const double y[] = {2, 4, 7};
    for (int i = 0; i < 3; ++i) {
      SetNumber(corvanite::test::Ref("A", i + 1).c_str(), y[i]);
      SetNumber(corvanite::test::Ref("B", i + 1).c_str(), i + 1);
    }
    SetNumber("A4", 9);
    SetText("A5", "abc");
    SetFormula("A6", "=1/0");
    SetNumber("B4", 0);
    SetNumber("B5", 5);
    SetNumber("B6", 6);
  }
  void ExpectNear(const char* AFormula, double AExpected, double ATolerance = 1e-13) {
    const double actual = NumberOf(AFormula);
    EXPECT_LE(std::fabs(actual - AExpected), ATolerance * std::fabs(AExpected)) << AFormula << " gave " << actual;
  }
  std::string Array(const char* AFormula) {
    return corvanite::test::ShowArg(Eval.EvalArg(TFormulaParser::Parse(U16(AFormula)).get(), 0));
  }
};

TEST_F(RegressionMatrixTest, PairedStatistics) {
  ExpectNear("=CORREL(A1:A3,B1:B3)", 0.9933992677987828);
  ExpectNear("=CORREL(B1:B3,A1:A3)", 0.9933992677987828);
  ExpectNear("=PEARSON(A1:A3,B1:B3)", 0.9933992677987828);
  ExpectNear("=RSQ(A1:A3,B1:B3)", 0.9868421052631579);
  ExpectNear("=SLOPE(A1:A3,B1:B3)", 2.5);
  ExpectNear("=SLOPE(B1:B3,A1:A3)", 0.39473684210526316);
  ExpectNear("=INTERCEPT(A1:A3,B1:B3)", -0.66666666666666667);
  ExpectNear("=STEYX(A1:A3,B1:B3)", 0.408248290463863);
  ExpectNear("=FORECAST(4,A1:A3,B1:B3)", 9.333333333333332);
  ExpectNear("=FORECAST.LINEAR(4,A1:A3,B1:B3)", 9.333333333333332);
  ExpectNear("=COVARIANCE.S(A1:A3,B1:B3)", 2.5);
  ExpectNear("=COVAR(A1:A3,B1:B3)", 1.6666666666666667);
  ExpectNear("=COVARIANCE.P(A1:A3,B1:B3)", 1.6666666666666667);
  // Only pairs of two numbers count: the text pair drops out.
  ExpectNear("=SLOPE(A1:A5,B1:B5)", -0.4);
  const TFormulaCase cases[] = {
      {"=CORREL(A1:A3,{5;5;5})", "#DIV/0!"},
      {"=CORREL(A1:A3,B1:B4)", "#N/A"},
      {"=CORREL(A:XFD,A:XFD)", "#NUM!"},
      {"=CORREL(A1:A6,B1:B6)", "#DIV/0!"},  // the error cell passes on
      {"=SLOPE(A1:A2,{1;2;3})", "#N/A"},
      {"=SLOPE({1;2},{3;3})", "#DIV/0!"},
      {"=INTERCEPT({1},{3})", "#DIV/0!"},
      {"=STEYX({1;2},{1;2})", "#DIV/0!"},
      {"=STEYX({1;2;3},{4;4;4})", "#DIV/0!"},
      {"=COVARIANCE.S({1},{2})", "#DIV/0!"},
      {"=COVAR({1},{2})", "0"},
      {"=FORECAST(4,A1:A3)", "#VALUE!"},
      {"=FORECAST(\"x\",A1:A3,B1:B3)", "#VALUE!"},
      {"=FORECAST(4,A1:A3,{5;5;5})", "#DIV/0!"},
  };
  ExpectCases(cases);
  EXPECT_EQ(Array("=FORECAST({4;5},A1:A3,B1:B3)"), "{9.33333333333333;11.8333333333333}");
}

TEST_F(RegressionMatrixTest, TransformsAndLifting) {
  ExpectNear("=FISHER(0.5)", 0.54930614433405484570, 1e-15);
  ExpectNear("=FISHER(1E-10)", 1.0000000000000000000333e-10, 1e-15);
  ExpectNear("=FISHERINV(0.5493061443340549)", 0.5, 1e-15);
  const TFormulaCase cases[] = {
      {"=FISHER(1)", "#NUM!"},
      {"=FISHER(-1)", "#NUM!"},
      {"=FISHERINV(400)", "1"},
      {"=FISHERINV(-800)", "-1"},
      {"=STANDARDIZE(5,3,2)", "1"},
      {"=STANDARDIZE(5,3,0)", "#NUM!"},
      {"=STANDARDIZE(5,3,-2)", "#NUM!"},
      {"=STANDARDIZE(5,3)", "#VALUE!"},
      {"=FISHER(\"x\")", "#VALUE!"},
  };
  ExpectCases(cases);
  EXPECT_EQ(Array("=STANDARDIZE({5,7},3,2)"), "{1,2}");
}

TEST_F(RegressionMatrixTest, LinestAndLogestWithStatistics) {
  ExpectNear("=LINEST({2,4.1,5.9,8.2},{1,2,3,4})", 2.04, 1e-14);
  ExpectNear("=LOGEST({2,4,8},{1,2,3})", 2, 1e-14);
  // The full result: slope and intercept, then the statistics.
  const struct {
    int Row, Col;
    double Value;
  } stats[] = {
      {1, 2, -0.05},
      {2, 1, 0.06480740698407837},
      {2, 2, 0.17748239349298786},
      {3, 1, 0.99798561151079137},
      {3, 2, 0.14491376746189388},
      {4, 1, 990.8571428571498},
      {4, 2, 2},
      {5, 1, 20.808},
      {5, 2, 0.041999999999999704},
  };
  for (const auto& s : stats) {
    const std::string formula = "=INDEX(LINEST({2,4.1,5.9,8.2},{1,2,3,4},TRUE,TRUE)," + std::to_string(s.Row) + "," +
                                std::to_string(s.Col) + ")";
    ExpectNear(formula.c_str(), s.Value, 1e-11);
  }
  EXPECT_EQ(Array("=ROWS(LINEST({2,4.1,5.9,8.2},{1,2,3,4},TRUE,TRUE))&\"x\"&COLUMNS(LINEST({1,2},{3,4},1,1))"), "\"5x2\"");
  // Without an intercept: b is 0 and its standard error #N/A.
  ExpectNear("=LINEST({2,4.1,5.9,8.2},{1,2,3,4},FALSE)", 2.0233333333333334);
  ExpectNear("=INDEX(LINEST({2,4.1,5.9,8.2},{1,2,3,4},FALSE,TRUE),2,1)", 0.022026919557332155, 1e-11);
  ExpectNear("=INDEX(LINEST({2,4.1,5.9,8.2},{1,2,3,4},FALSE,TRUE),3,1)", 0.9996445819089479, 1e-12);
  ExpectNear("=INDEX(LINEST({2,4.1,5.9,8.2},{1,2,3,4},FALSE,TRUE),4,1)", 8437.763358778688, 1e-10);
  EXPECT_EQ(Calc("=INDEX(LINEST({2,4.1,5.9,8.2},{1,2,3,4},FALSE,TRUE),2,2)"), "#N/A");
  EXPECT_EQ(Calc("=INDEX(LINEST({2,4.1,5.9,8.2},{1,2,3,4},FALSE,TRUE),1,2)"), "0");
  // LOGEST fits y = b m^x; its statistics are those of the logarithms.
  ExpectNear("=LOGEST({2,4.5,7.9,17},{1,2,3,4})", 2.0103289900486656, 1e-12);
  ExpectNear("=INDEX(LOGEST({2,4.5,7.9,17},{1,2,3,4},TRUE,TRUE),2,2)", 0.08957790813158534, 1e-11);
  ExpectNear("=INDEX(LOGEST({2,4.5,7.9,17},{1,2,3,4},TRUE,TRUE),3,1)", 0.9956309513717851, 1e-12);
  const TFormulaCase cases[] = {
      {"=LINEST({2,4.1,5.9,8.2})", "2.04"},  // xs 1, 2, 3, ...
      {"=LINEST({1,2},{3,3})", "#DIV/0!"},
      {"=LINEST({2},{1})", "#DIV/0!"},
      {"=LINEST({1,2,3},{1,2})", "#REF!"},
      {"=LINEST({1,\"a\"},{1,2})", "#VALUE!"},
      {"=LINEST(A1:A6,B1:B6)", "#VALUE!"},
      {"=LINEST({1,2},{1,NA()})", "#N/A"},
      {"=LOGEST({1,0},{1,2})", "#NUM!"},
  };
  ExpectCases(cases);
}

TEST_F(RegressionMatrixTest, SeveralVariablesAndCollinearColumns) {
  const double d[] = {3, 5, 8, 9, 12, 14};
  const double e[] = {1, 2, 3, 4, 5, 6};
  const double f[] = {2, 1, 5, 3, 6, 8};
  for (int i = 0; i < 6; ++i) {
    SetNumber(corvanite::test::Ref("D", i + 1).c_str(), d[i]);
    SetNumber(corvanite::test::Ref("E", i + 1).c_str(), e[i]);
    SetNumber(corvanite::test::Ref("F", i + 1).c_str(), f[i]);
    SetNumber(corvanite::test::Ref("G", i + 1).c_str(), 2 * e[i]);
  }
  const struct {
    int Row, Col;
    double Value;
  } expected[] = {
      {1, 1, 0.26131221719457015}, {1, 2, 1.8789592760180993}, {1, 3, 0.8348416289592766},
      {2, 1, 0.09440789087649903}, {2, 2, 0.13319465242688736}, {2, 3, 0.2553255380934998},
      {3, 1, 0.997367097986293},   {3, 2, 0.27393011406314627}, {4, 1, 568.2135678391979},
      {4, 2, 3},                   {5, 1, 85.27488687782808},   {5, 2, 0.22511312217194498},
  };
  for (const auto& e : expected) {
    const std::string formula = "=INDEX(LINEST(D1:D6,E1:F6,TRUE,TRUE)," + std::to_string(e.Row) + "," +
                                std::to_string(e.Col) + ")";
    ExpectNear(formula.c_str(), e.Value, 1e-11);
  }
  EXPECT_EQ(Calc("=INDEX(LINEST(D1:D6,E1:F6,TRUE,TRUE),3,3)"), "#N/A");
  EXPECT_EQ(Calc("=INDEX(LINEST(D1:D6,E1:F6,TRUE,TRUE),5,3)"), "#N/A");
  ExpectNear("=TREND(D1:D6,E1:F6,{7,7;1,1})", 15.816742081447963, 1e-12);
  ExpectNear("=INDEX(TREND(D1:D6,E1:F6,{7,7;1,1}),2,1)", 2.9751131221719462, 1e-12);
  ExpectNear("=LINEST(D1:D6,E1:F6,FALSE)", 0.24609375, 1e-12);
  // G repeats E times two: it is dropped with a coefficient and a standard
  // error of 0, the others keep their values and the degrees of freedom grow.
  EXPECT_EQ(Calc("=INDEX(LINEST(D1:D6,E1:G6,TRUE,TRUE),1,1)"), "0");
  EXPECT_EQ(Calc("=INDEX(LINEST(D1:D6,E1:G6,TRUE,TRUE),2,1)"), "0");
  ExpectNear("=INDEX(LINEST(D1:D6,E1:G6,TRUE,TRUE),1,2)", 0.26131221719457015, 1e-11);
  ExpectNear("=INDEX(LINEST(D1:D6,E1:G6,TRUE,TRUE),1,4)", 0.8348416289592766, 1e-11);
  ExpectNear("=INDEX(LINEST(D1:D6,E1:G6,TRUE,TRUE),4,2)", 3);
  ExpectNear("=INDEX(LINEST(D1:D6,G1:G6),1,1)", 1.1, 1e-14);
  EXPECT_EQ(Calc("=TREND(D1:D6,E1:F6,{1,2,3})"), "#REF!");
}

TEST_F(RegressionMatrixTest, TrendAndGrowth) {
  ExpectNear("=TREND(A1:A3,B1:B3)", 1.833333333333333);
  ExpectNear("=GROWTH(A1:A3,B1:B3)", 2.0450094544030057);
  ExpectNear("=INDEX(TREND(A1:A3,B1:B3,{4;5}),2,1)", 11.833333333333332);
  ExpectNear("=INDEX(GROWTH(A1:A3,B1:B3,{4;5}),2,1)", 25.051365816436817, 1e-12);
  ExpectNear("=TREND(A1:A3,B1:B3,4,FALSE)", 8.857142857142858);
  EXPECT_EQ(Array("=TREND({1,2,3})"), "{1,2,3}");
  EXPECT_EQ(Array("=TREND(A1:A3,B1:B3,{4,5;6,7})"), "{9.33333333333333,11.8333333333333;14.3333333333333,16.8333333333333}");
  const TFormulaCase cases[] = {
      {"=GROWTH({2;0;7},B1:B3)", "#NUM!"},
      {"=TREND({1;2},{3;3})", "#DIV/0!"},
      {"=GROWTH({5},{1})", "#DIV/0!"},
      {"=TREND(A1:A3,B1:B3,\"x\")", "#VALUE!"},
  };
  ExpectCases(cases);
}

TEST_F(RegressionMatrixTest, MatrixFunctions) {
  EXPECT_EQ(Array("=MMULT({1,2;3,4},{5;6})"), "{17;39}");
  EXPECT_EQ(Array("=MMULT({1,2},{3;4})"), "{11}");
  EXPECT_EQ(Array("=MUNIT(3)"), "{1,0,0;0,1,0;0,0,1}");
  EXPECT_EQ(Array("=MINVERSE({1,2;3,4})"), "{-2,1;1.5,-0.5}");
  EXPECT_EQ(Array("=MINVERSE({2,-1,0;1,3,2;0,5,-4})"),
            Array("={0.458333333333333,0.0833333333333333,0.0416666666666667;-0.0833333333333333,0.166666666666667,"
                  "0.0833333333333333;-0.104166666666667,0.208333333333333,-0.145833333333333}"));
  ExpectNear("=INDEX(MINVERSE({2,-1,0;1,3,2;0,5,-4}),2,3)", 0.08333333333333333, 1e-14);
  ExpectNear("=MDETERM({2,-1,0;1,3,2;0,5,-4})", -48, 1e-14);
  EXPECT_EQ(NumberOf("=MDETERM({1,2;3,4})"), -2);
  const TFormulaCase cases[] = {
      {"=MMULT({1,2;3,4},{5;6})", "17"},
      {"=MMULT({1,2},{3,4})", "#VALUE!"},
      {"=MMULT(2,3)", "6"},
      {"=MMULT({1,\"a\"},{1;2})", "#VALUE!"},
      {"=MMULT({1,2},{1;NA()})", "#N/A"},
      {"=MDETERM(5)", "5"},
      {"=MDETERM({1,2,3})", "#VALUE!"},
      {"=MDETERM({1,2;\"x\",4})", "#VALUE!"},
      {"=MDETERM({1,2,3;2,4,6;1,1,1})", "0"},
      {"=MINVERSE({1,2;2,4})", "#NUM!"},
      {"=MINVERSE(4)", "0.25"},
      {"=MINVERSE({1,2,3})", "#VALUE!"},
      {"=MINVERSE({1,2,3;2,4,6;1,1,1})", "#NUM!"},
      {"=MUNIT(0)", "#VALUE!"},
      {"=MUNIT(0.9)", "#VALUE!"},
      {"=MUNIT(5000)", "#NUM!"},
      {"=MUNIT(2^32)", "#NUM!"},
  };
  ExpectCases(cases);
}

}  // namespace
