#pragma once
// The settable wall clock: the system's local time by default, a fixed or
// supplied time in tests, so that TODAY, NOW and time stamps are deterministic.

#include <functional>

namespace corvanite {

// Local date and time as a date serial (days from 30 December 1899, the
// fraction the time of day).
using TClockSource = std::function<double()>;

// The current local date and time as a date serial.
[[nodiscard]] double NowDateTime();
// Replaces the clock; an empty function restores the system clock.
void SetClockSource(TClockSource ASource);
// Fixes the clock at a serial until ResetClock.
void SetFixedDateTime(double ASerial);
void ResetClock();

// The system's local time as a date serial (what the default clock returns).
[[nodiscard]] double SystemNowDateTime();

}  // namespace corvanite
