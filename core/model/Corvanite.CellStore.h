#pragma once
// The cells of a sheet. To its users the store is a table from the A1 key of
// a cell to its TCell, holding only non-empty cells; inside, cells live in
// rows (sorted by column) under a paged row directory, as 16-byte records:
// number, interned text, boolean, error or style-only cells are stored whole
// in the record, and so are such cells with an own format, which is kept
// once for all of them (with their style index) in a table of the store; formulas with a plain cached result sit in a small side
// table, and every rarer part (own format, rich text, sparkline, any unusual
// field combination) behind an index in another. Enumeration is row-major (row, then column) without sorting.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Corvanite.Base.FlatMap.h"
#include "Corvanite.Base.LargeTable.h"
#include "Corvanite.Cell.h"
#include "Corvanite.FormulaShape.h"
#include "Corvanite.Types.h"

namespace corvanite {

class TCellStore;

// A form of a cell's formula that the evaluator derives and keeps with the
// cell. The store only holds it, with the position it was made for, and drops
// it whenever the formula text changes.
class TCompiledFormula {
 public:
  virtual ~TCompiledFormula() = default;
};
using TCompiledFormulaPtr = std::shared_ptr<const TCompiledFormula>;

namespace cellstore_detail {

struct TCompiledSlot {
  TCompiledFormulaPtr Form;
  int32_t Col = 0;
  int32_t Row = 0;
};

// The payload of a value whose kind uses at most one field: a number, or the
// id of an interned text; in a formula record, the formula part and the shape.
union TPlainBits {
  double Number;
  struct {
    uint32_t Ref;
    uint32_t Shape;
  };
};

// One stored cell. Kind is a TCellValueKind for cells stored whole (Bits and
// Aux hold the value: a number, a text id, a boolean or an error code),
// kFormulaKind or kExtraKind for cells whose parts live in a side table
// (Bits.Ref is then the index there).
struct TStoredCell {
  TPlainBits Bits;
  int32_t StyleIndex;
  uint16_t Col;
  uint8_t Kind;
  uint8_t Aux;
};
static_assert(sizeof(TStoredCell) == 16);

inline constexpr uint8_t kFormulaKind = 0xFE;
inline constexpr uint8_t kExtraKind = 0xFF;

// A formula cell with nothing else but a plain cached result: the common
// shape, kept small and updated in place by every recalculation. Its text is
// its shape (whose id its record holds) rendered at the anchor, the position
// it was stored at (the cell may have moved since). A boolean or error result
// keeps its code in CachedBits.Ref.
struct TFormulaPart {
  TPlainBits CachedBits{0};
  int32_t AnchorRow = 0;
  uint16_t AnchorCol = 0;
  uint8_t CachedKind = 0;
  bool HasCachedValue = false;
};
static_assert(sizeof(TFormulaPart) == 16);

// Grows a block of ACapacity items of ASize bytes to ANewCapacity, keeping
// the first ACount; the memory of PodArrayAllocate. Large blocks are mappings
// of their own that grow by remapping, so their items are never copied and
// their pages are touched once.
[[nodiscard]] void* PodArrayGrow(void* AData, size_t ASize, size_t ACount, size_t ACapacity, size_t ANewCapacity);
void PodArrayFree(void* AData, size_t ASize, size_t ACapacity) noexcept;

// A growing array of trivially copyable items (the formula parts: a large
// sheet holds millions).
template <typename T>
class TPodArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  TPodArray() noexcept = default;
  TPodArray(const TPodArray&) = delete;
  TPodArray& operator=(const TPodArray&) = delete;
  ~TPodArray() { clear(); }

  [[nodiscard]] size_t size() const noexcept { return FSize; }
  [[nodiscard]] size_t capacity() const noexcept { return FCapacity; }
  [[nodiscard]] bool empty() const noexcept { return FSize == 0; }
  T& operator[](size_t AIndex) noexcept { return FData[AIndex]; }
  const T& operator[](size_t AIndex) const noexcept { return FData[AIndex]; }
  T* begin() noexcept { return FData; }
  T* end() noexcept { return FData + FSize; }
  T& emplace_back() {
    if (FSize == FCapacity) {
      const size_t grown = std::max<size_t>(16, FCapacity * 2);
      FData = static_cast<T*>(PodArrayGrow(FData, sizeof(T), FSize, FCapacity, grown));
      FCapacity = grown;
    }
    return *::new (static_cast<void*>(FData + FSize++)) T();
  }
  // Empties the array and gives its memory back.
  void clear() noexcept {
    PodArrayFree(FData, sizeof(T), FCapacity);
    FData = nullptr;
    FSize = 0;
    FCapacity = 0;
  }

 private:
  T* FData = nullptr;
  size_t FSize = 0;
  size_t FCapacity = 0;
};

// The formula shapes of a store, each kept once with a use count, and with
// the compiled form that fits every cell of an exact shape.
class TShapeTable {
 public:
  // The shape's id, its use count raised.
  uint32_t Acquire(TFormulaShape&& AShape);
  void AddRef(uint32_t AId) noexcept { ++FEntries[AId].Refs; }
  void Release(uint32_t AId) noexcept;
  [[nodiscard]] const TFormulaShape& Get(uint32_t AId) const noexcept { return FEntries[AId].Shape; }
  [[nodiscard]] bool Live(uint32_t AId) const noexcept { return AId < FEntries.size() && FEntries[AId].Refs > 0; }
  [[nodiscard]] TCompiledFormulaPtr& Form(uint32_t AId) const noexcept { return FEntries[AId].Form; }
  void Clear() noexcept;
  [[nodiscard]] size_t Count() const noexcept { return FLive; }
  // Bytes held by the table and its shapes.
  [[nodiscard]] size_t MemoryBytes() const noexcept;

 private:
  struct TEntry {
    TFormulaShape Shape;
    uint64_t Hash = 0;
    uint32_t Refs = 0;
    uint32_t Next = UINT32_MAX;  // the next entry of the same hash
    mutable TCompiledFormulaPtr Form;
  };
  std::vector<TEntry> FEntries;
  std::vector<uint32_t> FFree;
  TFlatMap<uint64_t, uint32_t> FHeads;  // hash to its first entry
  size_t FLive = 0;
};

// The own formats of plain cells, each kept once with the cell's style index
// and a use count. A plain record whose StyleIndex is negative holds the
// bitwise complement of its entry's id.
class TOwnFormatTable {
 public:
  // The id of the pair, its use count raised.
  uint32_t Acquire(int32_t AStyleIndex, const TCellFormat& AFormat);
  void AddRef(uint32_t AId) noexcept { ++FEntries[AId].Refs; }
  void Release(uint32_t AId) noexcept;
  [[nodiscard]] const TCellFormat& Format(uint32_t AId) const noexcept { return FEntries[AId].Format; }
  [[nodiscard]] int32_t StyleIndex(uint32_t AId) const noexcept { return FEntries[AId].StyleIndex; }
  void Clear() noexcept;
  [[nodiscard]] size_t Count() const noexcept { return FLive; }

