#pragma once
// Precedents and dependents of the formula cells of a workbook. A formula's
// precedents are rectangles (a single cell is a 1x1 rectangle), kept as such:
// a reference to A1:A100000 is one entry, found again through a spatial
// index per sheet (narrow rectangles by column, as row intervals). Cells are
// packed integer ids; the text keys "s!c,r" exist for callers that show or
// store them. Every registration takes a sequence number, so the dependents
// of a cell come back in registration order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Base.FlatMap.h"
#include "Corvanite.Base.LargeTable.h"
#include "Corvanite.Base.Object.h"
#include "Corvanite.RowIntervalIndex.h"

namespace corvanite {

// A cell of a workbook as one integer: sheet index, column and row packed.
using TCellId = uint64_t;

[[nodiscard]] constexpr TCellId MakeCellId(int32_t ASheetIndex, int32_t ACol, int32_t ARow) noexcept {
  return (static_cast<TCellId>(static_cast<uint32_t>(ASheetIndex)) << 36) |
         (static_cast<TCellId>(static_cast<uint32_t>(ACol) & 0x7FFFu) << 21) |
         static_cast<TCellId>(static_cast<uint32_t>(ARow) & 0x1FFFFFu);
}
[[nodiscard]] constexpr int32_t CellIdSheet(TCellId AId) noexcept { return static_cast<int32_t>(AId >> 36); }
[[nodiscard]] constexpr int32_t CellIdCol(TCellId AId) noexcept { return static_cast<int32_t>((AId >> 21) & 0x7FFFu); }
[[nodiscard]] constexpr int32_t CellIdRow(TCellId AId) noexcept { return static_cast<int32_t>(AId & 0x1FFFFFu); }

// A hash of cell ids that keeps runs of eight rows of a column side by side
// in a flat map, so that walking down a column stays in a few cache lines.
struct TCellIdHash {
  [[nodiscard]] size_t operator()(TCellId AId) const noexcept { return TIntHash{}(AId >> 3) << 3 | (AId & 7); }
};

// A rectangle of one sheet that a formula reads; corners ordered.
struct TDepRect {
  int32_t Sheet = 0;
  int32_t StartCol = 0;
  int32_t StartRow = 0;
  int32_t EndCol = 0;
  int32_t EndRow = 0;

  [[nodiscard]] static TDepRect Cell(int32_t ASheet, int32_t ACol, int32_t ARow) noexcept {
    return TDepRect{ASheet, ACol, ARow, ACol, ARow};
  }
  [[nodiscard]] bool Contains(int32_t ASheet, int32_t ACol, int32_t ARow) const noexcept {
    return ASheet == Sheet && ACol >= StartCol && ACol <= EndCol && ARow >= StartRow && ARow <= EndRow;
  }
  [[nodiscard]] bool IsCell() const noexcept { return StartCol == EndCol && StartRow == EndRow; }
  friend bool operator==(const TDepRect&, const TDepRect&) = default;
};

// The rectangles once each, in the order first seen: what SetDependencies
// keeps of a list.
[[nodiscard]] std::vector<TDepRect> DistinctRects(const std::vector<TDepRect>& ARects);

using TCellIdList = std::vector<TCellId>;

class TFormulaDependencyGraph;

// Cells to recompute, gathered with their dependents, each key once. Formula
// cells are marked in the graph by their slot (one set at a time holds the
// marks; another set's use makes this one mark its keys again), other cells
// are kept by key.
class TDirtySet {
 public:
  [[nodiscard]] const TCellIdList& Keys() const noexcept { return FKeys; }
  [[nodiscard]] bool Contains(TCellId ACell) const;
  // Empty again, as a new set, keeping the storage for the next walk (a
  // change reaching 100,000 cells fills megabytes the system would hand out
  // anew, page by page, to every new set).
  void Clear() noexcept;

