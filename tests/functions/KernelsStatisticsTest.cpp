// The numeric kernels against references computed offline with mpmath
// (40 digits), to 1E-13 relative unless a line says otherwise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Corvanite.Formula.Kernels.Statistics.h"

using namespace corvanite;

namespace {

// The error is measured relative to the expected value, so tiny tails are held to the same number
// of digits as values near 1. An expected 0 would divide by zero and is compared exactly. A NaN
// result fails, since no comparison with NaN holds.
void ExpectClose(double AActual, double AExpected, const char* AWhat, double ATolerance = 1e-13) {
  if (AExpected == 0) {
    EXPECT_EQ(AActual, 0) << AWhat;
    return;
  }
  EXPECT_LE(std::fabs(AActual - AExpected) / std::fabs(AExpected), ATolerance)
      << AWhat << ": " << AActual << " against " << AExpected;
}

// The kernel has already run when an entry is built; the entry carries only its result, the
// reference and a label.
struct TKernelCase {
  const char* What;
  double Actual;
  double Expected;
};

// The checks share one source line, so the label is what identifies a failing entry. The tolerance
// applies to the whole list.
void ExpectAll(std::initializer_list<TKernelCase> ACases, double ATolerance = 1e-13) {
  for (const TKernelCase& c : ACases) ExpectClose(c.Actual, c.Expected, c.What, ATolerance);
}

TEST(KernelsStatistics, ErrorFunctionAndNormal) {
  // N(-10) is about 7.6E-24 and still needs 13 digits. Computing it as 1 - N(10) would give 0,
  // because N(10) rounds to 1 in a double.
  ExpectAll({
      {"erf(1)", ErfApprox(1), 0.84270079294971487},
      {"erf(-0.5)", ErfApprox(-0.5), -0.52049987781304654},
      {"erfc(3)", ErfcApprox(3), 2.2090496998585441e-5},
      {"N(-1.5)", NormSDist(-1.5), 0.066807201268858066},
      {"N(-10)", NormSDist(-10), 7.6198530241605261e-24},
      {"N(2)", NormSDist(2), 0.97724986805182079},
  });
  EXPECT_EQ(ErfApprox(0), 0);
  EXPECT_EQ(NormSDist(0), 0.5);
  // Compared exactly: the function must be odd to the last bit, not just within the tolerance.
  EXPECT_EQ(ErfApprox(-1), -ErfApprox(1));
}

TEST(KernelsStatistics, InverseNormalOnBothSidesOfTheTailBreaks) {
  // The last entry sits on the break at 0.02425. The final check takes points 2E-7 apart around
  // it, where the curve itself moves by about 3.5E-6, so its limit of 1E-5 leaves little room for
  // a jump between the formulas.
  const struct {
    double P;
    double X;
  } cases[] = {{0.01, -2.3263478740408411},  {0.975, 1.9599639845400542}, {1e-10, -6.3613409024040562},
               {0.3, -0.52440051270804078}, {0.02425, -1.9729610513118849}};
  for (const auto& c : cases) ExpectClose(NormSInv(c.P), c.X, "NormSInv", 1e-13);
  EXPECT_EQ(NormSInv(0.5), 0);
  // The quantiles at 0 and 1 are infinite, and the kernel reports them as NaN.
  EXPECT_TRUE(std::isnan(NormSInv(0)));
  EXPECT_TRUE(std::isnan(NormSInv(1)));
  // Just below and above the break the tail and central formulas agree.
  EXPECT_NEAR(NormSInv(0.0242499), NormSInv(0.0242501), 1e-5);
}

TEST(KernelsStatistics, GammaAndItsPoles) {
  ExpectAll({
      {"lgamma(0.5)", GammaLn(0.5), 0.57236494292470009},
      {"lgamma(100)", GammaLn(100), 359.1342053695754},
      {"lgamma(1e-5)", GammaLn(1e-5), 11.512919692895826},
      {"gamma(-1.5)", GammaFn(-1.5), 2.3632718012073547},
      {"gamma(5.5)", GammaFn(5.5), 52.34277778455352},
      {"gamma(0.1)", GammaFn(0.1), 9.5135076986687318},
  });
  EXPECT_EQ(GammaFn(5), 24);
  EXPECT_EQ(GammaLn(1), 0);
  // The poles at 0 and the negative whole numbers give NaN, while plain overflow, as for 200,
  // gives infinity. Callers can tell the two apart.
  for (double pole : {0.0, -1.0, -2.0, -50.0}) EXPECT_TRUE(std::isnan(GammaFn(pole))) << pole;
  EXPECT_TRUE(std::isnan(GammaLn(0)));
  EXPECT_TRUE(std::isinf(GammaFn(200)));
}

TEST(KernelsStatistics, FactorialsAndCombinations) {
  EXPECT_EQ(Factorial(0), 1);
  // The argument is cut to a whole number first: 5.9 becomes 5, and 5! is 120.
  EXPECT_EQ(Factorial(5.9), 120);
  EXPECT_EQ(Factorial(20), 2432902008176640000.0);
  EXPECT_TRUE(std::isnan(Factorial(-1)));
  // 170! is the largest factorial a double can hold.
  EXPECT_TRUE(std::isinf(Factorial(171)));
  EXPECT_EQ(Combinations(5, 2), 10);
  // The value lies above 2^53 but is a multiple of 16, the spacing of doubles at that size, so an
  // exact comparison is possible.
  EXPECT_EQ(Combinations(60, 30), 118264581564861424.0);
  EXPECT_EQ(Combinations(7, 0), 1);
  EXPECT_TRUE(std::isnan(Combinations(2, 5)));
  // Huge counts end at infinity after a bounded number of steps.
  EXPECT_TRUE(std::isinf(Combinations(4e9, 2e9)));
}

TEST(KernelsStatistics, WholeNumbersStayInside64Bits) {
  EXPECT_EQ(Gcd64(-12, 18), 6u);
  EXPECT_EQ(Gcd64(0, 0), 0u);
  // The magnitude of INT64_MIN is 2^63, one more than int64_t can hold, which is why the result is
  // unsigned.
  EXPECT_EQ(Gcd64(INT64_MIN, 0), 9223372036854775808u);
  // Starts at 7 so that the 0 checked below must have been written by the call.
  uint64_t lcm = 7;
  EXPECT_TRUE(Lcm64(4, 0, lcm));
  EXPECT_EQ(lcm, 0u);
  EXPECT_TRUE(Lcm64(-4, 6, lcm));
  EXPECT_EQ(lcm, 12u);
  // Neighbouring whole numbers share no factor, so the multiple would be their product, far beyond
  // 64 bits. Overflow is reported as false.
  EXPECT_FALSE(Lcm64(INT64_MAX, INT64_MAX - 1, lcm));
  int64_t whole = 0;
  EXPECT_TRUE(WholeToInt64(-2.7, whole));
  EXPECT_EQ(whole, -2);
  EXPECT_FALSE(WholeToInt64(9.3e18, whole));
  EXPECT_FALSE(WholeToInt64(std::numeric_limits<double>::quiet_NaN(), whole));

  // A mode other than 0 turns the direction for negative numbers: the ceiling of -2.5 is -2 with
  // mode 0 and -3 with mode 1. The sign of the step does not matter, so 6.7 with -2 gives 8 and 6,
  // and a step of 0 gives 0. 4.2 is already a multiple of 0.1, and rounding noise in the quotient
  // must not push it a step further.
  const struct {
    double X, S;
    int64_t Mode;
    double Ceiling, Floor;
  } cases[] = {
      {-2.5, 1, 0, -2, -3}, {-2.5, 1, 1, -3, -2}, {4.2, 0.1, 0, 4.2, 4.2}, {6.7, -2, 0, 8, 6},
      {5, 0, 0, 0, 0},      {1e300, 3, 0, 1e300, 1e300},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CeilingMath(c.X, c.S, c.Mode), c.Ceiling) << c.X << " " << c.S << " " << c.Mode;
    EXPECT_EQ(FloorMath(c.X, c.S, c.Mode), c.Floor) << c.X << " " << c.S << " " << c.Mode;
  }
  EXPECT_TRUE(std::isnan(CeilingMath(std::numeric_limits<double>::infinity(), 1, 0)));
  // The quotient would be 1E600, which overflows a double, so the result is NaN.
  EXPECT_TRUE(std::isnan(FloorMath(1e300, 1e-300, 0)));
}