 private:
  struct TEntry {
    TCellFormat Format;
    uint64_t Hash = 0;
    int32_t StyleIndex = 0;
    uint32_t Refs = 0;
    uint32_t Next = UINT32_MAX;  // the next entry of the same hash
  };
  std::vector<TEntry> FEntries;
  std::vector<uint32_t> FFree;
  TFlatMap<uint64_t, uint32_t> FHeads;  // hash to its first entry
  size_t FLive = 0;
};

// Every other cell that does not fit its record.
struct TCellExtra {
  TCellValue Value;
  TCellValue CachedValue;
  bool HasCachedValue = false;
  bool HasFormatOverride = false;
  std::unique_ptr<TCellFormat> Format;        // null: the default format
  std::unique_ptr<TRichTextRuns> RichText;    // null: no runs
  std::unique_ptr<TSparklineData> Sparkline;  // null: the default sparkline
  mutable TCompiledSlot Compiled;              // of a formula; a cache beside the contents
};

// The memory of the rows' cells of one store. Blocks of up to kMaxPooled
// cells are cut from chunks and kept on a list per size when given back;
// wider rows come from the heap. Chunks double up to 2 MB and are then
// mapped in huge pages, so that writing a large sheet's rows faults once per
// 2 MB rather than once per 4 KB; nor does a block carry the heap's header.
// Everything goes back to the system with Clear or the arena.
struct TRowPage;

class TRowArena {
 public:
  TRowArena() noexcept = default;
  TRowArena(const TRowArena&) = delete;
  TRowArena& operator=(const TRowArena&) = delete;
  ~TRowArena() { Clear(); }

  [[nodiscard]] TStoredCell* Allocate(uint32_t ACapacity);
  void Free(TStoredCell* ACells, uint32_t ACapacity) noexcept;
  // A new empty page of rows, and a page given back (its rows' blocks freed).
  [[nodiscard]] TRowPage* NewPage();
  void FreePage(TRowPage* APage) noexcept;
  // Forgets every block: the rows must be forgotten too.
  void Clear() noexcept;

 private:
  struct TFreeBlock {
    TFreeBlock* Next;
  };
  struct TChunk {
    void* Data;
    size_t Bytes;
  };
  static constexpr uint32_t kMaxPooled = 64;
  void NewChunk(size_t ABytes);
  [[nodiscard]] void* Cut(size_t ABytes);

  TFreeBlock* FFree[kMaxPooled + 1] = {};
  TFreeBlock* FFreePages = nullptr;
  char* FNext = nullptr;
  char* FEnd = nullptr;
  size_t FChunkBytes = 0;
  std::vector<TChunk> FChunks;
};

// The cells of one row, sorted by column; a row of one cell needs no block.
// The row's block belongs to its store's arena: every call that may grow or
// free it takes the arena, and a row is given up only with its block freed
// (or with the whole arena).
class TRowCells {
 public:
  TRowCells() noexcept : FHeap(nullptr) {}
  TRowCells(const TRowCells&) = delete;
  TRowCells& operator=(const TRowCells&) = delete;
  TRowCells& operator=(TRowCells&&) = delete;
  // Moving hands the records over without touching them; the source is left empty.
  TRowCells(TRowCells&& AOther) noexcept : FHeap(nullptr) { Swap(AOther); }
  ~TRowCells() = default;

  void Swap(TRowCells& AOther) noexcept;
  // Frees this row's block and takes AOther's records; AOther is left empty.
  void TakeFrom(TRowCells& AOther, TRowArena& AArena) noexcept {
    Clear(AArena);
    Swap(AOther);
  }

  [[nodiscard]] uint32_t Size() const noexcept { return FCount; }
  [[nodiscard]] TStoredCell* Data() noexcept { return FCapacity > 1 ? FHeap : &FInline; }
  [[nodiscard]] const TStoredCell* Data() const noexcept { return FCapacity > 1 ? FHeap : &FInline; }
  // Index of the first cell at or right of the column.
  [[nodiscard]] uint32_t LowerBound(uint16_t ACol) const noexcept;
  // The same for a row whose last cell is at or right of the column.
  [[nodiscard]] uint32_t SearchLowerBound(uint16_t ACol) const noexcept;
  // Opens a slot at the index and returns it (contents unset).
  TStoredCell* InsertAt(uint32_t AIndex, TRowArena& AArena);
  // InsertAt(Size()): a slot right of the row's last cell.
  TStoredCell* Append(TRowArena& AArena) {
    if (FCount < FCapacity) return Data() + FCount++;
    return InsertAt(FCount, AArena);
  }
  // Room for ACapacity cells without further growth.
  void Reserve(uint32_t ACapacity, TRowArena& AArena);
  void EraseAt(uint32_t AIndex, TRowArena& AArena) noexcept;
  // Removes the cells at AFirst..ALast-1.
  void EraseRange(uint32_t AFirst, uint32_t ALast, TRowArena& AArena) noexcept;
  // Forgets the records (their parts are the caller's to release).
  void Clear(TRowArena& AArena) noexcept {
    ReleaseStorage(AArena);
    FCount = 0;
  }
  void ReleaseStorage(TRowArena& AArena) noexcept;

 private:
  union {
    TStoredCell FInline;
    TStoredCell* FHeap;
  };
  uint16_t FCount = 0;
  uint16_t FCapacity = 1;
};

inline constexpr int32_t kPageShift = 8;
inline constexpr int32_t kPageRows = 1 << kPageShift;
inline constexpr int32_t kMaxPages = kMaxRows / kPageRows;

struct TRowPage {
  TRowCells Rows[kPageRows];
  uint32_t CellCount = 0;
};

// A page of the store's directory: it goes back to its arena with its rows' blocks.
struct TRowPageRelease {
  TRowArena* Arena = nullptr;
  void operator()(TRowPage* APage) const noexcept { Arena->FreePage(APage); }
};
using TRowPagePtr = std::unique_ptr<TRowPage, TRowPageRelease>;

// Slots that start out zero. A large table is a mapping of its own, whose
// pages the system gives zeroed: nothing is cleared that is about to be
// written.
class TZeroSlots {
 public:
  TZeroSlots() noexcept = default;
  TZeroSlots(const TZeroSlots&) = delete;
  TZeroSlots& operator=(const TZeroSlots&) = delete;
  ~TZeroSlots() { Free(); }

