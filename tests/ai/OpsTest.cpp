/*
 * Exercises the functions that read and edit a workbook and answer in text. A test seeds cells
 * directly, calls a function with the sheet or workbook, checks the reply, and in most places
 * reads the sheet back to see what really changed. The fixture gives each test a new workbook, but
 * the steps inside one test share it, so later expectations build on earlier edits. Removing or
 * reordering a step can therefore break checks further down.
 */
#include "AITestHost.h"
#include "Corvanite.AI.Actions.h"
#include "Corvanite.AI.Ops.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace corvanite {
namespace {

using test::TAITestHost;

class AIOps : public ::testing::Test {
 protected:
  TWorkbook Book;
  // Members are initialised in declaration order, so Book has to stay above this pointer into it.
  // The pointer keeps naming the same sheet when sheets are moved, while the sheet's index
  // changes.
  TWorksheet* Sheet = Book.GetSheet(0);

  // Seeds a cell through the test helper, outside the functions under test. This leaves no undo
  // entry, which the fill test relies on when it expects an undo count of 0.
  void Put(const char16_t* AAddress, TCellValue AValue) {
    const TCellAddress a = TCellAddress::FromA1(AAddress);
    test::PutCell(*Sheet, a.Col, a.Row, std::move(AValue));
  }
  [[nodiscard]] TCellValue At(const char16_t* AAddress, const TWorksheet* ASheet = nullptr) const {
    return (ASheet ? ASheet : Sheet)->GetCell(TCellAddress::FromA1(AAddress)).Value;
  }
  // Index 0 and Sheet must name the same sheet, so this helper suits tests that have not moved
  // sheets.
  std::u16string Fill(const char16_t* ARange, const char16_t* ADirection) {
    return CorvaniteAIFillRange(&Book, 0, Sheet, ARange, ADirection);
  }
};

TEST_F(AIOps, FillCopiesFromTheSourceEdge) {
  Put(u"A1", TCellValue::FromNumber(7));
  Put(u"A2", TCellValue::FromFormula(u"=A1+1"));
  // A single cell is its own source edge and has no target, so nothing is written and no undo
  // entry appears.
  EXPECT_EQ(Fill(u"A1:A1", u"down"), u"Nothing to fill");
  EXPECT_EQ(Book.UndoManager().UndoCount(), 0u);
  // The direction is trimmed and matched without case, and the reply gives it in lower case.
  // Column A is the source edge, so the 7 in A1 reaches B1 and C1.
  EXPECT_EQ(Fill(u"A1:C10", u" RIGHT "), u"Filled A1:C10 right");
  EXPECT_EQ(At(u"C1").Number, 7);
  EXPECT_EQ(At(u"B2").Formula, u"=B1+1");  // relative references shift, no series
  EXPECT_EQ(Book.UndoManager().PeekUndo()->Description(), u"AI fill");
  Put(u"E3", TCellValue::FromText(u"z"));
  // Filling up takes the bottom row as the source, so the text in E3 ends up in E1.
  EXPECT_EQ(Fill(u"E1:E3", u"Up"), u"Filled E1:E3 up");
  EXPECT_EQ(At(u"E1").Text, u"z");

  // The pair brackets the size limit: 2,550 cells are refused and 2,500 still pass.
  EXPECT_EQ(Fill(u"A1:AY50", u"down"), u"Error: range too large");  // 51 x 50
  EXPECT_EQ(Fill(u"A1:AX50", u"down"), u"Filled A1:AX50 down");     // 50 x 50
  EXPECT_EQ(Fill(u"A0:B2", u"down"), u"Error: invalid range");
  EXPECT_EQ(CorvaniteAIFillRange(&Book, 0, nullptr, u"A1:A2", u""), u"Error: no sheet");
}

TEST_F(AIOps, HidingAndOutlinesClampToTheSheet) {
  // The calls run while the array is being built, from top to bottom, as a braced list guarantees.
  // When the loop compares the replies, the sheet already holds their combined effect, so the
  // order of the cases decides the state checked at the end.
  const struct {
    std::u16string Result, Expected;
  } cases[] = {
      {CorvaniteAIHideRows(Sheet, 0, 3, true), u"Hidden rows 0:3"},
      {CorvaniteAIHideRows(Sheet, 1, 2147483647, false), u"Unhid rows 1:2147483647"},
      {CorvaniteAIHideRows(Sheet, 5, 4, true), u"Hidden rows 4:5"},
      {CorvaniteAIHideCols(Sheet, 3, 1, true), u"Hidden columns A:C"},
      {CorvaniteAIHideCols(Sheet, 2, 2147483647, false), u"Unhid columns B:FXSHRXW"},
      {CorvaniteAISetOutlineLevel(Sheet, true, 10, 8, 9), u"Set rows 8:10 outline level to 7"},
      {CorvaniteAISetOutlineLevel(Sheet, false, 2, 3, 2), u"Set columns 2:3 outline level to 2"},
      {CorvaniteAISetOutlineLevel(Sheet, false, 3, 3, -1), u"Set columns 3:3 outline level to 0"},
      {CorvaniteAISetOutlineLevel(Sheet, true, -5, 2147483647, 0), u"Set rows -5:2147483647 outline level to 0"},
      {CorvaniteAIShowOutlineLevel(Sheet, true, 12), u"Show row outline level 12"},
      {CorvaniteAIHideRows(nullptr, 1, 1, true), u"Error: no sheet"},
  };
  // Reversed ends are swapped in the reply (5, 4 gives 4:5), but ends outside the sheet are
  // repeated as passed, as in 0:3. Outline levels are reported after limiting: 9 becomes 7 and -1
  // becomes 0.
  for (const auto& c : cases) EXPECT_EQ(U8(c.Result), U8(c.Expected));
  const TRowColSizing& sizing = Sheet->Sizing();
  // The reversed 3, 1 case hid columns A to C, and the next one showed everything from B on, which
  // leaves A hidden.
  EXPECT_TRUE(sizing.IsColHidden(1));
  EXPECT_FALSE(sizing.IsColHidden(2));
  // Hidden by the 5, 4 case, which runs after the rows were shown again.
  EXPECT_TRUE(sizing.IsRowHidden(4));
  EXPECT_FALSE(sizing.IsRowHidden(1));  // shown again by the second case
  // Columns 2 and 3 both got level 2, then the -1 case put column 3 back to 0.
  EXPECT_EQ(sizing.GetColOutlineLevel(2), 2);
  EXPECT_EQ(sizing.GetColOutlineLevel(3), 0);
  EXPECT_EQ(sizing.GetRowOutlineLevel(9), 0);  // removed by the whole-sheet case
}

TEST_F(AIOps, ListValidationSourcesAndClearing) {
  // A plain list is trimmed and wrapped in quotes. A source that already has quotes keeps them
  // without gaining more, and references stay unquoted, even two joined by a comma.
  const struct {
    const char16_t* Range;
    const char16_t* Source;
    const char16_t* Result;
  } cases[] = {
      {u"A1:A3", u" Yes,No ", u"Added list validation on A1:A3 (\"Yes,No\")"},
      {u"B1", u"A1:A5", u"Added list validation on B1 (A1:A5)"},
      {u"B2", u"Sheet2!A1,Sheet2!A2", u"Added list validation on B2 (Sheet2!A1,Sheet2!A2)"},
      {u"C1", u"\"a,b\"", u"Added list validation on C1 (\"a,b\")"},
      {u"D1", u"  ", u"Error: list or formula required"},
      {u"nope", u"x", u"Error: invalid range"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(U8(CorvaniteAISetListValidation(Sheet, c.Range, c.Source, u"", u"")), U8(c.Result)) << U8(c.Range);
  // The blank source and the bad range add no rule, so six cases leave four.
  ASSERT_EQ(Sheet->Validations().Count(), 4);
  // Held by value, because it is reused after the collection has been cleared.
  const TDataValidationRule first = Sheet->Validations().GetRule(0);
  EXPECT_EQ(first.ValidationType, dvtList);
  EXPECT_FALSE(first.ShowInputMessage);
  // The doubled quotes are the stored formula's own pair inside the pair the listing adds.
  EXPECT_TRUE(CorvaniteAIListValidations(Sheet).starts_with(
      u"4 validation(s):\r\n[0] type=1 ranges=A1:A3 formula1=\"\"Yes,No\"\" prompt=\"\"\r\n"));

  // A rule over A1:A3 and B1:B5 goes whole when B2 is cleared.
  TDataValidationRule two = first;
  two.Ranges = {TCellRange::FromA1(u"A1:A3"), TCellRange::FromA1(u"B1:B5")};
  Sheet->Validations().Clear();
  Sheet->Validations().AddRule(two);
  two.Ranges = {TCellRange::FromA1(u"F1")};
  Sheet->Validations().AddRule(two);
  // B2 lies inside B1:B5, so that rule matches and its A1:A3 part goes with it. The rule on F1 has
  // to survive.
  EXPECT_EQ(CorvaniteAIClearValidations(Sheet, u"B2"), u"Removed 1 validation(s) overlapping B2");
  ASSERT_EQ(Sheet->Validations().Count(), 1);
  EXPECT_EQ(Sheet->Validations().GetRule(0).Ranges[0].ToA1(), u"F1");
  // A blank range means the whole sheet here and is not refused as invalid.
  EXPECT_EQ(CorvaniteAIClearValidations(Sheet, u" "), u"Cleared 1 validation(s)");
  EXPECT_EQ(CorvaniteAIListValidations(Sheet), u"No data validations on the active sheet.");
}

TEST_F(AIOps, HyperlinkTargetsAreChecked) {
  // The accepted cases are web and mail targets, with HTTP in capitals too, and cell references
  // with or without a leading #. The literal with \x01 in its middle is split because a hex escape
  // takes in all hex digits that follow, and would swallow the "a" of "ample".
  const struct {
    const char16_t* Target;
    bool Accepted;
  } cases[] = {
      {u"https://example.com/a?b=1", true},
      {u"HTTP://example.com", true},
      {u"mailto:ann@example.com", true},
      {u"#Sheet1!B3", true},
      {u"Sheet1!B3", true},
      {u"file:///etc/passwd", false},
      {u"javascript:alert(1)", false},
      {u"C:\\Windows\\System32\\calc.exe", false},
      {u"/usr/bin/xterm", false},
      {u"https://example.com/\x01", false},
      {u"https://ex" u"\x01" u"ample.com", false},
      {u"mailto:a@b.org\r\n", false},
      {u"", false},
  };
  for (const auto& c : cases) {
    // Without this, a link stored by an earlier accepted case would still be found after a
    // refusal.
    Sheet->ClearHyperlink(1, 1);
    const std::u16string result = CorvaniteAISetHyperlink(Sheet, u"a1", c.Target);
    std::u16string stored;
    EXPECT_EQ(Sheet->FindHyperlink(1, 1, stored), c.Accepted) << U8(c.Target);
    if (c.Accepted)
      EXPECT_EQ(U8(result), U8(u"Set hyperlink on A1 \u2192 " + std::u16string(c.Target)));
    else
      EXPECT_EQ(result, u"Error: unsupported hyperlink target") << U8(c.Target);
  }
  EXPECT_EQ(CorvaniteAISetHyperlink(Sheet, u"1A", u"https://x.org"), u"Error: invalid address");
  // The last case left A1 without a link, so the reply is the same when there is nothing to
  // remove.
  EXPECT_EQ(CorvaniteAIClearHyperlink(Sheet, u"A1"), u"Cleared hyperlink on A1");
}

TEST_F(AIOps, FormulaErrorsAndNonEmptyCounts) {
  Put(u"B2", TCellValue::FromError(ceNA));
  Put(u"A1", TCellValue::FromFormula(u"=1/0"));
  Put(u"XFD1048576", TCellValue::FromText(u"far"));
  TCell formatted;
  formatted.StyleIndex = 1;
  formatted.HasFormatOverride = true;
  Sheet->SetCell(TCellAddress::FromA1(u"C3"), formatted);
  // The error of =1/0 exists once the formula has been evaluated, so this must come before the
  // listing.
  TFormulaEvaluator evaluator(&Book);
  evaluator.RecalculateAll();

  EXPECT_EQ(CorvaniteAISheetNonemptyCount(Sheet), 3);  // the formatted cell does not count
  EXPECT_EQ(CorvaniteAISheetNonemptyCount(nullptr), 0);
  // A1 is listed first although B2 was entered first. The parentheses hold the formula and stay
  // empty for B2, whose error was stored as a plain value.
  EXPECT_EQ(U8(CorvaniteAIListFormulaErrors(Sheet, &Book.StyleSheet(), u"")),
            U8(u"2 error(s):\r\nA1 #DIV/0! (=1/0)\r\nB2 #N/A ()\r\n"));
  EXPECT_EQ(CorvaniteAIListFormulaErrors(Sheet, &Book.StyleSheet(), u"C1:D9"), u"No formula errors in range");

  // Adds errors in E1000, E2000 and on to E60000. With the first two that makes 62, more than the
  // listing shows, while its heading still gives the full number.
  for (int32_t r = 1; r <= 60; ++r) test::PutCell(*Sheet, 5, r * 1000, TCellValue::FromError(ceValue));
  const std::u16string many = CorvaniteAIListFormulaErrors(Sheet, &Book.StyleSheet(), u"A1:XFD1048576");
  EXPECT_TRUE(many.starts_with(u"62 error(s):\r\nA1 #DIV/0! (=1/0)\r\nB2 #N/A ()\r\nE1000 #VALUE! ()"));
  size_t lines = 0;
  for (size_t at = many.find(u"\r\n"); at != std::u16string::npos; at = many.find(u"\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 51u);  // the heading and the 50 lines shown
}

TEST_F(AIOps, SheetDeletionMoveAndDuplicate) {
  std::u16string message;
  EXPECT_FALSE(CorvaniteAICheckDeleteSheet(&Book, 0, message));
  EXPECT_EQ(message, u"Error: cannot delete the only sheet");
  TWorksheet* second = Book.AddSheet(u"Data");
  for (int32_t r = 1; r <= 5; ++r) test::PutCell(*second, 1, r, TCellValue::FromNumber(r));
  // A hundred styled cells without values, far more than the five values on the other sheet, show
  // that formats do not block a deletion.
  for (int32_t r = 1; r <= 100; ++r) {
    TCell formatted;
    formatted.StyleIndex = 1;
    Sheet->SetCell(TCellAddress{2, r}, formatted);
  }
  EXPECT_TRUE(CorvaniteAICheckDeleteSheet(&Book, 0, message));  // formats only
  EXPECT_TRUE(CorvaniteAICheckDeleteSheet(&Book, 1, message));  // five values
  // The first refusal left its text in message, so a successful check has to empty it.
  EXPECT_TRUE(message.empty());
  // B7 holds the sixth value, and six are refused where five passed. It also stretches the used
  // area to 7 rows by 2 columns, the 7x2 in the message.
  test::PutCell(*second, 2, 7, TCellValue::FromText(u"six"));
  EXPECT_FALSE(CorvaniteAICheckDeleteSheet(&Book, 1, message));
  EXPECT_EQ(U8(message), U8(u"Error: refusing to delete sheet [1] \"Data\" (6 non-empty cells, used ~7x2). Call "
                            u"get_workbook_overview and delete only an empty duplicate sheet."));
  EXPECT_FALSE(CorvaniteAICheckDeleteSheet(&Book, 2, message));
  EXPECT_EQ(message, u"Error: sheet index out of range");

  Book.AddSheet(u"Third");
  Book.SetActiveSheetIndex(0);
  // The order goes from Sheet1, Data, Third to Data, Third, Sheet1.
  EXPECT_EQ(CorvaniteAIMoveSheet(&Book, 0, 2), u"Moved sheet to index 2");
  EXPECT_EQ(Book.ActiveSheet()->Name, u"Sheet1");  // the active sheet moves with its name
  EXPECT_EQ(Book.ActiveSheetIndex(), 2);
  // Third moves ahead of Data. Both stand before Sheet1, so the active index stays 2.
  EXPECT_EQ(CorvaniteAIMoveSheet(&Book, 1, 0), u"Moved sheet to index 0");
  EXPECT_EQ(Book.ActiveSheet()->Name, u"Sheet1");
  EXPECT_EQ(CorvaniteAIMoveSheet(&Book, 1, 1), u"Sheet already at target index");
  EXPECT_EQ(CorvaniteAIMoveSheet(&Book, 0, 3), u"Error: sheet index out of range");

  Sheet->SetFrozenRows(2);
  Sheet->Zoom = 150;
  test::PutCell(*Sheet, 1, 1, TCellValue::FromText(u"kept"));
  const int32_t from = Book.IndexOfSheet(Sheet);
  EXPECT_EQ(U8(CorvaniteAIDuplicateSheet(&Book, from, u"  ")),
            U8(u"Duplicated \"Sheet1\" as \"Sheet1 Copy\" (index 3)"));
  const TWorksheet* copy = Book.GetSheet(3);
  EXPECT_EQ(copy->FrozenRows(), 2);
  EXPECT_EQ(copy->Zoom, 150);
  EXPECT_EQ(At(u"A1", copy).Text, u"kept");
  // The default name is not made unique: a second blank request collides with the first copy.
  // Names are compared without case, so "data" collides with "Data" as well.
  EXPECT_EQ(CorvaniteAIDuplicateSheet(&Book, from, u""), u"Error: sheet name exists: Sheet1 Copy");
  EXPECT_EQ(CorvaniteAIDuplicateSheet(&Book, from, u"data"), u"Error: sheet name exists: data");
  EXPECT_EQ(Book.SheetCount(), 4);
}

TEST_F(AIOps, ChartLegendWords) {
  const struct {
    const char16_t* Text;
    TSheetChartLegendPos Pos;
  } words[] = {{u" TR ", clpTopRight}, {u"topright", clpTopRight}, {u"t", clpTop},  {u"Left", clpLeft},
               {u"r", clpRight},       {u"bottom", clpBottom},     {u"", clpBottom}, {u"middle", clpBottom}};
  // Short and long words are trimmed and matched without case. An empty or unknown word falls back
  // to the bottom instead of failing.
  for (const auto& w : words) EXPECT_EQ(CorvaniteAIParseLegendPos(w.Text), w.Pos) << U8(w.Text);

  ASSERT_FALSE(CorvaniteAIInsertChartOnSheet(&Book, Sheet, u"C", sctBar, u"Sheet1!A1:A3", u"", u"C2", 4, 6, false)
                   .starts_with(u"Error"));
  // The last two flags say whether the show value and the position are to be applied. Show is
  // passed as false but its flag is off, so the legend stays visible and the position alone
  // changes.
  EXPECT_EQ(CorvaniteAISetChartLegend(&Book, 0, Sheet, 0, false, u"tr", false, true),
            u"Updated chart_index=0 legend show=True pos=tr");
  const TSheetDrawing& chart = *Sheet->Drawings().GetItem(0);
  EXPECT_TRUE(chart.ShowLegend);
  EXPECT_EQ(chart.LegendPos, clpTopRight);
  // With the flags the other way round the legend is switched off, and "left" appears in the reply
  // without being stored.
  EXPECT_EQ(CorvaniteAISetChartLegend(&Book, 0, Sheet, 0, false, u"left", true, false),
            u"Updated chart_index=0 legend show=False pos=left");
  EXPECT_EQ(chart.LegendPos, clpTopRight);  // the position was not asked for
  EXPECT_EQ(CorvaniteAISetChartLegend(&Book, 0, Sheet, 4, true, u"", true, false), u"Error: chart_index 4 not found");
}

TEST_F(AIOps, PrintAreaAndAutoFilterRanges) {
  EXPECT_EQ(CorvaniteAISetPrintArea(Sheet, u"a1:c5", false), u"Set print area to a1:c5");
  EXPECT_EQ(Sheet->PageSetup().PrintArea().ToA1(), u"A1:C5");
  EXPECT_EQ(CorvaniteAISetPrintArea(Sheet, u"Z", false), u"Error: invalid range");
  EXPECT_TRUE(Sheet->PageSetup().HasPrintArea());  // the refusal keeps the area
  // The clear flag wins over the range passed with it.
  EXPECT_EQ(CorvaniteAISetPrintArea(Sheet, u"A1:B2", true), u"Cleared print area");
  EXPECT_FALSE(Sheet->PageSetup().HasPrintArea());
  EXPECT_EQ(CorvaniteAISetPrintArea(Sheet, u"  ", false), u"Cleared print area");

  Put(u"A1", TCellValue::FromText(u"Fruit"));
  Put(u"A2", TCellValue::FromText(u"apple"));
  Put(u"A3", TCellValue::FromText(u"pear"));
  const TCorvaniteStyleSheet* styles = &Book.StyleSheet();
  EXPECT_EQ(CorvaniteAISetAutoFilterColumn(Sheet, styles, 1, u"a", u"", true, false),
            u"Error: enable AutoFilter first (set_autofilter)");
  EXPECT_EQ(CorvaniteAISetAutoFilter(Sheet, styles, u"A0:A3"), u"Error: invalid range");
  // Reversed corners are put in order, so A1 becomes the header and rows 2 and 3 are filtered.
  EXPECT_EQ(CorvaniteAISetAutoFilter(Sheet, styles, u"A3:A1"), u"AutoFilter enabled on A1:A3 (header row 1)");
  // contains false with a match text still filters by "contains"
  EXPECT_EQ(CorvaniteAISetAutoFilterColumn(Sheet, styles, 1, u"pp", u"", false, false), u"AutoFilter column A updated");
  EXPECT_TRUE(Sheet->Sizing().IsRowHidden(3));
  EXPECT_FALSE(Sheet->Sizing().IsRowHidden(2));
  // The list names pear and kiwi but not apple, so row 2 is hidden.
  EXPECT_EQ(CorvaniteAISetAutoFilterColumn(Sheet, styles, 1, u"", u" pear , kiwi", false, false),
            u"AutoFilter column A updated");
  EXPECT_TRUE(Sheet->Sizing().IsRowHidden(2));
  // With neither a text nor values the column's criterion is dropped and row 2 comes back.
  EXPECT_EQ(CorvaniteAISetAutoFilterColumn(Sheet, styles, 1, u"", u"", false, false), u"AutoFilter column A updated");
  EXPECT_FALSE(Sheet->Sizing().IsRowHidden(2));
  EXPECT_EQ(CorvaniteAIClearAutoFilter(Sheet), u"AutoFilter cleared");
}

TEST_F(AIOps, ConditionalFormatsAndComments) {
  // The operator is trimmed and matched without case, then reported by its long name. An unknown
  // one such as xyz becomes a cellValue rule, not an error.
  EXPECT_EQ(CorvaniteAIAddConditionalFormat(Sheet, u"B2:B9", u" GT ", u"10", u"", u"", u"", false, false),
            u"Added conditional format on B2:B9 (greaterThan 10)");
  EXPECT_EQ(CorvaniteAIAddConditionalFormat(Sheet, u"C1", u"between", u"1", u"5", u"", u"", false, true),
            u"Added conditional format on C1 (between 1)");
  EXPECT_EQ(CorvaniteAIAddConditionalFormat(Sheet, u"D1", u"xyz", u"1", u"", u"#00FF00", u"", false, false),
            u"Added conditional format on D1 (cellValue 1)");
  EXPECT_EQ(CorvaniteAIAddConditionalFormat(Sheet, u"nope", u"gt", u"1", u"", u"", u"", false, false),
            u"Error: invalid range");
  ASSERT_EQ(Sheet->ConditionalFormats().Count(), 3);
  // Neither a colour nor bold was asked for, so the rule gets a yellow fill.
  const TConditionalFormatRule yellow = Sheet->ConditionalFormats().GetRule(0);
  EXPECT_TRUE(yellow.HasFill);
  EXPECT_TRUE(yellow.Fill.ForegroundColor == TColorRef::FromARGB(0xFFFFFF00));
  // Bold was explicitly asked to be off. That counts as a format of its own, so no default fill is
  // added.
  const TConditionalFormatRule boldOff = Sheet->ConditionalFormats().GetRule(1);
  EXPECT_FALSE(boldOff.HasFill);
  EXPECT_TRUE(boldOff.HasBold);
  EXPECT_FALSE(boldOff.Bold);
  EXPECT_TRUE(Sheet->ConditionalFormats().GetRule(2).Fill.ForegroundColor == TColorRef::FromARGB(0xFF00FF00));
  EXPECT_EQ(CorvaniteAIListConditionalFormats(Sheet),
            u"[0] B2:B9 greaterThan 10\r\n[1] C1 between 1 .. 5\r\n[2] D1 cellValue 1\r\n");
  // B5 is cut out of B2:B9 and the rule stays, unlike a validation rule, which goes whole on any
  // overlap.
  EXPECT_EQ(CorvaniteAIClearConditionalFormats(Sheet, u"b5"), u"Cleared conditional formats overlapping b5");
  EXPECT_EQ(Sheet->ConditionalFormats().GetRule(0).Ranges.size(), 2u);  // B2:B4 and B6:B9 remain
  EXPECT_EQ(CorvaniteAIClearConditionalFormats(Sheet, u""), u"Cleared all conditional formats");
  EXPECT_EQ(CorvaniteAIListConditionalFormats(Sheet), u"No conditional formats");

  // Set and clear answer with the address in capitals, while the reply for a missing comment
  // repeats it as typed.
  EXPECT_EQ(CorvaniteAISetComment(Sheet, u"b2", u"Check this", u"Ann"), u"Set comment on B2");
  EXPECT_EQ(CorvaniteAISetComment(Sheet, u"?", u"x", u"y"), u"Error: invalid address");
  EXPECT_EQ(CorvaniteAIGetComment(Sheet, u"B2"), u"Author: Ann\r\nCheck this");
  EXPECT_EQ(CorvaniteAIGetComment(Sheet, u"c9"), u"No comment at c9");
  EXPECT_EQ(CorvaniteAIListComments(Sheet), u"B2 [Ann]: Check this\r\n");
  EXPECT_EQ(CorvaniteAIClearComment(Sheet, u"b2"), u"Cleared comment at B2");
  EXPECT_EQ(CorvaniteAIListComments(Sheet), u"No comments");
}

// Named ranges are listed through a host, not a workbook, so this test builds a host and does
// without the fixture.
TEST(AIOpsNames, ListAndPictures) {
  TAITestHost host;
  EXPECT_EQ(CorvaniteAIListNamedRanges(nullptr), u"Error: no host");
  EXPECT_EQ(CorvaniteAIListNamedRanges(&host), u"No named ranges.");
  host.SetNamedRange(u"Rates", u"=Sheet1!$A$1:$A$3");
  // The name is listed in capitals and the formula keeps its own equals sign, hence two in a row.
  EXPECT_EQ(U8(CorvaniteAIListNamedRanges(&host)), U8(u"1 named range(s):\r\nRATES = =Sheet1!$A$1:$A$3\r\n"));
  EXPECT_EQ(CorvaniteAIListPictures(host.Sheet()), u"No pictures on the active sheet.");
  EXPECT_EQ(CorvaniteAIDeletePicture(&host.Book, 0, host.Sheet(), 0), u"Error: picture_index 0 not found");
}

}  // namespace
}  // namespace corvanite
