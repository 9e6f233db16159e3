#pragma once
// The change flow both Qt spreadsheet controls share, written once over the
// control type: what follows a cell change (recalculation, charts, repaint,
// the host's chance to rewrite the value), the update lock, the undo
// history, the mirroring of the cell editor and the formula bar, and the
// children's events. The control declares this template a friend (it reads
// the members both controls name alike: FWorkbook, FGridView, FFormulaBar,
// FEvaluator, FBehavior, the lock and sync flags) and implements
// ShellSignal(const TCorvaniteShellEvent&) for what follows each event in it
// alone (the Qt Quick control's signals, the Widgets control's focus hand-back).
// Its grid view and formula bar types must be complete where this is used.

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Chart.Data.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.HostOptions.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.Qt.ControlState.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

// What a spreadsheet control's shared flow has just done, for the control's own follow-up.
struct TCorvaniteShellEvent {
  enum TKind {
    seCellChanged,      // Sheet, Col, Row: the host was told of a changed cell
    seModified,         // the workbook was marked modified
    seHistoryChanged,   // the undo history changed
    seSelectionChanged,
    seViewportChanged,
    seLayoutChanged,    // a column or row was resized
    seEditTextChanged,  // the cell editor's text changed
    seFormulaEdited,    // the formula bar wrote its text
    seSheetChanged,     // another sheet is active, or the workbook was replaced
    seSheetTabClicked,  // Sheet: the clicked tab
    seHyperlinkClicked, // Text: the link's target
    seProgress,         // Col: the percentage, Text: the status
    seViewChanged,      // a view property of the active sheet changed
  };
  TKind Kind;
  int32_t Sheet = 0;
  int32_t Col = 0;
  int32_t Row = 0;
  std::u16string Text;
};

template <typename TControl>
struct TCorvaniteSpreadsheetFlow {
  using TView = std::remove_pointer_t<decltype(std::declval<TControl&>().GridView())>;
  using TViewHold = TCorvaniteViewHold<TView>;


  static void Signal(TControl& C, TCorvaniteShellEvent::TKind AKind, int32_t ASheet = 0, int32_t ACol = 0,
                     int32_t ARow = 0, std::u16string AText = {}) {
    C.ShellSignal(TCorvaniteShellEvent{AKind, ASheet, ACol, ARow, std::move(AText)});
  }

  // The grid view (or the formula bar, or a command) reports that cells changed.
  static void GridCellChanged(TControl& C) {
    if (C.FDestroying || C.FWorkbook == nullptr || C.FGridView == nullptr) return;
    TWorksheet* sheet = C.ActiveSheet();
    if (sheet == nullptr) return;
    auto& view = *C.FGridView;
    const int32_t sheetIndex = C.FWorkbook->ActiveSheetIndex();
    // The cell the action changed, as the view recorded it; a record seen
    // before is stale (the action changed nothing), so the active cell stands in.
    const uint64_t changes = view.CellChangeCount();
    const uint64_t fresh = changes - C.FSeenCellChanges;
    C.FSeenCellChanges = changes;
    TCellAddress address;
    TCellValue oldValue;
    TCellValue newValue;
    if (fresh > 0) {
      address = view.LastChangeAddress();
      oldValue = view.LastOldValue();
      newValue = view.LastNewValue();
    } else {
      address = TCellAddress{C.ActiveCol(), C.ActiveRow()};
      newValue = sheet->GetCell(address).Value;
    }
    // Many cells (a paste, fill or clear) recompute everything unless the history just did.
    const bool manyCells = fresh > 1 && C.FRecalcAllAtChange != changes;
    const auto recompute = [&](bool AMany) {
      if (!C.FBehavior->AutoCalculate()) return;
      const TViewHold hold(&view);
      if (AMany)
        C.FEvaluator->RecalculateAll();
      else
        C.FEvaluator->NotifyCellChanged(sheetIndex, address.Col, address.Row);
    };
    const auto refresh = [&] {
      C.RefreshLiveCharts();
      view.InvalidateAll();
      C.FFormulaBar->UpdateFromSelection();
    };
    const bool locked = C.FUpdateLock > 0;
    if (locked) {
      C.FPendingRecalc = true;
    } else {
      recompute(manyCells);
      refresh();
    }
    const TCellValue shown = newValue;
    if (C.OnCellChanged) C.OnCellChanged(&C, sheetIndex, address, oldValue, newValue);
    Signal(C, TCorvaniteShellEvent::seCellChanged, sheetIndex, address.Col, address.Row);
    if (!CorvaniteSameCellValue(shown, newValue)) {
      // The host's value goes in outside the undo history.
      CorvaniteWriteBackCellValue(*sheet, address, newValue);
      C.FSeenCellChanges = view.CellChangeCount();
      if (!locked) {
        recompute(false);
        refresh();
      }
    }
    C.FWorkbook->MarkModified();
  }

