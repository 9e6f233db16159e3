/*
 * Computes annuity payments, day counts, working-day steps, coupon dates and roots without keeping
 * state between calls. Dates travel as whole day numbers and are split into year, month and day
 * just where the calendar matters. The functions that can fail return false and hand their result
 * back through a reference. Holiday lists must first go through WorkingHolidays, because counting
 * and stepping search them by bisection. CouponPeriodOf comes before CouponDaysOf, which measures
 * within the period it found.
 */
#include "Corvanite.Formula.Kernels.Finance.h"

#include <algorithm>
#include <cmath>

#include "Corvanite.DateSerial.h"

namespace corvanite {

namespace {

// A rate of smaller magnitude is the zero rate.
constexpr double kNearZeroRate = 1e-12;

struct TCivil {
  int32_t Year = 0;
  int32_t Month = 0;
  int32_t Day = 0;
};

bool Civil(int64_t ADay, TCivil& ADate) noexcept { return DecodeDateSerial(ADay, ADate.Year, ADate.Month, ADate.Day); }

bool DayOf(int32_t AYear, int32_t AMonth, int32_t ADay, int64_t& AResult) noexcept {
  double serial = 0;
  if (!EncodeDateSerial(AYear, AMonth, ADay, serial)) return false;
  AResult = static_cast<int64_t>(serial);
  return true;
}

bool IsLastOfFebruary(const TCivil& ADate) noexcept {
  return ADate.Month == 2 && ADate.Day == DaysInMonth(ADate.Year, 2);
}

// Whether a 29 February lies between the two dates of at most a year apart.
bool SpansLeapDay(const TCivil& AStart, int64_t AStartDay, const TCivil& AEnd, int64_t AEndDay) noexcept {
  // A start on 29 February counts as spanning it, being before 1 March. An end on 29 February does
  // not, so ActualActual tests for that apart.
  for (int32_t year : {AStart.Year, AEnd.Year}) {
    if (!IsLeapYear(year)) continue;
    int64_t march1 = 0;
    if (DayOf(year, 3, 1, march1) && AStartDay < march1 && AEndDay >= march1) return true;
  }
  return false;
}

// Actual/actual: within a year the length of the year, or 366 when a 29
// February is spanned; over more years the average length of the years spanned.
bool ActualActual(int64_t AStart, int64_t AEnd, double& AFraction) noexcept {
  TCivil s, e;
  if (!Civil(AStart, s) || !Civil(AEnd, e)) return false;
  const double days = static_cast<double>(AEnd - AStart);
  // "Within a year" includes exact anniversaries: 1 March 2023 to 29 February 2024 qualifies, and
  // with its end on the leap day gives 365/366.
  const bool withinYear = s.Year == e.Year ||
                          (e.Year == s.Year + 1 && (s.Month > e.Month || (s.Month == e.Month && s.Day >= e.Day)));
  if (withinYear) {
    double length = 365;
    if (s.Year == e.Year ? IsLeapYear(s.Year) : (SpansLeapDay(s, AStart, e, AEnd) || (e.Month == 2 && e.Day == 29)))
      length = 366;
    AFraction = days / length;
    return true;
  }
  int64_t first = 0, after = 0;
  if (!DayOf(s.Year, 1, 1, first)) return false;
  // 1 January 10000 cannot be encoded, so the day after the last valid one stands in for it.
  if (e.Year == 9999) {
    after = kMaxDateSerialDay + 1;
  } else if (!DayOf(e.Year + 1, 1, 1, after)) {
    return false;
  }
  // From 1 January 2020 to 1 July 2022 the average is 1096/3 = 365.33 days, and the 912 days
  // between give about 2.496.
  const double average = static_cast<double>(after - first) / static_cast<double>(e.Year - s.Year + 1);
  AFraction = days / average;
  return true;
}

int32_t DayOfWeek(int64_t ADay) noexcept { return DayOfWeekOfDayNumber(ADay); }

int32_t WorkdaysPerWeek(TWeekendMask AMask) noexcept {
  int32_t n = 0;
  for (int d = 0; d < 7; ++d)
    if ((AMask & (1u << d)) == 0) ++n;
  return n;
}

// Working days (holidays aside) from AStart to AEnd, both included; AStart <= AEnd.
int64_t WeekdayCount(int64_t AStart, int64_t AEnd, TWeekendMask AMask) noexcept {
  const int64_t days = AEnd - AStart + 1;
  const int64_t weeks = days / 7;
  // Whole weeks hold the same number of working days wherever they start, so at most six days are
  // left to test singly. Ten days from a Monday with a Saturday and Sunday weekend give 5 + 3 = 8.
  int64_t count = weeks * WorkdaysPerWeek(AMask);
  for (int64_t d = AStart + weeks * 7; d <= AEnd; ++d)
    if (!IsWeekendDay(d, AMask)) ++count;
  return count;
}

int64_t HolidaysWithin(std::span<const int64_t> AHolidays, int64_t AFrom, int64_t ATo) noexcept {
  // Both ends are included, and the list must be sorted.
  const auto lo = std::lower_bound(AHolidays.begin(), AHolidays.end(), AFrom);
  const auto hi = std::upper_bound(AHolidays.begin(), AHolidays.end(), ATo);
  return hi > lo ? hi - lo : 0;
}

// The day ADays (> 0) working days from AStart in the direction ASign, holidays aside.
int64_t StepWeekdays(int64_t AStart, int64_t ADays, int ASign, TWeekendMask AMask) noexcept {
  const int64_t perWeek = WorkdaysPerWeek(AMask);
  // Taking one off before dividing leaves at least one day to walk, so the result lands on a
  // working day. Five days on from a Saturday would otherwise jump a whole week and end on a
  // Saturday. The mask must leave a working day, or this divides by zero.
  const int64_t weeks = (ADays - 1) / perWeek;
  int64_t day = AStart + ASign * weeks * 7;
  int64_t left = ADays - weeks * perWeek;
  while (left > 0) {
    day += ASign;
    if (!IsWeekendDay(day, AMask)) --left;
  }
  return day;
}

double Grow(double ARate, double APeriods) noexcept { return std::pow(1 + ARate, APeriods); }

}  // namespace

// ---- annuities ---------------------------------------------------------------

double PaymentOf(double ARate, double APeriods, double APresent, double AFuture, bool AAtStart) noexcept {
  // The general formula divides by the rate, so a near-zero rate shares the sum evenly instead.
  // APeriods must not be 0 in either branch.
  if (std::fabs(ARate) < kNearZeroRate) return -(APresent + AFuture) / APeriods;
  const double g = Grow(ARate, APeriods);
  // Solves present value times growth, plus the accumulated payments, plus future value = 0. At
  // 10% over 2 periods, a present value of 100 gives -121 / 2.1 = -57.62.
  return -(APresent * g + AFuture) / ((1 + (AAtStart ? ARate : 0)) * (g - 1) / ARate);
}

double FutureValueOf(double ARate, double APeriods, double APayment, double APresent, bool AAtStart) noexcept {
  if (std::fabs(ARate) < kNearZeroRate) return -(APresent + APayment * APeriods);
  const double g = Grow(ARate, APeriods);
  return -APresent * g - APayment * (1 + (AAtStart ? ARate : 0)) * (g - 1) / ARate;
}

// The balance before the period, times the rate; a payment at the start of
// the period is made before interest accrues.
double InterestPart(double ARate, double APeriod, double APeriods, double APresent, double AFuture,
                    bool AAtStart) noexcept {
  // The level payment is needed first, as the balance is what FutureValueOf leaves after the
  // earlier payments. With 100 at 10% over 2 periods, period 2 starts from -110 + 57.62 = -52.38
  // and its interest is -5.24.
  const double payment = PaymentOf(ARate, APeriods, APresent, AFuture, AAtStart);
  double balance = 0;
  if (APeriod == 1)
    balance = AAtStart ? 0 : -APresent;
  else if (AAtStart)
    balance = FutureValueOf(ARate, APeriod - 2, payment, APresent, true) - payment;
  else
    balance = FutureValueOf(ARate, APeriod - 1, payment, APresent, false);
  return balance * ARate;
}

double PrincipalPart(double ARate, double APeriod, double APeriods, double APresent, double AFuture,
                     bool AAtStart) noexcept {
  // Defined as the remainder, so interest and principal add up to the payment in each period.
  return PaymentOf(ARate, APeriods, APresent, AFuture, AAtStart) -
         InterestPart(ARate, APeriod, APeriods, APresent, AFuture, AAtStart);
}

// ---- day counts ---------------------------------------------------------------

bool IsCalendarDay(int64_t ADay) noexcept { return ADay >= kMinDateSerialDay && ADay <= kMaxDateSerialDay; }

bool SerialDay(double ASerial, int64_t& ADay) noexcept {
  if (!std::isfinite(ASerial)) return false;
  const double whole = std::trunc(ASerial);
  // The range is checked while the value is still a double, because casting one too large for the
  // integer type is undefined.
  if (whole < static_cast<double>(kMinDateSerialDay) || whole > static_cast<double>(kMaxDateSerialDay)) return false;
  ADay = static_cast<int64_t>(whole);
  return true;
}

bool IsLastDayOfMonth(int64_t ADay) noexcept {
  TCivil d;
  return Civil(ADay, d) && d.Day == DaysInMonth(d.Year, d.Month);
}

bool AddMonths(int64_t ADay, int64_t AMonths, bool AEndOfMonth, int64_t& AResult) noexcept {
  TCivil d;
  // The limit on AMonths also keeps the sum below from overflowing.
  if (!Civil(ADay, d) || AMonths < -120000 || AMonths > 120000) return false;
  // Months are counted from year 0, so valid totals run from 12 to 119999. One month after 31
  // January 2023 is 24277, which is year 2023, month 2, and the day is clamped to 28.
  const int64_t total = static_cast<int64_t>(d.Year) * 12 + (d.Month - 1) + AMonths;
  if (total < 12 || total >= 120000) return false;
  const auto year = static_cast<int32_t>(total / 12);
  const auto month = static_cast<int32_t>(total % 12) + 1;
  const int32_t last = DaysInMonth(year, month);
  return DayOf(year, month, AEndOfMonth ? last : std::min(d.Day, last), AResult);
}

bool Days360(int64_t AStart, int64_t AEnd, TDays360Method AMethod, int64_t& ADays) noexcept {
  TCivil s, e;
  if (!Civil(AStart, s) || !Civil(AEnd, e)) return false;
  int32_t d1 = s.Day, d2 = e.Day;
  // The day adjustments differ most around February. From 28 February to 31 March 2023, Us gives
  // 30 days, Nasd 31 and European 32.
  switch (AMethod) {
    case TDays360Method::Us:
      if (d1 == 31 || IsLastOfFebruary(s)) d1 = 30;
      // Relies on the start having been adjusted already: a start on the 31st or the last of
      // February must count as 30 here.
      if (d2 == 31 && d1 == 30) d2 = 30;
      break;
    case TDays360Method::European:
      if (d1 == 31) d1 = 30;
      if (d2 == 31) d2 = 30;
      break;
    case TDays360Method::Nasd:
      if (d1 == 31 && d2 == 31) {
        d1 = d2 = 30;
      } else if (d1 == 31) {
        d1 = 30;
      } else if (d1 == 30 && d2 == 31) {
        d2 = 30;
      } else if (IsLastOfFebruary(s) && IsLastOfFebruary(e)) {
        d1 = d2 = 30;
      } else if (IsLastOfFebruary(s)) {
        d1 = 30;
      }
      break;
  }
  // The sign is kept: a start later than the end gives a negative count.
  ADays = static_cast<int64_t>(e.Year - s.Year) * 360 + (e.Month - s.Month) * 30 + (d2 - d1);
  return true;
}

bool YearFraction(int64_t AStart, int64_t AEnd, int32_t ABasis, double& AFraction) noexcept {
  if (!IsCalendarDay(AStart) || !IsCalendarDay(AEnd)) return false;
  // The order of the dates does not matter to callers, since the fraction comes out non-negative
  // either way.
  if (AStart > AEnd) std::swap(AStart, AEnd);
  const double actual = static_cast<double>(AEnd - AStart);
  int64_t days = 0;
  switch (ABasis) {
    case 0:
      if (!Days360(AStart, AEnd, TDays360Method::Nasd, days)) return false;
      AFraction = static_cast<double>(days) / 360;
      return true;
    case 1: return ActualActual(AStart, AEnd, AFraction);
    case 2: AFraction = actual / 360; return true;
    case 3: AFraction = actual / 365; return true;
    case 4:
      if (!Days360(AStart, AEnd, TDays360Method::European, days)) return false;
      AFraction = static_cast<double>(days) / 360;
      return true;
    default: return false;
  }
}

bool DaysByBasis(int64_t AStart, int64_t AEnd, int32_t ABasis, double& ADays) noexcept {
  if (!IsCalendarDay(AStart) || !IsCalendarDay(AEnd)) return false;
  if (ABasis == 0 || ABasis == 4) {
    int64_t days = 0;
    if (!Days360(AStart, AEnd, ABasis == 0 ? TDays360Method::Nasd : TDays360Method::European, days)) return false;
    ADays = static_cast<double>(days);
    return true;
  }
  ADays = static_cast<double>(AEnd - AStart);
  return true;
}

// ---- working days ---------------------------------------------------------------

bool WeekendOfCode(int64_t ACode, TWeekendMask& AMask) noexcept {
  if (ACode >= 1 && ACode <= 7) {
    // Code 1 is Saturday (6) and Sunday (0); each next code moves one day on.
    const int first = static_cast<int>((5 + ACode) % 7);
    // The second day wraps round the week: code 1 sets bits 6 and 0, giving 0x41, and code 7 sets
    // bits 5 and 6.
    AMask = static_cast<TWeekendMask>((1u << first) | (1u << ((first + 1) % 7)));
    return true;
  }
  if (ACode >= 11 && ACode <= 17) {
    AMask = static_cast<TWeekendMask>(1u << (ACode - 11));
    return true;
  }
  return false;
}

bool WeekendOfText(std::u16string_view AText, TWeekendMask& AMask) noexcept {
  if (AText.size() != 7) return false;
  TWeekendMask mask = 0;
  for (size_t i = 0; i < 7; ++i) {
    if (AText[i] != u'0' && AText[i] != u'1') return false;
    // Position 0 is Monday (bit 1); position 6 Sunday (bit 0).
    if (AText[i] == u'1') mask = static_cast<TWeekendMask>(mask | (1u << ((i + 1) % 7)));
  }
  // Written only once the whole text has passed. "0000011" gives 0x41; "1111111" is accepted too
  // and leaves no working day, which AddWorkdays refuses and CountWorkdays counts as 0.
  AMask = mask;
  return true;
}

bool IsWeekendDay(int64_t ADay, TWeekendMask AMask) noexcept { return (AMask & (1u << DayOfWeek(ADay))) != 0; }

std::vector<int64_t> WorkingHolidays(std::vector<int64_t> ADays, TWeekendMask AMask) {
  // CountWorkdays subtracts holidays from a count that already leaves weekends out, so a holiday
  // on a weekend would be taken off twice. Repeats would be as well, and removing them needs the
  // sort first.
  std::erase_if(ADays, [AMask](int64_t ADay) { return IsWeekendDay(ADay, AMask); });
  std::sort(ADays.begin(), ADays.end());
  ADays.erase(std::unique(ADays.begin(), ADays.end()), ADays.end());
  return ADays;
}

int64_t CountWorkdays(int64_t AStart, int64_t AEnd, TWeekendMask AMask, std::span<const int64_t> AHolidays) noexcept {
  // The swapped call has its dates in order, so this recurses at most once.
  if (AStart > AEnd) return -CountWorkdays(AEnd, AStart, AMask, AHolidays);
  return WeekdayCount(AStart, AEnd, AMask) - HolidaysWithin(AHolidays, AStart, AEnd);
}

// Steps over the working days as if there were no holidays, then again over as
// many days as holidays were passed, until a step passes none.
bool AddWorkdays(int64_t AStart, int64_t ADays, TWeekendMask AMask, std::span<const int64_t> AHolidays,
                 int64_t& AResult) noexcept {
  // Zero days returns the start unchanged, even when it is a weekend or a holiday.
  if (ADays == 0) {
    AResult = AStart;
    return IsCalendarDay(AStart);
  }
  // Without a working day in the week, StepWeekdays would divide by zero.
  if (WorkdaysPerWeek(AMask) == 0 || !IsCalendarDay(AStart)) return false;
  constexpr int64_t kSpan = kMaxDateSerialDay - kMinDateSerialDay;
  // Comes before the negation below, which would overflow for the smallest int64_t.
  if (ADays > kSpan || ADays < -kSpan) return false;
  const int sign = ADays > 0 ? 1 : -1;
  int64_t day = AStart;
  int64_t left = ADays > 0 ? ADays : -ADays;
  while (left > 0) {
    const int64_t next = StepWeekdays(day, left, sign, AMask);
    if (!IsCalendarDay(next)) return false;
    // The range leaves out the day stepped from, so no holiday is counted twice. One day on from a
    // Friday with Monday a holiday lands on Monday, passes one holiday, and steps again to
    // Tuesday.
    left = sign > 0 ? HolidaysWithin(AHolidays, day + 1, next) : HolidaysWithin(AHolidays, next, day - 1);
    day = next;
  }
  AResult = day;
  return true;
}

// ---- coupon schedules ---------------------------------------------------------------

bool CouponPeriodOf(int64_t ASettlement, int64_t AMaturity, int32_t AFrequency, TCouponPeriod& APeriod) noexcept {
  if (AFrequency != 1 && AFrequency != 2 && AFrequency != 4) return false;
  TCivil s, m;
  if (ASettlement >= AMaturity || !Civil(ASettlement, s) || !Civil(AMaturity, m)) return false;
  const int64_t step = 12 / AFrequency;
  const bool monthEnd = IsLastDayOfMonth(AMaturity);
  // Each date is counted from maturity itself, not from its neighbour, so clamping does not build
  // up: a maturity on 30 August gives 28 February and then 30 August again.
  const auto couponBack = [&](int64_t ACount, int64_t& ADay) {
    return AddMonths(AMaturity, -ACount * step, monthEnd, ADay);
  };
  const int64_t months = (static_cast<int64_t>(m.Year) - s.Year) * 12 + (m.Month - s.Month);
  // A first estimate from the months alone, corrected by the two loops below. Settlement on 20 May
  // 2024 with maturity on 15 August 2026, twice a year, gives 27 / 6 = 4; that date is 15 August
  // 2024, so the count goes up to 5.
  int64_t count = std::max<int64_t>(1, months / step);
  int64_t day = 0;
  if (!couponBack(count, day)) return false;
  while (day > ASettlement) {
    ++count;
    if (!couponBack(count, day)) return false;
  }
  int64_t next = 0;
  // Moves towards maturity while the following coupon is still on or before settlement, so a
  // settlement on a coupon date becomes Previous. It ends at count 1 at the latest, where next is
  // maturity.
  while (true) {
    if (!couponBack(count - 1, next)) return false;
    if (next > ASettlement) break;
    --count;
    day = next;
  }
  APeriod.Previous = day;
  APeriod.Next = next;
  APeriod.Remaining = count;
  return true;
}

bool CouponDaysOf(int64_t ASettlement, const TCouponPeriod& APeriod, int32_t AFrequency, int32_t ABasis,
                  TCouponDays& ADays) noexcept {
  if (ABasis < 0 || ABasis > 4 || AFrequency <= 0) return false;
  const double frequency = AFrequency;
  switch (ABasis) {
    case 1: ADays.Period = static_cast<double>(APeriod.Next - APeriod.Previous); break;
    case 3: ADays.Period = 365 / frequency; break;
    default: ADays.Period = 360 / frequency; break;
  }
  if (!DaysByBasis(APeriod.Previous, ASettlement, ABasis, ADays.SincePrevious)) return false;
  if (ABasis == 0 || ABasis == 4) {
    // Taken as the remainder so that both parts add up to the period: 180 days with 95 elapsed
    // leaves 85. For bases 2 and 3 the parts are actual days and need not add up to Period.
    ADays.ToNext = ADays.Period - ADays.SincePrevious;
    return true;
  }
  ADays.ToNext = static_cast<double>(APeriod.Next - ASettlement);
  return true;
}

// ---- root finding -------------------------------------------------------------------

bool FindRoot(const std::function<double(double)>& AFunction, const std::function<double(double)>& ADerivative,
              double AGuess, double ALow, double AHigh, double& ARoot) {
  constexpr int kNewtonRounds = 100;
  // The step is judged relative to x, but with a floor of 1 so that roots near 0 can still
  // converge.
  const auto converged = [](double AStep, double AAt) { return std::fabs(AStep) <= 1e-14 * std::max(1.0, std::fabs(AAt)); };
  double x = AGuess;
  if (x > ALow && x < AHigh) {
    for (int round = 0; round < kNewtonRounds; ++round) {
      const double f = AFunction(x);
      if (f == 0) {
        ARoot = x;
        return true;
      }
      const double d = ADerivative(x);
      if (!std::isfinite(f) || !std::isfinite(d) || d == 0) break;
      const double next = x - f / d;
      // Written as a negated test so that a NaN also ends Newton's method and goes on to the grid.
      if (!(next > ALow && next < AHigh)) break;
      if (converged(next - x, next)) {
        ARoot = next;
        return true;
      }
      x = next;
    }
  }
  // A grid widening away from the guess on both sides; the first sign change
  // found is refined by bisection.
  const double guess = std::clamp(AGuess, std::nextafter(ALow, AHigh), std::nextafter(AHigh, ALow));
  double previousUp = guess, previousDown = guess;
  double fUp = AFunction(guess), fDown = fUp;
  if (fUp == 0) {
    ARoot = guess;
    return true;
  }
  double width = 0.01;
  // A and B must enclose a sign change, and fA must be the value at A. The half whose ends differ
  // in sign is kept, until the midpoint can no longer be told from an end.
  const auto bisect = [&](double A, double fA, double B) {
    for (int i = 0; i < 200; ++i) {
      const double mid = 0.5 * (A + B);
      if (mid == A || mid == B) break;
      const double fMid = AFunction(mid);
      if (fMid == 0) return mid;
      if ((fMid < 0) == (fA < 0)) {
        A = mid;
        fA = fMid;
      } else {
        B = mid;
      }
    }
    return 0.5 * (A + B);
  };
  for (int i = 0; i < 200; ++i, width *= 1.6) {
    const double up = std::min(guess + width, std::nextafter(AHigh, ALow));
    // Once held at the upper bound, the point stops moving and this side is no longer evaluated.
    if (up > previousUp) {
      const double f = AFunction(up);
      if (std::isfinite(f) && std::isfinite(fUp) && (f < 0) != (fUp < 0)) {
        ARoot = bisect(previousUp, fUp, up);
        return true;
      }
      previousUp = up;
      fUp = f;
    }
    // Approaches the lower bound without reaching it: with ALow at -1 and a guess of 0.1 it stops
    // at about -1 + 1.1e-12.
    const double down = std::max(guess - width, ALow + (guess - ALow) * 1e-12);
    if (down < previousDown) {
      const double f = AFunction(down);
      // Both values must be finite, so a jump to or from infinity is not taken for a root.
      if (std::isfinite(f) && std::isfinite(fDown) && (f < 0) != (fDown < 0)) {
        ARoot = bisect(down, f, previousDown);
        return true;
      }
      previousDown = down;
      fDown = f;
    }
  }
  return false;
}

}  // namespace corvanite
