// Grid view: putting cell references into the formula being edited by
// clicking, dragging and arrow keys, the routing of the editor's keys between
// the completion list, argument steps and pointing, and the coloured boxes
// of the references the formula holds.
#include <algorithm>

#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Formula.Assist.h"
#include "Corvanite.Formula.Assist.Vcl.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.GridView.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.RichMiniBar.h"

namespace corvanite {

namespace {

constexpr int32_t kPointMaxCol = 16384;
constexpr int32_t kPointMaxRow = 1048576;

}  // namespace

bool TCorvaniteGridView::CanPointPick() const {
  return FController != nullptr && FController->IsEditing() && !FFormulaBarPreview && FRichEdit->isVisible() &&
         FRichEdit->IsFormulaEdit();
}

bool TCorvaniteGridView::CanKeyboardPoint() const {
  if (!CanPointPick()) return false;
  if (FController->IsPointMode()) return true;
  return FRichEdit->EditMode() == TGridEditMode::emEnter &&
         TFormulaAssist::CaretAllowsPointing(FRichEdit->GetPlainText(), FRichEdit->Document().Caret());
}

void TCorvaniteGridView::ApplyPointRef(std::u16string_view ARef, bool ANew) {
  if (!FRichEdit->isVisible()) return;
  const TScopedValue<bool> guard(FApplyingPointRef, true);
  if (ANew || FPointRefStart < 0) {
    FPointRefStart = FRichEdit->Document().Caret();
    FPointRefLen = 0;
  }
  FRichEdit->ReplaceTextAt(FPointRefStart, FPointRefLen, ARef);
  FPointRefLen = static_cast<int32_t>(ARef.size());
}

void TCorvaniteGridView::KeyboardPoint(int AKey, Qt::KeyboardModifiers AShift) {
  if (FController == nullptr) return;
  int32_t dc = 0, dr = 0;
  switch (AKey) {
    case Qt::Key_Left: dc = FController->RtlFlipColDelta(-1); break;
    case Qt::Key_Right: dc = FController->RtlFlipColDelta(1); break;
    case Qt::Key_Up: dr = -1; break;
    case Qt::Key_Down: dr = 1; break;
    default: return;
  }
  const bool wasPointing = FController->IsPointMode();
  const auto clampCol = [](int32_t ACol) { return std::clamp(ACol, 1, kPointMaxCol); };
  const auto clampRow = [](int32_t ARow) { return std::clamp(ARow, 1, kPointMaxRow); };
  if (!wasPointing)
    FController->BeginPointMode(clampCol(FController->EditCol() + dc), clampRow(FController->EditRow() + dr));
  else if (!(AShift & Qt::ShiftModifier))
    FController->BeginPointMode(clampCol(FController->PointEndCol() + dc), clampRow(FController->PointEndRow() + dr));
  else
    FController->UpdatePointMode(clampCol(FController->PointEndCol() + dc), clampRow(FController->PointEndRow() + dr));
  FFormulaAssist->Hide();
  ApplyPointRef(FController->PointRefA1(), !wasPointing);
  InvalidateAll();
  if (FRichEdit->focusPolicy() != Qt::NoFocus) FRichEdit->setFocus(Qt::OtherFocusReason);
}

void TCorvaniteGridView::GridPointPress(const TGridHitTest& AHit, Qt::MouseButton, Qt::KeyboardModifiers AModifiers,
                                        bool) {
  FFormulaAssist->Hide();
  FMiniBar->hide();
  if (!FController->IsPointMode()) {
    FController->BeginPointMode(AHit.Col, AHit.Row);
    ApplyPointRef(FController->PointRefA1(), true);
  } else {
    FController->UpdatePointMode(AHit.Col, AHit.Row);
    ApplyPointRef(FController->PointRefA1(), false);
  }
  FireCellPointer(AHit.Col, AHit.Row, Qt::LeftButton, AModifiers, false);
  if (FRichEdit->isVisible() && FRichEdit->focusPolicy() != Qt::NoFocus) FRichEdit->setFocus(Qt::MouseFocusReason);
  InvalidateAll();
}

void TCorvaniteGridView::GridPointDrag(const TGridHitTest& AHit) {
  if (AHit.Area != haCell) return;
  FController->UpdatePointMode(AHit.Col, AHit.Row);
  ApplyPointRef(FController->PointRefA1(), false);
  InvalidateAll();
}

bool TCorvaniteGridView::FormulaAssistKey(int& AKey, Qt::KeyboardModifiers AShift) {
  if (FFormulaAssist->HandleKey(AKey, AShift)) return true;
  if ((AKey == Qt::Key_Tab || AKey == Qt::Key_Backtab) && FRichEdit->IsFormulaEdit()) {
    const bool moved = FFormulaAssist->TryTabArgument(AKey == Qt::Key_Backtab || (AShift & Qt::ShiftModifier));
    if (moved) AKey = 0;
    return moved;
  }
  const bool arrow = AKey == Qt::Key_Left || AKey == Qt::Key_Right || AKey == Qt::Key_Up || AKey == Qt::Key_Down;
  if (arrow && !(AShift & Qt::ControlModifier) && CanKeyboardPoint()) {
    KeyboardPoint(AKey, AShift);
    AKey = 0;
    return true;
  }
  return false;
}

void TCorvaniteGridView::UpdateFormulaRefHighlights() {
  if (FController == nullptr) return;
  std::u16string text;
  if (FController->IsEditing() && FRichEdit->isVisible()) {
    text = FRichEdit->GetPlainText();
    if (text.empty() || text.front() != u'=') text.clear();
  }
  if (text == FController->FormulaEditText()) return;
  FController->SetFormulaEditText(std::move(text));
  InvalidateAll();
}

}  // namespace corvanite
