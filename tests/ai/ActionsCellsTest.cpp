/*
 * Tests the actions that an assistant's JSON requests turn into on a worksheet: writing cells,
 * formatting, clearing, merging, sizing columns and rows, and freezing panes. The parsing tests
 * feed JSON or short texts to the parsers and check the plain structs, colours or column numbers
 * that come back, without needing a workbook. The fixture tests run the actions on a real workbook
 * and then read back three things: the cells or sizes, the returned message, and the undo stack.
 * Undo counts are part of the contract, so many expectations depend on the steps made earlier in
 * the same test, and statements there can't be reordered freely.
 */
#include "Corvanite.AI.Actions.h"

#include "Corvanite.Base.Locale.h"
#include "Corvanite.CellFormat.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "TestSupport.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace corvanite {
namespace {

using test::MessageOf;

// Returned by value, so the object outlives the temporary that the parser produced and callers may
// safely take its address.
boost::json::object Json(const char* AText) { return boost::json::parse(AText).as_object(); }

class AIActionsCells : public ::testing::Test {
 protected:
  // Must be declared before Sheet, whose initializer calls into it. GoogleTest builds a new
  // fixture for each test, so cells and undo steps never carry over from one test to another.
  TWorkbook Book;
  TWorksheet* Sheet = Book.GetSheet(0);

