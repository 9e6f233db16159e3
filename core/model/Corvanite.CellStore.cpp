#include "Corvanite.CellStore.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "Corvanite.Base.LargeTable.h"
#include "Corvanite.Structure.h"

namespace corvanite {

using cellstore_detail::kExtraKind;
using cellstore_detail::kFormulaKind;
using cellstore_detail::kPageRows;
using cellstore_detail::kPageShift;
using cellstore_detail::TCellExtra;
using cellstore_detail::TFormulaPart;
using cellstore_detail::TPlainBits;
using cellstore_detail::TRowCells;
using cellstore_detail::TRowPage;
using cellstore_detail::TStoredCell;

namespace {

constexpr uint32_t kTombstone = 0xFFFFFFFFu;
// Released text units below this are never worth moving the live ones for.
constexpr size_t kCompactFrom = 64 * 1024;

[[gnu::always_inline]] inline const TCellFormat& DefaultFormat() {
  static const TCellFormat format;
  return format;
}
[[gnu::always_inline]] inline const TRichTextRuns& NoRuns() {
  static const TRichTextRuns runs;
  return runs;
}
[[gnu::always_inline]] inline const TSparklineData& NoSparkline() {
  static const TSparklineData sparkline;
  return sparkline;
}
const std::u16string& NoText() {
  static const std::u16string text;
  return text;
}

// A free slot of the items, or a new one. The free list has room for every
// item, so giving a slot back never allocates.
template <typename TItems>
uint32_t TakeSlot(TItems& AItems, std::vector<uint32_t>& AFree) {
  if (!AFree.empty()) {
    const uint32_t id = AFree.back();
    AFree.pop_back();
    return id;
  }
  AItems.emplace_back();
  if (AFree.capacity() < AItems.capacity()) AFree.reserve(AItems.capacity());
  return static_cast<uint32_t>(AItems.size() - 1);
}

// The boolean or error code of a formula part's cached result.
uint8_t CachedAuxOf(const TFormulaPart& APart) noexcept {
  return APart.CachedKind == cvkBoolean || APart.CachedKind == cvkError ? static_cast<uint8_t>(APart.CachedBits.Ref)
                                                                         : uint8_t{0};
}

bool IsZeroBits(double AValue) noexcept { return std::bit_cast<uint64_t>(AValue) == 0; }

// Whether ACount units at A and B are equal: short texts (most cells') word by word in place, longer by memcmp.
bool SameUnits(const char16_t* A, const char16_t* B, size_t ACount) noexcept {
  if (ACount > 16) return std::memcmp(A, B, ACount * sizeof(char16_t)) == 0;
  const auto* a = reinterpret_cast<const unsigned char*>(A);
  const auto* b = reinterpret_cast<const unsigned char*>(B);
  size_t n = ACount * sizeof(char16_t);
  uint64_t diff = 0;
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    diff |= x ^ y;
  }
  if (n >= 4) {
    uint32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    diff |= x ^ y;
    a += 4, b += 4, n -= 4;
  }
  if (n >= 2) {
    uint16_t x, y;
    std::memcpy(&x, a, 2);
    std::memcpy(&y, b, 2);
    diff |= static_cast<uint16_t>(x ^ y);
  }
  return diff == 0;
}

bool SameUnits(const std::u16string& A, const std::u16string& B) noexcept {
  return A.size() == B.size() && SameUnits(A.data(), B.data(), A.size());
}

// FormatOverride == DefaultFormat(), field by field.
[[gnu::noinline]] bool IsDefaultFormatByFields(const TCellFormat& F) noexcept {
  const TCellFormat& d = DefaultFormat();
  const TCellFontInfo& f = F.Font;
  const TCellFontInfo& df = d.Font;
  return F.Locked == d.Locked && F.Hidden == d.Hidden && f.Size == df.Size && f.Bold == df.Bold &&
         f.Italic == df.Italic && f.Underline == df.Underline && f.Strikethrough == df.Strikethrough &&
         f.Script == df.Script && f.Color == df.Color && F.Fill == d.Fill && F.Border == d.Border &&
         F.Alignment == d.Alignment && SameUnits(f.Name, df.Name) && SameUnits(F.NumberFormat, d.NumberFormat);
}

// The default format as words, and the bytes of each word that hold a field
// other than the two texts: padding and the texts' own bytes are masked out.
// The last word holds the bytes past the whole words, if any.
struct TFormatWords {
  static constexpr size_t kWhole = sizeof(TCellFormat) / sizeof(uint64_t);
  static constexpr size_t kTail = sizeof(TCellFormat) % sizeof(uint64_t);
  uint64_t Value[kWhole + 1] = {};
  uint64_t Mask[kWhole + 1] = {};
};

const TFormatWords& DefaultFormatWords() {
  static const TFormatWords words = [] {
    TFormatWords w;
    const TCellFormat& d = DefaultFormat();
    unsigned char mask[sizeof w.Mask] = {};
    const auto mark = [&d, &mask](const auto& AField) {
      const auto at = static_cast<size_t>(reinterpret_cast<const unsigned char*>(&AField) -
                                          reinterpret_cast<const unsigned char*>(&d));
      std::memset(mask + at, 0xFF, sizeof AField);
    };
    const auto markColor = [&mark](const TColorRef& C) {
      mark(C.ARGB);
      mark(C.ThemeIndex);
      mark(C.Tint);
    };
    const TCellFontInfo& f = d.Font;
    mark(f.Size), mark(f.Bold), mark(f.Italic), mark(f.Underline), mark(f.Strikethrough), mark(f.Script);
    markColor(f.Color);
    mark(d.Fill.PatternType), mark(d.Fill.GradientAngle);
    markColor(d.Fill.ForegroundColor), markColor(d.Fill.BackgroundColor);
    for (const TBorderSide* side : {&d.Border.Left, &d.Border.Top, &d.Border.Right, &d.Border.Bottom,
                                    &d.Border.Diagonal}) {
      mark(side->Style);
      markColor(side->Color);
    }
    mark(d.Border.DiagonalUp), mark(d.Border.DiagonalDown);
    const TCellAlignmentInfo& a = d.Alignment;
    mark(a.Horizontal), mark(a.Vertical), mark(a.WrapText), mark(a.ShrinkToFit), mark(a.Indent);
    mark(a.TextRotation), mark(a.ReadingOrder), mark(a.MarginLeftCm), mark(a.MarginRightCm);
    mark(a.PaddingLeftCm), mark(a.PaddingRightCm);
    mark(d.Locked), mark(d.Hidden);
    std::memcpy(w.Mask, mask, sizeof mask);
    std::memcpy(w.Value, &d, sizeof d);
    for (size_t i = 0; i <= TFormatWords::kWhole; ++i) w.Value[i] &= w.Mask[i];
    return w;
  }();
  return words;
}

// FormatOverride == DefaultFormat(): every write asks. The fields' bytes are
// compared a vector at a time; when some differ (a -0 in a double field
// equals the default's +0), the fields decide.
// (Not under ThreadSanitizer: its runtime is not ready when the loader runs
// the clones' resolver.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
[[gnu::target_clones("avx2", "default")]]
#endif
bool IsDefaultFormat(const TCellFormat& F) noexcept {
  // A new field must be compared here, marked above and in the fields' compare.
  static_assert(sizeof(void*) != 8 || (sizeof(TCellFontInfo) == 64 && sizeof(TCellFormat) == 328));
  const TCellFormat& d = DefaultFormat();
  if (!SameUnits(F.Font.Name, d.Font.Name) || !SameUnits(F.NumberFormat, d.NumberFormat)) return false;
  using TQuad = uint64_t __attribute__((vector_size(32)));
  constexpr size_t kQuads = TFormatWords::kWhole / 4;
  const TFormatWords& w = DefaultFormatWords();
  const auto* bytes = reinterpret_cast<const unsigned char*>(&F);
  TQuad diff{};
#pragma GCC unroll 16
  for (size_t i = 0; i < kQuads * 4; i += 4) {
    TQuad word;
    TQuad value;
    TQuad mask;
    std::memcpy(&word, bytes + i * sizeof(uint64_t), sizeof word);
    std::memcpy(&value, w.Value + i, sizeof value);
    std::memcpy(&mask, w.Mask + i, sizeof mask);
    diff |= (word ^ value) & mask;
  }
  uint64_t rest = diff[0] | diff[1] | diff[2] | diff[3];
  for (size_t i = kQuads * 4; i < TFormatWords::kWhole; ++i) {
    uint64_t word;
    std::memcpy(&word, bytes + i * sizeof(uint64_t), sizeof word);
    rest |= (word ^ w.Value[i]) & w.Mask[i];
  }
  if constexpr (TFormatWords::kTail > 0) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + TFormatWords::kWhole * sizeof(uint64_t), TFormatWords::kTail);
    rest |= (word ^ w.Value[TFormatWords::kWhole]) & w.Mask[TFormatWords::kWhole];
  }
  return rest == 0 || IsDefaultFormatByFields(F);
}

// Whether the value fits a record: only the field its kind uses is set.
bool IsPlainValue(const TCellValue& V) noexcept {
  if (!V.Formula.empty()) return false;
  switch (V.Kind) {
    case cvkEmpty:
      return V.Text.empty() && IsZeroBits(V.Number) && !V.BooleanValue && V.ErrorCode == ceNone;
    case cvkText:
      return IsZeroBits(V.Number) && !V.BooleanValue && V.ErrorCode == ceNone;
    case cvkNumber:
      return V.Text.empty() && !V.BooleanValue && V.ErrorCode == ceNone;
    case cvkBoolean:
      return V.Text.empty() && IsZeroBits(V.Number) && V.ErrorCode == ceNone;
    case cvkError:
      return V.Text.empty() && IsZeroBits(V.Number) && !V.BooleanValue;
    default:
      return false;
  }
}

bool IsPlainValueEmpty(const TCellValue& V) noexcept {
  return V.Kind == cvkEmpty && V.Text.empty() && V.Formula.empty() && IsZeroBits(V.Number) && !V.BooleanValue &&
         V.ErrorCode == ceNone;
}

// Eight bytes at a time, each step a multiply and a fold, and a last mix so
// that the low bits (the table's index) depend on every unit.
uint32_t HashText(std::u16string_view AText) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(AText.data());
  size_t n = AText.size() * sizeof(char16_t);
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  const auto step = [&h](uint64_t AWord) {
    h = (h ^ AWord) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  };
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    step(word);
  }
  if (n > 0) {
    // The last 2, 4 or 6 bytes, zero-extended (as a copy into a zeroed word
    // gives them) from fixed-size loads.
    static_assert(std::endian::native == std::endian::little);
    uint64_t word = 0;
    if (n >= 4) {
      uint32_t low;
      std::memcpy(&low, p, 4);
      word = low;
      if (n == 6) {
        uint16_t high;
        std::memcpy(&high, p + 4, 2);
        word |= uint64_t{high} << 32;
      }
    } else {
      uint16_t low;
      std::memcpy(&low, p, 2);
      word = low;
    }
    step(word);
  }
  h *= 0x94D049BB133111EBull;
  h ^= h >> 29;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

