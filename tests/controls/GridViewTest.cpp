// Both controls' grid views on their own: the Enter and Tab moves, a value
// typed and committed end to end, pointing references into a formula with
// presses and drags, and the wheel.
#include <QApplication>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <string>

#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.GridView.Fmx.h"
#include "Corvanite.GridView.h"
#include "Corvanite.InplaceRichEdit.Fmx.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite::test {
namespace {

constexpr int kGridWidth = 640;
constexpr int kGridHeight = 400;

// A Widgets grid view as the active window, bound to a workbook, with the focus.
class TWidgetsGridHarness {
 public:
  static constexpr const char* kName = "Widgets";
  TWorkbook Book;
  TCorvaniteGridView View;

  TWidgetsGridHarness() {
    View.resize(kGridWidth, kGridHeight);
    View.SetWorkbook(&Book);
    View.show();
    View.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&View));
    View.setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }
  void Key(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    QTest::keyClick(Focused(), static_cast<Qt::Key>(AKey), AModifiers);
  }
  void Type(const char* AText) {
    // One character at a time: the first one may move the focus into the editor.
    for (const QChar c : QString::fromUtf8(AText)) QTest::keyClicks(Focused(), QString(c));
  }
  void Press(QPoint AAt) { QTest::mousePress(&View, Qt::LeftButton, Qt::NoModifier, AAt); }
  void MoveHeld(QPoint AAt) {
    QMouseEvent move(QEvent::MouseMove, AAt, View.mapToGlobal(AAt), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&View, &move);
  }
  void Release(QPoint AAt) { QTest::mouseRelease(&View, Qt::LeftButton, Qt::NoModifier, AAt); }
  [[nodiscard]] bool EditorHasFocus() const { return QApplication::focusWidget() == View.RichEditor(); }
  void Wheel(int ADelta) {
    const QPointF at(200, 200);
    QWheelEvent wheel(at, View.mapToGlobal(at), QPoint(), QPoint(0, ADelta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&View, &wheel);
  }

 private:
  QWidget* Focused() {
    QWidget* focused = QApplication::focusWidget();
    return focused != nullptr ? focused : &View;
  }
};

// A Quick grid view filling a shown window, bound to a workbook, with the focus.
class TQuickGridHarness {
 public:
  static constexpr const char* kName = "Quick";
  TWorkbook Book;
  QQuickWindow Window;
  TFmxCorvaniteGridView& View;

