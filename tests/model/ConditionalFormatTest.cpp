#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.ConditionalFormat.h"

using namespace corvanite;

namespace {

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

TConditionalFormatRule Rule(TCfOperator AOperator, std::u16string AF1, std::u16string AF2 = u"",
                            std::vector<TCellRange> ARanges = {TCellRange::FromA1(u"A1:A10")}) {
  TConditionalFormatRule r;
  r.Ranges = std::move(ARanges);
  r.Operator_ = AOperator;
  r.Formula1 = std::move(AF1);
  r.Formula2 = std::move(AF2);
  r.HasFill = true;
  r.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(kRed));
  return r;
}

// Whether the rule matches a cell of A1:A10 showing the text (and holding
// the number, when given).
bool MatchesText(const TConditionalFormatRule& ARule, std::u16string_view AText) {
  TConditionalFormatList list;
  list.AddRule(ARule);
  TCellFormat f = TCellFormat::Default();
  return list.Evaluate(1, 1, AText, false, 0, f);
}

bool MatchesNumber(const TConditionalFormatRule& ARule, double AValue) {
  TConditionalFormatList list;
  list.AddRule(ARule);
  TCellFormat f = TCellFormat::Default();
  return list.Evaluate(1, 1, NumberToGeneralText(AValue), true, AValue, f);
}

std::vector<TCellRange> Ranges(std::initializer_list<const char16_t*> AList) {
  std::vector<TCellRange> out;
  for (const char16_t* a : AList) out.push_back(TCellRange::FromA1(a));
  return out;
}

}  // namespace

TEST(ConditionalFormat, OperatorNames) {
  EXPECT_EQ(ParseCfOperator(u" GTE "), cfoGreaterEqual);
  EXPECT_EQ(ParseCfOperator(u">="), cfoGreaterEqual);
  EXPECT_EQ(ParseCfOperator(u"StartsWith"), cfoBeginsWith);
  EXPECT_EQ(ParseCfOperator(u""), cfoCellValue);
  EXPECT_EQ(ParseCfOperator(u"expression"), cfoCellValue);
  EXPECT_EQ(ParseCfOperator(u"<>"), cfoNotEqual);
  EXPECT_EQ(ParseCfOperator(u"NotContainsText"), cfoNotContainsText);
  EXPECT_EQ(CfOperatorName(cfoNotContainsText), u"notContainsText");
  // Every name reads back as its operator.
  for (int op = cfoEqual; op <= cfoEndsWith; ++op)
    EXPECT_EQ(ParseCfOperator(CfOperatorName(static_cast<TCfOperator>(op))), op) << op;
  EXPECT_EQ(CfOperatorName(cfoCellValue), u"cellValue");
}

TEST(ConditionalFormat, NumbersFirstThenText) {
  const TConditionalFormatRule gt = Rule(cfoGreaterThan, u"100");
  EXPECT_TRUE(MatchesNumber(gt, 150));
  EXPECT_FALSE(MatchesNumber(gt, 100));
  EXPECT_TRUE(MatchesText(gt, u"abc"));  // "abc" sorts after "100"

  const TConditionalFormatRule between = Rule(cfoBetween, u"10", u"1");
  EXPECT_TRUE(MatchesNumber(between, 5));
  EXPECT_FALSE(MatchesNumber(between, 11));
  EXPECT_TRUE(MatchesNumber(Rule(cfoNotBetween, u"10", u"1"), 11));
  EXPECT_TRUE(MatchesText(Rule(cfoBetween, u"a", u"c"), u"b"));
  EXPECT_FALSE(MatchesText(Rule(cfoBetween, u"c", u"a"), u"b"));
  EXPECT_TRUE(MatchesText(Rule(cfoNotBetween, u"c", u"a"), u"b"));
  // Without a second operand the between operators compare text, even for numbers:
  // "5" is not at or before "".
  EXPECT_FALSE(MatchesNumber(Rule(cfoBetween, u"1", u""), 5));

  EXPECT_TRUE(MatchesText(Rule(cfoEqual, u"abc"), u" ABC "));
  EXPECT_TRUE(MatchesText(Rule(cfoCellValue, u"abc"), u"Abc"));
  EXPECT_FALSE(MatchesText(Rule(cfoNotEqual, u"abc"), u"ABC"));
  EXPECT_TRUE(MatchesNumber(Rule(cfoEqual, u"0.3"), 0.1 + 0.2));
  EXPECT_TRUE(MatchesNumber(Rule(cfoNotEqual, u"0.3"), 0.31));
  EXPECT_TRUE(MatchesNumber(Rule(cfoLessEqual, u"-2"), -2));
  EXPECT_FALSE(MatchesNumber(Rule(cfoLessThan, u"-2"), -2));
  EXPECT_TRUE(MatchesNumber(Rule(cfoGreaterEqual, u"1e3"), 1000));
}

