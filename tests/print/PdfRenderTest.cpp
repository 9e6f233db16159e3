// Pages drawn on the PDF surface and rendered by poppler: colours at their
// places, text that extracts, pictures as the tools list them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "Corvanite.IO.Pdf.Canvas.h"
#include "Corvanite.IO.Pdf.Fonts.h"
#include "Corvanite.IO.Pdf.Writer.h"
#include "PdfImageSupport.h"
#include "PdfTestSupport.h"

namespace corvanite {
namespace {

// Where a person finds the rendered page afterwards.
std::string SnapshotPath(const std::string& AName, [[maybe_unused]] const test::TPdfTempDir& ATemp) {
#ifdef CORVANITE_SNAPSHOT_DIR
  std::filesystem::create_directories(CORVANITE_SNAPSHOT_DIR);
  return std::string(CORVANITE_SNAPSHOT_DIR) + "/" + AName;
#else
  return ATemp.File(AName);
#endif
}

// The darkest pixel's lightest channel in a rectangle.
int DarkestIn(const test::TRgbaImage& AImage, int ALeft, int ATop, int ARight, int ABottom) {
  int darkest = 255;
  for (int y = ATop; y < ABottom; ++y)
    for (int x = ALeft; x < ARight; ++x) {
      const uint32_t c = AImage.At(x, y);
      darkest = std::min(darkest, static_cast<int>(std::max({c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF})));
    }
  return darkest;
}

TEST(PdfRender, ADrawnPageRendersExtractsAndListsItsPictures) {
  CORVANITE_REQUIRE_TOOL("pdftoppm");
  test::TPdfTempDir dir;
  const std::string pdfPath = dir.File("page.pdf");
  {
    std::ostringstream out;
    TPdfWriter writer(out);
    TPdfFontCache fonts(writer);
    TPdfGridCanvas canvas(writer, fonts, 96, 1056);
    canvas.BeginPage(816, 1056);
    canvas.FillRect(0, 0, 816, 1056, 0x00FFFFFFu);
    canvas.FillRect(100, 100, 200, 150, 0x000000FFu);
    canvas.FillRect(300, 100, 400, 150, 0x00C07020u);
    canvas.FillRectAlpha(500, 100, 600, 150, 0x00000000u, 128);
    for (int i = 0; i <= 4; ++i) canvas.DrawLine(100, 200 + 20.0f * i, 400, 200 + 20.0f * i, 0x00000000u, 1);
    canvas.DrawText(u"Carlito cell text", 100, 300, 300, 320, 0, u"Carlito", 11, false, false, 0, 1, false, 0, false,
                    255);
    canvas.DrawText(u"DejaVu Sans \U0001F600 done", 100, 330, 400, 350, 0x00800000u, u"DejaVu Sans", 11, false, false,
                    0, 1, false, 0, false, 255);
    canvas.DrawText(u"MARKED WORDS", 100, 400, 400, 430, 0, u"DejaVu Sans", 16, true, false, 0, 1, false, 0, false,
                    255);
    const float xs[] = {95, 330};
    const float ys[] = {415, 415};
    canvas.DrawPolyline(xs, ys, 0x0000FFFFu, 24, 255, ibmMultiply);
    canvas.DrawText(u"Upwards", 450, 300, 480, 420, 0, u"Carlito", 11, false, false, 1, 1, false, 90, false, 255);
    const std::vector<uint8_t> png =
        test::MakePng(20, 20, [](int x, int) { return x < 10 ? 0x00000000u : 0xFF00C000u; });
    canvas.DrawBitmap(png, 100, 500, 200, 600, 0, 255);
    canvas.DrawBitmap(test::MakeJpeg(16, 16, 1, {64}), 300, 500, 400, 600, 0, 255);
    canvas.DrawText(u"Page 1 of 1", 0, 1000, 816, 1020, 0, u"Carlito", 9, false, false, 1, 1, false, 0, false, 255);
    canvas.EndPage();
    fonts.FinalizeAll();
    writer.Finish();
    test::WriteFileBytes(pdfPath, out.str());
  }
  EXPECT_EQ(test::QpdfProblems(pdfPath), "");

  const std::string prefix = dir.File("page");
  ASSERT_EQ(test::RunCommand("pdftoppm -r 96 -png '" + pdfPath + "' '" + prefix + "'"), "");
  const std::string pngPath = prefix + "-1.png";
  std::filesystem::copy_file(pngPath, SnapshotPath("pdf-drawn-page.png", dir),
                             std::filesystem::copy_options::overwrite_existing);
  const test::TRgbaImage page = test::ReadPngFile(pngPath);
  ASSERT_EQ(page.Width, 816);
  ASSERT_EQ(page.Height, 1056);
  EXPECT_TRUE(test::NearColor(page.At(150, 125), 0x000000FFu)) << std::hex << page.At(150, 125);
  EXPECT_TRUE(test::NearColor(page.At(350, 125), 0x00C07020u)) << std::hex << page.At(350, 125);
  EXPECT_TRUE(test::NearColor(page.At(550, 125), 0x007F7F7Fu, 3)) << std::hex << page.At(550, 125);
  EXPECT_TRUE(test::NearColor(page.At(250, 50), 0x00FFFFFFu));
  // The highlighter is yellow where it covers paper and the words under it stay dark.
  EXPECT_TRUE(test::NearColor(page.At(320, 410), 0x0000FFFFu, 3)) << std::hex << page.At(320, 410);
  EXPECT_LT(DarkestIn(page, 100, 404, 300, 426), 60);
  // The picture's clear half shows the paper, its opaque half green; the JPEG is grey.
  EXPECT_TRUE(test::NearColor(page.At(120, 550), 0x00FFFFFFu)) << std::hex << page.At(120, 550);
  EXPECT_TRUE(test::NearColor(page.At(180, 550), 0x0000C000u, 3)) << std::hex << page.At(180, 550);
  EXPECT_TRUE(test::NearColor(page.At(350, 550), 0x00404040u, 3)) << std::hex << page.At(350, 550);
  // The turned label stays inside its 30-pixel column.
  EXPECT_LT(DarkestIn(page, 452, 330, 478, 390), 100);
  EXPECT_EQ(DarkestIn(page, 482, 300, 520, 420), 255);

  const std::string text = test::RunCommand("pdftotext -layout '" + pdfPath + "' -");
  for (const char* expected : {"Carlito cell text", "DejaVu Sans \xF0\x9F\x98\x80 done", "MARKED WORDS", "Page 1 of 1"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

  std::string images;
  const std::vector<std::vector<std::string>> listed = test::PdfImagesOfFirstPage(pdfPath, &images);
  ASSERT_EQ(listed.size(), 3u) << images;
  EXPECT_EQ(listed[0][2], "image");
  EXPECT_EQ(listed[1][2], "smask");
  EXPECT_EQ(listed[2][2], "image");
  EXPECT_EQ(listed[2][5], "gray");
  EXPECT_EQ(listed[2][8], "jpeg");
}

}  // namespace
}  // namespace corvanite
