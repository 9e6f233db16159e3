// A chart sheet prints as one page of its own paper, its chart scaled to the
// printable area with its proportions kept.

#ifdef CORVANITE_HAVE_RASTER

#include <gtest/gtest.h>

#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.Print.Engine.h"
#include "Corvanite.Workbook.h"
#include "RasterSurface.h"
#include "TestSupport.h"

using namespace corvanite;
using test::TRasterSurface;

TEST(PrintChartSheet, OnePageWithTheChartScaledToThePrintableArea) {
  TWorkbook book;
  TXlsxReader::LoadFromFile(book, test::XlsxFixturePath("chartsheet.xlsx"));
  TPrintJobSettings job;
  job.What = pwEntireWorkbook;
  const auto all = TPrintEngine::BuildDocument(&book, job, {}, 0, 96, u"chartsheet.xlsx");
  int chartPages = 0;
  for (const TPrintPageInfo& page : all->Pages()) chartPages += page.SheetIndex == 1 ? 1 : 0;
  EXPECT_EQ(chartPages, 1);

  const auto doc = TPrintEngine::BuildDocument(&book, {}, {}, 1, 96, u"chartsheet.xlsx");
  ASSERT_EQ(doc->Count(), 1);
  const TPrintPageInfo page = doc->GetPage(0);
  EXPECT_GT(page.PaperWidthPx, page.PaperHeightPx) << "landscape";
  TRasterSurface surface(page.PaperWidthPx, page.PaperHeightPx);
  surface.Paint([&](TVclGridCanvas& ACanvas) { TPrintEngine::RenderPage(doc.get(), 0, &ACanvas, 96, 1); });
  const TRasterSurface::TInkBox box = surface.InkBounds();
  ASSERT_TRUE(box.Any);
  const TPrintRect& c = page.ContentRect;
  // Wider than the page's proportions: as wide as the area, from its top.
  EXPECT_NEAR(box.Left, c.Left, 2);
  EXPECT_NEAR(box.Right, c.Right - 1, 2);
  EXPECT_NEAR(box.Top, c.Top, 2);
  const double expectedHeight = c.Width() * 6078325.0 / 9308969.0;
  EXPECT_NEAR(box.Bottom - box.Top + 1, expectedHeight, 3);
  EXPECT_LT(box.Bottom, c.Bottom - 20);
}

#endif
