#include "Corvanite.Grid.Viewport.h"

#include <algorithm>
#include <cmath>

#include "Corvanite.Base.Math.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr float kNoSheetColWidth = 64;
constexpr float kNoSheetRowHeight = 20;

int32_t TruncOffset(double AValue) noexcept { return std::max(0, TruncToInt(AValue)); }

}  // namespace

void TGridViewport::SetScrollLimits(int32_t AMaxCol, int32_t AMaxRow) noexcept {
  FScrollLimitCol = std::clamp(AMaxCol, 0, kMaxCols);
  FScrollLimitRow = std::clamp(AMaxRow, 0, kMaxRows);
}

int32_t TGridViewport::EffectiveDPI() const noexcept {
  const double raw = static_cast<double>(FDPI) * std::max(1, FZoom) / 100.0;
  return std::max(1, RoundToInt(raw));
}

float TGridViewport::SuggestedRowHeaderWidth(int32_t AMaxRow) noexcept {
  const int32_t value = std::max(1, AMaxRow);
  int32_t digits = 1;
  if (value >= 1000000)
    digits = 7;
  else
    for (int32_t v = value; v >= 10; v /= 10) ++digits;
  return std::max(16.0f, static_cast<float>(digits) * 6.5f + 11.0f);
}

bool TGridViewport::SheetRightToLeft(const TWorksheet* ASheet) noexcept { return ASheet != nullptr && ASheet->RightToLeft; }

float TGridViewport::RowHeaderLeft(const TWorksheet* ASheet) const noexcept {
  return SheetRightToLeft(ASheet) ? FClientWidth - FHeaderWidth : 0;
}

float TGridViewport::DataLeft(const TWorksheet* ASheet) const noexcept {
  return SheetRightToLeft(ASheet) ? 0 : FHeaderWidth;
}

float TGridViewport::DataRight(const TWorksheet* ASheet) const noexcept {
  return SheetRightToLeft(ASheet) ? FClientWidth - FHeaderWidth : FClientWidth;
}

bool TGridViewport::IsInRowHeaderX(float AX, const TWorksheet* ASheet) const noexcept {
  return SheetRightToLeft(ASheet) ? AX >= RowHeaderLeft(ASheet) : AX < FHeaderWidth;
}

int32_t TGridViewport::FrozenColCount(const TWorksheet* ASheet) noexcept {
  return ASheet == nullptr ? 0 : std::max(0, ASheet->FrozenCols());
}

int32_t TGridViewport::FrozenRowCount(const TWorksheet* ASheet) noexcept {
  return ASheet == nullptr ? 0 : std::max(0, ASheet->FrozenRows());
}

int32_t TGridViewport::PaneFrozenCols(const TWorksheet* ASheet) const noexcept {
  if (ASheet == nullptr) return 0;
  return FFrozenColsOverride >= 0 ? FFrozenColsOverride : FrozenColCount(ASheet);
}

int32_t TGridViewport::PaneFrozenRows(const TWorksheet* ASheet) const noexcept {
  if (ASheet == nullptr) return 0;
  return FFrozenRowsOverride >= 0 ? FFrozenRowsOverride : FrozenRowCount(ASheet);
}

float TGridViewport::GetColWidth(int32_t ACol, const TWorksheet* ASheet) const {
  if (ASheet == nullptr) return kNoSheetColWidth;
  return static_cast<float>(ASheet->Sizing().GetColWidthPixels(ACol, EffectiveDPI()));
}

float TGridViewport::GetRowHeight(int32_t ARow, const TWorksheet* ASheet) const {
  if (ASheet == nullptr) return kNoSheetRowHeight;
  return static_cast<float>(ASheet->Sizing().GetRowHeightPixels(ARow, EffectiveDPI()));
}

int64_t TGridViewport::ColsBefore(int32_t ACol, const TWorksheet& ASheet) const {
  return ASheet.Sizing().GetCumulativeColWidthBefore(ACol, EffectiveDPI());
}

int64_t TGridViewport::RowsBefore(int32_t ARow, const TWorksheet& ASheet) const {
  return ASheet.Sizing().GetCumulativeRowHeightBefore(ARow, EffectiveDPI());
}