 private:
  friend class TFormulaDependencyGraph;
  const TFormulaDependencyGraph* FGraph = nullptr;
  TCellIdList FKeys;
  TFlatMap<TCellId, uint32_t, TCellIdHash> FIndex;  // key to position, for cells without a formula slot
  uint32_t FEpoch = 0;                              // the graph's marks of its slots
  uint64_t FMarkVersion = 0;                        // the graph's version when they were made
  std::vector<bool> FExpanded;                      // by rectangle: its readers are all in the set
  size_t FWalked = 0;
  // What the walk found of each walked key, for ordering the set while the
  // graph is as it was then: the rectangles holding it and its formula slot.
  std::vector<uint32_t> FKeyRectStart;
  std::vector<uint32_t> FKeyRects;
  std::vector<uint32_t> FKeySlot;
  // And Kahn's in-degrees, the rectangles holding keys of the set that each
  // formula reads: the walk meets a formula once from each, so a start has
  // one less than the times it is met again, any other key one more.
  std::vector<uint32_t> FStartPos;  // the starts' positions
  std::vector<uint32_t> FMetAgain;  // a slot for each time it is met again
  // A rectangle for each key found inside it after the first.
  std::vector<uint32_t> FSharedRects;
  uint64_t FGraphVersion = 0;  // 0: nothing recorded, or the graph changed during the walks
  // Whether the keys, walked from one start, are already in Kahn's order:
  // every formula of the set has one key of the set among its precedents,
  // the key it was reached from, so it becomes ready exactly when added.
  uint32_t FStarts = 0;
  bool FInOrder = true;
};

// An order over every formula as OrderAllFormulas makes it, held as the
// graph's slots (4 bytes a formula rather than 8): the cell at a place is
// its slot's when the order was made, those of slots the graph releases
// meanwhile kept aside. Lives no longer than the graph.
class TFormulaOrder {
 public:
  TFormulaOrder() = default;
  TFormulaOrder(const TFormulaOrder&) = delete;
  TFormulaOrder& operator=(const TFormulaOrder&) = delete;
  ~TFormulaOrder();

  [[nodiscard]] size_t size() const noexcept { return FGraph != nullptr ? FSlots.size() : FKeys.size(); }
  [[nodiscard]] TCellId operator[](size_t AIndex) const;

 private:
  friend class TFormulaDependencyGraph;
  // Turns the slots into their cells and leaves the graph.
  void Detach();
  const TFormulaDependencyGraph* FGraph = nullptr;  // set while held as slots
  TLargeVector<uint32_t> FSlots;
  TFlatMap<uint32_t, TCellId> FReleased;  // slots released since, their cells then
  TCellIdList FKeys;
};

class TFormulaDependencyGraph : public TObject {
 public:
  TFormulaDependencyGraph() = default;
  TFormulaDependencyGraph(const TFormulaDependencyGraph&) = delete;
  TFormulaDependencyGraph& operator=(const TFormulaDependencyGraph&) = delete;
  ~TFormulaDependencyGraph() override;

  // Forgets every registration; the storage is kept for the next build.
  void Clear();
  // Room for about AFormulas registrations without growing.
  void Reserve(size_t AFormulas);

  // "%d!%d,%d" of sheet index, column and row.
  [[nodiscard]] static std::u16string CellKey(int32_t ASheetIndex, int32_t ACol, int32_t ARow);
  // True when the key splits into sheet >= 0, column > 0 and row > 0.
  static bool ParseKey(std::u16string_view AKey, int32_t& ASheetIndex, int32_t& ACol, int32_t& ARow);

  // Replaces the cell's precedents; repeated rectangles are kept once, in the
  // order first seen. The cell becomes the last registered dependent of each.
  void SetDependencies(TCellId ACell, const std::vector<TDepRect>& ADeps);
  // Forgets the cell's precedents; formulas that read the cell keep reading it.
  void ClearCell(TCellId ACell);
  [[nodiscard]] bool IsRegistered(TCellId ACell) const {
    const TCellEntry* entry = FCells.Find(ACell);
    return entry != nullptr && entry->Slot != kNone;
  }
  // The registered precedents of the cell, in order first seen.
  [[nodiscard]] std::vector<TDepRect> GetPrecedents(TCellId ACell) const;

