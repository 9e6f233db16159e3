#include "Corvanite.RowIntervalIndex.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace corvanite {

void TRowIntervalIndex::Clear() noexcept {
  FInOrder = TLevel{};
  FInOrderBuilt = 0;
  FTail.clear();
  FLevels.clear();
  FSize = 0;
}

void TRowIntervalIndex::TLevel::Build() {
  Leaves = 1;
  while (Leaves * kRun < Items.size()) Leaves <<= 1;
  MaxEnd.assign(2 * Leaves, INT32_MIN);
  Extend(0);
}

void TRowIntervalIndex::TLevel::Extend(size_t AFrom) {
  if (Items.size() > Leaves * kRun) {
    Build();
    return;
  }
  if (AFrom >= Items.size()) return;
  size_t low = Leaves + AFrom / kRun;
  size_t high = Leaves + (Items.size() - 1) / kRun;
  for (size_t node = low; node <= high; ++node) {
    const size_t first = (node - Leaves) * kRun;
    const size_t end = std::min(first + kRun, Items.size());
    int32_t most = INT32_MIN;
    for (size_t i = first; i < end; ++i) most = std::max(most, Items[i].End);
    MaxEnd[node] = most;
  }
  for (low >>= 1, high >>= 1; low >= 1; low >>= 1, high >>= 1)
    for (size_t node = low; node <= high; ++node) MaxEnd[node] = std::max(MaxEnd[2 * node], MaxEnd[2 * node + 1]);
}

void TRowIntervalIndex::TLevel::Collect(int32_t ARow, std::vector<uint32_t>& AOut) const {
  if (Items.empty()) return;
  // Only the items starting at or before the row can hold it.
  const size_t limit = static_cast<size_t>(
      std::upper_bound(Items.begin(), Items.end(), ARow, [](int32_t ARow2, const TInterval& A) { return ARow2 < A.Start; }) -
      Items.begin());
  if (limit == 0) return;
  // Depth first over the nodes whose runs begin before the limit and whose
  // largest end reaches the row, the runs' items read in the order the walk
  // meets them.
  size_t stack[64];
  size_t depth = 0;
  stack[depth++] = 1;
  while (depth > 0) {
    const size_t node = stack[--depth];
    if (MaxEnd[node] < ARow) continue;
    if (node >= Leaves) {
      const size_t first = (node - Leaves) * kRun;
      const size_t end = std::min(first + kRun, limit);
      for (size_t i = first; i < end; ++i)
        if (Items[i].End >= ARow) AOut.push_back(Items[i].Id);
      continue;
    }
    // The first run under the right child.
    size_t first = 2 * node + 1;
    while (first < Leaves) first *= 2;
    if ((first - Leaves) * kRun < limit) stack[depth++] = 2 * node + 1;
    stack[depth++] = 2 * node;
  }
}

void TRowIntervalIndex::Insert(int32_t AStart, int32_t AEnd, uint32_t AId) {
  ++FSize;
  if (FInOrder.Items.empty() || AStart >= FInOrder.Items.back().Start) {
    FInOrder.Items.push_back(TInterval{AStart, AEnd, AId});
    return;
  }
  FTail.push_back(TInterval{AStart, AEnd, AId});
  if (FTail.size() < kTail) return;
  const auto byStart = [](const TInterval& A, const TInterval& B) { return A.Start < B.Start; };
  TLargeVector<TInterval> carry(FTail.begin(), FTail.end());
  FTail.clear();
  std::sort(carry.begin(), carry.end(), byStart);
  for (size_t level = 0;; ++level) {
    if (level == FLevels.size()) FLevels.emplace_back();
    TLevel& at = FLevels[level];
    if (at.Items.empty()) {
      at.Items = std::move(carry);
      at.Build();
      return;
    }
    TLargeVector<TInterval> merged;
    merged.reserve(at.Items.size() + carry.size());
    std::merge(at.Items.begin(), at.Items.end(), carry.begin(), carry.end(), std::back_inserter(merged), byStart);
    carry = std::move(merged);
    at.Items.clear();
    at.MaxEnd.clear();
    at.Leaves = 0;
  }
}

void TRowIntervalIndex::Collect(int32_t ARow, std::vector<uint32_t>& AOut) const {
  for (const TInterval& interval : FTail)
    if (interval.Start <= ARow && interval.End >= ARow) AOut.push_back(interval.Id);
  if (FInOrderBuilt < FInOrder.Items.size()) {
    FInOrder.Extend(FInOrderBuilt);
    FInOrderBuilt = FInOrder.Items.size();
  }
  FInOrder.Collect(ARow, AOut);
  for (const TLevel& level : FLevels) level.Collect(ARow, AOut);
}

size_t TRowIntervalIndex::MemoryBytes() const noexcept {
  const auto levelBytes = [](const TLevel& ALevel) {
    return ALevel.Items.capacity() * sizeof(TInterval) + ALevel.MaxEnd.capacity() * sizeof(int32_t);
  };
  size_t bytes = FTail.capacity() * sizeof(TInterval) + FLevels.capacity() * sizeof(TLevel) + levelBytes(FInOrder);
  for (const TLevel& level : FLevels) bytes += levelBytes(level);
  return bytes;
}

}  // namespace corvanite
