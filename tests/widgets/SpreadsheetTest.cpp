// The spreadsheet control: construction and shutdown, properties and
// permissions, the child layout and the default cell font (the change flow
// both controls share is tested in tests/controls).
#include <QApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.Base.Math.h"
#include "Corvanite.Clipboard.h"
#include "Corvanite.FormulaBar.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.GridView.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.ScrollBar.h"
#include "Corvanite.SheetTabs.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UiTheme.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "Corvanite.VclCanvas.Internal.h"
#include "GridViewTestSupport.h"

namespace corvanite::test {
namespace {

TCell FormulaCell(std::u16string AFormula) {
  TCell cell = TCell::CreateEmpty();
  cell.Value = TCellValue::FromFormula(std::move(AFormula));
  return cell;
}

// A control at 96 dpi with its own children pinned to it.
struct TControlFixture {
  TCorvanite Control;
  TControlFixture() {
    Control.SetPixelsPerInchOverride(96);
    Control.show();
  }
  TWorksheet& Sheet() { return *Control.ActiveSheet(); }
  TGridController& Grid() { return *Control.Controller(); }
};

// --- Construction and shutdown ----------------------------------------------

TEST(SpreadsheetConstruction, ANewControlShowsBarHeadersAndTabsWithTheDefaultFonts) {
  TCorvanite control;
  EXPECT_EQ(control.size(), QSize(600, 400));
  EXPECT_FALSE(control.FormulaBar()->isHidden());
  EXPECT_FALSE(control.SheetTabs()->isHidden());
  EXPECT_TRUE(control.ActiveSheet()->ShowHeaders);
  EXPECT_FALSE(control.ReadOnly());
  EXPECT_FALSE(control.GridView()->ReadOnly());
  EXPECT_EQ(control.Options(), CorvaniteOptionBit(soShowFormulaBar) | CorvaniteOptionBit(soShowSheetTabs) |
                                   CorvaniteOptionBit(soShowHeaders));
  EXPECT_EQ(control.HostDefaultFont().Name, u"Calibri");
  EXPECT_EQ(control.HostDefaultFont().Size, 11);
  EXPECT_EQ(control.HostDefaultFont().Color, 0x000000u);
  EXPECT_EQ(control.FormulaBarFont().family(), QStringLiteral("Segoe UI"));
  EXPECT_EQ(control.FormulaBarFont().pointSize(), 9);
  EXPECT_EQ(control.SheetTabFont().pointSize(), 9);
  EXPECT_TRUE(control.RtdTimer()->isActive());
  EXPECT_EQ(control.RtdTimer()->interval(), 1000);
  ASSERT_EQ(control.SheetCount(), 1);
  EXPECT_EQ(control.ActiveSheet()->Name, u"Sheet1");
  EXPECT_NE(control.Controller(), nullptr);
  EXPECT_EQ(control.Version(), u"0.93");
  EXPECT_FALSE(control.Modified());
}

struct TCountingRtd final : ICorvaniteRtdProvider {
  int Calls = 0;
  bool GetValue(const std::u16string&, const std::u16string&, const std::vector<std::u16string>&,
                TCellValue& AValue) override {
    ++Calls;
    AValue = TCellValue::FromNumber(1);
    return true;
  }
  void Subscribe(const std::u16string&, const std::u16string&, const std::vector<std::u16string>&) override {}
};

TEST(SpreadsheetConstruction, DestroyingWithTheTimerDueAndEditsOpenCallsNoEvaluatorAndWritesNothing) {
  auto rtd = std::make_shared<TCountingRtd>();
  std::u16string a1AtTeardown = u"unset";
  TCorvaniteWorkbookClearedProc& hook = CorvaniteNotifyWorkbookCleared();
  const TCorvaniteWorkbookClearedProc saved = hook;
  hook = [&](TObject* ABook) {
    const TWorksheet* sheet = static_cast<TWorkbook*>(ABook)->GetSheet(0);
    if (sheet == nullptr) return;
    a1AtTeardown = sheet->GetCellAt(1, 1).Value.ToDisplayString();
  };
  int events = 0;
  {
    auto control = std::make_unique<TCorvanite>();
    control->SetRtdProvider(rtd);
    control->ActiveSheet()->SetCell(TCellAddress{3, 1}, FormulaCell(u"=RTD(\"prog\",\"\",\"topic\")"));
    control->Recalculate();
    control->RtdTimerTick();
    ASSERT_GT(rtd->Calls, 0);  // a tick reaches the provider
    rtd->Calls = 0;
    control->OnEditCommit = [&](TObject*) { ++events; };
    control->OnCellChanged = [&](TObject*, int32_t, const TCellAddress&, const TCellValue&, TCellValue&) { ++events; };
    control->show();
    // An open cell editor on A1 holding text, and a text typed into the formula bar for it.
    control->SelectCell(1, 1);
    ASSERT_TRUE(control->GridView()->BeginInplaceEdit(u"99", TGridEditMode::emEnter));
    QTest::keyClicks(control->FormulaBar()->FormulaEdit(), "77");
    ASSERT_TRUE(control->FormulaBar()->EditStarted());
    control->RtdTimer()->setInterval(0);
    control->RtdTimer()->start();
    control.reset();
  }
  QApplication::processEvents();
  hook = saved;
  EXPECT_EQ(rtd->Calls, 0);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(a1AtTeardown, u"");
}

// --- Properties and permissions ---------------------------------------------

TEST(SpreadsheetProperties, ReadOnlyAndAllowEditMirrorEachOther) {
  TCorvanite control;
  control.SetReadOnly(true);
  EXPECT_FALSE(control.Behavior().AllowEdit());
  EXPECT_TRUE(control.GridView()->ReadOnly());
  EXPECT_FALSE(control.CanModifyContent());
  control.Behavior().SetAllowEdit(true);
  EXPECT_FALSE(control.ReadOnly());
  EXPECT_FALSE(HasCorvaniteOption(control.Options(), soReadOnly));
  EXPECT_FALSE(control.GridView()->ReadOnly());
  control.Behavior().SetAllowEdit(false);
  EXPECT_TRUE(control.ReadOnly());
  EXPECT_TRUE(control.GridView()->ReadOnly());
}

TEST(SpreadsheetProperties, ShowHeadersHidesTheActiveSheetsHeadersAndFollowsSheetSwitches) {
  TCorvanite control;
  control.Workbook()->AddSheet(u"Second");
  control.GridView()->BindSheetChangeHandlers();
  int sheetEvents = 0;
  control.OnSheetChanged = [&](TObject* ASender) {
    EXPECT_EQ(ASender, &control);
    ++sheetEvents;
  };
  control.SetShowHeaders(false);
  EXPECT_FALSE(HasCorvaniteOption(control.Options(), soShowHeaders));
  EXPECT_FALSE(control.Workbook()->GetSheet(0)->ShowHeaders);
  EXPECT_TRUE(control.Workbook()->GetSheet(1)->ShowHeaders);
  control.SetShowGridLines(false);
  control.SetActiveSheetIndex(0);  // the current one: nothing
  EXPECT_EQ(sheetEvents, 0);
  control.SetActiveSheetIndex(1);
  EXPECT_EQ(sheetEvents, 1);
  EXPECT_FALSE(control.Workbook()->GetSheet(1)->ShowHeaders);
  // Only the header flag follows a switch; the sheet keeps its own grid lines.
  EXPECT_TRUE(control.Workbook()->GetSheet(1)->ShowGridLines);
}

TEST(SpreadsheetProperties, ThePermissionChecksCombineOptionsProtectionAndSnapshot) {
  struct TCase {
    const char* Name;
    void (*Arrange)(TCorvanite&);
    bool Content, Format, Structure;
  };
  const TCase cases[] = {
      {"defaults", [](TCorvanite&) {}, true, true, true},
      {"protected structure with insert allowed",
       [](TCorvanite& C) {
         C.Behavior().SetAllowInsert(true);
         C.Protection().SetProtectStructure(true);
       },
       true, true, false},
      {"no delete", [](TCorvanite& C) { C.Behavior().SetAllowDelete(false); }, true, true, true},
      {"no insert", [](TCorvanite& C) { C.Behavior().SetAllowInsert(false); }, true, true, false},
      {"protected sheet", [](TCorvanite& C) { C.Protect(); }, true, false, true},
      {"protected sheet, formatting allowed",
       [](TCorvanite& C) {
         C.Protect();
         C.Protection().SetAllowFormatCells(true);
       },
       true, true, true},
      {"read-only", [](TCorvanite& C) { C.SetReadOnly(true); }, false, false, false},
      {"snapshot", [](TCorvanite& C) { C.SetFileSnapshot(true); }, false, false, false},
  };
  for (const TCase& c : cases) {
    TCorvanite control;
    c.Arrange(control);
    EXPECT_EQ(control.CanModifyContent(), c.Content) << c.Name;
    EXPECT_EQ(control.CanModifyFormat(), c.Format) << c.Name;
    EXPECT_EQ(control.CanModifyStructure(), c.Structure) << c.Name;
  }
  TCorvanite control;
  control.SetFileSnapshot(true);
  EXPECT_TRUE(control.GridView()->ReadOnly());
  control.ProtectStructure();
  EXPECT_TRUE(control.Workbook()->StructureProtected);
}

// --- Layout -----------------------------------------------------------------

int SystemScrollBarHeight() {
  int h = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  if (h < 15) h = 17;
  return std::clamp(h, 22, 23);
}

TEST(SpreadsheetLayout, TheBottomBarSharesItsWidthBetweenStripSplitterAndScrollBar) {
  struct TCase {
    int32_t Width, Dpi, Splitter, Strip, Padding;
  };
  // 96 dpi: MulDiv(990, 60, 100) = 594; 150 px: the automatic 84 is held to the maximum's floor of 80.
  // 144 dpi: splitter MulDiv(10, 144, 96) = 15, padding MulDiv(3, 144, 96) = 5 (halves away from zero).
  for (const TCase& c : {TCase{1000, 96, 10, 594, 3}, TCase{150, 96, 10, 80, 3}, TCase{1000, 144, 15, 591, 5},
                         TCase{1000, 72, 10, 594, 3}}) {
    TCorvanite control;
    control.SetPixelsPerInchOverride(c.Dpi);
    control.show();
    control.resize(c.Width, 400);
    EXPECT_EQ(control.TabSplitter()->width(), c.Splitter) << c.Width << " at " << c.Dpi;
    EXPECT_EQ(control.SheetTabs()->width(), c.Strip) << c.Width << " at " << c.Dpi;
    EXPECT_EQ(control.TabSplitter()->x(), c.Strip);
    const int content = std::max(control.SheetTabs()->PreferredHeight(), SystemScrollBarHeight());
    EXPECT_EQ(control.BottomBar()->height(), content + 2 * c.Padding) << c.Width << " at " << c.Dpi;
    EXPECT_EQ(control.BottomBar()->geometry().bottom(), 399);
    TCorvaniteScrollBar* bar = control.GridView()->HorzScrollBar();
    EXPECT_EQ(bar->parentWidget(), control.BottomBar());
    EXPECT_EQ(bar->x(), c.Strip + c.Splitter);
    EXPECT_EQ(bar->geometry().right(), c.Width - 1);
    EXPECT_EQ(control.GridView()->geometry().bottom() + 1, control.BottomBar()->y());
    EXPECT_EQ(control.GridView()->y(), control.FormulaBar()->height());
  }
}

TEST(SpreadsheetLayout, ADraggedSplitterStoresAtLeast80AndKeepsItsWidth) {
  TControlFixture f;
  f.Control.resize(1000, 400);
  f.Control.show();
  TCorvaniteTabSplitter* splitter = f.Control.TabSplitter();
  ASSERT_EQ(splitter->x(), 594);
  const QPoint grip(5, splitter->height() / 2);
  QTest::mousePress(splitter, Qt::LeftButton, Qt::NoModifier, grip);
  // Dragged to 50 px: the splitter and the control both hold it at 80.
  QMouseEvent move(QEvent::MouseMove, QPointF(grip.x() - 544, grip.y()),
                   splitter->mapToGlobal(QPointF(grip.x() - 544, grip.y())), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(splitter, &move);
  QTest::mouseRelease(splitter, Qt::LeftButton, Qt::NoModifier, QPoint(grip.x() - 544 + 80, grip.y()));
  EXPECT_FALSE(f.Control.TabStripAuto());
  EXPECT_EQ(f.Control.TabStripWidth(), 80);
  EXPECT_EQ(f.Control.SheetTabs()->width(), 80);
  EXPECT_EQ(f.Control.GridView()->HorzScrollBar()->x(), 90);
  f.Control.resize(1400, 400);
  EXPECT_EQ(f.Control.SheetTabs()->width(), 80);
}

TEST(SpreadsheetLayout, WhatTheBottomBarHoldsFollowsTabsAndScrollBar) {
  TControlFixture f;
  TCorvaniteScrollBar* bar = f.Control.GridView()->HorzScrollBar();
  f.Control.SetShowSheetTabs(false);
  EXPECT_FALSE(f.Control.TabBar().Visible());
  EXPECT_TRUE(f.Control.TabSplitter()->isHidden());
  EXPECT_EQ(bar->parentWidget(), f.Control.BottomBar());
  EXPECT_EQ(bar->x(), 0);
  EXPECT_EQ(bar->width(), 600);
  f.Control.ViewOptions().SetHorzScrollBar(false);
  EXPECT_TRUE(f.Control.BottomBar()->isHidden());
  EXPECT_EQ(bar->parentWidget(), f.Control.GridView());
  EXPECT_TRUE(bar->isHidden());
  EXPECT_EQ(f.Control.GridView()->geometry().bottom(), 399);
  // Tabs alone fill the bar.
  f.Control.TabBar().SetVisible(true);
  EXPECT_TRUE(f.Control.ShowSheetTabs());
  EXPECT_FALSE(f.Control.BottomBar()->isHidden());
  EXPECT_EQ(f.Control.SheetTabs()->width(), 600);
  EXPECT_TRUE(f.Control.TabSplitter()->isHidden());
}

// A layout step that asks for another layout (as a child's resize would) finds one running and returns.
class TNestedLayoutProbe : public QObject {
 public:
  explicit TNestedLayoutProbe(TCorvanite& AControl) : FControl(AControl) {}
  int Depth = 0;
  int MaxDepth = 0;
  int Calls = 0;

 protected:
  bool eventFilter(QObject*, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Resize) {
      ++Calls;
      ++Depth;
      MaxDepth = std::max(MaxDepth, Depth);
      EXPECT_TRUE(FControl.LayoutRunning());
      FControl.LayoutChildren();
      --Depth;
    }
    return false;
  }

 private:
  TCorvanite& FControl;
};

TEST(SpreadsheetLayout, ALayoutAskedForDuringALayoutReturnsAtOnce) {
  TControlFixture f;
  f.Control.show();
  TNestedLayoutProbe probe(f.Control);
  f.Control.GridView()->installEventFilter(&probe);
  f.Control.resize(700, 500);
  f.Control.GridView()->removeEventFilter(&probe);
  EXPECT_EQ(probe.Calls, 1);
  EXPECT_EQ(probe.MaxDepth, 1);
  EXPECT_FALSE(f.Control.LayoutRunning());
}

// --- Fonts and scaling ------------------------------------------------------

TEST(SpreadsheetFonts, TheDefaultFontGoesIntoTheWorkbookClampedAndOnlyWhenItChanged) {
  struct TCase {
    int32_t Size;
    float Stored;
  };
  for (const TCase& c : {TCase{12, 12}, TCase{0, 1}, TCase{500, 409}}) {
    TCorvanite control;
    control.Workbook()->ClearModified();
    TCorvaniteHostFont font = control.HostDefaultFont();
    font.Size = c.Size;
    control.SetHostDefaultFont(font);
    const TCorvaniteStyleSheet& styles = control.Workbook()->StyleSheet();
    EXPECT_EQ(styles.Fonts().front().Size, c.Stored) << c.Size;
    EXPECT_EQ(styles.GetCellXf(0).Font.Size, c.Stored) << c.Size;
    EXPECT_TRUE(control.Modified()) << c.Size;
    EXPECT_DOUBLE_EQ(control.ActiveSheet()->Sizing().MaxDigitWidth(),
                     TRowColSizing::MeasureMaxDigitWidth(u"Calibri", c.Stored, 96));
  }
  TCorvanite control;
  control.Workbook()->ClearModified();
  control.SetHostDefaultFont(control.HostDefaultFont());
  EXPECT_FALSE(control.Modified());
  TCorvaniteHostFont red = control.HostDefaultFont();
  red.Color = 0x0000FF;
  control.SetHostDefaultFont(red);
  EXPECT_EQ(control.Workbook()->StyleSheet().Fonts().front().Color.ARGB, 0xFFFF0000u);
}

TEST(SpreadsheetFonts, UnderlineClearsADoubleUnderlineAndSettingItKeepsOne) {
  TCorvanite control;
  TCellFontInfo font = control.GetDefaultFont();
  font.Underline = usDouble;
  control.SetDefaultFont(font);
  EXPECT_TRUE(control.HostDefaultFont().Underline);
  TCorvaniteHostFont host = control.HostDefaultFont();
  host.Bold = true;  // underline still set: the double one stays
  control.SetHostDefaultFont(host);
  EXPECT_EQ(control.GetDefaultFont().Underline, usDouble);
  host.Underline = false;
  control.SetHostDefaultFont(host);
  EXPECT_EQ(control.GetDefaultFont().Underline, usNone);
}

TEST(SpreadsheetFonts, AWorkbookFontComesToTheHostWithoutMarkingTheWorkbook) {
  TCorvanite control;
  TWorkbook loaded;
  TCellFontInfo arial = TCellFontInfo::Default();
  arial.Name = u"Arial";
  arial.Size = 10;
  loaded.StyleSheet().Fonts().front() = arial;
  control.Workbook()->TakeContentFrom(loaded);
  control.Workbook()->ClearModified();
  control.AssignCellFontToHost(control.GetDefaultFont());
  EXPECT_EQ(control.HostDefaultFont().Name, u"Arial");
  EXPECT_EQ(control.HostDefaultFont().Size, 10);
  EXPECT_FALSE(control.Modified());
}

TEST(SpreadsheetFonts, LegacyStoredPropertiesAreReadIntoTheFonts) {
  TCorvanite control;
  EXPECT_TRUE(control.ReadLegacyProperty(u"UiFontSize", u"10.6"));
  EXPECT_TRUE(control.ReadLegacyProperty(u"DefaultFontName", u"Arial"));
  EXPECT_TRUE(control.ReadLegacyProperty(u"DefaultFontSize", u"500"));
  EXPECT_TRUE(control.ReadLegacyProperty(u"DefaultFontBold", u"True"));
  EXPECT_FALSE(control.ReadLegacyProperty(u"DefaultFontSize", u"big"));
  EXPECT_FALSE(control.ReadLegacyProperty(u"NoSuchProperty", u"1"));
  // Nothing reaches the workbook until the stored form has been read.
  EXPECT_EQ(control.GetDefaultFont().Name, u"Calibri");
  control.ApplyLoadedProperties();
  EXPECT_EQ(control.FormulaBarFont().pointSize(), 11);
  EXPECT_EQ(control.GetDefaultFont().Name, u"Arial");
  EXPECT_EQ(control.GetDefaultFont().Size, 409);
  EXPECT_TRUE(control.GetDefaultFont().Bold);
}

TEST(SpreadsheetFonts, AMoveTo144DpiScalesTheRequestedFormulaBarHeight) {
  TControlFixture f;
  f.Control.SetFormulaBarHeight(30);
  f.Control.SetPixelsPerInchOverride(144);
  EXPECT_EQ(f.Control.FormulaBarHeight(), 45);
  EXPECT_EQ(f.Control.FormulaBar()->TargetHeight(), 45);
  EXPECT_GE(f.Control.FormulaBar()->height(), 45);
  TControlFixture g;
  g.Control.SetPixelsPerInchOverride(144);
  EXPECT_EQ(g.Control.FormulaBarHeight(), 0);
}

// --- Rendering and interaction ----------------------------------------------

// Leftmost and rightmost columns of pixels darker than the threshold inside a rectangle.
bool InkSpan(const QImage& AImage, const QRect& ARect, int AThreshold, int& ALeft, int& ARight) {
  ALeft = INT32_MAX;
  ARight = -1;
  for (int y = ARect.top(); y <= ARect.bottom(); ++y)
    for (int x = ARect.left(); x <= ARect.right(); ++x)
      if (qGray(AImage.pixel(x, y)) < AThreshold) {
        ALeft = std::min(ALeft, x);
        ARight = std::max(ARight, x);
      }
  return ARight >= 0;
}

TEST(SpreadsheetRender, TheControlShowsBarHeadersTabsAndCellText) {
  TControlFixture f;
  f.Control.Workbook()->AddSheet(u"Costs");
  f.Control.GridView()->BindSheetChangeHandlers();
  f.Control.SetActiveSheetIndex(1);
  TCell hello = TCell::CreateEmpty();
  hello.Value = TCellValue::FromText(u"Hello");
  f.Sheet().SetCell(TCellAddress{1, 1}, hello);
  f.Control.SelectCell(1, 1);
  const QImage image = RenderWidget(f.Control);
  SaveSnapshot(image, "control");
  // The formula bar's name box holds the address, the editor the text.
  EXPECT_EQ(f.Control.FormulaBar()->AddressEdit()->GetPlainText(), u"A1");
  EXPECT_EQ(f.Control.FormulaBar()->GetPlainText(), u"Hello");
  // Headers: the header band's colour at the column header of A.
  TCorvaniteSheetTabs& tabs = *f.Control.SheetTabs();
  const QPoint grid = f.Control.GridView()->pos();
  const TGridRect a1 = f.Grid().GetCellRect(1, 1);
  const TGridRect b1 = f.Grid().GetCellRect(2, 1);
  const QRect header(grid.x() + RoundToInt(b1.Left) + 2, grid.y() + 2, RoundToInt(b1.Right - b1.Left) - 4, 4);
  EXPECT_TRUE(SameColor(image.pixel(header.center()), f.Control.Appearance().GetHeaderBackground(), 8));
  // A1's text lies inside its cell.
  const QRect cell(grid.x() + RoundToInt(a1.Left) + 1, grid.y() + RoundToInt(a1.Top) + 1,
                   RoundToInt(a1.Right - a1.Left) - 2, RoundToInt(a1.Bottom - a1.Top) - 2);
  int left = 0, right = 0;
  ASSERT_TRUE(InkSpan(image, cell, 110, left, right));
  EXPECT_LT(left, cell.left() + 8);
  // The active tab's caption: tabs start 2 px into the viewport, 6 px apart; the caption is centred in its tab.
  const int w0 = tabs.TabWidth(u"Sheet1", false, false);
  const int w1 = tabs.TabWidth(u"Costs", true, false);
  const int tabLeft = f.Control.BottomBar()->x() + tabs.x() + tabs.Viewport()->x() + 2 + w0 + 6;
  const int predictedCentre = tabLeft + w1 / 2;
  const QRect band(tabLeft + 2, f.Control.BottomBar()->y() + 6, w1 - 4, f.Control.BottomBar()->height() - 12);
  const uint32_t active = f.Control.Appearance().GetTabActive();
  const int threshold = qGray(vclcanvas::ToQColor(TSheetTab::ActiveCaptionColor(active)).rgb()) < 128 ? 110 : 256;
  ASSERT_LT(threshold, 256) << "a light active tab is expected in the default theme";
  ASSERT_TRUE(InkSpan(image, band, threshold, left, right));
  EXPECT_NEAR((left + right) / 2.0, predictedCentre, 3.0);
  const int captionWidth = QFontMetrics(tabs.font()).horizontalAdvance(QStringLiteral("Costs"));
  EXPECT_NEAR(right - left + 1, captionWidth, 3);
}

TEST(SpreadsheetInteraction, ClickTypeInTheBarEnterAndUndo) {
  TControlFixture f;
  f.Control.show();
  f.Control.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.Control));
  const TGridRect b2 = f.Grid().GetCellRect(2, 2);
  QTest::mouseClick(f.Control.GridView(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(RoundToInt((b2.Left + b2.Right) / 2), RoundToInt((b2.Top + b2.Bottom) / 2)));
  ASSERT_EQ(f.Control.ActiveCol(), 2);
  ASSERT_EQ(f.Control.ActiveRow(), 2);
  EXPECT_EQ(f.Control.FormulaBar()->AddressEdit()->GetPlainText(), u"B2");
  TCorvaniteInplaceRichEdit* bar = f.Control.FormulaBar()->FormulaEdit();
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, bar->height() / 2));
  ASSERT_TRUE(bar->hasFocus());
  int editTextEvents = 0;
  f.Control.OnEditTextChanged = [&](TObject*) { ++editTextEvents; };
  QTest::keyClicks(bar, "12");
  // The cell previews what the bar holds; the bar's own typing is no cell-editor text change.
  EXPECT_TRUE(f.Control.GridView()->FormulaBarPreview());
  EXPECT_EQ(f.Control.GridView()->GetEditPlainText(), u"12");
  EXPECT_EQ(editTextEvents, 0);
  QTest::keyClick(bar, Qt::Key_Return);
  EXPECT_FALSE(f.Control.GridView()->FormulaBarPreview());
  EXPECT_EQ(f.Sheet().GetCellAt(2, 2).Value.Kind, cvkNumber);
  EXPECT_EQ(f.Sheet().GetCellAt(2, 2).Value.Number, 12);
  EXPECT_EQ(bar->GetPlainText(), u"12");
  EXPECT_TRUE(f.Control.GridView()->hasFocus());
  QTest::keyClick(f.Control.GridView(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.Sheet().GetCellAt(2, 2).Value.Kind, cvkEmpty);
  EXPECT_EQ(bar->GetPlainText(), u"");
}

}  // namespace
}  // namespace corvanite::test
