#pragma once
// Descriptive statistics: dispersion, central tendency, shape, order
// statistics, percentiles and ranks, frequencies.

#include <span>
#include <vector>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

enum class TGathering : uint8_t {
  // Numbers of ranges and arrays; their text, logicals and empty cells are
  // skipped.
  NumbersOnly,
  // The same, with logicals of ranges as 1 and 0 and their text as 0.
  WithTextAndLogicals,
};

// Appends the numbers of the arguments in order. A value given directly
// converts (text that reads as no number is #VALUE!), an omitted argument
// counts as 0. The first error value met is the result; otherwise the empty
// value.
[[nodiscard]] TCellValue GatherNumbers(std::span<const TFormulaArg> AArgs, TGathering AMode,
                                       std::vector<double>& ANumbers);

[[nodiscard]] std::span<const TBuiltinFunction> StatisticsFunctions() noexcept;

}  // namespace corvanite
