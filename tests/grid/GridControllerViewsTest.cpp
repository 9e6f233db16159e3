// The controller's per-sheet view states and the saved views of the files.
#include <gtest/gtest.h>

#include "Corvanite.Grid.Controller.h"
#include "Corvanite.SavedView.h"
#include "Corvanite.Workbook.h"
#include "GridTestSupport.h"

using namespace corvanite;

namespace {

struct TViewsFixture {
  TWorkbook Book;
  TGridController Grid{&Book};

  TViewsFixture() {
    Book.AddSheet(u"Two");
    Grid.SetClientSize(800, 600);
    Grid.SyncToActiveSheet();
  }
  void Activate(int32_t AIndex) {
    Book.SetActiveSheetIndex(AIndex);
    Grid.SyncToActiveSheet();
  }
  [[nodiscard]] bool AtA1Unscrolled() const {
    return Grid.Selection().IsSingleCell() && Grid.Selection().ActiveCol() == 1 &&
           Grid.Selection().ActiveRow() == 1 && Grid.Viewport().ScrollX() == 0 && Grid.Viewport().ScrollY() == 0;
  }
};

}  // namespace

TEST(GridSheetViews, SwitchingSheetsAndBackRestoresSelectionAndScroll) {
  TViewsFixture f;
  f.Grid.SelectMergedCell(3, 5);
  f.Grid.EnsureCellVisible(3, 200);
  const float scrollY = f.Grid.Viewport().ScrollY();
  ASSERT_GT(scrollY, 3000);
  f.Activate(1);
  EXPECT_TRUE(f.AtA1Unscrolled());
  f.Grid.SelectMergedCell(2, 2);
  f.Activate(0);
  EXPECT_EQ(f.Grid.Selection().ActiveCol(), 3);
  EXPECT_EQ(f.Grid.Selection().ActiveRow(), 5);
  EXPECT_EQ(f.Grid.Viewport().ScrollY(), scrollY);
  f.Activate(1);
  EXPECT_EQ(f.Grid.Selection().ActiveCol(), 2);
}

TEST(GridSheetViews, FirstBindingKeepsTheLiveSelection) {
  TWorkbook book;
  TGridController grid(&book);
  grid.Selection().SetActive(4, 4);
  grid.SyncToActiveSheet();
  EXPECT_EQ(grid.Selection().ActiveCol(), 4);
  grid.ResetSheetViews();
  EXPECT_EQ(grid.Selection().ActiveCol(), 1);
  EXPECT_EQ(grid.FindSheetView(book.GetSheet(0)), nullptr);
}

TEST(GridSheetViews, ANewSheetNeverInheritsAFreedSheetsView) {
  // The new sheet is often allocated where the removed one lived.
  for (const bool forget : {false, true}) {
    TViewsFixture f;
    f.Activate(1);
    f.Grid.SelectMergedCell(6, 9);
    f.Grid.EnsureCellVisible(6, 300);
    if (forget) f.Grid.ForgetSheet(f.Book.GetSheet(1));
    f.Book.RemoveSheet(1);
    f.Book.AddSheet(u"Three");
    f.Book.SetActiveSheetIndex(1);
    f.Grid.SyncToActiveSheet();
    EXPECT_TRUE(f.AtA1Unscrolled()) << (forget ? "forgotten" : "not forgotten");
  }
}

TEST(GridSheetViews, AfterForgettingTheActiveSheetTheNextOneLoadsItsOwnView) {
  TViewsFixture f;
  f.Grid.SelectMergedCell(3, 7);
  f.Activate(1);
  f.Grid.SelectMergedCell(8, 8);
  f.Grid.ForgetSheet(f.Book.GetSheet(1));
  f.Book.RemoveSheet(1);
  f.Book.SetActiveSheetIndex(0);
  f.Grid.SyncToActiveSheet();
  EXPECT_EQ(f.Grid.Selection().ActiveCol(), 3);
  EXPECT_EQ(f.Grid.Selection().ActiveRow(), 7);
  EXPECT_EQ(f.Grid.NavRow(), 7);
}

