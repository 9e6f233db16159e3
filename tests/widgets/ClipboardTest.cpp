// The clipboard service: copies, the order of paste sources, the paste
// modes, skipped cells, drawings and pictures; and the Qt back-end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "ClipboardFixture.h"
#include "Corvanite.Clipboard.h"
#include "Corvanite.Comments.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.HtmlRichText.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.QtClipboard.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.WebPolicy.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "LocalHttpServer.h"
#include "RasterSurface.h"

namespace corvanite {
namespace {

std::vector<uint8_t> SolidPng(int AWidth, int AHeight) {
  return test::PngOf(AWidth, AHeight, std::vector<uint32_t>(static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight), 0xFF2040C0u));
}

// The first bytes of a PNG file up to its header, which gives the size.
std::vector<uint8_t> PngHeaderOnly(uint32_t AWidth, uint32_t AHeight) {
  std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (const uint32_t v : {AWidth, AHeight})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(v >> shift));
  for (const uint8_t b : {8, 6, 0, 0, 0}) bytes.push_back(b);  // depth, RGBA, methods
  uint32_t crc = 0xFFFFFFFFu;  // CRC-32 of the chunk type and data
  for (size_t i = 12; i < bytes.size(); ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFFu;
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(crc >> shift));
  return bytes;
}

using Clipboard = test::TClipboardFixture<TCorvaniteClipboard>;

TEST_F(Clipboard, CopyWritesTabbedTextAndPastingItBackKeepsFormulasResultsAndFormats) {
  TCell one;
  one.Value = TCellValue::FromNumber(1);
  one.FormatOverride.Font.Bold = true;
  one.FormatOverride.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFF0000));
  one.HasFormatOverride = true;
  Put(1, 1, one);
  PutFormula(2, 1, u"=A1*2", TCellValue::FromNumber(2));
  PutValue(1, 2, TCellValue::FromText(u"x"));

  Copy(TCellRange::Create(1, 1, 2, 2));
  EXPECT_EQ(ClipboardText(), u"1\t=A1*2\r\nx\t");
  std::u16string html;
  ASSERT_TRUE(TCorvaniteClipboard::TryGetHtmlFragment(html));
  EXPECT_NE(html.find(u"font-weight:bold;color:#000000;background-color:#ff0000;"), std::u16string::npos) << U8(html);
  EXPECT_NE(html.find(u"<td style=\"font-family:Calibri;font-size:11pt;color:#000000;\">x</td>"), std::u16string::npos);

  PutValue(1, 1, TCellValue::FromNumber(99));
  Sheet->ClearCell(TCellAddress{2, 1});
  const size_t steps = Book.UndoManager().UndoCount();
  Paste(1, 1);
  EXPECT_EQ(At(1, 1).Value.Number, 1);
  EXPECT_TRUE(At(1, 1).HasFormatOverride);
  EXPECT_TRUE(At(1, 1).FormatOverride.Font.Bold);
  EXPECT_EQ(At(1, 1).FormatOverride.Fill.PatternType, 1);
  EXPECT_EQ(At(2, 1).Value.Formula, u"=A1*2");
  ASSERT_TRUE(At(2, 1).HasCachedValue);
  EXPECT_EQ(At(2, 1).CachedValue.Number, 2);
  EXPECT_EQ(At(1, 2).Value.Text, u"x");

  ASSERT_EQ(Book.UndoManager().UndoCount(), steps + 1);
  EXPECT_EQ(Book.UndoManager().PeekUndo()->Description(), u"Paste");
  Book.UndoManager().Undo();
  EXPECT_EQ(At(1, 1).Value.Number, 99);
  EXPECT_TRUE(At(2, 1).Value.IsEmpty());
}

