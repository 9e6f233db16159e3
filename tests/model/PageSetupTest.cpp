#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Corvanite.PageSetup.h"

using namespace corvanite;

namespace {

using THelper = TPageSetupNamedRangeHelper;

TCellRange Range(int32_t AStartCol, int32_t AStartRow, int32_t AEndCol, int32_t AEndRow) {
  return TCellRange::Create(AStartCol, AStartRow, AEndCol, AEndRow);
}

}  // namespace

TEST(PageSetup, Defaults) {
  TPageSetup p;
  EXPECT_EQ(p.Orientation, poPortrait);
  EXPECT_EQ(p.PaperSize(), psLetter);
  EXPECT_DOUBLE_EQ(p.GetPaperWidthInches(), 8.5);
  EXPECT_DOUBLE_EQ(p.GetPaperHeightInches(), 11.0);
  EXPECT_EQ(p.ScalePercent, 100);
  EXPECT_FALSE(p.FitToPage);
  EXPECT_EQ(p.FitToWidth, 1);
  EXPECT_EQ(p.FitToHeight, 1);
  EXPECT_EQ(p.FirstPageNumber, 0);
  EXPECT_DOUBLE_EQ(p.MarginLeft, 0.7);
  EXPECT_DOUBLE_EQ(p.MarginRight, 0.7);
  EXPECT_DOUBLE_EQ(p.MarginTop, 0.75);
  EXPECT_DOUBLE_EQ(p.MarginBottom, 0.75);
  EXPECT_DOUBLE_EQ(p.MarginHeader, 0.3);
  EXPECT_DOUBLE_EQ(p.MarginFooter, 0.3);
  EXPECT_EQ(p.Header, THeaderFooterSection::Empty());
  EXPECT_FALSE(p.HasPrintArea());
  EXPECT_FALSE(p.HasTitleRows());
  EXPECT_FALSE(p.HasTitleCols());
  EXPECT_TRUE(p.RowBreaks().empty());
  EXPECT_TRUE(p.ColBreaks().empty());
  EXPECT_EQ(p.PageOrder, poDownThenOver);
  EXPECT_EQ(p.CommentsMode, pcmNone);
  EXPECT_EQ(p.ErrorsMode, pemDisplayed);

  const TPrintJobSettings job = TPrintJobSettings::Default();
  EXPECT_EQ(job.What, pwActiveSheets);
  EXPECT_FALSE(job.IgnorePrintArea);
  EXPECT_EQ(job.FromPage, 0);
  EXPECT_EQ(job.ToPage, 0);
  EXPECT_EQ(job.Copies, 1);
  EXPECT_TRUE(job.Collate);
}

TEST(PageSetup, PaperSizes) {
  TPageSetup p;
  p.SetPaperSize(psA4);
  EXPECT_DOUBLE_EQ(p.GetPaperWidthInches(), 8.27);
  EXPECT_DOUBLE_EQ(p.GetPaperHeightInches(), 11.69);
  p.SetPaperSize(psCustom);
  EXPECT_DOUBLE_EQ(p.GetPaperWidthInches(), 8.27);
  p.SetPaperWidthInches(5);
  EXPECT_DOUBLE_EQ(p.GetPaperWidthInches(), 5);
  p.SetPaperSize(psLedger);
  p.SetPaperWidthInches(5);  // a table size reads from the table
  EXPECT_DOUBLE_EQ(p.GetPaperWidthInches(), 17);
  EXPECT_DOUBLE_EQ(p.GetPaperHeightInches(), 11);

  double w = 0;
  double h = 0;
  EXPECT_FALSE(PaperSizeDimensionsInches(psCustom, w, h));
  EXPECT_DOUBLE_EQ(w, 8.5);
  EXPECT_DOUBLE_EQ(h, 11);
  EXPECT_TRUE(PaperSizeDimensionsInches(psQuarto, w, h));
  EXPECT_DOUBLE_EQ(h, 10.83);
  EXPECT_EQ(PaperSizeToOOXML(psCustom), 0);
  EXPECT_EQ(PaperSizeToOOXML(psLetter), 1);
  EXPECT_EQ(PaperSizeToOOXML(psQuarto), 15);
  EXPECT_EQ(PaperSizeFromOOXML(9), psA4);
  EXPECT_EQ(PaperSizeFromOOXML(15), psQuarto);
  for (const int32_t code : {0, 16, 99, -1}) EXPECT_EQ(PaperSizeFromOOXML(code), psCustom) << code;
}

