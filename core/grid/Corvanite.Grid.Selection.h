#pragma once
// The selection of one grid: a list of cell ranges (a multi-area selection),
// the active cell, which range is the primary one (the one Shift-extension
// changes) and a pending range a drag is building. It knows nothing of sheets,
// merges or hidden rows; the controller adds those rules.

#include <cstdint>
#include <string>
#include <vector>

#include "Corvanite.Base.Object.h"
#include "Corvanite.Types.h"

namespace corvanite {

class TGridSelection : public TObject {
 public:
  // One range A1:A1, active cell (1, 1), primary index 0, no pending range.
  TGridSelection();

  void Assign(const TGridSelection& ASource);
  // Ranges, active cell and pending range compared after normalising; the
  // primary index is not compared. False for null.
  [[nodiscard]] bool SameAs(const TGridSelection* AOther) const noexcept;

  [[nodiscard]] int32_t ActiveCol() const noexcept { return FActiveCol; }
  [[nodiscard]] int32_t ActiveRow() const noexcept { return FActiveRow; }
  [[nodiscard]] int32_t PrimaryIndex() const noexcept { return FPrimaryIndex; }

  // Removes every range; the active cell, primary index and pending range stay.
  void Clear() noexcept { FRanges.clear(); }
  void SetActive(int32_t ACol, int32_t ARow);
  // The normalised range alone; the active cell when inside it, else the
  // range's start cell.
  void SetActiveRange(const TCellRange& ARange, int32_t AActiveCol, int32_t AActiveRow);
  // The primary range becomes active cell .. (ACol, ARow).
  void ExtendPrimaryTo(int32_t ACol, int32_t ARow);
  void ReplacePrimaryRange(const TCellRange& ARange);
  // Ctrl-click: removes the latest range holding the cell, else adds the cell.
  void ToggleCell(int32_t ACol, int32_t ARow);
  // Appends the normalised range as the primary one.
  void AddRange(const TCellRange& ARange);

  [[nodiscard]] bool Contains(int32_t ACol, int32_t ARow) const noexcept;
  // The normalised primary range; the active cell alone when the list is empty.
  [[nodiscard]] TCellRange GetRange() const noexcept;
  // Raises EArgumentOutOfRange outside the list.
  [[nodiscard]] TCellRange GetRangeAt(int32_t AIndex) const;
  [[nodiscard]] std::vector<TCellRange> GetAllRanges() const;
  [[nodiscard]] int32_t RangeCount() const noexcept { return static_cast<int32_t>(FRanges.size()); }
  [[nodiscard]] bool IsSingleCell() const noexcept;
  [[nodiscard]] bool IsSingleRange() const noexcept { return FRanges.size() == 1; }
  [[nodiscard]] bool HasSelection() const noexcept { return !FRanges.empty(); }

  // Moves the active cell only; nothing is checked.
  void SetActivePosition(int32_t ACol, int32_t ARow) noexcept {
    FActiveCol = ACol;
    FActiveRow = ARow;
  }
  void SetPendingRange(const TCellRange& ARange) noexcept {
    FPendingRange = ARange;
    FHasPendingRange = true;
  }
  void ClearPendingRange() noexcept { FHasPendingRange = false; }
  [[nodiscard]] bool HasPendingRange() const noexcept { return FHasPendingRange; }
  [[nodiscard]] TCellRange GetPendingRange() const noexcept { return FPendingRange; }

  void SelectEntireRow(int32_t ARow);
  void SelectEntireColumn(int32_t ACol);
  void SelectEntireSheet();
  void ToggleEntireRow(int32_t ARow);
  void ToggleEntireColumn(int32_t ACol);
  void ExtendToEntireRows(int32_t ARow);
  void ExtendToEntireColumns(int32_t ACol);

  [[nodiscard]] static TCellRange EntireRowRange(int32_t AStartRow, int32_t AEndRow) noexcept;
  [[nodiscard]] static TCellRange EntireColumnRange(int32_t AStartCol, int32_t AEndCol) noexcept;
  [[nodiscard]] static bool IsEntireRowRange(const TCellRange& ARange) noexcept;
  [[nodiscard]] static bool IsEntireColumnRange(const TCellRange& ARange) noexcept;
  [[nodiscard]] static bool IsEntireSheetRange(const TCellRange& ARange) noexcept;
  // Cuts the range down to the used part of a sheet; the start corner stays.
  [[nodiscard]] static TCellRange ClampToUsed(const TCellRange& ARange, int32_t AUsedMaxCol,
                                              int32_t AUsedMaxRow) noexcept;
  // "A1:XFD1048576", "3:7", "C:C", or the range's A1 text.
  [[nodiscard]] static std::u16string FormatRangeA1(const TCellRange& ARange);

 private:
  // The primary index becomes that of the first range holding the active cell (0 when none does).
  void RepointPrimary() noexcept;
  // After deleting a range by a toggle: the primary index and active cell follow the list.
  void AfterToggleDelete();

  std::vector<TCellRange> FRanges;
  int32_t FActiveCol = 1;
  int32_t FActiveRow = 1;
  int32_t FPrimaryIndex = 0;
  TCellRange FPendingRange;
  bool FHasPendingRange = false;
};

}  // namespace corvanite
