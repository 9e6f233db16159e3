#pragma once
// How a chart sheet is shown and printed: its chart alone, no cells, grid or
// headers. On screen the chart keeps its own size at the sheet's zoom (centred
// while it fits), or fills the window when the sheet says so; on paper it is
// scaled to the page's printable area, keeping its proportions.

#include <cstdint>

#include "Corvanite.Grid.Renderer.h"

namespace corvanite {

class TWorksheet;

class TChartSheetView {
 public:
  TChartSheetView() = delete;

  // Where the chart lies in a view of AClient at ADpi (the zoom applied); an
  // empty rectangle for a sheet without a chart.
  [[nodiscard]] static TGridRect ChartRect(const TWorksheet& ASheet, const TGridRect& AClient, int32_t ADpi);
  // The chart on ABackground over AClient, clipped to AClip.
  static void Paint(IGridCanvas& ACanvas, const TWorksheet& ASheet, const TGridRect& AClient, const TGridRect& AClip,
                    int32_t ADpi, uint32_t ABackground);
  // The chart fitted into APage (the printable area, in paper pixels at ADpi),
  // centred across and at the top; its texts scale with it.
  static void PaintPage(IGridCanvas& ACanvas, const TWorksheet& ASheet, const TGridRect& APage, int32_t ADpi);
};

}  // namespace corvanite
