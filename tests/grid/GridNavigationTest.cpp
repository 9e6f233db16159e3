// Arrow steps, data edges, merges, hidden lines and the host's veto.
#include <gtest/gtest.h>

#include "Corvanite.Grid.Controller.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.Workbook.h"
#include "GridTestSupport.h"

using namespace corvanite;

namespace {

struct TNavFixture {
  TWorkbook Book;
  TWorksheet& Sheet = *Book.GetSheet(0);
  TGridController Grid{&Book};

  TNavFixture() {
    Grid.SetClientSize(800, 600);
    Grid.SyncToActiveSheet();
  }
  [[nodiscard]] TCellAddress Active() const {
    return TCellAddress{Grid.Selection().ActiveCol(), Grid.Selection().ActiveRow()};
  }
};

}  // namespace

TEST(GridNavigation, DataEdgesDownAndUp) {
  TNavFixture f;
  gridtest::PutColumn(f.Sheet, 1, 1, 5);
  gridtest::PutColumn(f.Sheet, 1, 10, 12);
  for (const int32_t row : {5, 10, 12, 1048576}) {
    f.Grid.MoveActiveToDataEdge(0, 1, false);
    EXPECT_EQ(f.Active(), (TCellAddress{1, row}));
  }
  f.Grid.MoveActiveToDataEdge(0, -1, false);
  EXPECT_EQ(f.Active(), (TCellAddress{1, 12}));
  f.Grid.SelectMergedCell(1, 7);
  f.Grid.MoveActiveToDataEdge(0, -1, false);
  EXPECT_EQ(f.Active(), (TCellAddress{1, 5}));
  f.Grid.MoveActiveToDataEdge(0, -1, false);
  EXPECT_EQ(f.Active(), (TCellAddress{1, 1}));
  // Extending keeps the active cell and selects the block.
  f.Grid.MoveActiveToDataEdge(0, 1, true);
  EXPECT_EQ(f.Active(), (TCellAddress{1, 1}));
  EXPECT_EQ(f.Grid.Selection().GetRange(), (TCellRange{1, 1, 1, 5}));
  // A changed column is read afresh.
  gridtest::PutNumber(f.Sheet, 1, 6, 1);
  f.Grid.SelectMergedCell(1, 1);
  f.Grid.MoveActiveToDataEdge(0, 1, false);
  EXPECT_EQ(f.Active(), (TCellAddress{1, 6}));
}

TEST(GridNavigation, DataEdgesAcrossHiddenRowsSpillsAndRows) {
  TNavFixture f;
  gridtest::PutColumn(f.Sheet, 1, 1, 3);
  gridtest::PutColumn(f.Sheet, 1, 5, 6);
  f.Sheet.Sizing().SetRowHidden(4, true);
  f.Grid.MoveActiveToDataEdge(0, 1, false);
  EXPECT_EQ(f.Active(), (TCellAddress{1, 6}));
  f.Grid.MoveActiveToDataEdge(0, -1, false);
  EXPECT_EQ(f.Active(), (TCellAddress{1, 1}));

  // A spilled array's cells count although nothing is stored in them.
  f.Sheet.Sizing().SetRowHidden(4, false);
  gridtest::PutNumber(f.Sheet, 2, 1, 1);
  f.Sheet.Spills().SetSpill(2, 1, 4, 1,
                            {TCellValue::FromNumber(1), TCellValue::FromNumber(2), TCellValue::FromNumber(3),
                             TCellValue::FromNumber(4)});
  f.Grid.SelectMergedCell(2, 1);
  f.Grid.MoveActiveToDataEdge(0, 1, false);
  EXPECT_EQ(f.Active(), (TCellAddress{2, 4}));

  // Along a row.
  for (const int32_t col : {3, 4, 8}) gridtest::PutNumber(f.Sheet, col, 20, 1);
  f.Grid.SelectMergedCell(1, 20);
  for (const int32_t col : {3, 4, 8, 16384}) {
    f.Grid.MoveActiveToDataEdge(1, 0, false);
    EXPECT_EQ(f.Active(), (TCellAddress{col, 20}));
  }
}

