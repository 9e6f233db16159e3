#pragma once
// The one door through which the grid and print place, paint and hit-test the
// drawings and slicers of a sheet: anchors to client rectangles, the painter
// of each kind, paint overflow and visibility, hit tests.

#include <cstdint>
#include <string>
#include <vector>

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
// False when the rectangle is too small to show anything (a line-like shape
// may be thin in one direction).
[[nodiscard]] bool DrawingPaintVisible(const TSheetDrawing& ADrawing, const TGridRect& ARect);
void PaintSheetDrawing(IGridCanvas& ACanvas, const TSheetDrawing& ADrawing, const TGridRect& ARect, int32_t ADPI);
// Whether the point lies on the drawing painted in ARect (grown by what it
// paints beyond it); false for a hidden drawing.
[[nodiscard]] bool HitTestSheetDrawing(const TSheetDrawing& ADrawing, const TGridRect& ARect, float AX, float AY,
                                       int32_t ADPI);
// The slicer's cells from its anchor, WidthCols by HeightRows (mirrored on a
// right-to-left sheet).
[[nodiscard]] TGridRect ResolveSlicerRect(const TSheetSlicer& ASlicer, const TGridViewport& AViewport,
                                          const TWorksheet* ASheet);
void PaintSheetSlicer(IGridCanvas& ACanvas, const TSheetSlicer& ASlicer, const TGridRect& ARect,
                      const TWorkbook* AWorkbook, const TWorksheet* ASheet);
// True when the point lies in the rectangle, edges included; AItemIndex is the
// item row under it (rows of 20 px below a 24-px caption band, not checked
// against the items), -1 in the caption band.
[[nodiscard]] bool HitTestSheetSlicer(const TSheetSlicer& ASlicer, const TGridRect& ARect, float AX, float AY,
                                      int32_t& AItemIndex);
// The slicer's distinct items (ASCII case ignored) in order of first
// appearance in its pivot cache, which is rebuilt from its source first.
[[nodiscard]] std::vector<std::u16string> SlicerUniqueItems(TWorkbook* AWorkbook, const TSheetSlicer& ASlicer);

}  // namespace corvanite
