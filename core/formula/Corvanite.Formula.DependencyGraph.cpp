#include "Corvanite.Formula.DependencyGraph.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <unordered_set>

#include "Corvanite.Base.Text.h"

namespace corvanite {

namespace {

// Blocks of the spatial index: 64 columns by 4096 rows.
constexpr int32_t kBlockColShift = 6;
constexpr int32_t kBlockRowShift = 12;
// A rectangle over more blocks than this is tested directly on every query.
constexpr int64_t kMaxBlocksPerRect = 1024;

uint64_t BlockKey(int32_t ASheet, int32_t AColBlock, int32_t ARowBlock) noexcept {
  return (static_cast<uint64_t>(static_cast<uint32_t>(ASheet)) << 32) |
         (static_cast<uint64_t>(static_cast<uint32_t>(AColBlock)) << 16) | static_cast<uint32_t>(ARowBlock);
}

// A decimal integer of the whole text, or AFallback.
int32_t ReadInt(std::u16string_view AText, int32_t AFallback) {
  if (AText.empty() || AText.size() > 11) return AFallback;
  char buffer[12];
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] > 127) return AFallback;
    buffer[i] = static_cast<char>(AText[i]);
  }
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(buffer, buffer + AText.size(), value);
  return ec == std::errc() && end == buffer + AText.size() ? value : AFallback;
}

}  // namespace

size_t TFormulaDependencyGraph::TRectHash::operator()(const TDepRect& R) const noexcept {
  uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(R.Sheet)) * 0x9E3779B97F4A7C15ull;
  h ^= (static_cast<uint64_t>(static_cast<uint32_t>(R.StartCol)) << 21 | static_cast<uint32_t>(R.StartRow)) +
       0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  h ^= (static_cast<uint64_t>(static_cast<uint32_t>(R.EndCol)) << 21 | static_cast<uint32_t>(R.EndRow)) +
       0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return static_cast<size_t>(h);
}

void TFormulaDependencyGraph::Clear() {
  FFormulas.clear();
  FSlots.clear();
  FFreeSlots.clear();
  FRects.clear();
  FRectIndex.clear();
  FCellRects.clear();
  FBuckets.clear();
  FLargeRects.clear();
}

std::u16string TFormulaDependencyGraph::CellKey(int32_t ASheetIndex, int32_t ACol, int32_t ARow) {
  std::u16string key = IntToText(ASheetIndex);
  key += u'!';
  key += IntToText(ACol);
  key += u',';
  key += IntToText(ARow);
  return key;
}

bool TFormulaDependencyGraph::ParseKey(std::u16string_view AKey, int32_t& ASheetIndex, int32_t& ACol,
                                       int32_t& ARow) {
  const size_t bang = AKey.find(u'!');
  if (bang == std::u16string_view::npos) return false;
  const size_t comma = AKey.find(u',');
  if (comma == std::u16string_view::npos || comma < bang) return false;
  ASheetIndex = ReadInt(AKey.substr(0, bang), -1);
  ACol = ReadInt(AKey.substr(bang + 1, comma - bang - 1), 0);
  ARow = ReadInt(AKey.substr(comma + 1), 0);
  return ASheetIndex >= 0 && ACol >= 1 && ARow >= 1;
}

uint32_t TFormulaDependencyGraph::InternRect(const TDepRect& ARect) {
  const uint32_t next = static_cast<uint32_t>(FRects.size());
  // Single cells, the common case, are found by their id alone.
  if (ARect.IsCell()) {
    const auto [it, inserted] = FCellRects.try_emplace(MakeCellId(ARect.Sheet, ARect.StartCol, ARect.StartRow), next);
    if (inserted) FRects.push_back(TRectEntry{ARect, {}, 0});
    return it->second;
  }
  const auto [it, inserted] = FRectIndex.try_emplace(ARect, next);
  if (inserted) {
    FRects.push_back(TRectEntry{ARect, {}, 0});
    IndexRect(it->second);
  }
  return it->second;
}

