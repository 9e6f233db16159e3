// PDF fonts: faces from the font service's TrueType files, glyph encoding
// from its glyph runs, measurement at the exact size, and embedded subsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Corvanite.IO.Pdf.Fonts.h"
#include "Corvanite.IO.Pdf.h"
#include "Corvanite.IO.Pdf.Writer.h"
#include "Corvanite.Print.Engine.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "PdfTestSupport.h"
#include "TestSupport.h"

namespace corvanite {
namespace {

// A one-page document that shows each text with its face at a baseline.
struct TShownText {
  std::u16string Family;
  bool Bold = false;
  std::u16string Text;
};

std::string WriteTexts(const std::vector<TShownText>& ATexts, const std::u16string& AMeasuredOnly = {}) {
  std::ostringstream out;
  TPdfWriter writer(out);
  TPdfFontCache fonts(writer);
  writer.BeginPage(612, 792);
  double y = 700;
  for (const TShownText& shown : ATexts) {
    TPdfFontFace& face = fonts.GetFace(shown.Family, shown.Bold, false);
    std::string hex;
    EXPECT_TRUE(face.EncodeText(shown.Text, hex));
    writer.AppendContent("BT\n/" + face.ResourceName() + " 14 Tf\n1 0 0 1 72 " + PdfNum(y) + " Tm\n<" + hex +
                         "> Tj\nET\n");
    y -= 24;
  }
  if (!AMeasuredOnly.empty()) (void)fonts.GetFace(AMeasuredOnly, false, false).TextWidthPx(u"x", 11, 96);
  writer.EndPage();
  fonts.FinalizeAll();
  writer.Finish();
  return out.str();
}

TEST(PdfFontFace, EncodesGlyphRunsAndLeavesOutMissingGlyphs) {
  std::ostringstream out;
  TPdfWriter writer(out);
  TPdfFontCache fonts(writer);
  TPdfFontFace& carlito = fonts.GetFace(u"Carlito", false, false);
  std::string hex;
  ASSERT_TRUE(carlito.EncodeText(u"ab", hex));
  EXPECT_EQ(hex.size(), 8u);
  std::string withMissing;
  ASSERT_TRUE(carlito.EncodeText(u"a\u4E2Db", withMissing));  // Carlito has no CJK ideographs
  EXPECT_EQ(withMissing, hex);
  std::string invisible = "unchanged";
  ASSERT_TRUE(carlito.EncodeText(u"\u200B\u00AD\uFEFF", invisible));
  EXPECT_EQ(invisible, "");
  EXPECT_EQ(carlito.TextWidthPx(u"\u200B\u00AD", 11, 96), 0);
  std::string soft;
  ASSERT_TRUE(carlito.EncodeText(u"a\u00ADb", soft));
  EXPECT_EQ(soft, hex);

  // A character outside the Basic Multilingual Plane is one glyph.
  TPdfFontFace& dejavu = fonts.GetFace(u"DejaVu Sans", false, false);
  std::string emoji;
  ASSERT_TRUE(dejavu.EncodeText(u"\U0001F600", emoji));
  EXPECT_EQ(emoji.size(), 4u);
  EXPECT_NE(emoji, "0000");
}

TEST(PdfFontCache, NamesMatchWithoutRegardToCaseAndAnEmptyNameIsCalibri) {
  std::ostringstream out;
  TPdfWriter writer(out);
  TPdfFontCache fonts(writer);
  TPdfFontFace& a = fonts.GetFace(u"dejavu sans", false, false);
  EXPECT_EQ(&fonts.GetFace(u"DejaVu Sans", false, false), &a);
  EXPECT_NE(&fonts.GetFace(u"DejaVu Sans", true, false), &a);
  EXPECT_EQ(&fonts.GetFace(u"", false, false), &fonts.GetFace(u"CALIBRI", false, false));
  EXPECT_EQ(a.ResourceName(), "F1");
  EXPECT_EQ(TPdfFontCache::FaceKey(u"Times New Roman", true, false), u"times new roman|True|False");
}

TEST(PdfFontFace, MeasuresAtTheExactSize) {
  std::ostringstream out;
  TPdfWriter writer(out);
  TPdfFontCache fonts(writer);
  TPdfFontFace& calibri = fonts.GetFace(u"Calibri", false, false);  // served by the metric-compatible Carlito
  // Calibri's figures advance 1038 of 2048 units: at 11 pt and 96 dpi (an em
  // of 14 2/3 px) ten of them span 74.34 px, not the 70 of whole-pixel digits.
  EXPECT_NEAR(calibri.TextWidthPx(u"0123456789", 11, 96), 10 * 1038.0 / 2048 * 11 * 96 / 72, 1e-9);
  // 11 pt at 85 % is 9.35 pt: widths scale exactly, so right-aligned and
  // wrapped text stays where it was laid out.
  const std::u16string text = u"Quarterly revenue";
  EXPECT_NEAR(calibri.TextWidthPx(text, 9.35, 96), calibri.TextWidthPx(text, 11, 96) * 0.85, 1e-9);
  EXPECT_NEAR(calibri.TextWidthPx(text, 10.5, 96) * 2, calibri.TextWidthPx(text, 21, 96), 1e-9);
  // Calibri's win ascent and descent are 1950 and 550 of 2048 units.
  EXPECT_NEAR(calibri.AscentPx(11, 96), 1950.0 / 2048 * 11 * 96 / 72, 1e-9);
  EXPECT_NEAR(calibri.TextHeightPx(11, 96), 2500.0 / 2048 * 11 * 96 / 72, 1e-9);
}

TEST(PdfFontFace, EmbedsSubsetsThatToolsReadAndExtract) {
  CORVANITE_REQUIRE_TOOL("pdffonts");
  test::TPdfTempDir dir;
  const std::string path = dir.File("fonts.pdf");
  const std::string pdf = WriteTexts({{u"Carlito", false, u"Revenue 2026"},
                                      {u"DejaVu Sans", false, u"Grüße \U0001F600 fin"},
                                      {u"DejaVu Sans", true, u"Bold total"}});
  test::WriteFileBytes(path, pdf);
  EXPECT_EQ(test::QpdfProblems(path), "");

  // name, type, encoding, emb, sub, uni for each face.
  const std::string list = test::RunCommand("pdffonts '" + path + "'");
  int faces = 0;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("CID TrueType") == std::string::npos) continue;
    ++faces;
    EXPECT_EQ(line[6], '+') << line;  // six-letter subset tag
    EXPECT_NE(line.find("Identity-H"), std::string::npos) << line;
    EXPECT_NE(line.find("yes yes yes"), std::string::npos) << line;
  }
  EXPECT_EQ(faces, 3) << list;
  EXPECT_NE(list.find("+Carlito "), std::string::npos) << list;
  EXPECT_NE(list.find("+DejaVuSansBold "), std::string::npos) << list;

