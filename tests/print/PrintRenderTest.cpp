// Page rendering through the recording surface: header and footer codes,
// the paper, the scale decorator's threshold, headings, titles beside every
// band, the content clip and centring, and the decorators themselves.

#include <gtest/gtest.h>

#include <stdexcept>

#include "Corvanite.Base.Clock.h"
#include "Corvanite.Base.Locale.h"
#include "PrintTestSupport.h"
#include "RecordingCanvas.h"

using namespace corvanite;
using namespace corvanite::printtest;
using test::TRecordedCall;
using test::TRecordingCanvas;

namespace {

void FillCell(TWorksheet& ASheet, int32_t ACol, int32_t ARow, uint32_t AARGB) {
  TCell cell;
  cell.FormatOverride = TCellFormat::Default();
  cell.FormatOverride.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(AARGB));
  cell.HasFormatOverride = true;
  ASheet.SetCell(TCellAddress{ACol, ARow}, cell);
}

const TRecordedCall* FindText(const TRecordingCanvas& ACanvas, std::u16string_view AText) {
  for (const TRecordedCall& call : ACanvas.Calls)
    if ((call.Op == "DrawText" || call.Op == "DrawTextBaseline") && call.Text == AText) return &call;
  return nullptr;
}

const TRecordedCall* FindFill(const TRecordingCanvas& ACanvas, uint32_t AColor) {
  for (const TRecordedCall& call : ACanvas.Calls)
    if (call.Op == "FillRect" && call.Args[4] == AColor) return &call;
  return nullptr;
}

TRecordingCanvas Render(const TPrintDocument& ADoc, int32_t APage, float AScale = 1) {
  TRecordingCanvas canvas;
  TPrintEngine::RenderPage(&ADoc, APage, &canvas, 96, AScale);
  return canvas;
}

constexpr uint32_t kRed = 0x0000FF;  // $00BBGGRR of red

}  // namespace

