#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "EvalFixture.h"

using namespace corvanite;
using corvanite::test::Show;
using corvanite::test::ShowArg;

namespace {

class EvaluatorTest : public corvanite::test::TEvalFixture {
 protected:
  // nullptr: nothing; "'x": the text x; "=...": a formula; TRUE/FALSE; else a number.
  void Put(const char* AA1, const char* ASpec) {
    if (ASpec == nullptr) return;
    const std::string spec = ASpec;
    if (spec[0] == '\'')
      SetText(AA1, spec.c_str() + 1);
    else if (spec[0] == '=')
      SetFormula(AA1, ASpec);
    else if (spec == "TRUE" || spec == "FALSE")
      SetValue(AA1, TCellValue::FromBoolean(spec == "TRUE"));
    else
      SetNumber(AA1, std::strtod(ASpec, nullptr));
  }
};

struct TOperatorCase {
  const char* A1;
  const char* B1;
  const char* Formula;
  const char* Expected;
};

TEST_F(EvaluatorTest, OperatorsCoercionsAndComparisons) {
  const TOperatorCase cases[] = {
      {"'2", nullptr, "=1+A1", "3"},
      {"'a", nullptr, "=A1+1", "#VALUE!"},
      {nullptr, nullptr, "=TRUE+1", "2"},
      {nullptr, nullptr, "=A1+1", "1"},
      {"'", nullptr, "=A1+1", "#VALUE!"},
      {nullptr, nullptr, "=1/0", "#DIV/0!"},
      {nullptr, nullptr, "=NA()+1/0", "#N/A"},
      {nullptr, nullptr, "=1/0+NA()", "#DIV/0!"},
      {nullptr, nullptr, "=1&TRUE", "\"1TRUE\""},
      {nullptr, nullptr, "=1.5&\"\"", "\"1.5\""},
      {"'x", nullptr, "=NA()&A1", "#N/A"},
      {"'abc", "'ABC", "=A1=B1", "TRUE"},
      {"'10", nullptr, "=A1=10", "FALSE"},
      {"'10", "'9", "=A1>B1", "FALSE"},
      {nullptr, nullptr, "=TRUE=1", "FALSE"},
      {"'a", nullptr, "=2<A1", "TRUE"},
      {"'a", nullptr, "=A1>2", "TRUE"},
      {nullptr, "'", "=A1=B1", "TRUE"},
      {nullptr, nullptr, "=A1=0", "TRUE"},
      {nullptr, nullptr, "=\"b\">\"A\"", "TRUE"},
      {nullptr, nullptr, "=1&2=12", "FALSE"},
      {nullptr, nullptr, "=1<2<3", "FALSE"},
      {nullptr, nullptr, "=-2^2", "4"},
      {nullptr, nullptr, "=2^3^2", "64"},
      {nullptr, nullptr, "=2^-1", "0.5"},
      {nullptr, nullptr, "=10-2-3", "5"},
      {nullptr, nullptr, "=50%*4", "2"},
      {nullptr, nullptr, "=\"a\"%", "#VALUE!"},
      {nullptr, nullptr, "=#N/A+1", "#N/A"},
      {nullptr, nullptr, "=#DIV/0!", "#DIV/0!"},
      {"'3", nullptr, "=-A1", "-3"},
      {"'3", nullptr, "=+A1", "\"3\""},
      {"'abc", nullptr, "=-A1", "#VALUE!"},
      {"'x", nullptr, "=IF(A1,1,2)", "#VALUE!"},
      {"'", nullptr, "=IF(A1,1,2)", "#VALUE!"},
      {"'true", nullptr, "=IF(A1,1,2)", "1"},
      {nullptr, nullptr, "=IF(0,1)", "FALSE"},
      {nullptr, nullptr, "=IF(1/0,1,2)", "#DIV/0!"},
      {nullptr, nullptr, "=IF(TRUE,1,1/0)", "1"},
      {nullptr, nullptr, "=IFNA(NA(),1)", "1"},
      {nullptr, nullptr, "=IFNA(1/0,1)", "#DIV/0!"},
      {nullptr, nullptr, "=IFERROR(1/0,7)", "7"},
      {nullptr, nullptr, "=IFERROR(3,7)", "3"},
      {nullptr, nullptr, "=CHOOSE(2.9,10,20,30)", "20"},
      {nullptr, nullptr, "=CHOOSE(0,10)", "#VALUE!"},
      {nullptr, nullptr, "=CHOOSE(4,10,20,30)", "#VALUE!"},
      {nullptr, nullptr, "=CHOOSE(\"x\",10)", "#VALUE!"},
      {nullptr, nullptr, "=IF(1)", "#VALUE!"},
      {nullptr, nullptr, "=FOO(1)", "#NAME?"},
      {nullptr, nullptr, "=FOO", "#NAME?"},
      {nullptr, nullptr, "={1,2}", "1"},
      {nullptr, nullptr, "=SUM({1,2;3,4})", "10"},
      {nullptr, nullptr, "=1+", "#VALUE!"},
  };
  for (const TOperatorCase& c : cases) {
    Sheet().ClearCell(TCellAddress::Create(1, 1));
    Sheet().ClearCell(TCellAddress::Create(2, 1));
    Put("A1", c.A1);
    Put("B1", c.B1);
    EXPECT_EQ(At("D1", c.Formula), c.Expected) << c.Formula;
  }
}

TEST_F(EvaluatorTest, RowAndColumnReadTheirArgumentWithoutEvaluatingIt) {
  EXPECT_EQ(At("C5", "=ROW()"), "5");
  EXPECT_EQ(At("C5", "=COLUMN()"), "3");
  EXPECT_EQ(At("C5", "=ROW(B9:D2)"), "2");
  EXPECT_EQ(At("C5", "=COLUMN(D9:B2)"), "2");
  EXPECT_EQ(At("C5", "=ROW(1+1)"), "#VALUE!");
  EXPECT_EQ(At("C5", "=ROW(INDIRECT(\"B9\"))&COLUMN(OFFSET(A1,0,3))"), "\"94\"");
  EXPECT_EQ(At("C5", "=ROW(Sheet1!E7)"), "7");
  EXPECT_EQ(Calc("=ROW()"), "1");
}

TEST_F(EvaluatorTest, LazyFunctionsEvaluateOnlyWhatTheyNeed) {
  const uint64_t before = Eval.FunctionCallCount();
  EXPECT_EQ(Calc("=IF(TRUE,1,SUM(1))"), "1");
  EXPECT_EQ(Calc("=IFERROR(2,SUM(1))"), "2");
  EXPECT_EQ(Calc("=CHOOSE(1,5,SUM(1))"), "5");
  EXPECT_EQ(Eval.FunctionCallCount(), before);
}

TEST_F(EvaluatorTest, ArgumentModeComparesElementWise) {
  SetNumber("A1", 1);
  SetNumber("A2", 2);
  SetNumber("A3", 3);
  EXPECT_EQ(At("D1", "=SUM(--(A1:A3>1))"), "2");
  const TAstNodePtr mismatch = TFormulaParser::Parse(u"=A1:B2=A1:A3");
  EXPECT_EQ(ShowArg(Eval.EvalArg(mismatch.get(), 0)), "{TRUE,FALSE;TRUE,FALSE;#N/A,#N/A}");
  const TAstNodePtr literal = TFormulaParser::Parse(u"={1,2;3,4}>2");
  EXPECT_EQ(ShowArg(Eval.EvalArg(literal.get(), 0)), "{FALSE,FALSE;TRUE,TRUE}");
  // Errors pass on element by element.
  const TAstNodePtr errors = TFormulaParser::Parse(u"=A1:A2=NA()");
  EXPECT_EQ(ShowArg(Eval.EvalArg(errors.get(), 0)), "{#N/A;#N/A}");
  const TAstNodePtr negate = TFormulaParser::Parse(u"=-A1:A3");
  const TFormulaArg negated = Eval.EvalArg(negate.get(), 0);
  EXPECT_EQ(ShowArg(negated), "{-1;-2;-3}");
  EXPECT_TRUE(negated.HasOrigin);
  EXPECT_EQ(negated.OriginRow, 1);
}

TEST_F(EvaluatorTest, CompareValuesOperators) {
  const TCellValue one = TCellValue::FromNumber(1);
  const TCellValue text = TCellValue::FromText(u"a");
  EXPECT_EQ(Show(TFormulaEvaluator::CompareValues(one, one, u"<=")), "TRUE");
  EXPECT_EQ(Show(TFormulaEvaluator::CompareValues(one, text, u"<")), "TRUE");
  EXPECT_EQ(Show(TFormulaEvaluator::CompareValues(one, one, u"<>")), "FALSE");
  EXPECT_EQ(Show(TFormulaEvaluator::CompareValues(one, one, u"=>")), "#VALUE!");
  EXPECT_EQ(Show(TFormulaEvaluator::CompareValues(TCellValue::FromError(ceNA), TCellValue::FromText(u"#n/a"), u"=")),
            "#N/A");
}

// Numbers sort below texts and texts below logicals; kinds never equal;
// texts compare without case; an empty cell is 0, "" or FALSE as needed.
TEST_F(EvaluatorTest, ComparisonOrdersKindsThenValues) {
  const std::pair<const char*, const char*> cases[] = {
      {"=\"1\"=1", "FALSE"},
      {"=TRUE=1", "FALSE"},
      {"=\"a\">1", "TRUE"},
      {"=TRUE>\"z\"", "TRUE"},
      {"=\"A\"=\"a\"", "TRUE"},
      {"=\"\xC3\x89\"=\"\xC3\xA9\"", "TRUE"},
      {"=\"abc\"<\"ABD\"", "TRUE"},
      {"=FALSE<TRUE", "TRUE"},
      {"=1E+300<\"\"", "TRUE"},
      {"=Z9=0", "TRUE"},
      {"=Z9=\"\"", "TRUE"},
      {"=Z9=FALSE", "TRUE"},
      {"=Z9<1", "TRUE"},
      {"=Z9<\"a\"", "TRUE"},
      {"=Z9=Z8", "TRUE"},
      {"=1<>\"1\"", "TRUE"},
      {"=NA()=1", "#N/A"},
  };
  for (const auto& [formula, expected] : cases) EXPECT_EQ(At("D1", formula), expected) << formula;
}

// Texts read as numbers wherever a number is needed.
TEST_F(EvaluatorTest, TextToNumberInEveryCoercion) {
  const std::pair<const char*, const char*> cases[] = {
      {"=\"2024-01-10\"+0", "45301"},
      {"=VALUE(\"40%\")", "0.4"},
      {"=1+\"1/2/2024\"", "45294"},
      {"=VALUE(\"$1,000\")", "1000"},
      {"=VALUE(\"-$1,234.5\")", "-1234.5"},
      {"=VALUE(\"(12)\")", "-12"},
      {"=VALUE(\"1.5E3\")", "1500"},
      {"=VALUE(\"1 1/2\")", "1.5"},
      {"=VALUE(\" 12 \")", "12"},
      {"=VALUE(\"10-Jan-2024\")", "45301"},
      {"=VALUE(\"Jan 10, 2024\")", "45301"},
      {"=VALUE(\"2024/1/10\")", "45301"},
      {"=VALUE(\"1/10/24\")", "45301"},
      {"=VALUE(\"14:30\")=29/48", "TRUE"},
      {"=VALUE(\"2024-01-10 12:00\")", "45301.5"},
      {"=VALUE(\"1,00\")", "#VALUE!"},
      {"=VALUE(\"12,3456\")", "#VALUE!"},
      {"=VALUE(\"2/30/2024\")", "#VALUE!"},
      {"=VALUE(\"abc\")", "#VALUE!"},
      {"=\"\"+1", "#VALUE!"},
      {"=-\"5%\"", "-0.05"},
  };
  for (const auto& [formula, expected] : cases) EXPECT_EQ(At("D1", formula), expected) << formula;
}

TEST_F(EvaluatorTest, NilNodeIsEmpty) {
  EXPECT_TRUE(Eval.EvalNode(nullptr, 0).IsEmpty());
  const TFormulaArg arg = Eval.EvalArg(nullptr, 0);
  EXPECT_FALSE(arg.IsRange);
  EXPECT_TRUE(arg.First().IsEmpty());
}

TEST_F(EvaluatorTest, EvaluateUsesTheActiveSheetAndStoresNothing) {
  Book.AddSheet(u"Two");
  SetNumber("A1", 7, 1);
  Book.SetActiveSheetIndex(1);
  EXPECT_EQ(Calc("=A1*2", -1), "14");
  EXPECT_EQ(Calc("=1+2", -1), "3");
  EXPECT_EQ(Show(Eval.EvaluateCell(-1, 1, 1)), "#REF!");
  EXPECT_EQ(Show(Eval.EvaluateCell(1, 1, 1)), "7");
}

}  // namespace

namespace {

TEST_F(EvaluatorTest, FunctionContextNamesTheSheetAndTheWorkbook) {
  Book.AddSheet(u"Two");
  Book.SetActiveSheetIndex(1);
  const TFormulaContext onFirst = Eval.MakeContext(0);
  EXPECT_EQ(onFirst.Sheet, Book.GetSheet(0));
  EXPECT_EQ(onFirst.SheetIndex, 0);
  EXPECT_EQ(onFirst.Workbook, &Book);
  EXPECT_EQ(onFirst.StyleSheet, &Book.StyleSheet());
  EXPECT_EQ(onFirst.EvalCol, 0);
  const TFormulaContext outside = Eval.MakeContext(7);
  EXPECT_EQ(outside.Sheet, Book.GetSheet(1));
  EXPECT_EQ(outside.SheetIndex, 7);
  EXPECT_EQ(Eval.MakeContext(-1).Sheet, Book.GetSheet(1));
}

}  // namespace
