// Qt Quick grid view: pointer, hover, wheel, key and input-method events
// handed to the shared input handling in grid-local coordinates, and the
// item's side of it: capture (grabMouse), focus, the hint tip, typing into
// an edit, and the in-place edit's lifecycle over the rich editor item.
#include <QCursor>
#include <QFocusEvent>
#include <QHoverEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QWheelEvent>

#include <algorithm>
#include <utility>
#include <vector>

#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Assist.h"
#include "Corvanite.GridView.Fmx.h"
#include "Corvanite.Grid.ViewRules.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.InplaceRichEdit.Fmx.h"
#include "Corvanite.RichMiniBar.Fmx.h"
#include "Corvanite.Qt.Validation.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

std::u16string QuickText(const QString& AText) {
  return std::u16string(reinterpret_cast<const char16_t*>(AText.utf16()), static_cast<size_t>(AText.size()));
}

}  // namespace

QPointF TFmxCorvaniteGridView::GridPoint(const QPointF& AItem) const { return AItem - FGridClientRect.topLeft(); }

void TFmxCorvaniteGridView::GridSetCursor(Qt::CursorShape AShape) { setCursor(QCursor(AShape)); }

void TFmxCorvaniteGridView::GridCapturePointer() {
  FCaptured = true;
  grabMouse();
}

void TFmxCorvaniteGridView::GridReleasePointer() {
  if (FCaptured) {
    FCaptured = false;
    ungrabMouse();
  }
}

void TFmxCorvaniteGridView::GridHideHint() { FHintTip->setVisible(false); }

void TFmxCorvaniteGridView::UpdateResizeFeedback() {
  if (FLiveRowColResize)
    RequestRepaint();
  else
    WholeUpdate();
}

// --- Qt Quick's events ------------------------------------------------------

void TFmxCorvaniteGridView::mousePressEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  const QPointF g = GridPoint(AEvent->position());
  Guarded([&] {
    GridPointerPress(AEvent->button(), AEvent->modifiers(), false, static_cast<float>(g.x()), static_cast<float>(g.y()));
  });
}

void TFmxCorvaniteGridView::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  const QPointF g = GridPoint(AEvent->position());
  const float x = static_cast<float>(g.x()), y = static_cast<float>(g.y());
  Guarded([&] {
    GridPointerPress(AEvent->button(), AEvent->modifiers(), true, x, y);
    if (AEvent->button() == Qt::LeftButton) GridDoubleClick(x, y);
  });
}

void TFmxCorvaniteGridView::mouseMoveEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  const QPointF p = AEvent->position(), g = GridPoint(p);
  Guarded([&] {
    FHoverX = static_cast<float>(p.x());
    FHoverY = static_cast<float>(p.y());
    GridPointerMove((AEvent->buttons() & Qt::LeftButton) != 0, AEvent->modifiers(), static_cast<float>(g.x()),
                    static_cast<float>(g.y()));
  });
}

void TFmxCorvaniteGridView::mouseReleaseEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  const QPointF g = GridPoint(AEvent->position());
  Guarded([&] { GridPointerRelease(AEvent->modifiers(), static_cast<float>(g.x()), static_cast<float>(g.y())); });
}

void TFmxCorvaniteGridView::hoverMoveEvent(QHoverEvent* AEvent) {
  const QPointF p = AEvent->position(), g = GridPoint(p);
  Guarded([&] {
    FHoverX = static_cast<float>(p.x());
    FHoverY = static_cast<float>(p.y());
    GridPointerMove(false, AEvent->modifiers(), static_cast<float>(g.x()), static_cast<float>(g.y()));
  });
}

void TFmxCorvaniteGridView::hoverLeaveEvent(QHoverEvent* AEvent) {
  QQuickPaintedItem::hoverLeaveEvent(AEvent);
  GridPointerLeave();
}

void TFmxCorvaniteGridView::wheelEvent(QWheelEvent* AEvent) {
  AEvent->accept();
  Guarded([&] { GridWheel(AEvent->angleDelta().y(), AEvent->modifiers()); });
}

