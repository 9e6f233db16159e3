// The grid view: its layout between the grid and the scroll bars, the bars in
// step with the viewport, repaint requests (read back from the paint events
// Qt delivers), the sheets' change handler and what the view paints.
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.GridView.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.ScrollBar.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "GridViewTestSupport.h"

namespace corvanite::test {
namespace {

// A view that keeps the regions Qt asks it to paint.
class TRecordingGridView : public TCorvaniteGridView {
 public:
  std::vector<QRegion> Painted;

 protected:
  void paintEvent(QPaintEvent* AEvent) override {
    Painted.push_back(AEvent->region());
    TCorvaniteGridView::paintEvent(AEvent);
  }
};

struct TViewFixture {
  TWorkbook Book;
  TWorksheet& Sheet;
  TRecordingGridView View;

  explicit TViewFixture(int AWidth = 400, int AHeight = 300) : Sheet(*Book.ActiveSheet()) {
    View.resize(AWidth, AHeight);
    View.SetWorkbook(&Book);
  }
  TGridController& Grid() { return *View.Controller(); }
  TGridViewport& Viewport() { return Grid().Viewport(); }
  // Shows the view and lets the first paint pass, so later paints are the test's.
  void Show() {
    View.show();
    Flush();
  }
  void Flush() {
    QApplication::processEvents();
    QApplication::processEvents();
  }
  // Paint regions that arrive from now on.
  std::vector<QRegion> PaintsOf(const std::function<void()>& AAction) {
    Flush();
    View.Painted.clear();
    AAction();
    Flush();
    return View.Painted;
  }
  void Put(int32_t ACol, int32_t ARow, const std::u16string& AText) {
    TCell cell = TCell::CreateEmpty();
    cell.Value = TCellValue::FromText(AText);
    Sheet.SetCell(TCellAddress{ACol, ARow}, cell);
  }
};

QRect ClientRectOf(TCorvaniteGridView& AView, const TGridRect& ARect) {
  const QRect g = AView.GridClientRect();
  return QRect(QPoint(g.left() + static_cast<int>(std::lround(ARect.Left)),
                      g.top() + static_cast<int>(std::lround(ARect.Top))),
               QPoint(g.left() + static_cast<int>(std::ceil(ARect.Right)) - 1,
                      g.top() + static_cast<int>(std::ceil(ARect.Bottom)) - 1));
}

// --- Layout ------------------------------------------------------------------

TEST(GridViewLayout, GridAreaLeavesRoomForTheShownBars) {
  struct TCase {
    bool Horz, Vert, RightToLeft;
    QRect Grid, HorzBar, VertBar;
  };
  const TCase cases[] = {
      {true, true, false, QRect(0, 0, 376, 278), QRect(0, 278, 376, 22), QRect(376, 0, 24, 278)},
      {false, false, false, QRect(0, 0, 400, 300), QRect(), QRect()},
      {false, true, true, QRect(24, 0, 376, 300), QRect(), QRect(0, 0, 24, 300)},
      {true, true, true, QRect(24, 0, 376, 278), QRect(24, 278, 376, 22), QRect(0, 0, 24, 278)},
  };
  for (const TCase& c : cases) {
    TViewFixture f;
    f.Sheet.RightToLeft = c.RightToLeft;
    f.View.SetShowHorzScrollBar(c.Horz);
    f.View.SetShowVertScrollBar(c.Vert);
    f.View.RefreshLayout();
    EXPECT_EQ(f.View.GridClientRect(), c.Grid) << c.Horz << c.Vert << c.RightToLeft;
    EXPECT_EQ(f.Viewport().ClientWidth(), static_cast<float>(c.Grid.width()));
    EXPECT_EQ(f.Viewport().ClientHeight(), static_cast<float>(c.Grid.height()));
    if (c.Horz) {
      EXPECT_EQ(f.View.HorzScrollBar()->geometry(), c.HorzBar);
    }
    if (c.Vert) {
      EXPECT_EQ(f.View.VertScrollBar()->geometry(), c.VertBar);
    }
    EXPECT_EQ(f.View.HorzScrollBar()->Mirrored(), c.RightToLeft);
  }
}

TEST(GridViewLayout, HeaderSizesScaleWithTheResolutionAndZoomAndNeverFallBelowOne) {
  TViewFixture f;
  f.View.SetAutoRowHeaderWidth(false);
  struct TCase {
    int32_t Ppi, Zoom;
    float HeaderWidth, HeaderHeight;
  };
  // Effective resolution max(96, ppi) x zoom / 100; header lengths MulDiv(n, E, 96).
  for (const TCase& c : {TCase{96, 100, 40, 22}, TCase{192, 100, 80, 44}, TCase{96, 150, 60, 33},
                         TCase{72, 100, 40, 22}, TCase{144, 100, 60, 33}}) {
    f.Sheet.Zoom = c.Zoom;
    f.View.SetPixelsPerInchOverride(c.Ppi);
    EXPECT_EQ(f.Viewport().HeaderWidth(), c.HeaderWidth) << c.Ppi << " " << c.Zoom;
    EXPECT_EQ(f.Viewport().HeaderHeight(), c.HeaderHeight) << c.Ppi << " " << c.Zoom;
  }
  f.View.SetRowHeaderWidth(0);
  EXPECT_EQ(f.View.RowHeaderWidth(), 1);
  f.View.SetColHeaderHeight(-7);
  EXPECT_EQ(f.View.ColHeaderHeight(), 1);
  // A sheet without headers has none.
  f.Sheet.ShowHeaders = false;
  f.View.SyncViewSettings();
  EXPECT_EQ(f.Viewport().HeaderWidth(), 0);
  EXPECT_EQ(f.Viewport().HeaderHeight(), 0);
}

TEST(GridViewLayout, ReplacingTheWorkbookDetachesTheOldSheets) {
  TWorkbook other;  // outlives the view bound to it
  TViewFixture f;
  f.Book.AddSheet(u"Second");
  f.View.BindSheetChangeHandlers();
  f.View.SetWorkbook(&other);
  for (int32_t i = 0; i < f.Book.SheetCount(); ++i) EXPECT_FALSE(f.Book.GetSheet(i)->OnChange) << i;
  f.Put(3, 3, u"old book");
  EXPECT_FALSE(f.View.HasLastCellChange());
  TCell cell = TCell::CreateEmpty();
  cell.Value = TCellValue::FromNumber(5);
  other.ActiveSheet()->SetCell(TCellAddress{2, 2}, cell);
  EXPECT_TRUE(f.View.HasLastCellChange());
  EXPECT_EQ(f.View.LastChangeAddress().ToA1(), u"B2");
  EXPECT_EQ(f.View.Controller()->Workbook(), &other);
}

// --- Scroll bars ---------------------------------------------------------------

TEST(GridViewScrolling, BarsFollowTheViewportAndMoveIt) {
  TViewFixture f;
  TCorvaniteScrollBar& vert = *f.View.VertScrollBar();
  const TVisibleRange r = f.Grid().GetScrollableVisibleRange();
  EXPECT_EQ(vert.Min(), 1);
  EXPECT_EQ(vert.Max(), f.Grid().GetScrollExtentRow());
  EXPECT_EQ(vert.PageSize(), r.EndRow - r.StartRow + 1);
  EXPECT_EQ(vert.Position(), 1);
  int viewportChanges = 0;
  f.View.OnViewportChanged = [&](TObject* ASender) {
    EXPECT_EQ(ASender, static_cast<TObject*>(&f.View));
    ++viewportChanges;
  };
  vert.SetPosition(5);
  EXPECT_EQ(f.Grid().GetScrollableVisibleRange().StartRow, 5);
  EXPECT_EQ(f.Viewport().ScrollY(), f.Viewport().ScrollYForTopRow(5, &f.Sheet));
  EXPECT_EQ(viewportChanges, 1);

  // The forward arrow at the last position grows the extent by one and moves on.
  const int32_t extent = f.Grid().GetScrollExtentRow();
  vert.SetPosition(vert.LastPosition());
  const int32_t last = vert.Position();
  QTest::mousePress(&vert, Qt::LeftButton, {}, QPoint(12, vert.height() - 5));
  QTest::mouseRelease(&vert, Qt::LeftButton, {}, QPoint(12, vert.height() - 5));
  EXPECT_EQ(f.Grid().GetScrollExtentRow(), extent + 1);
  EXPECT_EQ(vert.Max(), extent + 1);
  EXPECT_EQ(vert.Position(), last + 1);
  EXPECT_EQ(f.Grid().GetScrollableVisibleRange().StartRow, last + 1);
}

TEST(GridViewScrolling, WheelNotchScrollsThirtyPixels) {
  TViewFixture f;
  f.Put(1, 500, u"far down");
  f.Viewport().SetScrollY(300);
  struct TCase {
    int Delta;
    float ScrollY;
  };
  for (const TCase& c : {TCase{120, 270}, TCase{-120, 300}, TCase{-1, 300}, TCase{-240, 360}}) {
    QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, c.Delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&f.View, &wheel);
    EXPECT_EQ(f.Viewport().ScrollY(), c.ScrollY) << c.Delta;
  }
}

// --- Invalidation ----------------------------------------------------------------

TEST(GridViewInvalidation, AnUpdateLockFoldsRequestsIntoOneRepaintOfTheGrid) {
  TViewFixture f;
  f.Show();
  const std::vector<QRegion> unlocked = f.PaintsOf([&] {
    for (int32_t row = 1; row <= 20; ++row) f.View.InvalidateCell(1, row);
  });
  ASSERT_FALSE(unlocked.empty());
  EXPECT_NE(unlocked.back().boundingRect(), f.View.GridClientRect());

  std::vector<QRegion> whileLocked;
  const std::vector<QRegion> locked = f.PaintsOf([&] {
    f.View.BeginUpdate();
    for (int32_t row = 1; row <= 20; ++row) f.View.InvalidateCell(1, row);
    f.Flush();
    whileLocked = f.View.Painted;
    f.View.EndUpdate();
  });
  EXPECT_TRUE(whileLocked.empty());
  ASSERT_EQ(locked.size(), 1u);
  EXPECT_EQ(locked[0], QRegion(f.View.GridClientRect()));

  // An unmatched EndUpdate changes nothing; the count still nests.
  EXPECT_TRUE(f.PaintsOf([&] { f.View.EndUpdate(); }).empty());
  f.View.BeginUpdate();
  f.View.BeginUpdate();
  f.View.EndUpdate();
  EXPECT_TRUE(f.View.IsUpdating());
  f.View.EndUpdate();
  EXPECT_FALSE(f.View.IsUpdating());
}

TEST(GridViewInvalidation, SelectionStepsRepaintOnlyWhatMoved) {
  TViewFixture f;
  f.Show();
  f.View.CapturePrevSelection();
  f.Grid().SelectMergedCell(2, 1);
  const TGridRect a1 = f.Grid().GetCellRect(1, 1), b1 = f.Grid().GetCellRect(2, 1);
  const std::vector<QRegion> step = f.PaintsOf([&] { f.View.InvalidateSelectionDelta(f.View.PrevSelection()); });
  ASSERT_EQ(step.size(), 1u);
  // The union inflated by 6 pixels, stretched left and up over the headers.
  EXPECT_EQ(step[0].boundingRect(), ClientRectOf(f.View, TGridRect{0, 0, b1.Right + 6, a1.Bottom + 6}));

  f.View.CapturePrevSelection();
  f.Grid().Selection().SelectEntireColumn(3);
  const std::vector<QRegion> column = f.PaintsOf([&] { f.View.InvalidateSelectionDelta(f.View.PrevSelection()); });
  ASSERT_EQ(column.size(), 1u);
  EXPECT_EQ(column[0], QRegion(f.View.GridClientRect()));

  // Nothing on screen, nothing repainted.
  EXPECT_TRUE(f.PaintsOf([&] { f.View.InvalidateRange(TCellRange::Create(40, 900, 45, 950)); }).empty());
}

TEST(GridViewInvalidation, RightToLeftSelectionStretchesToTheRowHeaderOnTheRight) {
  TViewFixture f;
  f.Sheet.RightToLeft = true;
  f.View.SyncViewSettings();
  f.Show();
  f.View.CapturePrevSelection();
  f.Grid().SelectMergedCell(2, 1);
  const TGridRect a1 = f.Grid().GetCellRect(1, 1), b1 = f.Grid().GetCellRect(2, 1);
  const std::vector<QRegion> step = f.PaintsOf([&] { f.View.InvalidateSelectionDelta(f.View.PrevSelection()); });
  ASSERT_EQ(step.size(), 1u);
  EXPECT_EQ(step[0].boundingRect(),
            ClientRectOf(f.View, TGridRect{b1.Left - 6, 0, f.Viewport().ClientWidth(), a1.Bottom + 6}));
}

// --- Change tracking -----------------------------------------------------------

TEST(GridViewChanges, TheHandlerRecordsTheCommittedCellNotTheRecalculatedOne) {
  TViewFixture f;
  TFormulaEvaluator evaluator(&f.Book);
  TCell formula = TCell::CreateEmpty();
  formula.Value = TCellValue::FromFormula(u"=A1*3");
  f.Sheet.SetCell(TCellAddress{2, 1}, formula);
  evaluator.RecalculateAll();
  EXPECT_TRUE(f.View.HasLastCellChange());

  f.Grid().SelectMergedCell(1, 1);
  f.Grid().StartEdit(TGridEditMode::emEnter);
  f.Grid().CommitEdit(u"2");
  evaluator.NotifyCellChanged(0, 1, 1);
  ASSERT_TRUE(f.Sheet.GetCellAt(2, 1).HasCachedValue);
  EXPECT_EQ(f.Sheet.GetCellAt(2, 1).CachedValue.Number, 6);
  EXPECT_EQ(f.View.LastChangeAddress().ToA1(), u"A1");
  EXPECT_EQ(f.View.LastOldValue().Kind, cvkEmpty);
  EXPECT_EQ(f.View.LastNewValue().Kind, cvkNumber);
  EXPECT_EQ(f.View.LastNewValue().Number, 2);
}

TEST(GridViewChanges, CodeWritesMarkModifiedAndRepaintOnceUnderALock) {
  TViewFixture f;
  f.Show();
  int modified = 0;
  f.Book.OnModified = [&](TObject*) { ++modified; };
  f.Book.ClearModified();
  const std::vector<QRegion> paints = f.PaintsOf([&] {
    f.View.BeginUpdate();
    for (int32_t i = 1; i <= 1000; ++i) f.Put(1 + i % 10, 1 + i / 10, u"x");
    f.View.EndUpdate();
  });
  EXPECT_EQ(modified, 1000);
  EXPECT_TRUE(f.Book.Modified());
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_EQ(paints[0], QRegion(f.View.GridClientRect()));
}

TEST(GridViewChanges, ALongerTextGrowsAnAutomaticRowAndRepaintsBelowItAShorterOneNeverShrinksIt) {
  TViewFixture f;
  f.Show();
  f.Sheet.Sizing().SetColWidthChars(1, 4);
  const auto wrapped = [&](const std::u16string& AText) {
    TCell cell = TCell::CreateEmpty();
    cell.Value = TCellValue::FromText(AText);
    cell.HasFormatOverride = true;
    cell.FormatOverride = TCellFormat::Default();
    cell.FormatOverride.Alignment.WrapText = true;
    f.Sheet.SetCell(TCellAddress{1, 3}, cell);
  };
  const float before = f.Viewport().GetRowHeight(3, &f.Sheet);
  const std::vector<QRegion> grow = f.PaintsOf([&] { wrapped(u"one two three four five"); });
  const float grown = f.Viewport().GetRowHeight(3, &f.Sheet);
  EXPECT_GT(grown, before);
  ASSERT_FALSE(grow.empty());
  const QRect g = f.View.GridClientRect();
  const int rowTop = g.top() + static_cast<int>(f.Viewport().GetRowTop(3, &f.Sheet));
  EXPECT_TRUE(grow.back().contains(QRect(g.left(), rowTop, g.width(), g.bottom() - rowTop + 1)));

  const std::vector<QRegion> shorter = f.PaintsOf([&] { wrapped(u"one"); });
  EXPECT_EQ(f.Viewport().GetRowHeight(3, &f.Sheet), grown);
  ASSERT_FALSE(shorter.empty());
  EXPECT_EQ(shorter.back().boundingRect(), ClientRectOf(f.View, f.Grid().GetMergedCellRect(1, 3)));
}

// --- Painting --------------------------------------------------------------------

TEST(GridViewPaint, WithoutAWorkbookTheWholeClientIsTheWindowColour) {
  TCorvaniteGridView view;
  view.resize(200, 120);
  QImage image(view.size(), QImage::Format_ARGB32);
  image.fill(Qt::red);
  view.render(&image);
  int other = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) other += SameColor(image.pixel(x, y), 0xFFFFFF, 0) ? 0 : 1;
  // The scroll bars are children; only the grid area shows the window colour.
  const QRect g = view.GridClientRect();
  for (int y = g.top(); y <= g.bottom(); ++y)
    for (int x = g.left(); x <= g.right(); ++x) ASSERT_TRUE(SameColor(image.pixel(x, y), 0xFFFFFF, 0)) << x << "," << y;
  EXPECT_GT(other, 0);
}

