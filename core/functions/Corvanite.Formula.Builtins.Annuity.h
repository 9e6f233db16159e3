#pragma once
// Second-tier money functions: the parts of annuity payments (IPMT, PPMT,
// CUMIPMT, CUMPRINC, ISPMT), depreciation (DB, DDB, VDB, SLN, SYD), rate
// conversion and growth (EFFECT, NOMINAL, FVSCHEDULE, PDURATION, RRI) and
// dated cash flows (XNPV, XIRR, MIRR).

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> AnnuityFunctions() noexcept;

}  // namespace corvanite
