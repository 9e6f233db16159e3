// Hit testing: borders against headers, the outline band, drawings front to
// back with their handles, the fill handle under a drawing, slicer items and
// the right press inside the selection.

#include <gtest/gtest.h>

#include <memory>

#include "Corvanite.Drawing.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Slicer.h"
#include "GridDrawingSupport.h"
#include "GridRenderSupport.h"
#include "GridTestSupport.h"

using namespace corvanite;
using rendertest::TRenderFixture;

namespace hittest {

TSheetDrawing& AddDrawing(TWorksheet& ASheet, int32_t AFromCol, int32_t AFromRow, int32_t AToCol, int32_t AToRow,
                          int32_t AZOrder = 0, TSheetDrawingKind AKind = sdkPicture) {
  TSheetDrawing& drawing = drawingsupport::AddCellDrawing(ASheet, AFromCol, AFromRow, AToCol, AToRow, AKind);
  drawing.ZOrder = AZOrder;
  return drawing;
}

}  // namespace hittest

using namespace hittest;

TEST(GridHitTest, ColumnBordersInTheHeaderAgainstTheHeaderItself) {
  TRenderFixture f;
  const float border = f.Cell(2, 1).Right;  // B|C
  struct TCase {
    float Dx;
    TGridHitArea Area;
    int32_t Col;
  } cases[] = {{4, haColResize, 2}, {-5, haColResize, 2}, {6, haColHeader, 3}, {-6, haColHeader, 2}};
  for (const TCase& c : cases) {
    const TGridHitTest hit = f.Grid.HitTest(border + c.Dx, 10);
    EXPECT_EQ(hit.Area, c.Area) << c.Dx;
    EXPECT_EQ(hit.Col, c.Col) << c.Dx;
  }
  // Row borders are grabbed in the row header only.
  const float bottom = f.Cell(1, 3).Bottom;
  EXPECT_EQ(f.Grid.HitTest(20, bottom + 3).Area, haRowResize);
  EXPECT_EQ(f.Grid.HitTest(20, bottom + 3).Row, 3);
  EXPECT_EQ(f.Grid.HitTest(f.Cell(2, 3).Left + 10, bottom + 3).Area, haCell);
  EXPECT_EQ(f.Grid.HitTest(10, 10).Area, haSelectAll);
}

TEST(GridHitTest, TheColumnOutlineBandNeverResizes) {
  TRenderFixture f;
  f.Sheet.Sizing().SetColOutlineLevel(2, 1);
  f.Sheet.Sizing().SetColOutlineLevel(3, 1);
  f.Grid.Viewport().SetColHeaderTop(18);
  f.Grid.Viewport().SetHeaderHeight(40);
  const float border = f.Cell(2, 1).Right;
  EXPECT_NE(f.Grid.HitTest(border + 2, 8).Area, haColResize);
  EXPECT_EQ(f.Grid.HitTest(border + 2, 30).Area, haColResize);
  // Column D, right of the group B:C, is its summary column.
  EXPECT_EQ(f.Grid.HitTest(f.Cell(4, 1).Left + 20, 8).Area, haColOutline);
  EXPECT_EQ(f.Grid.HitTest(f.Cell(4, 1).Left + 20, 8).Col, 4);
}

TEST(GridHitTest, OverlappingDrawingsAnswerTheOnePaintedLast) {
  struct TCase {
    int32_t ZFirst, ZSecond, Expected;
  } cases[] = {{0, 0, 1}, {3, 1, 0}, {1, 3, 1}};
  for (const TCase& c : cases) {
    TRenderFixture f;
    AddDrawing(f.Sheet, 2, 2, 5, 6, c.ZFirst);
    AddDrawing(f.Sheet, 3, 3, 6, 7, c.ZSecond);
    const TGridRect overlap = f.Cell(4, 4);
    const TGridHitTest hit = f.Grid.HitTest(overlap.Left + 5, overlap.Top + 5);
    EXPECT_EQ(hit.Area, haDrawing);
    EXPECT_EQ(hit.DrawingIndex, c.Expected) << c.ZFirst << "," << c.ZSecond;
    EXPECT_EQ(hit.ChartElement, cekNone);
    // After the z-order changes, the next test follows it.
    f.Sheet.Drawings().GetItem(c.Expected)->ZOrder = -10;
    EXPECT_EQ(f.Grid.HitTest(overlap.Left + 5, overlap.Top + 5).DrawingIndex, 1 - c.Expected);
  }
}

