// Cell and range references of the authoring API.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.SheetAPI.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "TestSupport.h"

using corvanite::test::MessageOf;

using namespace corvanite;

namespace {

// Exercises cell and range references made from A1 text, which write straight through to a
// worksheet. Tests write through Cell and Range and read back either through the same accessors or
// through Stored, which returns the raw cell and shows the fields an accessor really set. The
// fixture owns the workbook, Sheet points into it, and a handler counts change events. The later
// tests turn to ranges: block assignment, outlines, merges and a range over the whole grid.
class SheetAPITest : public ::testing::Test {
 protected:
  TWorkbook Book;
  TWorksheet* Sheet = Book.GetSheet(0);
  int Changes = 0;

  void SetUp() override {
    // Writes that prepare a test are counted as well, so a test that measures events sets Changes
    // to 0 right before the step in question.
    Sheet->OnChange = [this](TObject*, const TCellAddress&, const TCell&, const TCell&) { ++Changes; };
  }
  TSheetCellRef Cell(std::u16string_view A1) { return TSheetCellRef::Create(Sheet, A1, &Book.StyleSheet()); }
  TSheetRangeRef Range(std::u16string_view A1) { return TSheetRangeRef::Create(Sheet, A1, &Book.StyleSheet()); }
  TCell Stored(std::u16string_view A1) { return Sheet->GetCell(TCellAddress::FromA1(A1)); }
};

}  // namespace

TEST_F(SheetAPITest, FormulaIsTrimmedAndGetsItsEqualsSign) {
  Cell(u"B1").SetFormula(u"  SUM(A1:A3) ");
  EXPECT_EQ(Stored(u"B1").Value.Kind, cvkFormula);
  EXPECT_EQ(Stored(u"B1").Value.Formula, u"=SUM(A1:A3)");
  // The blank in front must go before the test for an equals sign, or this formula would end up
  // with two.
  Cell(u"B2").SetFormula(u" =A1*2");
  EXPECT_EQ(Cell(u"B2").GetFormula(), u"=A1*2");
}

TEST_F(SheetAPITest, ValuesByVariantKind) {
  Cell(u"A1").SetText(u"42");
  EXPECT_EQ(Stored(u"A1").Value.Kind, cvkText);
  Cell(u"A2").SetValue(42);
  EXPECT_EQ(Stored(u"A2").Value.Kind, cvkNumber);
  EXPECT_EQ(Stored(u"A2").Value.Number, 42);
  Cell(u"A3").SetValue(true);
  EXPECT_EQ(Stored(u"A3").Value.Kind, cvkBoolean);
  Cell(u"A4").SetValue(u"=1+1");  // a string never becomes a formula
  EXPECT_EQ(Stored(u"A4").Value.Kind, cvkText);
  Cell(u"A5").SetValue(2.5);
  EXPECT_EQ(Cell(u"A5").GetValue(), TSheetValue(2.5));
  // Writing the empty value removes the cell from the store. A cell that was never written, like
  // A9 below, reads as null.
  Cell(u"A5").SetValue(TSheetEmpty{});
  EXPECT_FALSE(Sheet->HasCell(TCellAddress::FromA1(u"A5")));
  EXPECT_EQ(Cell(u"A9").GetValue(), TSheetValue(TSheetNull{}));
}

TEST_F(SheetAPITest, DatesBecomeSerialsWithADateFormat) {
  Cell(u"A1").SetValue(TSheetDate::FromDate(2024, 3, 15));
  EXPECT_EQ(Stored(u"A1").Value.Kind, cvkNumber);
  EXPECT_EQ(Stored(u"A1").Value.Number, 45366);
  EXPECT_EQ(Cell(u"A1").GetNumberFormat(), kSheetDateFormat);
  Cell(u"A2").SetValue(TSheetDate::FromDateTime(2024, 3, 15, 18, 0));
  // 18:00 is 18/24 of a day, which adds 0.75 to the serial 45366.
  EXPECT_DOUBLE_EQ(Stored(u"A2").Value.Number, 45366.75);
  EXPECT_EQ(Cell(u"A2").GetNumberFormat(), kSheetDateTimeFormat);
  // A date format the cell already has is kept.
  Cell(u"A3").SetNumberFormat(u"dd.mm.yyyy");
  // The date format is applied only where the cell has none for dates yet, so the order matters
  // here: format first, then value.
  Cell(u"A3").SetValue(TSheetDate::FromDate(2024, 3, 15));
  EXPECT_EQ(Cell(u"A3").GetNumberFormat(), u"dd.mm.yyyy");
  // 2023 is not a leap year, so the day is refused and not carried over to 1 March.
  EXPECT_EQ(MessageOf([] { (void)TSheetDate::FromDate(2023, 2, 29); }), u"Invalid date");
}

