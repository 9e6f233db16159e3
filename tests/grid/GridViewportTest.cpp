// Row and column geometry in client pixels.
#include <gtest/gtest.h>

#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.RowColSizing.h"
#include "GridTestSupport.h"

using namespace corvanite;

TEST(GridViewport, WithoutASheetColumnsAre64AndRows20) {
  TGridViewport vp;
  EXPECT_EQ(vp.GetCellRect(1, 1, nullptr), TGridRect::Create(40, 22, 104, 42));
  EXPECT_EQ(vp.ColAtX(104, nullptr), 2);
  EXPECT_EQ(vp.ColAtX(103.9f, nullptr), 1);
  EXPECT_EQ(vp.RowAtY(42, nullptr), 2);
  EXPECT_EQ(vp.ColAtX(1e9f, nullptr), 16384);
  vp.SetScrollX(64);
  EXPECT_EQ(vp.ColAtX(40, nullptr), 2);
  EXPECT_EQ(vp.ScrollXForLeftCol(3, nullptr), 128);
}

TEST(GridViewport, EffectiveDpiAndSuggestedHeaderWidth) {
  struct {
    int32_t Dpi, Zoom, Expected;
  } dpis[] = {{96, 125, 120}, {96, 250, 240}, {96, 0, 1}, {98, 125, 122}, {0, 100, 1}, {144, 100, 144}};
  for (const auto& c : dpis) {
    TGridViewport vp;
    vp.SetDPI(c.Dpi);
    vp.SetZoom(c.Zoom);
    EXPECT_EQ(vp.EffectiveDPI(), c.Expected) << c.Dpi << " dpi, zoom " << c.Zoom;
  }
  struct {
    int32_t Rows;
    float Width;
  } widths[] = {{0, 17.5f}, {9, 17.5f}, {10, 24}, {999999, 50}, {1048576, 56.5f}, {50000000, 56.5f}};
  for (const auto& c : widths) EXPECT_FLOAT_EQ(TGridViewport::SuggestedRowHeaderWidth(c.Rows), c.Width) << c.Rows;
}

TEST(GridViewport, SheetGeometryFollowsCustomSizesHiddenColumnsAndZoom) {
  TWorksheet sheet(u"S");
  sheet.Sizing().SetRowHeightPt(5, 30);  // 40 px
  sheet.Sizing().SetColHidden(3, true);
  TGridViewport vp;
  vp.SetClientSize(1000, 600);
  EXPECT_EQ(vp.GetRowTop(6, &sheet), 22 + 4 * 20 + 40);
  EXPECT_EQ(vp.RowAtY(141, &sheet), 5);
  EXPECT_EQ(vp.RowAtY(142, &sheet), 6);
  // A point on a boundary belongs to the column on its right.
  EXPECT_EQ(vp.ColAtX(40 + 64, &sheet), 2);
  // The hidden column under the point gives the next visible one.
  EXPECT_EQ(vp.GetColWidth(3, &sheet), 0);
  EXPECT_EQ(vp.ColAtX(40 + 128, &sheet), 4);
  EXPECT_EQ(vp.GetColLeft(4, &sheet), 40 + 128);
  vp.SetZoom(200);
  EXPECT_EQ(vp.GetRowHeight(1, &sheet), 40);
  EXPECT_EQ(vp.GetCellRect(2, 2, &sheet), TGridRect::Create(40 + 128, 22 + 40, 40 + 256, 22 + 80));
  // Columns hidden to the end of the sheet: the last visible one answers.
  TWorksheet tail(u"T");
  for (int32_t c = 16380; c <= 16384; ++c) tail.Sizing().SetColHidden(c, true);
  EXPECT_EQ(vp.ColAtX(1e9f, &tail), 16379);
}