TEST(ConditionalFormat, TextOperatorsIgnoreCase) {
  EXPECT_TRUE(MatchesText(Rule(cfoContainsText, u"err"), u"Error 5"));
  EXPECT_TRUE(MatchesText(Rule(cfoEndsWith, u"5"), u"Error 5"));
  EXPECT_TRUE(MatchesText(Rule(cfoBeginsWith, u"ERR"), u"Error 5"));
  EXPECT_FALSE(MatchesText(Rule(cfoBeginsWith, u"5"), u"Error 5"));
  EXPECT_TRUE(MatchesText(Rule(cfoNotContainsText, u"warn"), u"Error 5"));
  EXPECT_FALSE(MatchesText(Rule(cfoNotContainsText, u"ROR"), u"Error 5"));
  // Text operators read the display text, also for numbers.
  EXPECT_TRUE(MatchesNumber(Rule(cfoContainsText, u"2.5"), 12.5));
}

// Operands are formula text: "." is the decimal separator whatever the
// locale; the locale's form is accepted too.
TEST(ConditionalFormat, OperandsReadWithDotFirst) {
  TLocaleSettings german = TLocaleSettings::EnUS();
  german.DecimalSeparator = u',';
  german.ThousandSeparator = u'.';
  SetLocaleSettings(german);
  EXPECT_TRUE(MatchesNumber(Rule(cfoGreaterThan, u"1.5"), 2));
  EXPECT_FALSE(MatchesNumber(Rule(cfoGreaterThan, u"1.5"), 1.25));
  EXPECT_TRUE(MatchesNumber(Rule(cfoLessThan, u"1,5"), 1.25));
  SetLocaleSettings(TLocaleSettings::EnUS());

  // A list keeps answering correctly across a locale change.
  TConditionalFormatList list;
  list.AddRule(Rule(cfoLessThan, u"1,5"));
  TCellFormat f = TCellFormat::Default();
  EXPECT_FALSE(list.Evaluate(1, 1, u"1.25", true, 1.25, f));  // "1,5" is no number in en-US: text compare
  SetLocaleSettings(german);
  EXPECT_TRUE(list.Evaluate(1, 1, u"1,25", true, 1.25, f));
  SetLocaleSettings(TLocaleSettings::EnUS());
}

TEST(ConditionalFormat, LastMatchWinsPerPropertyAndStopIfTrue) {
  TConditionalFormatRule first = Rule(cfoGreaterThan, u"0");
  first.HasBold = true;
  first.Bold = true;
  TConditionalFormatRule second = Rule(cfoGreaterThan, u"1");
  second.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(kBlue));
  second.HasFontColor = true;
  second.FontColor = TColorRef::FromTheme(4, 0.5);

  TConditionalFormatList list;
  list.AddRule(first);
  list.AddRule(second);
  TCellFormat f = TCellFormat::Default();
  EXPECT_TRUE(list.Evaluate(1, 1, u"5", true, 5, f));
  EXPECT_EQ(f.Fill.ForegroundColor.ARGB, kBlue);
  EXPECT_TRUE(f.Font.Bold);
  EXPECT_EQ(f.Font.Color, TColorRef::FromTheme(4, 0.5));
  EXPECT_FALSE(f.Font.Italic);

  first.StopIfTrue = true;
  list.Clear();
  list.AddRule(first);
  list.AddRule(second);
  f = TCellFormat::Default();
  EXPECT_TRUE(list.Evaluate(1, 1, u"5", true, 5, f));
  EXPECT_EQ(f.Fill.ForegroundColor.ARGB, kRed);
  EXPECT_EQ(f.Font.Color, TCellFormat::Default().Font.Color);

  // A rule whose condition fails does not stop the walk.
  f = TCellFormat::Default();
  TConditionalFormatRule italic = Rule(cfoLessThan, u"0");
  italic.StopIfTrue = true;
  list.Clear();
  list.AddRule(italic);
  list.AddRule(second);
  EXPECT_TRUE(list.Evaluate(1, 1, u"5", true, 5, f));
  EXPECT_EQ(f.Fill.ForegroundColor.ARGB, kBlue);

  // Outside every range nothing applies.
  f = TCellFormat::Default();
  EXPECT_FALSE(list.Evaluate(2, 1, u"5", true, 5, f));
  EXPECT_FALSE(list.AnyRuleAt(2, 1));
  EXPECT_TRUE(f == TCellFormat::Default());
}