TEST_F(SheetAPITest, FormulaWithCachedResult) {
  TCell c;
  c.Value = TCellValue::FromFormula(u"=SUM(A1:A3)");
  // No evaluator runs here; the result is put in by hand, so the test can tell apart which getters
  // read the formula and which read its result.
  c.SetCachedResult(TCellValue::FromNumber(6));
  Sheet->SetCell(TCellAddress{2, 1}, c);
  const TSheetCellRef ref = Cell(u"B1");
  EXPECT_EQ(ref.GetValue(), TSheetValue(6.0));
  EXPECT_EQ(ref.GetFormula(), u"=SUM(A1:A3)");
  EXPECT_EQ(ref.GetAsNumber(), 6);
  EXPECT_EQ(ref.GetText(), u"=SUM(A1:A3)");

  c.SetCachedResult(TCellValue::FromBoolean(true));
  Sheet->SetCell(TCellAddress{2, 2}, c);
  // GetAsBoolean does not look at the stored result of a formula, whereas GetValue does, as the
  // next line shows, and GetAsNumber does above.
  EXPECT_FALSE(Cell(u"B2").GetAsBoolean());
  EXPECT_EQ(Cell(u"B2").GetValue(), TSheetValue(true));

  TCell e;
  e.Value = TCellValue::FromFormula(u"=1/0");
  Sheet->SetCell(TCellAddress{2, 3}, e);
  // Without a stored result GetValue falls back to the formula's text. A stored error comes back
  // as its display text.
  EXPECT_EQ(Cell(u"B3").GetValue(), TSheetValue(std::u16string(u"=1/0")));
  e.SetCachedResult(TCellValue::FromError(ceDiv0));
  Sheet->SetCell(TCellAddress{2, 3}, e);
  EXPECT_EQ(Cell(u"B3").GetValue(), TSheetValue(std::u16string(u"#DIV/0!")));
}

TEST_F(SheetAPITest, PlainTextOfEachKind) {
  Cell(u"A1").SetValue(1.5);
  Cell(u"A2").SetValue(false);
  // In binary floating point this sum is slightly above 0.3; the plain text rounds that away.
  Cell(u"A3").SetValue(0.1 + 0.2);
  EXPECT_EQ(Cell(u"A1").GetPlainText(), u"1.5");
  EXPECT_EQ(Cell(u"A2").GetPlainText(), u"FALSE");
  EXPECT_EQ(Cell(u"A3").GetPlainText(), u"0.3");
  EXPECT_EQ(Cell(u"A4").GetPlainText(), u"");
}

TEST_F(SheetAPITest, StyledCellReadsOwnFormatOnlyAndFirstSetterStartsFromTheStyle) {
  TCellFormat style = TCellFormat::Default();
  style.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFF00FF00));
  style.Border.Left.Style = blsThin;
  style.NumberFormat = u"0.00";
  const int32_t index = Book.StyleSheet().AddCellXf(style);
  Cell(u"A1").SetStyleIndex(index);

  // The getters report just the cell's own format. The style's fill and number format therefore
  // read as defaults, although the cell refers to them.
  EXPECT_FALSE(Cell(u"A1").GetFontBold());
  EXPECT_EQ(Cell(u"A1").GetNumberFormat(), u"General");
  EXPECT_EQ(Cell(u"A1").GetFillColor(), clDefault);

  // The first format setter copies the resolved style into the own format and then changes one
  // part. Starting from the default format would lose the style's fill, border and number format.
  Cell(u"A1").SetFontBold(true);
  const TCell c = Stored(u"A1");
  ASSERT_TRUE(c.HasFormatOverride);
  EXPECT_TRUE(c.FormatOverride.Font.Bold);
  EXPECT_EQ(c.FormatOverride.Fill, style.Fill);
  EXPECT_EQ(c.FormatOverride.Border.Left.Style, blsThin);
  EXPECT_EQ(c.FormatOverride.NumberFormat, u"0.00");
  EXPECT_EQ(Cell(u"A1").GetFillColor(), 0x00FF00);
}

