// Grid view: the keyboard while no editor has the focus. Typed characters
// and input-method commits open an edit; the other keys go to the shared key
// handling (the view's own keys first, then the controller's).
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <optional>

#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.GridView.h"

namespace corvanite {

void TCorvaniteGridView::ExitToNextControl(bool AForward) {
  // QWidget's tab-chain walk starts at the focused widget; the view takes it first.
  if (!hasFocus()) setFocus(Qt::TabFocusReason);
  focusNextPrevChild(AForward);
}

void TCorvaniteGridView::focusInEvent(QFocusEvent* AEvent) { AEvent->accept(); }

void TCorvaniteGridView::focusOutEvent(QFocusEvent* AEvent) { AEvent->accept(); }

bool TCorvaniteGridView::event(QEvent* AEvent) {
  // Tab belongs to the grid (a cell move, or the view's own focus hand-over),
  // not to QWidget's focus chain.
  if (AEvent->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(AEvent);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QWidget::event(AEvent);
}

void TCorvaniteGridView::TypedText(const std::u16string& AText, char16_t ACode) {
  if (!CanStartEdit() || FController->IsEditing()) return;
  if (ACode < 32) return;
  FController->StartEdit(TGridEditMode::emEnter);
  if (FController->IsEditing()) ShowEditor(AText, TGridEditMode::emEnter, true);
}

void TCorvaniteGridView::inputMethodEvent(QInputMethodEvent* AEvent) {
  const QString commit = AEvent->commitString();
  if (commit.isEmpty()) {
    QWidget::inputMethodEvent(AEvent);
    return;
  }
  const std::u16string text(reinterpret_cast<const char16_t*>(commit.utf16()), static_cast<size_t>(commit.size()));
  TypedText(text, text.front());
  AEvent->accept();
}

void TCorvaniteGridView::keyPressEvent(QKeyEvent* AEvent) {
  const int key = AEvent->key();
  const Qt::KeyboardModifiers mods = AEvent->modifiers();
  const bool ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier;
  const QString text = AEvent->text();
  if (OnShortcutKey && FController != nullptr && !FController->IsEditing() && OnShortcutKey(key, mods)) {
    AEvent->accept();
    return;
  }
  // A typed character: Ctrl with a letter is the letter's control code (as
  // the platforms that send codes give it); otherwise Ctrl or Alt types
  // nothing (AltGr arrives as composed text without them).
  if (!IsCommandKey(key) && !text.isEmpty() && !alt && (!ctrl || (key >= Qt::Key_A && key <= Qt::Key_Z))) {
    std::u16string typed(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
    char16_t code = typed.front();
    if (ctrl && !alt) code = static_cast<char16_t>(key - Qt::Key_A + 1);
    const bool wasEditing = FController != nullptr && FController->IsEditing();
    TypedText(typed, code);
    if (code >= 32 && FController != nullptr && !wasEditing && FController->IsEditing()) {
      AEvent->accept();
      return;
    }
    if (!ctrl) {
      QWidget::keyPressEvent(AEvent);
      return;
    }
  }
  QWidget::keyPressEvent(AEvent);
  if (FController == nullptr || FController->IsEditing()) return;
  // Delete that may change nothing is left for the owner.
  if (key == Qt::Key_Delete &&
      (FReadOnly || (FController->SelectedDrawingIndex() < 0 &&
                     !FController->CanEditCell(FController->Selection().ActiveCol(),
                                               FController->Selection().ActiveRow()))))
    return;
  AEvent->accept();
  (void)GridCommandKey(key, mods, std::nullopt);
}

void TCorvaniteGridView::GridOpenEditor(std::u16string_view AInitialText, TGridEditMode AMode) {
  ShowEditor(AInitialText, AMode, true);
}

}  // namespace corvanite
