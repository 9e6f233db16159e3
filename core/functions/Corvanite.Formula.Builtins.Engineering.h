#pragma once
// Engineering functions of the second tier: conversions between the binary,
// octal, decimal and hexadecimal systems, bit operations, DELTA and GESTEP,
// the error function, the Bessel functions and CONVERT.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> EngineeringFunctions() noexcept;

}  // namespace corvanite