TEST_F(SheetAPITest, FormatAccessorsRoundTrip) {
  const TSheetCellRef c = Cell(u"C3");
  c.SetFontName(u"Arial");
  c.SetFontSize(14);
  c.SetFontItalic(true);
  c.SetFontUnderline(true);
  c.SetFontColor(0xFF0000);
  c.SetFillColor(0x0000FF);
  c.SetHAlign(haCenter);
  c.SetVAlign(vaTop);
  c.SetWrapText(true);
  c.SetNumberFormat(u"0%");
  EXPECT_EQ(c.GetFontName(), u"Arial");
  EXPECT_EQ(c.GetFontSize(), 14);
  EXPECT_TRUE(c.GetFontItalic());
  EXPECT_TRUE(c.GetFontUnderline());
  EXPECT_EQ(c.GetFontColor(), 0xFF0000);
  // Colours go in as RRGGBB without alpha, and the setter stores them fully opaque: 0xFF0000
  // becomes 0xFFFF0000.
  EXPECT_EQ(Stored(u"C3").FormatOverride.Font.Color.ARGB, 0xFFFF0000u);
  EXPECT_EQ(c.GetFillColor(), 0x0000FF);
  EXPECT_EQ(c.GetHAlign(), haCenter);
  EXPECT_EQ(c.GetVAlign(), vaTop);
  EXPECT_TRUE(c.GetWrapText());
  EXPECT_EQ(c.GetNumberFormat(), u"0%");

  c.FontColorTheme(1, 0);
  // A theme colour is not resolved by the getter, which returns 0 for it.
  EXPECT_EQ(c.GetFontColor(), 0);
  c.SetFontColor(clDefault);
  // For the font the default colour is stored as opaque black, while a cleared fill reads back as
  // clDefault.
  EXPECT_EQ(Stored(u"C3").FormatOverride.Font.Color, TColorRef::FromARGB(0xFF000000));
  c.ClearFill();
  EXPECT_EQ(c.GetFillColor(), clDefault);
}

TEST_F(SheetAPITest, ClearVariants) {
  Cell(u"A1").SetValue(5);
  Cell(u"A1").SetFontBold(true);
  Cell(u"A1").ClearContents();
  EXPECT_TRUE(Cell(u"A1").GetFontBold());
  EXPECT_TRUE(Stored(u"A1").Value.IsEmpty());

  // Bold is still set from above, so the cell now has an own format and a style index.
  // ClearFormats has to drop both for the cell to leave the store.
  Cell(u"A1").SetStyleIndex(1);
  Cell(u"A1").ClearFormats();  // empty value, no format: removed from the store
  EXPECT_FALSE(Sheet->HasCell(TCellAddress{1, 1}));

  Cell(u"A2").SetValue(5);
  Cell(u"A2").SetStyleIndex(3);
  Cell(u"A2").ClearFormats();
  EXPECT_EQ(Stored(u"A2").StyleIndex, 0);
  EXPECT_EQ(Stored(u"A2").Value.Number, 5);
  Cell(u"A2").Clear();
  EXPECT_FALSE(Sheet->HasCell(TCellAddress{1, 2}));
}