  // ACount zero slots in place of the old ones.
  void Reset(size_t ACount);
  void Free() noexcept;
  void Swap(TZeroSlots& AOther) noexcept {
    std::swap(FData, AOther.FData);
    std::swap(FSize, AOther.FSize);
  }
  [[nodiscard]] size_t size() const noexcept { return FSize; }
  uint64_t& operator[](size_t AIndex) noexcept { return FData[AIndex]; }
  const uint64_t* begin() const noexcept { return FData; }
  const uint64_t* end() const noexcept { return FData + FSize; }

 private:
  uint64_t* FData = nullptr;
  size_t FSize = 0;
};

// Texts of text cells, each stored once with a use count. The texts lie one
// after another in blocks of the pool's own (no allocation per text); the
// room of released texts is won back by moving the live ones together once
// it outweighs them, so a text read through Get is valid until the pool is
// next written.
class TTextPool {
 public:
  TTextPool() noexcept = default;
  TTextPool(const TTextPool&) = delete;
  TTextPool& operator=(const TTextPool&) = delete;
  ~TTextPool();

  uint32_t Acquire(std::u16string_view AText) { return Acquire(AText, HashOf(AText)); }
  // The same for a text whose HashOf is known.
  uint32_t Acquire(std::u16string_view AText, uint32_t AHash);
  // The hash the texts are held by.
  [[nodiscard]] static uint32_t HashOf(std::u16string_view AText) noexcept;
  // One more use of a text already held (its id from Acquire, not yet released).
  void AddRef(uint32_t AId) noexcept { ++FEntries[AId].Refs; }
  void Release(uint32_t AId) noexcept;
  [[nodiscard]] std::u16string_view Get(uint32_t AId) const noexcept {
    return std::u16string_view(FEntries[AId].Data, FEntries[AId].Size);
  }
  void Clear() noexcept;
  [[nodiscard]] size_t Count() const noexcept { return FLive; }
  // Asks the memory for the slot where the text's lookup starts.
  void Prefetch(std::u16string_view AText) const noexcept { PrefetchHash(HashOf(AText)); }
  void PrefetchHash(uint32_t AHash) const noexcept;
  // Room for ACount texts in all without the entries or the slots growing
  // (a hint: the entries' memory is only claimed, and only touched as texts arrive).
  void Reserve(size_t ACount);
  // Code units held in blocks, and those of them that belong to released texts.
  [[nodiscard]] size_t HeldUnits() const noexcept { return FHeldUnits; }
  [[nodiscard]] size_t DeadUnits() const noexcept { return FDeadUnits; }

 private:
  struct TEntry {
    const char16_t* Data = nullptr;
    uint32_t Size = 0;
    uint32_t Hash = 0;
    uint32_t Refs = 0;
  };
  struct TBlock {
    char16_t* Data;
    size_t Units;
  };
  void Rehash(size_t ACapacity);
  // Room for AUnits code units in the blocks.
  [[nodiscard]] char16_t* Place(size_t AUnits);
  [[nodiscard]] static TBlock NewBlock(size_t AUnits);
  static void FreeBlock(const TBlock& ABlock) noexcept;
  // Moves the live texts into one new block and frees the others.
  void Compact() noexcept;

  std::vector<TEntry, TLargeTableAllocator<TEntry>> FEntries;
  std::vector<uint32_t> FFree;
  // Open addressing, linear probing. A slot holds the text's hash in its
  // high half and in its low half 0 (free), kTombstone (deleted) or id + 1,
  // so that a probe reads an entry only for an equal hash.
  TZeroSlots FSlots;
  std::vector<TBlock> FBlocks;
  char16_t* FNext = nullptr;  // the free room of the last block
  char16_t* FEnd = nullptr;
  size_t FBlockUnits = 0;  // the size of the next block
  size_t FHeldUnits = 0;
  size_t FDeadUnits = 0;
  size_t FLive = 0;
  size_t FTombstones = 0;
};

}  // namespace cellstore_detail

// The parts of a cell that holds nothing but a plain value (none, a text, a
// number, a logical or an error), a style index and possibly an own format:
// no formula, rich text, cached result or sparkline. Text and OwnFormat point
// into the store (or the caller's data) and live as long as it is not written.
struct TPlainCellParts {
  TCellValueKind Kind = cvkEmpty;
  double Number = 0;
  std::u16string_view Text;
  bool BooleanValue = false;
  TCellErrorCode ErrorCode = ceNone;
  int32_t StyleIndex = 0;
  const TCellFormat* OwnFormat = nullptr;  // null: no own format
  // Whether a cell of these parts is the empty cell.
  [[nodiscard]] bool IsEmpty() const noexcept { return Kind == cvkEmpty && StyleIndex == 0 && OwnFormat == nullptr; }
  // The value of these parts.
  [[nodiscard]] TCellValue Value() const;
  // The whole cell.
  [[nodiscard]] TCell ToCell() const;
};

// A read-only look at one stored cell without copying it. A view of an absent
// cell reads as the empty cell. Valid until the store is next written.
class TCellView {
 public:
  TCellView() noexcept = default;

  [[nodiscard]] bool Assigned() const noexcept { return FCell != nullptr; }
  explicit operator bool() const noexcept { return FCell != nullptr; }

  [[nodiscard]] inline TCellValueKind Kind() const noexcept;
  [[nodiscard]] double Number() const noexcept;
  // A number cell stored whole (no rarer parts): its number, read in place.
  [[nodiscard]] bool TryGetPlainNumber(double& ANumber) const noexcept {
    if (FCell == nullptr || FCell->Kind != cvkNumber) return false;
    ANumber = FCell->Bits.Number;
    return true;
  }
  // A formula cell kept in the common small form whose cached result is a
  // number: that number, read in place.
  [[nodiscard]] inline bool TryGetCachedPlainNumber(double& ANumber) const noexcept;
  // The Text field of the value (text cells; the empty text otherwise unless set).
  [[nodiscard]] std::u16string_view Text() const noexcept;
  [[nodiscard]] bool BooleanValue() const noexcept;
  [[nodiscard]] TCellErrorCode ErrorCode() const noexcept;
  // The formula text, as it was written.
  [[nodiscard]] std::u16string Formula() const;
  // The same into AOut, reusing its storage.
  void FormulaInto(std::u16string& AOut) const;
  // The shape of a formula kept as one, and the cell it is rendered at to
  // give the formula text (the shape lives as long as the store is not
  // written); null for any other cell.
  [[nodiscard]] const TFormulaShape* FormulaShape(int32_t& AAnchorCol, int32_t& AAnchorRow) const noexcept;
  [[nodiscard]] inline int32_t StyleIndex() const noexcept;
  [[nodiscard]] bool HasFormatOverride() const noexcept;
  [[nodiscard]] const TCellFormat& FormatOverride() const noexcept;
  [[nodiscard]] const TRichTextRuns& RichText() const noexcept;
  [[nodiscard]] inline bool HasCachedValue() const noexcept;
  [[nodiscard]] TCellValue CachedValue() const;
  // The cached result's parts without a copy.
  [[nodiscard]] inline TCellValueKind CachedKind() const noexcept;
  [[nodiscard]] inline double CachedNumber() const noexcept;
  [[nodiscard]] std::u16string_view CachedText() const noexcept;
  [[nodiscard]] const TSparklineData& Sparkline() const noexcept;
  // Sparkline().Kind != spkNone, read in place.
  [[nodiscard]] inline bool HasSparkline() const noexcept;