  // Appends the formulas that read the cell, each once, in registration order.
  void GetDependents(TCellId ACell, TCellIdList& AList) const;
  // Breadth first; appends every cell depending directly or indirectly on the
  // start cell (never the start cell itself), each once per call.
  void CollectTransitiveDependents(TCellId AStart, TCellIdList& AOut) const;
  // Kahn's order over the set (each id once), ties by queue entry; the ids
  // that cannot be ordered go, in set order, to ACyclic when given.
  [[nodiscard]] TCellIdList TopologicalOrder(const TCellIdList& ADirty, TCellIdList* ACyclic) const;
  // The same over every registered formula in slot order, which is the
  // order of registration after Clear (and of re-registration in place),
  // without a list of them.
  [[nodiscard]] TCellIdList OrderAllFormulas(TCellIdList* ACyclic) const;
  // The same order into AOrder, as slots where every slot is live.
  void OrderAllFormulas(TFormulaOrder& AOrder, TCellIdList* ACyclic) const;

  // Adds the cell (unless present) and then, breadth first, its transitive
  // dependents not present yet. Every key of the set has all its dependents
  // in the set, so the order is that of a separate walk per added cell.
  void AddWithDependents(TCellId ACell, TDirtySet& ASet) const;
  // AddWithDependents of every formula that reads a cell of the rectangle,
  // in registration order; with AExceptTopLeft, not of those that read no
  // cell of it but its top-left one. The cells themselves are not added.
  void AddReadersWithDependents(const TDepRect& ARect, bool AExceptTopLeft, TDirtySet& ASet) const;
  // TopologicalOrder of the set's keys.
  [[nodiscard]] TCellIdList OrderDirtySet(const TDirtySet& ASet, TCellIdList* ACyclic) const;
  // Whether the set's keys as they stand are that order (a walk from one
  // start that reached every formula once, with the graph unchanged since).
  [[nodiscard]] bool KeysInOrder(const TDirtySet& ASet) const noexcept;

  [[nodiscard]] size_t FormulaCount() const noexcept { return FSlots.size() - FFreeSlots.size(); }
  // Distinct rectangles held by the index.
  [[nodiscard]] size_t RectCount() const noexcept { return FRects.size(); }
  // Bytes the graph's tables take (capacity, not use).
  [[nodiscard]] size_t MemoryBytes() const noexcept;

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  // What the graph holds for one cell: its formula and its 1x1 rectangle.
  struct TCellEntry {
    uint32_t Slot = kNone;  // into FSlots
    uint32_t Rect = kNone;  // into FRects
  };
  // The cells' entries in pages of 32 rows of one column, found through a
  // map by page: a column of formulas costs 8 bytes a cell, and a walk that
  // stays in a few columns finds its pages without hashing. Entries never
  // move until Clear.
  class TCellTable {
   public:
    static constexpr int kPageShift = 5;
    static constexpr uint32_t kPageCells = 1u << kPageShift;
    // The pages looked up last, by column.
    struct TMemo {
      static constexpr size_t kSize = 8;
      std::array<uint64_t, kSize> Page;
      std::array<TCellEntry*, kSize> At;
      TMemo() { Page.fill(UINT64_MAX); }
    };
    [[nodiscard]] TCellEntry* Find(TCellId ACell) const noexcept {
      const uint32_t* page = FPageIndex.Find(ACell >> kPageShift);
      return page != nullptr ? PageAt(*page) + (ACell & (kPageCells - 1)) : nullptr;
    }
    [[nodiscard]] TCellEntry* Find(TCellId ACell, TMemo& AMemo) const noexcept {
      const uint64_t key = ACell >> kPageShift;
      const size_t at = static_cast<size_t>(ACell >> 21) & (TMemo::kSize - 1);
      if (AMemo.Page[at] != key) {
        const uint32_t* page = FPageIndex.Find(key);
        AMemo.Page[at] = key;
        AMemo.At[at] = page != nullptr ? PageAt(*page) : nullptr;
      }
      return AMemo.At[at] != nullptr ? AMemo.At[at] + (ACell & (kPageCells - 1)) : nullptr;
    }
    // The cell's entry, made empty when there was none.
    [[nodiscard]] TCellEntry& Get(TCellId ACell) {
      const uint64_t key = ACell >> kPageShift;
      const size_t at = static_cast<size_t>(ACell >> 21) & (TMemo::kSize - 1);
      TCellEntry* page = FGetMemo.Page[at] == key ? FGetMemo.At[at] : GetPage(key, at);
      return page[ACell & (kPageCells - 1)];
    }
    void Clear() noexcept;
    void Reserve(size_t ACells);
    [[nodiscard]] size_t MemoryBytes() const noexcept;

