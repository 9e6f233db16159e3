#pragma once
// Equality criteria of the conditional aggregates (SUMIF, SUMIFS, COUNTIF,
// COUNTIFS, AVERAGEIF, AVERAGEIFS) answered from an index. Within a
// recalculation pass (TLookupCache) the cells of a criteria range read as a
// view are grouped by value once, from the second criterion matched against
// the same cells on, so each formula visits only the positions its
// criterion matches. The cells are taken as final for the pass, as the
// lookup indexes take them, and the index goes with TLookupCache::Invalidate.

#include <cstdint>
#include <memory>
#include <vector>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

using TCriteriaPositions = std::shared_ptr<const std::vector<uint32_t>>;

// The row-major positions, ascending, of the cells of the range that the
// criterion matches, exactly those TFormulaCriterion::Matches accepts.
// Null when the range is no view worth indexing, no pass is open or the
// criterion is no equality the index answers: the caller scans the cells.
[[nodiscard]] TCriteriaPositions IndexedMatches(const TFormulaArg& ARange, const TFormulaCriterion& ACriterion);

}  // namespace corvanite
