// Grid view: opening the in-place editor over the edited cell, keeping it
// placed and sized, the formula bar's preview, validating and committing the
// text, cancelling, leaving the editor, and the format bar and completion
// popup it hosts.
#include <QApplication>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Assist.Vcl.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.ViewRules.h"
#include "Corvanite.GridView.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.Qt.Validation.h"
#include "Corvanite.RichMiniBar.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {


bool TCorvaniteGridView::IsEditingNow() const {
  return FController != nullptr && FController->IsEditing() && FRichEdit->isVisible();
}

bool TCorvaniteGridView::BeginInplaceEdit(std::u16string_view AInitialText, TGridEditMode AMode) {
  if (!CanStartEdit() || !window()->isVisible()) return false;
  if (!FController->IsEditing()) FController->StartEdit(AMode);
  if (!FController->IsEditing()) return false;
  ShowEditor(AInitialText, FController->EditMode(), true);
  return FRichEdit->isVisible();
}

void TCorvaniteGridView::ShowEditor(std::u16string_view AInitialText, TGridEditMode AMode, bool AFocus) {
  if (FController == nullptr || FWorkbook == nullptr || FReadOnly || !window()->isVisible()) return;
  TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return;
  {
    const TScopedValue<bool> opening(FOpeningEditor, true);
    FPointRefStart = -1;
    FPointRefLen = 0;
    const TCellAddress address{FController->EditCol(), FController->EditRow()};
    const TCellFormat format = sheet->ResolveFormat(address, &FWorkbook->StyleSheet());
    const TCell cell = sheet->GetCellAt(address.Col, address.Row);
    const bool fromCell = AFocus && AInitialText.empty();
    const std::u16string text =
        fromCell ? GridCellEditText(*sheet, *FWorkbook, address.Col, address.Row, true) : std::u16string(AInitialText);
    FRichEdit->setFocusPolicy(AFocus ? Qt::StrongFocus : Qt::NoFocus);
    FFormulaBarPreview = !AFocus;
    RestoreEditorBackground();
    FEditorBackground = FRichEdit->BackgroundColor();
    FPendingFill = false;
    FRichEdit->SetScaleDpi(FController->Viewport().EffectiveDPI());
    FRichEdit->SetAlignment(format.Alignment, format.Font);
    FRichEdit->show();
    FRichEdit->raise();
    RepositionEditor();
    // The caret at the end of the content: typing adds to it.
    if (fromCell && cell.Value.Kind != cvkFormula && !cell.RichText.empty() && !text.empty())
      FRichEdit->BeginEdit(cell.RichText, text, format.Font, AMode, false);
    else
      FRichEdit->BeginEditPlain(text, format.Font, AMode, false);
    RepositionEditor();
    FRichEdit->ReflowAfterHostResize();
    if (AFocus) FRichEdit->setFocus(Qt::OtherFocusReason);
  }
  if (AFocus && FAllowRichTextEdit && !FFormulaBarPreview && !FRichEdit->IsFormulaEdit()) PostMiniBar();
  FRichEdit->update();
  if (AFocus && OnEditStart) OnEditStart(this);
  UpdateFormulaRefHighlights();
}

void TCorvaniteGridView::PostMiniBar() {
  if (FMiniBarShowPending) return;
  FMiniBarShowPending = true;
  QMetaObject::invokeMethod(this, [this] { ShowMiniBarNow(); }, Qt::QueuedConnection);
}

void TCorvaniteGridView::ShowMiniBarNow() {
  FMiniBarShowPending = false;
  if (FOpeningEditor || FEditShowPending || !FRichEdit->isVisible() || !FAllowRichTextEdit || FFormulaBarPreview ||
      FRichEdit->IsFormulaEdit())
    return;
  PositionMiniBar();
}

