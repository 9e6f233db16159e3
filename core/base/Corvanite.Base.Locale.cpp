#include "Corvanite.Base.Locale.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <mutex>
#include <type_traits>

#include "Corvanite.Base.Text.h"

namespace corvanite {

namespace {

struct TLocaleState {
  TLocaleSettings Settings = TLocaleSettings::FromSystem();
  uint64_t Version = 1;
};

TLocaleState& State() {
  static TLocaleState state;
  return state;
}

// Translates a strftime date or time pattern into the date formatter's
// pattern language. Returns false for conversions it cannot express.
bool TranslateStrftime(std::string_view AFmt, std::u16string& AOut, bool& AHasAmPm) {
  AOut.clear();
  for (size_t i = 0; i < AFmt.size(); ++i) {
    const char c = AFmt[i];
    if (c != '%') {
      // Letters of the pattern language would be read as tokens: quote them.
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        AOut += u'"';
        AOut += static_cast<char16_t>(c);
        AOut += u'"';
      } else {
        AOut += Utf8ToUtf16(std::string_view(&c, 1));
      }
      continue;
    }
    if (++i >= AFmt.size()) return false;
    char conv = AFmt[i];
    // Flags and modifiers (%-d, %Ey, %Od) are dropped.
    while ((conv == '-' || conv == '_' || conv == '0' || conv == '^' || conv == '#' || conv == 'E' ||
            conv == 'O') && i + 1 < AFmt.size())
      conv = AFmt[++i];
    switch (conv) {
      case 'd': AOut += u"dd"; break;
      case 'e': AOut += u"d"; break;
      case 'm': AOut += u"mm"; break;
      case 'b': case 'h': AOut += u"mmm"; break;
      case 'B': AOut += u"mmmm"; break;
      case 'y': AOut += u"yy"; break;
      case 'Y': AOut += u"yyyy"; break;
      case 'a': AOut += u"ddd"; break;
      case 'A': AOut += u"dddd"; break;
      case 'H': AOut += u"hh"; break;
      case 'k': AOut += u"h"; break;
      case 'I': AOut += u"hh"; AHasAmPm = true; break;
      case 'l': AOut += u"h"; AHasAmPm = true; break;
      case 'M': AOut += u"nn"; break;
      case 'S': AOut += u"ss"; break;
      case 'p': case 'P': AOut += u"AMPM"; AHasAmPm = true; break;
      case 'D': AOut += u"mm/dd/yy"; break;
      case 'F': AOut += u"yyyy-mm-dd"; break;
      case 'T': AOut += u"hh:nn:ss"; break;
      case 'R': AOut += u"hh:nn"; break;
      case 'r': AOut += u"hh:nn:ss AMPM"; AHasAmPm = true; break;
      case 'n': case 't': AOut += u' '; break;
      case '%': AOut += u'%'; break;
      default: return false;
    }
  }
  return !AOut.empty();
}

std::u16string LangInfoText(locale_t ALoc, nl_item AItem) {
  const char* s = nl_langinfo_l(AItem, ALoc);
  return s ? Utf8ToUtf16(s) : std::u16string();
}

// The first non-digit, non-letter character of a pattern's output, such as
// the "/" of "%m/%d/%Y".
char16_t FirstSeparator(std::string_view AFmt, char16_t ADefault) {
  for (size_t i = 0; i < AFmt.size(); ++i) {
    if (AFmt[i] == '%') {
      ++i;
      continue;
    }
    const char c = AFmt[i];
    if (c != ' ' && !(c >= '0' && c <= '9') && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
      return static_cast<char16_t>(static_cast<unsigned char>(c));
  }
  return ADefault;
}

// Whether an out-of-range decimal text ("1e-999", "0.0001e-400") is too small
// rather than too large: the decimal position of its first significant digit
// plus its exponent is negative.
bool IsUnderflow(std::string_view ANumber) {
  long exponent = 0;
  const size_t e = ANumber.find('e');
  if (e != std::string_view::npos) {
    size_t i = e + 1;
    bool neg = false;
    if (i < ANumber.size() && (ANumber[i] == '+' || ANumber[i] == '-')) neg = ANumber[i++] == '-';
    for (; i < ANumber.size(); ++i)
      if (exponent < 100000) exponent = exponent * 10 + (ANumber[i] - '0');
    if (neg) exponent = -exponent;
    ANumber = ANumber.substr(0, e);
  }
  const size_t point = ANumber.find('.');
  const long intLen = static_cast<long>(point == std::string_view::npos ? ANumber.size() : point);
  long firstSig = 0;
  bool found = false;
  for (size_t i = 0; i < ANumber.size() && !found; ++i) {
    if (ANumber[i] == '.') continue;
    if (ANumber[i] != '0') {
      found = true;
      firstSig = i < static_cast<size_t>(intLen) ? intLen - static_cast<long>(i)
                                                 : -(static_cast<long>(i) - intLen - 1);
    }
  }
  return !found || firstSig + exponent < 0;
}

}  // namespace

TLocaleSettings TLocaleSettings::EnUS() {
  TLocaleSettings s;
  s.ShortMonthNames = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                       u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  s.LongMonthNames = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                      u"July",    u"August",   u"September", u"October", u"November", u"December"};
  s.ShortDayNames = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  s.LongDayNames = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
  return s;
}

