#pragma once
// The process-wide locale settings: separators, month and day names, AM/PM
// strings and the date and time patterns (in the date formatter's pattern
// language: "m/d/yyyy", "h:nn:ss AMPM"). They are read once from the POSIX
// locale; tests set fixed en-US settings so that results never depend on the
// machine. Text to number goes through the strict parser here, never the C
// library's locale.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvanite {

struct TLocaleSettings {
  char16_t DecimalSeparator = u'.';
  char16_t ThousandSeparator = u',';
  char16_t DateSeparator = u'/';
  char16_t TimeSeparator = u':';
  std::array<std::u16string, 12> ShortMonthNames;
  std::array<std::u16string, 12> LongMonthNames;
  // Sunday first.
  std::array<std::u16string, 7> ShortDayNames;
  std::array<std::u16string, 7> LongDayNames;
  // The currency symbol formulas accept in texts read as numbers ("$1,000").
  std::u16string CurrencySymbol = u"$";
  std::u16string TimeAMString = u"AM";
  std::u16string TimePMString = u"PM";
  std::u16string ShortDateFormat = u"m/d/yyyy";
  std::u16string LongDateFormat = u"dddd, mmmm d, yyyy";
  std::u16string ShortTimeFormat = u"h:nn AMPM";
  std::u16string LongTimeFormat = u"h:nn:ss AMPM";

  // The fixed English (United States) settings.
  [[nodiscard]] static TLocaleSettings EnUS();
  // The settings of the process's POSIX locale (LC_NUMERIC, LC_TIME); en-US
  // for the "C" and "POSIX" locales and for anything that cannot be read.
  [[nodiscard]] static TLocaleSettings FromSystem();
};

// The settings in force; read from the system on first use.
[[nodiscard]] const TLocaleSettings& LocaleSettings();
// Replaces the settings in force (tests install TLocaleSettings::EnUS()).
void SetLocaleSettings(const TLocaleSettings& ASettings);
// Grows by one at every SetLocaleSettings, so caches of formatted text can
// tell when to start over.
[[nodiscard]] uint64_t LocaleSettingsVersion() noexcept;

// Strict number reading: optional blanks (codes up to 32) around, an optional
// sign, digits with at most one decimal separator (at least one digit in all),
// and an optional exponent ("e" or "E", optional sign, digits). Nothing else:
// no thousands separators, no "inf" or "nan", no hexadecimal. The result must
// be finite.
[[nodiscard]] bool TryTextToNumber(std::u16string_view AText, char16_t ADecimalSeparator,
                                   double& AValue) noexcept;
// The same with the decimal separator of the settings in force.
[[nodiscard]] bool TryTextToNumber(std::u16string_view AText, double& AValue) noexcept;
// The same over UTF-8 bytes: what the UTF-16 form of the bytes reads as,
// except that a NUL byte counts as a blank and a separator above U+007F is
// never found (callers send such texts through the UTF-16 form).
[[nodiscard]] bool TryTextToNumber(std::string_view AText, char16_t ADecimalSeparator, double& AValue) noexcept;

}  // namespace corvanite