void TFmxCorvaniteGridView::focusInEvent(QFocusEvent* AEvent) {
  QQuickPaintedItem::focusInEvent(AEvent);
  RequestRepaint();
}

void TFmxCorvaniteGridView::keyPressEvent(QKeyEvent* AEvent) {
  bool consumed = false;
  Guarded([&] { KeyDown(AEvent->key(), AEvent->text(), AEvent->modifiers(), consumed); });
  AEvent->setAccepted(consumed || FController != nullptr);
}

void TFmxCorvaniteGridView::inputMethodEvent(QInputMethodEvent* AEvent) {
  const QString commit = AEvent->commitString();
  if (commit.isEmpty()) {
    QQuickPaintedItem::inputMethodEvent(AEvent);
    return;
  }
  bool consumed = false;
  Guarded([&] { TypedText(QuickText(commit), consumed); });
  AEvent->accept();
}

// --- The pointer's editing steps ----------------------------------------------

bool TFmxCorvaniteGridView::GridEndEditForPress() {
  if (FFormulaBarPreview) {
    EndFormulaBarPreview();
  } else if (FController->IsEditing()) {
    CommitActiveEditor();
    if (FController->IsEditing()) return false;  // a refused value keeps the edit open
  } else if (FRichEdit->isVisible()) {
    HideEditor();
  }
  forceActiveFocus(Qt::MouseFocusReason);
  return true;
}

void TFmxCorvaniteGridView::GridOpenEditOnDoublePress() {
  FController->StartEdit(TGridEditMode::emEdit);
  if (FController->IsEditing()) ShowEditor(u"", TGridEditMode::emEdit);
}

void TFmxCorvaniteGridView::GridOpenEditor(std::u16string_view AInitialText, TGridEditMode AMode) {
  ShowEditor(AInitialText, AMode);
}

void TFmxCorvaniteGridView::GridPointPress(const TGridHitTest& AHit, Qt::MouseButton AButton,
                                           Qt::KeyboardModifiers AShift, bool ADouble) {
  // A press while pointing extends the range from its anchor; the focus stays in the editor.
  const bool extend = FController->IsPointMode();
  if (extend)
    FController->UpdatePointMode(AHit.Col, AHit.Row);
  else
    FController->BeginPointMode(AHit.Col, AHit.Row);
  ApplyPointRef(FController->PointRefA1(), !extend);
  FireCellPointer(AHit.Col, AHit.Row, AButton, AShift, ADouble);
  FRichEdit->forceActiveFocus(Qt::OtherFocusReason);
  RequestRepaint();
}

void TFmxCorvaniteGridView::GridPointDrag(const TGridHitTest& AHit) {
  if (AHit.Area != haCell) return;
  FController->UpdatePointMode(AHit.Col, AHit.Row);
  ApplyPointRef(FController->PointRefA1(), false);
  RequestRepaint();
}

// --- Keys ---------------------------------------------------------------------

