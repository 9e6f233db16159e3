#pragma once
// Ink strokes fitted into a drawing's rectangle, painted per pen (plain,
// pencil, highlighter; round or rectangular tip) and hit-tested.

#include <cstdint>
#include <memory>
#include <vector>

#include "Corvanite.Grid.Renderer.h"
#include "Corvanite.Ink.h"

namespace corvanite {

// More points than this in one drawing paint the fallback box instead.
inline constexpr size_t kMaxInkPoints = 1000000;

void PaintInkStrokes(IGridCanvas& ACanvas, const TInkData& AInk, const TGridRect& ARect, uint8_t AOpacity);
[[nodiscard]] bool HitTestInkStrokes(const TInkData& AInk, const TGridRect& ARect, float AX, float AY);
// Moves the first and last point of a polyline outwards by ADistance.
void ExtendStrokeEnds(std::vector<float>& AXs, std::vector<float>& AYs, float ADistance);

// The parsed ink of InkML bytes, parsed once per distinct bytes and kept for
// later paints and hit tests; null when they do not parse into strokes.
[[nodiscard]] std::shared_ptr<const TInkData> CachedInk(const std::vector<uint8_t>& ABytes);
[[nodiscard]] size_t InkPointCount(const TInkData& AInk) noexcept;

}  // namespace corvanite
