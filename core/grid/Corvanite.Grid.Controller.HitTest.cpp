// Hit testing: what lies under a client point (corner and outline buttons,
// resizable borders, headers, drawings with their handles and chart parts,
// slicers, the fill handle, cells), the outline buttons' actions, the right
// press inside the selection, and the paint order of the drawings that the
// renderer and the hit test share.
#include <algorithm>
#include <cmath>

#include "Corvanite.Comments.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.DrawingOrder.h"
#include "Corvanite.Grid.ChartPaint.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetObjectPaint.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr float kBorderTolerance = 5;
constexpr float kHandleTolerance = 8;

// The handle of a drawing rectangle under the point, drhNone when none.
TDrawingResizeHandle HandleAt(const TGridRect& R, float AX, float AY) {
  const float t = kHandleTolerance;
  if (AX < R.Left - t || AX > R.Right + t || AY < R.Top - t || AY > R.Bottom + t) return drhNone;
  const bool left = std::fabs(AX - R.Left) <= t, right = std::fabs(AX - R.Right) <= t;
  const bool top = std::fabs(AY - R.Top) <= t, bottom = std::fabs(AY - R.Bottom) <= t;
  if (left && top) return drhNW;
  if (right && top) return drhNE;
  if (left && bottom) return drhSW;
  if (right && bottom) return drhSE;
  if (top) return drhN;
  if (bottom) return drhS;
  if (left) return drhW;
  if (right) return drhE;
  return drhNone;
}

}  // namespace

TGridController::TDrawingOrderKey TGridController::CurrentDrawingOrderKey(const TWorksheet& ASheet) const {
  TDrawingOrderKey key;
  key.SheetId = ASheet.Id();
  key.Generation = FDrawingGeneration;
  key.Count = ASheet.Drawings().Count();
  key.ScrollX = FViewport.ScrollX();
  key.ScrollY = FViewport.ScrollY();
  key.HeaderWidth = FViewport.HeaderWidth();
  key.HeaderHeight = FViewport.HeaderHeight();
  key.ClientWidth = FViewport.ClientWidth();
  key.ClientHeight = FViewport.ClientHeight();
  key.Dpi = FViewport.EffectiveDPI();
  key.FrozenCols = ASheet.FrozenCols();
  key.FrozenRows = ASheet.FrozenRows();
  key.RightToLeft = TGridViewport::SheetRightToLeft(&ASheet);
  return key;
}

bool TGridController::TDrawingStamp::Holds(const TSheetDrawing* ADrawing) const noexcept {
  return Drawing == ADrawing && ZOrder == ADrawing->ZOrder && Hidden == ADrawing->Hidden && Anchor == ADrawing->Anchor;
}

void TGridController::RebuildDrawingOrder(const TWorksheet& ASheet, const TDrawingOrderKey& AKey) const {
  const TSheetDrawingList& drawings = ASheet.Drawings();
  const int32_t count = drawings.Count();
  FDrawingOrderKey = AKey;
  FDrawingStamps.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const TSheetDrawing* d = drawings.GetItem(i);
    FDrawingStamps[static_cast<size_t>(i)] = TDrawingStamp{d, d->ZOrder, d->Hidden, d->Anchor};
  }
  std::vector<int32_t> order;
  SheetDrawingPaintOrder(drawings, order);
  FDrawingOrder.clear();
  FDrawingOrder.reserve(order.size());
  for (const int32_t i : order) {
    const TSheetDrawing* d = drawings.GetItem(i);
    TDrawingPlace place;
    place.Index = i;
    place.Rect = ResolveDrawingRect(d->Anchor, FViewport, &ASheet);
    float dx = 0, dy = 0;
    DrawingPaintOverflow(*d, place.Rect, AKey.Dpi, dx, dy);
    place.Reach = TGridRect{place.Rect.Left - dx, place.Rect.Top - dy, place.Rect.Right + dx, place.Rect.Bottom + dy};
    FDrawingOrder.push_back(place);
  }
}

