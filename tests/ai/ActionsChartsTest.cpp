#include "Corvanite.AI.Actions.h"

#include "Corvanite.AI.Types.h"
#include "Corvanite.Base.Base64.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Http.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.WebPolicy.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace corvanite {
namespace {

using test::MessageOf;
using test::TLocalResponse;

// A 1 x 1 PNG.
constexpr char kPngBase64[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
std::string PngBytes() {
  const std::vector<uint8_t> bytes = Base64Decode(kPngBase64);
  return {bytes.begin(), bytes.end()};
}
// The start of a JPEG file (its signature and JFIF header).
const std::string kJpegBytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);

TEST(AIActionsChartWords, ParseNameAndQuote) {
  const struct {
    const char16_t* Text;
    TSheetChartType Type;
    bool Is3D;
  } cases[] = {
      {u"3D-Bar", sctBar, true},         {u"bar_3d", sctBar, true},         {u"Bar Chart 3D", sctBar, true},
      {u"three-dimensional pie", sctPie, true}, {u"Stacked Column", sctColumn, false}, {u"", sctColumn, false},
      {u"keep3d", sctColumn, true},      {u"XY", sctScatter, false},        {u" donut ", sctDoughnut, false},
      {u"Line-Chart", sctLine, false},   {u"threeD area", sctArea, true},   {u"col", sctColumn, false},
  };
  for (const auto& c : cases) {
    bool is3D = !c.Is3D;
    EXPECT_EQ(CorvaniteAIParseChartType(c.Text, is3D), c.Type) << U8(c.Text);
    EXPECT_EQ(is3D, c.Is3D) << U8(c.Text);
  }
  EXPECT_EQ(CorvaniteAIChartTypeName(sctBar, true), u"bar3d");
  EXPECT_EQ(CorvaniteAIChartTypeName(sctOfPie, false), u"column");
  EXPECT_EQ(CorvaniteAIChartTypeName(sctSurface, true), u"column3d");
  EXPECT_EQ(CorvaniteAIQuoteSheetRef(u"Sales Q1", u"A1:A5"), u"'Sales Q1'!A1:A5");
  EXPECT_EQ(CorvaniteAIQuoteSheetRef(u"O'Brien", u"A1:A5"), u"'O''Brien'!A1:A5");
  EXPECT_EQ(CorvaniteAIQuoteSheetRef(u"Data-2024", u"A1:A5"), u"Data-2024!A1:A5");
}

class AIActionsCharts : public ::testing::Test {
 protected:
  TWorkbook Book;
  TWorksheet* Sheet = Book.GetSheet(0);

