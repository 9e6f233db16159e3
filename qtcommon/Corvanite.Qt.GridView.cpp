// Grid view core: binding a workbook, the settings both controls keep, the
// edit rule and moves, and the sheets' change handler.
#include "Corvanite.Qt.GridView.h"

#include <algorithm>

#include "Corvanite.Base.ScopedValue.h"

#include "Corvanite.Grid.Selection.h"
#include "Corvanite.Grid.ViewRules.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

TQtGridViewCore::TQtGridViewCore(const TClipboardOps& AClipboard)
    : FPrevSelection(std::make_unique<TGridSelection>()), FClipboard(AClipboard) {
  FSelectScrollTimer.setInterval(kSelectScrollIntervalMs);
}

TQtGridViewCore::~TQtGridViewCore() { FSelectScrollTimer.stop(); }

void TQtGridViewCore::BindWorkbook(TWorkbook* AWorkbook) {
  UnbindSheetChangeHandlers();
  FWorkbook = AWorkbook;
  FController.reset();
  if (FWorkbook == nullptr) return;
  FController = std::make_unique<TGridController>(FWorkbook);
  FController->SetEnterMoves(emDown);
  FController->SetGridLineColor(FGridLineColor);
  FController->SetFreezeLineColor(FFreezeLineColor);
  FController->SetAutoRowHeight(FAutoRowHeight);
  FController->SetLiveRowColResize(FLiveRowColResize);
  FController->SyncToActiveSheet();
  SyncDpi();
  BindSheetChangeHandlers();
  FPrevSelection->Assign(FController->Selection());
}

TWorksheet* TQtGridViewCore::ActiveSheet() const {
  return FController != nullptr ? FController->ActiveSheet() : nullptr;
}

bool TQtGridViewCore::SheetRightToLeft() const {
  const TWorksheet* sheet = ActiveSheet();
  return sheet != nullptr && sheet->RightToLeft;
}

int32_t TQtGridViewCore::EventSheetIndex() const noexcept {
  return FWorkbook != nullptr ? FWorkbook->ActiveSheetIndex() : -1;
}

void TQtGridViewCore::CapturePrevSelection() {
  if (FController != nullptr) FPrevSelection->Assign(FController->Selection());
}

uint32_t TQtGridViewCore::KeyMask(Qt::KeyboardModifiers AModifiers) noexcept {
  uint32_t keys = 0;
  if (AModifiers & Qt::ShiftModifier) keys |= 1;
  if (AModifiers & Qt::ControlModifier) keys |= 2;
  if (AModifiers & Qt::AltModifier) keys |= 4;
  return keys;
}

// --- Settings ---------------------------------------------------------------

TCorvaniteEnterMoves TQtGridViewCore::EnterMoves() const {
  return FController != nullptr ? FController->EnterMoves() : emDown;
}

void TQtGridViewCore::SetEnterMoves(TCorvaniteEnterMoves AValue) {
  if (FController != nullptr) FController->SetEnterMoves(AValue);
}

void TQtGridViewCore::SetShowHorzScrollBar(bool AValue) {
  if (FShowHorzScrollBar == AValue) return;
  FShowHorzScrollBar = AValue;
  RefreshLayout();
}

void TQtGridViewCore::SetShowVertScrollBar(bool AValue) {
  if (FShowVertScrollBar == AValue) return;
  FShowVertScrollBar = AValue;
  RefreshLayout();
}

void TQtGridViewCore::SetExternalHorzScrollBar(bool AValue) {
  if (FExternalHorzScrollBar == AValue) return;
  FExternalHorzScrollBar = AValue;
  RefreshLayout();
}

void TQtGridViewCore::SetGridLineColor(uint32_t AValue) {
  if (FGridLineColor == AValue) return;
  FGridLineColor = AValue;
  if (FController != nullptr) FController->SetGridLineColor(AValue);
  GridSurfaceChanged();
}

