#include "Corvanite.Formula.TextNumber.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

#include "Corvanite.Base.Clock.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.DateSerial.h"
#include "Corvanite.Formula.Values.h"

namespace corvanite {

namespace {

bool IsBlank(char16_t AChar) noexcept { return AChar <= u' ' || AChar == 0xA0; }

std::u16string_view TrimBlanks(std::u16string_view AText) noexcept {
  while (!AText.empty() && IsBlank(AText.front())) AText.remove_prefix(1);
  while (!AText.empty() && IsBlank(AText.back())) AText.remove_suffix(1);
  return AText;
}

bool IsLetterOfWord(char16_t AChar) noexcept {
  return IsAsciiLetter(AChar) || (AChar >= 0xC0 && UnicodeUpper(AChar) != UnicodeLower(AChar));
}

// ---- numbers with thousands separators, currency, percent ----------------------

// [sign] [currency] [sign] digits with grouping [decimals] [exponent] [%], or
// the same in parentheses for a negative.
bool TryDecoratedNumber(std::u16string_view AText, double& ANumber, TTextNumberForm& AForm) {
  const TLocaleSettings& locale = LocaleSettings();
  std::u16string_view t = AText;
  bool negative = false;
  if (t.size() > 2 && t.front() == u'(' && t.back() == u')') {
    negative = true;
    t = TrimBlanks(t.substr(1, t.size() - 2));
  }
  bool signed_ = false;
  const auto takeSign = [&] {
    if (signed_ || t.empty() || (t.front() != u'-' && t.front() != u'+')) return;
    if (negative && t.front() == u'-') return;  // "(-5)" is no number
    negative = t.front() == u'-';
    signed_ = true;
    t = TrimBlanks(t.substr(1));
  };
  takeSign();
  const std::u16string_view currency = locale.CurrencySymbol;
  bool hadCurrency = false;
  if (!currency.empty() && t.starts_with(currency)) {
    t = TrimBlanks(t.substr(currency.size()));
    hadCurrency = true;
    takeSign();
  }
  double scale = 1;
  if (!t.empty() && t.back() == u'%') {
    scale = 0.01;
    t = TrimBlanks(t.substr(0, t.size() - 1));
  }
  if (!hadCurrency && !currency.empty() && t.ends_with(currency)) {
    t = TrimBlanks(t.substr(0, t.size() - currency.size()));
    hadCurrency = true;
  }
  // The digits with separators removed, as plain ASCII.
  if (t.size() > 64) return false;
  char16_t buffer[64];
  size_t length = 0;
  const auto plainAdd = [&](char16_t AChar) { buffer[length++] = AChar; };
  size_t i = 0;
  int32_t group = 0;
  bool grouped = false;
  bool firstGroup = true;
  for (; i < t.size(); ++i) {
    const char16_t c = t[i];
    if (IsAsciiDigit(c)) {
      plainAdd(c);
      ++group;
    } else if (c == locale.ThousandSeparator && c != locale.DecimalSeparator) {
      if (group == 0 || (firstGroup ? group > 3 : group != 3)) return false;
      grouped = true;
      firstGroup = false;
      group = 0;
    } else {
      break;
    }
  }
  if (grouped && group != 3) return false;
  if (length == 0) return false;
  int32_t decimals = 0;
  if (i < t.size() && t[i] == locale.DecimalSeparator) {
    plainAdd(u'.');
    for (++i; i < t.size() && IsAsciiDigit(t[i]); ++i, ++decimals) plainAdd(t[i]);
  }
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E'))
    for (; i < t.size(); ++i) plainAdd(t[i]);
  if (i != t.size()) return false;
  double value = 0;
  if (!TryTextToNumber(std::u16string_view(buffer, length), u'.', value)) return false;
  ANumber = (negative ? -value : value) * scale;
  AForm.Kind = hadCurrency        ? TTextNumberForm::tnkCurrency
               : scale != 1       ? TTextNumberForm::tnkPercent
               : grouped          ? TTextNumberForm::tnkGrouped
                                  : TTextNumberForm::tnkPlain;
  AForm.Decimals = decimals;
  return std::isfinite(ANumber);
}

// "[sign]W N/D" with a whole part, a blank and a fraction.
bool TryMixedFraction(std::u16string_view AText, double& ANumber) {
  std::u16string_view t = AText;
  bool negative = false;
  if (!t.empty() && (t.front() == u'-' || t.front() == u'+')) {
    negative = t.front() == u'-';
    t.remove_prefix(1);
  }
  const auto digits = [&](double& AValue) {
    size_t n = 0;
    AValue = 0;
    while (n < t.size() && IsAsciiDigit(t[n]) && n < 15) AValue = AValue * 10 + (t[n++] - u'0');
    t.remove_prefix(n);
    return n > 0;
  };
  double whole = 0, numerator = 0, denominator = 0;
  if (!digits(whole) || t.empty() || t.front() != u' ') return false;
  t = TrimBlanks(t);
  if (!digits(numerator) || t.empty() || t.front() != u'/') return false;
  t.remove_prefix(1);
  if (!digits(denominator) || !t.empty() || denominator == 0) return false;
  const double value = whole + numerator / denominator;
  ANumber = negative ? -value : value;
  return true;
}

// ---- dates and times -------------------------------------------------------------

// No member initializers: a token list is not cleared before use.
struct TToken {
  enum TKind : uint8_t { tkNumber, tkWord, tkPunct };
  TKind Kind;
  int32_t Value;
  int32_t Digits;
  std::u16string_view Text;
  char16_t Punct;
  bool BlankBefore;
};

// At most kMaxTokens tokens: no date or time has more.
constexpr size_t kMaxTokens = 16;
struct TTokens {
  std::array<TToken, kMaxTokens> Items;
  size_t Count = 0;
};

bool Tokenize(std::u16string_view AText, TTokens& ATokens) {
  size_t i = 0;
  bool blank = false;
  while (i < AText.size()) {
    const char16_t c = AText[i];
    if (IsBlank(c)) {
      blank = true;
      ++i;
      continue;
    }
    TToken token{TToken::tkPunct, 0, 0, {}, 0, blank};
    blank = false;
    const size_t start = i;
    if (IsAsciiDigit(c)) {
      token.Kind = TToken::tkNumber;
      while (i < AText.size() && IsAsciiDigit(AText[i])) {
        if (++token.Digits > 9) return false;
        token.Value = token.Value * 10 + (AText[i] - u'0');
        ++i;
      }
    } else if (IsLetterOfWord(c)) {
      token.Kind = TToken::tkWord;
      while (i < AText.size() && IsLetterOfWord(AText[i])) ++i;
    } else {
      token.Punct = c;
      ++i;
    }
    token.Text = AText.substr(start, i - start);
    if (ATokens.Count == kMaxTokens) return false;
    ATokens.Items[ATokens.Count++] = token;
  }
  return true;
}

bool IsWord(const TToken& AToken, std::u16string_view AWord) {
  if (AToken.Kind != TToken::tkWord || AWord.empty() || AToken.Text.size() != AWord.size()) return false;
  // Two ASCII first letters that differ settle it without case folding.
  const char16_t a = AToken.Text.front(), b = AWord.front();
  if (a < 0x80 && b < 0x80 && AsciiLower(a) != AsciiLower(b)) return false;
  return SameTextNoCase(AToken.Text, AWord);
}

// 0 for no AM/PM word, 1 for AM, 2 for PM.
int AmPmOf(const TToken& AToken) {
  if (AToken.Kind != TToken::tkWord) return 0;
  const TLocaleSettings& locale = LocaleSettings();
  if (IsWord(AToken, locale.TimeAMString) || IsWord(AToken, u"AM") || IsWord(AToken, u"A")) return 1;
  if (IsWord(AToken, locale.TimePMString) || IsWord(AToken, u"PM") || IsWord(AToken, u"P")) return 2;
  return 0;
}

bool IsTimeSeparator(const TToken& AToken) {
  return AToken.Kind == TToken::tkPunct && (AToken.Punct == u':' || AToken.Punct == LocaleSettings().TimeSeparator);
}

// h[:m[:s[.f]]] [AM|PM] (at least one ":" or the AM/PM word), or m:s.f.
bool ParseTime(std::span<const TToken> ATokens, double& AFraction, TTextNumberForm& AForm) {
  size_t i = 0;
  if (ATokens.empty() || ATokens[0].Kind != TToken::tkNumber) return false;
  int64_t parts[3] = {ATokens[0].Value, 0, 0};
  int count = 1;
  ++i;
  while (count < 3 && i + 1 < ATokens.size() && IsTimeSeparator(ATokens[i]) && !ATokens[i + 1].BlankBefore &&
         ATokens[i + 1].Kind == TToken::tkNumber) {
    parts[count++] = ATokens[i + 1].Value;
    i += 2;
  }
  double secondFraction = 0;
  bool fraction = false;
  if (count >= 2 && i + 1 < ATokens.size() && ATokens[i].Kind == TToken::tkPunct &&
      (ATokens[i].Punct == u'.' || ATokens[i].Punct == LocaleSettings().DecimalSeparator) &&
      ATokens[i + 1].Kind == TToken::tkNumber) {
    secondFraction = ATokens[i + 1].Value / std::pow(10.0, ATokens[i + 1].Digits);
    fraction = true;
    i += 2;
  }
  int ampm = 0;
  if (i < ATokens.size() && (ampm = AmPmOf(ATokens[i])) != 0) ++i;
  if (i != ATokens.size() || (count == 1 && ampm == 0)) return false;
  int64_t hour = parts[0], minute = parts[1], second = parts[2];
  if (count == 2 && fraction && ampm == 0) {
    hour = 0;
    minute = parts[0];
    second = parts[1];
  }
  if (minute > 59 || second > 59 || hour > 9999) return false;
  if (ampm != 0) {
    if (hour > 12) return false;
    hour = hour % 12 + (ampm == 2 ? 12 : 0);
  }
  AFraction = (static_cast<double>(hour * 3600 + minute * 60 + second) + secondFraction) / 86400.0;
  AForm.Seconds = count == 3 || (count == 2 && fraction && ampm == 0);
  AForm.AmPm = ampm != 0;
  return true;
}

// 1 to 12 for a month name (long or short, any case), else 0.
int32_t MonthOf(const TToken& AToken) {
  const TLocaleSettings& locale = LocaleSettings();
  for (int32_t m = 0; m < 12; ++m)
    if (IsWord(AToken, locale.LongMonthNames[m]) || IsWord(AToken, locale.ShortMonthNames[m])) return m + 1;
  static constexpr std::u16string_view kEnglish[12] = {u"jan", u"feb", u"mar", u"apr", u"may", u"jun",
                                                       u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};
  for (int32_t m = 0; m < 12; ++m)
    if (IsWord(AToken, kEnglish[m])) return m + 1;
  return 0;
}

// The order of month, day and year in the locale's short date ('m', 'd', 'y').
void LocaleDateOrder(char16_t AOrder[3]) {
  int n = 0;
  bool quoted = false;
  for (char16_t c : LocaleSettings().ShortDateFormat) {
    if (c == u'"' || c == u'\'') quoted = !quoted;
    if (quoted) continue;
    const char16_t letter = AsciiLower(c);
    if ((letter == u'd' || letter == u'm' || letter == u'y') && n < 3 &&
        (n == 0 || (AOrder[0] != letter && (n == 1 || AOrder[1] != letter))))
      AOrder[n++] = letter;
  }
  if (n != 3) {
    AOrder[0] = u'm';
    AOrder[1] = u'd';
    AOrder[2] = u'y';
  }
}

int32_t CurrentYear() {
  int32_t year = 0, month = 0, day = 0;
  return DecodeDateSerial(NowDateTime(), year, month, day) ? year : 2000;
}

bool FinishDate(int32_t AYear, int32_t AYearDigits, int32_t AMonth, int32_t ADay, double& ASerial) {
  int32_t year = AYear;
  if (AYearDigits <= 2) year += year < 30 ? 2000 : 1900;
  if (year < 1900 || year > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1) return false;
  return EncodeDateSerial(year, AMonth, ADay, ASerial);
}

bool ParseDate(std::span<const TToken> ATokens, double& ASerial, TTextNumberForm& AForm) {
  const TLocaleSettings& locale = LocaleSettings();
  const TToken* numberItems[3] = {};
  size_t numberCount = 0;
  int32_t month = 0;
  int32_t monthAt = -1;  // the number of numbers before the month name
  char16_t separator = 0;
  bool mixed = false;
  bool blankJoined = false;  // two items apart by blanks only
  bool punctBefore = true;  // no two separators in a row ("," then blank is one)
  for (const TToken& token : ATokens) {
    if (token.Kind == TToken::tkPunct) {
      const char16_t p = token.Punct;
      if (punctBefore || (p != u'/' && p != u'-' && p != u'.' && p != u',' && p != locale.DateSeparator)) return false;
      if (p != u',') {
        if (separator != 0 && separator != p) mixed = true;
        separator = p;
      }
      punctBefore = true;
      continue;
    }
    if (!punctBefore && !token.BlankBefore) return false;
    if (!punctBefore) blankJoined = true;
    punctBefore = false;
    if (token.Kind == TToken::tkWord) {
      if (month != 0) return false;
      month = MonthOf(token);
      if (month == 0) return false;
      monthAt = static_cast<int32_t>(numberCount);
    } else {
      if (numberCount == 3) return false;
      numberItems[numberCount++] = &token;
    }
  }
  if (punctBefore && !ATokens.empty() && ATokens.back().Kind == TToken::tkPunct) return false;
  const std::span<const TToken* const> numbers(numberItems, numberCount);
  // The current year only where a date names none.
  const auto current = [] { return CurrentYear(); };
  if (month != 0) {
    // "Jan 10, 2024", "Jan 2024", "Jan 10", "10-Jan-2024", "10 Jan", "2024-Jan-10".
    if (numbers.empty() || numbers.size() > 2) return false;
    const TToken& a = *numbers[0];
    AForm.YearGiven = true;
    if (monthAt == 0) {
      if (numbers.size() == 2) return FinishDate(numbers[1]->Value, numbers[1]->Digits, month, a.Value, ASerial);
      if (a.Value > 31 || a.Digits >= 3) return FinishDate(a.Value, a.Digits, month, 1, ASerial);
      AForm.YearGiven = false;
      return FinishDate(current(), 4, month, a.Value, ASerial);
    }
    if (monthAt != 1) return false;
    if (numbers.size() == 1) {
      AForm.YearGiven = false;
      return FinishDate(current(), 4, month, a.Value, ASerial);
    }
    if (a.Digits >= 3) return FinishDate(a.Value, a.Digits, month, numbers[1]->Value, ASerial);
    return FinishDate(numbers[1]->Value, numbers[1]->Digits, month, a.Value, ASerial);
  }
  if (mixed || blankJoined || numbers.size() < 2 || (separator != u'/' && separator != u'-' && separator != locale.DateSeparator &&
                                      !(separator == u'.' && numbers.size() == 3)))
    return false;
  const TToken& a = *numbers[0];
  const TToken& b = *numbers[1];
  AForm.DateSeparator = separator;
  AForm.YearGiven = true;
  if (a.Digits >= 3) {  // year first: "2024-01-10", "2024/1"
    AForm.IsoDate = true;
    return FinishDate(a.Value, a.Digits, b.Value, numbers.size() == 3 ? numbers[2]->Value : 1, ASerial);
  }
  char16_t order[3];
  LocaleDateOrder(order);
  if (numbers.size() == 3) {
    int32_t year = 0, yearDigits = 0, m = 0, d = 0;
    for (int k = 0; k < 3; ++k) {
      const TToken& n = *numbers[static_cast<size_t>(k)];
      if (order[k] == u'y') {
        year = n.Value;
        yearDigits = n.Digits;
      } else if (order[k] == u'm') {
        m = n.Value;
      } else {
        d = n.Value;
      }
    }
    return FinishDate(year, yearDigits, m, d, ASerial);
  }
  // Two numbers: month and day in the locale's order, or month and year.
  const bool monthFirst = std::u16string_view(order, 3).find(u'm') < std::u16string_view(order, 3).find(u'd');
  if (b.Value > 31 || b.Digits >= 3) return FinishDate(b.Value, b.Digits, a.Value, 1, ASerial);
  AForm.YearGiven = false;
  return monthFirst ? FinishDate(current(), 4, a.Value, b.Value, ASerial) : FinishDate(current(), 4, b.Value, a.Value, ASerial);
}

// "yyyy-m-d" (the common ISO date) read without tokens; false for any other
// text, which then takes the general path.
bool TryIsoDate(std::u16string_view AText, double& ASerial, TTextNumberForm& AForm) {
  if (AText.size() < 8 || AText.size() > 10 || AText[4] != u'-') return false;
  int32_t parts[3] = {0, 0, 0};
  int32_t digits[3] = {0, 0, 0};
  int part = 0;
  for (const char16_t c : AText) {
    if (c == u'-') {
      if (++part == 3) return false;
    } else if (IsAsciiDigit(c)) {
      parts[part] = parts[part] * 10 + (c - u'0');
      ++digits[part];
    } else {
      return false;
    }
  }
  if (part != 2 || digits[0] != 4 || digits[1] < 1 || digits[1] > 2 || digits[2] < 1 || digits[2] > 2) return false;
  if (!FinishDate(parts[0], 4, parts[1], parts[2], ASerial)) return false;
  AForm.YearGiven = AForm.IsoDate = true;
  AForm.DateSeparator = u'-';
  return true;
}

// Bit n set when a month name (the locale's or English) starts with the
// ASCII letter 'a' + n, all bits when one starts otherwise; AShortest is the
// length of the shortest name.
uint32_t MonthInitials(size_t& AShortest) {
  static thread_local uint64_t version = ~uint64_t{0};
  static thread_local uint32_t mask = 0;
  static thread_local size_t shortest = 0;
  AShortest = shortest;
  if (version == LocaleSettingsVersion()) return mask;
  size_t least = 3;
  const TLocaleSettings& locale = LocaleSettings();
  uint32_t m = 0;
  const auto add = [&](std::u16string_view AName) {
    if (AName.empty()) return;
    least = std::min(least, AName.size());
    const char16_t c = AsciiLower(AName.front());
    m |= c >= u'a' && c <= u'z' ? 1u << (c - u'a') : ~0u;
  };
  for (int32_t i = 0; i < 12; ++i) {
    add(locale.LongMonthNames[static_cast<size_t>(i)]);
    add(locale.ShortMonthNames[static_cast<size_t>(i)]);
  }
  for (const char16_t c : std::u16string_view(u"jfmasond")) m |= 1u << (c - u'a');
  version = LocaleSettingsVersion();
  mask = m;
  AShortest = shortest = least;
  return mask;
}

// A text that starts with a letter can be a date only from a month name.
bool StartsWithOtherWord(std::u16string_view AText) {
  if (AText.empty() || !IsLetterOfWord(AText.front())) return false;
  size_t shortest = 0;
  const uint32_t initials = MonthInitials(shortest);
  const char16_t first = AsciiLower(AText.front());
  if (first >= u'a' && first <= u'z' && (initials & (1u << (first - u'a'))) == 0) return true;
  size_t n = 0;
  while (n < AText.size() && IsLetterOfWord(AText[n])) ++n;
  if (n < shortest) return true;
  TToken word{TToken::tkWord, 0, 0, AText.substr(0, n), 0, false};
  return MonthOf(word) == 0;
}

bool TryTextToDateTimeForm(std::u16string_view AText, double& ASerial, bool& AHasDate, bool& AHasTime,
                           TTextNumberForm& AForm) {
  ASerial = 0;
  AHasDate = AHasTime = false;
  const std::u16string_view text = TrimBlanks(AText);
  if (TryIsoDate(text, ASerial, AForm)) {
    AHasDate = true;
    AForm.Kind = TTextNumberForm::tnkDate;
    return true;
  }
  if (StartsWithOtherWord(text)) return false;
  TTokens all;
  if (!Tokenize(text, all) || all.Count == 0) return false;
  const std::span<const TToken> tokens(all.Items.data(), all.Count);
  // Where the time starts: the number before the first ":", or before a
  // final AM/PM word.
  size_t timeAt = tokens.size();
  for (size_t i = 1; i < tokens.size(); ++i)
    if (IsTimeSeparator(tokens[i]) && tokens[i - 1].Kind == TToken::tkNumber) {
      timeAt = i - 1;
      break;
    }
  if (timeAt == tokens.size() && tokens.size() >= 2 && AmPmOf(tokens.back()) != 0 &&
      tokens[tokens.size() - 2].Kind == TToken::tkNumber)
    timeAt = tokens.size() - 2;
  std::span<const TToken> datePart(tokens.data(), timeAt);
  double time = 0;
  if (timeAt < tokens.size()) {
    if (!ParseTime(tokens.subspan(timeAt), time, AForm)) return false;
    // A time must stand apart from the date, or follow an ISO "T".
    if (timeAt > 0) {
      if (IsWord(tokens[timeAt - 1], u"T") && !tokens[timeAt].BlankBefore)
        datePart = datePart.first(datePart.size() - 1);
      else if (!tokens[timeAt].BlankBefore)
        return false;
    }
    AHasTime = true;
  }
  double date = 0;
  if (!datePart.empty()) {
    if (!ParseDate(datePart, date, AForm)) return false;
    AHasDate = true;
  }
  ASerial = date + time;
  AForm.Kind = !AHasDate ? TTextNumberForm::tnkTime : AHasTime ? TTextNumberForm::tnkDateTime : TTextNumberForm::tnkDate;
  return true;
}

}  // namespace

uint32_t MonthNameInitials(size_t& AShortest) { return MonthInitials(AShortest); }

bool TryTextToDateTime(std::u16string_view AText, double& ASerial, bool& AHasDate, bool& AHasTime) {
  TTextNumberForm form;
  return TryTextToDateTimeForm(AText, ASerial, AHasDate, AHasTime, form);
}

namespace {
// Set once per formula computed: the static TLS model keeps it a plain load.
[[gnu::tls_model("initial-exec")]] thread_local bool tTextDates1904 = false;
}  // namespace

TTextDateSystemScope::TTextDateSystemScope(bool ADate1904) noexcept : FPrevious(tTextDates1904) {
  tTextDates1904 = ADate1904;
}

TTextDateSystemScope::~TTextDateSystemScope() { tTextDates1904 = FPrevious; }

bool TryFormulaTextToNumber(std::u16string_view AText, double& ANumber) {
  TTextNumberForm form;
  return TryFormulaTextToNumber(AText, ANumber, form);
}

bool TryFormulaTextToNumber(std::u16string_view AText, double& ANumber, TTextNumberForm& AForm) {
  ANumber = 0;
  AForm = TTextNumberForm{};
  if (TryTextToNumber(AText, ANumber)) return true;
  return TryDecoratedTextToNumber(AText, ANumber, AForm);
}

bool TryDecoratedTextToNumber(std::u16string_view AText, double& ANumber, TTextNumberForm& AForm) {
  ANumber = 0;
  AForm = TTextNumberForm{};
  const std::u16string_view text = TrimBlanks(AText);
  if (text.empty()) return false;
  if (TryDecoratedNumber(text, ANumber, AForm)) return true;
  bool hasDate = false, hasTime = false;
  if (TryTextToDateTimeForm(text, ANumber, hasDate, hasTime, AForm)) {
    if (!hasDate) return true;
    // A date with blanks around it is no number (a bare number may have them).
    if (text.size() == AText.size() && (!tTextDates1904 || ANumber >= static_cast<double>(kDate1904Offset))) {
      if (tTextDates1904) ANumber -= static_cast<double>(kDate1904Offset);
      return true;
    }
    ANumber = 0;
    AForm = TTextNumberForm{};
    return false;
  }
  AForm = TTextNumberForm{};
  if (TryMixedFraction(text, ANumber)) {
    AForm.Kind = TTextNumberForm::tnkFraction;
    return true;
  }
  ANumber = 0;
  return false;
}

std::u16string NumberFormatOfTextForm(const TTextNumberForm& AForm, bool AWithGrouping) {
  const TLocaleSettings& locale = LocaleSettings();
  const std::u16string decimals = AForm.Decimals > 0 ? u".00" : u"";
  const auto time = [&] {
    std::u16string code = AForm.Seconds ? u"h:mm:ss" : u"h:mm";
    if (AForm.AmPm) code += u" AM/PM";
    return code;
  };
  const auto date = [&]() -> std::u16string {
    return AForm.IsoDate && AForm.DateSeparator == u'-' ? u"yyyy-mm-dd" : locale.ShortDateFormat;
  };
  switch (AForm.Kind) {
    case TTextNumberForm::tnkPercent: return u"0" + decimals + u"%";
    case TTextNumberForm::tnkGrouped: return AWithGrouping ? u"#,##0" + decimals : std::u16string();
    case TTextNumberForm::tnkCurrency: return u"\"" + locale.CurrencySymbol + u"\"#,##0" + decimals;
    case TTextNumberForm::tnkDate: return date();
    case TTextNumberForm::tnkTime: return time();
    case TTextNumberForm::tnkDateTime: return date() + u" " + time();
    default: return {};
  }
}

}  // namespace corvanite
