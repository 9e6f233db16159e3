// Pointer input: the dispatch of presses, moves and releases, and the
// selection drags over cells and headers with Ctrl-adding of areas (the
// area being added stays a pending range until the release).
#include <algorithm>

#include "Corvanite.Grid.Controller.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

void TGridController::MouseDown(float AX, float AY, uint32_t AKeys) {
  FMouseDown = true;
  FSelectionDragged = false;
  FHeaderSelectKind = hskNone;
  FLastAutoScrollTick = 0;
  const TGridHitTest hit = HitTest(AX, AY);
  switch (hit.Area) {
    case haRowOutline:
      ToggleRowOutlineAt(AX, AY);
      FMouseDown = false;
      break;
    case haRowOutlineLevel:
      ShowRowOutlineLevelAt(AX, AY);
      FMouseDown = false;
      break;
    case haColOutline:
      ToggleColOutlineAt(AX, AY);
      FMouseDown = false;
      break;
    case haColOutlineLevel:
      ShowColOutlineLevelAt(AX, AY);
      FMouseDown = false;
      break;
    case haColResize:
    case haRowResize:
      BeginResize(hit, AX, AY);
      break;
    case haSelectAll:
      ClearDrawingSelection();
      FAddingSelection = false;
      FSelection.SelectEntireSheet();
      FNavCol = 1;
      FNavRow = 1;
      FMouseDown = false;
      break;
    case haFillHandle:
      ClearDrawingSelection();
      BeginFillDrag((AKeys & kGridCtrl) != 0);
      if (!FFillDragging) FMouseDown = false;
      break;
    case haSlicer:
      PressSlicer(hit);
      FMouseDown = false;
      break;
    case haDrawing:
    case haDrawingResize:
      PressDrawing(hit, AX, AY);
      break;
    case haRowHeader:
    case haColHeader: {
      const bool rows = hit.Area == haRowHeader;
      const int32_t index = rows ? hit.Row : hit.Col;
      ClearDrawingSelection();
      const TWorksheet* sheet = ActiveSheet();
      if (sheet != nullptr && (rows ? sheet->Sizing().IsRowHidden(index) : sheet->Sizing().IsColHidden(index))) {
        FMouseDown = false;
        break;
      }
      int32_t start = 1, count = 0;
      if (FAllowDragMove && (AKeys & (kGridShift | kGridCtrl)) == 0 && sheet != nullptr && !sheet->Protected &&
          HeaderIndexSelectedForMove(rows, index) && TryGetHeaderMoveBlock(rows, start, count)) {
        BeginHeaderReorderPending(rows, start, count, AX, AY);
        break;
      }
      if (rows)
        PressRowHeader(index, AKeys);
      else
        PressColHeader(index, AKeys);
      break;
    }
    case haCell:
      PressCell(hit.Col, hit.Row, AKeys);
      break;
    default:
      break;
  }
}

void TGridController::PressRowHeader(int32_t ARow, uint32_t AKeys) {
  FHeaderSelectKind = hskRows;
  FAddStartCol = 1;
  FAddStartRow = ARow;
  if ((AKeys & kGridCtrl) != 0) {
    FAddingSelection = true;
    FSelection.SetPendingRange(TGridSelection::EntireRowRange(ARow, ARow));
    FSelection.SetActivePosition(1, ARow);
  } else if ((AKeys & kGridShift) != 0) {
    FSelection.ExtendToEntireRows(ARow);
    FSelection.ReplacePrimaryRange(ExpandRangeForMerges(FSelection.GetRange()));
  } else {
    FAddingSelection = false;
    SetSelectionRangeExpanded(TGridSelection::EntireRowRange(ARow, ARow), 1, ARow);
  }
  FNavCol = 1;
  FNavRow = ARow;
}

void TGridController::PressColHeader(int32_t ACol, uint32_t AKeys) {
  FHeaderSelectKind = hskCols;
  FAddStartCol = ACol;
  FAddStartRow = 1;
  if ((AKeys & kGridCtrl) != 0) {
    FAddingSelection = true;
    FSelection.SetPendingRange(TGridSelection::EntireColumnRange(ACol, ACol));
    FSelection.SetActivePosition(ACol, 1);
  } else if ((AKeys & kGridShift) != 0) {
    FSelection.ExtendToEntireColumns(ACol);
    FSelection.ReplacePrimaryRange(ExpandRangeForMerges(FSelection.GetRange()));
  } else {
    FAddingSelection = false;
    SetSelectionRangeExpanded(TGridSelection::EntireColumnRange(ACol, ACol), ACol, 1);
  }
  FNavCol = ACol;
  FNavRow = 1;
}

void TGridController::PressCell(int32_t ACol, int32_t ARow, uint32_t AKeys) {
  ClearDrawingSelection();
  const TWorksheet* sheet = ActiveSheet();
  if (sheet != nullptr && (sheet->Sizing().IsColHidden(ACol) || sheet->Sizing().IsRowHidden(ARow))) {
    FMouseDown = false;
    return;
  }
  if ((AKeys & kGridCtrl) != 0) {
    int32_t col = ACol, row = ARow;
    ResolveMergeAnchor(col, row);
    FAddingSelection = true;
    FAddStartCol = col;
    FAddStartRow = row;
    FSelection.SetActivePosition(col, row);
    FNavCol = col;
    FNavRow = row;
  } else if ((AKeys & kGridShift) != 0) {
    FNavCol = ACol;
    FNavRow = ARow;
    ExtendSelectionTo(ACol, ARow);
  } else {
    FAddingSelection = false;
    FNavCol = ACol;
    FNavRow = ARow;
    SelectMergedCell(ACol, ARow);
  }
}