TLocaleSettings TLocaleSettings::FromSystem() {
  TLocaleSettings s = EnUS();
  // The process normally runs in "C" until the host calls setlocale; the
  // environment's locale is the user's.
  locale_t loc = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK | LC_MONETARY_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return s;
  std::unique_ptr<std::remove_pointer_t<locale_t>, void (*)(locale_t)> guard(loc, freelocale);
  const std::u16string dec = LangInfoText(loc, RADIXCHAR);
  const std::u16string thou = LangInfoText(loc, THOUSEP);
  const std::string dFmt = nl_langinfo_l(D_FMT, loc);
  // The "C" locale's date format is "%m/%d/%y": keep the en-US defaults then.
  if (dFmt == "%m/%d/%y" && dec == u"." && LangInfoText(loc, MON_1) == u"January") return s;
  if (dec.size() == 1) s.DecimalSeparator = dec[0];
  if (thou.size() == 1) s.ThousandSeparator = thou[0];
  else if (thou.empty()) s.ThousandSeparator = s.DecimalSeparator == u',' ? u'.' : u',';
  for (int i = 0; i < 12; ++i) {
    const auto shortName = LangInfoText(loc, static_cast<nl_item>(ABMON_1 + i));
    const auto longName = LangInfoText(loc, static_cast<nl_item>(MON_1 + i));
    if (!shortName.empty()) s.ShortMonthNames[i] = shortName;
    if (!longName.empty()) s.LongMonthNames[i] = longName;
  }
  for (int i = 0; i < 7; ++i) {
    const auto shortName = LangInfoText(loc, static_cast<nl_item>(ABDAY_1 + i));
    const auto longName = LangInfoText(loc, static_cast<nl_item>(DAY_1 + i));
    if (!shortName.empty()) s.ShortDayNames[i] = shortName;
    if (!longName.empty()) s.LongDayNames[i] = longName;
  }
  // CRNCYSTR starts with "-", "+" or "." for the symbol's position.
  if (const std::u16string currency = LangInfoText(loc, CRNCYSTR); currency.size() > 1) s.CurrencySymbol = currency.substr(1);
  s.TimeAMString = LangInfoText(loc, AM_STR);
  s.TimePMString = LangInfoText(loc, PM_STR);
  bool ampm = false;
  std::u16string pattern;
  if (TranslateStrftime(dFmt, pattern, ampm)) {
    s.ShortDateFormat = pattern;
    s.DateSeparator = FirstSeparator(dFmt, s.DateSeparator);
    // No POSIX item gives a long date: day name, long month name, day and year
    // in the short date's order of day and month.
    const bool dayFirst = dFmt.find("%d") != std::string::npos &&
                          dFmt.find("%d") < dFmt.find("%m");
    s.LongDateFormat = dayFirst ? u"dddd, d mmmm yyyy" : u"dddd, mmmm d, yyyy";
  }
  const std::string tFmt = nl_langinfo_l(T_FMT, loc);
  ampm = false;
  if (TranslateStrftime(tFmt, pattern, ampm)) {
    s.LongTimeFormat = pattern;
    s.TimeSeparator = FirstSeparator(tFmt, s.TimeSeparator);
    // The short time is the long one without seconds.
    std::u16string shortTime = pattern;
    const auto pos = shortTime.find(u"ss");
    if (pos != std::u16string::npos && pos > 0) shortTime.erase(pos - 1, 3);
    s.ShortTimeFormat = shortTime;
  }
  if (!ampm && s.TimeAMString.empty()) {
    s.TimeAMString = u"AM";
    s.TimePMString = u"PM";
  }
  return s;
}