  [[nodiscard]] TCellValue Value() const;
  [[nodiscard]] TCell ToCell() const;
  // ToCell into an existing cell, reusing its storage. True when the cell has
  // no format override, rich text or sparkline; with AOutIsPlain (AOut has
  // none either) those parts of AOut are then left as they are.
  bool ReadInto(TCell& AOut, bool AOutIsPlain = false) const;
  // The cell's parts when it holds nothing but a plain value, a style index
  // and possibly an own format (TPlainCellParts); false for any other cell.
  // An absent cell reads as the empty parts.
  bool ReadPlain(TPlainCellParts& AOut) const noexcept;

  // The compiled form kept with the formula when it was made for this
  // position (cells move with row and column shifts); null otherwise.
  [[nodiscard]] inline TCompiledFormulaPtr CompiledFormula(int32_t ACol, int32_t ARow) const noexcept;
  // The form CompiledFormula gives when the cell's shape keeps it, borrowed
  // (valid until the store's next write); null otherwise.
  [[nodiscard]] inline const TCompiledFormula* ShapeCompiledFormula(int32_t ACol, int32_t ARow) const noexcept;
  // Keeps a compiled form with a formula cell; the cell's contents do not change.
  void KeepCompiledFormula(int32_t ACol, int32_t ARow, TCompiledFormulaPtr AForm) const;

 private:
  friend class TCellStore;
  TCellView(const cellstore_detail::TStoredCell* ACell, const TCellStore* AStore) noexcept
      : FCell(ACell), FStore(AStore) {}
  [[nodiscard]] inline const cellstore_detail::TCellExtra* Extra() const noexcept;
  [[nodiscard]] inline const cellstore_detail::TFormulaPart* FormulaPart() const noexcept;
  // The own-format entry of a plain record that has one, or -1.
  [[nodiscard]] int64_t OwnFormatId() const noexcept {
    return FCell != nullptr && FCell->Kind <= cvkError && FCell->StyleIndex < 0 ? ~int64_t{FCell->StyleIndex} : -1;
  }
  // The compiled form of a cell that its shape's form does not serve.
  [[nodiscard]] TCompiledFormulaPtr OwnCompiledFormula(int32_t ACol, int32_t ARow) const noexcept;

  const cellstore_detail::TStoredCell* FCell = nullptr;
  const TCellStore* FStore = nullptr;
};

// A cell of a row written by TCellStore::PutPlainRow: a number (Number), a
// logical (Number != 0) or a text (Text), by Kind. A text may instead be one
// held by HoldText (Held, Text then unused), stored as PutHeldText stores it.
// With HasTextHash, TextHash is TCellStore::TextHash of Text, worked out by the caller.
struct TPlainCell {
  static constexpr uint32_t kNotHeld = UINT32_MAX;
  int32_t Col;
  TCellValueKind Kind;
  int32_t StyleIndex;
  double Number;
  std::u16string_view Text;
  uint32_t Held = kNotHeld;
  uint32_t TextHash = 0;
  bool HasTextHash = false;
};

class TCellStore {
 public:
  TCellStore();
  TCellStore(const TCellStore&) = delete;
  TCellStore& operator=(const TCellStore&) = delete;
  ~TCellStore();

  [[nodiscard]] size_t Count() const noexcept { return FCount; }
  [[nodiscard]] bool Empty() const noexcept { return FCount == 0; }
  // Distinct texts held for text cells and cached text results.
  [[nodiscard]] size_t TextCount() const noexcept { return FTexts.Count(); }

  // Lookups by position; invalid positions are simply not found.
  [[nodiscard]] inline TCellView Find(int32_t ACol, int32_t ARow) const noexcept;
  [[nodiscard]] bool Contains(int32_t ACol, int32_t ARow) const noexcept { return Find(ACol, ARow).Assigned(); }
  // Copies the plain numbers of column ACol from row AFromRow down, at most
  // ACount of them and none below row AToRow, up to the first row whose
  // cell there is missing or anything else; returns how many it copied.
  [[nodiscard]] inline size_t PlainNumbersDown(int32_t ACol, int32_t AFromRow, int32_t AToRow, double* AOut,
                                               size_t ACount) const noexcept;
  // A copy of the cell, or the empty cell.
  [[nodiscard]] TCell Get(int32_t ACol, int32_t ARow) const;

  // Lookups by key text; only exact keys (as TCellAddress.ToKey writes them) match.
  [[nodiscard]] bool ContainsKey(std::u16string_view AKey) const;
  [[nodiscard]] bool TryGetValue(std::u16string_view AKey, TCell& ACell) const;