TRowCells* RowOf(const std::vector<cellstore_detail::TRowPagePtr>& APages, int32_t ARow) noexcept {
  const size_t page = static_cast<size_t>(ARow - 1) >> kPageShift;
  if (page >= APages.size() || !APages[page]) return nullptr;
  return &APages[page]->Rows[(ARow - 1) & (kPageRows - 1)];
}

}  // namespace

namespace cellstore_detail {

namespace {

// Blocks from this size on are mappings of their own, in whole huge pages
// and advised as such, so that writing them the first time faults once per
// 2 MB. Under AddressSanitizer every block comes from the heap, to be checked.
constexpr size_t kHugePage = large_table_detail::kHugePage;
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kMappedBytes = SIZE_MAX;
#else
constexpr size_t kMappedBytes = kHugePage / 4;
#endif
// The rows' arena takes huge pages once its chunks have reached this size.
constexpr size_t kLastSmallChunk = kHugePage / 8;

size_t MappedLength(size_t ABytes) noexcept { return large_table_detail::MappedBytes(ABytes); }

}  // namespace

void* PodArrayGrow(void* AData, size_t ASize, size_t ACount, size_t ACapacity, size_t ANewCapacity) {
  const size_t oldBytes = ASize * ACapacity;
  const size_t newBytes = ASize * ANewCapacity;
  if (newBytes < kMappedBytes) {
    void* grown = std::realloc(AData, newBytes);
    if (grown == nullptr) throw std::bad_alloc();
    return grown;
  }
  void* grown = nullptr;
  if (oldBytes >= kMappedBytes) {
    // The kernel moves the pages themselves: nothing is copied or touched again.
    grown = mremap(AData, MappedLength(oldBytes), MappedLength(newBytes), MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) throw std::bad_alloc();
  } else {
    grown = large_table_detail::MapHuge(MappedLength(newBytes));
    if (ACount > 0) std::memcpy(grown, AData, ASize * ACount);
    std::free(AData);
  }
  madvise(grown, MappedLength(newBytes), MADV_HUGEPAGE);
  return grown;
}

void PodArrayFree(void* AData, size_t ASize, size_t ACapacity) noexcept {
  if (AData == nullptr) return;
  const size_t bytes = ASize * ACapacity;
  if (bytes >= kMappedBytes)
    munmap(AData, MappedLength(bytes));
  else
    std::free(AData);
}

uint32_t TRowCells::SearchLowerBound(uint16_t ACol) const noexcept {
  const TStoredCell* cells = Data();
  if (cells[FCount - 1].Col == ACol) return FCount - 1;
  // Short rows are scanned.
  if (FCount <= 8) {
    uint32_t i = 0;
    while (cells[i].Col < ACol) ++i;
    return i;
  }
  uint32_t lo = 0;
  uint32_t hi = FCount;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (cells[mid].Col < ACol)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolRows = false;  // every block from the heap, to be checked
#else
constexpr bool kPoolRows = true;
#endif

}  // namespace

TStoredCell* TRowArena::Allocate(uint32_t ACapacity) {
  if (!kPoolRows || ACapacity > kMaxPooled) return std::allocator<TStoredCell>().allocate(ACapacity);
  if (TFreeBlock* block = FFree[ACapacity]) {
    std::memcpy(&FFree[ACapacity], block, sizeof(TFreeBlock*));  // the block's first bytes: the next free one
    return reinterpret_cast<TStoredCell*>(block);
  }
  return static_cast<TStoredCell*>(Cut(sizeof(TStoredCell) * ACapacity));
}

void* TRowArena::Cut(size_t ABytes) {
  ABytes = (ABytes + 15) & ~size_t{15};
  if (static_cast<size_t>(FEnd - FNext) < ABytes) NewChunk(ABytes);
  void* block = FNext;
  FNext += ABytes;
  return block;
}

TRowPage* TRowArena::NewPage() {
  if (!kPoolRows) return new TRowPage();
  void* block = FFreePages;
  if (block != nullptr)
    std::memcpy(&FFreePages, block, sizeof FFreePages);
  else
    block = Cut(sizeof(TRowPage));
  return ::new (block) TRowPage();
}

void TRowArena::FreePage(TRowPage* APage) noexcept {
  for (TRowCells& row : APage->Rows) row.Clear(*this);
  if (!kPoolRows) {
    delete APage;
    return;
  }
  APage->~TRowPage();
  std::memcpy(static_cast<void*>(APage), &FFreePages, sizeof FFreePages);
  FFreePages = reinterpret_cast<TFreeBlock*>(APage);
}

void TRowArena::Free(TStoredCell* ACells, uint32_t ACapacity) noexcept {
  if (!kPoolRows || ACapacity > kMaxPooled) {
    std::allocator<TStoredCell>().deallocate(ACells, ACapacity);
    return;
  }
  std::memcpy(static_cast<void*>(ACells), &FFree[ACapacity], sizeof(TFreeBlock*));
  FFree[ACapacity] = reinterpret_cast<TFreeBlock*>(ACells);
}

void TRowArena::NewChunk(size_t ABytes) {
  FChunkBytes = FChunkBytes >= kLastSmallChunk ? kHugePage : std::max(std::max<size_t>(4096, FChunkBytes * 2), ABytes);
  FChunks.reserve(FChunks.size() + 1);
  void* data = nullptr;
  if (FChunkBytes >= kHugePage) {
    data = large_table_detail::MapHuge(kHugePage);
    FChunkBytes = kHugePage;
  } else {
    data = ::operator new(FChunkBytes);
  }
  FChunks.push_back(TChunk{data, FChunkBytes});
  FNext = static_cast<char*>(data);
  FEnd = FNext + FChunkBytes;
}

void TRowArena::Clear() noexcept {
  for (const TChunk& chunk : FChunks) {
    if (chunk.Bytes >= kHugePage)
      munmap(chunk.Data, chunk.Bytes);
    else
      ::operator delete(chunk.Data);
  }
  FChunks.clear();
  std::fill(std::begin(FFree), std::end(FFree), nullptr);
  FFreePages = nullptr;
  FNext = nullptr;
  FEnd = nullptr;
  FChunkBytes = 0;
}

TStoredCell* TRowCells::InsertAt(uint32_t AIndex, TRowArena& AArena) {
  if (FCount == FCapacity) {
    const uint32_t newCap = std::min<uint32_t>(std::max<uint32_t>(4, FCapacity + FCapacity / 2u), kMaxCols);
    TStoredCell* grown = AArena.Allocate(newCap);
    std::memcpy(static_cast<void*>(grown), Data(), sizeof(TStoredCell) * FCount);
    ReleaseStorage(AArena);
    FHeap = grown;
    FCapacity = static_cast<uint16_t>(newCap);
  }
  TStoredCell* cells = Data();
  // A cell at the row's end (a load's every cell) moves nothing.
  if (AIndex < FCount)
    std::memmove(static_cast<void*>(cells + AIndex + 1), cells + AIndex, sizeof(TStoredCell) * (FCount - AIndex));
  ++FCount;
  return cells + AIndex;
}

void TRowCells::Reserve(uint32_t ACapacity, TRowArena& AArena) {
  ACapacity = std::min<uint32_t>(ACapacity, kMaxCols);
  if (ACapacity <= FCapacity || ACapacity < 2) return;
  TStoredCell* grown = AArena.Allocate(ACapacity);
  std::memcpy(static_cast<void*>(grown), Data(), sizeof(TStoredCell) * FCount);
  ReleaseStorage(AArena);
  FHeap = grown;
  FCapacity = static_cast<uint16_t>(ACapacity);
}

void TRowCells::EraseAt(uint32_t AIndex, TRowArena& AArena) noexcept {
  TStoredCell* cells = Data();
  std::memmove(static_cast<void*>(cells + AIndex), cells + AIndex + 1, sizeof(TStoredCell) * (FCount - AIndex - 1));
  --FCount;
  if (FCount == 0 && FCapacity > 1) {
    ReleaseStorage(AArena);
    FHeap = nullptr;
  }
}

void TRowCells::EraseRange(uint32_t AFirst, uint32_t ALast, TRowArena& AArena) noexcept {
  if (AFirst >= ALast) return;
  TStoredCell* cells = Data();
  std::memmove(static_cast<void*>(cells + AFirst), cells + ALast, sizeof(TStoredCell) * (FCount - ALast));
  FCount = static_cast<uint16_t>(FCount - (ALast - AFirst));
  if (FCount == 0) Clear(AArena);
}

void TRowCells::Swap(TRowCells& AOther) noexcept {
  // Both union members are trivially copyable: the bytes carry whichever is live.
  unsigned char bytes[sizeof(TStoredCell)];
  std::memcpy(bytes, static_cast<const void*>(&FInline), sizeof bytes);
  std::memcpy(static_cast<void*>(&FInline), static_cast<const void*>(&AOther.FInline), sizeof bytes);
  std::memcpy(static_cast<void*>(&AOther.FInline), bytes, sizeof bytes);
  std::swap(FCount, AOther.FCount);
  std::swap(FCapacity, AOther.FCapacity);
}

void TRowCells::ReleaseStorage(TRowArena& AArena) noexcept {
  if (FCapacity > 1) AArena.Free(FHeap, FCapacity);
  FCapacity = 1;
}

uint32_t TTextPool::HashOf(std::u16string_view AText) noexcept { return HashText(AText); }

uint32_t TTextPool::Acquire(std::u16string_view AText, uint32_t AHash) {
  if ((FLive + FTombstones + 1) * 4 > FSlots.size() * 3) Rehash(std::max<size_t>(16, (FLive + 1) * 2));
  const uint32_t hash = AHash;
  const size_t mask = FSlots.size() - 1;
  size_t firstFree = SIZE_MAX;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const uint64_t slot = FSlots[i];
    const auto id = static_cast<uint32_t>(slot);
    if (id == 0) {
      if (firstFree == SIZE_MAX) firstFree = i;
      break;
    }
    if (id == kTombstone) {
      if (firstFree == SIZE_MAX) firstFree = i;
      continue;
    }
    if (static_cast<uint32_t>(slot >> 32) != hash) continue;
    TEntry& e = FEntries[id - 1];
    // Equal texts have equal bytes: compared a word at a time, not unit by unit.
    if (e.Size == AText.size() && SameUnits(e.Data, AText.data(), AText.size())) {
      ++e.Refs;
      return id - 1;
    }
  }
  if (AText.size() > UINT32_MAX) throw std::length_error("text too long");
  // An empty text has no room (and so shares no address with another text).
  char16_t* data = nullptr;
  if (!AText.empty()) {
    data = Place(AText.size());
    std::memcpy(data, AText.data(), AText.size() * sizeof(char16_t));
  }
  uint32_t id;
  if (!FFree.empty()) {
    id = FFree.back();
    FFree.pop_back();
  } else {
    id = static_cast<uint32_t>(FEntries.size());
    FEntries.emplace_back();
  }
  TEntry& e = FEntries[id];
  e.Data = data;
  e.Size = static_cast<uint32_t>(AText.size());
  e.Hash = hash;
  e.Refs = 1;
  if (static_cast<uint32_t>(FSlots[firstFree]) == kTombstone) --FTombstones;
  FSlots[firstFree] = uint64_t{hash} << 32 | (id + 1);
  ++FLive;
  return id;
}

