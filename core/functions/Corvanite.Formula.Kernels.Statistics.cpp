#include "Corvanite.Formula.Kernels.Statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace corvanite {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kEps = std::numeric_limits<double>::epsilon();
// Guards the continued fractions against a division by zero.
constexpr double kTiny = 1e-300;
// Enough for the series and fractions to converge for parameters up to
// about 1e8; they stop far earlier for ordinary ones.
constexpr int kMaxIterations = 100000;
constexpr size_t kMaxPairPositions = size_t{1} << 26;

// ln of x^a e^-x / gamma(a), the factor in front of both incomplete gamma forms.
double GammaPrefactorLog(double a, double x) noexcept { return a * std::log(x) - x - std::lgamma(a); }

// P(a, x) by its series; for x < a + 1.
double GammaPSeries(double a, double x) noexcept {
  double ap = a;
  double del = 1 / a;
  double sum = del;
  for (int i = 0; i < kMaxIterations; ++i) {
    ap += 1;
    del *= x / ap;
    sum += del;
    if (std::fabs(del) < std::fabs(sum) * kEps) break;
  }
  return sum * std::exp(GammaPrefactorLog(a, x));
}

// Q(a, x) by its continued fraction (modified Lentz); for x >= a + 1.
double GammaQFraction(double a, double x) noexcept {
  double b = x + 1 - a;
  double c = 1 / kTiny;
  double d = 1 / b;
  double h = d;
  for (int i = 1; i <= kMaxIterations; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < kEps) break;
  }
  return std::exp(GammaPrefactorLog(a, x)) * h;
}

// The continued fraction of the incomplete beta (modified Lentz).
double BetaFraction(double a, double b, double x) noexcept {
  const double qab = a + b;
  const double qap = a + 1;
  const double qam = a - 1;
  double c = 1;
  double d = 1 - qab * x / qap;
  if (std::fabs(d) < kTiny) d = kTiny;
  d = 1 / d;
  double h = d;
  for (int m = 1; m <= kMaxIterations; ++m) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < kEps) break;
  }
  return h;
}

// ln of x^a (1 - x)^b / B(a, b).
double BetaPrefactorLog(double x, double a, double b) noexcept {
  return std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x);
}

// Acklam's approximation in the lower half (0 < p <= 0.5).
double AcklamLower(double p) noexcept {
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                                 1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                 6.680131188771972e+01, -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                 -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                 3.754408661907416e+00};
  if (p < 0.02425) {
    const double q = std::sqrt(-2 * std::log(p));
    return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
           ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  }
  const double q = p - 0.5;
  const double r = q * q;
  return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
         (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

// A quotient within rounding of a whole number is that number, so that
// 4.2 / 0.1 rounds as 42.
double SnapWhole(double q) noexcept {
  const double r = std::round(q);
  return std::fabs(q - r) <= std::fabs(q) * 1e-14 ? r : q;
}

// 2^52: doubles this large are whole numbers already.
constexpr double kWholeLimit = 4503599627370496.0;

// The interpolated order statistic at the 0-based position h (0 <= h <= n - 1).
double InterpolateAt(std::vector<double>& AValues, double h) {
  const size_t n = AValues.size();
  const double k = std::floor(h);
  const size_t i = static_cast<size_t>(k);
  const double low = SelectNth(AValues, i);
  if (i + 1 >= n) return low;
  const double f = h - k;
  if (f == 0) return low;
  const double high = *std::min_element(AValues.begin() + static_cast<std::ptrdiff_t>(i) + 1, AValues.end()) + 0.0;
  return low + f * (high - low);
}

// The means and the sums of squared and crossed deviations of two lists.
struct TMoments {
  double MeanX = 0;
  double MeanY = 0;
  double Sxx = 0;
  double Syy = 0;
  double Sxy = 0;
};

TMoments MomentsOf(std::span<const double> Xs, std::span<const double> Ys) noexcept {
  TMoments m;
  m.MeanX = MeanOf(Xs);
  m.MeanY = MeanOf(Ys);
  for (size_t i = 0; i < Xs.size(); ++i) {
    const double dx = Xs[i] - m.MeanX;
    const double dy = Ys[i] - m.MeanY;
    m.Sxx += dx * dx;
    m.Syy += dy * dy;
    m.Sxy += dx * dy;
  }
  return m;
}

}  // namespace

