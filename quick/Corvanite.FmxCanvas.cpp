// TFmxGridCanvas: fills, lines, frames, shapes, pictures and the clip stack.
#include "Corvanite.FmxCanvas.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Qt.Pictures.h"

namespace corvanite {

namespace {

QColor FmxColor(uint32_t AColor, uint8_t AAlpha) {
  return QColor::fromRgba(ColorRefToAlpha(AColor, AAlpha));
}

float DeviceScaleOf(const QPainter* ACanvas) {
  if (ACanvas == nullptr || ACanvas->device() == nullptr) return 1;
  const auto ratio = static_cast<float>(ACanvas->device()->devicePixelRatioF());
  return ratio > 0.1f ? ratio : 1;
}

QPainterPath PathOf(std::span<const float> AXs, std::span<const float> AYs, size_t ACount, float AOffsetX,
                    float AOffsetY, bool AClosed) {
  QPainterPath path;
  for (size_t i = 0; i < ACount; ++i) {
    const QPointF point(AXs[i] + AOffsetX, AYs[i] + AOffsetY);
    if (i == 0)
      path.moveTo(point);
    else
      path.lineTo(point);
  }
  if (AClosed) path.closeSubpath();
  return path;
}

// The radius of a round rectangle: at most half its shorter side.
float RoundRadius(float AWidth, float AHeight, float ARadius) {
  const float shorter = std::min(AWidth, AHeight);
  return shorter < 2 * ARadius ? shorter / 2 : ARadius;
}

}  // namespace

float FmxFontDipBoost(const QPainter* ACanvas) {
  if (ACanvas == nullptr) return 1;
  const float canvas = DeviceScaleOf(ACanvas);
  float screen = canvas;
  if (QGuiApplication::instance() != nullptr) {
    if (const QScreen* primary = QGuiApplication::primaryScreen(); primary != nullptr) {
      const auto reported = static_cast<float>(primary->devicePixelRatio());
      if (reported > 0.1f) screen = reported;
    }
  }
  return screen / canvas;
}

float ExcelPtToFmxFontSize(float APoints, float AZoom, float ABoost) {
  return static_cast<float>(std::max(1.0, static_cast<double>(APoints)) * 1.3333333333333333 *
                            std::max(0.1, static_cast<double>(AZoom)) * std::max(0.1, static_cast<double>(ABoost)));
}

float ExcelPtToFmxFontSize(float APoints, float AZoom, const QPainter* ACanvas) {
  return ExcelPtToFmxFontSize(APoints, AZoom, FmxFontDipBoost(ACanvas));
}

TFmxGridCanvas::TFmxGridCanvas(QPainter* ACanvas, float AScale, float AOffsetX, float AOffsetY,
                               bool AApplyScreenFontBoost)
    : FCanvas(ACanvas),
      FScale(AScale <= 0 ? 1 : AScale),
      FFontBoost(AApplyScreenFontBoost ? FmxFontDipBoost(ACanvas) : 1),
      FOffsetX(AOffsetX),
      FOffsetY(AOffsetY) {}

TFmxGridCanvas::~TFmxGridCanvas() {
  while (FClipSaves > 0) PopClip();
}

float TFmxGridCanvas::CanvasScale() const { return DeviceScaleOf(FCanvas); }

float TFmxGridCanvas::PhysicalScale() const {
  const float s = CanvasScale() * FFontBoost;
  return s < 0.1f ? 1 : s;
}

float TFmxGridCanvas::SnapDip(float AValue) const {
  const double s = PhysicalScale();
  return static_cast<float>(RoundHalfEven(static_cast<double>(AValue) * s) / s);
}

float TFmxGridCanvas::DeviceThickness(float AWidth) const {
  const float s = PhysicalScale();
  if (AWidth <= 1.25f) return 1 / s;
  return static_cast<float>(std::max(1.0, RoundHalfEven(AWidth))) / s;
}

float TFmxGridCanvas::DevicePx(float APixels) {
  const float s = PhysicalScale();
  return std::max(APixels / s, 1 / s);
}

void TFmxGridCanvas::FillSolid(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor,
                               uint8_t AAlpha) {
  if (FCanvas == nullptr) return;
  FCanvas->setRenderHint(QPainter::Antialiasing, false);
  FCanvas->fillRect(QRectF(QPointF(ALeft, ATop), QPointF(ARight, ABottom)), FmxColor(AColor, AAlpha));
}

void TFmxGridCanvas::SnapStrip(float AAcross, float AThickness, float AFrom, float ATo, float& AAcross0,
                               float& AAcross1, float& AAlong0, float& AAlong1) const {
  const float s = PhysicalScale();
  AAcross0 = SnapDip(AAcross);
  AAcross1 = SnapDip(AAcross + AThickness);
  if (AAcross1 <= AAcross0) AAcross1 = AAcross0 + 1 / s;
  AAlong0 = SnapDip(std::min(AFrom, ATo));
  AAlong1 = SnapDip(std::max(AFrom, ATo));
  if (AAlong1 - AAlong0 < AAcross1 - AAcross0) AAlong1 = AAlong0 + (AAcross1 - AAcross0);
}

void TFmxGridCanvas::FillStripH(float AY, float AX1, float AX2, float AThickness, uint32_t AColor) {
  float top = 0, bottom = 0, left = 0, right = 0;
  SnapStrip(AY, AThickness, AX1, AX2, top, bottom, left, right);
  FillSolid(left, top, right, bottom, AColor, 255);
}

void TFmxGridCanvas::FillStripV(float AX, float AY1, float AY2, float AThickness, uint32_t AColor) {
  float left = 0, right = 0, top = 0, bottom = 0;
  SnapStrip(AX, AThickness, AY1, AY2, left, right, top, bottom);
  FillSolid(left, top, right, bottom, AColor, 255);
}

void TFmxGridCanvas::FillRect(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor) {
  FillSolid(OX(ALeft), OY(ATop), OX(ARight), OY(ABottom), AColor, 255);
}

void TFmxGridCanvas::FillRectAlpha(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor,
                                   uint8_t AAlpha) {
  if (AAlpha == 0) return;
  FillSolid(OX(ALeft), OY(ATop), OX(ARight), OY(ABottom), AColor, AAlpha);
}

void TFmxGridCanvas::DrawLine(float AX1, float AY1, float AX2, float AY2, uint32_t AColor, float AWidth) {
  if (FCanvas == nullptr) return;
  const float w = std::max(1.0f, AWidth);
  const float x1 = OX(AX1), y1 = OY(AY1), x2 = OX(AX2), y2 = OY(AY2);
  if (std::fabs(x2 - x1) < 0.5f) {
    FillStripV(x1, y1, y2, DeviceThickness(w), AColor);
  } else if (std::fabs(y2 - y1) < 0.5f) {
    FillStripH(y1, x1, x2, DeviceThickness(w), AColor);
  } else {
    FCanvas->setRenderHint(QPainter::Antialiasing, true);
    FCanvas->setBrush(Qt::NoBrush);
    FCanvas->setPen(QPen(FmxColor(AColor, 255), w, Qt::SolidLine, Qt::FlatCap));
    FCanvas->drawLine(QPointF(x1, y1), QPointF(x2, y2));
  }
}

void TFmxGridCanvas::DrawRect(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor, float AWidth) {
  if (FCanvas == nullptr) return;
  const float w = std::max(1.0f, AWidth);
  const float t = DeviceThickness(w);
  const float left = SnapDip(OX(ALeft)), top = SnapDip(OY(ATop));
  float right = SnapDip(OX(ARight)), bottom = SnapDip(OY(ABottom));
  right = std::max(right, left + t);
  bottom = std::max(bottom, top + t);
  const bool inside = w > 1.25f;
  const float lowY = inside ? bottom - t : bottom, farX = inside ? right - t : right;
  FillStripH(top, left, right, t, AColor);
  FillStripH(lowY, left, right, t, AColor);
  FillStripV(left, top, bottom, t, AColor);
  FillStripV(farX, top, bottom, t, AColor);
}

void TFmxGridCanvas::DrawBitmap(std::span<const uint8_t> ABytes, float ALeft, float ATop, float ARight,
                                float ABottom, int32_t ARotation, uint8_t AOpacity) {
  if (FCanvas == nullptr || ABytes.empty() || AOpacity == 0 || ALeft >= ARight || ATop >= ABottom) return;
  const QImage& image = QtDecodePicture(ABytes);
  if (image.isNull() || image.width() < 1 || image.height() < 1) return;
  const float left = OX(ALeft), top = OY(ATop), right = OX(ARight), bottom = OY(ABottom);
  const float cx = (left + right) / 2, cy = (top + bottom) / 2, w = right - left, h = bottom - top;
  const int32_t angle = ((ARotation % 360) + 360) % 360;
  const QRectF box = angle == 90 || angle == 270 ? QRectF(cx - h / 2, cy - w / 2, h, w) : QRectF(left, top, w, h);
  FCanvas->save();
  FCanvas->setRenderHint(QPainter::SmoothPixmapTransform, true);
  FCanvas->setRenderHint(QPainter::Antialiasing, true);
  FCanvas->setOpacity(AOpacity / 255.0);
  if (angle != 0) {
    FCanvas->translate(cx, cy);
    FCanvas->rotate(angle);
    FCanvas->translate(-cx, -cy);
  }
  FCanvas->drawImage(box, image);
  FCanvas->restore();
}

void TFmxGridCanvas::FillPolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor) {
  const size_t n = AXs.size();
  if (FCanvas == nullptr || n < 3 || AYs.size() < n) return;
  FCanvas->setRenderHint(QPainter::Antialiasing, true);
  FCanvas->fillPath(PathOf(AXs, AYs, n, FOffsetX, FOffsetY, true), FmxColor(AColor, 255));
}