TEST_F(Clipboard, AnotherProgramsCopyReplacesTheInternalBlock) {
  PutValue(1, 1, TCellValue::FromNumber(1));
  Copy(TCellRange::Create(1, 1, 1, 1));
  OtherProgramCopies(u"5\tfoo\r\n\r\n6\n");
  Paste(3, 1);
  EXPECT_FALSE(TCorvaniteClipboard::HasInternalClip());
  EXPECT_EQ(At(3, 1).Value.Number, 5);
  EXPECT_EQ(At(4, 1).Value.Text, u"foo");
  EXPECT_TRUE(At(3, 2).Value.IsEmpty());  // an empty line between others gives no field
  EXPECT_EQ(At(3, 3).Value.Number, 6);
  EXPECT_TRUE(At(3, 4).Value.IsEmpty());  // the trailing break ends the text

  // Only a picture: the block is dropped and the picture pasted.
  Copy(TCellRange::Create(1, 1, 1, 1));
  OtherProgramCopies(u"", SolidPng(40, 30));
  Paste(5, 5);
  EXPECT_FALSE(TCorvaniteClipboard::HasInternalClip());
  ASSERT_EQ(Sheet->Drawings().Count(), 1);
  EXPECT_TRUE(At(5, 5).Value.IsEmpty());
}

TEST_F(Clipboard, AWholeColumnCopiesItsUsedRows) {
  for (int32_t row = 1; row <= 10; ++row) PutValue(1, row, TCellValue::FromNumber(row));
  Copy(TCellRange::Create(1, 1, 1, kMaxRows));
  EXPECT_EQ(TCorvaniteClipboard::InternalRows(), 10);
  EXPECT_EQ(TCorvaniteClipboard::InternalCols(), 1);
  EXPECT_EQ(ClipboardText(), u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10");
}

TEST_F(Clipboard, PastedTextReadsNumbersInTheLocaleAndFormulasByMode) {
  struct TCase {
    bool Comma;
    std::u16string_view Text;
    TCorvanitePasteMode Mode;
    TCellValueKind Kind;
    double Number;
  };
  const TCase cases[] = {
      {true, u"3,5", pmAll, cvkNumber, 3.5},        {true, u"1.5", pmAll, cvkNumber, 1.5},
      {false, u"3,5", pmAll, cvkText, 0},           {false, u" -2.5e1 ", pmAll, cvkNumber, -25},
      {false, u"=SUM(A1:A2)", pmAll, cvkFormula, 0}, {false, u"=SUM(A1:A2)", pmFormulas, cvkFormula, 0},
      {false, u"=SUM(A1:A2)", pmValues, cvkText, 0}, {false, u"1,200", pmAll, cvkText, 0},
  };
  for (const TCase& c : cases) {
    TLocaleSettings locale = TLocaleSettings::EnUS();
    if (c.Comma) {
      locale.DecimalSeparator = u',';
      locale.ThousandSeparator = u'.';
    }
    SetLocaleSettings(locale);
    OtherProgramCopies(c.Text);
    Paste(1, 1, c.Mode);
    const TCell cell = At(1, 1);
    EXPECT_EQ(cell.Value.Kind, c.Kind) << U8(c.Text);
    if (c.Kind == cvkNumber) {
      EXPECT_EQ(cell.Value.Number, c.Number) << U8(c.Text);
    } else if (c.Kind == cvkText) {
      EXPECT_EQ(cell.Value.Text, c.Text);
    } else {
      EXPECT_EQ(cell.Value.Formula, c.Text);
    }
  }
}

TEST_F(Clipboard, ATextPasteKeepsTheTargetsStyleAndOwnFormat) {
  TCell red;
  red.StyleIndex = Book.StyleSheet().AddCellXf(TCellFormat::Default());
  red.FormatOverride.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFF0000));
  red.HasFormatOverride = true;
  red.Value = TCellValue::FromNumber(1);
  Put(2, 2, red);
  OtherProgramCopies(u"abc");
  Paste(2, 2);
  const TCell cell = At(2, 2);
  EXPECT_EQ(cell.Value.Text, u"abc");
  EXPECT_TRUE(cell.HasFormatOverride);
  EXPECT_EQ(cell.FormatOverride.Fill.ForegroundColor.ARGB, 0xFFFF0000u);
  EXPECT_EQ(cell.StyleIndex, red.StyleIndex);
}