  // Stores a brand-new cell, so a format override already at that address is replaced along with
  // the value. It writes straight to the sheet and adds no undo step, which is why tests can seed
  // cells without disturbing their step counts.
  void Put(const char16_t* AAddress, TCellValue AValue) {
    TCell cell;
    cell.Value = std::move(AValue);
    Sheet->SetCell(TCellAddress::FromA1(AAddress), cell);
  }
  [[nodiscard]] TCell At(const char16_t* AAddress) const { return Sheet->GetCell(TCellAddress::FromA1(AAddress)); }
  [[nodiscard]] size_t Steps() const { return Book.UndoManager().UndoCount(); }
  // Dereferences the top of the undo stack without a check, so call it only after an action that
  // has recorded a step.
  [[nodiscard]] std::u16string LastStep() const { return Book.UndoManager().PeekUndo()->Description(); }
};

TEST(AIActionsColours, ReadsHexTexts) {
  // Six digits get an opaque alpha, so ff0000 becomes 0xFFFF0000, while eight digits carry their
  // own alpha first. Surrounding spaces and a single # are accepted; a 0x prefix, a second # and
  // any other length are refused.
  const struct {
    const char16_t* Text;
    bool Ok;
    uint32_t Argb;
  } cases[] = {
      {u"ff0000", true, 0xFFFF0000u},     {u"#1F4E79", true, 0xFF1F4E79u}, {u" #80ff0000 ", true, 0x80FF0000u},
      {u"80FF0000", true, 0x80FF0000u},   {u"#fff", false, 0},             {u"FF00000", false, 0},
      {u"0xFF0000", false, 0},            {u"0x80FF0000", false, 0},       {u"", false, 0},
      {u"#GG0000", false, 0},             {u"##ff0000", false, 0},
  };
  for (const auto& c : cases) {
    // Starts at a value no case expects, which proves the parser writes 0 on failure instead of
    // leaving the caller's variable alone.
    uint32_t argb = 123;
    EXPECT_EQ(CorvaniteAIParseARGB(c.Text, argb), c.Ok) << U8(c.Text);
    EXPECT_EQ(argb, c.Argb) << U8(c.Text);
  }
}

TEST(AIActionsParse, CellWritesAndTheirValues) {
  // The kind is matched without regard to case. A formula is trimmed and gains a leading = if it
  // lacks one, and it may come from the "formula" member when "text" is absent. A date, or a write
  // without a kind, stays text: "12" is not turned into a number.
  const struct {
    const char* Json;
    TCellValueKind Kind;
    const char16_t* Text;  // text, or formula
  } cases[] = {
      {R"j({"address":"A1","kind":"Formula","text":"SUM(A1:A3)"})j", cvkFormula, u"=SUM(A1:A3)"},
      {R"j({"address":"A1","kind":"FORMULA","text":"  =A2 "})j", cvkFormula, u"=A2"},
      {R"j({"address":"A1","kind":"formula","formula":"=A1"})j", cvkFormula, u"=A1"},
      {R"j({"address":"A1","kind":"date","text":"2024-01-02"})j", cvkText, u"2024-01-02"},
      {R"j({"address":"A1","text":"12"})j", cvkText, u"12"},
      {R"j({"address":"A1","kind":"empty","text":"x"})j", cvkEmpty, u""},
  };
  for (const auto& c : cases) {
    const boost::json::object object = Json(c.Json);
    const TCellValue value = CorvaniteAICellValueFromWrite(CorvaniteAIParseCellWrite(&object));
    EXPECT_EQ(value.Kind, c.Kind) << c.Json;
    EXPECT_EQ(U8(value.Kind == cvkFormula ? value.Formula : value.Text), U8(c.Text)) << c.Json;
  }
  // The address is kept as typed, in lower case, and each typed member is read whatever the kind
  // says; the kind matters only when the write is converted to a value.
  boost::json::object number = Json(R"j({"address":"b2","kind":"number","number":2.5,"boolean":true})j");
  const TCorvaniteAICellWrite write = CorvaniteAIParseCellWrite(&number);
  EXPECT_EQ(write.Address, u"b2");
  EXPECT_EQ(CorvaniteAICellValueFromWrite(write).Number, 2.5);
  EXPECT_TRUE(write.BooleanValue);
  // A null object is allowed and gives a write with no kind, which converts to text like any other
  // write without one.
  const TCorvaniteAICellWrite none = CorvaniteAIParseCellWrite(nullptr);
  EXPECT_TRUE(none.ValueKind.empty());
  EXPECT_EQ(CorvaniteAICellValueFromWrite(none).Kind, cvkText);
  // A member of the wrong type is reported, not read as a default.
  const boost::json::object wrong = Json(R"j({"address":"A1","kind":"number","number":"7"})j");
  EXPECT_NE(MessageOf([&] { (void)CorvaniteAIParseCellWrite(&wrong); }), u"(no exception)");
}

TEST(AIActionsParse, FormatSpecs) {
  // Mixes valid, null and unknown values to pin the fallbacks. A section counts as present once
  // its key exists, so a null number_format still sets the flag and means General. The unknown
  // "middle" falls back to bottom, and the border colour "nope" to opaque black.
  const boost::json::object object = Json(R"j({
      "font":{"bold":true,"underline":"Double","color":"#336699"},
      "fill":{"color":"none"},
      "alignment":{"horizontal":"CENTER","vertical":"middle","wrap":true},
      "number_format":null,
      "border":{"outside":true,"color":"nope"}})j");
  const TCorvaniteAIFormatSpec spec = CorvaniteAIParseFormatSpec(&object);
  EXPECT_TRUE(spec.HasFont && spec.HasFill && spec.HasAlignment && spec.HasNumberFormat && spec.HasBorder);
  // Naming only some font members still yields a complete font, with the rest filled in from
  // Calibri 11.
  EXPECT_EQ(spec.Font.Name, u"Calibri");
  EXPECT_EQ(spec.Font.Size, 11.0f);
  EXPECT_TRUE(spec.Font.Bold);
  EXPECT_EQ(spec.Font.Underline, usDouble);
  EXPECT_EQ(spec.Font.Color.ARGB, 0xFF336699u);
  EXPECT_EQ(spec.Fill.PatternType, 0);  // not a colour: the fill is removed when applied
  EXPECT_EQ(spec.Alignment.Horizontal, haCenter);
  EXPECT_EQ(spec.Alignment.Vertical, vaBottom);
  EXPECT_TRUE(spec.Alignment.WrapText);
  EXPECT_EQ(spec.NumberFormat, u"General");
  // "outside" stands for all four edges at once; the diagonal is not part of it.
  for (const TBorderSide* side : {&spec.Border.Left, &spec.Border.Top, &spec.Border.Right, &spec.Border.Bottom}) {
    EXPECT_EQ(side->Style, blsThin);
    EXPECT_EQ(side->Color.ARGB, 0xFF000000u);
  }
  EXPECT_EQ(spec.Border.Diagonal.Style, blsNone);

