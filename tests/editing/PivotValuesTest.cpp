// Item keys and captions, grouping, calculated fields, aggregation and show-as.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.DateSerial.h"
#include "Corvanite.PivotEngine.Values.h"

using namespace corvanite;

namespace {

// Checks the value functions of the pivot engine, mostly by walking tables of inputs with the
// result wanted for every row. Grouping needs a pivot table, because the definitions live in its
// Groups list; the other functions take plain values. Aggregates are worked out by two routes that
// must agree: a function over a finished list of numbers, and a bucket fed one record at a time.
// The key test changes the shared locale settings and has to put them back before it ends.
TCellValue Num(double AValue) { return TCellValue::FromNumber(AValue); }
TCellValue Txt(const char16_t* AText) { return TCellValue::FromText(AText); }

// The kind letter keeps the number 3 (N3) and the text "3" (T3) apart as items, although both show
// the same caption. Numbers are written with 15 significant digits, so 1/3 ends after fifteen
// threes.
TEST(PivotValues, KeysKeepValueKindsApartAndEmptyShowsBlank) {
  const struct {
    TCellValue Value;
    std::u16string Key, Caption;
  } cases[] = {
      {Num(3), u"N3", u"3"},
      {Txt(u"3"), u"T3", u"3"},
      {TCellValue::FromBoolean(true), u"BT", u"TRUE"},
      {TCellValue::FromBoolean(false), u"BF", u"FALSE"},
      {TCellValue::FromError(ceNA), u"E2", u"#N/A"},
      {TCellValue::Empty(), u"T", u"(blank)"},
      {Num(0.1), u"N0.1", u"0.1"},
      {Num(1.0 / 3), u"N0.333333333333333", u"0.333333333333333"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PivotItemKey(c.Value), c.Key);
    EXPECT_EQ(PivotItemCaption(c.Value), c.Caption);
  }
  // The locale's decimal separator.
  TLocaleSettings comma = TLocaleSettings::EnUS();
  comma.DecimalSeparator = u',';
  // The key holds the number as the current locale writes it, so a key made under one separator
  // does not match one made under another.
  SetLocaleSettings(comma);
  EXPECT_EQ(PivotItemKey(Num(2.5)), u"N2,5");
  // Later tests expect a decimal point. The check above is an EXPECT, which does not leave the
  // test on failure, so this reset still runs.
  SetLocaleSettings(TLocaleSettings::EnUS());
}

TEST(PivotValues, NumberDateAndManualGrouping) {
  TPivotTable pivot(u"P", 1, TCellAddress{1, 1});
  TPivotGroupDef numbers;
  numbers.FieldIndex = 0;
  // Intervals of 10 count from 0 and round down, not towards zero: 25 falls in 20-30 and -5 in
  // -10-0. The text "25" is read as a number first.
  numbers.NumStart = 0;
  numbers.NumBy = 10;
  pivot.Groups().push_back(numbers);
  EXPECT_EQ(PivotGroupValue(pivot, 0, Num(25)).Text, u"20-30");
  EXPECT_EQ(PivotGroupValue(pivot, 0, Num(-5)).Text, u"-10-0");
  EXPECT_EQ(PivotGroupValue(pivot, 0, Txt(u"25")).Text, u"20-30");
  EXPECT_EQ(PivotGroupValue(pivot, 1, Num(25)).Number, 25);  // no definition for field 1

  // 17 May 2024 09:05, as a number and as a text.
  double serial = 0;
  ASSERT_TRUE(EncodeDateSerial(2024, 5, 17, serial));
  // The whole part of a serial is the day and the fraction is the time, so 9:05 adds 545/1440 of a
  // day.
  serial += EncodeTimeOfDay(9, 5, 0);
  const struct {
    TPivotDateGroup Group;
    std::u16string Text;
  } dates[] = {{pdgYears, u"2024"},         {pdgQuarters, u"Q2 2024"},        {pdgMonths, u"2024-05"},
               {pdgDays, u"2024-05-17"},    {pdgHours, u"2024-05-17 09"},     {pdgMinutes, u"2024-05-17 09:05"}};
  for (const auto& d : dates) {
    EXPECT_EQ(PivotDateGroupValue(Num(serial), d.Group).Text, d.Text);
    EXPECT_EQ(PivotDateGroupValue(Txt(u"5/17/2024 9:05"), d.Group).Text, d.Text);
  }
  // A value that cannot be read as a date comes back unchanged, kind included.
  EXPECT_EQ(PivotDateGroupValue(Txt(u"not a date"), pdgYears).Text, u"not a date");
  EXPECT_EQ(PivotDateGroupValue(TCellValue::FromBoolean(true), pdgYears).Kind, cvkBoolean);

  // Manual groups: the first definition that changes a value decides.
  TPivotTable manual(u"M", 1, TCellAddress{1, 1});
  TPivotGroupDef fruit;
  fruit.FieldIndex = 2;
  fruit.ManualItems = {{u"Apples", u"Pears"}, {u"Kale"}};
  // The empty first name makes the engine supply "Group1". Items match without regard to case, so
  // "pears" finds "Pears".
  fruit.GroupNames = {u"", u"Greens"};
  manual.Groups().push_back(fruit);
  TPivotGroupDef later = fruit;
  // Same field and same items as the first definition, so "Never" would show up if the later
  // definition won or were applied on top.
  later.GroupNames = {u"Never", u"Never"};
  manual.Groups().push_back(later);
  EXPECT_EQ(PivotGroupValue(manual, 2, Txt(u"pears")).Text, u"Group1");
  EXPECT_EQ(PivotGroupValue(manual, 2, Txt(u"Kale")).Text, u"Greens");
  EXPECT_EQ(PivotGroupValue(manual, 2, Txt(u"Figs")).Text, u"Figs");
}

TEST(PivotValues, CalculatedFields) {
  const std::vector<std::u16string> names{u"Sales", u"Cost", u"Qty"};
  // Runs parallel to names: the value at an index belongs to the field name at that index.
  const std::vector<TCellValue> record{Num(5), Num(3), Num(0)};
  const struct {
    std::u16string Formula;
    TCellValue Expected;
  } cases[] = {
      {u"Sales*2", Num(10)},
      {u"Sales-Cost", Num(2)},
      {u"Sales * -2", Num(-10)},
      {u" sales + cost ", Num(8)},
      {u"Sales/Qty", TCellValue::FromError(ceDiv0)},
      {u"=Sales*2", TCellValue::FromError(ceValue)},
      {u"Sales*abc", TCellValue::FromError(ceValue)},
      {u"Cost", Num(3)},
      {u"Unknown", TCellValue::Empty()},
  };
  // An unknown name standing alone gives an empty value, while an unknown operand gives #VALUE!. A
  // leading equals sign is refused too, and 5/0 gives #DIV/0!.
  for (const auto& c : cases) {
    const TCellValue v = PivotCalcFieldValue(c.Formula, names, record);
    EXPECT_EQ(v.Kind, c.Expected.Kind) << std::string(c.Formula.begin(), c.Formula.end());
    EXPECT_EQ(v.Number, c.Expected.Number);
    EXPECT_EQ(v.ErrorCode, c.Expected.ErrorCode);
  }
  // A non-numeric operand fails.
  EXPECT_EQ(PivotCalcFieldValue(u"Sales*2", names, {Txt(u"x"), Num(1), Num(1)}).ErrorCode, ceValue);
}

TEST(PivotValues, AggregationsOverNumbersAndCounts) {
  // The mean is 5 and the squared deviations 9, 1 and 16 add up to 26. The sample variance is 26/2
  // = 13 and the population variance 26/3.
  const std::vector<double> nums{2, 4, 9};
  const struct {
    TPivotAgg Agg;
    double Expected;
  } cases[] = {
      {paSum, 15},  {paAverage, 5}, {paMin, 2},   {paMax, 9},
      {paProduct, 72}, {paVar, 13}, {paStdDev, 3.605551275463989}, {paVarp, 8.666666666666666},
      {paStdDevp, 2.943920288775949}, {paCount, 3}, {paCountNums, 3},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(PivotAggregate(nums, c.Agg, 3), c.Expected) << c.Agg;
    // The running bucket gives the same figures.
    TAggBucket bucket;
    // The flag passed to Add depends on the aggregate, so a new bucket is filled for every case.
    for (double x : nums) bucket.Add(&x, PivotAggKeepsNumbers(c.Agg));
    EXPECT_DOUBLE_EQ(bucket.Result(c.Agg), c.Expected) << c.Agg;
  }
  const std::vector<double> seven{7};
  // With one number the sample forms would divide by n - 1 = 0; the result is defined as 0
  // instead.
  for (TPivotAgg agg : {paVar, paStdDev, paVarp, paStdDevp}) EXPECT_EQ(PivotAggregate(seven, agg, 1), 0);
  // Records 5, "12" and "abc": all counted, two numbers.
  TAggBucket mixed;
  for (const TCellValue& v : {Num(5), Txt(u" 12 "), Txt(u"abc")}) {
    double x = 0;
    // A null pointer counts the record without adding a number. " 12 " reads as 12 despite its
    // spaces, so the sum is 5 + 12 = 17 over three records.
    mixed.Add(PivotNumericReading(v, x) ? &x : nullptr, false);
  }
  EXPECT_EQ(mixed.Result(paCount), 3);
  EXPECT_EQ(mixed.Result(paCountNums), 2);
  EXPECT_EQ(mixed.Result(paSum), 17);
  // No numbers: 0, an average too.
  TAggBucket none;
  none.Add(nullptr, false);
  EXPECT_EQ(none.Result(paAverage), 0);
  EXPECT_EQ(none.Result(paMin), 0);
  EXPECT_EQ(none.Result(paCount), 1);
}

TEST(PivotValues, ShowAsModes) {
  EXPECT_EQ(PivotShowAsValue(25, 100, 0, 0, psaPercentOfGrand, 0), 0.25);
  EXPECT_EQ(PivotShowAsValue(25, 0, 0, 0, psaPercentOfGrand, 0), 0);
  // Index is value * grand / (row * column): 10 * 100 / (20 * 50) = 1. A zero total in the divisor
  // gives 0, as the next line shows.
  EXPECT_EQ(PivotShowAsValue(10, 100, 20, 50, psaIndex, 0), 1);
  EXPECT_EQ(PivotShowAsValue(10, 100, 0, 50, psaIndex, 0), 0);
  EXPECT_EQ(PivotShowAsValue(10, 100, 40, 50, psaPercentOfRow, 0), 0.25);
  EXPECT_EQ(PivotShowAsValue(10, 100, 40, 50, psaPercentOfCol, 0), 0.2);
  // The rank is worked out by the caller and handed in as the last argument; this mode just
  // returns it.
  EXPECT_EQ(PivotShowAsValue(10, 100, 40, 50, psaRank, 3), 3);
  EXPECT_EQ(PivotShowAsValue(10, 100, 40, 50, psaNormal, 3), 10);
  for (TPivotShowAs refused : {psaPercentOf, psaDifferenceFrom, psaRunningTotal})
    EXPECT_FALSE(PivotShowAsSupported(refused));
  EXPECT_TRUE(PivotShowAsSupported(psaRank));
}

}  // namespace
