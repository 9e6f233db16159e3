#pragma once
// The row and column geometry of one sheet in client pixels: scroll offsets,
// header bands (the row header includes the outline gutter), frozen panes,
// right-to-left sheets, resolution and zoom, and the scroll limits. Every
// query takes the sheet (null: fixed 64-pixel columns and 20-pixel rows),
// reads its sizes on each call and keeps nothing of it. Offsets and the row
// or column at an offset come from the sheet's sizing indexes; only frozen
// panes are walked, and only until the client area is filled.

#include <cstdint>

#include "Corvanite.Base.Object.h"
#include "Corvanite.Grid.Types.h"

namespace corvanite {

class TWorksheet;

class TGridViewport : public TObject {
 public:
  TGridViewport() = default;

  [[nodiscard]] float ScrollX() const noexcept { return FScrollX; }
  void SetScrollX(float AValue) noexcept { FScrollX = AValue; }
  [[nodiscard]] float ScrollY() const noexcept { return FScrollY; }
  void SetScrollY(float AValue) noexcept { FScrollY = AValue; }
  [[nodiscard]] float HeaderWidth() const noexcept { return FHeaderWidth; }
  void SetHeaderWidth(float AValue) noexcept { FHeaderWidth = AValue; }
  [[nodiscard]] float HeaderHeight() const noexcept { return FHeaderHeight; }
  void SetHeaderHeight(float AValue) noexcept { FHeaderHeight = AValue; }
  [[nodiscard]] float ColHeaderTop() const noexcept { return FColHeaderTop; }
  void SetColHeaderTop(float AValue) noexcept { FColHeaderTop = AValue; }
  [[nodiscard]] float ClientWidth() const noexcept { return FClientWidth; }
  [[nodiscard]] float ClientHeight() const noexcept { return FClientHeight; }
  [[nodiscard]] int32_t DPI() const noexcept { return FDPI; }
  void SetDPI(int32_t AValue) noexcept { FDPI = AValue; }
  [[nodiscard]] int32_t Zoom() const noexcept { return FZoom; }
  void SetZoom(int32_t AValue) noexcept { FZoom = AValue; }
  [[nodiscard]] int32_t ScrollLimitCol() const noexcept { return FScrollLimitCol; }
  [[nodiscard]] int32_t ScrollLimitRow() const noexcept { return FScrollLimitRow; }

  void SetClientSize(float AWidth, float AHeight) noexcept {
    FClientWidth = AWidth;
    FClientHeight = AHeight;
  }
  // 0 removes a limit.
  void SetScrollLimits(int32_t AMaxCol, int32_t AMaxRow) noexcept;

  // DPI x zoom / 100, rounded half to even, at least 1.
  [[nodiscard]] int32_t EffectiveDPI() const noexcept;
  // Width at 96 dpi of a row header showing numbers up to AMaxRow.
  [[nodiscard]] static float SuggestedRowHeaderWidth(int32_t AMaxRow) noexcept;

  [[nodiscard]] static bool SheetRightToLeft(const TWorksheet* ASheet) noexcept;
  [[nodiscard]] float RowHeaderLeft(const TWorksheet* ASheet) const noexcept;
  [[nodiscard]] float DataLeft(const TWorksheet* ASheet) const noexcept;
  [[nodiscard]] float DataRight(const TWorksheet* ASheet) const noexcept;
  [[nodiscard]] bool IsInRowHeaderX(float AX, const TWorksheet* ASheet) const noexcept;

  [[nodiscard]] float GetColWidth(int32_t ACol, const TWorksheet* ASheet) const;
  [[nodiscard]] float GetRowHeight(int32_t ARow, const TWorksheet* ASheet) const;
  [[nodiscard]] float GetColLeft(int32_t ACol, const TWorksheet* ASheet) const;
  [[nodiscard]] float GetRowTop(int32_t ARow, const TWorksheet* ASheet) const;
  [[nodiscard]] TGridRect GetCellRect(int32_t ACol, int32_t ARow, const TWorksheet* ASheet) const;
  // Always 1..16384 and 1..1048576; a hidden column or row gives the next visible one.
  [[nodiscard]] int32_t ColAtX(float AX, const TWorksheet* ASheet) const;
  [[nodiscard]] int32_t RowAtY(float AY, const TWorksheet* ASheet) const;

  // Every column and row at least partly visible, frozen ones included.
  [[nodiscard]] TVisibleRange GetVisibleRange(const TWorksheet* ASheet) const;
  [[nodiscard]] TVisibleRange GetScrollableVisibleRange(const TWorksheet* ASheet) const;
  [[nodiscard]] float GetSplitX(const TWorksheet* ASheet) const;
  [[nodiscard]] float GetSplitY(const TWorksheet* ASheet) const;
  [[nodiscard]] float GetScrollableViewWidth(const TWorksheet* ASheet) const;
  [[nodiscard]] float GetScrollableViewHeight(const TWorksheet* ASheet) const;
  [[nodiscard]] float ViewWidth() const noexcept;
  [[nodiscard]] float ViewHeight() const noexcept;

  // The offset that puts the column (row) first in the scrollable pane.
  [[nodiscard]] float ScrollXForLeftCol(int32_t ACol, const TWorksheet* ASheet) const;
  [[nodiscard]] float ScrollYForTopRow(int32_t ARow, const TWorksheet* ASheet) const;
  [[nodiscard]] float GetMaxScrollX(const TWorksheet* ASheet) const;
  [[nodiscard]] float GetMaxScrollY(const TWorksheet* ASheet) const;
  void ClampScroll(const TWorksheet* ASheet);

  [[nodiscard]] static int32_t FrozenColCount(const TWorksheet* ASheet) noexcept;
  [[nodiscard]] static int32_t FrozenRowCount(const TWorksheet* ASheet) noexcept;
  // The frozen panes this viewport lays out: the sheet's, or the counts given
  // here (printing lays a sheet out without its panes and never writes them to it).
  [[nodiscard]] int32_t PaneFrozenCols(const TWorksheet* ASheet) const noexcept;
  [[nodiscard]] int32_t PaneFrozenRows(const TWorksheet* ASheet) const noexcept;
  // A count below 0 follows the sheet again.
  void SetFrozenOverride(int32_t ACols, int32_t ARows) noexcept {
    FFrozenColsOverride = ACols;
    FFrozenRowsOverride = ARows;
  }

 private:
  [[nodiscard]] float FrozenWidth(const TWorksheet* ASheet) const;
  [[nodiscard]] float FrozenHeight(const TWorksheet* ASheet) const;
  // Pixels of the visible columns (rows) before the index.
  [[nodiscard]] int64_t ColsBefore(int32_t ACol, const TWorksheet& ASheet) const;
  [[nodiscard]] int64_t RowsBefore(int32_t ARow, const TWorksheet& ASheet) const;

  float FScrollX = 0;
  float FScrollY = 0;
  float FHeaderWidth = 40;
  float FHeaderHeight = 22;
  float FColHeaderTop = 0;
  float FClientWidth = 0;
  float FClientHeight = 0;
  int32_t FDPI = 96;
  int32_t FZoom = 100;
  int32_t FScrollLimitCol = 0;
  int32_t FScrollLimitRow = 0;
  int32_t FFrozenColsOverride = -1;
  int32_t FFrozenRowsOverride = -1;
};

}  // namespace corvanite
