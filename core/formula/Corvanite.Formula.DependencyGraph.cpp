#include "Corvanite.Formula.DependencyGraph.h"

#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>
#include <new>
#include <tuple>

#include "Corvanite.Base.Text.h"

namespace corvanite {

namespace {

// Blocks of the spatial index: 64 columns by 4096 rows.
constexpr int32_t kBlockColShift = 6;
constexpr int32_t kBlockRowShift = 12;
// A rectangle over more blocks than this is tested directly on every query.
constexpr int64_t kMaxBlocksPerRect = 1024;
// Rectangles at most this wide are kept by column, as row intervals of each.
constexpr int32_t kMaxColumnIndexedWidth = 4;

uint64_t GraphColumnKey(int32_t ASheet, int32_t ACol) noexcept {
  return (static_cast<uint64_t>(static_cast<uint32_t>(ASheet)) << 32) | static_cast<uint32_t>(ACol);
}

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

// A rectangle's key: a hash of its corners.
uint32_t RectKey(const TDepRect& R) noexcept {
  uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(R.Sheet)) * 0x9E3779B97F4A7C15ull;
  h ^= (static_cast<uint64_t>(static_cast<uint32_t>(R.StartCol)) << 21 | static_cast<uint32_t>(R.StartRow)) +
       0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  h ^= (static_cast<uint64_t>(static_cast<uint32_t>(R.EndCol)) << 21 | static_cast<uint32_t>(R.EndRow)) +
       0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// A full-period sequence of 32-bit keys.
uint32_t NextRectKey(uint32_t AKey) noexcept { return AKey * 0x4C957F2Du + 0xF767814Fu; }

// Values by a dense id (a rectangle, a slot) for one call: an array over all
// ids unless the call touches far fewer of them, then a flat map.
class TIdTable {
 public:
  // AStorage holds the array (its capacity kept by the caller between calls).
  TIdTable(size_t AIds, size_t AExpected, uint32_t ADefault, TLargeVector<uint32_t>& AStorage)
      : FDense(AIds <= 8 * AExpected + 4096), FDefault(ADefault), FArray(AStorage) {
    if (FDense)
      FArray.assign(AIds, ADefault);
    else
      FMap.Reserve(AExpected);
  }
  [[nodiscard]] uint32_t& At(uint32_t AId) { return FDense ? FArray[AId] : *FMap.TryEmplace(AId, FDefault).first; }
  [[nodiscard]] uint32_t Get(uint32_t AId) const {
    if (FDense) return FArray[AId];
    const uint32_t* value = FMap.Find(AId);
    return value != nullptr ? *value : FDefault;
  }

 private:
  bool FDense;
  uint32_t FDefault;
  TLargeVector<uint32_t>& FArray;
  TFlatMap<uint32_t, uint32_t> FMap;
};

// Counts by a dense id for one call, as TIdTable: ABits bits each in the
// array (a count past what they hold kept aside, its field then all ones),
// so that the tables of a full ordering stay small.
template <unsigned ABits>
class TCountTable {
 public:
  TCountTable(size_t AIds, size_t AExpected, TLargeVector<uint8_t>& AStorage)
      : FDense(AIds <= 8 * AExpected + 4096), FArray(AStorage) {
    if (FDense)
      FArray.assign((AIds * ABits + 7) / 8, 0);
    else
      FMap.Reserve(AExpected);
  }
  // A dense table with every count at AFill.
  struct TFill {
    uint8_t Count;
  };
  TCountTable(size_t AIds, TFill AFill, TLargeVector<uint8_t>& AStorage)
    requires(ABits == 8)
      : FDense(true), FArray(AStorage) {
    FArray.assign(AIds, AFill.Count);
  }
  void Increment(uint32_t AId) {
    if (!FDense) {
      ++*FMap.TryEmplace(AId, 0).first;
      return;
    }
    const uint32_t count = Field(AId);
    if (count < kAside - 1) {
      SetField(AId, count + 1);
    } else if (count == kAside - 1) {
      SetField(AId, kAside);
      FMap.TryEmplace(AId, kAside);
    } else {
      ++*FMap.Find(AId);
    }
  }
  [[nodiscard]] bool Positive(uint32_t AId) const {
    if (FDense) return Field(AId) != 0;
    const uint32_t* count = FMap.Find(AId);
    return count != nullptr && *count != 0;
  }
  // Takes one off a positive count; true when it reaches zero.
  bool Decrement(uint32_t AId) {
    if (FDense) {
      if (const uint32_t count = Field(AId); count != kAside) {
        SetField(AId, count - 1);
        return count == 1;
      }
    }
    uint32_t& count = *FMap.Find(AId);
    if (--count != 0) return false;
    if (FDense) SetField(AId, 0);
    return true;
  }

 private:
  static_assert(ABits == 2 || ABits == 4 || ABits == 8);
  static constexpr uint32_t kAside = (1u << ABits) - 1;
  static constexpr unsigned kPerByte = 8 / ABits;
  [[nodiscard]] uint32_t Field(uint32_t AId) const {
    return (FArray[AId / kPerByte] >> (AId % kPerByte * ABits)) & kAside;
  }
  void SetField(uint32_t AId, uint32_t AValue) {
    uint8_t& byte = FArray[AId / kPerByte];
    const unsigned shift = AId % kPerByte * ABits;
    byte = static_cast<uint8_t>((byte & ~(kAside << shift)) | (AValue << shift));
  }
  bool FDense;
  TLargeVector<uint8_t>& FArray;
  TFlatMap<uint32_t, uint32_t> FMap;
};

// Sorts by the Seq member; large lists by radix over Seq less its least
// value (sequence numbers of one graph lie close together), small ones by
// comparison. Seq values are distinct, so the order is fully determined.
template <typename T>
void SortBySeq(std::vector<T>& AItems, std::vector<T>& AScratch) {
  const auto bySeq = [](const T& A, const T& B) { return A.Seq < B.Seq; };
  if (AItems.size() < 512) {
    std::sort(AItems.begin(), AItems.end(), bySeq);
    return;
  }
  uint64_t least = AItems[0].Seq;
  uint64_t most = least;
  for (const T& item : AItems) {
    least = std::min(least, item.Seq);
    most = std::max(most, item.Seq);
  }
  // Sequence numbers that lie densely are placed directly.
  if (most - least < 4 * AItems.size()) {
    constexpr uint32_t kEmpty = UINT32_MAX;
    std::vector<uint32_t> at(static_cast<size_t>(most - least) + 1, kEmpty);
    for (size_t i = 0; i < AItems.size(); ++i) at[AItems[i].Seq - least] = static_cast<uint32_t>(i);
    AScratch.clear();
    AScratch.reserve(AItems.size());
    for (uint32_t i : at)
      if (i != kEmpty) AScratch.push_back(AItems[i]);
    AItems.swap(AScratch);
    return;
  }
  constexpr int kDigitBits = 11;
  constexpr size_t kDigits = size_t{1} << kDigitBits;
  AScratch.resize(AItems.size());
  size_t counts[kDigits];
  for (int shift = 0; shift < 64 && ((most - least) >> shift) != 0; shift += kDigitBits) {
    std::fill(std::begin(counts), std::end(counts), size_t{0});
    for (const T& item : AItems) ++counts[((item.Seq - least) >> shift) & (kDigits - 1)];
    size_t total = 0;
    for (size_t& count : counts) {
      const size_t here = count;
      count = total;
      total += here;
    }
    for (const T& item : AItems) AScratch[counts[((item.Seq - least) >> shift) & (kDigits - 1)]++] = item;
    AItems.swap(AScratch);
  }
}

}  // namespace

std::vector<TDepRect> DistinctRects(const std::vector<TDepRect>& ARects) {
  std::vector<TDepRect> distinct;
  distinct.reserve(ARects.size());
  if (ARects.size() <= 32) {
    for (const TDepRect& rect : ARects)
      if (std::find(distinct.begin(), distinct.end(), rect) == distinct.end()) distinct.push_back(rect);
    return distinct;
  }
  // Arrays of references give thousands: sorted once, not searched.
  const auto key = [](const TDepRect& A) { return std::tie(A.Sheet, A.StartCol, A.StartRow, A.EndCol, A.EndRow); };
  std::vector<uint32_t> order(ARects.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t A, uint32_t B) { return key(ARects[A]) < key(ARects[B]); });
  std::vector<bool> first(ARects.size(), false);
  for (size_t i = 0; i < order.size(); ++i)
    if (i == 0 || !(ARects[order[i]] == ARects[order[i - 1]])) first[order[i]] = true;
  for (size_t i = 0; i < ARects.size(); ++i)
    if (first[i]) distinct.push_back(ARects[i]);
  return distinct;
}

