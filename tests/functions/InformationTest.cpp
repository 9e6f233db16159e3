/*
 * Checks lookup, address and reference-information functions by calculating formula texts and
 * comparing the displayed result, in which texts carry quotes. SetUp gives the tests a small
 * common sheet; a test that needs more adds its own cells or sheets before it calculates. The
 * helpers count sheets from 0, while the SHEET function counts from 1. The lookup pass test also
 * compares two ways of answering the same formulas, so there the order of calculation matters.
 */
#include <gtest/gtest.h>

#include "../formula/FunctionCases.h"
#include "Corvanite.Formula.Builtins.Lookup.h"

using namespace corvanite;
using corvanite::test::TFormulaCase;

namespace {

class InformationTest : public corvanite::test::TFunctionFixture {
 protected:
  void SetUp() override {
    // A1:A5: 10, 20, 20, 30, "b"; B1:B5: "a".."e"; C1: =A1+1
    const double numbers[] = {10, 20, 20, 30};
    // The two equal values in A2 and A3 tell a first match from a last one. A1:A4 is sorted and
    // serves the binary searches; the text in A5 makes the longer range mixed.
    for (int i = 0; i < 4; ++i) SetNumber(corvanite::test::Ref("A", i + 1).c_str(), numbers[i]);
    SetText("A5", "b");
    const char* letters[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i) SetText(corvanite::test::Ref("B", i + 1).c_str(), letters[i]);
    SetFormula("C1", "=A1+1");
  }
};

TEST_F(InformationTest, XMatchModes) {
  // The third argument picks the match: 0 exact, 1 next larger, -1 next smaller, 2 wildcard. The
  // fourth picks the search: 1 from the front, -1 from the back, 2 and -2 binary over ascending or
  // descending data. For 25 in {30,20,10} with 1 and -2, the nearest value not below is 30, hence
  // position 1. Other modes give #VALUE!, as does a lookup range with both several rows and
  // several columns.
  const TFormulaCase cases[] = {
      {"=XMATCH(25,{10,20,30},1)", "3"},
      {"=XMATCH(25,{10,20,30},-1)", "2"},
      {"=XMATCH(25,{10,20,30},0)", "#N/A"},
      {"=XMATCH(25,{10,20,30})", "#N/A"},
      {"=XMATCH(3,{1,3,3})", "2"},
      {"=XMATCH(3,{1,3,3},0,-1)", "3"},
      {"=XMATCH(\"B\",{\"a\",\"b\",\"c\"})", "2"},
      {"=XMATCH(\"b*\",{\"a\",\"bee\",\"c\"},2)", "2"},
      {"=XMATCH(\"b*\",{\"a\",\"bee\",\"c\"})", "#N/A"},
      {"=XMATCH(\"~*\",{\"a\",\"*\"},2)", "2"},
      {"=XMATCH(\"?\",{\"ab\",\"c\"},2)", "2"},
      // A number never equals a text.
      {"=XMATCH(1,{\"1\",1})", "2"},
      // Next larger among values of the key's kind, the first of equal ones.
      {"=XMATCH(15,A1:A5,1)", "2"},
      {"=XMATCH(20,A1:A5,0,-1)", "3"},
      {"=XMATCH(\"B\",A1:A5)", "5"},
      // Binary search over sorted data, both directions.
      {"=XMATCH(30,A1:A4,0,2)", "4"},
      {"=XMATCH(25,A1:A4,1,2)", "4"},
      {"=XMATCH(25,A1:A4,-1,2)", "3"},
      {"=XMATCH(25,{30,20,10},1,-2)", "1"},
      {"=XMATCH(25,{30,20,10},-1,-2)", "2"},
      {"=XMATCH(20,{30,20,10},0,-2)", "2"},
      {"=XMATCH(5,{10,20},-1,2)", "#N/A"},
      {"=XMATCH(1,A1:B2)", "#VALUE!"},
      {"=XMATCH(1,{1,2},4)", "#VALUE!"},
      {"=XMATCH(1,{1,2},0,0)", "#VALUE!"},
      {"=XMATCH(1/0,{1,2})", "#DIV/0!"},
      {"=XMATCH(1)", "#VALUE!"},
  };
  ExpectCases(cases);
  // A scalar parameter lifts over an array of lookup values.
  EXPECT_EQ(Calc("=ARRAYTOTEXT(XMATCH({30,10},A1:A4))"), "\"4, 1\"");
}

// Within a lookup pass, exact lookups into the same cells go through an
// index from the second on; it answers as the scan does.
TEST_F(InformationTest, PassIndexAnswersAsTheScan) {
  for (int r = 1; r <= 100; ++r) {
    const std::string at = corvanite::test::Ref("E", r);
    // The multiples of 10 hold texts, and r % 30 is 0 only at such rows, so the number 0 is never
    // stored and its lookup must give #N/A. The number 7 occurs at rows 7, 37, 67 and 97, of which
    // the first must win.
    if (r % 10 == 0)
      SetText(at.c_str(), r == 50 ? "\xC3\x89t\xC3\xA9" : "dup");
    else if (r == 77)
      SetValue(at.c_str(), TCellValue::FromBoolean(true));
    else
      SetNumber(at.c_str(), r % 30);
  }
  // These keys cover the kinds an index could confuse: TRUE against the number 1, the text "7"
  // against the number 7, and letters that differ in case, accented ones included.
  const char* formulas[] = {"=XMATCH(7,E1:E100)",        "=XMATCH(\"DUP\",E1:E100)", "=XMATCH(\"\xC3\xA9T\xC3\xA9\",E1:E100)",
                            "=XMATCH(TRUE,E1:E100)",     "=XMATCH(1,E1:E100)",       "=XMATCH(99,E1:E100)",
                            "=XMATCH(\"7\",E1:E100)",    "=XMATCH(0,E1:E100)"};
  std::vector<std::string> scanned;
  // The reference answers are taken before the pass opens; taken inside it, they would come from
  // the index they are meant to check.
  for (const char* f : formulas) scanned.push_back(Calc(f));
  EXPECT_EQ(scanned[0], "7");
  EXPECT_EQ(scanned[1], "10");
  EXPECT_EQ(scanned[2], "50");
  EXPECT_EQ(scanned[3], "77");
  EXPECT_EQ(scanned[4], "1");
  EXPECT_EQ(scanned[5], "#N/A");
  EXPECT_EQ(scanned[6], "#N/A");
  EXPECT_EQ(scanned[7], "#N/A");
  const TLookupPassScope pass;
  // In the first round the opening formula may still be scanned; the second round sends it through
  // the index too.
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < std::size(formulas); ++i) EXPECT_EQ(Calc(formulas[i]), scanned[i]) << formulas[i];
}