  // Underline also takes a boolean, where true means single, and border edges can be switched on
  // one by one.
  const boost::json::object underline = Json(R"j({"font":{"underline":true},"border":{"left":true,"bottom":true}})j");
  const TCorvaniteAIFormatSpec second = CorvaniteAIParseFormatSpec(&underline);
  EXPECT_EQ(second.Font.Underline, usSingle);
  EXPECT_FALSE(second.HasFill || second.HasNumberFormat);
  EXPECT_EQ(second.Border.Left.Style, blsThin);
  EXPECT_EQ(second.Border.Top.Style, blsNone);
  EXPECT_EQ(second.Border.Bottom.Style, blsThin);
  // Sections that must be objects throw when they hold anything else. Null is refused for
  // alignment here, although number_format accepts it.
  for (const char* bad : {R"j({"font":"bold"})j", R"j({"fill":"#ff0000"})j", R"j({"border":true})j", R"j({"alignment":null})j"}) {
    const boost::json::object o = Json(bad);
    EXPECT_EQ(MessageOf([&] { (void)CorvaniteAIParseFormatSpec(&o); }), u"Invalid class typecast") << bad;
  }
}

TEST_F(AIActionsCells, BatchWritesAreOneStepAndSkipInvalidAddresses) {
  std::vector<TCorvaniteAICellWrite> writes;
  for (int i = 1; i <= 10; ++i) {
    TCorvaniteAICellWrite w;
    // Item 4 has row and column swapped and must be skipped without stopping the rest; the others
    // carry spaces that have to be trimmed. Ten writes therefore store nine numbers.
    w.Address = i == 4 ? u"4A" : u" A" + IntToText(i) + u" ";
    w.ValueKind = u"number";
    w.Number = i;
    writes.push_back(w);
  }
  Put(u"A2", TCellValue::FromText(u"old"));
  Book.ClearModified();
  CorvaniteAISetCellsOnSheet(&Book, Sheet, 0, writes);
  EXPECT_EQ(Steps(), 1u);
  EXPECT_EQ(LastStep(), u"AI set cells");
  EXPECT_TRUE(Book.Modified());
  int stored = 0;
  // TCellAddress takes the column first and then the row, so this walks down A1 to A10.
  for (int32_t i = 1; i <= 10; ++i) stored += Sheet->GetCell(TCellAddress{1, i}).Value.Kind == cvkNumber ? 1 : 0;
  EXPECT_EQ(stored, 9);
  EXPECT_EQ(At(u"A4").Value.Kind, cvkEmpty);
  // One undo has to bring back both the overwritten text in A2 and the emptiness of A1, since the
  // whole batch is a single step.
  Book.UndoManager().Undo();
  EXPECT_EQ(At(u"A2").Value.Text, u"old");
  EXPECT_EQ(At(u"A1").Value.Kind, cvkEmpty);

  // Every address invalid: no step, the modified flag untouched.
  Book.ClearModified();
  const size_t before = Steps();
  TCorvaniteAICellWrite blank;
  blank.Address = u"  ";
  TCorvaniteAICellWrite outside;
  // XFD is column 16384, the last one, so XFE is well formed but lies just outside the sheet.
  outside.Address = u"XFE1";
  CorvaniteAISetCellsOnSheet(&Book, Sheet, 0, {blank, outside});
  EXPECT_EQ(Steps(), before);
  EXPECT_FALSE(Book.Modified());
}

TEST_F(AIActionsCells, WriteKeepsFormatAndDropsRunsAndResult) {
  // The cell starts with a formula, a cached result and a bold override, so the test can tell what
  // a write replaces from what it keeps. A stale cached 2 left beside the new text would be wrong,
  // while the formatting must survive.
  TCell cell;
  cell.Value = TCellValue::FromFormula(u"=1+1");
  cell.SetCachedResult(TCellValue::FromNumber(2));
  cell.HasFormatOverride = true;
  cell.FormatOverride.Font.Bold = true;
  Sheet->SetCell(TCellAddress{1, 1}, cell);
  TCorvaniteAICellWrite first;
  first.Address = u"A1";
  first.Text = u"first";
  TCorvaniteAICellWrite second = first;
  second.Text = u"second";
  CorvaniteAISetCellsOnSheet(&Book, Sheet, 0, {first, second});
  const TCell now = At(u"A1");
  EXPECT_EQ(now.Value.Text, u"second");  // the later write wins
  EXPECT_FALSE(now.HasCachedValue);
  EXPECT_TRUE(now.HasFormatOverride && now.FormatOverride.Font.Bold);
  // Both writes hit A1 in one batch, so undo must restore the state from before the first write,
  // not the intermediate "first".
  Book.UndoManager().Undo();
  EXPECT_EQ(At(u"A1").Value.Formula, u"=1+1");
}

// Formatting and clearing once could not be undone although the assistant
// tells the model that every edit can be; each is now one step.
TEST_F(AIActionsCells, FormatAndClearAreOneUndoStepEach) {
  // Only A1 and B2 are stored, which leaves B1 to show that formatting also creates overrides at
  // empty positions of the block.
  Put(u"A1", TCellValue::FromNumber(1));
  Put(u"B2", TCellValue::FromText(u"x"));
  const boost::json::object object =
      Json(R"j({"font":{"bold":true},"fill":{"color":"FFFF00"},"number_format":"0.00","border":{"top":true}})j");
  const TCorvaniteAIFormatSpec spec = CorvaniteAIParseFormatSpec(&object);
  const size_t before = Steps();
  CorvaniteAIFormatRangeOnSheet(&Book, 0, Sheet, u"A1:B2", spec);
  ASSERT_EQ(Steps(), before + 1);
  EXPECT_EQ(LastStep(), u"AI format");
  const TCell a1 = At(u"A1");
  ASSERT_TRUE(a1.HasFormatOverride);
  EXPECT_TRUE(a1.FormatOverride.Font.Bold);
  EXPECT_EQ(a1.FormatOverride.Font.Name, u"Calibri");
  EXPECT_EQ(a1.FormatOverride.Fill.PatternType, 1);
  EXPECT_EQ(a1.FormatOverride.Fill.ForegroundColor.ARGB, 0xFFFFFF00u);
  EXPECT_EQ(a1.FormatOverride.NumberFormat, u"0.00");
  EXPECT_EQ(a1.FormatOverride.Border.Top.Style, blsThin);
  EXPECT_EQ(a1.FormatOverride.Border.Left.Style, blsNone);
  EXPECT_TRUE(At(u"B1").HasFormatOverride);  // every position of a small block
  Book.UndoManager().Undo();
  EXPECT_FALSE(At(u"A1").HasFormatOverride);
  EXPECT_EQ(At(u"A1").Value.Number, 1);
  // The cell that formatting created must vanish again on undo, not stay behind as an empty one
  // with a format.
  EXPECT_TRUE(At(u"B1").IsEmpty());
  // Puts the formats back so that the clears below have both contents and formats to work on.
  Book.UndoManager().Redo();

  // The two flags choose contents and formats, in that order.
  CorvaniteAIClearRangeOnSheet(&Book, 0, Sheet, u"A1:B2", true, false);
  EXPECT_EQ(LastStep(), u"AI clear");
  EXPECT_EQ(At(u"A1").Value.Kind, cvkEmpty);
  EXPECT_TRUE(At(u"A1").HasFormatOverride);  // contents only keep formats
  Book.UndoManager().Undo();
  EXPECT_EQ(At(u"A1").Value.Number, 1);
  EXPECT_EQ(At(u"B2").Value.Text, u"x");

  // The undo above restored the values, so this clears formats alone and A1 must still hold 1.
  CorvaniteAIClearRangeOnSheet(&Book, 0, Sheet, u"A1:B2", false, true);
  EXPECT_FALSE(At(u"A1").HasFormatOverride);
  EXPECT_EQ(At(u"A1").Value.Number, 1);
  const size_t steps = Steps();
  CorvaniteAIClearRangeOnSheet(&Book, 0, Sheet, u"A1:B2", false, false);  // neither: nothing
  EXPECT_EQ(Steps(), steps);
  // Spans every row of two columns, over two million positions, yet undo must still restore the
  // stored cells.
  CorvaniteAIClearRangeOnSheet(&Book, 0, Sheet, u"A1:B1048576", true, true);  // whole columns
  EXPECT_TRUE(At(u"A1").IsEmpty());
  EXPECT_TRUE(At(u"B2").IsEmpty());
  Book.UndoManager().Undo();
  EXPECT_EQ(At(u"B2").Value.Text, u"x");
  EXPECT_EQ(MessageOf([&] { CorvaniteAIClearRangeOnSheet(&Book, 0, Sheet, u"nope", true, true); }),
            u"Invalid range: nope");
}

TEST_F(AIActionsCells, FillWithoutColourRemovesFillsOfStoredCells) {
  // A1 and C3 are the only stored cells in the A1:D4 block. Their italic font shows that removing
  // a fill leaves the rest of the override in place.
  for (const char16_t* a : {u"A1", u"C3"}) {
    TCell cell;
    cell.Value = TCellValue::FromNumber(1);
    cell.HasFormatOverride = true;
    cell.FormatOverride.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFF0000u));
    cell.FormatOverride.Font.Italic = true;
    Sheet->SetCell(TCellAddress::FromA1(a), cell);
  }
  const boost::json::object object = Json(R"j({"fill":{"color":"none"}})j");
  CorvaniteAIFormatRangeOnSheet(&Book, 0, Sheet, u"A1:D4", CorvaniteAIParseFormatSpec(&object));
  for (const char16_t* a : {u"A1", u"C3"}) {
    EXPECT_EQ(At(a).FormatOverride.Fill.PatternType, 0) << U8(a);
    EXPECT_TRUE(At(a).FormatOverride.Font.Italic) << U8(a);
  }
  // Removing a fill must not create cells at empty positions, unlike applying a colour or font.
  EXPECT_TRUE(At(u"B2").IsEmpty());
  Book.UndoManager().Undo();
  EXPECT_EQ(At(u"C3").FormatOverride.Fill.PatternType, 1);
}

