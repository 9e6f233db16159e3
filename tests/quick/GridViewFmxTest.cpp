// The Qt Quick grid view: layout and zoom, repaint folding, sheet changes,
// keys, mouse, wheel, hyperlinks, drawings, point mode and a real window.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.CellBlock.h"
#include "Corvanite.Clipboard.Fmx.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Comments.h"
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

TEST(FmxGridView, ABlockClearRecordsItsLastCellAndRepaintsOnce) {
  TQuickGridFixture f;
  f.PutText(1, 1, u"a");
  f.PutText(3, 2, u"b");
  f.PutText(2, 2, u"c");
  f.Book.ClearModified();
  const uint64_t before = f.View->RepaintCount();
  TCellBlock old;
  ASSERT_EQ(f.Sheet.ClearRange(TCellRange::Create(1, 1, 3, 2), true, false, old), 3u);
  // Row-major order: C2 is the last cell cleared.
  EXPECT_EQ(f.View->LastChangeAddress().Col, 3);
  EXPECT_EQ(f.View->LastChangeAddress().Row, 2);
  EXPECT_EQ(f.View->LastOldValue().Text, u"b");
  EXPECT_TRUE(f.View->LastNewValue().Text.empty());
  EXPECT_EQ(f.View->RepaintCount(), before + 1);
  EXPECT_TRUE(f.Book.Modified());
}

TEST(FmxGridView, ABlockFormatGrowsEachTouchedRowAndLeavesTheEditedRow) {
  TQuickGridFixture f;
  f.View->SetAutoRowHeight(true);
  for (int32_t row = 3; row <= 6; ++row) f.PutText(2, row, u"text");
  const float normal = f.Viewport().GetRowHeight(5, &f.Sheet);
  f.Press(1, 4);
  f.Type("a");
  ASSERT_TRUE(f.View->IsEditingNow());
  TCellFormat big = TCellFormat::Default();
  big.Font.Size = 36;
  TCellBlock old;
  f.Sheet.FormatRange(TCellRange::Create(2, 3, 2, 5), big, cfpFont, nullptr, old);
  EXPECT_GT(f.Viewport().GetRowHeight(3, &f.Sheet), normal);
  EXPECT_EQ(f.Viewport().GetRowHeight(4, &f.Sheet), normal);  // the edited row
  EXPECT_GT(f.Viewport().GetRowHeight(5, &f.Sheet), normal);
  EXPECT_EQ(f.Viewport().GetRowHeight(6, &f.Sheet), normal);
}

TEST(FmxGridView, ABlockFormatInsideAnUpdateMeasuresItsRowsWhenItEnds) {
  TQuickGridFixture f;
  f.View->SetAutoRowHeight(true);
  f.PutText(2, 3, u"text");
  const float normal = f.Viewport().GetRowHeight(3, &f.Sheet);
  const uint64_t before = f.View->RepaintCount();
  TCellFormat big = TCellFormat::Default();
  big.Font.Size = 36;
  TCellBlock old;
  f.View->BeginUpdate();
  f.Sheet.FormatRange(TCellRange::Create(1, 3, 4, 3), big, cfpFont, nullptr, old);
  EXPECT_EQ(f.View->RepaintCount(), before);
  f.View->EndUpdate();
  EXPECT_GT(f.Viewport().GetRowHeight(3, &f.Sheet), normal);
  EXPECT_GT(f.View->RepaintCount(), before);
}

