#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Types.h"

using namespace corvanite;

TEST(ColumnLetters, RoundTripsEveryValidColumn) {
  for (int32_t col = 1; col <= kMaxCols; ++col) {
    const std::u16string letters = ColToLetters(col);
    ASSERT_EQ(LettersToCol(letters), col) << U8(letters);
    ASSERT_EQ(LettersToCol(AsciiLowerCase(letters)), col);
  }
}

TEST(ColumnLetters, EdgeCases) {
  EXPECT_EQ(ColToLetters(0), u"");
  EXPECT_EQ(ColToLetters(-5), u"");
  EXPECT_EQ(ColToLetters(1), u"A");
  EXPECT_EQ(ColToLetters(26), u"Z");
  EXPECT_EQ(ColToLetters(27), u"AA");
  EXPECT_EQ(ColToLetters(16384), u"XFD");
  EXPECT_EQ(ColToLetters(18279), u"AAAA");
  EXPECT_EQ(ColToLetters(std::numeric_limits<int32_t>::max()), u"FXSHRXW");
  struct {
    std::u16string Text;
    int32_t Col;
  } cases[] = {{u"XFD", 16384}, {u"xfd", 16384}, {u"XFE", 0}, {u"ABCD", 0}, {u"", 0},
               {u"A1", 0},      {u"Z", 26},      {u"$A", 0},  {u"\u00c4", 0}};
  for (const auto& c : cases) EXPECT_EQ(LettersToCol(c.Text), c.Col) << U8(c.Text);
}

TEST(CellAddress, ParsesA1Text) {
  struct {
    std::u16string Text;
    int32_t Col, Row;
  } cases[] = {
      {u"$A$1", 1, 1},   {u"$B$3", 2, 3},      {u"b3", 2, 3},          {u"B 3", 2, 3},     {u"XFD1048576", 16384, 1048576},
      {u"A1048577", 0, 0}, {u"A", 0, 0},       {u"1", 0, 0},           {u"AB12CD", 0, 0},  {u"3B", 0, 0},
      {u"A0", 0, 0},     {u"XFE1", 0, 0},      {u"Sheet1!A1", 0, 0},   {u"", 0, 0},        {u"ABCD1", 0, 0},
      {u"A99999999999", 0, 0}, {u"A001", 1, 1}, {u"!A1", 1, 1},
  };
  for (const auto& c : cases) {
    const TCellAddress a = TCellAddress::FromA1(c.Text);
    EXPECT_EQ(a.Col, c.Col) << U8(c.Text);
    EXPECT_EQ(a.Row, c.Row) << U8(c.Text);
    EXPECT_EQ(TCellAddress::FromKey(c.Text), a);
  }
}

TEST(CellAddress, KeysAndValidity) {
  EXPECT_EQ((TCellAddress{3, 7}).ToKey(), u"C7");
  EXPECT_EQ((TCellAddress{0, 5}).ToKey(), u"5");
  EXPECT_EQ((TCellAddress{28, 1}).ToA1(), u"AB1");
  EXPECT_TRUE((TCellAddress{16384, 1048576}).IsValid());
  EXPECT_FALSE((TCellAddress{16385, 1}).IsValid());
  EXPECT_FALSE((TCellAddress{1, 0}).IsValid());
  EXPECT_EQ(TCellAddress::FromA1(TCellAddress{16384, 1048576}.ToKey()), (TCellAddress{16384, 1048576}));
}

