// Qt Quick spreadsheet control: what follows a cell change (recalculation,
// charts, repaint, the host's chance to rewrite the value), the mirroring
// between the cell editor and the formula bar, the undo history, the update
// lock, the children's events and following link targets.
#include <optional>

#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Chart.Data.h"
#include "Corvanite.Fmx.Kit.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.FormulaBar.Fmx.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.InplaceRichEdit.Fmx.h"
#include "Corvanite.GridView.Fmx.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.SheetTabs.Fmx.h"
#include "Corvanite.Spreadsheet.Fmx.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// Holds the grid view's repaints while a recalculation writes its results.
class TFmxViewHold {
 public:
  explicit TFmxViewHold(TFmxCorvaniteGridView* AView) : FView(AView) {
    if (FView != nullptr) FView->BeginUpdate();
  }
  ~TFmxViewHold() {
    if (FView != nullptr) FView->EndUpdate();
  }
  TFmxViewHold(const TFmxViewHold&) = delete;
  TFmxViewHold& operator=(const TFmxViewHold&) = delete;

 private:
  TFmxCorvaniteGridView* FView;
};

}  // namespace

void TFmxCorvanite::GridCellChanged() {
  if (FDestroying || FWorkbook == nullptr || FGridView == nullptr) return;
  TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return;
  const int32_t sheetIndex = FWorkbook->ActiveSheetIndex();
  TCellAddress address;
  TCellValue oldValue;
  TCellValue newValue;
  if (FGridView->HasLastCellChange()) {
    address = FGridView->LastChangeAddress();
    oldValue = FGridView->LastOldValue();
    newValue = FGridView->LastNewValue();
  } else {
    address = TCellAddress{ActiveCol(), ActiveRow()};
    newValue = sheet->GetCell(address).Value;
  }
  const bool locked = FUpdateLock > 0;
  const auto recalcAndRefresh = [&] {
    if (FBehavior->AutoCalculate()) {
      const TFmxViewHold hold(FGridView);
      FEvaluator->NotifyCellChanged(sheetIndex, address.Col, address.Row);
    }
    RefreshLiveCharts();
    FGridView->InvalidateAll();
    FFormulaBar->UpdateFromSelection();
  };
  if (locked)
    FPendingRecalc = true;
  else
    recalcAndRefresh();
  const TCellValue reported = newValue;
  if (OnCellChanged) OnCellChanged(this, sheetIndex, address, oldValue, newValue);
  Q_EMIT cellChanged(sheetIndex, address.Col, address.Row);
  if (!CorvaniteSameCellValue(reported, newValue)) {
    // The host's value goes in outside the undo history.
    CorvaniteWriteBackCellValue(*sheet, address, newValue);
    if (!locked) recalcAndRefresh();
  }
  FWorkbook->MarkModified();
}

void TFmxCorvanite::RefreshLiveCharts() { RefreshSheetCharts(FWorkbook.get()); }

void TFmxCorvanite::Recalculate() {
  {
    const TFmxViewHold hold(FGridView);
    FEvaluator->RecalculateAll();
  }
  RefreshLiveCharts();
  if (FGridView != nullptr) FGridView->InvalidateAll();
}

void TFmxCorvanite::BeginUpdate() {
  if (++FUpdateLock != 1) return;
  FPendingRecalc = false;
  FWorkbook->BeginUpdate();
  if (FGridView != nullptr) FGridView->BeginUpdate();
}

void TFmxCorvanite::EndUpdate() {
  if (FUpdateLock <= 0) return;
  if (--FUpdateLock != 0) return;
  // The view's and the workbook's update state end also on failure.
  struct TRelease {
    TFmxCorvanite& Self;
    ~TRelease() {
      if (Self.FGridView != nullptr) Self.FGridView->EndUpdate();
      Self.FWorkbook->EndUpdate();
    }
  } release{*this};
  if (FEvaluator != nullptr && FBehavior->AutoCalculate()) FEvaluator->RecalculateAll();
  FPendingRecalc = false;
  RefreshLiveCharts();
  if (FGridView != nullptr && FGridView->AutoRowHeight()) FGridView->RefreshAutoRowHeights(true);
  if (FFormulaBar != nullptr) FFormulaBar->UpdateFromSelection();
}

void TFmxCorvanite::WorkbookModified() {
  if (FDestroying) return;
  if (OnModified) OnModified(this);
  Q_EMIT modified();
}

void TFmxCorvanite::HistoryChanged() {
  if (FDestroying) return;
  // The history recalculates also under the update lock.
  if (FEvaluator != nullptr && FBehavior->AutoCalculate()) {
    const TFmxViewHold hold(FGridView);
    FEvaluator->RecalculateAll();
  }
  if (FGridView != nullptr) FGridView->InvalidateAll();
  if (FFormulaBar != nullptr) FFormulaBar->UpdateFromSelection();
  if (OnHistoryChanged) OnHistoryChanged(this);
  Q_EMIT historyChanged();
}