// ---- error function and the normal distribution -----------------------------

double ErfApprox(double x) noexcept { return std::erf(x); }
double ErfcApprox(double x) noexcept { return std::erfc(x); }

double NormSDist(double x) noexcept { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }

double NormSInv(double p) noexcept {
  if (!(p > 0 && p < 1)) return kNaN;
  // The upper half by symmetry: 1 - p is exact there.
  const bool upper = p > 0.5;
  const double q = upper ? 1 - p : p;
  double x = AcklamLower(q);
  // Halley's step on the lower tail, which erfc gives to full precision.
  const double e = 0.5 * std::erfc(-x / std::numbers::sqrt2) - q;
  const double u = e * std::sqrt(2 * std::numbers::pi) * std::exp(x * x / 2);
  x -= u / (1 + x * u / 2);
  return upper ? -x : x;
}

// ---- gamma, factorials, combinations ------------------------------------------

double GammaLn(double x) noexcept {
  if (!(x > 0)) return kNaN;
  return std::lgamma(x);
}

double GammaFn(double x) noexcept {
  if (std::isnan(x) || (x <= 0 && x == std::floor(x))) return kNaN;
  return std::tgamma(x);
}

double Factorial(double n) noexcept {
  if (std::isnan(n)) return kNaN;
  n = std::trunc(n);
  if (n < 0) return kNaN;
  if (n > 170) return kInfinity;
  double result = 1;
  for (int i = 2; i <= static_cast<int>(n); ++i) result *= i;
  return result;
}

double Combinations(double n, double k) noexcept {
  if (std::isnan(n) || std::isnan(k)) return kNaN;
  n = std::trunc(n);
  k = std::trunc(k);
  if (n < 0 || k < 0 || k > n) return kNaN;
  const double kk = std::min(k, n - k);
  // Each step gives C(n - kk + i, i), so the product passes infinity within
  // about a thousand steps when the result does not fit.
  double result = 1;
  for (double i = 1; i <= kk && std::isfinite(result); ++i) result = result * (n - kk + i) / i;
  return result < kWholeLimit * 2 ? std::round(result) : result;
}

// ---- whole numbers --------------------------------------------------------------

bool WholeToInt64(double x, int64_t& AValue) noexcept {
  if (!std::isfinite(x)) return false;
  const double t = std::trunc(x);
  if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return false;
  AValue = static_cast<int64_t>(t);
  return true;
}

namespace {
uint64_t Magnitude(int64_t a) noexcept { return a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a); }
}  // namespace

uint64_t Gcd64(int64_t a, int64_t b) noexcept {
  uint64_t x = Magnitude(a);
  uint64_t y = Magnitude(b);
  while (y != 0) {
    const uint64_t r = x % y;
    x = y;
    y = r;
  }
  return x;
}

bool Lcm64(int64_t a, int64_t b, uint64_t& AValue) noexcept {
  if (a == 0 || b == 0) {
    AValue = 0;
    return true;
  }
  const uint64_t g = Gcd64(a, b);
  return !__builtin_mul_overflow(Magnitude(a) / g, Magnitude(b), &AValue);
}

namespace {
// x rounded to a multiple of |significance|: up or down for a positive x, on
// the magnitude away from or toward zero for a negative one.
double ToMultiple(double x, double significance, bool APositiveUp, bool ANegativeAway) noexcept {
  if (!std::isfinite(x) || !std::isfinite(significance)) return kNaN;
  if (significance == 0 || x == 0) return 0;
  const double s = std::fabs(significance);
  const double q = SnapWhole(std::fabs(x) / s);
  if (!std::isfinite(q)) return kNaN;
  if (q >= kWholeLimit) return x;
  if (x > 0) return (APositiveUp ? std::ceil(q) : std::floor(q)) * s;
  return -(ANegativeAway ? std::ceil(q) : std::floor(q)) * s;
}
}  // namespace

double CeilingMath(double x, double significance, int64_t AMode) noexcept {
  return ToMultiple(x, significance, true, AMode != 0);
}

double FloorMath(double x, double significance, int64_t AMode) noexcept {
  return ToMultiple(x, significance, false, AMode == 0);
}

// ---- number lists -------------------------------------------------------------

