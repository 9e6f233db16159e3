// The delimited-text grammar shared by CSV import and the import functions.
#include <gtest/gtest.h>

#include <string>

#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Csv.h"

using namespace corvanite;

namespace {

std::string Show(const TDelimitedRows& ARows) {
  std::string out;
  for (const TDelimitedRow& row : ARows) {
    out += "[";
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += '|';
      out += U8(row[i]);
    }
    out += "]";
  }
  return out;
}

}  // namespace

TEST(CsvGrammar, LineFields) {
  struct TCase {
    std::u16string_view Line;
    char16_t Delimiter;
    TDelimitedRow Fields;
  };
  const TCase cases[] = {
      {u"a,b,", u',', {u"a", u"b", u""}},
      {u"", u',', {u""}},
      {u"\"x,y\",z", u',', {u"x,y", u"z"}},
      {u"\"He said \"\"hi\"\"\"", u',', {u"He said \"hi\""}},
      {u"\"\"\"\"", u',', {u"\""}},
      {u"a,\"\",b", u',', {u"a", u"", u"b"}},
      {u"ab\"c,d\"e", u',', {u"abc,de"}},     // a quote inside a field switches quoting
      {u"a,\"open, to the end", u',', {u"a", u"open, to the end"}},
      {u" a , b ", u',', {u" a ", u" b "}},    // nothing is trimmed
      {u"a\tb,c\t", u'\t', {u"a", u"b,c", u""}},
      {u"a;\"b;c\";", u';', {u"a", u"b;c", u""}},
      {u"x\r\ny", u',', {u"x\r\ny"}},          // a line holds no record breaks
  };
  for (const TCase& c : cases) EXPECT_EQ(ParseDelimitedLine(c.Line, c.Delimiter), c.Fields) << U8(c.Line);
  EXPECT_EQ(ParseCsvLine(u"1;2,3"), (TDelimitedRow{u"1;2", u"3"}));
}

TEST(CsvGrammar, DetectDelimiter) {
  EXPECT_EQ(DetectTextDelimiter(u"a\tb,c"), u',');   // a tie
  EXPECT_EQ(DetectTextDelimiter(u"a\tb\tc,d"), u'\t');
  EXPECT_EQ(DetectTextDelimiter(u""), u',');
  EXPECT_EQ(DetectTextDelimiter(u"\"a\t\t\",b"), u'\t');  // quoted ones count too
  // Only the first 4096 characters are looked at.
  EXPECT_EQ(DetectTextDelimiter(u"\t\t" + std::u16string(4094, u'x') + u",,,,"), u'\t');
  EXPECT_EQ(DetectTextDelimiter(u"," + std::u16string(4095, u'x') + u"\t\t"), u',');
}

TEST(CsvGrammar, BodyRecords) {
  struct TCase {
    std::u16string_view Text;
    std::string Rows;
  };
  const TCase cases[] = {
      {u"a,b\r\n", "[a|b]"},
      {u"a\r\rb", "[a][][b]"},
      {u"a\n\nb\n", "[a][][b]"},
      {u"\n", "[]"},
      {u"x,y\r\n1,2", "[x|y][1|2]"},
      // Quoted line breaks stay in their field, as LF.
      {u"\"multi\r\nline\",2\r\n3", "[multi\nline|2][3]"},
      {u"\"a\rb\nc\",\"\"\"q\"\"\"\n", "[a\nb\nc|\"q\"]"},
      {u"\"\r\n\"", "[\n]"},
      // An open quote runs to the end of the text.
      {u"a,\"b\nc", "[a|b\nc]"},
      {u"\"\"", "[]"},
  };
  for (const TCase& c : cases) {
    TDelimitedRows rows;
    EXPECT_TRUE(ParseDelimitedBody(c.Text, u',', rows)) << U8(c.Text);
    EXPECT_EQ(Show(rows), c.Rows) << U8(c.Text);
  }
  TDelimitedRows rows{{u"old"}};
  EXPECT_FALSE(ParseDelimitedBody(u"", u',', rows));
  EXPECT_TRUE(rows.empty());
  ASSERT_TRUE(ParseDelimitedBody(u"a\tb\n", u'\t', rows));
  EXPECT_EQ(Show(rows), "[a|b]");
}

TEST(CsvGrammar, EscapeField) {
  struct TCase {
    std::u16string_view Field;
    char16_t Delimiter;
    std::u16string_view Written;
  };
  const TCase cases[] = {
      {u"a\"b", u',', u"\"a\"\"b\""},
      {u"line\nbreak", u',', u"\"line\nbreak\""},
      {u"cr\r", u',', u"\"cr\r\""},
      {u" lead", u',', u" lead"},
      {u"a,b", u',', u"\"a,b\""},
      {u"a,b", u';', u"a,b"},
      {u"a;b", u';', u"\"a;b\""},
      {u"", u',', u""},
  };
  for (const TCase& c : cases) EXPECT_EQ(TCsvIO::EscapeCsvField(c.Field, c.Delimiter), c.Written) << U8(c.Field);
}

TEST(CsvGrammar, SanitizeFileNamePart) {
  EXPECT_EQ(TCsvIO::SanitizeFileNamePart(u"Q1/Q2"), u"Q1_Q2");
  EXPECT_EQ(TCsvIO::SanitizeFileNamePart(u"\u00dcnits"), u"_nits");
  EXPECT_EQ(TCsvIO::SanitizeFileNamePart(u"  My-Data_1 . "), u"My-Data_1 _");
  EXPECT_EQ(TCsvIO::SanitizeFileNamePart(u"../x\\y\t"), u"___x_y_");
  EXPECT_EQ(TCsvIO::SanitizeFileNamePart(u"   "), u"Sheet");
  EXPECT_EQ(TCsvIO::SanitizeFileNamePart(u""), u"Sheet");
}