   private:
    [[nodiscard]] TCellEntry* PageAt(uint32_t APage) const noexcept { return FPageAt[APage]; }
    TFlatMap<uint64_t, uint32_t> FPageIndex;  // cell id >> kPageShift to page
    // Pages are cut from chunks of 16 KB at first, doubling to 2 MB, kept
    // through Clear.
    std::vector<TLargeArray<TCellEntry>> FChunks;
    size_t FChunkPages = 0;  // of the last chunk
    size_t FChunkFree = 0;   // pages of the last chunk not cut yet
    std::vector<TCellEntry*> FPageAt;
    uint32_t FPages = 0;  // in use
    [[nodiscard]] TCellEntry* GetPage(uint64_t AKey, size_t AMemoAt);
    TMemo FGetMemo;
  };
  // One registration reading a rectangle: a node of the rectangle's ring of
  // readers, found also from the formula's range of FFormulaReaders.
  struct TReader {
    uint32_t Slot;  // kNone once the registration is gone
    uint32_t Rect;
    uint32_t Next;  // into FReaders
  };
  // A live reader taken out for merging by sequence.
  struct TReaderRef {
    uint64_t Seq;
    uint32_t Slot;
  };
  // 20 bytes: a single cell's id in two halves, or (for a rectangle of
  // several cells) kMultiCell and the index of its corners in FMultiRects.
  struct TRectEntry {
    uint32_t WhereLow = 0;
    uint32_t WhereHigh = 0;
    // The last reader, whose Next is the first: readers in sequence order,
    // gone ones skipped until they are dropped.
    uint32_t Tail = kNone;
    uint32_t Count = 0;  // gone readers included
    uint32_t Live = 0;
  };
  static constexpr uint32_t kMultiCell = UINT32_MAX;  // a WhereHigh no cell id has
  [[nodiscard]] static TRectEntry CellRectEntry(TCellId ACell) noexcept {
    return TRectEntry{static_cast<uint32_t>(ACell), static_cast<uint32_t>(ACell >> 32)};
  }
  [[nodiscard]] TDepRect RectOf(uint32_t ARect) const noexcept {
    const TRectEntry& entry = FRects[ARect];
    if (entry.WhereHigh == kMultiCell) return FMultiRects[entry.WhereLow];
    const TCellId cell = (static_cast<TCellId>(entry.WhereHigh) << 32) | entry.WhereLow;
    return TDepRect::Cell(CellIdSheet(cell), CellIdCol(cell), CellIdRow(cell));
  }
  [[nodiscard]] const TDepRect& MultiRectOf(uint32_t ARect) const noexcept {
    return FMultiRects[FRects[ARect].WhereLow];
  }
  // A formula entry's ReaderCount with this bit: its readers are the nodes
  // FReaders[ReaderStart, ReaderStart + count) themselves (as registering a
  // formula appends them, unless it reuses freed nodes), with no list.
  static constexpr uint32_t kDirectReaders = 1u << 31;
  struct TFormulaEntry {
    uint64_t Seq = 0;  // 0: the slot is free
    TCellId Cell = 0;
    // Its readers, one per rectangle in order first seen:
    // FFormulaReaders[ReaderStart, ReaderStart + ReaderCount), or FReaders'
    // nodes themselves (kDirectReaders).
    uint32_t ReaderStart = 0;
    uint32_t ReaderCount = 0;
    [[nodiscard]] uint32_t Readers() const noexcept { return ReaderCount & ~kDirectReaders; }
  };
  // The formula's AIndex-th reader node.
  [[nodiscard]] uint32_t ReaderNode(const TFormulaEntry& AFormula, uint32_t AIndex) const noexcept {
    return (AFormula.ReaderCount & kDirectReaders) != 0 ? AFormula.ReaderStart + AIndex
                                                        : FFormulaReaders[AFormula.ReaderStart + AIndex];
  }

