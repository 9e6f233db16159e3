#pragma once
// Equality criteria of the conditional aggregates (SUMIF, SUMIFS, COUNTIF,
// COUNTIFS, AVERAGEIF, AVERAGEIFS, MAXIFS, MINIFS) answered from an index.
// Within a recalculation pass (TLookupCache) the cells of a criteria range
// read as a view are grouped by value once, from the second criterion
// matched against the same cells on, so each formula visits only the
// positions its criterion matches. The cells are taken as final for the
// pass, as the lookup indexes take them. An index whose cells carry a
// content stamp (IFormulaCellReader::ContentStamp) is kept for later passes
// and serves them while the stamp is unchanged.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

using TCriteriaPositions = std::shared_ptr<const std::vector<uint32_t>>;

// The row-major positions, ascending, of the cells of the range that the
// criterion matches, exactly those TFormulaCriterion::Matches accepts.
// Null when the range is no view worth indexing, no pass is open or the
// criterion is no equality the index answers: the caller scans the cells.
[[nodiscard]] TCriteriaPositions IndexedMatches(const TFormulaArg& ARange, const TFormulaCriterion& ACriterion);
// Forgets the indexes of the reader's cells (a reader going away).
void DropCriteriaIndexes(const IFormulaCellReader* AReader) noexcept;

// One criteria range with its parsed criterion.
struct TCriteriaPair {
  const TFormulaArg* Range;
  TFormulaCriterion Criterion;
};
// The pairs of a call from argument AFirst on (range, criterion, range, ...).
[[nodiscard]] std::vector<TCriteriaPair> CriteriaPairsOf(const TFormulaArgs& AArgs, size_t AFirst);

// What a target range holds at the positions below ALength where every
// pair's criterion matches its range's cell, visited in row-major order:
// the numbers' sum (added in that order), smallest, largest and count, and
// the first error met there, which ends the walk. Without a target, Count
// is the number of matching positions.
struct TCriteriaSelection {
  double Sum = 0;
  double Min = 0;
  double Max = 0;
  int64_t Count = 0;
  TCellValue Error;  // empty while none was met
};
[[nodiscard]] TCriteriaSelection SelectByCriteria(std::span<const TCriteriaPair> APairs, const TFormulaArg* ATarget,
                                                  size_t ALength);

}  // namespace corvanite
