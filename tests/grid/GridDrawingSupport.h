// A drawing anchored from one cell to another, for the grid's drawing tests.
#pragma once

#include <cstdint>
#include <memory>

#include "Corvanite.Drawing.h"
#include "Corvanite.Worksheet.h"

namespace drawingsupport {

inline std::unique_ptr<corvanite::TSheetDrawing> CellDrawing(int32_t AFromCol, int32_t AFromRow, int32_t AToCol,
                                                             int32_t AToRow,
                                                             corvanite::TSheetDrawingKind AKind = corvanite::sdkPicture) {
  auto drawing = std::make_unique<corvanite::TSheetDrawing>();
  drawing->Kind = AKind;
  drawing->Anchor = corvanite::TDrawingAnchor::Empty();
  drawing->Anchor.FromCol = AFromCol;
  drawing->Anchor.FromRow = AFromRow;
  drawing->Anchor.ToCol = AToCol;
  drawing->Anchor.ToRow = AToRow;
  return drawing;
}

// Adds the drawing to the sheet and answers it.
inline corvanite::TSheetDrawing& AddCellDrawing(corvanite::TWorksheet& ASheet, int32_t AFromCol, int32_t AFromRow,
                                                int32_t AToCol, int32_t AToRow,
                                                corvanite::TSheetDrawingKind AKind = corvanite::sdkPicture) {
  std::unique_ptr<corvanite::TSheetDrawing> drawing = CellDrawing(AFromCol, AFromRow, AToCol, AToRow, AKind);
  corvanite::TSheetDrawing& ref = *drawing;
  ASheet.Drawings().Add(std::move(drawing));
  return ref;
}

}  // namespace drawingsupport