TFormulaDependencyGraph::TCellEntry* TFormulaDependencyGraph::TCellTable::GetPage(uint64_t AKey, size_t AMemoAt) {
  const auto [page, added] = FPageIndex.TryEmplace(AKey, FPages);
  if (added) {
    if (FPages == FPageAt.size()) {
      if (FChunkFree == 0) {
        FChunkPages = FChunks.size() < 7 ? size_t{64} << FChunks.size() : size_t{8192};
        const size_t entries = FChunkPages * kPageCells;
        FChunks.push_back(MakeLargeArray<TCellEntry>(entries));
        FChunkFree = FChunkPages;
      }
      FPageAt.push_back(FChunks.back().get() + (FChunkPages - FChunkFree) * kPageCells);
      --FChunkFree;
    }
    ++FPages;
    std::fill_n(PageAt(*page), kPageCells, TCellEntry{});
  }
  FGetMemo.Page[AMemoAt] = AKey;
  return FGetMemo.At[AMemoAt] = PageAt(*page);
}

void TFormulaDependencyGraph::TCellTable::Clear() noexcept {
  FPageIndex.Clear();
  FPages = 0;
  FGetMemo = TMemo();
}

void TFormulaDependencyGraph::TCellTable::Reserve(size_t ACells) {
  // Cells down a few columns: pages about full.
  FPageIndex.Reserve(ACells >> kPageShift);
}

size_t TFormulaDependencyGraph::TCellTable::MemoryBytes() const noexcept {
  size_t bytes = FPageIndex.MemoryBytes() + FChunks.capacity() * sizeof(FChunks[0]) +
                 FPageAt.capacity() * sizeof(FPageAt[0]);
  for (const auto& chunk : FChunks) bytes += chunk.get_deleter().Count * sizeof(TCellEntry);
  return bytes;
}

TFormulaOrder::~TFormulaOrder() {
  if (FGraph != nullptr) std::erase(FGraph->FHeldOrders, this);
}

void TFormulaOrder::Detach() {
  if (FGraph == nullptr) return;
  FKeys.clear();
  FKeys.reserve(FSlots.size());
  for (size_t i = 0; i < FSlots.size(); ++i) FKeys.push_back((*this)[i]);
  std::erase(FGraph->FHeldOrders, this);
  FGraph = nullptr;
  TLargeVector<uint32_t>().swap(FSlots);
  FReleased.Clear();
}

TFormulaDependencyGraph::~TFormulaDependencyGraph() {
  while (!FHeldOrders.empty()) FHeldOrders.back()->Detach();
}

void TFormulaDependencyGraph::Clear() {
  while (!FHeldOrders.empty()) FHeldOrders.back()->Detach();
  ++FVersion;
  FCells.Clear();
  FSlots.clear();
  FFreeSlots.clear();
  FFormulaReaders.clear();
  FFormulaReadersGarbage = 0;
  FRects.clear();
  FMultiRects.clear();
  FReaders.clear();
  FFreeReader = kNone;
  FRectIndex.Clear();
  FBucketIndex.Clear();
  FBuckets.clear();
  FLargeRects.clear();
  FColumnIndex.Clear();
  FColumns.clear();
  FCellRectMemo.fill(TInternMemo{});
  FLastRectId = kNone;
}

void TFormulaDependencyGraph::Reserve(size_t AFormulas) {
  FCells.Reserve(AFormulas);
  FSlots.reserve(AFormulas);
  FRects.reserve(AFormulas);
  FReaders.reserve(2 * AFormulas);
}

size_t TFormulaDependencyGraph::MemoryBytes() const noexcept {
  const auto vectorBytes = [](const auto& AVector) { return AVector.capacity() * sizeof(AVector[0]); };
  size_t bytes = FCells.MemoryBytes() + vectorBytes(FSlots) + vectorBytes(FFreeSlots) + vectorBytes(FFormulaReaders) +
                 vectorBytes(FRects) + vectorBytes(FMultiRects) + vectorBytes(FReaders) + FRectIndex.MemoryBytes() + FBucketIndex.MemoryBytes() +
                 vectorBytes(FBuckets) + vectorBytes(FLargeRects) + FColumnIndex.MemoryBytes() + vectorBytes(FColumns) +
                 FMarks.size() * sizeof(TMark) + vectorBytes(FKahnTables.Pending) +
                 vectorBytes(FKahnTables.Places) + vectorBytes(FKahnTables.InDegree) + vectorBytes(FKahnTables.Queue) +
                 vectorBytes(FKahnTables.Ready) + vectorBytes(FKahnTables.Scratch);
  for (const auto& bucket : FBuckets) bytes += vectorBytes(bucket);
  for (const TRowIntervalIndex& column : FColumns) bytes += column.MemoryBytes();
  return bytes;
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
  // Single cells, the common case, are found by their id alone; one whose
  // id does not give its corners back (a sheet, column or row out of the
  // id's range) goes as a rectangle.
  if (const TCellId id = MakeCellId(ARect.Sheet, ARect.StartCol, ARect.StartRow);
      ARect.IsCell() && static_cast<uint32_t>(id >> 32) != kMultiCell && CellIdSheet(id) == ARect.Sheet &&
      CellIdCol(id) == ARect.StartCol && CellIdRow(id) == ARect.StartRow) {
    TInternMemo& memo =
        FCellRectMemo[(static_cast<uint32_t>(ARect.StartCol) * 4u + static_cast<uint32_t>(ARect.StartRow)) %
                      kInternMemoSize];
    if (memo.Cell == id) return memo.Rect;
    TCellEntry& cell = FCells.Get(id);
    if (cell.Rect == kNone) {
      cell.Rect = next;
      FRects.push_back(CellRectEntry(id));
    }
    memo = TInternMemo{id, cell.Rect};
    return cell.Rect;
  }
  if (FLastRectId != kNone && FLastRect == ARect) return FLastRectId;
  FLastRect = ARect;
  // Keyed by a hash of the corners; a key taken by another rectangle leads
  // on to the next key of the same sequence. Rectangles are never removed
  // one by one, so a lookup ends at the first free key.
  for (uint32_t key = RectKey(ARect);; key = NextRectKey(key)) {
    const auto [id, inserted] = FRectIndex.TryEmplace(key, next);
    if (inserted) {
      TRectEntry entry;
      entry.WhereLow = static_cast<uint32_t>(FMultiRects.size());
      entry.WhereHigh = kMultiCell;
      FMultiRects.push_back(ARect);
      FRects.push_back(entry);
      IndexRect(next);
      return FLastRectId = next;
    }
    if (MultiRectOf(*id) == ARect) return FLastRectId = *id;
  }
}

