#pragma once
// Rounding helpers with the rules the model uses.

#include <cstdint>

namespace corvanite {

// Nearest whole number, ties to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
// Non-finite values come back unchanged.
[[nodiscard]] double RoundHalfEven(double AValue) noexcept;
// Nearest whole number, ties away from zero (2.5 -> 3, -2.5 -> -3).
[[nodiscard]] double RoundHalfAway(double AValue) noexcept;

// RoundHalfEven as a 32-bit integer, clamped to the integer's range; NaN gives 0.
[[nodiscard]] int32_t RoundToInt(double AValue) noexcept;
// RoundHalfEven as a 64-bit integer, clamped to the integer's range; NaN gives 0.
[[nodiscard]] int64_t RoundToInt64(double AValue) noexcept;

// Truncation toward zero as an integer, clamped; NaN gives 0.
[[nodiscard]] int32_t TruncToInt(double AValue) noexcept;
// Inline: functions read their integer arguments through it.
[[nodiscard]] inline int64_t TruncToInt64(double AValue) noexcept {
  // Below -2^63 (and NaN, which compares false) and from 2^63 on it is clamped.
  constexpr double lo = -9223372036854775808.0;
  if (AValue != AValue) return 0;
  if (AValue <= lo) return INT64_MIN;
  if (AValue >= -lo) return INT64_MAX;
  return static_cast<int64_t>(AValue);
}

// ANumber * ANumerator / ADenominator with a 64-bit intermediate, rounded half
// away from zero; -1 when the denominator is 0 or the result does not fit.
// A 64-bit integer clamped to the 32-bit range.
[[nodiscard]] constexpr int32_t ClampToInt(int64_t AValue) noexcept {
  return AValue > INT32_MAX ? INT32_MAX : AValue < INT32_MIN ? INT32_MIN : static_cast<int32_t>(AValue);
}

[[nodiscard]] int32_t MulDiv(int32_t ANumber, int32_t ANumerator, int32_t ADenominator) noexcept;

// Equal within a relative 1e-12 (an absolute 1e-12 near zero): how rule
// operands compare with cell values.
[[nodiscard]] bool NearlyEqual(double A, double B) noexcept;

}  // namespace corvanite
