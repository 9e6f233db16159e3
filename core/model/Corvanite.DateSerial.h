#pragma once
// Date serial numbers: days from 30 December 1899 (day 0) as a double, the
// fraction being the time of day. The scale is the proleptic Gregorian
// calendar, so serial 60 is 28 February 1900 and 61 is 1 March 1900. For a
// negative serial the whole part counts days before day 0 and the magnitude
// of the fraction is the time of day.

#include <cstdint>

namespace corvanite {

// Day numbers of 1 January 0001 and 31 December 9999.
inline constexpr int64_t kMinDateSerialDay = -693593;
inline constexpr int64_t kMaxDateSerialDay = 2958465;
inline constexpr int64_t kMillisecondsPerDay = 86400000;
// Days from 30 December 1899 to 1 January 1904: a serial of the 1904 date
// system plus this is the same date's serial here.
inline constexpr int64_t kDate1904Offset = 1462;

[[nodiscard]] bool IsLeapYear(int32_t AYear) noexcept;
[[nodiscard]] int32_t DaysInMonth(int32_t AYear, int32_t AMonth) noexcept;

// The calendar date of a whole day number; false (outputs 0) outside the
// years 1 to 9999.
[[nodiscard]] bool DecodeDateSerial(int64_t ADayNumber, int32_t& AYear, int32_t& AMonth, int32_t& ADay) noexcept;
// The calendar date of a serial's whole part (truncated toward zero).
[[nodiscard]] bool DecodeDateSerial(double ASerial, int32_t& AYear, int32_t& AMonth, int32_t& ADay) noexcept;
// The day number of a calendar date; false (serial 0) for a date that does
// not exist or lies outside the years 1 to 9999.
[[nodiscard]] bool EncodeDateSerial(int32_t AYear, int32_t AMonth, int32_t ADay, double& ASerial) noexcept;

// 0 = Sunday ... 6 = Saturday.
[[nodiscard]] int32_t DayOfWeekOfDayNumber(int64_t ADayNumber) noexcept;

// Splits a serial into its day number and the milliseconds of its time of
// day, rounded to the nearest multiple of AUnitMilliseconds (a divisor of a
// day: 1 for milliseconds, 1000 for whole seconds); a rounding up to a whole
// day moves to the next day (away from day 0 for negative serials). False
// for non-finite serials and those outside the years 1 to 9999.
[[nodiscard]] bool SplitDateSerial(double ASerial, int64_t& ADayNumber, int32_t& AMillisecondOfDay,
                                   int32_t AUnitMilliseconds = 1) noexcept;

struct TTimeOfDay {
  int32_t Hour = 0;
  int32_t Minute = 0;
  int32_t Second = 0;
  int32_t Millisecond = 0;
};

[[nodiscard]] TTimeOfDay DecodeTimeOfDay(int32_t AMillisecondOfDay) noexcept;

// A serial's calendar date and time of day, split as SplitDateSerial splits
// it; false (parts left at 0) where SplitDateSerial or DecodeDateSerial fails.
struct TDateTimeParts {
  int32_t Year = 0;
  int32_t Month = 0;
  int32_t Day = 0;
  TTimeOfDay Time;
};
[[nodiscard]] bool DecodeDateTimeSerial(double ASerial, TDateTimeParts& AParts) noexcept;
// The fraction of a day for a time (no range checks: 25:00 gives 1.0416...).
[[nodiscard]] double EncodeTimeOfDay(int32_t AHour, int32_t AMinute, int32_t ASecond,
                                     int32_t AMillisecond = 0) noexcept;

}  // namespace corvanite
