#pragma once
// Second-tier securities functions: fractional prices (DOLLARDE, DOLLARFR),
// accrued interest (ACCRINT, ACCRINTM), discounted securities and treasury
// bills, coupon bonds (PRICE, YIELD, DURATION, MDURATION) over the coupon
// calendar from maturity, the coupon-schedule functions and the AMORDEGRC and
// AMORLINC depreciation pair. The odd-period bond names give #NUM!.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> SecuritiesFunctions() noexcept;

}  // namespace corvanite