void TFormulaDependencyGraph::IndexRect(uint32_t AEntry) {
  const TDepRect& r = MultiRectOf(AEntry);
  if (r.EndCol - r.StartCol < kMaxColumnIndexedWidth) {
    for (int32_t col = r.StartCol; col <= r.EndCol; ++col) {
      const auto [column, inserted] =
          FColumnIndex.TryEmplace(GraphColumnKey(r.Sheet, col), static_cast<uint32_t>(FColumns.size()));
      if (inserted) FColumns.emplace_back();
      FColumns[*column].Insert(r.StartRow, r.EndRow, AEntry);
    }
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
    for (int32_t rb = r1; rb <= r2; ++rb) {
      const auto [bucket, inserted] =
          FBucketIndex.TryEmplace(BlockKey(r.Sheet, cb, rb), static_cast<uint32_t>(FBuckets.size()));
      if (inserted) FBuckets.emplace_back();
      FBuckets[*bucket].push_back(AEntry);
    }
}

uint32_t TFormulaDependencyGraph::AppendReader(uint32_t ARect, uint32_t ASlot) {
  TRectEntry& entry = FRects[ARect];
  const bool fresh = FFreeReader == kNone;
  const uint32_t node = fresh ? static_cast<uint32_t>(FReaders.size()) : FFreeReader;
  if (!fresh) FFreeReader = FReaders[node].Next;
  // After the last reader, before the first: a ring of one at first.
  const TReader reader{ASlot, ARect, entry.Tail != kNone ? FReaders[entry.Tail].Next : node};
  if (fresh)
    FReaders.push_back(reader);
  else
    FReaders[node] = reader;
  if (entry.Tail != kNone) FReaders[entry.Tail].Next = node;
  entry.Tail = node;
  ++entry.Count;
  ++entry.Live;
  return node;
}

void TFormulaDependencyGraph::CompactReaders(TRectEntry& AEntry) {
  if (AEntry.Tail == kNone) return;
  const uint32_t first = FReaders[AEntry.Tail].Next;
  uint32_t last = kNone;
  uint32_t head = kNone;
  for (uint32_t node = first, count = AEntry.Count; count > 0; --count) {
    TReader& reader = FReaders[node];
    const uint32_t next = reader.Next;
    if (reader.Slot != kNone) {
      if (last == kNone)
        head = node;
      else
        FReaders[last].Next = node;
      last = node;
    } else {
      reader.Next = FFreeReader;
      FFreeReader = node;
      --AEntry.Count;
    }
    node = next;
  }
  if (last != kNone) FReaders[last].Next = head;
  AEntry.Tail = last;
}

// The ranges of FFormulaReaders moved together once most of it belongs to nobody.
void TFormulaDependencyGraph::CompactFormulaReaders() {
  TLargeVector<uint32_t> compact;
  compact.reserve(FFormulaReaders.size() - FFormulaReadersGarbage);
  for (TFormulaEntry& formula : FSlots) {
    if (formula.Seq == 0 || (formula.ReaderCount & kDirectReaders) != 0) continue;
    const auto first = FFormulaReaders.begin() + formula.ReaderStart;
    formula.ReaderStart = static_cast<uint32_t>(compact.size());
    compact.insert(compact.end(), first, first + formula.ReaderCount);
  }
  FFormulaReaders = std::move(compact);
  FFormulaReadersGarbage = 0;
}

void TFormulaDependencyGraph::ReleaseSlot(uint32_t ASlot) {
  const TFormulaEntry formula = FSlots[ASlot];
  for (TFormulaOrder* order : FHeldOrders) order->FReleased.TryEmplace(ASlot, formula.Cell);
  const uint32_t count = formula.Readers();
  FSlots[ASlot] = TFormulaEntry{};
  FFreeSlots.push_back(ASlot);
  if ((formula.ReaderCount & kDirectReaders) == 0) FFormulaReadersGarbage += count;
  for (uint32_t i = 0; i < count; ++i) {
    TReader& reader = FReaders[ReaderNode(formula, i)];
    reader.Slot = kNone;
    TRectEntry& entry = FRects[reader.Rect];
    --entry.Live;
    // Gone readers are dropped once they outnumber the live ones.
    if (entry.Count > 2 * static_cast<size_t>(entry.Live) + 8) CompactReaders(entry);
  }
}

void TFormulaDependencyGraph::ClearCell(TCellId ACell) {
  TCellEntry* cell = FCells.Find(ACell);
  if (cell == nullptr || cell->Slot == kNone) return;
  ++FVersion;
  const uint32_t slot = cell->Slot;
  cell->Slot = kNone;
  ReleaseSlot(slot);
}

void TFormulaDependencyGraph::SetDependencies(TCellId ACell, const std::vector<TDepRect>& ADeps) {
  ++FVersion;
  TCellEntry& cell = FCells.Get(ACell);
  if (cell.Slot != kNone) ReleaseSlot(cell.Slot);
  uint32_t slot = 0;
  if (!FFreeSlots.empty()) {
    slot = FFreeSlots.back();
    FFreeSlots.pop_back();
  } else {
    slot = static_cast<uint32_t>(FSlots.size());
    FSlots.emplace_back();
  }
  cell.Slot = slot;
  if (FFormulaReadersGarbage > 1024 && 2 * FFormulaReadersGarbage > FFormulaReaders.size()) CompactFormulaReaders();
  const uint32_t start = static_cast<uint32_t>(FFormulaReaders.size());
  for (const TDepRect& rect : ADeps) {
    const uint32_t id = InternRect(rect);
    // Readers come in sequence order and the slot's earlier readers are
    // gone, so a rectangle this formula reads already ends with it.
    const uint32_t tail = FRects[id].Tail;
    if (tail != kNone && FReaders[tail].Slot == slot) continue;
    FFormulaReaders.push_back(AppendReader(id, slot));
  }
  TFormulaEntry& formula = FSlots[slot];
  formula.Seq = FNextSeq++;
  formula.Cell = ACell;
  const uint32_t count = static_cast<uint32_t>(FFormulaReaders.size() - start);
  // Nodes appended one after another need no list.
  bool direct = true;
  for (uint32_t i = 1; direct && i < count; ++i) direct = FFormulaReaders[start + i] == FFormulaReaders[start] + i;
  if (direct) {
    formula.ReaderStart = count > 0 ? FFormulaReaders[start] : 0;
    formula.ReaderCount = count | kDirectReaders;
    FFormulaReaders.resize(start);
  } else {
    formula.ReaderStart = start;
    formula.ReaderCount = count;
  }
}

std::vector<TDepRect> TFormulaDependencyGraph::GetPrecedents(TCellId ACell) const {
  std::vector<TDepRect> out;
  const TCellEntry* cell = FCells.Find(ACell);
  if (cell == nullptr || cell->Slot == kNone) return out;
  const TFormulaEntry& formula = FSlots[cell->Slot];
  out.reserve(formula.Readers());
  for (uint32_t i = 0; i < formula.Readers(); ++i) out.push_back(RectOf(FReaders[ReaderNode(formula, i)].Rect));
  return out;
}

template <typename F>
void TFormulaDependencyGraph::ForEachLiveReader(const TRectEntry& AEntry, F&& AFunc) const {
  if (AEntry.Live == 0) return;
  for (uint32_t node = FReaders[AEntry.Tail].Next;; node = FReaders[node].Next) {
    if (FReaders[node].Slot != kNone) AFunc(FReaders[node].Slot);
    if (node == AEntry.Tail) break;
  }
}

void TFormulaDependencyGraph::AppendReaders(const TRectEntry& AEntry, std::vector<TReaderRef>& AOut) const {
  ForEachLiveReader(AEntry, [&](uint32_t ASlot) { AOut.push_back(TReaderRef{FSlots[ASlot].Seq, ASlot}); });
}

// The runs (each in sequence order, starting at the given positions) merged
// into one sequence order.
void TFormulaDependencyGraph::MergeRuns(std::vector<TReaderRef>& AReaders, const std::vector<size_t>& ARuns) {
  const auto bySeq = [](const TReaderRef& A, const TReaderRef& B) { return A.Seq < B.Seq; };
  // Merging run after run costs the length so far each time.
  if (ARuns.size() > 16) {
    if (!std::is_sorted(AReaders.begin(), AReaders.end(), bySeq)) {
      std::vector<TReaderRef> scratch;
      SortBySeq(AReaders, scratch);
    }
    return;
  }
  for (size_t i = 1; i < ARuns.size(); ++i)
    std::inplace_merge(AReaders.begin(), AReaders.begin() + static_cast<std::ptrdiff_t>(ARuns[i]),
                       i + 1 < ARuns.size() ? AReaders.begin() + static_cast<std::ptrdiff_t>(ARuns[i + 1])
                                            : AReaders.end(),
                       bySeq);
}

void TFormulaDependencyGraph::RectsContaining(TCellId ACell, const TCellEntry* AEntry, std::vector<uint32_t>& AOut,
                                              TRectLookupMemo* AMemo) const {
  if (AEntry != nullptr && AEntry->Rect != kNone) AOut.push_back(AEntry->Rect);
  if (FBuckets.empty() && FLargeRects.empty() && FColumns.empty()) return;
  const int32_t sheet = CellIdSheet(ACell);
  const int32_t col = CellIdCol(ACell);
  const int32_t row = CellIdRow(ACell);
  const uint64_t columnKey = GraphColumnKey(sheet, col);
  const TRowIntervalIndex* column = nullptr;
  const size_t memoAt = static_cast<size_t>(col) & (TRectLookupMemo::kColumns - 1);
  if (AMemo != nullptr && AMemo->ColumnKey[memoAt] == columnKey) {
    column = AMemo->Column[memoAt];
  } else {
    const uint32_t* at = FColumns.empty() ? nullptr : FColumnIndex.Find(columnKey);
    column = at != nullptr ? &FColumns[*at] : nullptr;
    if (AMemo != nullptr) {
      AMemo->ColumnKey[memoAt] = columnKey;
      AMemo->Column[memoAt] = column;
    }
  }
  if (column != nullptr) column->Collect(row, AOut);
  const uint64_t blockKey = BlockKey(sheet, col >> kBlockColShift, row >> kBlockRowShift);
  const std::vector<uint32_t>* bucket = nullptr;
  if (AMemo != nullptr && AMemo->BlockKey == blockKey) {
    bucket = AMemo->Bucket;
  } else {
    const uint32_t* at = FBuckets.empty() ? nullptr : FBucketIndex.Find(blockKey);
    bucket = at != nullptr ? &FBuckets[*at] : nullptr;
    if (AMemo != nullptr) {
      AMemo->BlockKey = blockKey;
      AMemo->Bucket = bucket;
    }
  }
  if (bucket != nullptr)
    for (uint32_t id : *bucket)
      if (MultiRectOf(id).Contains(sheet, col, row)) AOut.push_back(id);
  for (uint32_t id : FLargeRects)
    if (MultiRectOf(id).Contains(sheet, col, row)) AOut.push_back(id);
}

void TFormulaDependencyGraph::GetDependents(TCellId ACell, TCellIdList& AList) const {
  std::vector<uint32_t> rects;
  RectsContaining(ACell, FCells.Find(ACell), rects);
  std::vector<TReaderRef> readers;
  std::vector<size_t> runs;  // where each rectangle's readers begin
  for (uint32_t id : rects) {
    runs.push_back(readers.size());
    AppendReaders(FRects[id], readers);
  }
  // Each rectangle's readers are in sequence order already; several are
  // merged by it, and a formula reading the cell through several counts once.
  MergeRuns(readers, runs);
  readers.erase(std::unique(readers.begin(), readers.end(),
                            [](const TReaderRef& A, const TReaderRef& B) { return A.Seq == B.Seq; }),
                readers.end());
  AList.reserve(AList.size() + readers.size());
  for (const TReaderRef& reader : readers) AList.push_back(FSlots[reader.Slot].Cell);
}

void TFormulaDependencyGraph::CollectTransitiveDependents(TCellId AStart, TCellIdList& AOut) const {
  TFlatMap<TCellId, bool, TCellIdHash> visited;
  visited.TryEmplace(AStart);
  TCellIdList queue{AStart};
  TCellIdList dependents;
  for (size_t head = 0; head < queue.size(); ++head) {
    dependents.clear();
    GetDependents(queue[head], dependents);
    for (TCellId d : dependents)
      if (visited.TryEmplace(d).second) {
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
TCellIdList TFormulaDependencyGraph::Kahn(const TCellIdList* AKeys, TCellIdList* ACyclic, const TDirtySet* AWalk,
                                          TLargeVector<uint32_t>* ASlots) const {
  // Without keys: every slot, in slot order (all of them live).
  const size_t n = AKeys != nullptr ? AKeys->size() : FSlots.size();
  const auto keyAt = [&](size_t AIndex) { return AKeys != nullptr ? (*AKeys)[AIndex] : FSlots[AIndex].Cell; };
  TLargeVector<uint32_t> ownRectStart;
  std::vector<uint32_t> ownRects;
  // The keys' slots; left empty while every key so far is the formula of
  // the slot of its position (a full recalculation's order).
  TLargeVector<uint32_t> ownSlot;
  const bool walked = AWalk != nullptr && AWalk->FGraphVersion == FVersion && AWalk->FKeySlot.size() == n &&
                      AWalk->FKeyRectStart.size() == n + 1;
  bool ownBySlot = AKeys == nullptr;
  // Over every formula the rectangles holding each key are found again
  // when it is taken rather than kept: a million formulas' lists are large.
  const bool lookedUp = !walked && AKeys == nullptr;
  // The slots and rectangles of keys given; over every slot (all of them
  // live) each key is its slot's formula, its slot its position.
  if (!walked && !lookedUp) {
    ownRectStart.assign(n + 1, 0);
    ownRects.reserve(n + 16);
    TRectLookupMemo memo;
    if (FormulaCount() > 0)
      for (size_t i = 0; i < n; ++i) {
        const TCellId key = keyAt(i);
        const TCellEntry* cell = FCells.Find(key, memo.Cells);
        ownRectStart[i] = static_cast<uint32_t>(ownRects.size());
        RectsContaining(key, cell, ownRects, &memo);
        const uint32_t slot = cell != nullptr ? cell->Slot : kNone;
        if (ownSlot.empty() && slot == i) continue;
        if (ownSlot.empty()) {
          ownSlot.reserve(n);
          for (uint32_t j = 0; j < i; ++j) ownSlot.push_back(j);
        }
        ownSlot.push_back(slot);
      }
    else
      ownSlot.assign(n, kNone);
    if (!ownSlot.empty()) ownSlot.resize(n, kNone);
    ownRectStart[n] = static_cast<uint32_t>(ownRects.size());
    ownBySlot = ownSlot.empty();
  }
  const std::span<const uint32_t> keyRectStart = walked ? std::span<const uint32_t>(AWalk->FKeyRectStart) : ownRectStart;
  const std::span<const uint32_t> keyRects = walked ? AWalk->FKeyRects : ownRects;
  const std::span<const uint32_t> keySlots = walked ? std::span<const uint32_t>(AWalk->FKeySlot) : ownSlot;
  const auto slotAt = [&](size_t AIndex) -> uint32_t {
    return !walked && ownBySlot ? static_cast<uint32_t>(AIndex) : keySlots[AIndex];
  };
  TKahnTables& kept = FKahnTables;
  // Keys of the set inside each rectangle not taken yet; for a walked set
  // those past the first, as the walk found them.
  TCountTable<2> pending(FRects.size(), n, kept.Pending);
  // Looked up: a key's own cell's rectangle through its cell, and the few
  // keys inside rectangles of several cells with those kept aside (their
  // start in `extras` and count, by position).
  std::vector<uint32_t> found;
  std::vector<uint32_t> extras;
  TFlatMap<uint32_t, uint64_t> extrasAt;
  TCellTable::TMemo foundMemo;
  if (lookedUp && FormulaCount() > 0) {
    TRectLookupMemo memo;
    for (size_t i = 0; i < n; ++i) {
      found.clear();
      const TCellId key = keyAt(i);
      const TCellEntry* cell = FCells.Find(key, memo.Cells);
      RectsContaining(key, cell, found, &memo);
      for (uint32_t r : found) pending.Increment(r);
      const size_t own = cell != nullptr && cell->Rect != kNone ? 1 : 0;
      if (found.size() == own) continue;
      extrasAt.TryEmplace(static_cast<uint32_t>(i), static_cast<uint64_t>(extras.size()) << 32 | (found.size() - own));
      extras.insert(extras.end(), found.begin() + static_cast<std::ptrdiff_t>(own), found.end());
    }
  } else if (walked) {
    for (const uint32_t r : AWalk->FSharedRects) pending.Increment(r);
  } else if (!lookedUp) {
    for (uint32_t j = 0; j < keyRectStart[n]; ++j) pending.Increment(keyRects[j]);
  }
  // A formula's place in the set: the set's own marks when it still holds
  // them (a slot is marked once, at its first place), else a table.
  const bool marked = walked && MarksHeldBy(*AWalk);
  const uint32_t epoch = marked ? AWalk->FEpoch : 0;
  // Every formula in slot order, as a full build registers them: a slot is
  // its own place.
  bool bySlot = !marked && (!walked ? ownBySlot : true);
  for (size_t i = 0; bySlot && walked && i < n; ++i) bySlot = slotAt(i) == i;
  const bool tabled = !marked && !bySlot;
  TIdTable table(tabled ? FSlots.size() : 0, tabled ? n : 0, kNone, kept.Places);
  if (tabled)
    for (size_t i = 0; i < n; ++i) {
      if (slotAt(i) == kNone) continue;
      uint32_t& first = table.At(slotAt(i));
      if (first == kNone) first = static_cast<uint32_t>(i);
    }
  const auto positionOf = [&](uint32_t ASlot) -> uint32_t {
    if (bySlot) return ASlot < n ? ASlot : kNone;
    if (!marked) return table.Get(ASlot);
    return ASlot < FMarks.size() && FMarks[ASlot].Epoch == epoch ? FMarks[ASlot].Pos : kNone;
  };
  // The same where the marks are the set's (every slot a ring holds has one).
  const auto markedPositionOf = [&](uint32_t ASlot) -> uint32_t {
    return FMarks[ASlot].Epoch == epoch ? FMarks[ASlot].Pos : kNone;
  };
  TLargeVector<uint32_t>& queue = kept.Queue;
  queue.clear();
  queue.reserve(n);
  std::vector<TReaderRef>& ready = kept.Ready;  // sequence, position
  std::vector<TReaderRef>& scratch = kept.Scratch;
  const auto seqAt = [&](uint32_t APosition) { return FSlots[slotAt(APosition)].Seq; };
  std::vector<uint32_t> held;  // the shorter of two runs, while they are merged
  // One rectangle's readers come in sequence order already; the runs of
  // several that one key made ready ([AFrom, AEnd) of the queue, the second
  // from ASecond) are put in it (a position's slot is its key's).
  const auto orderRuns = [&](size_t AFrom, size_t ASecond, size_t AEnd, size_t ARuns) {
    if (ARuns == 2) {
      // Two runs merged through a copy of the shorter one: a rectangle read
      // by a million formulas needs no table of them.
      if (seqAt(queue[ASecond - 1]) < seqAt(queue[ASecond])) return;
      if (ASecond - AFrom <= AEnd - ASecond) {
        held.assign(queue.begin() + static_cast<std::ptrdiff_t>(AFrom),
                    queue.begin() + static_cast<std::ptrdiff_t>(ASecond));
        size_t out = AFrom;
        size_t i = 0;
        size_t j = ASecond;
        while (i < held.size() && j < AEnd) queue[out++] = seqAt(held[i]) < seqAt(queue[j]) ? held[i++] : queue[j++];
        while (i < held.size()) queue[out++] = held[i++];
      } else {
        held.assign(queue.begin() + static_cast<std::ptrdiff_t>(ASecond),
                    queue.begin() + static_cast<std::ptrdiff_t>(AEnd));
        size_t out = AEnd;
        size_t i = ASecond;
        size_t j = held.size();
        while (j > 0 && i > AFrom) queue[--out] = seqAt(queue[i - 1]) > seqAt(held[j - 1]) ? queue[--i] : held[--j];
        while (j > 0) queue[--out] = held[--j];
      }
      return;
    }
    ready.clear();
    for (size_t i = AFrom; i < AEnd; ++i) ready.push_back(TReaderRef{FSlots[slotAt(queue[i])].Seq, queue[i]});
    if (std::is_sorted(ready.begin(), ready.end(),
                       [](const TReaderRef& A, const TReaderRef& B) { return A.Seq < B.Seq; }))
      return;
    SortBySeq(ready, scratch);
    for (size_t i = AFrom; i < AEnd; ++i) queue[i] = ready[i - AFrom].Slot;
  };
  // A walked set's queue over the in-degrees the walk counted: its keys
  // without precedents in it are the starts.
  // The queue is written in place: each position enters it once at most
  // (its count reaches zero once; the bound keeps a wrong count in it).
  const auto order = [&](auto& inDegree, auto&& APositionOf) {
    queue.resize(n);
    uint32_t* const q = queue.data();
    size_t tail = 0;
    for (const uint32_t start : AWalk->FStartPos)
      if (!inDegree.Positive(start)) q[tail++] = start;
    for (size_t head = 0; head < tail; ++head) {
      const uint32_t k = q[head];
      const size_t from = tail;
      size_t runs = 0;
      size_t second = 0;  // where the second run that added any began
      for (uint32_t j = keyRectStart[k]; j < keyRectStart[k + 1]; ++j) {
        // The rectangle is done when its count of keys past the first is
        // used up.
        const uint32_t r = keyRects[j];
        if (pending.Positive(r)) {
          (void)pending.Decrement(r);
          continue;
        }
        const size_t before = tail;
        ForEachLiveReader(FRects[r], [&](uint32_t ASlot) {
          const uint32_t p = APositionOf(ASlot);
          if (p != kNone && inDegree.Decrement(p) && tail < n) q[tail++] = p;
        });
        if (tail == before) continue;
        if (++runs == 2) second = before;
      }
      if (runs >= 2) orderRuns(from, second, tail, runs);
    }
    queue.resize(tail);
  };
  // Counts that each fit a byte, held as bytes.
  struct TByteCounts {
    uint8_t* At;
    [[nodiscard]] bool Positive(uint32_t AId) const { return At[AId] != 0; }
    bool Decrement(uint32_t AId) { return --At[AId] == 0; }
  };
  // A walked set on its own marks counts in bytes, unless a count passes
  // what one holds.
  const bool inBytes = walked && marked && [&] {
    kept.InDegree.assign(n, 1);
    for (const uint32_t start : AWalk->FStartPos) kept.InDegree[start] = 0;
    for (const uint32_t slot : AWalk->FMetAgain)
      if (++kept.InDegree[markedPositionOf(slot)] == 0) return false;
    return true;
  }();
  if (inBytes) {
    TByteCounts inDegree{kept.InDegree.data()};
    order(inDegree, markedPositionOf);
  } else if (walked) {
    TCountTable<8> inDegree(n, TCountTable<8>::TFill{1}, kept.InDegree);
    for (const uint32_t start : AWalk->FStartPos) (void)inDegree.Decrement(start);
    for (const uint32_t slot : AWalk->FMetAgain) inDegree.Increment(positionOf(slot));
    order(inDegree, positionOf);
  } else {
    // The in-degrees from each formula's rectangles holding keys of the set;
    // the queue written in place (each position enters it once at most).
    TCountTable<4> inDegree(n, n, kept.InDegree);
    for (size_t i = 0; i < n; ++i) {
      if (slotAt(i) == kNone) continue;
      const TFormulaEntry& formula = FSlots[slotAt(i)];
      for (uint32_t j = 0; j < formula.Readers(); ++j)
        if (pending.Positive(FReaders[ReaderNode(formula, j)].Rect)) inDegree.Increment(static_cast<uint32_t>(i));
    }
    queue.resize(n);
    uint32_t* const q = queue.data();
    size_t tail = 0;
    for (uint32_t i = 0; i < n; ++i)
      if (!inDegree.Positive(i)) q[tail++] = i;
    size_t runs = 0;
    size_t second = 0;  // where the second run that added any began
    const auto take = [&](uint32_t ARect) {
      if (!pending.Decrement(ARect)) return;
      const size_t before = tail;
      ForEachLiveReader(FRects[ARect], [&](uint32_t ASlot) {
        const uint32_t p = positionOf(ASlot);
        if (p != kNone && inDegree.Decrement(p)) q[tail++] = p;
      });
      if (tail != before && ++runs == 2) second = before;
    };
    for (size_t head = 0; head < tail; ++head) {
      const uint32_t k = q[head];
      const size_t from = tail;
      runs = 0;
      // The rectangles holding the key: its own cell's, then those kept aside.
      if (lookedUp) {
        if (const TCellEntry* cell = FCells.Find(FSlots[k].Cell, foundMemo); cell != nullptr && cell->Rect != kNone)
          take(cell->Rect);
        if (const uint64_t* at = extrasAt.Empty() ? nullptr : extrasAt.Find(k))
          for (uint64_t j = *at >> 32, end = j + (*at & 0xFFFFFFFFu); j < end; ++j) take(extras[j]);
      } else {
        for (uint32_t j = keyRectStart[k]; j < keyRectStart[k + 1]; ++j) take(keyRects[j]);
      }
      if (runs >= 2) orderRuns(from, second, tail, runs);
    }
    queue.resize(tail);
  }
  // A pass over most formulas (a full recalculation) keeps nothing, and
  // gives the tables back before its order is written out.
  const bool keepNothing = n * 2 > FormulaCount();
  if (keepNothing) {
    // Swapped out: assigning {} would keep the storage.
    TLargeVector<uint8_t>().swap(kept.Pending);
    TLargeVector<uint32_t>().swap(kept.Places);
    TLargeVector<uint8_t>().swap(kept.InDegree);
    TLargeVector<uint32_t>().swap(ownRectStart);
    std::vector<uint32_t>().swap(ownRects);
  }
  if (ACyclic != nullptr) {
    ACyclic->clear();
    if (queue.size() < n) {
      std::vector<bool> ordered(n, false);
      for (uint32_t k : queue) ordered[k] = true;
      for (size_t i = 0; i < n; ++i)
        if (!ordered[i]) ACyclic->push_back(keyAt(i));
    }
  }
  TCellIdList result;
  if (ASlots != nullptr && AKeys == nullptr) {
    ASlots->swap(queue);
  } else if (!keepNothing && AKeys != nullptr) {
    result.resize(queue.size());
    const TCellId* keys = AKeys->data();
    TCellId* out = result.data();
    for (const uint32_t k : queue) *out++ = keys[k];
  } else if (!keepNothing) {
    result.reserve(queue.size());
    for (uint32_t k : queue) result.push_back(keyAt(k));
  } else {
    result.reserve(queue.size());
    // The queue given back as it is written out: the order and the whole
    // queue are never held at once.
    constexpr size_t kStep = (size_t{2} << 20) / sizeof(uint32_t);
    for (size_t from = 0; from < queue.size(); from += kStep) {
      const size_t to = std::min(queue.size(), from + kStep);
      for (size_t i = from; i < to; ++i) result.push_back(keyAt(queue[i]));
      DiscardLargeRange(queue, from, to);
    }
  }
  if (keepNothing) kept = TKahnTables{};
  return result;
}

TCellIdList TFormulaDependencyGraph::TopologicalOrder(const TCellIdList& ADirty, TCellIdList* ACyclic) const {
  return Kahn(&ADirty, ACyclic);
}

void TFormulaDependencyGraph::OrderAllFormulas(TFormulaOrder& AOrder, TCellIdList* ACyclic) const {
  // An order held before is replaced, not turned into cells.
  if (AOrder.FGraph != nullptr) std::erase(AOrder.FGraph->FHeldOrders, &AOrder);
  AOrder.FGraph = nullptr;
  AOrder.FReleased.Clear();
  AOrder.FKeys.clear();
  if (!FFreeSlots.empty()) {
    TLargeVector<uint32_t>().swap(AOrder.FSlots);
    AOrder.FKeys = OrderAllFormulas(ACyclic);
    return;
  }
  (void)Kahn(nullptr, ACyclic, nullptr, &AOrder.FSlots);
  AOrder.FGraph = this;
  FHeldOrders.push_back(&AOrder);
}

TCellIdList TFormulaDependencyGraph::OrderAllFormulas(TCellIdList* ACyclic) const {
  if (FFreeSlots.empty()) return Kahn(nullptr, ACyclic);
  TCellIdList keys;
  keys.reserve(FormulaCount());
  for (const TFormulaEntry& formula : FSlots)
    if (formula.Seq != 0) keys.push_back(formula.Cell);
  return Kahn(&keys, ACyclic);
}

namespace {

void FreeMarks(void* AData, size_t AMappedBytes) noexcept {
  if (AMappedBytes > 0)
    munmap(AData, AMappedBytes);
  else
    std::free(AData);
}

}  // namespace

TFormulaDependencyGraph::TMarkTable::~TMarkTable() { FreeMarks(FData, FMappedBytes); }

void TFormulaDependencyGraph::TMarkTable::Grow(size_t ASize) {
  if (ASize <= FSize) return;
  // A large table is mapped on its own: its pages come zeroed and cost
  // nothing until written (calloc may clear a reused block instead).
  void* data = nullptr;
  size_t mapped = 0;
#if !defined(__SANITIZE_ADDRESS__)
  constexpr size_t kMapFrom = size_t{64} << 10;
  const size_t bytes = ASize * sizeof(TMark);
  if (bytes >= kMapFrom) {
    data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) throw std::bad_alloc();
    mapped = bytes;
  }
#endif
  if (data == nullptr) {
    data = std::calloc(ASize, sizeof(TMark));
    if (data == nullptr) throw std::bad_alloc();
  }
  if (FSize > 0) std::memcpy(data, FData, FSize * sizeof(TMark));
  FreeMarks(FData, FMappedBytes);
  FData = static_cast<TMark*>(data);
  FSize = ASize;
  FMappedBytes = mapped;
}

void TFormulaDependencyGraph::ClaimMarks(TDirtySet& ASet) const {
  if (FMarks.size() < FSlots.size()) FMarks.Grow(std::max(FSlots.size(), FMarks.size() + FMarks.size() / 2));
  if (ASet.FGraph == this && MarksHeldBy(ASet)) return;
  ASet.FGraph = this;
  if (++FEpoch == 0) {
    for (TMark& mark : FMarks) mark.Epoch = 0;
    FEpoch = 1;
  }
  ASet.FEpoch = FEpoch;
  ASet.FMarkVersion = FVersion;
  FMarkOwner = FEpoch;
  ASet.FIndex.Clear();
  TCellTable::TMemo memo;
  for (size_t i = 0; i < ASet.FKeys.size(); ++i) {
    const TCellEntry* cell = FCells.Find(ASet.FKeys[i], memo);
    if (cell != nullptr && cell->Slot != kNone) {
      if (FMarks[cell->Slot].Epoch == FEpoch) continue;
      FMarks[cell->Slot] = TMark{FEpoch, static_cast<uint32_t>(i)};
    } else {
      ASet.FIndex.TryEmplace(ASet.FKeys[i], static_cast<uint32_t>(i));
    }
  }
}

bool TFormulaDependencyGraph::SetContains(const TDirtySet& ASet, TCellId ACell) const {
  if (!MarksHeldBy(ASet)) return std::find(ASet.FKeys.begin(), ASet.FKeys.end(), ACell) != ASet.FKeys.end();
  if (ASet.FIndex.Contains(ACell)) return true;
  const TCellEntry* cell = FCells.Find(ACell);
  return cell != nullptr && cell->Slot != kNone && FMarks[cell->Slot].Epoch == ASet.FEpoch;
}

bool TDirtySet::Contains(TCellId ACell) const { return FGraph != nullptr && FGraph->SetContains(*this, ACell); }

void TDirtySet::Clear() noexcept {
  FGraph = nullptr;
  FKeys.clear();
  FIndex.Clear();
  FEpoch = 0;
  FMarkVersion = 0;
  FExpanded.clear();
  FWalked = 0;
  FKeyRectStart.clear();
  FKeyRects.clear();
  FKeySlot.clear();
  FStartPos.clear();
  FMetAgain.clear();
  FSharedRects.clear();
  FGraphVersion = 0;
  FStarts = 0;
  FInOrder = true;
}

void TFormulaDependencyGraph::AddReadersWithDependents(const TDepRect& ARect, bool AExceptTopLeft,
                                                       TDirtySet& ASet) const {
  // Every rectangle held is looked at once: the cost of the graph's size,
  // not of the rectangle's cells.
  std::vector<TReaderRef> readers;
  for (uint32_t id = 0; id < FRects.size(); ++id) {
    const TRectEntry& entry = FRects[id];
    if (entry.Live == 0) continue;
    const TDepRect r = RectOf(id);
    if (r.Sheet != ARect.Sheet) continue;
    const int32_t c1 = std::max(r.StartCol, ARect.StartCol);
    const int32_t r1 = std::max(r.StartRow, ARect.StartRow);
    const int32_t c2 = std::min(r.EndCol, ARect.EndCol);
    const int32_t r2 = std::min(r.EndRow, ARect.EndRow);
    if (c1 > c2 || r1 > r2) continue;
    if (AExceptTopLeft && c1 == c2 && r1 == r2 && c1 == ARect.StartCol && r1 == ARect.StartRow) continue;
    AppendReaders(entry, readers);
  }
  std::sort(readers.begin(), readers.end(), [](const TReaderRef& A, const TReaderRef& B) { return A.Seq < B.Seq; });
  readers.erase(std::unique(readers.begin(), readers.end(),
                            [](const TReaderRef& A, const TReaderRef& B) { return A.Seq == B.Seq; }),
                readers.end());
  for (const TReaderRef& reader : readers) AddWithDependents(FSlots[reader.Slot].Cell, ASet);
}

void TFormulaDependencyGraph::AddWithDependents(TCellId ACell, TDirtySet& ASet) const {
  ClaimMarks(ASet);
  const uint32_t epoch = ASet.FEpoch;
  TCellIdList& keys = ASet.FKeys;
  std::vector<uint32_t>& keySlots = ASet.FKeySlot;
  std::vector<uint32_t>& keyRects = ASet.FKeyRects;
  std::vector<uint32_t>& keyRectStart = ASet.FKeyRectStart;
  {
    const TCellEntry* cell = FCells.Find(ACell);
    const uint32_t at = static_cast<uint32_t>(keys.size());
    const uint32_t slot = cell != nullptr ? cell->Slot : kNone;
    if (slot != kNone) {
      if (FMarks[slot].Epoch == epoch) return;
      FMarks[slot] = TMark{epoch, at};
    } else if (!ASet.FIndex.TryEmplace(ACell, at).second) {
      return;
    }
    keys.push_back(ACell);
    keySlots.push_back(slot);
    ASet.FStartPos.push_back(at);
  }
  if (++ASet.FStarts > 1) ASet.FInOrder = false;
  if (ASet.FExpanded.size() < FRects.size()) ASet.FExpanded.resize(FRects.size(), false);
  // The keys not walked yet are the queue. A rectangle walked once has all
  // its readers in the set, so later keys inside it skip it: what they add
  // and its order are unchanged.
  // The walk's findings serve the order only if the graph stays as it is
  // through every walk of the set.
  if (ASet.FWalked == 0)
    ASet.FGraphVersion = FVersion;
  else if (ASet.FGraphVersion != FVersion)
    ASet.FGraphVersion = 0;
  if (keyRectStart.empty()) keyRectStart.push_back(0);
  TRectLookupMemo memo;
  // Without rectangles wider than the column index takes, a key in a column
  // that index does not know is in its own cell's rectangle alone; the
  // column last found so is kept by its sheet and column bits.
  const bool narrowOnly = FBuckets.empty() && FLargeRects.empty();
  uint64_t bareColumn = UINT64_MAX;
  bool inOrder = ASet.FInOrder;
  size_t walked = ASet.FWalked;
  while (walked < keys.size()) {
    const TCellId key = keys[walked++];
    const TCellEntry* cell = FCells.Find(key, memo.Cells);
    const uint32_t own = cell != nullptr ? cell->Rect : kNone;
    const size_t rectsFrom = keyRects.size();
    if ((key >> 21) == bareColumn) {
      if (own == kNone) {
        // It and the keys after it in the same column in no rectangle (a
        // column of formulas nothing reads) add nothing.
        size_t bare = walked;
        const TCellId* next = keys.data();
        for (const size_t end = keys.size(); bare < end && (next[bare] >> 21) == bareColumn; ++bare) {
          const TCellEntry* at = FCells.Find(next[bare], memo.Cells);
          if (at != nullptr && at->Rect != kNone) break;
        }
        keyRectStart.insert(keyRectStart.end(), bare - walked + 1, static_cast<uint32_t>(rectsFrom));
        walked = bare;
        continue;
      }
      keyRects.emplace_back(own);
    } else {
      RectsContaining(key, cell, keyRects, &memo);
      const size_t memoAt = static_cast<size_t>(CellIdCol(key)) & (TRectLookupMemo::kColumns - 1);
      if (narrowOnly && memo.Column[memoAt] == nullptr &&
          memo.ColumnKey[memoAt] == GraphColumnKey(CellIdSheet(key), CellIdCol(key)))
        bareColumn = key >> 21;
    }
    const size_t rectsEnd = keyRects.size();
    keyRectStart.push_back(static_cast<uint32_t>(rectsEnd));
    // Readers not in the set yet go straight to its end, marked as they are
    // met (a formula reading the key through several rectangles counts
    // once, and is met once from each), then put in registration order if
    // several rectangles' readers (each in that order) interleave: the
    // places where the sequence falls split them into sorted runs.
    const size_t from = keys.size();
    size_t count = from;  // keys in the set
    size_t falls = 0;
    size_t lastFall = 0;
    uint64_t lastSeq = 0;
    if (rectsEnd - rectsFrom > 64) {
      // Room for a reader a rectangle at least, rather than growing by steps.
      keys.reserve(from + (rectsEnd - rectsFrom));
      keySlots.reserve(from + (rectsEnd - rectsFrom));
      keyRectStart.reserve(from + (rectsEnd - rectsFrom) + 1);
    }
    for (size_t j = rectsFrom; j < rectsEnd; ++j) {
      const uint32_t id = keyRects[j];
      const TRectEntry& rect = FRects[id];
      if (ASet.FExpanded[id]) {
        // Its readers have another key of the set in it.
        if (rect.Live > 0) inOrder = false;
        ASet.FSharedRects.push_back(id);
        continue;
      }
      ASet.FExpanded[id] = true;
      ForEachLiveReader(rect, [&](uint32_t ASlot) {
        TMark& mark = FMarks[ASlot];
        if (mark.Epoch == epoch) {
          // Reached before from another key (or, on a cycle, from itself).
          if (mark.Pos < from) inOrder = false;
          ASet.FMetAgain.push_back(ASlot);
          return;
        }
        mark.Epoch = epoch;
        mark.Pos = static_cast<uint32_t>(count);
        const TFormulaEntry& formula = FSlots[ASlot];
        if (formula.Seq < lastSeq) [[unlikely]] {
          ++falls;
          lastFall = count;
        }
        lastSeq = formula.Seq;
        keys.push_back(formula.Cell);
        keySlots.push_back(ASlot);
        ++count;
      });
    }
    if (falls > 0) SortWalkedKeys(ASet, from, falls == 1 ? lastFall : 0);
  }
  ASet.FWalked = walked;
  ASet.FInOrder = inOrder;
}

void TFormulaDependencyGraph::SortWalkedKeys(TDirtySet& ASet, size_t AFrom, size_t ASecondRun) const {
  const auto itemAt = [&](size_t AAt) {
    const uint32_t slot = ASet.FKeySlot[AAt];
    return TWalkItem{FSlots[slot].Seq, ASet.FKeys[AAt], slot};
  };
  const auto seqAt = [&](size_t AAt) { return FSlots[ASet.FKeySlot[AAt]].Seq; };
  const auto put = [&](size_t AAt, const TWalkItem& AItem) {
    ASet.FKeys[AAt] = AItem.Cell;
    ASet.FKeySlot[AAt] = AItem.Slot;
    FMarks[AItem.Slot].Pos = static_cast<uint32_t>(AAt);
  };
  const size_t end = ASet.FKeys.size();
  std::vector<TWalkItem>& held = FWalkHeld;
  held.clear();
  if (ASecondRun != 0) {
    // Two runs merged through a copy of the shorter one, which moves only
    // the keys up to where the runs stop interleaving.
    if (ASecondRun - AFrom <= end - ASecondRun) {
      for (size_t i = AFrom; i < ASecondRun; ++i) held.push_back(itemAt(i));
      size_t out = AFrom;
      size_t i = 0;
      size_t j = ASecondRun;
      while (i < held.size() && j < end) put(out++, held[i].Seq < seqAt(j) ? held[i++] : itemAt(j++));
      while (i < held.size()) put(out++, held[i++]);
    } else {
      for (size_t i = ASecondRun; i < end; ++i) held.push_back(itemAt(i));
      size_t out = end;
      size_t i = ASecondRun;
      size_t j = held.size();
      while (j > 0 && i > AFrom) put(--out, seqAt(i - 1) > held[j - 1].Seq ? itemAt(--i) : held[--j]);
      while (j > 0) put(--out, held[--j]);
    }
    return;
  }
  for (size_t i = AFrom; i < end; ++i) held.push_back(itemAt(i));
  SortBySeq(held, FWalkScratch);
  for (size_t i = 0; i < held.size(); ++i) put(AFrom + i, held[i]);
}

bool TFormulaDependencyGraph::KeysInOrder(const TDirtySet& ASet) const noexcept {
  return ASet.FInOrder && ASet.FStarts == 1 && ASet.FGraphVersion == FVersion && ASet.FWalked == ASet.FKeys.size();
}

TCellIdList TFormulaDependencyGraph::OrderDirtySet(const TDirtySet& ASet, TCellIdList* ACyclic) const {
  if (KeysInOrder(ASet)) {
    if (ACyclic != nullptr) ACyclic->clear();
    return ASet.FKeys;
  }
  return Kahn(&ASet.FKeys, ACyclic, &ASet);
}

}  // namespace corvanite
