// The Qt Quick grid view: layout and zoom, repaint folding, sheet changes,
// keys, mouse, wheel, hyperlinks, drawings, point mode and a real window.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Corvanite.DataValidation.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Fmx.Kit.h"
#include "Corvanite.InplaceRichEdit.Fmx.h"
#include "Corvanite.RichMiniBar.Fmx.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.GridView.Fmx.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.ScrollBar.Fmx.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "QuickTestSupport.h"

namespace corvanite {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 400;

// A view filling a shown window, bound to a workbook, with the focus.
struct TQuickGridFixture {
  TWorkbook Book;
  TWorksheet& Sheet;
  QQuickWindow Window;
  TFmxCorvaniteGridView* View = nullptr;
  int CellChanges = 0;
  int Cancels = 0;

  TQuickGridFixture() : Sheet(*Book.ActiveSheet()) {
    Window.resize(kWidth, kHeight);
    View = new TFmxCorvaniteGridView(Window.contentItem());
    View->setSize(QSizeF(kWidth, kHeight));
    View->SetWorkbook(&Book);
    View->OnCellChanged = [this](TObject*) { ++CellChanges; };
    View->OnEditCancel = [this](TObject*) { ++Cancels; };
    Window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
    View->forceActiveFocus();
  }
  TGridController& Grid() { return *View->Controller(); }
  TGridViewport& Viewport() { return Grid().Viewport(); }
  void Key(int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier) { QTest::keyClick(&Window, Qt::Key(AKey), AMods); }
  void Type(const char* AText) {
    for (const char* c = AText; *c != 0; ++c) QTest::keyClick(&Window, *c);
  }
  // The window point at the centre of a cell.
  QPoint CellCenter(int32_t ACol, int32_t ARow) {
    const TGridRect r = Grid().GetMergedCellRect(ACol, ARow);
    const QRectF g = View->GridClientRect();
    return QPoint(static_cast<int>(g.left() + (r.Left + r.Right) / 2), static_cast<int>(g.top() + (r.Top + r.Bottom) / 2));
  }
  void Press(int32_t ACol, int32_t ARow, Qt::MouseButton AButton = Qt::LeftButton) {
    QTest::mouseClick(&Window, AButton, Qt::NoModifier, CellCenter(ACol, ARow));
  }
  void PutText(int32_t ACol, int32_t ARow, std::u16string AText) {
    TCell cell;
    cell.Value = TCellValue::FromText(std::move(AText));
    Sheet.SetCell(TCellAddress{ACol, ARow}, cell);
  }
  TCell CellAt(int32_t ACol, int32_t ARow) { return Sheet.GetCellAt(ACol, ARow); }
  void Wheel(int ADelta) {
    const QPointF at(200, 200);
    QWheelEvent event(at, Window.mapToGlobal(at), QPoint(), QPoint(0, ADelta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(&Window, &event);
  }
};

QImage PaintOf(TFmxCorvaniteGridView& AView) {
  QImage image(static_cast<int>(AView.width()), static_cast<int>(AView.height()), QImage::Format_ARGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  AView.paint(&painter);
  return image;
}

TEST(FmxGridView, WithoutAWorkbookItPaintsWhiteAndIgnoresInput) {
  QQuickWindow window;
  window.resize(200, 120);
  auto* view = new TFmxCorvaniteGridView(window.contentItem());
  view->setSize(QSizeF(200, 120));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  view->forceActiveFocus();
  QTest::keyClick(&window, 'a');
  QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  EXPECT_EQ(view->Controller(), nullptr);
  EXPECT_EQ(view->EnterMoves(), emDown);
  const QImage image = PaintOf(*view);
  for (const QPoint p : {QPoint(0, 0), QPoint(100, 60), QPoint(199, 119)})
    EXPECT_EQ(image.pixel(p), 0xFFFFFFFFu) << p.x() << "," << p.y();
}

TEST(FmxGridView, HeaderSizesBelowOneStoreOne) {
  TFmxCorvaniteGridView view;
  view.SetRowHeaderWidth(0);
  view.SetColHeaderHeight(-5);
  EXPECT_EQ(view.RowHeaderWidth(), 1);
  EXPECT_EQ(view.ColHeaderHeight(), 1);
}

TEST(FmxGridView, GridAreaAndBarsFollowDirectionAndOptions) {
  TQuickGridFixture f;
  EXPECT_EQ(f.View->GridClientRect(), QRectF(0, 0, kWidth - 15, kHeight - 15));
  EXPECT_EQ(f.View->VertScrollBar()->x(), kWidth - 15);
  EXPECT_EQ(f.View->HorzScrollBar()->y(), kHeight - 15);

  f.Sheet.RightToLeft = true;
  f.View->SyncViewSettings();
  EXPECT_EQ(f.View->GridClientRect(), QRectF(15, 0, kWidth - 15, kHeight - 15));
  EXPECT_EQ(f.View->VertScrollBar()->x(), 0);
  EXPECT_EQ(f.View->HorzScrollBar()->x(), 15);  // the horizontal bar starts right of the vertical one

  f.Sheet.RightToLeft = false;
  f.View->SetExternalHorzScrollBar(true);
  EXPECT_EQ(f.View->GridClientRect().bottom(), kHeight);

  f.Sheet.ShowHeaders = false;
  f.View->SyncViewSettings();
  EXPECT_EQ(f.Viewport().HeaderWidth(), 0);
  EXPECT_EQ(f.Viewport().HeaderHeight(), 0);
  const TGridRect a1 = f.Grid().GetMergedCellRect(1, 1);
  EXPECT_EQ(a1.Left, 0);  // the grid's origin is the grid area's corner
  EXPECT_EQ(a1.Top, 0);
}

TEST(FmxGridView, ZoomFoldsIntoTheEffectiveDpiAndTheSurfaceScale) {
  TQuickGridFixture f;
  f.View->SetAutoRowHeaderWidth(false);
  struct TCase {
    int32_t Zoom;
    int32_t Dpi;
    float Scale;
    float HeaderWidth;
  };
  for (const TCase c : std::vector<TCase>{{100, 96, 1, 40}, {50, 48, 0.5f, 20}, {5, 5, 0.1f, 40 * 5 / 96.0f}}) {
    f.Sheet.Zoom = c.Zoom;
    f.View->SyncViewSettings();
    EXPECT_EQ(f.Viewport().EffectiveDPI(), c.Dpi) << c.Zoom;
    EXPECT_FLOAT_EQ(f.View->CanvasScale(), c.Scale) << c.Zoom;
    EXPECT_FLOAT_EQ(f.Viewport().HeaderWidth(), c.HeaderWidth) << c.Zoom;
  }
}

TEST(FmxGridView, TheAutomaticRowHeaderWidensWhenRowTenThousandComesIntoView) {
  TQuickGridFixture f;
  TFmxCorvaniteScrollBar& bar = *f.View->VertScrollBar();
  f.Grid().GrowScrollExtentRow(20000);
  f.View->UpdateScrollbars();
  // The first top row at which 10 000 is the last visible row.
  int32_t top = 9950;
  bar.SetValue(static_cast<float>(top));
  while (f.Grid().GetVisibleRange().EndRow < 10000 && top < 10000) bar.SetValue(static_cast<float>(++top));
  ASSERT_EQ(f.Grid().GetVisibleRange().EndRow, 10000);
  const float wide = f.Viewport().HeaderWidth();
  bar.SetValue(static_cast<float>(top - 1));
  ASSERT_EQ(f.Grid().GetVisibleRange().EndRow, 9999);
  EXPECT_GT(wide, f.Viewport().HeaderWidth());
}

TEST(FmxGridView, ChangesInsideAnUpdateRecordAtOnceAndRepaintOnce) {
  TQuickGridFixture f;
  const uint64_t before = f.View->RepaintCount();
  f.View->BeginUpdate();
  f.View->BeginUpdate();
  f.PutText(2, 3, u"x");
  EXPECT_EQ(f.View->LastChangeAddress().Col, 2);
  EXPECT_EQ(f.View->LastChangeAddress().Row, 3);
  EXPECT_EQ(f.View->LastNewValue().Text, u"x");
  f.PutText(2, 4, u"y");
  f.View->EndUpdate();
  EXPECT_EQ(f.View->RepaintCount(), before);
  f.View->EndUpdate();
  EXPECT_EQ(f.View->RepaintCount(), before + 1);
  f.View->EndUpdate();  // unmatched: nothing
  EXPECT_EQ(f.View->RepaintCount(), before + 1);
}

TEST(FmxGridView, AChangeInTheEditedRowDoesNotResizeIt) {
  TQuickGridFixture f;
  f.Press(1, 2);
  f.Type("a");
  ASSERT_TRUE(f.View->IsEditingNow());
  const float height = f.Viewport().GetRowHeight(2, &f.Sheet);
  TCell tall;
  tall.Value = TCellValue::FromText(u"one\ntwo\nthree");
  tall.FormatOverride = TCellFormat::Default();
  tall.FormatOverride.Alignment.WrapText = true;
  tall.HasFormatOverride = true;
  f.Sheet.SetCell(TCellAddress{3, 2}, tall);
  EXPECT_EQ(f.Viewport().GetRowHeight(2, &f.Sheet), height);
}

TEST(FmxGridViewKeys, TypingOpensAnEditOnlyWhereTheRulesAllow) {
  struct TCase {
    const char* Name;
    std::function<void(TQuickGridFixture&)> Setup;
    bool Opens;
  };
  const std::vector<TCase> cases{
      {"editable", [](TQuickGridFixture&) {}, true},
      {"locked on a protected sheet", [](TQuickGridFixture& f) { f.Sheet.Protected = true; }, false},
      {"vetoed", [](TQuickGridFixture& f) {
         f.View->OnBeforeEdit = [](TObject*, int32_t, int32_t, bool& AAllowed) { AAllowed = false; };
       }, false},
      {"read-only", [](TQuickGridFixture& f) { f.View->SetReadOnly(true); }, false},
  };
  for (const TCase& c : cases) {
    TQuickGridFixture f;
    c.Setup(f);
    f.Type("a");
    EXPECT_EQ(f.View->IsEditingNow(), c.Opens) << c.Name;
    EXPECT_EQ(f.View->EditText(), c.Opens ? u"a" : u"") << c.Name;
    if (c.Opens) {
      EXPECT_EQ(f.View->RichEditor()->Document().Caret(), 1) << c.Name;
      EXPECT_TRUE(f.View->RichEditor()->hasActiveFocus()) << c.Name;
    }
  }
}

TEST(FmxGridViewKeys, TheDeleteCharacterNeverStartsAnEditAndF2OnAReadOnlyViewDoesNothing) {
  TQuickGridFixture f;
  QTest::keyClick(&f.Window, Qt::Key_Delete, Qt::NoModifier);
  QKeyEvent del(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(127)));
  QGuiApplication::sendEvent(&f.Window, &del);
  EXPECT_FALSE(f.View->IsEditingNow());
  f.View->SetReadOnly(true);
  f.Key(Qt::Key_F2);
  EXPECT_FALSE(f.View->IsEditingNow());
}

TEST(FmxGridViewKeys, EnterAndTabMoves) {
  TQuickGridFixture f;
  f.Press(3, 3);
  f.View->SetEnterMoves(emRight);
  f.Key(Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(f.Grid().Selection().ActiveCol(), 2);
  EXPECT_EQ(f.Grid().Selection().ActiveRow(), 3);
  f.View->SetEnterMoves(emNone);
  int selectionChanges = 0;
  f.View->OnSelectionChanged = [&](TObject*) { ++selectionChanges; };
  f.Key(Qt::Key_Return);
  EXPECT_EQ(f.Grid().Selection().ActiveCol(), 2);
  EXPECT_EQ(selectionChanges, 1);
  f.Key(Qt::Key_Tab);
  EXPECT_EQ(f.Grid().Selection().ActiveCol(), 3);
}

TEST(FmxGridViewKeys, TabWithNextControlFocusesTheNextItem) {
  TQuickGridFixture f;
  auto* next = new QQuickItem(f.Window.contentItem());
  next->setActiveFocusOnTab(true);
  f.View->SetTabKey(tkNextControl);
  f.View->forceActiveFocus();
  f.Key(Qt::Key_Tab);
  EXPECT_TRUE(next->hasActiveFocus());
}

TEST(FmxGridViewKeys, UndoAndRedoAndCutWithCellsOnly) {
  TQuickGridFixture f;
  f.Press(2, 2);
  f.Type("7");
  f.Key(Qt::Key_Return);
  ASSERT_EQ(f.CellAt(2, 2).Value.Number, 7);
  f.Press(2, 2);
  f.Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(f.CellAt(2, 2).Value.Number, 7);  // cells are never cut
  f.Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.CellAt(2, 2).Value.Kind, cvkEmpty);
  f.Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(f.CellAt(2, 2).Value.Number, 7);
}

TEST(FmxGridViewMouse, WheelScrollsThirtyDipANotchTruncatingSmallDeltas) {
  TQuickGridFixture f;
  f.Wheel(-120);
  EXPECT_FLOAT_EQ(f.Viewport().ScrollY(), 30);
  f.Wheel(2);
  EXPECT_FLOAT_EQ(f.Viewport().ScrollY(), 30);
  f.Wheel(120);
  EXPECT_FLOAT_EQ(f.Viewport().ScrollY(), 0);
}

TEST(FmxGridViewMouse, ARightPressInsideAMultiCellSelectionKeepsIt) {
  TQuickGridFixture f;
  f.Press(2, 2);
  QTest::mouseClick(&f.Window, Qt::LeftButton, Qt::ShiftModifier, f.CellCenter(4, 5));
  ASSERT_EQ(f.Grid().Selection().RangeCount(), 1);
  const TCellRange before = f.Grid().Selection().GetRangeAt(0);
  f.Press(3, 4, Qt::RightButton);
  const TCellRange after = f.Grid().Selection().GetRangeAt(0);
  EXPECT_EQ(after.StartCol, before.StartCol);
  EXPECT_EQ(after.EndCol, before.EndCol);
  EXPECT_EQ(after.StartRow, before.StartRow);
  EXPECT_EQ(after.EndRow, before.EndRow);
  EXPECT_EQ(f.Grid().Selection().ActiveCol(), 3);
  EXPECT_EQ(f.Grid().Selection().ActiveRow(), 4);
}

TEST(FmxGridViewMouse, ADoublePressOnAColumnBorderAutoFitsTheColumn) {
  TQuickGridFixture f;
  f.PutText(2, 1, u"a much longer text than the column holds");
  const float before = f.Viewport().GetColWidth(2, &f.Sheet);
  int layouts = 0;
  f.View->OnLayoutChanged = [&](TObject*) { ++layouts; };
  const QPoint border(static_cast<int>(f.Viewport().GetColLeft(3, &f.Sheet)) - 1,
                      static_cast<int>(f.Viewport().HeaderHeight() / 2));
  QTest::mouseDClick(&f.Window, Qt::LeftButton, Qt::NoModifier, border);
  EXPECT_GT(f.Viewport().GetColWidth(2, &f.Sheet), before + 50);
  EXPECT_GE(layouts, 1);
}

TEST(FmxGridViewMouse, HyperlinksHintWithoutTheHashAndReportTheTargetAsStored) {
  TQuickGridFixture f;
  f.Sheet.SetHyperlink(2, 2, u"#Sheet2!A1");
  std::u16string clicked;
  f.View->OnHyperlinkClick = [&](TObject*, const std::u16string& ATarget, bool&) { clicked = ATarget; };
  QTest::mouseMove(&f.Window, f.CellCenter(2, 2));
  EXPECT_EQ(f.View->HintText(), QStringLiteral("Sheet2!A1"));
  EXPECT_EQ(f.View->HyperlinkHoverCell().Col, 2);
  f.Press(2, 2);
  EXPECT_EQ(clicked, u"#Sheet2!A1");
  QTest::mouseMove(&f.Window, f.CellCenter(5, 5));
  EXPECT_TRUE(f.View->HintText().isEmpty());
}

TEST(FmxGridViewMouse, ASelectedLegendStepsClockwiseAsUndoableSteps) {
  TQuickGridFixture f;
  auto drawing = std::make_unique<TSheetDrawing>();
  drawing->Kind = sdkChart;
  drawing->ChartType = sctColumn;
  drawing->Anchor.FromCol = 3;
  drawing->Anchor.FromRow = 3;
  drawing->Anchor.ToCol = 6;
  drawing->Anchor.ToRow = 9;
  TSheetDrawing* chart = drawing.get();
  f.Sheet.Drawings().Add(std::move(drawing));
  f.Grid().SetSelectedDrawingIndex(0);
  f.Grid().SetSelectedChartElement(cekLegend);
  for (const TSheetChartLegendPos next : {clpRight, clpTop, clpLeft, clpBottom}) {
    f.View->EditSelectedDrawing();
    EXPECT_EQ(chart->LegendPos, next);
  }
  f.Book.UndoManager().Undo();
  EXPECT_EQ(chart->LegendPos, clpLeft);
  TScriptedDialogs dialogs;
  f.Grid().SetSelectedChartElement(cekChart);  // the chart's body: nothing is asked
  f.View->EditSelectedDrawing();
  EXPECT_TRUE(dialogs.InputPrompts().empty());
}

TEST(FmxGridViewEditing, FTwoOnAFormulaSelectsItAllAndTypingOverRichTextKeepsOnlyTheCharacter) {
  TQuickGridFixture f;
  TCell formula;
  formula.Value = TCellValue::FromFormula(u"=SUM(A1:A3)");
  f.Sheet.SetCell(TCellAddress{2, 2}, formula);
  f.Press(2, 2);
  f.Key(Qt::Key_F2);
  ASSERT_TRUE(f.View->IsEditingNow());
  EXPECT_EQ(f.View->EditText(), u"=SUM(A1:A3)");
  EXPECT_EQ(f.View->RichEditor()->Document().SelLength(), 11);
  f.Key(Qt::Key_Escape);

  TCell rich;
  rich.Value = TCellValue::FromText(u"bold plain");
  TRichTextRun bold;
  bold.Text = u"bold";
  bold.Font.Bold = true;
  TRichTextRun plain;
  plain.Text = u" plain";
  rich.RichText = {bold, plain};
  f.Sheet.SetCell(TCellAddress{3, 3}, rich);
  f.Press(3, 3);
  f.Type("x");
  EXPECT_EQ(f.View->EditText(), u"x");
  EXPECT_FALSE(f.View->RichEditor()->HasRichFormatting());
}

TEST(FmxGridViewEditing, AStopRuleKeepsTheEditorAndAWarningAnsweredNoKeepsItOpen) {
  for (const TDataValidationErrorStyle style : {dvesStop, dvesWarning}) {
    TQuickGridFixture f;
    TDataValidationRule rule;
    rule.ValidationType = dvtWhole;
    rule.Operator_ = dvoBetween;
    rule.ShowErrorMessage = true;
    rule.Error = u"From 1 to 10.";
    rule.Formula1 = u"1";
    rule.Formula2 = u"10";
    rule.ErrorStyle = style;
    rule.Ranges.push_back(TCellRange::Create(2, 2, 2, 2));
    f.Sheet.Validations().AddRule(rule);
    TScriptedDialogs dialogs;
    dialogs.AnswerMessage(style == dvesStop ? mrOk : mrNo);
    f.Press(2, 2);
    f.Type("50");
    f.Key(Qt::Key_Return);
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_TRUE(f.View->IsEditingNow());
    EXPECT_EQ(f.View->EditText(), u"50");
    EXPECT_EQ(f.Grid().Selection().ActiveRow(), 2);
    EXPECT_TRUE(f.CellAt(2, 2).Value.IsEmpty());
    if (style == dvesWarning) {
      dialogs.AnswerMessage(mrYes);
      f.Key(Qt::Key_Return);
      EXPECT_EQ(f.CellAt(2, 2).Value.Number, 50);
      EXPECT_FALSE(f.View->IsEditingNow());
    }
  }
}

TEST(FmxGridViewEditing, ResizingTheViewMovesTheOpenEditorWithItsCell) {
  TQuickGridFixture f;
  f.Sheet.RightToLeft = true;
  f.View->SyncViewSettings();
  f.Press(2, 2);
  f.Type("a");
  const qreal before = f.View->RichEditor()->x();
  f.View->setWidth(kWidth - 100);
  EXPECT_NEAR(f.View->RichEditor()->x(), before - 100, 0.5);
}

TEST(FmxGridViewEditing, AMiniBarFillAndACommitAreTwoUndoStepsAndEscapeAppliesNoFill) {
  TQuickGridFixture f;
  TScriptedDialogs dialogs;
  f.Press(2, 2);
  f.Type("ab");
  ASSERT_TRUE(f.View->MiniBar()->isVisible());
  // A press into the mini bar keeps the edit open.
  const QPointF bold = f.View->MiniBar()->BoldButton()->mapToScene(QPointF(4, 4));
  QTest::mouseClick(&f.Window, Qt::LeftButton, Qt::NoModifier, bold.toPoint());
  EXPECT_TRUE(f.View->IsEditingNow());
  f.View->MiniBar()->FillClick();
  const size_t steps = f.Book.UndoManager().UndoCount();
  f.Key(Qt::Key_Return);
  EXPECT_EQ(f.Book.UndoManager().UndoCount(), steps + 2);
  const TCell b2 = f.CellAt(2, 2);
  EXPECT_EQ(b2.Value.Text, u"ab");
  EXPECT_TRUE(b2.HasFormatOverride);
  f.Book.UndoManager().Undo();
  EXPECT_FALSE(f.CellAt(2, 2).HasFormatOverride);
  EXPECT_EQ(f.CellAt(2, 2).Value.Text, u"ab");

  f.Press(3, 3);
  f.Type("c");
  f.View->MiniBar()->FillClick();
  f.Key(Qt::Key_Escape);
  EXPECT_FALSE(f.CellAt(3, 3).HasFormatOverride);
  EXPECT_TRUE(f.CellAt(3, 3).Value.IsEmpty());
}

TEST(FmxGridViewEditing, AnExceptionInAHandlerIsReportedAndTheEditStaysOpenWithItsText) {
  TQuickGridFixture f;
  TDataValidationRule rule;
  rule.ValidationType = dvtWhole;
  rule.Operator_ = dvoBetween;
  rule.Formula1 = u"1";
  rule.Formula2 = u"10";
  rule.ErrorStyle = dvesStop;
  rule.Ranges.push_back(TCellRange::Create(2, 2, 2, 2));
  f.Sheet.Validations().AddRule(rule);
  f.View->OnDataValidation = [](TObject*, int32_t, int32_t, const std::u16string&, const TDataValidationRule&,
                                const std::u16string&, const std::u16string&, TDataValidationErrorStyle, bool&,
                                bool&) { throw std::runtime_error("handler failed"); };
  TScriptedDialogs dialogs;
  f.Press(2, 2);
  f.Type("50");
  f.Key(Qt::Key_Return);
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_EQ(dialogs.Messages()[0].Message, "handler failed");
  EXPECT_EQ(dialogs.Messages()[0].Type, TMsgDlgType::mtError);
  EXPECT_TRUE(f.View->IsEditingNow());
  EXPECT_EQ(f.View->EditText(), u"50");
  // The commit flag was restored: the next Enter commits.
  f.View->OnDataValidation = [](TObject*, int32_t, int32_t, const std::u16string&, const TDataValidationRule&,
                                const std::u16string&, const std::u16string&, TDataValidationErrorStyle,
                                bool& AAccept, bool& AHandled) { AAccept = AHandled = true; };
  f.Key(Qt::Key_Return);
  EXPECT_EQ(f.CellAt(2, 2).Value.Number, 50);
  // A throwing selection handler during a press reports and leaves the view usable.
  f.View->OnSelectionChanged = [](TObject*) { throw std::runtime_error("selection failed"); };
  f.Press(5, 5);
  EXPECT_GE(dialogs.Messages().size(), 2u);
  EXPECT_EQ(dialogs.Messages()[1].Message, "selection failed");
  EXPECT_FALSE(f.View->SelectScrollTimer().isActive());
  f.View->OnSelectionChanged = nullptr;
  f.Press(6, 6);
  EXPECT_EQ(f.Grid().Selection().ActiveCol(), 6);
}

TEST(FmxGridViewEditing, EscapeCancelsWithoutAChange) {
  TQuickGridFixture f;
  f.Press(2, 2);
  f.Type("9");
  f.Key(Qt::Key_Escape);
  EXPECT_FALSE(f.View->IsEditingNow());
  EXPECT_EQ(f.Cancels, 1);
  EXPECT_EQ(f.CellChanges, 0);
  EXPECT_EQ(f.CellAt(2, 2).Value.Kind, cvkEmpty);
}

TEST(FmxGridViewEditing, PressesWhileAFormulaIsEditedPointReferences) {
  TQuickGridFixture f;
  f.Press(1, 1);
  f.Type("=");
  f.Press(2, 2);
  f.Press(3, 3);
  EXPECT_EQ(f.View->EditText(), u"=C3");
  f.Type("+");
  f.Press(4, 4);
  EXPECT_EQ(f.View->EditText(), u"=C3+D4");
  EXPECT_TRUE(f.View->IsEditingNow());
  EXPECT_TRUE(f.View->RichEditor()->hasActiveFocus());  // the editor keeps the focus
  f.Key(Qt::Key_Return);
  EXPECT_EQ(f.CellAt(1, 1).Value.Formula, u"=C3+D4");
}

TEST(FmxGridViewEditing, APressElsewhereCommits) {
  TQuickGridFixture f;
  f.Press(2, 2);
  f.Type("12");
  f.Press(8, 14);  // clear of the mini bar below the cell
  EXPECT_FALSE(f.View->IsEditingNow());
  EXPECT_EQ(f.CellAt(2, 2).Value.Number, 12);
  EXPECT_EQ(f.CellChanges, 1);
}

// As a user does it: a press on B2, "5" and Enter; then Ctrl+Z.
TEST(FmxGridViewInteraction, FiveAndEnterInBTwoStoresFiveMovesDownAndUndoEmptiesIt) {
  TQuickGridFixture f;
  f.Press(2, 2);
  f.Type("5");
  f.Key(Qt::Key_Return);
  const TCell b2 = f.CellAt(2, 2);
  EXPECT_EQ(b2.Value.Kind, cvkNumber);
  EXPECT_EQ(b2.Value.Number, 5);
  EXPECT_EQ(f.Grid().Selection().ActiveCol(), 2);
  EXPECT_EQ(f.Grid().Selection().ActiveRow(), 3);
  EXPECT_EQ(f.CellChanges, 1);
  f.Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.CellAt(2, 2).Value.Kind, cvkEmpty);
}

// The window's own frame: default columns are 64 px wide and rows 20 px high
// at 96 DPI (the common programs' 8.43 characters and 15 points), so the
// gridlines fall at the header's edge plus multiples of those.
TEST(FmxGridViewPaint, TheGrabbedWindowShowsGridlinesAndTextWherePredicted) {
  TQuickGridFixture f;
  f.View->SetAutoRowHeaderWidth(false);
  f.PutText(1, 1, u"Hello");
  f.View->SyncViewSettings();
  QTest::qWait(50);
  const QImage image = f.Window.grabWindow();
  test::SaveSnapshot(image, "GridViewWindow");
  const int left = 40, top = 22;
  // Column lines at the B|C and C|D edges, row lines at the 3|4 and 4|5 edges.
  const QRgb line = 0xFFD0D0D0;
  EXPECT_EQ(image.pixel(left + 2 * 64, top + 50), line);
  EXPECT_EQ(image.pixel(left + 3 * 64, top + 50), line);
  EXPECT_EQ(image.pixel(left + 200, top + 3 * 20), line);
  EXPECT_EQ(image.pixel(left + 200, top + 4 * 20), line);
  // A1's text lies inside A1 (the active cell's frame aside).
  bool ink = false;
  for (int y = top + 4; y < top + 16; ++y)
    for (int x = left + 4; x < left + 40; ++x) ink = ink || qGray(image.pixel(x, y)) < 128;
  EXPECT_TRUE(ink);
}

}  // namespace
}  // namespace corvanite
