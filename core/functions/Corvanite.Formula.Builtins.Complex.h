#pragma once
// Complex-number functions of the second tier: COMPLEX and the IM functions
// over complex numbers written as text.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> ComplexFunctions() noexcept;

}  // namespace corvanite