float TGridViewport::FrozenWidth(const TWorksheet* ASheet) const {
  const int32_t frozen = PaneFrozenCols(ASheet);
  float sum = 0;
  for (int32_t c = 1; c <= frozen && sum < FClientWidth; ++c) sum += GetColWidth(c, ASheet);
  return sum;
}

float TGridViewport::FrozenHeight(const TWorksheet* ASheet) const {
  const int32_t frozen = PaneFrozenRows(ASheet);
  float sum = 0;
  for (int32_t r = 1; r <= frozen && sum < FClientHeight; ++r) sum += GetRowHeight(r, ASheet);
  return sum;
}

float TGridViewport::GetSplitX(const TWorksheet* ASheet) const {
  return SheetRightToLeft(ASheet) ? DataRight(ASheet) - FrozenWidth(ASheet) : FHeaderWidth + FrozenWidth(ASheet);
}

float TGridViewport::GetSplitY(const TWorksheet* ASheet) const { return FHeaderHeight + FrozenHeight(ASheet); }

float TGridViewport::GetScrollableViewWidth(const TWorksheet* ASheet) const {
  return std::max(0.0f, FClientWidth - FHeaderWidth - FrozenWidth(ASheet));
}

float TGridViewport::GetScrollableViewHeight(const TWorksheet* ASheet) const {
  return std::max(0.0f, FClientHeight - FHeaderHeight - FrozenHeight(ASheet));
}

float TGridViewport::ViewWidth() const noexcept { return std::max(0.0f, FClientWidth - FHeaderWidth); }
float TGridViewport::ViewHeight() const noexcept { return std::max(0.0f, FClientHeight - FHeaderHeight); }

float TGridViewport::GetColLeft(int32_t ACol, const TWorksheet* ASheet) const {
  if (ASheet == nullptr) return FHeaderWidth - FScrollX + static_cast<float>(ACol - 1) * kNoSheetColWidth;
  // Sums in double: far offsets exceed what a float holds exactly.
  const double s = ACol > PaneFrozenCols(ASheet) ? FScrollX : 0;
  const double before = static_cast<double>(ColsBefore(ACol, *ASheet));
  if (ASheet->RightToLeft) return static_cast<float>(DataRight(ASheet) - before - GetColWidth(ACol, ASheet) + s);
  return static_cast<float>(FHeaderWidth + before - s);
}

float TGridViewport::GetRowTop(int32_t ARow, const TWorksheet* ASheet) const {
  if (ASheet == nullptr) return FHeaderHeight - FScrollY + static_cast<float>(ARow - 1) * kNoSheetRowHeight;
  const double s = ARow > PaneFrozenRows(ASheet) ? FScrollY : 0;
  return static_cast<float>(FHeaderHeight + static_cast<double>(RowsBefore(ARow, *ASheet)) - s);
}

TGridRect TGridViewport::GetCellRect(int32_t ACol, int32_t ARow, const TWorksheet* ASheet) const {
  const float left = GetColLeft(ACol, ASheet);
  const float top = GetRowTop(ARow, ASheet);
  return TGridRect::Create(left, top, left + GetColWidth(ACol, ASheet), top + GetRowHeight(ARow, ASheet));
}

int32_t TGridViewport::ColAtX(float AX, const TWorksheet* ASheet) const {
  if (ASheet == nullptr) {
    const float origin = FHeaderWidth - FScrollX;
    if (AX <= origin) return 1;
    return std::clamp(TruncToInt((AX - origin) / kNoSheetColWidth) + 1, 1, kMaxCols);
  }
  const TRowColSizing& sizing = ASheet->Sizing();
  const int32_t dpi = EffectiveDPI();
  const int32_t frozen = PaneFrozenCols(ASheet);
  const float split = GetSplitX(ASheet);
  int32_t offset = 0;
  if (ASheet->RightToLeft) {
    const float right = DataRight(ASheet);
    if (AX >= right || AX < DataLeft(ASheet)) return 1;
    if (frozen >= 1 && AX >= split) {
      float x = right;
      for (int32_t c = 1; c <= frozen && x > AX; ++c) {
        const float w = GetColWidth(c, ASheet);
        if (w > 0 && x - w <= AX && AX < x) return c;
        x -= w;
      }
      return std::max(1, frozen);
    }
    offset = TruncOffset(double{right} + FScrollX - AX);
  } else {
    if (AX < FHeaderWidth) return 1;
    if (frozen > 0 && AX < split) {
      float x = FHeaderWidth;
      for (int32_t c = 1; c <= frozen && x <= AX; ++c) {
        const float w = GetColWidth(c, ASheet);
        if (w > 0 && x <= AX && AX < x + w) return c;
        x += w;
      }
      return std::max(1, frozen);
    }
    offset = TruncOffset(double{FScrollX} + AX - split);
    if (frozen > 0) offset = ClampToInt(int64_t{offset} + ColsBefore(frozen + 1, *ASheet));
  }
  int32_t col = std::clamp(std::max(sizing.FindColAtOffset(offset, dpi), frozen + 1), 1, kMaxCols);
  const int32_t floor = std::max(1, frozen + 1);
  while (col > floor && sizing.GetColWidthPixels(col, dpi) == 0) --col;
  while (col < kMaxCols && sizing.GetColWidthPixels(col, dpi) == 0) ++col;
  return col;
}

