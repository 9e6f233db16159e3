#pragma once
// Logical and information functions of the first tier.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> LogicalFunctions() noexcept;

}  // namespace corvanite