TEST(PageSetup, AreasTitlesBreaksAndAssign) {
  TPageSetup p;
  p.SetPrintArea(Range(4, 9, 2, 2));
  EXPECT_TRUE(p.HasPrintArea());
  EXPECT_EQ(p.PrintArea(), Range(2, 2, 4, 9));
  EXPECT_EQ(p.PrintAreaOrUsed(50, 50), Range(2, 2, 4, 9));
  p.SetPrintArea(TCellRange{});
  EXPECT_FALSE(p.HasPrintArea());
  EXPECT_EQ(p.PrintAreaOrUsed(0, 0), Range(1, 1, 1, 1));
  EXPECT_EQ(p.PrintAreaOrUsed(3, 7), Range(1, 1, 3, 7));

  p.SetTitleRows(1, 2);
  EXPECT_EQ(p.TitleRows(), Range(1, 1, kMaxCols, 2));
  p.SetTitleRows(3, 2);
  EXPECT_FALSE(p.HasTitleRows());
  EXPECT_EQ(p.TitleRows(), Range(1, 1, kMaxCols, 2));
  p.SetTitleCols(2, 3);
  EXPECT_EQ(p.TitleCols(), Range(2, 1, 3, kMaxRows));
  EXPECT_TRUE(p.HasTitleCols());

  p.AddRowBreak(1);
  for (const int32_t row : {10, 5, 10}) p.AddRowBreak(row);
  EXPECT_EQ(p.RowBreaks(), (std::vector<int32_t>{5, 10}));
  p.AddColBreak(3);

  TPageSetup copy;
  copy.AddRowBreak(99);
  copy.Assign(&p);
  EXPECT_EQ(copy.RowBreaks(), (std::vector<int32_t>{5, 10}));
  EXPECT_EQ(copy.ColBreaks(), (std::vector<int32_t>{3}));
  EXPECT_EQ(copy.TitleCols(), p.TitleCols());
  copy.Assign(nullptr);
  copy.Assign(&copy);
  EXPECT_TRUE(copy.HasTitleCols());

  p.ClearPrintTitles();
  EXPECT_FALSE(p.HasTitleCols());
  EXPECT_EQ(p.TitleRows(), TCellRange{});
  p.ClearBreaks();
  EXPECT_TRUE(p.RowBreaks().empty());
  EXPECT_TRUE(p.ColBreaks().empty());
}

TEST(PageSetupNames, FormatQuotesNamesThatAreNotPlainIdentifiers) {
  struct {
    std::u16string Name, Expected;
  } cases[] = {{u"Sheet1", u"Sheet1!$B$2:$D$9"},
               {u"_data", u"_data!$B$2:$D$9"},
               {u"My Sheet", u"'My Sheet'!$B$2:$D$9"},
               {u"O'Brien", u"'O''Brien'!$B$2:$D$9"},
               {u"Q1-2024", u"'Q1-2024'!$B$2:$D$9"},
               {u"2024", u"'2024'!$B$2:$D$9"},
               {u"AB12", u"'AB12'!$B$2:$D$9"},
               {u"R1C1", u"'R1C1'!$B$2:$D$9"},
               {u"Ümsatz", u"'Ümsatz'!$B$2:$D$9"}};
  for (const auto& c : cases) {
    EXPECT_EQ(THelper::FormatPrintAreaExpr(c.Name, Range(4, 9, 2, 2)), c.Expected);
    std::u16string sheet;
    TCellRange range;
    ASSERT_TRUE(THelper::TryParseSheetRange(c.Expected, sheet, range));
    EXPECT_EQ(sheet, c.Name);
    EXPECT_EQ(range, Range(2, 2, 4, 9));
  }
  EXPECT_EQ(THelper::FormatPrintTitlesExpr(u"Q1-2024", true, Range(1, 1, kMaxCols, 2), true, Range(1, 1, 2, kMaxRows)),
            u"'Q1-2024'!$A:$B,'Q1-2024'!$1:$2");
  EXPECT_EQ(THelper::FormatPrintTitlesExpr(u"S", true, Range(1, 3, kMaxCols, 4), false, TCellRange{}), u"S!$3:$4");
  EXPECT_EQ(THelper::FormatPrintTitlesExpr(u"S", false, Range(1, 3, kMaxCols, 4), false, TCellRange{}), u"");
}