double MeanOf(std::span<const double> AValues) noexcept {
  if (AValues.empty()) return kNaN;
  double sum = 0;
  for (double v : AValues) sum += v;
  return sum / static_cast<double>(AValues.size());
}

double DevSqOf(std::span<const double> AValues) noexcept {
  const double mean = MeanOf(AValues);
  if (std::isnan(mean)) return kNaN;
  double sum = 0;
  for (double v : AValues) sum += (v - mean) * (v - mean);
  return sum;
}

double VarianceOf(std::span<const double> AValues, bool APopulation) noexcept {
  const size_t n = AValues.size();
  if (n == 0 || (!APopulation && n < 2)) return kNaN;
  return DevSqOf(AValues) / static_cast<double>(APopulation ? n : n - 1);
}

std::vector<double> SortNumbers(std::vector<double> AValues) {
  for (double& v : AValues) v += 0.0;
  std::sort(AValues.begin(), AValues.end());
  return AValues;
}

double SelectNth(std::vector<double>& AValues, size_t k) {
  std::nth_element(AValues.begin(), AValues.begin() + static_cast<std::ptrdiff_t>(k), AValues.end());
  return AValues[k] + 0.0;
}

double PercentileInc(std::vector<double>& AValues, double p) {
  const size_t n = AValues.size();
  if (n == 0 || !(p >= 0 && p <= 1)) return kNaN;
  return InterpolateAt(AValues, p * static_cast<double>(n - 1));
}

double PercentileExc(std::vector<double>& AValues, double p) {
  const size_t n = AValues.size();
  if (n == 0 || !(p > 0 && p < 1)) return kNaN;
  const double h = p * static_cast<double>(n + 1) - 1;
  if (h < 0 || h > static_cast<double>(n - 1)) return kNaN;
  return InterpolateAt(AValues, h);
}

TCellValue PairedNumbers(const TFormulaArg& AFirst, const TFormulaArg& ASecond, std::vector<double>& A,
                         std::vector<double>& B) {
  A.clear();
  B.clear();
  const uint64_t count = ArgCellCount(AFirst);
  if (count != ArgCellCount(ASecond)) return TCellValue::FromError(ceNA);
  // Positions are held one by one: a few whole columns, not a whole sheet.
  if (count > kMaxPairPositions) return TCellValue::FromError(ceNum);
  // The first array read into A with NaN marking a cell that is no number
  // (cells never hold NaN); the second then pairs with it in order, the pairs
  // compacted into the front of A.
  TCellValue error;
  const auto other = [&error](const TCellValue& AValue) {
    if (AValue.Kind != cvkError) return true;
    error = AValue;
    return false;
  };
  // Reserving for a whole-sheet view would ask for billions of slots.
  const auto reserve = static_cast<size_t>(std::min<uint64_t>(count, uint64_t{1} << 21));
  A.reserve(reserve);
  ForEachCellSplit(
      AFirst, [&](double x) { A.push_back(x); },
      [&](const TCellValue& AValue) {
        A.push_back(kNaN);
        return other(AValue);
      },
      [&](uint64_t ACount) { A.insert(A.end(), ACount, kNaN); });
  if (error.Kind == cvkError) {
    A.clear();
    return error;
  }
  B.reserve(reserve);
  size_t i = 0;
  ForEachCellSplit(
      ASecond,
      [&](double y) {
        if (i < A.size() && !std::isnan(A[i])) {
          A[B.size()] = A[i];
          B.push_back(y);
        }
        ++i;
      },
      [&](const TCellValue& AValue) {
        ++i;
        return other(AValue);
      },
      [&](uint64_t ACount) { i += ACount; });
  if (error.Kind == cvkError) {
    A.clear();
    B.clear();
    return error;
  }
  A.resize(B.size());
  return TCellValue::Empty();
}

double Correlation(std::span<const double> Xs, std::span<const double> Ys) noexcept {
  if (Xs.size() < 2 || Xs.size() != Ys.size()) return kNaN;
  const TMoments m = MomentsOf(Xs, Ys);
  if (!(m.Sxx > 0 && m.Syy > 0)) return kNaN;
  return m.Sxy / std::sqrt(m.Sxx * m.Syy);
}

