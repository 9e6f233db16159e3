#include "Corvanite.Formula.Builtins.Date.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Corvanite.Base.Clock.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.DateSerial.h"

namespace corvanite {

namespace {

TCellValue ErrorValue(TCellErrorCode ACode) { return TCellValue::FromError(ACode); }

// A serial whose magnitude is below this is day 0 for YEAR, MONTH and DAY.
constexpr double kZeroSerial = 1e-12;
// Month shifts beyond this leave the years 1 to 9999 from any start.
constexpr int64_t kMaxMonthShift = 12 * 10000;

// Day number and time of day of a serial; #NUM! outside the years 1 to
// 9999 or not finite.
bool SplitSerialArg(double ASerial, int64_t& ADay, int32_t& AMillisecond, TCellValue& AError) {
  if (!SplitDateSerial(ASerial, ADay, AMillisecond)) {
    AError = ErrorValue(ceNum);
    return false;
  }
  return true;
}

enum TDatePart : uint8_t { dpYear, dpMonth, dpDay };

TCellValue EvalDatePart(const TBuiltinCall& ACall, TDatePart APart) {
  const double serial = ACall.Number(0);
  if (std::fabs(serial) < kZeroSerial) return TCellValue::FromNumber(APart == dpYear ? 1900 : APart == dpMonth ? 1 : 0);
  int64_t day = 0;
  int32_t ms = 0;
  int32_t year = 0, month = 0, dayOfMonth = 0;
  if (!SplitDateSerial(serial, day, ms) || !DecodeDateSerial(day, year, month, dayOfMonth)) return ErrorValue(ceNum);
  return TCellValue::FromNumber(APart == dpYear ? year : APart == dpMonth ? month : dayOfMonth);
}

enum TTimePart : uint8_t { tpHour, tpMinute, tpSecond };

TCellValue EvalTimePart(const TBuiltinCall& ACall, TTimePart APart) {
  int64_t day = 0;
  int32_t ms = 0;
  TCellValue error;
  if (!SplitSerialArg(ACall.Number(0), day, ms, error)) return error;
  const TTimeOfDay time = DecodeTimeOfDay(ms);
  return TCellValue::FromNumber(APart == tpHour ? time.Hour : APart == tpMinute ? time.Minute : time.Second);
}

TCellValue EvalToday(const TBuiltinCall&) { return FiniteNumber(std::floor(NowDateTime())); }
TCellValue EvalNow(const TBuiltinCall&) { return FiniteNumber(NowDateTime()); }

// No normalisation: every component must be in range as given.
TCellValue EvalDate(const TBuiltinCall& ACall) {
  const int64_t year = ACall.Int(0);
  const int64_t month = ACall.Int(1);
  const int64_t day = ACall.Int(2);
  double serial = 0;
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 ||
      !EncodeDateSerial(static_cast<int32_t>(year), static_cast<int32_t>(month), static_cast<int32_t>(day), serial))
    return ErrorValue(ceValue);
  return TCellValue::FromNumber(serial);
}

// Each component reduced on its own (no carry); the remainder keeps the
// component's sign and a negative one fails. Done in doubles, so no size of
// component needs an integer conversion.
TCellValue EvalTime(const TBuiltinCall& ACall) {
  static constexpr double kModulus[3] = {24, 60, 60};
  double parts[3] = {};
  for (int i = 0; i < 3; ++i) {
    parts[i] = std::fmod(ACall.Number(static_cast<size_t>(i)), kModulus[i]);
    if (parts[i] < 0) return ErrorValue(ceValue);
  }
  return FiniteNumber((parts[0] + parts[1] / 60 + parts[2] / 3600) / 24);
}

TCellValue EvalYear(const TBuiltinCall& ACall) { return EvalDatePart(ACall, dpYear); }
TCellValue EvalMonth(const TBuiltinCall& ACall) { return EvalDatePart(ACall, dpMonth); }
TCellValue EvalDay(const TBuiltinCall& ACall) { return EvalDatePart(ACall, dpDay); }
TCellValue EvalHour(const TBuiltinCall& ACall) { return EvalTimePart(ACall, tpHour); }
TCellValue EvalMinute(const TBuiltinCall& ACall) { return EvalTimePart(ACall, tpMinute); }
TCellValue EvalSecond(const TBuiltinCall& ACall) { return EvalTimePart(ACall, tpSecond); }

// Types 1 (Sunday 1 to Saturday 7) and 2 (Monday 1 to Sunday 7); every other
// type numbers as type 2 does.
TCellValue EvalWeekday(const TBuiltinCall& ACall) {
  int64_t day = 0;
  int32_t ms = 0;
  TCellValue error;
  if (!SplitSerialArg(ACall.Number(0), day, ms, error)) return error;
  const int64_t type = ACall.Int(1);
  const int32_t sundayBased = DayOfWeekOfDayNumber(day) + 1;
  if (type == 1) return TCellValue::FromNumber(sundayBased);
  if (type == 2) return TCellValue::FromNumber(sundayBased == 1 ? 7 : sundayBased - 1);
  return TCellValue::FromNumber((sundayBased + 5) % 7 + 1);
}

// The start moved by whole months, the day clamped to the target month (or,
// with AEndOfMonth, its last day). EDATE keeps the time of day.
TCellValue EvalMonthShift(const TBuiltinCall& ACall, bool AEndOfMonth) {
  const double start = ACall.Number(0);
  const double months = ACall.Number(1);
  if (!std::isfinite(start) || !std::isfinite(months)) return ErrorValue(ceNum);
  const double whole = std::trunc(start);
  if (whole < static_cast<double>(kMinDateSerialDay) || whole > static_cast<double>(kMaxDateSerialDay))
    return ErrorValue(ceNum);
  int32_t year = 0, month = 0, day = 0;
  if (!DecodeDateSerial(static_cast<int64_t>(whole), year, month, day)) return ErrorValue(ceNum);
  const int64_t shift = TruncToInt64(months);
  if (shift < -kMaxMonthShift || shift > kMaxMonthShift) return ErrorValue(ceNum);
  const int64_t total = static_cast<int64_t>(year) * 12 + (month - 1) + shift;
  const int64_t targetYear = total >= 0 ? total / 12 : -((-total + 11) / 12);
  const int32_t targetMonth = static_cast<int32_t>(total - targetYear * 12) + 1;
  if (targetYear < 1 || targetYear > 9999) return ErrorValue(ceNum);
  const int32_t last = DaysInMonth(static_cast<int32_t>(targetYear), targetMonth);
  double serial = 0;
  if (!EncodeDateSerial(static_cast<int32_t>(targetYear), targetMonth, AEndOfMonth || day > last ? last : day, serial))
    return ErrorValue(ceNum);
  if (AEndOfMonth) return TCellValue::FromNumber(serial);
  const double time = std::fabs(start - whole);
  return FiniteNumber(serial >= 0 ? serial + time : serial - time);
}

TCellValue EvalEoMonth(const TBuiltinCall& ACall) { return EvalMonthShift(ACall, true); }
TCellValue EvalEDate(const TBuiltinCall& ACall) { return EvalMonthShift(ACall, false); }

TCellValue EvalDateValue(const TBuiltinCall& ACall) {
  double serial = 0;
  if (!TryLocaleDateTextToSerial(ACall.Text(0), serial)) return ErrorValue(ceValue);
  return TCellValue::FromNumber(std::trunc(serial));
}

// In the dispatcher's order.
constexpr TParamList kSerial = Params(pNumber);
constexpr TParamList kThreeIntegers = Params(pInteger, pInteger, pInteger);

constexpr TBuiltinFunction kDateFunctions[] = {
    {u"TODAY", &EvalToday, Params()},
    {u"NOW", &EvalNow, Params()},
    {u"DATE", &EvalDate, kThreeIntegers},
    {u"TIME", &EvalTime, kThreeIntegers},
    {u"YEAR", &EvalYear, kSerial},
    {u"MONTH", &EvalMonth, kSerial},
    {u"DAY", &EvalDay, kSerial},
    {u"HOUR", &EvalHour, kSerial},
    {u"MINUTE", &EvalMinute, kSerial},
    {u"SECOND", &EvalSecond, kSerial},
    {u"WEEKDAY", &EvalWeekday, Params(pNumber, pInteger.Opt(1))},
    {u"EOMONTH", &EvalEoMonth, Params(pNumber, pNumber)},
    {u"EDATE", &EvalEDate, Params(pNumber, pNumber)},
    {u"DATEVALUE", &EvalDateValue, Params(pText)},
};

// The order of day, month and year in a short-date pattern such as
// "m/d/yyyy" or "dd.MM.yyyy": each letter at its first appearance.
std::vector<char16_t> DateOrder(std::u16string_view APattern) {
  std::vector<char16_t> order;
  bool quoted = false;
  for (char16_t c : APattern) {
    if (c == u'"' || c == u'\'') quoted = !quoted;
    if (quoted) continue;
    const char16_t letter = AsciiLower(c);
    if ((letter == u'd' || letter == u'm' || letter == u'y') &&
        std::find(order.begin(), order.end(), letter) == order.end())
      order.push_back(letter);
  }
  if (order.size() != 3) order = {u'm', u'd', u'y'};
  return order;
}

}  // namespace

