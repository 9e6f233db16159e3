// Pointer input through the grid view (QTest on a shown window): a drag on a
// column border resizes the column as one undo step, and with live resizing
// off the drag shows a guide line instead, repainted only as it moves;
// double clicks (edits, auto-fit, drawings), the auto-scroll while a drag
// rests below the grid, the wheel, and hyperlink hints and clicks.
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Corvanite.Comments.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.Qt.Dialogs.h"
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

// A left-button move as a user drags (QTest's moves carry no buttons).
void DragTo(QWidget& AWidget, const QPoint& APoint) {
  QMouseEvent move(QEvent::MouseMove, APoint, AWidget.mapToGlobal(APoint), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&AWidget, &move);
}

TEST(GridViewMouse, ADoubleClickOpensOneEditWithTheCellsContentHoweverFastTheClicksCome) {
  TActiveGridView f;
  f.PutText(2, 2, u"hello");
  int started = 0, doubleClicks = 0;
  f.View.OnEditStart = [&](TObject*) { ++started; };
  f.View.OnCellDblClick = [&](TObject*, int32_t, int32_t ACol, int32_t ARow, TCorvaniteMouseButton,
                              TCorvaniteShiftState AShift) {
    ++doubleClicks;
    EXPECT_EQ(ACol, 2);
    EXPECT_EQ(ARow, 2);
    EXPECT_TRUE(AShift & ssDouble);
  };
  // Two double clicks before the queued request runs: one edit.
  QTest::mouseDClick(&f.View, Qt::LeftButton, Qt::NoModifier, f.CellCenter(2, 2));
  QTest::mouseDClick(&f.View, Qt::LeftButton, Qt::NoModifier, f.CellCenter(2, 2));
  EXPECT_FALSE(f.View.IsEditingNow());  // the editor opens after the press
  f.Flush();
  EXPECT_TRUE(f.View.IsEditingNow());
  EXPECT_EQ(started, 1);
  EXPECT_EQ(doubleClicks, 2);
  EXPECT_EQ(f.Editor().GetPlainText(), u"hello");
  EXPECT_EQ(f.Grid().EditMode(), TGridEditMode::emEdit);
}

TEST(GridViewMouse, ADoubleClickOnAHeaderBorderFitsOnceAndFitsEverySelectedColumn) {
  TActiveGridView f;
  for (int32_t c = 2; c <= 4; ++c) f.PutText(c, 1, u"a rather long text that needs room");
  const double narrow = f.Sheet.Sizing().GetColWidthChars(2);
  auto borderRightOf = [&](int32_t ACol) {
    const QRect g = f.View.GridClientRect();
    return QPoint(g.left() + static_cast<int>(f.Grid().Viewport().GetColLeft(ACol + 1, &f.Sheet)) - 1,
                  g.top() + static_cast<int>(f.Grid().Viewport().HeaderHeight() / 2));
  };
  int layouts = 0;
  f.View.OnLayoutChanged = [&](TObject*) { ++layouts; };
  // One column: B only, one step.
  QTest::mouseDClick(&f.View, Qt::LeftButton, Qt::NoModifier, borderRightOf(2));
  f.Flush();
  EXPECT_GT(f.Sheet.Sizing().GetColWidthChars(2), narrow + 5);
  EXPECT_EQ(f.Sheet.Sizing().GetColWidthChars(3), narrow);
  EXPECT_EQ(layouts, 1);
  EXPECT_FALSE(f.View.IsEditingNow());
  // With C:D selected as columns, a double click on C's border fits both.
  f.Grid().Selection().SetActiveRange(TCellRange::Create(3, 1, 4, 1048576), 3, 1);
  QTest::mouseDClick(&f.View, Qt::LeftButton, Qt::NoModifier, borderRightOf(3));
  f.Flush();
  EXPECT_GT(f.Sheet.Sizing().GetColWidthChars(3), narrow + 5);
  EXPECT_GT(f.Sheet.Sizing().GetColWidthChars(4), narrow + 5);
  EXPECT_EQ(layouts, 2);
}