const TLocaleSettings& LocaleSettings() { return State().Settings; }

void SetLocaleSettings(const TLocaleSettings& ASettings) {
  auto& st = State();
  st.Settings = ASettings;
  ++st.Version;
}

uint64_t LocaleSettingsVersion() noexcept { return State().Version; }

namespace {

// TryTextToNumber over UTF-16 code units or bytes alike.
template <typename TChar>
bool ReadNumber(std::basic_string_view<TChar> AText, char16_t ADecimalSeparator, double& AValue) noexcept {
  AValue = 0;
  size_t b = 0;
  size_t e = AText.size();
  while (b < e && static_cast<uint32_t>(AText[b]) <= 32) ++b;
  while (e > b && static_cast<uint32_t>(AText[e - 1]) <= 32) --e;
  const std::basic_string_view<TChar> t = AText.substr(b, e - b);
  if (t.empty() || t.size() > 400) return false;
  const auto digit = [](TChar c) { return c >= TChar('0') && c <= TChar('9'); };
  const auto decimal = [ADecimalSeparator](TChar c) {
    return static_cast<char16_t>(static_cast<std::make_unsigned_t<TChar>>(c)) == ADecimalSeparator;
  };
  char buf[416];
  size_t n = 0;
  size_t i = 0;
  bool negative = false;
  if (t[i] == TChar('+') || t[i] == TChar('-')) {
    negative = t[i] == TChar('-');
    ++i;
  }
  size_t digits = 0;
  size_t fractionDigits = 0;
  uint64_t mantissa = 0;
  bool point = false;
  const size_t first = i;
  for (; i < t.size(); ++i) {
    const TChar c = t[i];
    if (digit(c)) {
      ++digits;
      fractionDigits += point ? 1 : 0;
      mantissa = mantissa * 10 + static_cast<uint64_t>(c - TChar('0'));
    } else if (decimal(c) && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i == t.size() && digits <= 15) {
    // Below 2^53 the digits are exact, and so is a power of ten up to 10^22:
    // one division rounds as reading the decimal text does.
    static constexpr double kPowers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double v = static_cast<double>(mantissa) / kPowers[fractionDigits];
    AValue = negative ? -v : v;
    return true;
  }
  for (size_t k = first; k < i; ++k) buf[n++] = digit(t[k]) ? static_cast<char>(t[k]) : '.';
  if (i < t.size()) {
    if (t[i] != TChar('e') && t[i] != TChar('E')) return false;
    buf[n++] = 'e';
    ++i;
    if (i < t.size() && (t[i] == TChar('+') || t[i] == TChar('-'))) buf[n++] = static_cast<char>(t[i++]);
    size_t expDigits = 0;
    for (; i < t.size() && digit(t[i]); ++i, ++expDigits) buf[n++] = static_cast<char>(t[i]);
    if (expDigits == 0 || i != t.size()) return false;
  }
  double v = 0;
  const auto res = std::from_chars(buf, buf + n, v, std::chars_format::general);
  if (res.ptr != buf + n) return false;
  if (res.ec == std::errc::result_out_of_range) {
    // Too small a magnitude reads as zero; too large a one does not read.
    if (!IsUnderflow(std::string_view(buf, n))) return false;
    v = 0;
  } else if (res.ec != std::errc()) {
    return false;
  }
  if (!std::isfinite(v)) return false;
  AValue = negative ? -v : v;
  return true;
}

}  // namespace

bool TryTextToNumber(std::u16string_view AText, char16_t ADecimalSeparator, double& AValue) noexcept {
  return ReadNumber(AText, ADecimalSeparator, AValue);
}

bool TryTextToNumber(std::string_view AText, char16_t ADecimalSeparator, double& AValue) noexcept {
  // A byte is a character only below 0x80: another separator reads no byte.
  if (ADecimalSeparator >= 0x80) ADecimalSeparator = 0xFFFF;
  return ReadNumber(AText, ADecimalSeparator, AValue);
}

bool TryTextToNumber(std::u16string_view AText, double& AValue) noexcept {
  return TryTextToNumber(AText, LocaleSettings().DecimalSeparator, AValue);
}

}  // namespace corvanite
