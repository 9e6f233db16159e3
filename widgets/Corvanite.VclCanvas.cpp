#include "Corvanite.VclCanvas.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Corvanite.VclCanvas.Internal.h"

namespace corvanite {

using vclcanvas::PixelPenWidth;
using vclcanvas::PixelRect;
using vclcanvas::Px;
using vclcanvas::ToQColor;

TVclGridCanvas::TVclGridCanvas(QPainter* APainter, int32_t ADPI, bool ASmoothDrawing, float AOffsetX,
                               float AOffsetY)
    : FPainter(APainter),
      FDPI(ADPI),
      FSmoothDrawing(ASmoothDrawing),
      FOffsetX(AOffsetX),
      FOffsetY(AOffsetY),
      FState(std::make_unique<TState>()) {}

TVclGridCanvas::~TVclGridCanvas() {
  while (FClipDepth > 0) PopClip();
}

void TVclGridCanvas::SetSmooth(bool AOn) {
  if (FPainter->testRenderHint(QPainter::Antialiasing) != AOn) FPainter->setRenderHint(QPainter::Antialiasing, AOn);
}

namespace {

qreal DeviceRatio(const QPainter* APainter) {
  const qreal ratio = APainter->device() != nullptr ? APainter->device()->devicePixelRatioF() : 1;
  return ratio > 0 ? ratio : 1;
}

// On a surface of several device pixels per unit, fills land on whole device
// pixels (so a painter that sizes by DevicePx gets what it asked for).
QRectF DeviceRect(float ALeft, float ATop, float ARight, float ABottom, qreal ARatio) {
  const auto edge = [ARatio](float AValue) { return Px(static_cast<float>(AValue * ARatio)) / ARatio; };
  return QRectF(QPointF(edge(ALeft), edge(ATop)), QPointF(edge(ARight), edge(ABottom)));
}

}  // namespace

void TVclGridCanvas::FillRect(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor) {
  if (FPainter == nullptr) return;
  if (const qreal ratio = DeviceRatio(FPainter); ratio != 1) {
    const QRectF rect = DeviceRect(ALeft + FOffsetX, ATop + FOffsetY, ARight + FOffsetX, ABottom + FOffsetY, ratio);
    if (rect.width() > 0 && rect.height() > 0) FPainter->fillRect(rect, ToQColor(AColor));
    return;
  }
  const QRect rect = PixelRect(Px(ALeft + FOffsetX), Px(ATop + FOffsetY), Px(ARight + FOffsetX), Px(ABottom + FOffsetY));
  if (rect.width() <= 0 || rect.height() <= 0) return;
  FPainter->fillRect(rect, ToQColor(AColor));
}

void TVclGridCanvas::FillRectAlpha(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor,
                                   uint8_t AAlpha) {
  if (FPainter == nullptr || AAlpha == 0) return;
  if (AAlpha == 255) {
    FillRect(ALeft, ATop, ARight, ABottom, AColor);
    return;
  }
  const QRect rect = PixelRect(Px(ALeft + FOffsetX), Px(ATop + FOffsetY), Px(ARight + FOffsetX), Px(ABottom + FOffsetY));
  if (rect.width() < 1 || rect.height() < 1) return;
  const QPainter::CompositionMode mode = FPainter->compositionMode();
  if (mode != QPainter::CompositionMode_SourceOver) FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  FPainter->fillRect(rect, ToQColor(AColor, AAlpha));
  if (mode != QPainter::CompositionMode_SourceOver) FPainter->setCompositionMode(mode);
}

void TVclGridCanvas::DrawLine(float AX1, float AY1, float AX2, float AY2, uint32_t AColor, float AWidth) {
  if (FPainter == nullptr) return;
  const float w = std::max(1.0f, AWidth);
  const float x1 = AX1 + FOffsetX, y1 = AY1 + FOffsetY, x2 = AX2 + FOffsetX, y2 = AY2 + FOffsetY;
  const bool axisAligned = std::fabs(x1 - x2) < 0.5f || std::fabs(y1 - y2) < 0.5f;
  if (FSmoothDrawing && (!axisAligned || w > 1.25f)) {
    SetSmooth(true);
    QPen pen(ToQColor(AColor), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    FPainter->setPen(pen);
    FPainter->drawLine(QPointF(x1, y1), QPointF(x2, y2));
    return;
  }
  // Whole pixels, the end pixel left out.
  const int32_t px1 = Px(x1), py1 = Px(y1), px2 = Px(x2), py2 = Px(y2);
  const int32_t pw = PixelPenWidth(w);
  const int32_t half = pw / 2;
  const QColor color = ToQColor(AColor);
  if (py1 == py2) {
    if (px1 == px2) return;
    const int32_t from = px1 < px2 ? px1 : px2 + 1;
    const int32_t to = px1 < px2 ? px2 : px1 + 1;
    FPainter->fillRect(PixelRect(from, py1 - half, to, py1 - half + pw), color);
    return;
  }
  if (px1 == px2) {
    const int32_t from = py1 < py2 ? py1 : py2 + 1;
    const int32_t to = py1 < py2 ? py2 : py1 + 1;
    FPainter->fillRect(PixelRect(px1 - half, from, px1 - half + pw, to), color);
    return;
  }
  SetSmooth(false);
  FPainter->setPen(QPen(color, pw, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  FPainter->drawLine(QPoint(px1, py1), QPoint(px2, py2));
}

void TVclGridCanvas::DrawRect(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor, float AWidth) {
  if (FPainter == nullptr) return;
  const float w = std::max(1.0f, AWidth);
  const float left = ALeft + FOffsetX, top = ATop + FOffsetY, right = ARight + FOffsetX, bottom = ABottom + FOffsetY;
  if (FSmoothDrawing && w > 2.5f) {
    SetSmooth(true);
    FPainter->setPen(QPen(ToQColor(AColor), w));
    FPainter->setBrush(Qt::NoBrush);
    FPainter->drawRect(QRectF(left, top, right - left, bottom - top));
    return;
  }
  // Four strips centred on the edges; at width 1 they are exactly the pixel
  // columns of left and right and the rows of top and bottom.
  const int32_t pw = w <= 1.25f ? 1 : PixelPenWidth(AWidth);
  const int32_t half = pw / 2;
  const int32_t l = Px(left), t = Px(top);
  const int32_t r = std::max(l, Px(right)), b = std::max(t, Px(bottom));
  const QColor color = ToQColor(AColor);
  FPainter->fillRect(PixelRect(l - half, t - half, r - half + pw, t - half + pw), color);
  FPainter->fillRect(PixelRect(l - half, b - half, r - half + pw, b - half + pw), color);
  FPainter->fillRect(PixelRect(l - half, t - half, l - half + pw, b - half + pw), color);
  FPainter->fillRect(PixelRect(r - half, t - half, r - half + pw, b - half + pw), color);
}

void TVclGridCanvas::PushClip(float ALeft, float ATop, float ARight, float ABottom) {
  if (FPainter == nullptr) return;
  FPainter->save();
  ++FClipDepth;
  const QRect rect = PixelRect(Px(ALeft + FOffsetX), Px(ATop + FOffsetY), Px(ARight + FOffsetX), Px(ABottom + FOffsetY));
  FPainter->setClipRect(rect.isValid() ? rect : QRect(), FPainter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void TVclGridCanvas::PopClip() {
  if (FPainter == nullptr || FClipDepth == 0) return;
  --FClipDepth;
  FPainter->restore();
}

float TVclGridCanvas::DevicePx(float APixels) {
  qreal ratio = 1;
  if (FPainter != nullptr && FPainter->device() != nullptr) ratio = FPainter->device()->devicePixelRatioF();
  if (!(ratio > 0)) ratio = 1;
  return static_cast<float>(std::max(1.0f, APixels) / ratio);
}

}  // namespace corvanite
