#pragma once
// The parts of a chart that the grid selects, hit-tests and frames: the
// layout record, a layout of the chart's rectangle into title, legend, axes
// and plot, the element under a point and the selection frame of one element.
// The layout here is a plain carving of the rectangle; it stands until the
// chart painter's own layout replaces it.

#include <cstdint>

#include "Corvanite.Drawing.h"
#include "Corvanite.Grid.Renderer.h"

namespace corvanite {

struct TChartLayout {
  TGridRect Chart;
  TGridRect Title;
  TGridRect Legend;
  TGridRect DataTable;
  TGridRect Plot;
  TGridRect ValueAxis;
  TGridRect CategoryAxis;
  TGridRect ValueAxisTitle;
  TGridRect CategoryAxisTitle;
  bool HasTitle = false;
  bool HasLegend = false;
  bool HasDataTable = false;
  bool HasValueAxis = false;
  bool HasCategoryAxis = false;
  bool HasValueAxisTitle = false;
  bool HasCategoryAxisTitle = false;
  bool HasPlot = false;
  bool SwappedAxes = false;
};

// Fills ALayout for the chart drawn in ARect; ACanvas may be null (texts are
// then estimated from the DPI).
void ComputeChartLayout(const TSheetDrawing& ADrawing, const TGridRect& ARect, IGridCanvas* ACanvas, int32_t ADPI,
                        TChartLayout& ALayout);
// The element under the point: title, legend, value axis, category axis,
// plot, else the chart itself (never cekNone).
[[nodiscard]] TChartElementKind HitTestChartElement(const TChartLayout& ALayout, float AX, float AY);
// The two-colour frame of one shown element.
void PaintChartElementChrome(IGridCanvas* ACanvas, const TChartLayout& ALayout, TChartElementKind AElement);

}  // namespace corvanite
