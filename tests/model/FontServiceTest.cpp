#include <gtest/gtest.h>

#include <string>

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
  int32_t emoji = 0;
  int32_t notdef = 0;
  ASSERT_TRUE(fonts.TextWidthPx(font, em, u"\U0001F600", emoji));
  ASSERT_TRUE(fonts.TextWidthPx(font, em, u"\uFFFF", notdef));
  EXPECT_EQ(emoji, notdef);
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
