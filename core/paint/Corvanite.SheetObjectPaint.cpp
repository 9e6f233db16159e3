// Stand-in placing and painting of drawings and slicers.

#include "Corvanite.SheetObjectPaint.h"

#include <algorithm>
#include <unordered_set>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Grid.ChartPaint.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.PivotEngine.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.Slicer.h"

namespace corvanite {
namespace {

constexpr double kEmuPerInch = 914400;

float EmuToPx(int64_t AEmu, const TGridViewport& AViewport) {
  return static_cast<float>(static_cast<double>(AEmu) / kEmuPerInch * std::max(1, AViewport.EffectiveDPI()));
}

void FallbackBox(IGridCanvas& ACanvas, const TGridRect& R) {
  ACanvas.FillRect(R.Left, R.Top, R.Right, R.Bottom, 0xFFFFFF);
  ACanvas.DrawRect(R.Left, R.Top, R.Right - 1, R.Bottom - 1, 0x808080, 1.0f);
}

}  // namespace

TGridRect ResolveDrawingRect(const TDrawingAnchor& AAnchor, const TGridViewport& AViewport, const TWorksheet* ASheet) {
  const int32_t fromCol = std::max(1, AAnchor.FromCol), fromRow = std::max(1, AAnchor.FromRow);
  const TGridRect from = AViewport.GetCellRect(fromCol, fromRow, ASheet);
  const float left = from.Left + EmuToPx(AAnchor.FromColOffEmu, AViewport);
  const float top = from.Top + EmuToPx(AAnchor.FromRowOffEmu, AViewport);
  if (AAnchor.Kind == dakTwoCell) {
    const TGridRect to =
        AViewport.GetCellRect(std::max(fromCol, AAnchor.ToCol), std::max(fromRow, AAnchor.ToRow), ASheet);
    return TGridRect{left, top, std::max(left, to.Left + EmuToPx(AAnchor.ToColOffEmu, AViewport)),
                     std::max(top, to.Top + EmuToPx(AAnchor.ToRowOffEmu, AViewport))};
  }
  return TGridRect{left, top, left + EmuToPx(AAnchor.ExtCxEmu, AViewport), top + EmuToPx(AAnchor.ExtCyEmu, AViewport)};
}

void DrawingPaintOverflow(const TSheetDrawing&, const TGridRect&, int32_t, float& ADX, float& ADY) {
  ADX = 0;
  ADY = 0;
}

void PaintSheetDrawing(IGridCanvas& ACanvas, const TSheetDrawing& ADrawing, const TGridRect& ARect, int32_t ADPI) {
  if (ADrawing.Kind == sdkChart) {
    PaintChart(ACanvas, ADrawing, ARect, ADPI);
    return;
  }
  FallbackBox(ACanvas, ARect);
}

bool HitTestSheetDrawing(const TSheetDrawing& ADrawing, const TGridRect& ARect, float AX, float AY, int32_t ADPI) {
  if (ADrawing.Hidden) return false;
  float dx = 0, dy = 0;
  DrawingPaintOverflow(ADrawing, ARect, ADPI, dx, dy);
  return TGridRect{ARect.Left - dx, ARect.Top - dy, ARect.Right + dx, ARect.Bottom + dy}.Contains(AX, AY);
}

TGridRect ResolveSlicerRect(const TSheetSlicer& ASlicer, const TGridViewport& AViewport, const TWorksheet* ASheet) {
  const int32_t col = std::max(1, ASlicer.Anchor.Col), row = std::max(1, ASlicer.Anchor.Row);
  const TGridRect from = AViewport.GetCellRect(col, row, ASheet);
  const TGridRect to = AViewport.GetCellRect(col + std::max(1, ASlicer.WidthCols) - 1,
                                             row + std::max(1, ASlicer.HeightRows) - 1, ASheet);
  return TGridRect{from.Left, from.Top, to.Right, to.Bottom};
}

void PaintSheetSlicer(IGridCanvas& ACanvas, const TSheetSlicer& ASlicer, const TGridRect& ARect, const TWorkbook*,
                      const TWorksheet*) {
  FallbackBox(ACanvas, ARect);
  ACanvas.DrawText(ASlicer.Name, ARect.Left + 6, ARect.Top, ARect.Right - 6, ARect.Top + 22, 0x000000, u"Segoe UI", 9,
                   true, false, 0, 1, false, 0, false, 255);
}

bool HitTestSheetSlicer(const TSheetSlicer&, const TGridRect& ARect, float AX, float AY, int32_t& AItemIndex) {
  AItemIndex = -1;
  if (AX < ARect.Left || AX > ARect.Right || AY < ARect.Top || AY > ARect.Bottom) return false;
  const float d = AY - (ARect.Top + 24);
  if (d >= 0) AItemIndex = static_cast<int32_t>(d / 20);
  return true;
}

std::vector<std::u16string> SlicerUniqueItems(TWorkbook* AWorkbook, const TSheetSlicer& ASlicer) {
  std::vector<std::u16string> items;
  if (AWorkbook == nullptr) return items;
  TPivotCache* cache = AWorkbook->PivotCaches().FindById(ASlicer.CacheId);
  if (cache == nullptr) return items;
  TPivotEngine::RebuildCache(AWorkbook, cache);
  const int32_t field = ASlicer.FieldIndex;
  if (field < 0 || field >= cache->FieldCount()) return items;
  std::unordered_set<std::u16string> seen;
  for (const std::vector<TCellValue>& row : cache->Rows) {
    if (static_cast<size_t>(field) >= row.size()) continue;
    std::u16string text = row[static_cast<size_t>(field)].ToDisplayString();
    if (text.empty()) continue;
    if (!seen.insert(AsciiUpperCase(text)).second) continue;
    items.push_back(std::move(text));
  }
  return items;
}

}  // namespace corvanite
