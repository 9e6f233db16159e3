#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "FunctionCases.h"

using namespace corvanite;
using corvanite::test::TFormulaCase;

namespace {

class AggregateTest : public corvanite::test::TFunctionFixture {
 protected:
  void SetUp() override {
    // A1:A5: 1, the text 2, TRUE, empty, #DIV/0!
    SetNumber("A1", 1);
    SetText("A2", "2");
    SetValue("A3", TCellValue::FromBoolean(true));
    SetValue("A5", TCellValue::FromError(ceDiv0));
    // B1:B3: texts only.
    SetText("B1", "a");
    SetText("B2", "b");
    SetText("B3", "c");
    // C1:C3 empty, C4 7.
    SetNumber("C4", 7);
    SetText("D1", "a*");
    SetText("D2", "A*");
    SetText("D3", "abc");
    // E1 x, E2 empty, E3 an empty text.
    SetText("E1", "x");
    SetText("E3", "");
    for (const char* a1 : {"F1", "F2", "F3", "F4"}) SetNumber(a1, 1);
    SetNumber("G1", 10);
    SetNumber("G2", 20);
    SetNumber("G3", 30);
    SetNumber("G4", 40);
    SetNumber("H1", 7);
    SetNumber("H2", 5);
    SetNumber("H3", 5);
    SetNumber("H4", 3);
  }
};

TEST_F(AggregateTest, OnlyNumbersAreSummedCountedAndCompared) {
  const TFormulaCase cases[] = {
      {"=SUM(A1:A5)", "#DIV/0!"},
      {"=COUNT(A1:A5)", "1"},
      {"=COUNTA(A1:A5)", "4"},
      {"=COUNTBLANK(A1:A5)", "1"},
      {"=COUNTBLANK(E1:E3)", "2"},
      {"=SUM(1,\"2\",TRUE)", "4"},
      {"=SUM()", "0"},
      {"=SUM(A5,1)", "#DIV/0!"},
      {"=AVERAGE(B1:B3)", "#DIV/0!"},
      {"=MIN(B1:B3)", "0"},
      {"=MAX(B1:B3)", "0"},
      {"=PRODUCT(B1:B3)", "0"},
      {"=AVERAGE(H1:H4)", "5"},
      {"=MIN(H1:H4,-1)", "-1"},
      {"=MAX(H1:H4,A1:A5)", "#DIV/0!"},
      {"=PRODUCT(H1:H4)", "525"},
      {"=COUNTA()", "0"},
      {"=SUM(1E+308,1E+308)", "#NUM!"},
  };
  ExpectCases(cases);
}

TEST_F(AggregateTest, CriteriaCompareKindsAndTakeWildcards) {
  const TFormulaCase cases[] = {
      // Empty cells match no numeric criterion (a whole column would count a million).
      {"=COUNTIF(C1:C4,\"<5\")", "0"},
      {"=COUNTIF(C1:C4,0)", "0"},
      {"=COUNTIF(C1:C4,\">-1\")", "1"},
      {"=COUNTIF(C1:C4,\"<>0\")", "4"},
      // "*" is a wildcard, "~*" a star; letters compare in any case.
      {"=COUNTIF(D1:D3,\"a*\")", "3"},
      {"=COUNTIF(D1:D3,\"a~*\")", "2"},
      {"=COUNTIF(D1:D3,\"?b?\")", "1"},
      {"=COUNTIF(E1:E3,\"<>\")", "2"},
      {"=COUNTIF(E1:E3,\"\")", "2"},
      {"=COUNTIF(E1:E3,\"=\")", "1"},
      // A logical matches only logicals; numeric text equals its number but
      // takes no part in orderings.
      {"=COUNTIF(A1:A5,1)", "1"},
      {"=COUNTIF(A1:A5,\"TRUE\")", "1"},
      {"=COUNTIF(A1:A5,2)", "1"},
      {"=COUNTIF(A1:A5,\">=1\")", "1"},
      {"=COUNTIF(A1:A5,\"<>1\")", "4"},
      // Errors match only through their text.
      {"=COUNTIF(A1:A5,\"#DIV/0!\")", "1"},
      {"=COUNTIF(A1:A5,\"<0\")", "0"},
      // A range as criterion gives its top-left cell.
      {"=COUNTIF(H1:H4,H2:H3)", "2"},
      {"=COUNTIF(H1:H4,\" 5\")", "2"},
      {"=COUNTIF(H1:H4,\"> 4\")", "3"},
      {"=COUNTIF(5,5)", "1"},
  };
  ExpectCases(cases);
}

TEST_F(AggregateTest, ConditionalSumsAndAverages) {
  const TFormulaCase cases[] = {
      {"=SUMIF(H1:H4,5)", "10"},
      {"=SUMIF(F1:F4,1,G1:G2)", "100"},
      {"=SUMIF(H1:H2,\">0\",G1:G4)", "30"},
      {"=SUMIF(A1:A5,\"<>0\")", "#DIV/0!"},
      {"=AVERAGEIF(H1:H4,\">4\")", "5.66666666666667"},
      {"=AVERAGEIF(H1:H4,\">100\")", "#DIV/0!"},
      {"=AVERAGEIF(H1:H4,\">4\",G1:G4)", "20"},
      {"=AVERAGEIF(H1:H4,5,B1:B4)", "#DIV/0!"},
      {"=SUMIFS(G1:G4,F1:F4,1,H1:H4,\">4\")", "60"},
      {"=SUMIFS(G1:G4,H1:H4,5)", "50"},
      {"=SUMIFS(G1:G4,F1:F3,1)", "#VALUE!"},
      {"=SUMIFS(G1:G4,F1:F4,1,H1:H4)", "#VALUE!"},
      {"=SUMIFS(G1:G4,F1:F4)", "#VALUE!"},
      // Only cell counts are compared, not shapes.
      {"=SUMIFS(G1:G4,A1:B2,\"<>\")", "100"},
      {"=COUNTIFS(H1:H4,\">3\",H1:H4,\"<7\")", "2"},
      {"=COUNTIFS(H1:H4,\">3\",H1:H4)", "#VALUE!"},
      {"=COUNTIFS(H1:H4,\">3\",F1:F3,1)", "#VALUE!"},
      {"=COUNTIFS(C1:C4,\"\")", "3"},
  };
  ExpectCases(cases);
}

TEST_F(AggregateTest, RankSubtotalAndSumProduct) {
  const TFormulaCase cases[] = {
      {"=RANK(5,H1:H4)", "2"},
      {"=RANK(5,H1:H4,1)", "2"},
      {"=RANK.EQ(3,H1:H4)", "4"},
      {"=RANK(3,H1:H4,1)", "1"},
      {"=RANK(7,H1:H4,\"x\")", "#VALUE!"},
      {"=RANK(4,H1:H4)", "#N/A"},
      {"=RANK(\"x\",H1:H4)", "#VALUE!"},
      {"=RANK(2,A1:A5)", "#N/A"},
      {"=RANK(5,5)", "1"},
      {"=SUBTOTAL(9,H1:H4)", "20"},
      {"=SUBTOTAL(109,H1:H4)", "20"},
      {"=SUBTOTAL(1,H1:H4,A1:A5)", "#DIV/0!"},
      {"=SUBTOTAL(2,A1:A5)", "1"},
      {"=SUBTOTAL(3,A1:A5)", "4"},
      {"=SUBTOTAL(4,H1:H4)", "7"},
      {"=SUBTOTAL(105,H1:H4)", "3"},
      {"=SUBTOTAL(6,H1:H4)", "525"},
      {"=SUBTOTAL(6,B1:B3)", "0"},
      {"=SUBTOTAL(1,B1:B3)", "#DIV/0!"},
      {"=SUBTOTAL(9.9,H1:H4)", "20"},
      {"=SUBTOTAL(7,H1:H4)", "#VALUE!"},
      {"=SUBTOTAL(11,H1:H4)", "#VALUE!"},
      {"=SUBTOTAL(\"x\",H1:H4)", "#VALUE!"},
      {"=SUBTOTAL(9)", "#VALUE!"},
      {"=SUMPRODUCT(H1:H4,G1:G3)", "#VALUE!"},
      {"=SUMPRODUCT(A1:A5)", "#DIV/0!"},
  };
  ExpectCases(cases);
}

// Numbers written as text and logicals count when given directly, not in
// ranges.
TEST_F(AggregateTest, DirectArgumentsConvertRangeCellsDoNot) {
  const TFormulaCase cases[] = {
      {"=SUM(\"7\",TRUE)", "8"},
      {"=COUNT(TRUE,\"23\")", "2"},
      {"=AVERAGE(1,\"5\",TRUE)=7/3", "TRUE"},
      {"=SUM(\"x\")", "#VALUE!"},
      {"=SUM(\"$1,000\",\"50%\")", "1000.5"},
      {"=SUM(A1:A3)", "1"},
      {"=SUM({1,\"2\",TRUE})", "1"},
      {"=COUNT(A1:A5,\"x\")", "1"},
  };
  ExpectCases(cases);
}

// A long column of numbers broken by texts, logicals, gaps, computed cells,
// a spill and an error reads as its cells do one by one, across the store's
// pages and in any window.
TEST(AggregateColumnTest, LongMixedColumnsReadCellByCell) {
  TWorkbook book;
  TWorksheet& sheet = *book.GetSheet(0);
  // Per row: 0 a plain number, 1 a text, 2 TRUE, 3 nothing, 4 a formula's number, 5 spilled, 6 an error.
  std::vector<int> kinds(701, 0);
  std::vector<double> numbers(701, 0);
  for (int r = 1; r <= 700; ++r) {
    const int m = r % 50;
    kinds[r] = m == 7 ? 1 : m == 21 ? 2 : m == 13 || m == 14 ? 3 : m == 33 ? 4 : 0;
    numbers[r] = kinds[r] == 4 ? 2.0 * r : r + 0.1 * (r % 7);
  }
  for (int r = 601; r <= 604; ++r) kinds[r] = 5, numbers[r] = r - 600;  // =SEQUENCE(4) in A601
  kinds[690] = 6;
  for (int r = 1; r <= 700; ++r) {
    TCell cell;
    switch (kinds[r]) {
      case 0: cell.Value = TCellValue::FromNumber(numbers[r]); break;
      case 1: cell.Value = TCellValue::FromText(u"t"); break;
      case 2: cell.Value = TCellValue::FromBoolean(true); break;
      case 4: cell.Value = TCellValue::FromFormula(std::u16string(u"=2*").append(IntToText(r))); break;
      case 5: if (r == 601) cell.Value = TCellValue::FromFormula(u"=SEQUENCE(4)"); break;
      case 6: cell.Value = TCellValue::FromError(ceNA); break;
      default: break;
    }
    if (cell.Value.Kind != cvkEmpty) sheet.SetCell(TCellAddress::Create(1, r), cell);
  }
  TFormulaEvaluator eval(&book);
  eval.RecalculateAll();
  for (const auto& [from, to] : std::vector<std::pair<int, int>>{{1, 689}, {5, 517}, {256, 257}, {33, 64}, {590, 620}}) {
    double sum = 0;
    int count = 0;
    double low = 0;
    double high = 0;
    for (int r = from; r <= to; ++r) {
      if (kinds[r] != 0 && kinds[r] != 4 && kinds[r] != 5) continue;
      sum += numbers[r];
      low = count == 0 ? numbers[r] : std::min(low, numbers[r]);
      high = count == 0 ? numbers[r] : std::max(high, numbers[r]);
      ++count;
    }
    const std::u16string range = std::u16string(u"A").append(IntToText(from)).append(u":A").append(IntToText(to));
    for (const auto& [function, expected] : std::vector<std::pair<std::u16string, double>>{
             {u"SUM", sum}, {u"COUNT", count}, {u"MIN", low}, {u"MAX", high}}) {
      const TCellValue value = eval.Evaluate(std::u16string(u"=").append(function).append(u"(").append(range).append(u")"), 0);
      ASSERT_EQ(value.Kind, cvkNumber) << U8(function) << ' ' << U8(range);
      EXPECT_EQ(value.Number, expected) << U8(function) << ' ' << U8(range);
    }
  }
  EXPECT_EQ(corvanite::test::Show(eval.Evaluate(u"=SUM(A1:A700)", 0)), "#N/A");
  const auto numeric = std::count_if(kinds.begin() + 1, kinds.end(), [](int K) { return K == 0 || K == 4 || K == 5; });
  EXPECT_EQ(eval.Evaluate(u"=COUNT(A1:A700)", 0).Number, static_cast<double>(numeric));
}

class CriteriaTest : public corvanite::test::TFunctionFixture {};

// The criteria of the conditional functions as the common programs read them.
TEST_F(CriteriaTest, KindsOperatorsAndWildcards) {
  // A1:A5: 1, TRUE, empty, the text 1, 0. B1:B4: apple, banana, empty, 3.
  SetNumber("A1", 1);
  SetValue("A2", TCellValue::FromBoolean(true));
  SetText("A4", "1");
  SetNumber("A5", 0);
  SetText("B1", "apple");
  SetText("B2", "banana");
  SetNumber("B4", 3);
  for (int i = 1; i <= 5; ++i) SetNumber(corvanite::test::Ref("C", i).c_str(), i * 10);
  SetText("D1", "a*b");
  SetText("D2", "axb");
  SetText("D3", "\xC3\x89T\xC3\x89");
  const TFormulaCase cases[] = {
      {"=COUNTIF(A1:A5,\"<5\")", "2"},
      {"=COUNTIF(A1:A5,TRUE)", "1"},
      {"=COUNTIF(A1:A5,\"\")", "1"},
      {"=COUNTIF(A1:A5,\">=0\")", "2"},
      {"=COUNTIF(B1:B4,\"a*\")", "1"},
      {"=COUNTIF(B1:B4,\">b\")", "1"},
      {"=COUNTIF(B1:B4,\"*\")", "2"},
      {"=COUNTIF(B1:B4,\"<>apple\")", "3"},
      {"=COUNTIF(B1:B4,\"?anana\")", "1"},
      {"=COUNTIF(B1:B4,\"*an*\")", "1"},
      {"=COUNTIF(B1:B4,\"APPLE\")", "1"},
      {"=COUNTIF(D1:D3,\"a~*b\")", "1"},
      {"=COUNTIF(D1:D3,\"a?b\")", "2"},
      {"=COUNTIF(D1:D3,\"\xC3\xA9t\xC3\xA9\")", "1"},
      {"=SUMIF(B1:B4,\"<>apple\",C1:C4)", "90"},
      {"=SUMIF(B1:B4,\"b*\",C1:C4)", "20"},
      {"=AVERAGEIF(B1:B4,\"?*\",C1:C4)", "15"},
      {"=SUMIFS(C1:C4,B1:B4,\"*a*\",A1:A4,\"<>1\")", "20"},
      {"=COUNTIFS(A1:A5,\"<>\",B1:B5,\"<>\")", "3"},
      {"=COUNTIF(C1:C5,\">=\"&20)", "4"},
  };
  ExpectCases(cases);
}

}  // namespace