TEST(CellRange, ParsesAndNormalises) {
  const TCellRange r = TCellRange::FromA1(u"B2:A1");
  EXPECT_EQ(r, TCellRange::Create(1, 1, 2, 2));
  EXPECT_EQ(TCellRange::FromA1(u" C3 "), TCellRange::Create(3, 3, 3, 3));
  EXPECT_EQ(TCellRange::FromA1(u"A1:").StartCol, 0);
  EXPECT_EQ(TCellRange::FromA1(u"$A$1:$C$3"), TCellRange::Create(1, 1, 3, 3));
  EXPECT_EQ(TCellRange::Create(3, 3, 1, 1).ToA1(), u"A1:C3");
  EXPECT_EQ(TCellRange::Create(2, 2, 2, 2).ToA1(), u"B2");
  EXPECT_EQ(TCellRange::Create(3, 1, 1, 3).Normalize(), TCellRange::Create(1, 1, 3, 3));
}

TEST(CellRange, GeometryWorksOnTheNormalisedForm) {
  const TCellRange r = TCellRange::Create(4, 5, 2, 3);  // B3:D5 held backwards
  EXPECT_EQ(r.Width(), 3);
  EXPECT_EQ(r.Height(), 3);
  EXPECT_TRUE(r.Contains(2, 3));
  EXPECT_TRUE(r.Contains(4, 5));
  EXPECT_FALSE(r.Contains(5, 5));
  EXPECT_TRUE(r.ContainsAddress(TCellAddress{3, 4}));
  EXPECT_TRUE(r.Intersects(TCellRange::Create(4, 5, 9, 9)));   // touching corner
  EXPECT_FALSE(r.Intersects(TCellRange::Create(5, 1, 9, 9)));  // right of it
  EXPECT_FALSE(r.Intersects(TCellRange::Create(1, 6, 9, 9)));  // below it
  EXPECT_TRUE(r.Intersects(TCellRange::Create(9, 9, 1, 1)));   // contains it, backwards
}

TEST(CellValue, ConstructorsResetTheOtherFields) {
  const TCellValue t = TCellValue::FromText(u"x");
  EXPECT_EQ(t.Kind, cvkText);
  EXPECT_EQ(t.Number, 0);
  EXPECT_EQ(t.ErrorCode, ceNone);
  EXPECT_TRUE(t.Formula.empty());
  EXPECT_EQ(TCellValue::FromFormula(u"SUM(A1)").Formula, u"=SUM(A1)");
  EXPECT_EQ(TCellValue::FromFormula(u"=A1").Formula, u"=A1");
  const TCellValue f = TCellValue::FromFormula(u"");
  EXPECT_EQ(f.Kind, cvkFormula);
  EXPECT_TRUE(f.Formula.empty());
  EXPECT_TRUE(TCellValue::Empty().IsEmpty());
  EXPECT_FALSE(TCellValue::FromNumber(0).IsEmpty());
}

TEST(CellValue, ErrorTexts) {
  struct {
    TCellErrorCode Code;
    std::u16string Text;
  } cases[] = {{ceNone, u"#ERROR!"}, {ceDiv0, u"#DIV/0!"}, {ceNA, u"#N/A"},      {ceName, u"#NAME?"},
               {ceNull, u"#NULL!"},  {ceNum, u"#NUM!"},    {ceRef, u"#REF!"},    {ceValue, u"#VALUE!"},
               {ceCirc, u"#CIRC!"},  {ceSpill, u"#SPILL!"}, {static_cast<TCellErrorCode>(42), u"#ERROR!"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorCodeToString(c.Code), c.Text);
    EXPECT_EQ(TCellValue::FromError(c.Code).ToDisplayString(), c.Text);
  }
}