TEST(FmxGridView, ABlockChangeOnAHiddenSheetIsRecordedButNotPainted) {
  TQuickGridFixture f;
  TWorksheet* other = f.Book.AddSheet(u"Other");
  f.View->BindSheetChangeHandlers();
  TCell cell;
  cell.Value = TCellValue::FromText(u"z");
  other->SetCell(TCellAddress{2, 2}, cell);
  const uint64_t before = f.View->RepaintCount();
  TCellBlock old;
  ASSERT_EQ(other->ClearRange(TCellRange::Create(1, 1, 4, 4), true, false, old), 1u);
  EXPECT_EQ(f.View->LastChangeAddress().Col, 2);
  EXPECT_EQ(f.View->LastOldValue().Text, u"z");
  EXPECT_EQ(f.View->RepaintCount(), before);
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

TEST(FmxGridViewKeys, CtrlShiftVPastesValuesAndCtrlAltVFormats) {
  const std::shared_ptr<IClipboardBackend> saved = ClipboardBackend();
  SetClipboardBackend(std::make_shared<TMemoryClipboard>());
  {
    TQuickGridFixture f;
    TCell bold;
    bold.Value = TCellValue::FromNumber(42);
    bold.FormatOverride = TCellFormat::Default();
    bold.FormatOverride.Font.Bold = true;
    bold.HasFormatOverride = true;
    f.Sheet.SetCell(TCellAddress{1, 1}, bold);
    f.Press(1, 1);
    f.Key(Qt::Key_C, Qt::ControlModifier);
    f.Press(3, 1);
    f.Key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.CellAt(3, 1).Value.Number, 42);
    EXPECT_FALSE(f.CellAt(3, 1).HasFormatOverride && f.CellAt(3, 1).FormatOverride.Font.Bold);
    f.Press(4, 1);
    f.Key(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(f.CellAt(4, 1).Value.IsEmpty());
    EXPECT_TRUE(f.CellAt(4, 1).HasFormatOverride && f.CellAt(4, 1).FormatOverride.Font.Bold);
    EXPECT_EQ(f.CellChanges, 2);
    TFmxCorvaniteClipboard::ClearInternal();
  }
  SetClipboardBackend(saved);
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

// A hidden note shows while the pointer rests on its cell, and goes off it.
TEST(FmxGridViewMouse, PointingAtACellWithAHiddenNoteShowsTheNote) {
  TQuickGridFixture f;
  f.Sheet.Comments().SetComment(2, 2, u"Ann", u"Look here");
  QTest::mouseMove(&f.Window, f.CellCenter(2, 2));
  EXPECT_EQ(f.Grid().HoverNoteCell(), (TCellAddress{2, 2}));
  QTest::mouseMove(&f.Window, f.CellCenter(4, 4));
  EXPECT_EQ(f.Grid().HoverNoteCell().Col, 0);
}

TEST(FmxGridViewMouse, HyperlinksHintWithoutTheHashAndReportTheTargetAsStored) {
  TQuickGridFixture f;
  f.Sheet.SetHyperlink(2, 2, u"#Sheet2!A1");
  std::u16string clicked;
  f.View->OnHyperlinkClick = [&](TObject*, const std::u16string& ATarget, bool&) { clicked = ATarget; };
  QTest::mouseMove(&f.Window, f.CellCenter(2, 2));
  EXPECT_EQ(f.View->HintText(), QStringLiteral("Sheet2!A1"));
  EXPECT_EQ(f.View->HyperlinkHoverCell().Col, 2);
  // The hint shows as a tip near the pointer, inside the view.
  ASSERT_TRUE(f.View->HintTip()->isVisible());
  const QRectF tip(f.View->HintTip()->position(), f.View->HintTip()->size());
  EXPECT_GT(tip.top(), f.CellCenter(2, 2).y());
  EXPECT_TRUE(QRectF(0, 0, kWidth, kHeight).contains(tip));
  QTest::qWait(20);
  const QImage shown = f.Window.grabWindow();
  test::SaveSnapshot(shown, "GridViewHyperlinkTip");
  // The tip's box is inked: its border and text on the tip colour.
  const QRect box = tip.toAlignedRect();
  int dark = 0;
  for (int y = box.top() + 2; y < box.bottom() - 1; ++y)
    for (int x = box.left() + 4; x < box.right() - 3; ++x) dark += qGray(shown.pixel(x, y)) < 128 ? 1 : 0;
  EXPECT_GT(dark, 10);
  f.Press(2, 2);
  EXPECT_EQ(clicked, u"#Sheet2!A1");
  QTest::mouseMove(&f.Window, f.CellCenter(5, 5));
  EXPECT_TRUE(f.View->HintText().isEmpty());
  EXPECT_FALSE(f.View->HintTip()->isVisible());
}

// Holding the left button below the grid keeps scrolling on every tick of
// the 60-ms timer (driven directly) until the button is released.
TEST(FmxGridViewMouse, HoldingTheButtonBelowTheGridScrollsOnEveryTickUntilReleased) {
  TQuickGridFixture f;
  QTest::mousePress(&f.Window, Qt::LeftButton, Qt::NoModifier, f.CellCenter(2, 2));
  const QPoint below(f.CellCenter(2, 2).x(), static_cast<int>(f.View->GridClientRect().bottom()) + 6);
  QTest::mouseMove(&f.Window, below);
  ASSERT_TRUE(f.View->SelectScrollTimer().isActive());
  EXPECT_EQ(f.View->SelectScrollTimer().interval(), 60);
  float last = f.Viewport().ScrollY();
  int32_t lastRow = f.Grid().Selection().GetRange().EndRow;
  for (int tick = 0; tick < 3; ++tick) {
    f.View->SelectScrollTimerTick();
    EXPECT_GT(f.Viewport().ScrollY(), last) << "tick " << tick;
    EXPECT_GT(f.Grid().Selection().GetRange().EndRow, lastRow) << "tick " << tick;
    last = f.Viewport().ScrollY();
    lastRow = f.Grid().Selection().GetRange().EndRow;
  }
  EXPECT_EQ(f.Grid().Selection().GetRange().StartRow, 2);
  QTest::mouseRelease(&f.Window, Qt::LeftButton, Qt::NoModifier, below);
  EXPECT_FALSE(f.View->SelectScrollTimer().isActive());
  f.View->SelectScrollTimerTick();  // a late tick finds no drag and scrolls nothing
  EXPECT_EQ(f.Viewport().ScrollY(), last);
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

TEST(FmxGridViewEditing, FTwoPutsTheCaretAtTheEndOpensADateAsTypedAndTypingOverRichTextKeepsOnlyTheCharacter) {
  TQuickGridFixture f;
  TCell formula;
  formula.Value = TCellValue::FromFormula(u"=SUM(A1:A3)");
  f.Sheet.SetCell(TCellAddress{2, 2}, formula);
  f.Press(2, 2);
  f.Key(Qt::Key_F2);
  ASSERT_TRUE(f.View->IsEditingNow());
  EXPECT_EQ(f.View->EditText(), u"=SUM(A1:A3)");
  EXPECT_EQ(f.View->RichEditor()->Document().SelLength(), 0);
  EXPECT_EQ(f.View->RichEditor()->Document().Caret(), 11);
  f.Type("*2");
  EXPECT_EQ(f.View->EditText(), u"=SUM(A1:A3)*2");
  f.Key(Qt::Key_Escape);

  SetLocaleSettings(TLocaleSettings::EnUS());
  TCell date;
  date.Value = TCellValue::FromNumber(45365);
  date.FormatOverride = TCellFormat::Default();
  date.FormatOverride.NumberFormat = u"d mmm yyyy";
  date.HasFormatOverride = true;
  f.Sheet.SetCell(TCellAddress{4, 4}, date);
  f.Press(4, 4);
  f.Key(Qt::Key_F2);
  EXPECT_EQ(f.View->EditText(), u"3/14/2024");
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
  EXPECT_FALSE(f.View->MiniBar()->isVisible()) << "typing does not raise the bar over the cells above";
  f.Key(Qt::Key_Home, Qt::ShiftModifier);
  ASSERT_TRUE(f.View->MiniBar()->isVisible()) << "selected text raises it";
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

// A fill over a cell formatted by its style keeps the style's formatting.
TEST(FmxGridViewEditing, AMiniBarFillKeepsTheFormattingOfTheCellsStyle) {
  TQuickGridFixture f;
  TCellFormat italic = TCellFormat::Default();
  italic.Font.Italic = true;
  TCell styled = TCell::CreateEmpty();
  styled.StyleIndex = f.Book.StyleSheet().AddCellXf(italic);
  f.Sheet.SetCell(TCellAddress{2, 2}, styled);
  f.Press(2, 2);
  f.Type("ab");
  f.View->MiniBar()->FillClick();
  f.Key(Qt::Key_Return);
  const TCell b2 = f.CellAt(2, 2);
  EXPECT_EQ(b2.Value.Text, u"ab");
  ASSERT_TRUE(b2.HasFormatOverride);
  EXPECT_TRUE(b2.FormatOverride.Font.Italic);
  EXPECT_EQ(b2.FormatOverride.Fill.ForegroundColor, TCellFillInfo::Solid(TColorRef::FromARGB(f.View->MiniBar()->FillColor())).ForegroundColor);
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

// The boxes of the edited formula's references: on the cells they name, in
// the reference colours, gone with the edit. Only the cells whose boxes
// changed are repainted, and the result equals a whole repaint.
TEST(FmxGridViewEditing, TheReferencesOfAnEditedFormulaAreBoxedAndRepaintedInPlace) {
  TQuickGridFixture f;
  f.View->SetAutoRowHeaderWidth(false);
  f.Press(5, 8);
  f.Type("=A1+B");
  EXPECT_EQ(f.Grid().FormulaEditText(), u"=A1+B");
  f.Type("2");
  EXPECT_EQ(f.Grid().FormulaEditText(), u"=A1+B2");
  QTest::qWait(20);
  const QImage typed = f.Window.grabWindow();
  test::SaveSnapshot(typed, "GridViewFormulaBoxes");
  // A1 tinted by the first colour (0070C0 at alpha 36 over white), B2 by the second (C00000).
  const QPoint a1 = f.CellCenter(1, 1), b2 = f.CellCenter(2, 2), c3 = f.CellCenter(3, 3);
  const QRgb inA1 = typed.pixel(a1), inB2 = typed.pixel(b2), inC3 = typed.pixel(c3);
  EXPECT_LT(qRed(inA1), qBlue(inA1));
  EXPECT_GT(qRed(inB2), qBlue(inB2));
  EXPECT_EQ(inC3, 0xFFFFFFFF);
  // The outline on A1's left edge is drawn in the full colour.
  const TGridRect a1Rect = f.Grid().GetMergedCellRect(1, 1);
  const QRgb edge = typed.pixel(static_cast<int>(f.View->GridClientRect().left() + a1Rect.Left) + 1, a1.y());
  EXPECT_EQ(edge & 0xFFFFFF, 0x0070C0u);
  f.View->InvalidateAll();
  QTest::qWait(20);
  // The editor's caret blinks: its box is left out of the comparison.
  const auto grid = [&](QImage AImage) {
    QPainter painter(&AImage);
    painter.fillRect(QRectF(f.View->RichEditor()->position(), f.View->RichEditor()->size()).adjusted(-2, -2, 2, 2),
                     Qt::black);
    return AImage;
  };
  EXPECT_EQ(grid(f.Window.grabWindow()), grid(typed));
  // A character that names no other cell repaints nothing of the grid.
  const uint64_t repaints = f.View->RepaintCount();
  f.Type("*");
  EXPECT_EQ(f.View->RepaintCount(), repaints);
  f.Key(Qt::Key_Escape);
  EXPECT_TRUE(f.Grid().FormulaEditText().empty());
  QTest::qWait(20);
  EXPECT_EQ(f.Window.grabWindow().pixel(a1), 0xFFFFFFFF);
}

TEST(FmxGridViewEditing, BeginInplaceEditOpensWithTheTextGivenOrTheCellsOwn) {
  TQuickGridFixture f;
  f.PutText(2, 2, u"old");
  f.Press(2, 2);
  f.View->BeginInplaceEdit(u"new");
  ASSERT_TRUE(f.View->IsEditingNow());
  EXPECT_EQ(f.View->GetEditPlainText(), u"new");
  EXPECT_TRUE(f.View->RichEditor()->hasActiveFocus());
  f.View->EndInplaceEdit();
  EXPECT_EQ(f.CellAt(2, 2).Value.Text, u"new");
  f.View->BeginInplaceEdit(u"");
  EXPECT_EQ(f.View->GetEditPlainText(), u"new");
  EXPECT_EQ(f.View->RichEditor()->Document().SelLength(), 0);  // the caret at the end
  EXPECT_EQ(f.View->RichEditor()->Document().Caret(), 3);
  f.View->CancelInplaceEdit();
  f.View->SetReadOnly(true);
  f.View->BeginInplaceEdit(u"x");
  EXPECT_FALSE(f.View->IsEditingNow());
}

TEST(FmxGridViewEditing, TheFormulaBarPreviewShowsInTheCellWithoutTheFocusAndAPressDropsIt) {
  TQuickGridFixture f;
  f.PutText(2, 2, u"kept");
  f.Press(2, 2);
  QQuickItem bar(f.Window.contentItem());  // stands for the formula bar, which has the focus
  bar.forceActiveFocus();
  f.View->SyncFormulaBarPreview(u"=A1", {}, false);
  ASSERT_TRUE(f.View->IsFormulaBarPreview());
  EXPECT_TRUE(f.View->RichEditor()->isVisible());
  EXPECT_EQ(f.View->GetEditPlainText(), u"=A1");
  EXPECT_TRUE(bar.hasActiveFocus());
  EXPECT_EQ(f.Grid().FormulaEditText(), u"=A1");
  EXPECT_FALSE(f.View->MiniBar()->isVisible());
  f.View->SyncFormulaBarPreview(u"=A1+C3", {}, false);
  EXPECT_EQ(f.View->GetEditPlainText(), u"=A1+C3");
  EXPECT_EQ(f.Grid().FormulaEditText(), u"=A1+C3");
  // A press on the grid (even on the preview itself) drops it and changes nothing.
  f.Press(2, 2);
  EXPECT_FALSE(f.View->IsFormulaBarPreview());
  EXPECT_FALSE(f.View->RichEditor()->isVisible());
  EXPECT_FALSE(f.Grid().IsEditing());
  EXPECT_TRUE(f.Grid().FormulaEditText().empty());
  EXPECT_EQ(f.CellAt(2, 2).Value.Text, u"kept");
  EXPECT_EQ(f.CellChanges, 0);
  f.View->SyncFormulaBarPreview(u"x", {}, false);
  f.View->EndFormulaBarPreview();
  EXPECT_FALSE(f.Grid().IsEditing());
  EXPECT_FALSE(f.View->RichEditor()->isVisible());
  // Where an edit may not start, no preview opens.
  f.View->OnBeforeEdit = [](TObject*, int32_t, int32_t, bool& AAllowed) { AAllowed = false; };
  f.View->SyncFormulaBarPreview(u"y", {}, false);
  EXPECT_FALSE(f.View->IsFormulaBarPreview());
  EXPECT_FALSE(f.Grid().IsEditing());
}

TEST(FmxGridViewKeys, ProcessKeyDownHandlesTheOwnersKeysAsTheViewsOwn) {
  TQuickGridFixture f;
  f.Press(2, 2);
  EXPECT_TRUE(f.View->ProcessKeyDown(Qt::Key_Down, QString(), Qt::NoModifier));
  EXPECT_EQ(f.Grid().Selection().ActiveRow(), 3);
  EXPECT_TRUE(f.View->ProcessKeyDown(Qt::Key_A, QStringLiteral("a"), Qt::NoModifier));
  ASSERT_TRUE(f.View->IsEditingNow());
  EXPECT_EQ(f.View->GetEditPlainText(), u"a");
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
