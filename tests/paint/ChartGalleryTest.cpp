// A chart of every plot kind the XLSX reader knows, built as the reader fills
// the model, painted through the Qt surface: no fallback box, one snapshot
// and one series-colour probe each. The same charts over cells go to
// snapshots/ChartGallery/gallery.xlsx for a side-by-side look with another
// spreadsheet program's rendering.

#ifdef CORVANITE_HAVE_RASTER

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QPainter>

#include "Corvanite.Grid.ChartPaint.h"
#include "Corvanite.IO.Xlsx.Writer.h"
#include "Corvanite.UiTheme.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "RasterSurface.h"
#include "RecordingCanvas.h"

namespace corvanite {
namespace gallery_test {

using test::TRasterSurface;
using test::TRecordedCall;
using test::TRecordingCanvas;

const std::vector<std::u16string> kMonths = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun"};
// Columns B..G of the data sheet, one row per month.
const std::vector<std::vector<double>> kColumns = {
    {12, 18, 15, 22, 26, 24},  // B North
    {8, 11, 14, 12, 17, 21},   // C South
    {5, 9, 7, 10, 8, 12},      // D East
    {1, 2, 4, 6, 9, 12},       // E x values
    {3, 8, 2, 6, 4, 9},        // F bubble sizes
    {30, 33, 31, 36, 35, 38},  // G highs
};
const char16_t* const kNames[] = {u"North", u"South", u"East", u"X", u"Size", u"High"};

TSheetChartSeries Column(size_t AIndex, TSheetChartType APlotKind) {
  TSheetChartSeries s;
  s.Title = kNames[AIndex];
  s.Values = kColumns[AIndex];
  s.Categories = kMonths;
  s.PlotKind = APlotKind;
  const std::u16string letter(1, static_cast<char16_t>(u'B' + AIndex));
  s.ValuesFormula = u"Data!$" + letter + u"$2:$" + letter + u"$7";
  s.CategoriesFormula = u"Data!$A$2:$A$7";
  return s;
}

struct TKind {
  const char* Name;
  TSheetChartType Type;
  bool Is3D;
  int32_t RotX;
  // The colour the first series (or band, or slice) must show somewhere in the plot.
  uint32_t (*Probe)(const TSheetDrawing&);
};

uint32_t FirstFill(const TSheetDrawing& D) { return SeriesFillColor(D.Series()[0], 0); }
uint32_t FirstLine(const TSheetDrawing& D) { return SeriesLineColor(D.Series()[0], 0); }
uint32_t FirstSlice(const TSheetDrawing& D) { return PointFillColor(D.Series()[0], 0); }
uint32_t FirstBubble(const TSheetDrawing& D) { return BlendOverWhite(SeriesFillColor(D.Series()[0], 0), 191); }
uint32_t StockLine(const TSheetDrawing&) { return 0x00404040; }
uint32_t FirstBand(const TSheetDrawing& D) {
  std::vector<double> edges;
  SurfaceBandEdges(D.Series(), edges);
  const double v = D.Series()[0].Values[0];
  int32_t band = 0;
  while (static_cast<size_t>(band) + 2 < edges.size() && v >= edges[static_cast<size_t>(band) + 1]) ++band;
  return SurfaceBandColor(band);
}

// The drawing as the XLSX reader leaves it for each plot element.
TSheetDrawing Build(const TKind& AKind) {
  TSheetDrawing d;
  d.Kind = sdkChart;
  d.Name = std::u16string(AKind.Name, AKind.Name + std::char_traits<char>::length(AKind.Name));
  d.Title = d.Name;
  d.ChartType = AKind.Type;
  d.ChartIs3D = AKind.Is3D;
  d.ViewRotX = AKind.RotX;
  d.ViewRotY = AKind.RotX >= 90 ? 0 : 20;
  std::vector<TSheetChartSeries> series;
  const TSheetChartType t = AKind.Type;
  if (t == sctScatter || t == sctBubble) {
    for (size_t i = 0; i < 2; ++i) {
      TSheetChartSeries s = Column(i, t);
      s.Categories.clear();
      s.CategoriesFormula.clear();
      s.XValues = kColumns[3];
      s.XValuesFormula = u"Data!$E$2:$E$7";
      if (t == sctBubble) {
        s.Sizes = kColumns[4];
        s.SizesFormula = u"Data!$F$2:$F$7";
        if (i == 1) s.Values = {4, 6, 20, 16, 22, 14};
        s.ValuesFormula = i == 0 ? u"Data!$B$2:$B$7" : u"Data!$C$2:$C$7";
      }
      series.push_back(std::move(s));
    }
  } else if (t == sctStock) {
    // High, low, close.
    // The close column is C's values raised into the high-low band.
    TSheetChartSeries high = Column(5, t), low = Column(0, t), close = Column(1, t);
    close.Values = {20, 25, 23, 30, 31, 34};
    close.ValuesFormula.clear();
    series = {high, low, close};
  } else if (t == sctPie || t == sctOfPie || (t == sctDoughnut)) {
    series.push_back(Column(0, t));
    if (t == sctDoughnut) series.push_back(Column(1, t));
    d.PlotVaryColors = true;
    if (t == sctPie && !AKind.Is3D) series[0].PointExplosions = {-1, -1, -1, 20};
    if (t == sctOfPie) {
      d.OfPieType = coptBar;
      d.OfPieSplitType = cstPosition;
      d.HasOfPieSplitPos = true;
      d.OfPieSplitPos = 2;
    }
  } else {
    for (size_t i = 0; i < 3; ++i) series.push_back(Column(i, t == sctCombo ? (i < 2 ? sctColumn : sctLine) : t));
  }
  if (t == sctRadar) d.RadarStyle = crsMarker;
  if (t == sctCombo) {
    TSheetChartSubplot bars, lines;
    bars.ChartType = sctColumn;
    bars.Series = {series[0], series[1]};
    bars.GapWidth = 150;
    lines.ChartType = sctLine;
    lines.Series = {series[2]};
    d.SetSubplots({bars, lines});
  }
  d.SetSeries(std::move(series));
  return d;
}

const TKind kKinds[] = {
    {"Bar", sctBar, false, 15, FirstFill},
    {"3-D bar", sctColumn, true, 15, FirstFill},
    {"Line", sctLine, false, 15, FirstLine},
    {"3-D line", sctLine, true, 15, FirstLine},
    {"Pie", sctPie, false, 15, FirstSlice},
    {"3-D pie", sctPie, true, 30, FirstSlice},
    {"Doughnut", sctDoughnut, false, 15, FirstSlice},
    {"Area", sctArea, false, 15, FirstFill},
    {"3-D area", sctArea, true, 15, FirstFill},
    {"Scatter", sctScatter, false, 15, FirstLine},
    {"Radar", sctRadar, false, 15, FirstLine},
    {"Bubble", sctBubble, false, 15, FirstBubble},
    {"Stock", sctStock, false, 15, StockLine},
    {"Bar of pie", sctOfPie, false, 15, FirstSlice},
    {"Surface (contour)", sctSurface, true, 90, FirstBand},
    {"3-D surface", sctSurface, true, 15, FirstBand},
    {"Combination", sctCombo, false, 15, FirstFill},
};

TEST(ChartGallery, EveryPlotKindPaintsWithoutTheFallbackBox) {
  SetActiveUiTheme(nullptr);
  const uint32_t placeholder = ActiveUiTheme().GetChartPlaceholderBg();
  const TGridRect rect = TGridRect::Create(0, 0, 480, 320);
  // One sheet of all the snapshots, four to a row, to look at together.
  QImage sheet(4 * 480, 5 * 320, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  int index = 0;
  for (const TKind& kind : kKinds) {
    SCOPED_TRACE(kind.Name);
    const TSheetDrawing drawing = Build(kind);
    TRecordingCanvas recorded;
    PaintChart(recorded, drawing, rect, 96);
    for (const TRecordedCall& call : recorded.Of("FillRect"))
      EXPECT_NE(static_cast<uint32_t>(call.Args[4]), placeholder);
    TRasterSurface surface(480, 320);
    surface.Paint([&](TVclGridCanvas& ACanvas) { PaintChart(ACanvas, drawing, rect, 96); });
    // The style of the last paint gives the probe's colour.
    const uint32_t expected = kind.Probe(drawing);
    int found = 0;
    for (int y = 30; y < 300; ++y)
      for (int x = 0; x < 480; ++x) found += surface.PixelIs(x, y, expected, 6) ? 1 : 0;
    EXPECT_GE(found, 20) << std::hex << expected;
    QPainter(&sheet).drawImage((index % 4) * 480, (index / 4) * 320, surface.Image());
    ++index;
  }
  const std::string dir = std::string(CORVANITE_SNAPSHOT_DIR) + "/ChartGallery";
  std::filesystem::create_directories(dir);
  sheet.save(QString::fromStdString(dir + "/gallery.png"));
  ResetChartPaintStyle();
}

TEST(ChartGallery, TheGalleryWorkbookIsWrittenForALookBeside) {
  // Every kind over the same cells, four to a row: a file to open elsewhere.
  TWorkbook book;
  book.RenameSheet(0, u"Data");
  TWorksheet& sheet = *book.GetSheet(0);
  const auto put = [&](int32_t ACol, int32_t ARow, TCellValue AValue) {
    TCell cell;
    cell.Value = std::move(AValue);
    sheet.SetCell(TCellAddress::Create(ACol, ARow), cell);
  };
  put(1, 1, TCellValue::FromText(u"Month"));
  for (size_t c = 0; c < kColumns.size(); ++c) {
    put(static_cast<int32_t>(c) + 2, 1, TCellValue::FromText(kNames[c]));
    for (size_t r = 0; r < kMonths.size(); ++r)
      put(static_cast<int32_t>(c) + 2, static_cast<int32_t>(r) + 2, TCellValue::FromNumber(kColumns[c][r]));
  }
  for (size_t r = 0; r < kMonths.size(); ++r) put(1, static_cast<int32_t>(r) + 2, TCellValue::FromText(kMonths[r]));
  int32_t index = 0;
  for (const TKind& kind : kKinds) {
    auto chart = std::make_unique<TSheetDrawing>(Build(kind));
    chart->Anchor.Kind = dakTwoCell;
    chart->Anchor.FromCol = 9 + (index % 4) * 8;
    chart->Anchor.FromRow = 1 + (index / 4) * 18;
    chart->Anchor.ToCol = chart->Anchor.FromCol + 8;
    chart->Anchor.ToRow = chart->Anchor.FromRow + 18;
    sheet.Drawings().Add(std::move(chart));
    ++index;
  }
  const std::string dir = std::string(CORVANITE_SNAPSHOT_DIR) + "/ChartGallery";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/gallery.xlsx";
  TXlsxWriter::SaveToFile(book, std::u16string(path.begin(), path.end()));
  ASSERT_EQ(sheet.Drawings().Count(), static_cast<int32_t>(std::size(kKinds)));
}

}  // namespace gallery_test
}  // namespace corvanite

#endif
