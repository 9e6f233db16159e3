#include "Corvanite.ScrollBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTimer>

#include <algorithm>

#include "Corvanite.UiTheme.h"
#include "Corvanite.VclCanvas.Internal.h"

namespace corvanite {

namespace {

constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 50;

enum TArrowDir { adLeft, adRight, adUp, adDown };

void PaintArrow(QPainter& APainter, const QRect& AButton, TArrowDir ADir, const QColor& AColor) {
  const int s = std::max(3, std::min(AButton.width(), AButton.height()) / 5);
  const int cx = AButton.left() + AButton.width() / 2;
  const int cy = AButton.top() + AButton.height() / 2;
  QPolygon tri;
  switch (ADir) {
    case adRight:
      tri << QPoint(cx - s, cy - s) << QPoint(cx - s, cy + s) << QPoint(cx + s, cy);
      break;
    case adLeft:
      tri << QPoint(cx + s, cy - s) << QPoint(cx + s, cy + s) << QPoint(cx - s, cy);
      break;
    case adDown:
      tri << QPoint(cx - s, cy - s) << QPoint(cx + s, cy - s) << QPoint(cx, cy + s);
      break;
    case adUp:
      tri << QPoint(cx - s, cy + s) << QPoint(cx + s, cy + s) << QPoint(cx, cy - s);
      break;
  }
  APainter.setBrush(AColor);
  APainter.drawPolygon(tri);
}

}  // namespace

TCorvaniteScrollBar::TCorvaniteScrollBar(QWidget* AParent) : QWidget(AParent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  FRepeatTimer = new QTimer(this);
  FRepeatTimer->setInterval(kRepeatDelayMs);
  QObject::connect(FRepeatTimer, &QTimer::timeout, this, [this] { RepeatTick(); });
}

TCorvaniteScrollBar::~TCorvaniteScrollBar() { FRepeatTimer->stop(); }

void TCorvaniteScrollBar::SetKind(TCorvaniteScrollKind AValue) {
  if (FKind == AValue) return;
  FKind = AValue;
  update();
}

void TCorvaniteScrollBar::SetMin(int32_t AValue) {
  if (FMin == AValue) return;
  FMin = AValue;
  if (FPosition < FMin)
    SetPosition(FMin);
  else
    update();
}

void TCorvaniteScrollBar::SetMax(int32_t AValue) {
  if (FMax == AValue) return;
  FMax = AValue;
  update();
}

void TCorvaniteScrollBar::SetPageSize(int32_t AValue) {
  AValue = std::max(0, AValue);
  if (FPageSize == AValue) return;
  FPageSize = AValue;
  update();
}

int32_t TCorvaniteScrollBar::LastPosition() const noexcept {
  return TScrollGeometry::LastPosition(FMin, FMax, Page());
}

void TCorvaniteScrollBar::SetPosition(int32_t AValue) {
  const int32_t clamped = std::clamp(AValue, FMin, LastPosition());
  if (clamped == FPosition) return;
  FPosition = clamped;
  update();
  if (OnChange) OnChange(this);
}

void TCorvaniteScrollBar::SetMirrored(bool AValue) {
  if (FMirrored == AValue) return;
  FMirrored = AValue;
  update();
}

void TCorvaniteScrollBar::SetCapsule(bool AValue) {
  if (FCapsule == AValue) return;
  FCapsule = AValue;
  update();
}

void TCorvaniteScrollBar::ApplyTheme(const TCorvaniteUiTheme* ATheme) {
  if (ATheme == nullptr) return;
  FTrack = ATheme->GetScrollBarTrack();
  FThumb = ATheme->GetScrollBarThumb();
  FThumbHot = ATheme->GetScrollBarThumbHot();
  FThumbPressed = ATheme->GetScrollBarThumbPressed();
  FButton = ATheme->GetScrollBarButton();
  FArrow = ATheme->GetScrollBarArrow();
  update();
}

void TCorvaniteScrollBar::ForceLtrChrome() { setLayoutDirection(Qt::LeftToRight); }

TCorvaniteScrollBar::TScrollGeometry TCorvaniteScrollBar::Geometry() const {
  const int32_t thickness = FKind == mskVertical ? width() : height();
  const int32_t length = FKind == mskVertical ? height() : width();
  return TScrollGeometry::Compute(thickness, length, FMin, FMax, Page(), FPosition, MirroredHorizontal());
}

int32_t TCorvaniteScrollBar::HitTest(int32_t AX, int32_t AY) const {
  return Geometry().HitAt(AlongBar(AX, AY), MirroredHorizontal());
}

void TCorvaniteScrollBar::ChangePos(int32_t ADelta) {
  SetPosition(TScrollGeometry::Step(
      FPosition, ADelta, FMin, [this] { return LastPosition(); },
      [this](int32_t AOverflow) {
        if (OnGrowRequest) OnGrowRequest(this, AOverflow);
      }));
}

void TCorvaniteScrollBar::StepFor(int32_t AHit) {
  if (const int32_t delta = TScrollGeometry::StepOf(AHit, Page()); delta != 0) ChangePos(delta);
}

void TCorvaniteScrollBar::RepeatTick() {
  FRepeatTimer->setInterval(kRepeatIntervalMs);
  // A pointer that left the part the press started on pauses the repeat.
  if (HitTest(FLastMouse.x(), FLastMouse.y()) != FRepeatHit) return;
  StepFor(FRepeatHit);
}

void TCorvaniteScrollBar::mousePressEvent(QMouseEvent* AEvent) {
  if (AEvent->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(AEvent);
    return;
  }
  const QPoint pos = AEvent->position().toPoint();
  FLastMouse = pos;
  const int32_t hit = HitTest(pos.x(), pos.y());
  FPressed = hit;
  FRepeatHit = hit;
  if (hit == shThumb) {
    FDragging = true;
    FDragOffset = AlongBar(pos.x(), pos.y()) - Geometry().ThumbStart;
  } else if (hit != shNone) {
    StepFor(hit);
    FRepeatTimer->setInterval(kRepeatDelayMs);
    FRepeatTimer->start();
  }
  update();
}

void TCorvaniteScrollBar::mouseMoveEvent(QMouseEvent* AEvent) {
  const QPoint pos = AEvent->position().toPoint();
  FLastMouse = pos;
  if (FDragging) {
    SetPosition(Geometry().PositionAt(AlongBar(pos.x(), pos.y()) - FDragOffset, FMin, MirroredHorizontal()));
    return;
  }
  FHot = HitTest(pos.x(), pos.y());
  update();
}

void TCorvaniteScrollBar::mouseReleaseEvent(QMouseEvent* AEvent) {
  const QPoint pos = AEvent->position().toPoint();
  FLastMouse = pos;
  FPressed = shNone;
  FDragging = false;
  FRepeatTimer->stop();
  FHot = HitTest(pos.x(), pos.y());
  update();
}

void TCorvaniteScrollBar::leaveEvent(QEvent* AEvent) {
  QWidget::leaveEvent(AEvent);
  if (FDragging) return;
  FHot = shNone;
  update();
}

void TCorvaniteScrollBar::resizeEvent(QResizeEvent* AEvent) {
  QWidget::resizeEvent(AEvent);
  update();
}

void TCorvaniteScrollBar::paintEvent(QPaintEvent*) {
  using vclcanvas::ToQColor;
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  const int w = width(), h = height();
  painter.fillRect(QRect(0, 0, w, h), ToQColor(FTrack));
  const TScrollGeometry g = Geometry();
  const QColor arrow = ToQColor(FArrow);
  QRect thumb;
  if (FKind == mskVertical) {
    const QRect top(0, 0, w, g.Button), bottom(0, h - g.Button, w, g.Button);
    painter.fillRect(top, ToQColor(FButton));
    painter.fillRect(bottom, ToQColor(FButton));
    PaintArrow(painter, top, adUp, arrow);
    PaintArrow(painter, bottom, adDown, arrow);
    thumb = QRect(0, g.ThumbStart, w, g.ThumbLength);
  } else {
    const QRect left(0, 0, g.Button, h), right(w - g.Button, 0, g.Button, h);
    painter.fillRect(left, ToQColor(FButton));
    painter.fillRect(right, ToQColor(FButton));
    PaintArrow(painter, left, adLeft, arrow);
    PaintArrow(painter, right, adRight, arrow);
    thumb = QRect(g.ThumbStart, 0, g.ThumbLength, h);
  }
  if (thumb.width() <= 0 || thumb.height() <= 0) return;
  const uint32_t colour = FPressed == shThumb ? FThumbPressed : FHot == shThumb ? FThumbHot : FThumb;
  painter.setBrush(ToQColor(colour));
  if (!FCapsule) {
    painter.fillRect(thumb, ToQColor(colour));
    return;
  }
  QRect shape;
  if (FKind == mskVertical) {
    const int cw = std::min(w, std::max(10, w - 6));
    shape = QRect((w - cw) / 2, thumb.top(), cw, std::max(cw, thumb.height()));
  } else {
    const int ch = std::min(h, std::max(8, h - 4));
    shape = QRect(thumb.left(), (h - ch) / 2, std::max(ch, thumb.width()), ch);
  }
  const qreal radius = std::min(shape.width(), shape.height()) / 2.0;
  painter.drawRoundedRect(shape, radius, radius);
}

}  // namespace corvanite
