#include <gtest/gtest.h>

#include <vector>

#include "Corvanite.Formula.Builtins.h"
#include "EvalFixture.h"

using namespace corvanite;
using corvanite::test::Show;

namespace {

std::vector<TCellValue> Numbers(std::initializer_list<double> AValues) {
  std::vector<TCellValue> values;
  for (double v : AValues) values.push_back(TCellValue::FromNumber(v));
  return values;
}

TEST(FormulaArgTest, CellAtReadsRowMajorAndAnswersRefOutside) {
  const TFormulaArg arg = TFormulaArg::FromRange(Numbers({1, 2, 3, 4, 5, 6}), 2, 3);
  EXPECT_TRUE(arg.IsRange);
  EXPECT_FALSE(arg.HasOrigin);
  EXPECT_EQ(arg.OriginSheetIndex, -1);
  EXPECT_EQ(Show(arg.CellAt(1, 0)), "4");
  EXPECT_EQ(Show(arg.CellAt(1, 2)), "6");
  for (auto [r, c] : {std::pair{2, 0}, {0, 3}, {-1, 0}, {0, -1}}) EXPECT_EQ(Show(arg.CellAt(r, c)), "#REF!");
}

TEST(FormulaArgTest, ShortArrayAnswersRefForMissingCells) {
  const TFormulaArg arg = TFormulaArg::FromRange(Numbers({1, 2, 3}), 2, 2);
  EXPECT_EQ(Show(arg.CellAt(1, 0)), "3");
  EXPECT_EQ(Show(arg.CellAt(1, 1)), "#REF!");
}

TEST(FormulaArgTest, FirstOfEachKind) {
  EXPECT_EQ(Show(TFormulaArg::FromRange(std::vector<TCellValue>{}, 0, 0).First()), "<empty>");
  EXPECT_EQ(Show(TFormulaArg::FromRange(Numbers({7, 8}), 1, 2).First()), "7");
  const TFormulaArg scalar = TFormulaArg::FromScalar(TCellValue::FromText(u"x"));
  EXPECT_EQ(Show(scalar.First()), "\"x\"");
  EXPECT_EQ(Show(scalar.CellAt(5, 5)), "\"x\"");
  const TFormulaArg lambda = TFormulaArg::FromLambda(nullptr);
  EXPECT_TRUE(lambda.IsLambda);
  EXPECT_FALSE(lambda.IsRange);
  EXPECT_EQ(Show(lambda.First()), "<empty>");
}

TEST(FormulaArgTest, CopiesShareTheCells) {
  const TFormulaCells cells(Numbers({1, 2}));
  const TFormulaArg arg = TFormulaArg::FromRange(cells, 1, 2);
  const TFormulaArg copy = arg;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_TRUE(arg.Cells.SameAs(cells));
  EXPECT_TRUE(copy.Cells.SameAs(arg.Cells));
  EXPECT_EQ(Show(copy.CellAt(0, 1)), Show(arg.CellAt(0, 1)));
}

}  // namespace
