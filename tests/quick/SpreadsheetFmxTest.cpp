// The Qt Quick spreadsheet control: its properties and option objects kept in
// step, the permissions, the default font, the layout of its children, the
// input tip, and the control as a QML type in a scene.
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Corvanite.DataValidation.h"
#include "Corvanite.Fmx.Kit.h"
#include "Corvanite.FormulaBar.Fmx.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.GridView.Fmx.h"
#include "Corvanite.Quick.Register.h"
#include "Corvanite.ScrollBar.Fmx.h"
#include "Corvanite.SheetTabs.Fmx.h"
#include "Corvanite.Spreadsheet.Fmx.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UiTheme.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "QuickTestSupport.h"
#include "TestSupport.h"

namespace corvanite {
namespace {

struct FmxSpreadsheet : ::testing::Test {
  TFmxCorvanite Control;
  void SetUp() override { Control.setSize(QSizeF(800, 500)); }
  TWorksheet& Sheet() { return *Control.ActiveSheet(); }
};

// --- Properties and options -------------------------------------------------------

TEST_F(FmxSpreadsheet, ReadOnlyAndTheBehaviourOptionFollowEachOther) {
  Control.SetReadOnly(true);
  EXPECT_FALSE(Control.Behavior().AllowEdit());
  EXPECT_TRUE(Control.GridView()->ReadOnly());
  EXPECT_FALSE(Control.CanModifyContent());
  Control.Behavior().SetAllowEdit(true);
  EXPECT_FALSE(Control.ReadOnly());
  EXPECT_FALSE(HasCorvaniteOption(Control.Options(), soReadOnly));
  EXPECT_FALSE(Control.GridView()->ReadOnly());
}

TEST_F(FmxSpreadsheet, AnEmptyOptionSetHidesBarTabsAndHeadersAndStaysEditable) {
  Control.SetOptions(0);
  EXPECT_FALSE(Control.FormulaBar()->isVisible());
  EXPECT_FALSE(Control.SheetTabs()->isVisible());
  EXPECT_FALSE(Control.TabBar().Visible());
  EXPECT_FALSE(Control.ViewOptions().Headers());
  EXPECT_FALSE(Sheet().ShowHeaders);
  EXPECT_TRUE(Control.Behavior().AllowEdit());
  EXPECT_TRUE(Control.CanModifyContent());
  // The tab bar's own switch brings the tabs back into the set.
  Control.TabBar().SetVisible(true);
  EXPECT_TRUE(Control.ShowSheetTabs());
  EXPECT_TRUE(HasCorvaniteOption(Control.Options(), soShowSheetTabs));
}

TEST_F(FmxSpreadsheet, TheDefaultFamilyInAnotherCaseChangesNothingAndAnotherSizeWritesTheWorkbook) {
  Control.Workbook()->ClearModified();
  TFmxCorvaniteHostFont same(u"CALIBRI", 11);
  Control.SetDefaultFontFrom(same);
  EXPECT_FALSE(Control.Modified());
  EXPECT_EQ(Control.GetDefaultFont().Name, u"Calibri");
  Control.DefaultFont().SetSize(500);
  EXPECT_TRUE(Control.Modified());
  EXPECT_FLOAT_EQ(Control.GetDefaultFont().Size, 409);
  EXPECT_FLOAT_EQ(Control.Workbook()->StyleSheet().GetCellXf(0).Font.Size, 409);
}

TEST_F(FmxSpreadsheet, PermissionsFollowProtectionAndTheSnapshotState) {
  EXPECT_TRUE(Control.CanModifyStructure());
  Control.Protection().SetProtectStructure(true);
  EXPECT_TRUE(Control.Workbook()->StructureProtected);
  EXPECT_FALSE(Control.CanModifyStructure());
  Control.Protection().SetProtectStructure(false);
  Sheet().Protected = true;
  EXPECT_FALSE(Control.CanModifyFormat());
  Control.Protection().SetAllowFormatCells(true);
  EXPECT_TRUE(Control.CanModifyFormat());
}

TEST_F(FmxSpreadsheet, ChildEventsReachTheHostWithTheControlAsSenderAndAsQtSignals) {
  std::vector<const TObject*> senders;
  Control.OnColResized = [&](TObject* ASender, int32_t, int32_t ACol, double, double ANew) {
    senders.push_back(ASender);
    EXPECT_EQ(ACol, 3);
    EXPECT_DOUBLE_EQ(ANew, 12);
  };
  Control.OnSelectionChanged = [&](TObject* ASender) { senders.push_back(ASender); };
  Control.OnLayoutChanged = [&](TObject* ASender) { senders.push_back(ASender); };
  QSignalSpy selection(&Control, &TFmxCorvanite::selectionChanged);
  QSignalSpy sheets(&Control, &TFmxCorvanite::sheetChanged);
  QSignalSpy modified(&Control, &TFmxCorvanite::modified);
  TGridController& controller = *Control.Controller();
  controller.OnColResized(&controller, 0, 3, 8.43, 12);
  Control.SelectCell(2, 2);
  Control.Workbook()->ClearModified();
  Control.GridView()->OnLayoutChanged(Control.GridView());
  EXPECT_TRUE(Control.Modified());  // a layout change marks the workbook first
  ASSERT_EQ(senders.size(), 3u);
  for (const TObject* sender : senders) EXPECT_EQ(sender, static_cast<const TObject*>(&Control));
  EXPECT_EQ(selection.count(), 1);
  EXPECT_GE(modified.count(), 1);
  Control.AddSheet(u"");
  EXPECT_GE(sheets.count(), 1);
  EXPECT_EQ(Control.property("activeSheetIndex").toInt(), 1);
  EXPECT_EQ(Control.property("sheetCount").toInt(), 2);
}

// --- Layout --------------------------------------------------------------------------

TEST_F(FmxSpreadsheet, TheTabStripTakesItsShareOfTheBarUntilTheSplitterFixesIt) {
  Control.setWidth(500);
  ASSERT_FLOAT_EQ(Control.BottomBar()->width(), 500);
  EXPECT_FLOAT_EQ(Control.SheetTabs()->width(), 294);  // 0.6 x (500 - 10)
  EXPECT_FLOAT_EQ(Control.TabSplitter()->x(), 294);
  EXPECT_FLOAT_EQ(Control.GridView()->HorzScrollBar()->x(), 304);
  Control.setWidth(800);
  EXPECT_FLOAT_EQ(Control.SheetTabs()->width(), 474);  // it follows the bar
  // A drag to 50: the strip keeps at least 80 and from then on its own width.
  Control.SheetTabs()->setWidth(50);
  Control.TabStripMoved();
  EXPECT_FALSE(Control.TabStripAuto());
  Control.LayoutChildren();
  EXPECT_FLOAT_EQ(Control.SheetTabs()->width(), 80);
  Control.SheetTabs()->setWidth(300);
  Control.TabStripMoved();
  Control.setWidth(900);
  EXPECT_FLOAT_EQ(Control.SheetTabs()->width(), 300);
  // Never more than the bar's width less 90.
  Control.setWidth(350);
  EXPECT_FLOAT_EQ(Control.SheetTabs()->width(), 260);
}

TEST_F(FmxSpreadsheet, ATabFontOf20MakesTheBar28HighWithTheScrollBarCentred) {
  Control.SheetTabFont().SetSize(20);
  EXPECT_FLOAT_EQ(Control.BottomBar()->height(), 28);
  EXPECT_FLOAT_EQ(Control.BottomBar()->y(), 500 - 28);
  const QMarginsF margins = FmxMarginsOf(Control.GridView()->HorzScrollBar());
  EXPECT_DOUBLE_EQ(margins.top(), 6.5);
  EXPECT_DOUBLE_EQ(margins.bottom(), 6.5);
  EXPECT_DOUBLE_EQ(Control.GridView()->HorzScrollBar()->y(), 6.5);
  EXPECT_DOUBLE_EQ(Control.GridView()->HorzScrollBar()->height(), 15);
}

TEST_F(FmxSpreadsheet, TheBottomBarGoesWithoutTabsAndScrollBarAndTabsFillItWithoutTheScrollBar) {
  Control.ViewOptions().SetHorzScrollBar(false);
  EXPECT_FLOAT_EQ(Control.SheetTabs()->width(), 800);
  EXPECT_FLOAT_EQ(Control.TabSplitter()->width(), 0);
  EXPECT_FALSE(Control.TabSplitter()->isVisible());
  Control.SetShowSheetTabs(false);
  EXPECT_FALSE(Control.BottomBar()->isVisible());
  EXPECT_FLOAT_EQ(Control.BottomBar()->height(), 0);
  EXPECT_FALSE(Control.GridView()->HorzScrollBar()->isVisible());
  EXPECT_EQ(Control.GridView()->HorzScrollBar()->parentItem(), Control.GridView());
  EXPECT_FLOAT_EQ(Control.GridView()->height(), 500 - Control.FormulaBar()->height());
}

TEST_F(FmxSpreadsheet, ARightToLeftSheetPutsTabsAndSplitterAtTheRightEdge) {
  Control.SetSheetRightToLeft(true);
  const QQuickItem* tabs = Control.SheetTabs();
  EXPECT_EQ(FmxAlignOf(tabs), TFmxAlign::Right);
  EXPECT_FLOAT_EQ(tabs->x() + tabs->width(), 800);
  EXPECT_FLOAT_EQ(Control.TabSplitter()->x() + 10, tabs->x());
}

// --- Input tip --------------------------------------------------------------------------

struct FmxSpreadsheetTip : FmxSpreadsheet {
  void Prompt(int32_t ACol, int32_t ARow, const std::u16string& ATitle, const std::u16string& APrompt) {
    TDataValidationRule rule;
    rule.Ranges.push_back(TCellRange::Create(ACol, ARow, ACol, ARow));
    rule.ShowInputMessage = true;
    rule.PromptTitle = ATitle;
    rule.Prompt = APrompt;
    Sheet().Validations().AddRule(rule);
  }
  QRectF TipRect() const {
    const QQuickItem* tip = Control.TipPanel();
    return {tip->x(), tip->y(), tip->width(), tip->height()};
  }
};

TEST_F(FmxSpreadsheetTip, TitleAndPromptShowOnTwoLinesBelowTheCell) {
  Prompt(2, 2, u"Amount", u"Enter a whole number");
  Prompt(3, 3, u"", u"Only the prompt");
  Control.SelectCell(2, 2);
  ASSERT_TRUE(Control.TipPanel()->isVisible());
  EXPECT_EQ(Control.TipLabel()->Text(), QStringLiteral("Amount\r\nEnter a whole number"));
  const TGridRect cell = Control.Controller()->GetMergedCellRect(2, 2);
  const QRectF grid = Control.GridView()->GridClientRect();
  EXPECT_DOUBLE_EQ(TipRect().x(), cell.Left + grid.left());
  EXPECT_DOUBLE_EQ(TipRect().y(), cell.Bottom + grid.top() + 2);
  const float oneLine = TipRect().height();
  Control.SelectCell(3, 3);
  EXPECT_EQ(Control.TipLabel()->Text(), QStringLiteral("Only the prompt"));
  EXPECT_LT(TipRect().height(), oneLine);
  Control.SelectCell(4, 4);
  EXPECT_FALSE(Control.TipPanel()->isVisible());
}

TEST_F(FmxSpreadsheetTip, NearTheBottomRightCornerTheTipGoesAboveTheCellInsideTheView) {
  const TVisibleRange visible = Control.GetScrollableVisibleRange();
  const int32_t col = visible.EndCol - 1, row = visible.EndRow - 1;
  Prompt(col, row, u"Title", u"A prompt long enough to need most of the tip's width, and more words");
  Control.SelectCell(col, row);
  ASSERT_TRUE(Control.TipPanel()->isVisible());
  const QRectF tip = TipRect();
  const TGridRect cell = Control.Controller()->GetMergedCellRect(col, row);
  const QRectF grid = Control.GridView()->GridClientRect();
  EXPECT_LE(tip.right(), Control.GridView()->width() - 4 + 0.01);
  EXPECT_DOUBLE_EQ(tip.bottom(), cell.Top + grid.top() - 2);
  // Scrolled out of view through the grid's bar it hides; scrolled back it shows again.
  test::PutCell(Sheet(), 1, 500, TCellValue::FromText(u"far down"));
  Control.GridView()->UpdateScrollbars();
  TFmxCorvaniteScrollBar* bar = Control.GridView()->VertScrollBar();
  bar->SetValue(static_cast<float>(row + 40));
  ASSERT_GT(Control.GetScrollableVisibleRange().StartRow, row);
  EXPECT_FALSE(Control.TipPanel()->isVisible());
  bar->SetValue(1);
  EXPECT_TRUE(Control.TipPanel()->isVisible());
}

// --- QML -------------------------------------------------------------------------------

TEST(FmxSpreadsheetQml, ASceneWithASpreadsheetFillingTheWindowShowsBarHeadersAndTabs) {
  RegisterCorvaniteQuickTypes();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("scene.qml"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("import Corvanite 1.0\n"
               "Spreadsheet {\n"
               "  property bool wasLoaded: false\n"
               "  zoom: 120\n"
               "  showGridLines: false\n"
               "  onLoaded: wasLoaded = true\n"
               "}\n");
  }
  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.setSource(QUrl::fromLocalFile(path));
  ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
  auto* control = qobject_cast<TFmxCorvanite*>(view.rootObject());
  ASSERT_NE(control, nullptr);
  view.resize(640, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_EQ(control->Zoom(), 120);
  EXPECT_FALSE(control->ShowGridLines());
  EXPECT_TRUE(control->property("wasLoaded").toBool());  // componentComplete raised loaded()
  EXPECT_FALSE(control->IsLoading());
  EXPECT_DOUBLE_EQ(control->width(), 640);
  const QImage image = view.grabWindow();
  test::SaveSnapshot(image, "spreadsheet-scene");
  ASSERT_EQ(image.width(), 640);
  // The formula bar on top, the column headers below it (column D's, not the active A's), the tab bar at the bottom.
  const qreal barHeight = control->FormulaBar()->height();
  ASSERT_GT(barHeight, 10);
  const QRectF grid = control->GridView()->GridClientRect();
  const int headerY = static_cast<int>(barHeight + grid.top() / 2);
  const QColor header = image.pixelColor(static_cast<int>(grid.left() + 250), headerY);
  EXPECT_EQ(header.rgb() & 0xFFFFFF, ColorRefToARGB(control->Appearance().GetHeaderBackground(), 0) & 0xFFFFFF);
  const int tabsY = static_cast<int>(control->BottomBar()->y() + control->BottomBar()->height() / 2);
  EXPECT_GT(control->BottomBar()->y(), 350);
  const QRect tabInk = test::InkBox(image.copy(0, tabsY - 5, static_cast<int>(control->SheetTabs()->width()), 10));
  EXPECT_FALSE(tabInk.isEmpty());
}

}  // namespace
}  // namespace corvanite
