#pragma once
// Lookup and reference functions of the first tier (VLOOKUP, HLOOKUP, INDEX,
// MATCH, XLOOKUP, ROWS, COLUMNS), and the cache that lets many lookups into
// one range during a recalculation pass index that range once.

#include <cstdint>
#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> LookupFunctions() noexcept;

// The 0-based position XLOOKUP and XMATCH find for a value among an array's
// cells (row-major), -1 when none. Match modes 0 (equal; an empty value finds
// an empty cell), -1 (equal or next smaller), 1 (equal or next larger), 2
// (wildcards), 3 (a regular expression found in the text); search modes 1
// (first to last), -1 (last to first), 2 and -2 (binary over data sorted
// ascending or descending). The ordered modes order numbers before texts
// before logicals.
[[nodiscard]] int32_t XLookupPosition(const TFormulaArg& AArray, const TCellValue& AValue, int64_t AMatch,
                                      int64_t ASearch);

// A rectangle of a sheet (by sheet id), the key of what a pass keeps.
struct TLookupRangeKey {
  uint64_t SheetId;
  int32_t StartCol, StartRow, EndCol, EndRow;
  bool operator==(const TLookupRangeKey&) const = default;
};

struct TLookupRangeKeyHash {
  size_t operator()(const TLookupRangeKey& K) const noexcept {
    uint64_t h = K.SheetId * 0x9E3779B97F4A7C15ull;
    for (int32_t v : {K.StartCol, K.StartRow, K.EndCol, K.EndRow})
      h = (h ^ static_cast<uint32_t>(v)) * 0x100000001B3ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// Lookup indexes shared by the formulas of a recalculation pass. The
// recalculation opens a pass around its evaluation of cells; outside an open
// pass nothing is kept and every lookup scans its cells. An index belongs to
// the cells of one rectangle of a sheet (by sheet id), read through a range
// view, and answers exactly as a scan of them would; it also keeps the numbers
// that exact VLOOKUP and HLOOKUP read from the cells of the tables whose
// first column or row those cells are. The cells are taken as final for the
// rest of the pass once indexed or read so: whatever changes a cell during a
// pass other than the evaluation of that cell itself (a spill written or
// removed, a value set) calls Invalidate.
class TLookupCache {
 public:
  // Passes nest; the outermost Begin and End both drop everything kept.
  static void BeginPass() noexcept;
  static void EndPass() noexcept;
  [[nodiscard]] static bool PassOpen() noexcept;
  // Drops every kept index and advances the generation.
  static void Invalidate() noexcept;
  // Advanced by every Invalidate and by the outermost BeginPass and EndPass.
  [[nodiscard]] static uint64_t Generation() noexcept;
  // The serial of the open outermost pass (each one a new number), 0 when
  // no pass is open.
  [[nodiscard]] static uint64_t CurrentPass() noexcept;

  // Number of indexes kept right now.
  [[nodiscard]] static size_t IndexCount() noexcept;
};

// Opens a lookup pass for its lifetime.
class TLookupPassScope {
 public:
  TLookupPassScope() noexcept { TLookupCache::BeginPass(); }
  TLookupPassScope(const TLookupPassScope&) = delete;
  TLookupPassScope& operator=(const TLookupPassScope&) = delete;
  ~TLookupPassScope() { TLookupCache::EndPass(); }
};

}  // namespace corvanite
