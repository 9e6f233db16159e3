// Scroll extents, wheel, page and auto-scroll steps.
#include <gtest/gtest.h>

#include "Corvanite.Base.Clock.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Workbook.h"
#include "GridTestSupport.h"

using namespace corvanite;

namespace {

struct TScrollFixture {
  TWorkbook Book;
  TWorksheet& Sheet = *Book.GetSheet(0);
  TGridController Grid{&Book};

  explicit TScrollFixture(int32_t APaneRows) {
    // A pane whose last row shows only in part counts that row.
    Grid.SetClientSize(800, 22 + static_cast<float>(APaneRows) * 20 - 10);
    Grid.SyncToActiveSheet();
  }
};

}  // namespace

TEST(GridScroll, RowExtentReachesAPanePastTheContent) {
  TScrollFixture empty(30);
  EXPECT_EQ(empty.Grid.GetScrollExtentRow(), 35);
  TScrollFixture used(40);
  gridtest::PutNumber(used.Sheet, 1, 1000, 1);
  EXPECT_EQ(used.Grid.GetScrollExtentRow(), 1039);
  EXPECT_EQ(used.Grid.FindSheetView(&used.Sheet)->ScrollExtentRow, 1039);
  TGridController none(nullptr);
  none.SetClientSize(800, 22 + 590);
  EXPECT_EQ(none.GetScrollExtentRow(), 35);
}

TEST(GridScroll, WheelAgainstTheEndGrowsTheRangeThreeRowsAtATime) {
  TScrollFixture f(40);
  gridtest::PutNumber(f.Sheet, 1, 1000, 1);
  TGridViewport& vp = f.Grid.Viewport();
  for (int i = 0; i < 3; ++i) f.Grid.ScrollBy(0, 1e6f);
  for (int step = 0; step < 3; ++step) {
    const int32_t extent = f.Grid.GetScrollExtentRow();
    f.Grid.ApplyScrollLimits();
    ASSERT_EQ(vp.ScrollY(), vp.GetMaxScrollY(&f.Sheet));
    f.Grid.ScrollBy(0, 60);
    EXPECT_EQ(f.Grid.GetScrollExtentRow(), extent + 3);
  }
  // Scrolling up never shrinks it.
  const int32_t extent = f.Grid.GetScrollExtentRow();
  f.Grid.ScrollBy(0, -1e6f);
  EXPECT_EQ(vp.ScrollY(), 0);
  EXPECT_EQ(f.Grid.GetScrollExtentRow(), extent);
}

TEST(GridScroll, AutoScrollMovesAtMostOncePer60Milliseconds) {
  TScrollFixture f(30);
  const double start = 46000.5;
  const double ms = 1.0 / 86400000.0;
  SetFixedDateTime(start);
  const float below = f.Grid.Viewport().ClientHeight() - 1;
  EXPECT_TRUE(f.Grid.AutoScrollTowardPointer(400, below));
  EXPECT_EQ(f.Grid.Viewport().ScrollY(), 20);
  SetFixedDateTime(start + 30 * ms);
  EXPECT_FALSE(f.Grid.AutoScrollTowardPointer(400, below));
  SetFixedDateTime(start + 61 * ms);
  EXPECT_TRUE(f.Grid.AutoScrollTowardPointer(400, below));
  EXPECT_EQ(f.Grid.Viewport().ScrollY(), 40);
  // Toward the top, and not at all from the middle of the pane.
  SetFixedDateTime(start + 200 * ms);
  EXPECT_TRUE(f.Grid.AutoScrollTowardPointer(400, 23));
  EXPECT_EQ(f.Grid.Viewport().ScrollY(), 20);
  SetFixedDateTime(start + 400 * ms);
  EXPECT_FALSE(f.Grid.AutoScrollTowardPointer(400, 300));
  // A new press is not throttled; a row-header drag scrolls only vertically.
  f.Grid.ResetAutoScrollThrottle();
  f.Grid.SetHeaderSelectKind(hskRows);
  EXPECT_FALSE(f.Grid.AutoScrollTowardPointer(799, 300));
  EXPECT_TRUE(f.Grid.AutoScrollTowardPointer(799, below));
  EXPECT_EQ(f.Grid.Viewport().ScrollX(), 0);
  // At the end of the range a step down grows it by one row.
  f.Grid.SetHeaderSelectKind(hskNone);
  f.Grid.ScrollBy(0, 1e6f);
  f.Grid.ApplyScrollLimits();
  f.Grid.Viewport().SetScrollY(f.Grid.Viewport().GetMaxScrollY(&f.Sheet));
  const int32_t extent = f.Grid.GetScrollExtentRow();
  const float end = f.Grid.Viewport().ScrollY();
  SetFixedDateTime(start + 1000 * ms);
  EXPECT_TRUE(f.Grid.AutoScrollTowardPointer(400, below));
  EXPECT_EQ(f.Grid.Viewport().ScrollY(), end + 20);
  EXPECT_EQ(f.Grid.FindSheetView(&f.Sheet)->ScrollExtentRow, extent + 1);
  ResetClock();
}

TEST(GridScroll, EnsureCellVisibleAndPages) {
  TScrollFixture f(30);
  f.Sheet.SetFrozenRows(2);
  TGridViewport& vp = f.Grid.Viewport();
  f.Grid.EnsureCellVisible(1, 1);
  EXPECT_EQ(vp.ScrollY(), 0);
  // A cell below the pane becomes its last fully visible row.
  f.Grid.EnsureCellVisible(1, 100);
  const TGridRect r = f.Grid.GetCellRect(1, 100);
  EXPECT_EQ(r.Bottom, vp.GetSplitY(&f.Sheet) + vp.GetScrollableViewHeight(&f.Sheet));
  const float scrolled = vp.ScrollY();
  f.Grid.EnsureCellVisible(1, 2);  // frozen: no scroll
  EXPECT_EQ(vp.ScrollY(), scrolled);
  f.Grid.EnsureCellVisible(1, 3);
  EXPECT_EQ(f.Grid.GetScrollableVisibleRange().StartRow, 3);

  // Page steps never put a frozen row first in the pane.
  f.Grid.ScrollViewportByPage(28, 0);
  EXPECT_EQ(f.Grid.GetScrollableVisibleRange().StartRow, 31);
  f.Grid.ScrollViewportByPage(-1000, 0);
  EXPECT_EQ(f.Grid.GetScrollableVisibleRange().StartRow, 3);
  f.Grid.ScrollViewportByPage(0, 5);
  EXPECT_EQ(f.Grid.GetScrollableVisibleRange().StartCol, 6);

  // Right to left: a column beyond the left edge is scrolled in.
  f.Sheet.RightToLeft = true;
  f.Grid.ScrollViewportByPage(0, -100);
  f.Grid.EnsureCellVisible(30, 3);
  const TGridRect c = f.Grid.GetCellRect(30, 3);
  EXPECT_GE(c.Left, vp.DataLeft(&f.Sheet) - 1);
  EXPECT_LE(c.Right, vp.GetSplitX(&f.Sheet) + 1);
}
