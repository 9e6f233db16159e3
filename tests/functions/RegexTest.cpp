#include <gtest/gtest.h>

#include <string>

#include "../formula/FunctionCases.h"

using namespace corvanite;
using corvanite::test::TFormulaCase;

namespace {

class RegexTest : public corvanite::test::TFunctionFixture {
 protected:
  void SetUp() override {
    // A1:A3: 1, empty, 3; B1:B3: "x", #DIV/0!, "y"
    SetNumber("A1", 1);
    SetNumber("A3", 3);
    SetText("B1", "x");
    SetFormula("B2", "=1/0");
    SetText("B3", "y");
  }
};

TEST_F(RegexTest, ExtractReplaceAndMatch) {
  const TFormulaCase cases[] = {
      {"=REGEXEXTRACT(\"abc123\",\"[0-9]+\")", "\"123\""},
      {"=REGEXEXTRACT(\"abc123\",\"([a-z]+)([0-9]+)\")", "\"abc\""},
      {"=ARRAYTOTEXT(REGEXEXTRACT(\"abc123\",\"([a-z]+)([0-9]+)\"))", "\"abc, 123\""},
      {"=REGEXEXTRACT(\"abc\",\"(x)?b\")", "\"\""},
      {"=REGEXEXTRACT(\"abc\",\"[0-9]\")", "#N/A"},
      {"=REGEXEXTRACT(\"abc\",\"(\")", "#VALUE!"},
      {"=REGEXEXTRACT(1/0,\"(\")", "#DIV/0!"},
      {"=REGEXEXTRACT(\"a\",NA())", "#N/A"},
      // A character outside the basic plane is one character.
      {"=LEN(REGEXEXTRACT(\"\xF0\x9F\x98\x80z\",\"^.\"))", "2"},
      {"=REGEXREPLACE(\"a1b22\",\"[0-9]+\",\"#\")", "\"a#b#\""},
      {"=REGEXREPLACE(\"John Smith\",\"(\\w+) (\\w+)\",\"$2, $1\")", "\"Smith, John\""},
      {"=REGEXREPLACE(\"ab\",\"(?<first>a)\",\"[${first}]\")", "\"[a]b\""},
      {"=REGEXREPLACE(\"ab\",\"a\",\"$$\")", "\"$b\""},
      {"=REGEXREPLACE(\"ab\",\"[\",\"x\")", "#VALUE!"},
      {"=REGEXREPLACE(\"ab\",\"a\")", "#VALUE!"},
      {"=REGEXMATCH(\"ABC\",\"abc\")", "FALSE"},
      {"=REGEXMATCH(\"xABCx\",\"ABC\")", "TRUE"},
      {"=REGEXTEST(\"ABC\",\"abc\",1)", "TRUE"},
      {"=REGEXMATCH(123,\"^\\d+$\")", "TRUE"},
      {"=REGEXMATCH(\"a\",\"(?<\")", "#VALUE!"},
  };
  ExpectCases(cases);
}

TEST_F(RegexTest, RunawayPatternsStop) {
  std::string formula = "=REGEXMATCH(\"";
  formula.append(30, 'a');
  formula += "!\",\"(a+)+$\")";
  EXPECT_EQ(Calc(formula.c_str()), "#VALUE!");
  std::string longPattern = "=REGEXMATCH(\"a\",REPT(\"a\",9000))";
  EXPECT_EQ(Calc(longPattern.c_str()), "#VALUE!");
}

TEST_F(RegexTest, TextTestsJoinAndConstrain) {
  const TFormulaCase cases[] = {
      {"=ISEMAIL(\"a@b.org\")", "TRUE"},
      {"=ISEMAIL(\"a@b@c.org\")", "FALSE"},
      {"=ISEMAIL(\"@b.org\")", "FALSE"},
      {"=ISEMAIL(\"a@\")", "FALSE"},
      {"=ISEMAIL(\"a@borg\")", "FALSE"},
      {"=ISEMAIL(\"a b@c.org\")", "FALSE"},
      {"=ISEMAIL(5)", "FALSE"},
      {"=ISEMAIL(NA())", "#N/A"},
      {"=ISURL(\"a.b\")", "TRUE"},
      {"=ISURL(\"HTTPS://x\")", "TRUE"},
      {"=ISURL(\"a b.c\")", "FALSE"},
      {"=ISURL(\"ab\")", "FALSE"},
      {"=JOIN(\"-\",A1:A3)", "\"1-3\""},
      {"=JOIN(\"-\",A1:A3,\"z\",{4,5})", "\"1-3-z-4-5\""},
      {"=JOIN(\"-\",B1:B3)", "#DIV/0!"},
      {"=JOIN(NA(),A1)", "#N/A"},
      {"=JOIN(\"-\")", "#VALUE!"},
      {"=JOIN(\",\",REPT(\"a\",20000),REPT(\"b\",20000))", "#VALUE!"},
      {"=ARRAYTOTEXT(ARRAY_CONSTRAIN(SEQUENCE(5,5),2,10))", "\"1, 2, 3, 4, 5, 6, 7, 8, 9, 10\""},
      {"=ARRAY_CONSTRAIN(SEQUENCE(5,5),0,1)", "#VALUE!"},
      {"=ARRAY_CONSTRAIN(7,3,3)", "7"},
      {"=ARRAY_CONSTRAIN(B1:B3,3,1)", "\"x\""},
  };
  ExpectCases(cases);
}

}  // namespace