double SlopeOf(std::span<const double> Xs, std::span<const double> Ys) noexcept {
  if (Xs.size() < 2 || Xs.size() != Ys.size()) return kNaN;
  const TMoments m = MomentsOf(Xs, Ys);
  if (m.Sxx == 0) return kNaN;
  return m.Sxy / m.Sxx;
}

double InterceptOf(std::span<const double> Xs, std::span<const double> Ys) noexcept {
  const double slope = SlopeOf(Xs, Ys);
  if (std::isnan(slope)) return kNaN;
  return MeanOf(Ys) - slope * MeanOf(Xs);
}

// ---- incomplete gamma and beta ----------------------------------------------------

double GammaP(double a, double x) noexcept {
  if (!(a > 0) || !(x >= 0)) return kNaN;
  if (x == 0) return 0;
  if (std::isinf(x)) return 1;
  return x < a + 1 ? GammaPSeries(a, x) : 1 - GammaQFraction(a, x);
}

double GammaQ(double a, double x) noexcept {
  if (!(a > 0) || !(x >= 0)) return kNaN;
  if (x == 0) return 1;
  if (std::isinf(x)) return 0;
  return x < a + 1 ? 1 - GammaPSeries(a, x) : GammaQFraction(a, x);
}

double InverseGammaP(double a, double p) noexcept {
  if (!(a > 0) || !(p >= 0 && p < 1)) return kNaN;
  if (p == 0) return 0;
  const double a1 = a - 1;
  const double gln = std::lgamma(a);
  double lna1 = 0;
  double afac = 0;
  double x = 0;
  // The starting point of Numerical Recipes' invgammp.
  if (a > 1) {
    lna1 = std::log(a1);
    afac = std::exp(a1 * (lna1 - 1) - gln);
    const double pp = p < 0.5 ? p : 1 - p;
    const double t = std::sqrt(-2 * std::log(pp));
    x = (2.30753 + t * 0.27061) / (1 + t * (0.99229 + t * 0.04481)) - t;
    if (p < 0.5) x = -x;
    x = std::max(1e-3, a * std::pow(1 - 1 / (9 * a) - x / (3 * std::sqrt(a)), 3));
  } else {
    const double t = 1 - a * (0.253 + a * 0.12);
    x = p < t ? std::pow(p / t, 1 / a) : 1 - std::log(1 - (p - t) / (1 - t));
  }
  // Halley steps on P(a, x) - p.
  for (int j = 0; j < 100; ++j) {
    if (x <= 0) return 0;
    const double err = GammaP(a, x) - p;
    const double t =
        a > 1 ? afac * std::exp(-(x - a1) + a1 * (std::log(x) - lna1)) : std::exp(-x + a1 * std::log(x) - gln);
    if (t == 0) break;
    const double u = err / t;
    const double step = u / (1 - 0.5 * std::min(1.0, u * ((a - 1) / x - 1)));
    x -= step;
    if (x <= 0) x = 0.5 * (x + step);
    if (std::fabs(step) <= 4 * kEps * x) break;
  }
  return x;
}

double BetaRegularized(double x, double a, double b) noexcept {
  if (!(a > 0) || !(b > 0) || !(x >= 0 && x <= 1)) return kNaN;
  if (x == 0 || x == 1) return x;
  // x^a (1-x)^b / (a B(a, b)) = (1 - x) C(a + b - 1, a) x^a (1-x)^(b-1): the
  // binomial term keeps full precision for large a and b, where the
  // difference of log-gammas loses digits.
  const auto frontOver = [](double x, double a, double b) {
    if (b >= 1) return (1 - x) * BinomialTerm(a, a + b - 1, x, 1 - x);
    return std::exp(BetaPrefactorLog(x, a, b)) / a;
  };
  if (x < (a + 1) / (a + b + 2)) return frontOver(x, a, b) * BetaFraction(a, b, x);
  return 1 - frontOver(1 - x, b, a) * BetaFraction(b, a, 1 - x);
}