TEST(PageSetupNames, TryParseSheetRange) {
  struct {
    std::u16string Expr;
    bool Ok;
    std::u16string Sheet;
    TCellRange Range;
  } cases[] = {{u"Sheet1!$1:$3", true, u"Sheet1", Range(1, 1, kMaxCols, 3)},
               {u"Sheet1!A:C", true, u"Sheet1", Range(1, 1, 3, kMaxRows)},
               {u"Sheet1!C:A", true, u"Sheet1", Range(3, 1, 1, kMaxRows)},
               {u" 'My Sheet' !C3:A1 ", true, u"My Sheet", Range(1, 1, 3, 3)},
               {u"S!$B$4", true, u"S", Range(2, 4, 2, 4)},
               {u"S!5", true, u"S", Range(1, 5, kMaxCols, 5)},
               {u"A1:B2", false, u"", TCellRange{}},
               {u"S!A1:7", false, u"S", TCellRange{}},
               {u"S!0:3", false, u"S", TCellRange{}},
               {u"S!XFE:XFF", false, u"S", TCellRange{}},
               {u"''''!A1", true, u"'", Range(1, 1, 1, 1)}};
  for (const auto& c : cases) {
    std::u16string sheet = u"stale";
    TCellRange range = Range(9, 9, 9, 9);
    EXPECT_EQ(THelper::TryParseSheetRange(c.Expr, sheet, range), c.Ok) << std::string(c.Expr.begin(), c.Expr.end());
    EXPECT_EQ(sheet, c.Sheet);
    EXPECT_EQ(range, c.Range);
  }
}

TEST(PageSetupNames, ApplyExpressions) {
  TPageSetup p;
  THelper::ApplyPrintAreaExpr(&p, u"data", u"Data!$B$2:$C$3, Other!$A$1:$Z$99,'Data'!$E$1:$E$2");
  EXPECT_EQ(p.PrintArea(), Range(2, 1, 5, 3));
  THelper::ApplyPrintAreaExpr(&p, u"Data", u"Other!$A$1:$B$2,garbage");
  EXPECT_EQ(p.PrintArea(), Range(2, 1, 5, 3));  // nothing taken: unchanged
  THelper::ApplyPrintAreaExpr(&p, u"", u"Other!$A$1:$B$2");
  EXPECT_EQ(p.PrintArea(), Range(1, 1, 2, 2));
  THelper::ApplyPrintAreaExpr(nullptr, u"", u"Other!$A$1:$B$2");

  THelper::ApplyPrintTitlesExpr(&p, u"Data", u"Data!$A:$B,Data!$1:$2,Data!$A$1:$B$2,Other!$5:$6");
  EXPECT_TRUE(p.HasTitleCols());
  EXPECT_EQ(p.TitleCols(), Range(1, 1, 2, kMaxRows));
  EXPECT_EQ(p.TitleRows(), Range(1, 1, kMaxCols, 2));
  TPageSetup whole;
  THelper::ApplyPrintTitlesExpr(&whole, u"S", u"S!$A$1:$XFD$1048576");
  EXPECT_TRUE(whole.HasTitleCols());
  EXPECT_EQ(whole.TitleCols(), Range(1, 1, kMaxCols, kMaxRows));
  EXPECT_FALSE(whole.HasTitleRows());

  // What the format writes, the apply reads back.
  TPageSetup back;
  THelper::ApplyPrintAreaExpr(&back, u"Q1-2024", THelper::FormatPrintAreaExpr(u"Q1-2024", Range(3, 4, 5, 6)));
  EXPECT_EQ(back.PrintArea(), Range(3, 4, 5, 6));
  THelper::ApplyPrintTitlesExpr(&back, u"Q1-2024", THelper::FormatPrintTitlesExpr(u"Q1-2024", true, p.TitleRows(),
                                                                                    true, p.TitleCols()));
  EXPECT_EQ(back.TitleRows(), p.TitleRows());
  EXPECT_EQ(back.TitleCols(), p.TitleCols());
}

