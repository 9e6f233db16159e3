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
  const TGridChangeRepaint repaint = FRowHeights.TakeCellChange(FController.get(), FWorkbook, ASender, AAddress, AOldCell,
                                                                ANewCell, FAutoRowHeight, FUpdateLock > 0, FLastChange);
  if (repaint.UserChange) ++FCellChangeCount;
  ShowChange(repaint);
}

void TCorvaniteGridView::WorksheetBlockChanged(TObject* ASender, const TWorksheetBlockChange& AChange) {
  FCellChangeCount += AChange.Count;
  ShowChange(FRowHeights.TakeBlockChange(FController.get(), FWorkbook, ASender, AChange, FAutoRowHeight, FUpdateLock > 0,
                                         FLastChange));
}

void TCorvaniteGridView::ShowChange(const TGridChangeRepaint& ARepaint) {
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

void TCorvaniteGridView::RefreshAutoRowHeights(bool AAllowShrink) {
  if (!FAutoRowHeight || FController == nullptr || FWorkbook == nullptr || ActiveSheet() == nullptr) return;
  FRowHeights.RefreshSheet(*FController, *FWorkbook, AAllowShrink);
  RefreshLayout();
}

}  // namespace corvanite
