#include <gtest/gtest.h>

#include <memory>

#include "Corvanite.SheetTables.h"
#include "RecalcFixture.h"

using namespace corvanite;

namespace {

// Table Sales on A1:C5: a header row, three rows and a totals row.
class StructuredReference : public corvanite::test::TRecalcFixture {
 protected:
  void SetUp() override {
    const char* items[] = {"pen", "ink", "pad"};
    const double qty[] = {2, 5, 1};
    const double price[] = {1.5, 3, 4};
    SetText("A1", "Item");
    SetText("B1", "Qty");
    SetText("C1", "Price");
    for (int i = 0; i < 3; ++i) {
      SetText(corvanite::test::Ref("A", i + 2).c_str(), items[i]);
      SetNumber(corvanite::test::Ref("B", i + 2).c_str(), qty[i]);
      SetNumber(corvanite::test::Ref("C", i + 2).c_str(), price[i]);
    }
    SetText("A5", "Total");
    SetFormula("B5", "=SUBTOTAL(109,Sales[Qty])");
    auto table = std::make_unique<TSheetTable>(u"Sales", TCellRange::FromA1(u"A1:C5"));
    table->HasTotalsRow = true;
    Sheet().Tables().Add(std::move(table));
    Sheet().RefreshTableColumnNames();
  }
};

TEST_F(StructuredReference, SpecialItemsColumnsAndThisRow) {
  const struct {
    const char* Cell;
    const char* Formula;
    const char* Expected;
  } cases[] = {
      {"H1", "=ROWS(Sales[#All])", "5"},
      {"H1", "=ROWS(Sales[#Data])", "3"},
      {"H1", "=ROWS(Sales)", "3"},
      {"H1", "=ROWS(Sales[])", "3"},
      {"H1", "=INDEX(Sales[#Headers],1,2)", "\"Qty\""},
      {"H1", "=SUM(Sales[[#Totals],[Qty]])", "8"},
      {"H1", "=VLOOKUP(\"ink\",Sales[#All],3,FALSE)", "3"},
      {"H1", "=SUM(Sales[[Qty]:[Price]])", "16.5"},
      {"H1", "=SUM(Sales[[Price]:[Qty]])", "16.5"},
      {"H1", "=COUNTA(Sales[[#Headers],[#Data],[Item]])", "4"},
      {"H1", "=COUNTA(Sales[[#Data],[#Totals],[Item]])", "4"},
      {"H1", "=ROWS(Sales[[#All],[Qty]:[Price]])*COLUMNS(Sales[[#All],[Qty]:[Price]])", "10"},
      // Names match without case, spaces between the parts are allowed.
      {"H1", "=SUM(sales[QTY])", "8"},
      {"H1", "=SUM(Sales[ [#Totals] , [qty] ])", "8"},
      // This row, written both ways, from outside the table on its rows.
      {"D2", "=Sales[@Qty]*Sales[@Price]", "3"},
      {"D3", "=Sales[[#This Row],[Qty]]*2", "10"},
      {"D4", "=SUM(Sales[@[Qty]:[Price]])", "5"},
      {"D4", "=SUM(Sales[@])", "5"},
      {"D1", "=Sales[@Qty]", "#VALUE!"},
      {"D5", "=Sales[@Qty]", "#VALUE!"},
      // A column of the current row; a reference without table name inside it.
      {"D3", "=Sales[Qty]", "5"},
      {"C4", "=[@Qty]*10", "10"},
      {"C4", "=SUM([[#This Row],[Item]:[Qty]])", "1"},
      {"H4", "=[@Qty]", "#REF!"},
      // What the table does not have.
      {"H1", "=SUM(Sales[Nope])", "#REF!"},
      {"H1", "=SUM(Sales[[Qty]:[Nope]])", "#REF!"},
      {"H1", "=SUM(Nowhere[Qty])", "#REF!"},
      {"H1", "=ROWS(Sales[[#Headers],[#Totals]])", "#REF!"},
  };
  for (const auto& c : cases) EXPECT_EQ(At(c.Cell, c.Formula), c.Expected) << c.Cell << " " << c.Formula;
  // Escaped characters in column names.
  SetNumber("C4", 4);
  SetText("C1", "Unit [EUR]");
  Sheet().RefreshTableColumnNames();
  EXPECT_EQ(At("H1", "=SUM(Sales[Unit '[EUR']])"), "8.5");
  EXPECT_EQ(At("D2", "=Sales[@[Unit '[EUR']]]"), "1.5");
  // A table without header or totals row has neither part.
  Sheet().Tables().GetItem(0)->HasHeaderRow = false;
  Sheet().Tables().GetItem(0)->HasTotalsRow = false;
  EXPECT_EQ(At("H1", "=ROWS(Sales[#Headers])"), "#REF!");
  EXPECT_EQ(At("H1", "=ROWS(Sales[#Totals])"), "#REF!");
  EXPECT_EQ(At("H1", "=ROWS(Sales[#Data])"), "5");
}

TEST_F(StructuredReference, ThisRowFollowsEachCellAndRecalculates) {
  Put("D2", "=Sales[@Qty]*Sales[@Price]");
  Put("D3", "=Sales[@Qty]*Sales[@Price]");
  Put("E1", "=SUM(Sales[Qty])");
  Eval.RecalculateAll();
  EXPECT_EQ(Cached("D2"), "3");
  EXPECT_EQ(Cached("D3"), "15");
  EXPECT_EQ(Cached("B5"), "8");
  Put("B3", "7");
  EXPECT_EQ(Cached("D3"), "21");
  EXPECT_EQ(Cached("D2"), "3");
  EXPECT_EQ(Cached("B5"), "10");
  EXPECT_EQ(Cached("E1"), "10");
}

// Sheets S1, S2, S3 and Data in that order; S2!A1:A2 = 10, 15, S3!A1:A2 = 20, 25.
class SheetSpan : public corvanite::test::TRecalcFixture {
 protected:
  void SetUp() override {
    Sheet().Name = u"S1";
    Book.AddSheet(u"S2");
    Book.AddSheet(u"S3");
    Book.AddSheet(u"Data");
    Book.AddSheet(u"Last one");
    SetNumber("A1", 10, 1);
    SetNumber("A2", 15, 1);
    SetNumber("A1", 20, 2);
    SetNumber("A2", 25, 2);
    SetText("A1", "x", 3);
    SetNumber("A1", 7, 4);
  }
};

TEST_F(SheetSpan, FunctionsReadEverySheetOthersRefuse) {
  const struct {
    const char* Formula;
    const char* Expected;
  } cases[] = {
      {"=SUM(S2:S3!A1)", "30"},
      {"=AVERAGE(S2:S3!A1:A2)", "17.5"},
      {"=SUM(S3:S2!A1:A2)", "70"},
      {"=SUM('S2:S3'!A1:A2,1)", "71"},
      {"=COUNT('S2:Last one'!A1)", "3"},
      {"=COUNT(Data:S3!A1)", "1"},
      {"=COUNTA(S2:Data!A1)", "3"},
      {"=MAX(S1:S3!A1:A2)", "25"},
      {"=MIN(S2:S3!A2)", "15"},
      {"=PRODUCT(S2:S3!A1)", "200"},
      {"=VAR.S(S2:S3!A1)", "50"},
      {"=STDEV.P(S2:S3!A1:A2)", "5.59016994374947"},
      {"=_xlfn.STDEV.S(S2:S3!A1)", "7.07106781186548"},
      {"=S2:S3!A1", "#VALUE!"},
      {"=S2:S3!A1+1", "#VALUE!"},
      {"=@S2:S3!A1:A2", "#VALUE!"},
      {"=ROWS(S2:S3!A1:A2)", "#VALUE!"},
      {"=SUMIF(S2:S3!A1:A2,\">0\")", "#VALUE!"},
      {"=IFERROR(INDEX(S2:S3!A1:A2,1),\"no\")", "\"no\""},
      {"=SUM(S2:Nowhere!A1)", "#REF!"},
  };
  for (const auto& c : cases) EXPECT_EQ(At("C1", c.Formula), c.Expected) << c.Formula;
}

TEST_F(SheetSpan, EveryCoveredCellIsAPrecedent) {
  Put("C1", "=SUM(S1:S3!A1)");
  EXPECT_EQ(Cached("C1"), "30");
  Put("A1", "5", 2);
  EXPECT_EQ(Cached("C1"), "15");
  Put("A1", "1", 1);
  EXPECT_EQ(Cached("C1"), "6");
}

TEST_F(SheetSpan, SpillReferenceReadsTheAnchorsWholeSpill) {
  Put("B1", "=SEQUENCE(4)");
  Put("D1", "=SUM(B1#)");
  Put("D2", "=ROWS(B1#)");
  Put("D3", "=SUM(_xlfn.ANCHORARRAY(B1))");
  Put("D4", "=ROWS(ANCHORARRAY(B1))");
  Put("E1", "=B1#*2");
  Put("D5", "=SUM(S1!B1#)", 1);
  Put("D6", "=SUM(A9#)");
  SetText("A10", "text");
  Put("D7", "=SUM(A10#)");
  Put("D8", "=1");
  Put("D9", "=SUM(D8#)");
  EXPECT_EQ(Cached("D1"), "10");
  EXPECT_EQ(Cached("D2"), "4");
  EXPECT_EQ(Cached("D3"), "10");
  EXPECT_EQ(Cached("D4"), "4");
  EXPECT_EQ(Cached("E4"), "8");
  EXPECT_EQ(Cached("D5", 1), "10");
  EXPECT_EQ(Cached("D6"), "#REF!");
  EXPECT_EQ(Cached("D7"), "#REF!");
  EXPECT_EQ(Cached("D9"), "1");
  // The readers follow the spill when it changes size.
  Put("B1", "=SEQUENCE(3)");
  EXPECT_EQ(Cached("D1"), "6");
  EXPECT_EQ(Cached("D2"), "3");
  EXPECT_EQ(Cached("D3"), "6");
}

}  // namespace