const std::vector<TGridController::TDrawingPlace>& TGridController::DrawingPaintOrder() const {
  const TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) {
    FDrawingOrder.clear();
    FDrawingStamps.clear();
    FDrawingOrderKey = TDrawingOrderKey{};
    return FDrawingOrder;
  }
  const TDrawingOrderKey key = CurrentDrawingOrderKey(*sheet);
  const TSheetDrawingList& drawings = sheet->Drawings();
  bool valid = key == FDrawingOrderKey;
  for (int32_t i = 0; valid && i < key.Count; ++i) valid = FDrawingStamps[static_cast<size_t>(i)].Holds(drawings.GetItem(i));
  if (!valid) RebuildDrawingOrder(*sheet, key);
  return FDrawingOrder;
}

float TGridController::RowGutterWidth(const TWorksheet& ASheet) const {
  return static_cast<float>(ASheet.Sizing().OutlineGutterPixels(FViewport.EffectiveDPI()));
}

int32_t TGridController::ColBorderAt(const TWorksheet& ASheet, float AX, float AY) const {
  if (AY >= FViewport.HeaderHeight() || AY < FViewport.ColHeaderTop() || FViewport.IsInRowHeaderX(AX, &ASheet))
    return 0;
  const int32_t c = FViewport.ColAtX(AX, &ASheet);
  const bool rtl = TGridViewport::SheetRightToLeft(&ASheet);
  for (int32_t k = std::max(1, c - 1); k <= c; ++k) {
    const float left = FViewport.GetColLeft(k, &ASheet);
    const float edge = rtl ? left : left + FViewport.GetColWidth(k, &ASheet);
    if (std::fabs(AX - edge) <= kBorderTolerance) return k;
  }
  return 0;
}

int32_t TGridController::RowBorderAt(const TWorksheet& ASheet, float AX, float AY) const {
  if (!FViewport.IsInRowHeaderX(AX, &ASheet) || AY < FViewport.HeaderHeight()) return 0;
  const int32_t r = FViewport.RowAtY(AY, &ASheet);
  for (int32_t k = std::max(1, r - 1); k <= r; ++k) {
    const float bottom = FViewport.GetRowTop(k, &ASheet) + FViewport.GetRowHeight(k, &ASheet);
    if (std::fabs(AY - bottom) <= kBorderTolerance) return k;
  }
  return 0;
}

bool TGridController::HitCornerLevels(const TWorksheet& ASheet, float AX, float AY, TGridHitTest& AHit) const {
  const TRowColSizing& sizing = ASheet.Sizing();
  const int32_t dpi = FViewport.EffectiveDPI();
  const float hw = FViewport.HeaderWidth(), hh = FViewport.HeaderHeight(), ct = FViewport.ColHeaderTop();
  const float g = RowGutterWidth(ASheet);
  const float headerLeft = FViewport.RowHeaderLeft(&ASheet);
  const bool rtl = TGridViewport::SheetRightToLeft(&ASheet);
  const float pitch = static_cast<float>(TRowColSizing::OutlineLevelPitch(dpi));
  if (ct > 0 && AY < ct) {
    const int32_t n = sizing.OutlineColLevelButtonCount();
    if (n < 1) return true;  // haNone
    const float h = ct / static_cast<float>(n);
    const float radius = std::max(5.0f, std::min(std::min(h, hw - g) * 0.42f, pitch * 0.45f));
    const float cx = rtl ? headerLeft + (hw - g) / 2 : headerLeft + g + (hw - g) / 2;
    const int32_t level = std::clamp(static_cast<int32_t>(AY / h) + 1, 1, n);
    const float cy = (static_cast<float>(level) - 0.5f) * h;
    if (std::fabs(AX - cx) <= radius + 2 && std::fabs(AY - cy) <= radius + 2) {
      AHit.Area = haColOutlineLevel;
      AHit.Col = level;
    }
    return true;
  }
  const int32_t n = sizing.OutlineLevelButtonCount();
  const float gl = rtl ? headerLeft + hw - g : headerLeft;
  if (g > 0 && n >= 1 && AY >= ct && AX >= gl && AX < gl + g) {
    const float w = g / static_cast<float>(n);
    const float radius = std::max(5.0f, std::min(w, hh - ct - 4) * 0.42f);
    const float along = rtl ? gl + g - AX : AX - gl;
    const int32_t level = std::clamp(static_cast<int32_t>(along / w) + 1, 1, n);
    const float offset = (static_cast<float>(level) - 0.5f) * w;
    const float cx = rtl ? gl + g - offset : gl + offset;
    const float cy = ct + (hh - ct) / 2;
    if (std::fabs(AX - cx) <= radius + 2 && std::fabs(AY - cy) <= radius + 2) {
      AHit.Area = haRowOutlineLevel;
      AHit.Row = level;
      return true;
    }
  }
  return false;
}

