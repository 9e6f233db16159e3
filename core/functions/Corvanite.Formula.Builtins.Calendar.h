#pragma once
// Second-tier date functions: DAYS, DAYS360, NETWORKDAYS, NETWORKDAYS.INTL,
// WORKDAY, WORKDAY.INTL, WEEKNUM, ISOWEEKNUM, YEARFRAC, TIMEVALUE and DATEDIF.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> CalendarFunctions() noexcept;

}  // namespace corvanite
