/*
 * Writes and reads whole numbers in bases 2 to 36 and as Roman numerals. The base conversions
 * share one digit order, letters following 9, and the reader takes either case. Roman writing is
 * greedy over a table of steps, while reading needs just the letter values and so accepts the
 * shortened forms too.
 */
#include "Corvanite.Formula.Kernels.Radix.h"

#include <algorithm>
#include <array>
#include <limits>

namespace corvanite {

namespace {

constexpr char16_t kDigits[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

[[nodiscard]] int DigitValue(char16_t c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  return -1;
}

struct TRomanStep {
  int32_t Value;
  std::u16string_view Letters;
  int32_t Form;  // the least form that writes it
};

// Greedy steps, largest first; a form writes every step of its own and the
// lower forms.
constexpr TRomanStep kRomanSteps[] = {
    {1000, u"M", 0}, {999, u"IM", 4}, {995, u"VM", 3}, {990, u"XM", 2}, {950, u"LM", 1}, {900, u"CM", 0},
    {500, u"D", 0},  {499, u"ID", 4}, {495, u"VD", 3}, {490, u"XD", 2}, {450, u"LD", 1}, {400, u"CD", 0},
    {100, u"C", 0},  {99, u"IC", 2},  {95, u"VC", 1},  {90, u"XC", 0},  {50, u"L", 0},   {49, u"IL", 2},
    {45, u"VL", 1},  {40, u"XL", 0},  {10, u"X", 0},   {9, u"IX", 0},   {5, u"V", 0},    {4, u"IV", 0},
    {1, u"I", 0},
};

[[nodiscard]] int32_t RomanLetterValue(char16_t c) noexcept {
  switch (c) {
    case u'I': case u'i': return 1;
    case u'V': case u'v': return 5;
    case u'X': case u'x': return 10;
    case u'L': case u'l': return 50;
    case u'C': case u'c': return 100;
    case u'D': case u'd': return 500;
    case u'M': case u'm': return 1000;
    default: return -1;
  }
}

}  // namespace

std::u16string IntToRadix(uint64_t AValue, int ARadix, size_t AMinLength) {
  std::u16string out;
  if (ARadix < 2 || ARadix > 36) return out;
  const auto radix = static_cast<uint64_t>(ARadix);
  // Runs at least once so that 0 gives "0". Digits come out lowest first and the padding goes
  // behind them before the reversal: 26 in base 16 with length 4 goes from "A1" to "A100" to
  // "001A".
  do {
    out += kDigits[AValue % radix];
    AValue /= radix;
  } while (AValue != 0);
  if (out.size() < AMinLength) out.append(AMinLength - out.size(), u'0');
  std::reverse(out.begin(), out.end());
  return out;
}

bool RadixToInt(std::u16string_view AText, int ARadix, uint64_t& AValue) noexcept {
  AValue = 0;
  if (AText.empty() || ARadix < 2 || ARadix > 36) return false;
  const auto radix = static_cast<uint64_t>(ARadix);
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  for (char16_t c : AText) {
    const int digit = DigitValue(c);
    if (digit < 0 || digit >= ARadix) return false;
    // Tests before multiplying, as unsigned overflow would wrap unnoticed. In base 10,
    // 1844674407370955161 may still take a 5 but not a 6. After a refusal AValue holds the digits
    // read so far.
    if (AValue > (kMax - static_cast<uint64_t>(digit)) / radix) return false;
    AValue = AValue * radix + static_cast<uint64_t>(digit);
  }
  return true;
}

std::u16string ToRoman(int32_t AValue, int32_t AForm) {
  std::u16string out;
  if (AValue < 1 || AValue > 3999) return out;
  for (const TRomanStep& step : kRomanSteps) {
    // A higher form unlocks shorter steps: 499 is "CDXCIX" in form 0, "LDVLIV" in form 1 and "ID"
    // in form 4.
    if (step.Form > AForm) continue;
    while (AValue >= step.Value) {
      out += step.Letters;
      AValue -= step.Value;
    }
  }
  return out;
}

bool FromRoman(std::u16string_view AText, int64_t& AValue) noexcept {
  AValue = 0;
  int32_t right = 0;
  for (size_t i = AText.size(); i-- > 0;) {
    const int32_t value = RomanLetterValue(AText[i]);
    if (value < 0) return false;
    // A letter smaller than its right neighbour is subtracted: "MCMXC" read from the right is 100
    // - 10 + 1000 - 100 + 1000 = 1990. Letter order is not checked, and an empty text gives 0.
    AValue += value < right ? -value : value;
    right = value;
  }
  return true;
}

}  // namespace corvanite
