// Fill-handle drags on the controller: series and copies, the axis a drag
// extends, Escape, the handle of the last area, and fills that the fill
// routine refuses.

#include <gtest/gtest.h>

#include "Corvanite.UndoManager.h"
#include "GridRenderSupport.h"
#include "GridTestSupport.h"

using namespace corvanite;
using rendertest::TRenderFixture;

namespace filltest {

struct TFillFixture : TRenderFixture {
  TFillFixture() {
    gridtest::PutNumber(Sheet, 1, 1, 1);
    gridtest::PutNumber(Sheet, 1, 2, 2);
    Grid.Selection().SetActiveRange(TCellRange::Create(1, 1, 1, 2), 1, 1);
  }
  // Press on the handle, move to the middle of the cell, and the release (or Escape).
  void Drag(int32_t ACol, int32_t ARow, uint32_t AKeys, bool AEscape = false) {
    TGridRect handle;
    ASSERT_TRUE(Grid.GetFillHandleRect(handle));
    const float hx = (handle.Left + handle.Right) / 2, hy = (handle.Top + handle.Bottom) / 2;
    ASSERT_EQ(Grid.HitTest(hx, hy).Area, haFillHandle);
    Grid.MouseDown(hx, hy, AKeys);
    const TGridRect target = Cell(ACol, ARow);
    const float x = (target.Left + target.Right) / 2, y = (target.Top + target.Bottom) / 2;
    Grid.MouseMove(x, y, AKeys);
    During = Grid.Selection().GetRange();
    if (AEscape) Grid.KeyDown(kVkEscape, 0);
    Grid.MouseUp(x, y, AKeys);
  }
  [[nodiscard]] double Number(int32_t ACol, int32_t ARow) const {
    return Sheet.GetCell(TCellAddress{ACol, ARow}).Value.Number;
  }
  TCellRange During;
};

}  // namespace filltest

using filltest::TFillFixture;

TEST(GridFillHandle, DraggingDownFillsASeriesOrCopiesWithCtrl) {
  struct TCase {
    uint32_t Keys;
    double A3, A10;
  } cases[] = {{0, 3, 10}, {kGridCtrl, 1, 2}};
  for (const TCase& c : cases) {
    TFillFixture f;
    f.Drag(1, 10, c.Keys);
    EXPECT_EQ(f.During, TCellRange::Create(1, 1, 1, 10));
    EXPECT_EQ(f.Number(1, 3), c.A3);
    EXPECT_EQ(f.Number(1, 10), c.A10);
    EXPECT_EQ(f.Grid.Selection().GetRange(), TCellRange::Create(1, 1, 1, 10));
    EXPECT_EQ(f.Book.UndoManager().UndoCount(), 1u);
  }
}

TEST(GridFillHandle, ADragExtendsAlongTheAxisTheTargetLiesFurtherOut) {
  TFillFixture f;
  f.Drag(3, 1, 0);
  EXPECT_EQ(f.During, TCellRange::Create(1, 1, 3, 2));
  EXPECT_EQ(f.Number(3, 2), 2);
}

TEST(GridFillHandle, EscapeAndADropInsideTheSourceFillNothing) {
  TFillFixture f;
  f.Drag(1, 10, 0, true);
  EXPECT_EQ(f.Grid.Selection().GetRange(), TCellRange::Create(1, 1, 1, 2));
  EXPECT_TRUE(f.Sheet.GetCell(TCellAddress{1, 3}).Value.IsEmpty());
  f.Drag(1, 2, 0);
  EXPECT_EQ(f.Grid.Selection().GetRange(), TCellRange::Create(1, 1, 1, 2));
  EXPECT_EQ(f.Book.UndoManager().UndoCount(), 0u);
}

TEST(GridFillHandle, TheHandleBelongsToTheLastAreaAndWholeLinesHaveNone) {
  TFillFixture f;
  f.Grid.Selection().AddRange(TCellRange::Create(3, 4, 4, 5));
  TGridRect handle;
  ASSERT_TRUE(f.Grid.GetFillHandleRect(handle));
  EXPECT_EQ((handle.Left + handle.Right) / 2, f.Cell(4, 5).Right);
  EXPECT_EQ(handle.Right - handle.Left, 11.0f) << "the theme's 7 px and 2 px more on each side";
  f.Grid.Selection().SetActiveRange(TGridSelection::EntireRowRange(3, 4), 1, 3);
  EXPECT_FALSE(f.Grid.GetFillHandleRect(handle));
}

TEST(GridFillHandle, ARefusedFillLeavesTheSourceSelected) {
  // A locked target of a protected sheet (the source itself editable).
  TFillFixture locked;
  for (int32_t r = 1; r <= 2; ++r)
    locked.Put(1, r, TCellValue::FromNumber(r), [](TCellFormat& F) { F.Locked = false; });
  locked.Sheet.Protected = true;
  locked.Drag(1, 10, 0);
  EXPECT_TRUE(locked.Sheet.GetCell(TCellAddress{1, 3}).Value.IsEmpty());
  EXPECT_EQ(locked.Grid.Selection().GetRange(), TCellRange::Create(1, 1, 1, 2));

  // 120,000 cells: ten columns down to row 12,000.
  TFillFixture large;
  large.Grid.Selection().SetActiveRange(TCellRange::Create(1, 1, 10, 2), 1, 1);
  TGridRect handle;
  ASSERT_TRUE(large.Grid.GetFillHandleRect(handle));
  large.Grid.MouseDown((handle.Left + handle.Right) / 2, (handle.Top + handle.Bottom) / 2, 0);
  large.Grid.EnsureCellVisible(1, 12008);
  const TGridRect target = large.Cell(10, 12000);
  large.Grid.MouseMove((target.Left + target.Right) / 2, (target.Top + target.Bottom) / 2, 0);
  ASSERT_EQ(large.Grid.Selection().GetRange(), TCellRange::Create(1, 1, 10, 12000));
  large.Grid.MouseUp(0, 0, 0);
  EXPECT_TRUE(large.Sheet.GetCell(TCellAddress{1, 3}).Value.IsEmpty());
  EXPECT_EQ(large.Grid.Selection().GetRange(), TCellRange::Create(1, 1, 10, 2));
  EXPECT_EQ(large.Book.UndoManager().UndoCount(), 0u);
}
