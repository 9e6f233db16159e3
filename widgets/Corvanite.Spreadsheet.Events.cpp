// Spreadsheet control: what happens after a cell changed (recalculation,
// charts, repaint, the host's chance to rewrite the value), the mirroring of
// the cell editor and the formula bar, the undo history, the update lock and
// the events the children raise.
#include <QLabel>

#include <optional>

#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Chart.Data.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.FormulaBar.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.GridView.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.SheetTabs.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// Holds the grid view's repaints (and row measuring) while a recalculation writes its results.
struct TViewUpdate {
  TCorvaniteGridView& View;
  explicit TViewUpdate(TCorvaniteGridView& AView) : View(AView) { View.BeginUpdate(); }
  ~TViewUpdate() { View.EndUpdate(); }
  TViewUpdate(const TViewUpdate&) = delete;
  TViewUpdate& operator=(const TViewUpdate&) = delete;
};

}  // namespace

void TCorvanite::GridCellChanged() {
  if (FDestroying || FWorkbook == nullptr || FGridView == nullptr) return;
  TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return;
  const int32_t sheetIndex = FWorkbook->ActiveSheetIndex();
  // The cell the action changed, as the view recorded it; a record seen
  // before is stale (the action changed nothing), so the active cell stands in.
  const uint64_t changes = FGridView->CellChangeCount();
  const uint64_t fresh = changes - FSeenCellChanges;
  FSeenCellChanges = changes;
  TCellAddress address;
  TCellValue oldValue;
  TCellValue newValue;
  if (fresh > 0) {
    address = FGridView->LastChangeAddress();
    oldValue = FGridView->LastOldValue();
    newValue = FGridView->LastNewValue();
  } else {
    address = TCellAddress{ActiveCol(), ActiveRow()};
    newValue = sheet->GetCell(address).Value;
  }
  // Many cells (a paste, fill or clear) recompute everything unless the history just did.
  const bool manyCells = fresh > 1 && FRecalcAllAtChange != changes;
  const auto recompute = [&](bool AMany) {
    if (!FBehavior->AutoCalculate()) return;
    const TViewUpdate held(*FGridView);
    if (AMany)
      FEvaluator->RecalculateAll();
    else
      FEvaluator->NotifyCellChanged(sheetIndex, address.Col, address.Row);
  };
  const auto refresh = [&] {
    RefreshLiveCharts();
    FGridView->InvalidateAll();
    FFormulaBar->UpdateFromSelection();
  };
  const bool locked = FUpdateLock > 0;
  if (locked) {
    FPendingRecalc = true;
  } else {
    recompute(manyCells);
    refresh();
  }
  const TCellValue shown = newValue;
  if (OnCellChanged) OnCellChanged(this, sheetIndex, address, oldValue, newValue);
  if (!CorvaniteSameCellValue(shown, newValue)) {
    // The host's value goes in outside the undo history.
    CorvaniteWriteBackCellValue(*sheet, address, newValue);
    FSeenCellChanges = FGridView->CellChangeCount();
    if (!locked) {
      recompute(false);
      refresh();
    }
  }
  FWorkbook->MarkModified();
}

void TCorvanite::RefreshLiveCharts() { RefreshSheetCharts(FWorkbook.get()); }

void TCorvanite::Recalculate() {
  {
    const TViewUpdate held(*FGridView);
    FEvaluator->RecalculateAll();
  }
  RefreshLiveCharts();
  FGridView->InvalidateAll();
}

void TCorvanite::BeginUpdate() {
  if (++FUpdateLock != 1) return;
  FPendingRecalc = false;
  FWorkbook->BeginUpdate();
  FGridView->BeginUpdate();
}

void TCorvanite::EndUpdate() {
  if (FUpdateLock <= 0) return;
  if (--FUpdateLock != 0) return;
  struct TRelease {
    TCorvanite& Self;
    ~TRelease() {
      Self.FGridView->EndUpdate();
      Self.FWorkbook->EndUpdate();
    }
  } release{*this};
  if (FEvaluator != nullptr && FBehavior->AutoCalculate()) FEvaluator->RecalculateAll();
  FPendingRecalc = false;
  RefreshLiveCharts();
  if (FGridView->AutoRowHeight()) FGridView->RefreshAutoRowHeights(true);
  FFormulaBar->UpdateFromSelection();
}

void TCorvanite::WorkbookModified() {
  if (!FDestroying && OnModified) OnModified(this);
}

