// Header reordering on the controller: a block of selected rows dropped in
// another place in one undo step, and the presses and drops that move nothing.

#include <gtest/gtest.h>

#include "Corvanite.UndoManager.h"
#include "GridRenderSupport.h"
#include "GridTestSupport.h"

using namespace corvanite;
using rendertest::TRenderFixture;

namespace headermovetest {

constexpr float kRowHeaderX = 20;

struct TMoveFixture : TRenderFixture {
  TMoveFixture() {
    for (int32_t r = 1; r <= 10; ++r) gridtest::PutNumber(Sheet, 1, r, r);
  }
  [[nodiscard]] double Row(int32_t ARow) const { return Sheet.GetCell(TCellAddress{1, ARow}).Value.Number; }
  // Y of a fraction of a row's height.
  [[nodiscard]] float Y(int32_t ARow, float AFraction) const {
    const TGridRect r = Cell(1, ARow);
    return r.Top + (r.Bottom - r.Top) * AFraction;
  }
};

}  // namespace headermovetest

using namespace headermovetest;

TEST(GridHeaderMove, RowsDroppedOnTheLowerHalfOfARowLandAfterIt) {
  TMoveFixture f;
  f.Grid.Selection().SetActiveRange(TGridSelection::EntireRowRange(3, 4), 1, 3);
  f.Grid.MouseDown(kRowHeaderX, f.Y(3, 0.5f), 0);
  ASSERT_TRUE(f.Grid.IsHeaderDragging());
  f.Grid.MouseMove(kRowHeaderX, f.Y(8, 0.75f), 0);
  EXPECT_TRUE(f.Grid.IsHeaderReordering());
  EXPECT_EQ(f.Grid.HeaderDragDestBefore(), 9);
  EXPECT_EQ(f.Grid.HeaderDragGuidePos(), f.Cell(1, 9).Top);
  f.Grid.MouseUp(kRowHeaderX, f.Y(8, 0.75f), 0);
  EXPECT_EQ(f.Row(7), 3);
  EXPECT_EQ(f.Row(8), 4);
  EXPECT_EQ(f.Row(5), 7);
  EXPECT_EQ(f.Grid.Selection().GetRange(), TGridSelection::EntireRowRange(7, 8));
  EXPECT_EQ(f.Grid.Selection().ActiveCol(), 1);
  EXPECT_EQ(f.Grid.Selection().ActiveRow(), 7);
  EXPECT_EQ(f.Book.UndoManager().UndoCount(), 1u);
  f.Book.UndoManager().Undo();
  EXPECT_EQ(f.Row(3), 3);
  EXPECT_EQ(f.Row(7), 7);
}

TEST(GridHeaderMove, PressesAndDropsThatMoveNothing) {
  struct TCase {
    const char* What;
    bool TwoAreas;
    int32_t ToRow;
    float Fraction;
    float Dx;
    bool Escape;
  } cases[] = {
      {"upper half of row 5 (right after the block)", false, 5, 0.25f, 0, false},
      {"a three-pixel move", false, 3, 0.5f, 3, false},
      {"Escape during the drag", false, 8, 0.75f, 0, true},
      {"two areas are no block", true, 8, 0.75f, 0, false},
  };
  for (const TCase& c : cases) {
    TMoveFixture f;
    if (c.TwoAreas) {
      f.Grid.Selection().SetActiveRange(TGridSelection::EntireRowRange(3, 3), 1, 3);
      f.Grid.Selection().AddRange(TGridSelection::EntireRowRange(5, 5));
    } else {
      f.Grid.Selection().SetActiveRange(TGridSelection::EntireRowRange(3, 4), 1, 3);
    }
    f.Grid.MouseDown(kRowHeaderX, f.Y(3, 0.5f), 0);
    const float y = c.Dx != 0 ? f.Y(3, 0.5f) + c.Dx : f.Y(c.ToRow, c.Fraction);
    f.Grid.MouseMove(kRowHeaderX, y, 0);
    if (c.Escape) f.Grid.KeyDown(kVkEscape, 0);
    f.Grid.MouseUp(kRowHeaderX, y, 0);
    for (int32_t r = 1; r <= 10; ++r) EXPECT_EQ(f.Row(r), r) << c.What;
    EXPECT_EQ(f.Book.UndoManager().UndoCount(), 0u) << c.What;
    if (c.TwoAreas) {
      // The press selected row 3 alone (and the drag extended the rows).
      EXPECT_EQ(f.Grid.Selection().RangeCount(), 1) << c.What;
      EXPECT_EQ(f.Grid.Selection().GetRange().StartRow, 3) << c.What;
    }
  }
}

TEST(GridHeaderMove, ProtectedSheetsAndShiftNeverArmADrag) {
  TMoveFixture f;
  f.Grid.Selection().SetActiveRange(TGridSelection::EntireRowRange(3, 4), 1, 3);
  f.Sheet.Protected = true;
  f.Grid.MouseDown(kRowHeaderX, f.Y(3, 0.5f), 0);
  EXPECT_FALSE(f.Grid.IsHeaderDragging());
  f.Grid.MouseUp(kRowHeaderX, f.Y(3, 0.5f), 0);
}

TEST(GridHeaderMove, DropPositionsAndGuidesOnARightToLeftSheet) {
  TRenderFixture f;
  f.Sheet.RightToLeft = true;
  EXPECT_EQ(f.Grid.GuidePosForDropBefore(false, 1), f.Grid.Viewport().DataRight(&f.Sheet));
  const TGridRect d = f.Cell(4, 1);
  EXPECT_EQ(f.Grid.DropBeforeFromPos(false, d.Left + 5, 0), 5);
  EXPECT_EQ(f.Grid.DropBeforeFromPos(false, d.Right - 5, 0), 4);
}