  [[nodiscard]] uint32_t InternRect(const TDepRect& ARect);
  void IndexRect(uint32_t AEntry);
  void ReleaseSlot(uint32_t ASlot);
  [[nodiscard]] uint32_t AppendReader(uint32_t ARect, uint32_t ASlot);
  void CompactReaders(TRectEntry& AEntry);
  void CompactFormulaReaders();
  template <typename F>
  void ForEachLiveReader(const TRectEntry& AEntry, F&& AFunc) const;
  void AppendReaders(const TRectEntry& AEntry, std::vector<TReaderRef>& AOut) const;
  // The cell pages and columns looked up last (a few columns each) and the
  // block, for walks that stay in a few columns.
  struct TRectLookupMemo {
    static constexpr size_t kColumns = 8;
    TCellTable::TMemo Cells;
    std::array<uint64_t, kColumns> ColumnKey;
    std::array<const TRowIntervalIndex*, kColumns> Column{};
    TRectLookupMemo() { ColumnKey.fill(UINT64_MAX); }
    uint64_t BlockKey = UINT64_MAX;
    const std::vector<uint32_t>* Bucket = nullptr;
  };
  void RectsContaining(TCellId ACell, const TCellEntry* AEntry, std::vector<uint32_t>& AOut,
                       TRectLookupMemo* AMemo = nullptr) const;
  static void MergeRuns(std::vector<TReaderRef>& AReaders, const std::vector<size_t>& ARuns);
  // AWalk: the dirty set the keys come from, when its walk still fits the graph.
  // AKeys null: every slot, in slot order, all live; then with ASlots the
  // order goes there as slots and nothing is returned.
  [[nodiscard]] TCellIdList Kahn(const TCellIdList* AKeys, TCellIdList* ACyclic, const TDirtySet* AWalk = nullptr,
                                 TLargeVector<uint32_t>* ASlots = nullptr) const;
  // Makes the slot marks the set's, marking its keys again when another set
  // held them or the graph changed since.
  void ClaimMarks(TDirtySet& ASet) const;
  [[nodiscard]] bool MarksHeldBy(const TDirtySet& ASet) const noexcept {
    return ASet.FEpoch != 0 && ASet.FEpoch == FMarkOwner && ASet.FMarkVersion == FVersion;
  }
  [[nodiscard]] bool SetContains(const TDirtySet& ASet, TCellId ACell) const;
  friend class TDirtySet;
  friend class TFormulaOrder;

