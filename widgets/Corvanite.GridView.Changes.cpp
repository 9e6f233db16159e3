// Grid view: the sheets' change handler and the operations around it.
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.RowHeightTracker.h"
#include "Corvanite.GridView.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

void TCorvaniteGridView::BindSheetChangeHandlers() {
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

void TCorvaniteGridView::UnbindSheetChangeHandlers() {
  if (FWorkbook == nullptr) return;
  for (int32_t i = 0; i < FWorkbook->SheetCount(); ++i) {
    FWorkbook->GetSheet(i)->OnChange = nullptr;
    FWorkbook->GetSheet(i)->OnBlockChange = nullptr;
  }
}

void TCorvaniteGridView::WorksheetChanged(TObject* ASender, const TCellAddress& AAddress, const TCell& AOldCell,
                                          const TCell& ANewCell) {
  const TGridSheetChange change = ClassifySheetChange(AOldCell, ANewCell, FWorkbook);
  const auto* changed = dynamic_cast<const TWorksheet*>(ASender);
  if (change.Skip) {
    FRowHeights.Pass(changed);
    return;
  }
  if (change.UserChange) {
    FLastChange.Record(AAddress, AOldCell.Value, ANewCell.Value);
    ++FCellChangeCount;
  }
  if (FWorkbook != nullptr) FWorkbook->MarkModified();
  if (change.HeightNeutral)
    FRowHeights.Pass(changed);
  else
    FRowHeights.Touch(changed, AAddress.Row);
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

void TCorvaniteGridView::WorksheetBlockChanged(TObject* ASender, const TWorksheetBlockChange& AChange) {
  if (AChange.Count == 0) return;
  // As the last of as many cell changes.
  FLastChange.Record(AChange.LastAddress, AChange.LastOldValue, AChange.LastNewValue);
  FCellChangeCount += AChange.Count;
  if (FWorkbook != nullptr) FWorkbook->MarkModified();
  FRowHeights.TouchBlock(dynamic_cast<const TWorksheet*>(ASender), AChange.Rows);
  const bool measure = FAutoRowHeight && AChange.MayGrowRows;
  if (FUpdateLock > 0) {
    FPaintPending = true;
    if (measure && FController != nullptr && ASender == FController->ActiveSheet())
      for (const int32_t row : AChange.Rows) FRowHeights.Hold(FController->ActiveSheet(), row);
    return;
  }
  if (FController == nullptr || ASender != FController->ActiveSheet()) return;
  if (measure) {
    // The touched rows only, each once (grown only).
    int32_t firstGrown = 0;
    for (const int32_t row : AChange.Rows)
      if (!(FController->IsEditing() && FController->EditRow() == row) &&
          FController->AdjustAutoRowHeightForRow(row, false) && firstGrown == 0)
        firstGrown = row;
    if (firstGrown > 0) {
      InvalidateFromRow(firstGrown);
      RefreshLayout();
      return;
    }
  }
  InvalidateRange(AChange.Bounds);
}

void TCorvaniteGridView::RefreshAutoRowHeights(bool AAllowShrink) {
  if (!FAutoRowHeight || FController == nullptr || FWorkbook == nullptr || ActiveSheet() == nullptr) return;
  FRowHeights.RefreshSheet(*FController, *FWorkbook, AAllowShrink);
  RefreshLayout();
}

}  // namespace corvanite
