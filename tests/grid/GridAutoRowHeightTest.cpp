#include <gtest/gtest.h>

#include "Corvanite.Grid.AutoRowHeight.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {
namespace {

struct TCellSpec {
  float Size = 11;
  bool Wrap = false;
  int32_t Rotation = 0;
  bool Shrink = false;
};

class GridAutoRowHeight : public ::testing::Test {
 protected:
  TWorkbook Book;
  TWorksheet* Sheet = Book.AddSheet(u"S");

  void Put(int32_t ACol, int32_t ARow, std::u16string AText, TCellSpec ASpec = {}) {
    TCell cell;
    cell.Value = TCellValue::FromText(std::move(AText));
    cell.HasFormatOverride = true;
    cell.FormatOverride.Font.Size = ASpec.Size;
    cell.FormatOverride.Alignment.WrapText = ASpec.Wrap;
    cell.FormatOverride.Alignment.TextRotation = ASpec.Rotation;
    cell.FormatOverride.Alignment.ShrinkToFit = ASpec.Shrink;
    Sheet->SetCell(TCellAddress{ACol, ARow}, cell);
  }
  void PutRuns(int32_t ACol, int32_t ARow, TRichTextRuns ARuns, bool AWrap = false) {
    TCell cell;
    std::u16string plain;
    for (const TRichTextRun& r : ARuns) plain += r.Text;
    cell.Value = TCellValue::FromText(plain);
    cell.RichText = std::move(ARuns);
    cell.HasFormatOverride = true;
    cell.FormatOverride.Alignment.WrapText = AWrap;
    Sheet->SetCell(TCellAddress{ACol, ARow}, cell);
  }
  int32_t Px(int32_t ARow, int32_t ADpi = 96) { return TGridAutoRowHeight::RowHeightPx(Sheet, &Book, ARow, ADpi); }
  double Height(int32_t ARow) const { return Sheet->Sizing().GetRowHeightPt(ARow); }
  void Refresh(int32_t ARow, bool AShrink = false) { TGridAutoRowHeight::RefreshRow(Sheet, &Book, ARow, 96, AShrink); }
};

TEST_F(GridAutoRowHeight, OneLineTakesTheFontHeightAndTwoPixels) {
  struct TCase {
    float Size;
    double Points;
  };
  // The heights the common programs give these sizes of the default font.
  for (const TCase c : {TCase{11, 15}, TCase{14, 18.75}, TCase{20, 26.25}}) {
    Put(1, 1, u"Text", {c.Size});
    Refresh(1);
    EXPECT_DOUBLE_EQ(Height(1), c.Points) << c.Size;
    Refresh(1, true);
  }
  Put(1, 1, u"Text");
  EXPECT_EQ(Px(1), 20);
  EXPECT_EQ(Px(1, 50), 20);  // below 72 DPI measures at 96
  EXPECT_EQ(Px(1, 0), 20);
  EXPECT_DOUBLE_EQ(TGridAutoRowHeight::ComputeRowContentHeightPt(Sheet, &Book, 1, 50), 15);
  EXPECT_GT(Px(1, 192), 36);
}

TEST_F(GridAutoRowHeight, LineBreaksCountOnceEachWithoutWrapping) {
  struct TCase {
    const char16_t* Text;
    int32_t Lines;
  };
  Put(1, 1, u"a");
  const int32_t line = Px(1) - 2;
  for (const TCase c : {TCase{u"a", 1}, TCase{u"a\r\n", 2}, TCase{u"a\r\nb", 2}, TCase{u"a\nb\rc", 3},
                        TCase{u"\n\n", 3}}) {
    Put(1, 1, c.Text);
    EXPECT_EQ(Px(1), c.Lines * line + 2) << c.Lines;
  }
  Put(1, 1, u"");
  EXPECT_EQ(Px(1), 0);
}

TEST_F(GridAutoRowHeight, RefreshKeepsUserHeightsAndShrinksOnlyWhenAllowed) {
  Put(1, 1, u"Big", {20});
  Refresh(1);
  EXPECT_DOUBLE_EQ(Height(1), 26.25);
  Put(1, 1, u"Bigger", {14});
  Refresh(1);
  EXPECT_DOUBLE_EQ(Height(1), 26.25);  // shrinking not allowed
  Refresh(1, true);
  EXPECT_DOUBLE_EQ(Height(1), 18.75);
  Put(1, 1, u"");
  Refresh(1);
  EXPECT_DOUBLE_EQ(Height(1), 15);  // vanished content: the default even without shrinking

  Put(1, 2, u"Big", {20});
  Sheet->Sizing().SetRowHeightPt(2, 9);
  Refresh(2, true);
  EXPECT_DOUBLE_EQ(Height(2), 9);
}

TEST_F(GridAutoRowHeight, MergedRotatedAndShrinkingCellsAndMergedWidths) {
  Put(1, 1, u"Big", {30});
  Sheet->Merges().Add(TMergedRange::Create(1, 1, 1, 2));
  Put(2, 3, u"Big", {30, false, 90});
  Put(3, 4, u"Big", {30, false, 0, true});
  for (int32_t row = 1; row <= 4; ++row) {
    Refresh(row, true);
    EXPECT_DOUBLE_EQ(Height(row), 15) << row;
  }
  // A wrapped text that needs three columns.
  const std::u16string words = u"alpha beta gamma delta";
  Put(1, 6, words, {11, true});
  const int32_t single = Px(6);
  Sheet->Merges().Add(TMergedRange::Create(1, 6, 3, 6));
  EXPECT_GT(single, 20);
  EXPECT_EQ(Px(6), 20);
  Put(5, 7, words, {11, true});
  EXPECT_EQ(Px(7), single);  // the same text alone wraps at its own column
}

TEST_F(GridAutoRowHeight, RichTextMeasuresWithTheCellsMeasurer) {
  TCellFontInfo big;
  big.Size = 20;
  PutRuns(1, 1, {{u"a", TCellFontInfo::Default()}, {u"b", big}});
  EXPECT_EQ(Px(1), 35);  // one line: the largest ascent and descent
  PutRuns(1, 2, {{u"a\r\n", TCellFontInfo::Default()}, {u"b", big}});
  EXPECT_EQ(Px(2), 18 + 33 + 2);  // each line its own font height, in pixels
  // Wrapped, three words of 20 pt in a narrow column: three lines of the big font at any zoom.
  PutRuns(1, 3, {{u"wide wide wide", big}}, true);
  Sheet->Sizing().SetColWidthChars(1, 10);
  TGridTextMeasurer at96(96), at192(192);
  EXPECT_EQ(Px(3), 3 * at96.LineHeight(u"Calibri", 20, false, false) + 2);
  EXPECT_EQ(TGridAutoRowHeight::RowHeightPx(Sheet, &Book, 3, 192), 3 * at192.LineHeight(u"Calibri", 20, false, false) + 4);

  // The editor's runs replace the stored cell.
  TGridAutoRowHeight::RefreshRowEditing(Sheet, &Book, 4, 2, 96, {{u"x", big}}, false);
  EXPECT_DOUBLE_EQ(Height(4), 26.25);
  TGridAutoRowHeight::RefreshRowEditing(Sheet, &Book, 1, 1, 96, {}, true);
  EXPECT_DOUBLE_EQ(Height(1), 15);
}

TEST_F(GridAutoRowHeight, RangesRefreshBetweenTheBoundsInEitherOrder) {
  for (const int32_t row : {2, 3, 10, 11}) Put(1, row, u"Big", {20});
  TGridAutoRowHeight::RefreshRange(Sheet, &Book, 10, 3, 96, false);
  EXPECT_DOUBLE_EQ(Height(2), 15);
  EXPECT_DOUBLE_EQ(Height(3), 26.25);
  EXPECT_DOUBLE_EQ(Height(10), 26.25);
  EXPECT_DOUBLE_EQ(Height(11), 15);
  Put(1, 1048576, u"Big", {20});
  TGridAutoRowHeight::RefreshRange(Sheet, &Book, 0, 2000000, 96, false);
  EXPECT_DOUBLE_EQ(Height(1), 15);
  EXPECT_DOUBLE_EQ(Height(2), 26.25);
  EXPECT_DOUBLE_EQ(Height(1048576), 26.25);
}

TEST_F(GridAutoRowHeight, ColumnWidthIsTheWidestLineWithinOneTo255) {
  const double def = Sheet->Sizing().DefaultColWidth();
  EXPECT_DOUBLE_EQ(TGridAutoRowHeight::ComputeColContentWidthChars(Sheet, &Book, 1, 96), def);
  Put(1, 1, u"abcdefghij");
  const double one = TGridAutoRowHeight::ComputeColContentWidthChars(Sheet, &Book, 1, 96);
  Put(1, 1, u"abcdefghij\r\nab");
  EXPECT_DOUBLE_EQ(TGridAutoRowHeight::ComputeColContentWidthChars(Sheet, &Book, 1, 96), one);
  EXPECT_DOUBLE_EQ(TGridAutoRowHeight::ComputeColContentWidthChars(Sheet, &Book, 1, 50), one);
  Put(2, 1, std::u16string(3000, u'w'));
  Put(3, 1, u".");
  Put(4, 1, u"wide", {11, false, 45});
  EXPECT_DOUBLE_EQ(TGridAutoRowHeight::ComputeColContentWidthChars(Sheet, &Book, 2, 96), 255);
  EXPECT_DOUBLE_EQ(TGridAutoRowHeight::ComputeColContentWidthChars(Sheet, &Book, 3, 96), 1);
  EXPECT_DOUBLE_EQ(TGridAutoRowHeight::ComputeColContentWidthChars(Sheet, &Book, 4, 96), def);
  // Paddings count: ten letters need more than their own width.
  TGridTextMeasurer m(96);
  const double letters = (m.MeasureWidth(u"abcdefghij", u"Calibri", 11, false, false) - 5.0) / 7.0;
  EXPECT_NEAR(one, letters + 6.0 / 7.0, 1e-9);
}

TEST(GridTextMeasurer, MetricsWrapsAndFallbacks) {
  TGridTextMeasurer m(96);
  EXPECT_EQ(m.LineHeight(u"Calibri", 11, false, false), 18);
  EXPECT_EQ(m.LineHeight(u"  Calibri ", 0, false, false), 18);  // trimmed name, size 11
  EXPECT_EQ(m.LineHeight(u"Calibri", 10.5f, false, false), m.LineHeight(u"Calibri", 10, false, false));
  EXPECT_EQ(m.MeasureWidth(u"", u"Calibri", 11, false, false), 0);
  const int32_t w = m.MeasureWidth(u"ab", u"Calibri", 11, false, false);
  EXPECT_EQ(m.WrappedLineCount(u"", u"Calibri", 11, false, false, 10), 1);
  EXPECT_EQ(m.WrappedLineCount(u"ab ab\tab", u"Calibri", 11, false, false, w), 3);
  EXPECT_EQ(m.WrappedLineCount(u"ab  ab", u"Calibri", 11, false, false, 1000), 1);
  EXPECT_EQ(m.WrappedLineCount(u"abab", u"Calibri", 11, false, false, w), 2);  // a word broken by characters
  EXPECT_EQ(m.WrappedLineCount(u"ab\r\n\nab", u"Calibri", 11, false, false, 1000), 3);
  EXPECT_EQ(m.WrappedLineCount(u"a", u"Calibri", 11, false, false, 0), 1);
}

}  // namespace
}  // namespace corvanite