  static void Recalculate(TControl& C) {
    {
      const TViewHold hold(C.FGridView);
      C.FEvaluator->RecalculateAll();
    }
    C.RefreshLiveCharts();
    if (C.FGridView != nullptr) C.FGridView->InvalidateAll();
  }

  static void BeginUpdate(TControl& C) {
    if (++C.FUpdateLock != 1) return;
    C.FPendingRecalc = false;
    C.FWorkbook->BeginUpdate();
    if (C.FGridView != nullptr) C.FGridView->BeginUpdate();
  }

  static void EndUpdate(TControl& C) {
    if (C.FUpdateLock <= 0) return;
    if (--C.FUpdateLock != 0) return;
    // The view's and the workbook's update state end also on failure.
    struct TRelease {
      TControl& Self;
      ~TRelease() {
        if (Self.FGridView != nullptr) Self.FGridView->EndUpdate();
        Self.FWorkbook->EndUpdate();
      }
    } release{C};
    if (C.FEvaluator != nullptr && C.FBehavior->AutoCalculate()) C.FEvaluator->RecalculateAll();
    C.FPendingRecalc = false;
    C.RefreshLiveCharts();
    if (C.FGridView != nullptr && C.FGridView->AutoRowHeight()) C.FGridView->RefreshAutoRowHeights(true);
    if (C.FFormulaBar != nullptr) C.FFormulaBar->UpdateFromSelection();
  }

  static void WorkbookModified(TControl& C) {
    if (C.FDestroying) return;
    if (C.OnModified) C.OnModified(&C);
    Signal(C, TCorvaniteShellEvent::seModified);
  }

  // Every command the history records, undoes or redoes recalculates the
  // workbook (also under the update lock) before the cell flow of the same action.
  static void HistoryChanged(TControl& C) {
    if (C.FDestroying) return;
    if (C.FEvaluator != nullptr && C.FBehavior->AutoCalculate()) {
      const TViewHold hold(C.FGridView);
      C.FEvaluator->RecalculateAll();
      if (C.FGridView != nullptr) C.FRecalcAllAtChange = C.FGridView->CellChangeCount();
    }
    if (C.FGridView != nullptr) C.FGridView->InvalidateAll();
    if (C.FFormulaBar != nullptr) C.FFormulaBar->UpdateFromSelection();
    if (C.OnHistoryChanged) C.OnHistoryChanged(&C);
    Signal(C, TCorvaniteShellEvent::seHistoryChanged);
  }

  static void RtdTimerTick(TControl& C) {
    // Live values refresh under automatic calculation only, as every other recalculation.
    if (C.FDestroying || C.FEvaluator == nullptr || C.FBehavior == nullptr || !C.FBehavior->AutoCalculate()) return;
    C.FEvaluator->NotifyRtdUpdateAll();
  }