TEST(PrintHeaderFooter, CodesAreReplacedInOneScan) {
  SetLocaleSettings(TLocaleSettings::EnUS());
  SetFixedDateTime(46000.75);  // 9 December 2025, 18:00
  struct TCase {
    std::u16string_view Text, Sheet, Expected;
  };
  const TCase cases[] = {
      {u"Page &P of &N", u"Data", u"Page 2 of 5"},
      {u"&p of &n", u"Data", u"2 of 5"},
      {u"&A", u"Data", u"Data"},
      {u"&F", u"Data", u"q3.xlsx"},
      {u"&Z", u"Data", u"C:\\Books\\"},
      {u"&A", u"Q&F", u"Q&F"},
      {u"&a|&f", u"Q&P", u"Q&P|q3.xlsx"},
      {u"&&P &L&C&R &", u"Data", u"&2 &L&C&R &"},
      {u"&D &T", u"Data", u"12/9/2025 6:00:00 PM"},
      {u"", u"Data", u""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TPrintEngine::SubstituteHeaderFooter(c.Text, 2, 5, c.Sheet, u"q3.xlsx", u"C:\\Books\\"), c.Expected);
  ResetClock();

  struct TPathCase {
    std::u16string_view Path, Name, Folder;
  };
  for (const TPathCase& c : {TPathCase{u"C:\\Books\\q3.xlsx", u"q3.xlsx", u"C:\\Books\\"},
                             TPathCase{u"/home/me/q3.xlsx", u"q3.xlsx", u"/home/me/"},
                             TPathCase{u"q3.xlsx", u"q3.xlsx", u""}, TPathCase{u"", u"", u""}}) {
    EXPECT_EQ(TPrintEngine::ExtractFileName(c.Path), c.Name);
    EXPECT_EQ(TPrintEngine::ExtractFilePath(c.Path), c.Folder);
  }
}

TEST(PrintRenderPage, PaperHeaderAndFooterInTheirBands) {
  TWorkbook book;
  TWorksheet& sheet = *book.GetSheet(0);
  sheet.Name = u"Data";
  UseRange(sheet, 20, 100);
  sheet.PageSetup().Header.Center = u"Page &P of &N";
  sheet.PageSetup().Footer.Left = u"&A";
  sheet.PageSetup().Footer.Right = u"&F";
  const auto doc = TPrintEngine::BuildDocument(&book, {}, {}, 0, 96, u"C:\\Books\\q3.xlsx");
  ASSERT_EQ(doc->Count(), 6);
  const TRecordingCanvas canvas = Render(*doc, 1);
  ASSERT_FALSE(canvas.Calls.empty());
  const TRecordedCall& paper = canvas.Calls[0];
  EXPECT_EQ(paper.Op, "FillRect");
  EXPECT_EQ(paper.Args, (std::vector<double>{0, 0, 816, 1056, 0xFFFFFF}));
  struct TBandText {
    std::u16string_view Text;
    TPrintRect Band;
    int32_t Align;
  };
  const TPrintPageInfo page = doc->GetPage(1);
  for (const TBandText& t : {TBandText{u"Page 2 of 6", page.HeaderRect, 1}, TBandText{u"Data", page.FooterRect, 0},
                             TBandText{u"q3.xlsx", page.FooterRect, 2}}) {
    const TRecordedCall* call = FindText(canvas, t.Text);
    ASSERT_NE(call, nullptr) << std::string(t.Text.begin(), t.Text.end());
    EXPECT_EQ(call->FontName, u"Calibri");
    EXPECT_EQ(call->Args, (std::vector<double>{double(t.Band.Left), double(t.Band.Top), double(t.Band.Right),
                                               double(t.Band.Bottom), 0, 10, 0, 0, double(t.Align), 1, 0, 0, 0,
                                               255}));
  }
  int inHeader = 0;
  for (const TRecordedCall& c : canvas.Of("DrawText"))
    if (c.Args[1] == page.HeaderRect.Top && c.Args[3] == page.HeaderRect.Bottom) ++inHeader;
  EXPECT_EQ(inHeader, 1) << "the empty parts draw nothing";
  EXPECT_EQ(canvas.ClipDepth, 0);
  EXPECT_EQ(canvas.UnpairedPops, 0);

  for (const int32_t bad : {-1, 6}) EXPECT_TRUE(Render(*doc, bad).Calls.empty()) << bad;
  TPrintEngine::RenderPage(nullptr, 0, nullptr, 96, 1);
}

TEST(PrintRenderPage, TheWholePageScalesOnlyBeyondOneThousandth) {
  TWorkbook book;
  const auto doc = Build(book);
  struct TCase {
    float Scale;
    double Width;
  };
  for (const TCase& c : {TCase{1.0005f, 816}, TCase{0, 816}, TCase{-2, 816}, TCase{2, 1632}, TCase{0.5f, 408}}) {
    const TRecordingCanvas canvas = Render(*doc, 0, c.Scale);
    ASSERT_FALSE(canvas.Calls.empty());
    EXPECT_EQ(canvas.Calls[0].Args[2], c.Width) << c.Scale;
  }
}

TEST(PrintRenderPage, CellsStartAtTheContentCornerOrBesideTheHeadingsOrCentred) {
  struct TCase {
    bool Headings, CentreX, CentreY;
    float Left, Top;
  };
  // Three 64-px columns and three 20-px rows in a 682 x 912 content area at (67, 72).
  const TCase cases[] = {
      {false, false, false, 67, 72},
      {true, false, false, 67 + 40, 72 + 22},
      {false, true, false, 67 + 245, 72},        // (682 - 192) / 2
      {false, false, true, 67, 72 + 426},        // (912 - 60) / 2
      {true, true, true, 67 + 40 + 225, 72 + 22 + 415},  // (682 - 232) / 2, (912 - 82) / 2
  };
  for (const TCase& c : cases) {
    TWorkbook book;
    TWorksheet& sheet = *book.GetSheet(0);
    FillCell(sheet, 1, 1, 0xFFFF0000);
    UseRange(sheet, 3, 3);
    sheet.PageSetup().PrintHeadings = c.Headings;
    sheet.PageSetup().CenterHorizontally = c.CentreX;
    sheet.PageSetup().CenterVertically = c.CentreY;
    const TRecordingCanvas canvas = Render(*Build(book), 0);
    const TRecordedCall* fill = FindFill(canvas, kRed);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->Args[0], c.Left) << c.Headings << c.CentreX << c.CentreY;
    EXPECT_EQ(fill->Args[1], c.Top) << c.Headings << c.CentreX << c.CentreY;
    EXPECT_EQ(fill->Args[2], c.Left + 64);
    EXPECT_EQ(FindText(canvas, u"A") != nullptr, c.Headings);
    EXPECT_EQ(FindText(canvas, u"3") != nullptr, c.Headings);
  }
}