TEST(GridSheetViews, SavedViewsRoundTrip) {
  TViewsFixture f;
  TWorksheet& second = *f.Book.GetSheet(1);
  gridtest::PutNumber(second, 1, 1000, 1);
  second.SavedView().AssignFrom({TCellRange{1, 1, 2, 2}, TCellRange{4, 4, 5, 5}}, 4, 4, 3, 50, true);
  f.Book.SetActiveSheetIndex(1);
  f.Grid.RestoreSheetViewsFromWorkbook();
  const TGridSelection& sel = f.Grid.Selection();
  ASSERT_EQ(sel.RangeCount(), 2);
  EXPECT_EQ(sel.ActiveCol(), 4);
  EXPECT_EQ(sel.ActiveRow(), 4);
  EXPECT_EQ(sel.PrimaryIndex(), 1);
  EXPECT_EQ(f.Grid.GetScrollableVisibleRange().StartRow, 50);
  EXPECT_EQ(f.Grid.GetScrollableVisibleRange().StartCol, 3);

  // Capturing writes the visited sheets and flags only the active one; each
  // sheet's top-left cell comes from its own scroll range.
  f.Activate(0);
  f.Grid.SelectMergedCell(2, 3);
  f.Grid.EnsureCellVisible(2, 3000);
  const int32_t firstTop = f.Grid.GetScrollableVisibleRange().StartRow;
  ASSERT_GT(firstTop, 2900);
  f.Activate(1);
  f.Grid.CaptureSheetViewsToWorkbook();
  const TSheetSavedView& first = f.Book.GetSheet(0)->SavedView();
  EXPECT_FALSE(first.TabSelected());
  EXPECT_EQ(first.ActiveCol(), 2);
  EXPECT_EQ(first.TopLeftRow(), firstTop);
  EXPECT_TRUE(second.SavedView().TabSelected());
  EXPECT_EQ(second.SavedView().SelectionRanges().size(), 2u);
  EXPECT_EQ(second.SavedView().TopLeftRow(), 50);

  // A saved view without a top-left cell scrolls its active cell into view.
  second.SavedView().AssignFrom({}, 1, 400, 0, 0, true);
  f.Grid.RestoreSheetViewsFromWorkbook();
  EXPECT_TRUE(f.Grid.Selection().IsSingleCell());
  const TVisibleRange v = f.Grid.GetScrollableVisibleRange();
  EXPECT_LE(v.StartRow, 400);
  EXPECT_GE(v.EndRow, 400);
}

TEST(GridSheetViews, RectanglesOfMergesAndRanges) {
  TViewsFixture f;
  f.Book.GetSheet(0)->MergeRange(TCellRange{2, 2, 3, 3});
  EXPECT_EQ(f.Grid.GetMergedCellRect(3, 3), TGridRect::Create(104, 42, 232, 82));
  // A range larger than the merge at its corner covers its four corner cells only.
  EXPECT_EQ(f.Grid.GetRangeBounds(TCellRange{4, 4, 2, 2}), TGridRect::Create(104, 42, 296, 102));
  EXPECT_EQ(f.Grid.GetRangeBounds(TCellRange{2, 2, 2, 2}), TGridRect::Create(104, 42, 232, 82));
  TGridSelection sel;
  sel.SetActive(1, 1);
  sel.SetPendingRange(TCellRange{5, 5, 5, 5});
  EXPECT_EQ(f.Grid.GetSelectionBounds(&sel), TGridRect::Create(40, 22, 360, 122));
  sel.Clear();
  EXPECT_EQ(f.Grid.GetSelectionBounds(&sel), TGridRect{});
  TGridController none(nullptr);
  EXPECT_EQ(none.GetMergedCellRect(1, 1), TGridRect{});
}