void TTextPool::Release(uint32_t AId) noexcept {
  TEntry& e = FEntries[AId];
  if (--e.Refs != 0) return;
  const size_t mask = FSlots.size() - 1;
  for (size_t i = e.Hash & mask;; i = (i + 1) & mask) {
    if (static_cast<uint32_t>(FSlots[i]) == AId + 1) {
      FSlots[i] = kTombstone;
      break;
    }
  }
  ++FTombstones;
  --FLive;
  FDeadUnits += e.Size;
  e = TEntry{};
  FFree.push_back(AId);
  // Released texts are given back once they hold more than the live ones.
  if (FDeadUnits >= kCompactFrom && FDeadUnits * 2 > FHeldUnits) Compact();
}

namespace {
constexpr size_t kFirstTextBlock = 2048;       // code units
constexpr size_t kLastTextBlock = size_t{1} << 20;  // 2 MB of units: huge pages from here
}  // namespace

char16_t* TTextPool::Place(size_t AUnits) {
  if (static_cast<size_t>(FEnd - FNext) < AUnits) {
    FBlockUnits = FBlockUnits == 0 ? kFirstTextBlock : std::min(FBlockUnits * 2, kLastTextBlock);
    // A text larger than a block has one of its own; the open block stays open.
    if (AUnits > FBlockUnits / 4) {
      const TBlock own = NewBlock(AUnits);
      FBlocks.push_back(own);
      FHeldUnits += own.Units;
      return own.Data;
    }
    const TBlock block = NewBlock(FBlockUnits);
    FBlocks.push_back(block);
    FHeldUnits += block.Units;
    FNext = block.Data;
    FEnd = block.Data + block.Units;
  }
  char16_t* data = FNext;
  FNext += AUnits;
  return data;
}

TTextPool::TBlock TTextPool::NewBlock(size_t AUnits) {
  const size_t units = std::max<size_t>(AUnits, 1);
  const size_t bytes = units * sizeof(char16_t);
  void* data = bytes >= large_table_detail::kMappedFrom ? large_table_detail::MapHuge(bytes) : ::operator new(bytes);
  return TBlock{static_cast<char16_t*>(data), units};
}

void TTextPool::FreeBlock(const TBlock& ABlock) noexcept {
  const size_t bytes = ABlock.Units * sizeof(char16_t);
  if (bytes >= large_table_detail::kMappedFrom)
    munmap(ABlock.Data, large_table_detail::MappedBytes(bytes));
  else
    ::operator delete(ABlock.Data);
}

void TTextPool::Compact() noexcept {
  const size_t live = FHeldUnits - FDeadUnits;
  TBlock block{nullptr, 0};
  try {
    block = NewBlock(live);
  } catch (...) {
    return;  // no room to move them: the released room stays held
  }
  char16_t* next = block.Data;
  for (TEntry& e : FEntries) {
    if (e.Refs == 0 || e.Size == 0) continue;
    std::memcpy(next, e.Data, e.Size * sizeof(char16_t));
    e.Data = next;
    next += e.Size;
  }
  for (const TBlock& b : FBlocks) FreeBlock(b);
  FBlocks.clear();
  FBlocks.push_back(block);
  FHeldUnits = block.Units;
  FDeadUnits = block.Units - static_cast<size_t>(next - block.Data);
  FNext = FEnd = nullptr;  // the next text opens a new block
}

void TZeroSlots::Reset(size_t ACount) {
  Free();
  const size_t bytes = ACount * sizeof(uint64_t);
  if (bytes >= large_table_detail::kMappedFrom) {
    FData = static_cast<uint64_t*>(large_table_detail::MapHuge(bytes));
  } else {
    FData = static_cast<uint64_t*>(std::calloc(ACount, sizeof(uint64_t)));
    if (FData == nullptr) throw std::bad_alloc();
  }
  FSize = ACount;
}

void TZeroSlots::Free() noexcept {
  if (FData == nullptr) return;
  const size_t bytes = FSize * sizeof(uint64_t);
  if (bytes >= large_table_detail::kMappedFrom)
    munmap(FData, large_table_detail::MappedBytes(bytes));
  else
    std::free(FData);
  FData = nullptr;
  FSize = 0;
}

void TTextPool::Rehash(size_t ACapacity) {
  size_t cap = 16;
  while (cap < ACapacity) cap *= 2;
  TZeroSlots slots;
  slots.Reset(cap);
  const size_t mask = cap - 1;
  for (const uint64_t s : FSlots) {
    const auto id = static_cast<uint32_t>(s);
    if (id == 0 || id == kTombstone) continue;
    size_t i = static_cast<uint32_t>(s >> 32) & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = s;
  }
  FSlots.Swap(slots);
  FTombstones = 0;
}

void TTextPool::PrefetchHash(uint32_t AHash) const noexcept {
  if (FSlots.size() == 0) return;
  __builtin_prefetch(FSlots.begin() + (AHash & (FSlots.size() - 1)));
}

void TTextPool::Reserve(size_t ACount) {
  if (ACount > FEntries.capacity()) FEntries.reserve(ACount);
  // Slots for them all within the load Acquire allows, so that none grows the slots again.
  if ((ACount + FTombstones + 1) * 4 > FSlots.size() * 3) Rehash(((ACount + 1) * 4 + 2) / 3);
}

TTextPool::~TTextPool() { Clear(); }

void TTextPool::Clear() noexcept {
  for (const TBlock& b : FBlocks) FreeBlock(b);
  FBlocks.clear();
  FNext = FEnd = nullptr;
  FBlockUnits = 0;
  FHeldUnits = 0;
  FDeadUnits = 0;
  FEntries.clear();
  FFree.clear();
  FSlots.Free();
  FLive = 0;
  FTombstones = 0;
}

namespace {

// The hash tables of shapes and own formats chain their entries of one hash
// through Next from a head per hash. Links entry AId in as the first of its chain.
template <typename TEntries>
void LinkEntry(TFlatMap<uint64_t, uint32_t>& AHeads, TEntries& AEntries, uint32_t AId) {
  uint32_t& head = *AHeads.TryEmplace(AEntries[AId].Hash, UINT32_MAX).first;
  AEntries[AId].Next = head;
  head = AId;
}

// Takes entry AId out of its chain; a chain left empty loses its head.
template <typename TEntries>
void UnlinkEntry(TFlatMap<uint64_t, uint32_t>& AHeads, TEntries& AEntries, uint32_t AId) noexcept {
  const uint64_t hash = AEntries[AId].Hash;
  uint32_t* link = AHeads.Find(hash);
  while (*link != AId) link = &AEntries[*link].Next;
  *link = AEntries[AId].Next;
  if (*AHeads.Find(hash) == UINT32_MAX) AHeads.Erase(hash);
  AEntries[AId].Next = UINT32_MAX;
}

}  // namespace

uint32_t TShapeTable::Acquire(TFormulaShape&& AShape) {
  const uint64_t hash = AShape.Hash();
  const auto [head, inserted] = FHeads.TryEmplace(hash, UINT32_MAX);
  for (uint32_t id = *head; id != UINT32_MAX; id = FEntries[id].Next)
    if (FEntries[id].Shape == AShape) {
      ++FEntries[id].Refs;
      return id;
    }
  const uint32_t id = TakeSlot(FEntries, FFree);
  TEntry& entry = FEntries[id];
  entry.Shape = std::move(AShape);
  entry.Hash = hash;
  entry.Refs = 1;
  LinkEntry(FHeads, FEntries, id);
  ++FLive;
  return id;
}

void TShapeTable::Release(uint32_t AId) noexcept {
  TEntry& entry = FEntries[AId];
  if (--entry.Refs > 0) return;
  UnlinkEntry(FHeads, FEntries, AId);
  entry.Shape = TFormulaShape{};
  entry.Form.reset();
  FFree.push_back(AId);
  --FLive;
}

void TShapeTable::Clear() noexcept {
  FEntries.clear();
  FFree.clear();
  FHeads.Clear();
  FLive = 0;
}

size_t TShapeTable::MemoryBytes() const noexcept {
  size_t bytes = FEntries.capacity() * sizeof(TEntry) + FFree.capacity() * sizeof(uint32_t) +
                 FHeads.Size() * 2 * sizeof(std::pair<uint64_t, uint32_t>);
  for (const TEntry& entry : FEntries) bytes += entry.Shape.HeapBytes();
  return bytes;
}

namespace {

uint64_t MixHash(uint64_t AHash, uint64_t AValue) noexcept {
  AHash ^= AValue + 0x9E3779B97F4A7C15ull + (AHash << 6) + (AHash >> 2);
  return AHash;
}

uint64_t HashUnits(uint64_t AHash, const std::u16string& AText) noexcept {
  for (const char16_t c : AText) AHash = MixHash(AHash, c);
  return MixHash(AHash, AText.size());
}

// Of the parts that tell formats apart most often; equality decides.
uint64_t HashOwnFormat(int32_t AStyleIndex, const TCellFormat& F) noexcept {
  uint64_t h = MixHash(0x51ED27u, static_cast<uint32_t>(AStyleIndex));
  h = HashUnits(h, F.Font.Name);
  h = HashUnits(h, F.NumberFormat);
  h = MixHash(h, std::bit_cast<uint32_t>(F.Font.Size));
  h = MixHash(h, (F.Font.Bold ? 1u : 0u) | (F.Font.Italic ? 2u : 0u) | (uint32_t{F.Font.Underline} << 2) |
                     (F.Alignment.WrapText ? 16u : 0u) | (uint32_t{F.Alignment.Horizontal} << 5));
  h = MixHash(h, F.Font.Color.ARGB);
  h = MixHash(h, static_cast<uint32_t>(F.Fill.PatternType));
  h = MixHash(h, F.Fill.ForegroundColor.ARGB);
  h = MixHash(h, uint32_t{F.Border.Left.Style} | (uint32_t{F.Border.Top.Style} << 8) |
                     (uint32_t{F.Border.Right.Style} << 16) | (uint32_t{F.Border.Bottom.Style} << 24));
  return h;
}

}  // namespace

uint32_t TOwnFormatTable::Acquire(int32_t AStyleIndex, const TCellFormat& AFormat) {
  const uint64_t hash = HashOwnFormat(AStyleIndex, AFormat);
  const auto [head, inserted] = FHeads.TryEmplace(hash, UINT32_MAX);
  for (uint32_t id = *head; id != UINT32_MAX; id = FEntries[id].Next)
    if (FEntries[id].StyleIndex == AStyleIndex && FEntries[id].Format == AFormat) {
      ++FEntries[id].Refs;
      return id;
    }
  const uint32_t id = TakeSlot(FEntries, FFree);
  TEntry& entry = FEntries[id];
  entry.Format = AFormat;
  entry.StyleIndex = AStyleIndex;
  entry.Hash = hash;
  entry.Refs = 1;
  LinkEntry(FHeads, FEntries, id);
  ++FLive;
  return id;
}

