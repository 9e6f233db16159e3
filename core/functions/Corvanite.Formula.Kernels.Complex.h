#pragma once
// Complex numbers written as text ("3+4i", "-2.5j", "i"): reading and
// writing the text form the complex-number functions exchange.

#include <complex>
#include <string>
#include <string_view>

namespace corvanite {

using TComplex = std::complex<double>;

// A complex number read from text, with the suffix it was written with:
// u'i', u'j', or 0 for a text without one (a plain real number).
struct TParsedComplex {
  TComplex Value;
  char16_t Suffix = 0;
};

// Reads a complex number: blanks are dropped, "j" and "J" count as "i" and
// the suffix may be upper case. Accepted are a real number, an imaginary part
// alone ("4i", "-i") and a real part followed by a signed imaginary part
// ("3+4i", "3-i", "1e-5+2e-3i"). Numbers are read in the locale in force.
[[nodiscard]] bool ParseComplex(std::u16string_view AText, TParsedComplex& AResult);

// The text of a finite complex number: the real part alone when the
// imaginary part is 0, a unit imaginary part without its 1 ("3+i", "-i"),
// each part in the General number form of the locale, small ones in
// decimals (NumberToDecimalText).
[[nodiscard]] std::u16string FormatComplex(const TComplex& AValue, char16_t ASuffix = u'i');

}  // namespace corvanite