  void SetUp() override {
    for (int r = 1; r <= 5; ++r) {
      TCell cell;
      cell.Value = TCellValue::FromNumber(r * 10);
      Sheet->SetCell(TCellAddress{2, r}, cell);
    }
  }
  TSheetDrawing* AddDrawing(TSheetDrawingKind AKind, const char16_t* AName, bool AHidden = false) {
    auto drawing = std::make_unique<TSheetDrawing>();
    drawing->Kind = AKind;
    drawing->Name = AName;
    drawing->Title = AName;
    drawing->Hidden = AHidden;
    drawing->Anchor.FromCol = 3;
    drawing->Anchor.FromRow = 4;
    TSheetDrawing* raw = drawing.get();
    Sheet->Drawings().Add(std::move(drawing));
    return raw;
  }
  [[nodiscard]] size_t Steps() const { return Book.UndoManager().UndoCount(); }
};

TEST_F(AIActionsCharts, InsertSpansAtLeastFourByEight) {
  EXPECT_EQ(CorvaniteAIInsertChartOnSheet(&Book, Sheet, u"Sales", sctBar, u"Sheet1!B1:B5", u"", u"D2", 2, 3, true),
            u"Inserted bar3d chart \"Sales\" at D2 covering 4 cols x 8 rows");
  ASSERT_EQ(Sheet->Drawings().Count(), 1);
  const TSheetDrawing& chart = *Sheet->Drawings().GetItem(0);
  EXPECT_TRUE(chart.ChartIs3D);
  EXPECT_EQ(chart.Anchor.ToCol - chart.Anchor.FromCol, 4);
  EXPECT_EQ(chart.Anchor.ToRow - chart.Anchor.FromRow, 8);
  ASSERT_EQ(chart.Series().size(), 1u);
  EXPECT_EQ(chart.Series()[0].Values.size(), 5u);  // read from the range
  // A blank anchor lands right of the used area; an invalid one at F2.
  EXPECT_EQ(CorvaniteAIInsertChartOnSheet(&Book, Sheet, u"", sctLine, u"", u"", u"", 6, 10, false),
            u"Inserted line chart \"Chart\" at D2 covering 6 cols x 10 rows");
  EXPECT_EQ(CorvaniteAIInsertChartOnSheet(&Book, Sheet, u"x", sctPie, u"", u"", u"nope", 0, 0, false),
            u"Inserted pie chart \"x\" at F2 covering 4 cols x 8 rows");
  EXPECT_EQ(Steps(), 3u);
  Book.UndoManager().Undo();
  EXPECT_EQ(Sheet->Drawings().Count(), 2);
}

TEST_F(AIActionsCharts, ChartIndexesCountHiddenChartsAndListsSkipThem) {
  AddDrawing(sdkPicture, u"Pic");
  AddDrawing(sdkChart, u"Hidden", true)->ChartType = sctOfPie;
  TSheetDrawing* visible = AddDrawing(sdkChart, u"Shown");
  visible->ChartType = sctLine;
  TSheetDrawing* shape = AddDrawing(sdkShape, u"Note");
  shape->PresetGeom = u"ellipse";
  shape->Text = u"line one\r\n" + std::u16string(60, u'z');
  EXPECT_EQ(ChartDrawingIndex(Sheet, 0), 1);
  EXPECT_EQ(ChartDrawingIndex(Sheet, 1), 2);
  EXPECT_EQ(ChartDrawingIndex(Sheet, 2), -1);
  EXPECT_EQ(ChartDrawingIndex(nullptr, 0), -1);
  EXPECT_EQ(CorvaniteAIDescribeCharts(Sheet),
            u"2 chart(s) on \"Sheet1\":\r\n"
            u"chart_index=0 drawing_index=1 type=column title=\"Hidden\" name=\"Hidden\" anchor=C4\r\n"
            u"chart_index=1 drawing_index=2 type=line title=\"Shown\" name=\"Shown\" anchor=C4\r\n");
  EXPECT_EQ(CorvaniteAIListDrawings(Sheet),
            u"3 floating object(s) on \"Sheet1\" (1 shape(s), 1 chart(s), 1 picture(s)):\r\n"
            u"drawing_index=0 kind=picture name=\"Pic\" anchor=C4\r\n"
            u"drawing_index=2 kind=chart type=line title=\"Shown\" name=\"Shown\" anchor=C4\r\n"
            u"drawing_index=3 kind=shape geom=ellipse name=\"Note\" anchor=C4 text=\"line one / " +
                std::u16string(46, u'z') + u"...\"\r\n");
  EXPECT_EQ(CorvaniteAIDescribeDrawingsSummary(Sheet),
            u"Floating objects: 3 total (1 shape(s), 1 chart(s), 1 picture(s)). Call list_drawings for details.");
  AddDrawing(sdkUnknown, u"Odd");
  EXPECT_EQ(CorvaniteAIDescribeDrawingsSummary(Sheet),
            u"Floating objects: 4 total (1 shape(s), 1 chart(s), 1 picture(s), 1 other). Call list_drawings for "
            u"details.");
  EXPECT_EQ(CorvaniteAIDescribeCharts(nullptr), u"No active sheet");
  EXPECT_EQ(CorvaniteAIListDrawings(nullptr), u"Error: no sheet");
  EXPECT_EQ(CorvaniteAIDescribeDrawingsSummary(nullptr), u"");
  TWorkbook empty;
  EXPECT_EQ(CorvaniteAIDescribeCharts(empty.GetSheet(0)), u"No charts on the active sheet.");
  EXPECT_EQ(CorvaniteAIListDrawings(empty.GetSheet(0)), u"No floating drawing objects on the active sheet.");
  EXPECT_EQ(CorvaniteAIDescribeDrawingsSummary(empty.GetSheet(0)), u"Floating objects: none.");
}

TEST_F(AIActionsCharts, DeleteOneOrAllChartsStepByStep) {
  AddDrawing(sdkPicture, u"Pic");
  AddDrawing(sdkChart, u"A", true)->ChartType = sctBar;
  AddDrawing(sdkChart, u"B")->ChartType = sctPie;
  EXPECT_EQ(CorvaniteAIDeleteChartAt(&Book, 0, Sheet, 5), u"Error: chart_index 5 not found. Use list_charts.");
  EXPECT_EQ(CorvaniteAIDeleteChartAt(&Book, 0, Sheet, 1), u"Deleted chart_index=1 title=\"B\" type=pie");
  EXPECT_EQ(Sheet->Drawings().Count(), 2);
  Book.UndoManager().Undo();
  EXPECT_EQ(Sheet->Drawings().GetItem(2)->Name, u"B");
  EXPECT_EQ(CorvaniteAIDeleteAllCharts(&Book, 0, Sheet), u"Deleted 2 chart(s) from \"Sheet1\".");
  EXPECT_EQ(Sheet->Drawings().Count(), 1);
  EXPECT_EQ(CorvaniteAIDeleteAllCharts(&Book, 0, Sheet), u"No charts to delete on the active sheet.");
  Book.UndoManager().Undo();  // one step per chart
  EXPECT_EQ(Sheet->Drawings().Count(), 2);
  EXPECT_EQ(MessageOf([&] { (void)CorvaniteAIDeleteChartAt(&Book, 0, nullptr, 0); }),
            u"DeleteChart: missing workbook/sheet");
  EXPECT_EQ(MessageOf([&] { (void)CorvaniteAIDeleteAllCharts(nullptr, 0, Sheet); }),
            u"DeleteAllCharts: missing workbook/sheet");
}

TEST_F(AIActionsCharts, UpdateRecordsLabelsAndOneStepPerCommand) {
  TSheetDrawing* chart = AddDrawing(sdkChart, u"Old");
  chart->ChartType = sctColumn;
  chart->ChartIs3D = true;
  chart->Anchor = TDrawingAnchor{};
  chart->Anchor.FromCol = 2;
  chart->Anchor.FromRow = 3;
  chart->Anchor.ToCol = 7;
  chart->Anchor.ToRow = 9;
  const auto update = [&](std::u16string_view AType, std::u16string_view AAnchor, bool ATitle, bool AType_, bool AValues,
                          bool AAnchor_, bool ASize) {
    return CorvaniteAIUpdateChart(&Book, 0, Sheet, 0, u"New", AType, u"Sheet1!B1:B5", u"", AAnchor, 2, 3, ATitle, AType_,
                                  AValues, false, AAnchor_, ASize);
  };
  Book.ClearModified();
  EXPECT_EQ(update(u"KEEP3D", u"", false, true, false, false, false), u"Updated chart_index=0 (3d=on)");
  EXPECT_EQ(Steps(), 0u);  // already 3-D: no chart command
  EXPECT_TRUE(Book.Modified());
  EXPECT_EQ(update(u"", u"", false, false, false, true, false), u"Updated chart_index=0 (anchor/size)");
  EXPECT_EQ(Steps(), 1u);  // an anchor step that changes nothing
  EXPECT_EQ(chart->Anchor.ToCol, 7);
  EXPECT_EQ(update(u"pie", u"E5", true, true, true, true, false),
            u"Updated chart_index=0 (title,type=pie,series,anchor/size)");
  EXPECT_EQ(Steps(), 4u);
  EXPECT_EQ(chart->Title, u"New");
  EXPECT_EQ(chart->Name, u"Old");
  EXPECT_EQ(chart->ChartType, sctPie);
  EXPECT_FALSE(chart->ChartIs3D);
  ASSERT_EQ(chart->Series().size(), 1u);
  EXPECT_EQ(chart->Series()[0].PlotKind, sctPie);
  EXPECT_EQ(chart->Series()[0].ValuesFormula, u"Sheet1!B1:B5");
  EXPECT_EQ(chart->Anchor.FromCol, 5);
  EXPECT_EQ(chart->Anchor.ToCol, 10);  // the span stays 5 x 6
  EXPECT_EQ(chart->Anchor.ToRow, 11);
  EXPECT_EQ(update(u"", u"zz", false, false, false, true, true), u"Updated chart_index=0 (anchor/size)");
  EXPECT_EQ(chart->Anchor.ToCol, 10);  // an unreadable cell leaves the anchor
  EXPECT_EQ(update(u"", u"", false, false, false, false, true), u"Updated chart_index=0 (anchor/size)");
  EXPECT_EQ(chart->Anchor.ToCol, 9);  // size only: at least 4 x 8 from the start cell
  EXPECT_EQ(chart->Anchor.ToRow, 13);
  EXPECT_EQ(update(u"", u"", false, false, false, false, false), u"No chart changes requested");
  EXPECT_EQ(CorvaniteAIUpdateChart(&Book, 0, Sheet, 3, u"", u"", u"", u"", u"", 0, 0, true, false, false, false, false,
                                   false),
            u"Error: chart_index 3 not found");
  for (int i = 0; i < 6; ++i) Book.UndoManager().Undo();
  EXPECT_EQ(chart->Title, u"Old");
  EXPECT_EQ(chart->ChartType, sctColumn);
  EXPECT_EQ(chart->Anchor.ToCol, 7);
}

class AIActionsPictures : public AIActionsCharts {
 protected:
  test::TLocalHttpServer Server;
  std::filesystem::path Folder =
      std::filesystem::temp_directory_path() / ("corvanite-ai-pictures-" + std::to_string(::getpid()));

