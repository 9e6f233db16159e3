// The sample workbook built into a real control: its sheets, cells, formats,
// drawings and the state it leaves the control in.
#include <QImage>

#include <gtest/gtest.h>

#include <string>

#include "Corvanite.Comments.h"
#include "Corvanite.Demo.Samples.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "DemoTestSupport.h"
#include "GridViewTestSupport.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.GridView.h"

namespace corvanite {
namespace {

using test::NumberAt;
using test::Shown;
using test::TextAt;

// A plain square in one colour is enough, as the tests look at the picture's type, place and size
// and not at its content.
QImage Logo() {
  QImage logo(32, 32, QImage::Format_ARGB32);
  logo.fill(QColor(0x44, 0x72, 0xC4));
  return logo;
}

// Walks all drawings of the sheet, since pictures, shapes and charts share one list.
int32_t CountKind(const TWorksheet& ASheet, TSheetDrawingKind AKind) {
  int32_t count = 0;
  for (int32_t i = 0; i < ASheet.Drawings().Count(); ++i)
    if (ASheet.Drawings().GetItem(i)->Kind == AKind) ++count;
  return count;
}

// Pattern type 0 means no fill and gives 0, whatever colour is stored with it. Otherwise the alpha
// byte is masked off. Black would give 0 too, so 0 reads as "no fill" only where black is not
// expected.
uint32_t FillRgb(const TCellFormat& AFormat) {
  return AFormat.Fill.PatternType == 0 ? 0 : AFormat.Fill.ForegroundColor.ARGB & 0xFFFFFFu;
}

TEST(SampleWorkbook, EndsOnTheDemoSheetWithA1SelectedAndTheTotalOfTheFourLines) {
  TCorvanite sheet;
  // A null image stands for "no logo": the sample is built without a picture.
  BuildSampleWorkbook(sheet, QImage());
  const TWorkbook& book = *sheet.Workbook();
  ASSERT_EQ(book.SheetCount(), 2);
  EXPECT_EQ(book.GetSheet(0)->Name, u"Demo");
  EXPECT_EQ(book.GetSheet(1)->Name, u"Settings");
  EXPECT_EQ(book.ActiveSheetIndex(), 0);
  EXPECT_EQ(sheet.ActiveCol(), 1);
  EXPECT_EQ(sheet.ActiveRow(), 1);
  const TWorksheet& demo = *book.GetSheet(0);
  // 12 x 4.50 + 40 x 1.25 + 8 x 9.99 + 3 x 14.50.
  EXPECT_NEAR(NumberAt(demo, u"D9"), 54 + 50 + 79.92 + 43.5, 1e-9);
  // The stored total is compared within 1e-9 because 8 x 9.99 has no exact binary form. The shown
  // text is rounded to cents and can be compared exactly.
  EXPECT_EQ(Shown(book, demo, u"D9"), u"$227.42");
  EXPECT_EQ(Shown(book, demo, u"D7"), u"$79.92");
  for (int32_t i = 0; i < book.SheetCount(); ++i)
    EXPECT_TRUE(book.GetSheet(i)->PageSetup().PrintGridlines) << "sheet " << i;
}

// What each gallery cell shows is what the common spreadsheet programs show
// for that value under that format.
TEST(SampleWorkbook, TheNumberFormatGalleryShowsEachValueThroughItsFormat) {
  TCorvanite sheet;
  BuildSampleWorkbook(sheet, QImage());
  const TWorkbook& book = *sheet.Workbook();
  const TWorksheet& demo = *book.GetSheet(0);
  const struct {
    const char16_t* Cell;
    const char16_t* Label;
    const char16_t* Shown;
  } cases[] = {
      {u"B12", u"General", u"1234.567"},   {u"B13", u"Number", u"1234.57"},
      {u"B14", u"Currency", u"$1,234.57"}, {u"B15", u"Percent", u"85.60%"},
      {u"B16", u"Scientific", u"1.23E+03"}, {u"B17", u"Date", u"1/30/2024"},
      {u"B18", u"Time", u"12:45:00"},      {u"B19", u"Text", u"1001"},
  };
  for (const auto& c : cases) {
    // Skipping the first letter of the address leaves the row, so B12 gives the label cell A12
    // beside it.
    const std::u16string label = std::u16string(u"A") + (c.Cell + 1);
    EXPECT_EQ(TextAt(demo, label), c.Label);
    // The failure message narrows the address to plain characters. The length of 3 fits because
    // each address in the table is one letter and two digits.
    EXPECT_EQ(Shown(book, demo, c.Cell), c.Shown) << std::string(c.Cell, c.Cell + 3);
  }
}

TEST(SampleWorkbook, TheDemoSheetCarriesTheTitleHeaderStatusColoursAndLayout) {
  TCorvanite sheet;
  BuildSampleWorkbook(sheet, QImage());
  const TWorkbook& book = *sheet.Workbook();
  const TWorksheet& demo = *book.GetSheet(0);
  // ResolveFormat gives the format in effect for the cell, looked up with the workbook's style
  // sheet.
  const TCellFormat title = demo.ResolveFormat(TCellAddress::FromA1(u"A1"), &book.StyleSheet());
  EXPECT_EQ(title.Font.Name, u"Calibri Light");
  EXPECT_EQ(title.Font.Size, 20);
  // The mask drops the alpha byte, so only red, green and blue are compared.
  EXPECT_EQ(title.Font.Color.ARGB & 0xFFFFFFu, 0x44546Au);
  int32_t col = 0, row = 0;
  // FindAnchor takes a column and a row and returns the top left cell of the merge around them. F1
  // leads back to column A, so the title spans A to F; F15 leads to D14.
  ASSERT_TRUE(demo.Merges().FindAnchor(6, 1, col, row));
  EXPECT_EQ(col, 1);
  ASSERT_TRUE(demo.Merges().FindAnchor(6, 15, col, row));
  EXPECT_EQ(TCellAddress::Create(col, row).ToA1(), u"D14");
  // A 20-point title needs a taller row than the default.
  EXPECT_GT(demo.Sizing().GetRowHeightPt(1), demo.Sizing().DefaultRowHeight());
  EXPECT_EQ(demo.Sizing().GetRowHeightPt(2), 36);
  const double widths[] = {18, 14, 14, 14, 16, 22};
  for (int32_t c = 1; c <= 6; ++c) EXPECT_EQ(demo.Sizing().GetColWidthChars(c), widths[c - 1]);

  const TCellFormat header = demo.ResolveFormat(TCellAddress::FromA1(u"C4"), &book.StyleSheet());
  EXPECT_TRUE(header.Font.Bold);
  EXPECT_EQ(FillRgb(header), 0x4472C4u);
  EXPECT_EQ(header.Alignment.Horizontal, haCenter);
  EXPECT_EQ(TextAt(demo, u"F4"), u"Notes");
  const struct {
    const char16_t* Cell;
    const char16_t* Text;
    uint32_t Font, Fill;
  } statuses[] = {{u"E5", u"Good", 0x006100, 0xC6EFCE},
                  {u"E7", u"Low", 0x9C0006, 0xFFC7CE},
                  {u"E8", u"Input", 0x3F3F76, 0xFFCC99}};
  // Each status is checked for its text, font colour and fill together, so a text with the colours
  // of another status fails.
  for (const auto& s : statuses) {
    const TCellFormat format = demo.ResolveFormat(TCellAddress::FromA1(s.Cell), &book.StyleSheet());
    EXPECT_EQ(TextAt(demo, s.Cell), s.Text);
    EXPECT_EQ(format.Font.Color.ARGB & 0xFFFFFFu, s.Font);
    EXPECT_EQ(FillRgb(format), s.Fill);
  }
  // The outline runs around A4:F9 only.
  const TCellFormat corner = demo.ResolveFormat(TCellAddress::FromA1(u"F9"), &book.StyleSheet());
  // F9 is the bottom right corner of the outline and so carries two of its edges at once. C6 lies
  // inside and must have neither.
  EXPECT_EQ(corner.Border.Right.Style, blsThin);
  EXPECT_EQ(corner.Border.Bottom.Style, blsThin);
  EXPECT_EQ(corner.Border.Right.Color.ARGB & 0xFFFFFFu, 0x8FAADCu);
  const TCellFormat inner = demo.ResolveFormat(TCellAddress::FromA1(u"C6"), &book.StyleSheet());
  EXPECT_EQ(inner.Border.Right.Style, blsNone);
  EXPECT_EQ(inner.Border.Bottom.Style, blsNone);
}

TEST(SampleWorkbook, DrawingsAreThreeShapesAndThreeChartsPlusTheLogoWhenThereIsOne) {
  TCorvanite sheet;
  BuildSampleWorkbook(sheet, QImage());
  const TWorksheet& plain = *sheet.Workbook()->GetSheet(0);
  EXPECT_EQ(plain.Drawings().Count(), 6);
  EXPECT_EQ(CountKind(plain, sdkShape), 3);
  EXPECT_EQ(CountKind(plain, sdkChart), 3);

  // Building again on the same control has to replace the first sample: two sheets and 6 + 1 = 7
  // drawings, not the sum of both builds. The sheet is looked up anew and the earlier reference is
  // not used again.
  BuildSampleWorkbook(sheet, Logo());
  const TWorkbook& book = *sheet.Workbook();
  ASSERT_EQ(book.SheetCount(), 2);
  const TWorksheet& demo = *book.GetSheet(0);
  ASSERT_EQ(demo.Drawings().Count(), 7);
  ASSERT_EQ(CountKind(demo, sdkPicture), 1);
  // The picture count of 1 was asserted above, so the loop is certain to set this pointer.
  const TSheetDrawing* logo = nullptr;
  for (int32_t i = 0; i < demo.Drawings().Count(); ++i)
    if (demo.Drawings().GetItem(i)->Kind == sdkPicture) logo = demo.Drawings().GetItem(i);
  EXPECT_EQ(logo->ContentType(), u"image/png");
  EXPECT_EQ(logo->Anchor.FromCol, 7);
  EXPECT_EQ(logo->Anchor.FromRow, 1);
  // The logo is as wide as column G and 20 pixels taller than row 1. At 96 pixels per inch a pixel
  // is 914400 / 96 = 9525 EMU, so those 20 pixels alone are 190500.
  const int64_t widthPx = demo.Sizing().GetColWidthPixels(7, 96);
  const int64_t heightPx = demo.Sizing().GetRowHeightPixels(1, 96) + 20;
  EXPECT_EQ(logo->Anchor.ExtCxEmu, widthPx * 9525);
  EXPECT_EQ(logo->Anchor.ExtCyEmu, heightPx * 9525);
  // The size is asserted first, because the next line reads the byte at index 1. A PNG signature
  // is 8 bytes long, with 'P' as its second.
  ASSERT_GE(logo->ImageBytes().size(), 8u);
  EXPECT_EQ(logo->ImageBytes()[1], 'P');  // the PNG signature

  // The first shape carries the banner text, centred both ways.
  const TSheetDrawing* banner = nullptr;
  for (int32_t i = 0; i < demo.Drawings().Count() && banner == nullptr; ++i)
    if (demo.Drawings().GetItem(i)->Kind == sdkShape) banner = demo.Drawings().GetItem(i);
  EXPECT_EQ(banner->PresetGeom, u"roundRect");
  EXPECT_EQ(banner->Text, u"Corvanite");
  EXPECT_TRUE(banner->TextBold);
  EXPECT_EQ(banner->TextHAlign, 1);
  EXPECT_EQ(banner->TextVAlign, 1);
  // The sample's blue 4472C4 with its red and blue bytes swapped.
  EXPECT_EQ(banner->FillColor, 0xC47244u);  // $00BBGGRR, as the surfaces take it
  const TWorksheet& settings = *book.GetSheet(1);
  EXPECT_EQ(CountKind(settings, sdkChart), 2);
  EXPECT_EQ(CountKind(settings, sdkShape), 1);
}

TEST(SampleWorkbook, TheSettingsSheetHasItsTableRuleCommentLinkAndFrozenRow) {
  TCorvanite sheet;
  BuildSampleWorkbook(sheet, QImage());
  const TWorkbook& book = *sheet.Workbook();
  const TWorksheet& settings = *book.GetSheet(1);
  // Only the value above 100 is shaded by the rule.
  EXPECT_EQ(FillRgb(settings.ResolveFormat(TCellAddress::FromA1(u"B4"), &book.StyleSheet())), 0xC6EFCEu);
  // B5 is under the same rule but does not pass 100, so the resolved format must come back without
  // a fill.
  EXPECT_EQ(FillRgb(settings.ResolveFormat(TCellAddress::FromA1(u"B5"), &book.StyleSheet())), 0u);

  const TSheetTable* table = settings.Tables().FindByName(u"SettingsSales");
  ASSERT_NE(table, nullptr);
  // Row 3 is the header, which leaves two data rows. The rule's cells B4 and B5 are the table's
  // value column.
  EXPECT_EQ(table->Ref.ToA1(), u"A3:B5");
  TCellComment comment;
  // Column 2, row 4 is B4, the same cell that the rule shades.
  ASSERT_TRUE(settings.Comments().TryGet(2, 4, comment));
  EXPECT_EQ(comment.Text, u"Above target");
  EXPECT_EQ(comment.Author, u"Demo");
  std::u16string target;
  ASSERT_TRUE(settings.FindHyperlink(1, 1, target));
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the target begins with the prefix.
  EXPECT_EQ(target.rfind(u"https://", 0), 0u);
  EXPECT_EQ(settings.FrozenRows(), 1);
  EXPECT_EQ(settings.FrozenCols(), 0);
}

// The sample as the control paints it: the header's blue, a status fill and
// two shapes inside their cells (the rectangles the grid controller gives).
TEST(SampleWorkbook, TheControlPaintsTheHeaderAndStatusFillsInTheirCells) {
  TCorvanite sheet;
  // The window has to be large enough to show D20, the lowest cell sampled below.
  sheet.resize(1100, 760);
  BuildSampleWorkbook(sheet, Logo());
  sheet.show();
  const QImage image = test::RenderWidget(sheet);
  test::SaveSnapshot(image, "demo-sheet");
  const TCorvaniteGridView& view = *sheet.GridView();
  // Cell rectangles are relative to the grid view, while the image covers the whole control. The
  // view's origin has to be added to get from one to the other.
  const QPoint origin = view.mapTo(&sheet, QPoint(0, 0));
  // Takes the middle of the cell across but only 3 pixels below its top. The header text is
  // centred, so the true middle could land on a letter instead of the fill.
  const auto centre = [&](std::u16string_view ACell) {
    const TCellAddress at = TCellAddress::FromA1(ACell);
    const TGridRect r = view.Controller()->GetCellRect(at.Col, at.Row);
    return QPoint(origin.x() + static_cast<int>((r.Left + r.Right) / 2), origin.y() + static_cast<int>(r.Top + 3));
  };
  // The expected colours are written with blue first, so each is the usual value with its outer
  // bytes swapped.
  EXPECT_TRUE(test::SameColor(image.pixel(centre(u"B4")), 0xC47244, 8));  // $00BBGGRR of 4472C4
  EXPECT_TRUE(test::SameColor(image.pixel(centre(u"E7")), 0xCEC7FF, 8));  // FFC7CE
  EXPECT_TRUE(test::SameColor(image.pixel(centre(u"A9")), 0xF3E2D9, 8));  // D9E2F3
  // The banner shape over D16:F19 in its blue, the rectangle at D20 orange.
  EXPECT_TRUE(test::SameColor(image.pixel(centre(u"E17")), 0xC47244, 8));
  // The extra 6 pixels put the sample 9 pixels below the top of D20, further into the shape and
  // away from its upper edge.
  EXPECT_TRUE(test::SameColor(image.pixel(centre(u"D20") + QPoint(0, 6)), 0x317DED, 8));
}

}  // namespace
}  // namespace corvanite
