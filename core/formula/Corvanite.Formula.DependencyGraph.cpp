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
  const auto [it, inserted] = FRectIndex.try_emplace(ARect, static_cast<uint32_t>(FRects.size()));
  if (inserted) {
    FRects.push_back(TRectEntry{ARect, {}, 0});
    IndexRect(it->second);
  }
  return it->second;
}

void TFormulaDependencyGraph::IndexRect(uint32_t AEntry) {
  const TDepRect& r = FRects[AEntry].Rect;
  if (r.IsCell()) {
    FCellRects.emplace(MakeCellId(r.Sheet, r.StartCol, r.StartRow), AEntry);
    return;
  }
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

void TFormulaDependencyGraph::GetDependents(TCellId ACell, TCellIdList& AList) const {
  const int32_t sheet = CellIdSheet(ACell);
  const int32_t col = CellIdCol(ACell);
  const int32_t row = CellIdRow(ACell);
  thread_local std::vector<TReader> readers;
  readers.clear();
  std::vector<size_t> runs;  // where each source's readers begin
  const auto take = [&](uint32_t AEntry) {
    runs.push_back(readers.size());
    AppendReaders(FRects[AEntry], readers);
  };
  if (const auto it = FCellRects.find(ACell); it != FCellRects.end()) take(it->second);
  if (!FBuckets.empty()) {
    const auto it = FBuckets.find(BlockKey(sheet, col >> kBlockColShift, row >> kBlockRowShift));
    if (it != FBuckets.end())
      for (uint32_t id : it->second)
        if (FRects[id].Rect.Contains(sheet, col, row)) take(id);
  }
  for (uint32_t id : FLargeRects)
    if (FRects[id].Rect.Contains(sheet, col, row)) take(id);
  // Each source is in sequence order already; several are merged by it, and
  // a formula reading the cell through several rectangles counts once.
  if (runs.size() > 1) {
    const auto bySeq = [](const TReader& A, const TReader& B) { return A.Seq < B.Seq; };
    for (size_t i = 1; i < runs.size(); ++i)
      std::inplace_merge(readers.begin(), readers.begin() + static_cast<std::ptrdiff_t>(runs[i]),
                         i + 1 < runs.size() ? readers.begin() + static_cast<std::ptrdiff_t>(runs[i + 1])
                                             : readers.end(),
                         bySeq);
    readers.erase(std::unique(readers.begin(), readers.end(),
                              [](const TReader& A, const TReader& B) { return A.Seq == B.Seq; }),
                  readers.end());
  }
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

TCellIdList TFormulaDependencyGraph::Kahn(const TCellIdList& AKeys, const std::vector<uint32_t>& AEdgeStart,
                                          const std::vector<uint32_t>& AEdges, TCellIdList* ACyclic) {
  // A precedent inside the set is a key that lists the cell as a dependent.
  std::vector<uint32_t> inDegree(AKeys.size(), 0);
  for (uint32_t e : AEdges) ++inDegree[e];
  std::vector<uint32_t> queue;
  queue.reserve(AKeys.size());
  for (size_t i = 0; i < AKeys.size(); ++i)
    if (inDegree[i] == 0) queue.push_back(static_cast<uint32_t>(i));
  for (size_t head = 0; head < queue.size(); ++head) {
    const uint32_t k = queue[head];
    for (uint32_t e = AEdgeStart[k]; e < AEdgeStart[k + 1]; ++e)
      if (--inDegree[AEdges[e]] == 0) queue.push_back(AEdges[e]);
  }
  TCellIdList result;
  result.reserve(queue.size());
  for (uint32_t k : queue) result.push_back(AKeys[k]);
  if (ACyclic != nullptr) {
    ACyclic->clear();
    if (result.size() < AKeys.size()) {
      std::vector<bool> ordered(AKeys.size(), false);
      for (uint32_t k : queue) ordered[k] = true;
      for (size_t i = 0; i < AKeys.size(); ++i)
        if (!ordered[i]) ACyclic->push_back(AKeys[i]);
    }
  }
  return result;
}

TCellIdList TFormulaDependencyGraph::TopologicalOrder(const TCellIdList& ADirty, TCellIdList* ACyclic) const {
  std::unordered_map<TCellId, uint32_t> position;
  position.reserve(ADirty.size());
  for (size_t i = 0; i < ADirty.size(); ++i) position.emplace(ADirty[i], static_cast<uint32_t>(i));
  std::vector<uint32_t> edgeStart(ADirty.size() + 1, 0);
  std::vector<uint32_t> edges;
  TCellIdList dependents;
  for (size_t i = 0; i < ADirty.size(); ++i) {
    edgeStart[i] = static_cast<uint32_t>(edges.size());
    if (FFormulas.empty()) continue;
    dependents.clear();
    GetDependents(ADirty[i], dependents);
    for (TCellId d : dependents)
      if (const auto it = position.find(d); it != position.end()) edges.push_back(it->second);
  }
  edgeStart[ADirty.size()] = static_cast<uint32_t>(edges.size());
  return Kahn(ADirty, edgeStart, edges, ACyclic);
}

void TFormulaDependencyGraph::AddWithDependents(TCellId ACell, TDirtySet& ASet) const {
  if (!ASet.FIndex.try_emplace(ACell, static_cast<uint32_t>(ASet.FKeys.size())).second) return;
  ASet.FKeys.push_back(ACell);
  // The keys not walked yet are the queue; walking one records its dependents.
  TCellIdList dependents;
  while (ASet.FWalked < ASet.FKeys.size()) {
    const TCellId key = ASet.FKeys[ASet.FWalked++];
    ASet.FEdgeStart.push_back(static_cast<uint32_t>(ASet.FEdges.size()));
    if (FFormulas.empty()) continue;
    dependents.clear();
    GetDependents(key, dependents);
    for (TCellId d : dependents) {
      const auto [it, added] = ASet.FIndex.try_emplace(d, static_cast<uint32_t>(ASet.FKeys.size()));
      if (added) ASet.FKeys.push_back(d);
      ASet.FEdges.push_back(it->second);
    }
  }
}

TCellIdList TFormulaDependencyGraph::OrderDirtySet(const TDirtySet& ASet, TCellIdList* ACyclic) const {
  std::vector<uint32_t> edgeStart = ASet.FEdgeStart;
  edgeStart.push_back(static_cast<uint32_t>(ASet.FEdges.size()));
  return Kahn(ASet.FKeys, edgeStart, ASet.FEdges, ACyclic);
}

}  // namespace corvanite
