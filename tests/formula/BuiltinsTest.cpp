/*
 * Checks the formula engine's name and argument helpers by calling them directly, then SUMPRODUCT
 * through formulas evaluated in a sheet fixture. Prefixed and plain spellings of a name must reach
 * the same builtin, and arguments, scalar or range, are read by shared rules for numbers, truth
 * and blanks. Most results are compared as the text Show gives, which keeps errors, empties and
 * text apart.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Corvanite.Formula.Builtins.Extra.h"
#include "Corvanite.Formula.Builtins.h"
#include "EvalFixture.h"

using namespace corvanite;
using corvanite::test::Show;

namespace {

TEST(BuiltinsTest, CanonicalFunctionNameStripsExactlyOnePrefix) {
  // Prefix removal does not start over: "_xlfn._xlws._xlfn.a" loses "_xlfn._xlws." as one prefix
  // and keeps the second "_xlfn.". A leading "_xlws." alone is no prefix. Upper-casing leaves "ä"
  // as it is.
  const struct {
    const char16_t* Name;
    const char16_t* Canonical;
  } cases[] = {
      {u" sum ", u"SUM"},
      {u"$Sum$", u"SUM"},
      {u"_xlfn._xlws.sort", u"SORT"},
      {u"_xlfn.xlookup", u"XLOOKUP"},
      {u"_XLPM.x", u"X"},
      {u"com.microsoft.Foo", u"FOO"},
      {u"_xlfn._xlfn.concat", u"_XLFN.CONCAT"},
      {u"_xlfn._xlws._xlfn.a", u"_XLFN.A"},
      {u"_xlws.sort", u"_XLWS.SORT"},
      {u"rank.eq", u"RANK.EQ"},
      {u"\u00e4bc", u"\u00e4BC"},
  };
  for (const auto& c : cases) EXPECT_EQ(CanonicalFunctionName(c.Name), c.Canonical) << U8(c.Name);
}

TEST(BuiltinsTest, SpillFunctionList) {
  EXPECT_TRUE(IsDynamicArraySpillFunction(u"_xlfn._xlws.sort"));
  EXPECT_TRUE(IsDynamicArraySpillFunction(u"array_constrain"));
  EXPECT_FALSE(IsDynamicArraySpillFunction(u"SUM"));
  // Blanks, "=", "+" and "@" before the name are skipped. Only the outermost function decides, so
  // SORT inside SUM does not count.
  EXPECT_TRUE(IsDynamicArraySpillFormulaText(u" =+@_xlfn.SEQUENCE(3)"));
  EXPECT_TRUE(IsDynamicArraySpillFormulaText(u"=filter (A1:A3,B1:B3)"));
  EXPECT_TRUE(IsDynamicArraySpillFormulaText(u"=UNIQUE"));
  EXPECT_FALSE(IsDynamicArraySpillFormulaText(u"=SUM(SORT(A1:A3))"));
}

TEST(BuiltinsTest, DispatchByNameAndArgumentCount) {
  const TFormulaContext context;
  const TFormulaArgs two = {TFormulaArg::FromScalar(TCellValue::FromNumber(2)),
                            TFormulaArg::FromScalar(TCellValue::FromNumber(3))};
  EXPECT_EQ(Show(EvaluateFunction(u"SUM", two, context)), "5");
  EXPECT_EQ(Show(EvaluateFunction(u"_xlfn.sum", two, context)), "5");
  EXPECT_EQ(Show(EvaluateFunction(u"NOSUCHFUNCTION", two, context)), "#NAME?");
  EXPECT_EQ(Show(EvaluateFunction(u"SUMPRODUCT", {}, context)), "#VALUE!");
  EXPECT_EQ(Show(EvaluateFunction(u"IF", {two[0]}, context)), "#VALUE!");
  EXPECT_EQ(Show(EvaluateFunction(u"CHOOSE", {two[0]}, context)), "#VALUE!");
  // Extra arguments are ignored.
  EXPECT_EQ(Show(EvaluateFunction(u"IFERROR", {two[0], two[1], two[1]}, context)), "2");
  const TBuiltinFunction* row = FindBuiltinFunction(u"SUMPRODUCT");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->MinArgs(), 1);
}

TEST(BuiltinsTest, SecondTierKnowsNoNameYet) {
  // Starts as 1 so that an empty value afterwards proves the failed call cleared it.
  TCellValue value = TCellValue::FromNumber(1);
  EXPECT_FALSE(TryEvaluateExtra(u"INDIRECT", {}, TFormulaContext{}, value));
  EXPECT_TRUE(value.IsEmpty());
  value = TCellValue::FromNumber(1);
  EXPECT_FALSE(TryEvaluateExtra(u"UNIQUE", {}, TFormulaContext{}, value));
  EXPECT_TRUE(value.IsEmpty());
}

TEST(BuiltinsTest, SharedArgumentRules) {
  // Truth does not follow from the number: text "0" reads as 0 yet is truthy, and "1,5" is truthy
  // without reading as a number.
  const struct {
    TCellValue Value;
    bool Reads;
    double Number;
    bool Truthy;
  } cases[] = {
      {TCellValue::Empty(), true, 0, false},
      {TCellValue::FromNumber(2.5), true, 2.5, true},
      {TCellValue::FromBoolean(true), true, 1, true},
      {TCellValue::FromText(u" 1.5e2 "), true, 150, true},
      {TCellValue::FromText(u""), false, 0, false},
      {TCellValue::FromText(u"0"), true, 0, true},
      {TCellValue::FromText(u"1,5"), false, 0, true},
      {TCellValue::FromError(ceNA), false, 0, false},
      {TCellValue::FromFormula(u"=1"), false, 0, false},
  };
  for (const auto& c : cases) {
    // Starts at -1 so that the expected 0 proves a failed read still writes the output.
    double d = -1;
    EXPECT_EQ(TryValueToNumber(c.Value, d), c.Reads) << Show(c.Value);
    EXPECT_EQ(d, c.Number) << Show(c.Value);
    EXPECT_EQ(IsTruthy(c.Value), c.Truthy) << Show(c.Value);
  }
  // Text "3" and the error are passed over here, so the sum is 2 and the count 1, although
  // TryValueToNumber reads numeric text. Empty text counts both as non-empty and as blank, so 4
  // and 2 add up to more than the five values.
  const std::vector<TCellValue> values = {TCellValue::Empty(), TCellValue::FromText(u""), TCellValue::FromNumber(2),
                                          TCellValue::FromText(u"3"), TCellValue::FromError(ceDiv0)};
  EXPECT_EQ(SumNumbers(values), 2);
  EXPECT_EQ(CountNumbers(values), 1);
  EXPECT_EQ(CountNonEmpty(values), 4);
  EXPECT_EQ(CountBlanks(values), 2);
}

TEST(BuiltinsTest, FlattenAndAsRangeArg) {
  const TFormulaArg range = TFormulaArg::FromRange(
      std::vector<TCellValue>{TCellValue::FromNumber(1), TCellValue::Empty(), TCellValue::FromNumber(3),
                              TCellValue::FromText(u"x")},
      2, 2);
  // Order is kept: the scalar 9, then 1, empty, 3 and "x", so the empty cell holds its place at
  // index 2.
  const std::vector<TCellValue> flat = FlattenArgs({TFormulaArg::FromScalar(TCellValue::FromNumber(9)), range});
  ASSERT_EQ(flat.size(), 5u);
  EXPECT_EQ(Show(flat[0]), "9");
  EXPECT_EQ(Show(flat[2]), "<empty>");
  EXPECT_EQ(Show(flat[4]), "\"x\"");
  const TFormulaArg one = AsRangeArg(TFormulaArg::FromScalar(TCellValue::FromNumber(4)));
  EXPECT_TRUE(one.IsRange);
  EXPECT_EQ(one.RowCount, 1);
  EXPECT_EQ(one.ColCount, 1);
  EXPECT_FALSE(one.HasOrigin);
  EXPECT_EQ(Show(one.First()), "4");
  EXPECT_TRUE(AsRangeArg(range).Cells.SameAs(range.Cells));
}

class SumProductTest : public corvanite::test::TEvalFixture {};

TEST_F(SumProductTest, ShapesMustAgree) {
  SetNumber("A1", 1);
  SetNumber("A2", 2);
  SetNumber("A3", 3);
  SetNumber("B1", 10);
  SetNumber("B2", 20);
  SetText("C1", "2");
  SetValue("C2", TCellValue::FromBoolean(true));
  SetText("C3", "x");
  EXPECT_EQ(At("E1", "=SUMPRODUCT(A1:A3,B1:B2)"), "#VALUE!");
  EXPECT_EQ(At("E2", "=SUMPRODUCT(2,A1:A3)"), "#VALUE!");
  // 1*2 + 2*1 + 3*0 = 4: text "2" reads as a number, TRUE as 1 and "x" as 0.
  EXPECT_EQ(At("E3", "=SUMPRODUCT(A1:A3,C1:C3)"), "4");
}

}  // namespace
