// Grid view: the sheets' change handler and the operations around it.
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.RowHeightTracker.h"
#include "Corvanite.GridView.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

void TCorvaniteGridView::BindSheetChangeHandlers() {
  if (FWorkbook == nullptr) return;
  for (int32_t i = 0; i < FWorkbook->SheetCount(); ++i)
    FWorkbook->GetSheet(i)->OnChange = [this](TObject* ASender, const TCellAddress& AAddress, const TCell& AOld,
                                              const TCell& ANew) { WorksheetChanged(ASender, AAddress, AOld, ANew); };
}

void TCorvaniteGridView::WorksheetChanged(TObject* ASender, const TCellAddress& AAddress, const TCell& AOldCell,
                                          const TCell& ANewCell) {
  const TGridSheetChange change = ClassifySheetChange(AOldCell, ANewCell, FWorkbook);
  if (change.Skip) {
    FRowHeights.Pass(dynamic_cast<const TWorksheet*>(ASender));
    return;
  }
  if (change.UserChange) {
    FLastChangeAddr = AAddress;
    FLastOldValue = AOldCell.Value;
    FLastNewValue = ANewCell.Value;
    FHasLastCellChange = true;
    ++FCellChangeCount;
  }
  if (FWorkbook != nullptr) FWorkbook->MarkModified();
  FRowHeights.Touch(dynamic_cast<const TWorksheet*>(ASender), AAddress.Row);
  const bool measure = FAutoRowHeight && change.Measure;
  if (FUpdateLock > 0) {
    FPaintPending = true;
    // Rows of the active sheet are measured once each when the lock ends.
    if (measure && FController != nullptr && ASender == FController->ActiveSheet())
      FRowHeights.Hold(FController->ActiveSheet(), AAddress.Row);
    return;
  }
  // Only the active sheet is on screen.
  if (FController == nullptr || ASender != FController->ActiveSheet()) return;
  if (measure && !(FController->IsEditing() && FController->EditRow() == AAddress.Row) &&
      FController->AdjustAutoRowHeightForRow(AAddress.Row, false)) {
    InvalidateFromRow(AAddress.Row);
    RefreshLayout();
    return;
  }
  InvalidateCell(AAddress.Col, AAddress.Row);
}

void TCorvaniteGridView::RefreshAutoRowHeights(bool AAllowShrink) {
  if (!FAutoRowHeight || FController == nullptr || FWorkbook == nullptr || ActiveSheet() == nullptr) return;
  FRowHeights.RefreshSheet(*FController, *FWorkbook, AAllowShrink);
  RefreshLayout();
}

}  // namespace corvanite