TEST(CellValue, DisplayStringOfNumbersIsTheShortGeneralForm) {
  struct {
    double Value;
    std::u16string Text;
  } cases[] = {
      {2.5, u"2.5"},
      {3, u"3"},
      {-0.125, u"-0.125"},
      {0.0001, u"0.0001"},
      {0.00001, u"1E-5"},
      {1.5e20, u"1.5E+20"},
      {1e15, u"1E+15"},
      {999999999999999, u"999999999999999"},
      {1234567890123456, u"1.23456789012346E+15"},
      {0.1 + 0.2, u"0.3"},
      {0, u"0"},
      {-0.0, u"0"},
      {1234.5, u"1234.5"},
      {-1.5e-10, u"-1.5E-10"},
      {123456789.123456789, u"123456789.123457"},
      {0.000123456789012345678, u"0.000123456789012346"},
      {1.7976931348623157e308, u"1.79769313486232E+308"},
      {5e-324, u"4.94065645841247E-324"},
      {100, u"100"},
      {1e-3, u"0.001"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TCellValue::FromNumber(c.Value).ToDisplayString(), c.Text) << c.Value;
}

TEST(CellValue, DisplayStringOfOtherKinds) {
  EXPECT_EQ(TCellValue::Empty().ToDisplayString(), u"");
  EXPECT_EQ(TCellValue::FromText(u" a ").ToDisplayString(), u" a ");
  EXPECT_EQ(TCellValue::FromBoolean(true).ToDisplayString(), u"TRUE");
  EXPECT_EQ(TCellValue::FromBoolean(false).ToDisplayString(), u"FALSE");
  EXPECT_EQ(TCellValue::FromFormula(u"A1+1").ToDisplayString(), u"=A1+1");
  EXPECT_EQ(TCellValue::FromNumber(std::nan("")).ToDisplayString(), u"#NUM!");
  EXPECT_EQ(TCellValue::FromNumber(-std::numeric_limits<double>::infinity()).ToDisplayString(), u"#NUM!");
}

TEST(CellValue, DisplayStringUsesTheLocaleDecimalSeparator) {
  TLocaleSettings s = TLocaleSettings::EnUS();
  s.DecimalSeparator = u',';
  SetLocaleSettings(s);
  EXPECT_EQ(TCellValue::FromNumber(2.5).ToDisplayString(), u"2,5");
  EXPECT_EQ(TCellValue::FromNumber(1.5e20).ToDisplayString(), u"1,5E+20");
  SetLocaleSettings(TLocaleSettings::EnUS());
  EXPECT_EQ(NumberToGeneralText(1e15, 4), u"1E+0015");
  EXPECT_EQ(NumberToGeneralText(0.00001, 4), u"1E-0005");
}

TEST(FileFormat, ByExtension) {
  struct {
    std::u16string Name;
    TCorvaniteFileFormat Format;
  } cases[] = {{u"book.cvn", ffCvn},         {u"/tmp/Book.XLSM", ffXlsx}, {u"a.xlsx", ffXlsx},
               {u"C:\\x\\data.ODS", ffOds},  {u"t.csv", ffCsv},         {u"noext", ffAuto},
               {u"dir.d/noext", ffAuto},     {u"a.txt", ffAuto},        {u"", ffAuto},
               {u"archive.xlsx.bak", ffAuto}};
  for (const auto& c : cases) EXPECT_EQ(FileFormatFromExtension(c.Name), c.Format) << U8(c.Name);
}

namespace {

// The digits as the correctly rounded scientific form gives them: the
// reference the quick integer way must match.
int ReferenceDigits15(double AMagnitude, char* ADigits, int& AExp10) {
  AExp10 = 0;
  if (!(AMagnitude > 0) || !std::isfinite(AMagnitude)) return 0;
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, AMagnitude, std::chars_format::scientific, 14);
  const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  const size_t ePos = sci.find('e');
  int count = 0;
  for (size_t i = 0; i < ePos; ++i)
    if (sci[i] != '.') ADigits[count++] = sci[i];
  while (count > 1 && ADigits[count - 1] == '0') --count;
  std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), AExp10);
  return count;
}