TEST_F(Clipboard, PastedFormulasMoveTheirRelativeReferences) {
  PutFormula(2, 1, u"=A1*2", TCellValue::FromNumber(0));
  Copy(TCellRange::Create(2, 1, 2, 1));
  Paste(2, 5);
  EXPECT_EQ(At(2, 5).Value.Formula, u"=A5*2");
  EXPECT_FALSE(At(2, 5).HasCachedValue);  // moved: recomputed by the host
  Paste(4, 3, pmFormulas);
  EXPECT_EQ(At(4, 3).Value.Formula, u"=C3*2");

  PutFormula(2, 2, u"=A1+$A$1", TCellValue::FromNumber(0));
  Copy(TCellRange::Create(2, 2, 2, 2));
  Paste(2, 1);
  EXPECT_EQ(At(2, 1).Value.Formula, u"=#REF!+$A$1");
}

TEST_F(Clipboard, AValuesPasteKeepsEachValuesKind) {
  PutValue(1, 1, TCellValue::FromText(u"007"));
  PutFormula(2, 1, u"=TRUE()", TCellValue::FromBoolean(true));
  PutValue(3, 1, TCellValue::FromNumber(3.25));
  PutValue(4, 1, TCellValue::FromError(ceNA));
  PutFormula(5, 1, u"=A1&\"x\"", TCellValue::FromText(u"007x"));
  PutFormula(6, 1, u"=1/0", TCellValue::FromError(ceDiv0));
  PutValue(7, 1, TCellValue::FromBoolean(false));
  Copy(TCellRange::Create(1, 1, 7, 1));
  Paste(1, 3, pmValues);
  EXPECT_EQ(Book.UndoManager().PeekUndo()->Description(), u"Paste values");

  const TCellValue expected[] = {TCellValue::FromText(u"007"),     TCellValue::FromBoolean(true),
                                 TCellValue::FromNumber(3.25),     TCellValue::FromError(ceNA),
                                 TCellValue::FromText(u"007x"),    TCellValue::FromError(ceDiv0),
                                 TCellValue::FromBoolean(false)};
  for (int32_t c = 0; c < 7; ++c) {
    const TCell cell = At(c + 1, 3);
    SCOPED_TRACE(c + 1);
    EXPECT_EQ(cell.Value.Kind, expected[c].Kind);
    EXPECT_EQ(cell.Value.Text, expected[c].Text);
    EXPECT_EQ(cell.Value.Number, expected[c].Number);
    EXPECT_EQ(cell.Value.BooleanValue, expected[c].BooleanValue);
    EXPECT_EQ(cell.Value.ErrorCode, expected[c].ErrorCode);
    EXPECT_FALSE(cell.HasCachedValue);
  }
}

TEST_F(Clipboard, PivotCellsAndBlockedCellsAreLeftAlone) {
  auto pivot = std::make_unique<TPivotTable>(u"P", 0, TCellAddress{2, 1});
  pivot->LastBody = TCellRange::Create(2, 1, 2, 3);
  Sheet->PivotTables().Add(std::move(pivot));
  PutValue(2, 1, TCellValue::FromText(u"Region"));
  TCorvaniteCellEditBlockedFunc saved = CorvaniteCellEditBlocked();
  CorvaniteCellEditBlocked() = [](TObject*, TObject*, int32_t ACol, int32_t ARow) { return ACol == 3 && ARow == 2; };
  OtherProgramCopies(u"a\tb\tc\r\nd\te\tf");
  Paste(1, 1);
  CorvaniteCellEditBlocked() = saved;
  EXPECT_EQ(At(1, 1).Value.Text, u"a");
  EXPECT_EQ(At(2, 1).Value.Text, u"Region");
  EXPECT_EQ(At(3, 1).Value.Text, u"c");
  EXPECT_EQ(At(1, 2).Value.Text, u"d");
  EXPECT_TRUE(At(2, 2).Value.IsEmpty());
  EXPECT_TRUE(At(3, 2).Value.IsEmpty());
}

TEST_F(Clipboard, FormatsPasteOfPlainTextChangesNothing) {
  OtherProgramCopies(u"abc");
  const size_t steps = Book.UndoManager().UndoCount();
  Paste(1, 1, pmFormats);
  EXPECT_TRUE(At(1, 1).Value.IsEmpty());
  EXPECT_EQ(Book.UndoManager().UndoCount(), steps);
}