  uint64_t FVersion = 1;  // advanced by every change of the registrations
  TCellTable FCells;
  TLargeVector<TFormulaEntry> FSlots;
  std::vector<uint32_t> FFreeSlots;
  TLargeVector<uint32_t> FFormulaReaders;  // the formulas' readers, a range each
  size_t FFormulaReadersGarbage = 0;      // entries of FFormulaReaders no formula owns
  TLargeVector<TRectEntry> FRects;
  std::vector<TDepRect> FMultiRects;  // corners of the rectangles of several cells
  TLargeVector<TReader> FReaders;
  uint32_t FFreeReader = kNone;                 // list of unused FReaders entries
  TFlatMap<uint32_t, uint32_t> FRectIndex;      // rectangles of several cells, by key (see InternRect)
  TFlatMap<uint64_t, uint32_t> FBucketIndex;    // block to FBuckets entry
  std::vector<std::vector<uint32_t>> FBuckets;  // rectangles of several cells, by block
  std::vector<uint32_t> FLargeRects;            // ones spanning too many blocks
  TFlatMap<uint64_t, uint32_t> FColumnIndex;    // sheet and column to FColumns entry
  std::vector<TRowIntervalIndex> FColumns;      // narrow rectangles, by column
  uint64_t FNextSeq = 1;
  // Rectangles interned last: single cells by a few bits of their position
  // (formulas of one row often read the same cells), and the last of several
  // cells. A rectangle keeps its entry until Clear.
  struct TInternMemo {
    TCellId Cell = UINT64_MAX;
    uint32_t Rect = kNone;
  };
  static constexpr size_t kInternMemoSize = 16;
  std::array<TInternMemo, kInternMemoSize> FCellRectMemo{};
  TDepRect FLastRect{};
  uint32_t FLastRectId = kNone;
  // Dirty-set marks by formula slot: the epoch of the set holding the slot
  // and its position there, side by side. All zero (epoch 0 is no set's)
  // until a set marks the slot, so that a table is taken from the system
  // zeroed and unwritten: the first change after a build writes only the
  // marks it sets.
  struct TMark {
    uint32_t Epoch;
    uint32_t Pos;
  };
  class TMarkTable {
   public:
    TMarkTable() = default;
    TMarkTable(const TMarkTable&) = delete;
    TMarkTable& operator=(const TMarkTable&) = delete;
    ~TMarkTable();
    [[nodiscard]] TMark& operator[](size_t AIndex) const noexcept { return FData[AIndex]; }
    [[nodiscard]] size_t size() const noexcept { return FSize; }
    [[nodiscard]] TMark* begin() const noexcept { return FData; }
    [[nodiscard]] TMark* end() const noexcept { return FData + FSize; }
    // At least ASize marks, the new ones zero.
    void Grow(size_t ASize);

   private:
    TMark* FData = nullptr;
    size_t FSize = 0;
    size_t FMappedBytes = 0;  // of a block mapped on its own, else 0 (from calloc)
  };
  mutable TMarkTable FMarks;
  mutable uint32_t FEpoch = 0;
  mutable uint32_t FMarkOwner = 0;
  // Kahn's working tables, kept between orderings so that a change does not
  // map and fault them in afresh.
  struct TKahnTables {
    TLargeVector<uint8_t> Pending;
    TLargeVector<uint32_t> Places;
    TLargeVector<uint8_t> InDegree;
    TLargeVector<uint32_t> Queue;
    std::vector<TReaderRef> Ready;
    std::vector<TReaderRef> Scratch;
  };
  mutable TKahnTables FKahnTables;
  // The orders held as slots, told of every slot released.
  mutable std::vector<TFormulaOrder*> FHeldOrders;
  // A key the walk appended, taken out while the new keys of one walked key
  // are put in sequence order.
  struct TWalkItem {
    uint64_t Seq;
    TCellId Cell;
    uint32_t Slot;
  };
  // The keys from AFrom on put in sequence order; ASecondRun, when not 0,
  // splits them into two runs each in that order.
  void SortWalkedKeys(TDirtySet& ASet, size_t AFrom, size_t ASecondRun) const;
  // Its lists, kept between walks.
  mutable std::vector<TWalkItem> FWalkHeld;
  mutable std::vector<TWalkItem> FWalkScratch;
};

inline TCellId TFormulaOrder::operator[](size_t AIndex) const {
  if (FGraph == nullptr) return FKeys[AIndex];
  const uint32_t slot = FSlots[AIndex];
  if (const TCellId* cell = FReleased.Empty() ? nullptr : FReleased.Find(slot)) return *cell;
  return FGraph->FSlots[slot].Cell;
}

}  // namespace corvanite
