#pragma once
// Information and reference functions of the second tier: ADDRESS, AREAS,
// FORMULATEXT, HYPERLINK, XMATCH, LOOKUP, SHEET, SHEETS, ERROR.TYPE,
// ISFORMULA and ISREF. Errors in their arguments pass on.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> InformationFunctions() noexcept;

}  // namespace corvanite
