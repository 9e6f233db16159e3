// Both controls' change flow: a commit recalculates and reports its cell, a
// host may rewrite the value outside the history, the update lock holds
// dependents and notifications until the outermost end, many pasted cells
// recompute their dependents, undo recalculates, live values tick under
// automatic calculation only, and the children's events reach the host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "Corvanite.AuthoringSheet.h"
#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.ExternalData.h"
#include "Corvanite.FormulaBar.Fmx.h"
#include "Corvanite.FormulaBar.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.HostOptions.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.InplaceRichEdit.Fmx.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetTabs.Fmx.h"
#include "Corvanite.SheetTabs.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "TestSupport.h"

namespace corvanite {
namespace {

template <class THarness>
class SpreadsheetChangeFlow : public test::ControlTest<THarness> {
 protected:
  TWorksheet& Sheet() { return *this->Control().ActiveSheet(); }
  TAuthoringSheet Authoring() { return UseSheet(*this->Control().Workbook(), this->Control().ActiveSheetIndex()); }
  double Shown(const char16_t* AA1) { return Authoring().Cell(AA1).GetAsNumber(); }
  void PutFormula(const char16_t* AA1, const char16_t* AFormula) {
    test::PutCell(Sheet(), TCellAddress::FromA1(AA1).Col, TCellAddress::FromA1(AA1).Row,
                  TCellValue::FromFormula(AFormula));
  }
  // Types the text into the cell and presses Enter, as a user does (the control must be shown).
  void TypeIntoCell(const char16_t* AA1, const char* AText) {
    const TCellAddress a = TCellAddress::FromA1(AA1);
    this->Control().SelectCell(a.Col, a.Row);
    this->Harness.Type(QString::fromUtf8(AText));
    this->Harness.Key(Qt::Key_Return);
  }
};
TYPED_TEST_SUITE(SpreadsheetChangeFlow, test::TBothControls, test::TControlNames);

TYPED_TEST(SpreadsheetChangeFlow, ACommitRecalculatesAndReportsTheEditedCellOrElseTheActiveOne) {
  auto& control = this->Control();
  this->Harness.Show();
  this->PutFormula(u"B1", u"=A1*3");
  control.Recalculate();
  std::vector<std::u16string> changed;
  control.OnCellChanged = [&](TObject* ASender, int32_t ASheet, const TCellAddress& AAddress, const TCellValue&,
                              TCellValue&) {
    EXPECT_EQ(ASender, &control);
    EXPECT_EQ(ASheet, 0);
    changed.push_back(AAddress.ToA1());
  };
  this->TypeIntoCell(u"A1", "2");
  EXPECT_EQ(this->Shown(u"B1"), 6);
  // The cell the commit changed, not the formula the recalculation wrote last.
  EXPECT_EQ(changed, (std::vector<std::u16string>{u"A1"}));
  // An action that changed no cell (a Delete on an empty cell) names the active cell, not the old record.
  control.SelectCell(3, 5);
  control.GridView()->OnCellChanged(control.GridView());
  EXPECT_EQ(changed, (std::vector<std::u16string>{u"A1", u"C5"}));
  EXPECT_TRUE(control.Modified());
}

TYPED_TEST(SpreadsheetChangeFlow, AHandlerThatRewritesTheValueWritesThatCellOutsideTheHistory) {
  auto& control = this->Control();
  this->Harness.Show();
  this->PutFormula(u"B1", u"=A1*3");
  control.Recalculate();
  int writes = 0;
  control.OnCellChanged = [&](TObject*, int32_t, const TCellAddress& AAddress, const TCellValue& AOld,
                              TCellValue& ANew) {
    ++writes;
    EXPECT_EQ(AOld.Kind, cvkEmpty);
    if (AAddress.ToA1() == u"A1" && ANew.Number == 2) ANew = TCellValue::FromNumber(7);
  };
  this->TypeIntoCell(u"A1", "2");
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(this->Sheet().GetCellAt(1, 1).Value.Number, 7);
  EXPECT_EQ(this->Shown(u"B1"), 21);
  EXPECT_EQ(control.FormulaBar()->GetPlainText(), u"");  // the selection moved on to A2
  // One undo step, the commit; undoing it empties A1 again.
  ASSERT_TRUE(control.CanUndo());
  control.Workbook()->UndoManager().Undo();
  EXPECT_FALSE(control.CanUndo());
  EXPECT_EQ(this->Sheet().GetCellAt(1, 1).Value.Kind, cvkEmpty);
  EXPECT_EQ(this->Shown(u"B1"), 0);
}

TYPED_TEST(SpreadsheetChangeFlow, AWrappedResultThatGrowsGrowsItsRow) {
  auto& control = this->Control();
  this->Harness.Show();
  TCell wrapped = TCell::CreateEmpty();
  wrapped.Value = TCellValue::FromFormula(u"=REPT(\"word \",A1)");
  wrapped.FormatOverride = TCellFormat::Default();
  wrapped.FormatOverride.Alignment.WrapText = true;
  wrapped.HasFormatOverride = true;
  this->Sheet().SetCell(TCellAddress::FromA1(u"B3"), wrapped);
  this->PutFormula(u"C3", u"=A1*1000000");
  control.Recalculate();
  const double before = this->Sheet().Sizing().GetRowHeightPt(3);
  this->TypeIntoCell(u"A1", "30");
  // Thirty words do not fit one line of column B: the row grew; the number beside it does not wrap.
  EXPECT_GT(this->Sheet().Sizing().GetRowHeightPt(3), before * 3);
  EXPECT_EQ(this->Shown(u"C3"), 30000000);
}

TYPED_TEST(SpreadsheetChangeFlow, AnUpdateLockHoldsDependentsAndNotificationsUntilTheOutermostEnd) {
  auto& control = this->Control();
  this->Harness.Show();
  this->Authoring().Cell(u"C1").SetFormula(u"A1+B1");
  this->Authoring().Cell(u"D1").SetFormula(u"E1*3");
  control.Recalculate();
  control.Workbook()->ClearModified();
  int modified = 0;
  int reported = 0;
  control.OnModified = [&](TObject*) { ++modified; };
  control.OnCellChanged = [&](TObject*, int32_t, const TCellAddress&, const TCellValue&, TCellValue&) { ++reported; };
  control.BeginUpdate();
  control.BeginUpdate();
  EXPECT_TRUE(control.IsUpdating());
  for (const char16_t* a1 : {u"A1", u"B1"}) {
    this->Authoring().Cell(a1).SetAsNumber(10);
    control.GridCellChanged();
  }
  EXPECT_EQ(reported, 2);
  EXPECT_EQ(this->Shown(u"C1"), 0);  // not yet
  // A typed entry is a step of the history, which recalculates also under the lock.
  this->TypeIntoCell(u"E1", "5");
  EXPECT_EQ(reported, 3);
  EXPECT_EQ(this->Shown(u"D1"), 15);
  control.EndUpdate();
  EXPECT_EQ(modified, 0) << "the outer lock still holds";
  control.EndUpdate();
  EXPECT_EQ(this->Shown(u"C1"), 20);
  EXPECT_EQ(modified, 1);
  EXPECT_FALSE(control.IsUpdating());
  control.EndUpdate();  // unmatched: nothing
  EXPECT_EQ(modified, 1);
  EXPECT_FALSE(control.IsUpdating());
}

TYPED_TEST(SpreadsheetChangeFlow, WithoutAutomaticCalculationDependentsWaitForRecalculate) {
  auto& control = this->Control();
  this->Harness.Show();
  this->PutFormula(u"B1", u"=A1*3");
  control.Recalculate();
  control.Behavior().SetAutoCalculate(false);
  this->TypeIntoCell(u"A1", "4");
  EXPECT_EQ(this->Shown(u"B1"), 0);
  control.Recalculate();
  EXPECT_EQ(this->Shown(u"B1"), 12);
}

TYPED_TEST(SpreadsheetChangeFlow, APasteOfManyCellsRecalculatesTheirDependentsAlsoWithoutHistory) {
  using TClipboard = typename TypeParam::TClipboard;
  auto& control = this->Control();
  const std::shared_ptr<IClipboardBackend> saved = ClipboardBackend();
  SetClipboardBackend(std::make_shared<TMemoryClipboard>());
  TClipboard::ClearInternal();
  control.Behavior().SetHistoryEnabled(false);
  this->PutFormula(u"A3", u"=A1+A2");
  this->PutFormula(u"B1", u"=A1*10");
  control.Recalculate();
  // Another program's copy: two lines of text.
  ASSERT_TRUE(ClipboardBackend()->Open());
  ClipboardBackend()->Clear();
  (void)ClipboardBackend()->SetText(u"1\r\n2\r\n");
  ClipboardBackend()->Close();
  control.SelectCell(1, 1);
  TClipboard::PasteToSelection(control.Workbook(), &this->Sheet(), control.Selection(), pmAll);
  // The view reports a paste once, as after any action that changed cells.
  control.GridView()->OnCellChanged(control.GridView());
  EXPECT_EQ(this->Sheet().GetCellAt(1, 2).Value.Number, 2);
  EXPECT_EQ(this->Shown(u"A3"), 3);
  EXPECT_EQ(this->Shown(u"B1"), 10);
  EXPECT_FALSE(control.CanUndo());
  SetClipboardBackend(saved);
}

TYPED_TEST(SpreadsheetChangeFlow, UndoRecalculatesAndRaisesTheHistoryEvent) {
  auto& control = this->Control();
  this->Harness.Show();
  this->PutFormula(u"B1", u"=A1*3");
  control.Recalculate();
  int history = 0;
  control.OnHistoryChanged = [&](TObject*) { ++history; };
  this->TypeIntoCell(u"A1", "2");
  EXPECT_EQ(history, 1);
  control.Workbook()->UndoManager().Undo();
  EXPECT_EQ(history, 2);
  EXPECT_EQ(this->Shown(u"B1"), 0);
  control.Workbook()->UndoManager().Redo();
  EXPECT_EQ(this->Shown(u"B1"), 6);
}

// A provider that answers 1, 2, 3, ... and counts what it was asked.
struct TRisingRtdFeed final : ICorvaniteRtdProvider {
  int Gets = 0;
  std::vector<std::vector<std::u16string>> Subscribed;
  bool GetValue(const std::u16string&, const std::u16string&, const std::vector<std::u16string>&,
                TCellValue& AValue) override {
    AValue = TCellValue::FromNumber(++Gets);
    return true;
  }
  void Subscribe(const std::u16string&, const std::u16string&, const std::vector<std::u16string>& ATopics) override {
    Subscribed.push_back(ATopics);
  }
};

TYPED_TEST(SpreadsheetChangeFlow, ATickRefreshesLiveValuesAndTheirDependentsUnderAutomaticCalculationOnly) {
  auto& control = this->Control();
  EXPECT_TRUE(control.RtdTimer()->isActive());
  EXPECT_EQ(control.RtdTimer()->interval(), 1000);
  auto rtd = std::make_shared<TRisingRtdFeed>();
  control.SetRtdProvider(rtd);
  EXPECT_EQ(control.Workbook()->RtdProvider, rtd);  // the property is the workbook's field
  this->Authoring().Cell(u"A1").SetFormula(u"RTD(\"feed\",\"\",\"price\")");
  this->Authoring().Cell(u"B1").SetFormula(u"A1*10");
  control.Recalculate();
  ASSERT_EQ(this->Shown(u"A1"), 1);
  EXPECT_EQ(rtd->Subscribed, (std::vector<std::vector<std::u16string>>{{u"price"}}));
  control.RtdTimerTick();
  EXPECT_EQ(this->Shown(u"A1"), 2);
  EXPECT_EQ(this->Shown(u"B1"), 20);
  // A host's push for the topic goes the same way; another topic changes nothing.
  control.NotifyRtdUpdate(u"feed", u"", {u"volume"});
  EXPECT_EQ(this->Shown(u"A1"), 2);
  control.NotifyRtdUpdate(u"feed", u"", {u"price"});
  EXPECT_EQ(this->Shown(u"A1"), 3);
  EXPECT_EQ(this->Shown(u"B1"), 30);
  // With automatic calculation off the timer leaves the values alone.
  control.Behavior().SetAutoCalculate(false);
  const int asked = rtd->Gets;
  control.RtdTimerTick();
  EXPECT_EQ(rtd->Gets, asked);
  EXPECT_EQ(this->Shown(u"A1"), 3);
  control.Behavior().SetAutoCalculate(true);
  control.RtdTimerTick();
  EXPECT_EQ(this->Shown(u"A1"), 4);
}

TYPED_TEST(SpreadsheetChangeFlow, ASelectionInsideAPivotTableNamesIt) {
  auto& control = this->Control();
  auto pivot = std::make_unique<TPivotTable>(u"Sales by region", 0, TCellAddress{3, 3});
  pivot->LastBody = TCellRange::Create(3, 3, 5, 8);
  this->Sheet().PivotTables().Add(std::move(pivot));
  std::vector<std::u16string> named;
  int selections = 0;
  control.OnSelectionChanged = [&](TObject*) { ++selections; };
  control.OnPivotCellSelect = [&](TObject*, int32_t ASheet, const std::u16string& AName, int32_t ACol, int32_t ARow) {
    EXPECT_EQ(ASheet, 0);
    named.push_back(AName + u"@" + TCellAddress{ACol, ARow}.ToA1());
  };
  for (const TCellAddress a : {TCellAddress{4, 5}, TCellAddress{1, 1}}) {
    control.Controller()->SelectMergedCell(a.Col, a.Row);
    control.GridView()->OnSelectionChanged(control.GridView());
  }
  EXPECT_EQ(selections, 2);
  EXPECT_EQ(named, (std::vector<std::u16string>{u"Sales by region@D5"}));
  EXPECT_EQ(control.FormulaBar()->AddressEdit()->GetPlainText(), u"A1");
}

TYPED_TEST(SpreadsheetChangeFlow, ThePlusOfTheTabStripAddsASheetUnlessTheHostTakesIt) {
  auto& control = this->Control();
  control.SheetTabs()->OnNewSheet(control.SheetTabs());
  ASSERT_EQ(control.SheetCount(), 2);
  EXPECT_EQ(control.ActiveSheet()->Name, u"Sheet2");
  EXPECT_EQ(control.ActiveSheetIndex(), 1);
  int asked = 0;
  control.OnNewSheet = [&](TObject*) { ++asked; };
  control.SheetTabs()->OnNewSheet(control.SheetTabs());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(control.SheetCount(), 2);
  control.OnNewSheet = nullptr;
  control.Behavior().SetAllowInsert(false);
  control.SheetTabs()->OnNewSheet(control.SheetTabs());
  EXPECT_EQ(control.SheetCount(), 2);
}

}  // namespace
}  // namespace corvanite