TEST_F(AIActionsCells, MergeAndUnmerge) {
  CorvaniteAIMergeRangeOnSheet(Sheet, u"B2:C3", true);
  EXPECT_TRUE(Sheet->Merges().IsMergeAnchor(2, 2));
  // Naming B2 alone is enough to remove the whole B2:C3 merge.
  CorvaniteAIMergeRangeOnSheet(Sheet, u"B2", false);
  EXPECT_EQ(Sheet->Merges().Count(), 0);
}

TEST(AIActionsColSpec, ReadsLettersAndRefusesWideOrInvalidSpans) {
  // Reversed ends are put in order and an empty text takes the defaults 5 and 9 passed below. A:GR
  // is exactly 200 columns (7 * 26 + 18) and passes, while A:HZ is 234 and fails. The outputs are
  // written even on error: in A:1 the bad end reads as 0 and is sorted first, giving 0 and 1.
  const struct {
    const char16_t* Text;
    int32_t First, Last;
    const char16_t* Error;
  } cases[] = {
      {u"D:B", 2, 4, u""},
      {u" c ", 3, 3, u""},
      {u"", 5, 9, u""},
      {u"A:GR", 1, 200, u""},
      {u"A:HZ", 1, 234, u"Error: column range too large (max 200)"},
      {u"ZZZZ", 0, 0, u"Error: invalid column range"},
      {u"A:1", 0, 1, u"Error: invalid column range"},
      {u"XFD:XFD", 16384, 16384, u""},
  };
  for (const auto& c : cases) {
    int32_t first = -1, last = -1;
    EXPECT_EQ(U8(CorvaniteAIParseColSpec(c.Text, 5, 9, first, last)), U8(c.Error)) << U8(c.Text);
    EXPECT_EQ(first, c.First) << U8(c.Text);
    EXPECT_EQ(last, c.Last) << U8(c.Text);
  }
}