// Rules are found through a row index; the answers must equal a plain walk
// of every rule and range in list order.
TEST(ConditionalFormat, IndexedLookupMatchesPlainWalk) {
  TConditionalFormatList list;
  std::vector<TConditionalFormatRule> rules;
  uint32_t seed = 12345;
  const auto next = [&](uint32_t AMod) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % AMod) + 1;
  };
  for (int i = 0; i < 60; ++i) {
    std::vector<TCellRange> ranges;
    for (int k = next(3); k > 0; --k)
      ranges.push_back(TCellRange::Create(next(12), next(40), next(12), next(40)));  // often unnormalised
    if (i % 17 == 0) ranges.push_back(TCellRange::Create(3, 1, 3, kMaxRows));  // a whole column
    TConditionalFormatRule r = Rule(cfoCellValue, u"", u"", ranges);
    r.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFF000000u + static_cast<uint32_t>(i)));
    r.StopIfTrue = i % 23 == 22;
    rules.push_back(r);
    list.AddRule(r);
  }
  list.DeleteRule(5);
  rules.erase(rules.begin() + 5);
  list.DeleteRule(999);
  for (int32_t row = 1; row <= 45; ++row) {
    for (int32_t col = 1; col <= 13; ++col) {
      TCellFormat expected = TCellFormat::Default();
      bool any = false;
      for (const TConditionalFormatRule& r : rules) {
        bool covers = false;
        for (const TCellRange& range : r.Ranges) covers = covers || range.Contains(col, row);
        if (!covers) continue;
        expected.Fill = r.Fill;
        any = true;
        if (r.StopIfTrue) break;
      }
      TCellFormat actual = TCellFormat::Default();
      EXPECT_EQ(list.Evaluate(col, row, u"", false, 0, actual), any) << col << "," << row;
      EXPECT_EQ(actual.Fill, expected.Fill) << col << "," << row;
      EXPECT_EQ(list.AnyRuleAt(col, row), any);
    }
  }
}

TEST(ConditionalFormat, ClearOverlappingCutsOnlyTheClearedCells) {
  TConditionalFormatList list;
  list.AddRule(Rule(cfoEqual, u"1", u"", Ranges({u"A1:C3", u"E1:E5"})));
  list.AddRule(Rule(cfoEqual, u"2", u"", Ranges({u"A1:C3"})));
  list.AddRule(Rule(cfoEqual, u"3", u"", Ranges({u"B2"})));
  list.ClearOverlapping(TCellRange::FromA1(u"B2"));
  ASSERT_EQ(list.Count(), 2);
  // A1:C3 without B2: the row above, left and right of the cut, the row below.
  EXPECT_EQ(list.GetRule(0).Ranges, Ranges({u"A1:C1", u"A2", u"C2", u"A3:C3", u"E1:E5"}));
  EXPECT_EQ(list.GetRule(1).Ranges, Ranges({u"A1:C1", u"A2", u"C2", u"A3:C3"}));
  EXPECT_FALSE(list.AnyRuleAt(2, 2));
  EXPECT_TRUE(list.AnyRuleAt(1, 2));

  // A cut over a corner and one covering the whole range.
  list.ClearOverlapping(TCellRange::Create(3, 4, 2, 1));  // B1:C4, unnormalised
  EXPECT_EQ(list.GetRule(0).Ranges, Ranges({u"A1", u"A2", u"A3", u"E1:E5"}));
  list.ClearOverlapping(TCellRange::FromA1(u"A1:A3"));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetRule(0).Ranges, Ranges({u"E1:E5"}));
  list.ClearOverlapping(TCellRange::FromA1(u"D1:Z100"));
  EXPECT_EQ(list.Count(), 0);
}