int32_t TGridViewport::RowAtY(float AY, const TWorksheet* ASheet) const {
  if (ASheet == nullptr) {
    const float origin = FHeaderHeight - FScrollY;
    if (AY <= origin) return 1;
    return std::clamp(TruncToInt((AY - origin) / kNoSheetRowHeight) + 1, 1, kMaxRows);
  }
  const TRowColSizing& sizing = ASheet->Sizing();
  const int32_t dpi = EffectiveDPI();
  const int32_t frozen = PaneFrozenRows(ASheet);
  if (AY < FHeaderHeight) return 1;
  const float split = GetSplitY(ASheet);
  if (frozen > 0 && AY < split) {
    float y = FHeaderHeight;
    for (int32_t r = 1; r <= frozen && y <= AY; ++r) {
      const float h = GetRowHeight(r, ASheet);
      if (h > 0 && y <= AY && AY < y + h) return r;
      y += h;
    }
    int32_t row = std::max(1, frozen);
    while (row > 1 && sizing.GetRowHeightPixels(row, dpi) == 0) --row;
    return row;
  }
  int32_t offset = TruncOffset(double{FScrollY} + AY - split);
  if (frozen > 0) offset = ClampToInt(int64_t{offset} + RowsBefore(frozen + 1, *ASheet));
  int32_t row = std::clamp(std::max(sizing.FindRowAtOffset(offset, dpi), frozen + 1), 1, kMaxRows);
  const int32_t floor = std::max(1, frozen + 1);
  while (row > floor && sizing.GetRowHeightPixels(row, dpi) == 0) --row;
  while (row < kMaxRows && sizing.GetRowHeightPixels(row, dpi) == 0) ++row;
  return row;
}

TVisibleRange TGridViewport::GetScrollableVisibleRange(const TWorksheet* ASheet) const {
  TVisibleRange v;
  const float splitX = GetSplitX(ASheet);
  if (SheetRightToLeft(ASheet)) {
    const int32_t a = ColAtX(std::max(0.0f, splitX - 0.5f), ASheet);
    const int32_t b = ColAtX(DataLeft(ASheet), ASheet);
    v.StartCol = std::min(a, b);
    v.EndCol = std::max(a, b);
  } else {
    const float x0 = std::max(splitX, std::min(FClientWidth - 1, splitX + 0.5f));
    v.StartCol = ColAtX(x0, ASheet);
    v.EndCol = ColAtX(FClientWidth, ASheet);
  }
  const float splitY = GetSplitY(ASheet);
  const float y0 = std::max(splitY, std::min(FClientHeight - 1, splitY + 0.5f));
  v.StartRow = RowAtY(y0, ASheet);
  v.EndRow = RowAtY(FClientHeight, ASheet);
  const int32_t frozenCols = PaneFrozenCols(ASheet);
  const int32_t frozenRows = PaneFrozenRows(ASheet);
  if (frozenCols > 0) v.StartCol = std::max(v.StartCol, frozenCols + 1);
  if (frozenRows > 0) v.StartRow = std::max(v.StartRow, frozenRows + 1);
  v.EndCol = std::max(v.EndCol, v.StartCol);
  v.EndRow = std::max(v.EndRow, v.StartRow);
  return v;
}