std::span<const TBuiltinFunction> DateFunctions() noexcept { return kDateFunctions; }

bool TryLocaleDateTextToSerial(std::u16string_view AText, double& ASerial) {
  ASerial = 0;
  const TLocaleSettings& locale = LocaleSettings();
  const std::u16string_view text = TrimView(AText);
  // Up to three runs of digits between single separators.
  int32_t numbers[3] = {};
  int32_t digits[3] = {};
  int count = 0;
  size_t i = 0;
  while (true) {
    if (count == 3) return false;
    int64_t value = 0;
    int32_t length = 0;
    while (i < text.size() && IsAsciiDigit(text[i])) {
      value = value * 10 + (text[i] - u'0');
      if (++length > 4) return false;
      ++i;
    }
    if (length == 0) return false;
    numbers[count] = static_cast<int32_t>(value);
    digits[count] = length;
    ++count;
    if (i == text.size()) break;
    if (text[i] != locale.DateSeparator) return false;
    ++i;
  }
  if (count < 2) return false;
  int32_t currentYear = 0, currentMonth = 0, currentDay = 0;
  if (!DecodeDateSerial(NowDateTime(), currentYear, currentMonth, currentDay)) currentYear = 2000;
  int32_t year = currentYear, month = 0, day = 0;
  int32_t yearDigits = 4;
  int next = 0;
  for (char16_t part : DateOrder(locale.ShortDateFormat)) {
    if (part == u'y' && count == 2) continue;
    if (next >= count) return false;
    const int32_t value = numbers[next];
    if (part == u'y') {
      year = value;
      yearDigits = digits[next];
    } else if (part == u'm') {
      month = value;
    } else {
      day = value;
    }
    ++next;
  }
  if (yearDigits <= 2) {
    const int32_t centuryBase = currentYear - 50;
    year += centuryBase / 100 * 100;
    if (year < centuryBase) year += 100;
  }
  return EncodeDateSerial(year, month, day, ASerial);
}

}  // namespace corvanite
