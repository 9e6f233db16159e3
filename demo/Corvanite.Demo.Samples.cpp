// The sample workbook, built through the authoring API in the order of its
// content tables, and the feature showcase lookup.
#include "Corvanite.Demo.Samples.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "Corvanite.AuthoringSheet.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.GridView.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr TColor kBrandBlue = 0x4472C4;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kHeadingColour = 0x44546A;
// The Good, Bad and Input colours come in pairs of font and fill. A row of kItems names one pair;
// the wrap example and the rule on "Settings" use the good fill alone.
constexpr TColor kGoodFont = 0x006100;
constexpr TColor kGoodFill = 0xC6EFCE;
constexpr TColor kBadFont = 0x9C0006;
constexpr TColor kBadFill = 0xFFC7CE;
constexpr TColor kInputFont = 0x3F3F76;
constexpr TColor kInputFill = 0xFFCC99;
constexpr TColor kTotalFill = 0xD9E2F3;
constexpr char16_t kCurrency[] = u"$#,##0.00";

// One line of the item table. The line total is missing here because the sheet computes it with a
// formula.
struct TDemoItem {
  const char16_t* Item;
  int64_t Qty;
  double Price;
  const char16_t* Status;
  TColor StatusFont;
  TColor StatusFill;
  const char16_t* Note;
};

// These four items fill rows 5 to 8. The sum formula, the total row 9, the border A4:F9 and the
// chart ranges name those rows literally, so another item means changing all of them. The line
// totals are 54.00, 50.00, 79.92 and 43.50, together 227.42.
constexpr TDemoItem kItems[] = {
    {u"Notebooks", 12, 4.50, u"Good", kGoodFont, kGoodFill, u"In stock"},
    {u"Markers", 40, 1.25, u"Good", kGoodFont, kGoodFill, u"Bulk pack"},
    {u"Binders", 8, 9.99, u"Low", kBadFont, kBadFill, u"Reorder soon"},
    {u"Staplers", 3, 14.50, u"Input", kInputFont, kInputFill, u"Editable status"},
};

struct TGalleryRow {
  const char16_t* Label;
  double Value;
  const char16_t* Format;
};

// Eight entries fill rows 12 to 19, just above the heading in row 21. The stored value stays a
// plain number and the format alone changes its look: 0.856 shows as 85.60%, and 0.53125 of a day
// as 12:45:00. The Text entry is a number too.
constexpr TGalleryRow kGallery[] = {
    {u"General", 1234.567, u"General"},   {u"Number", 1234.567, u"0.00"},
    {u"Currency", 1234.567, kCurrency},   {u"Percent", 0.856, u"0.00%"},
    {u"Scientific", 1234.567, u"0.00E+00"}, {u"Date", 45321, u"m/d/yyyy"},
    {u"Time", 0.53125, u"h:mm:ss"},       {u"Text", 1001, u"@"},
};

std::u16string RowText(int32_t ARow) { return Utf8ToUtf16(std::to_string(ARow)); }

void Heading(const TAuthoringSheet& AFacade, std::u16string_view ACell, std::u16string AText) {
  const TSheetCellRef cell = AFacade.GetCellRef(ACell);
  cell.SetText(std::move(AText));
  cell.SetFontBold(true);
  cell.SetFontSize(14);
  cell.SetFontColor(kHeadingColour);
}

// Encodes the image in memory, without a temporary file. The buffer writes into the byte array
// through a pointer, so the array is declared first and outlives it.
std::vector<uint8_t> PngBytes(const QImage& AImage) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  AImage.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

