/*
 * Supplies the current local time as a day number counted from 1899-12-30, with the time of day as
 * its fraction. A replaceable source overrides the system clock until it is reset.
 */
#include "Corvanite.Base.Clock.h"

#include <chrono>
#include <ctime>

namespace corvanite {

namespace {

TClockSource& Source() {
  static TClockSource source;
  return source;
}

}  // namespace

double SystemNowDateTime() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  // Days from 1899-12-30 to the local calendar date, through the civil-day count.
  const int y = local.tm_year + 1900 - (local.tm_mon < 2 ? 1 : 0);
  const int m = local.tm_mon + 1;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // Counting months from March puts the leap day at the end of the year, so month offsets stay
  // fixed: April has mp 1 and (153 + 2) / 5 = 31 days before it.
  const int mp = (m + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + local.tm_mday - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long daysFromUnixEpoch = static_cast<long>(era) * 146097 + doe - 719468;
  // 1970-01-01 gives 0 above and so becomes 25569; at 18:00 the result is 25569.75.
  const double day = static_cast<double>(daysFromUnixEpoch + 25569);
  const double secOfDay = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ms / 1000.0;
  return day + secOfDay / 86400.0;
}

double NowDateTime() {
  const auto& source = Source();
  // An empty source means the system clock, which is how ResetClock restores it.
  return source ? source() : SystemNowDateTime();
}

void SetClockSource(TClockSource ASource) { Source() = std::move(ASource); }

void SetFixedDateTime(double ASerial) {
  Source() = [ASerial] { return ASerial; };
}

void ResetClock() { Source() = nullptr; }

}  // namespace corvanite
