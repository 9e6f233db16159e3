#pragma once
// Text functions of the first tier. Positions and lengths count UTF-16 code
// units; case mapping touches the ASCII letters only.

#include <cstddef>
#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> TextFunctions() noexcept;

// The longest text REPT builds.
inline constexpr size_t kMaxReptLength = 32767;

}  // namespace corvanite
