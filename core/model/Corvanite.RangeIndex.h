#pragma once
// Which items of a list have a rectangle holding a given cell, in list order:
// a segment tree over the distinct row boundaries of the rectangles, each
// rectangle kept at O(log n) nodes with its column span. Lists whose items
// carry cell ranges (conditional formats, validations) build one lazily and
// answer per-cell questions without walking every item.

#include <cstdint>
#include <vector>

#include "Corvanite.Types.h"

namespace corvanite {

class TRangeRowIndex {
 public:
  struct TItemRange {
    int32_t Item = 0;
    TCellRange Range;  // normalised by Build
  };

  void Clear() noexcept;
  // Replaces the contents; items may appear several times (one per range).
  void Build(std::vector<TItemRange> ARanges);
  [[nodiscard]] bool Empty() const noexcept { return FBounds.empty(); }

  // Appends the items with a range holding the cell, ascending and without
  // repeats, to AItems (which is cleared first).
  void Collect(int32_t ACol, int32_t ARow, std::vector<int32_t>& AItems) const;
  // The smallest such item, or -1.
  [[nodiscard]] int32_t First(int32_t ACol, int32_t ARow) const noexcept;
  [[nodiscard]] bool Any(int32_t ACol, int32_t ARow) const noexcept { return First(ACol, ARow) >= 0; }

 private:
  struct TNodeEntry {
    int32_t Item;
    int32_t StartCol;
    int32_t EndCol;
  };
  // The leaf whose row segment holds the row, or -1.
  [[nodiscard]] int32_t LeafOf(int32_t ARow) const noexcept;

  std::vector<int32_t> FBounds;       // sorted segment starts; the last is one past the end
  size_t FLeafBase = 0;               // node number of leaf 0
  std::vector<uint32_t> FNodeStart;   // CSR offsets into FEntries, one more than nodes
  std::vector<TNodeEntry> FEntries;   // per node in item order
};

}  // namespace corvanite