TGridHitTest TGridController::HitTest(float AX, float AY) const {
  TGridHitTest hit;
  const TWorksheet* sheet = ActiveSheet();
  // A chart sheet shows its chart alone: nothing on it to pick or drag.
  if (sheet == nullptr || sheet->IsChartSheet()) return hit;
  const float hh = FViewport.HeaderHeight();
  const bool inRowHeader = FViewport.IsInRowHeaderX(AX, sheet);
  if (AY < hh && inRowHeader) {
    if (!HitCornerLevels(*sheet, AX, AY, hit)) hit.Area = haSelectAll;
    return hit;
  }
  if (const int32_t col = ColBorderAt(*sheet, AX, AY); col > 0) {
    hit.Area = haColResize;
    hit.Col = col;
    return hit;
  }
  if (const int32_t row = RowBorderAt(*sheet, AX, AY); row > 0) {
    hit.Area = haRowResize;
    hit.Row = row;
    return hit;
  }
  const TRowColSizing& sizing = sheet->Sizing();
  if (AY < hh) {
    hit.Col = FViewport.ColAtX(AX, sheet);
    const float ct = FViewport.ColHeaderTop();
    int32_t first = 0, last = 0;
    if (ct > 0 && AY < ct)
      hit.Area = sizing.FindColGroupDetails(hit.Col, first, last) ? haColOutline : haNone;
    else
      hit.Area = haColHeader;
    return hit;
  }
  if (inRowHeader) {
    hit.Row = FViewport.RowAtY(AY, sheet);
    const float g = RowGutterWidth(*sheet);
    const float headerLeft = FViewport.RowHeaderLeft(sheet), hw = FViewport.HeaderWidth();
    const bool inGutter = TGridViewport::SheetRightToLeft(sheet) ? AX >= headerLeft + hw - g && AX < headerLeft + hw
                                                                 : AX < g;
    int32_t first = 0, last = 0;
    hit.Area = g > 0 && inGutter && sizing.FindRowGroupDetails(hit.Row, first, last) ? haRowOutline : haRowHeader;
    return hit;
  }

  const TSheetDrawingList& drawings = sheet->Drawings();
  if (drawings.Count() > 0) {
    const std::vector<TDrawingPlace>& order = DrawingPaintOrder();
    const int32_t dpi = DrawingPaintDPI();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      const TSheetDrawing* drawing = drawings.GetItem(it->Index);
      if (drawing->Hidden) continue;
      if (it->Index == FSelectedDrawingIndex) {
        const TDrawingResizeHandle handle = HandleAt(it->Rect, AX, AY);
        if (handle != drhNone) {
          hit.Area = haDrawingResize;
          hit.DrawingIndex = it->Index;
          hit.ResizeHandle = handle;
          hit.ChartElement = cekChart;
          return hit;
        }
      }
      if (!it->Reach.Contains(AX, AY) || !HitTestSheetDrawing(*drawing, it->Rect, AX, AY, dpi)) continue;
      hit.Area = haDrawing;
      hit.DrawingIndex = it->Index;
      if (drawing->Kind == sdkChart) {
        TChartLayout layout;
        ComputeChartLayout(*drawing, it->Rect, nullptr, dpi, layout);
        hit.ChartElement = HitTestChartElement(layout, AX, AY);
      }
      return hit;
    }
  }
  const TSheetSlicerList& slicers = sheet->Slicers();
  for (int32_t s = slicers.Count() - 1; s >= 0; --s) {
    const TSheetSlicer& slicer = *slicers.GetItem(s);
    int32_t item = -1;
    if (!HitTestSheetSlicer(slicer, ResolveSlicerRect(slicer, FViewport, sheet), AX, AY, item)) continue;
    hit.Area = haSlicer;
    hit.SlicerIndex = s;
    hit.SlicerItemIndex = item;
    return hit;
  }
  TGridRect handle;
  if (GetFillHandleRect(handle) && AX >= handle.Left && AX <= handle.Right && AY >= handle.Top &&
      AY <= handle.Bottom) {
    hit.Area = haFillHandle;
    return hit;
  }
  hit.Area = haCell;
  hit.Col = FViewport.ColAtX(AX, sheet);
  hit.Row = FViewport.RowAtY(AY, sheet);
  return hit;
}

