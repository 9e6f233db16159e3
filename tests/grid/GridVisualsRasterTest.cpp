// What the grid paints beyond plain cells, read from a real workbook
// (tests/data/xlsx/paint.xlsx, written with xlsxwriter) and probed in the
// pixels of the Qt surface: conditional formats (dxf fills, colour scales,
// data bars, icons), note boxes, sparkline groups, table styles and error
// indicators, on screen and in print.

#ifdef CORVANITE_HAVE_RASTER

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Corvanite.Cell.h"
#include "Corvanite.Comments.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Sparklines.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.SheetRenderer.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "RasterSurface.h"
#include "TestSupport.h"

using namespace corvanite;
using test::TRasterSurface;

namespace {

struct TBookGrid {
  TWorkbook Book;
  TGridController Grid{&Book};

  TBookGrid(const char* AFile, const char16_t* ASheet, float AWidth, float AHeight) {
    TXlsxReader::LoadFromFile(Book, test::XlsxFixturePath(AFile));
    for (int32_t i = 0; i < Book.SheetCount(); ++i)
      if (Book.GetSheet(i)->Name == ASheet) Book.SetActiveSheetIndex(i);
    Grid.SetClientSize(AWidth, AHeight);
    Grid.SyncToActiveSheet();
    Grid.Selection().Clear();
  }
  [[nodiscard]] TWorksheet& Sheet() { return *Book.ActiveSheet(); }
  [[nodiscard]] TGridRect Cell(int32_t ACol, int32_t ARow) {
    return Grid.Viewport().GetCellRect(ACol, ARow, &Sheet());
  }
  void Paint(TRasterSurface& ASurface) {
    const TGridRect client{0, 0, Grid.Viewport().ClientWidth(), Grid.Viewport().ClientHeight()};
    ASurface.Paint([&](TVclGridCanvas& ACanvas) { TGridRenderer::RenderSheet(Grid, &ACanvas, client); });
  }
};

int X(float AValue) { return static_cast<int>(std::floor(AValue)); }

// The longest run of pixels of the colour in pixel row AY between AX1 and AX2.
int LongestRun(const TRasterSurface& ASurface, int AY, int AX1, int AX2, uint32_t AColor, int ATolerance) {
  int best = 0, run = 0;
  for (int x = AX1; x < AX2; ++x) {
    run = ASurface.PixelIs(x, AY, AColor, ATolerance) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

// Pixels darker than mid grey in the rectangle: text ink.
int DarkPixels(const TRasterSurface& ASurface, const TGridRect& R) {
  int n = 0;
  for (int y = X(R.Top) + 1; y < X(R.Bottom) - 1; ++y)
    for (int x = X(R.Left) + 1; x < X(R.Right) - 1; ++x) {
      const uint32_t p = ASurface.Pixel(x, y);
      if ((p & 0xFF) < 90 && ((p >> 8) & 0xFF) < 90 && ((p >> 16) & 0xFF) < 90) ++n;
    }
  return n;
}

}  // namespace

TEST(GridVisualsRaster, ConditionalFormatsFromAFile) {
  TBookGrid g("paint.xlsx", u"CF", 560, 260);
  TRasterSurface surface(560, 260);
  g.Paint(surface);

  // The dxf rule: fill, and its number format in the shown text.
  const TGridRect a8 = g.Cell(1, 8);
  EXPECT_TRUE(surface.PixelIs(X(a8.Left + a8.Width() / 2), X(a8.Top) + 3, test::Rgb(0xFF, 0xC7, 0xCE), 3));
  EXPECT_EQ(g.Sheet().GetDisplayText(TCellAddress{1, 8}, &g.Book.StyleSheet()), u"8.00");
  EXPECT_EQ(g.Sheet().GetDisplayText(TCellAddress{1, 7}, &g.Book.StyleSheet()), u"7");

  // Colour scale: the lowest value in the low colour, the highest in the high one.
  const TGridRect b1 = g.Cell(2, 1), b10 = g.Cell(2, 10);
  EXPECT_TRUE(surface.PixelIs(X(b1.Left) + 4, X(b1.Top) + 3, test::Rgb(0xF8, 0x69, 0x6B), 3));
  EXPECT_TRUE(surface.PixelIs(X(b10.Left) + 4, X(b10.Top) + 3, test::Rgb(0x63, 0xBE, 0x7B), 3));

  // Gradient bars around an axis at 20/45 of the inner width: -20 fills left
  // of it in the negative colour, 25 right of it in the bar colour, each full
  // colour at the axis.
  const TGridRect c1 = g.Cell(3, 1), c10 = g.Cell(3, 10);
  const float inner = c1.Width() - 4;
  const float axis = c1.Left + 2 + inner * 20 / 45;
  const int midY1 = X((c1.Top + c1.Bottom) / 2), midY10 = X((c10.Top + c10.Bottom) / 2);
  EXPECT_TRUE(surface.PixelIs(X(axis) - 3, X(c1.Top) + 4, test::Rgb(0xFF, 0x00, 0x00), 40));
  EXPECT_TRUE(surface.PixelIs(X(axis) + 3, X(c10.Top) + 4, test::Rgb(0x63, 0x8E, 0xC6), 40));
  EXPECT_FALSE(surface.PixelIs(X(axis) + 3, midY1, test::Rgb(0xFF, 0x00, 0x00), 60)) << "nothing right of the axis";
  EXPECT_TRUE(surface.PixelIs(X(c10.Right) - 6, X(c10.Top) + 4, test::kWhite, 40)) << "the tip fades";
  (void)midY10;

  // Solid bars, bar only: 5 of 0..9 is 5/9 of the inner width, and no digit is drawn.
  const TGridRect d6 = g.Cell(4, 6), d10 = g.Cell(4, 10);
  const int run = LongestRun(surface, X(d6.Top) + 5, X(d6.Left), X(d6.Right), test::Rgb(0x63, 0xC3, 0x84), 3);
  EXPECT_NEAR(run, (d6.Width() - 4) * 5 / 9, 2.0);
  EXPECT_EQ(DarkPixels(surface, d10), 0);

  // Icons: the lowest third gets the red down arrow and the highest the
  // green up arrow left of the value; icons-only cells show no digits.
  const TGridRect a1 = g.Cell(1, 1), a10 = g.Cell(1, 10), e10 = g.Cell(5, 10);
  const auto redInk = [&](const TGridRect& R) {
    int n = 0;
    for (int y = X(R.Top); y < X(R.Bottom); ++y)
      for (int x = X(R.Left); x < X(R.Left) + 20; ++x) n += surface.PixelIs(x, y, 0x3C3CE0, 40) ? 1 : 0;
    return n;
  };
  const auto greenInk = [&](const TGridRect& R) {
    int n = 0;
    for (int y = X(R.Top); y < X(R.Bottom); ++y)
      for (int x = X(R.Left); x < X(R.Left) + 20; ++x) n += surface.PixelIs(x, y, 0x50A000, 40) ? 1 : 0;
    return n;
  };
  EXPECT_GT(redInk(a1), 20);
  EXPECT_EQ(greenInk(a1), 0);
  EXPECT_GT(greenInk(a10), 20);
  EXPECT_GT(greenInk(e10), 20);
  EXPECT_EQ(DarkPixels(surface, TGridRect{e10.Left + 20, e10.Top, e10.Right, e10.Bottom}), 0);
  int dxfInk = 0;
  for (int y = X(a10.Top); y < X(a10.Bottom); ++y)
    for (int x = X(a10.Left) + 20; x < X(a10.Right); ++x)
      dxfInk += surface.PixelIs(x, y, test::Rgb(0x9C, 0x00, 0x06), 40) ? 1 : 0;
  EXPECT_GT(dxfInk, 10) << "the value shown in the rule's font colour";
}

TEST(GridVisualsRaster, ConditionalFormatsInThePrintPass) {
  TBookGrid g("paint.xlsx", u"CF", 560, 260);
  TRasterSurface surface(560, 260);
  const TGridRect client{0, 0, 560, 260};
  surface.Paint([&](TVclGridCanvas& ACanvas) { TGridRenderer::RenderSheetContent(g.Grid, &ACanvas, client, false, false); });
  const TGridRect b10 = g.Cell(2, 10), d10 = g.Cell(4, 10);
  EXPECT_TRUE(surface.PixelIs(X(b10.Left) + 4, X(b10.Top) + 3, test::Rgb(0x63, 0xBE, 0x7B), 3));
  EXPECT_TRUE(surface.PixelIs(X(d10.Right) - 6, X(d10.Top) + 5, test::Rgb(0x63, 0xC3, 0x84), 3));
}

// Values that are no numbers to a scale (NaN, infinities) get no bar and
// break no other cell's; a cell thousands of times the others' size clamps.
TEST(GridVisualsRaster, DataBarsOverNonFiniteValues) {
  TWorkbook book;
  TWorksheet& sheet = *book.GetSheet(0);
  const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1, 2, 1e308};
  for (int32_t r = 0; r < 6; ++r) {
    TCell cell;
    cell.Value = TCellValue::FromNumber(values[r]);
    sheet.SetCell(TCellAddress{1, r + 1}, cell);
  }
  TConditionalFormatRule rule;
  rule.Kind = cfkDataBar;
  rule.Ranges = {TCellRange{1, 1, 1, 6}};
  rule.DataBar.Gradient = false;
  rule.DataBar.Color = TColorRef::FromARGB(0xFF0000FF);
  rule.ShowValue = false;
  sheet.ConditionalFormats().AddRule(rule);
  TGridController grid(&book);
  grid.SetClientSize(300, 200);
  grid.SyncToActiveSheet();
  grid.Selection().Clear();
  TRasterSurface surface(300, 200);
  surface.Paint([&](TVclGridCanvas& ACanvas) { TGridRenderer::RenderSheet(grid, &ACanvas, TGridRect{0, 0, 300, 200}); });
  const auto barRun = [&](int32_t ARow) {
    const TGridRect r = grid.Viewport().GetCellRect(1, ARow, &sheet);
    return LongestRun(surface, X(r.Top) + 5, X(r.Left), X(r.Right), test::kBlue, 3);
  };
  EXPECT_EQ(barRun(1), 0);
  EXPECT_EQ(barRun(2), 0);
  EXPECT_EQ(barRun(3), 0);
  const TGridRect a6 = grid.Viewport().GetCellRect(1, 6, &sheet);
  EXPECT_NEAR(barRun(6), a6.Width() * 0.9f - 4 * 0.9f, 3.0);
  EXPECT_GE(barRun(4), 1);
}

// Notes: the shown note's box (pale yellow, its text, a line to its cell),
// the hidden one only while pointed at, and in print only when asked.
TEST(GridVisualsRaster, NoteBoxes) {
  TBookGrid g("paint.xlsx", u"Notes", 460, 260);
  constexpr uint32_t kNoteYellow = 0xE1FFFF;
  const auto yellowIn = [&](const TRasterSurface& AS, const TGridRect& R) {
    int n = 0;
    for (int y = X(R.Top); y < X(R.Bottom); ++y)
      for (int x = X(R.Left); x < X(R.Right); ++x) n += AS.PixelIs(x, y, kNoteYellow, 2) ? 1 : 0;
    return n;
  };
  // The shown note of A1 lies right of it, from column B.
  const TGridRect a1 = g.Cell(1, 1), b1 = g.Cell(2, 1);
  {
    TRasterSurface surface(460, 260);
    g.Paint(surface);
    const TGridRect box{b1.Left + 16, b1.Top + 3, b1.Left + 150, b1.Top + 70};
    EXPECT_GT(yellowIn(surface, box), 4000);
    EXPECT_GT(DarkPixels(surface, TGridRect{b1.Left + 16, b1.Top + 2, b1.Left + 120, b1.Top + 18}), 15) << "its text";
    EXPECT_TRUE(surface.IsInk(X(a1.Right) + 4, X(a1.Top) + 1, 60) || surface.IsInk(X(a1.Right) + 4, X(a1.Top), 60))
        << "the line to the cell";
    // C6's note is hidden: nothing yellow near it.
    const TGridRect d5 = g.Cell(4, 5);
    EXPECT_EQ(yellowIn(surface, TGridRect{d5.Left, d5.Top, d5.Right + 60, d5.Bottom + 60}), 0);
  }
  const TGridRect c6 = g.Cell(3, 6);
  EXPECT_TRUE(g.Grid.UpdateNoteHover(c6.Left + 5, c6.Top + 5));
  EXPECT_FALSE(g.Grid.UpdateNoteHover(c6.Left + 6, c6.Top + 5)) << "the same note";
  {
    TRasterSurface surface(460, 260);
    g.Paint(surface);
    const TGridRect d5 = g.Cell(4, 5);
    EXPECT_GT(yellowIn(surface, TGridRect{d5.Left + 16, d5.Top + 12, d5.Right + 60, d5.Bottom + 60}), 2000);
  }
  EXPECT_TRUE(g.Grid.UpdateNoteHover(a1.Left + 5, g.Cell(1, 3).Top + 5)) << "off the note";
  EXPECT_EQ(g.Grid.HoverNoteCell().Col, 0);

  const TGridRect client{0, 0, 460, 260};
  for (const bool asShown : {false, true}) {
    TRasterSurface surface(460, 260);
    TGridPrintSettings settings;
    settings.PrintNotes = asShown;
    surface.Paint([&](TVclGridCanvas& ACanvas) { TGridRenderer::RenderSheetContent(g.Grid, &ACanvas, client, settings); });
    const TGridRect box{b1.Left + 16, b1.Top + 3, b1.Left + 150, b1.Top + 70};
    if (asShown) {
      EXPECT_GT(yellowIn(surface, box), 4000);
    } else {
      EXPECT_EQ(yellowIn(surface, box), 0);
    }
  }
}

// A note of a megabyte of text paints its box without laying out the whole text.
TEST(GridVisualsRaster, AHugeNote) {
  TWorkbook book;
  TWorksheet& sheet = *book.GetSheet(0);
  TCellComment note = TCellComment::Create(u"A", std::u16string(1 << 20, u'x'));
  for (size_t i = 80; i < note.Text.size(); i += 81) note.Text[i] = u' ';
  note.Visible = true;
  sheet.Comments().PutComment(2, 2, note);
  TGridController grid(&book);
  grid.SetClientSize(400, 200);
  grid.SyncToActiveSheet();
  TRasterSurface surface(400, 200);
  surface.Paint([&](TVclGridCanvas& ACanvas) { TGridRenderer::RenderSheet(grid, &ACanvas, TGridRect{0, 0, 400, 200}); });
  const TGridRect c1 = grid.Viewport().GetCellRect(3, 1, &sheet);
  EXPECT_TRUE(surface.PixelIs(X(c1.Left) + 60, X(c1.Bottom) + 30, 0xE1FFFF, 2) ||
              surface.IsInk(X(c1.Left) + 60, X(c1.Bottom) + 30));
}

// Sparklines of groups: the line's markers in their colour, columns standing
// on the scale's low end with the high point coloured, win/loss bars above
// and below the middle with negatives in their colour.
TEST(GridVisualsRaster, SparklineGroupsFromAFile) {
  TBookGrid g("paint.xlsx", u"Spark", 560, 200);
  TRasterSurface surface(560, 200);
  g.Paint(surface);
  const auto count = [&](const TGridRect& R, uint32_t AColor, int ATol) {
    int n = 0;
    for (int y = X(R.Top); y < X(R.Bottom); ++y)
      for (int x = X(R.Left); x < X(R.Right); ++x) n += surface.PixelIs(x, y, AColor, ATol) ? 1 : 0;
    return n;
  };
  const TGridRect f1 = g.Cell(6, 1), f2 = g.Cell(6, 2), f3 = g.Cell(6, 3);
  EXPECT_GT(count(f1, test::Rgb(0x1F, 0x4E, 0x79), 40), 30) << "the line";
  EXPECT_GT(count(f1, test::Rgb(0xC0, 0x00, 0x00), 40), 20) << "its markers";
  // Columns 30, 20, 33, 20, 15: the third (highest) in the high colour, the others orange.
  EXPECT_GT(count(f2, test::Rgb(0x00, 0xB0, 0x50), 30), 20);
  EXPECT_GT(count(f2, test::Rgb(0xE4, 0x6C, 0x0A), 30), 60);
  const float slot = (f2.Width() - 4 + 1) / 5;
  const int highX = X(f2.Left + 2 + slot * 2 + slot / 2 - 1);
  EXPECT_TRUE(surface.PixelIs(highX, X(f2.Top) + 3, test::Rgb(0x00, 0xB0, 0x50), 30)) << "the high column reaches the top";
  // Win/loss 1, -1, -1, 1, -1: wins above the middle in the series colour, losses below in the negative one.
  const float mid = (f3.Top + f3.Bottom) / 2;
  const int firstX = X(f3.Left + 2 + slot / 2), secondX = X(f3.Left + 2 + slot + slot / 2);
  EXPECT_TRUE(surface.PixelIs(firstX, X(mid) - 4, test::Rgb(0x1F, 0x4E, 0x79), 30));
  EXPECT_FALSE(surface.IsInk(firstX, X(mid) + 5, 30));
  EXPECT_TRUE(surface.PixelIs(secondX, X(mid) + 5, test::Rgb(0xC0, 0x50, 0x4D), 30));
}

// A million points draw from each pixel column's extremes.
TEST(GridVisualsRaster, ASparklineOfAMillionPoints) {
  TWorkbook book;
  TWorksheet& sheet = *book.GetSheet(0);
  TSparklineGroup group;
  group.Kind = sgkLine;
  group.Markers = true;
  group.Items.push_back(TSparklineItem{u"A1:A2", TCellAddress{2, 2}});
  sheet.SparklineGroups.push_back(group);
  TCell cell;
  cell.Sparkline.Kind = spkLine;
  cell.Sparkline.Color = test::kBlue;
  cell.Sparkline.Values.resize(1000000);
  for (size_t i = 0; i < cell.Sparkline.Values.size(); ++i)
    cell.Sparkline.Values[i] = i % 2 == 0 ? std::sin(static_cast<double>(i) / 1000) : std::nan("");
  sheet.SetCell(TCellAddress{2, 2}, cell);
  sheet.Sizing().SetRowHeightPt(2, 40);
  TGridController grid(&book);
  grid.SetClientSize(400, 200);
  grid.SyncToActiveSheet();
  grid.Selection().Clear();
  TRasterSurface surface(400, 200);
  surface.Paint([&](TVclGridCanvas& ACanvas) { TGridRenderer::RenderSheet(grid, &ACanvas, TGridRect{0, 0, 400, 200}); });
  const TGridRect b2 = grid.Viewport().GetCellRect(2, 2, &sheet);
  int blue = 0;
  for (int y = X(b2.Top); y < X(b2.Bottom); ++y)
    for (int x = X(b2.Left); x < X(b2.Right); ++x) blue += surface.PixelIs(x, y, test::kBlue, 60) ? 1 : 0;
  EXPECT_GT(blue, 60);
}

// Error indicators: a green corner mark on a number stored as text and on a
// formula giving an error, none on plain numbers and texts, none where the
// file's ignoredErrors switch the check off, none when the host switches
// them off, none in print.
TEST(GridVisualsRaster, ErrorIndicators) {
  TBookGrid g("paint.xlsx", u"Errors", 400, 200);
  const auto marked = [&](const TRasterSurface& AS, int32_t ARow) {
    const TGridRect r = g.Cell(3, ARow);
    return AS.PixelIs(X(r.Left) + 2, X(r.Top) + 2, 0x008000, 40);
  };
  {
    TRasterSurface surface(400, 200);
    g.Paint(surface);
    EXPECT_TRUE(marked(surface, 2));
    EXPECT_FALSE(marked(surface, 3));
    EXPECT_TRUE(marked(surface, 5));
    EXPECT_FALSE(marked(surface, 6));
    EXPECT_FALSE(marked(surface, 7)) << "the file switches the check off there";
    EXPECT_FALSE(marked(surface, 8));
  }
  {
    TRasterSurface surface(400, 200);
    surface.Paint([&](TVclGridCanvas& ACanvas) {
      TGridRenderer::RenderSheetContent(g.Grid, &ACanvas, TGridRect{0, 0, 400, 200}, false, false);
    });
    EXPECT_FALSE(marked(surface, 2));
    EXPECT_FALSE(marked(surface, 5));
  }
  g.Grid.SetShowErrorIndicators(false);
  TRasterSurface surface(400, 200);
  g.Paint(surface);
  EXPECT_FALSE(marked(surface, 2));
  EXPECT_FALSE(marked(surface, 5));
}

// Tables in their built-in styles: Medium 9 fills its header and totals rows
// with accent 1 (white text) and its body with accent 1's tints, the first
// band darker; Light 1 leaves its header unfilled above a black rule and
// stripes its bands in light grey.
TEST(GridVisualsRaster, TableStyles) {
  TBookGrid g("paint.xlsx", u"Table", 560, 220);
  TRasterSurface surface(560, 220);
  g.Paint(surface);
  const auto fillAt = [&](int32_t ACol, int32_t ARow) {
    const TGridRect r = g.Cell(ACol, ARow);
    return surface.Pixel(X(r.Left) + 3, X(r.Top) + 3);
  };
  EXPECT_TRUE(surface.PixelIs(X(g.Cell(2, 3).Left) + 3, X(g.Cell(2, 3).Top) + 3, test::Rgb(0x4F, 0x81, 0xBD), 3));
  EXPECT_TRUE(surface.PixelIs(X(g.Cell(2, 4).Left) + 3, X(g.Cell(2, 4).Top) + 3, test::Rgb(0xB8, 0xCC, 0xE4), 3))
      << std::hex << fillAt(2, 4);
  EXPECT_TRUE(surface.PixelIs(X(g.Cell(2, 5).Left) + 3, X(g.Cell(2, 5).Top) + 3, test::Rgb(0xDC, 0xE6, 0xF1), 3))
      << std::hex << fillAt(2, 5);
  EXPECT_TRUE(surface.PixelIs(X(g.Cell(3, 8).Left) + 3, X(g.Cell(3, 8).Top) + 3, test::Rgb(0x4F, 0x81, 0xBD), 3));
  int white = 0;
  const TGridRect totals = g.Cell(2, 8);
  for (int y = X(totals.Top) + 2; y < X(totals.Bottom) - 1; ++y)
    for (int x = X(totals.Left) + 2; x < X(totals.Right) - 1; ++x) white += surface.PixelIs(x, y, test::kWhite, 30);
  EXPECT_GT(white, 15) << "white bold totals text";
  // Light 1: no header fill, grey stripes on the first band only.
  EXPECT_TRUE(surface.PixelIs(X(g.Cell(6, 3).Left) + 3, X(g.Cell(6, 3).Top) + 3, test::kWhite, 3));
  EXPECT_TRUE(surface.PixelIs(X(g.Cell(6, 4).Left) + 3, X(g.Cell(6, 4).Top) + 3, test::Rgb(0xD9, 0xD9, 0xD9), 3))
      << std::hex << fillAt(6, 4);
  EXPECT_TRUE(surface.PixelIs(X(g.Cell(6, 5).Left) + 3, X(g.Cell(6, 5).Top) + 3, test::kWhite, 3));
  EXPECT_TRUE(surface.PixelIs(X(g.Cell(6, 3).Left) + 8, X(g.Cell(6, 3).Bottom), test::kBlack, 40)) << "the header rule";
}

// Emphasised first and last columns, and a table style of the workbook's
// own (table-looks.xlsx, written with openpyxl). Medium 9 fills its first
// and last body columns in the accent with white bold text; Medium 2 only
// makes its first column bold. "Teal Own" gives a teal header, pale yellow
// stripes two rows high, a dark red first column and an outline.
TEST(GridVisualsRaster, TableEmphasisAndStylesOfTheWorkbooksOwn) {
  TBookGrid g("table-looks.xlsx", u"Looks", 700, 320);
  TRasterSurface surface(700, 320);
  g.Paint(surface);
  const auto fillIs = [&](int32_t ACol, int32_t ARow, uint32_t AColor) {
    const TGridRect r = g.Cell(ACol, ARow);
    EXPECT_TRUE(surface.PixelIs(X(r.Left) + 3, X(r.Top) + 3, AColor, 4))
        << "cell " << ACol << "," << ARow << " is " << std::hex << surface.Pixel(X(r.Left) + 3, X(r.Top) + 3);
  };
  const uint32_t accent = test::Rgb(0x4F, 0x81, 0xBD);
  fillIs(2, 4, accent);                          // first column, a body row
  fillIs(5, 5, accent);                          // last column
  fillIs(3, 3, test::Rgb(0xB8, 0xCC, 0xE4));     // the stripes between
  fillIs(3, 4, test::Rgb(0xDC, 0xE6, 0xF1));
  const auto inkOf = [&](int32_t ACol, int32_t ARow, uint32_t AColor, int ATolerance) {
    const TGridRect r = g.Cell(ACol, ARow);
    int n = 0;
    for (int y = X(r.Top) + 2; y < X(r.Bottom) - 1; ++y)
      for (int x = X(r.Left) + 2; x < X(r.Right) - 1; ++x) n += surface.PixelIs(x, y, AColor, ATolerance);
    return n;
  };
  EXPECT_GT(inkOf(2, 4, test::kWhite, 30), 8) << "white text in the accent column";
  // Medium 2: the same word is bolder in the first column than beside it.
  EXPECT_GT(DarkPixels(surface, g.Cell(7, 4)), DarkPixels(surface, g.Cell(8, 4)) * 11 / 10) << "bold first column";
  // The workbook's own style.
  fillIs(3, 9, test::Rgb(0x00, 0x80, 0x80));   // header
  // Two rows striped, then one: the second stripe, which the style leaves out, is one row.
  fillIs(3, 10, test::Rgb(0xFF, 0xF2, 0xAB));
  fillIs(3, 11, test::Rgb(0xFF, 0xF2, 0xAB));
  fillIs(3, 12, test::kWhite);
  fillIs(3, 13, test::Rgb(0xFF, 0xF2, 0xAB));
  fillIs(3, 14, test::Rgb(0xFF, 0xF2, 0xAB));
  EXPECT_GT(inkOf(3, 9, test::kWhite, 30), 8) << "white header text";
  EXPECT_GT(inkOf(2, 12, test::Rgb(0xC0, 0x00, 0x00), 60), 3) << "dark red first column";
  EXPECT_EQ(inkOf(3, 12, test::Rgb(0xC0, 0x00, 0x00), 60), 0);
  // The outline: the table's left edge in the style's colour, none inside.
  const TGridRect left = g.Cell(2, 12), inner = g.Cell(3, 12);
  EXPECT_TRUE(surface.PixelIs(X(left.Left), X(left.Top) + 5, test::Rgb(0x1F, 0x38, 0x64), 40));
  EXPECT_FALSE(surface.PixelIs(X(inner.Left), X(inner.Top) + 5, test::Rgb(0x1F, 0x38, 0x64), 40));

  // Stripes as high as a file may say: every body row lies in the first.
  for (TTableStyleElement& e : g.Book.StyleSheet().TableStyles.front().Elements) e.Size = std::numeric_limits<int32_t>::max();
  g.Book.StyleSheet().TableStyles.front().Elements.push_back({u"secondRowStripe", std::numeric_limits<int32_t>::max(), {}});
  TRasterSurface tall(700, 320);
  g.Paint(tall);
  for (int32_t row = 10; row <= 14; ++row) {
    const TGridRect r = g.Cell(3, row);
    EXPECT_TRUE(tall.PixelIs(X(r.Left) + 3, X(r.Top) + 3, test::Rgb(0xFF, 0xF2, 0xAB), 4)) << row;
  }
}

// A combining mark is drawn where the font's positioning puts it: DejaVu
// Sans pulls the acute of "X\u0301" back over the X, so its ink centres over
// the X's (drawn at the pen alone it would lean right).
TEST(GridVisualsRaster, MarksSitOverTheirBase) {
  TRasterSurface surface(300, 200);
  surface.Paint([](TVclGridCanvas& ACanvas) {
    ACanvas.DrawText(u"X\u0301", 10, 10, 290, 190, 0, u"DejaVu Sans", 75, false, false, 0, 0, false, 0, false, 255);
  });
  // Rows from the top: the acute's ink, a gap, then the X's.
  const auto inkedRow = [&](int AY, int& ALeft, int& ARight) {
    ALeft = -1, ARight = -1;
    for (int x = 0; x < 300; ++x)
      if ((surface.Pixel(x, AY) & 0xFF) < 128) {
        if (ALeft < 0) ALeft = x;
        ARight = x;
      }
    return ALeft >= 0;
  };
  int y = 0, l = 0, r = 0;
  while (y < 200 && !inkedRow(y, l, r)) ++y;
  int markLeft = 300, markRight = 0;
  for (; y < 200 && inkedRow(y, l, r); ++y) markLeft = std::min(markLeft, l), markRight = std::max(markRight, r);
  while (y < 200 && !inkedRow(y, l, r)) ++y;
  int baseLeft = 300, baseRight = 0;
  for (; y < 200 && inkedRow(y, l, r); ++y) baseLeft = std::min(baseLeft, l), baseRight = std::max(baseRight, r);
  ASSERT_LT(markLeft, markRight);
  ASSERT_LT(baseLeft, baseRight);
  const double mark = (markLeft + markRight) / 2.0, base = (baseLeft + baseRight) / 2.0;
  EXPECT_NEAR(mark, base, 5) << "acute " << markLeft << ".." << markRight << ", X " << baseLeft << ".." << baseRight;
}

// A sheet whose rows are hidden unless set (tests/data/xlsx/zeroheight.xlsx):
// only rows 1, 2, 5 and 8 take room on screen, in print and under the mouse,
// so row 5's red cells come right below row 2.
TEST(GridVisualsRaster, RowsHiddenUnlessSet) {
  TBookGrid g("zeroheight.xlsx", u"Rows", 300, 200);
  const TGridRect two = g.Cell(1, 2), five = g.Cell(1, 5), eight = g.Cell(1, 8);
  EXPECT_FLOAT_EQ(five.Top, two.Bottom);
  EXPECT_FLOAT_EQ(eight.Top, five.Bottom);
  EXPECT_FLOAT_EQ(eight.Bottom - eight.Top, 40);
  const int redY = X(two.Bottom) + 8;
  for (const bool print : {false, true}) {
    TRasterSurface surface(300, 200);
    const TGridRect client{0, 0, 300, 200};
    surface.Paint([&](TVclGridCanvas& ACanvas) {
      if (print) TGridRenderer::RenderSheetContent(g.Grid, &ACanvas, client, false, false);
      else TGridRenderer::RenderSheet(g.Grid, &ACanvas, client);
    });
    EXPECT_TRUE(surface.PixelIs(X(five.Left) + 30, redY, test::kRed, 8)) << (print ? "print" : "screen");
    EXPECT_FALSE(surface.PixelIs(X(five.Left) + 30, X(eight.Top) + 20, test::kRed, 8)) << (print ? "print" : "screen");
  }
  const TGridHitTest hit = g.Grid.HitTest(five.Left + 30, static_cast<float>(redY));
  EXPECT_EQ(hit.Row, 5);
  EXPECT_EQ(g.Grid.HitTest(eight.Left + 30, eight.Top + 20).Row, 8);
}

#endif
