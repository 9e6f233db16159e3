// Grid view: the sheets' change handler and the operations around it.
#include <algorithm>

#include "Corvanite.Grid.AutoRowHeight.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.GridView.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// The evaluator storing a formula's result writes the cell back with the
// same formula and the new cached value: a repaint, not a change anyone made.
bool IsResultWrite(const TCell& AOld, const TCell& ANew) {
  return ANew.Value.Kind == cvkFormula && ANew.HasCachedValue && AOld.Value.Kind == cvkFormula &&
         AOld.Value.Formula == ANew.Value.Formula;
}

}  // namespace

void TCorvaniteGridView::BindSheetChangeHandlers() {
  if (FWorkbook == nullptr) return;
  for (int32_t i = 0; i < FWorkbook->SheetCount(); ++i)
    FWorkbook->GetSheet(i)->OnChange = [this](TObject* ASender, const TCellAddress& AAddress, const TCell& AOld,
                                              const TCell& ANew) { WorksheetChanged(ASender, AAddress, AOld, ANew); };
}

void TCorvaniteGridView::WorksheetChanged(TObject* ASender, const TCellAddress& AAddress, const TCell& AOldCell,
                                          const TCell& ANewCell) {
  if (!IsResultWrite(AOldCell, ANewCell)) {
    FLastChangeAddr = AAddress;
    FLastOldValue = AOldCell.Value;
    FLastNewValue = ANewCell.Value;
    FHasLastCellChange = true;
    ++FCellChangeCount;
  }
  if (FWorkbook != nullptr) FWorkbook->MarkModified();
  if (FUpdateLock > 0) {
    FPaintPending = true;
    return;
  }
  // Only the active sheet is on screen.
  if (FController == nullptr || ASender != FController->ActiveSheet()) return;
  if (FAutoRowHeight && !(FController->IsEditing() && FController->EditRow() == AAddress.Row) &&
      FController->AdjustAutoRowHeightForRow(AAddress.Row, false)) {
    InvalidateFromRow(AAddress.Row);
    RefreshLayout();
    return;
  }
  InvalidateCell(AAddress.Col, AAddress.Row);
}

void TCorvaniteGridView::RefreshAutoRowHeights(bool AAllowShrink) {
  if (!FAutoRowHeight || FController == nullptr || FWorkbook == nullptr) return;
  TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return;
  TGridAutoRowHeight::RefreshRange(sheet, FWorkbook, 1, std::max(1, sheet->UsedMaxRow()),
                                   FController->Viewport().EffectiveDPI(), AAllowShrink);
  RefreshLayout();
}

}  // namespace corvanite
