#pragma once
// The owner-drawn scroll bar of the Qt Quick grid view: arrow buttons at both
// ends, a track and a thumb drawn as a capsule, press-and-hold repeat (400 ms
// after the press, then every 50 ms) and a grow request when a forward step
// would pass the last position. Values are the grid's scroll units, floats,
// never rounded.

#include <QColor>
#include <QQuickPaintedItem>
#include <QTimer>

#include <cstdint>
#include <functional>

#include "Corvanite.Qt.Export.h"
#include "Corvanite.Qt.ScrollGeometry.h"

namespace corvanite {

class TCorvaniteUiTheme;

// (sender, overflow): how far past the last position a forward step went.
using TFmxCorvaniteScrollGrowEvent = std::function<void(QObject* ASender, float AOverflow)>;

class CORVANITE_QT_API TFmxCorvaniteScrollBar : public QQuickPaintedItem {
 public:
  // Hit codes of the bar's parts.
  static constexpr int32_t kHitNone = qshNone, kHitNearArrow = qshLineBack, kHitFarArrow = qshLineForward,
                           kHitThumb = qshThumb, kHitTrackBefore = qshPageBack, kHitTrackAfter = qshPageForward;
  static constexpr int kFirstRepeatMs = 400;
  static constexpr int kRepeatMs = 50;

  explicit TFmxCorvaniteScrollBar(QQuickItem* AOwner = nullptr);
  ~TFmxCorvaniteScrollBar() override;

  [[nodiscard]] Qt::Orientation Orientation() const { return FOrientation; }
  void SetOrientation(Qt::Orientation AValue);
  [[nodiscard]] float Min() const { return FMin; }
  void SetMin(float AValue);
  [[nodiscard]] float Max() const { return FMax; }
  void SetMax(float AValue);
  [[nodiscard]] float ViewportSize() const { return FViewportSize; }
  void SetViewportSize(float AValue);
  [[nodiscard]] float Value() const { return FValue; }
  void SetValue(float AValue);
  [[nodiscard]] bool Capsule() const { return FCapsule; }
  void SetCapsule(bool AValue);

  std::function<void(QObject* ASender)> OnChange;
  TFmxCorvaniteScrollGrowEvent OnGrowRequest;

  // The six colours from the theme's scroll-bar entries; nothing for no theme.
  void ApplyTheme(const TCorvaniteUiTheme* ATheme);

  // The geometry: square buttons, the track between them, the thumb on it.
  [[nodiscard]] float ButtonPx() const;
  struct TThumbMetrics {
    float Button = 0;
    float Track = 0;
    float ThumbLength = 0;
    float ThumbStart = 0;
    float Span = 0;
  };
  [[nodiscard]] TThumbMetrics ThumbMetrics() const;
  [[nodiscard]] int32_t HitPart(float AX, float AY) const;
  [[nodiscard]] int32_t Hot() const { return FHot; }
  [[nodiscard]] int32_t PressedPart() const { return FPressed; }
  [[nodiscard]] bool Dragging() const { return FDragging; }
  [[nodiscard]] const QTimer& RepeatTimer() const { return FRepeatTimer; }

  // The mouse, in the bar's own coordinates (the item's events call these).
  void MouseDown(Qt::MouseButton AButton, float AX, float AY);
  void MouseMove(float AX, float AY);
  void MouseUp(Qt::MouseButton AButton, float AX, float AY);
  void DoMouseLeave();

  void paint(QPainter* APainter) override;

 protected:
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void hoverMoveEvent(QHoverEvent* AEvent) override;
  void hoverLeaveEvent(QHoverEvent* AEvent) override;

 private:
  using TScrollGeometry = TQtScrollGeometry<float>;
  [[nodiscard]] TScrollGeometry Geometry() const;
  [[nodiscard]] float Page() const { return TScrollGeometry::Page(FViewportSize); }
  [[nodiscard]] float LastPosition() const;
  void ChangeVal(float ADelta);
  void RepeatTimerTick();
  void StepFor(int32_t AHit);
  void DrawArrow(QPainter& APainter, const QRectF& ARect, bool AFar) const;
  void DrawThumb(QPainter& APainter, const QRectF& ARect, const QColor& AColor) const;

  Qt::Orientation FOrientation = Qt::Horizontal;
  float FMin = 0;
  float FMax = 100;
  float FViewportSize = 0;
  float FValue = 0;
  QColor FTrack, FThumb, FThumbHot, FThumbPressed, FButton, FArrow;
  bool FCapsule = true;
  int32_t FHot = kHitNone;
  int32_t FPressed = kHitNone;
  bool FDragging = false;
  float FDragOffset = 0;
  QTimer FRepeatTimer;
  int32_t FRepeatHit = kHitNone;
};

}  // namespace corvanite
