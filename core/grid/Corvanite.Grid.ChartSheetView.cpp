#include "Corvanite.Grid.ChartSheetView.h"

#include <algorithm>
#include <cmath>

#include "Corvanite.Drawing.h"
#include "Corvanite.SheetObjectPaint.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// The chart's own size in pixels at ADpi: its drawing's extent (a chart
// sheet's chart is anchored absolutely); false when it has none.
bool ChartSheetOwnSize(const TSheetDrawing& AChart, int32_t ADpi, float& AWidth, float& AHeight) {
  const TDrawingAnchor& a = AChart.Anchor;
  const int64_t cx = a.ExtCxEmu, cy = a.ExtCyEmu;
  if (cx <= 0 || cy <= 0) return false;
  AWidth = static_cast<float>(static_cast<double>(cx) * ADpi / static_cast<double>(kEmuPerInch));
  AHeight = static_cast<float>(static_cast<double>(cy) * ADpi / static_cast<double>(kEmuPerInch));
  return AWidth >= 1 && AHeight >= 1 && std::isfinite(AWidth) && std::isfinite(AHeight);
}

}  // namespace

TGridRect TChartSheetView::ChartRect(const TWorksheet& ASheet, const TGridRect& AClient, int32_t ADpi) {
  const TSheetDrawing* chart = ASheet.SheetChart();
  if (chart == nullptr || AClient.Width() <= 0 || AClient.Height() <= 0) return {};
  float w = 0, h = 0;
  if (ASheet.ChartFitsWindow || !ChartSheetOwnSize(*chart, std::max(1, ADpi), w, h)) return AClient;
  // Centred while it fits; from the top left corner when it is larger.
  const float left = AClient.Left + std::max(0.0f, std::floor((AClient.Width() - w) / 2));
  const float top = AClient.Top + std::max(0.0f, std::floor((AClient.Height() - h) / 2));
  return TGridRect{left, top, left + std::round(w), top + std::round(h)};
}

void TChartSheetView::Paint(IGridCanvas& ACanvas, const TWorksheet& ASheet, const TGridRect& AClient,
                            const TGridRect& AClip, int32_t ADpi, uint32_t ABackground) {
  ACanvas.FillRect(AClip.Left, AClip.Top, AClip.Right, AClip.Bottom, ABackground);
  const TSheetDrawing* chart = ASheet.SheetChart();
  const TGridRect rect = ChartRect(ASheet, AClient, ADpi);
  if (chart == nullptr || rect.Width() <= 0 || rect.Height() <= 0 || !rect.Intersects(AClip)) return;
  TGridClipScope clip(ACanvas, AClip);
  PaintSheetDrawing(ACanvas, *chart, rect, std::max(1, ADpi));
}

void TChartSheetView::PaintPage(IGridCanvas& ACanvas, const TWorksheet& ASheet, const TGridRect& APage,
                                int32_t ADpi) {
  const TSheetDrawing* chart = ASheet.SheetChart();
  if (chart == nullptr || APage.Width() <= 0 || APage.Height() <= 0) return;
  const int32_t dpi = std::max(1, ADpi);
  float w = 0, h = 0;
  TGridRect rect = APage;
  int32_t chartDpi = dpi;
  if (ChartSheetOwnSize(*chart, dpi, w, h)) {
    const float scale = std::min(APage.Width() / w, APage.Height() / h);
    const float sw = std::floor(w * scale), sh = std::floor(h * scale);
    const float left = APage.Left + std::floor((APage.Width() - sw) / 2);
    rect = TGridRect{left, APage.Top, left + sw, APage.Top + sh};
    chartDpi = std::max(1, static_cast<int32_t>(std::lround(dpi * scale)));
  }
  TGridClipScope clip(ACanvas, APage);
  PaintSheetDrawing(ACanvas, *chart, rect, chartDpi);
}

}  // namespace corvanite
