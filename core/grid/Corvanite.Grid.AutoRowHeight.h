#pragma once
// Automatic column widths and row heights from the measured content of a
// column or row, through the core's font service. Reads the sheet only.

#include <cstdint>

namespace corvanite {

class TWorksheet;
class TWorkbook;

class TGridAutoRowHeight {
 public:
  // The width in characters that fits the widest text of the column on rows
  // 1 to max(1, UsedMaxRow) at ADpi (below 72 counts as 96): the sizing's
  // default width when nothing measures 1 pixel, else
  // (pixels * 96 / dpi - 5) / max digit width, clamped to 1..255.
  [[nodiscard]] static double ComputeColContentWidthChars(const TWorksheet* ASheet, const TWorkbook* AWorkbook,
                                                          int32_t ACol, int32_t ADpi);
  // The height in points that fits the tallest text of the row at ADpi: the
  // sizing's default height when nothing measures 1 pixel, else the greater
  // of the default and pixels * 72 / dpi.
  [[nodiscard]] static double ComputeRowContentHeightPt(const TWorksheet* ASheet, const TWorkbook* AWorkbook,
                                                        int32_t ARow, int32_t ADpi);
};

}  // namespace corvanite
