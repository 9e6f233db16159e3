#pragma once
// Small value types the grid engine passes between its viewport, layout,
// controller and renderer. Geometry is in client pixels of a surface, x to the
// right and y downward; TGridRect lives with the surface contract.

#include <cstdint>

#include "Corvanite.Grid.Renderer.h"

namespace corvanite {

struct TGridPoint {
  float X = 0;
  float Y = 0;

  [[nodiscard]] static constexpr TGridPoint Create(float AX, float AY) noexcept { return {AX, AY}; }
};

// The columns and rows a viewport shows (the column pair first); once built,
// the ends are never below the starts.
struct TVisibleRange {
  int32_t StartCol = 0;
  int32_t EndCol = 0;
  int32_t StartRow = 0;
  int32_t EndRow = 0;

  constexpr bool operator==(const TVisibleRange&) const noexcept = default;
};

// One entry of the cell paint list: an ordinary cell, a merge anchor with the
// rectangle of its whole span, or a covered cell of a merge (not painted).
struct TCellPaintInfo {
  int32_t Col = 0;
  int32_t Row = 0;
  int32_t SpanCols = 1;
  int32_t SpanRows = 1;
  TGridRect ContentRect;
  bool IsMergeAnchor = false;
  bool SkipPaint = false;
};

}  // namespace corvanite
