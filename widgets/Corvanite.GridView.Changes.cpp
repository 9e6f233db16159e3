// Grid view: the sheets' change handler and the operations around it.
#include <algorithm>

#include "Corvanite.Grid.AutoRowHeight.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.GridView.h"
#include "Corvanite.StyleSheet.h"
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

// A result write that stores the result the cell held already: nothing to show or measure.
bool IsSameResultWrite(const TCell& AOld, const TCell& ANew) {
  const TCellValue& a = AOld.CachedValue;
  const TCellValue& b = ANew.CachedValue;
  return AOld.HasCachedValue && a.Kind == b.Kind && a.Number == b.Number && a.BooleanValue == b.BooleanValue &&
         a.ErrorCode == b.ErrorCode && a.Text == b.Text && a.Formula == b.Formula;
}

}  // namespace

bool TCorvaniteGridView::ResultHeightFollowsValue(const TCell& ACell) const {
  if (FWorkbook == nullptr) return true;
  const TCellFormat& format =
      ACell.HasFormatOverride ? ACell.FormatOverride : FWorkbook->StyleSheet().CellXfRef(ACell.StyleIndex);
  return format.Alignment.WrapText || format.Alignment.TextRotation != 0 ||
         ACell.CachedValue.Text.find(u'\n') != std::u16string::npos;
}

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
  const bool resultWrite = IsResultWrite(AOldCell, ANewCell);
  if (resultWrite && IsSameResultWrite(AOldCell, ANewCell)) return;
  if (!resultWrite) {
    FLastChangeAddr = AAddress;
    FLastOldValue = AOldCell.Value;
    FLastNewValue = ANewCell.Value;
    FHasLastCellChange = true;
    ++FCellChangeCount;
  }
  if (FWorkbook != nullptr) FWorkbook->MarkModified();
  // A new result grows its row only where the value decides the height (wrapped,
  // rotated or multi-line text); one line of the cell's font was measured when
  // its formula or format was written.
  const bool measure = FAutoRowHeight && (!resultWrite || ResultHeightFollowsValue(ANewCell));
  if (FUpdateLock > 0) {
    FPaintPending = true;
    // Rows of the active sheet are measured once each when the lock ends.
    if (measure && FController != nullptr && ASender == FController->ActiveSheet()) {
      if (FPendingRowSheet != ASender) FPendingRows.clear();
      FPendingRowSheet = FController->ActiveSheet();
      FPendingRows.push_back(AAddress.Row);
    }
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
  FLastChangeAddr = AChange.LastAddress;
  FLastOldValue = AChange.LastOldValue;
  FLastNewValue = AChange.LastNewValue;
  FHasLastCellChange = true;
  FCellChangeCount += AChange.Count;
  if (FWorkbook != nullptr) FWorkbook->MarkModified();
  const bool measure = FAutoRowHeight && AChange.MayGrowRows;
  if (FUpdateLock > 0) {
    FPaintPending = true;
    if (measure && FController != nullptr && ASender == FController->ActiveSheet()) {
      if (FPendingRowSheet != ASender) FPendingRows.clear();
      FPendingRowSheet = FController->ActiveSheet();
      FPendingRows.insert(FPendingRows.end(), AChange.Rows.begin(), AChange.Rows.end());
    }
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
  if (!FAutoRowHeight || FController == nullptr || FWorkbook == nullptr) return;
  TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return;
  TGridAutoRowHeight::RefreshRange(sheet, FWorkbook, 1, std::max(1, sheet->UsedMaxRow()),
                                   FController->Viewport().EffectiveDPI(), AAllowShrink);
  RefreshLayout();
}

}  // namespace corvanite
