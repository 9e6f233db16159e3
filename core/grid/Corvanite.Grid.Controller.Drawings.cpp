// Drawings and slicers: selecting a drawing or one of its chart parts, moving
// and resizing it (it ends two-cell anchored and at least 24 pixels a side),
// dragging a chart's legend to another side, and toggling slicer items.
// Every finished change is one undo step; protected sheets keep their
// drawings where they are.
#include <algorithm>
#include <cmath>
#include <memory>

#include "Corvanite.Drawing.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.SheetObjectPaint.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr float kMinDrawingPx = 24;

TGridRect ResizedRect(const TGridRect& S, TDrawingResizeHandle AHandle, float ADX, float ADY, bool AKeepAspect) {
  TGridRect r = S;
  switch (AHandle) {
    case drhNW:
      r.Left += ADX;
      r.Top += ADY;
      break;
    case drhN:
      r.Top += ADY;
      break;
    case drhNE:
      r.Right += ADX;
      r.Top += ADY;
      break;
    case drhE:
      r.Right += ADX;
      break;
    case drhSE:
      r.Right += ADX;
      r.Bottom += ADY;
      break;
    case drhS:
      r.Bottom += ADY;
      break;
    case drhSW:
      r.Left += ADX;
      r.Bottom += ADY;
      break;
    case drhW:
      r.Left += ADX;
      break;
    case drhNone:
      break;
  }
  const float w0 = S.Width(), h0 = S.Height();
  if (!AKeepAspect || w0 < 1 || h0 < 1) return r;
  const float cx = (S.Left + S.Right) / 2, cy = (S.Top + S.Bottom) / 2;
  switch (AHandle) {
    case drhN:
    case drhS: {
      const float w = r.Height() * w0 / h0;
      r.Left = cx - w / 2;
      r.Right = cx + w / 2;
      break;
    }
    case drhE:
    case drhW: {
      const float h = r.Width() * h0 / w0;
      r.Top = cy - h / 2;
      r.Bottom = cy + h / 2;
      break;
    }
    case drhNW:
    case drhNE:
    case drhSE:
    case drhSW: {
      const float sx = r.Width() / w0, sy = r.Height() / h0;
      const float s = std::fabs(sx - 1) >= std::fabs(sy - 1) ? sx : sy;
      const float w = w0 * s, h = h0 * s;
      const bool west = AHandle == drhNW || AHandle == drhSW, north = AHandle == drhNW || AHandle == drhNE;
      if (west)
        r.Left = S.Right - w;
      else
        r.Right = S.Left + w;
      if (north)
        r.Top = S.Bottom - h;
      else
        r.Bottom = S.Top + h;
      break;
    }
    case drhNone:
      break;
  }
  return r;
}

}  // namespace

TSheetDrawing* TGridController::SelectedDrawing() const {
  const TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr || FSelectedDrawingIndex < 0 || FSelectedDrawingIndex >= sheet->Drawings().Count())
    return nullptr;
  return sheet->Drawings().GetItem(FSelectedDrawingIndex);
}

