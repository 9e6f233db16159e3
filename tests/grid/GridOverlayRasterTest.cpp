// The selection overlay through the Qt surface on a surface of two device
// pixels per unit: darkened cells, the active cell left light, and a fill
// handle that keeps its size in device pixels.

#ifdef CORVANITE_HAVE_RASTER

#include <gtest/gtest.h>

#include "GridRenderSupport.h"
#include "RasterSurface.h"

using namespace corvanite;
using rendertest::TRenderFixture;
using test::TRasterSurface;

TEST(GridOverlayRaster, DarkenedRangeActiveCellAndHandleAtTwoDevicePixelsPerUnit) {
  TRenderFixture f(300, 120);
  f.Grid.Selection().SetActiveRange(TCellRange::Create(1, 1, 3, 3), 2, 2);
  TRasterSurface surface(300, 120, test::TRasterOptions{96, false, 0, 0, 2.0});
  surface.Paint([&](TVclGridCanvas& ACanvas) { TGridRenderer::RenderSheet(f.Grid, &ACanvas, f.Client()); });
  const auto centre = [&](int32_t ACol, int32_t ARow) {
    const TGridRect r = f.Cell(ACol, ARow);
    return std::pair<int, int>{static_cast<int>((r.Left + r.Right)), static_cast<int>((r.Top + r.Bottom))};
  };
  // White under black at alpha 40: 255 - 255 * 40 / 255 = 215.
  for (const auto& [col, row] : {std::pair{1, 1}, std::pair{3, 1}, std::pair{1, 3}, std::pair{3, 2}}) {
    const auto [x, y] = centre(col, row);
    EXPECT_TRUE(surface.PixelIs(x, y, test::Rgb(215, 215, 215), 3)) << col << "," << row;
  }
  const auto [bx, by] = centre(2, 2);
  EXPECT_TRUE(surface.PixelIs(bx, by, test::kWhite, 0));
  // Outside the selection nothing is darkened.
  const auto [dx, dy] = centre(4, 2);
  EXPECT_TRUE(surface.PixelIs(dx, dy, test::kWhite, 0));

  const TGridRect c3 = f.Cell(3, 3);
  const int y = static_cast<int>(c3.Bottom * 2);
  int handle = 0;
  for (int x = static_cast<int>(c3.Right * 2) - 12; x < static_cast<int>(c3.Right * 2) + 12; ++x)
    if (surface.PixelIs(x, y, 0x2E4921, 8)) ++handle;
  EXPECT_EQ(handle, 7);
}

#endif
