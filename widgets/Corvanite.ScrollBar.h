#pragma once
// The owner-drawn scroll bar of the grid view: track, two arrow buttons and a
// thumb in the user-interface theme's colours. Arrow and track presses repeat
// 400 ms after the press and then every 50 ms while the button is held;
// stepping forward past the last position asks the owner to grow the range
// (OnGrowRequest), dragging the thumb never does. The bar never takes the
// keyboard focus. Colours are surface colours ($00BBGGRR).

#include <QWidget>

#include <cstdint>
#include <functional>

#include "Corvanite.Qt.ScrollGeometry.h"

class QTimer;

namespace corvanite {

class TCorvaniteUiTheme;

enum TCorvaniteScrollKind : uint8_t { mskHorizontal, mskVertical };

class TCorvaniteScrollBar;
// Sender and the number of positions asked for beyond the last reachable one.
using TCorvaniteScrollGrowEvent = std::function<void(TCorvaniteScrollBar* ASender, int32_t AOverflow)>;
using TCorvaniteScrollNotifyEvent = std::function<void(TCorvaniteScrollBar* ASender)>;

class TCorvaniteScrollBar : public QWidget {
 public:
  // Hit codes: back arrow, forward arrow, thumb, track before and after the thumb.
  enum THit : int32_t {
    shNone = qshNone,
    shLineBack = qshLineBack,
    shLineForward = qshLineForward,
    shThumb = qshThumb,
    shPageBack = qshPageBack,
    shPageForward = qshPageForward
  };

  explicit TCorvaniteScrollBar(QWidget* AParent = nullptr);
  ~TCorvaniteScrollBar() override;

  [[nodiscard]] TCorvaniteScrollKind Kind() const noexcept { return FKind; }
  void SetKind(TCorvaniteScrollKind AValue);
  [[nodiscard]] int32_t Min() const noexcept { return FMin; }
  // Raises Position to the new minimum when it lies below.
  void SetMin(int32_t AValue);
  [[nodiscard]] int32_t Max() const noexcept { return FMax; }
  // Position is not re-clamped.
  void SetMax(int32_t AValue);
  [[nodiscard]] int32_t PageSize() const noexcept { return FPageSize; }
  // Negative values become 0; 0 counts as 1 in every calculation.
  void SetPageSize(int32_t AValue);
  [[nodiscard]] int32_t Position() const noexcept { return FPosition; }
  // Clamped to Min .. the last position; OnChange when the stored value changes.
  void SetPosition(int32_t AValue);
  [[nodiscard]] bool Mirrored() const noexcept { return FMirrored; }
  void SetMirrored(bool AValue);
  [[nodiscard]] bool Capsule() const noexcept { return FCapsule; }
  void SetCapsule(bool AValue);
  // The largest position at which a full page still fits: Max(Min, Max - page + 1).
  [[nodiscard]] int32_t LastPosition() const noexcept;

  // Copies the six scroll-bar colours of the theme; null changes nothing.
  void ApplyTheme(const TCorvaniteUiTheme* ATheme);
  // Left-to-right chrome, whatever the parent's direction.
  void ForceLtrChrome();

  [[nodiscard]] int32_t HitTest(int32_t AX, int32_t AY) const;
  [[nodiscard]] int32_t HotCode() const noexcept { return FHot; }
  [[nodiscard]] int32_t PressedCode() const noexcept { return FPressed; }
  // The click-repeat timer (disabled while idle) and its tick, which the
  // timer calls; tests drive the tick directly.
  [[nodiscard]] QTimer* RepeatTimer() const noexcept { return FRepeatTimer; }
  void RepeatTick();

  TCorvaniteScrollNotifyEvent OnChange;
  TCorvaniteScrollGrowEvent OnGrowRequest;

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;

 private:
  using TScrollGeometry = TQtScrollGeometry<int32_t>;
  [[nodiscard]] TScrollGeometry Geometry() const;
  [[nodiscard]] int32_t Page() const noexcept { return TScrollGeometry::Page(FPageSize); }
  [[nodiscard]] int32_t AlongBar(int32_t AX, int32_t AY) const noexcept {
    return FKind == mskVertical ? AY : AX;
  }
  [[nodiscard]] bool MirroredHorizontal() const noexcept { return FMirrored && FKind == mskHorizontal; }
  void ChangePos(int32_t ADelta);
  void StepFor(int32_t AHit);

  TCorvaniteScrollKind FKind = mskHorizontal;
  int32_t FMin = 0;
  int32_t FMax = 100;
  int32_t FPageSize = 0;
  int32_t FPosition = 0;
  bool FMirrored = false;
  uint32_t FTrack = 0xF0F0F0;
  uint32_t FThumb = 0xC1C1C1;
  uint32_t FThumbHot = 0xA8A8A8;
  uint32_t FThumbPressed = 0x787878;
  uint32_t FButton = 0xF0F0F0;
  uint32_t FArrow = 0x606060;
  bool FCapsule = true;
  int32_t FHot = 0;
  int32_t FPressed = 0;
  bool FDragging = false;
  int32_t FDragOffset = 0;
  QTimer* FRepeatTimer = nullptr;  // owned by the widget
  int32_t FRepeatHit = 0;
  // The pointer's last position over the bar, where a repeat tick hit-tests.
  QPoint FLastMouse;
};

}  // namespace corvanite
