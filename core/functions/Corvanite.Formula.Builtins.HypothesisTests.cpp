#include "Corvanite.Formula.Builtins.HypothesisTests.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "Corvanite.Formula.Builtins.Distributions.h"
#include "Corvanite.Formula.Builtins.Statistics.h"
#include "Corvanite.Formula.Kernels.Statistics.h"

namespace corvanite {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();


// Degrees of freedom are truncated; below 1 or above 10^10 they are #NUM!.
bool ReadDegrees(const TBuiltinCall& C, size_t AIndex, double& ADegrees) noexcept {
  ADegrees = std::trunc(C.Number(AIndex));
  return ADegrees >= 1 && ADegrees <= 1e10;
}

// The numbers of one data argument (numbers of ranges; a direct value converts).
TCellValue DataOf(const TBuiltinCall& C, size_t AIndex, std::vector<double>& ANumbers) {
  return GatherNumbers(std::span<const TFormulaArg>(C.Args).subspan(AIndex, 1), TGathering::NumbersOnly, ANumbers);
}

// ---- confidence and the z-test ------------------------------------------------------

TCellValue EvalConfidenceNorm(const TBuiltinCall& C) {
  const double alpha = C.Number(0);
  const double sd = C.Number(1);
  const double size = std::trunc(C.Number(2));
  if (!(alpha > 0 && alpha < 1) || !(sd > 0) || !(size >= 1)) return NumError();
  return FiniteNumber(-NormSInv(alpha / 2) * sd / std::sqrt(size));
}

TCellValue EvalConfidenceT(const TBuiltinCall& C) {
  const double alpha = C.Number(0);
  const double sd = C.Number(1);
  const double size = std::trunc(C.Number(2));
  if (!(alpha > 0 && alpha < 1) || !(sd > 0) || !(size >= 1)) return NumError();
  if (size == 1) return ErrorValue(ceDiv0);
  return FiniteNumber(InverseTTwoTail(alpha, size - 1) * sd / std::sqrt(size));
}

// One-tailed: P(Z >= z) with the sample deviation unless sigma is given.
TCellValue EvalZTest(const TBuiltinCall& C) {
  std::vector<double> data;
  if (TCellValue error = DataOf(C, 0, data); Failed(error)) return error;
  if (data.empty()) return ErrorValue(ceNA);
  const double sigma = C.Has(2) ? C.Number(2) : std::sqrt(VarianceOf(data, false));
  if (!(sigma != 0) || std::isnan(sigma)) return ErrorValue(ceDiv0);
  const double n = static_cast<double>(data.size());
  const double z = (MeanOf(data) - C.Number(1)) / (sigma / std::sqrt(n));
  return FiniteNumber(NormSDist(-z));
}

// ---- chi-square ------------------------------------------------------------------------

TCellValue EvalChiSqRightTail(const TBuiltinCall& C) {
  const double x = C.Number(0);
  double df = 0;
  if (!(x >= 0) || !ReadDegrees(C, 1, df)) return NumError();
  return FiniteNumber(ChiSqRightTail(x, df));
}

TCellValue EvalChiSqDist(const TBuiltinCall& C) {
  const double x = C.Number(0);
  double df = 0;
  if (!(x >= 0) || !ReadDegrees(C, 1, df)) return NumError();
  if (C.Bool(2)) return FiniteNumber(GammaP(df / 2, x / 2));
  return FiniteNumber(GammaDensity(x / 2, df / 2) / 2);
}

TCellValue EvalChiSqInvRightTail(const TBuiltinCall& C) {
  const double p = C.Number(0);
  double df = 0;
  if (!(p > 0 && p <= 1) || !ReadDegrees(C, 1, df)) return NumError();
  return FiniteNumber(2 * InverseGammaQ(df / 2, p));
}

TCellValue EvalChiSqInv(const TBuiltinCall& C) {
  const double p = C.Number(0);
  double df = 0;
  if (!(p >= 0 && p < 1) || !ReadDegrees(C, 1, df)) return NumError();
  return FiniteNumber(2 * (p <= 0.5 ? InverseGammaP(df / 2, p) : InverseGammaQ(df / 2, 1 - p)));
}

// The cells of an array by row-major position, NaN where no number.
TCellValue NumbersByPosition(const TFormulaArg& AArg, std::vector<double>& ANumbers) {
  TCellValue error;
  ForEachCellSplit(
      AArg, [&](double x) { ANumbers.push_back(x); },
      [&](const TCellValue& AValue) {
        if (AValue.Kind == cvkError) {
          error = AValue;
          return false;
        }
        ANumbers.push_back(std::numeric_limits<double>::quiet_NaN());
        return true;
      });
  return error;
}

int32_t RowsOf(const TFormulaArg& AArg) noexcept { return AArg.IsRange ? AArg.RowCount : 1; }
int32_t ColsOf(const TFormulaArg& AArg) noexcept { return AArg.IsRange ? AArg.ColCount : 1; }

// Pearson's statistic over tables of one shape, (r - 1)(c - 1) degrees of
// freedom (a single row or column: its length - 1).
TCellValue EvalChiSqTest(const TBuiltinCall& C) {
  const TFormulaArg& actual = C.Arg(0);
  const TFormulaArg& expected = C.Arg(1);
  const int32_t rows = RowsOf(actual);
  const int32_t cols = ColsOf(actual);
  if (rows != RowsOf(expected) || cols != ColsOf(expected)) return ErrorValue(ceNA);
  const double df = rows > 1 && cols > 1 ? double(rows - 1) * (cols - 1) : double(rows) * cols - 1;
  if (df < 1) return ErrorValue(ceNA);
  std::vector<double> a;
  std::vector<double> e;
  if (TCellValue error = NumbersByPosition(actual, a); Failed(error)) return error;
  if (TCellValue error = NumbersByPosition(expected, e); Failed(error)) return error;
  double statistic = 0;
  for (size_t i = 0; i < a.size() && i < e.size(); ++i) {
    if (std::isnan(a[i]) || std::isnan(e[i])) continue;
    if (e[i] == 0) return ErrorValue(ceDiv0);
    if (e[i] < 0) return NumError();
    statistic += (a[i] - e[i]) * (a[i] - e[i]) / e[i];
  }
  return FiniteNumber(ChiSqRightTail(statistic, df));
}

// ---- F ---------------------------------------------------------------------------------------

double FRightTail(double x, double d1, double d2) noexcept {
  return BetaRegularized(d2 / (d2 + d1 * x), d2 / 2, d1 / 2);
}
double FLeftTail(double x, double d1, double d2) noexcept {
  return BetaRegularized(d1 * x / (d1 * x + d2), d1 / 2, d2 / 2);
}
double FDensity(double x, double m, double n) noexcept {
  if (x == 0) return m > 2 ? 0 : m == 2 ? 1 : kInf;
  const double f = 1 / (n + x * m);
  const double q = n * f;
  const double p = x * m * f;
  if (m >= 2) return m * q / 2 * BinomialTerm((m - 2) / 2, (m + n - 2) / 2, p, q);
  return m * m * q / (2 * p * (m + n)) * BinomialTerm(m / 2, (m + n) / 2, p, q);
}

bool ReadF(const TBuiltinCall& C, double& x, double& d1, double& d2) noexcept {
  x = C.Number(0);
  return x >= 0 && ReadDegrees(C, 1, d1) && ReadDegrees(C, 2, d2);
}

TCellValue EvalFRightTail(const TBuiltinCall& C) {
  double x = 0, d1 = 0, d2 = 0;
  if (!ReadF(C, x, d1, d2)) return NumError();
  return FiniteNumber(FRightTail(x, d1, d2));
}

TCellValue EvalFDist(const TBuiltinCall& C) {
  double x = 0, d1 = 0, d2 = 0;
  if (!ReadF(C, x, d1, d2)) return NumError();
  return FiniteNumber(C.Bool(3) ? FLeftTail(x, d1, d2) : FDensity(x, d1, d2));
}

// Two-sided test of the variance ratio, samples of any sizes.
TCellValue EvalFTest(const TBuiltinCall& C) {
  std::vector<double> a;
  std::vector<double> b;
  if (TCellValue error = DataOf(C, 0, a); Failed(error)) return error;
  if (TCellValue error = DataOf(C, 1, b); Failed(error)) return error;
  if (a.size() < 2 || b.size() < 2) return ErrorValue(ceDiv0);
  const double va = VarianceOf(a, false);
  const double vb = VarianceOf(b, false);
  if (va == 0 || vb == 0) return ErrorValue(ceDiv0);
  const double f = va / vb;
  const double d1 = static_cast<double>(a.size() - 1);
  const double d2 = static_cast<double>(b.size() - 1);
  return FiniteNumber(2 * std::min(FRightTail(f, d1, d2), FLeftTail(f, d1, d2)));
}

// ---- Student t -----------------------------------------------------------------------------

double TDensity(double x, double k) noexcept {
  const double lnorm = std::lgamma((k + 1) / 2) - std::lgamma(k / 2) - 0.5 * std::log(k * std::numbers::pi);
  return std::exp(lnorm - (k + 1) / 2 * std::log1p(x * x / k));
}
// P(T <= x).
double TLeftTail(double x, double k) noexcept {
  return x < 0 ? TTwoTail(-x, k) / 2 : 1 - TTwoTail(x, k) / 2;
}

TCellValue EvalTDistLegacy(const TBuiltinCall& C) {
  const double x = C.Number(0);
  double df = 0;
  const int64_t tails = C.Int(2);
  if (!(x >= 0) || !ReadDegrees(C, 1, df) || (tails != 1 && tails != 2)) return NumError();
  return FiniteNumber(TTwoTail(x, df) * (tails == 1 ? 0.5 : 1));
}

TCellValue EvalTDist(const TBuiltinCall& C) {
  const double x = C.Number(0);
  double df = 0;
  if (!ReadDegrees(C, 1, df)) return NumError();
  return FiniteNumber(C.Bool(2) ? TLeftTail(x, df) : TDensity(x, df));
}

TCellValue EvalTDistTwoTail(const TBuiltinCall& C) {
  const double x = C.Number(0);
  double df = 0;
  if (!(x >= 0) || !ReadDegrees(C, 1, df)) return NumError();
  return FiniteNumber(TTwoTail(x, df));
}

TCellValue EvalTDistRightTail(const TBuiltinCall& C) {
  double df = 0;
  if (!ReadDegrees(C, 1, df)) return NumError();
  return FiniteNumber(TLeftTail(-C.Number(0), df));
}

TCellValue EvalTInvTwoTail(const TBuiltinCall& C) {
  const double p = C.Number(0);
  double df = 0;
  if (!(p > 0 && p <= 1) || !ReadDegrees(C, 1, df)) return NumError();
  return FiniteNumber(InverseTTwoTail(p, df));
}

// The left-tail quantile.
TCellValue EvalTInv(const TBuiltinCall& C) {
  const double p = C.Number(0);
  double df = 0;
  if (!(p > 0 && p < 1) || !ReadDegrees(C, 1, df)) return NumError();
  if (p == 0.5) return TCellValue::FromNumber(0);
  return FiniteNumber(p < 0.5 ? -InverseTTwoTail(2 * p, df) : InverseTTwoTail(2 * (1 - p), df));
}

// Paired (1), pooled (2) or unequal-variance (3) test, one or two tails.
TCellValue EvalTTest(const TBuiltinCall& C) {
  const int64_t tails = C.Int(2);
  const int64_t type = C.Int(3);
  if ((tails != 1 && tails != 2) || type < 1 || type > 3) return NumError();
  std::vector<double> a;
  std::vector<double> b;
  double t = 0;
  double df = 0;
  if (type == 1) {
    if (TCellValue error = PairedNumbers(C.Arg(0), C.Arg(1), a, b); Failed(error)) return error;
    for (size_t i = 0; i < a.size(); ++i) a[i] -= b[i];
    if (a.size() < 2) return ErrorValue(ceDiv0);
    const double n = static_cast<double>(a.size());
    const double se = std::sqrt(VarianceOf(a, false) / n);
    if (se == 0) return ErrorValue(ceDiv0);
    t = MeanOf(a) / se;
    df = n - 1;
  } else {
    if (TCellValue error = DataOf(C, 0, a); Failed(error)) return error;
    if (TCellValue error = DataOf(C, 1, b); Failed(error)) return error;
    if (a.size() < 2 || b.size() < 2) return ErrorValue(ceDiv0);
    const double na = static_cast<double>(a.size());
    const double nb = static_cast<double>(b.size());
    const double va = VarianceOf(a, false);
    const double vb = VarianceOf(b, false);
    double se2 = 0;
    if (type == 2) {
      df = na + nb - 2;
      se2 = ((na - 1) * va + (nb - 1) * vb) / df * (1 / na + 1 / nb);
    } else {
      const double ua = va / na;
      const double ub = vb / nb;
      se2 = ua + ub;
      df = se2 * se2 / (ua * ua / (na - 1) + ub * ub / (nb - 1));
    }
    if (!(se2 > 0)) return ErrorValue(ceDiv0);
    t = (MeanOf(a) - MeanOf(b)) / std::sqrt(se2);
  }
  return FiniteNumber(TTwoTail(std::fabs(t), df) * (tails == 1 ? 0.5 : 1));
}

constexpr TBuiltinFunction kHypothesisTestFunctions[] = {
    {u"CONFIDENCE", &EvalConfidenceNorm, Params(pNumber, pNumber, pNumber)},
    {u"CONFIDENCE.NORM", &EvalConfidenceNorm, Params(pNumber, pNumber, pNumber)},
    {u"CONFIDENCE.T", &EvalConfidenceT, Params(pNumber, pNumber, pNumber)},
    {u"ZTEST", &EvalZTest, Params(pArray, pNumber, pNumber.Opt())},
    {u"Z.TEST", &EvalZTest, Params(pArray, pNumber, pNumber.Opt())},
    {u"CHIDIST", &EvalChiSqRightTail, Params(pNumber, pNumber)},
    {u"CHISQ.DIST.RT", &EvalChiSqRightTail, Params(pNumber, pNumber)},
    {u"CHIINV", &EvalChiSqInvRightTail, Params(pNumber, pNumber)},
    {u"CHISQ.INV.RT", &EvalChiSqInvRightTail, Params(pNumber, pNumber)},
    {u"CHISQ.DIST", &EvalChiSqDist, Params(pNumber, pNumber, pLogical)},
    {u"CHISQ.INV", &EvalChiSqInv, Params(pNumber, pNumber)},
    {u"CHITEST", &EvalChiSqTest, Params(pArray, pArray)},
    {u"CHISQ.TEST", &EvalChiSqTest, Params(pArray, pArray)},
    {u"FDIST", &EvalFRightTail, Params(pNumber, pNumber, pNumber)},
    {u"F.DIST.RT", &EvalFRightTail, Params(pNumber, pNumber, pNumber)},
    {u"F.DIST", &EvalFDist, Params(pNumber, pNumber, pNumber, pLogical)},
    {u"FTEST", &EvalFTest, Params(pArray, pArray)},
    {u"F.TEST", &EvalFTest, Params(pArray, pArray)},
    {u"TDIST", &EvalTDistLegacy, Params(pNumber, pNumber, pInteger)},
    {u"T.DIST", &EvalTDist, Params(pNumber, pNumber, pLogical)},
    {u"T.DIST.2T", &EvalTDistTwoTail, Params(pNumber, pNumber)},
    {u"T.DIST.RT", &EvalTDistRightTail, Params(pNumber, pNumber)},
    {u"TINV", &EvalTInvTwoTail, Params(pNumber, pNumber)},
    {u"T.INV", &EvalTInv, Params(pNumber, pNumber)},
    {u"T.INV.2T", &EvalTInvTwoTail, Params(pNumber, pNumber)},
    {u"TTEST", &EvalTTest, Params(pArray, pArray, pInteger, pInteger)},
    {u"T.TEST", &EvalTTest, Params(pArray, pArray, pInteger, pInteger)},
};

}  // namespace

std::span<const TBuiltinFunction> HypothesisTestFunctions() noexcept { return kHypothesisTestFunctions; }

}  // namespace corvanite