void TGridController::ClampPointerToScrollablePane(float& AX, float& AY) const {
  const TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return;
  const float splitY = FViewport.GetSplitY(sheet);
  AY = std::clamp(AY, splitY, std::max(splitY, splitY + FViewport.GetScrollableViewHeight(sheet) - 1));
  const float splitX = FViewport.GetSplitX(sheet);
  if (TGridViewport::SheetRightToLeft(sheet)) {
    const float dataLeft = FViewport.DataLeft(sheet);
    if (AX < dataLeft) AX = dataLeft;
    if (AX > splitX - 1) AX = std::max(dataLeft, splitX - 1);
  } else {
    AX = std::clamp(AX, splitX, std::max(splitX, splitX + FViewport.GetScrollableViewWidth(sheet) - 1));
  }
}

void TGridController::DragHeaderSelection(bool ARows, float AX, float AY) {
  const TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return;
  AutoScrollTowardPointer(AX, AY);
  ClampPointerToScrollablePane(AX, AY);
  const int32_t start = ARows ? FAddStartRow : FAddStartCol;
  const int32_t index = ARows ? FViewport.RowAtY(AY, sheet) : FViewport.ColAtX(AX, sheet);
  if (ARows ? sheet->Sizing().IsRowHidden(index) : sheet->Sizing().IsColHidden(index)) return;
  if (index != start) FSelectionDragged = true;
  const TCellRange range = ARows ? TGridSelection::EntireRowRange(start, index)
                                 : TGridSelection::EntireColumnRange(start, index);
  if (ARows) {
    FNavCol = 1;
    FNavRow = index;
  } else {
    FNavCol = index;
    FNavRow = 1;
  }
  if (!FAddingSelection)
    SetSelectionRangeExpanded(range, ARows ? 1 : start, ARows ? start : 1);
  else if (FSelectionDragged)
    FSelection.SetPendingRange(ExpandRangeForMerges(range));
}

void TGridController::DragCellSelection(float AX, float AY) {
  const TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return;
  AutoScrollTowardPointer(AX, AY);
  ClampPointerToScrollablePane(AX, AY);
  int32_t col = std::max(1, FViewport.ColAtX(AX, sheet));
  int32_t row = std::max(1, FViewport.RowAtY(AY, sheet));
  if (sheet->Sizing().IsColHidden(col) || sheet->Sizing().IsRowHidden(row)) return;
  ResolveMergeAnchor(col, row);
  FNavCol = col;
  FNavRow = row;
  if (!FAddingSelection) {
    ExtendSelectionTo(col, row);
    return;
  }
  if (col != FAddStartCol || row != FAddStartRow) FSelectionDragged = true;
  if (FSelectionDragged)
    FSelection.SetPendingRange(ExpandRangeForMerges(TCellRange::Create(FAddStartCol, FAddStartRow, col, row)));
}

void TGridController::MouseMove(float AX, float AY, uint32_t AKeys) {
  if (FHeaderDragMode != hdmNone) {
    UpdateHeaderReorder(AX, AY);
  } else if (FFillDragging) {
    UpdateFillDrag(AX, AY, AKeys);
  } else if (FDrawingDragMode != ddmNone) {
    UpdateDrawingDrag(AX, AY, AKeys);
  } else if (FResizeKind == rkCol) {
    UpdateColResize(AX);
  } else if (FResizeKind == rkRow) {
    UpdateRowResize(AY);
  } else if (FMouseDown && FHeaderSelectKind == hskRows) {
    DragHeaderSelection(true, AX, AY);
  } else if (FMouseDown && FHeaderSelectKind == hskCols) {
    DragHeaderSelection(false, AX, AY);
  } else if (FMouseDown) {
    DragCellSelection(AX, AY);
  }
}

void TGridController::FinishAddingSelection() {
  if (FHeaderSelectKind == hskRows) {
    if (FSelectionDragged)
      FSelection.AddRange(ExpandRangeForMerges(TGridSelection::EntireRowRange(FAddStartRow, FNavRow)));
    else
      FSelection.ToggleEntireRow(FAddStartRow);
  } else if (FHeaderSelectKind == hskCols) {
    if (FSelectionDragged)
      FSelection.AddRange(ExpandRangeForMerges(TGridSelection::EntireColumnRange(FAddStartCol, FNavCol)));
    else
      FSelection.ToggleEntireColumn(FAddStartCol);
  } else if (FSelectionDragged) {
    FSelection.AddRange(ExpandRangeForMerges(TCellRange::Create(FAddStartCol, FAddStartRow, FNavCol, FNavRow)));
  } else {
    FSelection.ToggleCell(FAddStartCol, FAddStartRow);
  }
  FSelection.ClearPendingRange();
  FAddingSelection = false;
}

void TGridController::MouseUp(float, float, uint32_t) {
  if (FHeaderDragMode != hdmNone) {
    EndHeaderReorder(true);
    return;
  }
  if (FFillDragging) {
    EndFillDrag(true);
    return;
  }
  if (FDrawingDragMode != ddmNone) {
    EndDrawingDrag();
    FMouseDown = false;
    return;
  }
  if (FAddingSelection && FMouseDown) FinishAddingSelection();
  FHeaderSelectKind = hskNone;
  FMouseDown = false;
  if (FResizeKind != rkNone) EndResize();
}

}  // namespace corvanite