TEST(GridViewMouse, HoldingTheButtonBelowTheGridKeepsScrollingOnEveryTick) {
  TActiveGridView f;
  QTest::mousePress(&f.View, Qt::LeftButton, Qt::NoModifier, f.CellCenter(1, 3));
  const QRect g = f.View.GridClientRect();
  DragTo(f.View, QPoint(f.CellCenter(1, 3).x(), g.bottom() + 10));
  EXPECT_TRUE(f.View.SelectScrollTimerActive());
  float last = f.Grid().Viewport().ScrollY();
  for (int tick = 0; tick < 3; ++tick) {
    f.View.SelectScrollTimerTick();
    EXPECT_GT(f.Grid().Viewport().ScrollY(), last) << tick;
    last = f.Grid().Viewport().ScrollY();
  }
  EXPECT_GT(f.Grid().Selection().GetRange().Normalize().EndRow, 10);
  QTest::mouseRelease(&f.View, Qt::LeftButton, Qt::NoModifier, QPoint(f.CellCenter(1, 3).x(), g.bottom() + 10));
  EXPECT_FALSE(f.View.SelectScrollTimerActive());
}

// A hidden note shows as its box while the pointer rests on its cell (the
// merge's anchor's note over any of its cells) and goes when it leaves.
TEST(GridViewMouse, PointingAtACellWithAHiddenNoteShowsTheNote) {
  TActiveGridView f;
  f.Sheet.Merges().Add(TMergedRange::Create(2, 2, 3, 2));
  f.Sheet.Comments().SetComment(2, 2, u"Ann", u"Look here");
  QTest::mouseMove(&f.View, f.CellCenter(3, 2));
  EXPECT_EQ(f.Grid().HoverNoteCell(), (TCellAddress{2, 2}));
  QTest::mouseMove(&f.View, f.CellCenter(4, 4));
  EXPECT_EQ(f.Grid().HoverNoteCell().Col, 0);
  QTest::mouseMove(&f.View, f.CellCenter(2, 2));
  EXPECT_EQ(f.Grid().HoverNoteCell().Col, 2);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&f.View, &leave);
  EXPECT_EQ(f.Grid().HoverNoteCell().Col, 0);
  // The pointer leaves the note's cell for the next test's first move.
  QTest::mouseMove(&f.View, f.CellCenter(5, 6));
}

TEST(GridViewMouse, ALinkShowsItsTargetAsTheHintAndAPressOffersItWithoutOpeningIt) {
  TActiveGridView f;
  f.Sheet.Merges().Add(TMergedRange::Create(1, 2, 2, 2));
  f.Sheet.SetHyperlink(1, 2, u" #Sheet2!B3 ");
  f.Sheet.SetHyperlink(1, 4, u" https://example.invalid/a ");
  // Over the merged range's second cell: the anchor's link, without "#".
  QTest::mouseMove(&f.View, f.CellCenter(2, 2));
  EXPECT_EQ(f.View.toolTip(), QStringLiteral("Sheet2!B3"));
  EXPECT_EQ(f.View.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(f.View.HyperlinkHoverCell().Col, 2);
  QTest::mouseMove(&f.View, f.CellCenter(3, 3));
  EXPECT_TRUE(f.View.toolTip().isEmpty());
  EXPECT_EQ(f.View.cursor().shape(), Qt::ArrowCursor);
  QTest::mouseMove(&f.View, f.CellCenter(1, 4));
  EXPECT_FALSE(f.View.toolTip().isEmpty());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&f.View, &leave);
  EXPECT_TRUE(f.View.toolTip().isEmpty());
  EXPECT_EQ(f.View.cursor().shape(), Qt::ArrowCursor);

  std::vector<std::u16string> offered;
  f.View.OnHyperlinkClick = [&](TObject*, const std::u16string& ATarget, bool& AHandled) {
    offered.push_back(ATarget);
    AHandled = true;
  };
  QTest::mouseClick(&f.View, Qt::LeftButton, Qt::NoModifier, f.CellCenter(1, 4));
  QTest::mouseClick(&f.View, Qt::RightButton, Qt::NoModifier, f.CellCenter(1, 4));  // left presses only
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0], u" https://example.invalid/a ");  // untrimmed
  EXPECT_EQ(f.Grid().Selection().ActiveRow(), 4);        // the press selects the cell as any press does
}

