// Grid view: pointer input handed to the controller in grid coordinates,
// with the cursors, repaints and events that follow each press, move and
// release (drop buttons first; borders resize, double clicks auto-fit).
#include <QMetaObject>
#include <QMouseEvent>
#include <QTimer>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.GridView.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.Workbook.h"

namespace corvanite {

namespace {

// The controller's key mask: Shift 1, Ctrl 2, Alt 4.
uint32_t KeysToMod(Qt::KeyboardModifiers AModifiers) {
  uint32_t keys = 0;
  if (AModifiers & Qt::ShiftModifier) keys |= 1;
  if (AModifiers & Qt::ControlModifier) keys |= 2;
  if (AModifiers & Qt::AltModifier) keys |= 4;
  return keys;
}

TCorvaniteShiftState ShiftOf(Qt::KeyboardModifiers AModifiers, bool ADouble) {
  TCorvaniteShiftState shift = 0;
  if (AModifiers & Qt::ShiftModifier) shift |= ssShift;
  if (AModifiers & Qt::AltModifier) shift |= ssAlt;
  if (AModifiers & Qt::ControlModifier) shift |= ssCtrl;
  if (ADouble) shift |= ssDouble;
  return shift | ssLeft;
}

Qt::CursorShape CursorForArea(TGridHitArea AArea) {
  switch (AArea) {
    case haColResize:
      return Qt::SizeHorCursor;
    case haRowResize:
      return Qt::SizeVerCursor;
    default:
      return Qt::ArrowCursor;
  }
}

}  // namespace

QPointF TCorvaniteGridView::GridPoint(const QPointF& AClient) const {
  return AClient - QPointF(FGridClientRect.topLeft());
}

void TCorvaniteGridView::mousePressEvent(QMouseEvent* AEvent) {
  QWidget::mousePressEvent(AEvent);
  if (FController == nullptr) return;
  const QPointF g = GridPoint(AEvent->position());
  const float gx = static_cast<float>(g.x()), gy = static_cast<float>(g.y());
  if (AEvent->button() == Qt::LeftButton && HandleDropButtonPress(static_cast<int32_t>(gx), static_cast<int32_t>(gy)))
    return;
  // A press on the grid ends the open edit first.
  if (IsEditingNow()) {
    CommitActiveEditor();
    if (IsEditingNow()) return;
  }
  CapturePrevSelection();
  const uint32_t keys = KeysToMod(AEvent->modifiers());
  const bool wasResizing = FController->IsResizing();
  const TGridHitTest hit = FController->HitTest(gx, gy);
  if (AEvent->button() == Qt::RightButton && FController->TryRightClickInSelection(hit)) {
    InvalidateSelectionDelta(*FPrevSelection);
    if (OnSelectionChanged) OnSelectionChanged(this);
    return;
  }
  if (AEvent->button() != Qt::LeftButton) return;
  FController->ResetAutoScrollThrottle();
  FController->MouseDown(gx, gy, keys);
  if (FController->IsResizing()) {
    FLastResizeGuide = -1;
    setCursor(FController->ResizeKind() == rkCol ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    if (!FLiveRowColResize) UpdateResizeFeedback();
    return;
  }
  if (FController->IsHeaderDragging()) {
    setCursor(Qt::SizeAllCursor);
    return;
  }
  if (!wasResizing) {
    InvalidateSelectionDelta(*FPrevSelection);
    if (OnSelectionChanged) OnSelectionChanged(this);
  }
  if (hit.Area == haCell && OnCellClick) OnCellClick(this, EventSheetIndex(), hit.Col, hit.Row, mbLeft, ShiftOf(AEvent->modifiers(), false));
}

void TCorvaniteGridView::mouseMoveEvent(QMouseEvent* AEvent) {
  QWidget::mouseMoveEvent(AEvent);
  if (FController == nullptr) return;
  const QPointF g = GridPoint(AEvent->position());
  const float gx = static_cast<float>(g.x()), gy = static_cast<float>(g.y());
  if (!(AEvent->buttons() & Qt::LeftButton)) {
    setCursor(CursorForArea(FController->HitTest(gx, gy).Area));
    return;
  }
  const uint32_t keys = KeysToMod(AEvent->modifiers());
  if (FController->IsResizing()) {
    FController->MouseMove(gx, gy, keys);
    UpdateResizeFeedback();
    return;
  }
  if (FController->IsHeaderDragging()) {
    FController->MouseMove(gx, gy, keys);
    if (FController->IsHeaderReordering()) {
      const int32_t guide = RoundToInt(FController->HeaderDragGuidePos());
      if (guide != FLastResizeGuide) {
        FLastResizeGuide = guide;
        InvalidateGridClient();
      }
    }
    return;
  }
  if (FController->IsFillDragging() || FController->IsDrawingDragging()) {
    FController->MouseMove(gx, gy, keys);
    InvalidateGridClient();
    return;
  }
  if (FController->IsSelectionDragging()) {
    TGridSelection before;
    before.Assign(FController->Selection());
    FController->MouseMove(gx, gy, keys);
    if (!FController->Selection().SameAs(&before)) {
      InvalidateSelectionDelta(before);
      if (OnSelectionChanged) OnSelectionChanged(this);
    }
  }
}

void TCorvaniteGridView::mouseReleaseEvent(QMouseEvent* AEvent) {
  QWidget::mouseReleaseEvent(AEvent);
  if (FController == nullptr) return;
  const QPointF g = GridPoint(AEvent->position());
  const TGridResizeKind resizeKind = FController->ResizeKind();
  const int32_t resizeIndex = FController->ResizeIndex();
  const bool headerDrag = FController->IsHeaderDragging();
  const bool changingDrag = FController->IsFillDragging() || FController->IsDrawingDragging();
  FController->MouseUp(static_cast<float>(g.x()), static_cast<float>(g.y()), KeysToMod(AEvent->modifiers()));
  FSelectScrollTimer->stop();
  unsetCursor();
  if (headerDrag) {
    FLastResizeGuide = -1;
    InvalidateGridClient();
    if (OnSelectionChanged) OnSelectionChanged(this);
    return;
  }
  if (resizeKind != rkNone) {
    FLastResizeGuide = -1;
    UpdateScrollbars();
    if (OnLayoutChanged) OnLayoutChanged(this);
    if (resizeKind == rkCol)
      InvalidateFromCol(resizeIndex);
    else
      InvalidateFromRow(resizeIndex);
    return;
  }
  if (changingDrag) {
    InvalidateGridClient();
    if (OnSelectionChanged) OnSelectionChanged(this);
    if (OnCellChanged) OnCellChanged(this);
    return;
  }
  InvalidateSelectionDelta(*FPrevSelection);
  if (!FController->Selection().SameAs(FPrevSelection.get()) && OnSelectionChanged) OnSelectionChanged(this);
}

void TCorvaniteGridView::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  if (FController == nullptr || AEvent->button() != Qt::LeftButton) return;
  const QPointF g = GridPoint(AEvent->position());
  const TGridHitTest hit = FController->HitTest(static_cast<float>(g.x()), static_cast<float>(g.y()));
  if (hit.Area == haColResize) {
    if (const int32_t first = FController->AutoFitColumn(hit.Col); first > 0) {
      UpdateScrollbars();
      if (OnLayoutChanged) OnLayoutChanged(this);
      InvalidateFromCol(first);
    }
    return;
  }
  if (hit.Area == haRowResize) {
    if (FController->AutoFitRow(hit.Row)) {
      UpdateScrollbars();
      if (OnLayoutChanged) OnLayoutChanged(this);
      InvalidateFromRow(hit.Row);
    }
    return;
  }
  if (hit.Area != haCell) return;
  if (OnCellDblClick) OnCellDblClick(this, EventSheetIndex(), hit.Col, hit.Row, mbLeft, ShiftOf(AEvent->modifiers(), true));
  // The editor opens after the press has been handled.
  if (!FEditShowPending && !FReadOnly) {
    FEditShowPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          FEditShowPending = false;
          if (!IsEditingNow()) BeginInplaceEdit(u"", TGridEditMode::emEdit);
        },
        Qt::QueuedConnection);
  }
}

}  // namespace corvanite