// One number per position of the range: what a cell holds and how it is
// formatted (cached results left out: the recalculation may renew them).
std::vector<uint64_t> SheetPrint(const TWorksheet& ASheet, int32_t ACols, int32_t ARows) {
  std::vector<uint64_t> print;
  print.reserve(static_cast<size_t>(ACols) * static_cast<size_t>(ARows));
  std::u16string key;
  for (int32_t r = 1; r <= ARows; ++r)
    for (int32_t c = 1; c <= ACols; ++c) {
      const TCell cell = ASheet.GetCell(TCellAddress{c, r});
      key.assign(1, static_cast<char16_t>(u'0' + cell.Value.Kind));
      key += cell.Value.Text + u'|' + cell.Value.Formula + u'|' + U16(std::to_string(cell.Value.Number)) + u'|' +
             IntToText(cell.StyleIndex) + u'|' + IntToText(cell.HasFormatOverride ? 1 : 0) + u'|' +
             cell.FormatOverride.NumberFormat + u'|' +
             IntToText(static_cast<int32_t>(cell.FormatOverride.Fill.ForegroundColor.ARGB)) + u'|' +
             IntToText(static_cast<int32_t>(cell.RichText.size()));
      print.push_back(std::hash<std::u16string>{}(key));
    }
  return print;
}

TEST_F(Clipboard, ALargeTextPasteUndoesAndRedoesToTheSameSheet) {
  constexpr int32_t kRows = 200000;
  constexpr int32_t kCols = 10;  // 2,000,000 pasted cells
  // What the paste overwrites: values, formulas, own formats, styles, rich text; a note.
  TCell red;
  red.Value = TCellValue::FromNumber(7);
  red.FormatOverride.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFF0000));
  red.FormatOverride.NumberFormat = u"0.00";
  red.HasFormatOverride = true;
  TCell styled;
  styled.StyleIndex = Book.StyleSheet().AddCellXf(TCellFormat::Default());
  styled.Value = TCellValue::FromText(u"bold");
  styled.RichText = {TRichTextRun{}};
  for (int32_t r = 1; r <= kRows + 1; r += 997) {
    Put(1, r, red);
    PutFormula(2, r, u"=A" + IntToText(r) + u"*2", TCellValue::FromNumber(14));
    Put(3 + r % 7, r, styled);
    PutValue(kCols + 1, r, TCellValue::FromText(u"beside"));
  }
  Sheet->Comments().SetComment(4, 500, u"Ann", u"kept");
  std::u16string text;
  text.reserve(static_cast<size_t>(kRows) * kCols * 6);
  for (int32_t r = 1; r <= kRows; ++r) {
    for (int32_t c = 1; c <= kCols; ++c) {
      if (c > 1) text += u'\t';
      text += c % 3 == 0 ? u"=A" + IntToText(r) : c % 3 == 1 ? IntToText(r % 1000) : u"t" + IntToText(c);
    }
    text += r % 2 == 0 ? u"\r\n" : u"\n";
  }
  OtherProgramCopies(text);
  text.clear();
  const std::vector<uint64_t> before = SheetPrint(*Sheet, kCols + 1, kRows + 1);
  const size_t steps = Book.UndoManager().UndoCount();
  Paste(1, 1);
  ASSERT_EQ(Book.UndoManager().UndoCount(), steps + 1);
  EXPECT_EQ(At(1, 998).Value.Number, 998);
  EXPECT_EQ(At(2, 998).Value.Text, u"t2");
  EXPECT_EQ(At(3, kRows).Value.Formula, u"=A" + IntToText(kRows));
  EXPECT_EQ(At(kCols + 1, 998).Value.Text, u"beside");
  const std::vector<uint64_t> pasted = SheetPrint(*Sheet, kCols + 1, kRows + 1);
  EXPECT_NE(pasted, before);
  Book.UndoManager().Undo();
  EXPECT_TRUE(SheetPrint(*Sheet, kCols + 1, kRows + 1) == before);
  EXPECT_EQ(At(2, 998).Value.Formula, u"=A998*2");
  EXPECT_TRUE(At(1, 998).HasFormatOverride);
  Book.UndoManager().Redo();
  EXPECT_TRUE(SheetPrint(*Sheet, kCols + 1, kRows + 1) == pasted);
  Book.UndoManager().Undo();
  EXPECT_TRUE(SheetPrint(*Sheet, kCols + 1, kRows + 1) == before);
  EXPECT_TRUE(Sheet->Comments().HasComment(4, 500));
}