void TFormulaDependencyGraph::IndexRect(uint32_t AEntry) {
  const TDepRect& r = FRects[AEntry].Rect;
  const int32_t c1 = std::max(r.StartCol, 1) >> kBlockColShift;
  const int32_t c2 = std::max(r.EndCol, 1) >> kBlockColShift;
  const int32_t r1 = std::max(r.StartRow, 1) >> kBlockRowShift;
  const int32_t r2 = std::max(r.EndRow, 1) >> kBlockRowShift;
  if (static_cast<int64_t>(c2 - c1 + 1) * (r2 - r1 + 1) > kMaxBlocksPerRect) {
    FLargeRects.push_back(AEntry);
    return;
  }
  for (int32_t cb = c1; cb <= c2; ++cb)
    for (int32_t rb = r1; rb <= r2; ++rb) FBuckets[BlockKey(r.Sheet, cb, rb)].push_back(AEntry);
}

bool TFormulaDependencyGraph::ReaderIsLive(const TReader& AReader) const {
  return FSlots[AReader.Slot].Seq == AReader.Seq;
}

void TFormulaDependencyGraph::CompactReaders(TRectEntry& AEntry) {
  std::erase_if(AEntry.Readers, [this](const TReader& R) { return !ReaderIsLive(R); });
}

void TFormulaDependencyGraph::ClearCell(TCellId ACell) {
  const auto it = FFormulas.find(ACell);
  if (it == FFormulas.end()) return;
  const uint32_t slot = it->second;
  FFormulas.erase(it);
  const std::vector<uint32_t> rects = std::move(FSlots[slot].Rects);
  FSlots[slot] = TFormulaEntry{};
  FFreeSlots.push_back(slot);
  for (uint32_t id : rects) {
    TRectEntry& entry = FRects[id];
    --entry.Live;
    // Stale readers are dropped once they outnumber the live ones.
    if (entry.Readers.size() > 2 * static_cast<size_t>(entry.Live) + 8) CompactReaders(entry);
  }
}

void TFormulaDependencyGraph::SetDependencies(TCellId ACell, const std::vector<TDepRect>& ADeps) {
  ClearCell(ACell);
  uint32_t slot = 0;
  if (!FFreeSlots.empty()) {
    slot = FFreeSlots.back();
    FFreeSlots.pop_back();
  } else {
    slot = static_cast<uint32_t>(FSlots.size());
    FSlots.emplace_back();
  }
  TFormulaEntry& formula = FSlots[slot];
  formula.Seq = FNextSeq++;
  formula.Cell = ACell;
  formula.Rects.reserve(ADeps.size());
  for (const TDepRect& rect : ADeps) {
    const uint32_t id = InternRect(rect);
    if (std::find(formula.Rects.begin(), formula.Rects.end(), id) != formula.Rects.end()) continue;
    formula.Rects.push_back(id);
    TRectEntry& entry = FRects[id];
    entry.Readers.push_back(TReader{formula.Seq, slot});
    ++entry.Live;
  }
  FFormulas[ACell] = slot;
}

std::vector<TDepRect> TFormulaDependencyGraph::GetPrecedents(TCellId ACell) const {
  std::vector<TDepRect> out;
  const auto it = FFormulas.find(ACell);
  if (it == FFormulas.end()) return out;
  const TFormulaEntry& formula = FSlots[it->second];
  out.reserve(formula.Rects.size());
  for (uint32_t id : formula.Rects) out.push_back(FRects[id].Rect);
  return out;
}

void TFormulaDependencyGraph::AppendReaders(const TRectEntry& AEntry, std::vector<TReader>& AOut) const {
  if (AEntry.Live == 0) return;
  for (const TReader& reader : AEntry.Readers)
    if (ReaderIsLive(reader)) AOut.push_back(reader);
}

