// The Qt Quick control's clipboard service over the shared engine: the copy's
// text and table, the order of paste sources, moved formulas, paste values,
// fresh cells from text, skipped targets on every path, drawings and pictures.
#include <gtest/gtest.h>

#include <QImage>

#include <memory>

#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "ClipboardFixture.h"
#include "Corvanite.Clipboard.Fmx.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.HtmlRichText.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "QuickTestSupport.h"

namespace corvanite {
namespace {

std::vector<uint8_t> SolidPicture(int AWidth, int AHeight) {
  QImage image(AWidth, AHeight, QImage::Format_ARGB32);
  image.fill(0xFF2040C0u);
  return test::PngBytes(image);
}

using FmxClipboard = test::TClipboardFixture<TFmxCorvaniteClipboard>;

TEST_F(FmxClipboard, CopyPutsFormulasAndDisplaysAsTabbedLinesAndATwoByTwoTable) {
  PutFormula(1, 1, u"=1+1", TCellValue::FromNumber(2));
  PutValue(2, 1, TCellValue::FromText(u"b1"));
  PutValue(1, 2, TCellValue::FromNumber(4));
  Copy(TCellRange::Create(1, 1, 2, 2));
  EXPECT_EQ(TFmxCorvaniteClipboard::GetClipboardText(), u"=1+1\tb1\r\n4\t");
  std::u16string html;
  ASSERT_TRUE(TFmxCorvaniteClipboard::TryGetHtmlFragment(html));
  THtmlPastedRows rows;
  ASSERT_TRUE(TryParseHtmlClipboard(html, rows)) << U8(html);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].size(), 2u);
  EXPECT_EQ(rows[1].size(), 2u);
  EXPECT_EQ(rows[0][1].Text, u"b1");

  // Whole columns: up to the used maximum row only.
  Copy(TCellRange::Create(1, 1, 2, kMaxRows));
  EXPECT_EQ(TFmxCorvaniteClipboard::GetClipboardText(), u"=1+1\tb1\r\n4\t");
}

TEST_F(FmxClipboard, TheMatrixServesEveryControlUntilAnotherProgramCopies) {
  TCell bold;
  bold.Value = TCellValue::FromText(u"kept");
  bold.FormatOverride.Font.Bold = true;
  bold.HasFormatOverride = true;
  Sheet->SetCell(TCellAddress{1, 1}, bold);
  Copy(TCellRange::Create(1, 1, 1, 1));

  TWorkbook second;  // another control of the process
  Paste(2, 2, pmAll, &second, second.ActiveSheet());
  const TCell pasted = second.ActiveSheet()->GetCell(TCellAddress{2, 2});
  EXPECT_EQ(pasted.Value.Text, u"kept");
  EXPECT_TRUE(pasted.FormatOverride.Font.Bold);
  EXPECT_TRUE(TFmxCorvaniteClipboard::HasInternalClip());

  OtherProgramCopies(u"other");
  Paste(3, 3);
  EXPECT_EQ(At(3, 3).Value.Text, u"other");
  EXPECT_FALSE(TFmxCorvaniteClipboard::HasInternalClip());

  // A picture beside the very text of the copy still makes the block stale.
  Copy(TCellRange::Create(1, 1, 1, 1));
  OtherProgramCopies(u"kept", SolidPicture(8, 6));
  Paste(5, 5);
  EXPECT_FALSE(TFmxCorvaniteClipboard::HasInternalClip());
  EXPECT_EQ(Sheet->Drawings().Count(), 1);
  EXPECT_TRUE(At(5, 5).Value.IsEmpty());
}

TEST_F(FmxClipboard, PastedFormulasMoveTheirRelativeReferences) {
  struct TCase {
    TCellAddress From;
    std::u16string_view Formula;
    TCellAddress To;
    std::u16string_view Expected;
  };
  const TCase cases[] = {
      {{1, 1}, u"=B1", {1, 3}, u"=B3"},
      {{2, 2}, u"=A1", {1, 1}, u"=#REF!"},
      {{2, 2}, u"=$A$1+A$1+$A1", {4, 5}, u"=$A$1+C$1+$A4"},
      {{3, 3}, u"=A1*2", {3, 3}, u"=A1*2"},
  };
  for (const TCase& c : cases) {
    Sheet->ClearCell(c.To);
    PutFormula(c.From.Col, c.From.Row, std::u16string(c.Formula), TCellValue::FromNumber(0));
    Copy(TCellRange::Create(c.From.Col, c.From.Row, c.From.Col, c.From.Row));
    Paste(c.To.Col, c.To.Row);
    EXPECT_EQ(At(c.To.Col, c.To.Row).Value.Formula, c.Expected) << U8(c.Formula);
    Sheet->ClearCell(c.From);
  }
}

