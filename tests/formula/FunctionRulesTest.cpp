// scratch
#include "RecalcFixture.h"

namespace corvanite::test {
namespace {

class FunctionRulesTest : public TRecalcFixture {};

struct TCase { const char* Setup; const char* Formula; const char* Expected; };

TEST_F(FunctionRulesTest, Scratch) {
  const char* cases[][2] = {
    {"=ROW(INDIRECT(\"5:5\"))", "5"},
    {"=COLUMN(INDIRECT(\"C:C\"))", "3"},
    {"=ROWS(INDIRECT(\"2:4\"))", "3"},
    {"=COLUMNS(INDIRECT(\"B:D\"))", "3"},
    {"=ROWS(OFFSET(INDIRECT(\"2:4\"),1,0))", "3"},
    {"=COMPLEX(3E-12,0)", "\"0.000000000003\""},
    {"=IMSUM(\"3E-12\")", "\"0.000000000003\""},
    {"=VALUETOTEXT(3E-12)", "\"0.000000000003\""},
    {"=VALUETOTEXT(1E-20)", "\"0.00000000000000000001\""},
    {"=TEXTAFTER(\"a-b-c-d\",\"-\",-1.6)", "\"c-d\""},
    {"=TEXTBEFORE(\"a-b-c-d\",\"-\",1.9)", "\"a\""},
    {"=CHAR(153)", "\"™\""},
    {"=CODE(\"€\")", "128"},
    {"=CODE(CHAR(128))", "128"},
    {"=CHAR(129)", "?"},
    {"=XLOOKUP(TRUE,{\"p\";\"q\"},{10;20},,-1)", "20"},
    {"=XMATCH(\"b..\",{\"abc\";\"bcd\"},3)", "2"},
    {"=SUBSTITUTE(\"banana\",\"a\",\"o\",0)", "#VALUE!"},
    {"=SUBSTITUTE(\"banana\",\"a\",\"o\",-1)", "#VALUE!"},
    {"=MONTH(-10)", "#NUM!"},
    {"=YEAR(-1)", "#NUM!"},
    {"=DAY(-1)", "#NUM!"},
    {"=ADDRESS(2,3,3,TRUE,\"[Book1]Sheet1\")", "\"[Book1]Sheet1!$C2\""},
    {"=ADDRESS(2,3,1,TRUE,\"My Sheet\")", "\"'My Sheet'!$C$2\""},
    {"=SUMPRODUCT(2,{1;2})", "#VALUE!"},
    {"=SUMPRODUCT(2,3)", "6"},
    {"=MODE(1,\"1\",2,2)", "#VALUE!"},
    {"=TRIM(\"  a   b  \")", "\"a b\""},
    {"=LEN(TRIM(CHAR(9)&\"a\"))", "2"},
    {"=FIND(\"\",\"abc\")", "1"},
    {"=FIND(\"\",\"abc\",3)", "3"},
    {"=SEARCH(\"\",\"abc\",3)", "3"},
    {"=FIND(\"\",\"abc\",4)", "4"},
    {"=FIND(\"\",\"abc\",5)", "#VALUE!"},
  };
  for (auto& c : cases) EXPECT_EQ(At("Z50", c[0]), c[1]) << c[0];
}

TEST_F(FunctionRulesTest, ScratchCells) {
  SetNumber("A1", 7); SetText("A2", "pear"); SetValue("A3", TCellValue::FromBoolean(false));
  EXPECT_EQ(At("H1", "=COUNTIF(A1:A4,\">\")"), "0");
  EXPECT_EQ(At("H1", "=COUNTIF(A1:A4,\"<=\")"), "0");
  SetNumber("B1", 5); SetNumber("B2", 0); SetNumber("B4", 0);
  EXPECT_EQ(At("H1", "=COUNTIF(B1:B4,C1)"), "2");
  SetNumber("D1", 5); SetText("D2", "5"); SetText("D3", "x"); SetNumber("D4", 5);
  EXPECT_EQ(At("H1", "=COUNTIF(D1:D4,\"<>5\")"), "2");
  SetText("E1", "x"); SetText("E3", "z"); SetNumber("F1", 1); SetNumber("F2", 2); SetNumber("F3", 3);
  EXPECT_EQ(At("H1", "=XLOOKUP(E5,E1:E3,F1:F3,\"none\")"), "2");
  SetText("G1", "x"); SetText("G2", "y"); SetText("G3", "x"); SetNumber("I1", 1); SetNumber("I2", 2); SetNumber("I3", 4);
  EXPECT_EQ(At("H1", "=SUMIF(G1:G3,\"x\",I1)"), "5");
  EXPECT_EQ(At("H1", "=AVERAGEIF(G1:G3,\"x\",I1)"), "2.5");
  SetFormula("K1", "=L1");
  EXPECT_EQ(At("L1", "=FORMULATEXT(K1)"), "\"=L1\"");
  EXPECT_EQ(At("Z100", "=ISREF(OFFSET(Z100,2,2))"), "TRUE");
  EXPECT_EQ(At("Z101", "=ROW(Z101)+COLUMN(Z101)"), "127");
  EXPECT_EQ(At("Z102", "=ISFORMULA(Z102)"), "TRUE");
  SetFormula("K5", "=_xlfn.CONCAT(\"a\",\"b\")");
  EXPECT_EQ(At("L5", "=FORMULATEXT(K5)"), "\"=CONCAT(\"a\",\"b\")\"");
}

}  // namespace
}  // namespace corvanite::test
namespace corvanite::test {
namespace {
TEST_F(FunctionRulesTest, ScratchRecalc) {
  Put("K1", "=M1");
  Put("L1", "=FORMULATEXT(K1)");
  Put("L2", "=ISFORMULA(K2)");
  EXPECT_EQ(Cached("L1"), "\"=M1\"");
  EXPECT_EQ(Cached("L2"), "FALSE");
  Put("K1", "=M1+1");
  Put("K2", "=1");
  EXPECT_EQ(Cached("L1"), "\"=M1+1\"");
  EXPECT_EQ(Cached("L2"), "TRUE");
  Put("A1", "=B1");
  Put("B1", "=FORMULATEXT(A1)");
  EXPECT_EQ(Cached("B1"), "\"=B1\"");
  EXPECT_EQ(Cached("A1"), "\"=B1\"");
  Put("G1", "1"); Put("G2", "1"); Put("I1", "5"); Put("I2", "7");
  Put("H1", "=SUMIF(G1:G2,1,I1)");
  EXPECT_EQ(Cached("H1"), "12");
  Put("I2", "8");
  EXPECT_EQ(Cached("H1"), "13");
}
}
}