double InverseBetaRegularized(double p, double a, double b) noexcept {
  if (!(a > 0) || !(b > 0) || !(p >= 0 && p <= 1)) return kNaN;
  if (p == 0 || p == 1) return p;
  double x = 0;
  // The starting point of Numerical Recipes' invbetai.
  if (a >= 1 && b >= 1) {
    const double pp = p < 0.5 ? p : 1 - p;
    const double t = std::sqrt(-2 * std::log(pp));
    double z = (2.30753 + t * 0.27061) / (1 + t * (0.99229 + t * 0.04481)) - t;
    if (p < 0.5) z = -z;
    const double al = (z * z - 3) / 6;
    const double h = 2 / (1 / (2 * a - 1) + 1 / (2 * b - 1));
    const double w = z * std::sqrt(al + h) / h - (1 / (2 * b - 1) - 1 / (2 * a - 1)) * (al + 5.0 / 6 - 2 / (3 * h));
    x = a / (a + b * std::exp(2 * w));
  } else {
    const double lna = std::log(a / (a + b));
    const double lnb = std::log(b / (a + b));
    const double t = std::exp(a * lna) / a;
    const double u = std::exp(b * lnb) / b;
    const double w = t + u;
    x = p < t / w ? std::pow(a * w * p, 1 / a) : 1 - std::pow(b * w * (1 - p), 1 / b);
  }
  const double afac = std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b);
  const double a1 = a - 1;
  const double b1 = b - 1;
  for (int j = 0; j < 100; ++j) {
    if (x <= 0 || x >= 1) return std::clamp(x, 0.0, 1.0);
    const double err = BetaRegularized(x, a, b) - p;
    const double t = std::exp(a1 * std::log(x) + b1 * std::log1p(-x) + afac);
    if (t == 0 || !std::isfinite(t)) break;
    const double u = err / t;
    const double step = u / (1 - 0.5 * std::min(1.0, u * (a1 / x - b1 / (1 - x))));
    x -= step;
    if (x <= 0) x = 0.5 * (x + step);
    if (x >= 1) x = 0.5 * (x + step + 1);
    if (std::fabs(step) <= 4 * kEps * x && j > 0) break;
  }
  return x;
}

double ChiSqRightTail(double x, double k) noexcept {
  if (!(x >= 0) || !(k > 0)) return kNaN;
  return GammaQ(k / 2, x / 2);
}

double TTwoTail(double t, double k) noexcept {
  if (!(k > 0) || !(t >= 0)) return kNaN;
  if (std::isinf(t)) return 0;
  // I_{k/(k+t^2)}(k/2, 1/2), through whichever argument is the smaller.
  const double t2 = t * t;
  if (t2 < k) return 1 - BetaRegularized(t2 / (k + t2), 0.5, k / 2);
  return BetaRegularized(k / (k + t2), k / 2, 0.5);
}

// ---- Bessel functions of the first kind -------------------------------------------

double BesselJn(int32_t n, double x) noexcept {
  if (n < 0 || std::isnan(x)) return kNaN;
  const double value = std::cyl_bessel_j(static_cast<double>(n), std::fabs(x));
  return x < 0 && n % 2 != 0 ? -value : value;
}

// ---- discrete terms and upper-tail inverses ----------------------------------------

namespace {

constexpr double kLnSqrt2Pi = 0.918938533204672741780329736406;

// ln(x!) - ((x + 1/2) ln x - x + ln sqrt(2 pi)), the error of Stirling's
// formula: directly for small x (the difference is tiny in absolute terms),
// by its asymptotic series beyond.
double StirlingError(double x) noexcept {
  if (x <= 15) {
    if (x == 0) return 0;  // never used: the callers treat x = 0 apart
    return std::lgamma(x + 1) - (x + 0.5) * std::log(x) + x - kLnSqrt2Pi;
  }
  constexpr double s0 = 1.0 / 12, s1 = 1.0 / 360, s2 = 1.0 / 1260, s3 = 1.0 / 1680, s4 = 1.0 / 1188;
  const double xx = x * x;
  if (x > 500) return (s0 - s1 / xx) / x;
  if (x > 80) return (s0 - (s1 - s2 / xx) / xx) / x;
  if (x > 35) return (s0 - (s1 - (s2 - s3 / xx) / xx) / xx) / x;
  return (s0 - (s1 - (s2 - (s3 - s4 / xx) / xx) / xx) / xx) / x;
}

// x ln(x / np) + np - x, the deviance term, without cancellation near x = np.
double DevianceTerm(double x, double np) noexcept {
  if (std::fabs(x - np) < 0.1 * (x + np)) {
    double v = (x - np) / (x + np);
    double s = (x - np) * v;
    if (std::fabs(s) < kTiny) return s;
    double ej = 2 * x * v;
    v *= v;
    for (int j = 1; j < 1000; ++j) {
      ej *= v;
      const double s1 = s + ej / (2 * j + 1);
      if (s1 == s) return s1;
      s = s1;
    }
    return s;
  }
  return x * std::log(x / np) + np - x;
}

}  // namespace

