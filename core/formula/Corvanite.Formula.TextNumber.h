#pragma once
// Texts read as numbers the way formulas coerce them ("1"+1, VALUE,
// DATEVALUE, TIMEVALUE, criteria), with the separators, currency symbol,
// month names, AM/PM strings and date order of the settings in force.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvanite {

// A number as text: plain ("-1.5e3"), with thousands separators ("1,000"),
// the currency symbol ("$1,000", "-$5"), in parentheses for a negative
// ("(5)"), with a percent sign ("40%"), a fraction ("1 1/2", "-0 3/4"), or a
// date, a time or both (see TryTextToDateTime). Blanks around are ignored,
// except around a date (" 2023-06-01 " is no number).
[[nodiscard]] bool TryFormulaTextToNumber(std::u16string_view AText, double& ANumber);

// How a text that TryFormulaTextToNumber read was written, so that the value
// can keep its look.
struct TTextNumberForm {
  enum TKind : uint8_t { tnkPlain, tnkGrouped, tnkPercent, tnkCurrency, tnkFraction, tnkDate, tnkTime, tnkDateTime };
  TKind Kind = tnkPlain;
  int32_t Decimals = 0;        // digits after the decimal separator of a number
  bool YearGiven = false;      // the date names its year
  bool IsoDate = false;        // year first: "2024-03-15", "2024/3/15"
  char16_t DateSeparator = 0;  // between the date's numbers; 0 with a month name
  bool Seconds = false;        // the time names seconds
  bool AmPm = false;           // the time has an AM/PM word
};

// While a scope is alive on this thread, dates that TryFormulaTextToNumber
// reads count from 1904, the date system of the workbook being computed (a
// serial 1,462 lower; a date before 1904 is no number). The evaluator opens
// one around each formula it computes; DATEVALUE and TryTextToDateTime
// always give the default system.
class TTextDateSystemScope {
 public:
  explicit TTextDateSystemScope(bool ADate1904) noexcept;
  ~TTextDateSystemScope();
  TTextDateSystemScope(const TTextDateSystemScope&) = delete;
  TTextDateSystemScope& operator=(const TTextDateSystemScope&) = delete;

 private:
  bool FPrevious;
};

// Bit n set when a month name the rule reads (the locale's or English) may
// start with the ASCII letter 'a' + n (all bits when one starts otherwise);
// AShortest is the length of the shortest name. A text whose first word
// fails either is no date.
[[nodiscard]] uint32_t MonthNameInitials(size_t& AShortest);

// The number-format code that shows a number as its text was written
// (percent, currency, date, time, and grouped digits when AWithGrouping);
// empty for General.
[[nodiscard]] std::u16string NumberFormatOfTextForm(const TTextNumberForm& AForm, bool AWithGrouping);

// TryFormulaTextToNumber, telling the form of the text as well.
[[nodiscard]] bool TryFormulaTextToNumber(std::u16string_view AText, double& ANumber, TTextNumberForm& AForm);
// The same for a text that TryTextToNumber (with the locale's decimal
// separator) has already refused: the plain form is not tried again.
[[nodiscard]] bool TryDecoratedTextToNumber(std::u16string_view AText, double& ANumber, TTextNumberForm& AForm);

// A date and/or a time as a serial: dates in the locale's order with "/",
// "-" or the locale's separator ("1/2/2024"), ISO order ("2024-01-10",
// "2024/1/10"), with month names ("10-Jan-2024", "Jan 10, 2024",
// "10 January"), a missing year being the current one; two-digit years
// 00-29 are 2000-2029 and 30-99 are 1930-1999; years 1900 to 9999. Times
// "14:30", "2:30 PM", "2 PM", "14:30:15.25", "30:15.5" (minutes and seconds
// with a fraction), an ISO "T" between date and time. AHasDate and AHasTime
// tell which parts the text held.
[[nodiscard]] bool TryTextToDateTime(std::u16string_view AText, double& ASerial, bool& AHasDate, bool& AHasTime);

}  // namespace corvanite
