#pragma once
// Counting and summing functions of the first tier.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> AggregateFunctions() noexcept;

// Whether a value meets a criterion as COUNTIF reads it ("<>5", ">=a", "x").
[[nodiscard]] bool MatchesCriterion(const TCellValue& AValue, const TCellValue& ACriterion);

}  // namespace corvanite
