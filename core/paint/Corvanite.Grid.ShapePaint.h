#pragma once
// Shapes and connectors: a handful of outline families (every other preset
// name is a rectangle, every line and connector one straight segment), their
// fill, outline and text, and whether a point hits them.

#include <cstdint>
#include <span>

#include "Corvanite.Grid.Renderer.h"

namespace corvanite {

class TSheetDrawing;

// A length read from a file, in double: non-finite counts as 0, then clamped
// to +-ALimit, so converting it further can neither overflow nor spread NaN.
[[nodiscard]] double ClampFileLength(double AValue, double ALimit = 1e7) noexcept;
// Rotation in degrees brought into 0..359.
[[nodiscard]] int32_t NormalizedRotation(int32_t ADegrees) noexcept;

// A shape whose lower-cased preset is "line", "straightconnector1" or names a connector.
[[nodiscard]] bool IsLineLikeShape(const TSheetDrawing* ADrawing);
void PaintShapeDrawing(IGridCanvas& ACanvas, const TSheetDrawing& ADrawing, const TGridRect& ARect, int32_t ADPI);
[[nodiscard]] bool HitTestShapeDrawing(const TSheetDrawing& ADrawing, const TGridRect& ARect, float AX, float AY);

// Corner radius of the rounded-rectangle family (GeomAdj1 in 1/100000 of the
// shorter side, below 1 meaning 16667); 0 for a rectangle under 1 px either way.
[[nodiscard]] float RoundRectRadius(const TGridRect& ARect, int32_t AAdj);

// Geometry shared by the shape and ink hit tests.
[[nodiscard]] double PointSegmentDistance(double APX, double APY, double AAX, double AAY, double ABX, double ABY);
// Even-odd rule; false for fewer than 3 points.
[[nodiscard]] bool PointInPolygon(double AX, double AY, std::span<const float> AXs, std::span<const float> AYs);
// Least distance to an edge, the closing one included; 1e9 for fewer than 2 points.
[[nodiscard]] double PolygonEdgeDistance(double AX, double AY, std::span<const float> AXs,
                                         std::span<const float> AYs);

}  // namespace corvanite