TEST(PrintRenderPage, TitlesPrintBesideEachBandAndNoColumnTwice) {
  TWorkbook book;
  TWorksheet& sheet = *book.GetSheet(0);
  for (int32_t c = 1; c <= 26; ++c) Put(sheet, c, 1, std::u16string(1, char16_t(u'A' + c - 1)) + u"1");
  Put(sheet, 1, 50, u"A50");
  Put(sheet, 12, 50, u"L50");
  UseRange(sheet, 26, 100);
  sheet.PageSetup().SetTitleCols(1, 2);
  sheet.PageSetup().SetTitleRows(1, 2);
  const auto doc = Build(book);
  ASSERT_EQ(doc->Count(), 9);
  // Page 5: columns K..R, rows 46..88, beside titles A..B and under rows 1..2.
  const TRecordingCanvas canvas = Render(*doc, 4);
  const auto leftOf = [&](std::u16string_view AText) {
    const TRecordedCall* call = FindText(canvas, AText);
    return call == nullptr ? -1.0 : call->Args[0];
  };
  for (const std::u16string_view gone : {u"C1", u"J1", u"S1"}) EXPECT_LT(leftOf(gone), 0) << "no column between";
  // Text is drawn from the cell's left edge plus its inset; compare the cells' order and spacing.
  const double a1 = leftOf(u"A1"), b1 = leftOf(u"B1"), k1 = leftOf(u"K1"), l1 = leftOf(u"L1"), r1 = leftOf(u"R1");
  ASSERT_GE(a1, 0);
  EXPECT_DOUBLE_EQ(b1 - a1, 64);
  EXPECT_DOUBLE_EQ(k1 - a1, 128) << "the band starts right after the title columns";
  EXPECT_DOUBLE_EQ(l1 - k1, 64);
  EXPECT_DOUBLE_EQ(r1 - k1, 7 * 64);
  const TRecordedCall* l50 = FindText(canvas, u"L50");
  const TRecordedCall* a50 = FindText(canvas, u"A50");
  const TRecordedCall* l1call = FindText(canvas, u"L1");
  ASSERT_TRUE(l50 != nullptr && a50 != nullptr && l1call != nullptr);
  // Row 50 is the fifth of the band, under the two title rows: (2 + 4) x 20 px below row 1.
  EXPECT_DOUBLE_EQ(l50->Args[1] - l1call->Args[1], 120);
  EXPECT_DOUBLE_EQ(a50->Args[0], a1);
  EXPECT_EQ(canvas.ClipDepth, 0);
}

TEST(PrintRenderPage, ContentIsClippedToTheContentRect) {
  TWorkbook book;
  TWorksheet& sheet = *book.GetSheet(0);
  UseRange(sheet, 3, 45);
  AddChart(sheet, 2, 40, 3, 60);  // crosses the page bottom
  const auto doc = Build(book);
  const TRecordingCanvas canvas = Render(*doc, 0);
  const std::vector<TRecordedCall> clips = canvas.Of("PushClip");
  ASSERT_FALSE(clips.empty());
  const TPrintRect content = doc->GetPage(0).ContentRect;
  EXPECT_EQ(clips[0].Args, (std::vector<double>{double(content.Left), double(content.Top), double(content.Right),
                                                 double(content.Bottom)}));
  // The page's band is rows 1..45: the region ends at 72 + 900.
  EXPECT_EQ(clips[1].Args, (std::vector<double>{67, 72, 67 + 192, 72 + 900}));
}

