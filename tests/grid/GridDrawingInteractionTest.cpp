// Drawings and slicers driven through the controller: selecting a chart and
// its legend, legend drags, moves and resizes (two-cell anchored, at least
// 24 px), Delete of a chart part and of the chart, protected sheets, and
// slicer clicks, each change one undo step.

#include <gtest/gtest.h>

#include <memory>

#include "Corvanite.AuthoringSheet.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.SheetObjectPaint.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.UndoManager.h"
#include "GridDrawingSupport.h"
#include "GridRenderSupport.h"
#include "GridTestSupport.h"

using namespace corvanite;
using rendertest::TRenderFixture;

namespace drawingtest {

struct TDrawingFixture : TRenderFixture {
  TSheetDrawing& Add(TSheetDrawingKind AKind, int32_t AFromCol, int32_t AFromRow, int32_t AToCol, int32_t AToRow) {
    return drawingsupport::AddCellDrawing(Sheet, AFromCol, AFromRow, AToCol, AToRow, AKind);
  }
  TSheetDrawing& Chart() {
    TSheetDrawing& chart = Add(sdkChart, 2, 2, 8, 14);
    chart.ChartType = sctColumn;
    chart.ShowLegend = true;
    chart.LegendPos = clpRight;
    TSheetChartSeries series;
    series.Title = u"Sales";
    chart.SetSeries({series});
    return chart;
  }
  [[nodiscard]] TGridRect Rect(int32_t AIndex) const {
    return ResolveDrawingRect(Sheet.Drawings().GetItem(AIndex)->Anchor, Grid.Viewport(), &Sheet);
  }
  void Drag(float AX1, float AY1, float AX2, float AY2, uint32_t AKeys = 0) {
    Grid.MouseDown(AX1, AY1, AKeys);
    Grid.MouseMove(AX2, AY2, AKeys);
    Grid.MouseUp(AX2, AY2, AKeys);
  }
};

}  // namespace drawingtest

using drawingtest::TDrawingFixture;

TEST(GridDrawings, ASecondPressOnTheLegendSelectsItAndADragMovesItInOneStep) {
  TDrawingFixture f;
  TSheetDrawing& chart = f.Chart();
  const TGridRect r = f.Rect(0);
  // A point inside the legend band on the right.
  const float lx = r.Right - 20, ly = (r.Top + r.Bottom) / 2;
  f.Grid.MouseDown(lx, ly, 0);
  EXPECT_EQ(f.Grid.SelectedDrawingIndex(), 0);
  EXPECT_EQ(f.Grid.SelectedChartElement(), cekChart);
  f.Grid.MouseUp(lx, ly, 0);
  f.Drag(lx, ly, r.Left + 5, ly);
  EXPECT_EQ(f.Grid.SelectedChartElement(), cekLegend);
  EXPECT_EQ(chart.LegendPos, clpLeft);
  EXPECT_EQ(chart.Anchor.FromCol, 2) << "the chart itself stays";
  TUndoManager& undo = f.Book.UndoManager();
  ASSERT_EQ(undo.UndoCount(), 1u);
  undo.Undo();
  EXPECT_EQ(chart.LegendPos, clpRight);
}

TEST(GridDrawings, MovesAndResizesEndTwoCellAnchoredAndAtLeast24Pixels) {
  TDrawingFixture f;
  TSheetDrawing& picture = f.Add(sdkPicture, 2, 2, 4, 6);
  picture.Anchor.Kind = dakOneCell;
  picture.Anchor.ExtCxEmu = PixelsToEmu(128, 96);
  picture.Anchor.ExtCyEmu = PixelsToEmu(80, 96);
  const TGridRect r = f.Rect(0);
  f.Drag(r.Left + 10, r.Top + 10, r.Left + 10 + 64, r.Top + 10 + 20);
  EXPECT_EQ(picture.Anchor.Kind, dakTwoCell);
  TGridRect moved = f.Rect(0);
  EXPECT_EQ(moved.Left, r.Left + 64);
  EXPECT_EQ(moved.Top, r.Top + 20);
  EXPECT_EQ(moved.Width(), r.Width());
  // The drawing is selected: its SE handle, dragged far up and left.
  f.Drag(moved.Right, moved.Bottom, moved.Left - 100, moved.Top - 100);
  const TGridRect shrunk = f.Rect(0);
  EXPECT_EQ(shrunk.Left, moved.Left);
  EXPECT_NEAR(shrunk.Width(), 24, 0.01);
  EXPECT_NEAR(shrunk.Height(), 24, 0.01);
  EXPECT_EQ(f.Book.UndoManager().UndoCount(), 2u);
  // A move that ends where it began is no step.
  f.Drag(shrunk.Left + 5, shrunk.Top + 5, shrunk.Left + 5, shrunk.Top + 5);
  EXPECT_EQ(f.Book.UndoManager().UndoCount(), 2u);
}