void TCorvaniteGridView::PositionMiniBar() {
  if (!FRichEdit->isVisible()) return;
  // Only for selected text: the bar would cover the cells above while one types.
  if (FAllowRichTextEdit && !FFormulaBarPreview && !FRichEdit->IsFormulaEdit() &&
      FRichEdit->Document().SelLength() > 0) {
    if (FOpeningEditor) {
      PostMiniBar();
      return;
    }
    FMiniBarShowPending = false;
    FMiniBar->ShowAbove(FRichEdit->geometry());
    return;
  }
  FMiniBar->hide();
  FMiniBarShowPending = false;
}

void TCorvaniteGridView::ShowEditorNow() {
  FEditShowPending = false;
  if (FCommitting || FReadOnly || !CanStartEdit()) return;
  if (FController->IsEditing() && FRichEdit->isVisible()) return;
  FController->StartEdit(TGridEditMode::emEdit);
  if (FController->IsEditing()) ShowEditor(u"", TGridEditMode::emEdit, true);
}

void TCorvaniteGridView::RepositionEditor() {
  if (FController == nullptr || !FRichEdit->isVisible()) return;
  const int32_t e = FController->Viewport().EffectiveDPI();
  FRichEdit->SetScaleDpi(e);
  TGridRect c = FController->GetMergedCellRect(FController->EditCol(), FController->EditRow());
  c.Left += static_cast<float>(FGridClientRect.left());
  c.Right += static_cast<float>(FGridClientRect.left());
  c.Top += static_cast<float>(FGridClientRect.top());
  c.Bottom += static_cast<float>(FGridClientRect.top());
  const int32_t inset = std::max(1, MulDiv(1, e, 96));
  const float cw = c.Right - c.Left;
  int32_t w = std::max(4, RoundToInt(cw) - 2 * inset);
  int32_t h = std::max(4, RoundToInt(c.Bottom - c.Top) - 2 * inset);
  const THorizontalAlignment align = FRichEdit->EffectiveHAlign();
  if (!FRichEdit->Wrap()) {
    w = std::max(w, RoundToInt(std::ceil(FRichEdit->ContentWidth())) + 2);
    h = std::max(h, RoundToInt(std::ceil(FRichEdit->ContentHeight())));
    w = std::min(w, 2000);
  } else {
    if (FRichEdit->width() != std::max(4, w))
      FRichEdit->setGeometry(RoundToInt(c.Left) + inset, RoundToInt(c.Top) + inset, std::max(4, w),
                             std::max(4, h));
    h = std::max(h, RoundToInt(std::ceil(FRichEdit->ContentHeight())) + 4);
  }
  const int32_t gridLeft = FGridClientRect.left(), gridRight = FGridClientRect.right() + 1;
  const int32_t gridBottom = FGridClientRect.bottom() + 1;
  const int32_t t = RoundToInt(c.Top) + inset;
  if (t + h > gridBottom) h = std::max(4, gridBottom - t);
  int32_t l = 0;
  if (align == haCenter) {
    l = std::max(gridLeft, RoundToInt(c.Left + (cw - static_cast<float>(w)) / 2));
    if (l + w > gridRight) w = std::max(4, gridRight - l);
  } else if (align == haRight) {
    l = RoundToInt(c.Right) - w - inset;
    if (l < gridLeft) {
      w = RoundToInt(c.Right) - gridLeft - inset;
      l = gridLeft;
    }
  } else {
    l = RoundToInt(c.Left) + inset;
    if (l + w > gridRight) w = std::max(4, gridRight - l);
  }
  FRichEdit->setGeometry(l, t, std::max(4, w), std::max(4, h));
  FRichEdit->ReflowAfterHostResize();
  PositionMiniBar();
}