namespace {
class TFailingCanvas : public TRecordingCanvas {
 public:
  void DrawRect(float L, float T, float R, float B, uint32_t C, float W) override {
    TRecordingCanvas::DrawRect(L, T, R, B, C, W);
    throw std::runtime_error("surface failed");
  }
};
}  // namespace

TEST(PrintRenderPage, RenderingLeavesTheWorkbookAsItWasAlsoWhenTheSurfaceRaises) {
  TWorkbook book;
  UseRange(*book.GetSheet(0), 2, 2);
  TWorksheet& second = *book.AddSheet(u"Two");
  UseRange(second, 4, 4);
  second.SetFrozenRows(1);
  second.PageSetup().PrintGridlines = true;
  book.SetActiveSheetIndex(0);
  book.ClearModified();
  TPrintJobSettings job;
  job.What = pwEntireWorkbook;
  const auto doc = Build(book, job);
  ASSERT_EQ(doc->Count(), 2);
  const TRecordingCanvas ok = Render(*doc, 1);
  EXPECT_GT(ok.Count("DrawRect"), 0u);
  TFailingCanvas failing;
  EXPECT_THROW(TPrintEngine::RenderPage(doc.get(), 1, &failing, 96, 1), std::runtime_error);
  EXPECT_EQ(failing.ClipDepth, 0);
  EXPECT_EQ(book.ActiveSheetIndex(), 0);
  EXPECT_EQ(second.FrozenRows(), 1);
  EXPECT_FALSE(book.Modified());
}