  // Stores the cell, or removes the position when the cell is empty. The
  // position must be valid.
  void Put(int32_t ACol, int32_t ARow, const TCell& ACell);
  // Put of a cell that holds only the value and the style index (no formula,
  // format override, rich text, cached result or sparkline), without the cell
  // being built. The position must be valid.
  void PutNumber(int32_t ACol, int32_t ARow, double ANumber, int32_t AStyleIndex);
  void PutText(int32_t ACol, int32_t ARow, std::u16string_view AText, int32_t AStyleIndex);
  void PutBoolean(int32_t ACol, int32_t ARow, bool AValue, int32_t AStyleIndex);
  // The same for cells of one row, in ascending column order: the row is
  // found and given room once. Kinds other than number, logical and text,
  // and invalid positions, are not stored.
  void PutPlainRow(int32_t ARow, std::span<const TPlainCell> ACells);
  // Put of the cell the parts describe (the empty parts remove the position).
  // The position must be valid.
  void PutPlainParts(int32_t ACol, int32_t ARow, const TPlainCellParts& AParts);
  // For writers that give many cells one own format: HoldOwnFormat keeps the
  // format with the style index until ReleaseHeldOwnFormat, and
  // PutPlainPartsHeld is PutPlainParts with that format in place of the
  // parts' own (OwnFormat must be set), without it being looked up again.
  [[nodiscard]] uint32_t HoldOwnFormat(int32_t AStyleIndex, const TCellFormat& AFormat);
  void ReleaseHeldOwnFormat(uint32_t AHeld) noexcept { FOwnFormats.Release(AHeld); }
  void PutPlainPartsHeld(int32_t ACol, int32_t ARow, const TPlainCellParts& AParts, uint32_t AHeld);
  // Distinct own formats of plain cells held.
  [[nodiscard]] size_t OwnFormatCount() const noexcept { return FOwnFormats.Count(); }
  // For loaders that store one text in many cells (a shared-string table):
  // HoldText keeps the text among the texts held until ReleaseHeldText, and
  // PutHeldText is PutText of it without the text being looked up again.
  [[nodiscard]] uint32_t HoldText(std::u16string_view AText) { return FTexts.Acquire(AText); }
  void ReleaseHeldText(uint32_t AHeld) noexcept { FTexts.Release(AHeld); }
  [[nodiscard]] std::u16string_view HeldText(uint32_t AHeld) const noexcept { return FTexts.Get(AHeld); }
  void PutHeldText(int32_t ACol, int32_t ARow, uint32_t AHeld, int32_t AStyleIndex);
  // A hint for loaders about to store the text: its lookup in the texts
  // held begins to be fetched from memory. Changes nothing.
  void PrefetchText(std::u16string_view AText) const noexcept { FTexts.Prefetch(AText); }
  // The same for a text of the hash TextHash gives; loaders may work it out
  // on a thread of their own.
  void PrefetchTextHash(uint32_t AHash) const noexcept { FTexts.PrefetchHash(AHash); }
  [[nodiscard]] static uint32_t TextHash(std::u16string_view AText) noexcept {
    return cellstore_detail::TTextPool::HashOf(AText);
  }
  // A hint for loaders that know a row's width: room for ACount cells in the
  // row, when its page of rows is already in use. Changes no content.
  void ReserveRow(int32_t ARow, uint32_t ACount);
  // A hint for loaders that can tell how much is coming: about ARows more
  // rows and ATexts more texts. Changes no content.
  void ReserveForLoad(int32_t ARows, size_t ATexts);
  // Sets the cached result of a stored formula cell in place; false, with
  // nothing changed, when the position holds no formula.
  bool SetCachedResult(int32_t ACol, int32_t ARow, const TCellValue& AValue);
  // The same for the cell a view of this store (taken since the last write) shows.
  // ARow: the view's row, or 0 when not known.
  bool SetCachedResult(const TCellView& AView, const TCellValue& AValue, int32_t ARow = 0);
  // SetCachedResult(AView, ...) with a number: the same, without building a value.
  bool SetCachedNumber(const TCellView& AView, double ANumber, int32_t ARow = 0) {
    if (AView.FCell == nullptr || AView.FStore != this) return false;
    // The view's record is this store's own; only its cached result changes.
    auto& stored = const_cast<cellstore_detail::TStoredCell&>(*AView.FCell);
    if (stored.Kind != cellstore_detail::kFormulaKind) [[unlikely]]
      return StoreCachedResult(stored, TCellValue::FromNumber(ANumber), ARow);
    StoreCachedNumber(stored, ANumber, ARow);
    return true;
  }
  // Removes the cell at the position; false when none was stored.
  bool Remove(int32_t ACol, int32_t ARow) noexcept;
  // Removes the cells of row ARow in columns AFromCol..AToCol when exactly
  // ACount are stored there; false, with nothing removed, otherwise.
  bool RemoveRun(int32_t ARow, int32_t AFromCol, int32_t AToCol, uint32_t ACount) noexcept;
  void Clear() noexcept;

  // The extent of the stored cells: false when the store is empty.
  bool GetBounds(int32_t& AMaxCol, int32_t& AMaxRow) const noexcept;

  // --- structure ---
  // Rows or columns inserted (ADelta > 0) before AStart, or -ADelta of them
  // deleted from AStart on. Whole rows are re-keyed as they stand (a page at
  // a time when the delta is a multiple of the page), columns in place; the
  // cell records are never re-encoded. Cells of deleted rows or columns and
  // cells pushed beyond the sheet are removed; a start outside the sheet
  // does nothing.
  void ShiftRows(int32_t AStart, int32_t ADelta);
  void ShiftColumns(int32_t AStart, int32_t ADelta);
  // The block AStart..AStart+ACount-1 moved to start at AFinalStart (see
  // MoveIndex); cells landing beyond the sheet are removed.
  void MoveRows(int32_t AStart, int32_t ACount, int32_t AFinalStart);
  void MoveColumns(int32_t AStart, int32_t ACount, int32_t AFinalStart);
  // Forgets every cached result and sparkline (TCell.ClearCachedResult on
  // every cell). Only formula cells and cells with rare parts are visited.
  void ClearCachedResults();
  // Forgets the cached results of formula cells only; sparklines stay.
  void ClearFormulaResults() noexcept;
  // A stamp of the column's contents: it changes with every change of a
  // cell of the column (a cached result included) and of the whole store
  // made after it was asked for. Stamps come from one sequence for the
  // process, so no two stores, nor two states of one column that were asked
  // for, share one.
  [[nodiscard]] uint64_t ColumnStamp(int32_t ACol) const noexcept {
    if (ACol < 0 || static_cast<size_t>(ACol) >= FColumnStamps.size()) return FAllStamp;
    uint64_t& own = FColumnStamps[static_cast<size_t>(ACol)];
    own |= 1;  // read: the column's next change takes a new stamp
    return std::max(own - 1, FAllStamp);
  }
  // The same for the cells of rows AFromRow..AToRow of the column alone: a
  // change elsewhere in the column leaves it as it is. Rows are followed in
  // bands of kStampBandRows, so a change anywhere in a band the rows touch
  // changes it.
  static constexpr int32_t kStampBandRows = 256;
  [[nodiscard]] uint64_t RowsStamp(int32_t ACol, int32_t AFromRow, int32_t AToRow) const;
  // Calls ARewrite(formula, new text) for the formula of every formula cell,
  // in no particular order; where it returns true the formula becomes the new
  // text and the cell's cached result and sparkline are cleared. Plain cells
  // are not visited.
  template <typename F>
  void RewriteFormulas(F&& ARewrite) {
    using namespace cellstore_detail;
    std::u16string formula;
    std::u16string text;
    for (size_t p = 0; p < FPages.size(); ++p) {
      TRowPage* page = FPages[p].get();
      if (page == nullptr) continue;
      for (int32_t r = 0; r < kPageRows; ++r) {
        TRowCells& row = page->Rows[r];
        TStoredCell* cells = row.Data();
        const int32_t rowNo = static_cast<int32_t>(p << kPageShift) + r + 1;
        for (uint32_t i = 0; i < row.Size(); ++i) {
          if (cells[i].Kind != kFormulaKind) continue;
          FormulaText(cells[i], formula);
          text.clear();
          if (ARewrite(static_cast<const std::u16string&>(formula), text))
            ReplaceFormula(cells[i], std::move(text), rowNo);
          else
            Reanchor(cells[i], formula, rowNo);
        }
      }
    }
    for (uint32_t i = 0; i < FExtras.size(); ++i) {
      const cellstore_detail::TCellExtra* e = FExtras[i].get();
      if (e == nullptr || e->Value.Kind != cvkFormula) continue;
      text.clear();
      if (ARewrite(e->Value.Formula, text)) ReplaceExtraFormula(i, std::move(text));
    }
  }

