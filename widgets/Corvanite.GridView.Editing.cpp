// Grid view: opening the in-place editor over the active cell, committing
// and cancelling it, and the completion popup and format bar it hosts.
#include <QMetaObject>

#include <algorithm>
#include <cmath>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Formula.Assist.Vcl.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.GridView.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.RichMiniBar.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// The text an edit of the cell starts with: a formula's text, else its rich
// runs, else its value as plain text, else what the sheet shows.
std::u16string EditTextOf(const TWorksheet& ASheet, const TWorkbook& ABook, int32_t ACol, int32_t ARow) {
  const TCell cell = ASheet.GetCellAt(ACol, ARow);
  if (cell.Value.Kind == cvkFormula) return cell.Value.Formula;
  std::u16string text;
  for (const TRichTextRun& run : cell.RichText) text += run.Text;
  if (text.empty()) text = cell.Value.ToDisplayString();
  if (text.empty()) text = ASheet.GetDisplayText(TCellAddress{ACol, ARow}, &ABook.StyleSheet());
  return text;
}

}  // namespace

bool TCorvaniteGridView::IsEditingNow() const { return FController != nullptr && FController->IsEditing(); }

bool TCorvaniteGridView::BeginInplaceEdit(std::u16string_view AInitialText, TGridEditMode AMode) {
  if (FController == nullptr || FWorkbook == nullptr || FReadOnly || FCommitting) return false;
  const int32_t col = FController->Selection().ActiveCol(), row = FController->Selection().ActiveRow();
  bool allowed = FController->CanEditCell(col, row);
  if (allowed && OnBeforeEdit) OnBeforeEdit(this, col, row, allowed);
  if (!allowed) return false;
  FController->StartEdit(AMode);
  if (!FController->IsEditing()) return false;
  TWorksheet* sheet = ActiveSheet();
  const TScopedValue<bool> guard(FOpeningEditor, true);
  const TCellAddress address{FController->EditCol(), FController->EditRow()};
  const TCellFormat format = sheet->ResolveFormat(address, &FWorkbook->StyleSheet());
  const TCell cell = sheet->GetCellAt(address.Col, address.Row);
  const std::u16string text =
      AInitialText.empty() ? EditTextOf(*sheet, *FWorkbook, address.Col, address.Row) : std::u16string(AInitialText);
  const bool selectAll = AInitialText.empty() && AMode == TGridEditMode::emEdit;
  FPendingFill = false;
  FRichEdit->SetScaleDpi(FController->Viewport().EffectiveDPI());
  FRichEdit->SetAlignment(format.Alignment, format.Font);
  FRichEdit->show();
  RepositionEditor();
  if (AInitialText.empty() && cell.Value.Kind != cvkFormula && !cell.RichText.empty() && !text.empty())
    FRichEdit->BeginEdit(cell.RichText, text, format.Font, AMode, selectAll);
  else
    FRichEdit->BeginEditPlain(text, format.Font, AMode, selectAll);
  RepositionEditor();
  FRichEdit->ReflowAfterHostResize();
  FRichEdit->setFocus(Qt::OtherFocusReason);
  // The format bar follows once the editor is open (a queued step, one at a time).
  if (FAllowRichTextEdit && !FRichEdit->IsFormulaEdit() && !FMiniBarShowPending) {
    FMiniBarShowPending = true;
    QMetaObject::invokeMethod(this, [this] { ShowMiniBarNow(); }, Qt::QueuedConnection);
  }
  if (OnEditStart) OnEditStart(this);
  return true;
}

void TCorvaniteGridView::ShowMiniBarNow() {
  FMiniBarShowPending = false;
  if (!FRichEdit->isVisible() || !FAllowRichTextEdit || FRichEdit->IsFormulaEdit() || !IsEditingNow()) return;
  FMiniBar->ShowAbove(FRichEdit->geometry());
}

void TCorvaniteGridView::RepositionEditor() {
  if (FController == nullptr || !FRichEdit->isVisible()) return;
  const int32_t e = FController->Viewport().EffectiveDPI();
  FRichEdit->SetScaleDpi(e);
  const TGridRect c = FController->GetMergedCellRect(FController->EditCol(), FController->EditRow());
  const int32_t inset = std::max(1, MulDiv(1, e, 96));
  int32_t w = std::max(4, RoundToInt(c.Right - c.Left) - 2 * inset);
  int32_t h = std::max(4, RoundToInt(c.Bottom - c.Top) - 2 * inset);
  if (!FRichEdit->Wrap()) {
    w = std::min(2000, std::max(w, RoundToInt(std::ceil(FRichEdit->ContentWidth())) + 2));
    h = std::max(h, RoundToInt(std::ceil(FRichEdit->ContentHeight())));
  }
  FRichEdit->setGeometry(FGridClientRect.left() + RoundToInt(c.Left) + inset,
                         FGridClientRect.top() + RoundToInt(c.Top) + inset, w, h);
  if (FMiniBar->isVisible()) FMiniBar->ShowAbove(FRichEdit->geometry());
}

