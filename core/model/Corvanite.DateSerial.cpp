#include "Corvanite.DateSerial.h"

#include <cmath>

namespace corvanite {

namespace {

// Day 0 of the serial scale counted from 1 January 1970.
constexpr int64_t kUnixEpochSerial = 25569;

// Days since 1 January 1970 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil).
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) noexcept {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) noexcept {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

static_assert(DaysFromCivil(1899, 12, 30) == -kUnixEpochSerial);

}  // namespace

bool IsLeapYear(int32_t AYear) noexcept {
  return (AYear % 4 == 0 && AYear % 100 != 0) || AYear % 400 == 0;
}

int32_t DaysInMonth(int32_t AYear, int32_t AMonth) noexcept {
  static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (AMonth < 1 || AMonth > 12) return 0;
  return AMonth == 2 && IsLeapYear(AYear) ? 29 : kDays[AMonth - 1];
}

bool DecodeDateSerial(int64_t ADayNumber, int32_t& AYear, int32_t& AMonth, int32_t& ADay) noexcept {
  AYear = AMonth = ADay = 0;
  if (ADayNumber < kMinDateSerialDay || ADayNumber > kMaxDateSerialDay) return false;
  int64_t y = 0, m = 0, d = 0;
  CivilFromDays(ADayNumber - kUnixEpochSerial, y, m, d);
  AYear = static_cast<int32_t>(y);
  AMonth = static_cast<int32_t>(m);
  ADay = static_cast<int32_t>(d);
  return true;
}

bool DecodeDateSerial(double ASerial, int32_t& AYear, int32_t& AMonth, int32_t& ADay) noexcept {
  AYear = AMonth = ADay = 0;
  if (!std::isfinite(ASerial) || std::fabs(ASerial) > 1e9) return false;
  return DecodeDateSerial(static_cast<int64_t>(std::trunc(ASerial)), AYear, AMonth, ADay);
}

bool EncodeDateSerial(int32_t AYear, int32_t AMonth, int32_t ADay, double& ASerial) noexcept {
  ASerial = 0;
  if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1 || ADay > DaysInMonth(AYear, AMonth))
    return false;
  ASerial = static_cast<double>(DaysFromCivil(AYear, AMonth, ADay) + kUnixEpochSerial);
  return true;
}

int32_t DayOfWeekOfDayNumber(int64_t ADayNumber) noexcept {
  // Day 0 was a Saturday.
  const int64_t r = (ADayNumber + 6) % 7;
  return static_cast<int32_t>(r < 0 ? r + 7 : r);
}

bool SplitDateSerial(double ASerial, int64_t& ADayNumber, int32_t& AMillisecondOfDay,
                     int32_t AUnitMilliseconds) noexcept {
  ADayNumber = 0;
  AMillisecondOfDay = 0;
  if (!std::isfinite(ASerial) || ASerial < static_cast<double>(kMinDateSerialDay) - 1 ||
      ASerial >= static_cast<double>(kMaxDateSerialDay) + 1)
    return false;
  const double whole = std::trunc(ASerial);
  int64_t day = static_cast<int64_t>(whole);
  const int64_t unit = AUnitMilliseconds > 0 ? AUnitMilliseconds : 1;
  int64_t ms = std::llround(std::fabs(ASerial - whole) * static_cast<double>(kMillisecondsPerDay / unit)) * unit;
  if (ms >= kMillisecondsPerDay) {
    ms -= kMillisecondsPerDay;
    day += ASerial < 0 ? -1 : 1;
  }
  if (day < kMinDateSerialDay || day > kMaxDateSerialDay) return false;
  ADayNumber = day;
  AMillisecondOfDay = static_cast<int32_t>(ms);
  return true;
}

TTimeOfDay DecodeTimeOfDay(int32_t AMillisecondOfDay) noexcept {
  TTimeOfDay t;
  if (AMillisecondOfDay < 0) AMillisecondOfDay = 0;
  t.Millisecond = AMillisecondOfDay % 1000;
  const int32_t seconds = AMillisecondOfDay / 1000;
  t.Second = seconds % 60;
  t.Minute = seconds / 60 % 60;
  t.Hour = seconds / 3600;
  return t;
}

double EncodeTimeOfDay(int32_t AHour, int32_t AMinute, int32_t ASecond, int32_t AMillisecond) noexcept {
  const double ms = ((static_cast<double>(AHour) * 60 + AMinute) * 60 + ASecond) * 1000 + AMillisecond;
  return ms / static_cast<double>(kMillisecondsPerDay);
}

bool DecodeDateTimeSerial(double ASerial, TDateTimeParts& AParts) noexcept {
  AParts = TDateTimeParts{};
  int64_t day = 0;
  int32_t ms = 0;
  if (!SplitDateSerial(ASerial, day, ms) || !DecodeDateSerial(day, AParts.Year, AParts.Month, AParts.Day)) return false;
  AParts.Time = DecodeTimeOfDay(ms);
  return true;
}

}  // namespace corvanite