  const std::string text = test::RunCommand("pdftotext -layout '" + path + "' -");
  EXPECT_NE(text.find("Revenue 2026"), std::string::npos) << text;
  EXPECT_NE(text.find("Grüße \xF0\x9F\x98\x80 fin"), std::string::npos) << text;
  EXPECT_NE(text.find("Bold total"), std::string::npos) << text;
  // Subsets are small: the three faces together are far below one whole file.
  EXPECT_LT(pdf.size(), 60000u);
}

TEST(PdfFontFace, AMeasuredOnlyFaceIsStillEmbedded) {
  CORVANITE_REQUIRE_TOOL("qpdf");
  const std::string pdf = WriteTexts({}, u"Carlito");
  // Objects 3 to 7: Type0, CIDFont, descriptor, font file, ToUnicode.
  const std::string cid = test::ObjectText(pdf, 4);
  EXPECT_NE(cid.find("/W [0 [500]]"), std::string::npos) << cid;
  EXPECT_NE(cid.find("/CIDToGIDMap /Identity"), std::string::npos) << cid;
  const std::string cmap = test::ObjectText(pdf, 7);
  EXPECT_NE(cmap.find("endcodespacerange\nendcmap"), std::string::npos) << cmap;
  EXPECT_NE(test::ObjectText(pdf, 3).find("/Subtype /Type0"), std::string::npos);
  EXPECT_NE(test::ObjectText(pdf, 6).find("/Filter /FlateDecode"), std::string::npos);
  test::TPdfTempDir dir;
  test::WriteFileBytes(dir.File("m.pdf"), pdf);
  EXPECT_EQ(test::QpdfProblems(dir.File("m.pdf")), "");
}

TEST(PdfFontFace, OnlyItalicFacesAreFlaggedItalic) {
  std::ostringstream out;
  TPdfWriter writer(out);
  TPdfFontCache fonts(writer);
  writer.BeginPage(10, 10);
  (void)fonts.GetFace(u"DejaVu Sans", false, false);  // objects 3 to 7
  (void)fonts.GetFace(u"DejaVu Sans", true, false);   // 8 to 12
  (void)fonts.GetFace(u"DejaVu Sans", false, true);   // 13 to 17
  writer.EndPage();
  fonts.FinalizeAll();
  writer.Finish();
  const std::string pdf = out.str();
  EXPECT_NE(test::ObjectText(pdf, 5).find("/Flags 32 "), std::string::npos);
  EXPECT_NE(test::ObjectText(pdf, 10).find("/Flags 32 "), std::string::npos) << "bold changes nothing";
  EXPECT_NE(test::ObjectText(pdf, 15).find("/Flags 96 "), std::string::npos);
  EXPECT_NE(test::ObjectText(pdf, 15).find("+DejaVuSansItalic "), std::string::npos);
}