TEST_F(AIActionsCells, WidthsAndHeightsAreClampedOneStepPerChange) {
  // Widths are held between 0.5 and 255, and the message reports the clamped value, not the
  // requested one.
  EXPECT_EQ(CorvaniteAISetColumnWidths(&Book, 0, Sheet, 2, 2, 300), u"Set columns B:B width to 255.00 characters");
  EXPECT_EQ(Sheet->Sizing().GetColWidthChars(2), 255);
  EXPECT_EQ(CorvaniteAISetColumnWidths(&Book, 0, Sheet, 1, 3, 0), u"Set columns A:C width to 0.50 characters");
  // One step from the first call plus one for each of the three columns in the second.
  EXPECT_EQ(Steps(), 4u);
  // Equal within 0.01: no step, but the workbook is marked modified.
  Book.ClearModified();
  EXPECT_EQ(CorvaniteAISetColumnWidths(&Book, 0, Sheet, 2, 2, 0.504), u"Set columns B:B width to 0.50 characters");
  EXPECT_EQ(Steps(), 4u);
  EXPECT_TRUE(Book.Modified());

  // Reversed rows 10 and 1 are put in order, and heights are held between 1 and 409 points.
  EXPECT_EQ(CorvaniteAISetRowHeights(&Book, 0, Sheet, 10, 1, 0), u"Set rows 1:10 height to 1.0 pt");
  EXPECT_EQ(Sheet->Sizing().GetRowHeightPt(10), 1);
  EXPECT_EQ(CorvaniteAISetRowHeights(&Book, 0, Sheet, 3, 3, 500), u"Set rows 3:3 height to 409.0 pt");
  EXPECT_EQ(CorvaniteAISetRowHeights(&Book, 0, Sheet, 0, 3, 20), u"Error: invalid row range");
  EXPECT_EQ(CorvaniteAISetRowHeights(&Book, 0, Sheet, 1, 501, 20), u"Error: row range too large (max 500)");
  // The two refused calls recorded nothing, so this undoes the change to 409 and row 3 returns to
  // the 1 point set by the 1:10 call.
  Book.UndoManager().Undo();
  EXPECT_EQ(Sheet->Sizing().GetRowHeightPt(3), 1);

  // The message follows the decimal separator of the current locale settings, which are shared
  // beyond this fixture. They must be set back afterwards; the check in between is an EXPECT,
  // which continues on failure, so the restore still runs.
  TLocaleSettings comma = TLocaleSettings::EnUS();
  comma.DecimalSeparator = u',';
  SetLocaleSettings(comma);
  EXPECT_EQ(CorvaniteAISetColumnWidths(&Book, 0, Sheet, 4, 4, 12.345), u"Set columns D:D width to 12,35 characters");
  SetLocaleSettings(TLocaleSettings::EnUS());
  EXPECT_EQ(MessageOf([&] { (void)CorvaniteAISetColumnWidths(nullptr, 0, Sheet, 1, 1, 5); }),
            u"SetColumnWidths: missing workbook/sheet");
  EXPECT_EQ(MessageOf([&] { (void)CorvaniteAISetRowHeights(&Book, 0, nullptr, 1, 1, 5); }),
            u"SetRowHeights: missing workbook/sheet");
}

