/*
 * Runs the text functions through the evaluator and compares the shown form of their results. A
 * text result is shown in quotes, so a bare 1234.5 is a number and a quoted one is text. Most
 * tests use formulas alone; the last one puts a formula into a cell and recalculates, to see an
 * array result fill the neighbouring cells.
 */
#include <gtest/gtest.h>

#include "../formula/FunctionCases.h"
#include "../formula/RecalcFixture.h"
#include "Corvanite.Base.Locale.h"

using namespace corvanite;
using corvanite::test::TFormulaCase;

namespace {

using Text2Test = corvanite::test::TFunctionFixture;

TEST_F(Text2Test, TextAroundDelimiters) {
  // A negative instance counts from the end. The text has two hyphens, so a third is #N/A unless
  // the fifth argument is 1, which makes the end of the text count as a delimiter. An instance
  // larger than the text length, such as 4 for "abc", is #VALUE!. With several delimiters the
  // earliest match in the text wins, not the first in the list. An empty delimiter matches at
  // once.
  const TFormulaCase cases[] = {
      {"=TEXTBEFORE(\"2024-06-30\",\"-\")", "\"2024\""},
      {"=TEXTAFTER(\"2024-06-30\",\"-\")", "\"06-30\""},
      {"=TEXTBEFORE(\"2024-06-30\",\"-\",2)", "\"2024-06\""},
      {"=TEXTBEFORE(\"2024-06-30\",\"-\",-1)", "\"2024-06\""},
      {"=TEXTAFTER(\"2024-06-30\",\"-\",-1)", "\"30\""},
      {"=TEXTBEFORE(\"2024-06-30\",\"-\",3)", "#N/A"},
      {"=TEXTBEFORE(\"2024-06-30\",\"-\",3,,1)", "\"2024-06-30\""},
      {"=TEXTAFTER(\"2024-06-30\",\"-\",-3,,1)", "\"2024-06-30\""},
      {"=TEXTBEFORE(\"axb\",\"X\")", "#N/A"},
      {"=TEXTBEFORE(\"axb\",\"X\",,1)", "\"a\""},
      {"=TEXTBEFORE(\"axb\",\"X\",,,,\"none\")", "\"none\""},
      {"=TEXTAFTER(\"a,b;c\",{\";\",\",\"})", "\"b;c\""},
      {"=TEXTBEFORE(\"abc\",\"\")", "\"\""},
      {"=TEXTAFTER(\"abc\",\"\")", "\"abc\""},
      {"=TEXTBEFORE(\"abc\",\"b\",0)", "#VALUE!"},
      {"=TEXTBEFORE(\"abc\",\"b\",4)", "#VALUE!"},
      {"=TEXTBEFORE(\"abc\",\"b\",-1E+300)", "#VALUE!"},
      {"=TEXTBEFORE(\"abc\",\"b\",,2)", "#VALUE!"},
      {"=TEXTBEFORE(1/0,\"b\")", "#DIV/0!"},
      {"=TEXTBEFORE(\"abc\")", "#VALUE!"},
  };
  ExpectCases(cases);
}

TEST_F(Text2Test, NumbersAsText) {
  // NUMBERVALUE ignores blanks, even between digits, but refuses a group separator after the
  // decimal one. FIXED rounds halves away from zero and by the decimal text: 2.675 gives 2.68
  // although its double lies slightly below. A result that rounds to zero loses its minus sign.
  // 1E+300 has 301 digits, 100 separators and 3 characters for the decimals, together 404.
  const TFormulaCase cases[] = {
      {"=NUMBERVALUE(\"1.234,5\",\",\",\".\")", "1234.5"},
      {"=NUMBERVALUE(\"1,234.5\")", "1234.5"},
      {"=NUMBERVALUE(\"12%\")", "0.12"},
      {"=NUMBERVALUE(\" 3 5 \")", "35"},
      {"=NUMBERVALUE(\"\")", "0"},
      {"=NUMBERVALUE(\"1.5e3\")", "1500"},
      {"=NUMBERVALUE(\"1,5\",\",\",\"\")", "1.5"},
      {"=NUMBERVALUE(\"1.2.3\")", "#VALUE!"},
      {"=NUMBERVALUE(\"1.2,3\")", "#VALUE!"},
      {"=NUMBERVALUE(\"$12\")", "#VALUE!"},
      {"=NUMBERVALUE(\"1,5\",\",\",\",\")", "#VALUE!"},
      {"=FIXED(1234.567)", "\"1,234.57\""},
      {"=FIXED(1234.567,0)", "\"1,235\""},
      {"=FIXED(1234.567,1,TRUE)", "\"1234.6\""},
      {"=FIXED(-1234.567,1)", "\"-1,234.6\""},
      {"=FIXED(1234.5,-2)", "\"1,200\""},
      {"=FIXED(2.675,2)", "\"2.68\""},
      {"=FIXED(-0.001,2)", "\"0.00\""},
      {"=FIXED(0.5,0)", "\"1\""},
      {"=FIXED(1E+20,0,TRUE)", "\"100000000000000000000\""},
      {"=LEN(FIXED(1E+300,2))", "404"},
      {"=FIXED(1,\"x\")", "#VALUE!"},
      {"=FIXED(1,128)", "#VALUE!"},
      {"=DOLLAR(1234.567)", "\"$1,234.57\""},
      {"=DOLLAR(2.5,0)", "\"$3\""},
      {"=DOLLAR(-2.5,0)", "\"($3)\""},
      {"=DOLLAR(1234.5,-2)", "\"$1,200\""},
      {"=DOLLAR(\"x\")", "#VALUE!"},
  };
  ExpectCases(cases);
}

TEST_F(Text2Test, FixedFollowsTheLocaleSeparators) {
  TLocaleSettings settings = TLocaleSettings::EnUS();
  settings.DecimalSeparator = u',';
  settings.ThousandSeparator = u'.';
  SetLocaleSettings(settings);
  // Both results are taken before the locale is put back and checked after it, so that a failed
  // check cannot leave the changed separators to later tests.
  const std::string fixed = Calc("=FIXED(1234.567)");
  const std::string value = Calc("=NUMBERVALUE(\"1.234,5\")");
  SetLocaleSettings(TLocaleSettings::EnUS());
  EXPECT_EQ(fixed, "\"1.234,57\"");
  // The number itself is shown with the decimal comma, because Calc ran while the changed locale
  // was in force.
  EXPECT_EQ(value, "1234,5");
}

TEST_F(Text2Test, CharactersAndValues) {
  SetText("B1", "x");
  // B3 stays empty, and ARRAYTOTEXT(B1:B3) must keep it as an empty last item.
  SetNumber("B2", 2);
  // 1114112 is one past the last Unicode code point, and 55296 is the first surrogate, which is no
  // character by itself. 128512 needs two UTF-16 units, so LEN gives 2 while UNICODE joins them
  // again. UNICODE(65) reads the text "65" and returns the code of "6", 54. The numbers up to
  // 10000 take 38894 digits even before the separators, too long for a text result.
  const TFormulaCase cases[] = {
      {"=UNICHAR(65)", "\"A\""},
      {"=UNICHAR(65.9)", "\"A\""},
      {"=UNICHAR(0)", "#VALUE!"},
      {"=UNICHAR(1114112)", "#VALUE!"},
      {"=UNICHAR(55296)", "#N/A"},
      {"=LEN(UNICHAR(128512))", "2"},
      {"=UNICODE(65)", "54"},
      {"=UNICODE(\"\")", "#VALUE!"},
      {"=UNICODE(UNICHAR(128512))", "128512"},
      {"=UNICODE(\"\xC3\xA9t\xC3\xA9\")", "233"},
      {"=T(\"a\")", "\"a\""},
      {"=T(1)", "\"\""},
      {"=T()", "\"\""},
      {"=T(NA())", "#N/A"},
      {"=VALUETOTEXT(TRUE)", "\"TRUE\""},
      {"=VALUETOTEXT(\"a\")", "\"a\""},
      {"=VALUETOTEXT(\"a\",1)", "\"\"a\"\""},
      {"=VALUETOTEXT(1/0)", "\"#DIV/0!\""},
      {"=VALUETOTEXT(1,2)", "#VALUE!"},
      {"=ARRAYTOTEXT({1,2;3,4})", "\"1, 2, 3, 4\""},
      {"=ARRAYTOTEXT({1,\"a\";TRUE,4},1)", "\"{1,\"a\";TRUE,4}\""},
      {"=ARRAYTOTEXT(B1:B3)", "\"x, 2, \""},
      {"=ARRAYTOTEXT(1/0)", "\"#DIV/0!\""},
      {"=ARRAYTOTEXT(5)", "\"5\""},
      {"=ARRAYTOTEXT({1,2},3)", "#VALUE!"},
      {"=ARRAYTOTEXT(SEQUENCE(10000))", "#VALUE!"},
  };
  ExpectCases(cases);
}

TEST_F(Text2Test, TextSplitShapes) {
  // A plain call shows the first piece, so ARRAYTOTEXT in its strict form is wrapped around it to
  // show the shape. Rows shorter than the widest are padded with #N/A or with the last argument.
  // The fourth argument drops empty pieces, and the fifth ignores case.
  const TFormulaCase cases[] = {
      {"=TEXTSPLIT(\"a,b,c\",\",\")", "\"a\""},
      {"=TEXTSPLIT(\"a,b,c\",\";\")", "\"a,b,c\""},
      {"=ARRAYTOTEXT(TEXTSPLIT(\"a,b,c\",\",\"),1)", "\"{\"a\",\"b\",\"c\"}\""},
      {"=ARRAYTOTEXT(TEXTSPLIT(\"a,b;c\",\",\",\";\"),1)", "\"{\"a\",\"b\";\"c\",#N/A}\""},
      {"=ARRAYTOTEXT(TEXTSPLIT(\"a,b;c\",\",\",\";\",,,\"-\"),1)", "\"{\"a\",\"b\";\"c\",\"-\"}\""},
      {"=ARRAYTOTEXT(TEXTSPLIT(\"a,,b\",\",\"),1)", "\"{\"a\",\"\",\"b\"}\""},
      {"=ARRAYTOTEXT(TEXTSPLIT(\"a,,b\",\",\",,TRUE),1)", "\"{\"a\",\"b\"}\""},
      {"=ARRAYTOTEXT(TEXTSPLIT(\"aXbxc\",\"x\",,,1),1)", "\"{\"a\",\"b\",\"c\"}\""},
      {"=ARRAYTOTEXT(TEXTSPLIT(\"a b-c\",{\" \",\"-\"}),1)", "\"{\"a\",\"b\",\"c\"}\""},
      {"=ARRAYTOTEXT(TEXTSPLIT(\"a;b\",,\";\"),1)", "\"{\"a\";\"b\"}\""},
      {"=textsplit(\"a,b\",\",\")", "\"a\""},
      {"=_xlfn.TEXTSPLIT(\"a,b\",\",\")", "\"a\""},
      {"=TEXTSPLIT(\"abc\",\"\")", "#VALUE!"},
      {"=TEXTSPLIT(\"abc\")", "#VALUE!"},
  };
  ExpectCases(cases);
}

using Text2Spill = corvanite::test::TRecalcFixture;

TEST_F(Text2Spill, TextSplitSpills) {
  // Only A1 holds a formula; B1 and C1 get their values from its spill.
  Put("A1", "=TEXTSPLIT(\"a,b,c\",\",\")");
  EXPECT_EQ(Cached("A1"), "\"a\"");
  EXPECT_EQ(Cached("B1"), "\"b\"");
  EXPECT_EQ(Cached("C1"), "\"c\"");
}

}  // namespace