void TOwnFormatTable::Release(uint32_t AId) noexcept {
  TEntry& entry = FEntries[AId];
  if (--entry.Refs > 0) return;
  UnlinkEntry(FHeads, FEntries, AId);
  entry.Format = TCellFormat{};
  FFree.push_back(AId);
  --FLive;
}

void TOwnFormatTable::Clear() noexcept {
  FEntries.clear();
  FFree.clear();
  FHeads.Clear();
  FLive = 0;
}

}  // namespace cellstore_detail

// --- TCellView ---

double TCellView::Number() const noexcept {
  if (FCell == nullptr) return 0;
  if (const TCellExtra* e = Extra()) return e->Value.Number;
  return FCell->Kind == cvkNumber ? FCell->Bits.Number : 0;
}

std::u16string_view TCellView::Text() const noexcept {
  if (FCell == nullptr) return NoText();
  if (const TCellExtra* e = Extra()) return e->Value.Text;
  return FCell->Kind == cvkText ? FStore->FTexts.Get(FCell->Bits.Ref) : NoText();
}

bool TCellView::BooleanValue() const noexcept {
  if (FCell == nullptr) return false;
  if (const TCellExtra* e = Extra()) return e->Value.BooleanValue;
  return FCell->Kind == cvkBoolean && FCell->Aux != 0;
}

TCellErrorCode TCellView::ErrorCode() const noexcept {
  if (FCell == nullptr) return ceNone;
  if (const TCellExtra* e = Extra()) return e->Value.ErrorCode;
  return FCell->Kind == cvkError ? static_cast<TCellErrorCode>(FCell->Aux) : ceNone;
}

std::u16string TCellView::Formula() const {
  std::u16string text;
  FormulaInto(text);
  return text;
}

const TFormulaShape* TCellView::FormulaShape(int32_t& AAnchorCol, int32_t& AAnchorRow) const noexcept {
  const TFormulaPart* f = FormulaPart();
  if (f == nullptr) return nullptr;
  AAnchorCol = f->AnchorCol;
  AAnchorRow = f->AnchorRow;
  return &FStore->FShapes.Get(FCell->Bits.Shape);
}

void TCellView::FormulaInto(std::u16string& AOut) const {
  if (FormulaPart() != nullptr) {
    FStore->FormulaText(*FCell, AOut);
    return;
  }
  const TCellExtra* e = Extra();
  if (e != nullptr)
    AOut = e->Value.Formula;
  else
    AOut.clear();
}

namespace {

// Whether the compiled form kept with the shape fits the cell at the position.
bool ShapeFormFits(const TFormulaShape& AShape, const TFormulaPart& APart, int32_t ACol, int32_t ARow) noexcept {
  return AShape.Exact() && (AShape.PositionFree() || (APart.AnchorCol == ACol && APart.AnchorRow == ARow));
}

}  // namespace

TCompiledFormulaPtr TCellView::OwnCompiledFormula(int32_t ACol, int32_t ARow) const noexcept {
  const cellstore_detail::TCompiledSlot* slot = nullptr;
  if (FormulaPart() != nullptr) {
    slot = FStore->OwnCompiledSlot(FCell->Bits.Ref, false);
  } else if (const TCellExtra* e = Extra(); e != nullptr && e->Value.Kind == cvkFormula) {
    slot = &e->Compiled;
  }
  if (slot == nullptr || slot->Col != ACol || slot->Row != ARow) return nullptr;
  return slot->Form;
}

void TCellView::KeepCompiledFormula(int32_t ACol, int32_t ARow, TCompiledFormulaPtr AForm) const {
  cellstore_detail::TCompiledSlot* slot = nullptr;
  if (const TFormulaPart* f = FormulaPart()) {
    const uint32_t shape = FCell->Bits.Shape;
    if (ShapeFormFits(FStore->FShapes.Get(shape), *f, ACol, ARow)) {
      FStore->FShapes.Form(shape) = std::move(AForm);
      return;
    }
    slot = FStore->OwnCompiledSlot(FCell->Bits.Ref, true);
  } else if (const TCellExtra* e = Extra(); e != nullptr && e->Value.Kind == cvkFormula) {
    slot = &e->Compiled;
  }
  if (slot == nullptr) return;
  slot->Form = std::move(AForm);
  slot->Col = ACol;
  slot->Row = ARow;
}

bool TCellView::HasFormatOverride() const noexcept {
  if (OwnFormatId() >= 0) return true;
  const TCellExtra* e = Extra();
  return e != nullptr && e->HasFormatOverride;
}

const TCellFormat& TCellView::FormatOverride() const noexcept {
  if (const int64_t own = OwnFormatId(); own >= 0) return FStore->FOwnFormats.Format(static_cast<uint32_t>(own));
  const TCellExtra* e = Extra();
  return e != nullptr && e->Format ? *e->Format : DefaultFormat();
}

const TRichTextRuns& TCellView::RichText() const noexcept {
  const TCellExtra* e = Extra();
  return e != nullptr && e->RichText ? *e->RichText : NoRuns();
}

TCellValue TCellView::CachedValue() const {
  if (const TFormulaPart* f = FormulaPart()) return FStore->DecodePlain(f->CachedBits, f->CachedKind, CachedAuxOf(*f));
  const TCellExtra* e = Extra();
  return e != nullptr ? e->CachedValue : TCellValue{};
}

std::u16string_view TCellView::CachedText() const noexcept {
  if (const TFormulaPart* f = FormulaPart())
    return f->CachedKind == cvkText ? FStore->FTexts.Get(f->CachedBits.Ref) : NoText();
  const TCellExtra* e = Extra();
  return e != nullptr ? e->CachedValue.Text : NoText();
}

const TSparklineData& TCellView::Sparkline() const noexcept {
  const TCellExtra* e = Extra();
  return e != nullptr && e->Sparkline ? *e->Sparkline : NoSparkline();
}

TCellValue TCellView::Value() const {
  if (FCell == nullptr) return TCellValue{};
  if (const TCellExtra* e = Extra()) return e->Value;
  if (FCell->Kind == kFormulaKind) {
    TCellValue v;
    v.Kind = cvkFormula;
    FStore->FormulaText(*FCell, v.Formula);
    return v;
  }
  return FStore->DecodePlain(FCell->Bits, FCell->Kind, FCell->Aux);
}

TCell TCellView::ToCell() const {
  TCell c;
  if (FCell != nullptr) ReadInto(c);
  return c;
}

bool TCellView::ReadInto(TCell& AOut, bool AOutIsPlain) const {
  AOut.StyleIndex = StyleIndex();
  if (const TCellExtra* e = Extra()) {
    AOut.Value = e->Value;
    AOut.HasFormatOverride = e->HasFormatOverride;
    AOut.FormatOverride = e->Format ? *e->Format : DefaultFormat();
    AOut.RichText = e->RichText ? *e->RichText : NoRuns();
    AOut.HasCachedValue = e->HasCachedValue;
    AOut.CachedValue = e->CachedValue;
    AOut.Sparkline = e->Sparkline ? *e->Sparkline : NoSparkline();
    return !e->HasFormatOverride && !e->Format && !e->RichText && !e->Sparkline;
  }
  if (!AOutIsPlain) {
    AOut.HasFormatOverride = false;
    AOut.FormatOverride = DefaultFormat();
    AOut.RichText.clear();
    AOut.Sparkline = NoSparkline();
  }
  if (const TFormulaPart* f = FormulaPart()) {
    AOut.Value.Kind = cvkFormula;
    AOut.Value.Text.clear();
    AOut.Value.Number = 0;
    AOut.Value.BooleanValue = false;
    AOut.Value.ErrorCode = ceNone;
    FStore->FormulaText(*FCell, AOut.Value.Formula);
    AOut.CachedValue = FStore->DecodePlain(f->CachedBits, f->CachedKind, CachedAuxOf(*f));
    AOut.HasCachedValue = f->HasCachedValue;
    return true;
  }
  AOut.Value = Value();
  AOut.CachedValue = TCellValue{};
  AOut.HasCachedValue = false;
  if (const int64_t own = OwnFormatId(); own >= 0) {
    AOut.HasFormatOverride = true;
    AOut.FormatOverride = FStore->FOwnFormats.Format(static_cast<uint32_t>(own));
    if (AOutIsPlain) {
      AOut.RichText.clear();
      AOut.Sparkline = NoSparkline();
    }
    return false;
  }
  return true;
}

bool TCellView::ReadPlain(TPlainCellParts& AOut) const noexcept {
  AOut = TPlainCellParts{};
  if (FCell == nullptr) return true;
  AOut.StyleIndex = FCell->StyleIndex;
  if (FCell->Kind <= cvkError) {
    if (const int64_t own = OwnFormatId(); own >= 0) {
      AOut.StyleIndex = FStore->FOwnFormats.StyleIndex(static_cast<uint32_t>(own));
      AOut.OwnFormat = &FStore->FOwnFormats.Format(static_cast<uint32_t>(own));
    }
    AOut.Kind = static_cast<TCellValueKind>(FCell->Kind);
    switch (FCell->Kind) {
      case cvkNumber: AOut.Number = FCell->Bits.Number; break;
      case cvkText: AOut.Text = FStore->FTexts.Get(FCell->Bits.Ref); break;
      case cvkBoolean: AOut.BooleanValue = FCell->Aux != 0; break;
      case cvkError: AOut.ErrorCode = static_cast<TCellErrorCode>(FCell->Aux); break;
      default: break;
    }
    return true;
  }
  const TCellExtra* e = Extra();
  if (e == nullptr || e->HasCachedValue || e->RichText || e->Sparkline || !IsPlainValue(e->Value) ||
      !IsPlainValueEmpty(e->CachedValue) || (!e->HasFormatOverride && e->Format))
    return false;
  AOut.Kind = e->Value.Kind;
  AOut.Number = e->Value.Number;
  AOut.Text = e->Value.Text;
  AOut.BooleanValue = e->Value.BooleanValue;
  AOut.ErrorCode = e->Value.ErrorCode;
  if (e->HasFormatOverride) AOut.OwnFormat = e->Format ? e->Format.get() : &DefaultFormat();
  return true;
}

TCellValue TPlainCellParts::Value() const {
  TCellValue v;
  v.Kind = Kind;
  switch (Kind) {
    case cvkNumber: v.Number = Number; break;
    case cvkText: v.Text.assign(Text); break;
    case cvkBoolean: v.BooleanValue = BooleanValue; break;
    case cvkError: v.ErrorCode = ErrorCode; break;
    default: break;
  }
  return v;
}

TCell TPlainCellParts::ToCell() const {
  TCell c;
  c.Value = Value();
  c.StyleIndex = StyleIndex;
  if (OwnFormat != nullptr) {
    c.FormatOverride = *OwnFormat;
    c.HasFormatOverride = true;
  }
  return c;
}

// --- TCellStore ---

