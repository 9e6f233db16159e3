#pragma once
// A chart drawing written as a DrawingML chart part: title, one plot per
// subplot, series with their range formulas and cached values, the two axes
// and the legend. Fills, lines, fonts, layouts and axis settings are not
// written.

#include <cstdint>
#include <vector>

namespace corvanite {

class TSheetDrawing;

// UTF-8 bytes of the part; without a drawing, an empty clustered column chart.
// Series "c:idx"/"c:order" run on across the plots of a combination chart.
[[nodiscard]] std::vector<uint8_t> BuildChartSpaceXml(const TSheetDrawing* ADrawing);

}  // namespace corvanite
