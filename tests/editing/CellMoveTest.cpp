// Cut and paste as one step: what stands on the moved cells goes with them,
// what names them follows, and an undo gives everything back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.CellMove.h"
#include "Corvanite.Comments.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "StructureDump.h"
#include "TestSupport.h"

using corvanite::test::Dump;
using corvanite::test::NumberCell;

using namespace corvanite;

namespace {

std::string Ranges(const std::vector<TCellRange>& ARanges) {
  std::string out;
  for (const TCellRange& r : ARanges) out += (out.empty() ? "" : " ") + U8(r.ToA1());
  return out;
}

std::string Merges(const TWorksheet& ASheet) {
  std::string out;
  for (const TMergedRange& m : ASheet.Merges().Items()) out += (out.empty() ? "" : " ") + U8(m.AsRange().ToA1());
  return out;
}

// What a sheet's rules stand on and test: "ranges formula" each.
std::string Formats(const TWorksheet& ASheet) {
  std::string out;
  for (const TConditionalFormatRule& rule : ASheet.ConditionalFormats().Rules())
    out += "[" + Ranges(rule.Ranges) + " " + U8(rule.Formulas.empty() ? u"" : rule.Formulas.front()) + "]";
  return out;
}

std::string Validations(const TWorksheet& ASheet) {
  std::string out;
  for (const TDataValidationRule& rule : ASheet.Validations().Rules())
    out += "[" + Ranges(rule.Ranges) + " " + U8(rule.Formula1) + "]";
  return out;
}

TDataValidationRule ListRule(const char16_t* ARange, const char16_t* ASource) {
  TDataValidationRule rule;
  rule.Ranges = {TCellRange::FromA1(ARange)};
  rule.ValidationType = dvtList;
  rule.Formula1 = ASource;
  return rule;
}

TConditionalFormatRule ExpressionRule(const char16_t* ARange, const char16_t* AFormula) {
  TConditionalFormatRule rule;
  rule.Kind = cfkExpression;
  rule.Ranges = {TCellRange::FromA1(ARange)};
  rule.Formulas = {AFormula};
  return rule;
}

// Sheet1 holds the block A1:B3 and what stands on or names it; Sheet2 has
// a merge and a rule where the block lands (D4:E6).
void BuildCutFixture(TWorkbook& ABook) {
  TWorksheet& s = *ABook.GetSheet(0);
  TWorksheet& t = *ABook.AddSheet(u"Sheet2");
  for (int32_t r = 1; r <= 6; ++r)
    for (int32_t c = 1; c <= 3; ++c) s.SetCell({c, r}, NumberCell(r * 10 + c));
  s.Merges().Add(TMergedRange::Create(1, 1, 2, 1));  // inside the block
  s.Merges().Add(TMergedRange::Create(1, 5, 2, 5));  // outside it
  s.Merges().Add(TMergedRange::Create(2, 3, 3, 3));  // across its edge: stays
  s.ConditionalFormats().AddRule(ExpressionRule(u"A1:A10", u"A1>5"));
  s.ConditionalFormats().AddRule(ExpressionRule(u"C1:C4", u"$A$2>0"));
  s.Validations().AddRule(ListRule(u"B2:B3", u"=$H$1:$H$3"));
  s.Validations().AddRule(ListRule(u"C1", u"=$A$1:$A$3"));
  s.Comments().SetComment(2, 2, u"Ann", u"moves");
  s.Comments().SetComment(3, 5, u"Ann", u"stays");
  s.SetHyperlink(1, 3, u"https://example.com/a");
  s.HyperlinkTooltips[u"A3"] = u"tip";
  t.Comments().SetComment(4, 4, u"Bob", u"written over");
  t.SetHyperlink(5, 6, u"https://example.com/b");
  t.Merges().Add(TMergedRange::Create(5, 5, 6, 5));
  t.ConditionalFormats().AddRule(ExpressionRule(u"D1:D9", u"D1=1"));
  t.Validations().AddRule(ListRule(u"B1", u"=Sheet1!$B$1:$B$2"));
  ABook.SetNamedFormula(u"Rate", u"=Sheet1!$B$2");
  ABook.SetNamedFormula(u"Far", u"=Sheet1!$C$6");
  s.SetLocalName(u"Here", u"=$A$2:$B$3");
  auto chart = std::make_unique<TSheetDrawing>();
  chart->Name = u"Chart";
  chart->Kind = sdkChart;
  TSheetChartSeries series;
  series.ValuesFormula = u"Sheet1!$B$1:$B$3";
  series.CategoriesFormula = u"Sheet1!$A$1:$A$3";
  chart->SetSeries({series});
  s.Drawings().Add(std::move(chart));
}

}  // namespace