namespace {

std::atomic<uint64_t> GCellStamps{0};

// Stamps are even: a column's stamp keeps its low bit for "read since".
uint64_t NextCellStamp() noexcept { return GCellStamps.fetch_add(2, std::memory_order_relaxed) + 2; }

}  // namespace

TCellStore::TCellStore() : FAllStamp(NextCellStamp()) {}

TCellStore::~TCellStore() = default;

TCell TCellStore::Get(int32_t ACol, int32_t ARow) const { return Find(ACol, ARow).ToCell(); }

bool TCellStore::ContainsKey(std::u16string_view AKey) const {
  const TCellAddress a = TCellAddress::FromKey(AKey);
  return Contains(a.Col, a.Row) && a.ToKey() == AKey;
}

bool TCellStore::TryGetValue(std::u16string_view AKey, TCell& ACell) const {
  const TCellAddress a = TCellAddress::FromKey(AKey);
  const TCellView v = Find(a.Col, a.Row);
  if (!v || a.ToKey() != AKey) {
    ACell = TCell::CreateEmpty();
    return false;
  }
  ACell = v.ToCell();
  return true;
}

TCellValue TCellStore::DecodePlain(const TPlainBits& ABits, uint8_t AKind, uint8_t AAux) const {
  TCellValue v;
  v.Kind = static_cast<TCellValueKind>(AKind);
  switch (AKind) {
    case cvkNumber:
      v.Number = ABits.Number;
      break;
    case cvkText:
      v.Text = FTexts.Get(ABits.Ref);
      break;
    case cvkBoolean:
      v.BooleanValue = AAux != 0;
      break;
    case cvkError:
      v.ErrorCode = static_cast<TCellErrorCode>(AAux);
      break;
    default:
      break;
  }
  return v;
}

namespace {

// The cell's shape: stored whole (with an own format from the table or
// without), as a formula part, or as an extra.
enum TCellShape : uint8_t { csPlain, csOwnFormat, csFormula, csExtra };

TCellShape ShapeOf(const TCell& C) {
  if (!C.RichText.empty() || !(C.Sparkline == NoSparkline())) return csExtra;
  if (C.HasFormatOverride)
    return C.Value.Kind <= cvkError && C.StyleIndex >= 0 && !C.HasCachedValue && IsPlainValue(C.Value) &&
                   IsPlainValueEmpty(C.CachedValue)
               ? csOwnFormat
               : csExtra;
  if (!IsDefaultFormat(C.FormatOverride)) return csExtra;
  if (C.Value.Kind == cvkFormula) {
    const TCellValue& v = C.Value;
    const bool plainFormula = v.Text.empty() && IsZeroBits(v.Number) && !v.BooleanValue && v.ErrorCode == ceNone;
    return plainFormula && IsPlainValue(C.CachedValue) ? csFormula : csExtra;
  }
  return !C.HasCachedValue && IsPlainValue(C.Value) && IsPlainValueEmpty(C.CachedValue) && C.StyleIndex >= 0
             ? csPlain
             : csExtra;
}

template <typename T>
void AssignPart(std::unique_ptr<T>& APart, const T& AValue, bool ANeeded) {
  if (!ANeeded)
    APart.reset();
  else if (APart)
    *APart = AValue;
  else
    APart = std::make_unique<T>(AValue);
}


}  // namespace

void TCellStore::EncodePlain(const TCellValue& AValue, TPlainBits& ABits, uint8_t& AAux) {
  ABits.Number = 0;
  AAux = 0;
  switch (AValue.Kind) {
    case cvkNumber: ABits.Number = AValue.Number; break;
    case cvkText: ABits.Ref = FTexts.Acquire(AValue.Text); break;
    case cvkBoolean: AAux = AValue.BooleanValue ? 1 : 0; break;
    case cvkError: AAux = static_cast<uint8_t>(AValue.ErrorCode); break;
    default: break;
  }
}

void TCellStore::EncodeCached(const TCellValue& AValue, bool AHasValue, TFormulaPart& APart) {
  uint8_t aux = 0;
  EncodePlain(AValue, APart.CachedBits, aux);
  if (AValue.Kind == cvkBoolean || AValue.Kind == cvkError) APart.CachedBits.Ref = aux;
  APart.CachedKind = AValue.Kind;
  APart.HasCachedValue = AHasValue;
}

void TCellStore::Encode(TStoredCell& ATarget, const TCell& ACell, bool AReuse, int32_t ARow) {
  const TCellShape shape = ShapeOf(ACell);
  const uint8_t oldKind = AReuse ? ATarget.Kind : uint8_t{cvkEmpty};
  const TPlainBits oldBits = ATarget.Bits;
  const int32_t oldStyle = AReuse ? ATarget.StyleIndex : 0;
  ATarget.StyleIndex = ACell.StyleIndex;
  ATarget.Aux = 0;
  // A part of the old cell that the new one cannot reuse is released last:
  // the new cell may share the old one's texts.
  bool releaseOld = AReuse;
  if (shape == csFormula) {
    const bool wasFormula = oldKind == kFormulaKind;
    const uint32_t id = wasFormula ? oldBits.Ref : TakeSlot(FFormulas, FFreeFormulas);
    TFormulaPart& f = FFormulas[id];
    const bool hadText = wasFormula && f.CachedKind == cvkText;
    const uint32_t oldText = f.CachedBits.Ref;
    uint32_t shapeId = wasFormula ? oldBits.Shape : UINT32_MAX;
    if (!wasFormula || !FShapes.Get(shapeId).Matches(ACell.Value.Formula, f.AnchorCol, f.AnchorRow)) {
      shapeId = AcquireShape(f, ACell.Value.Formula, ATarget.Col, ARow);
      if (wasFormula) {
        FShapes.Release(oldBits.Shape);
        DropOwnCompiled(id);
      }
    }
    EncodeCached(ACell.CachedValue, ACell.HasCachedValue, f);
    if (hadText) FTexts.Release(oldText);
    releaseOld = releaseOld && !wasFormula;
    ATarget.Kind = kFormulaKind;
    ATarget.Bits.Ref = id;
    ATarget.Bits.Shape = shapeId;
  } else if (shape == csExtra) {
    const uint32_t id = oldKind == kExtraKind ? oldBits.Ref : TakeSlot(FExtras, FFreeExtras);
    std::unique_ptr<TCellExtra>& e = FExtras[id];
    if (!e) e = std::make_unique<TCellExtra>();
    if (e->Value.Formula != ACell.Value.Formula || ACell.Value.Kind != cvkFormula) e->Compiled = {};
    e->Value = ACell.Value;
    e->CachedValue = ACell.CachedValue;
    e->HasCachedValue = ACell.HasCachedValue;
    e->HasFormatOverride = ACell.HasFormatOverride;
    AssignPart(e->Format, ACell.FormatOverride, !IsDefaultFormat(ACell.FormatOverride));
    AssignPart(e->RichText, ACell.RichText, !ACell.RichText.empty());
    AssignPart(e->Sparkline, ACell.Sparkline, !(ACell.Sparkline == NoSparkline()));
    releaseOld = releaseOld && oldKind != kExtraKind;
    ATarget.Kind = kExtraKind;
    ATarget.Bits.Ref = id;
  } else {
    ATarget.Kind = ACell.Value.Kind;
    EncodePlain(ACell.Value, ATarget.Bits, ATarget.Aux);
    if (shape == csOwnFormat)
      ATarget.StyleIndex = ~static_cast<int32_t>(FOwnFormats.Acquire(ACell.StyleIndex, ACell.FormatOverride));
  }
  if (releaseOld) {
    TStoredCell old{};
    old.Kind = oldKind;
    old.Bits = oldBits;
    old.StyleIndex = oldStyle;
    ReleaseParts(old);
  }
}

void TCellStore::ReleaseParts(const TStoredCell& ACell) noexcept {
  if (ACell.Kind <= cvkError && ACell.StyleIndex < 0) FOwnFormats.Release(static_cast<uint32_t>(~ACell.StyleIndex));
  if (ACell.Kind == cvkText) {
    FTexts.Release(ACell.Bits.Ref);
  } else if (ACell.Kind == kFormulaKind) {
    TFormulaPart& f = FFormulas[ACell.Bits.Ref];
    if (f.CachedKind == cvkText) FTexts.Release(f.CachedBits.Ref);
    FShapes.Release(ACell.Bits.Shape);
    DropOwnCompiled(ACell.Bits.Ref);
    f = TFormulaPart{};
    FFreeFormulas.push_back(ACell.Bits.Ref);
  } else if (ACell.Kind == kExtraKind) {
    FExtras[ACell.Bits.Ref].reset();
    FFreeExtras.push_back(ACell.Bits.Ref);
  }
}

[[gnu::noinline]] void TCellStore::TouchNewColumn(int32_t ACol) {
  if (ACol < 0) return;
  FColumnStamps.resize(static_cast<size_t>(ACol) + 1, 0);
  RestampColumn(static_cast<size_t>(ACol));
}

void TCellStore::RenewStamp(uint64_t& AStamp) noexcept { AStamp = NextCellStamp(); }

void TCellStore::TouchAll() noexcept { FAllStamp = NextCellStamp(); }

void TCellStore::RestampBand(std::vector<uint64_t>& ABands, int32_t ARow) noexcept {
  const auto restamp = [this](uint64_t& AStamp) {
    if ((AStamp & 1) == 0 && AStamp > FAllStamp) return;
    RenewStamp(AStamp);
  };
  if (ARow <= 0) {
    for (uint64_t& stamp : ABands) restamp(stamp);
    return;
  }
  // Bands below the end were never asked for: nobody holds their stamps.
  const size_t band = static_cast<size_t>(ARow - 1) / kStampBandRows;
  if (band < ABands.size()) restamp(ABands[band]);
}

uint64_t TCellStore::RowsStamp(int32_t ACol, int32_t AFromRow, int32_t AToRow) const {
  if (ACol < 0 || AFromRow < 1 || AToRow < AFromRow) return ColumnStamp(ACol);
  const size_t first = static_cast<size_t>(AFromRow - 1) / kStampBandRows;
  const size_t last = static_cast<size_t>(AToRow - 1) / kStampBandRows;
  if (static_cast<size_t>(ACol) >= FBandStamps.size()) FBandStamps.resize(static_cast<size_t>(ACol) + 1);
  std::vector<uint64_t>& bands = FBandStamps[static_cast<size_t>(ACol)];
  // A band not followed yet reads as the whole store's stamp, as a column does.
  if (bands.size() <= last) bands.resize(last + 1, 0);
  uint64_t stamp = FAllStamp;
  for (size_t b = first; b <= last; ++b) {
    bands[b] |= 1;  // read: the band's next change takes a new stamp
    stamp = std::max(stamp, bands[b] - 1);
  }
  return stamp;
}

bool TCellStore::SetCachedResult(int32_t ACol, int32_t ARow, const TCellValue& AValue) {
  if (!TCellAddress{ACol, ARow}.IsValid()) return false;
  const size_t pageNo = static_cast<size_t>(ARow - 1) >> kPageShift;
  if (pageNo >= FPages.size() || !FPages[pageNo]) return false;
  TRowCells& row = FPages[pageNo]->Rows[(ARow - 1) & (kPageRows - 1)];
  const uint16_t col = static_cast<uint16_t>(ACol);
  const uint32_t i = row.LowerBound(col);
  if (i >= row.Size() || row.Data()[i].Col != col) return false;
  return StoreCachedResult(row.Data()[i], AValue, ARow);
}

