#pragma once
// The arrays spilled by formulas on a sheet: one entry per anchor and an index
// from every covered cell (the anchor excepted) to its anchor. A cache of
// evaluation results that every structural edit empties.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Corvanite.Base.Object.h"
#include "Corvanite.Types.h"

namespace corvanite {

struct TSpillRange {
  int32_t AnchorCol = 0;
  int32_t AnchorRow = 0;
  int32_t EndCol = 0;
  int32_t EndRow = 0;
  std::vector<TCellValue> Values;  // row-major, anchor element first

  [[nodiscard]] static TSpillRange Create(int32_t AAnchorCol, int32_t AAnchorRow, int32_t AEndCol, int32_t AEndRow,
                                          std::vector<TCellValue> AValues);
  [[nodiscard]] TCellRange AsRange() const noexcept { return TCellRange{AnchorCol, AnchorRow, EndCol, EndRow}; }
  [[nodiscard]] bool Contains(int32_t ACol, int32_t ARow) const noexcept {
    return ACol >= AnchorCol && ACol <= EndCol && ARow >= AnchorRow && ARow <= EndRow;
  }
  [[nodiscard]] int32_t RowCount() const noexcept { return EndRow - AnchorRow + 1; }
  [[nodiscard]] int32_t ColCount() const noexcept { return EndCol - AnchorCol + 1; }
  // The element for the cell, or the empty value outside the range or the array.
  [[nodiscard]] TCellValue ValueAt(int32_t ACol, int32_t ARow) const;
  // The same without a copy; null where ValueAt gives the empty value.
  [[nodiscard]] const TCellValue* ValuePtrAt(int32_t ACol, int32_t ARow) const noexcept;
};

class TSpillMap : public TObject {
 public:
  void ClearAll() noexcept;
  void ClearAnchor(int32_t AAnchorCol, int32_t AAnchorRow);
  // Replaces the spill anchored at the cell; a 1 by 1 (or smaller) array records nothing.
  void SetSpill(int32_t AAnchorCol, int32_t AAnchorRow, int32_t ARows, int32_t ACols, std::vector<TCellValue> AValues);
  // True and the value for a covered cell; an anchor itself gives false.
  bool TryGetValue(int32_t ACol, int32_t ARow, TCellValue& AValue) const;
  // The covered cell's value without a copy, or null.
  [[nodiscard]] const TCellValue* FindValue(int32_t ACol, int32_t ARow) const noexcept;
  [[nodiscard]] bool IsSpillChild(int32_t ACol, int32_t ARow) const noexcept;
  bool FindAnchor(int32_t ACol, int32_t ARow, int32_t& AAnchorCol, int32_t& AAnchorRow) const noexcept;
  bool TryGetSpill(int32_t AAnchorCol, int32_t AAnchorRow, TSpillRange& ASpill) const;
  // The spill anchored exactly at the cell without a copy, or null.
  [[nodiscard]] const TSpillRange* FindSpill(int32_t AAnchorCol, int32_t AAnchorRow) const noexcept;
  // Appends the rows (columns) of covered cells, then of anchors; unsorted, with repeats.
  void CollectNavRowsInColumn(int32_t ACol, std::vector<int32_t>& ARows) const;
  void CollectNavColsInRow(int32_t ARow, std::vector<int32_t>& ACols) const;
  [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(FByAnchor.size()); }
  // Counts the calls that may have changed a spill.
  [[nodiscard]] uint64_t Changes() const noexcept { return FChanges; }
  // Calls AFunc(const TSpillRange&) for every spill, in no fixed order.
  template <typename F>
  void ForEachSpill(F&& AFunc) const {
    for (const auto& entry : FByAnchor) AFunc(entry.second);
  }

  void ShiftRows(int32_t AStartRow, int32_t ADelta) noexcept;
  void ShiftColumns(int32_t AStartCol, int32_t ADelta) noexcept;

 private:
  uint64_t FChanges = 0;
  std::unordered_map<uint64_t, TSpillRange> FByAnchor;
  std::unordered_map<uint64_t, uint64_t> FChildToAnchor;
};

}  // namespace corvanite
