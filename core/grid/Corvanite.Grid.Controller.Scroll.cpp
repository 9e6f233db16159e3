// Scrolling: the growing scroll extent, pixel and page steps, keeping a cell
// in view and auto-scrolling toward the pointer during drags.
#include <algorithm>
#include <cmath>

#include "Corvanite.Base.Clock.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr uint64_t kAutoScrollIntervalMs = 60;
constexpr float kMovedEpsilon = 0.5f;

// Milliseconds of the settable clock.
uint64_t ClockTickMs() {
  const double ms = NowDateTime() * 86400000.0;
  return ms > 0 ? static_cast<uint64_t>(std::llround(ms)) : 0;
}

}  // namespace

void TGridController::ContentExtent(const TWorksheet* ASheet, int32_t& ACols, int32_t& ARows) const {
  ACols = 1;
  ARows = 1;
  if (ASheet == nullptr) return;
  ACols = std::max(1, ASheet->UsedMaxCol());
  ARows = std::max(1, ASheet->UsedMaxRow());
  const TSheetDrawingList& drawings = ASheet->Drawings();
  for (int32_t i = 0; i < drawings.Count(); ++i) {
    const TDrawingAnchor& a = drawings.GetItem(i)->Anchor;
    ACols = std::max({ACols, a.FromCol, a.ToCol});
    ARows = std::max({ARows, a.FromRow, a.ToRow});
  }
  ACols = std::min(ACols, kMaxCols);
  ARows = std::min(ARows, kMaxRows);
}

int32_t TGridController::ScrollExtent(bool ARows) {
  TWorksheet* sheet = ActiveSheet();
  const TVisibleRange s = FViewport.GetScrollableVisibleRange(sheet);
  const int32_t visible = std::max(1, ARows ? s.EndRow - s.StartRow + 1 : s.EndCol - s.StartCol + 1);
  const int32_t pad = std::max(5, visible / 8);
  int32_t cols = 1;
  int32_t rows = 1;
  ContentExtent(sheet, cols, rows);
  const int64_t content = ARows ? rows : cols;
  const int64_t needed = std::max({content + visible - 1, content + pad, int64_t{visible} + pad});
  const int32_t limit = AxisLimit(ARows);
  if (sheet == nullptr) return static_cast<int32_t>(std::clamp<int64_t>(needed, 1, limit));
  TSheetViewState& state = ViewStateFor(sheet->Id());
  int32_t& extent = ARows ? state.ScrollExtentRow : state.ScrollExtentCol;
  extent = static_cast<int32_t>(std::max<int64_t>(extent, std::min<int64_t>(needed, limit)));
  return std::clamp(extent, 1, limit);
}

int32_t TGridController::GetScrollExtentCol() { return ScrollExtent(false); }
int32_t TGridController::GetScrollExtentRow() { return ScrollExtent(true); }

void TGridController::ApplyScrollLimits() { FViewport.SetScrollLimits(GetScrollExtentCol(), GetScrollExtentRow()); }

void TGridController::GrowScrollExtent(bool ARows, int32_t ABy) {
  TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return;
  const int32_t current = ScrollExtent(ARows);
  TSheetViewState& state = ViewStateFor(sheet->Id());
  int32_t& extent = ARows ? state.ScrollExtentRow : state.ScrollExtentCol;
  extent = std::max(extent, static_cast<int32_t>(std::min<int64_t>(int64_t{current} + std::max(1, ABy),
                                                                   AxisLimit(ARows))));
  ApplyScrollLimits();
}

void TGridController::GrowScrollExtentCol(int32_t ABy) { GrowScrollExtent(false, ABy); }
void TGridController::GrowScrollExtentRow(int32_t ABy) { GrowScrollExtent(true, ABy); }

void TGridController::RaiseScrollExtentTo(int32_t ACol, int32_t ARow) {
  TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return;
  const TVisibleRange s = FViewport.GetScrollableVisibleRange(sheet);
  TSheetViewState& state = ViewStateFor(sheet->Id());
  if (ACol > 0) {
    const int64_t reach = std::max<int64_t>(int64_t{ACol} + (s.EndCol - s.StartCol + 1) - 1, ACol);
    state.ScrollExtentCol = std::max(state.ScrollExtentCol, static_cast<int32_t>(std::min<int64_t>(kMaxCols, reach)));
  }
  if (ARow > 0) {
    const int64_t reach = std::max<int64_t>(int64_t{ARow} + (s.EndRow - s.StartRow + 1) - 1, ARow);
    state.ScrollExtentRow = std::max(state.ScrollExtentRow, static_cast<int32_t>(std::min<int64_t>(kMaxRows, reach)));
  }
  ApplyScrollLimits();
}

