#include <gtest/gtest.h>

#include "FunctionCases.h"

using namespace corvanite;
using corvanite::test::TFormulaCase;

namespace {

class LogicalTest : public corvanite::test::TFunctionFixture {};

TEST_F(LogicalTest, ConditionsAndChoices) {
  const TFormulaCase cases[] = {
      {"=IF(1)", "#VALUE!"},
      {"=CHOOSE(1)", "#VALUE!"},
      {"=IFERROR(1)", "#VALUE!"},
      {"=IFS(\"no\",1)", "#VALUE!"},
      {"=IFS(\"true\",1)", "1"},
      {"=IFS(FALSE,1)", "#N/A"},
      {"=IFS(FALSE,1,TRUE)", "#N/A"},
      {"=IFS(1/0,1,\"\",2,2,3)", "#DIV/0!"},
      {"=IFS()", "#N/A"},
      {"=SWITCH(\"Apple\",\"APPLE\",1,2)", "1"},
      {"=SWITCH(2,1,10,3,30)", "#N/A"},
      {"=SWITCH(2,1,10,3,30,99)", "99"},
      {"=SWITCH(1,2)", "#VALUE!"},
      {"=SWITCH(1,\"1\",\"text\")", "#N/A"},
      {"=SWITCH(1,TRUE,\"true\")", "#N/A"},
      {"=SWITCH(\"É\",\"é\",1)", "1"},
      {"=SWITCH(\"x\",\"y\",1,\"X\",2)", "2"},
      {"=SWITCH(NA(),\"#N/A\",\"na\")", "#N/A"},
  };
  ExpectCases(cases);
}

TEST_F(LogicalTest, TruthOfEveryFlattenedValue) {
  SetNumber("B2", 1);
  const TFormulaCase cases[] = {
      {"=AND(A1:A3)", "#VALUE!"},
      {"=OR(A1:A3)", "#VALUE!"},
      {"=AND()", "#VALUE!"},
      {"=OR()", "#VALUE!"},
      {"=XOR()", "#VALUE!"},
      {"=AND(1,\"FALSE\")", "FALSE"},
      {"=AND(1,\"abc\")", "#VALUE!"},
      {"=AND(1,0)", "FALSE"},
      {"=AND(B2,B1)", "TRUE"},
      {"=AND(1,NA())", "#N/A"},
      {"=OR(0,\"\")", "#VALUE!"},
      {"=OR(0,NA(),\"x\")", "#N/A"},
      {"=XOR(1,1,1)", "TRUE"},
      {"=XOR(1,B1:B2)", "FALSE"},
      {"=NOT(\"\")", "#VALUE!"},
      {"=NOT(B1)", "TRUE"},
      {"=NOT(2)", "FALSE"},
      {"=NOT(NA())", "#N/A"},
      {"=TRUE()", "TRUE"},
      {"=FALSE()", "FALSE"},
  };
  ExpectCases(cases);
}

TEST_F(LogicalTest, InformationFunctions) {
  SetText("B1", "");
  SetNumber("B2", 4);
  const TFormulaCase cases[] = {
      {"=ISBLANK(A1)", "TRUE"},
      {"=ISBLANK(B1)", "FALSE"},
      {"=ISBLANK(\"\")", "FALSE"},
      {"=ISERROR(NA())", "TRUE"},
      {"=ISERR(NA())", "FALSE"},
      {"=ISERR(1/0)", "TRUE"},
      {"=ISNA(NA())", "TRUE"},
      {"=ISNA(1/0)", "FALSE"},
      {"=ISNUMBER(\"1\")", "FALSE"},
      {"=ISNUMBER(B2)", "TRUE"},
      {"=ISTEXT(B1)", "TRUE"},
      {"=ISLOGICAL(TRUE)", "TRUE"},
      {"=ISNONTEXT(A1)", "TRUE"},
      {"=ISNONTEXT(\"a\")", "FALSE"},
      {"=ISEVEN(-3)", "FALSE"},
      {"=ISODD(-3)", "TRUE"},
      {"=ISODD(2.9)", "FALSE"},
      {"=ISEVEN(A1)", "TRUE"},
      {"=ISEVEN(\"x\")", "#VALUE!"},
      {"=ISEVEN(NA())", "#N/A"},
      {"=ISEVEN(1E+308)", "TRUE"},
      {"=ISODD(-2^63-1)", "FALSE"},
      {"=ISNUMBER()", "#VALUE!"},
      {"=TYPE(A1)", "1"},
      {"=TYPE(2)", "1"},
      {"=TYPE(\"a\")", "2"},
      {"=TYPE(TRUE)", "4"},
      {"=TYPE(NA())", "16"},
      {"=N(\"5\")", "0"},
      {"=N()", "0"},
      {"=N(TRUE)", "1"},
      {"=N(3)", "3"},
      {"=N(NA())", "#N/A"},
      {"=NA()", "#N/A"},
  };
  ExpectCases(cases);
}

TEST_F(LogicalTest, SingleIntersectsWithTheEvaluatingCell) {
  for (int row = 1; row <= 10; ++row) SetNumber(corvanite::test::Ref("A", row).c_str(), row * 10);
  SetNumber("C2", 3);
  SetNumber("D2", 4);
  SetNumber("C3", 5);
  SetNumber("D3", 6);
  EXPECT_EQ(At("B5", "=SINGLE(A2:A10)"), "50");
  EXPECT_EQ(At("B11", "=SINGLE(A2:A10)"), "#VALUE!");
  EXPECT_EQ(At("B1", "=SINGLE(A2:A10)"), "#VALUE!");
  EXPECT_EQ(At("D7", "=SINGLE(C2:D2)"), "4");
  EXPECT_EQ(At("E7", "=SINGLE(C2:D2)"), "#VALUE!");
  Book.AddSheet(u"Two");
  EXPECT_EQ(At("D3", "=SINGLE(Sheet1!C2:D3)", 1), "6");
  EXPECT_EQ(At("E3", "=SINGLE(C2:D3)"), "#VALUE!");
  // A one-cell range answers only in its own row.
  EXPECT_EQ(At("F5", "=SINGLE(A5:A5)"), "50");
  EXPECT_EQ(At("A6", "=SINGLE(A5:A5)"), "#VALUE!");
  EXPECT_EQ(At("F1", "=SINGLE(7)"), "7");
  EXPECT_EQ(At("F2", "=SINGLE(A9)"), "90");
  EXPECT_EQ(At("F3", "=SINGLE()"), "#VALUE!");
}

// A condition must be a logical: a text that is not TRUE or FALSE is
// #VALUE!; in ranges texts and empty cells are skipped, and a range with no
// logical or number gives #VALUE!.
TEST_F(LogicalTest, ConditionsReadLogicals) {
  SetText("C1", "abc");
  SetValue("C2", TCellValue::FromBoolean(true));
  SetNumber("C4", 0);
  const TFormulaCase cases[] = {
      {"=IF(\"abc\",1,2)", "#VALUE!"},
      {"=IF(\"FALSE\",1,2)", "2"},
      {"=IF(C1,1,2)", "#VALUE!"},
      {"=IF(C3,1,2)", "2"},
      {"=SUM(IF({1,\"x\"},1,2))", "#VALUE!"},
      {"=IFS(\"abc\",1,TRUE,2)", "#VALUE!"},
      {"=AND(A3)", "#VALUE!"},
      {"=AND(C1:C3)", "TRUE"},
      {"=AND(C1:C4)", "FALSE"},
      {"=OR(C1,C3)", "#VALUE!"},
      {"=XOR(C1:C4,TRUE)", "FALSE"},
      {"=AND(\"abc\")", "#VALUE!"},
      {"=OR(\"true\")", "TRUE"},
      {"=NOT(\"abc\")", "#VALUE!"},
      {"=NOT(\"false\")", "TRUE"},
  };
  ExpectCases(cases);
}

}  // namespace
