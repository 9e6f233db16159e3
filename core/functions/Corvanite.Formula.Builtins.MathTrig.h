#pragma once
// Mathematical and trigonometric functions of the second tier: the
// trigonometric and hyperbolic functions and their inverses, factorials,
// combinations, divisors, rounding to multiples, number bases and Roman
// numerals, sums of squares and power series.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> MathTrigFunctions() noexcept;

}  // namespace corvanite
