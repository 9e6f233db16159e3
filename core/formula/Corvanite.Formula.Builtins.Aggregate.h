#pragma once
// Counting and summing functions of the first tier.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> AggregateFunctions() noexcept;

// MatchesCriterion and TFormulaCriterion: Corvanite.Formula.Values.h.

}  // namespace corvanite