// The runs (each in sequence order, starting at the given positions) merged
// into one sequence order.
void TFormulaDependencyGraph::MergeRuns(std::vector<TReader>& AReaders, const std::vector<size_t>& ARuns) {
  const auto bySeq = [](const TReader& A, const TReader& B) { return A.Seq < B.Seq; };
  for (size_t i = 1; i < ARuns.size(); ++i)
    std::inplace_merge(AReaders.begin(), AReaders.begin() + static_cast<std::ptrdiff_t>(ARuns[i]),
                       i + 1 < ARuns.size() ? AReaders.begin() + static_cast<std::ptrdiff_t>(ARuns[i + 1])
                                            : AReaders.end(),
                       bySeq);
}

void TFormulaDependencyGraph::RectsContaining(TCellId ACell, std::vector<uint32_t>& AOut) const {
  const int32_t sheet = CellIdSheet(ACell);
  const int32_t col = CellIdCol(ACell);
  const int32_t row = CellIdRow(ACell);
  if (const auto it = FCellRects.find(ACell); it != FCellRects.end()) AOut.push_back(it->second);
  if (!FBuckets.empty()) {
    const auto it = FBuckets.find(BlockKey(sheet, col >> kBlockColShift, row >> kBlockRowShift));
    if (it != FBuckets.end())
      for (uint32_t id : it->second)
        if (FRects[id].Rect.Contains(sheet, col, row)) AOut.push_back(id);
  }
  for (uint32_t id : FLargeRects)
    if (FRects[id].Rect.Contains(sheet, col, row)) AOut.push_back(id);
}

void TFormulaDependencyGraph::GetDependents(TCellId ACell, TCellIdList& AList) const {
  std::vector<uint32_t> rects;
  RectsContaining(ACell, rects);
  std::vector<TReader> readers;
  std::vector<size_t> runs;  // where each rectangle's readers begin
  for (uint32_t id : rects) {
    runs.push_back(readers.size());
    AppendReaders(FRects[id], readers);
  }
  // Each rectangle's readers are in sequence order already; several are
  // merged by it, and a formula reading the cell through several counts once.
  MergeRuns(readers, runs);
  readers.erase(std::unique(readers.begin(), readers.end(),
                            [](const TReader& A, const TReader& B) { return A.Seq == B.Seq; }),
                readers.end());
  AList.reserve(AList.size() + readers.size());
  for (const TReader& reader : readers) AList.push_back(FSlots[reader.Slot].Cell);
}

void TFormulaDependencyGraph::CollectTransitiveDependents(TCellId AStart, TCellIdList& AOut) const {
  std::unordered_set<TCellId> visited{AStart};
  std::deque<TCellId> queue{AStart};
  TCellIdList dependents;
  while (!queue.empty()) {
    const TCellId key = queue.front();
    queue.pop_front();
    dependents.clear();
    GetDependents(key, dependents);
    for (TCellId d : dependents)
      if (visited.insert(d).second) {
        AOut.push_back(d);
        queue.push_back(d);
      }
  }
}