void TFmxGridCanvas::StrokePolygon(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor,
                                   float AWidth) {
  const size_t n = AXs.size();
  if (FCanvas == nullptr || n < 2 || AYs.size() < n) return;
  FCanvas->setRenderHint(QPainter::Antialiasing, true);
  FCanvas->strokePath(PathOf(AXs, AYs, n, FOffsetX, FOffsetY, true), QPen(FmxColor(AColor, 255), std::max(1.0f, AWidth)));
}

void TFmxGridCanvas::FillRoundRect(float ALeft, float ATop, float ARight, float ABottom, float ARadius,
                                   uint32_t AColor) {
  if (FCanvas == nullptr || ALeft >= ARight || ATop >= ABottom) return;
  const float r = RoundRadius(ARight - ALeft, ABottom - ATop, ARadius);
  const QRectF rect(QPointF(OX(ALeft), OY(ATop)), QPointF(OX(ARight), OY(ABottom)));
  FCanvas->setRenderHint(QPainter::Antialiasing, true);
  FCanvas->setPen(Qt::NoPen);
  FCanvas->setBrush(FmxColor(AColor, 255));
  if (r >= 0.5f)
    FCanvas->drawRoundedRect(rect, r, r);
  else
    FCanvas->drawRect(rect);
}

void TFmxGridCanvas::StrokeRoundRect(float ALeft, float ATop, float ARight, float ABottom, float ARadius,
                                     uint32_t AColor, float AWidth) {
  if (FCanvas == nullptr || ALeft >= ARight || ATop >= ABottom) return;
  const float r = RoundRadius(ARight - ALeft, ABottom - ATop, ARadius);
  const QRectF rect(QPointF(OX(ALeft), OY(ATop)), QPointF(OX(ARight), OY(ABottom)));
  FCanvas->setRenderHint(QPainter::Antialiasing, true);
  FCanvas->setPen(QPen(FmxColor(AColor, 255), std::max(1.0f, AWidth)));
  FCanvas->setBrush(Qt::NoBrush);
  FCanvas->drawRoundedRect(rect, r >= 0.5f ? r : 0, r >= 0.5f ? r : 0);
}

