#pragma once
// Which cells one paint of the grid draws where: the paint list lists every
// visible cell once, a merged range once at its anchor with the rectangle of
// its whole span (and its covered cells marked not to be painted). The
// scrollable pane comes first, then the frozen corner, top band and left band.

#include <cstdint>
#include <vector>

#include "Corvanite.Grid.Types.h"

namespace corvanite {

class TWorksheet;
class TGridViewport;

class TGridLayoutEngine {
 public:
  TGridLayoutEngine() = delete;

  // AVisible is the viewport's visible range; empty without a sheet.
  [[nodiscard]] static std::vector<TCellPaintInfo> BuildPaintList(const TWorksheet* ASheet,
                                                                  const TGridViewport& AViewport,
                                                                  const TVisibleRange& AVisible);
  // The same into AList (cleared first), reusing its storage from paint to paint.
  static void BuildPaintList(const TWorksheet* ASheet, const TGridViewport& AViewport, const TVisibleRange& AVisible,
                             std::vector<TCellPaintInfo>& AList);
  // The rectangle of the span starting at the cell; spans below 1 count as 1.
  [[nodiscard]] static TGridRect GetMergedRect(int32_t ACol, int32_t ARow, int32_t ASpanCols, int32_t ASpanRows,
                                               const TWorksheet* ASheet, const TGridViewport& AViewport);
};

}  // namespace corvanite
