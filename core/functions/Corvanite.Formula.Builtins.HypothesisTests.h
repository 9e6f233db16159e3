#pragma once
// Confidence intervals, the z-test, the chi-square, F and Student t
// distributions with their inverses, and the chi-square, F and t tests.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> HypothesisTestFunctions() noexcept;

}  // namespace corvanite
