#pragma once
// Small sheets for the grid engine's tests.

#include <cstdint>
#include <ostream>

#include "Corvanite.Cell.h"
#include "Corvanite.Grid.Types.h"
#include "Corvanite.Types.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

inline std::ostream& operator<<(std::ostream& AOut, const TGridRect& ARect) {
  return AOut << "(" << ARect.Left << ", " << ARect.Top << ", " << ARect.Right << ", " << ARect.Bottom << ")";
}

inline std::ostream& operator<<(std::ostream& AOut, const TCellRange& ARange) {
  return AOut << "[" << ARange.StartCol << "," << ARange.StartRow << " - " << ARange.EndCol << "," << ARange.EndRow
              << "]";
}

inline std::ostream& operator<<(std::ostream& AOut, const TVisibleRange& ARange) {
  return AOut << "cols " << ARange.StartCol << ".." << ARange.EndCol << " rows " << ARange.StartRow << ".."
              << ARange.EndRow;
}

namespace gridtest {

inline void PutNumber(TWorksheet& ASheet, int32_t ACol, int32_t ARow, double AValue) {
  TCell cell;
  cell.Value = TCellValue::FromNumber(AValue);
  ASheet.SetCell(TCellAddress{ACol, ARow}, cell);
}

// Numbers in rows AFrom..ATo of a column.
inline void PutColumn(TWorksheet& ASheet, int32_t ACol, int32_t AFrom, int32_t ATo) {
  for (int32_t r = AFrom; r <= ATo; ++r) PutNumber(ASheet, ACol, r, r);
}

}  // namespace gridtest
}  // namespace corvanite