double BinomialTerm(double x, double n, double p, double q) noexcept {
  if (!(x >= 0) || !(n >= x) || !(p >= 0) || !(q >= 0)) return kNaN;
  if (p == 0) return x == 0 ? 1 : 0;
  if (q == 0) return x == n ? 1 : 0;
  if (x == 0) return std::exp(n * (p < q ? std::log1p(-p) : std::log(q)));
  if (x == n) return std::exp(n * (q < p ? std::log1p(-q) : std::log(p)));
  const double lc = StirlingError(n) - StirlingError(x) - StirlingError(n - x) - DevianceTerm(x, n * p) -
                    DevianceTerm(n - x, n * q);
  const double lf = 2 * kLnSqrt2Pi + std::log(x) + std::log1p(-x / n);
  return std::exp(lc - 0.5 * lf);
}

double PoissonTerm(double x, double lambda) noexcept {
  if (!(x >= 0) || !(lambda >= 0)) return kNaN;
  if (lambda == 0) return x == 0 ? 1 : 0;
  if (x == 0) return std::exp(-lambda);
  return std::exp(-StirlingError(x) - DevianceTerm(x, lambda)) / std::sqrt(2 * std::numbers::pi * x);
}

double InverseGammaQ(double a, double q) noexcept {
  if (!(a > 0) || !(q > 0 && q <= 1)) return kNaN;
  if (q == 1) return 0;
  if (q > 0.5) return InverseGammaP(a, 1 - q);
  // Wilson-Hilferty from the normal quantile of the upper tail, then Newton
  // steps on ln Q (the tail can be far below the double's spacing near 1).
  const double z = -NormSInv(q);
  double x = a * std::pow(std::max(1e-3, 1 - 1 / (9 * a) + z / (3 * std::sqrt(a))), 3);
  if (1 - q < 1) x = std::max(x, InverseGammaP(a, 1 - q));
  const double gln = std::lgamma(a);
  for (int j = 0; j < 200; ++j) {
    const double value = GammaQ(a, x);
    if (!(value > 0)) {
      x *= 0.5;
      continue;
    }
    const double density = std::exp((a - 1) * std::log(x) - x - gln);
    if (!(density > 0)) break;
    // d ln Q / dx = -density / Q.
    double step = (std::log(value) - std::log(q)) * value / density;
    if (x + step <= 0) step = -0.5 * x;
    x += step;
    if (std::fabs(step) <= 4 * kEps * x) break;
  }
  return x;
}

double InverseTTwoTail(double p, double k) noexcept {
  if (!(k > 0) || !(p > 0 && p <= 1)) return kNaN;
  if (p == 1) return 0;
  double t = 0;
  if (p < 0.5) {
    // p = I_y(k/2, 1/2) with y = k / (k + t^2).
    const double y = InverseBetaRegularized(p, k / 2, 0.5);
    t = std::sqrt(k * (1 - y) / y);
  } else {
    // 1 - p = I_z(1/2, k/2) with z = t^2 / (k + t^2).
    const double z = InverseBetaRegularized(1 - p, 0.5, k / 2);
    t = std::sqrt(k * z / (1 - z));
  }
  // Newton steps on the tail with the density 2 f(t).
  const double lnorm = std::lgamma((k + 1) / 2) - std::lgamma(k / 2) - 0.5 * std::log(k * std::numbers::pi);
  for (int j = 0; j < 8 && std::isfinite(t); ++j) {
    const double err = TTwoTail(t, k) - p;
    const double density = 2 * std::exp(lnorm - (k + 1) / 2 * std::log1p(t * t / k));
    if (!(density > 0)) break;
    const double step = err / density;
    t += step;
    if (t < 0) t = 0;
    if (std::fabs(step) <= 2 * kEps * t) break;
  }
  return t;
}

double BesselJ0(double x) noexcept { return BesselJn(0, x); }
double BesselJ1(double x) noexcept { return BesselJn(1, x); }

}  // namespace corvanite
