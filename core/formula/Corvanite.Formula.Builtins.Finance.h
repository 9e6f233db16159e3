#pragma once
// Time-value-of-money functions of the first tier: PMT, FV, PV, NPER, NPV,
// IRR and RATE.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> FinanceFunctions() noexcept;

}  // namespace corvanite