// Everything is placed at fixed addresses: title and subtitle in rows 1 and 2, items in rows 4 to
// 9, number formats below them on the left, alignment examples and shapes on the right, charts
// from row 21 down. The sheet must already be called "Demo", because the chart ranges name it.
void BuildDemoSheet(const TAuthoringSheet& AFacade, const QImage& ALogo) {
  TWorksheet& sheet = *AFacade.Sheet();
  const double widths[] = {18, 14, 14, 14, 16, 22};
  // Columns count from 1 and the array from 0, so column A takes widths[0], 18, and F takes
  // widths[5], 22.
  for (int32_t col = 1; col <= 6; ++col) AFacade.SetColWidthChars(col, col, widths[col - 1]);

  const TSheetCellRef title = AFacade.GetCellRef(u"A1");
  title.SetText(u"Corvanite Format Gallery");
  title.SetFontName(u"Calibri Light");
  title.SetFontSize(20);
  title.SetFontColor(kHeadingColour);
  title.SetHAlign(haLeft);
  title.SetVAlign(vaCenter);
  AFacade.Range(u"A1:F1").Merge();
  // Fitted after the 20-point font is set, and before the logo code below reads the height of row
  // 1.
  AFacade.AutoFitRow(1);
  const TSheetCellRef subtitle = AFacade.GetCellRef(u"A2");
  subtitle.SetText(
      u"Use the Sheets-style toolbar above - fonts, fills, borders, number formats, alignment, and view settings.");
  subtitle.SetWrapText(true);
  subtitle.SetHAlign(haLeft);
  subtitle.SetVAlign(vaTop);
  AFacade.Range(u"A2:F2").Merge();
  // A fixed height for the wrapped subtitle: 36 points are 48 pixels at 96 dpi.
  sheet.Sizing().SetRowHeightPt(2, 36);

  if (!ALogo.isNull()) {
    // The logo is as wide as column G and 20 pixels taller than row 1, so it reaches into row 2.
    // The lower bound of 1 keeps the size positive if a column or row measures 0.
    const int32_t width = std::max(1, sheet.Sizing().GetColWidthPixels(7, 96));
    const int32_t height = std::max(1, sheet.Sizing().GetRowHeightPixels(1, 96)) + 20;
    AFacade.AddPictureFromBytes(PngBytes(ALogo), u"image/png", u"G1", width, height);
  }

  // AddShape returns the new drawing, and the caption is then set on that object directly.
  TSheetDrawing* banner = AFacade.AddShape(u"roundRect", u"D16", 370, 72, kBrandBlue, 0x2F5496);
  banner->Text = u"Corvanite";
  banner->TextBold = true;
  banner->TextSize = 14;
  banner->TextColor = kWhite;
  banner->TextHAlign = 1;
  banner->TextVAlign = 1;
  AFacade.AddShape(u"rect", u"D20", 220, 49, 0xED7D31, 0xC65911);
  AFacade.AddShape(u"ellipse", u"F20", 150, 49, 0x70AD47, 0x548235);

  const TSheetRangeRef header = AFacade.Range(u"A4:F4");
  // The outer braces hold rows and the inner ones cells: one row of six texts for A4 to F4.
  header.SetValues({{u"Item", u"Qty", u"Price", u"Total", u"Status", u"Notes"}});
  header.SetFontBold(true);
  header.SetFontColor(kWhite);
  header.SetFillColor(kBrandBlue);
  header.SetHAlign(haCenter);
  header.SetVAlign(vaCenter);

  int32_t row = 5;
  for (const TDemoItem& item : kItems) {
    const std::u16string r = RowText(row);
    AFacade.GetCellRef(u"A" + r).SetText(item.Item);
    const TSheetCellRef qty = AFacade.GetCellRef(u"B" + r);
    qty.SetValue(item.Qty);
    qty.SetNumberFormat(u"0");
    const TSheetCellRef price = AFacade.GetCellRef(u"C" + r);
    price.SetValue(item.Price);
    price.SetNumberFormat(kCurrency);
    const TSheetCellRef total = AFacade.GetCellRef(u"D" + r);
    // The row number is built into the text, so row 5 gets "=B5*C5". The result is due when
    // BuildSampleWorkbook recalculates.
    total.SetFormula(u"=B" + r + u"*C" + r);
    total.SetNumberFormat(kCurrency);
    const TSheetCellRef status = AFacade.GetCellRef(u"E" + r);
    status.SetText(item.Status);
    status.SetHAlign(haCenter);
    status.SetFontColor(item.StatusFont);
    status.SetFillColor(item.StatusFill);
    AFacade.GetCellRef(u"F" + r).SetText(item.Note);
    ++row;
  }

  const TSheetCellRef totalLabel = AFacade.GetCellRef(u"A9");
  totalLabel.SetText(u"Total");
  totalLabel.SetFontBold(true);
  totalLabel.SetFillColor(kTotalFill);
  const TSheetCellRef grandTotal = AFacade.GetCellRef(u"D9");
  grandTotal.SetFormula(u"=SUM(D5:D8)");
  grandTotal.SetNumberFormat(kCurrency);
  grandTotal.SetFontBold(true);
  grandTotal.SetFillColor(kTotalFill);
  grandTotal.SetHAlign(haRight);
  // Drawn around the header, the four items and the total as one block.
  AFacade.Range(u"A4:F9").BorderAround(blsThin, 0x8FAADC);

  Heading(AFacade, u"A11", u"Number formats");
  row = 12;
  for (const TGalleryRow& entry : kGallery) {
    const std::u16string r = RowText(row);
    const TSheetCellRef label = AFacade.GetCellRef(u"A" + r);
    label.SetText(entry.Label);
    label.SetFontColor(kInputFont);
    label.SetFillColor(kInputFill);
    label.SetHAlign(haLeft);
    const TSheetCellRef value = AFacade.GetCellRef(u"B" + r);
    value.SetValue(entry.Value);
    value.SetNumberFormat(entry.Format);
    value.SetHAlign(haRight);
    ++row;
  }

  Heading(AFacade, u"D11", u"Alignment & wrap");
  const struct {
    const char16_t* Cell;
    const char16_t* Text;
    THorizontalAlignment Align;
  } alignments[] = {{u"D12", u"Left", haLeft}, {u"E12", u"Center", haCenter}, {u"F12", u"Right", haRight}};
  for (const auto& example : alignments) {
    const TSheetCellRef cell = AFacade.GetCellRef(example.Cell);
    cell.SetText(example.Text);
    cell.SetHAlign(example.Align);
  }
  const TSheetCellRef wrap = AFacade.GetCellRef(u"D14");
  wrap.SetText(u"This cell uses Wrap Text so longer content stays visible inside the cell.");
  wrap.SetWrapText(true);
  wrap.SetFillColor(kGoodFill);
  wrap.SetHAlign(haLeft);
  wrap.SetVAlign(vaTop);
  // The text and format were set on D14, the top left cell, which stands for the merged block. The
  // block ends in row 15, right above the banner at D16.
  AFacade.Range(u"D14:F15").Merge();

  Heading(AFacade, u"A21", u"Charts & drawings");
  AFacade.Range(u"A21:F21").Merge();

  // The charts take their labels from the item names in A5:A8. The first plots the typed
  // quantities, the other two the computed totals in column D.
  AFacade.AddChart(u"Qty by item", sctColumn, u"Demo!B5:B8", u"Demo!A5:A8", u"A23", 4, 11);
  AFacade.AddChart(u"Line totals", sctLine, u"Demo!D5:D8", u"Demo!A5:A8", u"E23", 5, 11);
  AFacade.AddChart(u"Share of total", sctPie, u"Demo!D5:D8", u"Demo!A5:A8", u"A35", 4, 12);
}

