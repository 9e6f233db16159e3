// The sheet renderer through the Qt surface: pixel probes of patterns,
// broken borders, sparklines, underline and strike-through, and a snapshot
// of a small sheet with fills, borders, wrapped, turned and underlined text,
// frozen panes and headers.

#ifdef CORVANITE_HAVE_RASTER

#include <gtest/gtest.h>

#include <algorithm>

#include "Corvanite.RowColSizing.h"
#include "GridRenderSupport.h"
#include "RasterSurface.h"

using namespace corvanite;
using rendertest::TRenderFixture;
using test::TRasterSurface;

namespace {

void Paint(TRasterSurface& ASurface, TRenderFixture& AFixture) {
  ASurface.Paint([&](TVclGridCanvas& ACanvas) { TGridRenderer::RenderSheet(AFixture.Grid, &ACanvas, AFixture.Client()); });
}

// The longest run of ink pixels in pixel row AY between AX1 and AX2.
int LongestInkRun(const TRasterSurface& ASurface, int AY, int AX1, int AX2) {
  int best = 0, run = 0;
  for (int x = AX1; x < AX2; ++x) {
    run = ASurface.IsInk(x, AY, 60) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

}  // namespace

TEST(GridRenderRaster, PatternsBrokenBordersAndSparklines) {
  TRenderFixture f(400, 160);
  f.Sheet.ShowGridLines = false;
  f.Put(2, 2, TCellValue{}, [](TCellFormat& F) {
    F.Fill.PatternType = 6;
    F.Fill.ForegroundColor = TColorRef::FromARGB(0xFFFF0000);
    F.Fill.BackgroundColor = TColorRef::FromARGB(0xFFFFFF00);
  });
  f.Put(4, 2, TCellValue{}, [](TCellFormat& F) {
    F.Border.Bottom = TBorderSide{blsDashed, TColorRef::FromARGB(0xFF0000FF)};
  });
  TCell spark;
  spark.Sparkline = TSparklineData{spkColumn, 0, 3, test::kBlack, {3, -2}};
  f.Sheet.SetCell(TCellAddress{2, 4}, spark);
  f.Sheet.Sizing().SetRowHeightPt(4, 30);
  TRasterSurface surface(400, 160);
  Paint(surface, f);

  const TGridRect b2 = f.Cell(2, 2);
  const int x = static_cast<int>(b2.Left + b2.Width() / 2);
  for (int y = static_cast<int>(b2.Top) + 1; y < static_cast<int>(b2.Bottom) - 1; ++y) {
    const bool onLine = (y - static_cast<int>(b2.Top)) % 4 == 0;
    EXPECT_TRUE(surface.PixelIs(x, y, onLine ? test::kRed : test::Rgb(255, 255, 0), 2)) << "row " << y;
  }

  const TGridRect d2 = f.Cell(4, 2);
  int dash = 0, gap = 0;
  const int by = static_cast<int>(d2.Bottom);
  for (int px = static_cast<int>(d2.Left) + 1; px < static_cast<int>(d2.Right) - 1; ++px) {
    if (surface.PixelIs(px, by, test::kBlue, 8)) ++dash;
    if (surface.PixelIs(px, by, test::kWhite, 8)) ++gap;
  }
  EXPECT_GT(dash, 10);
  EXPECT_GT(gap, 5) << "background between the dashes";

  // Columns 3 and -2: the second hangs below the zero line, the first stands on it.
  const TGridRect b4 = f.Cell(2, 4);
  const float inner = b4.Height() - 4;
  const int zero = static_cast<int>(b4.Top + 2 + inner * 3 / 5);
  const float cw = (b4.Width() - 4 - 1) / 2;
  const int first = static_cast<int>(b4.Left + 2 + cw / 2), second = static_cast<int>(b4.Left + 2 + cw + 1 + cw / 2);
  EXPECT_TRUE(surface.IsInk(first, zero - 3));
  EXPECT_FALSE(surface.IsInk(first, zero + 3));
  EXPECT_TRUE(surface.IsInk(second, zero + 3));
  EXPECT_FALSE(surface.IsInk(second, zero - 3));
}

TEST(GridRenderRaster, UnderlineAndStrikeThroughInkLinesAcrossTheText) {
  struct TCase {
    TUnderlineStyle Underline;
    bool Strike;
    int Lines;
  };
  for (const TCase& c : {TCase{usNone, false, 0}, TCase{usSingle, false, 1}, TCase{usDouble, false, 2},
                         TCase{usNone, true, 1}}) {
    TRenderFixture f(200, 80);
    f.Sheet.ShowGridLines = false;
    f.Sheet.Sizing().SetColWidthChars(1, 20);
    f.Sheet.Sizing().SetRowHeightPt(1, 30);
    f.Text(1, 1, u"nnnnnn", [&](TCellFormat& F) {
      F.Font.Underline = c.Underline;
      F.Font.Strikethrough = c.Strike;
      F.Alignment.Vertical = vaCenter;
    });
    TRasterSurface surface(200, 80);
    Paint(surface, f);
    test::TRecordingCanvas measure;
    const float width = measure.TextWidth(u"nnnnnn", u"Calibri", 11, false);
    const TGridRect a1 = f.Cell(1, 1);
    std::vector<int> rows;
    for (int y = static_cast<int>(a1.Top) + 1; y < static_cast<int>(a1.Bottom) - 1; ++y)
      if (LongestInkRun(surface, y, static_cast<int>(a1.Left) + 1, static_cast<int>(a1.Right) - 1) >= width * 0.9f)
        rows.push_back(y);
    // Rows of a line are adjacent; count separate lines.
    int lines = 0;
    for (size_t i = 0; i < rows.size(); ++i)
      if (i == 0 || rows[i] != rows[i - 1] + 1) ++lines;
    EXPECT_EQ(lines, c.Lines) << int(c.Underline) << c.Strike;
    if (c.Lines == 0) continue;
    // Where the letters' own ink is: an underline lies below it, a strike inside it.
    int inkTop = 1 << 20, inkBottom = -1;
    for (int y = static_cast<int>(a1.Top) + 1; y < static_cast<int>(a1.Bottom) - 1; ++y)
      if (surface.InkCountIn(static_cast<int>(a1.Left) + 1, y, static_cast<int>(a1.Right) - 1, y + 1, 60) > 0 &&
          std::find(rows.begin(), rows.end(), y) == rows.end()) {
        inkTop = std::min(inkTop, y);
        inkBottom = std::max(inkBottom, y);
      }
    if (c.Strike) {
      EXPECT_GT(rows.front(), inkTop);
      EXPECT_LT(rows.back(), inkBottom);
    } else {
      EXPECT_GT(rows.front(), inkBottom - 1) << "below the baseline";
    }
  }
}

TEST(GridRenderRaster, FixtureSheetSnapshot) {
  TRenderFixture f(520, 260);
  f.Fill(1, 2, 0xFFFF0000);
  f.Fill(2, 2, 0xFF00B050);
  f.Fill(3, 2, 0xFF0070C0);
  f.Put(4, 2, TCellValue{}, [](TCellFormat& F) {
    F.Fill.PatternType = 8;
    F.Fill.ForegroundColor = TColorRef::FromARGB(0xFF000000);
  });
  f.Put(2, 4, TCellValue::FromText(u"boxed"), [](TCellFormat& F) {
    F.Border.Left = F.Border.Right = TBorderSide{blsMedium, TColorRef::FromARGB(0xFF000000)};
    F.Border.Top = TBorderSide{blsDotted, TColorRef::FromARGB(0xFF000000)};
    F.Border.Bottom = TBorderSide{blsDouble, TColorRef::FromARGB(0xFF000000)};
  });
  f.Text(4, 4, u"wrapped text in a cell", [](TCellFormat& F) { F.Alignment.WrapText = true; });
  f.Text(5, 4, u"turned", [](TCellFormat& F) { F.Alignment.TextRotation = 45; });
  f.Text(2, 6, u"underlined text spilling", [](TCellFormat& F) { F.Font.Underline = usSingle; });
  f.Put(6, 6, TCellValue::FromNumber(1234.5));
  f.Sheet.Sizing().SetRowHeightPt(4, 45);
  f.Sheet.SetFrozenRows(1);
  f.Sheet.SetFrozenCols(1);
  TRasterSurface surface(520, 260);
  Paint(surface, f);

  struct TProbe {
    int32_t Col;
    uint32_t Color;
  };
  for (const TProbe& p : {TProbe{1, test::kRed}, TProbe{2, test::Rgb(0, 176, 80)}, TProbe{3, test::Rgb(0, 112, 192)}}) {
    const TGridRect r = f.Cell(p.Col, 2);
    EXPECT_TRUE(surface.PixelIs(static_cast<int>((r.Left + r.Right) / 2), static_cast<int>((r.Top + r.Bottom) / 2),
                                p.Color, 2))
        << p.Col;
  }
  // Gridlines where the viewport puts the column edges, in an empty row.
  const TGridRect row8 = f.Cell(2, 8);
  const int y = static_cast<int>((row8.Top + row8.Bottom) / 2);
  for (int32_t c = 3; c <= 6; ++c) {
    const int x = static_cast<int>(f.Grid.Viewport().GetColLeft(c, &f.Sheet));
    EXPECT_TRUE(surface.PixelIs(x, y, f.Grid.GridLineColor(), 2)) << "column " << c << " at " << x;
    EXPECT_TRUE(surface.PixelIs(x + 3, y, test::kWhite, 2));
  }
  std::printf("snapshot: %s\n", surface.SnapshotPath().c_str());
}

#endif