void TCorvaniteGridView::HideEditor() {
  QRect bounds;
  for (QWidget* w : std::initializer_list<QWidget*>{FRichEdit, FMiniBar})
    if (w->isVisible()) bounds = bounds.united(w->geometry());
  FMiniBarShowPending = false;
  FFormulaAssist->Hide();
  FMiniBar->hide();
  const bool hadFocus = FRichEdit->hasFocus();
  FRichEdit->hide();
  if (hadFocus) setFocus(Qt::OtherFocusReason);
  if (!bounds.isEmpty()) update(bounds);
  if (FController != nullptr) InvalidateCell(FController->EditCol(), FController->EditRow());
}

void TCorvaniteGridView::CommitActiveEditor() {
  if (FController == nullptr || !FController->IsEditing() || FCommitting) return;
  const TScopedValue<bool> guard(FCommitting, true);
  const int32_t col = FController->EditCol(), row = FController->EditRow();
  const std::u16string text = FRichEdit->GetPlainText();
  FController->CommitEdit(text, FRichEdit->GetRuns(), FRichEdit->HasRichFormatting());
  if (FPendingFill && FWorkbook != nullptr) {
    // The fill is a second change of the cell, a step of its own.
    if (TWorksheet* sheet = ActiveSheet()) {
      const TCellAddress address{col, row};
      const TCell stored = sheet->GetCell(address);
      TCell filled = stored;
      if (!filled.HasFormatOverride) {
        filled.FormatOverride = FWorkbook->StyleSheet().GetCellXf(filled.StyleIndex);
        filled.HasFormatOverride = true;
      }
      const uint32_t c = FPendingFillColor;
      filled.FormatOverride.Fill = TCellFillInfo::Solid(
          TColorRef::FromARGB(0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu)));
      FWorkbook->UndoManager().ExecuteCommand(std::make_shared<TCellEditCommand>(
          FWorkbook, FWorkbook->ActiveSheetIndex(), address, stored, filled));
    }
  }
  FPendingFill = false;
  HideEditor();
  if (FAutoRowHeight && FController->AdjustAutoRowHeightForRow(row, true)) {
    InvalidateFromRow(row);
    RefreshLayout();
  } else {
    InvalidateCell(col, row);
  }
  if (OnEditCommit) OnEditCommit(this);
  if (OnCellChanged) OnCellChanged(this);
}

void TCorvaniteGridView::CancelInplaceEdit() {
  if (FController != nullptr && FController->IsEditing()) FController->CancelEdit();
  FPendingFill = false;
  HideEditor();
  if (OnEditCancel) OnEditCancel(this);
}

void TCorvaniteGridView::RichCancel() {
  // Escape with the completion list shown closes only the list.
  if (FFormulaAssist->Visible()) {
    FFormulaAssist->Hide();
    return;
  }
  CancelInplaceEdit();
}

void TCorvaniteGridView::RichNavigate() {
  const int key = FRichEdit->NavKey();
  const bool back = FRichEdit->NavShift();
  CommitActiveEditor();
  if (FController == nullptr || FController->IsEditing()) return;
  CapturePrevSelection();
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    FController->MoveActive(back || key == Qt::Key_Backtab ? -1 : 1, 0, false);
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (FController->EnterMoves() == emDown) FController->MoveActive(0, back ? -1 : 1, false);
    if (FController->EnterMoves() == emRight) FController->MoveActive(back ? -1 : 1, 0, false);
  } else if (key == Qt::Key_Up || key == Qt::Key_Down) {
    FController->MoveActive(0, key == Qt::Key_Up ? -1 : 1, false);
  } else if (key == Qt::Key_Left || key == Qt::Key_Right) {
    FController->MoveActive(FController->RtlFlipColDelta(key == Qt::Key_Left ? -1 : 1), 0, false);
  }
  FController->EnsureActiveVisible();
  UpdateScrollbars();
  InvalidateSelectionDelta(*FPrevSelection);
  if (OnSelectionChanged) OnSelectionChanged(this);
}

void TCorvaniteGridView::RichChanged() {
  if (FRichEdit->IsFormulaEdit()) FMiniBar->hide();
  if (FAllowFormulaAutoComplete) FFormulaAssist->UpdateFromEditor();
  if (FMiniBar->isVisible()) FMiniBar->SyncFromEditor();
  if (OnEditTextChanged) OnEditTextChanged(this);
}

bool TCorvaniteGridView::FormulaAssistKey(int& AKey, Qt::KeyboardModifiers AShift) {
  if (FFormulaAssist->HandleKey(AKey, AShift)) return true;
  if ((AKey == Qt::Key_Tab || AKey == Qt::Key_Backtab) && FRichEdit->IsFormulaEdit()) {
    const bool moved = FFormulaAssist->TryTabArgument(AKey == Qt::Key_Backtab || (AShift & Qt::ShiftModifier));
    if (moved) AKey = 0;
    return moved;
  }
  return false;
}

void TCorvaniteGridView::MiniBarFill() {
  FPendingFill = true;
  FPendingFillColor = FMiniBar->FillColor();
}

}  // namespace corvanite
