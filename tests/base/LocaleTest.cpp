#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"

using namespace corvanite;

TEST(LocaleSettings, TestsRunWithEnUS) {
  const auto& s = LocaleSettings();
  EXPECT_EQ(s.DecimalSeparator, u'.');
  EXPECT_EQ(s.ThousandSeparator, u',');
  EXPECT_EQ(s.LongMonthNames[2], u"March");
  EXPECT_EQ(s.ShortDayNames[0], u"Sun");
  EXPECT_EQ(s.ShortDateFormat, u"m/d/yyyy");
}

TEST(LocaleSettings, SettingBumpsTheVersion) {
  const uint64_t before = LocaleSettingsVersion();
  TLocaleSettings german = TLocaleSettings::EnUS();
  german.DecimalSeparator = u',';
  german.ThousandSeparator = u'.';
  SetLocaleSettings(german);
  EXPECT_GT(LocaleSettingsVersion(), before);
  double v = 0;
  EXPECT_TRUE(TryTextToNumber(u"1,5", v));
  EXPECT_EQ(v, 1.5);
  EXPECT_FALSE(TryTextToNumber(u"1.5", v));
  SetLocaleSettings(TLocaleSettings::EnUS());
}

TEST(LocaleSettings, SystemSettingsAreComplete) {
  // Whatever the machine's locale, the record is filled.
  const TLocaleSettings s = TLocaleSettings::FromSystem();
  EXPECT_NE(s.DecimalSeparator, 0);
  for (const auto& name : s.LongMonthNames) EXPECT_FALSE(name.empty());
  EXPECT_FALSE(s.ShortDateFormat.empty());
  EXPECT_FALSE(s.LongTimeFormat.empty());
}

TEST(TextToNumber, AcceptsOnlyPlainDecimalNumbers) {
  struct {
    std::u16string Text;
    bool Ok;
    double Value;
  } cases[] = {
      {u"42", true, 42},         {u" -1.25 ", true, -1.25}, {u"+3", true, 3},
      {u".5", true, 0.5},        {u"5.", true, 5},          {u"1E5", true, 1e5},
      {u"2.5e-3", true, 2.5e-3}, {u"1e-400", true, 0},      {u"0", true, 0},
      {u"", false, 0},           {u"   ", false, 0},        {u".", false, 0},
      {u"-", false, 0},          {u"1e", false, 0},         {u"1e+", false, 0},
      {u"1,000", false, 0},      {u"1.2.3", false, 0},      {u"inf", false, 0},
      {u"nan", false, 0},        {u"0x10", false, 0},       {u"1e400", false, 0},
      {u"12abc", false, 0},      {u"\u0661", false, 0},     {u"--1", false, 0},
  };
  for (const auto& c : cases) {
    double v = -99;
    EXPECT_EQ(TryTextToNumber(c.Text, u'.', v), c.Ok) << U8(c.Text);
    if (c.Ok) {
      EXPECT_EQ(v, c.Value) << U8(c.Text);
    }
  }
}

// Decimals of up to 15 digits (read by one division) and longer ones (read
// by the general path) round as the C library reads them, from UTF-16 and
// from bytes alike; the table's cases read the same from bytes.
TEST(TextToNumber, RoundsAsTheCLibraryFromEitherForm) {
  uint64_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull, seed >> 11; };
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(next() % 18);
    std::string text = next() % 3 == 0 ? "-" : "";
    const int point = static_cast<int>(next() % static_cast<uint64_t>(digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point && d > 0) text += '.';
      text += static_cast<char>('0' + next() % 10);
    }
    const double expected = std::strtod(text.c_str(), nullptr);
    double wide = 0, bytes = 0;
    ASSERT_TRUE(TryTextToNumber(Utf8ToUtf16(text), u'.', wide)) << text;
    ASSERT_TRUE(TryTextToNumber(std::string_view(text), u'.', bytes)) << text;
    ASSERT_EQ(wide, expected) << text;
    ASSERT_EQ(bytes, expected) << text;
    ASSERT_EQ(std::signbit(wide), std::signbit(expected)) << text;
  }
  for (const char* text : {"42", " -1.25 ", "+3", ".5", "5.", "1E5", "2.5e-3", "1e-400", "-0", "0.000"}) {
    double wide = -99, bytes = -99;
    ASSERT_TRUE(TryTextToNumber(Utf8ToUtf16(text), u'.', wide)) << text;
    ASSERT_TRUE(TryTextToNumber(std::string_view(text), u'.', bytes)) << text;
    EXPECT_EQ(bytes, wide) << text;
    EXPECT_EQ(std::signbit(bytes), std::signbit(wide)) << text;
  }
  for (const char* text : {"", "1,000", "1.2.3", "inf", "0x10", "1e400", "12abc", "\xD9\xA1", "--1"}) {
    double bytes = 0;
    EXPECT_FALSE(TryTextToNumber(std::string_view(text), u'.', bytes)) << text;
  }
}

TEST(ExceptionClass, CarriesUtf16MessageAndUtf8What) {
  try {
    throw Exception(u"Unsupported file format: caf\u00e9.txt");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unsupported file format: caf\xC3\xA9.txt");
    EXPECT_EQ(dynamic_cast<const Exception&>(e).Message(), u"Unsupported file format: caf\u00e9.txt");
  }
}
