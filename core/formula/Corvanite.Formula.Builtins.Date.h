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

// A text that holds a date and no time (TryTextToDateTime: the locale's
// order, ISO order, month names; two-digit years 00-29 are 2000-2029).
// False when the text is no such date.
[[nodiscard]] bool TryLocaleDateTextToSerial(std::u16string_view AText, double& ASerial);

}  // namespace corvanite
