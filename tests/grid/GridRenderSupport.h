#pragma once
// A small workbook bound to a grid controller, cells written in code, and a
// paint of it through the recording surface.

#include <functional>
#include <string>

#include "Corvanite.Cell.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.SheetRenderer.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "RecordingCanvas.h"

namespace corvanite::rendertest {

struct TRenderFixture {
  TWorkbook Book;
  TWorksheet& Sheet = *Book.GetSheet(0);
  TGridController Grid{&Book};

  explicit TRenderFixture(float AWidth = 600, float AHeight = 300) {
    Grid.SetClientSize(AWidth, AHeight);
    Grid.SyncToActiveSheet();
    // No selection, so the cell layers are seen without the selection overlay; tests of the overlay select.
    Grid.Selection().Clear();
  }

  // A cell with a value and its own format, changed by AFormat.
  void Put(int32_t ACol, int32_t ARow, const TCellValue& AValue,
           const std::function<void(TCellFormat&)>& AFormat = {}) {
    TCell cell;
    cell.Value = AValue;
    if (AFormat) {
      cell.FormatOverride = TCellFormat::Default();
      AFormat(cell.FormatOverride);
      cell.HasFormatOverride = true;
    }
    Sheet.SetCell(TCellAddress{ACol, ARow}, cell);
  }
  void Text(int32_t ACol, int32_t ARow, std::u16string AText, const std::function<void(TCellFormat&)>& AFormat = {}) {
    Put(ACol, ARow, TCellValue::FromText(std::move(AText)), AFormat);
  }
  void Fill(int32_t ACol, int32_t ARow, uint32_t AARGB) {
    Put(ACol, ARow, TCellValue{}, [&](TCellFormat& F) { F.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(AARGB)); });
  }
  [[nodiscard]] TGridRect Cell(int32_t ACol, int32_t ARow) const {
    return Grid.Viewport().GetCellRect(ACol, ARow, &Sheet);
  }
  [[nodiscard]] TGridRect Client() const {
    return TGridRect{0, 0, Grid.Viewport().ClientWidth(), Grid.Viewport().ClientHeight()};
  }
  test::TRecordingCanvas Render() { return Render(Client()); }
  test::TRecordingCanvas Render(const TGridRect& AClip) {
    test::TRecordingCanvas canvas;
    TGridRenderer::RenderSheet(Grid, &canvas, AClip);
    return canvas;
  }
};

}  // namespace corvanite::rendertest