TEST_F(Clipboard, ATextPastePastTheSheetsEdgeIsClippedAndAnEmptyOneDoesNothing) {
  OtherProgramCopies(u"a\tb\tc\nd\te\tf\n");
  Paste(kMaxCols - 1, kMaxRows);
  EXPECT_EQ(At(kMaxCols - 1, kMaxRows).Value.Text, u"a");
  EXPECT_EQ(At(kMaxCols, kMaxRows).Value.Text, u"b");
  Book.UndoManager().Undo();
  EXPECT_TRUE(At(kMaxCols, kMaxRows).Value.IsEmpty());
  const size_t steps = Book.UndoManager().UndoCount();
  for (const std::u16string_view empty : {u"", u"\n", u"\r\n\r\n"}) {
    OtherProgramCopies(empty);
    Paste(1, 1);
    EXPECT_EQ(Book.UndoManager().UndoCount(), steps);
    EXPECT_TRUE(At(1, 1).Value.IsEmpty());
  }
}

TEST_F(Clipboard, ForeignHtmlTablesPasteAsCellsWithTheirStyle) {
  const std::u16string html =
      u"<table><tr><td style=\"font-weight:bold\">Name</td><td>2.5</td></tr><tr><td>=1+1</td><td><b>b</b>x</td></tr>"
      u"</table>";
  CopyTextAndHtmlToClipboard(u"ignored", html);
  Paste(1, 1);
  EXPECT_EQ(At(1, 1).Value.Text, u"Name");
  EXPECT_TRUE(At(1, 1).FormatOverride.Font.Bold);
  EXPECT_EQ(At(2, 1).Value.Number, 2.5);
  EXPECT_EQ(At(1, 2).Value.Formula, u"=1+1");
  EXPECT_EQ(At(2, 2).Value.Text, u"bx");
  ASSERT_EQ(At(2, 2).RichText.size(), 2u);
  EXPECT_TRUE(At(2, 2).RichText[0].Font.Bold);

  // Values: the texts only, numbers read, no formulas, no runs, formats untouched.
  Paste(1, 5, pmValues);
  EXPECT_EQ(At(1, 5).Value.Text, u"Name");
  EXPECT_FALSE(At(1, 5).HasFormatOverride);
  EXPECT_EQ(At(2, 5).Value.Number, 2.5);
  EXPECT_EQ(At(1, 6).Value.Text, u"=1+1");
  EXPECT_TRUE(At(2, 6).RichText.empty());
  // Formats: only the styled cell's format; values untouched.
  PutValue(1, 8, TCellValue::FromNumber(9));
  Paste(1, 8, pmFormats);
  EXPECT_EQ(At(1, 8).Value.Number, 9);
  EXPECT_TRUE(At(1, 8).FormatOverride.Font.Bold);
  EXPECT_TRUE(At(2, 8).Value.IsEmpty());
  EXPECT_EQ(Book.UndoManager().PeekUndo()->Description(), u"Paste formats");
}