TEST(KernelsStatistics, ListsPercentilesAndLines) {
  const std::vector<double> five = {1, 2, 3, 4, 10};
  // The mean is 4 and the squared deviations sum to 50: divided by 4 for a sample that is 12.5, by
  // 5 for a population 10. One value alone has no sample variance but a population variance of 0.
  EXPECT_EQ(VarianceOf(five, false), 12.5);
  EXPECT_EQ(VarianceOf(five, true), 10);
  EXPECT_TRUE(std::isnan(VarianceOf(std::vector<double>{3}, false)));
  EXPECT_EQ(VarianceOf(std::vector<double>{3}, true), 0);
  EXPECT_TRUE(std::isnan(MeanOf({})));
  const std::vector<double> sorted = SortNumbers({3, -0.0, -1});
  EXPECT_EQ(sorted, (std::vector<double>{-1, 0, 3}));
  // Needed besides the comparison above, which treats -0 and 0 as equal.
  EXPECT_FALSE(std::signbit(sorted[1]));

  std::vector<double> four = {4, 1, 3, 2};
  EXPECT_EQ(PercentileInc(four, 0.5), 2.5);
  // The inclusive form places p at p * (n - 1) steps above the smallest value: 0.3 * 3 = 0.9, so
  // 1.9.
  EXPECT_EQ(PercentileInc(four, 0.3), 1.9);
  EXPECT_EQ(PercentileInc(four, 1), 4);
  // The exclusive form uses rank p * (n + 1): 0.25 * 5 = 1.25. For 0.1 the rank is 0.5, below the
  // first value, hence the NaN.
  EXPECT_EQ(PercentileExc(four, 0.25), 1.25);
  EXPECT_EQ(PercentileExc(four, 0.75), 3.75);
  EXPECT_TRUE(std::isnan(PercentileExc(four, 0.1)));
  EXPECT_TRUE(std::isnan(PercentileInc(four, 1.5)));

  const std::vector<double> xs = {1, 2, 3};
  const std::vector<double> ys = {2, 4, 7};
  ExpectClose(Correlation(xs, ys), 0.9933992677987828, "correl");
  // The x values come first. The products of deviations sum to 5 and the squared x deviations to
  // 2, giving 2.5; the intercept is 13/3 - 2.5 * 2 = -2/3. Constant x values leave no slope, and a
  // constant list on either side no correlation.
  EXPECT_EQ(SlopeOf(xs, ys), 2.5);
  ExpectClose(InterceptOf(xs, ys), -0.66666666666666667, "intercept");
  EXPECT_TRUE(std::isnan(SlopeOf(std::vector<double>{2, 2}, std::vector<double>{1, 3})));
  EXPECT_TRUE(std::isnan(Correlation(xs, std::vector<double>{5, 5, 5})));
}

