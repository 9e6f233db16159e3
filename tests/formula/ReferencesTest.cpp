#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Corvanite.SheetTables.h"
#include "Corvanite.SpillMap.h"
#include "EvalFixture.h"

using namespace corvanite;
using corvanite::test::Show;
using corvanite::test::ShowArg;

namespace {

class ReferencesTest : public corvanite::test::TEvalFixture {
 protected:
  void SetUp() override {
    Book.AddSheet(u"My Sheet");  // 1
    Book.AddSheet(u"Sheet2");    // 2
    Book.AddSheet(u"It's");      // 3
    SetNumber("B2", 42, 1);
    SetNumber("B2", 5, 3);
    for (int r = 1; r <= 20; ++r) {
      SetNumber(corvanite::test::Ref("A", r).c_str(), r);
      SetNumber(corvanite::test::Ref("A", r).c_str(), 100 + r, 2);
    }
    SetNumber("B1", 21);
    SetNumber("C1", 31);
    SetNumber("B2", 22);
    SetNumber("B3", 23);
  }

  void AddSalesTable(int32_t ASheet, double AFirst) {
    SetText("E1", "Item", ASheet);
    SetText("F1", "Amount", ASheet);
    SetText("E2", "a", ASheet);
    SetNumber("F2", AFirst, ASheet);
    SetText("E3", "b", ASheet);
    SetNumber("F3", AFirst + 1, ASheet);
    Sheet(ASheet).Tables().Add(std::make_unique<TSheetTable>(u"Sales", TCellRange::FromA1(u"E1:F3")));
    Sheet(ASheet).RefreshTableColumnNames();
  }
};

TEST_F(ReferencesTest, SheetNamesNormalise) {
  const struct {
    const char16_t* Name;
    int32_t Index;
  } cases[] = {
      {u"My Sheet", 1},  {u"'My Sheet'", 1}, {u"[1]'My Sheet'", 1}, {u"[12]Sheet2", 2},
      {u"$Sheet2", 2},   {u"sheet2", 2},     {u"'It''s'", 3},       {u"[x]Sheet2", -1},
      {u"[1]", -1},      {u"Nowhere", -1},   {u"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval.ResolveSheetIndex(0, c.Name), c.Index) << U8(c.Name);
  EXPECT_EQ(Eval.ResolveSheetIndex(7, u""), 7);
  EXPECT_EQ(Eval.ResolveSheetIndex(-1, u""), Book.ActiveSheetIndex());
  EXPECT_EQ(Eval.ResolveSheet(0, u"'my sheet'"), Book.GetSheet(1));
  EXPECT_EQ(Eval.ResolveSheet(9, u""), Book.ActiveSheet());
  EXPECT_EQ(Eval.ResolveSheet(0, u"Nowhere"), nullptr);
}

TEST_F(ReferencesTest, SheetQualifiedReferences) {
  EXPECT_EQ(At("H1", "='My Sheet'!B2"), "42");
  EXPECT_EQ(At("H1", "='It''s'!B2"), "5");
  EXPECT_EQ(At("H1", "=Nowhere!A1"), "#REF!");
  EXPECT_EQ(At("H1", "=SUM(Sheet2!A1:A2)"), "203");
  EXPECT_EQ(At("H1", "=Nowhere!A1:A2"), "#REF!");
  EXPECT_EQ(Show(Eval.GetRawCellValue(9, 1, 1)), "#REF!");
}

TEST_F(ReferencesTest, ImplicitIntersection) {
  const struct {
    const char* Cell;
    const char* Formula;
    const char* Expected;
  } cases[] = {
      {"H5", "=@IF(TRUE,A1:A10)", "5"},   {"H12", "=@IF(TRUE,A1:A10)", "#VALUE!"},
      {"B5", "=@IF(TRUE,A1:C1)", "21"},   {"E5", "=@IF(TRUE,A1:C1)", "#VALUE!"},
      {"D4", "=@IF(TRUE,A1:C3)", "#VALUE!"},
      {"H2", "=@A1:A3", "2"},            {"H7", "=@A1:A3", "#VALUE!"},
      {"H3", "=@IF(TRUE,A:A)", "3"},      {"H1", "=@IF(TRUE,A4:A4)", "4"},
      {"H3", "=@Sheet2!A1:A5", "103"},
      // A block on this sheet would always meet the formula's own cell.
      {"A2", "=@IF(TRUE,Sheet2!C3:A1)", "102"},
  };
  for (const auto& c : cases) EXPECT_EQ(At(c.Cell, c.Formula), c.Expected) << c.Cell << " " << c.Formula;
  // Without a current cell a block misses.
  EXPECT_EQ(Calc("=IF(TRUE,A1:A3)"), "#VALUE!");
}

TEST_F(ReferencesTest, WholeColumnsAndRowsAreTheWholeSheet) {
  EXPECT_EQ(At("H1", "=SUM(A:A)"), "210");
  const TAstNodePtr column = TFormulaParser::Parse(u"=A:A");
  const TFormulaArg arg = Eval.EvalArg(column.get(), 0);
  EXPECT_EQ(arg.RowCount, kMaxRows);
  EXPECT_EQ(arg.ColCount, 1);
  EXPECT_TRUE(arg.HasOrigin);
  EXPECT_EQ(arg.OriginSheetIndex, 0);
  const TAstNodePtr row = TFormulaParser::Parse(u"=Sheet2!1:1");
  const TFormulaArg rowArg = Eval.EvalArg(row.get(), 0);
  EXPECT_EQ(rowArg.RowCount, 1);
  EXPECT_EQ(rowArg.ColCount, kMaxCols);
  EXPECT_EQ(rowArg.OriginSheetIndex, 2);
}

TEST_F(ReferencesTest, CellReadsFollowFormulasSpillsAndCycles) {
  SetFormula("J1", "=A2*10");
  EXPECT_EQ(Show(Eval.GetRawCellValue(0, 10, 1)), "20");  // evaluated on demand
  EXPECT_TRUE(Sheet().FindCell(10, 1).HasCachedValue());
  EXPECT_EQ(At("J2", "=J2+1"), "#CIRC!");
  SetFormula("K1", "=L1");
  SetFormula("L1", "=K1");
  EXPECT_EQ(Show(Eval.EvaluateCell(0, 11, 1)), "#CIRC!");
  // A cell covered by a spilled array reads as the spilled value.
  SetFormula("M1", "=1");
  Sheet().Spills().SetSpill(13, 1, 3, 1,
                            {TCellValue::FromNumber(7), TCellValue::FromNumber(8), TCellValue::FromNumber(9)});
  EXPECT_EQ(At("N1", "=M2+M3"), "17");
  EXPECT_EQ(Eval.VisitingCount(), 0u);
}

TEST_F(ReferencesTest, TableReferences) {
  AddSalesTable(2, 10);
  EXPECT_EQ(At("H1", "=SUM(Sales[Amount])"), "21");
  EXPECT_EQ(At("H1", "=SUM(Sales)"), "21");
  EXPECT_EQ(At("H1", "=Sales[Nope]"), "#REF!");
  EXPECT_EQ(At("H1", "=Nowhere[Amount]"), "#REF!");
  // The formula's own sheet is searched first.
  AddSalesTable(1, 100);
  EXPECT_EQ(At("H1", "=SUM(Sales[Amount])", 1), "201");
  EXPECT_EQ(At("H1", "=SUM(Sales[Amount])", 2), "21");
  EXPECT_EQ(At("H1", "=SUM(Sales[Amount])", 0), "201");
  // A bare column inside the table uses the table around the current cell.
  EXPECT_EQ(At("E3", "=SUM([Amount])", 1), "201");
  EXPECT_EQ(At("E3", "=[Amount]", 1), "101");
  EXPECT_EQ(At("G3", "=[Amount]", 1), "#REF!");
  const TAstNodePtr tree = TFormulaParser::Parse(u"=Sales[Amount]");
  const TFormulaArg arg = Eval.EvalArg(tree.get(), 2);
  EXPECT_TRUE(arg.HasOrigin);
  EXPECT_EQ(arg.OriginCol, 6);
  EXPECT_EQ(arg.OriginRow, 2);
  EXPECT_EQ(arg.OriginSheetIndex, -1);
}

TEST_F(ReferencesTest, Indirect) {
  const struct {
    const char* Text;
    const char* Cell;
    const char* Expected;
  } cases[] = {
      {"B2", "H1", "22"},
      {"$B$2", "H1", "22"},
      {"Sheet2!A1:A9", "H4", "104"},
      {"Sheet2!A1:A9", "H20", "#VALUE!"},
      {"A1:C1", "B9", "21"},
      {"A1:C3", "H9", "#VALUE!"},
      {"'My Sheet'!B2", "H1", "42"},
      {"[1]'My Sheet'!B2", "H1", "42"},
      {"", "H1", "#REF!"},
      {"Nowhere!A1", "H1", "#REF!"},
      {"ZZZZ1", "H1", "#REF!"},
      {"A0:B2", "H1", "#REF!"},
  };
  for (const auto& c : cases) {
    SetText("G30", c.Text);
    EXPECT_EQ(At(c.Cell, "=@INDIRECT(G30)"), c.Expected) << c.Text;
  }
  EXPECT_EQ(At("H1", "=INDIRECT(1/0)"), "#DIV/0!");
  EXPECT_EQ(At("H1", "=INDIRECT(\"b\"&\"3\",TRUE)"), "23");
}

TEST_F(ReferencesTest, Offset) {
  EXPECT_EQ(At("H1", "=OFFSET(A1,2,1)"), "23");
  EXPECT_EQ(At("H1", "=OFFSET(A1,-1,0)"), "#REF!");
  EXPECT_EQ(At("H1", "=SUM(OFFSET(A1,0,0,3,2))"), "72");
  EXPECT_EQ(At("H1", "=OFFSET(5,1,1)"), "#VALUE!");
  EXPECT_EQ(At("H1", "=OFFSET(A1,\"x\",1)"), "#VALUE!");
  EXPECT_EQ(At("H1", "=OFFSET(A1,0,0,0)"), "#REF!");
  EXPECT_EQ(At("H1", "=OFFSET(A1,0,16384)"), "#REF!");
  EXPECT_EQ(At("H1", "=SUM(OFFSET(A1:B2,1,0))"), "50");
  EXPECT_EQ(At("H1", "=SUM(OFFSET(A1:B2,1,0,\"x\"))"), "50");
  EXPECT_EQ(At("H1", "=OFFSET(A1,1E+300,0)"), "#REF!");
  EXPECT_EQ(At("H1", "=OFFSET(A1,0,0,-1E+300)"), "#REF!");
  EXPECT_EQ(At("H1", "=OFFSET(A1,0)"), "#NAME?");
  const TAstNodePtr tree = TFormulaParser::Parse(u"=OFFSET(A1,1,1,2,2)");
  const TFormulaArg arg = Eval.EvalNodeArg(tree.get(), 0);
  EXPECT_EQ(ShowArg(arg), "{22,<empty>;23,<empty>}");
  EXPECT_TRUE(arg.HasOrigin);
  EXPECT_EQ(arg.OriginCol, 2);
  EXPECT_EQ(arg.OriginRow, 2);
}

}  // namespace
