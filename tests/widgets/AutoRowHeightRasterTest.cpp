// A wrapped cell at its automatic row height, drawn by the real surface.
#include <gtest/gtest.h>

#include "Corvanite.Grid.AutoRowHeight.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "RasterSurface.h"

namespace corvanite {
namespace {

// Bands of rows holding ink, top to bottom.
int InkBands(const test::TRasterSurface& ASurface, int ABottom) {
  int bands = 0;
  bool inBand = false;
  for (int y = 0; y < ABottom; ++y) {
    bool ink = false;
    for (int x = 0; x < ASurface.Width() && !ink; ++x) ink = ASurface.IsInk(x, y);
    if (ink && !inBand) ++bands;
    inBand = ink;
  }
  return bands;
}

TEST(AutoRowHeightRaster, AWrappedThreeLineCellShowsEveryLine) {
  TWorkbook book;
  TWorksheet* sheet = book.ActiveSheet();
  TCell cell;
  cell.Value = TCellValue::FromText(u"Hello Jolly Hello");
  cell.HasFormatOverride = true;
  cell.FormatOverride.Alignment.WrapText = true;
  sheet->SetCell(TCellAddress{1, 1}, cell);
  sheet->Sizing().SetColWidthChars(1, 6);
  const int32_t width = sheet->Sizing().GetColWidthPixels(1, 96);
  TGridTextMeasurer measurer(96);
  ASSERT_EQ(measurer.WrappedLineCount(u"Hello Jolly Hello", u"Calibri", 11, false, false, width - 6), 3);

  TGridAutoRowHeight::RefreshRow(sheet, &book, 1, 96, true);
  const int32_t height = sheet->Sizing().GetRowHeightPixels(1, 96);
  EXPECT_EQ(height, 3 * 18 + 2);

  test::TRasterSurface surface(width, height + 20);
  surface.Paint([&](TVclGridCanvas& ACanvas) {
    // The cell's text box: 3 px in from each side, 1 px from top and bottom.
    ACanvas.PushClip(0, 0, static_cast<float>(width), static_cast<float>(height));
    ACanvas.DrawText(u"Hello Jolly Hello", 3, 1, static_cast<float>(width - 3), static_cast<float>(height - 1),
                     test::kBlack, u"Calibri", 11, false, false, 0, 0, true, 0, false, 255);
    ACanvas.PopClip();
  });
  EXPECT_EQ(InkBands(surface, height), 3);
  const test::TRasterSurface::TInkBox ink = surface.InkBounds();
  ASSERT_TRUE(ink.Any);
  EXPECT_LT(ink.Bottom, height - 1);
}

}  // namespace
}  // namespace corvanite
