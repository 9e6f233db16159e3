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

namespace {

using corvanite::test::ShowArg;

class RangeViewTest : public corvanite::test::TEvalFixture {};

// A range reference reads the sheet when it is visited, never before; a
// materialised copy keeps what it read.
TEST_F(RangeViewTest, ReadsWhenVisitedAndMaterialisesOnRequest) {
  SetNumber("A1", 1);
  SetFormula("B1", "=A1*10");
  const TFormulaArg view = Eval.ReadRange(0, TCellRange::Create(1, 1, 2, 2));
  EXPECT_TRUE(view.Cells.IsView());
  EXPECT_EQ(view.Cells.size(), 4u);
  EXPECT_TRUE(view.HasOrigin);
  const TFormulaArg copy = view.Materialized();
  EXPECT_FALSE(copy.Cells.IsView());
  EXPECT_EQ(ShowArg(copy), "{1,10;<empty>,<empty>}");
  SetNumber("A1", 5);
  EXPECT_EQ(ShowArg(view), "{5,10;<empty>,<empty>}");
  EXPECT_EQ(ShowArg(copy), "{1,10;<empty>,<empty>}");
  EXPECT_EQ(Show(view.First()), "5");
  EXPECT_EQ(Show(view.CellAt(2, 0)), "#REF!");
  EXPECT_TRUE(view.Cells.SameAs(Eval.ReadRange(0, TCellRange::Create(1, 1, 2, 2)).Cells));
  EXPECT_FALSE(view.Cells.SameAs(copy.Cells));
  // A sheet that does not exist reads #REF! everywhere, visited or not.
  const TFormulaArg missing = Eval.ReadRange(7, TCellRange::Create(1, 1, 2, 1));
  EXPECT_EQ(ShowArg(missing), "{#REF!,#REF!}");
  EXPECT_EQ(ShowArg(missing.Materialized()), "{#REF!,#REF!}");
}

// The row walk gives what reading cell by cell gives, in row-major order:
// gaps, a format-only cell, a number with its own format, cached results,
// formulas computed on demand mid-row (one spilling into a later row of the
// range) and the cell under evaluation as #CIRC!.
TEST_F(RangeViewTest, RowWalkReadsEveryKindOfCellInOrder) {
  SetNumber("A1", 1);
  SetText("C1", "x");
  SetFormula("D1", "=SEQUENCE(2)");
  SetFormula("A2", "=\"a\"&C1");
  SetFormula("B2", "=A1+1");
  SetValue("C2", TCellValue::FromBoolean(true));
  TCell format;
  format.HasFormatOverride = true;
  format.FormatOverride.Fill.PatternType = 1;
  Sheet().SetCell(TCellAddress::FromA1(u"A3"), format);
  SetValue("B3", TCellValue::FromError(ceNA));
  TCell formatted = format;
  formatted.Value = TCellValue::FromNumber(7);
  Sheet().SetCell(TCellAddress::FromA1(u"C3"), formatted);
  SetFormula("D3", "=A1*4");
  ASSERT_EQ(Show(Eval.EvaluateCell(0, 4, 3)), "4");
  ASSERT_FALSE(Sheet().FindCell(2, 2).HasCachedValue());
  EXPECT_EQ(At("D4", "=TEXTJOIN(\",\",FALSE,IFERROR(A1:D4,\"e\"))"), "\"1,,x,1,ax,2,TRUE,2,,e,7,4,,,,e\"");
  // The first error of the walk is the result.
  EXPECT_EQ(At("D4", "=TEXTJOIN(\",\",FALSE,A1:D4)"), "#N/A");
  const TFormulaArg view = Eval.ReadRange(0, TCellRange::Create(1, 1, 4, 3));
  const std::string expected = "{1,<empty>,\"x\",1;\"ax\",2,TRUE,2;<empty>,#N/A,7,4}";
  EXPECT_EQ(ShowArg(view), expected);
  EXPECT_EQ(ShowArg(view.Materialized()), expected);
  EXPECT_EQ(At("E1", "=COUNTBLANK(A1:D3)&\"/\"&COUNTA(A1:D3)&\"/\"&SUM(A1:D2,C3:D3)"), "\"2/10/17\"");
  EXPECT_EQ(At("E1", "=COUNTBLANK(A1:D3)&\"/\"&COUNTA(A1:D3)&\"/\"&SUM(A1:D3)"), "#N/A");
}

// A function may read another range while it walks one: the formulas those
// reads compute on demand leave the walk where it was.
TEST_F(RangeViewTest, ReadsInsideAWalkComputeCellsOnDemand) {
  SetNumber("A3", 5);
  const char* values[] = {"=1", "=2", "=4", "=8"};
  for (int r = 1; r <= 4; ++r) SetFormula(corvanite::test::Ref("B", r).c_str(), values[r - 1]);
  EXPECT_EQ(At("C1", "=SUMIF(A1:A4,\"\",B1:B4)"), "11");
  EXPECT_EQ(At("C2", "=SUMIF(A1:A4,\"<>\",B1:B4)"), "4");
}

// A view's cell at a position reads what its held copy holds there, for a
// view as wide as its rectangle and for one reshaped narrower (read through
// its row-major positions); outside it #REF!.
TEST_F(RangeViewTest, CellAtOfAViewIsItsHeldCopysCell) {
  SetNumber("B2", 1);
  SetText("C2", "x");
  SetFormula("D2", "=B2*3");
  SetValue("B3", TCellValue::FromBoolean(true));
  SetValue("D3", TCellValue::FromError(ceDiv0));
  SetFormula("C4", "=\"y\"&C2");
  const TCellRange rect = TCellRange::Create(2, 2, 4, 4);
  const TFormulaArg wide = Eval.ReadRange(0, rect);
  TFormulaArg narrow = wide;
  narrow.RowCount = 4;
  narrow.ColCount = 2;
  for (const TFormulaArg* view : std::initializer_list<const TFormulaArg*>{&wide, &narrow}) {
    const TFormulaArg held = view->Materialized();
    ASSERT_FALSE(held.Cells.IsView());
    for (int32_t r = -1; r <= view->RowCount; ++r)
      for (int32_t c = -1; c <= view->ColCount; ++c)
        EXPECT_EQ(Show(view->CellAt(r, c)), Show(held.CellAt(r, c))) << r << "," << c << " of " << view->ColCount;
  }
  EXPECT_EQ(Show(wide.CellAt(0, 2)), "3");
  EXPECT_EQ(Show(narrow.CellAt(1, 1)), "TRUE");
  EXPECT_EQ(Show(wide.CellAt(2, 1)), "\"yx\"");
}

// Cells a function does not get to are not read, so their formulas are not
// computed on demand.
TEST_F(RangeViewTest, UnvisitedCellsAreNotRead) {
  SetNumber("A1", 1);
  SetFormula("A2", "=1+1");
  EXPECT_EQ(At("C1", "=MATCH(1,A1:A2,0)"), "1");
  EXPECT_FALSE(Sheet().FindCell(1, 2).HasCachedValue());
  EXPECT_EQ(At("C2", "=SUM(A1:A2)"), "3");
  EXPECT_TRUE(Sheet().FindCell(1, 2).HasCachedValue());
}

}  // namespace