void TQtGridViewCore::SetFreezeLineColor(uint32_t AValue) {
  if (FFreezeLineColor == AValue) return;
  FFreezeLineColor = AValue;
  if (FController != nullptr) FController->SetFreezeLineColor(AValue);
  GridSurfaceChanged();
}

void TQtGridViewCore::SetAutoRowHeight(bool AValue) {
  if (FAutoRowHeight == AValue) return;
  FAutoRowHeight = AValue;
  if (FController != nullptr) FController->SetAutoRowHeight(AValue);
}

void TQtGridViewCore::SetRowHeaderWidth(int32_t AValue) {
  AValue = std::max(1, AValue);
  if (FRowHeaderWidth == AValue) return;
  FRowHeaderWidth = AValue;
  SyncViewSettings();
}

void TQtGridViewCore::SetColHeaderHeight(int32_t AValue) {
  AValue = std::max(1, AValue);
  if (FColHeaderHeight == AValue) return;
  FColHeaderHeight = AValue;
  SyncViewSettings();
}

void TQtGridViewCore::SetAutoRowHeaderWidth(bool AValue) {
  if (FAutoRowHeaderWidth == AValue) return;
  FAutoRowHeaderWidth = AValue;
  SyncViewSettings();
}

void TQtGridViewCore::SetLiveRowColResize(bool AValue) {
  if (FLiveRowColResize == AValue) return;
  FLiveRowColResize = AValue;
  if (FController != nullptr) FController->SetLiveRowColResize(AValue);
}

// --- Scrolling ---------------------------------------------------------------

void TQtGridViewCore::UpdateScrollbars() {
  if (FController == nullptr || FUpdatingScroll) return;
  TGridScrollBarRange vertical, horizontal;
  GridScrollBarRanges(*FController, vertical, horizontal);
  const TScopedValue<bool> guard(FUpdatingScroll, true);
  GridPlaceBars(vertical, horizontal);
}

void TQtGridViewCore::ScrollToBarValue(bool AVertical, int32_t AValue) {
  if (FController == nullptr || FUpdatingScroll) return;
  const TGridPaintedView before = GridPaintedView(*FController);
  {
    const TScopedValue<bool> guard(FUpdatingScroll, true);
    GridScrollToBarValue(*FController, AVertical, AValue);
  }
  FinishScroll(before);
}

int32_t TQtGridViewCore::GrowScrollExtent(bool AVertical, int32_t ABy) {
  if (AVertical) {
    FController->GrowScrollExtentRow(ABy);
    return FController->GetScrollExtentRow();
  }
  FController->GrowScrollExtentCol(ABy);
  return FController->GetScrollExtentCol();
}

void TQtGridViewCore::GridWheel(int32_t ADelta, Qt::KeyboardModifiers AModifiers) {
  if (FController == nullptr) return;
  if ((AModifiers & Qt::ControlModifier) && ADelta != 0 && OnShortcutKey) {
    (void)OnShortcutKey(ADelta > 0 ? Qt::Key_ZoomIn : Qt::Key_ZoomOut, AModifiers);
    return;
  }
  if ((ADelta < 0) != (FWheelRemainder < 0)) FWheelRemainder = 0;
  FWheelRemainder += ADelta;
  const int32_t pixels = FWheelRemainder / 4;
  FWheelRemainder -= pixels * 4;
  const TGridPaintedView before = GridPaintedView(*FController);
  FController->ScrollBy(0, static_cast<float>(-pixels));
  FinishScroll(before);
}

void TQtGridViewCore::FinishScroll(const TGridPaintedView& ABefore) {
  // The row numbers' digit count may have changed.
  if (FAutoRowHeaderWidth) SyncDpi();
  UpdateScrollbars();
  GridScrolled(ABefore);
  if (OnViewportChanged) OnViewportChanged(this);
}

// --- Edit rule and moves ------------------------------------------------------

bool TQtGridViewCore::CanStartEdit() { return GridCanStartEdit(FController.get(), FReadOnly, this, OnBeforeEdit); }

void TQtGridViewCore::ApplyEnterMove(bool ABackward) {
  if (FController != nullptr) GridApplyEnterMove(*FController, ABackward);
}

