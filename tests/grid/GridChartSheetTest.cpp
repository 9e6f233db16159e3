// A chart sheet in the grid view: its chart alone (no cells, grid or
// headers), at its own size and the sheet's zoom or filling the window, and
// nothing on it to edit.

#ifdef CORVANITE_HAVE_RASTER

#include <gtest/gtest.h>

#include "Corvanite.Grid.ChartSheetView.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.SheetRenderer.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "RasterSurface.h"
#include "TestSupport.h"

using namespace corvanite;
using test::TRasterSurface;

namespace {

struct TChartSheetFixture {
  TWorkbook Book;
  TGridController Grid{&Book};
  TWorksheet* Sheet = nullptr;

  TChartSheetFixture(const char* AFile, int32_t ASheet, float AWidth, float AHeight) {
    TXlsxReader::LoadFromFile(Book, test::XlsxFixturePath(AFile));
    Book.SetActiveSheetIndex(ASheet);
    Sheet = Book.GetSheet(ASheet);
    Grid.SetClientSize(AWidth, AHeight);
    Grid.SyncToActiveSheet();
    Grid.Viewport().SetZoom(Sheet->Zoom);
  }
  [[nodiscard]] TGridRect Client() const {
    return TGridRect{0, 0, Grid.Viewport().ClientWidth(), Grid.Viewport().ClientHeight()};
  }
  void Paint(TRasterSurface& ASurface) {
    ASurface.Paint([&](TVclGridCanvas& ACanvas) { TGridRenderer::RenderSheet(Grid, &ACanvas, Client()); });
  }
};

}  // namespace

TEST(GridChartSheet, ShowsTheChartAloneAtItsOwnSizeAndTheSheetsZoom) {
  TChartSheetFixture f("chartsheet.xlsx", 1, 1000, 700);
  ASSERT_TRUE(f.Sheet->IsChartSheet());
  // 9308969 x 6078325 EMU at 96 dpi and 80 % (77 dpi): 784 x 512 pixels, centred.
  const TGridRect r = TChartSheetView::ChartRect(*f.Sheet, f.Client(), f.Grid.Viewport().EffectiveDPI());
  EXPECT_NEAR(r.Width(), 784, 1);
  EXPECT_NEAR(r.Height(), 512, 1);
  EXPECT_NEAR(r.Left, (1000 - 784) / 2, 1);
  EXPECT_NEAR(r.Top, (700 - 512) / 2, 1);

  TRasterSurface surface(1000, 700);
  f.Paint(surface);
  const auto ink = [&](int AX1, int AY1, int AX2, int AY2) { return surface.InkCountIn(AX1, AY1, AX2, AY2); };
  const int left = static_cast<int>(r.Left), top = static_cast<int>(r.Top);
  const int right = static_cast<int>(r.Right), bottom = static_cast<int>(r.Bottom);
  EXPECT_EQ(ink(0, 0, 1000, top - 2), 0) << "no headers, grid or cells above the chart";
  EXPECT_EQ(ink(0, 0, left - 2, 700), 0) << "nor left of it";
  EXPECT_EQ(ink(0, bottom + 2, 1000, 700), 0) << "nor below it";
  // The chart area's border on its left edge, and the two series' columns inside.
  EXPECT_GT(ink(left, top + 50, left + 2, bottom - 50), 300);
  EXPECT_GT(ink(left + 100, top + 100, right - 100, bottom - 60), 20000);
}

TEST(GridChartSheet, FillsTheWindowWhenSizedToItAndHasNothingToEdit) {
  TChartSheetFixture f("chartsheet.openpyxl.xlsx", 0, 600, 400);
  ASSERT_TRUE(f.Sheet->ChartFitsWindow);
  const TGridRect r = TChartSheetView::ChartRect(*f.Sheet, f.Client(), f.Grid.Viewport().EffectiveDPI());
  EXPECT_EQ(r.Left, 0);
  EXPECT_EQ(r.Top, 0);
  EXPECT_EQ(r.Right, 600);
  EXPECT_EQ(r.Bottom, 400);
  TRasterSurface surface(600, 400);
  f.Paint(surface);
  const TRasterSurface::TInkBox box = surface.InkBounds();
  ASSERT_TRUE(box.Any);
  EXPECT_LE(box.Left, 2);
  EXPECT_LE(box.Top, 2);
  EXPECT_GE(box.Right, 597);
  EXPECT_GE(box.Bottom, 397);

  EXPECT_FALSE(f.Grid.CanEditCell(1, 1));
  f.Grid.StartEdit(TGridEditMode::emEdit);
  EXPECT_FALSE(f.Grid.IsEditing());
  EXPECT_EQ(f.Grid.HitTest(300, 200).Area, haNone) << "the chart is neither picked nor dragged";
  f.Sheet->SetCell(TCellAddress{1, 1}, test::NumberCell(5));
  EXPECT_EQ(f.Sheet->Cells().Count(), 0u);
  // The worksheet beside it is edited as ever.
  f.Book.SetActiveSheetIndex(1);
  f.Grid.SyncToActiveSheet();
  EXPECT_TRUE(f.Grid.CanEditCell(1, 1));
}

#endif
