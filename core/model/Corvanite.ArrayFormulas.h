#pragma once
// The array formulas of a sheet that own a fixed range (the legacy kind,
// entered over a whole selection): the formula stands in the range's
// top-left cell, its result fills exactly the range (a smaller result is
// padded with #N/A, a larger one cut) and never spills. The other cells of
// the range are part of the formula and cannot be written on their own.

#include <cstdint>
#include <map>
#include <vector>

#include "Corvanite.Base.Object.h"
#include "Corvanite.Structure.h"
#include "Corvanite.Types.h"

namespace corvanite {

class TArrayFormulaList : public TObject {
 public:
  // Adds the range (normalised, clamped to the sheet); ranges it overlaps are
  // dropped first.
  void Add(const TCellRange& ARange);
  // Drops the array formula anchored at the cell; false when there is none.
  bool Remove(int32_t AAnchorCol, int32_t AAnchorRow);
  void Clear() noexcept { FByAnchor.clear(); }
  [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(FByAnchor.size()); }
  [[nodiscard]] bool Empty() const noexcept { return FByAnchor.empty(); }

  // The range of the array formula anchored at the cell, or null.
  [[nodiscard]] const TCellRange* FindByAnchor(int32_t ACol, int32_t ARow) const noexcept;
  // The range holding the cell (anchor included), or null.
  [[nodiscard]] const TCellRange* FindContaining(int32_t ACol, int32_t ARow) const noexcept;
  // Whether the cell is in a range without being its anchor.
  [[nodiscard]] bool IsPart(int32_t ACol, int32_t ARow) const noexcept;
  // Every range, row-major by anchor.
  [[nodiscard]] std::vector<TCellRange> Items() const;

  // Ranges follow inserted and deleted rows or columns (growing or shrinking
  // when the change falls inside them); one whose anchor is deleted goes.
  void Shift(TShiftAxis AAxis, int32_t AStart, int32_t ADelta);
  void Move(TShiftAxis AAxis, int32_t AStart, int32_t ACount, int32_t AFinalStart);

 private:
  static uint64_t KeyOf(int32_t ACol, int32_t ARow) noexcept {
    return (static_cast<uint64_t>(static_cast<uint32_t>(ARow)) << 32) | static_cast<uint32_t>(ACol);
  }
  std::map<uint64_t, TCellRange> FByAnchor;
};

}  // namespace corvanite
