#pragma once
// Calendar and money kernels of the second-tier date, annuity and securities
// functions: annuity parts, 30/360 and actual day counts, working days by
// whole weeks, year fractions by basis, coupon schedules counted back from
// maturity, and a root finder. Days are whole day numbers of date serials.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace corvanite {

// ---- annuities ---------------------------------------------------------------

// The payment per period (negative for a positive present value); any
// non-zero type means payments at the start of each period.
[[nodiscard]] double PaymentOf(double ARate, double APeriods, double APresent, double AFuture, bool AAtStart) noexcept;
// The future value after APeriods periods of payment APayment.
[[nodiscard]] double FutureValueOf(double ARate, double APeriods, double APayment, double APresent,
                                   bool AAtStart) noexcept;
// The interest part of the payment of period APeriod (1-based), with the
// payment's sign.
[[nodiscard]] double InterestPart(double ARate, double APeriod, double APeriods, double APresent, double AFuture,
                                  bool AAtStart) noexcept;
// The payment less its interest part.
[[nodiscard]] double PrincipalPart(double ARate, double APeriod, double APeriods, double APresent, double AFuture,
                                   bool AAtStart) noexcept;

// ---- day counts ---------------------------------------------------------------

enum class TDays360Method : uint8_t {
  Us,        // DAYS360: a start on the 31st or the last of February is the 30th; an end on the 31st
             // is the 30th when the start then is
  European,  // the 31st is the 30th at both ends
  Nasd,      // the year-fraction and coupon form: as Us, and both ends the last of February give 30/30,
             // but an end on the 31st after a start on the last of February stays the 31st
};

// Days between two day numbers on 30-day months; false outside the years 1 to 9999.
[[nodiscard]] bool Days360(int64_t AStart, int64_t AEnd, TDays360Method AMethod, int64_t& ADays) noexcept;

// The fraction of a year from AStart to AEnd (ordered first) by basis: 0 US
// 30/360, 1 actual/actual, 2 actual/360, 3 actual/365, 4 European 30/360.
// False for another basis or dates outside the years 1 to 9999.
[[nodiscard]] bool YearFraction(int64_t AStart, int64_t AEnd, int32_t ABasis, double& AFraction) noexcept;

// Whether a day number lies in the years 1 to 9999.
[[nodiscard]] bool IsCalendarDay(int64_t ADay) noexcept;
// A serial's day number (truncated); false when it is not finite or outside
// the years 1 to 9999.
[[nodiscard]] bool SerialDay(double ASerial, int64_t& ADay) noexcept;
// The same day number AMonths months later (earlier when negative), the day
// clamped to the month, or the month's last day with AEndOfMonth; false
// outside the years 1 to 9999.
[[nodiscard]] bool AddMonths(int64_t ADay, int64_t AMonths, bool AEndOfMonth, int64_t& AResult) noexcept;
[[nodiscard]] bool IsLastDayOfMonth(int64_t ADay) noexcept;

// ---- working days ---------------------------------------------------------------

// A weekend as bits of the days of the week, bit 0 Sunday to bit 6 Saturday.
using TWeekendMask = uint8_t;
inline constexpr TWeekendMask kSaturdaySunday = 0x41;

// The weekend of a weekend code: 1 to 7 two days (Saturday and Sunday, Sunday
// and Monday, ... Friday and Saturday), 11 to 17 one day (Sunday ... Saturday).
// False for any other code.
[[nodiscard]] bool WeekendOfCode(int64_t ACode, TWeekendMask& AMask) noexcept;
// The weekend of a seven-character text of 0 and 1 from Monday; false for any
// other text.
[[nodiscard]] bool WeekendOfText(std::u16string_view AText, TWeekendMask& AMask) noexcept;
[[nodiscard]] bool IsWeekendDay(int64_t ADay, TWeekendMask AMask) noexcept;

// Holidays as the working days among them, sorted and without repeats.
[[nodiscard]] std::vector<int64_t> WorkingHolidays(std::vector<int64_t> ADays, TWeekendMask AMask);
// The signed count of working days from AStart to AEnd, both included
// (negative when the start is later). AHolidays as WorkingHolidays gives them.
[[nodiscard]] int64_t CountWorkdays(int64_t AStart, int64_t AEnd, TWeekendMask AMask,
                                    std::span<const int64_t> AHolidays) noexcept;
// The day ADays working days after AStart (before it when negative; AStart
// itself for 0); false when the weekend is every day or the result leaves the
// years 1 to 9999.
[[nodiscard]] bool AddWorkdays(int64_t AStart, int64_t ADays, TWeekendMask AMask,
                               std::span<const int64_t> AHolidays, int64_t& AResult) noexcept;

// ---- coupon schedules ---------------------------------------------------------------

// The coupon dates around a settlement, counted back from maturity by
// 12/frequency months (month ends when maturity is a month end).
struct TCouponPeriod {
  int64_t Previous = 0;  // the last coupon date on or before settlement
  int64_t Next = 0;      // the first coupon date after settlement
  int64_t Remaining = 0; // coupons from Next to maturity, both included
};

// False when settlement is not before maturity, the frequency is not 1, 2 or
// 4, or a date leaves the years 1 to 9999.
[[nodiscard]] bool CouponPeriodOf(int64_t ASettlement, int64_t AMaturity, int32_t AFrequency,
                                  TCouponPeriod& APeriod) noexcept;

// Days of the coupon period by basis, from settlement back to the previous
// coupon date, and from settlement on to the next.
struct TCouponDays {
  double Period = 0;
  double SincePrevious = 0;
  double ToNext = 0;
};
[[nodiscard]] bool CouponDaysOf(int64_t ASettlement, const TCouponPeriod& APeriod, int32_t AFrequency,
                                int32_t ABasis, TCouponDays& ADays) noexcept;
// Days from AStart to AEnd by basis (30/360 for 0 and 4, actual otherwise).
[[nodiscard]] bool DaysByBasis(int64_t AStart, int64_t AEnd, int32_t ABasis, double& ADays) noexcept;

// ---- root finding -------------------------------------------------------------------

// A root of AFunction in (ALow, AHigh): Newton's method from AGuess with the
// derivative ADerivative, and when that fails, the sign change nearest the
// guess on a widening grid refined by bisection. False when neither finds one.
[[nodiscard]] bool FindRoot(const std::function<double(double)>& AFunction,
                            const std::function<double(double)>& ADerivative, double AGuess, double ALow,
                            double AHigh, double& ARoot);

}  // namespace corvanite
