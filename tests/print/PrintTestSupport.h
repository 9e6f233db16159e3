#pragma once
// Small workbooks for the print engine's tests: cells written in code,
// column widths and row heights by their pixel sizes, drawings by anchor.

#include <cstdint>
#include <memory>
#include <string>

#include "Corvanite.Cell.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Print.Engine.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite::printtest {

inline void Put(TWorksheet& ASheet, int32_t ACol, int32_t ARow, std::u16string AText) {
  TCell cell;
  cell.Value = TCellValue::FromText(std::move(AText));
  ASheet.SetCell(TCellAddress{ACol, ARow}, cell);
}

// A used range reaching (ACols, ARows): one number in its last cell.
inline void UseRange(TWorksheet& ASheet, int32_t ACols, int32_t ARows) {
  TCell cell;
  cell.Value = TCellValue::FromNumber(1);
  ASheet.SetCell(TCellAddress{ACols, ARows}, cell);
}

// A width whose pixel size at 96 dpi is APixels with the 7-pixel digit of
// the default font: trunc(chars x 7 + 5) pixels.
inline void SetColPixels(TWorksheet& ASheet, int32_t ACol, int32_t APixels) {
  ASheet.Sizing().SetColWidthChars(ACol, (APixels - 5 + 0.01) / 7.0);
}

// A height whose pixel size at 96 dpi is APixels (points x 4 / 3).
inline void SetRowPixels(TWorksheet& ASheet, int32_t ARow, int32_t APixels) {
  ASheet.Sizing().SetRowHeightPt(ARow, APixels * 0.75);
}

// A two-cell chart from (AFromCol, AFromRow) to half-way into (AToCol, AToRow).
inline TSheetDrawing& AddChart(TWorksheet& ASheet, int32_t AFromCol, int32_t AFromRow, int32_t AToCol,
                               int32_t AToRow) {
  auto drawing = std::make_unique<TSheetDrawing>();
  drawing->Kind = sdkChart;
  drawing->Anchor.FromCol = AFromCol;
  drawing->Anchor.FromRow = AFromRow;
  drawing->Anchor.ToCol = AToCol;
  drawing->Anchor.ToRow = AToRow;
  drawing->Anchor.ToColOffEmu = 304800;  // a third of an inch: 32 px at 96 dpi
  drawing->Anchor.ToRowOffEmu = 95250;   // 10 px
  TSheetDrawing& ref = *drawing;
  ASheet.Drawings().Add(std::move(drawing));
  return ref;
}

inline std::unique_ptr<TPrintDocument> Build(TWorkbook& ABook, const TPrintJobSettings& AJob = {},
                                             int32_t AActive = 0, const TCellRange& ASelection = {}) {
  return TPrintEngine::BuildDocument(&ABook, AJob, ASelection, AActive, 96, u"book.xlsx");
}

}  // namespace corvanite::printtest