TEST_F(Clipboard, ForeignFormulasFetchOnlyUnderTheWebPolicyAndTheWorkbooksPermission) {
  test::TLocalHttpServer server;
  server.Set("/price", "42");
  TWebPolicySettings policy;
  policy.Allowlist = {"web.test"};  // the local server's name; nothing else is reachable
  policy.Resolver = [](const std::string& AHost, std::vector<TIpAddress>& AAddresses) {
    TIpAddress local;
    if (AHost != "web.test" || !TIpAddress::TryParse("127.0.0.1", local)) return false;
    AAddresses.push_back(local);
    return true;
  };
  policy.TimeoutMs = 2000;
  const TWebPolicyScope scope(policy);
  const std::string url = "http://web.test:" + std::to_string(server.Port()) + "/price";
  OtherProgramCopies(u"=WEBSERVICE(\"" + U16(url) + u"\")\t=WEBSERVICE(\"http://10.0.0.1/\")");
  Paste(1, 1);
  ASSERT_EQ(At(1, 1).Value.Kind, cvkFormula);  // still a formula

  TFormulaEvaluator evaluator(&Book);
  Book.SetWebFetchAllowed(false);
  evaluator.RecalculateAll();
  EXPECT_EQ(At(1, 1).CachedValue.Kind, cvkError);
  EXPECT_EQ(server.TotalHits(), 0);
  Book.SetWebFetchAllowed(true);
  evaluator.RecalculateAll();
  EXPECT_EQ(At(1, 1).CachedValue.Text, u"42");
  EXPECT_EQ(At(2, 1).CachedValue.Kind, cvkError);  // outside the policy
  EXPECT_EQ(server.TotalHits(), 1);
}

TEST_F(Clipboard, PicturesAreInsertedOnceAtTheirSizeOrTheDefaultSize) {
  struct TCase {
    uint32_t Width, Height;
    bool Inserted;
    int64_t Cx, Cy;
  };
  const TCase cases[] = {
      {0, 0, true, 1905000, 1428750},  // 200 x 150 px at 96 dpi
      {40, 30, true, 381000, 285750},
      {8192, 1, true, 78028800, 9525},
      {8193, 10, false, 0, 0},
  };
  for (const TCase& c : cases) {
    Sheet->Drawings().Clear();
    OtherProgramCopies(u"", c.Width == 0 ? PngHeaderOnly(0, 0) : SolidPng(static_cast<int>(c.Width), static_cast<int>(c.Height)));
    Paste(2, 3);
    ASSERT_EQ(Sheet->Drawings().Count(), c.Inserted ? 1 : 0) << c.Width;
    if (!c.Inserted) continue;
    const TSheetDrawing& picture = *Sheet->Drawings().GetItem(0);
    EXPECT_EQ(picture.Kind, sdkPicture);
    EXPECT_EQ(picture.Name, u"Picture 1");
    EXPECT_EQ(picture.ContentType(), u"image/png");
    EXPECT_EQ(picture.Anchor.Kind, dakOneCell);
    EXPECT_EQ(picture.Anchor.FromCol, 2);
    EXPECT_EQ(picture.Anchor.FromRow, 3);
    EXPECT_EQ(picture.Anchor.ExtCxEmu, c.Cx);
    EXPECT_EQ(picture.Anchor.ExtCyEmu, c.Cy);
  }
  // Bytes that are no picture are not inserted.
  OtherProgramCopies(u"", {1, 2, 3});
  Sheet->Drawings().Clear();
  EXPECT_FALSE(TryPasteClipboardImage(&Book, Sheet, 1, 1));
}

TEST_F(Clipboard, ACopiedDrawingPastesAsACopyEveryTime) {
  TSheetDrawing chart;
  chart.Kind = sdkChart;
  chart.Name = u"Sales";
  chart.ZOrder = 4;
  chart.Anchor.FromCol = 2;
  chart.Anchor.FromRow = 2;
  chart.Anchor.ToCol = 5;
  chart.Anchor.ToRow = 8;
  TCorvaniteClipboard::CopyDrawing(&chart);
  EXPECT_TRUE(TCorvaniteClipboard::HasDrawingClip());
  EXPECT_EQ(TCorvaniteClipboard::PasteDrawing(&Book, Sheet, 10, 20), 0);
  EXPECT_EQ(TCorvaniteClipboard::PasteDrawing(&Book, Sheet, 0, -3), 1);
  const TSheetDrawing& first = *Sheet->Drawings().GetItem(0);
  const TSheetDrawing& second = *Sheet->Drawings().GetItem(1);
  EXPECT_EQ(first.Name, u"Sales Copy");
  EXPECT_EQ(second.Name, u"Sales Copy");
  EXPECT_EQ(first.ZOrder, 0);
  EXPECT_EQ(second.ZOrder, 1);
  EXPECT_EQ(first.Anchor.ToCol, 13);
  EXPECT_EQ(first.Anchor.ToRow, 26);
  EXPECT_EQ(second.Anchor.FromCol, 1);
  EXPECT_EQ(second.Anchor.FromRow, 1);
  EXPECT_EQ(second.Anchor.ToCol, 4);

  // Copying cells drops the held drawing.
  Copy(TCellRange::Create(1, 1, 1, 1));
  EXPECT_FALSE(TCorvaniteClipboard::HasDrawingClip());
}

