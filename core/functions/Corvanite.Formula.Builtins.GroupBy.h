#pragma once
// GROUPBY and PIVOTBY: the values of each group of keys (and, for PIVOTBY,
// each pair of row and column groups) passed to a function (SUM, AVERAGE,
// a LAMBDA...), with headers, totals and subtotals, sorting and filtering.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> GroupByFunctions() noexcept;

}  // namespace corvanite