void TFmxCorvaniteGridView::ExitToNextControl(bool AForward) {
  QQuickItem* next = nextItemInFocusChain(AForward);
  if (next != nullptr && next != this) next->forceActiveFocus(AForward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void TFmxCorvaniteGridView::TypedText(const std::u16string& AText, bool& AConsumed) {
  if (FController == nullptr || AText.empty()) return;
  if (FController->IsEditing()) return;
  if (!CanStartEdit()) return;
  AConsumed = true;
  const char16_t code = AText.front();
  if (code < 32 || code == 127) return;
  FController->StartEdit(TGridEditMode::emEnter);
  if (FController->IsEditing()) ShowEditor(AText, TGridEditMode::emEnter);
}

void TFmxCorvaniteGridView::KeyDown(int AKey, const QString& AText, Qt::KeyboardModifiers AShift, bool& AConsumed) {
  if (FController == nullptr) return;
  const bool ctrl = AShift & Qt::ControlModifier, alt = AShift & Qt::AltModifier;
  if (FController->IsEditing()) return;  // the editor has the keys
  if (OnShortcutKey && OnShortcutKey(AKey, AShift)) {
    AConsumed = true;
    return;
  }
  if (AKey == Qt::Key_Delete && FReadOnly) return;
  // A typed character opens an edit; the rule is asked for every key that reaches this step.
  const bool allowed = CanStartEdit();
  if (!IsCommandKey(AKey) && !AText.isEmpty() && !ctrl && !alt) {
    const std::u16string typed = QuickText(AText);
    if (allowed && typed.front() >= 32 && typed.front() != 127) {
      FController->StartEdit(TGridEditMode::emEnter);
      if (FController->IsEditing()) ShowEditor(typed, TGridEditMode::emEnter);
      AConsumed = true;
      return;
    }
  }
  AConsumed = GridCommandKey(AKey, AShift, allowed);
}

// --- The edit lifecycle -------------------------------------------------------

bool TFmxCorvaniteGridView::CanPointPick() const {
  return FController != nullptr && FController->IsEditing() && !FFormulaBarPreview && FRichEdit->isVisible() &&
         FRichEdit->IsFormulaEdit();
}

void TFmxCorvaniteGridView::ShowEditor(std::u16string_view AInitialText, TGridEditMode AMode, bool AActivate) {
  TWorksheet* sheet = ActiveSheet();
  if (FController == nullptr || FWorkbook == nullptr || sheet == nullptr || FReadOnly) return;
  {
    const TScopedValue<bool> opening(FOpeningEditor, true);
    FPointRefStart = -1;
    FPointRefLen = 0;
    const int32_t col = FController->EditCol(), row = FController->EditRow();
    const TCellFormat format = sheet->ResolveFormat(TCellAddress{col, row}, &FWorkbook->StyleSheet());
    const TCell cell = sheet->GetCellAt(col, row);
    const bool fromCell = AActivate && AInitialText.empty();
    const std::u16string text =
        fromCell ? GridCellEditText(*sheet, *FWorkbook, col, row, true) : std::u16string(AInitialText);
    FFormulaBarPreview = !AActivate;
    FPendingFill = false;
    // A preview takes neither the focus nor presses: a press goes to the grid and ends it.
    FRichEdit->setActiveFocusOnTab(AActivate);
    FRichEdit->setAcceptedMouseButtons(AActivate ? Qt::AllButtons : Qt::NoButton);
    FRichEdit->setVisible(true);
    FRichEdit->SetRenderScale(static_cast<float>(FController->Viewport().EffectiveDPI()) / 96);
    FRichEdit->SetAlignment(format.Alignment, format.Font);
    FRichEdit->SetWrap(format.Alignment.WrapText);
    RepositionEditor();
    // Loading hands the editor the focus; a preview gives it back to where it was.
    QQuickItem* prior = window() != nullptr ? window()->activeFocusItem() : nullptr;
    // The caret at the end of the content: typing adds to it.
    if (FFormulaBarPreview || !fromCell)
      FRichEdit->BeginEditPlain(text, format.Font, AMode, false);
    else if (cell.Value.Kind != cvkFormula && !cell.RichText.empty() && !text.empty())
      FRichEdit->BeginEdit(cell.RichText, text, format.Font, AMode, false);
    else
      FRichEdit->BeginEditPlain(text, format.Font, AMode, false);
    RepositionEditor();
    if (AActivate) {
      PositionMiniBar();
      FRichEdit->forceActiveFocus(Qt::OtherFocusReason);
    } else if (prior != nullptr && prior != FRichEdit) {
      prior->forceActiveFocus(Qt::OtherFocusReason);
    }
  }
  if (AActivate && OnEditStart) OnEditStart(this);
  RequestRepaint();
  UpdateFormulaRefHighlights();
}

void TFmxCorvaniteGridView::BeginInplaceEdit(std::u16string_view AInitialText) {
  if (!CanStartEdit()) return;
  if (!FController->IsEditing()) FController->StartEdit(TGridEditMode::emEdit);
  if (FController->IsEditing()) ShowEditor(AInitialText, TGridEditMode::emEdit, true);
}

void TFmxCorvaniteGridView::SyncFormulaBarPreview(std::u16string_view AText, const TRichTextRuns& ARuns,
                                                  bool AHasRich) {
  if (FReadOnly || FController == nullptr || !CanStartEdit()) return;
  if (!FRichEdit->isVisible()) {
    if (!FController->IsEditing()) FController->StartEdit(TGridEditMode::emEdit);
    if (FController->IsEditing()) ShowEditor(AText, TGridEditMode::emEdit, false);
  }
  if (!FRichEdit->isVisible()) return;
  if (TWorksheet* sheet = ActiveSheet(); FWorkbook != nullptr && sheet != nullptr) {
    const TCellFormat format = sheet->ResolveFormat(TCellAddress{FController->EditCol(), FController->EditRow()},
                                                    &FWorkbook->StyleSheet());
    FRichEdit->LoadContent(AHasRich ? ARuns : TRichTextRuns{}, AText, format.Font);
  } else {
    SetEditPlainText(AText);
  }
  RepositionEditor();
  FRichEdit->update();
  UpdateFormulaRefHighlights();
}

void TFmxCorvaniteGridView::EndFormulaBarPreview() {
  if (!FFormulaBarPreview) return;
  FFormulaBarPreview = false;
  if (FController != nullptr) FController->CancelEdit();
  HideEditor();
}

std::u16string TFmxCorvaniteGridView::GetEditPlainText() const {
  return FRichEdit->isVisible() ? FRichEdit->GetPlainText() : std::u16string();
}

void TFmxCorvaniteGridView::SetEditPlainText(std::u16string_view AText) {
  if (FRichEdit->isVisible()) FRichEdit->SetPlainTextQuiet(AText);
}

void TFmxCorvaniteGridView::ApplyEditFont(const TCellFontInfo& AFont) {
  if (!IsEditingNow()) return;
  TRichTextDocument& doc = FRichEdit->Document();
  if (doc.SelLength() > 0) {
    FRichEdit->ApplyFont(AFont, 63);
    return;
  }
  const int32_t caret = doc.Caret();
  doc.SelectAll();
  FRichEdit->ApplyFont(AFont, 63);
  doc.SetSelection(caret, 0);
  FRichEdit->update();
}

bool TFmxCorvaniteGridView::ProcessKeyDown(int AKey, const QString& AText, Qt::KeyboardModifiers AShift) {
  bool consumed = false;
  Guarded([&] { KeyDown(AKey, AText, AShift, consumed); });
  return consumed;
}

void TFmxCorvaniteGridView::UpdateFormulaRefHighlights() {
  if (FController == nullptr) return;
  std::u16string text;
  if (FController->IsEditing() && FRichEdit->isVisible()) {
    text = FRichEdit->GetPlainText();
    if (text.empty() || text.front() != u'=') text.clear();
  }
  if (text == FController->FormulaEditText()) return;
  TWorksheet* sheet = ActiveSheet();
  // The boxes the renderer draws for a text: references on this sheet, by colour.
  const auto boxes = [&](const std::u16string& AFormula) {
    std::vector<std::pair<TCellRange, int32_t>> out;
    if (AFormula.empty() || sheet == nullptr || !FController->IsEditing()) return out;
    for (const TFormulaRefHighlight& h :
         TFormulaAssist::RefHighlights(AFormula, FWorkbook, FWorkbook != nullptr ? FWorkbook->ActiveSheetIndex() : -1,
                                       FController->EditCol(), FController->EditRow()))
      if (h.SheetName.empty() || SameTextAscii(h.SheetName, sheet->Name))
        out.emplace_back(h.Range.Normalize(), h.ColorIndex);
    return out;
  };
  const auto before = boxes(FController->FormulaEditText());
  FController->SetFormulaEditText(text);
  const auto after = boxes(text);
  if (before == after) return;
  // Frozen panes show a range in more than one place: the whole grid then.
  if (sheet == nullptr || sheet->FrozenRows() > 0 || sheet->FrozenCols() > 0) {
    RequestRepaint();
    return;
  }
  TGridRect dirty{};
  bool any = false;
  const auto add = [&](const std::vector<std::pair<TCellRange, int32_t>>& AFrom,
                       const std::vector<std::pair<TCellRange, int32_t>>& AOther) {
    for (const auto& box : AFrom) {
      if (std::find(AOther.begin(), AOther.end(), box) != AOther.end()) continue;
      // The 2-pixel outline is centred on the range's edges.
      const TGridRect r = FController->GetRangeBounds(box.first).Inflate(3);
      dirty = any ? dirty.Union(r) : r;
      any = true;
    }
  };
  add(before, after);
  add(after, before);
  if (any) RequestGridRepaint(dirty);
}

void TFmxCorvaniteGridView::RepositionEditor() {
  if (FController == nullptr || !FRichEdit->isVisible()) return;
  const TGridRect c = FController->GetMergedCellRect(FController->EditCol(), FController->EditRow());
  const QRectF grid = FGridClientRect;
  QRectF r(grid.left() + c.Left, grid.top() + c.Top, std::max(1.0f, c.Right - c.Left), std::max(1.0f, c.Bottom - c.Top));
  const qreal need = FRichEdit->ContentWidth();
  if (need > r.width()) {
    // Right-aligned and numeric text grows left, centred text both ways, the rest right.
    const THorizontalAlignment align = FRichEdit->EffectiveHAlign();
    const qreal extra = need - r.width();
    if (align == haRight)
      r.setLeft(r.left() - extra);
    else if (align == haCenter)
      r.adjust(-extra / 2, 0, extra / 2, 0);
    else
      r.setRight(r.right() + extra);
  }
  if (FRichEdit->Wrap()) {
    const qreal height = FRichEdit->ContentHeight();
    if (height > r.height()) r.setBottom(r.top() + height);
  }
  r = r.intersected(grid);
  FRichEdit->setPosition(r.topLeft());
  FRichEdit->setSize(QSizeF(std::max(4.0, r.width()), std::max(4.0, r.height())));
  PositionMiniBar();
}

void TFmxCorvaniteGridView::PositionMiniBar() {
  if (!FRichEdit->isVisible()) return;
  // Only for selected text: the bar would cover the cells above while one types.
  if (FAllowRichTextEdit && !FFormulaBarPreview && !FRichEdit->IsFormulaEdit() &&
      FRichEdit->Document().SelLength() > 0)
    FMiniBar->ShowAbove(QRectF(FRichEdit->position(), FRichEdit->size()));
  else
    FMiniBar->setVisible(false);
}

void TFmxCorvaniteGridView::MiniBarFill() {
  FPendingFill = true;
  FPendingFillColor = FMiniBar->FillColor();
}

void TFmxCorvaniteGridView::EditorExit() {
  if (FController == nullptr || FOpeningEditor || FCommitting || FFormulaBarPreview || !FController->IsEditing())
    return;
  // Focus going into the mini bar keeps the edit.
  const QQuickItem* focus = window() != nullptr ? window()->activeFocusItem() : nullptr;
  for (const QQuickItem* item = focus; item != nullptr; item = item->parentItem())
    if (item == FMiniBar) return;
  Guarded([this] { CommitActiveEditor(); });
}

void TFmxCorvaniteGridView::HideEditor() {
  FFormulaBarPreview = false;
  FPendingFill = false;
  FMiniBar->setVisible(false);
  FRichEdit->setActiveFocusOnTab(true);
  FRichEdit->setAcceptedMouseButtons(Qt::AllButtons);
  FRichEdit->setVisible(false);
  FRichEdit->Document().Clear();
  FPointRefStart = -1;
  FPointRefLen = 0;
  if (FController != nullptr) FController->SetFormulaEditText(std::u16string());
  RequestRepaint();
}

void TFmxCorvaniteGridView::ApplyPointRef(const std::u16string& ARef, bool ANew) {
  const TScopedValue<bool> applying(FApplyingPointRef, true);
  const int32_t length = static_cast<int32_t>(FRichEdit->GetPlainText().size());
  if (ANew || FPointRefStart < 0 || FPointRefStart + FPointRefLen > length) {
    FPointRefStart = FRichEdit->Document().Caret();
    FRichEdit->ReplaceTextAt(FPointRefStart, 0, ARef);
  } else {
    FRichEdit->ReplaceTextAt(FPointRefStart, FPointRefLen, ARef);
  }
  FPointRefLen = static_cast<int32_t>(ARef.size());
  FRichEdit->Document().SetSelection(FPointRefStart + FPointRefLen, 0);
  RepositionEditor();
}

void TFmxCorvaniteGridView::RichChanged() {
  if (!FApplyingPointRef && !FOpeningEditor) {
    // Typing ends the pointing: the next press puts a new reference in.
    FPointRefStart = -1;
    FPointRefLen = 0;
    if (FController != nullptr && FController->IsPointMode()) {
      FController->EndPointMode();
      RequestRepaint();  // the pointed range's frame goes
    }
  }
  RepositionEditor();
  if (FAllowRichTextEdit && !FFormulaBarPreview && !FRichEdit->IsFormulaEdit()) {
    if (FMiniBar->isVisible()) FMiniBar->SyncFromEditor();
  } else if (FFormulaBarPreview || FRichEdit->IsFormulaEdit()) {
    FMiniBar->setVisible(false);
  }
  if (OnEditTextChanged) OnEditTextChanged(this);
  UpdateFormulaRefHighlights();
}

void TFmxCorvaniteGridView::RichNavigate() {
  Guarded([this] {
    const int key = FRichEdit->NavKey();
    const bool shift = FRichEdit->NavShift();
    CommitActiveEditor();
    if (FController == nullptr || FController->IsEditing()) return;
    CapturePrevSelection();
    const float scrollX = FController->Viewport().ScrollX(), scrollY = FController->Viewport().ScrollY();
    switch (key) {
      case Qt::Key_Tab:
      case Qt::Key_Backtab: ApplyTabMove(shift || key == Qt::Key_Backtab); break;
      case Qt::Key_Return:
      case Qt::Key_Enter: ApplyEnterMove(shift); break;
      default: {
        const uint16_t code = ControllerKeyOf(key);
        if (code != 0) FController->KeyDown(code, shift ? 1 : 0);
        break;
      }
    }
    FinishSelectionKey(scrollX, scrollY);
  });
}

bool TFmxCorvaniteGridView::ValidateEditText(std::u16string_view AText) {
  if (FController == nullptr) return true;
  return QtValidateEntry(this, OnDataValidation, FWorkbook, ActiveSheet(), FController->EditCol(),
                         FController->EditRow(), AText, TMsgDlgBtn::mbYes);
}

void TFmxCorvaniteGridView::CommitActiveEditor() {
  if (FController == nullptr || !FController->IsEditing() || FCommitting) return;
  const TScopedValue<bool> guard(FCommitting, true);
  const std::u16string text = FRichEdit->GetPlainText();
  const int32_t col = FController->EditCol(), row = FController->EditRow();
  // A refused text keeps the editor open with its text and the active cell.
  if (!ValidateEditText(text)) return;
  FController->EndPointMode();
  const bool rich = FRichEdit->HasRichFormatting() && !FRichEdit->IsFormulaEdit();
  FController->CommitEdit(text, rich ? FRichEdit->GetRuns() : TRichTextRuns{}, rich);
  // A fill chosen in the mini bar is a second undo step after the value.
  if (FPendingFill && FPendingFillColor != 0) CommitPendingFill(col, row, FPendingFillColor);
  HideEditor();
  forceActiveFocus(Qt::OtherFocusReason);
  if (FAutoRowHeight && FController->AdjustAutoRowHeightForRow(row, true)) RefreshLayout();
  RequestRepaint();
  if (OnEditCommit) OnEditCommit(this);
  if (OnCellChanged) OnCellChanged(this);
}

void TFmxCorvaniteGridView::CancelInplaceEdit() {
  if (FController == nullptr) return;
  const bool editing = FController->IsEditing();
  FController->EndPointMode();
  if (editing) FController->CancelEdit();
  HideEditor();
  forceActiveFocus(Qt::OtherFocusReason);
  RequestRepaint();
  if (editing && OnEditCancel) OnEditCancel(this);
}

}  // namespace corvanite