  TQuickGridHarness() : View(*new TFmxCorvaniteGridView(Window.contentItem())) {
    Window.resize(kGridWidth, kGridHeight);
    View.setSize(QSizeF(kGridWidth, kGridHeight));
    View.SetWorkbook(&Book);
    Window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
    View.forceActiveFocus();
  }
  void Key(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    QTest::keyClick(&Window, static_cast<Qt::Key>(AKey), AModifiers);
  }
  void Type(const char* AText) {
    for (const char* c = AText; *c != 0; ++c) QTest::keyClick(&Window, *c);
  }
  void Press(QPoint AAt) { QTest::mousePress(&Window, Qt::LeftButton, Qt::NoModifier, AAt); }
  void MoveHeld(QPoint AAt) { QTest::mouseMove(&Window, AAt); }
  void Release(QPoint AAt) { QTest::mouseRelease(&Window, Qt::LeftButton, Qt::NoModifier, AAt); }
  [[nodiscard]] bool EditorHasFocus() const { return View.RichEditor()->hasActiveFocus(); }
  void Wheel(int ADelta) {
    const QPointF at(200, 200);
    QWheelEvent wheel(at, Window.mapToGlobal(at), QPoint(), QPoint(0, ADelta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(&Window, &wheel);
  }
};

struct TGridHarnessNames {
  template <class THarness>
  static std::string GetName(int) {
    return THarness::kName;
  }
};

template <class THarness>
class GridView : public ::testing::Test {
 protected:
  THarness H;
  TGridController& Grid() { return *H.View.Controller(); }
  // The view's point at the centre of a cell (the view is the window's own area).
  QPoint CellCenter(int32_t ACol, int32_t ARow) {
    const TGridRect r = Grid().GetMergedCellRect(ACol, ARow);
    const auto g = H.View.GridClientRect();
    return QPoint(static_cast<int>(g.left() + (r.Left + r.Right) / 2), static_cast<int>(g.top() + (r.Top + r.Bottom) / 2));
  }
  void Click(int32_t ACol, int32_t ARow) {
    H.Press(CellCenter(ACol, ARow));
    H.Release(CellCenter(ACol, ARow));
  }
  void Select(int32_t ACol, int32_t ARow) { Grid().SelectMergedCell(ACol, ARow); }
  [[nodiscard]] TCell CellAt(int32_t ACol, int32_t ARow) { return H.Book.ActiveSheet()->GetCellAt(ACol, ARow); }
};

using TBothGridViews = ::testing::Types<TWidgetsGridHarness, TQuickGridHarness>;
TYPED_TEST_SUITE(GridView, TBothGridViews, TGridHarnessNames);

TYPED_TEST(GridView, EnterAndTabMoveByTheSettingsAndAlwaysRaiseSelectionChanged) {
  struct TCase {
    const char* Name;
    TCorvaniteEnterMoves Moves;
    int Key;
    Qt::KeyboardModifiers Modifiers;
    int32_t Col, Row;
  };
  const TCase cases[] = {
      {"Enter down", emDown, Qt::Key_Return, Qt::NoModifier, 3, 4},
      {"Shift+Enter up", emDown, Qt::Key_Return, Qt::ShiftModifier, 3, 2},
      {"Enter right", emRight, Qt::Key_Enter, Qt::KeypadModifier, 4, 3},
      {"Shift+Enter with emRight goes left", emRight, Qt::Key_Return, Qt::ShiftModifier, 2, 3},
      {"Enter stays", emNone, Qt::Key_Return, Qt::NoModifier, 3, 3},
      {"Tab right whatever Enter does", emNone, Qt::Key_Tab, Qt::NoModifier, 4, 3},
      {"Shift+Tab left", emDown, Qt::Key_Backtab, Qt::ShiftModifier, 2, 3},
  };
  auto& view = this->H.View;
  int changed = 0;
  view.OnSelectionChanged = [&](TObject*) { ++changed; };
  for (const TCase& c : cases) {
    view.SetEnterMoves(c.Moves);
    this->Select(3, 3);
    changed = 0;
    this->H.Key(c.Key, c.Modifiers);
    EXPECT_EQ(this->Grid().Selection().ActiveCol(), c.Col) << c.Name;
    EXPECT_EQ(this->Grid().Selection().ActiveRow(), c.Row) << c.Name;
    EXPECT_EQ(changed, 1) << c.Name;
    EXPECT_FALSE(view.IsEditingNow()) << c.Name;
  }
}

// As a user does it: a press on B2, "5" and Enter store a number, the active
// cell goes down, one change is reported, and Ctrl+Z takes it back.
TYPED_TEST(GridView, TypingFiveAndEnterStoresFiveMovesDownAndUndoEmptiesTheCell) {
  auto& view = this->H.View;
  int changed = 0;
  view.OnCellChanged = [&](TObject*) { ++changed; };
  this->Click(2, 2);
  this->H.Type("5");
  ASSERT_TRUE(this->H.EditorHasFocus());
  this->H.Key(Qt::Key_Return);
  const TCell b2 = this->CellAt(2, 2);
  EXPECT_EQ(b2.Value.Kind, cvkNumber);
  EXPECT_EQ(b2.Value.Number, 5);
  EXPECT_EQ(this->Grid().Selection().ActiveCol(), 2);
  EXPECT_EQ(this->Grid().Selection().ActiveRow(), 3);
  EXPECT_EQ(changed, 1);
  EXPECT_FALSE(view.IsEditingNow());
  this->H.Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(this->CellAt(2, 2).Value.Kind, cvkEmpty);
  EXPECT_EQ(changed, 2);
}

// A press puts the cell in; a drag and a further press extend the range from
// its anchor; after an operator a press puts a new reference in. The editor
// keeps the focus throughout.
TYPED_TEST(GridView, PressesAndDragsWhileAFormulaIsEditedPointReferences) {
  auto& view = this->H.View;
  this->Click(1, 1);
  this->H.Type("=");
  this->H.Press(this->CellCenter(2, 2));
  EXPECT_EQ(view.GetEditPlainText(), u"=B2");
  this->H.MoveHeld(this->CellCenter(3, 3));
  this->H.Release(this->CellCenter(3, 3));
  EXPECT_EQ(view.GetEditPlainText(), u"=B2:C3");
  this->Click(4, 4);
  EXPECT_EQ(view.GetEditPlainText(), u"=B2:D4");
  this->H.Type("+");
  this->Click(1, 5);
  EXPECT_EQ(view.GetEditPlainText(), u"=B2:D4+A5");
  EXPECT_TRUE(view.IsEditingNow());
  EXPECT_TRUE(this->H.EditorHasFocus());
  this->H.Key(Qt::Key_Return);
  EXPECT_EQ(this->CellAt(1, 1).Value.Formula, u"=B2:D4+A5");
}

// 30 pixels a notch, up for a positive delta; what a small delta (a
// touchpad's) leaves over is kept for the next turn the same way.
TYPED_TEST(GridView, TheWheelScrollsThirtyPixelsANotchAndKeepsWhatASmallDeltaLeavesOver) {
  TCell far = TCell::CreateEmpty();
  far.Value = TCellValue::FromText(u"far down");  // room to scroll
  this->H.Book.ActiveSheet()->SetCell(TCellAddress{1, 500}, far);
  this->Grid().Viewport().SetScrollY(300);
  int viewportChanges = 0;
  this->H.View.OnViewportChanged = [&](TObject*) { ++viewportChanges; };
  struct TStep {
    int Delta;
    float ScrollY;
  };
  for (const TStep& s : {TStep{120, 270}, TStep{-120, 300}, TStep{-1, 300}, TStep{-1, 300}, TStep{-1, 300},
                         TStep{-1, 301}, TStep{-6, 302}, TStep{2, 302}, TStep{2, 301}}) {
    this->H.Wheel(s.Delta);
    EXPECT_EQ(this->Grid().Viewport().ScrollY(), s.ScrollY) << s.Delta;
  }
  EXPECT_EQ(viewportChanges, 9);
}

}  // namespace
}  // namespace corvanite::test