// An expression is written for the first range's top left cell: clearing that
// corner must leave every other cell asking the formula it asked before.
TEST(ConditionalFormat, ClearOverlappingKeepsTheFormulaOfEveryCellLeft) {
  TConditionalFormatList list;
  TConditionalFormatRule rule;
  rule.Kind = cfkExpression;
  rule.Formula1 = u"$B1>A$1";
  rule.Ranges = Ranges({u"A1:C4"});
  list.AddRule(rule);
  const auto askedAt = [&](int32_t ACol, int32_t ARow) {
    std::u16string asked;
    TCfContext context;
    context.Formula = [&](std::u16string_view AFormula, TCellValue& AResult) {
      asked = std::u16string(AFormula);
      AResult = TCellValue::FromBoolean(true);
      return true;
    };
    TCellFormat f = TCellFormat::Default();
    list.Evaluate(ACol, ARow, u"", false, 0, f, &context);
    return asked;
  };
  const std::u16string before = askedAt(3, 4);
  EXPECT_EQ(before, u"$B4>C$1");
  list.ClearOverlapping(TCellRange::FromA1(u"A1:B2"));
  EXPECT_EQ(askedAt(3, 4), before);
  EXPECT_EQ(askedAt(1, 3), u"$B3>A$1");
  EXPECT_EQ(askedAt(3, 1), u"$B1>C$1");
}

TEST(ConditionalFormat, ShiftsAndMoves) {
  TConditionalFormatList list;
  list.AddRule(Rule(cfoEqual, u"1", u"", Ranges({u"A3:A6"})));
  list.AddRule(Rule(cfoEqual, u"2", u"", Ranges({u"B5:B6"})));
  list.ShiftRows(5, 2);
  EXPECT_EQ(list.GetRule(0).Ranges, Ranges({u"A3:A8"}));
  EXPECT_EQ(list.GetRule(1).Ranges, Ranges({u"B7:B8"}));

  TConditionalFormatList del;
  del.AddRule(Rule(cfoEqual, u"1", u"", Ranges({u"A5:A7"})));
  del.AddRule(Rule(cfoEqual, u"2", u"", Ranges({u"A3:A10"})));
  del.AddRule(Rule(cfoEqual, u"3", u"", Ranges({u"A5:A7", u"C1"})));
  del.ShiftRows(5, -3);
  ASSERT_EQ(del.Count(), 2);
  EXPECT_EQ(del.GetRule(0).Ranges, Ranges({u"A3:A7"}));
  EXPECT_EQ(del.GetRule(1).Ranges, Ranges({u"C1"}));
  EXPECT_EQ(del.GetRule(0).Formula1, u"2");
  // The index follows the change.
  TCellFormat f = TCellFormat::Default();
  EXPECT_TRUE(del.Evaluate(1, 7, u"2", true, 2, f));
  EXPECT_FALSE(del.Evaluate(1, 8, u"2", true, 2, f));

  del.ShiftColumns(1, -1);
  ASSERT_EQ(del.Count(), 1);
  EXPECT_EQ(del.GetRule(0).Ranges, Ranges({u"B1"}));

  list.MoveColumns(1, 1, 2);  // A and B swap
  EXPECT_EQ(list.GetRule(0).Ranges, Ranges({u"B3:B8"}));
  EXPECT_EQ(list.GetRule(1).Ranges, Ranges({u"A7:A8"}));
  list.MoveRows(7, 2, 1);
  EXPECT_EQ(list.GetRule(1).Ranges, Ranges({u"A1:A2"}));
  list.MoveRows(7, 0, 1);
  EXPECT_EQ(list.GetRule(1).Ranges, Ranges({u"A1:A2"}));
  EXPECT_THROW((void)list.GetRule(2), Exception);
}