TEST(PageSetup, ShiftsAndMovesAdjustAreasTitlesAndBreaks) {
  TPageSetup p;
  p.SetPrintArea(Range(2, 3, 4, 8));
  p.SetTitleRows(2, 3);
  p.SetTitleCols(1, 1);
  for (const int32_t row : {4, 6, 9}) p.AddRowBreak(row);
  p.AddColBreak(3);

  p.ShiftRows(5, 2);
  EXPECT_EQ(p.PrintArea(), Range(2, 3, 4, 10));
  EXPECT_EQ(p.TitleRows(), Range(1, 2, kMaxCols, 3));
  EXPECT_EQ(p.TitleCols(), Range(1, 1, 1, kMaxRows));  // whole columns stay whole
  EXPECT_EQ(p.RowBreaks(), (std::vector<int32_t>{4, 8, 11}));

  p.ShiftRows(2, -2);  // rows 2-3 go: the title rows with them
  EXPECT_FALSE(p.HasTitleRows());
  EXPECT_EQ(p.PrintArea(), Range(2, 2, 4, 8));
  EXPECT_EQ(p.RowBreaks(), (std::vector<int32_t>{2, 6, 9}));
  p.ShiftRows(1, -1);  // a break that reaches row 1 is no break
  EXPECT_EQ(p.RowBreaks(), (std::vector<int32_t>{5, 8}));

  p.ShiftColumns(1, 1);
  EXPECT_EQ(p.PrintArea(), Range(3, 1, 5, 7));
  EXPECT_EQ(p.TitleCols(), Range(2, 1, 2, kMaxRows));
  EXPECT_EQ(p.ColBreaks(), (std::vector<int32_t>{4}));
  p.ShiftColumns(kMaxCols - 1, 5);
  EXPECT_EQ(p.PrintArea(), Range(3, 1, 5, 7));

  p.SetPrintArea(Range(3, 3, 5, 5));
  p.MoveRows(1, 2, 6);  // rows 1-2 end up at 6-7; 3-7 move up by 2
  EXPECT_EQ(p.PrintArea(), Range(3, 1, 5, 3));
  EXPECT_EQ(p.RowBreaks(), (std::vector<int32_t>{3, 8}));
  p.MoveColumns(2, 1, 6);
  EXPECT_EQ(p.TitleCols(), Range(6, 1, 6, kMaxRows));
  EXPECT_EQ(p.PrintArea(), Range(2, 1, 4, 3));
  EXPECT_EQ(p.ColBreaks(), (std::vector<int32_t>{3}));

  p.ShiftColumns(1, -10);
  EXPECT_FALSE(p.HasPrintArea());
  EXPECT_EQ(p.PrintArea(), TCellRange{});
  EXPECT_FALSE(p.HasTitleCols());
  EXPECT_TRUE(p.ColBreaks().empty());

  // A print area pushed past the sheet's edge keeps what is left inside it.
  TPageSetup edge;
  edge.SetPrintArea(Range(1, kMaxRows - 3, 2, kMaxRows - 1));
  edge.AddRowBreak(kMaxRows);
  edge.ShiftRows(kMaxRows - 4, 2);
  EXPECT_EQ(edge.PrintArea(), Range(1, kMaxRows - 1, 2, kMaxRows));
  EXPECT_TRUE(edge.RowBreaks().empty());
  edge.ShiftRows(1, 5);
  EXPECT_FALSE(edge.HasPrintArea());
}