TEST(GridDrawings, ShiftKeepsTheAspectByTheLargerRelativeChange) {
  TDrawingFixture f;
  f.Add(sdkPicture, 2, 2, 4, 6);  // 128 x 80
  f.Grid.SetSelectedDrawingIndex(0);
  const TGridRect r = f.Rect(0);
  f.Drag(r.Right, r.Bottom, r.Right + 50, r.Bottom + 10, kGridShift);
  const TGridRect s = f.Rect(0);
  const float scale = (128.0f + 50) / 128;
  EXPECT_NEAR(s.Width(), 128 * scale, 0.02);
  EXPECT_NEAR(s.Height(), 80 * scale, 0.02);
  EXPECT_EQ(s.Left, r.Left);
  EXPECT_EQ(s.Top, r.Top);
}

TEST(GridDrawings, DeleteHidesASelectedLegendThenRemovesTheChart) {
  TDrawingFixture f;
  TSheetDrawing& chart = f.Chart();
  f.Grid.SetSelectedDrawingIndex(0);
  f.Grid.SetSelectedChartElement(cekLegend);
  f.Grid.KeyDown(kVkDelete, 0);
  EXPECT_FALSE(chart.ShowLegend);
  EXPECT_EQ(f.Grid.SelectedDrawingIndex(), 0);
  EXPECT_EQ(f.Grid.SelectedChartElement(), cekChart);
  f.Grid.KeyDown(kVkDelete, 0);
  EXPECT_EQ(f.Sheet.Drawings().Count(), 0);
  EXPECT_EQ(f.Grid.SelectedDrawingIndex(), -1);
  TUndoManager& undo = f.Book.UndoManager();
  ASSERT_EQ(undo.UndoCount(), 2u);
  undo.Undo();
  undo.Undo();
  ASSERT_EQ(f.Sheet.Drawings().Count(), 1);
  EXPECT_TRUE(f.Sheet.Drawings().GetItem(0)->ShowLegend);
}

TEST(GridDrawings, AProtectedSheetsDrawingsStayAsTheyAre) {
  TDrawingFixture f;
  f.Add(sdkPicture, 2, 2, 4, 6);
  f.Sheet.Protected = true;
  const TDrawingAnchor before = f.Sheet.Drawings().GetItem(0)->Anchor;
  const TGridRect r = f.Rect(0);
  f.Drag(r.Left + 10, r.Top + 10, r.Left + 90, r.Top + 50);
  EXPECT_EQ(f.Grid.SelectedDrawingIndex(), 0);
  f.Drag(r.Right, r.Bottom, r.Right + 60, r.Bottom + 60);
  f.Grid.KeyDown(kVkDelete, 0);
  ASSERT_EQ(f.Sheet.Drawings().Count(), 1);
  EXPECT_EQ(f.Sheet.Drawings().GetItem(0)->Anchor, before);
  EXPECT_EQ(f.Book.UndoManager().UndoCount(), 0u);
}

TEST(GridDrawings, EscapeDuringADragPutsTheDrawingBack) {
  TDrawingFixture f;
  f.Add(sdkPicture, 2, 2, 4, 6);
  const TDrawingAnchor before = f.Sheet.Drawings().GetItem(0)->Anchor;
  const TGridRect r = f.Rect(0);
  f.Grid.MouseDown(r.Left + 10, r.Top + 10, 0);
  f.Grid.MouseMove(r.Left + 100, r.Top + 60, 0);
  f.Grid.KeyDown(kVkEscape, 0);
  f.Grid.MouseUp(r.Left + 100, r.Top + 60, 0);
  EXPECT_EQ(f.Sheet.Drawings().GetItem(0)->Anchor, before);
  EXPECT_EQ(f.Grid.SelectedDrawingIndex(), 0);
  EXPECT_EQ(f.Book.UndoManager().UndoCount(), 0u);
}

TEST(GridDrawings, ASlicerClickIsOneUndoStep) {
  TRenderFixture f;
  const TAuthoringSheet sheet = UseSheet(f.Book, 0);
  f.Text(1, 1, u"Region");
  f.Text(2, 1, u"Amount");
  const char16_t* regions[] = {u"North", u"South", u"north", u"East"};
  for (int32_t r = 0; r < 4; ++r) {
    f.Text(1, r + 2, regions[r]);
    gridtest::PutNumber(f.Sheet, 2, r + 2, r + 1);
  }
  sheet.AddPivotTable(u"PT", u"A1:B5", u"K1");
  TSheetSlicer* slicer = sheet.AddSlicer(u"Regions", u"PT", u"Region", u"E2");
  ASSERT_NE(slicer, nullptr);
  EXPECT_EQ(SlicerUniqueItems(&f.Book, *slicer), (std::vector<std::u16string>{u"North", u"South", u"East"}));
  const TGridRect top = ResolveSlicerRect(*slicer, f.Grid.Viewport(), &f.Sheet);
  const float x = top.Left + 10, second = top.Top + 24 + 20 + 10;
  f.Grid.MouseDown(x, second, 0);
  f.Grid.MouseUp(x, second, 0);
  EXPECT_EQ(slicer->Selected(), std::vector<std::u16string>{u"South"});
  TUndoManager& undo = f.Book.UndoManager();
  ASSERT_EQ(undo.UndoCount(), 1u);
  undo.Undo();
  EXPECT_TRUE(slicer->Selected().empty());
  // A row below the last item does nothing.
  const float below = top.Top + 24 + 20 * 3 + 10;
  f.Grid.MouseDown(x, below, 0);
  f.Grid.MouseUp(x, below, 0);
  EXPECT_TRUE(slicer->Selected().empty());
}