TEST(GridViewMouse, AReadOnlyViewIgnoresAPressOnTheFillHandle) {
  TActiveGridView f;
  f.PutNumber(1, 1, 1);
  f.View.SetReadOnly(true);
  TGridRect handle;
  ASSERT_TRUE(f.Grid().GetFillHandleRect(handle));
  const QRect g = f.View.GridClientRect();
  const QPoint at(g.left() + static_cast<int>((handle.Left + handle.Right) / 2),
                  g.top() + static_cast<int>((handle.Top + handle.Bottom) / 2));
  QTest::mousePress(&f.View, Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_FALSE(f.Grid().IsFillDragging());
  DragTo(f.View, f.CellCenter(1, 5));
  QTest::mouseRelease(&f.View, Qt::LeftButton, Qt::NoModifier, f.CellCenter(1, 5));
  EXPECT_EQ(f.CellAt(1, 3).Value.Kind, cvkEmpty);
}

struct TDrawingView : TActiveGridView {
  TScriptedDialogs Dialogs;
  TSheetDrawing* Add(TSheetDrawingKind AKind) {
    auto drawing = std::make_unique<TSheetDrawing>();
    drawing->Kind = AKind;
    drawing->Name = u"Picture 1";
    drawing->Anchor.FromCol = 3;
    drawing->Anchor.FromRow = 3;
    drawing->Anchor.ToCol = 6;
    drawing->Anchor.ToRow = 9;
    TSheetDrawing* raw = drawing.get();
    Sheet.Drawings().Add(std::move(drawing));
    return raw;
  }
  QPoint Inside() { return CellCenter(4, 5); }
};

TEST(GridViewMouse, DoubleClickingAPictureAsksForItsNameAsOneUndoStep) {
  TDrawingView f;
  TSheetDrawing* picture = f.Add(sdkPicture);
  f.Dialogs.AnswerInput({true, {"Logo"}});
  QTest::mouseClick(&f.View, Qt::LeftButton, Qt::NoModifier, f.Inside());
  ASSERT_EQ(f.Grid().SelectedDrawingIndex(), 0);
  QTest::mouseDClick(&f.View, Qt::LeftButton, Qt::NoModifier, f.Inside());
  f.Flush();
  ASSERT_EQ(f.Dialogs.InputPrompts().size(), 1u);
  EXPECT_EQ(f.Dialogs.InputPrompts()[0], std::vector<std::string>{"Object name:"});
  EXPECT_EQ(picture->Name, u"Logo");
  EXPECT_FALSE(f.View.IsEditingNow());
  f.Book.UndoManager().Undo();
  EXPECT_EQ(picture->Name, u"Picture 1");
}

TEST(GridViewMouse, DoubleClickingASelectedLegendMovesItOnAndAChartsBodyDoesNothing) {
  TDrawingView f;
  TSheetDrawing* chart = f.Add(sdkChart);
  chart->ChartType = sctColumn;
  f.Grid().SetSelectedDrawingIndex(0);
  f.Grid().SetSelectedChartElement(cekChart);
  f.View.EditSelectedDrawing();  // the body: a title is asked for only for the title
  EXPECT_EQ(f.Dialogs.InputPrompts().size(), 1u);
  f.Grid().SetSelectedChartElement(cekLegend);
  for (const TSheetChartLegendPos next : {clpRight, clpTop, clpLeft, clpBottom}) {
    f.View.EditSelectedDrawing();
    EXPECT_EQ(chart->LegendPos, next);
  }
  f.Book.UndoManager().Undo();
  EXPECT_EQ(chart->LegendPos, clpLeft);
}

TEST(GridViewMouse, ADrawingClickHandlerThatRefusesKeepsTheDrawingUnselectedAndUnmoved) {
  TDrawingView f;
  TSheetDrawing* picture = f.Add(sdkPicture);
  const TDrawingAnchor anchor = picture->Anchor;
  int asked = 0;
  f.View.OnDrawingClick = [&](TObject*, int32_t, int32_t AIndex, TSheetDrawing* ADrawing, TCorvaniteMouseButton,
                              TCorvaniteShiftState, bool& AAllow) {
    ++asked;
    EXPECT_EQ(AIndex, 0);
    EXPECT_EQ(ADrawing, picture);
    AAllow = false;
  };
  QTest::mousePress(&f.View, Qt::LeftButton, Qt::NoModifier, f.Inside());
  DragTo(f.View, f.Inside() + QPoint(40, 40));
  QTest::mouseRelease(&f.View, Qt::LeftButton, Qt::NoModifier, f.Inside() + QPoint(40, 40));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(f.Grid().SelectedDrawingIndex(), -1);
  EXPECT_EQ(picture->Anchor, anchor);
}

}  // namespace
}  // namespace corvanite::test
