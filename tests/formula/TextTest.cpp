#include <gtest/gtest.h>

#include "Corvanite.Formula.Builtins.Text.h"
#include "FunctionCases.h"

using namespace corvanite;
using corvanite::test::TFormulaCase;

namespace {

class TextTest : public corvanite::test::TFunctionFixture {
 protected:
  void SetUp() override {
    // B1:B3: a, empty, b
    SetText("B1", "a");
    SetText("B3", "b");
  }
};

TEST_F(TextTest, LengthsAndPiecesCountCodeUnits) {
  const TFormulaCase cases[] = {
      {"=LEN()", "0"},
      {"=LEN(1/3)", "17"},
      {"=LEN(TRUE)", "4"},
      {"=LEN(\"\xF0\x9F\x98\x80\")", "2"},
      {"=LEN(A1)", "0"},
      {"=LEFT(\"abc\",-1)", "#VALUE!"},
      {"=LEFT(\"abc\",10)", "\"abc\""},
      {"=LEFT(\"abc\",\"x\")", "#VALUE!"},
      {"=LEFT(\"abc\")", "\"a\""},
      {"=LEFT(1234,2)", "\"12\""},
      {"=RIGHT(\"abc\",2)", "\"bc\""},
      {"=RIGHT(\"abc\")", "\"c\""},
      {"=RIGHT(\"abc\",-1)", "#VALUE!"},
      {"=RIGHT(\"abc\",1E+308)", "\"abc\""},
      {"=LEFT()", "#VALUE!"},
      {"=MID(\"abc\",5,2)", "\"\""},
      {"=MID(\"abc\",0,1)", "#VALUE!"},
      {"=MID(\"abc\",1,-1)", "#VALUE!"},
      {"=MID(\"abcdef\",2,3)", "\"bcd\""},
      {"=MID(\"abc\",\"x\",1)", "#VALUE!"},
      {"=MID(\"abc\",2)", "#VALUE!"},
      {"=MID(\"abc\",2,1E+308)", "\"bc\""},
      {"=MID(\"abc\",1E+308,1E+308)", "\"\""},
  };
  ExpectCases(cases);
}

TEST_F(TextTest, CaseTrimAndComparison) {
  const TFormulaCase cases[] = {
      // Case follows Unicode one character at a time (so "ß" stays).
      {"=UPPER(\"stra\xC3\x9F" "e \xC3\xA9\")", "\"STRA\xC3\x9F" "E \xC3\x89\""},
      {"=UPPER(\"\xC3\xA9lan\")", "\"\xC3\x89LAN\""},
      {"=LOWER(\"\xC3\x80" "BC\")", "\"\xC3\xA0" "bc\""},
      {"=LOWER(\"\xC3\x80" "B\")", "\"\xC3\xA0" "b\""},
      {"=PROPER(\"o'neil 2nd \xC3\xA9" "clair\")", "\"O'Neil 2Nd \xC3\x89" "clair\""},
      {"=PROPER(\"\xC3\xA9" "clair\")", "\"\xC3\x89" "clair\""},
      {"=UPPER(\"\xD0\xB4\xCE\xB1\")", "\"\xD0\x94\xCE\x91\""},
      {"=\"\xC3\x89\"=\"\xC3\xA9\"", "TRUE"},
      {"=PROPER(\"HELLO wORLD\")", "\"Hello World\""},
      {"=TRIM(\"  a  b  \")", "\"a b\""},
      {"=EXACT(\"a\",\"A\")", "FALSE"},
      {"=EXACT(1,\"1\")", "TRUE"},
      {"=EXACT(\"a\")", "#VALUE!"},
      {"=CONCAT(NA(),\"x\")", "#N/A"},
      {"=CONCAT(B1:B3,1)", "\"ab1\""},
      {"=CONCATENATE(\"a\",1,TRUE)", "\"a1TRUE\""},
      {"=_xlfn.concat(\"a\",\"b\")", "\"ab\""},
      {"=CONCAT()", "\"\""},
  };
  ExpectCases(cases);
}

TEST_F(TextTest, ReptIsBoundedAndBuiltOnce) {
  const TFormulaCase cases[] = {
      {"=REPT(\"ab\",3)", "\"ababab\""},
      {"=REPT(\"ab\",0)", "\"\""},
      {"=REPT(\"ab\",2.9)", "\"abab\""},
      {"=REPT(\"ab\",-1)", "#VALUE!"},
      {"=REPT(\"ab\",\"x\")", "#VALUE!"},
      {"=LEN(REPT(\"a\",32767))", "32767"},
      {"=REPT(\"a\",32768)", "#VALUE!"},
      {"=LEN(REPT(\"ab\",16383))", "32766"},
      {"=REPT(\"ab\",16384)", "#VALUE!"},
      {"=REPT(\"a\",1E+308)", "#VALUE!"},
      {"=REPT(\"\",1E+308)", "\"\""},
  };
  ExpectCases(cases);
  static_assert(kMaxReptLength == 32767);
}

TEST_F(TextTest, FindSearchSubstituteReplace) {
  const TFormulaCase cases[] = {
      {"=FIND(\"b\",\"abcb\",3)", "4"},
      {"=FIND(\"\",\"abc\")", "1"},
      {"=SEARCH(\"B\",\"abc\")", "2"},
      {"=FIND(\"B\",\"abc\")", "#VALUE!"},
      {"=FIND(\"a\",\"abc\",0)", "#VALUE!"},
      {"=SEARCH(\"a\",\"abc\",-1)", "#VALUE!"},
      {"=FIND(\"c\",\"abc\",4)", "#VALUE!"},
      {"=FIND(\"a\",\"abc\",\"x\")", "#VALUE!"},
      {"=FIND(\"a\",\"abc\",1E+308)", "#VALUE!"},
      // SEARCH takes wildcards, "~" makes them literal.
      {"=SEARCH(\"*\",\"a*b\")", "1"},
      {"=SEARCH(\"~*\",\"a*b\")", "2"},
      {"=SEARCH(\"?\",\"abc\")", "1"},
      {"=SEARCH(\"p?t\",\"input\")", "3"},
      {"=SEARCH(\"b*d\",\"abcde\")", "2"},
      {"=SEARCH(\"\xC3\x89\",\"caf\xC3\xA9\")", "4"},
      {"=SEARCH(\"x?\",\"abx\")", "#VALUE!"},
      {"=FIND(1,12341)", "1"},
      {"=SUBSTITUTE(\"aaa\",\"aa\",\"x\")", "\"xa\""},
      {"=SUBSTITUTE(\"aaa\",\"aa\",\"x\",2)", "\"ax\""},
      {"=SUBSTITUTE(\"aaa\",\"aa\",\"x\",3)", "\"aaa\""},
      {"=SUBSTITUTE(\"aaa\",\"aa\",\"x\",0)", "#VALUE!"},
      {"=SUBSTITUTE(\"aaa\",\"a\",\"x\",1E+308)", "\"aaa\""},
      {"=SUBSTITUTE(\"abc\",\"\",\"x\")", "\"abc\""},
      {"=SUBSTITUTE(\"a-b-c\",\"-\",\"+\",2)", "\"a-b+c\""},
      {"=SUBSTITUTE(\"aBa\",\"b\",\"x\")", "\"aBa\""},
      {"=SUBSTITUTE(\"abc\",\"b\",\"x\",\"y\")", "#VALUE!"},
      {"=SUBSTITUTE(\"abc\",\"b\")", "#VALUE!"},
      {"=REPLACE(\"abcdef\",3,2,\"X\")", "\"abXef\""},
      {"=REPLACE(\"abc\",0,1,\"x\")", "#VALUE!"},
      {"=REPLACE(\"abc\",5,1,\"x\")", "\"abcx\""},
      {"=REPLACE(\"abc\",2,-1,\"x\")", "#VALUE!"},
      {"=REPLACE(\"abc\",2,1E+308,\"x\")", "\"ax\""},
      {"=REPLACE(\"abc\",1E+308,1,\"x\")", "\"abcx\""},
      {"=REPLACE(\"abc\",1,0,\"x\")", "\"xabc\""},
  };
  ExpectCases(cases);
}

TEST_F(TextTest, ConversionsAndCodes) {
  SetValue("C1", TCellValue::FromBoolean(true));
  const TFormulaCase cases[] = {
      // A text must read as a number; a logical is none.
      {"=VALUE(TRUE)", "#VALUE!"},
      {"=VALUE(C1)", "#VALUE!"},
      {"=VALUE(\"TRUE\")", "#VALUE!"},
      {"=VALUE(\"\")", "#VALUE!"},
      {"=VALUE(5)", "5"},
      {"=VALUE(A1)", "0"},
      {"=VALUE(\"12abc\")", "#VALUE!"},
      {"=VALUE(\" 1.5 \")", "1.5"},
      {"=VALUE(NA())", "#N/A"},
      {"=TEXT(\"abc\",\"0.00\")", "\"abc\""},
      {"=TEXT(1.5,\"0.00\")", "\"1.50\""},
      {"=TEXT(12,\"#.#\")", "\"12.\""},
      {"=TEXT(-12,\"00-00\")", "\"-00-12\""},
      {"=TEXT(-5,\"0;0\")", "\"5\""},
      {"=TEXT(1/3,\"General\")", "\"0.333333333\""},
      {"=TEXT(-1/3,\"general\")", "\"-0.333333333\""},
      {"=TEXT(123456789012,\"General\")", "\"1.23457E+11\""},
      {"=TEXT(12345678901.5,\"General\")", "\"12345678902\""},
      {"=TEXT(1234567.891,\"General\")", "\"1234567.891\""},
      {"=TEXT(1E+20,\"General\")", "\"1E+20\""},
      {"=TEXT(1E-16,\"General\")", "\"1E-16\""},
      {"=TEXT(1.23456789E-16,\"General\")", "\"1.23457E-16\""},
      {"=1E+20&\"\"", "\"1E+20\""},
      {"=TEXT(\"2\",\"0.0\")", "\"2.0\""},
      {"=TEXT(0.25,\"0%\")", "\"25%\""},
      {"=TEXT(45000,\"yyyy-mm-dd\")", "\"2023-03-15\""},
      {"=TEXT(TRUE,\"0.0\")", "\"1.0\""},
      {"=CHAR(65)", "\"A\""},
      {"=CHAR(65.9)", "\"A\""},
      {"=CHAR(0)", "#VALUE!"},
      {"=CHAR(256)", "#VALUE!"},
      {"=CHAR()", "#VALUE!"},
      {"=CHAR(1E+308)", "#VALUE!"},
      {"=CHAR(255)", "\"\xC3\xBF\""},
      {"=CODE(\"\")", "#VALUE!"},
      {"=CODE(\"ab\")", "97"},
      {"=CODE(1)", "49"},
      {"=CLEAN(CHAR(7)&\"a\"&CHAR(10)&\"b\")", "\"ab\""},
      {"=TEXTJOIN(\"-\",TRUE,B1:B3)", "\"a-b\""},
      {"=TEXTJOIN(\"-\",FALSE,B1:B3)", "\"a--b\""},
      {"=TEXTJOIN(\",\",\"no\",B2,1,TRUE)", "#VALUE!"},
      {"=TEXTJOIN(\",\",\"false\",B2,1,TRUE)", "\",1,TRUE\""},
      {"=TEXTJOIN(\",\",0,B2,NA())", "#N/A"},
      {"=TEXTJOIN(\",\",TRUE)", "#VALUE!"},
  };
  ExpectCases(cases);
}

// A number may have blanks around it; a date may not.
TEST_F(TextTest, TextToNumberAroundBlanks) {
  const TFormulaCase cases[] = {
      {"=INT(\" 2023-06-01 \")", "#VALUE!"},
      {"=TRUNC(\" 2023-06-01 \")", "#VALUE!"},
      {"=INT(\"2023-06-01 \")", "#VALUE!"},
      {"=INT(\"2023-06-01\")", "45078"},
      {"=INT(\" 10 \")", "10"},
      {"=\" 1,000 \"+1", "1001"},
      {"=\" 12:00 \"*2", "1"},
  };
  ExpectCases(cases);
}

// TEXT over the format-code language: AM/PM letters, literals, rounding that
// carries, minutes after seconds, refused conditions, General in 11
// characters, long date letters, text sections, fractions, unreadable codes.
TEST_F(TextTest, FormatCodeLanguage) {
  const TFormulaCase cases[] = {
      {"=TEXT(0.75,\"h:mm a/p\")", "\"6:00 p\""},
      {"=TEXT(0.25,\"h:mm A/P\")", "\"6:00 A\""},
      {"=TEXT(0.75,\"h:mm am/pm\")", "\"6:00 PM\""},
      {"=TEXT(0.25,\"h:mm AM/PM\")", "\"6:00 AM\""},
      {"=TEXT(45292,\"d \\d\\a\\y\")", "\"1 day\""},
      {"=TEXT(2.5,\"[h]\"\" h [total]\"\"\")", "\"60 h [total]\""},
      {"=TEXT(59.7/86400,\"hh:mm:ss\")", "\"00:01:00\""},
      {"=TEXT(100.56/86400,\"[s].0\")", "\"100.6\""},
      {"=TEXT(TIME(1,23,45),\"s:m\")", "\"45:23\""},
      {"=TEXT(12,\"[<10]0\"\" low\"\"\")", "\"12\""},
      {"=TEXT(5,\"[<10]0\"\" low\"\"\")", "\"5 low\""},
      {"=TEXT(-112345100000,\"General\")", "\"-1.12345E+11\""},
      {"=TEXT(1E-9,\"General\")", "\"0.000000001\""},
      {"=TEXT(-1.2345678912,\"General\")", "\"-1.234567891\""},
      {"=TEXT(2/3,\"General\")", "\"0.666666667\""},
      {"=TEXT(1.5E-9,\"General\")", "\"1.5E-09\""},
      {"=TEXT(9.99999999999,\"General\")", "\"10\""},
      {"=TEXT(2/3,\"General\"\" kg\"\"\")", "\"0.666666667 kg\""},
      {"=TEXT(45292,\"ddddd\")", "\"Monday\""},
      {"=TEXT(45292,\"mmmmm\")", "\"J\""},
      {"=TEXT(45292,\"yyyyy\")", "\"2024\""},
      {"=TEXT(45292,\"mmmmmm dddddd\")", "\"J Monday\""},
      {"=TEXT(\"abc\",\"@@\")", "\"abcabc\""},
      {"=TEXT(\"abc\",\"\"\"<\"\"@\"\">\"\"\")", "\"<abc>\""},
      {"=TEXT(\"abc\",\"0;0;0;@@\")", "\"abcabc\""},
      {"=TEXT(\"abc\",\"0;\\[@\\]\")", "\"[abc]\""},
      {"=TEXT(0.5,\"# ?/?\")", "\" 1/2\""},
      {"=TEXT(1.5,\"# ?/?\")", "\"1 1/2\""},
      {"=TEXT(1,\"[Red0\")", "#VALUE!"},
      {"=TEXT(1,\"[Purple]0\")", "#VALUE!"},
      {"=TEXT(1,\"0;0;0;@;0\")", "#VALUE!"},
      {"=TEXT(1,\"0\"\"abc\")", "#VALUE!"},
      {"=TEXT(\"abc\",\"[foo]@\")", "#VALUE!"},
      {"=TEXT(1,\"[DBNum1][~buddhist][>0]0\")", "\"1\""},
  };
  ExpectCases(cases);
}

}  // namespace