// Kahn's algorithm with the rectangles as intermediate nodes: a rectangle is
// done when every key of the set inside it has been taken, and a formula is
// ready when all its rectangles holding keys of the set are done. That is
// when its last precedent in the set is taken, as with one edge per cell;
// the formulas one key makes ready enter the queue in registration order,
// as that key's dependent list has them. Work grows with the rectangles and
// their readers, not with the cells of each rectangle times its readers.
TCellIdList TFormulaDependencyGraph::Kahn(const TCellIdList& AKeys,
                                          const std::unordered_map<TCellId, uint32_t>& APosition,
                                          TCellIdList* ACyclic) const {
  const size_t n = AKeys.size();
  std::vector<uint32_t> keyRectStart(n + 1, 0);
  std::vector<uint32_t> keyRects;
  std::vector<uint32_t> pending(FRects.size(), 0);  // keys of the set inside each rectangle, not taken yet
  if (!FFormulas.empty())
    for (size_t i = 0; i < n; ++i) {
      keyRectStart[i] = static_cast<uint32_t>(keyRects.size());
      RectsContaining(AKeys[i], keyRects);
      for (size_t j = keyRectStart[i]; j < keyRects.size(); ++j) ++pending[keyRects[j]];
    }
  else
    std::fill(keyRectStart.begin(), keyRectStart.end(), 0);
  keyRectStart[n] = static_cast<uint32_t>(keyRects.size());
  std::vector<uint32_t> inDegree(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const auto f = FFormulas.find(AKeys[i]);
    if (f == FFormulas.end()) continue;
    for (uint32_t r : FSlots[f->second].Rects)
      if (pending[r] > 0) ++inDegree[i];
  }
  std::vector<uint32_t> queue;
  queue.reserve(n);
  for (size_t i = 0; i < n; ++i)
    if (inDegree[i] == 0) queue.push_back(static_cast<uint32_t>(i));
  std::vector<std::pair<uint64_t, uint32_t>> ready;  // sequence, position
  for (size_t head = 0; head < queue.size(); ++head) {
    const uint32_t k = queue[head];
    ready.clear();
    for (uint32_t j = keyRectStart[k]; j < keyRectStart[k + 1]; ++j) {
      const uint32_t r = keyRects[j];
      if (--pending[r] != 0) continue;
      for (const TReader& reader : FRects[r].Readers) {
        if (!ReaderIsLive(reader)) continue;
        const auto it = APosition.find(FSlots[reader.Slot].Cell);
        if (it != APosition.end() && --inDegree[it->second] == 0) ready.emplace_back(reader.Seq, it->second);
      }
    }
    if (ready.size() > 1) std::sort(ready.begin(), ready.end());
    for (const auto& entry : ready) queue.push_back(entry.second);
  }
  TCellIdList result;
  result.reserve(queue.size());
  for (uint32_t k : queue) result.push_back(AKeys[k]);
  if (ACyclic != nullptr) {
    ACyclic->clear();
    if (result.size() < n) {
      std::vector<bool> ordered(n, false);
      for (uint32_t k : queue) ordered[k] = true;
      for (size_t i = 0; i < n; ++i)
        if (!ordered[i]) ACyclic->push_back(AKeys[i]);
    }
  }
  return result;
}

TCellIdList TFormulaDependencyGraph::TopologicalOrder(const TCellIdList& ADirty, TCellIdList* ACyclic) const {
  std::unordered_map<TCellId, uint32_t> position;
  position.reserve(ADirty.size());
  for (size_t i = 0; i < ADirty.size(); ++i) position.emplace(ADirty[i], static_cast<uint32_t>(i));
  return Kahn(ADirty, position, ACyclic);
}

void TFormulaDependencyGraph::AddWithDependents(TCellId ACell, TDirtySet& ASet) const {
  if (!ASet.FIndex.try_emplace(ACell, static_cast<uint32_t>(ASet.FKeys.size())).second) return;
  ASet.FKeys.push_back(ACell);
  if (ASet.FExpanded.size() < FRects.size()) ASet.FExpanded.resize(FRects.size(), false);
  // The keys not walked yet are the queue. A rectangle walked once has all
  // its readers in the set, so later keys inside it skip it: what they add
  // and its order are unchanged.
  std::vector<uint32_t> rects;
  std::vector<TReader> readers;
  std::vector<size_t> runs;
  while (ASet.FWalked < ASet.FKeys.size()) {
    const TCellId key = ASet.FKeys[ASet.FWalked++];
    rects.clear();
    RectsContaining(key, rects);
    readers.clear();
    runs.clear();
    for (uint32_t id : rects) {
      if (ASet.FExpanded[id]) continue;
      ASet.FExpanded[id] = true;
      runs.push_back(readers.size());
      AppendReaders(FRects[id], readers);
    }
    MergeRuns(readers, runs);
    for (const TReader& reader : readers) {
      const TCellId d = FSlots[reader.Slot].Cell;
      if (ASet.FIndex.try_emplace(d, static_cast<uint32_t>(ASet.FKeys.size())).second) ASet.FKeys.push_back(d);
    }
  }
}

TCellIdList TFormulaDependencyGraph::OrderDirtySet(const TDirtySet& ASet, TCellIdList* ACyclic) const {
  return Kahn(ASet.FKeys, ASet.FIndex, ACyclic);
}

}  // namespace corvanite
