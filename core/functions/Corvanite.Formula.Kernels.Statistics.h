#pragma once
// Numeric kernels of the statistical, combinatorial and engineering worksheet
// functions. Each works in double precision, keeps no state and answers a
// value outside its domain with NaN (the functions turn that into an error).

#include <cstdint>
#include <span>
#include <vector>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

// ---- error function and the normal distribution -----------------------------

// erf and erfc at full precision.
[[nodiscard]] double ErfApprox(double x) noexcept;
[[nodiscard]] double ErfcApprox(double x) noexcept;
// The standard normal distribution at x (through erfc, so the lower tail
// keeps its precision far out).
[[nodiscard]] double NormSDist(double x) noexcept;
// The standard normal quantile: Acklam's rational approximation refined by
// one Halley step; NaN for p <= 0 or p >= 1.
[[nodiscard]] double NormSInv(double p) noexcept;

// ---- gamma, factorials, combinations ------------------------------------------

// ln |gamma(x)|; NaN for x <= 0.
[[nodiscard]] double GammaLn(double x) noexcept;
// gamma(x); NaN at 0 and the negative integers, infinite on overflow.
[[nodiscard]] double GammaFn(double x) noexcept;
// n! of trunc(n) (exact up to 22!, infinite past 170!); NaN for n < 0.
[[nodiscard]] double Factorial(double n) noexcept;
// n choose k of the truncated arguments, a whole number; NaN unless
// 0 <= k <= n; infinite on overflow.
[[nodiscard]] double Combinations(double n, double k) noexcept;

// ---- whole numbers --------------------------------------------------------------

// trunc(x) when it is a 64-bit integer; false (AValue untouched) otherwise.
[[nodiscard]] bool WholeToInt64(double x, int64_t& AValue) noexcept;
// Euclid's algorithm on the magnitudes (so Gcd64(0, 0) = 0).
[[nodiscard]] uint64_t Gcd64(int64_t a, int64_t b) noexcept;
// |a b| / gcd, 0 when either is 0; false when it does not fit 64 bits.
[[nodiscard]] bool Lcm64(int64_t a, int64_t b, uint64_t& AValue) noexcept;
// x rounded up to a multiple of |significance| (0 for a zero significance);
// a negative x rounds away from zero when AMode is not 0, toward zero
// otherwise. NaN for a non-finite argument.
[[nodiscard]] double CeilingMath(double x, double significance, int64_t AMode) noexcept;
// The same rounded down: a negative x rounds toward zero when AMode is not 0,
// away from zero otherwise.
[[nodiscard]] double FloorMath(double x, double significance, int64_t AMode) noexcept;

// ---- number lists -------------------------------------------------------------

// The mean; NaN for an empty list.
[[nodiscard]] double MeanOf(std::span<const double> AValues) noexcept;
// Sum of squared deviations from the mean (two passes); NaN when empty.
[[nodiscard]] double DevSqOf(std::span<const double> AValues) noexcept;
// The variance, divided by n (population) or n - 1 (sample); NaN for an empty
// list or a sample of fewer than two.
[[nodiscard]] double VarianceOf(std::span<const double> AValues, bool APopulation) noexcept;
// Sorted ascending, -0 read as 0.
[[nodiscard]] std::vector<double> SortNumbers(std::vector<double> AValues);
// The k-th smallest (0-based) of a list it reorders; k < size.
[[nodiscard]] double SelectNth(std::vector<double>& AValues, size_t k);
// Inclusive percentile of a list it reorders: h = p (n - 1), interpolated;
// NaN when empty or p outside [0, 1].
[[nodiscard]] double PercentileInc(std::vector<double>& AValues, double p);
// Exclusive percentile: h = p (n + 1) - 1; NaN when empty, p outside (0, 1)
// or h outside [0, n - 1].
[[nodiscard]] double PercentileExc(std::vector<double>& AValues, double p);

// The pairs of two arrays (a scalar is one cell) whose cells at the same
// row-major position are both numbers; text, logicals and empty cells drop
// their pair. The first error value met is the result, and #N/A when the
// cell counts differ; otherwise the empty value. A keeps the first array's
// numbers. More than 2^26 positions (a whole sheet) give #NUM!.
[[nodiscard]] TCellValue PairedNumbers(const TFormulaArg& AFirst, const TFormulaArg& ASecond,
                                       std::vector<double>& A, std::vector<double>& B);
// Pearson correlation; NaN unless both hold the same n >= 2 values with
// spread in each.
[[nodiscard]] double Correlation(std::span<const double> Xs, std::span<const double> Ys) noexcept;
// The least-squares line of ys on xs; NaN unless n >= 2, the lengths agree
// and the xs spread.
[[nodiscard]] double SlopeOf(std::span<const double> Xs, std::span<const double> Ys) noexcept;
[[nodiscard]] double InterceptOf(std::span<const double> Xs, std::span<const double> Ys) noexcept;

// ---- incomplete gamma and beta ----------------------------------------------------

// Regularized lower and upper incomplete gamma P(a, x) and Q(a, x) = 1 - P,
// each computed directly (a series or a continued fraction) so that neither
// tail loses its precision. NaN for a <= 0 or x < 0.
[[nodiscard]] double GammaP(double a, double x) noexcept;
[[nodiscard]] double GammaQ(double a, double x) noexcept;
// The x with GammaP(a, x) = p; NaN for a <= 0 or p outside [0, 1).
[[nodiscard]] double InverseGammaP(double a, double p) noexcept;
// Regularized incomplete beta I_x(a, b); NaN for a <= 0, b <= 0 or x
// outside [0, 1].
[[nodiscard]] double BetaRegularized(double x, double a, double b) noexcept;
// The x with I_x(a, b) = p; NaN outside the domain.
[[nodiscard]] double InverseBetaRegularized(double p, double a, double b) noexcept;
// The right tail of the chi-square distribution with k degrees of freedom,
// Q(k / 2, x / 2); NaN for x < 0 or k <= 0.
[[nodiscard]] double ChiSqRightTail(double x, double k) noexcept;
// The two-tailed Student probability P(|T| >= t) with k degrees of freedom,
// exact through the incomplete beta; NaN for k <= 0 or t < 0.
[[nodiscard]] double TTwoTail(double t, double k) noexcept;

// ---- discrete terms and upper-tail inverses ----------------------------------------

// The binomial term C(n, x) p^x q^(n - x) with q = 1 - p given separately
// (so neither loses precision), by the saddle-point form (Stirling errors
// and the deviance term), accurate in relative terms for any size; x and n
// need not be whole (the beta, F and gamma densities use it). 0 <= x <= n.
[[nodiscard]] double BinomialTerm(double x, double n, double p, double q) noexcept;
// The Poisson term e^-lambda lambda^x / x! the same way; x >= 0, lambda >= 0.
[[nodiscard]] double PoissonTerm(double x, double lambda) noexcept;
// The x with GammaQ(a, x) = q, accurate for tiny q; NaN for a <= 0 or q
// outside (0, 1].
[[nodiscard]] double InverseGammaQ(double a, double q) noexcept;
// The t >= 0 with TTwoTail(t, k) = p; NaN for k <= 0 or p outside (0, 1].
[[nodiscard]] double InverseTTwoTail(double p, double k) noexcept;

// ---- Bessel functions of the first kind -------------------------------------------

[[nodiscard]] double BesselJ0(double x) noexcept;
[[nodiscard]] double BesselJ1(double x) noexcept;
// J_n(x) for a whole order n >= 0 (negative x by symmetry); NaN for n < 0.
[[nodiscard]] double BesselJn(int32_t n, double x) noexcept;

}  // namespace corvanite
