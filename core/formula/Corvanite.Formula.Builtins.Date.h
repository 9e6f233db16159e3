#pragma once
// Date and time functions of the first tier: TODAY, NOW, DATE, TIME, YEAR,
// MONTH, DAY, HOUR, MINUTE, SECOND, WEEKDAY, EOMONTH, EDATE and DATEVALUE,
// over date serials (days from 30 December 1899, no 29 February 1900).

#include <cstdint>
#include <span>
#include <string_view>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> DateFunctions() noexcept;

// A date text in the order and with the separator of the locale's short-date
// format: day, month and year, or day and month of the current year. A year
// of one or two digits falls within the 100 years that begin 50 years before
// the current one.
// False when the text is no such date.
[[nodiscard]] bool TryLocaleDateTextToSerial(std::u16string_view AText, double& ASerial);

}  // namespace corvanite
