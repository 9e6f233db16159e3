// Grid view: Qt's pointer events in grid coordinates handed to the shared
// pointer handling, and the widget's side of it: the focus a press takes
// and the edit it ends, the editor a double click opens once after the
// press, and the hyperlink hint as the widget's tooltip.
#include <QMetaObject>
#include <QMouseEvent>
#include <QToolTip>

#include "Corvanite.Grid.Controller.h"
#include "Corvanite.GridView.h"
#include "Corvanite.InplaceRichEdit.h"

namespace corvanite {

QPointF TCorvaniteGridView::GridPoint(const QPointF& AClient) const {
  return AClient - QPointF(FGridClientRect.topLeft());
}

bool TCorvaniteGridView::GridDropButtonPress(float AX, float AY) {
  return HandleDropButtonPress(static_cast<int32_t>(AX), static_cast<int32_t>(AY));
}

bool TCorvaniteGridView::GridEndEditForPress() {
  // The focus change may already commit the edit through the editor's exit.
  if (focusPolicy() != Qt::NoFocus && !hasFocus()) setFocus(Qt::MouseFocusReason);
  if (FFormulaBarPreview) {
    EndFormulaBarPreview();
  } else if (FRichEdit->isVisible()) {
    if (FController->IsEditing())
      CommitActiveEditor();
    else
      HideEditor();
    if (FController->IsEditing()) return false;  // a refused value keeps the editor open
  }
  return true;
}

void TCorvaniteGridView::GridOpenEditOnDoublePress() {
  if (FEditShowPending) return;
  // The editor opens after the press has been handled, once however fast the clicks come.
  FEditShowPending = true;
  QMetaObject::invokeMethod(this, [this] { ShowEditorNow(); }, Qt::QueuedConnection);
}

void TCorvaniteGridView::mousePressEvent(QMouseEvent* AEvent) {
  QWidget::mousePressEvent(AEvent);
  PointerPress(AEvent, false);
}

void TCorvaniteGridView::PointerPress(QMouseEvent* AEvent, bool ADouble) {
  const QPointF g = GridPoint(AEvent->position());
  GridPointerPress(AEvent->button(), AEvent->modifiers(), ADouble, static_cast<float>(g.x()), static_cast<float>(g.y()));
}

void TCorvaniteGridView::mouseMoveEvent(QMouseEvent* AEvent) {
  QWidget::mouseMoveEvent(AEvent);
  const QPointF g = GridPoint(AEvent->position());
  GridPointerMove((AEvent->buttons() & Qt::LeftButton) != 0, AEvent->modifiers(), static_cast<float>(g.x()),
                  static_cast<float>(g.y()));
}

void TCorvaniteGridView::mouseReleaseEvent(QMouseEvent* AEvent) {
  QWidget::mouseReleaseEvent(AEvent);
  const QPointF g = GridPoint(AEvent->position());
  GridPointerRelease(AEvent->modifiers(), static_cast<float>(g.x()), static_cast<float>(g.y()));
}

void TCorvaniteGridView::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  // Qt sends the second press as this event: the press path with the double
  // flag (it auto-fits a border once), then the double-click steps for drawings.
  PointerPress(AEvent, true);
  if (AEvent->button() != Qt::LeftButton) return;
  const QPointF g = GridPoint(AEvent->position());
  GridDoubleClick(static_cast<float>(g.x()), static_cast<float>(g.y()));
}

void TCorvaniteGridView::leaveEvent(QEvent* AEvent) {
  QWidget::leaveEvent(AEvent);
  GridPointerLeave();
}

void TCorvaniteGridView::GridShowHint() {
  QToolTip::hideText();
  setToolTip(FHint);
}

void TCorvaniteGridView::GridHideHint() {
  QToolTip::hideText();
  setToolTip(QString());
}

}  // namespace corvanite
