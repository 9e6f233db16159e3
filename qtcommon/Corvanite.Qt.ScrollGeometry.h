#pragma once
// The arithmetic both controls' scroll bars share: the last position, a step
// with its grow request, and the thumb's place on the track. T is the bar's
// unit: whole positions (int32_t, scaled with MulDiv, so halves round) or the
// grid's float scroll units (scaled exactly, never rounded).

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "Corvanite.Base.Math.h"

namespace corvanite {

// Hit codes of a bar's parts: the back (near) arrow, the forward (far) arrow,
// the thumb, the track before and after the thumb.
enum TQtScrollHit : int32_t {
  qshNone = 0,
  qshLineBack = 1,
  qshLineForward = 2,
  qshThumb = 3,
  qshPageBack = 4,
  qshPageForward = 5
};

template <typename T>
struct TQtScrollGeometry {
  static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, float>);
  // Integer sums are taken in 64 bits and brought back into range.
  using TWide = std::conditional_t<std::is_integral_v<T>, int64_t, T>;

  T Button = 0;       // length of each arrow button
  T Track = 0;        // track length between the buttons
  T ThumbStart = 0;   // from the bar's start
  T ThumbLength = 0;
  T Steps = 0;        // positions beyond the minimum a full page can start at

  // A page counts at least one unit.
  [[nodiscard]] static constexpr T Page(T APageSize) noexcept { return APageSize < 1 ? T{1} : APageSize; }

  [[nodiscard]] static T Narrow(TWide AValue) noexcept {
    if constexpr (std::is_integral_v<T>)
      return static_cast<T>(
          std::clamp<TWide>(AValue, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    else
      return AValue;
  }

  // A x B / C: MulDiv for whole positions, exact for floats.
  [[nodiscard]] static T Scale(T A, T B, T C) noexcept {
    if constexpr (std::is_integral_v<T>)
      return MulDiv(A, B, C);
    else
      return A * B / C;
  }

  // The step a press on a part takes: a line or a page back or forward; 0
  // for the thumb and for no part.
  [[nodiscard]] static constexpr T StepOf(int32_t AHit, T APage) noexcept {
    switch (AHit) {
      case qshLineBack: return T{-1};
      case qshLineForward: return T{1};
      case qshPageBack: return -APage;
      case qshPageForward: return APage;
      default: return T{0};
    }
  }

  // The largest position at which a full page still fits: max(min, max - page + 1).
  [[nodiscard]] static T LastPosition(T AMin, T AMax, T APage) noexcept {
    return std::max(AMin, Narrow(TWide{AMax} - APage + 1));
  }

  // The position a step of ADelta from APosition reaches: a forward step past
  // the last position first calls AGrow with the overflow, then reads the last
  // position again from ALast (the handler may have raised the maximum).
  template <typename TLast, typename TGrow>
  [[nodiscard]] static T Step(T APosition, T ADelta, T AMin, TLast&& ALast, TGrow&& AGrow) {
    const TWide wanted = TWide{APosition} + ADelta;
    T last = ALast();
    if (ADelta > 0 && wanted > last) {
      AGrow(Narrow(wanted - last));
      last = ALast();
    }
    return static_cast<T>(std::clamp<TWide>(wanted, AMin, last));
  }

  // The thumb on a bar ALength long with square buttons of AButton; a
  // mirrored bar puts the minimum at its far end.
  [[nodiscard]] static TQtScrollGeometry Compute(T AButton, T ALength, T AMin, T AMax, T APage, T APosition,
                                                 bool AMirrored) noexcept {
    TQtScrollGeometry g;
    g.Button = AButton;
    g.Track = std::max(T{0}, ALength - 2 * AButton);
    const TWide range = std::max<TWide>(1, TWide{AMax} - AMin + 1);
    g.ThumbLength = std::min(std::max(T{8}, Scale(g.Track, APage, Narrow(range))), g.Track);
    g.Steps = Narrow(TWide{AMax} - APage + 1 - AMin);
    g.ThumbStart = AButton;
    if (g.Movable()) g.ThumbStart = AButton + Scale(APosition - AMin, g.Track - g.ThumbLength, g.Steps);
    if (AMirrored && g.Track > g.ThumbLength) g.ThumbStart = g.Mirror(g.ThumbStart);
    return g;
  }

  // Whether the thumb can travel: positions beyond the minimum and room on the track.
  [[nodiscard]] bool Movable() const noexcept { return Steps > 0 && Track > ThumbLength; }

  // The hit code at AAlong along the bar; a mirrored bar swaps back and forward.
  [[nodiscard]] int32_t HitAt(T AAlong, bool AMirrored) const noexcept {
    if (AAlong < Button) return AMirrored ? qshLineForward : qshLineBack;
    if (AAlong >= Button + Track) return AMirrored ? qshLineBack : qshLineForward;
    if (AAlong >= ThumbStart && AAlong < ThumbStart + ThumbLength) return qshThumb;
    const bool after = AAlong >= ThumbStart;
    return after != AMirrored ? qshPageForward : qshPageBack;
  }

  // The position a thumb dragged to start at AThumbStart stands for.
  [[nodiscard]] T PositionAt(T AThumbStart, T AMin, bool AMirrored) const noexcept {
    if (!Movable()) return AMin;
    const T q = AMirrored ? Mirror(AThumbStart) : AThumbStart;
    return AMin + Scale(q - Button, Steps, Track - ThumbLength);
  }

 private:
  [[nodiscard]] T Mirror(T AStart) const noexcept { return Button + (Track - ThumbLength) - (AStart - Button); }
};

}  // namespace corvanite