void TCorvaniteGridView::HideEditor() {
  QRect bounds;
  for (QWidget* w : std::initializer_list<QWidget*>{FRichEdit, FMiniBar})
    if (w->isVisible()) bounds = bounds.united(w->geometry());
  FMiniBarShowPending = false;
  FEditShowPending = false;
  FFormulaBarPreview = false;
  FFormulaAssist->Hide();
  const bool hadFocus = FRichEdit->hasFocus() || FMiniBar->isAncestorOf(QApplication::focusWidget());
  FRichEdit->setFocusPolicy(Qt::StrongFocus);
  FRichEdit->hide();
  FRichEdit->Document().Clear();
  RestoreEditorBackground();
  FMiniBar->hide();
  if (hadFocus) setFocus(Qt::OtherFocusReason);
  if (!bounds.isEmpty()) update(bounds.adjusted(-3, -3, 3, 3).intersected(rect()));
  if (FController != nullptr) {
    if (FController->EditCol() > 0 && FController->EditRow() > 0)
      InvalidateCell(FController->EditCol(), FController->EditRow());
    // The reference boxes go with the formula; without any the cell's repaint is all.
    if (!FController->FormulaEditText().empty()) {
      FController->SetFormulaEditText(std::u16string());
      InvalidateAll();
    }
  }
}

bool TCorvaniteGridView::ValidateEditText(std::u16string_view AText) {
  if (FController == nullptr) return true;
  return QtValidateEntry(this, OnDataValidation, FWorkbook, ActiveSheet(), FController->EditCol(),
                         FController->EditRow(), AText, TMsgDlgBtn::mbNo);
}

void TCorvaniteGridView::CommitActiveEditor() {
  if (FController == nullptr || !FController->IsEditing() || FCommitting) return;
  // An edit started without an editor on screen has no text to write: writing
  // the hidden editor's empty text would clear the cell.
  if (!FRichEdit->isVisible()) {
    FController->CancelEdit();
    return;
  }
  const TScopedValue<bool> guard(FCommitting, true);
  const int32_t col = FController->EditCol(), row = FController->EditRow();
  const std::u16string text = FRichEdit->GetPlainText();
  if (!ValidateEditText(text)) return;
  FController->CommitEdit(text, FRichEdit->GetRuns(), FRichEdit->HasRichFormatting());
  if (FPendingFill) {
    // The fill is a second change of the cell, a step of its own.
    const uint32_t c = FPendingFillColor;
    CommitPendingFill(col, row, 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu));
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

void TCorvaniteGridView::SyncFormulaBarPreview(std::u16string_view AText, const TRichTextRuns& ARuns, bool AHasRich) {
  if (FReadOnly || FController == nullptr || !CanStartEdit()) return;
  if (!FRichEdit->isVisible()) {
    if (!FController->IsEditing()) FController->StartEdit(TGridEditMode::emEdit);
    if (FController->IsEditing()) ShowEditor(AText, TGridEditMode::emEdit, false);
    return;
  }
  if (FWorkbook == nullptr) {
    SetEditPlainText(AText);
  } else if (TWorksheet* sheet = ActiveSheet()) {
    const TCellFormat format =
        sheet->ResolveFormat(TCellAddress{FController->EditCol(), FController->EditRow()}, &FWorkbook->StyleSheet());
    FRichEdit->LoadContent(AHasRich ? ARuns : TRichTextRuns{}, AText, format.Font);
  }
  RepositionEditor();
  FRichEdit->update();
  UpdateFormulaRefHighlights();
}

void TCorvaniteGridView::EndFormulaBarPreview() {
  if (!FFormulaBarPreview) return;
  FFormulaBarPreview = false;
  if (FController != nullptr) FController->CancelEdit();
  HideEditor();
}

std::u16string TCorvaniteGridView::GetEditPlainText() const {
  return FRichEdit->isVisible() ? FRichEdit->GetPlainText() : std::u16string();
}

void TCorvaniteGridView::SetEditPlainText(std::u16string_view AText) {
  if (FRichEdit->isVisible()) FRichEdit->SetPlainTextQuiet(AText);
}

bool TCorvaniteGridView::TryInplaceUndo() { return FRichEdit->isVisible() && FRichEdit->TryUndo(); }

bool TCorvaniteGridView::TryInplaceRedo() { return FRichEdit->isVisible() && FRichEdit->TryRedo(); }

void TCorvaniteGridView::ApplyEditFont(const TCellFontInfo& AFont) {
  if (!IsEditingNow()) return;
  TRichTextDocument& doc = FRichEdit->Document();
  if (doc.SelLength() > 0) {
    FRichEdit->ApplyFont(AFont, 0x3F);
    return;
  }
  const int32_t caret = doc.Caret();
  doc.SelectAll();
  FRichEdit->ApplyFont(AFont, 0x3F);
  doc.SetSelection(caret, 0);
  FRichEdit->update();
}

void TCorvaniteGridView::RichCancel() {
  // Escape with the completion list shown closes only the list.
  if (FFormulaAssist->Visible()) {
    FFormulaAssist->Hide();
    return;
  }
  CancelInplaceEdit();
  setFocus(Qt::OtherFocusReason);
}

void TCorvaniteGridView::RichNavigate() {
  if (FController == nullptr) return;
  const int key = FRichEdit->NavKey();
  const bool back = FRichEdit->NavShift() || key == Qt::Key_Backtab;
  CapturePrevSelection();
  CommitActiveEditor();
  if (FController->IsEditing()) return;
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    if (FTabKey == tkNextControl) {
      ExitToNextControl(!back);
      return;
    }
    ApplyTabMove(back);
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    ApplyEnterMove(back);
  } else if (key == Qt::Key_Up || key == Qt::Key_Down) {
    FController->MoveActive(0, key == Qt::Key_Up ? -1 : 1, false);
    FController->EnsureActiveVisible();
  } else if (key == Qt::Key_Left || key == Qt::Key_Right) {
    FController->MoveActive(FController->RtlFlipColDelta(key == Qt::Key_Left ? -1 : 1), 0, false);
    FController->EnsureActiveVisible();
  }
  UpdateScrollbars();
  InvalidateSelectionDelta(*FPrevSelection);
  if (OnSelectionChanged) OnSelectionChanged(this);
  setFocus(Qt::OtherFocusReason);
}

