// Spreadsheet control: the change flow both controls share (recalculation,
// charts, repaint, the host's chance to rewrite the value, the undo history,
// the update lock, the children's events) forwards to
// TCorvaniteSpreadsheetFlow; what this control does alone follows here.

#include <string>
#include <utility>

#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Chart.Data.h"
#include "Corvanite.FormulaBar.h"
#include "Corvanite.GridView.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.Qt.SpreadsheetFlow.h"
#include "Corvanite.SheetTabs.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.Workbook.h"

namespace corvanite {

namespace {

using TVclFlow = TCorvaniteSpreadsheetFlow<TCorvanite>;

}  // namespace

void TCorvanite::ShellSignal(const TCorvaniteShellEvent& AEvent) {
  // Enter in the bar hands the keyboard back to the grid.
  if (AEvent.Kind == TCorvaniteShellEvent::seFormulaEdited && FFormulaBar->HasFormulaEditFocus())
    FGridView->setFocus(Qt::OtherFocusReason);
}

void TCorvanite::GridCellChanged() { TVclFlow::GridCellChanged(*this); }
void TCorvanite::RefreshLiveCharts() { RefreshSheetCharts(FWorkbook.get()); }
void TCorvanite::Recalculate() { TVclFlow::Recalculate(*this); }
void TCorvanite::BeginUpdate() { TVclFlow::BeginUpdate(*this); }
void TCorvanite::EndUpdate() { TVclFlow::EndUpdate(*this); }
void TCorvanite::WorkbookModified() { TVclFlow::WorkbookModified(*this); }
void TCorvanite::HistoryChanged() { TVclFlow::HistoryChanged(*this); }
void TCorvanite::RtdTimerTick() { TVclFlow::RtdTimerTick(*this); }
void TCorvanite::GridSelectionChanged() { TVclFlow::GridSelectionChanged(*this); }
void TCorvanite::GridLayoutChanged() { TVclFlow::GridLayoutChanged(*this); }
void TCorvanite::GridViewportChanged() { TVclFlow::GridViewportChanged(*this); }
void TCorvanite::GridEditTextChanged() { TVclFlow::GridEditTextChanged(*this); }
void TCorvanite::FormulaBarCancelled() { TVclFlow::FormulaBarCancelled(*this); }
void TCorvanite::FormulaEdited() { TVclFlow::FormulaEdited(*this); }
void TCorvanite::SheetTabChanged() { TVclFlow::SheetTabChanged(*this); }
void TCorvanite::SheetTabClick(int32_t ASheetIndex) { TVclFlow::SheetTabClick(*this, ASheetIndex); }
void TCorvanite::GridHyperlinkClick(const std::u16string& ATarget, bool& AHandled) {
  TVclFlow::GridHyperlinkClick(*this, ATarget, AHandled);
}

void TCorvanite::FormulaBarTextChanged() {
  if (FDestroying || FSyncingEdit || FGridView == nullptr) return;
  const TScopedValue<bool> guard(FSyncingEdit, true);
  // The cell shows what is typed in the bar.
  FGridView->SyncFormulaBarPreview(FFormulaBar->GetPlainText(), FFormulaBar->GetRuns(), FFormulaBar->HasRichFormatting());
}

void TCorvanite::NewSheetClick() {
  if (FDestroying) return;
  if (OnNewSheet) {
    OnNewSheet(this);
    return;
  }
  if (CanModifyStructure()) AddSheet(u"");
}

void TCorvanite::SetOnBeforeEdit(TCorvaniteBeforeEditEvent AValue) {
  FOnBeforeEdit = std::move(AValue);
  if (FGridView != nullptr) {
    FGridView->OnBeforeEdit = [this](TObject*, int32_t ACol, int32_t ARow, bool& AAllowed) {
      if (FOnBeforeEdit) FOnBeforeEdit(this, ACol, ARow, AAllowed);
    };
    if (!FFormulaBar->EditStarted()) FFormulaBar->UpdateFromSelection();
  }
}

void TCorvanite::SetOnGetHeaderText(TGridGetHeaderTextEvent AValue) {
  FOnGetHeaderText = std::move(AValue);
  if (FGridView != nullptr) FGridView->InvalidateAll();
}

}  // namespace corvanite