TEST_F(FmxClipboard, PasteValuesTakesNumbersAndElseTheDisplayedText) {
  TCell formatted;
  formatted.Value = TCellValue::FromFormula(u"=1+2");
  formatted.SetCachedResult(TCellValue::FromNumber(3));
  formatted.FormatOverride.NumberFormat = u"0.00";
  formatted.HasFormatOverride = true;
  Sheet->SetCell(TCellAddress{1, 1}, formatted);
  PutFormula(2, 1, u"=\"a\"&\"b\"", TCellValue::FromText(u"ab"));
  PutValue(3, 1, TCellValue::FromBoolean(true));
  Copy(TCellRange::Create(1, 1, 3, 1));
  Paste(1, 3, pmValues);
  EXPECT_EQ(At(1, 3).Value.Kind, cvkNumber);
  EXPECT_EQ(At(1, 3).Value.Number, 3);
  EXPECT_EQ(At(2, 3).Value.Kind, cvkText);
  EXPECT_EQ(At(2, 3).Value.Text, u"ab");
  EXPECT_EQ(At(3, 3).Value.Kind, cvkBoolean);
  EXPECT_EQ(Book.UndoManager().PeekUndo()->Description(), u"Paste values");
}

TEST_F(FmxClipboard, PastedTextWritesFreshCellsReadInTheLocale) {
  struct TCase {
    bool Comma;
    std::u16string_view Text;
    TCorvanitePasteMode Mode;
    TCellValueKind Kind;
    double Number;
  };
  const TCase cases[] = {
      {true, u"1.5", pmAll, cvkNumber, 1.5},       {true, u"2,25", pmAll, cvkNumber, 2.25},
      {false, u"=A1", pmValues, cvkText, 0},        {false, u"=A1", pmAll, cvkFormula, 0},
      {false, u"1,5", pmAll, cvkText, 0},
  };
  for (const TCase& c : cases) {
    TLocaleSettings locale = TLocaleSettings::EnUS();
    if (c.Comma) {
      locale.DecimalSeparator = u',';
      locale.ThousandSeparator = u'.';
    }
    SetLocaleSettings(locale);
    TCell styled;
    styled.Value = TCellValue::FromText(u"old");
    styled.FormatOverride.Font.Italic = true;
    styled.HasFormatOverride = true;
    Sheet->SetCell(TCellAddress{1, 1}, styled);
    OtherProgramCopies(c.Text);
    Paste(1, 1, c.Mode);
    const TCell cell = At(1, 1);
    EXPECT_EQ(cell.Value.Kind, c.Kind) << U8(c.Text);
    if (c.Kind == cvkNumber) {
      EXPECT_EQ(cell.Value.Number, c.Number) << U8(c.Text);
    }
    EXPECT_FALSE(cell.HasFormatOverride) << U8(c.Text);
  }

  // A trailing line break adds no row of changes.
  SetLocaleSettings(TLocaleSettings::EnUS());
  OtherProgramCopies(u"7\r\n8\r\n");
  Paste(4, 1);
  ASSERT_NE(Book.UndoManager().PeekUndo(), nullptr);
  EXPECT_EQ(Book.UndoManager().PeekUndo()->Description(), u"Paste");
  EXPECT_EQ(At(4, 2).Value.Number, 8);
  Book.UndoManager().Undo();
  EXPECT_TRUE(At(4, 1).Value.IsEmpty());
  EXPECT_TRUE(At(4, 2).Value.IsEmpty());
  EXPECT_TRUE(At(4, 3).IsEmpty());
}

