#pragma once
// Row intervals, each with an id, answering which of them hold a given row.
// Intervals are only ever added (or all dropped). They are kept in levels
// of doubling sizes, each sorted by start with a tree of the largest end
// over it, plus a short unsorted tail: an insertion costs amortised
// O(log^2 n), a query O((k + 1) log^2 n) for k intervals found, so
// intervals that nest or overlap heavily (running totals A$1:A{r}) cost
// what they find rather than what they hold. Intervals that come in order
// of their starts (a column read down, running ranges) extend one more
// sorted level in place, its tree brought up to date by the next query
// (so a query may write the index: not for concurrent use).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Corvanite.Base.LargeTable.h"

namespace corvanite {

class TRowIntervalIndex {
 public:
  void Clear() noexcept;
  void Insert(int32_t AStart, int32_t AEnd, uint32_t AId);
  [[nodiscard]] size_t Size() const noexcept { return FSize; }

  // Bytes held.
  [[nodiscard]] size_t MemoryBytes() const noexcept;

  // Appends the ids of the intervals with Start <= ARow <= End, in no
  // particular order, each once.
  void Collect(int32_t ARow, std::vector<uint32_t>& AOut) const;

 private:
  struct TInterval {
    int32_t Start;
    int32_t End;
    uint32_t Id;
  };
  // Sorted by Start; MaxEnd is a complete binary tree (root 1) over runs
  // of kRun items (their count padded to a power of two, Leaves), each node
  // the largest End below it. A query reads a run's items in a row.
  struct TLevel {
    static constexpr size_t kRun = 8;
    TLargeVector<TInterval> Items;
    TLargeVector<int32_t> MaxEnd;
    size_t Leaves = 0;
    void Build();
    // Brings the tree up to date with the items from AFrom on, which were
    // appended in order of their starts.
    void Extend(size_t AFrom);
    void Collect(int32_t ARow, std::vector<uint32_t>& AOut) const;
  };
  static constexpr size_t kTail = 32;

  // The intervals that came in order of their starts; its tree holds the
  // first FInOrderBuilt of them.
  mutable TLevel FInOrder;
  mutable size_t FInOrderBuilt = 0;
  std::vector<TInterval> FTail;
  std::vector<TLevel> FLevels;  // level i holds nothing or kTail << i items
  size_t FSize = 0;
};

}  // namespace corvanite
