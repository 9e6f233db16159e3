// The PDF drawing surface: operators of each drawing call, graphics states,
// clips, text layouts, pictures, and pages that the poppler tools render.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "Corvanite.Grid.TextLines.h"
#include "Corvanite.IO.Pdf.Canvas.h"
#include "Corvanite.IO.Pdf.Fonts.h"
#include "Corvanite.IO.Pdf.Images.h"
#include "Corvanite.IO.Pdf.Writer.h"
#include "PdfImageSupport.h"
#include "PdfTestSupport.h"

namespace corvanite {
namespace {

// A document of letter pages at 96 dpi (816 by 1056 pixels) drawn directly.
class TPdfDocument {
 public:
  TPdfDocument() : Writer(Out), Fonts(Writer), Images(Writer) {}

  TPdfGridCanvas& Page() {
    Canvas = std::make_unique<TPdfGridCanvas>(Writer, Fonts, 96, 1056.0f, &Images);
    Canvas->BeginPage(816, 1056);
    return *Canvas;
  }
  // The content stream of the page just drawn.
  std::string EndPage() {
    std::string content = Writer.PageContent();
    Canvas->EndPage();
    Canvas.reset();
    return content;
  }
  std::string Finish() {
    if (Canvas) EndPage();
    Fonts.FinalizeAll();
    Writer.Finish();
    return Out.str();
  }