  // Distinct formula shapes held, and the bytes they take.
  [[nodiscard]] size_t ShapeCount() const noexcept { return FShapes.Count(); }
  [[nodiscard]] size_t ShapeBytes() const noexcept { return FShapes.MemoryBytes(); }

  struct TEntry {
    TCellAddress Address;
    TCellView View;
    [[nodiscard]] std::u16string Key() const { return Address.ToKey(); }
    [[nodiscard]] TCell Cell() const { return View.ToCell(); }
  };

  // Row-major enumeration of the stored cells.
  class TIterator {
   public:
    using value_type = TEntry;
    using difference_type = std::ptrdiff_t;
    const TEntry& operator*() const noexcept { return FEntry; }
    const TEntry* operator->() const noexcept { return &FEntry; }
    TIterator& operator++() noexcept;
    friend bool operator==(const TIterator& A, const TIterator& B) noexcept {
      return A.FPage == B.FPage && A.FRow == B.FRow && A.FIndex == B.FIndex;
    }

   private:
    friend class TCellStore;
    TIterator(const TCellStore* AStore, size_t APage, int32_t ARow, uint32_t AIndex) noexcept;
    void Settle() noexcept;

    const TCellStore* FStore = nullptr;
    size_t FPage = 0;
    int32_t FRow = 0;
    uint32_t FIndex = 0;
    TEntry FEntry;
  };

  [[nodiscard]] TIterator begin() const noexcept { return TIterator(this, 0, 0, 0); }
  [[nodiscard]] TIterator end() const noexcept { return TIterator(this, FPages.size(), 0, 0); }

  // Calls AFunc(ACol, ARow, const TCellView&) for every stored cell, row-major.
  template <typename F>
  void ForEach(F&& AFunc) const {
    for (size_t p = 0; p < FPages.size(); ++p) {
      const cellstore_detail::TRowPage* page = FPages[p].get();
      if (page == nullptr) continue;
      for (int32_t r = 0; r < cellstore_detail::kPageRows; ++r) {
        const cellstore_detail::TRowCells& row = page->Rows[r];
        const cellstore_detail::TStoredCell* cells = row.Data();
        const int32_t rowNo = static_cast<int32_t>(p << cellstore_detail::kPageShift) + r + 1;
        for (uint32_t i = 0; i < row.Size(); ++i) AFunc(int32_t{cells[i].Col}, rowNo, TCellView(&cells[i], this));
      }
    }
  }

  // Calls AFunc(ACol, ARow, const TCellView&) for the stored cells of rows
  // AFromRow..AToRow in columns AFromCol..AToCol, row-major, while it returns
  // true. The store must not be written during the walk.
  template <typename F>
  void ForEachInRect(int32_t AFromRow, int32_t AToRow, int32_t AFromCol, int32_t AToCol, F&& AFunc) const {
    using namespace cellstore_detail;
    if (AFromCol > AToCol || AToCol < 1 || AFromCol > kMaxCols) return;
    const uint16_t from = static_cast<uint16_t>(std::max(AFromCol, 1));
    const int32_t last = std::min(AToRow, kMaxRows);
    for (int32_t r = std::max(AFromRow, 1); r <= last;) {
      const size_t pageNo = static_cast<size_t>(r - 1) >> kPageShift;
      if (pageNo >= FPages.size()) return;
      const int32_t pageEnd = std::min(static_cast<int32_t>((pageNo + 1) << kPageShift), last);
      const TRowPage* page = FPages[pageNo].get();
      if (page == nullptr) {
        r = pageEnd + 1;
        continue;
      }
      for (; r <= pageEnd; ++r) {
        const TRowCells& row = page->Rows[(r - 1) & (kPageRows - 1)];
        const uint32_t count = row.Size();
        if (count == 0) continue;
        const TStoredCell* cells = row.Data();
        for (uint32_t i = cells[0].Col >= from ? 0 : row.LowerBound(from); i < count && int32_t{cells[i].Col} <= AToCol;
             ++i)
          if (!AFunc(int32_t{cells[i].Col}, r, TCellView(&cells[i], this))) return;
      }
    }
  }

 private:
  friend class TCellView;
  friend class TIterator;

  // Fills a record (Col aside) from the cell, reusing the side-table entry
  // the record already has when the new cell has the same shape.
  // ARow: the record's row, or 0 when not known.
  void Encode(cellstore_detail::TStoredCell& ATarget, const TCell& ACell, bool AReuse, int32_t ARow);
  void ReleaseParts(const cellstore_detail::TStoredCell& ACell) noexcept;
  // Stores the plain record (its Col aside) at the position, replacing what
  // is there.
  void PutPlain(int32_t ACol, int32_t ARow, const cellstore_detail::TStoredCell& ARecord);
  // The record of the parts' value (its text acquired), StyleIndex and Col unset.
  [[nodiscard]] cellstore_detail::TStoredCell EncodePlainParts(const TPlainCellParts& AParts);
  // The same for a record whose negative StyleIndex is its own format's.
  void PutRecord(int32_t ACol, int32_t ARow, const cellstore_detail::TStoredCell& ARecord);
  // Packs a plain value (kind empty to error) into bits and the aux byte,
  // acquiring its text; the inverse of DecodePlain.
  void EncodePlain(const TCellValue& AValue, cellstore_detail::TPlainBits& ABits, uint8_t& AAux);
  // The same for a formula part's cached result.
  void EncodeCached(const TCellValue& AValue, bool AHasValue, cellstore_detail::TFormulaPart& APart);
  [[nodiscard]] TCellValue DecodePlain(const cellstore_detail::TPlainBits& ABits, uint8_t AKind, uint8_t AAux) const;
  void ClearFormulaCache(cellstore_detail::TFormulaPart& APart) noexcept;
  // Clears an extra's cached result and sparkline; true when nothing but a
  // style index may be left of the cell.
  static bool ClearExtraCache(cellstore_detail::TCellExtra& AExtra) noexcept;
  // The formula record's formula becomes AFormula (the record is at ARow).
  void ReplaceFormula(cellstore_detail::TStoredCell& ACell, std::u16string AFormula, int32_t ARow);
  void ReplaceExtraFormula(uint32_t AIndex, std::u16string AFormula);
  // The formula record's text into AOut.
  void FormulaText(const cellstore_detail::TStoredCell& ACell, std::u16string& AOut) const;
  // The shape (acquired) and the formula part's anchor for AFormula written
  // at the cell. The anchor is the cell, or the anchor of the cell stored
  // last in the column when the text is that cell's very text.
  [[nodiscard]] uint32_t AcquireShape(cellstore_detail::TFormulaPart& APart, std::u16string_view AFormula,
                                      int32_t ACol, int32_t ARow);
  // Points the formula record's anchor at the cell it now is at (at ARow), its text unchanged.
  void Reanchor(cellstore_detail::TStoredCell& ACell, const std::u16string& AFormula, int32_t ARow);
  // The compiled form of a formula part kept for one position.
  [[nodiscard]] cellstore_detail::TCompiledSlot* OwnCompiledSlot(uint32_t AIndex, bool ACreate) const;
  void DropOwnCompiled(uint32_t AIndex) noexcept;
  // ARow: the record's row, or 0 when not known.
  bool StoreCachedResult(cellstore_detail::TStoredCell& AStored, const TCellValue& AValue, int32_t ARow);
  // A number as the result of a formula record held in its formula part.
  void StoreCachedNumber(cellstore_detail::TStoredCell& AStored, double ANumber, int32_t ARow) {
    TouchColumn(AStored.Col, ARow);
    // A number, the common result, takes no text.
    cellstore_detail::TFormulaPart& f = FFormulas[AStored.Bits.Ref];
    if (f.CachedKind == cvkText) [[unlikely]]
      FTexts.Release(f.CachedBits.Ref);
    f.CachedBits.Number = ANumber;
    f.CachedKind = cvkNumber;
    f.HasCachedValue = true;
  }
  // Removes every extra cell that has become empty.
  void RemoveEmptyExtras();