bool TCellStore::SetCachedResult(const TCellView& AView, const TCellValue& AValue, int32_t ARow) {
  if (AView.FCell == nullptr || AView.FStore != this) return false;
  // The view's record is this store's own; only its cached result changes.
  return StoreCachedResult(const_cast<TStoredCell&>(*AView.FCell), AValue, ARow);
}

bool TCellStore::StoreCachedResult(TStoredCell& AStored, const TCellValue& AValue, int32_t ARow) {
  if (AStored.Kind == kFormulaKind && AValue.Kind == cvkNumber && AValue.Text.empty() && AValue.Formula.empty() &&
      !AValue.BooleanValue && AValue.ErrorCode == ceNone) {
    StoreCachedNumber(AStored, AValue.Number, ARow);
    return true;
  }
  TouchColumn(AStored.Col, ARow);
  if (AStored.Kind == kFormulaKind && IsPlainValue(AValue) && AValue.Kind != cvkFormula) {
    TFormulaPart& f = FFormulas[AStored.Bits.Ref];
    const bool hadText = f.CachedKind == cvkText;
    const uint32_t oldText = f.CachedBits.Ref;
    EncodeCached(AValue, true, f);
    if (hadText) FTexts.Release(oldText);
    return true;
  }
  // The rarer shapes go through the whole record.
  TCell cell = TCellView(&AStored, this).ToCell();
  if (cell.Value.Kind != cvkFormula) return false;
  cell.SetCachedResult(AValue);
  Encode(AStored, cell, true, ARow);
  return true;
}

void TCellStore::Put(int32_t ACol, int32_t ARow, const TCell& ACell) {
  if (!TCellAddress{ACol, ARow}.IsValid()) return;
  if (ACell.IsEmpty()) {
    Remove(ACol, ARow);
    return;
  }
  TouchColumn(ACol, ARow);
  TRowPage& page = PageForWrite(ARow);
  TRowCells& row = page.Rows[(ARow - 1) & (kPageRows - 1)];
  const uint16_t col = static_cast<uint16_t>(ACol);
  const uint32_t i = row.LowerBound(col);
  if (i < row.Size() && row.Data()[i].Col == col) {
    Encode(row.Data()[i], ACell, true, ARow);
    return;
  }
  TStoredCell encoded{};
  encoded.Col = col;
  Encode(encoded, ACell, false, ARow);
  *row.InsertAt(i, FRowArena) = encoded;
  ++page.CellCount;
  ++FCount;
}

void TCellStore::PutPlain(int32_t ACol, int32_t ARow, const TStoredCell& ARecord) {
  if (ARecord.StyleIndex < 0) [[unlikely]] {
    // A negative style index is an own format's in a plain record: such a
    // cell is kept as an extra. The record's text was acquired for it.
    TCell cell;
    cell.Value = DecodePlain(ARecord.Bits, ARecord.Kind, ARecord.Aux);
    cell.StyleIndex = ARecord.StyleIndex;
    if (ARecord.Kind == cvkText) FTexts.Release(ARecord.Bits.Ref);
    Put(ACol, ARow, cell);
    return;
  }
  PutRecord(ACol, ARow, ARecord);
}

void TCellStore::PutRecord(int32_t ACol, int32_t ARow, const TStoredCell& ARecord) {
  TouchColumn(ACol, ARow);
  TRowPage& page = PageForWrite(ARow);
  TRowCells& row = page.Rows[(ARow - 1) & (kPageRows - 1)];
  const uint16_t col = static_cast<uint16_t>(ACol);
  const uint32_t i = row.LowerBound(col);
  if (i < row.Size() && row.Data()[i].Col == col) {
    // The old parts go last: the new record may share the old one's text.
    const TStoredCell old = row.Data()[i];
    row.Data()[i] = ARecord;
    row.Data()[i].Col = col;
    ReleaseParts(old);
    return;
  }
  TStoredCell* cell = row.InsertAt(i, FRowArena);
  *cell = ARecord;
  cell->Col = col;
  ++page.CellCount;
  ++FCount;
}

void TCellStore::PutPlainRow(int32_t ARow, std::span<const TPlainCell> ACells) {
  if (ACells.empty() || ARow < 1 || ARow > kMaxRows) return;
  TRowPage& page = PageForWrite(ARow);
  TRowCells& row = page.Rows[(ARow - 1) & (kPageRows - 1)];
  if (ACells.size() > 1) row.Reserve(static_cast<uint32_t>(std::min<size_t>(row.Size() + ACells.size(), kMaxCols)), FRowArena);
  for (const TPlainCell& c : ACells) {
    if (c.Col < 1 || c.Col > kMaxCols) continue;
    if (c.StyleIndex < 0) [[unlikely]] {
      TPlainCellParts parts;
      parts.Kind = c.Kind;
      parts.Number = c.Kind == cvkNumber ? c.Number : 0;
      parts.BooleanValue = c.Kind == cvkBoolean && c.Number != 0;
      parts.Text = c.Kind == cvkText ? c.Text : std::u16string_view();
      parts.StyleIndex = c.StyleIndex;
      if (c.Kind == cvkNumber || c.Kind == cvkBoolean || c.Kind == cvkText) Put(c.Col, ARow, parts.ToCell());
      continue;
    }
    TStoredCell record{};
    record.StyleIndex = c.StyleIndex;
    record.Kind = static_cast<uint8_t>(c.Kind);
    switch (c.Kind) {
      case cvkNumber: record.Bits.Number = c.Number; break;
      case cvkBoolean: record.Aux = c.Number != 0 ? 1 : 0; break;
      case cvkText:
        if (c.Held != TPlainCell::kNotHeld) {
          FTexts.AddRef(c.Held);
          record.Bits.Ref = c.Held;
        } else {
          record.Bits.Ref = c.HasTextHash ? FTexts.Acquire(c.Text, c.TextHash) : FTexts.Acquire(c.Text);
        }
        break;
      default: continue;
    }
    TouchColumn(c.Col, ARow);
    const uint16_t col = static_cast<uint16_t>(c.Col);
    record.Col = col;
    const uint32_t i = row.LowerBound(col);
    if (i < row.Size() && row.Data()[i].Col == col) {
      const TStoredCell old = row.Data()[i];
      row.Data()[i] = record;
      ReleaseParts(old);
      continue;
    }
    *(i == row.Size() ? row.Append(FRowArena) : row.InsertAt(i, FRowArena)) = record;
    ++page.CellCount;
    ++FCount;
  }
}

void TCellStore::PutPlainParts(int32_t ACol, int32_t ARow, const TPlainCellParts& AParts) {
  if (AParts.IsEmpty()) {
    Remove(ACol, ARow);
    return;
  }
  if (AParts.Kind > cvkError || AParts.StyleIndex < 0) {
    Put(ACol, ARow, AParts.ToCell());
    return;
  }
  if (AParts.OwnFormat != nullptr) {
    const uint32_t held = FOwnFormats.Acquire(AParts.StyleIndex, *AParts.OwnFormat);
    PutPlainPartsHeld(ACol, ARow, AParts, held);
    FOwnFormats.Release(held);
    return;
  }
  TStoredCell record = EncodePlainParts(AParts);
  record.StyleIndex = AParts.StyleIndex;
  PutPlain(ACol, ARow, record);
}

TStoredCell TCellStore::EncodePlainParts(const TPlainCellParts& AParts) {
  TStoredCell record{};
  record.Kind = AParts.Kind;
  switch (AParts.Kind) {
    case cvkNumber: record.Bits.Number = AParts.Number; break;
    case cvkText: record.Bits.Ref = FTexts.Acquire(AParts.Text); break;
    case cvkBoolean: record.Aux = AParts.BooleanValue ? 1 : 0; break;
    case cvkError: record.Aux = static_cast<uint8_t>(AParts.ErrorCode); break;
    default: break;
  }
  return record;
}

uint32_t TCellStore::HoldOwnFormat(int32_t AStyleIndex, const TCellFormat& AFormat) {
  return FOwnFormats.Acquire(AStyleIndex, AFormat);
}

void TCellStore::PutPlainPartsHeld(int32_t ACol, int32_t ARow, const TPlainCellParts& AParts, uint32_t AHeld) {
  if (AParts.Kind > cvkError || AParts.StyleIndex < 0) {
    Put(ACol, ARow, AParts.ToCell());
    return;
  }
  TStoredCell record = EncodePlainParts(AParts);
  FOwnFormats.AddRef(AHeld);
  record.StyleIndex = ~static_cast<int32_t>(AHeld);
  PutRecord(ACol, ARow, record);
}

void TCellStore::PutNumber(int32_t ACol, int32_t ARow, double ANumber, int32_t AStyleIndex) {
  TStoredCell record{};
  record.Bits.Number = ANumber;
  record.StyleIndex = AStyleIndex;
  record.Kind = cvkNumber;
  PutPlain(ACol, ARow, record);
}

void TCellStore::PutText(int32_t ACol, int32_t ARow, std::u16string_view AText, int32_t AStyleIndex) {
  TStoredCell record{};
  record.Bits.Ref = FTexts.Acquire(AText);
  record.StyleIndex = AStyleIndex;
  record.Kind = cvkText;
  PutPlain(ACol, ARow, record);
}

void TCellStore::PutHeldText(int32_t ACol, int32_t ARow, uint32_t AHeld, int32_t AStyleIndex) {
  TStoredCell record{};
  FTexts.AddRef(AHeld);
  record.Bits.Ref = AHeld;
  record.StyleIndex = AStyleIndex;
  record.Kind = cvkText;
  PutPlain(ACol, ARow, record);
}

void TCellStore::PutBoolean(int32_t ACol, int32_t ARow, bool AValue, int32_t AStyleIndex) {
  TStoredCell record{};
  record.StyleIndex = AStyleIndex;
  record.Kind = cvkBoolean;
  record.Aux = AValue ? 1 : 0;
  PutPlain(ACol, ARow, record);
}

void TCellStore::ReserveForLoad(int32_t ARows, size_t ATexts) {
  FTexts.Reserve(FTexts.Count() + ATexts);
  const size_t pages = std::min<size_t>(cellstore_detail::kMaxPages + 1, FPages.size() + (static_cast<size_t>(std::max(ARows, 0)) >> kPageShift) + 1);
  if (pages > FPages.capacity()) FPages.reserve(pages);
}

void TCellStore::ReserveRow(int32_t ARow, uint32_t ACount) {
  if (ARow < 1 || ARow > kMaxRows) return;
  const size_t pageNo = static_cast<size_t>(ARow - 1) >> kPageShift;
  if (pageNo >= FPages.size() || !FPages[pageNo]) return;
  FPages[pageNo]->Rows[(ARow - 1) & (kPageRows - 1)].Reserve(ACount, FRowArena);
}

