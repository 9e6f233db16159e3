/*
 * Turns text into a complex value plus its suffix, and back. The reader makes a copy without
 * blanks and with a lower-case i, takes off the closing suffix, then splits at the sign between
 * the two parts. Number reading and the exponent check both follow the locale in force.
 */
#include "Corvanite.Formula.Kernels.Complex.h"

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Types.h"

namespace corvanite {

namespace {

[[nodiscard]] bool IsSign(char16_t c) noexcept { return c == u'+' || c == u'-'; }

// The position of the sign that starts the imaginary part: the last "+" or
// "-" after the first character that is not an exponent's sign.
[[nodiscard]] size_t ImaginarySign(std::u16string_view AText) noexcept {
  // Scans from the end and stops before index 0, so a leading sign stays with its number. In
  // "1e-5+2e-3" the minus at index 7 belongs to an exponent and is passed over; the plus at index
  // 4 is the answer.
  for (size_t i = AText.size(); i-- > 1;) {
    if (!IsSign(AText[i])) continue;
    const char16_t before = AText[i - 1];
    const bool exponent = (before == u'e' || before == u'E') && i >= 2 &&
                          ((AText[i - 2] >= u'0' && AText[i - 2] <= u'9') || AText[i - 2] == LocaleSettings().DecimalSeparator);
    if (!exponent) return i;
  }
  return std::u16string_view::npos;
}

}  // namespace

bool ParseComplex(std::u16string_view AText, TParsedComplex& AResult) {
  AResult = TParsedComplex{};
  std::u16string text;
  text.reserve(AText.size());
  for (char16_t c : AText) {
    if (c <= u' ') continue;
    if (c == u'j' || c == u'J') {
      AResult.Suffix = u'j';
      c = u'i';
    } else if (c == u'I') {
      c = u'i';
    }
    if (c == u'i' && AResult.Suffix == 0) AResult.Suffix = u'i';
    text += c;
  }
  if (text.empty()) return false;
  if (text.back() != u'i') {
    AResult.Suffix = 0;
    double real = 0;
    if (!TryTextToNumber(text, real)) return false;
    AResult.Value = {real, 0};
    return true;
  }
  text.pop_back();
  // One suffix is already off, so another one means a text such as "3i+4i", which is refused.
  if (text.find(u'i') != std::u16string::npos) return false;
  if (text.empty() || text == u"-") {
    AResult.Value = {0, text.empty() ? 1.0 : -1.0};
    return true;
  }
  const size_t sign = ImaginarySign(text);
  double real = 0;
  double imaginary = 0;
  if (sign == std::u16string::npos) {
    // "+" alone ("+i") is no number.
    if (!TryTextToNumber(text, imaginary)) return false;
  } else {
    if (!TryTextToNumber(std::u16string_view(text).substr(0, sign), real)) return false;
    const std::u16string_view part = std::u16string_view(text).substr(sign);
    if (part.size() == 1)
      imaginary = part[0] == u'-' ? -1 : 1;
    else if (!TryTextToNumber(part, imaginary))
      return false;
  }
  AResult.Value = {real, imaginary};
  return true;
}

std::u16string FormatComplex(const TComplex& AValue, char16_t ASuffix) {
  const double re = AValue.real();
  const double im = AValue.imag();
  if (im == 0) return NumberToDecimalText(re);
  std::u16string out;
  if (re != 0) {
    out = NumberToDecimalText(re);
    // A negative imaginary part brings its own minus: 3 and -2 give "3-2i".
    if (im > 0) out += u'+';
  }
  if (im == -1)
    out += u'-';
  else if (im != 1)
    out += NumberToDecimalText(im);
  // Written as given, so a Suffix of 0 from a parsed real number must be replaced by the caller
  // first.
  out += ASuffix;
  return out;
}

}  // namespace corvanite
