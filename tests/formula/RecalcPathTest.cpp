// Results that must not depend on how the engine reached them: range walks
// that compute formulas on demand, whole columns and rows, empty cells read
// by formulas, LET in every position.

#include <algorithm>

#include "RecalcFixture.h"

namespace corvanite::test {
namespace {

class RecalcPath : public TRecalcFixture {};

TEST_F(RecalcPath, RangeWalkResumesAfterComputingAFormulaOnDemand) {
  // A1 has no result yet: the walk computes it and must go on with B1, A2, B2.
  SetFormula("A1", "=1");
  SetNumber("B1", 3);
  SetNumber("A2", 4);
  EXPECT_EQ(At("D1", "=SUM(A1:B2)"), "8");
  // The same through OFFSET over a block with formulas in one column, after
  // a full recalculation (every result dropped first).
  for (int r = 1; r <= 4; ++r) {
    SetFormula(Ref("F", r).c_str(), "=1");
    SetNumber(Ref("G", r).c_str(), 10);
    SetNumber(Ref("H", r).c_str(), 100);
  }
  SetFormula("J1", "=SUM(OFFSET(F1,0,0,4,3))");
  Eval.RecalculateAll();
  EXPECT_EQ(Cached("J1"), "444");
}

TEST_F(RecalcPath, WholeColumnsAndRowsAreTheWholeSheet) {
  SetNumber("A1", 1);
  SetNumber("A2", 7);
  SetNumber("A3", 3);
  Put("C1", "=COUNTIF(A:A,\"<5\")");
  Put("C2", "=COUNTIF(A:A,0)");
  Put("C3", "=COUNTBLANK(A:A)");
  Put("C4", "=ROWS(F:F)");
  Put("C5", "=COUNTIF(G:G,\"<>23\")");
  Put("C6", "=COLUMNS(1:1)");
  Put("G1", "23");
  const auto check = [&] {
    EXPECT_EQ(Cached("C1"), "2");
    EXPECT_EQ(Cached("C2"), "0");
    EXPECT_EQ(Cached("C3"), "1048573");
    EXPECT_EQ(Cached("C4"), "1048576");
    EXPECT_EQ(Cached("C5"), "1048575");
    EXPECT_EQ(Cached("C6"), "16384");
  };
  check();
  Put("D10", "100");  // grows the used extent
  check();
  Eval.RecalculateAll();
  check();
  // A spill that grows the extent changes nothing either.
  Put("E1", "=SEQUENCE(50)");
  Eval.RecalculateAll();
  check();
  // Empty cells a spill covers count as its values.
  Put("C7", "=COUNTIF(E:E,\">40\")");
  EXPECT_EQ(Cached("C7"), "10");
}

TEST_F(RecalcPath, WholeRowsParseAndCompute) {
  SetNumber("A1", 1);
  SetNumber("C1", 2);
  for (int r = 2; r <= 5; ++r) SetNumber(Ref("B", r).c_str(), r);
  Book.AddSheet(u"Sheet2");
  SetNumber("Z3", 5, 1);
  SetNumber("A3", 6, 1);
  EXPECT_EQ(At("J9", "=SUM(1:1)"), "3");
  EXPECT_EQ(At("J10", "=SUM($2:$5)"), "14");
  EXPECT_EQ(At("J11", "=SUM(Sheet2!3:3)"), "11");
}

TEST_F(RecalcPath, RangeWalksCountEmptyPositions) {
  SetNumber("XFD1048576", 5);
  SetNumber("B2", 2);
  Put("C3", "=\"x\"");  // a text: one stored cell more, which SUM skips
  Put("D4", "=SEQUENCE(2,2)");
  EXPECT_EQ(At("A1", "=SUM(OFFSET(A2,0,0,1048575,16384))"), "17");
  EXPECT_EQ(At("A1", "=SUM(B2:XFD1048575)"), "12");
  EXPECT_EQ(At("A1", "=COUNTBLANK(B1:D1048576)"), std::to_string(3 * 1048576 - 4));
  EXPECT_EQ(At("A1", "=COUNTIF(B1:D1048576,\"<>2\")"), std::to_string(int64_t{3} * 1048576 - 1));
  // Past 2^31: A1, B2, C3, the spill's four cells and XFD1048576 are not blank.
  EXPECT_EQ(Calc("=COUNTBLANK(A:XFD)"), std::to_string(int64_t{16384} * 1048576 - 8));
}

TEST_F(RecalcPath, AFormulaReadingAnEmptyCellShowsZero) {
  Put("B1", "=A3");
  EXPECT_EQ(Cached("B1"), "0");
  SetNumber("A1", 5);
  Put("C1", "=A1:A3");  // spills 5, 0, 0
  EXPECT_EQ(Cached("C1"), "5");
  EXPECT_EQ(Cached("C2"), "0");
  EXPECT_EQ(Cached("C3"), "0");
  Put("D1", "=ISBLANK(B1)");
  EXPECT_EQ(Cached("D1"), "FALSE");
  // Outside a cell nothing is shown: the value stays empty.
  EXPECT_EQ(Calc("=A3"), "<empty>");
}

TEST_F(RecalcPath, LetWorksInEveryPosition) {
  SetNumber("A1", 7);
  EXPECT_EQ(At("B1", "=IFERROR(LET(x,A1,1/x),0)"), "0.142857142857143");
  EXPECT_EQ(At("B2", "=IF(LET(x,A1*2,x>10),\"big\",\"small\")"), "\"big\"");
  EXPECT_EQ(At("B3", "=1+LET(x,2,x*3)"), "7");
  EXPECT_EQ(At("B4", "=IFERROR(LET(x,0,1/x),\"none\")"), "\"none\"");
  Book.SetNamedFormula(u"DOUBLED", u"=LET(x,Sheet1!$A$1,x*2)");
  EXPECT_EQ(At("B5", "=DOUBLED+1"), "15");
  EXPECT_EQ(Calc("=LET(x,A1,x+1)"), "8");
  EXPECT_EQ(Calc("=DOUBLED"), "14");
}

// Cells entered one by one (each change notified) in the order given, then
// the results; and the same after one and two full recalculations.
class RecalcOrders : public ::testing::Test {
 protected:
  using TEntry = std::pair<const char*, const char*>;
  static std::vector<std::string> Results(const std::vector<TEntry>& AEntries, bool AFull) {
    struct TBook : TRecalcFixture {
      using TRecalcFixture::Cached;
      using TRecalcFixture::Eval;
      using TRecalcFixture::Put;
      using TRecalcFixture::SetFormula;
      void TestBody() override {}
    } book;
    for (const auto& [cell, formula] : AEntries) {
      if (AFull)
        book.SetFormula(cell, formula);
      else
        book.Put(cell, formula);
    }
    if (AFull) book.Eval.RecalculateAll();
    std::vector<std::string> out;
    for (const char* cell : {"A1", "B1", "C1", "D1", "A2", "B2", "C2", "D2", "F2", "G1", "G2", "G3", "H2", "S4", "T4",
                             "C3", "D3", "D4"})
      out.push_back(std::string(cell) + "=" + book.Cached(cell));
    if (AFull) {
      book.Eval.RecalculateAll();
      std::vector<std::string> again;
      for (const std::string& c : out) {
        const std::string cell = c.substr(0, c.find('='));
        again.push_back(cell + "=" + book.Cached(cell.c_str()));
      }
      EXPECT_EQ(again, out) << "second full recalculation";
    }
    return out;
  }
  // Every order of entry gives what a full recalculation gives.
  static std::vector<std::string> Agreed(std::vector<TEntry> AEntries) {
    const std::vector<std::string> full = Results(AEntries, true);
    std::sort(AEntries.begin(), AEntries.end());
    do {
      EXPECT_EQ(Results(AEntries, false), full) << AEntries.front().first << " first";
    } while (std::next_permutation(AEntries.begin(), AEntries.end()));
    return full;
  }
  static bool Has(const std::vector<std::string>& AResults, const std::string& ACell) {
    return std::find(AResults.begin(), AResults.end(), ACell) != AResults.end();
  }
};

TEST_F(RecalcOrders, AFormulaReadingItsOwnSpillAreaIsCircular) {
  const auto r = Agreed({{"S4", "=SEQUENCE(3,2,T4)"}});
  EXPECT_TRUE(Has(r, "S4=#CIRC!"));
  EXPECT_TRUE(Has(r, "T4=<empty>"));
}

TEST_F(RecalcOrders, ACycleClosedThroughASpillIsFound) {
  const auto r = Agreed({{"A1", "=SUM(D2)"}, {"B2", "=A1+1"}, {"D1", "=B1:B2"}});
  EXPECT_TRUE(Has(r, "D1=#CIRC!"));
  EXPECT_TRUE(Has(r, "A1=0"));
  EXPECT_TRUE(Has(r, "B2=1"));
}

TEST_F(RecalcOrders, ACycleClosedThroughTwoSpillsIsShownByOneAnchor) {
  // A1 reads D2's spill and D2 reads A1's: whichever is entered last, the
  // same anchor shows the cycle.
  const auto r = Agreed({{"A1", "=D3:D4"}, {"D2", "=A2:A3"}});
  EXPECT_TRUE(Has(r, "A1=0"));
  EXPECT_TRUE(Has(r, "D2=#CIRC!"));
}

TEST_F(RecalcOrders, ReadersReachedWhileAnAnchorSpillsReadItsResult) {
  // A1 computes B1 on demand, B1 computes G1, and G1's spill reaches B1
  // again, which reads the anchor G1 as well as its spill: no cycle.
  const auto r = Agreed({{"A1", "=1/INDIRECT(\"B1\")"}, {"B1", "=SUM(G1:G2)"}, {"G1", "=SEQUENCE(2)"}});
  EXPECT_TRUE(Has(r, "A1=0.333333333333333"));
  EXPECT_TRUE(Has(r, "B1=3"));
}

TEST_F(RecalcOrders, TheEarlierAnchorWinsACollision) {
  // G1 spills down over G2, F2 across it: G1 comes first in row-major order.
  const auto r = Agreed({{"G1", "=SEQUENCE(3)"}, {"F2", "=SEQUENCE(1,3)"}, {"C1", "=SUM(G1:G3)+COUNT(F2:H2)"}});
  EXPECT_TRUE(Has(r, "G2=2"));
  EXPECT_TRUE(Has(r, "F2=#SPILL!"));
  EXPECT_TRUE(Has(r, "C1=7"));
}

TEST_F(RecalcOrders, AnEarlierAnchorReadingTheLaterOnesArea) {
  // D2 reads C3's spill: with it D2 spills over D3 and wins, without it D2
  // is one value and C3 spills again. Whatever is shown, it is one answer.
  Agreed({{"C3", "=SEQUENCE(2,2)"}, {"D2", "=FILTER(D4:D5,D4:D5>0,\"none\")"}, {"D5", "=5"}});
  // Two answers that both hold: C3 spills, D2 filters its 3 alone.
  const auto r = Agreed({{"C2", "=SEQUENCE(2,2)"}, {"D1", "=FILTER(C2:C3,C2:C3>1,\"none\")"}});
  EXPECT_TRUE(Has(r, "D1=3"));
  EXPECT_TRUE(Has(r, "D3=4"));
}

TEST_F(RecalcPath, ABlockedSpillWhoseObstacleGoesSpillsAgain) {
  Put("D5", "5");
  Put("C3", "=SEQUENCE(2,2)");
  Put("D2", "=FILTER(D4:D5,D4:D5>0,\"none\")");
  Put("D2", "=1");  // nothing reads C3's area any more
  EXPECT_EQ(Cached("C3"), "1");
  EXPECT_EQ(Cached("D4"), "4");
}

TEST_F(RecalcOrders, CellsReadingACycleAreComputedFromIt) {
  const auto r = Agreed({{"A1", "=A1+1"}, {"B1", "=A1"}, {"C1", "=IFERROR(B1,0)"}, {"D1", "=ISERROR(C1)"}});
  EXPECT_TRUE(Has(r, "A1=#CIRC!"));
  EXPECT_TRUE(Has(r, "B1=#CIRC!"));
  EXPECT_TRUE(Has(r, "C1=0"));
  EXPECT_TRUE(Has(r, "D1=FALSE"));
}

TEST_F(RecalcPath, ATargetOfOffsetFoundAfterACycleBreaksIsReadRecomputed) {
  // A1 sat on a cycle and never found D2 through OFFSET; when the cycle
  // breaks it is reached before D2, which still shows #CIRC!.
  SetFormula("A1", "=B1+OFFSET(D1,1,0)");
  SetFormula("B1", "=A1");
  SetFormula("D2", "=B1*0+5");
  Eval.RecalculateAll();
  EXPECT_EQ(Cached("A1"), "#CIRC!");
  Put("B1", "1");
  EXPECT_EQ(Cached("D2"), "5");
  EXPECT_EQ(Cached("A1"), "6");
}

TEST_F(RecalcPath, AGivingWaySpillComesBackWhenTheWinnerGoes) {
  Put("F2", "=SEQUENCE(1,3)");
  Put("G1", "=SEQUENCE(3)");
  EXPECT_EQ(Cached("F2"), "#SPILL!");
  Put("G1", "=SEQUENCE(1)");
  EXPECT_EQ(Cached("F2"), "1");
  EXPECT_EQ(Cached("H2"), "3");
  Put("G1", "=SEQUENCE(2)");  // wins again
  EXPECT_EQ(Cached("F2"), "#SPILL!");
  EXPECT_EQ(Cached("G2"), "2");
  Put("G1", "");
  EXPECT_EQ(Cached("G2"), "2");  // F2's spill
}

}  // namespace
}  // namespace corvanite::test