TEST(KernelsStatistics, PairsKeepNumbersOnlyAndPassErrorsOn) {
  const TFormulaArg x = TFormulaArg::FromRange(
      {TCellValue::FromNumber(1), TCellValue::Empty(), TCellValue::FromNumber(3), TCellValue::FromText(u"4")}, 4, 1);
  // A row against a column: values pair by position and only the counts must agree. The blank and
  // the text "4" each drop out together with their partner, leaving 1 with 2 and 3 with 6.
  const TFormulaArg y = TFormulaArg::FromRange(
      {TCellValue::FromNumber(2), TCellValue::FromNumber(4), TCellValue::FromNumber(6), TCellValue::FromNumber(8)}, 1,
      4);
  std::vector<double> a;
  std::vector<double> b;
  EXPECT_EQ(PairedNumbers(x, y, a, b).Kind, cvkEmpty);
  EXPECT_EQ(a, (std::vector<double>{1, 3}));
  EXPECT_EQ(b, (std::vector<double>{2, 6}));
  const TFormulaArg three = TFormulaArg::FromRange(
      {TCellValue::FromNumber(1), TCellValue::FromError(ceDiv0), TCellValue::FromNumber(3)}, 3, 1);
  // Four values against three is #N/A, and this length check comes before the #DIV/0! inside the
  // shorter list.
  EXPECT_EQ(PairedNumbers(x, three, a, b).ErrorCode, ceNA);
  EXPECT_EQ(PairedNumbers(three, TFormulaArg::FromRange({TCellValue::FromNumber(1), TCellValue::FromNumber(1),
                                                          TCellValue::FromNumber(1)},
                                                         3, 1),
                          a, b)
                .ErrorCode,
            ceDiv0);
}

