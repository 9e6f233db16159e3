#pragma once
// The arithmetic both controls' sheet tab strips share: a tab's width from
// its caption's, and the strip's scroll range and the scroll that brings a
// tab into view. T is the strip's unit: whole pixels (int32_t) or
// device-independent ones (float).

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace corvanite {

template <typename T>
struct TQtTabStripGeometry {
  static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, float>);

  // The caption's text width with 24 of padding, 16 more for the active tab;
  // at least 44, or 36 for the new-sheet tab.
  [[nodiscard]] static T TabWidth(T ATextWidth, bool AActive, bool ANew) noexcept {
    T w = ATextWidth + 24;
    if (AActive) w += 16;
    return std::max(w, ANew ? T{36} : T{44});
  }

  // How far the tabs can scroll: what their width leaves beyond the viewport.
  [[nodiscard]] static T MaxScroll(T AContentWidth, T AViewportWidth) noexcept {
    return std::max(T{0}, AContentWidth - AViewportWidth);
  }

  // The scroll position that shows the tab at AX, AWidth wide, with the least
  // move: its start when it lies before the view, its end when after; no
  // move without a viewport.
  [[nodiscard]] static T ScrollToShow(T AScroll, T AX, T AWidth, T AViewportWidth) noexcept {
    if (AViewportWidth <= 0) return AScroll;
    if (AX < AScroll) return AX;
    if (AX + AWidth > AScroll + AViewportWidth) return AX + AWidth - AViewportWidth;
    return AScroll;
  }
};

}  // namespace corvanite