TEST_F(FmxClipboard, PivotAndBlockedTargetsKeepTheirContentOnEveryPath) {
  auto pivot = std::make_unique<TPivotTable>(u"P", 0, TCellAddress{2, 1});
  pivot->LastBody = TCellRange::Create(2, 1, 2, 3);
  Sheet->PivotTables().Add(std::move(pivot));
  TCorvaniteCellEditBlockedFunc saved = CorvaniteCellEditBlocked();
  CorvaniteCellEditBlocked() = [](TObject*, TObject*, int32_t ACol, int32_t ARow) { return ACol == 3 && ARow == 2; };
  const auto pasteEachWay = [&](const char* AWay, const std::function<void()>& APut) {
    PutValue(2, 1, TCellValue::FromText(u"Region"));
    PutValue(3, 2, TCellValue::FromText(u"blocked"));
    APut();
    Paste(1, 1);
    EXPECT_EQ(At(2, 1).Value.Text, u"Region") << AWay;
    EXPECT_EQ(At(3, 2).Value.Text, u"blocked") << AWay;
    EXPECT_EQ(At(1, 1).Value.Text, u"a") << AWay;
    EXPECT_EQ(At(3, 1).Value.Text, u"c") << AWay;
  };
  pasteEachWay("text", [&] { OtherProgramCopies(u"a\tb\tc\r\nd\te\tf"); });
  pasteEachWay("html", [&] {
    CopyTextAndHtmlToClipboard(u"ignored",
                               u"<table><tr><td>a</td><td>b</td><td>c</td></tr><tr><td>d</td><td>e</td><td>f</td></tr>"
                               u"</table>");
  });
  TWorkbook source;
  TWorksheet* from = source.ActiveSheet();
  for (int32_t c = 1; c <= 3; ++c)
    for (int32_t r = 1; r <= 2; ++r)
      from->SetCell(TCellAddress{c, r}, [&] {
        TCell cell;
        cell.Value = TCellValue::FromText(std::u16string(1, static_cast<char16_t>(u'a' + (r - 1) * 3 + (c - 1))));
        return cell;
      }());
  pasteEachWay("matrix", [&] { Copy(TCellRange::Create(1, 1, 3, 2), &source, from); });
  CorvaniteCellEditBlocked() = saved;
}

TEST_F(FmxClipboard, AChartPastedTwiceGivesTwoCopiesEachOnTop) {
  auto logo = std::make_unique<TSheetDrawing>();
  logo->Kind = sdkPicture;
  logo->Name = u"Logo";
  logo->ZOrder = 7;
  Sheet->Drawings().Add(std::move(logo));
  TSheetDrawing chart;
  chart.Kind = sdkChart;
  chart.Name = u"Chart 1";
  chart.Anchor.Kind = dakAbsolute;
  chart.Anchor.FromColOffEmu = 5000;
  chart.Anchor.ExtCxEmu = 9525 * 300;
  TFmxCorvaniteClipboard::CopyDrawing(&chart);
  const int32_t first = TFmxCorvaniteClipboard::PasteDrawing(&Book, Sheet, 3, 4);
  const int32_t second = TFmxCorvaniteClipboard::PasteDrawing(&Book, Sheet, 3, 4);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  const TSheetDrawing& a = *Sheet->Drawings().GetItem(first);
  const TSheetDrawing& b = *Sheet->Drawings().GetItem(second);
  EXPECT_EQ(a.Name, u"Chart 1 Copy");
  EXPECT_EQ(b.Name, u"Chart 1 Copy");
  EXPECT_EQ(a.ZOrder, 8);
  EXPECT_EQ(b.ZOrder, 9);
  EXPECT_EQ(a.Anchor.Kind, dakOneCell);
  EXPECT_EQ(a.Anchor.FromColOffEmu, 0);
  EXPECT_EQ(a.Anchor.ExtCxEmu, 9525 * 300);
  EXPECT_TRUE(TFmxCorvaniteClipboard::HasDrawingClip());
}

TEST_F(FmxClipboard, PicturesPasteAtTheirSizeOnlyWhenTheyDecodeWithinTheLimits) {
  OtherProgramCopies(u"", SolidPicture(40, 30));
  ASSERT_TRUE(TFmxCorvaniteClipboard::TryPasteOsImage(&Book, Sheet, 2, 3));
  ASSERT_EQ(Sheet->Drawings().Count(), 1);
  const TSheetDrawing& picture = *Sheet->Drawings().GetItem(0);
  EXPECT_EQ(picture.Name, u"Picture 1");
  EXPECT_EQ(picture.Anchor.FromCol, 2);
  EXPECT_EQ(picture.Anchor.FromRow, 3);
  EXPECT_EQ(picture.Anchor.ExtCxEmu, 40 * 9525);
  EXPECT_EQ(picture.Anchor.ExtCyEmu, 30 * 9525);

  // A damaged picture, one that claims a side above the limit, and bytes that
  // are no picture are refused, and the paste falls through to the text.
  std::vector<uint8_t> damaged = SolidPicture(40, 30);
  damaged.resize(damaged.size() / 2);
  QImage wide(9000, 1, QImage::Format_ARGB32);
  wide.fill(0xFFFFFFFFu);
  for (const std::vector<uint8_t>& bytes : {damaged, test::PngBytes(wide), std::vector<uint8_t>{1, 2, 3}}) {
    OtherProgramCopies(u"text", bytes);
    EXPECT_FALSE(TFmxCorvaniteClipboard::TryPasteOsImage(&Book, Sheet, 1, 1));
    Paste(1, 1);
    EXPECT_EQ(At(1, 1).Value.Text, u"text");
    Sheet->ClearCell(TCellAddress{1, 1});
  }
  EXPECT_EQ(Sheet->Drawings().Count(), 1);
}

}  // namespace
}  // namespace corvanite
