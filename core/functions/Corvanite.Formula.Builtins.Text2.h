#pragma once
// Text functions of the second tier: TEXTBEFORE, TEXTAFTER, NUMBERVALUE,
// DOLLAR, FIXED, UNICHAR, UNICODE, T, VALUETOTEXT, ARRAYTOTEXT and
// TEXTSPLIT. Errors in their arguments pass on; positions count UTF-16 code
// units.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> Text2Functions() noexcept;

}  // namespace corvanite
