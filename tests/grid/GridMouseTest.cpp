// Pointer input on the controller: clicks with Shift and Ctrl, Ctrl areas
// that stay pending until the release, header presses and a selection drag
// that never reaches into frozen rows.

#include <gtest/gtest.h>

#include "Corvanite.Base.Clock.h"
#include "GridRenderSupport.h"
#include "GridTestSupport.h"

using namespace corvanite;
using rendertest::TRenderFixture;

namespace mousetest {

struct TMouse {
  TRenderFixture& F;
  [[nodiscard]] std::pair<float, float> At(int32_t ACol, int32_t ARow) const {
    const TGridRect r = F.Cell(ACol, ARow);
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  void Click(int32_t ACol, int32_t ARow, uint32_t AKeys = 0) const {
    const auto [x, y] = At(ACol, ARow);
    F.Grid.MouseDown(x, y, AKeys);
    F.Grid.MouseUp(x, y, AKeys);
  }
};

}  // namespace mousetest

using mousetest::TMouse;

TEST(GridMouse, ShiftClickExtendsFromTheActiveCell) {
  TRenderFixture f;
  const TMouse m{f};
  m.Click(2, 2);
  m.Click(4, 5, kGridShift);
  const TGridSelection& sel = f.Grid.Selection();
  EXPECT_EQ(sel.RangeCount(), 1);
  EXPECT_EQ(sel.GetRange(), TCellRange::Create(2, 2, 4, 5));
  EXPECT_EQ(sel.ActiveCol(), 2);
  EXPECT_EQ(sel.ActiveRow(), 2);
  EXPECT_EQ(f.Grid.NavCol(), 4);
  EXPECT_EQ(f.Grid.NavRow(), 5);
}

TEST(GridMouse, CtrlClickAddsAnAreaAtTheReleaseAndASecondOneRemovesIt) {
  TRenderFixture f;
  const TMouse m{f};
  m.Click(1, 1);
  m.Click(1, 2, kGridShift);
  const auto [x, y] = m.At(3, 3);
  f.Grid.MouseDown(x, y, kGridCtrl);
  EXPECT_EQ(f.Grid.Selection().RangeCount(), 1) << "nothing joins before the release";
  f.Grid.MouseUp(x, y, kGridCtrl);
  const TGridSelection& sel = f.Grid.Selection();
  ASSERT_EQ(sel.RangeCount(), 2);
  EXPECT_EQ(sel.GetRangeAt(1), TCellRange::Create(3, 3, 3, 3));
  EXPECT_EQ(sel.ActiveCol(), 3);
  EXPECT_EQ(sel.ActiveRow(), 3);
  m.Click(3, 3, kGridCtrl);
  ASSERT_EQ(sel.RangeCount(), 1);
  EXPECT_EQ(sel.GetRangeAt(0), TCellRange::Create(1, 1, 1, 2));
}

TEST(GridMouse, ACtrlDragStaysPendingUntilTheRelease) {
  TRenderFixture f;
  const TMouse m{f};
  m.Click(1, 1);
  const auto [x1, y1] = m.At(3, 3);
  const auto [x2, y2] = m.At(4, 6);
  f.Grid.MouseDown(x1, y1, kGridCtrl);
  f.Grid.MouseMove(x2, y2, kGridCtrl);
  const TGridSelection& sel = f.Grid.Selection();
  EXPECT_EQ(sel.RangeCount(), 1);
  ASSERT_TRUE(sel.HasPendingRange());
  EXPECT_EQ(sel.GetPendingRange(), TCellRange::Create(3, 3, 4, 6));
  f.Grid.MouseUp(x2, y2, kGridCtrl);
  EXPECT_FALSE(sel.HasPendingRange());
  ASSERT_EQ(sel.RangeCount(), 2);
  EXPECT_EQ(sel.GetRangeAt(1), TCellRange::Create(3, 3, 4, 6));
}

TEST(GridMouse, HeaderPressesSelectWholeLinesAndTheCornerTheSheet) {
  TRenderFixture f;
  const float rowHeaderX = 20;
  const TGridRect row4 = f.Cell(1, 4);
  f.Grid.MouseDown(rowHeaderX, (row4.Top + row4.Bottom) / 2, 0);
  const TGridRect row6 = f.Cell(1, 6);
  f.Grid.MouseMove(rowHeaderX, (row6.Top + row6.Bottom) / 2, 0);
  f.Grid.MouseUp(rowHeaderX, (row6.Top + row6.Bottom) / 2, 0);
  EXPECT_EQ(f.Grid.Selection().GetRange(), TGridSelection::EntireRowRange(4, 6));
  EXPECT_EQ(f.Grid.Selection().ActiveRow(), 4);
  // The corner selects everything and ignores the moves after it.
  f.Grid.MouseDown(10, 10, 0);
  const TMouse m{f};
  const auto [x, y] = m.At(3, 3);
  f.Grid.MouseMove(x, y, 0);
  f.Grid.MouseUp(x, y, 0);
  EXPECT_TRUE(TGridSelection::IsEntireSheetRange(f.Grid.Selection().GetRange()));
}

TEST(GridMouse, ADragUpwardStopsAtTheFirstScrollableRowAsThePaneScrolls) {
  TRenderFixture f(600, 302);
  f.Sheet.SetFrozenRows(2);
  f.Grid.ApplyScrollLimits();
  f.Grid.Viewport().SetScrollY(f.Grid.Viewport().ScrollYForTopRow(6, &f.Sheet));
  const TMouse m{f};
  const double start = 46000.5, ms = 1.0 / 86400000.0;
  SetFixedDateTime(start);
  const auto [x, y] = m.At(2, 10);
  f.Grid.MouseDown(x, y, 0);
  const float inFrozen = f.Grid.Viewport().HeaderHeight() + 5;
  std::vector<int32_t> tops;
  for (int i = 1; i <= 6; ++i) {
    SetFixedDateTime(start + i * 61 * ms);
    f.Grid.MouseMove(x, inFrozen, 0);
    tops.push_back(f.Grid.Selection().GetRange().StartRow);
  }
  f.Grid.MouseUp(x, inFrozen, 0);
  ResetClock();
  // Each step scrolls one row up; the selection's top follows the first scrollable row in view.
  EXPECT_EQ(tops, (std::vector<int32_t>{5, 4, 3, 3, 3, 3}));
  EXPECT_EQ(f.Grid.Selection().GetRange(), TCellRange::Create(2, 3, 2, 10));
}