  [[nodiscard]] cellstore_detail::TRowCells* MutableRow(int32_t ARow) noexcept;
  // The page holding the row, created when missing.
  cellstore_detail::TRowPage& PageForWrite(int32_t ARow) {
    const size_t pageNo = static_cast<size_t>(ARow - 1) >> cellstore_detail::kPageShift;
    if (pageNo < FPages.size() && FPages[pageNo]) [[likely]]
      return *FPages[pageNo];
    return NewPageForWrite(pageNo);
  }
  cellstore_detail::TRowPage& NewPageForWrite(size_t APageNo);
  // The row's cells, creating its page.
  cellstore_detail::TRowCells& RowForWrite(int32_t ARow);
  // Releases the row's cells and empties it (its page stays).
  void ClearRow(int32_t ARow) noexcept;
  // Hands row AFrom's cells to the empty row ATo.
  void RelocateRow(int32_t AFrom, int32_t ATo);
  void AdjustPageCount(int32_t ARow, int64_t ADelta) noexcept;
  // Frees pages left without cells and trims the directory.
  void DropEmptyPages() noexcept;
  // ARow: the changed cell's row, or 0 when not known (every band changes).
  void TouchColumn(int32_t ACol, int32_t ARow) {
    if (ACol >= 0 && static_cast<size_t>(ACol) < FColumnStamps.size())
      RestampColumn(static_cast<size_t>(ACol));
    else
      TouchNewColumn(ACol);
    if (static_cast<size_t>(ACol) < FBandStamps.size() && !FBandStamps[static_cast<size_t>(ACol)].empty())
      RestampBand(FBandStamps[static_cast<size_t>(ACol)], ARow);
  }
  void RestampBand(std::vector<uint64_t>& ABands, int32_t ARow) noexcept;
  void TouchNewColumn(int32_t ACol);
  // A new stamp for a column the stamps reach, unless its own is unread.
  void RestampColumn(size_t ACol) noexcept {
    uint64_t& stamp = FColumnStamps[ACol];
    // A stamp taken after the last whole-store change and not read since
    // still tells nobody anything: it can stand for the new contents too.
    if ((stamp & 1) == 0 && stamp > FAllStamp) return;
    RenewStamp(stamp);
  }
  static void RenewStamp(uint64_t& AStamp) noexcept;
  void TouchAll() noexcept;
  // By column; below FAllStamp means FAllStamp. The low bit marks a stamp
  // that has been read.
  mutable std::vector<uint64_t> FColumnStamps;
  uint64_t FAllStamp = 0;
  // By column, by band of rows, as FColumnStamps: only for columns whose
  // rows were asked for, as far down as they were.
  mutable std::vector<std::vector<uint64_t>> FBandStamps;
  // Rows of the store that hold cells, in ascending order, within ALo..AHi.
  [[nodiscard]] std::vector<int32_t> StoredRows(int32_t ALo, int32_t AHi) const;

  cellstore_detail::TRowArena FRowArena;  // before the pages, whose rows it holds
  std::vector<cellstore_detail::TRowPagePtr> FPages;
  // A new page for the directory.
  [[nodiscard]] cellstore_detail::TRowPagePtr NewPage() {
    return cellstore_detail::TRowPagePtr(FRowArena.NewPage(), cellstore_detail::TRowPageRelease{&FRowArena});
  }
  cellstore_detail::TPodArray<cellstore_detail::TFormulaPart> FFormulas;
  std::vector<uint32_t> FFreeFormulas;
  std::vector<std::unique_ptr<cellstore_detail::TCellExtra>> FExtras;
  std::vector<uint32_t> FFreeExtras;
  cellstore_detail::TTextPool FTexts;
  cellstore_detail::TShapeTable FShapes;
  cellstore_detail::TOwnFormatTable FOwnFormats;
  struct TShapeHint {
    uint32_t Shape = UINT32_MAX;
    int32_t Row = 0;
    uint16_t Col = 0;
  };
  std::vector<TShapeHint> FShapeHints;  // by column: the shape and anchor last stored there
  // Compiled forms of formula parts that their shape's cannot serve (inexact
  // shapes, cells away from their anchor), by formula part.
  mutable TFlatMap<uint32_t, uint32_t> FOwnCompiled;
  mutable std::vector<cellstore_detail::TCompiledSlot> FOwnSlots;
  mutable std::vector<uint32_t> FFreeOwnSlots;
  size_t FCount = 0;
};

// --- inline reads: the evaluator asks these for every operand ---

[[gnu::always_inline]] inline uint32_t cellstore_detail::TRowCells::LowerBound(uint16_t ACol) const noexcept {
  const TStoredCell* cells = Data();
  const uint32_t count = FCount;
  if (count == 0 || cells[count - 1].Col < ACol) return count;  // appends are the common case
  // A row written without gaps finds the column at its distance from the first.
  const auto guess = static_cast<uint32_t>(int32_t{ACol} - int32_t{cells[0].Col});
  if (guess < count && cells[guess].Col == ACol) return guess;
  if (cells[0].Col >= ACol) return 0;
  return SearchLowerBound(ACol);
}

