#pragma once
// A sheet's merged ranges: a plain list in insertion order; lookups take the
// first match, through a range index built on the first lookup after a change.

#include <cstdint>
#include <vector>

#include "Corvanite.Base.Object.h"
#include "Corvanite.RangeIndex.h"
#include "Corvanite.Types.h"

namespace corvanite {

struct TMergedRange {
  int32_t StartCol = 0;
  int32_t StartRow = 0;
  int32_t EndCol = 0;
  int32_t EndRow = 0;

  // Normalised: start not after end on either axis.
  [[nodiscard]] static TMergedRange Create(int32_t AStartCol, int32_t AStartRow, int32_t AEndCol,
                                           int32_t AEndRow) noexcept;
  [[nodiscard]] TCellRange AsRange() const noexcept { return TCellRange{StartCol, StartRow, EndCol, EndRow}; }
  [[nodiscard]] bool Contains(int32_t ACol, int32_t ARow) const noexcept {
    return ACol >= StartCol && ACol <= EndCol && ARow >= StartRow && ARow <= EndRow;
  }
  [[nodiscard]] TCellAddress Anchor() const noexcept { return TCellAddress{StartCol, StartRow}; }

  friend bool operator==(const TMergedRange&, const TMergedRange&) = default;
};

class TMergedCellList : public TObject {
 public:
  [[nodiscard]] const std::vector<TMergedRange>& Items() const noexcept { return FItems; }

  void Clear() noexcept {
    FItems.clear();
    FIndexValid = false;
  }
  void Add(const TMergedRange& AMerge) {
    FItems.push_back(AMerge);
    FIndexValid = false;
  }
  // Out-of-range indexes are ignored.
  void RemoveAt(int32_t AIndex);
  [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
  // The merge at the index; an empty range outside the list.
  [[nodiscard]] TMergedRange GetItem(int32_t AIndex) const noexcept;

  [[nodiscard]] int32_t FindContaining(int32_t ACol, int32_t ARow) const noexcept;
  // False and the cell itself when no merge contains the cell.
  bool FindAnchor(int32_t ACol, int32_t ARow, int32_t& AAnchorCol, int32_t& AAnchorRow) const noexcept;
  [[nodiscard]] bool IsMergeAnchor(int32_t ACol, int32_t ARow) const noexcept;
  [[nodiscard]] bool IsInsideMerge(int32_t ACol, int32_t ARow) const noexcept {
    return FindContaining(ACol, ARow) >= 0;
  }
  // The smallest range holding ARange and every merge it touches.
  [[nodiscard]] TCellRange ExpandRange(const TCellRange& ARange) const noexcept;

  // A merge is cut at the sheet's edge, and dropped when nothing (or a
  // single cell) is left of it.
  void ShiftRows(int32_t AStartRow, int32_t ADelta);
  void ShiftColumns(int32_t AStartCol, int32_t ADelta);
  void MoveRows(int32_t AStartRow, int32_t ACount, int32_t AFinalStart);
  void MoveColumns(int32_t AStartCol, int32_t ACount, int32_t AFinalStart);

 private:
  void Shift(int AAxis, int32_t AStart, int32_t ADelta);
  void Move(int AAxis, int32_t AStart, int32_t ACount, int32_t AFinalStart);

  // The first item holding the cell, or -1.
  [[nodiscard]] int32_t FirstContaining(int32_t ACol, int32_t ARow) const noexcept;

  std::vector<TMergedRange> FItems;
  mutable TRangeRowIndex FIndex;
  mutable bool FIndexValid = false;
};

}  // namespace corvanite
