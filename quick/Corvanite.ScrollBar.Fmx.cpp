// The Qt Quick grid view's scroll bar.
#include "Corvanite.ScrollBar.Fmx.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "Corvanite.UiTheme.h"

namespace corvanite {

namespace {

QColor Argb(uint32_t AColorRef) { return QColor::fromRgba(ColorRefToARGB(AColorRef, 255)); }

}  // namespace

TFmxCorvaniteScrollBar::TFmxCorvaniteScrollBar(QQuickItem* AOwner)
    : QQuickPaintedItem(AOwner),
      FTrack(Argb(0xF0F0F0)),
      FThumb(Argb(0xC1C1C1)),
      FThumbHot(Argb(0xA8A8A8)),
      FThumbPressed(Argb(0x787878)),
      FButton(Argb(0xF0F0F0)),
      FArrow(Argb(0x606060)) {
  setAcceptedMouseButtons(Qt::AllButtons);
  setAcceptHoverEvents(true);
  setActiveFocusOnTab(false);
  FRepeatTimer.setInterval(kFirstRepeatMs);
  QObject::connect(&FRepeatTimer, &QTimer::timeout, this, [this] { RepeatTimerTick(); });
}

TFmxCorvaniteScrollBar::~TFmxCorvaniteScrollBar() { FRepeatTimer.stop(); }

float TFmxCorvaniteScrollBar::LastPosition() const { return TScrollGeometry::LastPosition(FMin, FMax, Page()); }

void TFmxCorvaniteScrollBar::SetValue(float AValue) {
  const float v = std::min(std::max(FMin, AValue), LastPosition());
  if (v == FValue) return;
  FValue = v;
  update();
  if (OnChange) OnChange(this);
}

void TFmxCorvaniteScrollBar::SetMin(float AValue) {
  if (AValue == FMin) return;
  FMin = AValue;
  if (FMin > FValue)
    SetValue(FMin);
  else
    update();
}

void TFmxCorvaniteScrollBar::SetMax(float AValue) {
  if (AValue == FMax) return;
  FMax = AValue;  // the value is clamped again at its next change
  update();
}

void TFmxCorvaniteScrollBar::SetViewportSize(float AValue) {
  const float v = std::max(0.0f, AValue);
  if (v == FViewportSize) return;
  FViewportSize = v;
  update();
}

void TFmxCorvaniteScrollBar::SetOrientation(Qt::Orientation AValue) {
  if (AValue == FOrientation) return;
  FOrientation = AValue;
  update();
}

void TFmxCorvaniteScrollBar::SetCapsule(bool AValue) {
  if (AValue == FCapsule) return;
  FCapsule = AValue;
  update();
}

void TFmxCorvaniteScrollBar::ApplyTheme(const TCorvaniteUiTheme* ATheme) {
  if (ATheme == nullptr) return;
  FTrack = Argb(ATheme->GetScrollBarTrack());
  FThumb = Argb(ATheme->GetScrollBarThumb());
  FThumbHot = Argb(ATheme->GetScrollBarThumbHot());
  FThumbPressed = Argb(ATheme->GetScrollBarThumbPressed());
  FButton = Argb(ATheme->GetScrollBarButton());
  FArrow = Argb(ATheme->GetScrollBarArrow());
  update();
}

void TFmxCorvaniteScrollBar::ChangeVal(float ADelta) {
  SetValue(TScrollGeometry::Step(
      FValue, ADelta, FMin, [this] { return LastPosition(); },
      [this](float AOverflow) {
        if (OnGrowRequest) OnGrowRequest(this, AOverflow);
      }));
}

float TFmxCorvaniteScrollBar::ButtonPx() const {
  return static_cast<float>(std::max<qreal>(14, FOrientation == Qt::Horizontal ? height() : width()));
}

TFmxCorvaniteScrollBar::TScrollGeometry TFmxCorvaniteScrollBar::Geometry() const {
  const auto length = static_cast<float>(FOrientation == Qt::Horizontal ? width() : height());
  return TScrollGeometry::Compute(ButtonPx(), length, FMin, FMax, Page(), FValue, false);
}

TFmxCorvaniteScrollBar::TThumbMetrics TFmxCorvaniteScrollBar::ThumbMetrics() const {
  const TScrollGeometry g = Geometry();
  return TThumbMetrics{g.Button, g.Track, g.ThumbLength, g.ThumbStart, g.Steps};
}

int32_t TFmxCorvaniteScrollBar::HitPart(float AX, float AY) const {
  return Geometry().HitAt(FOrientation == Qt::Horizontal ? AX : AY, false);
}

void TFmxCorvaniteScrollBar::StepFor(int32_t AHit) {
  if (const float delta = TScrollGeometry::StepOf(AHit, Page()); delta != 0) ChangeVal(delta);
}

void TFmxCorvaniteScrollBar::MouseDown(Qt::MouseButton AButton, float AX, float AY) {
  if (AButton != Qt::LeftButton) return;
  const int32_t h = HitPart(AX, AY);
  FPressed = h;
  FRepeatHit = h;
  if (h == kHitThumb) {
    FDragging = true;
    FDragOffset = (FOrientation == Qt::Horizontal ? AX : AY) - ThumbMetrics().ThumbStart;
  } else {
    StepFor(h);
    FRepeatTimer.setInterval(kFirstRepeatMs);
    FRepeatTimer.start();
  }
  if (window() != nullptr) grabMouse();
  update();
}

void TFmxCorvaniteScrollBar::RepeatTimerTick() {
  FRepeatTimer.setInterval(kRepeatMs);
  StepFor(FRepeatHit);
}

void TFmxCorvaniteScrollBar::MouseMove(float AX, float AY) {
  if (FDragging) {
    SetValue(Geometry().PositionAt((FOrientation == Qt::Horizontal ? AX : AY) - FDragOffset, FMin, false));
    return;
  }
  FHot = HitPart(AX, AY);
  update();
}

void TFmxCorvaniteScrollBar::MouseUp(Qt::MouseButton, float AX, float AY) {
  FDragging = false;
  FPressed = kHitNone;
  FRepeatTimer.stop();
  if (window() != nullptr) ungrabMouse();
  FHot = HitPart(AX, AY);
  update();
}

void TFmxCorvaniteScrollBar::DoMouseLeave() {
  if (FDragging) return;
  FHot = kHitNone;
  update();
}

void TFmxCorvaniteScrollBar::mousePressEvent(QMouseEvent* AEvent) {
  MouseDown(AEvent->button(), static_cast<float>(AEvent->position().x()), static_cast<float>(AEvent->position().y()));
  AEvent->accept();
}

void TFmxCorvaniteScrollBar::mouseMoveEvent(QMouseEvent* AEvent) {
  MouseMove(static_cast<float>(AEvent->position().x()), static_cast<float>(AEvent->position().y()));
}

void TFmxCorvaniteScrollBar::mouseReleaseEvent(QMouseEvent* AEvent) {
  MouseUp(AEvent->button(), static_cast<float>(AEvent->position().x()), static_cast<float>(AEvent->position().y()));
}

void TFmxCorvaniteScrollBar::hoverMoveEvent(QHoverEvent* AEvent) {
  MouseMove(static_cast<float>(AEvent->position().x()), static_cast<float>(AEvent->position().y()));
}

void TFmxCorvaniteScrollBar::hoverLeaveEvent(QHoverEvent*) { DoMouseLeave(); }

void TFmxCorvaniteScrollBar::DrawArrow(QPainter& APainter, const QRectF& ARect, bool AFar) const {
  const qreal cx = ARect.center().x(), cy = ARect.center().y();
  const qreal s = std::max<qreal>(4, std::min(ARect.width(), ARect.height()) * 0.28);
  QPainterPath path;
  if (FOrientation == Qt::Horizontal && !AFar) {
    path.moveTo(cx + 0.55 * s, cy - s);
    path.lineTo(cx + 0.55 * s, cy + s);
    path.lineTo(cx - 0.75 * s, cy);
  } else if (FOrientation == Qt::Horizontal) {
    path.moveTo(cx - 0.55 * s, cy - s);
    path.lineTo(cx - 0.55 * s, cy + s);
    path.lineTo(cx + 0.75 * s, cy);
  } else if (!AFar) {
    path.moveTo(cx - s, cy + 0.55 * s);
    path.lineTo(cx + s, cy + 0.55 * s);
    path.lineTo(cx, cy - 0.75 * s);
  } else {
    path.moveTo(cx - s, cy - 0.55 * s);
    path.lineTo(cx + s, cy - 0.55 * s);
    path.lineTo(cx, cy + 0.75 * s);
  }
  path.closeSubpath();
  APainter.fillPath(path, FArrow);
}

void TFmxCorvaniteScrollBar::DrawThumb(QPainter& APainter, const QRectF& ARect, const QColor& AColor) const {
  if (!FCapsule) {
    APainter.fillRect(ARect, AColor);
    return;
  }
  const bool horizontal = FOrientation == Qt::Horizontal;
  const qreal th = horizontal ? ARect.height() : ARect.width();
  const qreal c = std::min(th, std::max<qreal>(6, th - 4));
  const qreal inset = (th - c) / 2;
  const qreal length = std::max(c, horizontal ? ARect.width() : ARect.height());
  const QRectF capsule = horizontal ? QRectF(ARect.left(), ARect.top() + inset, length, c)
                                    : QRectF(ARect.left() + inset, ARect.top(), c, length);
  const qreal radius = std::min(capsule.width(), capsule.height()) / 2;
  APainter.setPen(Qt::NoPen);
  APainter.setBrush(AColor);
  APainter.drawRoundedRect(capsule, radius, radius);
}

void TFmxCorvaniteScrollBar::paint(QPainter* APainter) {
  APainter->setRenderHint(QPainter::Antialiasing, true);
  const auto w = static_cast<float>(width()), h = static_cast<float>(height());
  APainter->fillRect(QRectF(0, 0, w, h), FTrack);
  const TThumbMetrics m = ThumbMetrics();
  const bool horizontal = FOrientation == Qt::Horizontal;
  const QRectF nearButton = horizontal ? QRectF(0, 0, m.Button, h) : QRectF(0, 0, w, m.Button);
  const QRectF farButton = horizontal ? QRectF(w - m.Button, 0, m.Button, h) : QRectF(0, h - m.Button, w, m.Button);
  const auto buttonColor = [this](int32_t APart) {
    return FPressed == APart ? FThumbHot : FHot == APart ? FThumb : FButton;
  };
  APainter->fillRect(nearButton, buttonColor(kHitNearArrow));
  DrawArrow(*APainter, nearButton, false);
  APainter->fillRect(farButton, buttonColor(kHitFarArrow));
  DrawArrow(*APainter, farButton, true);
  const QRectF thumb = horizontal ? QRectF(m.ThumbStart, 0, m.ThumbLength, h) : QRectF(0, m.ThumbStart, w, m.ThumbLength);
  DrawThumb(*APainter, thumb,
            FPressed == kHitThumb ? FThumbPressed : FHot == kHitThumb ? FThumbHot : FThumb);
}

}  // namespace corvanite