void TGridController::PressDrawing(const TGridHitTest& AHit, float AX, float AY) {
  const bool wasSelected = FSelectedDrawingIndex == AHit.DrawingIndex;
  FSelectedDrawingIndex = AHit.DrawingIndex;
  const bool onHandle = AHit.Area == haDrawingResize;
  if (onHandle || !wasSelected)
    FSelectedChartElement = cekChart;
  else
    FSelectedChartElement = AHit.ChartElement == cekNone ? cekChart : AHit.ChartElement;
  FDrawingDragStartX = AX;
  FDrawingDragStartY = AY;
  FAddingSelection = false;
  FHeaderSelectKind = hskNone;
  FSelection.ClearPendingRange();
  FSelection.SetActive(FSelection.ActiveCol(), FSelection.ActiveRow());
  const TSheetDrawing* drawing = SelectedDrawing();
  FDrawingDragStartAnchor = drawing != nullptr ? drawing->Anchor : TDrawingAnchor::Empty();
  FLegendPosStart = drawing != nullptr ? drawing->LegendPos : clpBottom;
  FDrawingResizeHandle = drhNone;
  const TWorksheet* sheet = ActiveSheet();
  if (sheet != nullptr && sheet->Protected) {
    // Selected, but a protected sheet's drawings stay as they are.
    FDrawingDragMode = ddmNone;
    FMouseDown = false;
    return;
  }
  if (onHandle) {
    FDrawingDragMode = ddmResize;
    FSelectedChartElement = cekChart;
    FDrawingResizeHandle = AHit.ResizeHandle != drhNone ? AHit.ResizeHandle : drhSE;
    return;
  }
  switch (FSelectedChartElement) {
    case cekLegend:
      FDrawingDragMode = ddmLegendPos;
      break;
    case cekTitle:
    case cekValueAxis:
    case cekCategoryAxis:
      // Selected for Delete; never dragged.
      FDrawingDragMode = ddmNone;
      FMouseDown = false;
      break;
    default:
      FDrawingDragMode = ddmMove;
      break;
  }
}

void TGridController::UpdateDrawingDrag(float AX, float AY, uint32_t AKeys) {
  const TWorksheet* sheet = ActiveSheet();
  TSheetDrawing* drawing = SelectedDrawing();
  if (sheet == nullptr || drawing == nullptr || FDrawingDragMode == ddmNone) return;
  const TGridRect start = ResolveDrawingRect(FDrawingDragStartAnchor, FViewport, sheet);
  if (FDrawingDragMode == ddmLegendPos) {
    const float dx = AX - (start.Left + start.Right) / 2, dy = AY - (start.Top + start.Bottom) / 2;
    if (std::fabs(dx) >= std::fabs(dy))
      drawing->LegendPos = dx < 0 ? clpLeft : clpRight;
    else
      drawing->LegendPos = dy < 0 ? clpTop : clpBottom;
    return;
  }
  const float dx = AX - FDrawingDragStartX, dy = AY - FDrawingDragStartY;
  TGridRect r = FDrawingDragMode == ddmMove
                    ? TGridRect{start.Left + dx, start.Top + dy, start.Right + dx, start.Bottom + dy}
                    : ResizedRect(start, FDrawingResizeHandle, dx, dy, (AKeys & kGridShift) != 0);

  // The start anchor turned into a two-cell anchor fitted to the rectangle.
  r.Right = std::max(r.Right, r.Left + kMinDrawingPx);
  r.Bottom = std::max(r.Bottom, r.Top + kMinDrawingPx);
  const bool rtl = TGridViewport::SheetRightToLeft(sheet);
  const int32_t dpi = DrawingPaintDPI();
  struct TPoint {
    int32_t Col, Row;
    int64_t ColOff, RowOff;
  };
  const auto place = [&](float AXp, float AYp) {
    TPoint p;
    p.Col = std::max(1, FViewport.ColAtX(AXp, sheet));
    p.Row = std::max(1, FViewport.RowAtY(AYp, sheet));
    const TGridRect cell = FViewport.GetCellRect(p.Col, p.Row, sheet);
    p.ColOff = std::max<int64_t>(0, PixelsToEmu(rtl ? cell.Right - AXp : AXp - cell.Left, dpi));
    p.RowOff = std::max<int64_t>(0, PixelsToEmu(AYp - cell.Top, dpi));
    return p;
  };
  const TPoint from = place(rtl ? r.Right : r.Left, r.Top);
  TPoint to = place(rtl ? r.Left : r.Right, r.Bottom);
  const int64_t minEmu = PixelsToEmu(kMinDrawingPx, dpi);
  if (to.Col < from.Col || (to.Col == from.Col && to.ColOff < from.ColOff)) {
    to.Col = from.Col;
    to.ColOff = from.ColOff + minEmu;
  }
  if (to.Row < from.Row || (to.Row == from.Row && to.RowOff < from.RowOff)) {
    to.Row = from.Row;
    to.RowOff = from.RowOff + minEmu;
  }
  TDrawingAnchor anchor = FDrawingDragStartAnchor;
  anchor.Kind = dakTwoCell;
  anchor.FromCol = from.Col;
  anchor.FromRow = from.Row;
  anchor.FromColOffEmu = from.ColOff;
  anchor.FromRowOffEmu = from.RowOff;
  anchor.ToCol = to.Col;
  anchor.ToRow = to.Row;
  anchor.ToColOffEmu = to.ColOff;
  anchor.ToRowOffEmu = to.RowOff;
  drawing->Anchor = anchor;
}

