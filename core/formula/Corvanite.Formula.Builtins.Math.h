#pragma once
// Numeric and rounding functions of the first tier, and the process-wide
// random-number generator that RAND and RANDBETWEEN draw from.

#include <cstdint>
#include <random>
#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> MathFunctions() noexcept;

// The one generator of the process, seeded once on first use.
[[nodiscard]] std::mt19937_64& FormulaRandomGenerator();
// Restarts the generator from a fixed seed (tests).
void SeedFormulaRandomGenerator(uint64_t ASeed);

}  // namespace corvanite