TEST(PrintCanvasDecorators, EveryOperationIsForwardedMovedOrScaled) {
  const std::vector<float> xs = {1, 2, 3}, ys = {10, 20};
  const std::vector<uint8_t> png(5, 0);
  const auto paint = [&](IGridCanvas& C) {
    C.FillRect(1, 2, 3, 4, 7);
    C.FillRectAlpha(1, 2, 3, 4, 7, 100);
    C.DrawLine(1, 2, 3, 4, 7, 2);
    C.DrawText(u"t", 1, 2, 3, 4, 7, u"Calibri", 10, true, false, 1, 2, true, 45, false, 200);
    C.DrawTextOutlined(u"o", 1, 2, 3, 4, 7, 8, 2, u"Calibri", 10, false, true, 0, 1, 3, 9);
    C.DrawTextBaseline(u"b", 1, 2, 7, u"Calibri", 10, false, false, 1, 2, 3, 4, true);
    C.DrawRect(1, 2, 3, 4, 7, 2);
    C.DrawBitmap(png, 1, 2, 3, 4, 90, 128);
    C.FillPolygon(xs, ys, 7);
    C.StrokePolygon(xs, ys, 7, 2);
    C.FillRoundRect(1, 2, 3, 4, 5, 7);
    C.StrokeRoundRect(1, 2, 3, 4, 5, 7, 2);
    C.DrawEllipse(1, 2, 3, 4, 7, 2);
    C.FillEllipse(1, 2, 3, 4, 7);
    C.DrawPolyline(xs, ys, 7, 2, 190, ibmMultiply);
    C.PushClip(1, 2, 3, 4);
    C.PopClip();
  };
  const double o = 100, p = 1000, s = 2;  // offset (100, 1000); scale 2
  const std::vector<std::pair<std::string, std::vector<double>>> moved = {
      {"FillRect", {1 + o, 2 + p, 3 + o, 4 + p, 7}},
      {"FillRectAlpha", {1 + o, 2 + p, 3 + o, 4 + p, 7, 100}},
      {"DrawLine", {1 + o, 2 + p, 3 + o, 4 + p, 7, 2}},
      {"DrawText", {1 + o, 2 + p, 3 + o, 4 + p, 7, 10, 1, 0, 1, 2, 1, 45, 0, 200}},
      {"DrawTextOutlined", {1 + o, 2 + p, 3 + o, 4 + p, 7, 8, 2, 10, 0, 1, 0, 1, 3, 9}},
      {"DrawTextBaseline", {1 + o, 2 + p, 7, 10, 0, 0, 1 + o, 2 + p, 3 + o, 4 + p, 1}},
      {"DrawRect", {1 + o, 2 + p, 3 + o, 4 + p, 7, 2}},
      {"DrawBitmap", {5, 1 + o, 2 + p, 3 + o, 4 + p, 90, 128}},
      {"FillPolygon", {1 + o, 2 + o, 10 + p, 20 + p, 7}},
      {"StrokePolygon", {1 + o, 2 + o, 10 + p, 20 + p, 7, 2}},
      {"FillRoundRect", {1 + o, 2 + p, 3 + o, 4 + p, 5, 7}},
      {"StrokeRoundRect", {1 + o, 2 + p, 3 + o, 4 + p, 5, 7, 2}},
      {"DrawEllipse", {1 + o, 2 + p, 3 + o, 4 + p, 7, 2}},
      {"FillEllipse", {1 + o, 2 + p, 3 + o, 4 + p, 7}},
      {"DrawPolyline", {1 + o, 2 + o, 10 + p, 20 + p, 7, 2, 190, 1}},
      {"PushClip", {1 + o, 2 + p, 3 + o, 4 + p}},
      {"PopClip", {}},
  };
  const std::vector<std::pair<std::string, std::vector<double>>> scaled = {
      {"FillRect", {2, 4, 6, 8, 7}},
      {"FillRectAlpha", {2, 4, 6, 8, 7, 100}},
      {"DrawLine", {2, 4, 6, 8, 7, 2 * s}},
      {"DrawText", {2, 4, 6, 8, 7, 10 * s, 1, 0, 1, 2, 1, 45, 0, 200}},
      {"DrawTextOutlined", {2, 4, 6, 8, 7, 8, 2 * s, 10 * s, 0, 1, 0, 1, 3, 9}},
      {"DrawTextBaseline", {2, 4, 7, 10 * s, 0, 0, 2, 4, 6, 8, 1}},
      {"DrawRect", {2, 4, 6, 8, 7, 2 * s}},
      {"DrawBitmap", {5, 2, 4, 6, 8, 90, 128}},
      {"FillPolygon", {2, 4, 20, 40, 7}},
      {"StrokePolygon", {2, 4, 20, 40, 7, 2 * s}},
      {"FillRoundRect", {2, 4, 6, 8, 5 * s, 7}},
      {"StrokeRoundRect", {2, 4, 6, 8, 5 * s, 7, 2 * s}},
      {"DrawEllipse", {2, 4, 6, 8, 7, 2 * s}},
      {"FillEllipse", {2, 4, 6, 8, 7}},
      {"DrawPolyline", {2, 4, 20, 40, 7, 2 * s, 190, 1}},
      {"PushClip", {2, 4, 6, 8}},
      {"PopClip", {}},
  };
  for (const bool scale : {false, true}) {
    auto inner = std::make_shared<TRecordingCanvas>();
    std::unique_ptr<IGridCanvas> decorator;
    if (scale) {
      decorator = std::make_unique<TScaleGridCanvas>(inner, 2.0f);
    } else {
      decorator = std::make_unique<TOffsetGridCanvas>(inner, 100.0f, 1000.0f);
    }
    paint(*decorator);
    const auto& expected = scale ? scaled : moved;
    ASSERT_EQ(inner->Calls.size(), expected.size()) << scale;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(inner->Calls[i].Op, expected[i].first);
      EXPECT_EQ(inner->Calls[i].Args, expected[i].second) << scale << " " << expected[i].first;
    }
    // Measurements are the inner surface's, at the caller's font size.
    TRecordingCanvas plain;
    EXPECT_EQ(decorator->TextWidth(u"width", u"Calibri", 11, false), plain.TextWidth(u"width", u"Calibri", 11, false));
    EXPECT_EQ(decorator->TextHeight(u"Calibri", 11, true), plain.TextHeight(u"Calibri", 11, true));
    EXPECT_EQ(decorator->TextCapHeight(u"Calibri", 11, false), plain.TextCapHeight(u"Calibri", 11, false));
    float a1 = 0, d1 = 0, a2 = 0, d2 = 0;
    decorator->TextMetrics(u"Calibri", 11, false, a1, d1);
    plain.TextMetrics(u"Calibri", 11, false, a2, d2);
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(d1, d2);
  }
}
