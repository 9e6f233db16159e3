#include "RecalcFixture.h"

#include "Corvanite.AutoFilter.h"
#include "Corvanite.CellFormat.h"
#include "Corvanite.SheetTables.h"
#include "EvaluatorTestAccess.h"

namespace corvanite::test {
namespace {

using Spill = TRecalcFixture;

constexpr const char* kThree = "=MAKEARRAY(3,1,LAMBDA(r,c,r))";
constexpr const char* kTwo = "=MAKEARRAY(2,1,LAMBDA(r,c,r))";

TEST_F(Spill, ArraySpillsIntoEmptyCells) {
  Put("A1", kThree);
  EXPECT_EQ(Cached("A1"), "1");
  EXPECT_EQ(Cached("A2"), "2");
  EXPECT_EQ(Cached("A3"), "3");
  EXPECT_EQ(Sheet().Spills().Count(), 1);
  EXPECT_EQ(Sheet().UsedMaxRow(), 3);
  // A plain range spills by its shape alone; a one-cell array does not.
  SetNumber("C1", 4);
  SetNumber("C2", 5);
  Put("D1", "=C1:C2");
  EXPECT_EQ(Cached("D2"), "5");
  Put("E1", "=MAKEARRAY(1,1,LAMBDA(r,c,9))");
  EXPECT_EQ(Cached("E1"), "9");
  EXPECT_EQ(Sheet().Spills().Count(), 2);
  Put("F1", "=LAMBDA(x,x)");
  EXPECT_EQ(Cached("F1"), "#VALUE!");
  // An array constant spills its elements.
  Put("G1", "={1,2;3,4}");
  EXPECT_EQ(Cached("G1"), "1");
  EXPECT_EQ(Cached("H1"), "2");
  EXPECT_EQ(Cached("H2"), "4");
}

TEST_F(Spill, SequenceSpillsAndIsBlockedByAValue) {
  SetNumber("B1", 0);
  Put("B1", "=SUM(A1:A3)");
  Put("A1", "=SEQUENCE(3)");
  EXPECT_EQ(Cached("A3"), "3");
  EXPECT_EQ(Cached("B1"), "6");
  Put("A2", "5");
  EXPECT_EQ(Cached("A1"), "#SPILL!");
  EXPECT_EQ(Cached("B1"), "#SPILL!");
}

TEST_F(Spill, AnythingStoredInTheWayBlocksButAFormatDoesNot) {
  const auto blocked = [this](const TCell& AObstacle) {
    TWorkbook book;
    TFormulaEvaluator eval(&book);
    TWorksheet& sheet = *book.GetSheet(0);
    sheet.SetCell(A("A2"), AObstacle);
    TCell anchor;
    anchor.Value = TCellValue::FromFormula(U16(kThree));
    sheet.SetCell(A("A1"), anchor);
    eval.NotifyCellChanged(0, 1, 1);
    return Show(sheet.FindCell(1, 1).CachedValue());
  };
  TCell value;
  value.Value = TCellValue::FromText(u"x");
  TCell formula;
  formula.Value = TCellValue::FromFormula(u"=1");
  TCell rich;
  rich.RichText.push_back(TRichTextRun{u"r", TCellFontInfo{}});
  rich.StyleIndex = 1;
  TCell fill;
  fill.HasFormatOverride = true;
  fill.FormatOverride.Fill.PatternType = 1;
  fill.FormatOverride.Fill.ForegroundColor = TColorRef::FromARGB(0xFFFF0000u);
  EXPECT_EQ(blocked(value), "#SPILL!");
  EXPECT_EQ(blocked(formula), "#SPILL!");
  EXPECT_EQ(blocked(rich), "#SPILL!");
  EXPECT_EQ(blocked(fill), "1");
}

TEST_F(Spill, ReadersOfSpilledCellsFollowTheSpill) {
  SetFormula("B1", "=SUM(A2:A3)");
  Put("B1", "=SUM(A2:A3)");
  EXPECT_EQ(Cached("B1"), "0");
  Put("A1", kThree);
  EXPECT_EQ(Cached("B1"), "5");
  Put("A1", kTwo);
  EXPECT_EQ(Cached("A3"), "<empty>");
  EXPECT_EQ(Cached("B1"), "2");
  // The spill removed by a plain value: its old cells' readers see it go.
  Put("A1", "7");
  EXPECT_EQ(Sheet().Spills().Count(), 0);
  EXPECT_EQ(Cached("B1"), "0");
}

TEST_F(Spill, OverlapOffTheSheetAndWritesIntoTheArea) {
  Put("A1", kThree);
  Put("B1", "=A2");
  EXPECT_EQ(Cached("B1"), "2");
  Put("A2", "=MAKEARRAY(1,2,LAMBDA(r,c,c))");  // inside A1's area
  EXPECT_EQ(Cached("A1"), "#SPILL!");
  EXPECT_EQ(Cached("A2"), "1");
  EXPECT_EQ(Cached("B1"), "1");  // reads A2's own result now
  Put("A2", "");                 // the obstacle goes: A1 spills again
  EXPECT_EQ(Cached("A1"), "1");
  EXPECT_EQ(Cached("A2"), "2");
  EXPECT_EQ(Cached("B1"), "2");
  Put("A3", "9");  // typed into the area
  EXPECT_EQ(Cached("A1"), "#SPILL!");
  EXPECT_EQ(Cached("B1"), "0");  // an empty cell read by a formula shows 0
  // Independent spills collide: the anchor earlier in row-major order wins.
  SetFormula("G1", "=MAKEARRAY(3,1,LAMBDA(r,c,r))");
  SetFormula("F2", "=MAKEARRAY(1,3,LAMBDA(r,c,c))");
  Eval.RecalculateAll();
  EXPECT_EQ(Cached("G2"), "2");
  EXPECT_EQ(Cached("F2"), "#SPILL!");
  Put("A1048575", kThree);
  EXPECT_EQ(Cached("A1048575"), "#SPILL!");
  Put("XFD1", "=MAKEARRAY(1,2,LAMBDA(r,c,c))");
  EXPECT_EQ(Cached("XFD1"), "#SPILL!");
}

TEST_F(Spill, TableResultBecomesCellsAndATableButNeverOverwrites) {
  const auto tableArg = [] {
    TFormulaArg arg = TFormulaArg::FromRange(
        std::vector<TCellValue>{TCellValue::FromText(u"Name"), TCellValue::FromText(u"Qty"),
                                TCellValue::FromText(u"a"), TCellValue::FromNumber(1), TCellValue::FromText(u"b"),
                                TCellValue::FromNumber(2)},
        3, 2);
    arg.AsTable = true;
    arg.AsTableHasHeader = true;
    return arg;
  };
  SetFormula("B2", "=1");
  Put("E1", "=SUM(C3:C4)");
  TEvaluatorTestAccess::ApplySpill(Eval, 0, 2, 2, tableArg());
  EXPECT_EQ(Show(Sheet().FindCell(2, 2).Value()), "\"Name\"");
  EXPECT_EQ(Show(Sheet().FindCell(3, 4).Value()), "2");
  const TSheetTable* table = Sheet().Tables().FindByName(u"Import_B2");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Ref, TCellRange::FromA1(u"B2:C4"));
  EXPECT_TRUE(table->HasHeaderRow);
  EXPECT_TRUE(Sheet().AutoFilter().Active());
  EXPECT_EQ(Sheet().AutoFilter().Range(), TCellRange::FromA1(u"B2:C4"));
  EXPECT_EQ(Cached("E1"), "3");
  // An existing table with a totals row: the filter leaves the last row out.
  auto existing = std::make_unique<TSheetTable>(u"Import_J2", TCellRange::FromA1(u"J2:J2"));
  existing->HasTotalsRow = true;
  Sheet().Tables().Add(std::move(existing));
  SetFormula("J2", "=1");
  TEvaluatorTestAccess::ApplySpill(Eval, 0, 10, 2, tableArg());
  EXPECT_EQ(Sheet().AutoFilter().Range(), TCellRange::FromA1(u"J2:K3"));
  // Without a header row the filter covers the whole block.
  SetFormula("M2", "=1");
  TFormulaArg noHeader = tableArg();
  noHeader.AsTableHasHeader = false;
  TEvaluatorTestAccess::ApplySpill(Eval, 0, 13, 2, noHeader);
  EXPECT_FALSE(Sheet().Tables().FindByName(u"Import_M2")->HasHeaderRow);
  EXPECT_EQ(Sheet().AutoFilter().Range(), TCellRange::FromA1(u"M2:N4"));

  // A non-empty cell in the block: nothing is written.
  SetFormula("G2", "=1");
  SetNumber("H3", 5);
  TEvaluatorTestAccess::ApplySpill(Eval, 0, 7, 2, tableArg());
  EXPECT_EQ(Cached("G2"), "#SPILL!");
  EXPECT_EQ(Cached("H3"), "5");
  EXPECT_EQ(Sheet().Tables().FindByName(u"Import_G2"), nullptr);
}

}  // namespace
}  // namespace corvanite::test