TEST(GridViewPaint, SnapshotShowsGridlinesWhereTheViewportPutsThemAndMirrorsRightToLeft) {
  for (const bool rtl : {false, true}) {
    TViewFixture f(480, 300);
    f.Sheet.RightToLeft = rtl;
    f.Put(1, 1, u"Region");
    f.Put(2, 2, u"North");
    f.View.SyncViewSettings();
    const QImage image = RenderWidget(f.View);
    SaveSnapshot(image, rtl ? "rtl" : "ltr");
    const QRect g = f.View.GridClientRect();
    const int y = g.top() + static_cast<int>((f.Viewport().GetRowTop(6, &f.Sheet) + f.Viewport().GetRowTop(7, &f.Sheet)) / 2);
    for (int32_t c = 2; c <= 4; ++c) {
      const int x = g.left() + static_cast<int>(f.Viewport().GetColLeft(c, &f.Sheet));
      EXPECT_TRUE(SameColor(image.pixel(x, y), f.View.GridLineColor())) << rtl << " column " << c << " at " << x;
      EXPECT_TRUE(SameColor(image.pixel(x + 3, y), 0xFFFFFF)) << rtl << " column " << c;
    }
    // Columns run from the right in a right-to-left sheet, and the row header sits there too.
    EXPECT_EQ(f.Viewport().GetColLeft(2, &f.Sheet) < f.Viewport().GetColLeft(1, &f.Sheet), rtl);
    const int headerX = rtl ? g.right() - 5 : g.left() + 5;
    EXPECT_FALSE(SameColor(image.pixel(headerX, y), 0xFFFFFF, 0)) << rtl;
  }
}

}  // namespace
}  // namespace corvanite::test