void TGridController::AfterOutlineChange() {
  DrawingGeometryChanged();
  EnsureActiveVisible();
  FViewport.ClampScroll(ActiveSheet());
  EnsureSelectionVisible();
}

bool TGridController::ToggleRowOutlineAt(float AX, float AY) {
  const TGridHitTest hit = HitTest(AX, AY);
  if (hit.Area != haRowOutline || !ActiveSheet()->Sizing().ToggleRowGroup(hit.Row)) return false;
  AfterOutlineChange();
  return true;
}

bool TGridController::ShowRowOutlineLevelAt(float AX, float AY) {
  const TGridHitTest hit = HitTest(AX, AY);
  if (hit.Area != haRowOutlineLevel || !ActiveSheet()->Sizing().ShowRowOutlineLevel(hit.Row)) return false;
  AfterOutlineChange();
  return true;
}

bool TGridController::ToggleColOutlineAt(float AX, float AY) {
  const TGridHitTest hit = HitTest(AX, AY);
  if (hit.Area != haColOutline || !ActiveSheet()->Sizing().ToggleColGroup(hit.Col)) return false;
  AfterOutlineChange();
  return true;
}

bool TGridController::ShowColOutlineLevelAt(float AX, float AY) {
  const TGridHitTest hit = HitTest(AX, AY);
  if (hit.Area != haColOutlineLevel || !ActiveSheet()->Sizing().ShowColOutlineLevel(hit.Col)) return false;
  AfterOutlineChange();
  return true;
}

bool TGridController::TryRightClickInSelection(const TGridHitTest& AHit) {
  if (!FSelection.HasSelection()) return false;
  int32_t col = 0, row = 0;
  switch (AHit.Area) {
    case haCell:
      col = AHit.Col;
      row = AHit.Row;
      ResolveMergeAnchor(col, row);
      if (!FSelection.Contains(col, row)) return false;
      if (AllowActiveCellChange(col, row)) {
        FSelection.SetActivePosition(col, row);
        FNavCol = col;
        FNavRow = row;
      }
      return true;
    case haColHeader:
      col = AHit.Col;
      row = 1;
      break;
    case haRowHeader:
      col = 1;
      row = AHit.Row;
      break;
    default:
      return false;
  }
  if (!FSelection.Contains(col, row)) return false;
  FSelection.SetActivePosition(col, row);
  FNavCol = col;
  FNavRow = row;
  return true;
}

}  // namespace corvanite

namespace corvanite {

bool TGridController::UpdateNoteHover(float AX, float AY) {
  TCellAddress shown{0, 0};
  const TWorksheet* sheet = ActiveSheet();
  const TGridHitTest hit = HitTest(AX, AY);
  if (sheet != nullptr && hit.Area == haCell && sheet->Comments().Count() > 0) {
    int32_t col = hit.Col, row = hit.Row;
    ResolveMergeAnchor(col, row);
    TCellComment comment;
    if (sheet->Comments().TryGet(col, row, comment) && !comment.Visible) shown = TCellAddress{col, row};
  }
  if (shown.Col == FHoverNote.Col && shown.Row == FHoverNote.Row) return false;
  FHoverNote = shown;
  return true;
}

}  // namespace corvanite
