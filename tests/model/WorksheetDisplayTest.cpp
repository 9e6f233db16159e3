/*
 * Checks how a worksheet turns stored cells into what is shown: the effective value first, then
 * the format, then the text. Spilled values, conditional formats, validation lists and column
 * fitting build on those results. Most calls take a style sheet or workbook that may be null, and
 * the tests cover what can still be resolved without it. Expectations often depend on cells
 * written earlier in the same test, so the order of the writes matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

using TTexts = std::vector<std::u16string>;

TCellAddress A(const char16_t* AA1) { return TCellAddress::FromA1(AA1); }

TCell ValueCell(TCellValue AValue) {
  TCell c;
  c.Value = std::move(AValue);
  return c;
}

// Without ACached the cell holds a formula that has no result yet, a state several tests below
// rely on.
TCell FormulaCell(std::u16string AFormula, const TCellValue* ACached = nullptr) {
  TCell c;
  c.Value = TCellValue::FromFormula(std::move(AFormula));
  if (ACached != nullptr) c.SetCachedResult(*ACached);
  return c;
}

// Works on its own copy of the cell. The override starts from the default format, so the number
// format is the only difference, and the flag has to be set along with it to mark the override as
// present.
TCell WithCode(TCell ACell, std::u16string ACode) {
  ACell.FormatOverride = TCellFormat::Default();
  ACell.FormatOverride.NumberFormat = std::move(ACode);
  ACell.HasFormatOverride = true;
  return ACell;
}

}  // namespace

TEST(WorksheetDisplay, EffectiveValues) {
  TWorksheet sheet(u"S");
  const TCellValue seven = TCellValue::FromNumber(7);
  sheet.SetCell(A(u"A1"), ValueCell(TCellValue::FromText(u"t")));
  sheet.SetCell(A(u"A2"), FormulaCell(u"=1+1"));
  sheet.SetCell(A(u"B1"), FormulaCell(u"=SEQUENCE(2,2)", &seven));
  // The arguments are column, row, row count and column count, then the values row by row: B1 = 7,
  // C1 = 8, B2 = "x" and C2 empty. Only B1 has a stored cell.
  sheet.Spills().SetSpill(2, 1, 2, 2, {seven, TCellValue::FromNumber(8), TCellValue::FromText(u"x"), {}});

  EXPECT_EQ(sheet.GetEffectiveValue(A(u"A1")).Text, u"t");
  // The effective value of a formula without a result is empty. GetDisplayText differs here and
  // shows the formula itself.
  EXPECT_EQ(sheet.GetEffectiveValue(A(u"A2")).Kind, cvkEmpty);  // no result yet
  EXPECT_EQ(sheet.GetEffectiveValue(A(u"B1")).Number, 7);      // the anchor's own result
  EXPECT_EQ(sheet.GetEffectiveValue(A(u"C1")).Number, 8);
  EXPECT_EQ(sheet.GetEffectiveValue(A(u"B2")).Text, u"x");
  EXPECT_EQ(sheet.GetEffectiveValue(A(u"C2")).Kind, cvkEmpty);
  // Rows and columns count from 1, so this address is outside the sheet. It gives an empty value
  // and no error.
  EXPECT_EQ(sheet.GetEffectiveValue(TCellAddress{0, 0}).Kind, cvkEmpty);
  // A stored value wins over a spilled one.
  sheet.SetCell(A(u"C1"), ValueCell(TCellValue::FromNumber(1)));
  EXPECT_EQ(sheet.GetEffectiveValue(A(u"C1")).Number, 1);
}

TEST(WorksheetDisplay, FormatsOwnThenStyleThenDefault) {
  TWorksheet sheet(u"S");
  TCorvaniteStyleSheet styles;
  TCellFormat styled = TCellFormat::Default();
  styled.NumberFormat = u"0.00";
  const int32_t xf = styles.AddCellXf(styled);

  // All three cells hold 1.5, so only the source of the format differs: A1 has an override as well
  // as a style, A2 only a style, and A3 a style index that does not exist.
  TCell own = WithCode(ValueCell(TCellValue::FromNumber(1.5)), u"0%");
  own.StyleIndex = xf;
  sheet.SetCell(A(u"A1"), own);
  TCell byStyle = ValueCell(TCellValue::FromNumber(1.5));
  byStyle.StyleIndex = xf;
  sheet.SetCell(A(u"A2"), byStyle);
  TCell badStyle = ValueCell(TCellValue::FromNumber(1.5));
  badStyle.StyleIndex = 999;
  sheet.SetCell(A(u"A3"), badStyle);

  EXPECT_EQ(sheet.ResolveFormat(A(u"A1"), &styles).NumberFormat, u"0%");
  EXPECT_EQ(sheet.ResolveFormat(A(u"A2"), &styles).NumberFormat, u"0.00");
  // Without a style sheet the index in the cell cannot be looked up, so the default format applies
  // and 1.5 is shown unchanged.
  EXPECT_EQ(sheet.ResolveFormat(A(u"A2"), nullptr).NumberFormat, u"General");
  // An index outside the style table falls back to the default format and does not fail.
  EXPECT_TRUE(sheet.ResolveFormat(A(u"A3"), &styles) == TCellFormat::Default());
  EXPECT_EQ(sheet.GetDisplayText(A(u"A1"), &styles), u"150%");
  EXPECT_EQ(sheet.GetDisplayText(A(u"A2"), &styles), u"1.50");
  EXPECT_EQ(sheet.GetDisplayText(A(u"A2"), nullptr), u"1.5");
}

TEST(WorksheetDisplay, ConditionalFormatsSeeTheEffectiveValue) {
  TWorksheet sheet(u"S");
  const TCellValue big = TCellValue::FromNumber(150);
  sheet.SetCell(A(u"A1"), FormulaCell(u"=100+50", &big));
  sheet.SetCell(A(u"A2"), ValueCell(TCellValue::FromNumber(50)));
  sheet.SetCell(A(u"A3"), ValueCell(TCellValue::FromText(u"Error 5")));
  sheet.SetCell(A(u"A4"), ValueCell(TCellValue::FromBoolean(true)));
  TConditionalFormatRule gt;
  // Both rules cover only A1:A10, so B1 stays plain.
  gt.Ranges = {TCellRange::FromA1(u"A1:A10")};
  gt.Operator_ = cfoGreaterThan;
  // The limit is given as text but compared by the kind of value: 150 and 50 are compared with it
  // as numbers, "Error 5" as text, where "E" sorts after "1".
  gt.Formula1 = u"100";
  gt.HasBold = true;
  gt.Bold = true;
  sheet.ConditionalFormats().AddRule(gt);
  TConditionalFormatRule contains;
  contains.Ranges = {TCellRange::FromA1(u"A1:A10")};
  contains.Operator_ = cfoContainsText;
  // This rule searches the text of the value, so the boolean in A4 is matched as "TRUE".
  contains.Formula1 = u"RU";
  contains.HasItalic = true;
  contains.Italic = true;
  sheet.ConditionalFormats().AddRule(contains);

  EXPECT_TRUE(sheet.ResolveFormat(A(u"A1"), nullptr).Font.Bold);   // cached number
  EXPECT_FALSE(sheet.ResolveFormat(A(u"A2"), nullptr).Font.Bold);
  EXPECT_TRUE(sheet.ResolveFormat(A(u"A3"), nullptr).Font.Bold);   // text after "100"
  EXPECT_TRUE(sheet.ResolveFormat(A(u"A4"), nullptr).Font.Italic);  // "TRUE" contains "RU"
  EXPECT_FALSE(sheet.ResolveFormat(A(u"B1"), nullptr).Font.Bold);
  // An empty cell shows the empty text, which sorts before "100".
  EXPECT_FALSE(sheet.ResolveFormat(A(u"A9"), nullptr).Font.Bold);
}

TEST(WorksheetDisplay, DisplayText) {
  TWorksheet sheet(u"S");
  const TCellValue zero = TCellValue::FromNumber(0);
  const TCellValue half = TCellValue::FromNumber(0.5);
  sheet.SetCell(A(u"A1"), FormulaCell(u"=A2*2"));
  sheet.SetCell(A(u"A2"), WithCode(FormulaCell(u"=1/2", &half), u"0.0%"));
  sheet.SetCell(A(u"A3"), ValueCell(TCellValue::FromNumber(0)));
  sheet.SetCell(A(u"A4"), FormulaCell(u"=0", &zero));
  sheet.SetCell(A(u"A5"), ValueCell(TCellValue::FromText(u"0")));
  // The number format has no effect on booleans and errors: this cell shows "FALSE" and the next
  // one "#DIV/0!", not a figure with two decimals.
  sheet.SetCell(A(u"A6"), WithCode(ValueCell(TCellValue::FromBoolean(false)), u"0.00"));
  sheet.SetCell(A(u"A7"), WithCode(ValueCell(TCellValue::FromError(ceDiv0)), u"0.00"));
  sheet.SetCell(A(u"A8"), ValueCell(TCellValue::FromNumber(1e-13)));
  TCell rich = ValueCell(TCellValue::FromNumber(3));
  // Rich text takes precedence over the value: the runs are joined to "Rich" and the number 3 is
  // not shown.
  rich.RichText = {TRichTextRun{u"Ri", {}}, TRichTextRun{u"ch", {}}};
  sheet.SetCell(A(u"B1"), rich);
  TCell blankRuns = WithCode(ValueCell(TCellValue::FromNumber(3)), u"0.0");
  // Runs that contain no text do not count as rich text, so B2 falls back to its value and shows 3
  // as "3.0".
  blankRuns.RichText = {TRichTextRun{u"", {}}};
  sheet.SetCell(A(u"B2"), blankRuns);

  EXPECT_EQ(sheet.GetDisplayText(A(u"A1"), nullptr), u"=A2*2");  // no result yet
  EXPECT_EQ(sheet.GetDisplayText(A(u"A2"), nullptr), u"50.0%");
  EXPECT_EQ(sheet.GetDisplayText(A(u"A3"), nullptr), u"0");
  EXPECT_EQ(sheet.GetDisplayText(A(u"A4"), nullptr), u"0");
  EXPECT_EQ(sheet.GetDisplayText(A(u"A6"), nullptr), u"FALSE");
  EXPECT_EQ(sheet.GetDisplayText(A(u"A7"), nullptr), u"#DIV/0!");
  EXPECT_EQ(sheet.GetDisplayText(A(u"B1"), nullptr), u"Rich");
  EXPECT_EQ(sheet.GetDisplayText(A(u"B2"), nullptr), u"3.0");
  EXPECT_EQ(sheet.GetDisplayText(A(u"Z99"), nullptr), u"");

  // Hiding zeros affects numbers, whether typed in as in A3 or cached by a formula as in A4. The
  // text "0" in A5 stays.
  sheet.ShowZeros = false;
  EXPECT_EQ(sheet.GetDisplayText(A(u"A3"), nullptr), u"");
  EXPECT_EQ(sheet.GetDisplayText(A(u"A4"), nullptr), u"");
  EXPECT_EQ(sheet.GetDisplayText(A(u"A5"), nullptr), u"0");
  EXPECT_EQ(sheet.GetDisplayText(A(u"A8"), nullptr), u"");  // within the zero tolerance

  // A2 now shows its formula in place of "50.0%". B1 has no formula and keeps its text.
  sheet.ShowFormulas = true;
  EXPECT_EQ(sheet.GetDisplayText(A(u"A2"), nullptr), u"=1/2");
  EXPECT_EQ(sheet.GetDisplayText(A(u"B1"), nullptr), u"Rich");
}

TEST(WorksheetDisplay, SpilledValuesUseTheEmptyCellsFormat) {
  TWorksheet sheet(u"S");
  const TCellValue first = TCellValue::FromNumber(0.25);
  sheet.SetCell(A(u"A1"), WithCode(FormulaCell(u"=SEQUENCE(3)", &first), u"0.000"));
  // This cell is stored but has no value, so the spilled 0.5 shows through it and takes its
  // format: "50%". A3 has no stored cell and uses the default format. The anchor's "0.000" is not
  // passed on to either.
  const TCell formatOnly = WithCode(TCell::CreateEmpty(), u"0%");  // no value
  sheet.SetCell(A(u"A2"), formatOnly);
  sheet.Spills().SetSpill(1, 1, 3, 1, {first, TCellValue::FromNumber(0.5), TCellValue::FromNumber(0)});
  EXPECT_EQ(sheet.GetDisplayText(A(u"A1"), nullptr), u"0.250");
  EXPECT_EQ(sheet.GetDisplayText(A(u"A2"), nullptr), u"50%");
  EXPECT_EQ(sheet.GetDisplayText(A(u"A3"), nullptr), u"0");
  // The 0 in A3 exists only as a spilled value, and it is hidden like a stored one.
  sheet.ShowZeros = false;
  EXPECT_EQ(sheet.GetDisplayText(A(u"A3"), nullptr), u"");
}

TEST(WorksheetDisplay, ValidationListItemsFromRanges) {
  TWorkbook book;
  TWorksheet* sheet = book.GetSheet(0);
  TWorksheet* other = book.AddSheet(u"Other Sheet");
  sheet->SetCell(A(u"A1"), ValueCell(TCellValue::FromText(u"Red")));
  sheet->SetCell(A(u"A3"), ValueCell(TCellValue::FromNumber(2.5)));
  sheet->SetCell(A(u"A5"), FormulaCell(u"=B1"));
  sheet->SetCell(A(u"B1"), ValueCell(TCellValue::FromText(u"not in A")));
  other->SetCell(A(u"C2"), ValueCell(TCellValue::FromText(u"Far")));
  other->SetCell(A(u"D2"), ValueCell(TCellValue::FromText(u"Away")));
  book.SetNamedFormula(u"Colours", u"=Sheet1!$A$1:$A$5");
  book.SetNamedFormula(u"Alias", u"=Colours");
  // A name that refers to itself must not be followed for ever. Resolving it ends with an empty
  // list.
  book.SetNamedFormula(u"Loop", u"=Loop");

  // Items are the texts of the cells that have content, so the blank A2 and A4 are skipped. A5 has
  // no result yet and contributes its formula text.
  const TTexts colours{u"Red", u"2.5", u"=B1"};
  EXPECT_EQ(sheet->ResolveValidationListItems(u"=$A$1:$A$5"), colours);
  // The sheet recognises its own name without the workbook, and ignores case in doing so.
  EXPECT_EQ(sheet->ResolveValidationListItems(u"sheet1!A1:A5"), colours);
  EXPECT_EQ(sheet->ResolveValidationListItems(u"A1:B1"), (TTexts{u"Red", u"not in A"}));
  // A quoted list is split at the semicolon and reads no cells.
  EXPECT_EQ(sheet->ResolveValidationListItems(u"\"x;y\""), (TTexts{u"x", u"y"}));
  // Whole columns and rows, as files write them.
  EXPECT_EQ(sheet->ResolveValidationListItems(u"$A:$A"), colours);
  EXPECT_EQ(sheet->ResolveValidationListItems(u"=Sheet1!$1:$1"), (TTexts{u"Red", u"not in A"}));
  // Whole-sheet ranges walk the stored cells, not the addresses.
  EXPECT_EQ(sheet->ResolveValidationListItems(u"A1:XFD1048576"), (TTexts{u"Red", u"not in A", u"2.5", u"=B1"}));

  // Other sheets and defined names need the workbook.
  EXPECT_EQ(sheet->ResolveValidationListItems(u"='Other Sheet'!$C$2:$D$2"), TTexts{});
  EXPECT_EQ(sheet->ResolveValidationListItems(u"='Other Sheet'!$C$2:$D$2", &book), (TTexts{u"Far", u"Away"}));
  EXPECT_EQ(sheet->ResolveValidationListItems(u"='Missing'!$C$2", &book), TTexts{});
  EXPECT_EQ(sheet->ResolveValidationListItems(u"Colours", &book), colours);
  EXPECT_EQ(sheet->ResolveValidationListItems(u"=alias", &book), colours);
  // The range behind the name gives its sheet, so the answer is the same whichever sheet asks.
  EXPECT_EQ(other->ResolveValidationListItems(u"=Colours", &book), colours);
  EXPECT_EQ(sheet->ResolveValidationListItems(u"=Loop", &book), TTexts{});
  // The leading "=" marks a reference. If it cannot be resolved, the list is empty and the word is
  // not used as an item.
  EXPECT_EQ(sheet->ResolveValidationListItems(u"=Colours"), TTexts{});
  // A plain word that is no name stays a one-item literal list.
  EXPECT_EQ(sheet->ResolveValidationListItems(u"Blue", &book), (TTexts{u"Blue"}));
}

TEST(WorksheetDisplay, AutoFitColumns) {
  TWorksheet sheet(u"S");
  sheet.SetCell(A(u"B1"), ValueCell(TCellValue::FromText(std::u16string(20, u'x'))));
  sheet.SetCell(A(u"B2"), ValueCell(TCellValue::FromText(u"short")));
  sheet.SetCell(A(u"D1"), ValueCell(TCellValue::FromNumber(1)));
  sheet.AutoFitColumns(nullptr, 0, 0);
  // The width is that of the longest text plus 2, so 20 characters give 22. "short" in the same
  // column has no effect.
  EXPECT_DOUBLE_EQ(sheet.Sizing().GetColWidthChars(2), 22.0);
  // Columns A and C are empty and D needs only 1 + 2, so all three stay at the default width of
  // 8.43.
  for (const int32_t c : {1, 3, 4}) EXPECT_DOUBLE_EQ(sheet.Sizing().GetColWidthChars(c), 8.43) << c;

  // Bold and larger fonts, merges, spilled values and the limits.
  TCell bold = ValueCell(TCellValue::FromText(std::u16string(10, u'y')));
  bold.FormatOverride = TCellFormat::Default();
  bold.FormatOverride.Font.Bold = true;
  bold.FormatOverride.Font.Size = 22;
  bold.HasFormatOverride = true;
  sheet.SetCell(A(u"A3"), bold);                                                      // 10 * 2 * 1.1 + 2
  sheet.SetCell(A(u"C1"), ValueCell(TCellValue::FromText(std::u16string(30, u'm'))));  // merged across C:D
  // Text merged across columns does not widen any single one, so C stays at 8.43 despite its 30
  // characters.
  sheet.MergeRange(TCellRange::FromA1(u"C1:D1"));
  sheet.SetCell(A(u"D3"), ValueCell(TCellValue::FromText(std::u16string(12, u'n'))));  // merged down D3:D4
  sheet.SetCell(A(u"D4"), ValueCell(TCellValue::FromText(std::u16string(40, u'h'))));  // hidden by the merge
  // A merge within one column still counts: D3 gives 12 + 2 = 14. The 40 characters in D4 are
  // covered by the merge and are left out.
  sheet.MergeRange(TCellRange::FromA1(u"D3:D4"));
  const TCellValue seq = TCellValue::FromNumber(1);
  sheet.SetCell(A(u"E1"), FormulaCell(u"=SEQUENCE(3)", &seq));
  // E2 has no stored cell, yet its 15 spilled characters decide the width of the column: 15 + 2 =
  // 17.
  sheet.Spills().SetSpill(5, 1, 3, 1, {seq, TCellValue::FromText(std::u16string(15, u's')), seq});
  sheet.SetCell(A(u"F1"), ValueCell(TCellValue::FromText(std::u16string(100, u'w'))));
  sheet.AutoFitColumns(nullptr, 0, 0);
  EXPECT_DOUBLE_EQ(sheet.Sizing().GetColWidthChars(1), 24.0);
  EXPECT_DOUBLE_EQ(sheet.Sizing().GetColWidthChars(3), 8.43);
  EXPECT_DOUBLE_EQ(sheet.Sizing().GetColWidthChars(4), 14.0);
  EXPECT_DOUBLE_EQ(sheet.Sizing().GetColWidthChars(5), 17.0);
  // 100 characters would need 102. With no maximum given, the width stops at 48.
  EXPECT_DOUBLE_EQ(sheet.Sizing().GetColWidthChars(6), 48.0);

  // The last two arguments are the smallest and largest width. Column C is raised from 8.43 to 10,
  // and F is cut from 102 to 20.
  sheet.AutoFitColumns(nullptr, 10, 20);
  EXPECT_DOUBLE_EQ(sheet.Sizing().GetColWidthChars(3), 10.0);
  EXPECT_DOUBLE_EQ(sheet.Sizing().GetColWidthChars(6), 20.0);
  // With a minimum of 0 the sheet's default width is the lower bound, so C follows it to 9.5. The
  // 10 from the previous call is not kept, as each call works the widths out again.
  sheet.Sizing().SetDefaultColWidth(9.5);
  sheet.AutoFitColumns(nullptr, 0, 0);
  EXPECT_DOUBLE_EQ(sheet.Sizing().GetColWidthChars(3), 9.5);
}