std::vector<double> DigitCases() {
  std::vector<double> cases = {0.0, -0.0, -1.5, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                               999999999999999.0, 999999999999999.5, 1e15, 1e15 - 1, 9007199254740992.0,
                               9.999999999999995, 9.9999999999999947, 0.99999999999999994, 0.1, 0.2, 0.3,
                               2.675, 1.005, 123456789012345.6, 0.000123456789012345};
  for (int i = 0; i <= 100000; ++i) {
    cases.push_back(i);
    cases.push_back(i + 0.5);
    cases.push_back(i * 0.25 + 0.125);
    cases.push_back(i / 1000.0);
  }
  // Powers of ten and their neighbours, and values just below them that
  // round up to the next power in 15 digits.
  for (int e = -324; e <= 308; ++e) {
    const double p = std::pow(10.0, e);
    double up = p;
    double down = p;
    for (int k = 0; k < 4; ++k) {
      cases.push_back(up);
      cases.push_back(down);
      up = std::nextafter(up, std::numeric_limits<double>::infinity());
      down = std::nextafter(down, 0.0);
    }
    cases.push_back(p * 0.9999999999999995);
    cases.push_back(p * 0.99999999999999949);
    cases.push_back(p * 0.99999999999999951);
    cases.push_back(p * 9.999999999999995);
  }
  std::mt19937_64 random(20261219);
  // 15 to 17 significant digits at every decimal scale the quick way tries.
  for (int n = 0; n < 60000; ++n) {
    const int digits = 15 + n % 3;
    const uint64_t top = digits == 15 ? 1000000000000000ull : digits == 16 ? 10000000000000000ull : 100000000000000000ull;
    const uint64_t m = top / 10 + random() % (top - top / 10);
    const int scale = static_cast<int>(random() % 30);
    cases.push_back(static_cast<double>(m) / std::pow(10.0, scale));
    cases.push_back(static_cast<double>(m) * std::pow(10.0, -scale));
    // Shorter decimals: the quick way's usual work.
    const uint64_t shorter = random() % 1000000000000000ull;
    cases.push_back(static_cast<double>(shorter) / std::pow(10.0, random() % 23));
  }
  // Subnormals.
  for (int n = 0; n < 20000; ++n) cases.push_back(std::bit_cast<double>(random() & 0x000FFFFFFFFFFFFFull));
  // Any finite bit pattern.
  for (int n = 0; n < 300000;) {
    const double v = std::bit_cast<double>(random());
    if (!std::isfinite(v)) continue;
    cases.push_back(v);
    ++n;
  }
  return cases;
}

}  // namespace

TEST(DecimalDigits15, MatchesTheCorrectlyRoundedScientificForm) {
  for (const double value : DigitCases()) {
    const double magnitude = std::fabs(value);
    char expected[16];
    char actual[16];
    int expectedExp = 0;
    int actualExp = 0;
    const int expectedCount = ReferenceDigits15(magnitude, expected, expectedExp);
    const int actualCount = DecimalDigits15(magnitude, actual, actualExp);
    ASSERT_EQ(actualCount, expectedCount) << std::bit_cast<uint64_t>(magnitude);
    if (expectedCount == 0) continue;
    ASSERT_EQ(std::string_view(actual, static_cast<size_t>(actualCount)),
              std::string_view(expected, static_cast<size_t>(expectedCount)))
        << std::bit_cast<uint64_t>(magnitude);
    ASSERT_EQ(actualExp, expectedExp) << std::bit_cast<uint64_t>(magnitude);
  }
}

TEST(DecimalDigits15, GeneralTextOfNumbersTheQuickWayTakes) {
  const struct {
    double Value;
    const char16_t* Text;
  } cases[] = {{1.5, u"1.5"},
               {-1234.25, u"-1234.25"},
               {0.001, u"0.001"},
               {0.0001, u"0.0001"},
               {0.00001, u"1E-05"},
               {100, u"100"},
               {123456789012345, u"123456789012345"},
               {1234567890123456, u"1.23456789012346E+15"},
               {0.1 + 0.2, u"0.3"},
               {2.675, u"2.675"}};
  for (const auto& c : cases) EXPECT_EQ(NumberToGeneralText(c.Value, 2, u'.'), c.Text) << c.Value;
}
