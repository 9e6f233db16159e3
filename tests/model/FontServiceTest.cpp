#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.FontService.h"

using namespace corvanite;

namespace {

TFontFileRef MatchOrFail(std::u16string_view AFamily, bool ABold = false, bool AItalic = false) {
  TFontFileRef font;
  EXPECT_TRUE(TFontService::Shared().MatchFamily(AFamily, ABold, AItalic, font)) << U8(AFamily);
  return font;
}

}  // namespace

TEST(FontService, EmHeightFromWholePoints) {
  struct {
    double Size;
    int32_t Dpi, Expected;
  } cases[] = {{11, 96, 15}, {11, 120, 18}, {10.5, 96, 13}, {11.5, 96, 16}, {0.2, 96, 1}, {-3, 96, 1}, {11, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(TFontService::EmHeightPx(c.Size, c.Dpi), c.Expected) << c.Size << " " << c.Dpi;
}

TEST(FontService, CalibriIsServedMetricCompatibly) {
  const TFontFileRef regular = MatchOrFail(u"Calibri");
  EXPECT_EQ(regular.FamilyName, u"Carlito");
  EXPECT_FALSE(regular.SyntheticBold);
  const TFontFileRef bold = MatchOrFail(u"Calibri", true);
  EXPECT_NE(bold.FilePath, regular.FilePath);
  EXPECT_FALSE(bold.SyntheticBold);

  int32_t digit = 0;
  ASSERT_TRUE(TFontService::Shared().MaxDigitWidthPx(u"Calibri", 11, 96, false, false, digit));
  EXPECT_EQ(digit, 7);
  ASSERT_TRUE(TFontService::Shared().MaxDigitWidthPx(u"Calibri", 11, 120, false, false, digit));
  EXPECT_EQ(digit, 9);

  TFontMetricsPx metrics;
  ASSERT_TRUE(TFontService::Shared().MetricsPx(u"Calibri", 11, 96, false, false, metrics));
  EXPECT_EQ(metrics.Ascent, 14);
  EXPECT_EQ(metrics.Descent, 4);
  EXPECT_EQ(metrics.Height, 18);
}

TEST(FontService, WidthsAreWholePixelAdvancesWithoutKerning) {
  TFontService& fonts = TFontService::Shared();
  const TFontFileRef font = MatchOrFail(u"Calibri");
  const int32_t em = TFontService::EmHeightPx(11, 96);
  int32_t width = -1;
  ASSERT_TRUE(fonts.TextWidthPx(font, em, u"", width));
  EXPECT_EQ(width, 0);
  ASSERT_TRUE(fonts.TextWidthPx(font, em, u"0123456789", width));
  EXPECT_EQ(width, 70);  // 7.6 px per digit, truncated per glyph

  // Pairs that a kerning table would tighten measure as the sum of their letters.
  for (const std::u16string pair : {u"AV", u"To", u"Ty", u"LT"}) {
    int32_t whole = 0;
    int32_t first = 0;
    int32_t second = 0;
    ASSERT_TRUE(fonts.TextWidthPx(font, em, pair, whole));
    ASSERT_TRUE(fonts.TextWidthPx(font, em, pair.substr(0, 1), first));
    ASSERT_TRUE(fonts.TextWidthPx(font, em, pair.substr(1), second));
    EXPECT_EQ(whole, first + second) << U8(pair);
  }

  // Surrogate pairs are one character, not two.
  TGlyphRunPx run;
  ASSERT_TRUE(fonts.GlyphRunPx(font, em, u"\U0001F600", run));
  EXPECT_EQ(run.Glyphs.size(), 1u);
}

namespace {

// Every glyph of a run is drawn from a face that has it, and the run's
// width is what the text measures.
void ExpectEveryGlyphDrawn(const TFontFileRef& AFont, std::u16string_view AText) {
  TFontService& fonts = TFontService::Shared();
  const int32_t em = TFontService::EmHeightPx(11, 96);
  TGlyphRunPx run;
  ASSERT_TRUE(fonts.GlyphRunPx(AFont, em, AText, run)) << U8(AText);
  ASSERT_FALSE(run.Glyphs.empty());
  for (size_t i = 0; i < run.Glyphs.size(); ++i) {
    EXPECT_NE(run.Glyphs[i], 0u) << U8(AText) << " glyph " << i << " of cluster " << run.Clusters[i];
    TFontFileRef face;
    if (run.FaceOf(i) != 0) {
      ASSERT_TRUE(fonts.FallbackFont(run.FaceOf(i), face));
      EXPECT_NE(face.FilePath, AFont.FilePath);
      // CJK comes from the TrueType fallback, not the CFF collection, for a TrueType-only font.
      if (AFont.TrueTypeOnly) {
        EXPECT_EQ(face.FilePath.find("NotoSansCJK"), std::string::npos) << face.FilePath;
      }
    }
  }
  int32_t width = 0;
  ASSERT_TRUE(fonts.TextWidthPx(AFont, em, AText, width));
  EXPECT_EQ(width, run.Width);
  EXPECT_GT(width, 0);
}

}  // namespace

TEST(FontService, ClustersTheFontLacksFallBackToInstalledFaces) {
  const std::u16string mixed = u"\u578B\u756A \u0645\u0631\u062D\u0628\u0627 \u05E9\u05DC\u05D5\u05DD "
                               u"\u0928\u092E\u0938\u094D\u0924\u0947 \u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35 \U0001F600";
  for (const bool bold : {false, true}) {
    ExpectEveryGlyphDrawn(MatchOrFail(u"Calibri", bold), mixed);
    // The PDF's faces: TrueType outlines only, their fallbacks too.
    TFontFileRef trueType;
    ASSERT_TRUE(TFontService::Shared().MatchTrueTypeFamily(u"Calibri", bold, false, trueType));
    ExpectEveryGlyphDrawn(trueType, mixed);
  }
  for (const std::u16string_view single : {u"\u578B\u756A", u"\u0928\u092E\u0938\u094D\u0924\u0947",
                                           u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", u"\u2603\u2713"})
    ExpectEveryGlyphDrawn(MatchOrFail(u"Calibri"), single);

  // Bold text falls back in bold: a CJK face with a bold file gives it.
  TGlyphRunPx run;
  ASSERT_TRUE(TFontService::Shared().GlyphRunPx(MatchOrFail(u"Calibri", true), 15, u"\u578B", run));
  TFontFileRef face;
  ASSERT_TRUE(TFontService::Shared().FallbackFont(run.FaceOf(0), face));
  EXPECT_TRUE(face.Bold);
}

TEST(FontService, TextTheFontCoversIsShapedInItAlone) {
  TFontService& fonts = TFontService::Shared();
  TGlyphRunPx run;
  ASSERT_TRUE(fonts.GlyphRunPx(MatchOrFail(u"Calibri"), 15, u"Total 12,345.67 \u00E9\u00FC", run));
  EXPECT_TRUE(run.Faces.empty());
  // Only code points no font has: the font's own missing glyphs, no crash.
  ASSERT_TRUE(fonts.GlyphRunPx(MatchOrFail(u"Calibri"), 15, u"\u0378\u0379\U0002FFFD\U0001FFFD\uFFFF", run));
  for (size_t i = 0; i < run.Glyphs.size(); ++i) EXPECT_EQ(run.FaceOf(i), 0) << i;
}

// Combining marks are placed where the font's positioning puts them, in
// whole pixels; text the font sets without moving a glyph carries none.
TEST(FontService, MarksCarryTheShapersOffsets) {
  TFontService& fonts = TFontService::Shared();
  const TFontFileRef dejavu = MatchOrFail(u"DejaVu Sans");
  TGlyphRunPx run;
  // X with a combining acute and dot below: the marks have no advance and
  // are pulled back over the X (and the lower one is moved up), at 100 px.
  ASSERT_TRUE(fonts.GlyphRunPx(dejavu, 100, u"X\u0301\u0323", run));
  ASSERT_EQ(run.Glyphs.size(), 3u);
  ASSERT_EQ(run.OffsetsX.size(), 3u);
  EXPECT_EQ(run.OffsetXOf(0), 0);
  for (size_t mark = 1; mark < 3; ++mark) {
    EXPECT_EQ(run.Advances[mark], 0);
    EXPECT_LT(run.OffsetXOf(mark), -4) << mark;
    EXPECT_GT(run.OffsetXOf(mark), -run.Advances[0]) << mark;
  }
  EXPECT_GT(run.OffsetYOf(2), 0);
  // The Devanagari vowel sign over its consonant is moved at a large size.
  ASSERT_TRUE(fonts.GlyphRunPx(MatchOrFail(u"Calibri"), 1000, u"\u0924\u0947", run));
  ASSERT_EQ(run.Glyphs.size(), 2u);
  EXPECT_NE(run.FaceOf(1), 0);
  EXPECT_LT(run.OffsetXOf(1), 0);
  for (const std::u16string_view plain : {u"Total 12,345.67 \u00E9\u00FC", u"\u578B\u756A"}) {
    ASSERT_TRUE(fonts.GlyphRunPx(MatchOrFail(u"Calibri"), 15, plain, run));
    EXPECT_TRUE(run.OffsetsX.empty() && run.OffsetsY.empty()) << U8(plain);
  }
}

TEST(FontService, RunsAreInVisualOrderOfTheParagraphsDirection) {
  TFontService& fonts = TFontService::Shared();
  const TFontFileRef font = MatchOrFail(u"DejaVu Sans");
  // The clusters of each glyph, left to right.
  const auto visual = [&](std::u16string_view AText, bool ARtl) {
    TGlyphRunPx run;
    EXPECT_TRUE(fonts.GlyphRunPx(font, 15, AText, run, ARtl));
    return std::vector<uint32_t>(run.Clusters.begin(), run.Clusters.end());
  };
  // ab + Hebrew alef bet: in a left-to-right paragraph the Hebrew word reads
  // leftwards after the Latin one; in a right-to-left one it comes first.
  const std::u16string text = u"ab \u05D0\u05D1";
  EXPECT_EQ(visual(text, false), (std::vector<uint32_t>{0, 1, 2, 4, 3}));
  EXPECT_EQ(visual(text, true), (std::vector<uint32_t>{4, 3, 2, 0, 1}));
  // Latin alone reads the same either way.
  EXPECT_EQ(visual(u"abc", true), (std::vector<uint32_t>{0, 1, 2}));
}

TEST(FontService, DamagedFontFilesFailWithoutACrash) {
  const std::string path = ::testing::TempDir() + "corvanite-damaged-font.ttf";
  for (const std::string& bytes : {std::string("not a font at all"), std::string("\0\1\0\0\0\x10", 6) + std::string(200, '\xFF')}) {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    TFontService::Shared().ClearCache();
    TFontFileRef damaged;
    damaged.FilePath = path;
    TGlyphRunPx run;
    int32_t width = -1;
    EXPECT_FALSE(TFontService::Shared().GlyphRunPx(damaged, 15, u"abc \u578B", run));
    EXPECT_TRUE(run.Glyphs.empty());
    EXPECT_FALSE(TFontService::Shared().TextWidthPx(damaged, 15, u"abc", width));
  }
  std::remove(path.c_str());
}

TEST(FontService, UnloadableFilesFail) {
  TFontService& fonts = TFontService::Shared();
  TFontFileRef missing;
  missing.FilePath = "/nonexistent/font-file.ttf";
  int32_t width = -1;
  EXPECT_FALSE(fonts.TextWidthPx(missing, 15, u"abc", width));
  EXPECT_EQ(width, 0);
  TFontMetricsPx metrics{1, 1, 1};
  EXPECT_FALSE(fonts.MetricsPx(missing, 15, metrics));
  EXPECT_EQ(metrics.Height, 0);
  EXPECT_FALSE(fonts.MaxDigitWidthPx(TFontFileRef{}, 15, width));
  // A real font at no size fails as well.
  EXPECT_FALSE(fonts.TextWidthPx(MatchOrFail(u"Calibri"), 0, u"abc", width));

  // The cache can be dropped and refilled.
  fonts.ClearCache();
  EXPECT_TRUE(fonts.MaxDigitWidthPx(u"Calibri", 11, 96, false, false, width));
  EXPECT_EQ(width, 7);
}