void TGridController::ScrollBy(float ADeltaX, float ADeltaY) {
  TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return;
  ApplyScrollLimits();
  const float oldX = FViewport.ScrollX();
  const float oldY = FViewport.ScrollY();
  FViewport.SetScrollX(oldX + ADeltaX);
  FViewport.SetScrollY(oldY + ADeltaY);
  FViewport.ClampScroll(sheet);
  if (ADeltaY > 0 && FViewport.ScrollY() - oldY <= kMovedEpsilon) {
    GrowScrollExtentRow(3);
    FViewport.SetScrollY(oldY + ADeltaY);
    FViewport.ClampScroll(sheet);
  }
  if (ADeltaX > 0 && FViewport.ScrollX() - oldX <= kMovedEpsilon) {
    GrowScrollExtentCol(3);
    FViewport.SetScrollX(oldX + ADeltaX);
    FViewport.ClampScroll(sheet);
  }
}

void TGridController::EnsureCellVisible(int32_t ACol, int32_t ARow) {
  TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return;
  RaiseScrollExtentTo(ACol, ARow);
  if (ARow > TGridViewport::FrozenRowCount(sheet)) {
    const float top = FViewport.GetRowTop(ARow, sheet);
    const float height = FViewport.GetRowHeight(ARow, sheet);
    const float split = FViewport.GetSplitY(sheet);
    const float pane = FViewport.GetScrollableViewHeight(sheet);
    if (top < split)
      FViewport.SetScrollY(FViewport.ScrollYForTopRow(ARow, sheet));
    else if (top + height > split + pane)
      FViewport.SetScrollY(std::max(0.0f, FViewport.ScrollYForTopRow(ARow, sheet) - pane + height));
  }
  if (ACol > TGridViewport::FrozenColCount(sheet)) {
    const float left = FViewport.GetColLeft(ACol, sheet);
    const float width = FViewport.GetColWidth(ACol, sheet);
    const float split = FViewport.GetSplitX(sheet);
    if (sheet->RightToLeft) {
      const float right = left + width;
      const float dataLeft = FViewport.DataLeft(sheet);
      if (right > split + 1)
        FViewport.SetScrollX(FViewport.ScrollX() - (right - split));
      else if (left < dataLeft - 1)
        FViewport.SetScrollX(FViewport.ScrollX() + (dataLeft - left));
    } else {
      const float pane = FViewport.GetScrollableViewWidth(sheet);
      if (left < split)
        FViewport.SetScrollX(FViewport.ScrollXForLeftCol(ACol, sheet));
      else if (left + width > split + pane)
        FViewport.SetScrollX(std::max(0.0f, FViewport.ScrollXForLeftCol(ACol, sheet) - pane + width));
    }
  }
  FViewport.ClampScroll(sheet);
}

void TGridController::EnsureNavVisible() {
  EnsureCellVisible(FNavCol < 1 ? FSelection.ActiveCol() : FNavCol, FNavRow < 1 ? FSelection.ActiveRow() : FNavRow);
}

void TGridController::EnsureSelectionVisible() { EnsureCellVisible(FSelection.ActiveCol(), FSelection.ActiveRow()); }

void TGridController::ScrollViewportByPage(int32_t ARowDelta, int32_t AColDelta) {
  TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return;
  const TVisibleRange s = FViewport.GetScrollableVisibleRange(sheet);
  if (ARowDelta != 0) {
    const int32_t first = std::max(TGridViewport::FrozenRowCount(sheet) + 1,
                                   static_cast<int32_t>(std::min<int64_t>(int64_t{s.StartRow} + ARowDelta, kMaxRows)));
    if (ARowDelta > 0) RaiseScrollExtentTo(0, first);
    FViewport.SetScrollY(FViewport.ScrollYForTopRow(first, sheet));
  }
  if (AColDelta != 0) {
    const int32_t first = std::max(TGridViewport::FrozenColCount(sheet) + 1,
                                   static_cast<int32_t>(std::min<int64_t>(int64_t{s.StartCol} + AColDelta, kMaxCols)));
    if (AColDelta > 0) RaiseScrollExtentTo(first, 0);
    FViewport.SetScrollX(FViewport.ScrollXForLeftCol(first, sheet));
  }
  FViewport.ClampScroll(sheet);
}