bool TCellStore::Remove(int32_t ACol, int32_t ARow) noexcept {
  if (!TCellAddress{ACol, ARow}.IsValid()) return false;
  const size_t pageNo = static_cast<size_t>(ARow - 1) >> kPageShift;
  if (pageNo >= FPages.size() || !FPages[pageNo]) return false;
  TRowPage& page = *FPages[pageNo];
  TRowCells& row = page.Rows[(ARow - 1) & (kPageRows - 1)];
  const uint16_t col = static_cast<uint16_t>(ACol);
  const uint32_t i = row.LowerBound(col);
  if (i == row.Size() || row.Data()[i].Col != col) return false;
  if (col < FColumnStamps.size()) {
    RestampColumn(col);
    if (col < FBandStamps.size() && !FBandStamps[col].empty()) RestampBand(FBandStamps[col], ARow);
  } else {
    TouchAll();
  }
  ReleaseParts(row.Data()[i]);
  row.EraseAt(i, FRowArena);
  --FCount;
  if (--page.CellCount == 0) {
    FPages[pageNo].reset();
    while (!FPages.empty() && !FPages.back()) FPages.pop_back();
  }
  return true;
}

bool TCellStore::RemoveRun(int32_t ARow, int32_t AFromCol, int32_t AToCol, uint32_t ACount) noexcept {
  if (ARow < 1 || ARow > kMaxRows || AFromCol < 1 || AToCol > kMaxCols || AFromCol > AToCol || ACount == 0)
    return false;
  const size_t pageNo = static_cast<size_t>(ARow - 1) >> kPageShift;
  if (pageNo >= FPages.size() || !FPages[pageNo]) return false;
  TRowPage& page = *FPages[pageNo];
  TRowCells& row = page.Rows[(ARow - 1) & (kPageRows - 1)];
  const uint32_t first = row.LowerBound(static_cast<uint16_t>(AFromCol));
  const uint32_t last = AToCol == kMaxCols ? row.Size() : row.LowerBound(static_cast<uint16_t>(AToCol + 1));
  if (last - first != ACount) return false;
  const TStoredCell* cells = row.Data();
  for (uint32_t i = first; i < last; ++i) {
    const uint16_t col = cells[i].Col;
    if (col < FColumnStamps.size()) {
      RestampColumn(col);
      if (col < FBandStamps.size() && !FBandStamps[col].empty()) RestampBand(FBandStamps[col], ARow);
    } else {
      TouchAll();
    }
    ReleaseParts(cells[i]);
  }
  row.EraseRange(first, last, FRowArena);
  FCount -= ACount;
  page.CellCount -= ACount;
  if (page.CellCount == 0) {
    FPages[pageNo].reset();
    while (!FPages.empty() && !FPages.back()) FPages.pop_back();
  }
  return true;
}

void TCellStore::Clear() noexcept {
  TouchAll();
  FPages.clear();
  FRowArena.Clear();
  FFormulas.clear();
  FFreeFormulas.clear();
  FExtras.clear();
  FFreeExtras.clear();
  FTexts.Clear();
  FShapes.Clear();
  FOwnFormats.Clear();
  FShapeHints.clear();
  FOwnCompiled.Clear();
  FOwnSlots.clear();
  FFreeOwnSlots.clear();
  FCount = 0;
}

bool TCellStore::GetBounds(int32_t& AMaxCol, int32_t& AMaxRow) const noexcept {
  AMaxCol = 0;
  AMaxRow = 0;
  for (size_t p = 0; p < FPages.size(); ++p) {
    const TRowPage* page = FPages[p].get();
    if (page == nullptr) continue;
    for (int32_t r = 0; r < kPageRows; ++r) {
      const TRowCells& row = page->Rows[r];
      if (row.Size() == 0) continue;
      AMaxRow = static_cast<int32_t>(p << kPageShift) + r + 1;
      AMaxCol = std::max<int32_t>(AMaxCol, row.Data()[row.Size() - 1].Col);
    }
  }
  return FCount > 0;
}

// --- structure ---

using cellstore_detail::kMaxPages;

TRowCells* TCellStore::MutableRow(int32_t ARow) noexcept { return RowOf(FPages, ARow); }

[[gnu::noinline]] TRowPage& TCellStore::NewPageForWrite(size_t APageNo) {
  if (APageNo >= FPages.size()) FPages.resize(APageNo + 1);
  if (!FPages[APageNo]) FPages[APageNo] = NewPage();
  return *FPages[APageNo];
}

TRowCells& TCellStore::RowForWrite(int32_t ARow) { return PageForWrite(ARow).Rows[(ARow - 1) & (kPageRows - 1)]; }

void TCellStore::AdjustPageCount(int32_t ARow, int64_t ADelta) noexcept {
  TRowPage& page = *FPages[static_cast<size_t>(ARow - 1) >> kPageShift];
  page.CellCount = static_cast<uint32_t>(page.CellCount + ADelta);
}

void TCellStore::ClearRow(int32_t ARow) noexcept {
  TRowCells* row = MutableRow(ARow);
  if (row == nullptr || row->Size() == 0) return;
  const uint32_t n = row->Size();
  const TStoredCell* cells = row->Data();
  for (uint32_t i = 0; i < n; ++i) ReleaseParts(cells[i]);
  row->Clear(FRowArena);
  FCount -= n;
  AdjustPageCount(ARow, -static_cast<int64_t>(n));
}

void TCellStore::RelocateRow(int32_t AFrom, int32_t ATo) {
  TRowCells& target = RowForWrite(ATo);
  TRowCells& source = *MutableRow(AFrom);
  const uint32_t n = source.Size();
  target.TakeFrom(source, FRowArena);
  AdjustPageCount(AFrom, -static_cast<int64_t>(n));
  AdjustPageCount(ATo, n);
}

void TCellStore::DropEmptyPages() noexcept {
  for (auto& page : FPages)
    if (page && page->CellCount == 0) page.reset();
  while (!FPages.empty() && !FPages.back()) FPages.pop_back();
}

std::vector<int32_t> TCellStore::StoredRows(int32_t ALo, int32_t AHi) const {
  std::vector<int32_t> rows;
  ALo = std::max(ALo, 1);
  AHi = std::min(AHi, kMaxRows);
  if (ALo > AHi || FPages.empty()) return rows;
  const size_t lastPage = std::min(FPages.size() - 1, static_cast<size_t>(AHi - 1) >> kPageShift);
  for (size_t p = static_cast<size_t>(ALo - 1) >> kPageShift; p <= lastPage; ++p) {
    const TRowPage* page = FPages[p].get();
    if (page == nullptr) continue;
    for (int32_t r = 0; r < kPageRows; ++r) {
      const int32_t rowNo = static_cast<int32_t>(p << kPageShift) + r + 1;
      if (rowNo >= ALo && rowNo <= AHi && page->Rows[r].Size() > 0) rows.push_back(rowNo);
    }
  }
  return rows;
}

void TCellStore::ShiftRows(int32_t AStart, int32_t ADelta) {
  TouchAll();
  if (ADelta == 0 || AStart < 1 || AStart > kMaxRows || FCount == 0) return;
  const int64_t delta = std::clamp<int64_t>(ADelta, -kMaxRows, kMaxRows);
  // Rows AStart..lastDeleted go (none when inserting); every row after them moves by delta.
  const int64_t lastDeleted = delta < 0 ? AStart - delta - 1 : AStart - 1;
  const bool wholePages = delta % kPageRows == 0;
  const int64_t pageDelta = delta / kPageRows;
  const auto moveRow = [&](int32_t ARow) {
    if (ARow < AStart) return;
    const int64_t to = ARow + delta;
    if (ARow <= lastDeleted || to > kMaxRows)
      ClearRow(ARow);
    else
      RelocateRow(ARow, static_cast<int32_t>(to));
  };
  const auto shiftPage = [&](size_t APage) {
    if (!FPages[APage]) return;
    const int64_t firstRow = static_cast<int64_t>(APage << kPageShift) + 1;
    if (wholePages && firstRow > lastDeleted) {
      // The rows keep their places within the page: the page itself moves.
      const int64_t dest = static_cast<int64_t>(APage) + pageDelta;
      if (dest >= kMaxPages) {
        for (int32_t r = 0; r < kPageRows; ++r) ClearRow(static_cast<int32_t>(firstRow) + r);
        return;
      }
      if (static_cast<size_t>(dest) >= FPages.size()) FPages.resize(static_cast<size_t>(dest) + 1);
      cellstore_detail::TRowPagePtr& slot = FPages[static_cast<size_t>(dest)];
      if (!slot || slot->CellCount == 0) {
        slot = std::move(FPages[APage]);
        return;
      }
    }
    if (delta > 0) {
      for (int32_t r = kPageRows; r-- > 0;)
        if (FPages[APage]->Rows[r].Size() > 0) moveRow(static_cast<int32_t>(firstRow) + r);
    } else {
      for (int32_t r = 0; r < kPageRows; ++r)
        if (FPages[APage]->Rows[r].Size() > 0) moveRow(static_cast<int32_t>(firstRow) + r);
    }
  };
  // Inserting works from the bottom up and deleting from the top down, so a
  // row always lands where nothing is left.
  const size_t firstPage = static_cast<size_t>(AStart - 1) >> kPageShift;
  const size_t pageCount = FPages.size();
  if (delta > 0) {
    for (size_t p = pageCount; p-- > firstPage;) shiftPage(p);
  } else {
    for (size_t p = firstPage; p < pageCount; ++p) shiftPage(p);
  }
  DropEmptyPages();
}

namespace {

// Calls ARowFunc(row) for every row that holds cells; it answers how many of
// them it removed. The total comes back.
template <typename F>
size_t EditFilledRows(const std::vector<cellstore_detail::TRowPagePtr>& APages, F ARowFunc) {
  size_t removed = 0;
  for (const auto& page : APages) {
    if (!page) continue;
    for (TRowCells& row : page->Rows) {
      if (row.Size() == 0) continue;
      const uint32_t n = ARowFunc(row);
      page->CellCount -= n;
      removed += n;
    }
  }
  return removed;
}

}  // namespace

void TCellStore::ShiftColumns(int32_t AStart, int32_t ADelta) {
  TouchAll();
  if (ADelta == 0 || AStart < 1 || AStart > kMaxCols || FCount == 0) return;
  const int64_t delta = std::clamp<int64_t>(ADelta, -kMaxCols, kMaxCols);
  const int64_t lastDeleted = delta < 0 ? AStart - delta - 1 : AStart - 1;
  const uint16_t start = static_cast<uint16_t>(AStart);
  FCount -= EditFilledRows(FPages, [&](TRowCells& ARow) -> uint32_t {
    const uint32_t n = ARow.Size();
    TStoredCell* cells = ARow.Data();
    const uint32_t first = ARow.LowerBound(start);
    // Cells first..gone-1 are removed; the rest moves (or goes beyond the sheet).
    uint32_t gone = first;
    while (gone < n && cells[gone].Col <= lastDeleted) ++gone;
    uint32_t kept = gone;
    while (kept < n && cells[kept].Col + delta <= kMaxCols) {
      cells[kept].Col = static_cast<uint16_t>(cells[kept].Col + delta);
      ++kept;
    }
    for (uint32_t i = first; i < gone; ++i) ReleaseParts(cells[i]);
    for (uint32_t i = kept; i < n; ++i) ReleaseParts(cells[i]);
    ARow.EraseRange(kept, n, FRowArena);
    ARow.EraseRange(first, gone, FRowArena);
    return (gone - first) + (n - kept);
  });
  DropEmptyPages();
}

