#include "Corvanite.RangeIndex.h"

#include <algorithm>

namespace corvanite {

void TRangeRowIndex::Clear() noexcept {
  FBounds.clear();
  FLeafBase = 0;
  FNodeStart.clear();
  FEntries.clear();
}

void TRangeRowIndex::Build(std::vector<TItemRange> ARanges) {
  Clear();
  // Only rows of the sheet are ever asked for; clamping keeps EndRow + 1 in range.
  for (TItemRange& r : ARanges) {
    r.Range = r.Range.Normalize();
    r.Range.StartRow = std::max(r.Range.StartRow, 1);
    r.Range.EndRow = std::min(r.Range.EndRow, kMaxRows);
  }
  std::erase_if(ARanges, [](const TItemRange& r) { return r.Range.StartRow > r.Range.EndRow; });
  if (ARanges.empty()) return;
  // Node lists must come out in item order.
  std::stable_sort(ARanges.begin(), ARanges.end(),
                   [](const TItemRange& a, const TItemRange& b) { return a.Item < b.Item; });

  FBounds.reserve(ARanges.size() * 2);
  for (const TItemRange& r : ARanges) {
    FBounds.push_back(r.Range.StartRow);
    FBounds.push_back(r.Range.EndRow + 1);
  }
  std::sort(FBounds.begin(), FBounds.end());
  FBounds.erase(std::unique(FBounds.begin(), FBounds.end()), FBounds.end());
  const size_t leaves = FBounds.size() - 1;
  FLeafBase = 1;
  while (FLeafBase < leaves) FLeafBase <<= 1;
  const size_t nodes = FLeafBase * 2;

  // Canonical cover of leaf span [lo, hi] by tree nodes, bottom-up.
  const auto forEachNode = [this](size_t ALo, size_t AHi, auto&& AFunc) {
    size_t l = ALo + FLeafBase;
    size_t r = AHi + FLeafBase + 1;
    while (l < r) {
      if (l & 1) AFunc(l++);
      if (r & 1) AFunc(--r);
      l >>= 1;
      r >>= 1;
    }
  };
  const auto leafSpan = [this](const TCellRange& ARange, size_t& ALo, size_t& AHi) {
    ALo = static_cast<size_t>(std::lower_bound(FBounds.begin(), FBounds.end(), ARange.StartRow) - FBounds.begin());
    AHi = static_cast<size_t>(std::lower_bound(FBounds.begin(), FBounds.end(), ARange.EndRow + 1) - FBounds.begin()) - 1;
  };

  std::vector<uint32_t> counts(nodes + 1, 0);
  for (const TItemRange& r : ARanges) {
    size_t lo = 0;
    size_t hi = 0;
    leafSpan(r.Range, lo, hi);
    forEachNode(lo, hi, [&](size_t ANode) { ++counts[ANode]; });
  }
  FNodeStart.assign(nodes + 1, 0);
  for (size_t i = 0; i < nodes; ++i) FNodeStart[i + 1] = FNodeStart[i] + counts[i];
  FEntries.resize(FNodeStart[nodes]);
  std::vector<uint32_t> fill(FNodeStart.begin(), FNodeStart.end() - 1);
  for (const TItemRange& r : ARanges) {
    size_t lo = 0;
    size_t hi = 0;
    leafSpan(r.Range, lo, hi);
    forEachNode(lo, hi, [&](size_t ANode) {
      FEntries[fill[ANode]++] = TNodeEntry{r.Item, r.Range.StartCol, r.Range.EndCol};
    });
  }
}

int32_t TRangeRowIndex::LeafOf(int32_t ARow) const noexcept {
  if (FBounds.empty() || ARow < FBounds.front() || ARow >= FBounds.back()) return -1;
  return static_cast<int32_t>(std::upper_bound(FBounds.begin(), FBounds.end(), ARow) - FBounds.begin()) - 1;
}

void TRangeRowIndex::Collect(int32_t ACol, int32_t ARow, std::vector<int32_t>& AItems) const {
  AItems.clear();
  const int32_t leaf = LeafOf(ARow);
  if (leaf < 0) return;
  bool sorted = true;
  for (size_t node = static_cast<size_t>(leaf) + FLeafBase; node >= 1; node >>= 1) {
    for (uint32_t i = FNodeStart[node]; i < FNodeStart[node + 1]; ++i) {
      const TNodeEntry& e = FEntries[i];
      if (ACol < e.StartCol || ACol > e.EndCol) continue;
      if (!AItems.empty() && e.Item <= AItems.back()) sorted = false;
      AItems.push_back(e.Item);
    }
  }
  if (!sorted) {
    std::sort(AItems.begin(), AItems.end());
    AItems.erase(std::unique(AItems.begin(), AItems.end()), AItems.end());
  }
}

int32_t TRangeRowIndex::First(int32_t ACol, int32_t ARow) const noexcept {
  const int32_t leaf = LeafOf(ARow);
  if (leaf < 0) return -1;
  int32_t best = -1;
  for (size_t node = static_cast<size_t>(leaf) + FLeafBase; node >= 1; node >>= 1) {
    for (uint32_t i = FNodeStart[node]; i < FNodeStart[node + 1]; ++i) {
      const TNodeEntry& e = FEntries[i];
      if (best >= 0 && e.Item >= best) break;  // node lists are in item order
      if (ACol >= e.StartCol && ACol <= e.EndCol) {
        best = e.Item;
        break;
      }
    }
  }
  return best;
}

}  // namespace corvanite
