#pragma once
// Placing and painting the drawings and slicers of a sheet on the grid. Until
// their painters land, a drawing paints as a framed box and a slicer as a
// framed box with its name.

#include <cstdint>

#include "Corvanite.Grid.Renderer.h"

namespace corvanite {

class TGridViewport;
class TWorkbook;
class TWorksheet;
class TSheetDrawing;
class TSheetSlicer;
struct TDrawingAnchor;

// The client rectangle of a drawing from its anchor (two-cell, one-cell or
// absolute), through the viewport's geometry (frozen panes and scrolling).
[[nodiscard]] TGridRect ResolveDrawingRect(const TDrawingAnchor& AAnchor, const TGridViewport& AViewport,
                                           const TWorksheet* ASheet);
// How far the drawing paints beyond its rectangle.
void DrawingPaintOverflow(const TSheetDrawing& ADrawing, const TGridRect& ARect, int32_t ADPI, float& ADX,
                          float& ADY);
void PaintSheetDrawing(IGridCanvas& ACanvas, const TSheetDrawing& ADrawing, const TGridRect& ARect, int32_t ADPI);
// The slicer's cells from its anchor, WidthCols by HeightRows.
[[nodiscard]] TGridRect ResolveSlicerRect(const TSheetSlicer& ASlicer, const TGridViewport& AViewport,
                                          const TWorksheet* ASheet);
void PaintSheetSlicer(IGridCanvas& ACanvas, const TSheetSlicer& ASlicer, const TGridRect& ARect,
                      const TWorkbook* AWorkbook, const TWorksheet* ASheet);

}  // namespace corvanite