TEST_F(SheetAPITest, BordersOfOneCell) {
  Cell(u"B2").SetBorder(bsTop, blsThick, 0x00FF00);
  EXPECT_EQ(Stored(u"B2").FormatOverride.Border.Top, (TBorderSide{blsThick, TColorRef::FromARGB(0xFF00FF00)}));
  EXPECT_EQ(Stored(u"B2").FormatOverride.Border.Left.Style, blsNone);
  Changes = 0;
  Cell(u"C2").BorderAround(blsThin);
  // Each of the four sides is written as a change of its own, so one call raises four events.
  EXPECT_EQ(Changes, 4);
  const TCellBorderInfo b = Stored(u"C2").FormatOverride.Border;
  for (const TBorderSide& s : {b.Left, b.Top, b.Right, b.Bottom})
    EXPECT_EQ(s, (TBorderSide{blsThin, TColorRef::FromARGB(0xFF000000)}));
}

TEST_F(SheetAPITest, RichTextAndHtml) {
  Cell(u"A1").SetHtml(u"<b>x</b>");
  ASSERT_EQ(Stored(u"A1").RichText.size(), 1u);
  EXPECT_TRUE(Stored(u"A1").RichText[0].Font.Bold);
  EXPECT_EQ(Stored(u"A1").Value.Text, u"x");
  EXPECT_TRUE(Cell(u"A1").GetHasRichText());

  // Markup without any formatting is stored as plain text, with no runs.
  Cell(u"A2").SetHtml(u"abc");
  EXPECT_EQ(Stored(u"A2").Value.Kind, cvkText);
  EXPECT_EQ(Stored(u"A2").Value.Text, u"abc");
  EXPECT_TRUE(Stored(u"A2").RichText.empty());
  EXPECT_EQ(Cell(u"A2").GetHtml(), u"abc");

  Cell(u"A3").SetText(u"old");
  // The first run replaces the plain text the cell held, so "old" disappears. Further runs are
  // appended, and the value's text follows as "ab".
  Cell(u"A3").AddRun(u"a", TRichFlags{rfBold});
  Cell(u"A3").AddRun(u"b", TRichFlags{rfItalic, rfUnderline}, 0xFF0000, u"Arial", 12);
  TCell c = Stored(u"A3");
  ASSERT_EQ(c.RichText.size(), 2u);
  EXPECT_EQ(c.Value.Text, u"ab");
  EXPECT_TRUE(c.RichText[1].Font.Italic);
  EXPECT_EQ(c.RichText[1].Font.Underline, usSingle);
  EXPECT_EQ(c.RichText[1].Font.Name, u"Arial");
  EXPECT_EQ(c.RichText[1].Font.Color.ARGB, 0xFFFF0000u);
  EXPECT_EQ(Cell(u"A3").GetHtml(), RichTextToHtml(c.RichText));
  // Only the runs go; the joined text stays as the cell's value.
  Cell(u"A3").ClearRichText();
  EXPECT_TRUE(Stored(u"A3").RichText.empty());
  EXPECT_EQ(Stored(u"A3").Value.Text, u"ab");

  Cell(u"A4").SetText(u"a<b>&\"\nz");
  EXPECT_EQ(Cell(u"A4").GetHtml(), u"a&lt;b&gt;&amp;&quot;<br>z");
}

TEST_F(SheetAPITest, RunBuilders) {
  // RichFont keeps an empty name as given. RichRun below fills in Calibri for an empty name and 11
  // for a size of 0.
  const TCellFontInfo f = RichFont(u"", 9, true, false, 0x0000FF);
  EXPECT_EQ(f.Name, u"");
  EXPECT_TRUE(f.Bold);
  EXPECT_EQ(f.Color.ARGB, 0xFF0000FFu);
  const TRichTextRun r = RichRun(u"t", TRichFlags{rfStrikeout}, clDefault, u"", 0);
  EXPECT_EQ(r.Font.Name, u"Calibri");
  EXPECT_EQ(r.Font.Size, 11);
  EXPECT_TRUE(r.Font.Strikethrough);
  EXPECT_EQ(r.Font.Color, TCellFontInfo::Default().Color);
}

