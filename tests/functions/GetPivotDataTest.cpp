// GETPIVOTDATA over pivot tables rendered by the pivot engine.
#include <gtest/gtest.h>

#include "../formula/FunctionCases.h"
#include "Corvanite.AuthoringSheet.h"
#include "Corvanite.Pivot.h"

using namespace corvanite;
using corvanite::test::TFormulaCase;

namespace {

class GetPivotDataTest : public corvanite::test::TFunctionFixture {
 protected:
  // Region/Product/Sales in A1:C5 and a pivot of Sales by Region at E3 (body E3:F7).
  void Source(int32_t ASheet, double AScale) {
    const char* regions[] = {"East", "West", "East", "North"};
    const char* products[] = {"Apples", "Pears", "Pears", "Apples"};
    SetText("A1", "Region", ASheet);
    SetText("B1", "Product", ASheet);
    SetText("C1", "Sales", ASheet);
    for (int i = 0; i < 4; ++i) {
      SetText(test::Ref("A", i + 2).c_str(), regions[i], ASheet);
      SetText(test::Ref("B", i + 2).c_str(), products[i], ASheet);
      SetNumber(test::Ref("C", i + 2).c_str(), (i + 1) * 10 * AScale, ASheet);
    }
    TAuthoringSheet sheet = UseSheet(Book, ASheet);
    TPivotTable* pivot = sheet.AddPivotTable(u"", u"A1:C5", u"E3");
    pivot->AddField(TPivotFieldRef::Create(0, pfrRow, paSum));
    pivot->AddField(TPivotFieldRef::Create(2, pfrValue, paSum));
    sheet.RefreshPivotTable(pivot->Name);
  }
};

TEST_F(GetPivotDataTest, FindsTheDocumentedValues) {
  Source(0, 1);
  const TFormulaCase cases[] = {
      {"=GETPIVOTDATA(\"Sum of Sales\",E3)", "100"},
      {"=GETPIVOTDATA(\"sales\",$F$6,\"Region\",\"East\")", "40"},
      {"=GETPIVOTDATA(\"Sales\",E3,\"Region\",\"West\",\"Product\",\"Apples\")", "0"},
      {"=GETPIVOTDATA(\"Sales\",E3,\"Region\")", "100"},  // a field without an item
      {"=GETPIVOTDATA(\"Sales\",\"E4\",\"Region\",\"North\")", "40"},
      {"=GETPIVOTDATA(\"Sales\",E3,\"Region\",\"South\")", "#REF!"},  // an item held nowhere
      {"=GETPIVOTDATA(\"Sales\",Z99)", "#REF!"},
      {"=GETPIVOTDATA(\"Sales\",\"zz\")", "#REF!"},  // evaluated outside the table
      {"=GETPIVOTDATA(\"Sales\")", "#VALUE!"},
      {"=GETPIVOTDATA(1/0,E3)", "#DIV/0!"},
  };
  ExpectCases(cases);
  // A text that is no address leaves the evaluating cell, here inside the table.
  EXPECT_EQ(At("F6", "=GETPIVOTDATA(\"Sales\",\"zz\",\"Region\",\"West\")"), "20");
  EXPECT_EQ(At("H1", "=GETPIVOTDATA(\"Sales\",\"zz\")"), "#REF!");
}

TEST_F(GetPivotDataTest, LooksOnTheReferencedSheetThenOnEverySheetHoldingTheCell) {
  Book.AddSheet(u"Sheet2");
  Book.AddSheet(u"Sheet3");
  Source(0, 1);
  Source(1, 2);
  EXPECT_EQ(Calc("=GETPIVOTDATA(\"Sales\",Sheet2!E3)"), "200");
  EXPECT_EQ(Calc("=GETPIVOTDATA(\"Sales\",Sheet2!E3)", 2), "200");
  // No table on Sheet3: the first sheet whose tables hold E3 answers.
  EXPECT_EQ(Calc("=GETPIVOTDATA(\"Sales\",Sheet3!E3)"), "100");
}

}  // namespace
