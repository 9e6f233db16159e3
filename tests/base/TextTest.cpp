#include <gtest/gtest.h>

#include <string>

#include "Corvanite.Base.Text.h"

using namespace corvanite;

TEST(Utf8Codec, RoundTripsEveryPlane) {
  const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // A é € 😀 z
  const std::u16string wide = Utf8ToUtf16(text);
  EXPECT_EQ(wide, (std::u16string{u'A', 0x00E9, 0x20AC, 0xD83D, 0xDE00, u'z'}));
  EXPECT_EQ(Utf16ToUtf8(wide), text);
}

TEST(Utf8Codec, InvalidInputBecomesReplacementCharacters) {
  struct {
    std::string Input;
    std::u16string Expected;
  } cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},               // byte never valid in UTF-8
      {"\xC3", u"\uFFFD"},                       // truncated at the end
      {"\xC3(", u"\uFFFD("},                     // continuation missing
      {"\xC0\xAF", u"\uFFFD\uFFFD"},             // overlong form
      {"\xED\xA0\x80", u"\uFFFD"},               // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},           // above U+10FFFF
      {"\xE2\x82", u"\uFFFD"},                   // truncated three-byte form
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.Input), c.Expected) << c.Input;
}

TEST(Utf8Codec, UnpairedSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD800, u'b'}), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D}), "\xEF\xBF\xBD");
}

// A reader that converts a byte stream piece by piece, keeping the
// incomplete tail of each piece for the next, gets the whole conversion at
// every split point, invalid sequences included.
TEST(Utf8Codec, PiecewiseConversionMatchesWhole) {
  const std::string text = "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x82(\xFF\xC0\xAF" "0123456789\xF4\x90\x80\x80\xED\xA0\x80" "z\xC3";
  const std::u16string whole = Utf8ToUtf16(text);
  for (size_t step = 1; step <= 9; ++step) {
    std::u16string out;
    std::string carry;
    for (size_t pos = 0; pos < text.size(); pos += step) {
      carry += text.substr(pos, step);
      const size_t tail = Utf8IncompleteTail(carry);
      AppendUtf8AsUtf16(out, std::string_view(carry).substr(0, carry.size() - tail));
      carry.erase(0, carry.size() - tail);
    }
    AppendUtf8AsUtf16(out, carry);
    EXPECT_EQ(out, whole) << "step " << step;
  }
}

TEST(Utf16Bytes, ByteOrderSurrogatesAndOddLength) {
  const uint8_t le[] = {'A', 0, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xDC, 'b', 0, 0x3D, 0xD8, 0x7F};
  std::u16string out = u"x";
  AppendUtf16Bytes(out, le, false);
  EXPECT_EQ(out, (std::u16string{u'x', u'A', 0xD83D, 0xDE00, 0xFFFD, u'b', 0xFFFD, 0xFFFD}));
  const uint8_t be[] = {0, 'A', 0xD8, 0x3D};
  out.clear();
  AppendUtf16Bytes(out, be, true);
  EXPECT_EQ(out, (std::u16string{u'A', 0xFFFD}));
}

TEST(AsciiText, CaseHelpersFoldOnlyAsciiLetters) {
  EXPECT_EQ(AsciiUpperCase(u"abc\u00e9z1"), u"ABC\u00e9Z1");
  EXPECT_EQ(AsciiLowerCase(u"ABC\u00c9Z"), u"abc\u00c9z");
  EXPECT_TRUE(SameTextAscii(u"Sheet1", u"sHEET1"));
  EXPECT_FALSE(SameTextAscii(u"\u00e9", u"\u00c9"));
  EXPECT_FALSE(SameTextAscii(u"ab", u"abc"));
  EXPECT_EQ(CompareTextAscii(u"abc", u"ABD"), -1);
  EXPECT_EQ(CompareTextAscii(u"abc", u"ABC"), 0);
  EXPECT_EQ(CompareTextAscii(u"abcd", u"ABC"), 1);
  // '_' (95) sorts after 'Z' once letters are upper-cased.
  EXPECT_EQ(CompareTextAscii(u"a", u"_"), -1);
  EXPECT_TRUE(StartsWithAscii(u"=Sum(A1)", u"=SUM"));
}

TEST(AsciiText, TrimRemovesControlCharactersAndBlanks) {
  EXPECT_EQ(Trim(u" \t\r\n x y \x01"), u"x y");
  EXPECT_EQ(Trim(u"   "), u"");
  EXPECT_EQ(Trim(u"\u00a0x"), u"\u00a0x");  // no-break space is above 32
  EXPECT_EQ(IntToText(-9223372036854775807LL - 1), u"-9223372036854775808");
  EXPECT_EQ(IntToText(0), u"0");
}