TEST_F(SheetAPITest, InvalidAddressesRaise) {
  // Four column letters lie beyond the last column, XFD, so the address is refused when the
  // reference is made and not at the first write.
  EXPECT_EQ(MessageOf([&] { (void)Cell(u"ZZZZ1"); }), u"Invalid cell address: ZZZZ1");
  EXPECT_EQ(MessageOf([&] { (void)Range(u"hello"); }), u"Invalid range: hello");
  EXPECT_EQ(MessageOf([&] { ApplyCellAlignment(Sheet, u"A1:B2", haLeft, vaTop); }),
            u"Invalid cell address: A1:B2");
  // Writes through an unchecked invalid address are ignored.
  TSheetCellRef::CreateAddr(Sheet, TCellAddress{0, 0}).SetValue(1);
  EXPECT_EQ(Sheet->Cells().Count(), 0u);
}

// ---- Ranges ----

TEST_F(SheetAPITest, RangeTextIsNormalised) {
  EXPECT_EQ(Range(u"B2").Range(), TCellRange::Create(2, 2, 2, 2));
  // The corners may come in any order; they are sorted, so start is never behind end.
  EXPECT_EQ(Range(u"C3:A1").Range(), TCellRange::Create(1, 1, 3, 3));
}

TEST_F(SheetAPITest, RangeSettersReachEveryCellAndGettersTheTopLeft) {
  // Every cell gets the same text. References are not shifted by row, so B3 also holds =A1*2 and
  // not =A3*2.
  Range(u"B1:B3").SetFormula(u"A1*2");
  for (const char16_t* a : {u"B1", u"B2", u"B3"}) EXPECT_EQ(Stored(a).Value.Formula, u"=A1*2");
  Range(u"C2:D3").SetFontBold(true);
  Cell(u"C2").SetFontBold(false);
  EXPECT_FALSE(Range(u"C2:D3").GetFontBold());
  EXPECT_TRUE(Cell(u"D3").GetFontBold());
  std::vector<std::u16string> visited;
  // The visit goes along a row before it moves down to the next.
  Range(u"A1:B2").ForEachCell([&](const TSheetCellRef& C) { visited.push_back(C.Address().ToA1()); });
  EXPECT_EQ(visited, (std::vector<std::u16string>{u"A1", u"B1", u"A2", u"B2"}));
}

