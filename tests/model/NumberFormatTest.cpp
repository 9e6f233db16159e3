/*
 * Checks the number format engine from its parts up to whole results. The first tests take the
 * steps one at a time: splitting a code into sections, choosing one by sign or condition,
 * resolving brackets, marking literals, and recognising dates and fractions. The later ones run
 * values through FormatNumber and its relatives, mostly as tables of value, code and expected
 * text. Results depend on shared locale settings, so tests that change them use a fixture that
 * puts US English back. The last two use random input: one looks for stable output, the other
 * compares with an exhaustive search.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.DateSerial.h"
#include "Corvanite.NumberFormat.h"

using namespace corvanite;

namespace {

// The strings are borrowed pointers. Rows that take c_str() from a returned string rely on the
// table being built inside the ExpectFormats call, where temporaries live until the call ends. A
// table kept in a variable of its own could be left with dangling pointers.
struct TFormatCase {
  double Value;
  const char16_t* Code;
  const char16_t* Expected;
};

// Both sides are compared as UTF-8 so that a failure prints readable text. A failing row does not
// stop the rows after it, and the message names the value and the code because the line number is
// the same for all rows.
void ExpectFormats(const std::vector<TFormatCase>& ACases) {
  for (const auto& c : ACases)
    EXPECT_EQ(U8(FormatNumber(c.Value, c.Code)), U8(c.Expected)) << "value " << c.Value << " code " << U8(c.Code);
}

// A comma-decimal locale with day-first dates.
TLocaleSettings CommaLocale() {
  // Starts from US English, so what is not set below stays English. Day names are among these,
  // which is why the locale test expects "Fri" next to a date written with points.
  TLocaleSettings s = TLocaleSettings::EnUS();
  s.DecimalSeparator = u',';
  s.ThousandSeparator = u'.';
  s.DateSeparator = u'.';
  s.ShortDateFormat = u"dd/mm/yyyy";
  s.LongTimeFormat = u"hh:nn:ss";
  // The third name has a letter outside ASCII, which shows that month names come from the settings
  // and pass through unharmed.
  s.ShortMonthNames = {u"Jan", u"Feb", u"Mär", u"Apr", u"Mai", u"Jun",
                       u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"};
  return s;
}

// Use this fixture for a test that calls SetLocaleSettings. The settings outlive the test, and the
// plain tests expect US English separators and names.
class NumberFormatLocale : public ::testing::Test {
 protected:
  // Runs even when the test body stops at a fatal failure, so one broken locale test does not
  // upset those after it.
  void TearDown() override { SetLocaleSettings(TLocaleSettings::EnUS()); }
};

}  // namespace

TEST(NumberFormatCodes, BuiltInIds) {
  // Ids without a code of their own, negative ones included, fall back to General instead of
  // failing.
  for (const int id : {0, 23, 36, 50, -1}) EXPECT_EQ(BuiltInExcelNumberFormat(id), u"General") << id;
  // The escaped question marks are plain question marks. Written bare, two of them before a slash
  // could be read as a trigraph for a backslash, which would change the string.
  EXPECT_EQ(BuiltInExcelNumberFormat(13), u"# ?\?/?\?");
  EXPECT_EQ(BuiltInExcelNumberFormat(46), u"[h]:mm:ss");
  EXPECT_EQ(BuiltInExcelNumberFormat(44), u"_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"?\?_);_(@_)");
}

TEST(NumberFormatCodes, SplitSections) {
  // The result has at least one section, so an empty code gives one empty section, and a trailing
  // semicolon adds an empty one at the end.
  EXPECT_EQ(SplitFormatSections(u""), std::vector<std::u16string>{u""});
  EXPECT_EQ(SplitFormatSections(u"0;"), (std::vector<std::u16string>{u"0", u""}));
  // Quotes protect a semicolon, but a backslash does not: the third section ends as a lone
  // backslash and x starts the fourth.
  EXPECT_EQ(SplitFormatSections(u"0;\"a;b\";\\;x"),
            (std::vector<std::u16string>{u"0", u"\"a;b\"", u"\\", u"x"}));
}

TEST(NumberFormatCodes, SelectSectionBySignAndCondition) {
  const auto three = SplitFormatSections(u"0;(0);0.0");
  // Three sections stand for positive, negative and zero. NaN compares false with everything and
  // falls to the first.
  EXPECT_EQ(SelectFormatSection(three, 5), 0u);
  EXPECT_EQ(SelectFormatSection(three, -5), 1u);
  EXPECT_EQ(SelectFormatSection(three, 0), 2u);
  EXPECT_EQ(SelectFormatSection(three, std::nan("")), 0u);
  EXPECT_EQ(SelectFormatSection(SplitFormatSections(u"0;(0)"), 0), 0u);
  // A text section is never chosen for a number.
  EXPECT_EQ(SelectFormatSection(SplitFormatSections(u"0;@"), -5), 0u);
  EXPECT_EQ(SelectFormatSection(SplitFormatSections(u"0;(0);0.0;@"), 0), 2u);
  // Conditions choose the section.
  const auto cond = SplitFormatSections(u"[>=100][Red]0;[<0]0.0;0.00");
  // 100 meets the first condition and -1 the second. 5 meets neither and takes the third section,
  // which has no condition.
  EXPECT_EQ(SelectFormatSection(cond, 100), 0u);
  EXPECT_EQ(SelectFormatSection(cond, -1), 1u);
  EXPECT_EQ(SelectFormatSection(cond, 5), 2u);
  const auto two = SplitFormatSections(u"[>=1000]0,\"K\";0");
  EXPECT_EQ(SelectFormatSection(two, 5), 1u);
  // With a condition on the first section the sign no longer decides: -5000 lands in the second
  // section because it is not at least 1000.
  EXPECT_EQ(SelectFormatSection(two, -5000), 1u);
  EXPECT_EQ(SelectFormatSection(two, 5000), 0u);
  // No condition holds: the first section, never a fourth.
  EXPECT_EQ(SelectFormatSection(SplitFormatSections(u"[>10]0;[<0]0;[=5]0;0"), 7), 0u);
}

TEST(NumberFormatCodes, Colors) {
  uint32_t color = 0;
  // The colour comes from the section the value selects, so -1 reads the second section and gives
  // red. The result is ARGB with full opacity.
  EXPECT_TRUE(NumberFormatColor(-1, u"[Blue]0;[Red]-0", color));
  EXPECT_EQ(color, 0xFFFF0000u);
  EXPECT_TRUE(NumberFormatColor(1, u"[Blue]0;[Red]-0", color));
  EXPECT_EQ(color, 0xFF0000FFu);
  color = 0;
  // Without a colour the answer is false, yet the output is still written: the 0 set above becomes
  // opaque black.
  EXPECT_FALSE(NumberFormatColor(7, u"0.00", color));
  EXPECT_EQ(color, 0xFF000000u);
  // When a section names two colours the later one wins.
  EXPECT_TRUE(NumberFormatColor(1, u"[Red][Blue]0", color));
  EXPECT_EQ(color, 0xFF0000FFu);
  EXPECT_TRUE(NumberFormatColor(1, u"[GREEN]0", color));
  EXPECT_EQ(color, 0xFF008000u);
  // The standard palette for [Color1] to [Color56]; other "color" brackets are red.
  const std::pair<const char16_t*, uint32_t> palette[] = {
      {u"[Color1]0", 0xFF000000u}, {u"[Color3]0", 0xFFFF0000u},  {u"[color10]0", 0xFF008000u},
      {u"[Color17]0", 0xFF9999FFu}, {u"[Color56]0", 0xFF333333u}, {u"[Color57]0", 0xFFFF0000u},
      {u"[Color]0", 0xFFFF0000u},  {u"[Colorful]0", 0xFFFF0000u}};
  for (const auto& [code, argb] : palette) {
    EXPECT_TRUE(NumberFormatColor(1, code, color)) << U8(code);
    EXPECT_EQ(color, argb) << U8(code);
  }
  // Colour and condition together; the condition picks the section.
  EXPECT_TRUE(NumberFormatColor(150, u"[Red][>100]0;[Blue]0", color));
  EXPECT_EQ(color, 0xFFFF0000u);
  EXPECT_TRUE(NumberFormatColor(50, u"[Red][>100]0;[Blue]0", color));
  EXPECT_EQ(color, 0xFF0000FFu);
}

TEST(NumberFormatCodes, Brackets) {
  uint32_t color = 0;
  // The section is edited in place. Condition and colour brackets are removed, and in these cases
  // the return value tells whether a colour was found.
  std::u16string s = u"[>100][Red]0";
  EXPECT_TRUE(ApplyFormatBrackets(s, color));
  EXPECT_EQ(s, u"0");
  EXPECT_EQ(color, 0xFFFF0000u);
  // Elapsed-time brackets stay; brackets after them are still treated.
  s = u"[h]:mm[Red]";
  EXPECT_TRUE(ApplyFormatBrackets(s, color));
  EXPECT_EQ(s, u"[h]:mm");
  s = u"[mm]:ss";
  EXPECT_FALSE(ApplyFormatBrackets(s, color));
  EXPECT_EQ(s, u"[mm]:ss");
  EXPECT_EQ(color, 0xFF000000u);
  // A currency bracket leaves its symbol and loses the locale part, and one with no symbol gives a
  // dollar sign. Unknown brackets vanish, while unclosed, quoted or escaped ones stay as text.
  const std::pair<const char16_t*, const char16_t*> currency[] = {
      {u"[$€-407]#,##0", u"€#,##0"}, {u"[$-409]0", u"$0"}, {u"[$USD] 0", u"USD 0"}, {u"[$$-409]0.00", u"$0.00"},
      {u"[DBNum1]0", u"0"},          {u"[Red", u"[Red"},   {u"\"[Red]\"0", u"\"[Red]\"0"},
      {u"\\[Red]0", u"\\[Red]0"}};
  for (const auto& [code, expected] : currency) {
    s = code;
    ApplyFormatBrackets(s, color);
    EXPECT_EQ(s, expected) << U8(code);
  }
}

TEST(NumberFormatCodes, MarkAndQuoteLiterals) {
  // Each literal character gets a marker before it. The padding "_)" and the fill "*-" each become
  // one unmarked space, and the last backslash has nothing to escape and stays. In the expected
  // string a letter from a to f right after \x01 would be swallowed by the escape, so test text
  // must avoid those letters there.
  const std::u16string marked = MarkFormatLiterals(u"\"it's\"\\x_)*-$0\\");
  EXPECT_EQ(marked, u"\x01i\x01t\x01'\x01s\x01x  \x01$0\\");
  // Neighbouring marked characters join into one quoted run with the apostrophe doubled, so the x
  // from the escape lands in the same quotes as "it's".
  EXPECT_EQ(QuoteMarkedLiterals(marked), u"'it''sx'  '$'0\\");
  EXPECT_EQ(RemoveLiteralMarkers(marked), u"it'sx  $0\\");
}

TEST(NumberFormatCodes, TextFormats) {
  // Blanks around the code and letter case do not matter, but a second section means the code is
  // no longer plain text.
  EXPECT_TRUE(IsTextNumberFormat(u" @ "));
  EXPECT_TRUE(IsTextNumberFormat(u"TEXT"));
  EXPECT_TRUE(IsTextNumberFormat(u"\t@\r\n"));
  EXPECT_FALSE(IsTextNumberFormat(u"@;@"));
  EXPECT_FALSE(IsTextNumberFormat(u"General"));
}

TEST(NumberFormatCodes, DateTimeClassification) {
  // Date letters count outside quotes, escapes and colour brackets. Zeros after seconds are a
  // fraction of a second, so "mmss.0" is a time, but the extra "#" in "s.00#" makes that code a
  // number, as does the digit in "0m".
  const std::pair<const char16_t*, bool> cases[] = {
      {u"m/d/yyyy", true},       {u"mm:ss", true},           {u"0.0 \"days\"", false}, {u"mmss.0", true},
      {u"General", false},       {u"m", true},               {u"0m", false},           {u"", false},
      {u"[Red]General", false},  {u"[Blue]0.00", false},     {u"[h]:mm:ss", true},     {u"[mm]", true},
      {u"h:mm AM/PM", true},     {u"[$-409]m/d/yy", true},   {u"[Red]", false},        {u"[>=100]#,##0", false},
      {u"[$-F800]dddd", true},   {u"\tyyyy\n", true},        {u"a/p", true},
      {u"General\" units\"", false}, {u"0\"d\"", false},     {u"\\d0", false},       {u"[ss].00", true},
      {u"s.00#", false}};
  for (const auto& [code, expected] : cases) EXPECT_EQ(IsDateTimeFormatCode(code), expected) << U8(code);
}

TEST(NumberFormatCodes, DateTimePattern) {
  // Escapes are dropped and quoted text moves into apostrophes, with inner ones doubled. Note the
  // pair in upper case: YYYY-MM-DD keeps its dashes and has just the Y lowered, while MM-DD-YY
  // turns into mm/dd/yy.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"d\\-mmm-yy", u"d-mmm-yy"},     {u"YYYY-MM-DD", u"yyyy-MM-DD"}, {u"h:mm a/p", u"h:mm a/p"},
      {u"hh \"at\" mm", u"hh 'at' mm"}, {u"mmmmm", u"mmmmm"},               {u"MM-DD-YY", u"mm/dd/yy"},
      {u"[h]:mm", u"[h]:mm"},           {u"\"it's\"", u"'it''s'"},       {u"am/pm", u"AM/PM"}};
  for (const auto& [code, expected] : cases) EXPECT_EQ(ToDateTimePattern(code), expected) << U8(code);
}

TEST(NumberFormatCodes, FractionReading) {
  EXPECT_NE(FindFractionSlash(u"# ?/?"), std::u16string::npos);
  // The index points into the code as given, blanks included: here the slash is the seventh
  // character, index 6. A slash needs digit places on both sides, so "0/" and "dd/mm" have none,
  // and in "x/y 0/0" the first slash is passed over.
  EXPECT_EQ(FindFractionSlash(u"#  ?  /  ?"), 6u);
  EXPECT_EQ(FindFractionSlash(u"0/"), std::u16string::npos);
  EXPECT_EQ(FindFractionSlash(u"dd/mm"), std::u16string::npos);
  EXPECT_NE(FindFractionSlash(u"# ?/8"), std::u16string::npos);
  EXPECT_EQ(FindFractionSlash(u"x/y 0/0"), 5u);
  EXPECT_EQ(FindFractionSlash(u"\"0/0\""), std::u16string::npos);
  const std::pair<const char16_t*, int64_t> dens[] = {{u"?", 9},   {u"??", 99},        {u"???", 999},
                                                       {u"8", 8},   {u"16", 16},        {u"10", 10},
                                                       {u"", 9},    {u"100 \"kg\"", 100}, {u"#0", 99}};
  for (const auto& [pattern, den] : dens) EXPECT_EQ(FractionLargestDenominator(pattern), den) << U8(pattern);
}

TEST(NumberFormat, GeneralAndFixedCodes) {
  // Halves round differently by code. "0" goes to the even digit, 2.5 to 2 and 3.5 to 4, while
  // "0.00" goes away from zero, 1.125 to 1.13. 2.675 gives 2.68 although the nearest double lies
  // just below the half, so the decimal digits decide and not the exact binary value. General
  // turns to exponents from 1E+15 up, and also for 0.00001.
  ExpectFormats({
      {1234.5, u"General", u"1234.5"},
      {1234.5, u"", u"1234.5"},
      {-0.25, u"General", u"-0.25"},
      {-0.25, u" GENERAL\t", u"-0.25"},
      {0.1 + 0.2, u"General", u"0.3"},
      {123456789012345.0, u"General", u"123456789012345"},
      {1e15, u"General", u"1E+15"},
      {0.00001, u"General", u"1E-05"},
      {1234567890123456.0, u"General", u"1.23456789012346E+15"},
      {1234.5, u"@", u"1234.5"},
      {1e20, u"@", u"1E+20"},
      {1e20, u"Text", u"1E+20"},
      {1e20, u"General", u"1E+20"},
      {2.5, u"0", u"2"},
      {3.5, u"0", u"4"},
      {-2.5, u"0", u"-2"},
      {-0.4, u"0", u"0"},
      {1e20, u"0", u"100000000000000000000"},
      {1.125, u"0.00", u"1.13"},
      {-1.5, u"0.00", u"-1.50"},
      {2.675, u"0.00", u"2.68"},
      {-0.001, u"0.00", u"0.00"},
      // A value rounding to zero shows no minus sign, in any section.
      {-0.04, u"0.0", u"0.0"},
      {-0.04, u"0.0;[Red]0.0", u"0.0"},
      {-0.04, u"#,##0.0_);(#,##0.0)", u"(0.0)"},
      {-0.4, u"0;0", u"0"},
      // "0" keeps 15 significant digits as "#,##0" does.
      {12345678901234567.0, u"0", u"12345678901234600"},
      {12345678901234567.0, u"#,##0", u"12,345,678,901,234,600"},
      {-12345678901234567.0, u"0", u"-12345678901234600"},
      {-1234.5, u"#,##0.00", u"-1,234.50"},
      {1234567.891, u"#,##0", u"1,234,568"},
      {0.5, u"0%", u"50%"},
      {-0.12345, u"0.00%", u"-12.35%"},
  });
}

TEST(NumberFormat, Sections) {
  // Digits fill the places from the right, so 123456789 runs through 000-00-0000 as 123-45-6789.
  // "##0.0E+0" keeps the exponent a multiple of three: 12345 is 12.3E+3 and 0.001234 is 1.2E-3.
  // Rounding can raise the exponent: 9.99 becomes 10.0 at one decimal and is written 1.0E+01. "e-"
  // writes no plus sign, hence 1.2e4.
  ExpectFormats({
      {0.125, u"0.0%", u"12.5%"},
      {-1234.5, u"#,##0.00;(#,##0.00)", u"(1,234.50)"},
      {1234.5, u"#,##0.00;(#,##0.00)", u"1,234.50"},
      {-5, u"0.0", u"-5.0"},
      // A negative section of its own shows the magnitude; the first section
      // takes the sign, before literal digits and parentheses alike.
      {-5, u"0;0", u"5"},
      {-5, u"0;;0", u"5"},
      {-12, u"00-00", u"-00-12"},
      {-5, u"(0)", u"-(5)"},
      {0, u"0;(0);\"zero\"", u"zero"},
      {3, u"\"n/a\"", u"n/a"},
      {-3, u"\"n/a\"", u"-n/a"},
      {1234, u"$#,##0_);($#,##0)", u"$1,234 "},
      {-1234, u"$#,##0_);($#,##0)", u"($1,234)"},
      {1234, u"#,##0 ;(#,##0)", u"1,234 "},
      {0, BuiltInExcelNumberFormat(41).c_str(), u"- "},
      {0.5, u"#.##", u".5"},
      {0.5, u"0.00", u"0.50"},
      // The decimal separator stays without decimals after it.
      {5, u"0.##", u"5."},
      {12, u"#.#", u"12."},
      {5.5, u"0.##", u"5.5"},
      {5, u"00000", u"00005"},
      {123456789, u"000-00-0000", u"123-45-6789"},
      {5, u"#0#", u"05"},
      {12345, u"0.00E+00", u"1.23E+04"},
      {0.000123, u"0.00E+00", u"1.23E-04"},
      {9.99, u"0.0E+00", u"1.0E+01"},
      {0, u"0.00E+00", u"0.00E+00"},
      {12345, u"##0.0E+0", u"12.3E+3"},
      {0.001234, u"##0.0E+0", u"1.2E-3"},
      {12345, u"0.0e-0", u"1.2e4"},
      {12345, u"00.0E+0", u"12.3E+3"},
      {5, u"\"Total: \"0", u"Total: 5"},
      {5, u"0 \"kg\"", u"5 kg"},
      {5, u"\\#0", u"#5"},
      {-5, u"[Red]0", u"-5"},
      {1234.5, u"[Red]General", u"1234.5"},
      {-1234.5, u"[Blue]General;[Red]-General", u"-1234.5"},
      {5, u"[$€-407] #,##0.00", u"€ 5.00"},
      {5, u"[$-409]0", u"$5"},
  });
}

TEST(NumberFormat, Fractions) {
  // The closest fraction within the limit wins: for 0.3 and one digit, 2/7 is off by 0.014 and 1/3
  // by 0.033. A written denominator is a limit too, so 0.5 under "?/8" is 1/2 and not 4/8. When
  // the nearest fraction is a whole the fraction part goes: 0.97 shows 1, and 0.001 shows 0.
  ExpectFormats({
      {1.75, u"# ?/?", u"1 3/4"},
      // A whole part of zero shows nothing under "#"; the space stays.
      {0.5, u"# ?/?", u" 1/2"},
      {-0.5, u"# ?/?", u"- 1/2"},
      {0.3, u"# ?/?", u" 2/7"},
      {1.5, u"# ?/?", u"1 1/2"},
      {0.5, u"0 ?/?", u"0 1/2"},
      {0.5, u"?/?", u"1/2"},
      {0.001, u"# ?/?", u"0"},
      {-0.001, u"# ?/?", u"0"},
      {2.99999999999, u"# ?/?", u"3"},
      {1.6667, u"# ?\?/??", u"1 2/3"},
      {3.14159, u"# ?\?/??", u"3 14/99"},
      {0.5, u"?/8", u"1/2"},
      {0.3, u"# ?/10", u" 3/10"},
      {0.97, u"# ?/?", u"1"},
      {5, u"# ?/?", u"5"},
      // Limits too large to try every denominator.
      {0.3, u"# ?????\?/??????", u" 3/10"},
      {1.0 / 7, u"# ?????\?/??????", u" 1/7"},
      {2.0625, u"# ?????????\?/??????????", u"2 1/16"},
  });
}

// Faults of older formatters that files from other spreadsheet programs hit.
TEST(NumberFormat, Mends) {
  // Elapsed units run past their usual range: 1.5 days are 36 hours, and two days plus 1:02:03 are
  // 2880 + 62 = 2942 minutes. Blanks that "_(" and a fill put at the very start are dropped here,
  // so built-in 44 shows zero with the dollar sign first. A negative number still gets its minus
  // in a section chosen by condition, as "-neg" shows.
  ExpectFormats({
      // "m" after an hour or before seconds is minutes.
      {0.5, u"mm:ss", u"00:00"},
      {EncodeTimeOfDay(0, 7, 9), BuiltInExcelNumberFormat(45).c_str(), u"07:09"},
      {EncodeTimeOfDay(13, 5, 0), u"h:m", u"13:5"},
      {EncodeTimeOfDay(13, 5, 0), u"hh \"h\" mm", u"13 h 05"},
      {45366, u"mm/dd", u"03/15"},
      // Tenths to thousandths of a second (built-in 47), rounded.
      {0.5 + EncodeTimeOfDay(0, 3, 7, 890), BuiltInExcelNumberFormat(47).c_str(), u"0307.9"},
      {EncodeTimeOfDay(0, 3, 7, 899), u"mm:ss.00", u"03:07.90"},
      {EncodeTimeOfDay(0, 0, 1, 5), u"[ss].000", u"01.005"},
      // Quoted text does not make a code a date.
      {5, u"General\" units\"", u"5 units"},
      // Elapsed time.
      {1.5, u"[h]:mm:ss", u"36:00:00"},
      {1.5, BuiltInExcelNumberFormat(46).c_str(), u"36:00:00"},
      {2.0 + EncodeTimeOfDay(1, 2, 3), u"[mm]:ss", u"2942:03"},
      {EncodeTimeOfDay(0, 1, 30), u"[ss]", u"90"},
      {0.25, u"[hh]", u"06"},
      {-1.5, u"[h]:mm", u"-36:00"},
      // "?" pads with a space.
      {0, BuiltInExcelNumberFormat(43).c_str(), u"-   "},
      {0, BuiltInExcelNumberFormat(44).c_str(), u"$ -   "},
      {5, u"???", u"  5"},
      {1.5, u"0.0?", u"1.5 "},
      {5, u"0.??", u"5.  "},
      {1.25, u"?.??", u"1.25"},
      // "%" scales whatever follows it.
      {0.125, u"0.0%_)", u"12.5% "},
      {0.125, u"0.0% \"up\"", u"12.5% up"},
      {0.125, u"0.0\"%\"", u"0.1%"},
      // Trailing commas scale by 1,000 each.
      {1234567, u"#,##0,", u"1,235"},
      {1234567, u"0.0,,", u"1.2"},
      {1234567, u"0,\"K\"", u"1235K"},
      {1234567, u"#,##0,,\" M\"", u"1 M"},
      {12345, u"0,.00", u"12.35"},
      // Brackets do not make a code a date.
      {1234.5, u"[Red]General", u"1234.5"},
      {61, u"[Red]m/d/yyyy", u"3/1/1900"},
      {61, u"[$-409]m/d/yyyy;@", u"3/1/1900"},
      {0.5, u"[$-F400]h:mm AM/PM", u"12:00 PM"},
      // Conditions choose the section.
      {150, u"[>100]\"big\";\"small\"", u"big"},
      {50, u"[>100]\"big\";\"small\"", u"small"},
      {1500, u"[>=1000]#,##0,\"K\";0", u"2K"},
      {500, u"[>=1000]#,##0,\"K\";0", u"500"},
      {-5, u"[<0]\"neg\";[=0]\"zero\";0", u"-neg"},
      {0, u"[<0]\"neg\";[=0]\"zero\";0", u"zero"},
      {7, u"[<0]\"neg\";[=0]\"zero\";0", u"7"},
      // A text section never formats a number.
      {-5, u"0;@", u"-5"},
      // Non-finite values.
      {std::numeric_limits<double>::infinity(), u"0.00", u"#NUM!"},
      {-std::numeric_limits<double>::infinity(), u"General", u"#NUM!"},
      {std::nan(""), u"m/d/yyyy", u"#NUM!"},
  });
}

// The code language as the common programs read it.
TEST(NumberFormat, CodeLanguage) {
  // Times are rounded before they are split into units, so a carry reaches all of them: 0.4
  // seconds before midnight prints the next day with 00:00:00. How far depends on the decimals
  // shown, since 1.996 seconds is 02.00 with two and 01.996 with three.
  ExpectFormats({
      // "a/p" keeps its letters' case; "am/pm" writes "AM"/"PM".
      {0.75, u"h:mm a/p", u"6:00 p"},
      {0.25, u"h:mm A/P", u"6:00 A"},
      {0.75, u"h:mm a/P", u"6:00 P"},
      {0.75, u"h:mm am/pm", u"6:00 PM"},
      // Escaped and quoted characters are literal, brackets and date letters too.
      {45292, u"d \\d\\a\\y", u"1 day"},
      {2.5, u"[h]\" h [total]\"", u"60 h [total]"},
      {45292, u"yyyy\"y\" \\m", u"2024y m"},
      {5, u"0\" [x]\"", u"5 [x]"},
      {5, u"\\[0\\]", u"[5]"},
      {5, u"0\\*", u"5*"},
      // Rounding to what is shown carries into larger units.
      {59.7 / 86400, u"hh:mm:ss", u"00:01:00"},
      {100.56 / 86400, u"[s].0", u"100.6"},
      {45366 + 86399.6 / 86400, u"yyyy-mm-dd hh:mm:ss", u"2024-03-16 00:00:00"},
      {EncodeTimeOfDay(1, 59, 59) + 0.6 / 86400, u"h:mm", u"2:00"},
      {EncodeTimeOfDay(0, 0, 1, 996), u"ss.00", u"02.00"},
      {EncodeTimeOfDay(0, 0, 1, 996), u"ss.000", u"01.996"},
      // "m" right after seconds is minutes.
      {EncodeTimeOfDay(1, 23, 45), u"s:m", u"45:23"},
      {EncodeTimeOfDay(1, 23, 45), u"ss\"s\" mm\"m\"", u"45s 23m"},
      // A lone section whose condition fails shows General.
      {12, u"[<10]0\" low\"", u"12"},
      {5, u"[<10]0\" low\"", u"5 low"},
      {1.5, u"[<1]h:mm", u"1.5"},
      {12, u"[<10]0;0\" high\"", u"12 high"},
      // Five or more letters read as the longest form.
      {45292, u"ddddd", u"Monday"},
      {45292, u"mmmmm", u"J"},
      {45292, u"yyyyy", u"2024"},
      // The cell's General form keeps 15 digits.
      {1.0 / 3, u"General", u"0.333333333333333"},
  });
  uint32_t color = 0;
  // Colour and text must agree on the section. 12 fails the lone condition and shows as General,
  // so the red of that section must not apply.
  EXPECT_FALSE(NumberFormatColor(12, u"[<10][Red]0", color));
  EXPECT_EQ(color, 0xFF000000u);
  EXPECT_TRUE(NumberFormatColor(5, u"[<10][Red]0", color));
}

TEST(NumberFormat, GeneralInElevenCharacters) {
  // The limit of eleven counts the decimal point but not the minus sign. 1E-9 fits exactly as
  // 0.000000001, while 1.5E-9 would need twelve characters and goes to exponent form. This differs
  // from the General code in FormatNumber, which writes 0.00001 as 1E-05.
  const std::pair<double, const char16_t*> cases[] = {
      {1.0 / 3, u"0.333333333"},      {-1.0 / 3, u"-0.333333333"},   {-112345100000, u"-1.12345E+11"},
      {1e-9, u"0.000000001"},         {1.5e-9, u"1.5E-09"},           {-1.2345678912, u"-1.234567891"},
      {123456789012, u"1.23457E+11"}, {12345678901.5, u"12345678902"}, {1e10, u"10000000000"},
      {0.00001, u"0.00001"},          {1e-16, u"1E-16"},              {1e100, u"1E+100"},
      {9.99999999999, u"10"},         {0.000123456789, u"0.000123457"}, {0, u"0"}};
  for (const auto& [value, expected] : cases) EXPECT_EQ(U8(FormatGeneralShort(value)), U8(expected)) << value;
}

// Every built-in code reads; codes with faults do not.
TEST(NumberFormatCodes, Readable) {
  // The range includes ids such as 23 and 36 that have no code of their own and read as General.
  for (int id = 0; id < 50; ++id) EXPECT_TRUE(IsReadableNumberFormat(BuiltInExcelNumberFormat(id))) << id;
  for (const char16_t* code : {u"[Red]0;[Color12]0", u"[$-F800]dddd", u"[>=100]0;[<0]0", u"\"[x\"0", u"\\[0",
                               u"[hhh]:mm", u"[NatNum1]0", u""})
    EXPECT_TRUE(IsReadableNumberFormat(code)) << U8(code);
  // The faults in turn: an unclosed bracket, an unknown colour, a fifth section, an unclosed
  // quote, a condition without a number, and a closing bracket before its opening one.
  for (const char16_t* code : {u"[Red0", u"[Purple]0", u"0;0;0;@;0", u"0\"abc", u"[>x]0", u"0]["})
    EXPECT_FALSE(IsReadableNumberFormat(code)) << U8(code);
}

// A buffer kept between calls is reused.
TEST(NumberFormat, FormatIntoReplacesTheBuffer) {
  std::u16string buffer = u"old text";
  // The three calls take different routes, a number, a date and the General fallback of a failed
  // condition. Each has to replace the earlier text, not append to it.
  FormatNumberInto(buffer, 1234.5, u"#,##0.00");
  EXPECT_EQ(buffer, u"1,234.50");
  FormatNumberInto(buffer, 45366, u"m/d/yyyy");
  EXPECT_EQ(buffer, u"3/15/2024");
  FormatNumberInto(buffer, 45366, u"[>1E9]0");
  EXPECT_EQ(buffer, u"45366");
}

TEST(NumberFormat, DatesAndTimes) {
  // Day 0 is 12/30/1899, so 60 is 2/28/1900 and 61 the day after, with no 29 February in that
  // year. For a negative value the fraction still counts forward within its day: -1.25 is day -1
  // at 06:00. 2958465 is the last day of year 9999, and values far outside the calendar are shown
  // as General. "c" writes date and time, leaving out the time at midnight, but a code of "c"
  // alone is plain text.
  ExpectFormats({
      {61, u"m/d/yyyy", u"3/1/1900"},
      {60, u"m/d/yyyy", u"2/28/1900"},
      {1, u"m/d/yyyy", u"12/31/1899"},
      {0.5, u"h:mm AM/PM", u"12:00 PM"},
      {0.25, u"h:mm AM/PM", u"6:00 AM"},
      {0, u"h:mm AM/PM", u"12:00 AM"},
      {0.75, u"hh:mm a/p", u"06:00 p"},
      {0.75, u"h am/pm", u"6 PM"},
      {0.99999, u"hh:mm:ss", u"23:59:59"},
      {0.999999999, u"hh:mm:ss", u"00:00:00"},
      {45366, u"d-mmm-yy", u"15-Mar-24"},
      {45366, u"dddd, mmmm d, yyyy", u"Friday, March 15, 2024"},
      {45366, u"ddd dd mmm yyy", u"Fri 15 Mar 2024"},
      {45366, u"mmmmm", u"M"},
      {45366, u"yy", u"24"},
      {45366.5, u"m/d/yyyy h:mm", u"3/15/2024 12:00"},
      {45366.75, u"yyyy-mm-dd hh:mm:ss", u"2024-03-15 18:00:00"},
      {45366, u"dd\\/mm", u"15/03"},
      {45366, u"d \"of\" mmmm", u"15 of March"},
      {0.5 + 0.123 / 86400, u"h:nn:ss.zzz", u"12:00:00.123"},
      {45366.25, u"ddddd", u"Friday"},
      {45366.25, u"ddd c", u"Fri 3/15/2024 6:00:00 AM"},
      {45366, u"ddd c", u"Fri 3/15/2024"},
      {45366.25, u"ddd t tt", u"Fri 6:00 AM 6:00:00 AM"},
      {45366.25, u"c", u"c"},
      {-1.25, u"yyyy-mm-dd hh:mm", u"1899-12-29 06:00"},
      {1e7, u"m/d/yyyy", u"10000000"},
      {-1e9, u"yyyy", u"-1000000000"},
      {1e20, u"yyyy", u"1E+20"},
      {2958465, u"yyyy-mm-dd", u"9999-12-31"},
  });
}

TEST_F(NumberFormatLocale, CommaDecimalLocale) {
  SetLocaleSettings(CommaLocale());
  // The locale supplies the separators, while the code keeps its own order: "m/d/yyyy" still puts
  // the month first and gives 3.15.2024. "c" is different, since it takes its whole layout from
  // the locale's short date and long time.
  ExpectFormats({
      {1234.5, u"General", u"1234,5"},
      {-0.25, u"", u"-0,25"},
      {1234.5, u"@", u"1234,5"},
      {2.5, u"0", u"2"},
      {1.125, u"0.00", u"1,13"},
      {0.5, u"0%", u"50%"},
      {-0.5, u"0.00%", u"-50,00%"},
      {0, BuiltInExcelNumberFormat(43).c_str(), u"-   "},
      {1.6667, u"# ?\?/?\?", u"1 2/3"},
      {61, u"m/d/yyyy", u"3.1.1900"},
      {0.5, u"h:mm AM/PM", u"12:00 PM"},
      {1.5, u"[h]:mm:ss", u"36:00:00"},
      {1e15, u"General", u"1E+15"},
      {1.5e-7, u"General", u"1,5E-07"},
      {1.5e20, u"@", u"1,5E+20"},
      {-1234.5, u"#,##0.00", u"-1.234,50"},
      {1234567.891, u"#,##0", u"1.234.568"},
      {-1234.5, u"#,##0.00;(#,##0.00)", u"(1.234,50)"},
      {0.125, u"0.0%", u"12,5%"},
      {12345, u"0.00E+00", u"1,23E+04"},
      {1234567, u"#,##0,", u"1.235"},
      {1.75, u"# ?/?", u"1 3/4"},
      {5, u"0.0?", u"5,0 "},
      {45366, u"d/m/yyyy", u"15.3.2024"},
      {45366, u"d-mmm-yy", u"15-Mär-24"},
      {0.5, u"hh:mm", u"12:00"},
      {EncodeTimeOfDay(0, 3, 7, 840), u"mm:ss.0", u"03:07,8"},
      {45366.25, u"ddd c", u"Fri 15.03.2024 06:00:00"},
      {45366, u"m/d/yyyy", u"3.15.2024"},
  });
}

TEST_F(NumberFormatLocale, CompiledCodesFollowLocaleChanges) {
  // The same codes run before and after the locale change. If anything kept from the first run
  // held the old separators or month names, the second run would still print 1,234.50 and Mar.
  EXPECT_EQ(FormatNumber(1234.5, u"#,##0.00 \"x\""), u"1,234.50 x");
  EXPECT_EQ(FormatNumber(45366, u"d-mmm"), u"15-Mar");
  SetLocaleSettings(CommaLocale());
  EXPECT_EQ(FormatNumber(1234.5, u"#,##0.00 \"x\""), u"1.234,50 x");
  EXPECT_EQ(FormatNumber(45366, u"d-mmm"), u"15-M\u00e4r");
  // Clearing the cache must not alter the text, so the answer equals the one just before.
  ClearNumberFormatCache();
  EXPECT_EQ(FormatNumber(45366, u"d-mmm"), u"15-M\u00e4r");
}

TEST(NumberFormat, CellValues) {
  // The code is applied to numbers alone. Text that looks like a number stays as typed, and a
  // formula cell shows its formula with the equals sign added.
  EXPECT_EQ(FormatCellValue(TCellValue::Empty(), u"0.00"), u"");
  EXPECT_EQ(FormatCellValue(TCellValue::FromBoolean(true), u"0.00"), u"TRUE");
  EXPECT_EQ(FormatCellValue(TCellValue::FromBoolean(false), u"General"), u"FALSE");
  EXPECT_EQ(FormatCellValue(TCellValue::FromError(ceDiv0), u"0.00"), u"#DIV/0!");
  EXPECT_EQ(FormatCellValue(TCellValue::FromText(u"12.5"), u"0.00"), u"12.5");
  EXPECT_EQ(FormatCellValue(TCellValue::FromFormula(u"A1+1"), u"0.00"), u"=A1+1");
  EXPECT_EQ(FormatCellValue(TCellValue::FromNumber(1.125), u"0.00"), u"1.13");
  EXPECT_EQ(FormatCellValue(TCellValue::FromNumber(std::nan("")), u"0.00"), u"#NUM!");
}

TEST(NumberFormat, FillSplit) {
  std::u16string before = u"x", after = u"y";
  // Without a fill the answer is false and both outputs are emptied, so the old x and y do not
  // survive.
  EXPECT_FALSE(TryFormatNumberFillSplit(5, u"0.00", before, after));
  EXPECT_EQ(before, u"");
  EXPECT_EQ(after, u"");
  // The code is cut at the fill and the number is written by the part after it. Digit places in
  // front are copied as they stand, so before is the character 0 and not a digit of the value.
  EXPECT_TRUE(TryFormatNumberFillSplit(5, u"0* ", before, after));
  EXPECT_EQ(before, u"0");
  EXPECT_EQ(after, u"5");
  // The second star is the fill character of the first, not a fill of its own.
  EXPECT_TRUE(TryFormatNumberFillSplit(5, u"**0", before, after));
  EXPECT_EQ(before, u"");
  EXPECT_EQ(after, u"5");
  // An empty rest renders like "0".
  EXPECT_TRUE(TryFormatNumberFillSplit(2.5, u"0.00*-", before, after));
  EXPECT_EQ(before, u"0.00");
  EXPECT_EQ(after, u"3");
  EXPECT_TRUE(TryFormatNumberFillSplit(-2, u"_(* 0_)", before, after));
  EXPECT_EQ(before, u" ");
  EXPECT_EQ(after, u"-2 ");
  EXPECT_TRUE(TryFormatNumberFillSplit(1234.5, u"_($* #,##0.00_)", before, after));
  // The blank made by "_(" is kept here, unlike in FormatNumber, so the two parts can be placed at
  // the edges of a cell.
  EXPECT_EQ(before, u" $");
  EXPECT_EQ(after, u"1,234.50 ");
  EXPECT_TRUE(TryFormatNumberFillSplit(-1234.5, u"_($* #,##0.00_);_($* (#,##0.00)", before, after));
  EXPECT_EQ(after, u"(1,234.50)");
  EXPECT_TRUE(TryFormatNumberFillSplit(0, BuiltInExcelNumberFormat(44), before, after));
  EXPECT_EQ(before, u" $");
  EXPECT_EQ(after, u"-   ");
  // A star inside quotes is text. The fill is the later "*x", and the quoted star ends up in the
  // first part.
  EXPECT_TRUE(TryFormatNumberFillSplit(5, u"\"*\"0*x0", before, after));
  EXPECT_EQ(before, u"*0");
  EXPECT_FALSE(TryFormatNumberFillSplit(std::numeric_limits<double>::infinity(), u"0* ", before, after));
  EXPECT_EQ(before, u"");
}

// Random codes built from the characters and pieces that mean something in a
// code, and random values: nothing raises, and the answers are stable.
TEST(NumberFormat, RandomCodesNeverFail) {
  static constexpr char16_t kAlphabet[] = u"0#?.,;%E+-e/\\\"_*$@[]<>=hmsdyHMSDYnzcatpAPGeneral 123";
  static const std::u16string kPieces[] = {u"[h]",      u"[mm]",   u"[ss]",  u"[Red]", u"[Color7]", u"[>=100]",
                                           u"[<0]",     u"[$€-407]", u"[$-409]", u"AM/PM", u"a/p",   u"ampm",
                                           u"General",  u"# ?/?",  u"?/16",  u"E+00",  u"ss.000",  u"ddddd",
                                           u"\"text\"", u"_)",     u"* ",    u"#,##0", u",,",      u"c"};
  // The fixed seed repeats the same sequence on each run with a given standard library, so a
  // failing code can be found again.
  std::mt19937_64 rng(12345);
  // The upper bound is inclusive, and the array also holds the terminating null. Subtracting 2
  // keeps that null out of the codes.
  std::uniform_int_distribution<size_t> pickChar(0, std::size(kAlphabet) - 2);
  std::uniform_int_distribution<size_t> pickPiece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(0, 16);
  const double specials[] = {0, -0.0, 1, -1, 0.5, 1e-300, 5e-324, 1e300, -1e300, 1.7976931348623157e308,
                             2958465.99999999, -693593.5, 45366.75, 1e15, 123456789.987654321};
  std::uniform_real_distribution<double> expo(-320, 308);
  for (int round = 0; round < 6000; ++round) {
    std::u16string code;
    const int n = length(rng);
    for (int i = 0; i < n; ++i) {
      if (rng() % 4 == 0) code += kPieces[pickPiece(rng)];
      else code += kAlphabet[pickChar(rng)];
    }
    for (int k = 0; k < 6; ++k) {
      // Each round takes three of the fifteen special values in turn, so five rounds go through
      // the whole list. The other three are random magnitudes down to the subnormal range,
      // negative for k of 3 and 5.
      const double v = k < 3 ? specials[(static_cast<size_t>(round) * 3 + static_cast<size_t>(k)) % std::size(specials)]
                             : std::pow(10.0, expo(rng)) * (k % 2 ? -1 : 1);
      const std::u16string text = FormatNumber(v, code);
      // Formatting again right away compares the first result with one that may come from the
      // cache.
      EXPECT_EQ(text, FormatNumber(v, code));
      // The marker is an internal sign for literal characters. None of the codes contains it, so
      // finding one means a rendering path forgot to remove it.
      EXPECT_EQ(text.find(kLiteralMarker), std::u16string::npos) << U8(code);
      uint32_t color = 0;
      (void)NumberFormatColor(v, code, color);
      std::u16string before, after;
      if (TryFormatNumberFillSplit(v, code, before, after)) {
        EXPECT_EQ((before + after).find(kLiteralMarker), std::u16string::npos) << U8(code);
      }
    }
  }
}

// Denominator limits too large to try one by one must give what trying them
// would: the closest fraction, the smallest denominator on ties.
TEST(NumberFormat, LargeDenominatorLimitsMatchTheSearch) {
  // Must stay equal to the denominator written in the code at the end of the loop, or the two
  // searches cover different ranges.
  constexpr int64_t kLimit = 250000;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> fraction(0.0001, 0.9999);
  for (int round = 0; round < 12; ++round) {
    const double f = round == 0 ? 0.14159265358979 : round == 1 ? 1.0 / 3 : fraction(rng);
    int64_t bestN = 0, bestD = 1;
    double bestErr = std::numeric_limits<double>::infinity();
    for (int64_t d = 1; d <= kLimit; ++d) {
      int64_t n = static_cast<int64_t>(std::nearbyint(f * static_cast<double>(d)));
      // Small denominators can round the numerator to 0, which is no fraction. With f at least
      // 0.0001, larger ones give a usable numerator well before the limit.
      if (n == 0) continue;
      const double err = std::fabs(static_cast<double>(n) / static_cast<double>(d) - f);
      // The strict comparison keeps the first denominator on a tie. For 1/3 the search settles at
      // d = 3, and 2/6 gives the same error and does not replace it, so the answer is in lowest
      // terms.
      if (err < bestErr) {
        bestErr = err;
        bestN = n;
        bestD = d;
      }
    }
    const std::u16string expected = IntToText(bestN) + u"/" + IntToText(bestD);
    EXPECT_EQ(U8(FormatNumber(f, u"?/250000")), U8(expected)) << f;
  }
}