  static void GridSelectionChanged(TControl& C) {
    if (C.FDestroying || C.FGridView == nullptr) return;
    if (!C.FGridView->IsEditingNow()) C.FFormulaBar->UpdateFromSelection();
    C.UpdateInputTip();
    if (C.OnSelectionChanged) C.OnSelectionChanged(&C);
    Signal(C, TCorvaniteShellEvent::seSelectionChanged);
    if (!C.OnPivotCellSelect) return;
    const TGridController* c = C.FGridView->Controller();
    const TWorksheet* sheet = C.ActiveSheet();
    if (c == nullptr || sheet == nullptr) return;
    const int32_t col = c->Selection().ActiveCol(), row = c->Selection().ActiveRow();
    if (const TPivotTable* pivot = sheet->PivotTables().FindContaining(col, row))
      C.OnPivotCellSelect(&C, C.FWorkbook->ActiveSheetIndex(), pivot->Name, col, row);
  }

  static void GridViewportChanged(TControl& C) {
    if (C.FDestroying) return;
    C.UpdateInputTip();
    if (C.OnViewportChanged) C.OnViewportChanged(&C);
    Signal(C, TCorvaniteShellEvent::seViewportChanged);
  }

  static void GridLayoutChanged(TControl& C) {
    if (C.FDestroying) return;
    C.FWorkbook->MarkModified();
    if (C.OnLayoutChanged) C.OnLayoutChanged(&C);
    Signal(C, TCorvaniteShellEvent::seLayoutChanged);
  }

  static void GridEditTextChanged(TControl& C) {
    if (C.FDestroying || C.FSyncingEdit) return;
    {
      const TScopedValue<bool> guard(C.FSyncingEdit, true);
      C.FFormulaBar->SyncPlainText(C.FGridView->GetEditPlainText());
    }
    if (C.OnEditTextChanged) C.OnEditTextChanged(&C);
    Signal(C, TCorvaniteShellEvent::seEditTextChanged);
  }

  static void FormulaBarCancelled(TControl& C) {
    if (C.FDestroying || C.FGridView == nullptr) return;
    C.FGridView->EndFormulaBarPreview();
    C.FSyncingEdit = false;
  }

  static void FormulaEdited(TControl& C) {
    if (C.FDestroying || C.FGridView == nullptr) return;
    C.FGridView->EndFormulaBarPreview();
    C.FGridView->InvalidateCell(C.ActiveCol(), C.ActiveRow());
    C.GridCellChanged();
    if (C.OnFormulaEdited) C.OnFormulaEdited(&C);
    Signal(C, TCorvaniteShellEvent::seFormulaEdited);
  }

  static void SheetTabChanged(TControl& C) {
    if (C.FDestroying) return;
    // A preview of the bar's text belongs to the sheet it was typed on.
    if (C.FGridView != nullptr) C.FGridView->EndFormulaBarPreview();
    if (C.FTipPanel != nullptr) C.FTipPanel->setVisible(false);
    C.ApplyShowHeadersOption();
    C.FFormulaBar->UpdateFromSelection();
    C.UpdateInputTip();
    C.LayoutChildren();
    if (C.OnSheetChanged) C.OnSheetChanged(&C);
    Signal(C, TCorvaniteShellEvent::seSheetChanged);
  }

  static void SheetTabClick(TControl& C, int32_t ASheetIndex) {
    if (C.FDestroying) return;
    if (C.OnSheetTabClick) C.OnSheetTabClick(&C, ASheetIndex);
    Signal(C, TCorvaniteShellEvent::seSheetTabClicked, ASheetIndex);
  }

  static void GridHyperlinkClick(TControl& C, const std::u16string& ATarget, bool& AHandled) {
    if (C.FDestroying) return;
    if (C.OnHyperlinkClick) C.OnHyperlinkClick(&C, ATarget, AHandled);
    Signal(C, TCorvaniteShellEvent::seHyperlinkClicked, 0, 0, 0, ATarget);
    if (!AHandled) AHandled = C.FollowHyperlinkTarget(ATarget);
  }
};

}  // namespace corvanite