TEST(CellMove, CutToAnotherSheetTakesMergesRulesAndValidationsAndWhatNamesTheCellsFollows) {
  TWorkbook book;
  BuildCutFixture(book);
  TWorksheet& s = *book.GetSheet(0);
  TWorksheet& t = *book.GetSheet(1);
  const std::string before = Dump(book, false);
  book.UndoManager().ExecuteCommand(
      std::make_shared<TCellMoveCommand>(&book, 0, TCellRange::FromA1(u"A1:B3"), 1, 4, 4));

  EXPECT_EQ(t.GetCell({5, 5}).Value.Number, 22);
  EXPECT_EQ(Merges(s), "A5:B5 B3:C3");
  EXPECT_EQ(Merges(t), "D4:E4");
  // Notes and links go with their cells; those where the block lands go.
  EXPECT_EQ(s.Comments().GetKeys(), std::vector<std::u16string>{u"C5"});
  EXPECT_EQ(t.Comments().GetKeys(), std::vector<std::u16string>{u"E5"});
  std::u16string link;
  EXPECT_FALSE(s.FindHyperlink(1, 3, link));
  EXPECT_TRUE(t.FindHyperlink(4, 6, link));
  EXPECT_EQ(link, u"https://example.com/a");
  EXPECT_EQ(t.HyperlinkTooltips.at(u"D6"), u"tip");
  EXPECT_FALSE(t.FindHyperlink(5, 6, link));
  // The rule's part in the block moves and tests the moved cells; its rest
  // stays, written for its new first cell. Sheet2's rule loses the landing area.
  EXPECT_EQ(Formats(s), "[A4:A10 A4>5][C1:C4 Sheet2!$D$5>0]");
  EXPECT_EQ(Formats(t), "[D1:D3 D7:D9 D1=1][D4:D6 D4>5]");
  // A moved list keeps its source on the sheet it left; sources in the block follow it.
  EXPECT_EQ(Validations(s), "[C1 =Sheet2!$D$4:$D$6]");
  EXPECT_EQ(Validations(t), "[B1 =Sheet2!$E$4:$E$5][E5:E6 =Sheet1!$H$1:$H$3]");
  std::u16string rate;
  ASSERT_TRUE(book.FindNamedFormula(u"Rate", rate));
  EXPECT_EQ(rate, u"=Sheet2!$E$5");
  ASSERT_TRUE(book.FindNamedFormula(u"Far", rate));
  EXPECT_EQ(rate, u"=Sheet1!$C$6");
  EXPECT_EQ(s.LocalNames().begin()->second, u"=Sheet2!$D$5:$E$6");
  const TSheetChartSeries& series = s.Drawings().GetItem(0)->Series()[0];
  EXPECT_EQ(series.ValuesFormula, u"Sheet2!$E$4:$E$6");
  EXPECT_EQ(series.CategoriesFormula, u"Sheet2!$D$4:$D$6");
  const std::string moved = Dump(book, false);

  book.UndoManager().Undo();
  EXPECT_EQ(Dump(book, false), before);
  EXPECT_EQ(Formats(s), "[A1:A10 A1>5][C1:C4 $A$2>0]");
  EXPECT_EQ(Formats(t), "[D1:D9 D1=1]");
  book.UndoManager().Redo();
  EXPECT_EQ(Dump(book, false), moved);
}

TEST(CellMove, MoveOnTheSameSheetTakesItsMergesAndRulesAlong) {
  TWorkbook book;
  BuildCutFixture(book);
  TWorksheet& s = *book.GetSheet(0);
  const std::string before = Dump(book, false);
  // A1:B3 to E2:F4 on its own sheet.
  book.UndoManager().ExecuteCommand(std::make_shared<TCellMoveCommand>(&book, 0, TCellRange::FromA1(u"A1:B3"), 5, 2));
  EXPECT_EQ(s.GetCell({6, 3}).Value.Number, 22);
  EXPECT_EQ(Merges(s), "A5:B5 B3:C3 E2:F2");
  EXPECT_EQ(Formats(s), "[A4:A10 A4>5][C1:C4 $E$3>0][E2:E4 E2>5]");
  EXPECT_EQ(Validations(s), "[C1 =$E$2:$E$4][F3:F4 =$H$1:$H$3]");
  std::u16string rate;
  ASSERT_TRUE(book.FindNamedFormula(u"Rate", rate));
  EXPECT_EQ(rate, u"=Sheet1!$F$3");
  EXPECT_EQ(s.Drawings().GetItem(0)->Series()[0].ValuesFormula, u"Sheet1!$F$2:$F$4");
  book.UndoManager().Undo();
  EXPECT_EQ(Dump(book, false), before);
}
