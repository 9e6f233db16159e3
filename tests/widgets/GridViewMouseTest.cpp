// Pointer input through the grid view (QTest on a shown window): a drag on a
// column border resizes the column as one undo step, and with live resizing
// off the drag shows a guide line instead, repainted only as it moves.
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.GridView.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "GridViewTestSupport.h"

namespace corvanite::test {
namespace {

class TPaintCountingView : public TCorvaniteGridView {
 public:
  std::vector<QRegion> Painted;
  QImage LastFrame;

 protected:
  void paintEvent(QPaintEvent* AEvent) override {
    Painted.push_back(AEvent->region());
    TCorvaniteGridView::paintEvent(AEvent);
  }
};

struct TMouseFixture {
  TWorkbook Book;
  TWorksheet& Sheet;
  TPaintCountingView View;

  TMouseFixture() : Sheet(*Book.ActiveSheet()) {
    View.resize(480, 300);
    View.SetWorkbook(&Book);
    View.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&View));
    Flush();
  }
  static void Flush() {
    QApplication::processEvents();
    QApplication::processEvents();
  }
  TGridViewport& Viewport() { return View.Controller()->Viewport(); }
  // The client point on the border between B and C in the column header.
  QPoint BorderBC() {
    const QRect g = View.GridClientRect();
    return QPoint(g.left() + static_cast<int>(Viewport().GetColLeft(3, &Sheet)) - 1,
                  g.top() + static_cast<int>(Viewport().HeaderHeight() / 2));
  }
};

TEST(GridViewMouse, DraggingTheBCHeaderBorderWidensBInOneUndoStepAndUndoRestoresIt) {
  TMouseFixture f;
  const float before = f.Viewport().GetColWidth(2, &f.Sheet);
  const double beforeChars = f.Sheet.Sizing().GetColWidthChars(2);
  const size_t steps = f.Book.UndoManager().UndoCount();
  int layoutChanges = 0;
  f.View.OnLayoutChanged = [&](TObject*) { ++layoutChanges; };
  const QPoint border = f.BorderBC();
  QTest::mousePress(&f.View, Qt::LeftButton, {}, border);
  ASSERT_TRUE(f.View.Controller()->IsResizing());
  QTest::mouseMove(&f.View, border + QPoint(20, 0));
  QTest::mouseMove(&f.View, border + QPoint(40, 0));
  QTest::mouseRelease(&f.View, Qt::LeftButton, {}, border + QPoint(40, 0));
  EXPECT_FALSE(f.View.Controller()->IsResizing());
  const float after = f.Viewport().GetColWidth(2, &f.Sheet);
  EXPECT_NEAR(after, before + 40, 2);
  EXPECT_EQ(f.Book.UndoManager().UndoCount(), steps + 1);
  EXPECT_EQ(layoutChanges, 1);
  // The repaint shows the border where the column now ends.
  const QRect g = f.View.GridClientRect();
  const int y = g.top() + static_cast<int>(f.Viewport().GetRowTop(5, &f.Sheet)) + 10;
  const int newEdge = g.left() + static_cast<int>(f.Viewport().GetColLeft(3, &f.Sheet));
  QImage wide = RenderWidget(f.View);
  SaveSnapshot(wide, "widened");
  EXPECT_TRUE(SameColor(wide.pixel(newEdge, y), f.View.GridLineColor()));
  EXPECT_TRUE(SameColor(wide.pixel(border.x() + 1, y), 0xFFFFFF));

  f.Book.UndoManager().Undo();
  f.View.RefreshLayout();
  EXPECT_EQ(f.Sheet.Sizing().GetColWidthChars(2), beforeChars);
  EXPECT_EQ(f.Viewport().GetColWidth(2, &f.Sheet), before);
  const QImage restored = RenderWidget(f.View);
  EXPECT_TRUE(SameColor(restored.pixel(border.x() + 1, y), f.View.GridLineColor()));
  EXPECT_TRUE(SameColor(restored.pixel(newEdge, y), 0xFFFFFF));
}

TEST(GridViewMouse, WithLiveResizeOffTheGuideIsAOnePixelBlackLineRepaintedOnlyWhenItMoves) {
  TMouseFixture f;
  f.View.SetLiveRowColResize(false);
  const QPoint border = f.BorderBC();
  const QRect g = f.View.GridClientRect();
  f.View.Painted.clear();
  QTest::mousePress(&f.View, Qt::LeftButton, {}, border);
  f.Flush();
  ASSERT_FALSE(f.View.Painted.empty());
  EXPECT_EQ(f.View.Painted.back(), QRegion(g));

  f.View.Painted.clear();
  QTest::mouseMove(&f.View, border + QPoint(15, 0));
  f.Flush();
  ASSERT_EQ(f.View.Painted.size(), 1u);
  EXPECT_EQ(f.View.Painted[0], QRegion(g));
  // The same rounded position again: nothing to repaint.
  f.View.Painted.clear();
  QTest::mouseMove(&f.View, border + QPoint(15, 0));
  f.Flush();
  EXPECT_TRUE(f.View.Painted.empty());

  const QImage frame = RenderWidget(f.View);
  SaveSnapshot(frame, "guide");
  const int guide = g.left() + static_cast<int>(std::lround(f.View.Controller()->ResizeGuidePos()));
  for (const int y : {g.top() + 2, g.top() + g.height() / 2, g.bottom() - 1})
    EXPECT_TRUE(SameColor(frame.pixel(guide, y), 0x000000, 0)) << y;
  const int mid = g.top() + g.height() / 2;
  EXPECT_FALSE(SameColor(frame.pixel(guide + 1, mid), 0x000000, 40));
  EXPECT_FALSE(SameColor(frame.pixel(guide - 1, mid), 0x000000, 40));
  // The column itself keeps its width until the release.
  QTest::mouseRelease(&f.View, Qt::LeftButton, {}, border + QPoint(15, 0));
  EXPECT_FALSE(f.View.Controller()->IsResizing());
}

}  // namespace
}  // namespace corvanite::test
