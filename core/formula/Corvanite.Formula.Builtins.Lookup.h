#pragma once
// Lookup and reference functions of the first tier (VLOOKUP, HLOOKUP, INDEX,
// MATCH, XLOOKUP, ROWS, COLUMNS), and the cache that lets many lookups into
// one range during a recalculation pass read and index that range once.

#include <cstdint>
#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> LookupFunctions() noexcept;

// Range values and lookup indexes shared by the formulas of a recalculation
// pass. The recalculation opens a pass around its evaluation of cells;
// outside an open pass nothing is kept and every lookup scans its range.
// Ranges are keyed by sheet id and rectangle, indexes by the array they were
// built from, so an index can never disagree with the values it answers for.
// A range's values are taken as final for the rest of the pass once read:
// whatever changes a cell during a pass other than the evaluation of that
// cell itself (a spill written or removed, a value set) calls Invalidate.
class TLookupCache {
 public:
  // Passes nest; the outermost Begin and End both drop everything kept.
  static void BeginPass() noexcept;
  static void EndPass() noexcept;
  [[nodiscard]] static bool PassOpen() noexcept;
  // Drops every kept range and index and advances the generation.
  static void Invalidate() noexcept;
  // Advanced by every Invalidate and by the outermost BeginPass and EndPass.
  [[nodiscard]] static uint64_t Generation() noexcept;

  // The values of a rectangle (ordered corners) of the sheet read earlier in
  // this pass; false when none are kept.
  [[nodiscard]] static bool FindRange(uint64_t ASheetId, const TCellRange& ARange, TFormulaCells& ACells);
  // A rectangle's values just read. Kept from the second read of the same
  // rectangle on, while they fit the cache's budget.
  static void OfferRange(uint64_t ASheetId, const TCellRange& ARange, const TFormulaCells& ACells);

  // Number of ranges and indexes kept right now.
  [[nodiscard]] static size_t RangeCount() noexcept;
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