TEST(PdfFontFace, ToUnicodeGivesTheTextOfEachGlyph) {
  const std::string pdf = WriteTexts({{u"DejaVu Sans", false, u"A\U0001F600"}});
  const std::string cmap = test::ObjectText(pdf, 7);
  EXPECT_NE(cmap.find("2 beginbfchar\n"), std::string::npos) << cmap;
  EXPECT_NE(cmap.find("> <0041>\n"), std::string::npos) << cmap;
  EXPECT_NE(cmap.find("> <D83DDE00>\n"), std::string::npos) << cmap;
}

}  // namespace
}  // namespace corvanite

namespace corvanite {
namespace {

uint32_t Be32At(const std::vector<uint8_t>& AData, size_t AAt) {
  return (uint32_t{AData[AAt]} << 24) | (uint32_t{AData[AAt + 1]} << 16) | (uint32_t{AData[AAt + 2]} << 8) |
         AData[AAt + 3];
}
void PutBe32(std::vector<uint8_t>& AData, size_t AAt, uint32_t AValue) {
  for (int i = 0; i < 4; ++i) AData[AAt + i] = static_cast<uint8_t>(AValue >> (24 - 8 * i));
}

// A font collection of the given font files, each face's tables copied behind the directories.
std::vector<uint8_t> MakeCollection(const std::vector<std::vector<uint8_t>>& AFonts) {
  std::vector<uint8_t> out = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, static_cast<uint8_t>(AFonts.size())};
  out.resize(12 + 4 * AFonts.size());
  std::vector<size_t> directories;
  for (size_t f = 0; f < AFonts.size(); ++f) {
    PutBe32(out, 12 + 4 * f, static_cast<uint32_t>(out.size()));
    directories.push_back(out.size());
    const size_t tables = (size_t{AFonts[f][4]} << 8) | AFonts[f][5];
    out.insert(out.end(), AFonts[f].begin(), AFonts[f].begin() + static_cast<std::ptrdiff_t>(12 + 16 * tables));
  }
  for (size_t f = 0; f < AFonts.size(); ++f) {
    const std::vector<uint8_t>& font = AFonts[f];
    const size_t tables = (size_t{font[4]} << 8) | font[5];
    for (size_t t = 0; t < tables; ++t) {
      const size_t record = 12 + 16 * t;
      const uint32_t offset = Be32At(font, record + 8);
      const uint32_t length = Be32At(font, record + 12);
      PutBe32(out, directories[f] + record + 8, static_cast<uint32_t>(out.size()));
      out.insert(out.end(), font.begin() + offset, font.begin() + offset + length);
      while (out.size() % 4 != 0) out.push_back(0);
    }
  }
  return out;
}

// The name as ASCII or as UTF-16 (big-endian), as name tables hold it.
bool Contains(const std::vector<uint8_t>& AData, std::string_view AText) {
  std::string wide;
  for (const char c : AText) wide += std::string{'\0', c};
  return std::search(AData.begin(), AData.end(), AText.begin(), AText.end()) != AData.end() ||
         std::search(AData.begin(), AData.end(), wide.begin(), wide.end()) != AData.end();
}

TEST(PdfFontSubset, AFaceOfACollectionBecomesAFontOfItsOwn) {
  TFontFileRef carlito;
  TFontFileRef dejavu;
  ASSERT_TRUE(TFontService::Shared().MatchTrueTypeFamily(u"Carlito", false, false, carlito));
  ASSERT_TRUE(TFontService::Shared().MatchTrueTypeFamily(u"DejaVu Sans", false, false, dejavu));
  const auto read = [](const std::string& APath) {
    const std::string bytes = test::ReadFileBytes(APath);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  };
  const std::vector<uint8_t> collection = MakeCollection({read(carlito.FilePath), read(dejavu.FilePath)});
  TGlyphRunPx run;
  ASSERT_TRUE(TFontService::Shared().GlyphRunPx(dejavu, 2048, u"A", run));
  const std::vector<uint8_t> subset = SubsetTrueTypeFace(collection, 1, run.Glyphs);
  ASSERT_GE(subset.size(), 12u);
  EXPECT_EQ(Be32At(subset, 0), 0x00010000u) << "a TrueType font, not a collection";
  EXPECT_TRUE(Contains(subset, "DejaVu"));
  EXPECT_FALSE(Contains(subset, "Carlito"));
  EXPECT_LT(subset.size(), collection.size() / 20);
}

}  // namespace
}  // namespace corvanite