void TFmxCorvanite::GridSelectionChanged() {
  if (FDestroying || FGridView == nullptr) return;
  if (!FGridView->IsEditingNow()) FFormulaBar->UpdateFromSelection();
  UpdateInputTip();
  if (OnSelectionChanged) OnSelectionChanged(this);
  Q_EMIT selectionChanged();
  if (!OnPivotCellSelect) return;
  const TGridController* c = FGridView->Controller();
  const TWorksheet* sheet = ActiveSheet();
  if (c == nullptr || sheet == nullptr) return;
  const int32_t col = c->Selection().ActiveCol(), row = c->Selection().ActiveRow();
  if (const TPivotTable* pivot = sheet->PivotTables().FindContaining(col, row))
    OnPivotCellSelect(this, FWorkbook->ActiveSheetIndex(), pivot->Name, col, row);
}

void TFmxCorvanite::GridViewportChanged() {
  if (FDestroying) return;
  UpdateInputTip();
  if (OnViewportChanged) OnViewportChanged(this);
  Q_EMIT viewportChanged();
}

void TFmxCorvanite::GridLayoutChanged() {
  if (FDestroying) return;
  FWorkbook->MarkModified();
  if (OnLayoutChanged) OnLayoutChanged(this);
  Q_EMIT layoutChanged();
}

void TFmxCorvanite::GridEditTextChanged() {
  if (FDestroying || FSyncingEdit) return;
  {
    const TScopedValue<bool> guard(FSyncingEdit, true);
    FFormulaBar->SyncPlainText(FGridView->GetEditPlainText());
  }
  if (OnEditTextChanged) OnEditTextChanged(this);
  Q_EMIT editTextChanged();
}

void TFmxCorvanite::FormulaBarTextChanged() {
  if (FDestroying || FSyncingEdit || FGridView == nullptr) return;
  const TScopedValue<bool> guard(FSyncingEdit, true);
  // The cell shows what is typed in the bar. Opening the preview passes the
  // focus through the cell's editor and back; the bar's editor must not take
  // that for the user leaving it (which would commit the edit).
  TFmxCorvaniteInplaceRichEdit* barEdit = FFormulaBar->FormulaEdit();
  TFmxEditorEvent onExit = std::move(barEdit->OnExit);
  barEdit->OnExit = nullptr;
  struct TRestore {
    TFmxCorvaniteInplaceRichEdit* Edit;
    TFmxEditorEvent& Handler;
    ~TRestore() { Edit->OnExit = std::move(Handler); }
  } restore{barEdit, onExit};
  FGridView->SyncFormulaBarPreview(FFormulaBar->GetPlainText(), FFormulaBar->GetRuns(),
                                   FFormulaBar->HasRichFormatting());
}

void TFmxCorvanite::FormulaBarCancelled() {
  if (FDestroying || FGridView == nullptr) return;
  FGridView->EndFormulaBarPreview();
}

void TFmxCorvanite::FormulaEdited() {
  if (FDestroying || FGridView == nullptr) return;
  FGridView->EndFormulaBarPreview();
  FGridView->InvalidateCell(ActiveCol(), ActiveRow());
  GridCellChanged();
  if (OnFormulaEdited) OnFormulaEdited(this);
  Q_EMIT formulaEdited();
}

void TFmxCorvanite::SheetTabChanged() {
  if (FDestroying) return;
  if (FGridView != nullptr) FGridView->EndFormulaBarPreview();
  if (FTipPanel != nullptr) FTipPanel->setVisible(false);
  ApplyShowHeadersOption();
  FFormulaBar->UpdateFromSelection();
  UpdateInputTip();
  LayoutChildren();
  if (OnSheetChanged) OnSheetChanged(this);
  Q_EMIT sheetChanged();
}

void TFmxCorvanite::SheetTabClick(int32_t ASheetIndex) {
  if (FDestroying) return;
  if (OnSheetTabClick) OnSheetTabClick(this, ASheetIndex);
  Q_EMIT sheetTabClicked(ASheetIndex);
}

void TFmxCorvanite::GridHyperlinkClick(const std::u16string& ATarget, bool& AHandled) {
  if (FDestroying) return;
  if (OnHyperlinkClick) OnHyperlinkClick(this, ATarget, AHandled);
  Q_EMIT hyperlinkClicked(QString::fromUtf16(ATarget.data(), static_cast<qsizetype>(ATarget.size())));
  if (!AHandled) AHandled = FollowHyperlinkTarget(ATarget);
}

bool TFmxCorvanite::FollowHyperlinkTarget(const std::u16string& ATarget) {
  std::u16string target = Trim(ATarget);
  if (target.empty()) return false;
  if (target.front() == u'#') {
    target = Trim(std::u16string_view(target).substr(1));
    if (target.empty()) return false;
  }
  if (CorvaniteIsExternalLink(target)) {
    return CorvaniteOpenExternalLink(target, FBehavior->AllowFileLinks() ? TCorvaniteFileLinkPolicy::Allow
                                                                         : TCorvaniteFileLinkPolicy::Refuse);
  }
  return CorvaniteGoToLinkPlace(*this, *FWorkbook, target);
}

}  // namespace corvanite