TEST(GridHitTest, ADrawingChangedOutsideTheGridIsFoundWhereItIsNow) {
  TRenderFixture f;
  TSheetDrawing& a = AddDrawing(f.Sheet, 2, 2, 3, 3);
  AddDrawing(f.Sheet, 8, 8, 9, 9);
  const TGridRect far = f.Cell(6, 6);
  EXPECT_EQ(f.Grid.HitTest(far.Left + 5, far.Top + 5).Area, haCell);
  // Moved onto the point with no paint in between.
  a.Anchor.FromCol = 5;
  a.Anchor.FromRow = 5;
  a.Anchor.ToCol = 7;
  a.Anchor.ToRow = 7;
  TGridHitTest hit = f.Grid.HitTest(far.Left + 5, far.Top + 5);
  EXPECT_EQ(hit.Area, haDrawing);
  EXPECT_EQ(hit.DrawingIndex, 0);
  const TGridRect old = f.Cell(2, 2);
  EXPECT_EQ(f.Grid.HitTest(old.Left + 5, old.Top + 5).Area, haCell);
  // Hidden, it answers nowhere; the cell under it does.
  a.Hidden = true;
  hit = f.Grid.HitTest(far.Left + 5, far.Top + 5);
  EXPECT_EQ(hit.Area, haCell);
  EXPECT_EQ(hit.Col, 6);
  EXPECT_EQ(hit.Row, 6);
}

TEST(GridHitTest, ASelectedDrawingsHandlesAndItsChartParts) {
  TRenderFixture f;
  TSheetDrawing& chart = AddDrawing(f.Sheet, 2, 2, 7, 12, 0, sdkChart);
  chart.ChartType = sctColumn;
  chart.Title = u"Sales";
  const TGridRect r = f.Cell(2, 2);
  TGridHitTest hit = f.Grid.HitTest(r.Left + 10, r.Top + 10);  // inside the title band
  EXPECT_EQ(hit.Area, haDrawing);
  EXPECT_EQ(hit.ChartElement, cekTitle);
  f.Grid.SetSelectedDrawingIndex(0);
  hit = f.Grid.HitTest(r.Left + 2, r.Top + 2);
  EXPECT_EQ(hit.Area, haDrawingResize);
  EXPECT_EQ(hit.ResizeHandle, drhNW);
  EXPECT_EQ(hit.ChartElement, cekChart);
  // Outside the rectangle, within the tolerance of its bottom edge.
  const TGridRect bottom = f.Cell(4, 12);
  hit = f.Grid.HitTest(bottom.Left, bottom.Top + 6);
  EXPECT_EQ(hit.Area, haDrawingResize);
  EXPECT_EQ(hit.ResizeHandle, drhS);
  // Hidden drawings are not hit.
  chart.Hidden = true;
  EXPECT_EQ(f.Grid.HitTest(f.Cell(4, 6).Left, f.Cell(4, 6).Top).Area, haCell);
}

TEST(GridHitTest, ADrawingHidesTheFillHandleUnderIt) {
  TRenderFixture f;
  f.Grid.Selection().SetActiveRange(TCellRange::Create(2, 2, 3, 3), 2, 2);
  const TGridRect corner = f.Cell(3, 3);
  EXPECT_EQ(f.Grid.HitTest(corner.Right, corner.Bottom).Area, haFillHandle);
  EXPECT_EQ(f.Grid.HitTest(corner.Right + 5.5f, corner.Bottom - 5.5f).Area, haFillHandle);
  AddDrawing(f.Sheet, 3, 3, 5, 5);
  const TGridHitTest hit = f.Grid.HitTest(corner.Right, corner.Bottom);
  EXPECT_EQ(hit.Area, haDrawing);
  EXPECT_EQ(hit.DrawingIndex, 0);
}

TEST(GridHitTest, SlicerItemsBelowTheCaption) {
  TRenderFixture f;
  f.Sheet.Slicers().Add(std::make_unique<TSheetSlicer>(u"Region", skSlicer, 1, 0, TCellAddress{2, 2}));
  const TGridRect top = f.Cell(2, 2);
  struct TCase {
    float Dy;
    int32_t Item;
  } cases[] = {{0, -1}, {23, -1}, {24, 0}, {43.5f, 0}, {44, 1}, {90, 3}};
  for (const TCase& c : cases) {
    const TGridHitTest hit = f.Grid.HitTest(top.Left + 10, top.Top + c.Dy);
    EXPECT_EQ(hit.Area, haSlicer);
    EXPECT_EQ(hit.SlicerIndex, 0);
    EXPECT_EQ(hit.SlicerItemIndex, c.Item) << c.Dy;
  }
}

TEST(GridHitTest, ARightPressInsideTheSelectionMovesOnlyTheActiveCell) {
  TRenderFixture f;
  TGridSelection& sel = f.Grid.Selection();
  sel.SetActiveRange(TCellRange::Create(1, 1, 2, 2), 1, 1);
  sel.AddRange(TCellRange::Create(4, 4, 5, 6));
  TGridHitTest outside;
  outside.Area = haCell;
  outside.Col = 3;
  outside.Row = 3;
  EXPECT_FALSE(f.Grid.TryRightClickInSelection(outside));
  TGridHitTest inside = outside;
  inside.Col = 5;
  inside.Row = 6;
  EXPECT_TRUE(f.Grid.TryRightClickInSelection(inside));
  EXPECT_EQ(sel.ActiveCol(), 5);
  EXPECT_EQ(sel.ActiveRow(), 6);
  EXPECT_EQ(sel.RangeCount(), 2);
}
