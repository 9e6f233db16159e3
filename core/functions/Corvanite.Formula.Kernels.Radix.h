#pragma once
// Whole numbers as digit texts of bases 2 to 36, and Roman numerals.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvanite {

// The digits of AValue in ARadix (2 to 36, digits "0-9A-Z"), "0" for zero,
// padded on the left with "0" to AMinLength characters.
[[nodiscard]] std::u16string IntToRadix(uint64_t AValue, int ARadix, size_t AMinLength = 0);

// Reads a digit text of ARadix (letters in either case); false for an empty
// text, a character that is no digit of the radix, or a value past 64 bits.
[[nodiscard]] bool RadixToInt(std::u16string_view AText, int ARadix, uint64_t& AValue) noexcept;

// The Roman numeral of 1 to 3999 in one of the five forms: 0 the classic
// form, 1 to 4 ever more concise ones that also subtract V, L, D and then
// smaller numerals (499: CDXCIX, LDVLIV, XDIX, VDIV, ID). Empty otherwise.
[[nodiscard]] std::u16string ToRoman(int32_t AValue, int32_t AForm = 0);

// The value of a Roman numeral (letters in either case), each letter
// subtracted when it is less than the letter after it; 0 for the empty text,
// false when a character is no Roman letter.
[[nodiscard]] bool FromRoman(std::u16string_view AText, int64_t& AValue) noexcept;

}  // namespace corvanite
