// The item kit of the Qt Quick control.
#include "Corvanite.Fmx.Kit.h"

#include <QMouseEvent>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QVariant>

namespace corvanite {

namespace {

// The layout state lives in dynamic properties on the items themselves, so any QQuickItem can be
// aligned without a special base class.
constexpr char kAlignProperty[] = "corvaniteAlign";
constexpr char kWatchedProperty[] = "corvaniteAlignWatched";
constexpr char kLayingProperty[] = "corvaniteAligning";
constexpr char kMarginsProperty[] = "corvaniteMargins";

// Lays the parent out again when it or an aligned child changes size or visibility.
void Watch(QQuickItem* AItem, QQuickItem* AParent) {
  // Connects once per item; otherwise each further FmxSetAlign call would add three more
  // connections and repeat the layout for one change.
  if (AItem->property(kWatchedProperty).toBool()) return;
  AItem->setProperty(kWatchedProperty, true);
  QPointer<QQuickItem> parent(AParent);
  const auto relayout = [parent] {
    if (parent) FmxRealign(parent);
  };
  // With AParent as the context object, Qt drops the connection when the parent is destroyed.
  QObject::connect(AItem, &QQuickItem::widthChanged, AParent, relayout);
  QObject::connect(AItem, &QQuickItem::heightChanged, AParent, relayout);
  QObject::connect(AItem, &QQuickItem::visibleChanged, AParent, relayout);
}

}  // namespace

TFmxRectangle::TFmxRectangle(QQuickItem* AParent) : QQuickPaintedItem(AParent) {
  setAcceptedMouseButtons(Qt::NoButton);
}

void TFmxRectangle::SetFill(const QColor& AValue) {
  if (FFill == AValue) return;
  FFill = AValue;
  update();
}

void TFmxRectangle::SetStroke(const QColor& AValue) {
  if (FStroke == AValue) return;
  FStroke = AValue;
  update();
}

void TFmxRectangle::SetRadii(qreal AX, qreal AY) {
  FRadiusX = AX;
  FRadiusY = AY;
  update();
}

void TFmxRectangle::SetHitTest(bool AValue) {
  FHitTest = AValue;
  setAcceptedMouseButtons(AValue ? Qt::AllButtons : Qt::NoButton);
}

void TFmxRectangle::paint(QPainter* APainter) {
  const bool round = FRadiusX > 0 || FRadiusY > 0;
  // Only round corners need smoothing; straight edges are drawn without it.
  APainter->setRenderHint(QPainter::Antialiasing, round);
  const bool stroked = FStroke.alpha() > 0;
  APainter->setPen(stroked ? QPen(FStroke, 1) : QPen(Qt::NoPen));
  APainter->setBrush(FFill);
  // A one-pixel pen is centred on its path, so the box is inset by half a pixel: at width 100 the
  // path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
  const QRectF box = stroked ? QRectF(0.5, 0.5, width() - 1, height() - 1) : QRectF(0, 0, width(), height());
  if (round)
    APainter->drawRoundedRect(box, FRadiusX, FRadiusY);
  else
    APainter->drawRect(box);
}

// An ignored press is offered to the items below, while an accepted one stops here.
void TFmxRectangle::mousePressEvent(QMouseEvent* AEvent) { AEvent->setAccepted(FHitTest); }

TFmxLabel::TFmxLabel(QQuickItem* AParent) : QQuickPaintedItem(AParent) {}

void TFmxLabel::SetText(const QString& AValue) {
  if (FText == AValue) return;
  FText = AValue;
  update();
}

void TFmxLabel::SetFont(const QFont& AValue) {
  FFont = AValue;
  update();
}

void TFmxLabel::SetColor(const QColor& AValue) {
  FColor = AValue;
  update();
}

void TFmxLabel::SetAlignment(Qt::Alignment AValue) {
  FAlignment = AValue;
  update();
}

void TFmxLabel::SetWordWrap(bool AValue) {
  FWordWrap = AValue;
  update();
}

void TFmxLabel::paint(QPainter* APainter) {
  APainter->setFont(FFont);
  APainter->setPen(FColor);
  APainter->drawText(QRectF(0, 0, width(), height()),
                     static_cast<int>(FAlignment) | (FWordWrap ? static_cast<int>(Qt::TextWordWrap) : 0), FText);
}

TFmxButton::TFmxButton(QQuickItem* AParent) : QQuickPaintedItem(AParent) {
  setAcceptedMouseButtons(Qt::LeftButton);
  // Qt Quick sends hover events only to items that ask for them, and the hot face depends on them.
  setAcceptHoverEvents(true);
}

void TFmxButton::SetText(const QString& AValue) {
  FText = AValue;
  update();
}

void TFmxButton::SetFont(const QFont& AValue) {
  FFont = AValue;
  update();
}

void TFmxButton::SetColors(const QColor& AFace, const QColor& AHot, const QColor& APressed, const QColor& AText,
                           const QColor& AFrame) {
  FFace = AFace;
  FHotFace = AHot;
  FPressedFace = APressed;
  FTextColor = AText;
  FFrame = AFrame;
  update();
}

void TFmxButton::paint(QPainter* APainter) {
  APainter->setPen(QPen(FFrame, 1));
  APainter->setBrush(FPressed ? FPressedFace : FHot ? FHotFace : FFace);
  APainter->drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
  APainter->setFont(FFont);
  APainter->setPen(FTextColor);
  APainter->drawText(QRectF(0, 0, width(), height()), Qt::AlignCenter, FText);
}

void TFmxButton::mousePressEvent(QMouseEvent* AEvent) {
  if (AEvent->button() != Qt::LeftButton) {
    AEvent->ignore();
    return;
  }
  // The event stays accepted, which makes the button the mouse grabber, so the release arrives
  // here even when the pointer has left it.
  FPressed = true;
  update();
}

void TFmxButton::mouseReleaseEvent(QMouseEvent* AEvent) {
  // Worked out before FPressed is cleared. Releasing outside the button cancels the click, and
  // OnClick runs last, so its handler finds the button no longer pressed.
  const bool click = FPressed && AEvent->button() == Qt::LeftButton && contains(AEvent->position());
  FPressed = false;
  update();
  if (click && OnClick) OnClick();
}

void TFmxButton::hoverEnterEvent(QHoverEvent*) {
  FHot = true;
  update();
}

void TFmxButton::hoverLeaveEvent(QHoverEvent*) {
  FHot = false;
  update();
}

// When the grab is taken away no release follows, so the pressed state has to be dropped here.
void TFmxButton::mouseUngrabEvent() {
  FPressed = false;
  update();
}

// The alignment is stored even when the child has no parent yet, but nothing is watched or laid
// out in that case. The parent is watched as well as the child, since its own size sets the space
// to share out.
void FmxSetAlign(QQuickItem* AChild, TFmxAlign AAlign) {
  if (AChild == nullptr) return;
  AChild->setProperty(kAlignProperty, static_cast<int>(AAlign));
  if (QQuickItem* parent = AChild->parentItem(); parent != nullptr) {
    Watch(parent, parent);
    Watch(AChild, parent);
    FmxRealign(parent);
  }
}

TFmxAlign FmxAlignOf(const QQuickItem* AChild) {
  if (AChild == nullptr) return TFmxAlign::None;
  const QVariant value = AChild->property(kAlignProperty);
  // An item that was never given an alignment has no such property and counts as None.
  return value.isValid() ? static_cast<TFmxAlign>(value.toInt()) : TFmxAlign::None;
}

void FmxSetMargins(QQuickItem* AChild, const QMarginsF& AMargins) {
  if (AChild == nullptr) return;
  AChild->setProperty(kMarginsProperty, QVariant::fromValue(AMargins));
  // Margins on an unaligned child are only stored; they take effect once it gets an alignment.
  if (QQuickItem* parent = AChild->parentItem(); parent != nullptr && FmxAlignOf(AChild) != TFmxAlign::None)
    FmxRealign(parent);
}

QMarginsF FmxMarginsOf(const QQuickItem* AChild) {
  if (AChild == nullptr) return {};
  const QVariant value = AChild->property(kMarginsProperty);
  return value.isValid() ? value.value<QMarginsF>() : QMarginsF();
}

// Shrinks a free rectangle from its edges, one visible child at a time, then gives what is left to
// the client children. In a 200 x 100 parent, a top child 20 high followed by a left child 50 wide
// leaves the client at (50, 20) with size 150 x 80. If the left child came first it would be 100
// high and the top child only 150 wide.
void FmxRealign(QQuickItem* AParent) {
  // Resizing children below fires the signals that Watch connected, which call back into this
  // function; the flag ends those nested calls at once.
  if (AParent == nullptr || AParent->property(kLayingProperty).toBool()) return;
  AParent->setProperty(kLayingProperty, true);
  qreal left = 0, top = 0, right = AParent->width(), bottom = AParent->height();
  for (QQuickItem* child : AParent->childItems()) {
    const TFmxAlign align = FmxAlignOf(child);
    // Clients wait for the second loop so that their place in the child order does not matter.
    // Hidden children take no space.
    if (align == TFmxAlign::None || align == TFmxAlign::Client || !child->isVisible()) continue;
    const QMarginsF m = FmxMarginsOf(child);
    // Margins larger than the free space give a size of 0 rather than a negative one.
    const qreal w = std::max<qreal>(0, right - left - m.left() - m.right());
    const qreal h = std::max<qreal>(0, bottom - top - m.top() - m.bottom());
    switch (align) {
      case TFmxAlign::Top:
        child->setPosition(QPointF(left + m.left(), top + m.top()));
        // The width is set before the height is read, so a child whose height follows its width
        // takes up its new height.
        child->setWidth(w);
        top += child->height() + m.top() + m.bottom();
        break;
      case TFmxAlign::Bottom:
        child->setWidth(w);
        // The edge moves before the child is placed. With bottom at 100, height 20, top margin 2
        // and bottom margin 3, the edge goes to 75 and the child covers 77 to 97.
        bottom -= child->height() + m.top() + m.bottom();
        child->setPosition(QPointF(left + m.left(), bottom + m.top()));
        break;
      case TFmxAlign::Left:
        child->setPosition(QPointF(left + m.left(), top + m.top()));
        child->setHeight(h);
        left += child->width() + m.left() + m.right();
        break;
      case TFmxAlign::Right:
        child->setHeight(h);
        right -= child->width() + m.left() + m.right();
        child->setPosition(QPointF(right + m.left(), top + m.top()));
        break;
      default:
        break;
    }
  }
  // Clients do not reduce the free rectangle, so several visible ones all get the same area, each
  // less its own margins.
  for (QQuickItem* child : AParent->childItems()) {
    if (FmxAlignOf(child) != TFmxAlign::Client || !child->isVisible()) continue;
    const QMarginsF m = FmxMarginsOf(child);
    child->setPosition(QPointF(left + m.left(), top + m.top()));
    child->setSize(QSizeF(std::max<qreal>(0, right - left - m.left() - m.right()),
                          std::max<qreal>(0, bottom - top - m.top() - m.bottom())));
  }
  AParent->setProperty(kLayingProperty, false);
}

}  // namespace corvanite
