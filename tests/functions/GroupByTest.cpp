// GROUPBY and PIVOTBY through the evaluator: the function argument (a
// function's name or a LAMBDA), headers, totals, sorting and filtering.
#include <gtest/gtest.h>

#include <string>

#include "../formula/RecalcFixture.h"
#include "KeyValueFixture.h"

using namespace corvanite;
using corvanite::test::TFormulaCase;

namespace {

using GroupByTest = corvanite::test::TKeyValueFixture;

TEST_F(GroupByTest, GroupBy) {
  const TFormulaCase cases[] = {
      {"=GROUPBY({\"x\";\"y\";\"x\"},{1;2;3},SUM)", "{\"x\",4;\"y\",2;\"Total\",6}"},
      {"=GROUPBY({\"x\";\"y\";\"x\"},{1;2;3},AVERAGE)", "{\"x\",2;\"y\",2;\"Total\",2}"},
      {"=GROUPBY({\"x\";\"y\";\"x\"},{1;2;3},LAMBDA(v,MAX(v)-MIN(v)))", "{\"x\",2;\"y\",0;\"Total\",2}"},
      {"=LET(f,LAMBDA(v,COUNT(v)),GROUPBY({\"x\";\"y\";\"x\"},{1;2;3},f,0,0))", "{\"x\",2;\"y\",1}"},
      // Headers found (a text over a number) and hidden, or shown; 0 reads the first row as data.
      {"=GROUPBY(A1:A4,B1:B4,SUM)", "{\"x\",4;\"y\",2;\"Total\",6}"},
      {"=GROUPBY(A1:A4,B1:B4,SUM,3)", "{\"k\",\"v\";\"x\",4;\"y\",2;\"Total\",6}"},
      {"=GROUPBY(A1:A4,B1:B4,SUM,0)", "{\"k\",0;\"x\",4;\"y\",2;\"Total\",6}"},
      // Totals: none, or the grand total above.
      {"=GROUPBY({\"x\";\"y\";\"x\"},{1;2;3},SUM,0,0)", "{\"x\",4;\"y\",2}"},
      {"=GROUPBY({\"x\";\"y\";\"x\"},{1;2;3},SUM,0,-1)", "{\"Total\",6;\"x\",4;\"y\",2}"},
      // Keys sort ascending by default; a sort order picks a result column, negative descending.
      {"=GROUPBY({\"b\";\"a\";\"b\"},{1;5;1},SUM,0,0)", "{\"a\",5;\"b\",2}"},
      {"=GROUPBY({\"b\";\"a\";\"b\"},{1;5;1},SUM,0,0,-1)", "{\"b\",2;\"a\",5}"},
      {"=GROUPBY({\"a\";\"c\";\"b\"},{2;1;3},SUM,0,0,2)", "{\"c\",1;\"a\",2;\"b\",3}"},
      {"=GROUPBY({\"x\";\"y\";\"x\"},{1;2;3},SUM,,,,{TRUE;FALSE;TRUE})", "{\"x\",4;\"Total\",4}"},
      // Two levels: subtotals by default, none for a table relationship.
      {"=GROUPBY({\"e\",\"a\";\"e\",\"b\";\"w\",\"a\"},{1;2;3},SUM)",
       "{\"e\",\"a\",1;\"e\",\"b\",2;\"e\",<empty>,3;\"w\",\"a\",3;\"w\",<empty>,3;\"Total\",<empty>,6}"},
      {"=GROUPBY({\"e\",\"a\";\"e\",\"b\";\"w\",\"a\"},{1;2;3},SUM,,,,,1)",
       "{\"e\",\"a\",1;\"e\",\"b\",2;\"w\",\"a\",3;\"Total\",<empty>,6}"},
      {"=GROUPBY({\"x\";\"y\";\"x\"},{1,10;2,20;3,30},SUM,0,0)", "{\"x\",4,40;\"y\",2,20}"},
      // Keys match without case and keep their kind.
      {"=GROUPBY({\"a\";\"A\"},{1;2},SUM,0,0)", "{\"a\",3}"},
      {"=GROUPBY({5;5},{1;2},SUM,0,0)", "{5,3}"},
      {"=GROUPBY({\"x\";\"y\"},{1;2;3},SUM)", "#VALUE!"},
      {"=GROUPBY({\"x\";\"y\"},{1;2},1)", "#VALUE!"},
      {"=GROUPBY({\"x\";\"y\"},{1;2},SUM,0,0,3)", "#VALUE!"},
      {"=GROUPBY({\"x\";\"y\"},{1;2},SUM,0,0,1E300)", "#VALUE!"},
      {"=GROUPBY({\"x\";\"y\"},{1;2},SUM,0,-1E300)", "{\"Total\",3;\"x\",1;\"y\",2}"},
      {"=GROUPBY({\"x\";\"y\"},{1;2},SUM,4)", "#VALUE!"},
      {"=GROUPBY({\"x\";\"y\"},{1;2},SUM,,,,{FALSE;FALSE})", "#VALUE!"},
  };
  ExpectArrays(cases);
  EXPECT_EQ(Calc("=GROUPBY({\"x\";\"y\";\"x\"},{1;2;3},SUM)"), "\"x\"");
}

TEST_F(GroupByTest, PivotBy) {
  const TFormulaCase cases[] = {
      {"=PIVOTBY({\"a\";\"b\";\"a\"},{\"p\";\"q\";\"q\"},{1;2;3},SUM,0,0,,0)",
       "{<empty>,\"p\",\"q\";\"a\",1,3;\"b\",<empty>,2}"},
      {"=PIVOTBY({\"a\";\"b\";\"a\"},{\"p\";\"q\";\"q\"},{1;2;3},SUM)",
       "{<empty>,\"p\",\"q\",\"Total\";\"a\",1,3,4;\"b\",<empty>,2,2;\"Total\",1,5,6}"},
      {"=PIVOTBY({\"a\";\"b\";\"a\"},{\"p\";\"q\";\"q\"},{1;2;3},SUM,0,0,,0,-1)",
       "{<empty>,\"q\",\"p\";\"a\",3,1;\"b\",2,<empty>}"},
      {"=PIVOTBY({\"a\";\"b\";\"a\"},{\"p\";\"q\";\"q\"},{1;2;3},COUNT,0,-1,,0,,{TRUE;TRUE;FALSE})",
       "{<empty>,\"p\",\"q\";\"Total\",1,1;\"a\",1,<empty>;\"b\",<empty>,1}"},
  };
  ExpectArrays(cases);
}

// Many row and column groups with few shared rows: the pairs are hashed.
TEST_F(GroupByTest, PivotByOfManyGroups) {
  const TFormulaArg a =
      Eval.EvalArg(TFormulaParser::Parse(u"=PIVOTBY(SEQUENCE(40),-SEQUENCE(40),SEQUENCE(40),SUM,0,0,,0,-1)").get(), 0);
  ASSERT_EQ(a.RowCount, 41);
  ASSERT_EQ(a.ColCount, 41);
  for (int32_t r = 1; r <= 40; ++r)
    for (int32_t c = 1; c <= 40; ++c) {
      const TCellValue cell = a.CellAt(r, c);
      // Column keys -1 .. -40 sorted descending: column c holds the key -c.
      if (r == c)
        EXPECT_EQ(corvanite::test::Show(cell), std::to_string(r)) << r;
      else
        EXPECT_EQ(cell.Kind, cvkEmpty) << r << "," << c;
    }
  EXPECT_EQ(corvanite::test::Show(a.CellAt(0, 2)), "-2");
}

// A function's name stands for a LAMBDA wherever one is wanted.
TEST_F(GroupByTest, FunctionNamesAsLambdas) {
  const TFormulaCase cases[] = {
      {"=BYROW({1,2;3,4},SUM)", "{3;7}"},
      {"=MAP({1,-2},ABS)", "{1,2}"},
      {"=_xlfn.GROUPBY({\"x\";\"y\";\"x\"},{1;2;3},_xleta.SUM,0,0)", "{\"x\",4;\"y\",2}"},
  };
  ExpectArrays(cases);
}

}  // namespace

namespace {

using GroupBySpill = corvanite::test::TRecalcFixture;

// In a cell the groups spill and follow their source.
TEST_F(GroupBySpill, SpillsAndRecalculates) {
  Put("A1", "1");
  Put("A2", "2");
  Put("A3", "1");
  Put("B1", "10");
  Put("B2", "20");
  Put("B3", "30");
  Put("D1", "=GROUPBY(A1:A3,B1:B3,SUM,0,0)");
  EXPECT_EQ(Cached("D1"), "1");
  EXPECT_EQ(Cached("E1"), "40");
  EXPECT_EQ(Cached("E2"), "20");
  Put("B2", "5");
  EXPECT_EQ(Cached("E2"), "5");
}

}  // namespace