TEST_F(InformationTest, LookupSearchesSortedData) {
  // The last value not above the key wins: 25 falls back to 20 and gives "y", and of the two 20s
  // in A1:A4 the later one gives "c". A key below the first value is #N/A, and a position past the
  // end of the result list is #REF!. An array wider than tall is searched along its first row and
  // answers from its last.
  const TFormulaCase cases[] = {
      {"=LOOKUP(25,{10,20,30},{\"x\",\"y\",\"z\"})", "\"y\""},
      {"=LOOKUP(5,{10,20,30},{\"x\",\"y\",\"z\"})", "#N/A"},
      {"=LOOKUP(99,{10,20,30})", "30"},
      {"=LOOKUP(20,A1:A4,B1:B4)", "\"c\""},
      {"=LOOKUP(30,{10,20,30},{\"x\",\"y\"})", "#REF!"},
      {"=LOOKUP(\"c\",B1:B5,A1:A5)", "20"},
      {"=LOOKUP(\"C\",B1:B5)", "\"c\""},
      // The array form: along the first column of a tall array, from its last.
      {"=LOOKUP(21,A1:B4)", "\"c\""},
      {"=LOOKUP(2,{1,2,3;\"a\",\"b\",\"c\"})", "\"b\""},
      {"=LOOKUP(NA(),{1,2})", "#N/A"},
  };
  ExpectCases(cases);
}