TEST_F(SheetAPITest, SetValuesPlacesWithinTheBlock) {
  // A block of 3 by 3 values meets a range of 2 by 2, and whatever sticks out is dropped. B2 takes
  // row 2, column 2, which is 5.
  Range(u"A1:B2").SetValues({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  EXPECT_EQ(Sheet->Cells().Count(), 4u);
  EXPECT_EQ(Stored(u"B2").Value.Number, 5);
  // Too few values leave the other positions alone, so the count rises from 4 to 5 and not to 8.
  Range(u"D1:E2").SetValues({{u"x"}});
  EXPECT_EQ(Sheet->Cells().Count(), 5u);
  // Rows may differ in length: the first has one formula, the second two.
  Range(u"G1:H2").SetFormulas({{u"A1"}, {u"", u"B1+1"}});
  EXPECT_EQ(Stored(u"G1").Value.Formula, u"=A1");
  EXPECT_EQ(Stored(u"H2").Value.Formula, u"=B1+1");
}

TEST_F(SheetAPITest, BorderAroundSetsTheOutlineOnly) {
  Range(u"B2:D4").BorderAround(blsThin);
  // Lists the sides that are set, in the fixed order left, top, right, bottom, so a corner reads
  // as LT or RB.
  const auto sides = [&](std::u16string_view A1) {
    const TCellBorderInfo b = Stored(A1).FormatOverride.Border;
    std::u16string s;
    if (b.Left.Style != blsNone) s += u'L';
    if (b.Top.Style != blsNone) s += u'T';
    if (b.Right.Style != blsNone) s += u'R';
    if (b.Bottom.Style != blsNone) s += u'B';
    return s;
  };
  EXPECT_EQ(sides(u"B2"), u"LT");
  EXPECT_EQ(sides(u"C2"), u"T");
  EXPECT_EQ(sides(u"D2"), u"TR");
  EXPECT_EQ(sides(u"B3"), u"L");
  EXPECT_EQ(sides(u"D3"), u"R");
  EXPECT_EQ(sides(u"B4"), u"LB");
  EXPECT_EQ(sides(u"C4"), u"B");
  EXPECT_EQ(sides(u"D4"), u"RB");
  EXPECT_FALSE(Sheet->HasCell(TCellAddress::FromA1(u"C3")));

  // An inner edge is stored once, on the cell to its left or above it. F2 gets right and bottom,
  // while G3 gets nothing and is not created.
  Range(u"F2:G3").BorderInside(blsDashed);
  EXPECT_EQ(sides(u"F2"), u"RB");
  EXPECT_EQ(sides(u"F3"), u"R");
  EXPECT_EQ(sides(u"G2"), u"B");
  EXPECT_FALSE(Sheet->HasCell(TCellAddress::FromA1(u"G3")));
  // A single cell has no inner edges, so nothing is written.
  Range(u"J1").BorderInside(blsThin);
  EXPECT_FALSE(Sheet->HasCell(TCellAddress::FromA1(u"J1")));
  Range(u"K1:K2").BorderAround(blsThin);
  EXPECT_EQ(sides(u"K1"), u"LTR");
  EXPECT_EQ(sides(u"K2"), u"LRB");
}

TEST_F(SheetAPITest, MergeAndUnmerge) {
  Range(u"B2:D3").Merge();
  ASSERT_EQ(Sheet->Merges().Count(), 1);
  // Sharing some cells with the merge is enough to remove it; the range need not enclose it or
  // contain its first cell.
  Range(u"C3:E5").Unmerge();  // C3 lies inside the merge that starts at B2
  EXPECT_EQ(Sheet->Merges().Count(), 0);
}

TEST_F(SheetAPITest, RangeClearKeepsOrDropsFormats) {
  Range(u"A1:B1").SetValues({{1, 2}});
  Range(u"A1:B1").SetFontBold(true);
  Range(u"A1:B1").ClearContents();
  EXPECT_TRUE(Cell(u"B1").GetFontBold());
  Range(u"A1:B1").Clear();
  EXPECT_EQ(Sheet->Cells().Count(), 0u);
}

TEST_F(SheetAPITest, NumberFormatByCellOrRangeText) {
  ApplyNumberFormat(Sheet, u"B2:C3", u"0.0");
  // Formatting a small range creates its empty cells, here 2 by 2.
  EXPECT_EQ(Sheet->Cells().Count(), 4u);
  ApplyNumberFormat(Sheet, u"E5", u"0.0");
  EXPECT_EQ(Sheet->Cells().Count(), 5u);
  ApplyCellAlignment(Sheet, u"E5", haRight, vaCenter);
  EXPECT_EQ(Cell(u"E5").GetHAlign(), haRight);
  SetCellWrapText(Sheet, u"E5", true);
  EXPECT_TRUE(Cell(u"E5").GetWrapText());
}

TEST_F(SheetAPITest, HugeRangeTouchesOnlyStoredCells) {
  Cell(u"C7").SetValue(1);
  Cell(u"XFD1048576").SetValue(2);
  Changes = 0;
  const TSheetRangeRef all = Range(u"A1:XFD1048576");
  // The grid has 16384 * 1048576 positions, about 17 billion. On a range this large the setters
  // visit the stored cells and create none, unlike on the small ranges above.
  all.SetFontBold(true);
  all.BorderAround(blsThin);
  EXPECT_EQ(Sheet->Cells().Count(), 2u);
  EXPECT_TRUE(Cell(u"C7").GetFontBold());
  // The last cell of the grid lies on the right and bottom edges of the range, so it gets those
  // two sides and no left one.
  const TCellBorderInfo b = Stored(u"XFD1048576").FormatOverride.Border;
  EXPECT_EQ(b.Right.Style, blsThin);
  EXPECT_EQ(b.Bottom.Style, blsThin);
  EXPECT_EQ(b.Left.Style, blsNone);
  all.Clear();
  EXPECT_EQ(Sheet->Cells().Count(), 0u);
}