// The sheet must already be called "Settings", as both charts name it in their ranges. The table,
// charts and rule refer to rows 3 to 5 literally, so another region means widening them all.
void BuildSettingsSheet(const TAuthoringSheet& AFacade) {
  const TSheetCellRef title = AFacade.GetCellRef(u"A1");
  title.SetText(u"Authoring API sample");
  title.SetFontBold(true);
  title.SetFontSize(14);
  AFacade.GetCellRef(u"A3").SetText(u"Region");
  AFacade.GetCellRef(u"B3").SetText(u"Sales");
  AFacade.GetCellRef(u"A4").SetText(u"North");
  // The braces give the literal the 64-bit integer type, the same type the item quantities have.
  AFacade.GetCellRef(u"B4").SetValue(int64_t{120});
  AFacade.GetCellRef(u"A5").SetText(u"South");
  AFacade.GetCellRef(u"B5").SetValue(int64_t{80});
  const TSheetRangeRef header = AFacade.Range(u"A3:B3");
  header.SetFontBold(true);
  header.SetFontColor(kWhite);
  header.SetFillColor(kBrandBlue);

  AFacade.AddTable(u"SettingsSales", u"A3:B5", true, true);
  AFacade.AddChart(u"Sales", sctColumn, u"Settings!B4:B5", u"Settings!A4:A5", u"D3", 7, 10);
  AFacade.AddChart(u"Sales mix", sctPie, u"Settings!B4:B5", u"Settings!A4:A5", u"D14", 6, 10);
  TSheetDrawing* label = AFacade.AddShape(u"roundRect", u"A8", 160, 56, 0x5B9BD5, 0x2E75B6);
  label->Text = u"Regional sales";
  label->TextBold = true;
  label->TextColor = kWhite;
  label->TextHAlign = 1;
  label->TextVAlign = 1;
  // Of the two values, 120 is above 100 and takes the green fill, while 80 keeps its look.
  AFacade.AddConditionalFormat(u"B4:B5", cfoGreaterThan, u"100", {}, kGoodFill, clDefault, false);
  AFacade.SetComment(u"B4", u"Above target", u"Demo");
  AFacade.SetHyperlink(u"A1", u"https://www.example.com/corvanite-demo");
  AFacade.Freeze(1, 0);
}

}  // namespace