namespace {

// The span ALo..AHi that a move maps onto itself; false when the move
// changes nothing on a sheet of ALimit indexes.
bool MoveSpan(int32_t AStart, int32_t ACount, int32_t AFinalStart, int32_t ALimit, int64_t& ALo,
              int64_t& AHi) noexcept {
  if (ACount < 1 || AStart < 1 || AFinalStart < 1 || AFinalStart == AStart) return false;
  ALo = std::min(AStart, AFinalStart);
  AHi = std::max<int64_t>(AStart, AFinalStart) + ACount - 1;
  return ALo <= ALimit;
}

}  // namespace

void TCellStore::MoveRows(int32_t AStart, int32_t ACount, int32_t AFinalStart) {
  TouchAll();
  int64_t lo = 0;
  int64_t hi = 0;
  if (FCount == 0 || !MoveSpan(AStart, ACount, AFinalStart, kMaxRows, lo, hi)) return;
  // MoveIndex maps lo..hi onto itself: take every row of the span out, then put each at its place.
  std::vector<std::pair<int32_t, TRowCells>> taken;
  for (const int32_t r : StoredRows(static_cast<int32_t>(lo), static_cast<int32_t>(std::min<int64_t>(hi, kMaxRows)))) {
    TRowCells& row = *MutableRow(r);
    AdjustPageCount(r, -static_cast<int64_t>(row.Size()));
    taken.emplace_back(r, std::move(row));
  }
  for (auto& [r, cells] : taken) {
    const int64_t to = MoveIndex(r, AStart, ACount, AFinalStart);
    const uint32_t n = cells.Size();
    if (to < 1 || to > kMaxRows) {
      for (uint32_t i = 0; i < n; ++i) ReleaseParts(cells.Data()[i]);
      cells.Clear(FRowArena);
      FCount -= n;
      continue;
    }
    RowForWrite(static_cast<int32_t>(to)).TakeFrom(cells, FRowArena);
    AdjustPageCount(static_cast<int32_t>(to), n);
  }
  DropEmptyPages();
}

void TCellStore::MoveColumns(int32_t AStart, int32_t ACount, int32_t AFinalStart) {
  TouchAll();
  int64_t lo = 0;
  int64_t hi = 0;
  if (FCount == 0 || !MoveSpan(AStart, ACount, AFinalStart, kMaxCols, lo, hi)) return;
  std::vector<TStoredCell> span;
  FCount -= EditFilledRows(FPages, [&](TRowCells& ARow) -> uint32_t {
    TStoredCell* cells = ARow.Data();
    const uint32_t first = ARow.LowerBound(static_cast<uint16_t>(lo));
    const uint32_t last = hi >= kMaxCols ? ARow.Size() : ARow.LowerBound(static_cast<uint16_t>(hi + 1));
    if (first == last) return 0;
    span.clear();
    for (uint32_t i = first; i < last; ++i) {
      const int64_t to = MoveIndex(cells[i].Col, AStart, ACount, AFinalStart);
      if (to < 1 || to > kMaxCols) {
        ReleaseParts(cells[i]);
        continue;
      }
      span.push_back(cells[i]);
      span.back().Col = static_cast<uint16_t>(to);
    }
    std::sort(span.begin(), span.end(), [](const TStoredCell& A, const TStoredCell& B) { return A.Col < B.Col; });
    if (!span.empty()) std::memcpy(static_cast<void*>(cells + first), span.data(), sizeof(TStoredCell) * span.size());
    ARow.EraseRange(first + static_cast<uint32_t>(span.size()), last, FRowArena);
    return (last - first) - static_cast<uint32_t>(span.size());
  });
  DropEmptyPages();
}

void TCellStore::ClearFormulaCache(TFormulaPart& APart) noexcept {
  if (APart.CachedKind == cvkText) FTexts.Release(APart.CachedBits.Ref);
  APart.CachedBits.Number = 0;
  APart.CachedKind = cvkEmpty;
  APart.HasCachedValue = false;
}

bool TCellStore::ClearExtraCache(TCellExtra& AExtra) noexcept {
  AExtra.CachedValue = TCellValue{};
  AExtra.HasCachedValue = false;
  AExtra.Sparkline.reset();
  return AExtra.Value.IsEmpty() && !AExtra.HasFormatOverride;
}

void TCellStore::ClearCachedResults() {
  TouchAll();
  for (TFormulaPart& f : FFormulas) ClearFormulaCache(f);
  bool maybeEmpty = false;
  for (const auto& e : FExtras)
    if (e && ClearExtraCache(*e)) maybeEmpty = true;
  if (maybeEmpty) RemoveEmptyExtras();
}

void TCellStore::ClearFormulaResults() noexcept {
  TouchAll();
  for (TFormulaPart& f : FFormulas) ClearFormulaCache(f);
  for (const auto& e : FExtras)
    if (e && e->Value.Kind == cvkFormula) {
      e->CachedValue = TCellValue{};
      e->HasCachedValue = false;
    }
}

void TCellStore::RemoveEmptyExtras() {
  std::vector<TCellAddress> empty;
  ForEach([&](int32_t ACol, int32_t ARow, const TCellView& AView) {
    if (AView.FCell->Kind == kExtraKind && AView.StyleIndex() == 0) {
      const TCellExtra& e = *FExtras[AView.FCell->Bits.Ref];
      if (e.Value.IsEmpty() && !e.HasFormatOverride && !e.HasCachedValue && !e.Sparkline)
        empty.push_back(TCellAddress{ACol, ARow});
    }
  });
  for (const TCellAddress& a : empty) Remove(a.Col, a.Row);
}

void TCellStore::ReplaceFormula(TStoredCell& ACell, std::u16string AFormula, int32_t ARow) {
  TouchAll();
  TFormulaPart& f = FFormulas[ACell.Bits.Ref];
  const uint32_t old = ACell.Bits.Shape;
  ACell.Bits.Shape = AcquireShape(f, AFormula, ACell.Col, ARow);
  FShapes.Release(old);
  DropOwnCompiled(ACell.Bits.Ref);
  ClearFormulaCache(f);
}

void TCellStore::ReplaceExtraFormula(uint32_t AIndex, std::u16string AFormula) {
  TouchAll();
  TCellExtra& e = *FExtras[AIndex];
  e.Value.Formula = std::move(AFormula);
  e.Compiled = {};
  ClearExtraCache(e);
}

void TCellStore::Reanchor(TStoredCell& ACell, const std::u16string& AFormula, int32_t ARow) {
  TFormulaPart& f = FFormulas[ACell.Bits.Ref];
  if (f.AnchorCol == ACell.Col && f.AnchorRow == ARow) return;
  const uint32_t old = ACell.Bits.Shape;
  ACell.Bits.Shape = AcquireShape(f, AFormula, ACell.Col, ARow);
  FShapes.Release(old);
}

void TCellStore::FormulaText(const TStoredCell& ACell, std::u16string& AOut) const {
  // At its anchor a shape renders the text it was made from.
  const TFormulaPart& f = FFormulas[ACell.Bits.Ref];
  (void)FShapes.Get(ACell.Bits.Shape).Render(f.AnchorCol, f.AnchorRow, AOut);
}

uint32_t TCellStore::AcquireShape(TFormulaPart& APart, std::u16string_view AFormula, int32_t ACol, int32_t ARow) {
  // Formulas of one column mostly repeat the shape of the one stored last,
  // or its very text.
  const size_t col = static_cast<size_t>(ACol);
  if (col >= FShapeHints.size()) FShapeHints.resize(col + 1);
  TShapeHint& hint = FShapeHints[col];
  if (FShapes.Live(hint.Shape)) {
    const TFormulaShape& shape = FShapes.Get(hint.Shape);
    const bool same = shape.Matches(AFormula, ACol, ARow);
    if (same || shape.Matches(AFormula, hint.Col, hint.Row)) {
      FShapes.AddRef(hint.Shape);
      APart.AnchorCol = same ? static_cast<uint16_t>(ACol) : hint.Col;
      APart.AnchorRow = same ? ARow : hint.Row;
      return hint.Shape;
    }
  }
  const uint32_t shape = FShapes.Acquire(TFormulaShape::Make(AFormula, ACol, ARow));
  APart.AnchorCol = static_cast<uint16_t>(ACol);
  APart.AnchorRow = ARow;
  hint = TShapeHint{shape, ARow, static_cast<uint16_t>(ACol)};
  return shape;
}

cellstore_detail::TCompiledSlot* TCellStore::OwnCompiledSlot(uint32_t AIndex, bool ACreate) const {
  if (const uint32_t* slot = FOwnCompiled.Find(AIndex)) return &FOwnSlots[*slot];
  if (!ACreate) return nullptr;
  const uint32_t slot = TakeSlot(FOwnSlots, FFreeOwnSlots);
  FOwnCompiled.TryEmplace(AIndex, slot);
  return &FOwnSlots[slot];
}

void TCellStore::DropOwnCompiled(uint32_t AIndex) noexcept {
  if (FOwnCompiled.Empty()) return;
  const uint32_t* slot = FOwnCompiled.Find(AIndex);
  if (slot == nullptr) return;
  FOwnSlots[*slot] = {};
  FFreeOwnSlots.push_back(*slot);
  FOwnCompiled.Erase(AIndex);
}

// --- TCellStore::TIterator ---

TCellStore::TIterator::TIterator(const TCellStore* AStore, size_t APage, int32_t ARow, uint32_t AIndex) noexcept
    : FStore(AStore), FPage(APage), FRow(ARow), FIndex(AIndex) {
  Settle();
}

void TCellStore::TIterator::Settle() noexcept {
  const auto& pages = FStore->FPages;
  while (FPage < pages.size()) {
    const TRowPage* page = pages[FPage].get();
    if (page != nullptr) {
      while (FRow < kPageRows) {
        const TRowCells& row = page->Rows[FRow];
        if (FIndex < row.Size()) {
          const TStoredCell* cell = row.Data() + FIndex;
          FEntry.Address = TCellAddress{cell->Col, static_cast<int32_t>(FPage << kPageShift) + FRow + 1};
          FEntry.View = TCellView(cell, FStore);
          return;
        }
        ++FRow;
        FIndex = 0;
      }
    }
    ++FPage;
    FRow = 0;
    FIndex = 0;
  }
  FPage = pages.size();
  FRow = 0;
  FIndex = 0;
  FEntry = TEntry{};
}

TCellStore::TIterator& TCellStore::TIterator::operator++() noexcept {
  ++FIndex;
  Settle();
  return *this;
}

}  // namespace corvanite