TEST(KernelsStatistics, IncompleteGammaBothTails) {
  // The chi-squared tail for 100 with 2 degrees of freedom is Q(1, 50), both arguments halved, so
  // the two entries share a reference. It equals e^-50, which 1 - P would lose entirely.
  ExpectAll({
      {"Q(1,50)", GammaQ(1, 50), 1.9287498479639178e-22},
      {"chi2 right tail (100, 2)", ChiSqRightTail(100, 2), 1.9287498479639178e-22},
      {"P(3.5,2)", GammaP(3.5, 2), 0.22022259152428408},
      {"Q(10,25)", GammaQ(10, 25), 0.00022147663824878358},
      {"P(0.5,0.1)", GammaP(0.5, 0.1), 0.34527915398142297},
      {"invP(3.5,0.3)", InverseGammaP(3.5, 0.3), 2.3356652244905367},
      {"invP(0.5,0.9)", InverseGammaP(0.5, 0.9), 1.3527717270477073},
  });
  EXPECT_EQ(GammaP(2, 0), 0);
  EXPECT_EQ(ChiSqRightTail(0, 2), 1);
  EXPECT_TRUE(std::isnan(GammaP(0, 1)));
  EXPECT_TRUE(std::isnan(ChiSqRightTail(-1, 2)));
}

TEST(KernelsStatistics, IncompleteBetaAndTheExactStudentTail) {
  // The first value is exactly 11/16. The t entries run from near 0 to far into the tail, since
  // the result counts both tails and falls from 1 at t = 0.
  ExpectAll({
      {"I.5(2,3)", BetaRegularized(0.5, 2, 3), 0.6875},
      {"I.9(10,2.5)", BetaRegularized(0.9, 10, 2.5), 0.81218627430885562},
      {"t 2 df 1", TTwoTail(2, 1), 0.29516723530086655},
      {"t 1.5 df 10", TTwoTail(1.5, 10), 0.16450732644544018},
      {"t 30 df 5", TTwoTail(30, 5), 7.718648620496052e-7},
      {"t 0.001 df 3", TTwoTail(0.001, 3), 0.99926489496946094},
      {"t 3 df 200", TTwoTail(3, 200), 0.0030430471139059028},
      {"invI(0.4;2,3)", InverseBetaRegularized(0.4, 2, 3), 0.32916650337840787},
      {"invI(0.05;0.5,4)", InverseBetaRegularized(0.05, 0.5, 4), 0.00052299571402200692},
  });
  EXPECT_EQ(TTwoTail(0, 10), 1);
  EXPECT_TRUE(std::isnan(TTwoTail(-1, 10)));
  EXPECT_TRUE(std::isnan(TTwoTail(1, 0)));
  EXPECT_TRUE(std::isnan(BetaRegularized(1.5, 2, 3)));
}

TEST(KernelsStatistics, BesselOfEveryOrder) {
  // J10(1) has an order far above its argument, where stepping upward from J0 and J1 loses all
  // accuracy; J3(20) is the opposite case. A negative argument flips the sign for odd orders only.
  ExpectAll({
      {"J10(1)", BesselJn(10, 1), 2.6306151236874532e-10},
      {"J0(8)", BesselJ0(8), 0.17165080713755391},
      {"J1(-3)", BesselJ1(-3), -0.33905895852593646},
      {"J3(20)", BesselJn(3, 20), -0.098901394560449676},
      {"J2(-2.5)", BesselJn(2, -2.5), 0.44605905843961723},
  });
  EXPECT_EQ(BesselJ0(0), 1);
  EXPECT_EQ(BesselJ1(0), 0);
  EXPECT_EQ(BesselJn(4, 0), 0);
  EXPECT_TRUE(std::isnan(BesselJn(-1, 1)));
}

}  // namespace