[[gnu::always_inline]] inline TCellView TCellStore::Find(int32_t ACol, int32_t ARow) const noexcept {
  using namespace cellstore_detail;
  // Positions from 1 on, as unsigned distances from 1.
  const uint32_t col0 = static_cast<uint32_t>(ACol) - 1u;
  const uint32_t row0 = static_cast<uint32_t>(ARow) - 1u;
  if (col0 >= static_cast<uint32_t>(kMaxCols) || row0 >= static_cast<uint32_t>(kMaxRows)) return {};
  const size_t pageNo = row0 >> kPageShift;
  if (pageNo >= FPages.size()) return {};
  const TRowPage* page = FPages[pageNo].get();
  if (page == nullptr) return {};
  const TRowCells& row = page->Rows[row0 & (kPageRows - 1)];
  const auto col = static_cast<uint16_t>(ACol);
  const TStoredCell* cells = row.Data();
  const uint32_t i = row.LowerBound(col);
  if (i == row.Size() || cells[i].Col != col) return {};
  return TCellView(cells + i, this);
}

inline size_t TCellStore::PlainNumbersDown(int32_t ACol, int32_t AFromRow, int32_t AToRow, double* AOut,
                                           size_t ACount) const noexcept {
  using namespace cellstore_detail;
  if (ACol < 1 || ACol > kMaxCols || AFromRow < 1 || ACount == 0) return 0;
  const auto col = static_cast<uint16_t>(ACol);
  const auto last = static_cast<int32_t>(
      std::min<int64_t>({int64_t{AToRow}, int64_t{kMaxRows}, int64_t{AFromRow} + static_cast<int64_t>(ACount) - 1}));
  size_t n = 0;
  for (int32_t r = AFromRow; r <= last;) {
    const size_t pageNo = static_cast<size_t>(r - 1) >> kPageShift;
    if (pageNo >= FPages.size()) return n;
    const TRowPage* page = FPages[pageNo].get();
    if (page == nullptr) return n;
    const int32_t pageEnd = std::min(static_cast<int32_t>((pageNo + 1) << kPageShift), last);
    for (; r <= pageEnd; ++r) {
      const TRowCells& row = page->Rows[(r - 1) & (kPageRows - 1)];
      const uint32_t count = row.Size();
      if (count == 0) return n;
      const TStoredCell* cells = row.Data();
      uint32_t i = 0;
      if (cells[0].Col != col) {
        i = row.LowerBound(col);
        if (i == count || cells[i].Col != col) return n;
      }
      if (cells[i].Kind != cvkNumber) return n;
      AOut[n++] = cells[i].Bits.Number;
    }
  }
  return n;
}

inline int32_t TCellView::StyleIndex() const noexcept {
  if (FCell == nullptr) return 0;
  const int32_t style = FCell->StyleIndex;
  return style >= 0 || FCell->Kind > cvkError ? style : FStore->FOwnFormats.StyleIndex(static_cast<uint32_t>(~style));
}

inline const cellstore_detail::TCellExtra* TCellView::Extra() const noexcept {
  return FCell != nullptr && FCell->Kind == cellstore_detail::kExtraKind ? FStore->FExtras[FCell->Bits.Ref].get()
                                                                         : nullptr;
}

inline const cellstore_detail::TFormulaPart* TCellView::FormulaPart() const noexcept {
  return FCell != nullptr && FCell->Kind == cellstore_detail::kFormulaKind ? &FStore->FFormulas[FCell->Bits.Ref]
                                                                           : nullptr;
}

inline TCellValueKind TCellView::Kind() const noexcept {
  if (FCell == nullptr) return cvkEmpty;
  if (FCell->Kind == cellstore_detail::kFormulaKind) return cvkFormula;
  if (FCell->Kind == cellstore_detail::kExtraKind) return FStore->FExtras[FCell->Bits.Ref]->Value.Kind;
  return static_cast<TCellValueKind>(FCell->Kind);
}

inline bool TCellView::TryGetCachedPlainNumber(double& ANumber) const noexcept {
  if (FCell == nullptr || FCell->Kind != cellstore_detail::kFormulaKind) return false;
  const cellstore_detail::TFormulaPart& f = FStore->FFormulas[FCell->Bits.Ref];
  if (!f.HasCachedValue || f.CachedKind != cvkNumber) return false;
  ANumber = f.CachedBits.Number;
  return true;
}

inline bool TCellView::HasSparkline() const noexcept {
  const cellstore_detail::TCellExtra* e = Extra();
  return e != nullptr && e->Sparkline != nullptr && e->Sparkline->Kind != spkNone;
}

inline bool TCellView::HasCachedValue() const noexcept {
  if (const cellstore_detail::TFormulaPart* f = FormulaPart()) return f->HasCachedValue;
  const cellstore_detail::TCellExtra* e = Extra();
  return e != nullptr && e->HasCachedValue;
}

inline TCellValueKind TCellView::CachedKind() const noexcept {
  if (const cellstore_detail::TFormulaPart* f = FormulaPart()) return static_cast<TCellValueKind>(f->CachedKind);
  const cellstore_detail::TCellExtra* e = Extra();
  return e != nullptr ? e->CachedValue.Kind : cvkEmpty;
}

inline double TCellView::CachedNumber() const noexcept {
  if (const cellstore_detail::TFormulaPart* f = FormulaPart()) return f->CachedKind == cvkNumber ? f->CachedBits.Number : 0;
  const cellstore_detail::TCellExtra* e = Extra();
  return e != nullptr ? e->CachedValue.Number : 0;
}

inline TCompiledFormulaPtr TCellView::CompiledFormula(int32_t ACol, int32_t ARow) const noexcept {
  if (const cellstore_detail::TFormulaPart* f = FormulaPart()) {
    // One form serves every cell of an exact shape that reads the same cells from where it is.
    const uint32_t shape = FCell->Bits.Shape;
    const TFormulaShape& s = FStore->FShapes.Get(shape);
    if (s.Exact() && (s.PositionFree() || (f->AnchorCol == ACol && f->AnchorRow == ARow)))
      return FStore->FShapes.Form(shape);
  }
  return OwnCompiledFormula(ACol, ARow);
}

inline const TCompiledFormula* TCellView::ShapeCompiledFormula(int32_t ACol, int32_t ARow) const noexcept {
  const cellstore_detail::TFormulaPart* f = FormulaPart();
  if (f == nullptr) return nullptr;
  const uint32_t shape = FCell->Bits.Shape;
  const TFormulaShape& s = FStore->FShapes.Get(shape);
  if (s.Exact() && (s.PositionFree() || (f->AnchorCol == ACol && f->AnchorRow == ARow)))
    return FStore->FShapes.Form(shape).get();
  return nullptr;
}

}  // namespace corvanite
