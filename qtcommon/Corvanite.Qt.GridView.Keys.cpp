// Grid view core: the keyboard while no editor has the focus, once typing has
// had its turn: the view's own keys (F2, Enter, Tab, Escape, Delete, the
// clipboard and undo shortcuts) first, everything else to the controller as
// its key codes, each followed by the repaint and the event it calls for.
#include <cmath>
#include <memory>

#include "Corvanite.Drawing.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.Qt.GridView.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

uint16_t TQtGridViewCore::ControllerKeyOf(int AKey) noexcept {
  switch (AKey) {
    case Qt::Key_Escape: return kVkEscape;
    case Qt::Key_PageUp: return kVkPageUp;
    case Qt::Key_PageDown: return kVkPageDown;
    case Qt::Key_End: return kVkEnd;
    case Qt::Key_Home: return kVkHome;
    case Qt::Key_Left: return kVkLeft;
    case Qt::Key_Up: return kVkUp;
    case Qt::Key_Right: return kVkRight;
    case Qt::Key_Down: return kVkDown;
    case Qt::Key_Delete: return kVkDelete;
    default: return 0;
  }
}

bool TQtGridViewCore::IsCommandKey(int AKey) noexcept {
  switch (AKey) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
      return true;
    default:
      return ControllerKeyOf(AKey) != 0;
  }
}

void TQtGridViewCore::FinishSelectionKey(float AScrollX, float AScrollY) {
  UpdateScrollbars();
  const TGridViewport& viewport = FController->Viewport();
  if (std::fabs(viewport.ScrollX() - AScrollX) > 0.5f || std::fabs(viewport.ScrollY() - AScrollY) > 0.5f)
    InvalidateAll();
  else
    InvalidateSelectionDelta(*FPrevSelection);
  if (OnSelectionChanged) OnSelectionChanged(this);
}

bool TQtGridViewCore::GridCommandKey(int AKey, Qt::KeyboardModifiers AShift, std::optional<bool> AEditAllowed) {
  if (FController == nullptr || FController->IsEditing()) return false;
  const bool shift = AShift & Qt::ShiftModifier, ctrl = AShift & Qt::ControlModifier, alt = AShift & Qt::AltModifier;
  TWorksheet* sheet = ActiveSheet();
  const int32_t activeCol = FController->Selection().ActiveCol(), activeRow = FController->Selection().ActiveRow();
  const int32_t drawingIndex = FController->SelectedDrawingIndex();
  if (AKey == Qt::Key_Delete) {
    if (FReadOnly) return false;
    if (drawingIndex < 0 && !FController->CanEditCell(activeCol, activeRow)) return true;
  }
  CapturePrevSelection();
  const bool drawingValid = sheet != nullptr && drawingIndex >= 0 && drawingIndex < sheet->Drawings().Count();
  const TGridViewport& viewport = FController->Viewport();
  const float scrollX = viewport.ScrollX(), scrollY = viewport.ScrollY();
  const uint32_t mask = KeyMask(AShift);

  switch (AKey) {
    case Qt::Key_Escape: {
      const bool filling = FController->IsFillDragging();
      FController->KeyDown(kVkEscape, mask);
      if (filling || FController->SelectedDrawingIndex() != drawingIndex) InvalidateAll();
      if (filling && OnSelectionChanged) OnSelectionChanged(this);
      return true;
    }
    case Qt::Key_F2:
      if (AEditAllowed ? *AEditAllowed : CanStartEdit()) {
        FController->StartEdit(TGridEditMode::emEdit);
        if (FController->IsEditing()) GridOpenEditor(u"", TGridEditMode::emEdit);
      }
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      ApplyEnterMove(shift);
      FinishSelectionKey(scrollX, scrollY);
      return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      const bool back = shift || AKey == Qt::Key_Backtab;
      if (FTabKey == tkNextControl) {
        ExitToNextControl(!back);
        return true;
      }
      ApplyTabMove(back);
      FinishSelectionKey(scrollX, scrollY);
      return true;
    }
    default:
      break;
  }
  if (ctrl && FWorkbook != nullptr && sheet != nullptr) {
    TUndoManager& undo = FWorkbook->UndoManager();
    switch (AKey) {
      case Qt::Key_C:
        if (FAllowCopy) {
          if (drawingValid)
            FClipboard.CopyDrawing(sheet->Drawings().GetItem(drawingIndex));
          else
            FClipboard.CopySelection(FWorkbook, sheet, &FController->Selection(), &FWorkbook->StyleSheet());
        }
        return true;
      case Qt::Key_X:
        // Cells are copied and marked cut (a paste moves them); a selected drawing is cut.
        if (!FAllowCopy || FReadOnly) return true;
        if (!drawingValid) {
          FClipboard.CopySelection(FWorkbook, sheet, &FController->Selection(), &FWorkbook->StyleSheet());
          TQtClipboardEngine::MarkInternalCut(FWorkbook, sheet);
          return true;
        }
        FClipboard.CopyDrawing(sheet->Drawings().GetItem(drawingIndex));
        undo.ExecuteCommand(std::make_shared<TDrawingDeleteCommand>(FWorkbook, FWorkbook->ActiveSheetIndex(), drawingIndex));
        FController->ClearDrawingSelection();
        InvalidateAll();
        if (OnCellChanged) OnCellChanged(this);
        return true;
      case Qt::Key_Z:
      case Qt::Key_Y:
        if (!FReadOnly && (AKey == Qt::Key_Z ? undo.CanUndo() : undo.CanRedo())) {
          if (AKey == Qt::Key_Z)
            undo.Undo();
          else
            undo.Redo();
          RefreshAutoRowHeights(false);
          InvalidateAll();
          if (OnCellChanged) OnCellChanged(this);
          return true;
        }
        break;
      case Qt::Key_V:
        if (!FReadOnly && FAllowPaste) {
          if (FClipboard.HasDrawingClip() && !shift && !alt) {
            const int32_t pasted = FClipboard.PasteDrawing(FWorkbook, sheet, activeCol, activeRow);
            if (pasted >= 0) {
              FController->SetSelectedDrawingIndex(pasted);
              FController->SetSelectedChartElement(cekChart);
            }
          } else {
            FClipboard.PasteToSelection(FWorkbook, sheet, &FController->Selection(),
                                        shift ? pmValues : alt ? pmFormats : pmAll);
          }
          InvalidateAll();
          if (OnCellChanged) OnCellChanged(this);
          return true;
        }
        break;
      default:
        break;
    }
  }
  if (const uint16_t code = ControllerKeyOf(AKey); code != 0) {
    FController->KeyDown(code, mask);
    if (AKey == Qt::Key_Delete) {
      if (drawingIndex < 0)
        InvalidateCell(activeCol, activeRow);
      else
        InvalidateAll();
      if (OnCellChanged) OnCellChanged(this);
    } else {
      FinishSelectionKey(scrollX, scrollY);
    }
    return true;
  }
  // Letters go to the controller as their codes (it takes none of them today).
  if (AKey >= Qt::Key_A && AKey <= Qt::Key_Z) {
    FController->KeyDown(static_cast<uint16_t>(AKey), mask);
    return true;
  }
  return false;
}

}  // namespace corvanite
