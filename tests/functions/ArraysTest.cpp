// Dynamic-array shaping, sorting and grouping functions through the
// evaluator: the whole spilled block, and the top-left value in a cell.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <random>

#include "../formula/FunctionCases.h"
#include "Corvanite.Formula.Builtins.SortGroup.h"

using namespace corvanite;
using corvanite::test::TFormulaCase;

namespace {

class ArraysTest : public corvanite::test::TFunctionFixture {
 protected:
  std::string Array(const char* AFormula) {
    return corvanite::test::ShowArg(Eval.EvalArg(TFormulaParser::Parse(U16(AFormula)).get(), 0));
  }
  void ExpectArrays(std::span<const TFormulaCase> ACases) {
    for (const TFormulaCase& c : ACases) EXPECT_EQ(Array(c.Formula), c.Expected) << c.Formula;
  }
};

TEST_F(ArraysTest, Shaping) {
  const TFormulaCase cases[] = {
      {"=TRANSPOSE({1,2,3;4,5,6})", "{1,4;2,5;3,6}"},
      {"=HSTACK({1;2},{3,4;5,6;7,8})", "{1,3,4;2,5,6;#N/A,7,8}"},
      {"=VSTACK(1,{2,3,4})", "{1,#N/A,#N/A;2,3,4}"},
      {"=TOCOL({\"a\",\"b\";\"c\",\"d\"})", "{\"a\";\"b\";\"c\";\"d\"}"},
      {"=TOROW({1,2;3,4},0,TRUE)", "{1,3,2,4}"},
      {"=TOCOL({1,#N/A;3,4},2)", "{1;3;4}"},
      {"=TAKE(SEQUENCE(5),-2)", "{4;5}"},
      {"=TAKE(SEQUENCE(5),0)", "#VALUE!"},
      {"=TAKE({1,2;3,4},1,0)", "{1,2}"},
      {"=TAKE({1,2;3,4},9,-1)", "{2;4}"},
      {"=DROP(SEQUENCE(5),10)", "#VALUE!"},
      {"=DROP(SEQUENCE(5),-1)", "{1;2;3;4}"},
      {"=DROP({1,2;3,4},1,1)", "{4}"},
      {"=EXPAND({1,2;3,4},3,3)", "{1,2,#N/A;3,4,#N/A;#N/A,#N/A,#N/A}"},
      {"=EXPAND({1,2;3,4},3,3,0)", "{1,2,0;3,4,0;0,0,0}"},
      {"=EXPAND({1,2;3,4},1,3)", "#VALUE!"},
      {"=CHOOSEROWS(SEQUENCE(3),-1,1,1)", "{3;1;1}"},
      {"=CHOOSEROWS(SEQUENCE(3),0)", "#VALUE!"},
      {"=CHOOSECOLS({1,2,3},{3,1})", "{3,1}"},
      {"=CHOOSECOLS({1,2,3},4)", "#VALUE!"},
      {"=WRAPROWS(SEQUENCE(5),2)", "{1,2;3,4;5,#N/A}"},
      {"=WRAPCOLS(SEQUENCE(5),2,0)", "{1,3,5;2,4,0}"},
      {"=WRAPROWS(SEQUENCE(5),0)", "#VALUE!"},
      {"=RANDARRAY(0)", "#VALUE!"},
      {"=TAKE(1/0,1)", "#DIV/0!"},
      // No result passes a million cells.
      {"=RANDARRAY(2000,1000)", "#NUM!"},
      {"=WRAPROWS(1,1E9)", "#NUM!"},
      {"=EXPAND(1,1100,1000)", "#NUM!"},
  };
  ExpectArrays(cases);
  // In a cell only the top-left value.
  EXPECT_EQ(Calc("=TAKE(SEQUENCE(5),-2)"), "4");
  EXPECT_EQ(Calc("=TRANSPOSE({7,8})"), "7");
}

TEST_F(ArraysTest, RandArrayDrawsWithinBounds) {
  for (const char* formula : {"=RANDARRAY(20,30,1,6,TRUE)", "=RANDARRAY(20,30,6.9,1.2,TRUE)"}) {
    const TFormulaArg a = Eval.EvalArg(TFormulaParser::Parse(U16(formula)).get(), 0);
    ASSERT_EQ(a.RowCount, 20) << formula;
    ASSERT_EQ(a.ColCount, 30);
    bool low = false, high = false;
    for (int32_t r = 0; r < 20; ++r)
      for (int32_t c = 0; c < 30; ++c) {
        const double n = a.CellAt(r, c).Number;
        EXPECT_TRUE(n == std::trunc(n) && n >= 1 && n <= 6) << formula << " gave " << n;
        low = low || n == 1;
        high = high || n == 6;
      }
    EXPECT_TRUE(low && high) << formula;
  }
  const TFormulaArg u = Eval.EvalArg(TFormulaParser::Parse(u"=RANDARRAY(10,10,-2,3)").get(), 0);
  for (int32_t i = 0; i < 100; ++i) {
    const double n = u.CellAt(i / 10, i % 10).Number;
    EXPECT_TRUE(n >= -2 && n < 3) << n;
  }
}

TEST_F(ArraysTest, SortAndUnique) {
  SetNumber("E1", 3);
  SetNumber("E3", 1);
  SetNumber("E4", 2);
  SetText("F1", "y");
  SetText("F3", "x");
  const TFormulaCase cases[] = {
      {"=SORT({\"apple\";\"Banana\";\"cherry\"})", "{\"apple\";\"Banana\";\"cherry\"}"},
      {"=SORT({\"10\";9})", "{9;\"10\"}"},
      {"=SORT({\"a\";5})", "{5;\"a\"}"},
      {"=SORT({1;3;2},1,-1)", "{3;2;1}"},
      {"=SORT({1;3;2},1,0)", "#VALUE!"},
      {"=SORT({1,2;3,4},3)", "#VALUE!"},
      {"=SORT({3,1,2},1,1,TRUE)", "{1,2,3}"},
      // Empty cells go last in either direction (A1:A4 = 3, empty, 1, 2).
      {"=SORT(E1:E4)", "{1;2;3;<empty>}"},
      {"=SORT(E1:E4,1,-1)", "{3;2;1;<empty>}"},
      {"=INDEX(SORT(E1:E4),1)", "1"},
      {"=SORTBY({\"a\";\"b\";\"c\";\"d\"},E1:E4)", "{\"c\";\"d\";\"a\";\"b\"}"},
      {"=SORT(F1:F3)", "{\"x\";\"y\";<empty>}"},
      // Rows x1, x2, y with x1 = x2 > y: the exchange sort gives y, x2, x1.
      {"=SORT({2,\"x1\";2,\"x2\";1,\"y\"})", "{1,\"y\";2,\"x2\";2,\"x1\"}"},
      {"=SORTBY({\"a\";\"b\";\"c\"},{2;3;1})", "{\"c\";\"a\";\"b\"}"},
      {"=SORTBY({\"a\";\"b\";\"c\"},{1;1;0},-1,{3;2;1},1)", "{\"b\";\"a\";\"c\"}"},
      {"=SORTBY({1;2},{1;2;3})", "#VALUE!"},
      {"=UNIQUE({\"a\";\"A\";\"a\"})", "{\"a\"}"},
      {"=UNIQUE({1;\"1\";1})", "{1;\"1\"}"},
      {"=UNIQUE({1;2;1},FALSE,TRUE)", "{2}"},
      {"=UNIQUE({1;1},FALSE,TRUE)", "#N/A"},
      {"=UNIQUE({1,2;1,2;1,3})", "{1,2;1,3}"},
      {"=UNIQUE({1,1,2},TRUE)", "{1,2}"},
  };
  ExpectArrays(cases);
  EXPECT_EQ(Calc("=SORT({3;1;2})"), "1");
  EXPECT_EQ(At("H1", "=INDEX(SORT(E1:E4),4)"), "0");
}

// The simulated exchange sort leaves ties exactly where the literal loop does.
TEST(ExchangeSortTest, SimulationMatchesTheLiteralLoop) {
  std::mt19937 random(31);
  for (int round = 0; round < 400; ++round) {
    const int n = static_cast<int>(random() % 40);
    const int64_t distinct = 1 + static_cast<int64_t>(random() % 8);
    std::vector<int64_t> ranks(static_cast<size_t>(n));
    for (int64_t& rank : ranks) rank = static_cast<int64_t>(random()) % distinct;
    ASSERT_EQ(SimulatedExchangeSort(ranks), LiteralExchangeSort(ranks)) << "round " << round;
  }
}

}  // namespace
