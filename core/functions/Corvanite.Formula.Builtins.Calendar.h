#pragma once
// Second-tier date functions: DAYS, DAYS360, NETWORKDAYS, NETWORKDAYS.INTL,
// WORKDAY, WORKDAY.INTL, WEEKNUM, ISOWEEKNUM, YEARFRAC, TIMEVALUE and DATEDIF.

#include <cstdint>
#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> CalendarFunctions() noexcept;

// The day number of a date argument (a Number parameter), counted in the
// default date system whatever the workbook's; false with #NUM! in AError
// outside the years 1 to 9999.
[[nodiscard]] bool DateArg(const TBuiltinCall& ACall, size_t AIndex, int64_t& ADay, TCellValue& AError);

}  // namespace corvanite