namespace corvanite {
namespace {

TEST(PdfFontFace, ARightToLeftParagraphIsShapedInItsOwnOrder) {
  std::ostringstream out;
  TPdfWriter writer(out);
  TPdfFontCache fonts(writer);
  TPdfFontFace& dejavu = fonts.GetFace(u"DejaVu Sans", false, false);
  std::vector<TPdfTextPiece> pieces;
  size_t count = 0;
  ASSERT_TRUE(dejavu.EncodePieces(u"ab \u05D0\u05D1", pieces, count, false));
  ASSERT_EQ(count, 1u);
  const std::string ltr = pieces[0].Hex;
  ASSERT_TRUE(dejavu.EncodePieces(u"ab \u05D0\u05D1", pieces, count, true));
  ASSERT_EQ(count, 1u);
  const std::string rtl = pieces[0].Hex;
  ASSERT_EQ(ltr.size(), 20u);
  // Left to right "a b space bet alef"; right to left "bet alef space a b".
  EXPECT_EQ(ltr.substr(0, 8), rtl.substr(12, 8));
  EXPECT_EQ(ltr.substr(12, 8), rtl.substr(0, 8));
}

// A mark the font moves off the pen is a piece of its own, placed where the
// run puts it; the glyph after it is placed anew at the pen.
TEST(PdfFontFace, MovedMarksArePlacedWhereTheRunPutsThem) {
  std::ostringstream out;
  TPdfWriter writer(out);
  TPdfFontCache fonts(writer);
  TPdfFontFace& dejavu = fonts.GetFace(u"DejaVu Sans", false, false);
  TGlyphRunPx run;
  ASSERT_TRUE(TFontService::Shared().GlyphRunPx(dejavu.File(), 2048, u"X\u0301o", run));
  ASSERT_EQ(run.Glyphs.size(), 3u);
  ASSERT_LT(run.OffsetXOf(1), 0);
  std::vector<TPdfTextPiece> pieces;
  size_t count = 0;
  ASSERT_TRUE(dejavu.EncodePieces(u"X\u0301o", pieces, count));
  ASSERT_EQ(count, 3u);
  EXPECT_FALSE(pieces[0].Offset);
  EXPECT_TRUE(pieces[1].Offset);
  EXPECT_DOUBLE_EQ(pieces[1].X, (run.Advances[0] + run.OffsetXOf(1)) / 2048.0);
  EXPECT_DOUBLE_EQ(pieces[1].Y, run.OffsetYOf(1) / 2048.0);
  EXPECT_FALSE(pieces[2].Offset);
  EXPECT_DOUBLE_EQ(pieces[2].X, (run.Advances[0] + run.Advances[1]) / 2048.0);
}

TEST(PdfFontFace, ClustersTheCellFontLacksAreEmbeddedFromFallbackSubsets) {
  CORVANITE_REQUIRE_TOOL("pdffonts");
  CORVANITE_REQUIRE_TOOL("pdftotext");
  TWorkbook book;
  TWorksheet& sheet = *book.GetSheet(0);
  const std::u16string mixed = u"\u578B\u756A \u0645\u0631\u062D\u0628\u0627 \u05E9\u05DC\u05D5\u05DD "
                               u"\u0928\u092E\u0938\u094D\u0924\u0947 \u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35 \U0001F600";
  TCell cell;
  cell.Value = TCellValue::FromText(mixed);
  sheet.SetCell(TCellAddress{1, 1}, cell);
  cell.Value = TCellValue::FromText(u"\u0378\u0379\U0002FFFD");  // unassigned only: drawn as nothing, no failure
  sheet.SetCell(TCellAddress{1, 2}, cell);
  sheet.Sizing().SetColWidthChars(1, 60);
  test::TPdfTempDir dir;
  const std::string path = dir.File("fallback.pdf");
  TPdfIO::SaveToFile(&book, U16(path), TPrintJobSettings::Default(), TCellRange{1, 1, 1, 2}, 0, 96);
  EXPECT_EQ(test::QpdfProblems(path), "");

  const std::string list = test::RunCommand("pdffonts '" + path + "'");
  for (const char* face : {"+Calibri ", "+DroidSansFallback", "+DejaVuSans ", "+LohitDevanagari", "+Loma"})
    EXPECT_NE(list.find(face), std::string::npos) << face << "\n" << list;
  const std::string text = test::RunCommand("pdftotext '" + path + "' -");
  for (const std::string word : {"\xE5\x9E\x8B\xE7\x95\xAA", "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",
                                 "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5", "\xF0\x9F\x98\x80"})
    EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
  // The right-to-left words come back in either reading of their letters.
  const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", shalomVisual = "\xD7\x9D\xD7\x95\xD7\x9C\xD7\xA9";
  EXPECT_TRUE(text.find(shalom) != std::string::npos || text.find(shalomVisual) != std::string::npos) << text;
}

}  // namespace
}  // namespace corvanite
