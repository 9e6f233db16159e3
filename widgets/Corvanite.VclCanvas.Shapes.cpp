// Shapes, polylines and images of TVclGridCanvas.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "Corvanite.Qt.Pictures.h"
#include "Corvanite.VclCanvas.Internal.h"

namespace corvanite {

using vclcanvas::PixelPenWidth;
using vclcanvas::PixelRect;
using vclcanvas::Px;
using vclcanvas::ToQColor;

namespace {

QPolygonF PolygonOf(std::span<const float> AXs, std::span<const float> AYs, size_t ACount, float AOffsetX,
                    float AOffsetY, bool ARound) {
  QPolygonF polygon;
  polygon.reserve(static_cast<qsizetype>(ACount));
  for (size_t i = 0; i < ACount; ++i) {
    const float x = AXs[i] + AOffsetX, y = AYs[i] + AOffsetY;
    polygon.append(ARound ? QPointF(Px(x), Px(y)) : QPointF(x, y));
  }
  return polygon;
}

}  // namespace

void TVclGridCanvas::FillPolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor) {
  const size_t n = AXs.size();
  if (FPainter == nullptr || n < 3 || AYs.size() < n) return;
  SetSmooth(FSmoothDrawing);
  FPainter->setPen(Qt::NoPen);
  FPainter->setBrush(ToQColor(AColor));
  FPainter->drawPolygon(PolygonOf(AXs, AYs, n, FOffsetX, FOffsetY, !FSmoothDrawing), Qt::OddEvenFill);
}

