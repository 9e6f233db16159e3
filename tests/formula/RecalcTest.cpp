#include "RecalcFixture.h"

namespace corvanite::test {
namespace {

using Recalc = TRecalcFixture;

TEST_F(Recalc, ChangeRecomputesDependentsInOrder) {
  SetNumber("A1", 1);
  SetFormula("B1", "=A1*2");
  SetFormula("C1", "=B1+1");
  SetFormula("D1", "=7");
  Eval.RecalculateAll();
  EXPECT_EQ(Cached("C1"), "3");
  Watch();
  SetNumber("A1", 5);
  Written.clear();
  Notify("A1");
  EXPECT_EQ(Cached("B1"), "10");
  EXPECT_EQ(Cached("C1"), "11");
  EXPECT_EQ(Written, (std::vector<std::string>{"B1", "C1"}));
  // A cell nothing reads recomputes alone.
  Written.clear();
  Notify("D1");
  EXPECT_EQ(Written, std::vector<std::string>{"D1"});
}

TEST_F(Recalc, CyclesGiveCircOnTheCycleAndBehindIt) {
  SetFormula("A1", "=B1");
  SetFormula("B1", "=A1");
  SetFormula("C1", "=A1+1");
  SetFormula("D1", "=5");
  Eval.RecalculateAll();
  EXPECT_EQ(Cached("A1"), "#CIRC!");
  EXPECT_EQ(Cached("B1"), "#CIRC!");
  EXPECT_EQ(Cached("C1"), "#CIRC!");
  EXPECT_EQ(Cached("D1"), "5");
  Put("E1", "=E1+1");
  EXPECT_EQ(Cached("E1"), "#CIRC!");
  // Breaking the cycle computes both again.
  Put("B1", "3");
  EXPECT_EQ(Cached("A1"), "3");
  EXPECT_EQ(Cached("C1"), "4");
  EXPECT_EQ(Eval.VisitingCount(), 0u);
}

TEST_F(Recalc, LongChainComputesWithoutDeepStacks) {
  constexpr int kRows = 100000;
  SetNumber("A1", 1);
  for (int r = 2; r <= kRows; ++r) SetFormula(Ref("A", r).c_str(), (Ref("=A", r - 1) + "+1").c_str());
  Eval.RecalculateAll();
  EXPECT_EQ(Cached(Ref("A", kRows).c_str()), std::to_string(kRows));
  SetNumber("A1", 11);
  Notify("A1");
  EXPECT_EQ(Cached(Ref("A", kRows).c_str()), std::to_string(kRows + 10));
}

// Cells computed on demand nest: a chain read from its end computes every
// cell inside the one before; a cycle closed far down the nesting is found,
// and the nesting leaves nothing behind for the next computation.
TEST_F(Recalc, DeepOnDemandChainsFindTheirCyclesAndLeaveNothingBehind) {
  constexpr int kCells = 30;
  SetFormula("A1", "=A20");
  for (int r = 2; r <= kCells; ++r) SetFormula(Ref("A", r).c_str(), (Ref("=A", r - 1) + "+1").c_str());
  EXPECT_EQ(Show(Eval.EvaluateCell(0, 1, kCells)), "#CIRC!");
  for (int r = 1; r <= kCells; ++r) EXPECT_EQ(Cached(Ref("A", r).c_str()), "#CIRC!") << r;
  EXPECT_EQ(Eval.VisitingCount(), 0u);
  SetNumber("A1", 1);
  Sheet().ForgetFormulaResults();
  EXPECT_EQ(Show(Eval.EvaluateCell(0, 1, kCells)), std::to_string(kCells));
  for (int r = 2; r <= kCells; ++r) EXPECT_EQ(Cached(Ref("A", r).c_str()), std::to_string(r)) << r;
  EXPECT_EQ(Eval.VisitingCount(), 0u);
}

TEST_F(Recalc, WholeColumnsReachBelowTheUsedRows) {
  SetNumber("A1", 1);
  SetNumber("A2", 2);
  Put("B1", "=SUM(A:A)");
  Put("C1", "=SUM(Sheet1!5:5)");
  EXPECT_EQ(Cached("B1"), "3");
  Put("A500", "10");
  EXPECT_EQ(Cached("B1"), "13");
  Put("Z5", "4");
  EXPECT_EQ(Cached("C1"), "4");
}

TEST_F(Recalc, EntryPointsIgnoreBadInputAndLeaveCellsAlone) {
  Watch();
  SetNumber("A1", 2);
  Written.clear();
  EXPECT_EQ(Show(Eval.EvaluateCell(-1, 1, 1)), "#REF!");
  EXPECT_EQ(Show(Eval.Evaluate(u"=1+2", -1)), "3");
  EXPECT_TRUE(Written.empty());
  Eval.NotifyCellChanged(7, 1, 1);
  Eval.NotifyCellChanged(0, 1, 1);  // a plain value: nothing to store
  EXPECT_TRUE(Written.empty());
  TWorkbook other;
  SetFormula("B1", "=A1");
  Eval.RecalculateSheet(other.GetSheet(0));
  EXPECT_EQ(Cached("B1"), "<none>");
  Eval.RecalculateSheet(&Sheet());
  EXPECT_EQ(Cached("B1"), "2");
}

TEST_F(Recalc, ResetForgetsDependentsUntilRebuilt) {
  SetNumber("A1", 1);
  SetFormula("B1", "=A1");
  Eval.RecalculateAll();
  Eval.Reset();
  SetNumber("A1", 2);
  Notify("A1");
  EXPECT_EQ(Cached("B1"), "1");
  Eval.RebuildAllDependencies();
  Notify("A1");
  EXPECT_EQ(Cached("B1"), "2");
}

TEST_F(Recalc, OnDemandPrecedentKeepsTheCurrentCell) {
  SetFormula("B1", "=2");
  SetFormula("A5", "=B1+ROW()");
  Notify("A5");
  EXPECT_EQ(Cached("A5"), "7");
  EXPECT_EQ(Cached("B1"), "2");
}

TEST_F(Recalc, OtherSheetsAndRangesRegisterAsPrecedents) {
  Book.AddSheet(u"Data");
  SetNumber("A1", 1, 1);
  SetNumber("A2", 2, 1);
  Put("A1", "=SUM(Data!A1:A2)+Data!A1");
  EXPECT_EQ(Cached("A1"), "4");
  Put("A2", "5", 1);
  EXPECT_EQ(Cached("A1"), "7");
}

TEST_F(Recalc, ResultsAreStoredWithoutRewritingTheFormula) {
  SetFormula("A1", "=\"ab\"&\"c\"");
  Notify("A1");
  EXPECT_EQ(Cached("A1"), "\"abc\"");
  EXPECT_EQ(Sheet().GetCellAt(1, 1).Value.Formula, u"=\"ab\"&\"c\"");
  Put("A1", "=1/0");
  EXPECT_EQ(Cached("A1"), "#DIV/0!");
  Put("A1", "=TRUE");
  EXPECT_EQ(Cached("A1"), "TRUE");
}

}  // namespace
}  // namespace corvanite::test