void BuildSampleWorkbook(TCorvanite& ASheet, const QImage& ALogo) {
  ASheet.NewWorkbook();
  // Taken after NewWorkbook, since a reference from before would belong to the replaced workbook.
  TWorkbook& book = *ASheet.Workbook();
  // The rename comes before the sheet is built, because its charts refer to "Demo!" ranges.
  book.GetSheet(book.ActiveSheetIndex())->Name = u"Demo";
  BuildDemoSheet(UseActiveSheet(book), ALogo);

  ASheet.AddSheet(u"Settings");
  // Found by name, so it does not matter which sheet is active after AddSheet.
  BuildSettingsSheet(UseSheet(book, u"Settings"));

  // Sheets count from 0, but columns and rows from 1, so this is the first sheet and cell A1.
  ASheet.SetActiveSheetIndex(0);
  ASheet.SelectCell(1, 1);
  // Runs once both sheets are filled and before the row heights and the repaint, which then work
  // from calculated values.
  ASheet.Recalculate();
  ASheet.GridView()->RefreshAutoRowHeights(true);
  ASheet.GridView()->InvalidateAll();
  for (int32_t i = 0; i < book.SheetCount(); ++i) book.GetSheet(i)->PageSetup().PrintGridlines = true;
}

std::filesystem::path FindFeatureShowcase(const std::filesystem::path& AProgramDir) {
  const std::filesystem::path name(kFeatureShowcaseFileName);
  for (const std::filesystem::path& candidate : {AProgramDir / name, AProgramDir / "samples" / name}) {
    std::error_code error;
    // The error code form does not throw: a candidate that is missing or cannot be examined is
    // passed over, and so is a folder of that name.
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return {};
}

// An exception from loading leaves before the return, so a non-empty result means the file was
// loaded.
std::filesystem::path OpenFeatureShowcase(TCorvanite& ASheet, const std::filesystem::path& AProgramDir) {
  const std::filesystem::path path = FindFeatureShowcase(AProgramDir);
  if (path.empty()) {
    CorvaniteMessageDialog("CorvaniteFeatureShowcase.xlsx not found next to the demo (or under samples/).",
                           TMsgDlgType::mtInformation, kMbOK, TMsgDlgBtn::mbOK);
    return {};
  }
  ASheet.LoadFromFile(path.u16string());
  return path;
}

}  // namespace corvanite
