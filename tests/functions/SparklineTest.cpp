/*
 * Checks that a SPARKLINE formula shows an empty text while its drawing data is stored beside the
 * value in the cell. The tests write inputs and formulas through the recalculation fixture, then
 * read the stored data back with SparklineAt. Colour texts are also parsed directly, without a
 * workbook.
 */
#include <gtest/gtest.h>

#include "../formula/RecalcFixture.h"
#include "Corvanite.Formula.Builtins.Sparkline.h"

using namespace corvanite;

namespace {

class SparklineTest : public corvanite::test::TRecalcFixture {
 protected:
  TSparklineData SparklineAt(const char* AA1) {
    const TCellAddress a = A(AA1);
    return Sheet().GetCellAt(a.Col, a.Row).Sparkline;
  }
};

TEST_F(SparklineTest, StoresALineThatOutlivesRecalculation) {
  SetNumber("A1", 1);
  SetNumber("A2", -5);
  SetNumber("A3", 3);
  Put("C1", "=SPARKLINE(A1:A3)");
  EXPECT_EQ(Cached("C1"), "\"\"");
  TSparklineData line = SparklineAt("C1");
  EXPECT_EQ(line.Kind, spkLine);
  // Value is the last number of the data, so it follows A3 from 3 to 9 further down.
  EXPECT_EQ(line.Value, 3);
  // The scale is the largest magnitude: -5 counts as 5 and beats the 3.
  EXPECT_EQ(line.MaxVal, 5);
  EXPECT_EQ(line.Color, 6108699u);
  EXPECT_EQ(line.Values, (std::vector<double>{1, -5, 3}));
  Eval.RecalculateAll();
  EXPECT_EQ(SparklineAt("C1"), line);
  // A change of its data rebuilds it.
  Put("A3", "9");
  EXPECT_EQ(SparklineAt("C1").Value, 9);
  EXPECT_EQ(SparklineAt("C1").MaxVal, 9);
}

TEST_F(SparklineTest, OptionsTablesAndLists) {
  SetNumber("A1", 0);
  SetNumber("A2", 0);
  SetText("E1", "charttype");
  SetText("F1", "column");
  SetText("E2", "max");
  SetNumber("F2", 10);
  SetText("H1", "charttype");
  SetText("I1", "bar");
  SetText("J1", "color1");
  SetText("K1", "#F00");
  // Options may be a two-column table of names and values, as here, or one row of alternating
  // names and values, as in H1:K1.
  Put("C1", "=SPARKLINE(A1:A2,E1:F2)");
  EXPECT_EQ(SparklineAt("C1").Kind, spkColumn);
  EXPECT_EQ(SparklineAt("C1").MaxVal, 10);
  Put("C2", "=SPARKLINE(A1:A2,H1:K1)");
  EXPECT_EQ(SparklineAt("C2").Kind, spkBar);
  EXPECT_EQ(SparklineAt("C2").Color, 255u);
  // Both data cells are 0 and no max is given, so the scale falls back to 1 instead of 0.
  EXPECT_EQ(SparklineAt("C2").MaxVal, 1);
  // No number in the data: nothing is stored.
  SetText("B1", "x");
  Put("C3", "=SPARKLINE(B1)");
  EXPECT_EQ(SparklineAt("C3").Kind, spkNone);
  EXPECT_EQ(Calc("=SPARKLINE()"), "#VALUE!");
  EXPECT_EQ(Calc("=SPARKLINE(1/0)"), "#DIV/0!");
}

TEST(SparklineColor, ParsesHexTexts) {
  EXPECT_EQ(ParseSparklineColor(u"#F00"), 255u);
  // Blanks around the text and a missing # are accepted. Red lands in the lowest byte, so 0000ff
  // gives 0xFF0000.
  EXPECT_EQ(ParseSparklineColor(u" 0000ff "), 0xFF0000u);
  EXPECT_EQ(ParseSparklineColor(u"#123456"), 0x563412u);
  EXPECT_EQ(ParseSparklineColor(u"#GG0000"), kDefaultSparklineColor);
  EXPECT_EQ(ParseSparklineColor(u"#12345"), kDefaultSparklineColor);
}

}  // namespace