  std::ostringstream Out;
  TPdfWriter Writer;
  TPdfFontCache Fonts;
  TPdfImageCache Images;
  std::unique_ptr<TPdfGridCanvas> Canvas;
};

std::string ContentOf(const std::function<void(TPdfGridCanvas&)>& ADraw) {
  TPdfDocument doc;
  ADraw(doc.Page());
  return doc.EndPage();
}

size_t CountOf(const std::string& AText, const std::string& APart) {
  size_t count = 0;
  for (size_t at = AText.find(APart); at != std::string::npos; at = AText.find(APart, at + 1)) ++count;
  return count;
}

TEST(PdfGridCanvas, FillsLinesAndWidthsAsOperators) {
  const struct {
    const char* Name;
    std::function<void(TPdfGridCanvas&)> Draw;
    const char* Content;
  } cases[] = {
      {"fill", [](TPdfGridCanvas& c) { c.FillRect(10, 20, 110, 70, 0x000000FFu); }, "1 0 0 rg\n7.5 739.5 75 37.5 re f\n"},
      {"empty fill", [](TPdfGridCanvas& c) { c.FillRect(10, 20, 10, 70, 0x000000FFu); }, ""},
      {"opaque alpha fill", [](TPdfGridCanvas& c) { c.FillRectAlpha(10, 20, 110, 70, 0x000000FFu, 255); },
       "1 0 0 rg\n7.5 739.5 75 37.5 re f\n"},
      {"invisible fill", [](TPdfGridCanvas& c) { c.FillRectAlpha(10, 20, 110, 70, 0x000000FFu, 0); }, ""},
      {"hairline", [](TPdfGridCanvas& c) { c.DrawLine(0, 0, 96, 0, 0x00808080u, 0); },
       "0.502 G\n0.1 w\n0 792 m 72 792 l S\n"},
      {"frame", [](TPdfGridCanvas& c) { c.DrawRect(0, 1056, 96, 1056, 0, 2); }, "0 G\n1.5 w\n0 0 72 0 re S\n"},
      {"round fill", [](TPdfGridCanvas& c) { c.FillRoundRect(10, 20, 110, 70, 5, 0x000000FFu); },
       "1 0 0 rg\n7.5 739.5 75 37.5 re f\n"},
      {"unequal point lists", [](TPdfGridCanvas& c) {
         const float xs[] = {0, 96, 96, 0};
         const float ys[] = {0, 0, 96};
         c.FillPolygon(xs, ys, 0x0000FF00u);
       }, "0 1 0 rg\n0 792 m\n72 792 l\n72 720 l\nh f\n"},
      {"two-point polygon", [](TPdfGridCanvas& c) {
         const float xs[] = {0, 96};
         const float ys[] = {0, 0};
         c.FillPolygon(xs, ys, 0);
       }, ""},
      {"clip with a two-point pad", [](TPdfGridCanvas& c) {
         c.PushClip(0, 0, 96, 96);
         c.PopClip();
         c.PopClip();  // nothing to pop
       }, "q\n-2 718 76 76 re W n\nQ\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ContentOf(c.Draw), c.Content) << c.Name;
}

TEST(PdfGridCanvas, EllipsesAreFourBezierArcs) {
  const std::string content = ContentOf([](TPdfGridCanvas& c) { c.FillEllipse(0, 0, 96, 48, 0x00FF0000u); });
  EXPECT_EQ(content.rfind("0 0 1 rg\n72 774 m\n", 0), 0u) << content;
  EXPECT_EQ(CountOf(content, " c\n") + CountOf(content, " c f\n"), 4u) << content;
  EXPECT_NE(content.find("36 756 c\n"), std::string::npos) << content;  // through the bottom
  EXPECT_EQ(ContentOf([](TPdfGridCanvas& c) { c.DrawEllipse(0, 0, 0, 48, 0, 1); }), "");
}

TEST(PdfGridCanvas, TranslucencyUsesOneGraphicsStatePerAlphaAndPage) {
  TPdfDocument doc;
  for (int page = 0; page < 2; ++page) {
    TPdfGridCanvas& canvas = doc.Page();
    canvas.FillRectAlpha(10, 20, 110, 70, 0x000000FFu, 128);
    canvas.FillRectAlpha(10, 80, 110, 90, 0x000000FFu, 128);
    const std::string content = doc.EndPage();
    const std::string gs = page == 0 ? "/GS1 gs" : "/GS2 gs";
    EXPECT_EQ(CountOf(content, "q\n" + gs + "\n1 0 0 rg\n"), 2u) << content;
  }
  const std::string pdf = doc.Finish();
  EXPECT_EQ(CountOf(pdf, "<< /Type /ExtGState /ca 0.502 /CA 0.502 >>"), 2u);
  EXPECT_EQ(CountOf(pdf, "/ExtGState << /GS1 "), 2u) << "both pages list both states";
  EXPECT_NE(pdf.find(" /GS2 "), std::string::npos);
}

TEST(PdfGridCanvas, TheHighlighterMultiplies) {
  TPdfDocument doc;
  const float xs[] = {10, 200};
  const float ys[] = {50, 50};
  TPdfGridCanvas& canvas = doc.Page();
  canvas.DrawPolyline(xs, ys, 0x0000FFFFu, 12, 255, ibmMultiply);
  canvas.DrawPolyline(xs, ys, 0x0000FFFFu, 12, 255, ibmNormal);
  const std::string content = doc.EndPage();
  EXPECT_EQ(content.rfind("q\n/GS1 gs\n1 1 0 RG\n9 w\n1 J 1 j\n7.5 754.5 m\n150 754.5 l\nS\nQ\n", 0), 0u) << content;
  EXPECT_EQ(CountOf(content, "q\n"), 1u) << "an opaque normal stroke needs no state";
  EXPECT_NE(doc.Finish().find("<< /Type /ExtGState /ca 1 /CA 1 /BM /Multiply >>"), std::string::npos);
}

TEST(PdfGridCanvas, EndPageClosesOpenClips) {
  const std::string content = ContentOf([](TPdfGridCanvas& c) {
    for (int i = 0; i < 3; ++i) c.PushClip(0, 0, 10, 10);
  });
  TPdfDocument doc;
  TPdfGridCanvas& canvas = doc.Page();
  for (int i = 0; i < 3; ++i) canvas.PushClip(0, 0, 10, 10);
  canvas.EndPage();
  doc.Canvas.reset();
  const std::string pdf = test::PlainPdf(doc.Finish());
  EXPECT_NE(pdf.find("re W n\nQ\nQ\nQ\n\nendstream"), std::string::npos) << pdf.substr(0, 400);
  EXPECT_EQ(CountOf(content, "re W n\n"), 3u);
}

TEST(PdfGridCanvas, SingleLineTextIsPlacedByTheFacesMetrics) {
  TPdfDocument doc;
  TPdfGridCanvas& canvas = doc.Page();
  const float width = canvas.TextWidth(u"Total", u"Carlito", 11, false);
  float ascent = 0;
  float descent = 0;
  canvas.TextMetrics(u"Carlito", 11, false, ascent, descent);
  canvas.DrawText(u"Total", 100, 200, 300, 220, 0, u"Carlito", 11, false, false, 2, 2, false, 0, false, 255);
  const std::string content = doc.EndPage();
  // Right-aligned at 300 and set on the bottom: its top is 220 minus the line height.
  const std::string origin = "\n" + PdfNum((300 - width) * 0.75) + " " +
                             PdfNum((1056 - (220 - (ascent + descent) + ascent)) * 0.75) + " Td\n";
  EXPECT_NE(content.find(origin), std::string::npos) << content;
  EXPECT_NE(content.find("/F1 11 Tf\n"), std::string::npos);
  EXPECT_EQ(CountOf(content, "q\n"), 0u) << "a text inside its rectangle needs no clip";
  // A text wider than its cell is clipped, with the two-point pad.
  const std::string clipped = ContentOf([](TPdfGridCanvas& c) {
    c.DrawText(u"A text far wider than its cell", 0, 0, 40, 20, 0, u"Carlito", 11, false, false, 0, 0, false, 0, false,
               255);
  });
  EXPECT_EQ(clipped.rfind("q\n", 0), 0u) << clipped;
  EXPECT_EQ(CountOf(clipped, "re W n\n"), 1u);
  EXPECT_EQ(clipped.substr(clipped.size() - 5), "ET\nQ\n");
}

TEST(PdfGridCanvas, StateIsWrittenOnlyWhenItChanges) {
  const std::string content = ContentOf([](TPdfGridCanvas& c) {
    c.DrawLine(0, 0, 96, 0, 0x00808080u, 1);
    c.DrawLine(0, 10, 96, 10, 0x00808080u, 1);  // same colour and width: nothing repeated
    c.PushClip(0, 0, 96, 96);
    c.DrawLine(0, 20, 96, 20, 0x000000FFu, 2);
    c.PopClip();                                // back to grey, 0.75 pt
    c.DrawLine(0, 30, 96, 30, 0x00808080u, 1);
    const float xs[] = {0, 50};
    const float ys[] = {40, 40};
    c.DrawPolyline(xs, ys, 0x00808080u, 1, 255, ibmNormal);
    c.DrawLine(0, 50, 96, 50, 0x00808080u, 1);  // round ends back to the defaults
  });
  EXPECT_EQ(content,
            "0.502 G\n0.75 w\n0 792 m 72 792 l S\n0 784.5 m 72 784.5 l S\n"
            "q\n-2 718 76 76 re W n\n1 0 0 RG\n1.5 w\n0 777 m 72 777 l S\nQ\n"
            "0 769.5 m 72 769.5 l S\n1 J 1 j\n0 762 m\n37.5 762 l\nS\n0 J 0 j\n0 754.5 m 72 754.5 l S\n")
      << content;
}

TEST(PdfGridCanvas, OnlyTurnedTextIsKeptBelowTheCellTop) {
  TPdfDocument doc;
  TPdfGridCanvas& canvas = doc.Page();
  float ascent = 0;
  float descent = 0;
  canvas.TextMetrics(u"Carlito", 10, false, ascent, descent);
  const double lh = ascent + descent;
  canvas.DrawText(u"Low", 0, 100, 100, 105, 0, u"Carlito", 10, false, false, 0, 1, false, 0, false, 255);
  canvas.DrawText(u"Low", 0, 100, 100, 105, 0, u"Carlito", 10, false, false, 0, 1, false, 45, false, 255);
  const TRotatedTextBox box =
      RotatedTextBox(canvas.TextWidth(u"Low", u"Carlito", 10, false), static_cast<float>(lh), 45);
  const std::string content = doc.EndPage();
  // Centred in a 5-pixel cell the single line starts above the top; the turned one starts at it.
  const std::string single = "\n0 " + PdfNum((1056 - (100 + (5 - lh) / 2 + ascent)) * 0.75) + " Td\n";
  EXPECT_NE(content.find(single), std::string::npos) << content;
  const std::string turned = " " + PdfNum((1056 - (100 + box.Height / 2.0)) * 0.75) + " cm\n";
  EXPECT_NE(content.find(turned), std::string::npos) << content;
}

TEST(PdfGridCanvas, OutlinedAndBaselineText) {
  TPdfDocument doc;
  TPdfGridCanvas& canvas = doc.Page();
  canvas.DrawTextOutlined(u"Title", 0, 0, 200, 40, 0x000000FFu, 0x00FF0000u, 2, u"Carlito", 20, true, false, 1, 1, 0,
                          0);
  const std::string outlined = doc.Writer.PageContent();
  EXPECT_EQ(CountOf(outlined, " Tj\n"), 17u);
  // Sixteen outline copies in the outline colour, then the text in its fill colour.
  const size_t fill = outlined.find("1 0 0 rg\n");
  ASSERT_NE(fill, std::string::npos);
  EXPECT_EQ(CountOf(outlined.substr(0, fill), " Tj\n"), 16u);
  EXPECT_EQ(CountOf(outlined.substr(fill), " Tj\n"), 1u);
  EXPECT_LT(outlined.find("0 0 1 rg\n"), fill);
  doc.Writer.PageContent().clear();
  canvas.DrawTextBaseline(u"Run", 10, 50, 0, u"Carlito", 11, false, false, 0, 30, 100, 60, false);
  const std::string baseline = doc.EndPage();
  EXPECT_NE(baseline.find("Tf\n7.5 754.5 Td\n"), std::string::npos) << baseline;
  EXPECT_EQ(CountOf(baseline, "re W n\n"), 1u);
  EXPECT_EQ(CountOf(baseline, "Q\n"), 1u);
}

// A face whose file lacks the asked weight or slant (the Devanagari
// fallback has neither) is stroked as well as filled, or slanted by the text
// matrix, and only its piece is; the Latin text before it has real files.
TEST(PdfGridCanvas, FallbackFacesWithoutTheWeightOrSlantAreEmboldenedAndSlanted) {
  const std::u16string text = u"Total \u0928\u092E\u0938";
  const std::string bold = ContentOf([&](TPdfGridCanvas& ACanvas) {
    ACanvas.DrawText(text, 10, 10, 400, 40, 0x00204080u, u"Carlito", 11, true, false, 0, 0, false, 0, false, 255);
  });
  ASSERT_EQ(CountOf(bold, " Tj\n"), 2u) << bold;
  const size_t stroke = bold.find("2 Tr\n");
  ASSERT_NE(stroke, std::string::npos) << bold;
  EXPECT_GT(stroke, bold.find(" Tj\n")) << "the Latin piece is not stroked";
  EXPECT_NE(bold.find("0.502 0.251 0.1255 RG\n"), std::string::npos) << "stroked in the text's colour\n" << bold;
  EXPECT_NE(bold.find("0.3667 w\n"), std::string::npos) << bold;
  EXPECT_GT(bold.find("0 Tr\n"), stroke) << "the mode is reset after the text";
  EXPECT_EQ(bold.find(" Tm\n"), std::string::npos);

  const std::string italic = ContentOf([&](TPdfGridCanvas& ACanvas) {
    ACanvas.DrawText(text, 10, 10, 400, 40, 0, u"Carlito", 11, false, true, 0, 0, false, 0, false, 255);
  });
  EXPECT_EQ(italic.find(" Tr\n"), std::string::npos);
  const size_t slant = italic.find("1 0 0.2 1 ");
  ASSERT_NE(slant, std::string::npos) << italic;
  EXPECT_GT(slant, italic.find(" Tj\n"));
  // The slanted piece starts where the Latin text ends.
  TPdfDocument doc;
  const double latin = doc.Fonts.GetFace(u"Carlito", false, true).TextWidthPx(u"Total ", 11, 96);
  const size_t td = italic.find(" Td\n");
  ASSERT_NE(td, std::string::npos);
  const size_t lineStart = italic.rfind('\n', td) + 1;
  const double x0 = std::stod(italic.substr(lineStart));
  const double x1 = std::stod(italic.substr(slant + 10));
  EXPECT_NEAR(x1 - x0, latin * 0.75, 0.05) << italic;

  // Text whose faces have their own bold and italic files is drawn plainly.
  const std::string plain = ContentOf([&](TPdfGridCanvas& ACanvas) {
    ACanvas.DrawText(u"Total", 10, 10, 400, 40, 0, u"Carlito", 11, true, true, 0, 0, false, 0, false, 255);
  });
  EXPECT_EQ(plain.find(" Tr\n"), std::string::npos);
  EXPECT_EQ(plain.find(" Tm\n"), std::string::npos);
}

TEST(PdfGridCanvas, RotatedTextAlignsItsTurnedBox) {
  TPdfDocument doc;
  TPdfGridCanvas& canvas = doc.Page();
  const std::u16string label = u"A long label that reads upwards";
  const float w = canvas.TextWidth(label, u"Carlito", 11, false);
  const float h = canvas.TextHeight(u"Carlito", 11, false);
  ASSERT_GT(w, 60.0f);
  // A 40-pixel-wide column: turned by 90 degrees the line is h wide and w
  // high, so centred it stays inside the column, and set on the bottom it ends there.
  canvas.DrawText(label, 0, 0, 40, 300, 0, u"Carlito", 11, false, false, 1, 2, false, 90, false, 255);
  const std::string content = doc.EndPage();
  const std::string centre = "1 0 0 1 " + PdfNum(20 * 0.75) + " " + PdfNum((1056 - (300 - w / 2.0)) * 0.75) + " cm\n";
  EXPECT_NE(content.find(centre), std::string::npos) << content;
  EXPECT_NE(content.find("0 1 -1 0 0 0 cm\n"), std::string::npos) << content;
  EXPECT_NE(content.find("Tf\n" + PdfNum(-w / 2.0 * 0.75) + " "), std::string::npos) << content;
  (void)h;
}

TEST(PdfGridCanvas, WrappedTextBreaksWithTheSharedBreaker) {
  TPdfDocument doc;
  TPdfGridCanvas& canvas = doc.Page();
  canvas.DrawText(u"alpha\tbeta gamma", 0, 0, canvas.TextWidth(u"alpha beta", u"Carlito", 11, false) + 1, 200, 0,
                  u"Carlito", 11, false, false, 0, 0, true, 0, false, 255);
  const std::string content = doc.EndPage();
  EXPECT_EQ(CountOf(content, " Tj\n"), 2u) << content;  // "alpha beta" and "gamma"
  std::string alphaBeta;
  ASSERT_TRUE(doc.Fonts.GetFace(u"Carlito", false, false).EncodeText(u"alpha beta", alphaBeta));
  EXPECT_NE(content.find("<" + alphaBeta + "> Tj"), std::string::npos) << "the tab becomes one space";
}

TEST(PdfGridCanvas, PicturesBecomeImageObjectsOncePerExport) {
  TPdfDocument doc;
  const std::vector<uint8_t> opaque = test::MakePng(4, 2, [](int, int) { return 0xFF0000FFu; });
  const std::vector<uint8_t> clear = test::MakePng(4, 2, [](int x, int) { return x < 2 ? 0x000000FFu : 0xFF00FF00u; });
  const std::vector<uint8_t> grey = test::MakeJpeg(8, 8, 1, {128});
  const std::vector<uint8_t> cmyk = test::MakeJpeg(8, 8, 4, {0, 255, 255, 0});
  TPdfGridCanvas& canvas = doc.Page();
  canvas.DrawBitmap(opaque, 0, 0, 40, 20, 0, 255);
  canvas.DrawBitmap(clear, 0, 40, 40, 60, 0, 255);
  canvas.DrawBitmap(grey, 100, 0, 140, 80, 270, 255);
  canvas.DrawBitmap(cmyk, 200, 0, 240, 40, 0, 128);
  canvas.DrawBitmap(opaque, 0, 100, 40, 120, 0, 255);  // the same picture again
  const std::string content = doc.EndPage();
  EXPECT_EQ(CountOf(content, "/Im1 Do"), 2u);
  // 270 degrees: turned clockwise, and the 40 by 80 box is filled by an 80 by 40 picture.
  EXPECT_NE(content.find("1 0 0 1 90 762 cm\n0 1 -1 0 0 0 cm\n60 0 0 30 -30 -15 cm\n/Im3 Do\n"), std::string::npos)
      << content;
  EXPECT_NE(content.find("q\n/GS1 gs\n"), std::string::npos);
  const std::string pdf = doc.Finish();
  EXPECT_EQ(CountOf(pdf, "/Subtype /Image"), 5u);  // four pictures and one alpha mask
  EXPECT_EQ(CountOf(pdf, "/SMask"), 1u);
  EXPECT_NE(pdf.find("/Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode"),
            std::string::npos);
  EXPECT_NE(pdf.find("/ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0] /BitsPerComponent 8 /Filter /DCTDecode"),
            std::string::npos);
  EXPECT_EQ(CountOf(pdf, "/Filter /FlateDecode"), 4u);  // two RGB planes, one mask and the page
}

TEST(PdfGridCanvas, OversizedPicturesAreSkippedFromTheirHeader) {
  // A PNG header of 100,000 by 100,000 pixels with nothing behind it: decoding
  // it would ask for 40 GB.
  std::vector<uint8_t> huge = test::MakePng(1, 1, [](int, int) { return 0xFFFFFFFFu; });
  const auto put32 = [&huge](size_t AAt, uint32_t AValue) {
    for (int i = 0; i < 4; ++i) huge[AAt + i] = static_cast<uint8_t>(AValue >> (24 - 8 * i));
  };
  put32(16, 100000);
  put32(20, 100000);
  TPdfDocument doc;
  const std::string content = ContentOf([&](TPdfGridCanvas& c) { c.DrawBitmap(huge, 0, 0, 10, 10, 0, 255); });
  EXPECT_EQ(content, "");
  int32_t w = 0;
  int32_t h = 0;
  ASSERT_TRUE(TryImageSize(huge, w, h));
  EXPECT_EQ(w, 100000);
  TDecodedImage image;
  EXPECT_FALSE(DecodeImageRGB(huge, image));

  // The export's budget: once 64 Mpx are spent, further pictures are skipped.
  put32(16, 8192);
  put32(20, 8192);
  EXPECT_EQ(doc.Images.ImageFor(huge), "");  // admitted by size, then damaged
  const std::vector<uint8_t> small = test::MakePng(2, 2, [](int, int) { return 0xFF000000u; });
  EXPECT_EQ(doc.Images.ImageFor(small), "");
  EXPECT_EQ(doc.Images.PixelsUsed(), 8192ll * 8192);
}

TEST(JpegHeader, ReadsComponentsAndSurvivesDamage) {
  const std::vector<uint8_t> grey = test::MakeJpeg(33, 17, 1, {10});
  const std::vector<uint8_t> cmyk = test::MakeJpeg(5, 6, 4, {1, 2, 3, 4});
  TJpegInfo info;
  ASSERT_TRUE(TryJpegInfo(grey, info));
  EXPECT_EQ(info.Width, 33);
  EXPECT_EQ(info.Height, 17);
  EXPECT_EQ(info.Components, 1);
  EXPECT_FALSE(info.Adobe);
  ASSERT_TRUE(TryJpegInfo(cmyk, info));
  EXPECT_EQ(info.Components, 4);
  EXPECT_TRUE(info.Adobe);

  // Random damage to the header never reads outside the data.
  std::mt19937 random(20261218);
  const size_t headerLength = std::min<size_t>(grey.size(), 700);
  for (int round = 0; round < 20000; ++round) {
    std::vector<uint8_t> damaged(grey.begin(), grey.begin() + static_cast<std::ptrdiff_t>(headerLength));
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) damaged[2 + random() % (damaged.size() - 2)] = static_cast<uint8_t>(random());
    damaged.resize(3 + random() % (damaged.size() - 3));
    if (TryJpegInfo(damaged, info)) {
      EXPECT_GE(info.Width, 1);
      EXPECT_GE(info.Height, 1);
    }
  }
}

TEST(ImageDecode, DecodesPngGifAndBmp) {
  const std::vector<uint8_t> png = test::MakePng(3, 2, [](int x, int y) { return x == 2 && y == 1 ? 0x80FF0000u : 0xFF00FF00u; });
  TDecodedImage image;
  ASSERT_TRUE(DecodeImageRGB(png, image));
  EXPECT_EQ(image.Width, 3);
  EXPECT_TRUE(image.HasAlpha);
  EXPECT_EQ(image.Alpha[5], 0x80);
  EXPECT_EQ(image.RGB[5 * 3 + 2], 0xFF);
  EXPECT_EQ(image.RGB[1], 0xFF);

  // A 2 by 2 BMP of 24 bits, bottom row first: blue, red over white, black.
  const uint8_t bmp[] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                         40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,
                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         255, 255, 255, 0, 0, 0, 0, 0,    // bottom row: white, black, padding
                         255, 0, 0, 0, 0, 255, 0, 0};     // top row: blue, red, padding
  ASSERT_TRUE(DecodeImageRGB(std::span(bmp, sizeof bmp), image));
  EXPECT_EQ(image.Width, 2);
  EXPECT_FALSE(image.HasAlpha);
  const uint8_t expected[] = {0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 0};
  EXPECT_EQ(image.RGB, std::vector<uint8_t>(expected, expected + 12));
  EXPECT_FALSE(DecodeImageRGB(std::span(bmp, sizeof bmp - 4), image)) << "rows past the end";

  // The smallest GIF: one transparent pixel beside one red one.
  const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,   // screen, 2-colour table
                         255, 0, 0, 0, 0, 0,                                     // red, black
                         0x21, 0xF9, 4, 1, 0, 0, 1, 0,                           // index 1 transparent
                         0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,                        // frame 2 x 1
                         2, 2, 0x44, 0x0A, 0, 0x3B};
  ASSERT_TRUE(DecodeImageRGB(std::span(gif, sizeof gif), image));
  EXPECT_EQ(image.Width, 2);
  EXPECT_TRUE(image.HasAlpha);
  EXPECT_EQ(image.Alpha[0], 255);
  EXPECT_EQ(image.RGB[0], 255);
  EXPECT_EQ(image.Alpha[1], 0);
}

}  // namespace
}  // namespace corvanite