void TVclGridCanvas::StrokePolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor,
                                   float AWidth) {
  const size_t n = AXs.size();
  if (FPainter == nullptr || n < 2 || AYs.size() < n) return;
  SetSmooth(FSmoothDrawing);
  const float w = FSmoothDrawing ? std::max(1.0f, AWidth) : static_cast<float>(PixelPenWidth(AWidth));
  FPainter->setPen(QPen(ToQColor(AColor), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  FPainter->setBrush(Qt::NoBrush);
  FPainter->drawPolygon(PolygonOf(AXs, AYs, n, FOffsetX, FOffsetY, !FSmoothDrawing));
}

void TVclGridCanvas::FillRoundRect(float ALeft, float ATop, float ARight, float ABottom, float ARadius,
                                   uint32_t AColor) {
  if (FPainter == nullptr) return;
  const float left = ALeft + FOffsetX, top = ATop + FOffsetY, right = ARight + FOffsetX, bottom = ABottom + FOffsetY;
  if (left >= right || top >= bottom) return;
  const int32_t l = Px(left), t = Px(top), r = Px(right), b = Px(bottom);
  if (r <= l || b <= t) return;
  int32_t rd = std::max(1, RoundToInt(ARadius));
  if (2 * rd > r - l) rd = (r - l) / 2;
  if (2 * rd > b - t) rd = (b - t) / 2;
  if (rd < 1) rd = 1;
  // Whole pixels: the rounded region covers the columns l to r and rows t to b.
  SetSmooth(false);
  const QColor color = ToQColor(AColor);
  FPainter->fillRect(PixelRect(l + rd, t, r - rd, b), color);
  FPainter->fillRect(PixelRect(l, t + rd, r, b - rd), color);
  QPainterPath path;
  path.addRoundedRect(QRectF(l, t, r + 1 - l, b + 1 - t), rd, rd);
  FPainter->fillPath(path, color);
}

void TVclGridCanvas::StrokeRoundRect(float ALeft, float ATop, float ARight, float ABottom, float ARadius,
                                     uint32_t AColor, float AWidth) {
  if (FPainter == nullptr) return;
  const float left = ALeft + FOffsetX, top = ATop + FOffsetY, right = ARight + FOffsetX, bottom = ABottom + FOffsetY;
  if (left >= right || top >= bottom) return;
  const int32_t l = Px(left), t = Px(top), r = Px(right), b = Px(bottom);
  const int32_t pw = PixelPenWidth(std::max(1.0f, AWidth));
  int32_t rd = std::max(1, RoundToInt(ARadius));
  if (2 * rd > r - l) rd = (r - l) / 2;
  if (2 * rd > b - t) rd = (b - t) / 2;
  const int32_t d = std::max(2, 2 * rd);
  SetSmooth(false);
  FPainter->setPen(QPen(ToQColor(AColor), pw));
  FPainter->setBrush(Qt::NoBrush);
  FPainter->drawRoundedRect(QRect(l, t, r - l, b - t), d / 2.0, d / 2.0);
}

void TVclGridCanvas::DrawEllipse(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor, float AWidth) {
  if (FPainter == nullptr) return;
  const float left = ALeft + FOffsetX, top = ATop + FOffsetY, right = ARight + FOffsetX, bottom = ABottom + FOffsetY;
  SetSmooth(FSmoothDrawing);
  FPainter->setBrush(Qt::NoBrush);
  if (FSmoothDrawing) {
    FPainter->setPen(QPen(ToQColor(AColor), std::max(1.0f, AWidth)));
    FPainter->drawEllipse(QRectF(left, top, right - left, bottom - top));
  } else {
    FPainter->setPen(QPen(ToQColor(AColor), PixelPenWidth(AWidth)));
    FPainter->drawEllipse(PixelRect(Px(left), Px(top), Px(right), Px(bottom)));
  }
}

void TVclGridCanvas::FillEllipse(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor) {
  if (FPainter == nullptr) return;
  const float left = ALeft + FOffsetX, top = ATop + FOffsetY, right = ARight + FOffsetX, bottom = ABottom + FOffsetY;
  SetSmooth(FSmoothDrawing);
  FPainter->setBrush(ToQColor(AColor));
  if (FSmoothDrawing) {
    FPainter->setPen(Qt::NoPen);
    FPainter->drawEllipse(QRectF(left, top, right - left, bottom - top));
  } else {
    // The one-pixel outline is part of the shape.
    FPainter->setPen(QPen(ToQColor(AColor), 1));
    FPainter->drawEllipse(PixelRect(Px(left), Px(top), Px(right), Px(bottom)));
  }
}

void TVclGridCanvas::DrawPolyline(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor,
                                  float AWidth, uint8_t AAlpha, TInkBlendMode ABlend) {
  const size_t n = AXs.size();
  if (FPainter == nullptr || n < 2 || AYs.size() < n || AAlpha == 0) return;
  const float w = std::max(1.0f, AWidth);
  if (ABlend == ibmMultiply) {
    MaskPolyline(AXs, AYs, AColor, w);
    return;
  }
  if (FSmoothDrawing) {
    SetSmooth(true);
    FPainter->setPen(QPen(ToQColor(AColor, AAlpha), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    FPainter->drawPolyline(PolygonOf(AXs, AYs, n, FOffsetX, FOffsetY, false));
    return;
  }
  if (AAlpha == 255) {
    SetSmooth(false);
    FPainter->setPen(QPen(ToQColor(AColor), PixelPenWidth(w), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    FPainter->drawPolyline(PolygonOf(AXs, AYs, n, FOffsetX, FOffsetY, true));
    return;
  }
  for (size_t i = 0; i + 1 < n; ++i) DrawLine(AXs[i], AYs[i], AXs[i + 1], AYs[i + 1], AColor, w);
}

void TVclGridCanvas::MaskPolyline(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor,
                                  float AWidth) {
  const size_t n = AXs.size();
  if (FPainter == nullptr || n < 2 || AYs.size() < n) return;
  // One stroke in multiply mode: overlapping segments of the line darken once.
  FPainter->save();
  FPainter->setRenderHint(QPainter::Antialiasing, true);
  FPainter->setCompositionMode(QPainter::CompositionMode_Multiply);
  FPainter->setPen(QPen(ToQColor(AColor), std::max(1.0f, AWidth), Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
  FPainter->setBrush(Qt::NoBrush);
  FPainter->drawPolyline(PolygonOf(AXs, AYs, n, FOffsetX, FOffsetY, false));
  FPainter->restore();
}

void TVclGridCanvas::DrawBitmap(std::span<const uint8_t> ABytes, float ALeft, float ATop, float ARight,
                                float ABottom, int32_t ARotation, uint8_t AOpacity) {
  if (FPainter == nullptr || ABytes.empty() || AOpacity == 0 || ALeft >= ARight || ATop >= ABottom) return;
  const float left = ALeft + FOffsetX, top = ATop + FOffsetY, right = ARight + FOffsetX, bottom = ABottom + FOffsetY;
  int32_t r = ARotation % 360;
  if (r < 0) r += 360;
  const float cx = (left + right) * 0.5f, cy = (top + bottom) * 0.5f;
  const float w = right - left, h = bottom - top;
  // At 90 and 270 degrees the image is stretched to the exchanged sides, so
  // that after the turn it covers the rectangle.
  const bool exchanged = r == 90 || r == 270;
  const QRectF box = exchanged ? QRectF(cx - h * 0.5f, cy - w * 0.5f, h, w) : QRectF(left, top, w, h);
  const QRect whole = PixelRect(Px(static_cast<float>(box.left())), Px(static_cast<float>(box.top())),
                                Px(static_cast<float>(box.right())), Px(static_cast<float>(box.bottom())));
  if (whole.width() <= 0 || whole.height() <= 0) return;
  const QImage& image = QtDecodePicture(ABytes);
  if (image.isNull()) return;
  FPainter->save();
  FPainter->setRenderHint(QPainter::Antialiasing, FSmoothDrawing);
  FPainter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (AOpacity < 255) FPainter->setOpacity(AOpacity / 255.0);
  if (r != 0) {
    FPainter->translate(cx, cy);
    FPainter->rotate(r);
    FPainter->translate(-cx, -cy);
  }
  if (FSmoothDrawing)
    FPainter->drawImage(box, image);
  else
    FPainter->drawImage(whole, image);
  FPainter->restore();
}

}  // namespace corvanite
