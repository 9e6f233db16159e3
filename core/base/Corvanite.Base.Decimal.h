#pragma once
// Reading decimal numbers from ASCII text fast and exactly: digits eight at a
// time, and plain decimals whose value one division of exact operands gives,
// so rounded as std::from_chars rounds them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace corvanite {

// Exact powers of ten of a double.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The ASCII digits that lead the eight bytes at APos (all readable): how many
// (0 to 8), their value in AValue.
inline uint32_t LeadingDigits8(const char* APos, uint64_t& AValue) noexcept {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint64_t x = 0;
  std::memcpy(&x, APos, sizeof x);
  const uint64_t digits = x - 0x3030303030303030u;
  // A byte below '0' borrows, one above '9' carries into its top bit; either
  // disturbs only the bytes after it.
  const uint64_t stops = (digits | (x + 0x4646464646464646u)) & 0x8080808080808080u;
  const uint32_t count = stops == 0 ? 8 : static_cast<uint32_t>(__builtin_ctzll(stops)) / 8;
  if (count == 0) {
    AValue = 0;
    return 0;
  }
  // The digits moved to the top bytes (the first most significant), zeros
  // before them; then pairs, fours and all eight combined.
  uint64_t v = digits << (64 - 8 * count);
  v = v * 10 + (v >> 8);
  v = ((v & 0x000000FF000000FFu) * (100 + (uint64_t{1000000} << 32)) +
       ((v >> 16) & 0x000000FF000000FFu) * (1 + (uint64_t{10000} << 32))) >> 32;
  AValue = v;
  return count;
#else
  uint64_t value = 0;
  uint32_t count = 0;
  while (count < 8 && static_cast<unsigned>(APos[count] - '0') <= 9) value = value * 10 + static_cast<uint64_t>(APos[count++] - '0');
  AValue = value;
  return count;
#endif
}

// The digits from APos on (up to AEnd) appended to AValue (each multiplying
// it by ten, wrapping as unsigned arithmetic does); the place after them.
inline const char* AppendDigits(const char* APos, const char* AEnd, uint64_t& AValue) noexcept {
  while (AEnd - APos >= 8) {
    uint64_t value = 0;
    const uint32_t count = LeadingDigits8(APos, value);
    AValue = AValue * kPowersOfTen[count] + value;
    APos += count;
    if (count < 8) return APos;
  }
  while (APos < AEnd && static_cast<unsigned>(*APos - '0') <= 9) AValue = AValue * 10 + static_cast<uint64_t>(*APos++ - '0');
  return APos;
}

// The digits of a plain decimal ("-12.5", no exponent).
struct TDecimalDigits {
  uint64_t Mantissa = 0;  // the significant digits as an integer, wrapping beyond 19 of them
  size_t Digits = 0;      // significant digits (leading zeros are none)
  size_t Fraction = 0;    // digits after the point
  bool Negative = false;
};

// The plain decimal that starts at APos, read up to the first byte that
// cannot go on with it (or AEnd): that byte's place, or null when what was
// read is no such decimal.
[[gnu::always_inline]] inline const char* ScanDecimalDigits(const char* APos, const char* AEnd, TDecimalDigits& ADigits) noexcept {
  const char* p = APos;
  ADigits.Negative = p < AEnd && *p == '-';
  if (ADigits.Negative) ++p;
  const char* const unsigned_ = p;
  while (p < AEnd && *p == '0') ++p;  // leading zeros are no significant digits
  const bool zeros = p != unsigned_;
  uint64_t mantissa = 0;
  const char* first = p;
  p = AppendDigits(p, AEnd, mantissa);
  size_t digits = static_cast<size_t>(p - first);
  size_t fraction = 0;
  if (p < AEnd && *p == '.') {
    const char* point = ++p;
    if (mantissa == 0)
      while (p < AEnd && *p == '0') ++p;
    const char* significant = p;
    p = AppendDigits(p, AEnd, mantissa);
    digits += static_cast<size_t>(p - significant);
    fraction = static_cast<size_t>(p - point);
    if (fraction == 0 && digits == 0 && !zeros) return nullptr;
  } else if (digits == 0 && !zeros) {
    return nullptr;
  }
  ADigits.Mantissa = mantissa;
  ADigits.Digits = digits;
  ADigits.Fraction = fraction;
  return p;
}

// The plain decimal ScanDecimalDigits reads, of up to 15 significant digits
// and 22 after the point, in one multiplication or division of exact
// operands, so rounded as from_chars rounds it: the place after it, or null
// when what was read is no such decimal.
[[gnu::always_inline]] inline const char* ScanPlainDecimal(const char* APos, const char* AEnd, double& AValue) noexcept {
  TDecimalDigits d;
  const char* const p = ScanDecimalDigits(APos, AEnd, d);
  if (p == nullptr || d.Digits > 15 || d.Fraction > 22) return nullptr;
  const double value = static_cast<double>(d.Mantissa) / kExactPowersOfTen[d.Fraction];
  AValue = d.Negative ? -value : value;
  return p;
}

// The digits' value, as from_chars rounds it, where that is exact without a
// long computation: up to 15 significant digits as ScanPlainDecimal reads
// them, and, where long double has a 64-bit significand, 16 to 19 of them
// with at most 27 after the point (one division of exact operands, rounded
// once more to double unless that second rounding could differ from a
// single one). False for any other digits.
[[gnu::always_inline]] inline bool ExactDecimalValue(const TDecimalDigits& ADigits, double& AValue) noexcept {
  double value = 0;
  if (ADigits.Digits <= 15 && ADigits.Fraction <= 22) {
    value = static_cast<double>(ADigits.Mantissa) / kExactPowersOfTen[ADigits.Fraction];
  } else {
    if constexpr (std::numeric_limits<long double>::digits != 64 || std::numeric_limits<long double>::radix != 2) {
      return false;
    } else {
      // Powers of ten up to 1e27 (5^27 < 2^63) are exact in 64 bits.
      static constexpr long double kExactLongPowersOfTen[] = {
          1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
          1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
      if (ADigits.Digits > 19 || ADigits.Fraction > 27) return false;
      // At most 10^19 over at most 10^27: a normal double, far from the range's ends.
      const long double quotient = static_cast<long double>(ADigits.Mantissa) / kExactLongPowersOfTen[ADigits.Fraction];
      // The quotient lies within half a unit of its last bit from the true
      // value, so both round alike to 53 bits unless the quotient is itself
      // midway between two doubles (its 11 lowest bits 10000000000).
      uint64_t significand = 0;
      std::memcpy(&significand, &quotient, sizeof significand);
      if ((significand & 0x7FF) == 0x400) return false;
      value = static_cast<double>(quotient);
    }
  }
  AValue = ADigits.Negative ? -value : value;
  return true;
}

}  // namespace corvanite