void TQtGridViewCore::ApplyTabMove(bool ABackward) {
  if (FController != nullptr) GridApplyTabMove(*FController, ABackward);
}

void TQtGridViewCore::CommitPendingFill(int32_t ACol, int32_t ARow, uint32_t AArgb) {
  TWorksheet* sheet = ActiveSheet();
  if (FWorkbook == nullptr || sheet == nullptr) return;
  const TCellAddress address{ACol, ARow};
  const TCell stored = sheet->GetCell(address);
  TCell filled = stored;
  if (!filled.HasFormatOverride) {
    filled.FormatOverride = FWorkbook->StyleSheet().GetCellXf(filled.StyleIndex);
    filled.HasFormatOverride = true;
  }
  filled.FormatOverride.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(AArgb));
  FWorkbook->UndoManager().ExecuteCommand(
      std::make_shared<TCellEditCommand>(FWorkbook, FWorkbook->ActiveSheetIndex(), address, stored, filled));
}

// --- Sheet changes ------------------------------------------------------------

void TQtGridViewCore::BindSheetChangeHandlers() {
  if (FWorkbook == nullptr) return;
  for (int32_t i = 0; i < FWorkbook->SheetCount(); ++i) {
    TWorksheet* sheet = FWorkbook->GetSheet(i);
    sheet->OnChange = [this](TObject* ASender, const TCellAddress& AAddress, const TCell& AOld, const TCell& ANew) {
      WorksheetChanged(ASender, AAddress, AOld, ANew);
    };
    sheet->OnBlockChange = [this](TObject* ASender, const TWorksheetBlockChange& AChange) {
      WorksheetBlockChanged(ASender, AChange);
    };
  }
}

void TQtGridViewCore::UnbindSheetChangeHandlers() {
  if (FWorkbook == nullptr) return;
  for (int32_t i = 0; i < FWorkbook->SheetCount(); ++i) {
    FWorkbook->GetSheet(i)->OnChange = nullptr;
    FWorkbook->GetSheet(i)->OnBlockChange = nullptr;
  }
}

void TQtGridViewCore::WorksheetChanged(TObject* ASender, const TCellAddress& AAddress, const TCell& AOldCell,
                                       const TCell& ANewCell) {
  const TGridChangeRepaint repaint = FRowHeights.TakeCellChange(FController.get(), FWorkbook, ASender, AAddress, AOldCell,
                                                                ANewCell, FAutoRowHeight, FUpdateLock > 0, FLastChange);
  if (repaint.UserChange) ++FCellChangeCount;
  ShowChange(repaint);
}

void TQtGridViewCore::WorksheetBlockChanged(TObject* ASender, const TWorksheetBlockChange& AChange) {
  FCellChangeCount += AChange.Count;
  ShowChange(FRowHeights.TakeBlockChange(FController.get(), FWorkbook, ASender, AChange, FAutoRowHeight, FUpdateLock > 0,
                                         FLastChange));
}

void TQtGridViewCore::ShowChange(const TGridChangeRepaint& ARepaint) {
  switch (ARepaint.Kind) {
    case TGridChangeRepaint::kNone:
      return;
    case TGridChangeRepaint::kHeld:
      FPaintPending = true;
      return;
    case TGridChangeRepaint::kCell:
      InvalidateCell(ARepaint.Cell.Col, ARepaint.Cell.Row);
      return;
    case TGridChangeRepaint::kFromRow:
      InvalidateFromRow(ARepaint.Cell.Row);
      RefreshLayout();
      return;
    case TGridChangeRepaint::kRange:
      InvalidateRange(ARepaint.Range);
      return;
  }
}

void TQtGridViewCore::RefreshAutoRowHeights(bool AAllowShrink) {
  if (!FAutoRowHeight || FController == nullptr || FWorkbook == nullptr || ActiveSheet() == nullptr) return;
  FRowHeights.RefreshSheet(*FController, *FWorkbook, AAllowShrink);
  RefreshLayout();
}

}  // namespace corvanite