TVisibleRange TGridViewport::GetVisibleRange(const TWorksheet* ASheet) const {
  const int32_t frozenCols = PaneFrozenCols(ASheet);
  const int32_t frozenRows = PaneFrozenRows(ASheet);
  TVisibleRange v;
  if (frozenCols > 0 || frozenRows > 0) {
    v = GetScrollableVisibleRange(ASheet);
    if (frozenRows > 0) v.StartRow = 1;
    if (frozenCols > 0) v.StartCol = 1;
    v.EndCol = std::max(v.EndCol, frozenCols);
    if (frozenRows >= 1) {
      const float y = std::min(FClientHeight - 1, GetSplitY(ASheet) - 0.01f);
      v.EndRow = std::max(v.EndRow, std::min(frozenRows, RowAtY(y, ASheet)));
    }
  } else {
    if (SheetRightToLeft(ASheet)) {
      const int32_t a = ColAtX(DataRight(ASheet) - 0.5f, ASheet);
      const int32_t b = ColAtX(DataLeft(ASheet), ASheet);
      v.StartCol = std::min(a, b);
      v.EndCol = std::max(a, b);
    } else {
      v.StartCol = ColAtX(FHeaderWidth, ASheet);
      v.EndCol = ColAtX(FClientWidth, ASheet);
    }
    v.StartRow = RowAtY(FHeaderHeight, ASheet);
    v.EndRow = RowAtY(FClientHeight, ASheet);
  }
  v.EndCol = std::max(v.EndCol, v.StartCol);
  v.EndRow = std::max(v.EndRow, v.StartRow);
  return v;
}

float TGridViewport::ScrollXForLeftCol(int32_t ACol, const TWorksheet* ASheet) const {
  const int32_t col = std::clamp(ACol, 1, kMaxCols);
  if (ASheet == nullptr) return static_cast<float>(col - 1) * kNoSheetColWidth;
  const int32_t frozen = PaneFrozenCols(ASheet);
  if (col <= frozen) return 0;
  return static_cast<float>(ColsBefore(col, *ASheet) - ColsBefore(frozen + 1, *ASheet));
}

float TGridViewport::ScrollYForTopRow(int32_t ARow, const TWorksheet* ASheet) const {
  const int32_t row = std::clamp(ARow, 1, kMaxRows);
  if (ASheet == nullptr) return static_cast<float>(row - 1) * kNoSheetRowHeight;
  const int32_t frozen = PaneFrozenRows(ASheet);
  if (row <= frozen) return 0;
  return static_cast<float>(RowsBefore(row, *ASheet) - RowsBefore(frozen + 1, *ASheet));
}

float TGridViewport::GetMaxScrollX(const TWorksheet* ASheet) const {
  const int32_t limit = FScrollLimitCol < 1 ? kMaxCols : std::clamp(FScrollLimitCol, 1, kMaxCols);
  const float pane = GetScrollableViewWidth(ASheet);
  if (ASheet == nullptr) return std::max(0.0f, static_cast<float>(limit) * kNoSheetColWidth - pane);
  const int64_t content =
      std::max<int64_t>(0, ColsBefore(limit + 1, *ASheet) - ColsBefore(PaneFrozenCols(ASheet) + 1, *ASheet));
  return std::max(0.0f, static_cast<float>(content) - pane);
}

float TGridViewport::GetMaxScrollY(const TWorksheet* ASheet) const {
  const int32_t limit = FScrollLimitRow < 1 ? kMaxRows : std::clamp(FScrollLimitRow, 1, kMaxRows);
  const float pane = GetScrollableViewHeight(ASheet);
  if (ASheet == nullptr) return std::max(0.0f, static_cast<float>(limit) * kNoSheetRowHeight - pane);
  const int64_t content =
      std::max<int64_t>(0, RowsBefore(limit + 1, *ASheet) - RowsBefore(PaneFrozenRows(ASheet) + 1, *ASheet));
  return std::max(0.0f, static_cast<float>(content) - pane);
}

void TGridViewport::ClampScroll(const TWorksheet* ASheet) {
  FScrollX = std::max(0.0f, std::min(FScrollX, GetMaxScrollX(ASheet)));
  FScrollY = std::max(0.0f, std::min(FScrollY, GetMaxScrollY(ASheet)));
}

}  // namespace corvanite