// The Qt back-end over the application's clipboard (offscreen: in-process).
class QtClipboard : public ::testing::Test {
 protected:
  std::shared_ptr<IClipboardBackend> Saved = ClipboardBackend();
  void SetUp() override {
    ASSERT_NE(QGuiApplication::instance(), nullptr);
    SetClipboardBackend(std::make_shared<TQtClipboardBackend>());
    TCorvaniteClipboard::ClearInternal();
  }
  void TearDown() override {
    TCorvaniteClipboard::ClearInternal();
    SetClipboardBackend(Saved);
  }
};

TEST_F(QtClipboard, OurCopiesRoundTripAndOtherProgramsDataIsRead) {
  TWorkbook book;
  TWorksheet* sheet = book.ActiveSheet();
  TCell cell;
  cell.Value = TCellValue::FromText(u"a<b");
  sheet->SetCell(TCellAddress{1, 1}, cell);
  TGridSelection selection;
  TCorvaniteClipboard::CopySelection(&book, sheet, &selection, &book.StyleSheet());
  const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(offered, nullptr);
  EXPECT_EQ(offered->text(), QStringLiteral("a<b"));
  EXPECT_TRUE(offered->html().contains(QStringLiteral("a&lt;b</td>")));
  const std::shared_ptr<IClipboardBackend> backend = ClipboardBackend();
  ASSERT_TRUE(backend->Open());
  std::vector<uint8_t> payload;
  EXPECT_TRUE(backend->GetData(kHtmlClipboardFormat, payload));
  backend->Close();
  std::u16string fragment;
  ASSERT_TRUE(TCorvaniteClipboard::TryGetHtmlFragment(fragment));
  const std::string expected = BuildCfHtml(u"<table><tr><td style=\"font-family:Calibri;font-size:11pt;"
                                           u"color:#000000;\">a&lt;b</td></tr></table>");
  EXPECT_EQ(std::string(payload.begin(), payload.end()), expected + '\0');
  EXPECT_TRUE(TCorvaniteClipboard::HasInternalClip());

  // Another program offers HTML without our envelope, then only a picture.
  auto html = new QMimeData;
  html->setHtml(QStringLiteral("<html><body><table><tr><td>7</td><td>seven</td></tr></table></body></html>"));
  html->setText(QStringLiteral("7\tseven"));
  QGuiApplication::clipboard()->setMimeData(html);
  selection.SetActive(3, 3);
  TCorvaniteClipboard::PasteToSelection(&book, sheet, &selection, pmAll);
  EXPECT_EQ(sheet->GetCell(TCellAddress{3, 3}).Value.Number, 7);
  EXPECT_EQ(sheet->GetCell(TCellAddress{4, 3}).Value.Text, u"seven");

  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QGuiApplication::clipboard()->setImage(image);
  selection.SetActive(1, 5);
  TCorvaniteClipboard::PasteToSelection(&book, sheet, &selection, pmAll);
  ASSERT_EQ(sheet->Drawings().Count(), 1);
  const TSheetDrawing& picture = *sheet->Drawings().GetItem(0);
  EXPECT_EQ(picture.Anchor.ExtCxEmu, PixelsToEmu(3, 96));
  const QImage pasted = QImage::fromData(picture.ImageBytes().data(), static_cast<int>(picture.ImageBytes().size()), "PNG");
  EXPECT_EQ(pasted.size(), QSize(3, 2));
}

}  // namespace
}  // namespace corvanite