TEST(GridNavigation, ArrowStepsLeaveMergesAndSkipHiddenLines) {
  TNavFixture f;
  f.Sheet.MergeRange(TCellRange{2, 2, 3, 4});
  // The cursor reaches C3 by Shift-extension.
  f.Grid.SelectMergedCell(3, 1);
  f.Grid.MoveActive(0, 1, true);
  f.Grid.MoveActive(0, 1, true);
  ASSERT_EQ(f.Grid.NavRow(), 3);
  EXPECT_EQ(f.Grid.Selection().GetRange(), (TCellRange{2, 1, 3, 4}));  // grown over the merge
  f.Grid.MoveActive(0, 1, false);
  EXPECT_EQ(f.Active(), (TCellAddress{3, 5}));
  f.Grid.MoveActive(0, -1, false);  // onto the merge: selects it at its anchor
  EXPECT_EQ(f.Active(), (TCellAddress{2, 2}));
  EXPECT_EQ(f.Grid.Selection().GetRange(), (TCellRange{2, 2, 3, 4}));
  f.Grid.MoveActive(1, 0, false);
  EXPECT_EQ(f.Active(), (TCellAddress{4, 2}));
  f.Grid.SelectMergedCell(3, 1);
  f.Grid.MoveActive(0, 1, true);
  f.Grid.MoveActive(0, 1, true);
  f.Grid.MoveActive(1, 0, false);
  EXPECT_EQ(f.Active(), (TCellAddress{4, 3}));

  // Hidden rows are stepped over; beyond the last visible column the move stays.
  f.Sheet.Sizing().SetRowHidden(8, true);
  f.Grid.SelectMergedCell(1, 7);
  f.Grid.MoveActive(0, 1, false);
  EXPECT_EQ(f.Active(), (TCellAddress{1, 9}));
  for (int32_t c = 11; c <= 16384; ++c) f.Sheet.Sizing().SetColHidden(c, true);
  f.Grid.SelectMergedCell(10, 1);
  f.Grid.MoveActive(1, 0, false);
  EXPECT_EQ(f.Active(), (TCellAddress{10, 1}));
  f.Sheet.Sizing().SetColHidden(1, true);
  f.Sheet.Sizing().SetColHidden(2, true);
  EXPECT_EQ(f.Grid.SkipHiddenCol(2, -1), 3);
  EXPECT_EQ(f.Grid.SkipHiddenCol(0, 0), 1);
}

TEST(GridNavigation, VetoKeepsTheSelectionWhileTheCursorAdvances) {
  TNavFixture f;
  int32_t asked = 0;
  f.Grid.OnActiveCellChanging = [&](TObject* ASender, int32_t, int32_t, bool& AAllow) {
    EXPECT_EQ(ASender, &f.Grid);
    ++asked;
    AAllow = false;
  };
  f.Grid.MoveActive(0, 1, false);
  f.Grid.MoveActive(0, 1, false);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(f.Active(), (TCellAddress{1, 1}));
  EXPECT_TRUE(f.Grid.Selection().IsSingleCell());
  EXPECT_EQ(f.Grid.NavRow(), 3);
  // Extending asks nothing.
  f.Grid.MoveActive(1, 0, true);
  EXPECT_EQ(asked, 2);

  // A handler that replaces itself while it runs is safe.
  f.Grid.OnActiveCellChanging = [&](TObject*, int32_t, int32_t, bool&) { f.Grid.OnActiveCellChanging = nullptr; };
  f.Grid.SelectMergedCell(5, 5);
  EXPECT_EQ(f.Active(), (TCellAddress{5, 5}));
}

TEST(GridNavigation, RightToLeftFlipsTheScreenDirection) {
  TNavFixture f;
  f.Sheet.RightToLeft = true;
  f.Grid.SelectMergedCell(2, 1);
  f.Grid.MoveActive(f.Grid.RtlFlipColDelta(-1), 0, false);  // the Left key
  EXPECT_EQ(f.Active(), (TCellAddress{3, 1}));
  f.Sheet.RightToLeft = false;
  EXPECT_EQ(f.Grid.RtlFlipColDelta(-1), -1);
}

TEST(GridNavigation, ShiftExtensionGrowsOverCutMerges) {
  TNavFixture f;
  f.Sheet.MergeRange(TCellRange{2, 2, 3, 3});
  f.Grid.ExtendSelectionTo(2, 2);
  EXPECT_EQ(f.Grid.Selection().GetRange(), (TCellRange{1, 1, 3, 3}));
  f.Grid.SetSelectionRangeExpanded(TCellRange{3, 3, 4, 4}, 9, 9);
  EXPECT_EQ(f.Grid.Selection().GetRange(), (TCellRange{2, 2, 4, 4}));
  EXPECT_EQ(f.Active(), (TCellAddress{2, 2}));
  // A hidden active cell moves to the next visible one.
  f.Grid.SelectMergedCell(5, 5);
  f.Sheet.Sizing().SetColHidden(5, true);
  f.Grid.EnsureActiveVisible();
  EXPECT_EQ(f.Active(), (TCellAddress{6, 5}));
}