void TGridController::EndDrawingDrag() {
  if (FDrawingDragMode == ddmNone) return;
  const TDrawingDragMode mode = FDrawingDragMode;
  FDrawingDragMode = ddmNone;
  FDrawingResizeHandle = drhNone;
  TSheetDrawing* drawing = SelectedDrawing();
  if (drawing == nullptr || FWorkbook == nullptr) return;
  const int32_t sheetIndex = FWorkbook->ActiveSheetIndex();
  if (mode == ddmLegendPos) {
    const TSheetChartLegendPos pos = drawing->LegendPos;
    if (pos == FLegendPosStart) return;
    drawing->LegendPos = FLegendPosStart;
    FWorkbook->UndoManager().ExecuteCommand(std::make_shared<TDrawingLegendCommand>(
        FWorkbook, sheetIndex, FSelectedDrawingIndex, FLegendPosStart, pos, true, true));
    return;
  }
  const TDrawingAnchor anchor = drawing->Anchor;
  if (anchor == FDrawingDragStartAnchor) return;
  drawing->Anchor = FDrawingDragStartAnchor;
  FWorkbook->UndoManager().ExecuteCommand(std::make_shared<TDrawingAnchorCommand>(
      FWorkbook, sheetIndex, FSelectedDrawingIndex, FDrawingDragStartAnchor, anchor, mode == ddmResize));
}

void TGridController::CancelDrawingDrag() {
  if (FDrawingDragMode == ddmNone) return;
  if (TSheetDrawing* drawing = SelectedDrawing()) {
    if (FDrawingDragMode == ddmLegendPos)
      drawing->LegendPos = FLegendPosStart;
    else
      drawing->Anchor = FDrawingDragStartAnchor;
  }
  FDrawingDragMode = ddmNone;
  FDrawingResizeHandle = drhNone;
  FMouseDown = false;
}

void TGridController::PressSlicer(const TGridHitTest& AHit) {
  ClearDrawingSelection();
  FAddingSelection = false;
  FMouseDown = false;
  TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr || FWorkbook == nullptr || AHit.SlicerIndex < 0 || AHit.SlicerIndex >= sheet->Slicers().Count() ||
      AHit.SlicerItemIndex < 0)
    return;
  TSheetSlicer& slicer = *sheet->Slicers().GetItem(AHit.SlicerIndex);
  const std::vector<std::u16string> items = SlicerUniqueItems(FWorkbook, slicer);
  if (static_cast<size_t>(AHit.SlicerItemIndex) >= items.size()) return;
  const std::vector<std::u16string> before = slicer.Selected();
  slicer.ToggleItem(items[static_cast<size_t>(AHit.SlicerItemIndex)]);
  const std::vector<std::u16string> after = slicer.Selected();
  slicer.SetSelected(before);
  // A disabled manager runs the command without recording it: the selection
  // is set, the linked pivot tables refreshed and the workbook marked modified.
  FWorkbook->UndoManager().ExecuteCommand(
      std::make_shared<TSlicerSelectionCommand>(FWorkbook, FWorkbook->ActiveSheetIndex(), slicer.Name, before, after));
}

}  // namespace corvanite