  void SetUp() override {
    AIActionsCharts::SetUp();
    std::filesystem::create_directories(Folder);
  }
  void TearDown() override { std::filesystem::remove_all(Folder); }
  std::u16string Write(const std::string& AName, const std::string& ABytes) {
    const std::filesystem::path path = Folder / AName;
    std::ofstream(path, std::ios::binary) << ABytes;
    return Utf8ToUtf16(path.string());
  }
  static TWebPolicySettings Allowing(std::vector<std::string> AHosts) {
    TWebPolicySettings settings;
    settings.Allowlist = std::move(AHosts);
    settings.TimeoutMs = 2000;
    return settings;
  }
  std::u16string FromUrl(const std::string& APath) {
    return CorvaniteAIInsertPictureFromUrl(&Book, Sheet, U16(Server.Url(APath)), u"B2", 0, 0);
  }
};

TEST_F(AIActionsPictures, FromBytesIsOneStepNamedByTheList) {
  const std::string png = PngBytes();
  EXPECT_EQ(CorvaniteAIInsertPictureBytes(&Book, Sheet, {png.begin(), png.end()}, u"", u"", u"", 0, 0),
            u"Inserted picture (Picture 1) at A1");
  EXPECT_EQ(Sheet->Drawings().GetItem(0)->ContentType(), u"image/png");
  EXPECT_EQ(CorvaniteAIInsertPictureBytes(&Book, Sheet, {}, u"", u"C3", u"x", 0, 0),
            u"Error: AddPicture: empty image data");
  EXPECT_EQ(CorvaniteAIInsertPictureBytes(&Book, nullptr, {1}, u"", u"C3", u"x", 0, 0),
            u"Error: AddPicture: missing workbook/sheet");
  EXPECT_EQ(Steps(), 1u);
}

// Files: only a regular picture file, by name and by signature, of at most
// 8 MiB (judged before reading), so the model cannot pull a key file or a
// device into the workbook.
TEST_F(AIActionsPictures, FilesMustBeRegularPictureFiles) {
  const std::u16string png = Write("logo.PNG", PngBytes());
  EXPECT_EQ(CorvaniteAIInsertPicture(&Book, Sheet, png, u"D4", 0, 0), u"Inserted picture (logo.PNG) at D4");
  EXPECT_EQ(CorvaniteAIInsertPicture(&Book, Sheet, Write("photo.jpeg", kJpegBytes), u"", 0, 0),
            u"Inserted picture (photo.jpeg) at A1");
  EXPECT_EQ(Sheet->Drawings().GetItem(1)->ContentType(), u"image/jpeg");
  ASSERT_EQ(Steps(), 2u);

  const std::u16string text = Write("x.png", "just some text, not a picture");
  const std::u16string key = Write("id_rsa", "-----BEGIN PRIVATE KEY-----");
  const std::u16string disguised = Write("photo.gif", PngBytes());  // a PNG named as a GIF
  const std::filesystem::path fifo = Folder / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path big = Folder / "big.png";
  {
    std::ofstream out(big, std::ios::binary);
    out << PngBytes();
  }
  std::filesystem::resize_file(big, 9 * 1024 * 1024);
  const struct {
    std::u16string Path;
    std::u16string Result;
  } refusals[] = {
      {text, u"Error: not an image file: " + text},
      {key, u"Error: not an image file: " + key},
      {disguised, u"Error: not an image file: " + disguised},
      {U16(fifo.string()), u"Error: not an image file: " + U16(fifo.string())},
      {U16(Folder.string()), u"Error: not an image file: " + U16(Folder.string())},
      {u"/dev/zero", u"Error: not an image file: /dev/zero"},
      {U16(big.string()), u"Error: image too large (max 8 MB)"},
      {U16((Folder / "missing.png").string()), u"Error: file not found: " + U16((Folder / "missing.png").string())},
  };
  for (const auto& r : refusals) EXPECT_EQ(U8(CorvaniteAIInsertPicture(&Book, Sheet, r.Path, u"", 0, 0)), U8(r.Result));
  EXPECT_EQ(Steps(), 2u);
  EXPECT_EQ(CorvaniteAIInsertPicture(&Book, nullptr, png, u"", 0, 0), u"Error: no active sheet");
}

TEST_F(AIActionsPictures, UrlsGoThroughThePolicyAndMustBeImages) {
  const std::string port = std::to_string(Server.Port());
  Server.Set("/logo.png", PngBytes(), {"Content-Type: image/png"});
  Server.Set("/photo", kJpegBytes, {"Content-Type: application/octet-stream"});
  Server.Set("/empty", "", {"Content-Type: image/png"});
  Server.Set("/page.png", "<html><body>hello</body></html>", {"Content-Type: text/html"});
  Server.Set("/big.png", PngBytes() + std::string(9 * 1024 * 1024, 'x'), {"Content-Type: image/png"});
  TLocalResponse missing;
  missing.Status = 404;
  Server.Set("/missing.png", missing);
  TLocalResponse toPrivate;
  toPrivate.Status = 302;
  toPrivate.Headers = {"Location: http://10.0.0.1/secret.png"};
  Server.Set("/to-private", toPrivate);
  TLocalResponse toLocal;
  toLocal.Status = 302;
  toLocal.Headers = {"Location: /logo.png"};
  Server.Set("/moved", toLocal);

  {
    // Without an allowlist entry the local server is a non-public address: refused before any request.
    const TWebPolicyScope strict(Allowing({}));
    EXPECT_EQ(FromUrl("/logo.png"), u"Error: url not allowed: " + U16(Server.Url("/logo.png")));
    EXPECT_EQ(Server.TotalHits(), 0);
  }
  const TWebPolicyScope allow(Allowing({"127.0.0.1"}));
  EXPECT_EQ(FromUrl("/logo.png"), u"Inserted picture (" + U16(Server.Url("/logo.png")) + u") at B2");
  ASSERT_EQ(Steps(), 1u);
  EXPECT_EQ(Sheet->Drawings().GetItem(0)->ContentType(), u"image/png");
  EXPECT_EQ(FromUrl("/photo"), u"Inserted picture (" + U16(Server.Url("/photo")) + u") at B2");
  EXPECT_EQ(Sheet->Drawings().GetItem(1)->ContentType(), u"image/jpeg");  // by signature
  EXPECT_EQ(FromUrl("/moved"), u"Inserted picture (" + U16(Server.Url("/moved")) + u") at B2");
  EXPECT_EQ(Steps(), 3u);

  EXPECT_EQ(FromUrl("/missing.png"), u"Error: HTTP 404 fetching image");
  EXPECT_EQ(FromUrl("/empty"), u"Error: AddPicture: empty image data");
  EXPECT_EQ(FromUrl("/page.png"), u"Error: not an image");
  EXPECT_EQ(FromUrl("/big.png"), u"Error: image too large (max 8 MB)");
  EXPECT_EQ(FromUrl("/to-private"), u"Error: url not allowed: " + U16(Server.Url("/to-private")));
  for (const char16_t* url : {u"file:///etc/passwd", u"ftp://127.0.0.1/x.png", u"gopher://127.0.0.1/"})
    EXPECT_EQ(CorvaniteAIInsertPictureFromUrl(&Book, Sheet, url, u"", 0, 0), u"Error: url not allowed: " + std::u16string(url));
  EXPECT_EQ(CorvaniteAIInsertPictureFromUrl(&Book, Sheet, u"  ", u"", 0, 0), u"Error: url required");
  EXPECT_EQ(Steps(), 3u);
}

TEST_F(AIActionsPictures, BoundedStalledServerFailsWithinThePolicyTimeOut) {
  TLocalResponse stall;
  stall.Stall = true;
  Server.Set("/stall.png", stall);
  TWebPolicySettings settings = Allowing({"127.0.0.1"});
  settings.TimeoutMs = 300;
  const TWebPolicyScope quick(settings);
  EXPECT_EQ(MessageOf([&] { (void)FromUrl("/stall.png"); }), u"HTTP request failed: no response within the time-out");
  EXPECT_EQ(Sheet->Drawings().Count(), 0);
}

TEST_F(AIActionsPictures, Base64AndDataUrls) {
  const std::vector<uint8_t> jpeg(kJpegBytes.begin(), kJpegBytes.end());
  const std::u16string jpegBase64 = U16(Base64Encode(jpeg));
  EXPECT_EQ(CorvaniteAIInsertPictureFromBase64(&Book, Sheet, U16(kPngBase64), u"C3", 0, 0),
            u"Inserted picture (base64) at C3");
  EXPECT_EQ(Sheet->Drawings().GetItem(0)->ContentType(), u"image/png");
  EXPECT_EQ(CorvaniteAIInsertPictureFromBase64(&Book, Sheet, u" DATA:image/jpeg;base64," + jpegBase64, u"", 0, 0),
            u"Inserted picture (base64) at A1");
  EXPECT_EQ(Sheet->Drawings().GetItem(1)->ContentType(), u"image/jpeg");
  ASSERT_EQ(Steps(), 2u);

  const std::u16string html = U16(Base64Encode(reinterpret_cast<const uint8_t*>("<b>hi</b>"), 9));
  EXPECT_EQ(CorvaniteAIInsertPictureFromBase64(&Book, Sheet, u"data:text/html;base64," + html, u"", 0, 0),
            u"Error: not an image");
  EXPECT_EQ(CorvaniteAIInsertPictureFromBase64(&Book, Sheet, u"data:image/png;base64," + html, u"", 0, 0),
            u"Error: not an image");
  EXPECT_EQ(CorvaniteAIInsertPictureFromBase64(&Book, Sheet, u"not*base64", u"", 0, 0),
            u"Error: invalid base64: invalid character");
  // More than 8 MiB once decoded: refused from the text's length.
  const std::u16string huge = U16(kPngBase64).substr(0, 20) + std::u16string(11200000, u'A');
  EXPECT_EQ(CorvaniteAIInsertPictureFromBase64(&Book, Sheet, huge, u"", 0, 0), u"Error: image too large (max 8 MB)");
  EXPECT_EQ(CorvaniteAIInsertPictureFromBase64(&Book, Sheet, u"", u"", 0, 0), u"Error: AddPicture: empty image data");
  EXPECT_EQ(Steps(), 2u);
}

}  // namespace
}  // namespace corvanite