void TCorvanite::HistoryChanged() {
  if (FDestroying) return;
  // Under the update lock the recalculation waits for the outermost EndUpdate.
  if (FUpdateLock > 0) {
    FPendingRecalc = true;
  } else if (FEvaluator != nullptr && FBehavior->AutoCalculate()) {
    std::optional<TViewUpdate> held;
    if (FGridView != nullptr) held.emplace(*FGridView);
    FEvaluator->RecalculateAll();
    if (FGridView != nullptr) FRecalcAllAtChange = FGridView->CellChangeCount();
  }
  if (FGridView != nullptr) {
    FGridView->InvalidateAll();
    FFormulaBar->UpdateFromSelection();
  }
  if (OnHistoryChanged) OnHistoryChanged(this);
}

void TCorvanite::GridSelectionChanged() {
  if (FDestroying) return;
  if (!FGridView->IsEditingNow()) FFormulaBar->UpdateFromSelection();
  UpdateInputTip();
  if (OnSelectionChanged) OnSelectionChanged(this);
  if (!OnPivotCellSelect) return;
  const TGridController* c = FGridView->Controller();
  const TWorksheet* sheet = ActiveSheet();
  if (c == nullptr || sheet == nullptr) return;
  const int32_t col = c->Selection().ActiveCol(), row = c->Selection().ActiveRow();
  if (const TPivotTable* pivot = sheet->PivotTables().FindContaining(col, row))
    OnPivotCellSelect(this, FWorkbook->ActiveSheetIndex(), pivot->Name, col, row);
}

void TCorvanite::GridLayoutChanged() {
  if (FDestroying) return;
  FWorkbook->MarkModified();
  if (OnLayoutChanged) OnLayoutChanged(this);
}

void TCorvanite::GridViewportChanged() {
  if (FDestroying) return;
  UpdateInputTip();
  if (OnViewportChanged) OnViewportChanged(this);
}

void TCorvanite::GridEditTextChanged() {
  if (FDestroying || FSyncingEdit) return;
  {
    const TScopedValue<bool> guard(FSyncingEdit, true);
    FFormulaBar->SyncPlainText(FGridView->GetEditPlainText());
  }
  if (OnEditTextChanged) OnEditTextChanged(this);
}

void TCorvanite::FormulaBarTextChanged() {
  if (FDestroying || FSyncingEdit || FGridView == nullptr) return;
  const TScopedValue<bool> guard(FSyncingEdit, true);
  // The cell shows what is typed in the bar.
  FGridView->SyncFormulaBarPreview(FFormulaBar->GetPlainText(), FFormulaBar->GetRuns(), FFormulaBar->HasRichFormatting());
}

void TCorvanite::FormulaBarCancelled() {
  if (FDestroying) return;
  FGridView->EndFormulaBarPreview();
  FSyncingEdit = false;
}

void TCorvanite::FormulaEdited() {
  if (FDestroying || FGridView == nullptr) return;
  FGridView->EndFormulaBarPreview();
  FGridView->InvalidateCell(ActiveCol(), ActiveRow());
  GridCellChanged();
  if (OnFormulaEdited) OnFormulaEdited(this);
  // Enter in the bar hands the keyboard back to the grid.
  if (FFormulaBar->HasFormulaEditFocus()) FGridView->setFocus(Qt::OtherFocusReason);
}

void TCorvanite::SheetTabChanged() {
  if (FDestroying) return;
  if (FTipPanel != nullptr) FTipPanel->hide();
  ApplyShowHeadersOption();
  FFormulaBar->UpdateFromSelection();
  UpdateInputTip();
  LayoutChildren();
  if (OnSheetChanged) OnSheetChanged(this);
}

void TCorvanite::SheetTabClick(int32_t ASheetIndex) {
  if (!FDestroying && OnSheetTabClick) OnSheetTabClick(this, ASheetIndex);
}

void TCorvanite::NewSheetClick() {
  if (FDestroying) return;
  if (OnNewSheet) {
    OnNewSheet(this);
    return;
  }
  if (CanModifyStructure()) AddSheet(u"");
}

void TCorvanite::GridHyperlinkClick(const std::u16string& ATarget, bool& AHandled) {
  if (FDestroying) return;
  if (OnHyperlinkClick) OnHyperlinkClick(this, ATarget, AHandled);
  if (!AHandled) AHandled = FollowHyperlinkTarget(ATarget);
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
