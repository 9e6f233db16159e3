#pragma once
// The one order in which the drawings of a sheet lie over each other: stable
// by z-order (lowest first), ties in list order. Painters draw in it and hit
// tests walk it backwards, so a click takes the drawing painted last.

#include <cstdint>
#include <vector>

namespace corvanite {

class TSheetDrawingList;

// Every index of the list (hidden drawings included) in paint order.
void SheetDrawingPaintOrder(const TSheetDrawingList& ADrawings, std::vector<int32_t>& AOrder);

}  // namespace corvanite