TEST_F(AIActionsCells, AutoFitMeasuresTextsByFontAndCaps) {
  // Twenty characters in the default font need a width of 22, while the same text at 22 points and
  // bold in column B needs 46. The 100 characters in column C stop at the cap of 48.
  const std::u16string twenty(20, u'x');
  Put(u"A5", TCellValue::FromText(twenty));
  TCell big;
  big.Value = TCellValue::FromText(twenty);
  big.HasFormatOverride = true;
  big.FormatOverride.Font.Size = 22;
  big.FormatOverride.Font.Bold = true;
  Sheet->SetCell(TCellAddress{2, 3}, big);
  Put(u"C1", TCellValue::FromText(std::u16string(100, u'y')));
  Put(u"E2", TCellValue::FromText(twenty));
  Sheet->MergeRange(TCellRange{5, 2, 6, 2});  // wider than one column: skipped
  // Too short to need more than the default 8.43, so column G is left alone and not counted as
  // changed.
  Put(u"G2", TCellValue::FromText(u"ab"));
  EXPECT_EQ(CorvaniteAIAutoFitColumns(&Book, 0, Sheet, &Book.StyleSheet(), 1, 8, 0, 0),
            u"Auto-fitted 8 column(s) in A:H (changed 3)");
  const double expected[] = {22.0, 46.0, 48.0, 8.43, 8.43, 8.43, 8.43, 8.43};
  for (int c = 1; c <= 8; ++c) EXPECT_DOUBLE_EQ(Sheet->Sizing().GetColWidthChars(c), expected[c - 1]) << c;
  EXPECT_EQ(Steps(), 3u);  // one resize per changed column
  // A second run finds the widths already fitting, so fitting is repeatable and reports no
  // changes.
  EXPECT_EQ(CorvaniteAIAutoFitColumns(&Book, 0, Sheet, &Book.StyleSheet(), 1, 3, 0, 0),
            u"Auto-fitted 3 column(s) in A:C (changed 0)");
  // The last two arguments are the lower and upper bounds, and the zeros used earlier select the
  // built-in ones. Column A needs 22, which the lower bound raises to 30.
  EXPECT_EQ(CorvaniteAIAutoFitColumns(&Book, 0, Sheet, &Book.StyleSheet(), 1, 1, 30, 40),
            u"Auto-fitted 1 column(s) in A:A (changed 1)");
  EXPECT_DOUBLE_EQ(Sheet->Sizing().GetColWidthChars(1), 30.0);
  EXPECT_EQ(MessageOf([&] { (void)CorvaniteAIAutoFitColumns(&Book, 0, nullptr, nullptr, 1, 1, 0, 0); }),
            u"AutoFitColumns: missing workbook/sheet");
}

TEST_F(AIActionsCells, FreezePanes) {
  // Negative counts are treated as 0, and when both end up at 0 the panes are unfrozen. A null
  // sheet gives an error text here, whereas the sizing actions throw.
  EXPECT_EQ(CorvaniteAIFreezePanes(Sheet, -3, 2), u"Froze 0 row(s) and 2 column(s)");
  EXPECT_EQ(Sheet->FrozenCols(), 2);
  EXPECT_EQ(CorvaniteAIFreezePanes(Sheet, 0, -1), u"Unfroze panes");
  EXPECT_EQ(CorvaniteAIFreezePanes(nullptr, 1, 1), u"Error: no active sheet");
}

}  // namespace
}  // namespace corvanite