TEST_F(InformationTest, AddressTexts) {
  // The third argument fixes both parts (1), the row (2), the column (3) or neither (4); in R1C1
  // style the parts not fixed stand in brackets. A sheet name with a space or an apostrophe is
  // quoted, and the apostrophe doubled. The last valid column is 16384 and the last row 1048576.
  const TFormulaCase cases[] = {
      {"=ADDRESS(2,3)", "\"$C$2\""},
      {"=ADDRESS(2,3,2)", "\"C$2\""},
      {"=ADDRESS(2,3,3)", "\"$C2\""},
      {"=ADDRESS(2,3,4)", "\"C2\""},
      {"=ADDRESS(2,3,4,FALSE)", "\"R[2]C[3]\""},
      {"=ADDRESS(2,3,1,FALSE)", "\"R2C3\""},
      {"=ADDRESS(2,3,2,FALSE)", "\"R2C[3]\""},
      {"=ADDRESS(1,1,1,TRUE,\"O'Neil\")", "\"'O''Neil'!$A$1\""},
      {"=ADDRESS(1,1,1,TRUE,\"My Sheet\")", "\"'My Sheet'!$A$1\""},
      {"=ADDRESS(1,1,1,TRUE,\"Sheet2\")", "\"Sheet2!$A$1\""},
      {"=ADDRESS(1,1,1,FALSE,\"My Sheet\")", "\"'My Sheet'!R1C1\""},
      {"=ADDRESS(1,16384)", "\"$XFD$1\""},
      {"=ADDRESS(1048576,1)", "\"$A$1048576\""},
      {"=ADDRESS(0,1)", "#VALUE!"},
      {"=ADDRESS(1,16385)", "#VALUE!"},
      {"=ADDRESS(1,1,5)", "#VALUE!"},
      {"=ADDRESS(\"x\",1)", "#VALUE!"},
      {"=ADDRESS(1)", "#VALUE!"},
  };
  ExpectCases(cases);
}

TEST_F(InformationTest, ReferenceInformation) {
  Book.AddSheet(u"Sheet2");
  Book.AddSheet(u"Third");
  // Sheet2!A1 holds a formula while A1 on the first sheet holds a number, so a lookup that ignored
  // the sheet would give the wrong answer.
  SetFormula("A1", "=B1+1", 1);
  SetNumber("A2", 5, 1);
  const TFormulaCase cases[] = {
      {"=FORMULATEXT(C1)", "\"=A1+1\""},
      {"=FORMULATEXT(A1)", "#N/A"},
      {"=FORMULATEXT(Z99)", "#N/A"},
      {"=FORMULATEXT(5)", "#N/A"},
      {"=FORMULATEXT()", "#N/A"},
      {"=FORMULATEXT(Sheet2!A1)", "\"=B1+1\""},
      {"=FORMULATEXT(Sheet2!A2)", "#N/A"},
      {"=ISFORMULA(C1)", "TRUE"},
      {"=ISFORMULA(A1)", "FALSE"},
      {"=ISFORMULA(Sheet2!A1)", "TRUE"},
      {"=ISFORMULA(1)", "FALSE"},
      {"=ISREF(A1)", "TRUE"},
      {"=ISREF(A1:B2)", "TRUE"},
      {"=ISREF(1)", "FALSE"},
      {"=ISREF({1,2})", "FALSE"},
      {"=ISREF()", "FALSE"},
      {"=AREAS(A1:B2)", "1"},
      {"=SHEET()", "1"},
      {"=SHEET(Third!A1)", "3"},
      {"=SHEET(\"sheet2\")", "2"},
      {"=SHEET(\"Nope\")", "#N/A"},
      {"=SHEETS()", "3"},
      {"=SHEETS(A1)", "1"},
      {"=HYPERLINK(\"http://x.org\")", "\"http://x.org\""},
      {"=HYPERLINK(\"http://x.org\",5)", "5"},
      {"=HYPERLINK(\"http://x.org\",\"site\")", "\"site\""},
  };
  ExpectCases(cases);
  // Without an argument the sheet being evaluated counts: index 2 is the third sheet.
  EXPECT_EQ(Calc("=SHEET()", 2), "3");
}

TEST_F(InformationTest, ErrorTypeNumbers) {
  // The error is the input here and must not pass through as the result. A value that is no error,
  // or no argument at all, gives #N/A.
  const TFormulaCase cases[] = {
      {"=ERROR.TYPE(#NULL!)", "1"},  {"=ERROR.TYPE(1/0)", "2"},    {"=ERROR.TYPE(#VALUE!)", "3"},
      {"=ERROR.TYPE(#REF!)", "4"},   {"=ERROR.TYPE(#NAME?)", "5"}, {"=ERROR.TYPE(#NUM!)", "6"},
      {"=ERROR.TYPE(NA())", "7"},    {"=ERROR.TYPE(1)", "#N/A"},   {"=ERROR.TYPE()", "#N/A"},
  };
  ExpectCases(cases);
}

}  // namespace