TEST(GridViewport, FrozenRowsIgnoreTheScroll) {
  TWorksheet sheet(u"S");
  sheet.SetFrozenRows(2);
  sheet.SetFrozenCols(1);
  TGridViewport vp;
  vp.SetClientSize(800, 600);
  vp.SetScrollY(300);
  vp.SetScrollX(640);
  EXPECT_EQ(vp.GetRowTop(1, &sheet), 22);
  EXPECT_EQ(vp.GetRowTop(2, &sheet), 42);
  EXPECT_EQ(vp.GetRowTop(3, &sheet), 22 + 40 - 300);
  EXPECT_EQ(vp.GetSplitY(&sheet), 62);
  EXPECT_EQ(vp.GetSplitX(&sheet), 104);
  const TVisibleRange s = vp.GetScrollableVisibleRange(&sheet);
  EXPECT_GE(s.StartRow, 3);
  EXPECT_EQ(s.StartRow, 3 + 15);  // 300 px of 20-pixel rows scrolled past
  EXPECT_EQ(s.StartCol, 2 + 10);
  EXPECT_EQ(vp.RowAtY(50, &sheet), 2);
  EXPECT_EQ(vp.RowAtY(62, &sheet), 18);
  EXPECT_EQ(vp.ColAtX(60, &sheet), 1);
  EXPECT_EQ(vp.ScrollYForTopRow(10, &sheet), 7 * 20);
  EXPECT_EQ(vp.ScrollYForTopRow(2, &sheet), 0);
  const TVisibleRange all = vp.GetVisibleRange(&sheet);
  EXPECT_EQ(all.StartRow, 1);
  EXPECT_EQ(all.StartCol, 1);
  EXPECT_EQ(all.EndRow, s.EndRow);
  // Without scroll, a scrolled pane starts exactly at the split.
  vp.SetScrollY(0);
  EXPECT_EQ(vp.GetRowTop(3, &sheet), vp.GetSplitY(&sheet));
  EXPECT_EQ(vp.GetScrollableVisibleRange(&sheet).StartRow, 3);
}

TEST(GridViewport, RightToLeftMirrorsColumns) {
  TWorksheet sheet(u"S");
  sheet.RightToLeft = true;
  TGridViewport vp;
  vp.SetClientSize(800, 600);
  EXPECT_EQ(vp.GetColLeft(1, &sheet) + vp.GetColWidth(1, &sheet), 760);
  EXPECT_EQ(vp.GetColLeft(2, &sheet), 760 - 128);
  EXPECT_TRUE(vp.IsInRowHeaderX(790, &sheet));
  EXPECT_FALSE(vp.IsInRowHeaderX(700, &sheet));
  EXPECT_EQ(vp.DataLeft(&sheet), 0);
  EXPECT_EQ(vp.ColAtX(759, &sheet), 1);
  EXPECT_EQ(vp.ColAtX(697, &sheet), 1);
  EXPECT_EQ(vp.ColAtX(695, &sheet), 2);
  EXPECT_EQ(vp.ColAtX(770, &sheet), 1);  // the row header
  vp.SetScrollX(64);
  EXPECT_EQ(vp.ColAtX(759, &sheet), 2);
  const TVisibleRange v = vp.GetVisibleRange(&sheet);
  EXPECT_EQ(v.StartCol, 2);
  EXPECT_EQ(v.EndCol, 2 + 760 / 64);
  // A frozen column stays at the right edge.
  sheet.SetFrozenCols(1);
  EXPECT_EQ(vp.GetSplitX(&sheet), 696);
  EXPECT_EQ(vp.ColAtX(700, &sheet), 1);
  EXPECT_EQ(vp.ColAtX(695, &sheet), 3);
}

TEST(GridViewport, ScrollLimits) {
  TWorksheet sheet(u"S");
  TGridViewport vp;
  vp.SetClientSize(1000, 622);  // a pane of 600 px
  vp.SetScrollLimits(0, 0);
  EXPECT_EQ(vp.GetMaxScrollY(&sheet), 1048576.0f * 20 - 600);
  vp.SetScrollLimits(20, 100);
  EXPECT_EQ(vp.GetMaxScrollY(&sheet), 100 * 20 - 600);
  EXPECT_EQ(vp.GetMaxScrollX(&sheet), 20 * 64 - 960);
  vp.SetScrollY(1e7f);
  vp.SetScrollX(-5);
  vp.ClampScroll(&sheet);
  EXPECT_EQ(vp.ScrollY(), 1400);
  EXPECT_EQ(vp.ScrollX(), 0);
  vp.SetScrollLimits(99999, -3);
  EXPECT_EQ(vp.ScrollLimitCol(), 16384);
  EXPECT_EQ(vp.ScrollLimitRow(), 0);
}