bool TGridController::AutoScrollTowardPointer(float AX, float AY) {
  TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return false;
  const TRowColSizing& sizing = sheet->Sizing();
  // Vertical: +1 down, -1 up.
  int32_t dirY = 0;
  int32_t lastRow = 0;
  int32_t firstRow = 0;
  if (FHeaderSelectKind != hskCols) {
    const float top = FViewport.GetSplitY(sheet);
    const float bottom = top + FViewport.GetScrollableViewHeight(sheet);
    firstRow = FViewport.RowAtY(top, sheet);
    lastRow = FViewport.RowAtY(std::max(top, bottom - 1), sheet);
    if (AY >= bottom - 4)
      dirY = 1;
    else if (AY < top + 4)
      dirY = -1;
    else if (firstRow < lastRow) {
      const int32_t row = FViewport.RowAtY(AY, sheet);
      dirY = row >= lastRow ? 1 : row <= firstRow ? -1 : 0;
    }
  }
  // Horizontal: +1 toward higher columns.
  int32_t dirX = 0;
  int32_t lastCol = 0;
  int32_t firstCol = 0;
  if (FHeaderSelectKind != hskRows) {
    const float split = FViewport.GetSplitX(sheet);
    bool forward = false;
    bool back = false;
    if (sheet->RightToLeft) {
      const float dataLeft = FViewport.DataLeft(sheet);
      firstCol = FViewport.ColAtX(std::max(dataLeft, split - 1), sheet);
      lastCol = FViewport.ColAtX(dataLeft, sheet);
      forward = AX < dataLeft + 4;
      back = !forward && AX >= split - 4;
    } else {
      const float right = split + FViewport.GetScrollableViewWidth(sheet);
      firstCol = FViewport.ColAtX(split, sheet);
      lastCol = FViewport.ColAtX(std::max(split, right - 1), sheet);
      forward = AX >= right - 4;
      back = !forward && AX < split + 4;
    }
    if (forward)
      dirX = 1;
    else if (back)
      dirX = -1;
    else if (firstCol < lastCol) {
      const int32_t col = FViewport.ColAtX(AX, sheet);
      dirX = col >= lastCol ? 1 : col <= firstCol ? -1 : 0;
    }
  }
  if (dirX == 0 && dirY == 0) return false;
  const uint64_t now = ClockTickMs();
  if (FLastAutoScrollTick != 0 && now - FLastAutoScrollTick < kAutoScrollIntervalMs) return false;
  const float oldX = FViewport.ScrollX();
  const float oldY = FViewport.ScrollY();
  ApplyScrollLimits();
  const int32_t dpi = FViewport.EffectiveDPI();
  float stepY = 0;
  if (dirY > 0) {
    int32_t r = lastRow + 1;
    while (r <= kMaxRows && sizing.IsRowHidden(r)) ++r;
    stepY = r <= kMaxRows ? static_cast<float>(sizing.GetRowHeightPixels(r, dpi)) : 0;
    if (stepY < 1) stepY = 20;
    FViewport.SetScrollY(oldY + stepY);
  } else if (dirY < 0) {
    int32_t r = firstRow - 1;
    while (r >= 1 && sizing.IsRowHidden(r)) --r;
    float step = r >= 1 ? static_cast<float>(sizing.GetRowHeightPixels(r, dpi)) : 0;
    if (step < 1) step = 20;
    FViewport.SetScrollY(std::max(0.0f, oldY - step));
  }
  if (dirX > 0) {
    int32_t c = lastCol + 1;
    while (c <= kMaxCols && sizing.IsColHidden(c)) ++c;
    float step = c <= kMaxCols ? static_cast<float>(sizing.GetColWidthPixels(c, dpi)) : 0;
    if (step < 1) step = 64;
    FViewport.SetScrollX(oldX + step);
  } else if (dirX < 0) {
    int32_t c = firstCol - 1;
    while (c >= 1 && sizing.IsColHidden(c)) --c;
    float step = c >= 1 ? static_cast<float>(sizing.GetColWidthPixels(c, dpi)) : 0;
    if (step < 1) step = 64;
    FViewport.SetScrollX(std::max(0.0f, oldX - step));
  }
  FViewport.ClampScroll(sheet);
  if (dirY > 0 && FViewport.ScrollY() - oldY <= kMovedEpsilon) {
    GrowScrollExtentRow(1);
    FViewport.SetScrollY(oldY + stepY);
    FViewport.ClampScroll(sheet);
  }
  if (dirX > 0 && FViewport.ScrollX() - oldX <= kMovedEpsilon) {
    GrowScrollExtentCol(1);
    FViewport.SetScrollX(oldX + 64);
    FViewport.ClampScroll(sheet);
  }
  const bool moved =
      std::fabs(FViewport.ScrollX() - oldX) > kMovedEpsilon || std::fabs(FViewport.ScrollY() - oldY) > kMovedEpsilon;
  if (moved) FLastAutoScrollTick = now;
  return moved;
}

}  // namespace corvanite
