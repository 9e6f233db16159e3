/*
 * Rounds doubles, turns them into integers with clamping, and scales 32-bit integers through a
 * 64-bit product. Rounding or truncation happens first, still in floating point, and ClampToInt
 * converts last, so the range test sees the final whole number.
 */
#include "Corvanite.Base.Math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvanite {

double RoundHalfEven(double AValue) noexcept {
  if (!std::isfinite(AValue)) return AValue;
  // nearbyint follows the default rounding mode, round-to-nearest-even.
  return std::nearbyint(AValue);
}

double RoundHalfAway(double AValue) noexcept {
  if (!std::isfinite(AValue)) return AValue;
  return std::round(AValue);
}

namespace {

template <typename TInt>
TInt ClampToInt(double AValue) noexcept {
  if (std::isnan(AValue)) return 0;
  // The minimum is a power of two and exact as a double, while the 64-bit maximum is not; hence
  // the upper bound is derived by negating the lower one. Converting an out-of-range double would
  // be undefined behaviour.
  constexpr double lo = static_cast<double>(std::numeric_limits<TInt>::min());
  // The largest double below 2^63 (or 2^31) is the upper bound that converts safely.
  constexpr double hi = -lo;
  if (AValue <= lo) return std::numeric_limits<TInt>::min();
  if (AValue >= hi) return std::numeric_limits<TInt>::max();
  return static_cast<TInt>(AValue);
}

}  // namespace

int32_t RoundToInt(double AValue) noexcept { return ClampToInt<int32_t>(RoundHalfEven(AValue)); }
int64_t RoundToInt64(double AValue) noexcept { return ClampToInt<int64_t>(RoundHalfEven(AValue)); }
int32_t TruncToInt(double AValue) noexcept { return ClampToInt<int32_t>(std::trunc(AValue)); }

int32_t MulDiv(int32_t ANumber, int32_t ANumerator, int32_t ADenominator) noexcept {
  if (ADenominator == 0) return -1;
  const int64_t product = static_cast<int64_t>(ANumber) * ANumerator;
  int64_t den = ADenominator;
  int64_t num = product;
  // With the sign moved to the numerator, one rounding formula serves each sign combination; 64
  // bits also hold the negated INT32_MIN.
  if (den < 0) {
    den = -den;
    num = -num;
  }
  const int64_t half = den / 2;
  // Adding half before the truncating division rounds half away from zero: 7 * 1 / 2 gives (7 + 1)
  // / 2 = 4, and -7 * 1 / 2 gives -4.
  const int64_t q = num >= 0 ? (num + half) / den : -((-num + half) / den);
  if (q > std::numeric_limits<int32_t>::max() || q < std::numeric_limits<int32_t>::min()) return -1;
  return static_cast<int32_t>(q);
}

bool NearlyEqual(double A, double B) noexcept {
  // The smaller magnitude sets the scale: near 1000000 the tolerance is 1e-6, and below 1 the
  // fixed 1e-12 applies. A NaN operand makes the comparison false.
  const double tolerance = std::max(1e-12, 1e-12 * std::min(std::fabs(A), std::fabs(B)));
  return std::fabs(A - B) <= tolerance;
}

}  // namespace corvanite