void TFmxGridCanvas::DrawEllipse(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor,
                                 float AWidth) {
  if (FCanvas == nullptr) return;
  FCanvas->setRenderHint(QPainter::Antialiasing, true);
  FCanvas->setPen(QPen(FmxColor(AColor, 255), std::max(1.0f, AWidth)));
  FCanvas->setBrush(Qt::NoBrush);
  FCanvas->drawEllipse(QRectF(QPointF(OX(ALeft), OY(ATop)), QPointF(OX(ARight), OY(ABottom))));
}

void TFmxGridCanvas::FillEllipse(float ALeft, float ATop, float ARight, float ABottom, uint32_t AColor) {
  if (FCanvas == nullptr) return;
  FCanvas->setRenderHint(QPainter::Antialiasing, true);
  FCanvas->setPen(Qt::NoPen);
  FCanvas->setBrush(FmxColor(AColor, 255));
  FCanvas->drawEllipse(QRectF(QPointF(OX(ALeft), OY(ATop)), QPointF(OX(ARight), OY(ABottom))));
}

void TFmxGridCanvas::DrawPolyline(std::span<const float> AXs, std::span<const float> AYs, uint32_t AColor,
                                  float AWidth, uint8_t AAlpha, TInkBlendMode ABlend) {
  const size_t n = AXs.size();
  if (FCanvas == nullptr || n < 2 || AYs.size() < n || AAlpha == 0) return;
  // Multiply blending is approached by translucency.
  const uint8_t alpha = ABlend == ibmMultiply && AAlpha > 160 ? 160 : AAlpha;
  FCanvas->setRenderHint(QPainter::Antialiasing, true);
  FCanvas->strokePath(PathOf(AXs, AYs, n, FOffsetX, FOffsetY, false),
                      QPen(FmxColor(AColor, alpha), std::max(1.0f, AWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void TFmxGridCanvas::PushClip(float ALeft, float ATop, float ARight, float ABottom) {
  if (FCanvas == nullptr) return;
  SaveClipped(OX(ALeft), OY(ATop), OX(ARight), OY(ABottom));
  ++FClipSaves;
}

void TFmxGridCanvas::PopClip() {
  if (FCanvas == nullptr || FClipSaves == 0) return;
  FCanvas->restore();
  --FClipSaves;
}

void TFmxGridCanvas::SaveClipped(float ALeft, float ATop, float ARight, float ABottom) {
  FCanvas->save();
  const QRectF rect(QPointF(ALeft, ATop), QPointF(std::max(ALeft, ARight), std::max(ATop, ABottom)));
  FCanvas->setClipRect(rect, FCanvas->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

}  // namespace corvanite