void TCorvaniteGridView::EditorExit() {
  if (FController == nullptr || FOpeningEditor || FCommitting || FFormulaBarPreview || FFormulaAssist->Visible())
    return;
  QWidget* focused = QApplication::focusWidget();
  // A click on the grid while the formula takes a reference points instead.
  if (CanPointPick() && focused == this) return;
  if (focused != nullptr && (focused == FMiniBar || FMiniBar->isAncestorOf(focused))) return;
  if (FController->IsEditing()) CommitActiveEditor();
}

void TCorvaniteGridView::RichChanged() {
  if (!FApplyingPointRef && FController != nullptr) {
    FController->EndPointMode();
    FPointRefStart = -1;
    FPointRefLen = 0;
  }
  RepositionEditor();
  if (FAllowRichTextEdit && !FFormulaBarPreview && !FRichEdit->IsFormulaEdit()) {
    if (FMiniBar->isVisible()) FMiniBar->SyncFromEditor();
  } else if (FFormulaBarPreview || FRichEdit->IsFormulaEdit()) {
    FMiniBar->hide();
  }
  if (FApplyingPointRef || (FController != nullptr && FController->IsPointMode()))
    FFormulaAssist->Hide();
  else if (FAllowFormulaAutoComplete)
    FFormulaAssist->UpdateFromEditor();
  else
    FFormulaAssist->Hide();
  if (OnEditTextChanged) OnEditTextChanged(this);
  UpdateFormulaRefHighlights();
}

void TCorvaniteGridView::RestoreEditorBackground() {
  // A fill chosen during the edit tinted the editor; the next edit starts plain.
  if (FEditorTinted) FRichEdit->SetBackgroundColor(FEditorBackground);
  FEditorTinted = false;
}

void TCorvaniteGridView::MiniBarFill() {
  FEditorTinted = true;
  FPendingFill = true;
  FPendingFillColor = FMiniBar->FillColor();
  FRichEdit->SetBackgroundColor(FPendingFillColor);
}

}  // namespace corvanite
