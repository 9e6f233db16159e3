#include "Corvanite.Formula.Builtins.Math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Corvanite.Base.Math.h"

namespace corvanite {

namespace {

// 2^63: scaled values at or beyond it leave the 64-bit integer range. All
// whole-number steps run on doubles inside that range, where std::trunc,
// std::floor and std::ceil agree with a 64-bit conversion.
constexpr double kInt64Limit = 9223372036854775808.0;

[[nodiscard]] bool InInt64Range(double AValue) noexcept { return std::fabs(AValue) < kInt64Limit; }

TCellValue NumError() { return TCellValue::FromError(ceNum); }

// ---- digit rounding ---------------------------------------------------------

enum TDigitRounding : uint8_t { drRound, drTrunc, drUp, drDown };

// x scaled by 10^d, turned into a whole number by the function's rule and
// scaled back. A scaled value beyond the 64-bit range has no fraction left
// to remove, so the value comes back unchanged.
TCellValue RoundDigits(const TBuiltinCall& ACall, TDigitRounding ARule) {
  const double x = ACall.Number(0);
  if (!std::isfinite(x)) return NumError();
  const double digits = ACall.Number(1);
  if (std::isnan(digits)) return NumError();
  // Beyond +-400 digits every scale over- or underflows the same way.
  const double d = std::clamp(std::trunc(digits), -400.0, 400.0);
  // Exact powers of ten: a negative count divides by 10^|d| rather than
  // multiplying by an inexact 10^d.
  const double power = std::pow(10.0, std::fabs(d));
  const double scaled = d >= 0 ? x * power : x / power;
  if (x == 0 || !InInt64Range(scaled)) return TCellValue::FromNumber(x);
  const double magnitude = std::fabs(scaled);
  double whole = 0;
  switch (ARule) {
    // truncate(m + 0.5) computed exactly: the addition itself would round
    // 0.49999999999999994 up to 1 and odd integers above 2^52 to even ones.
    case drRound: whole = std::round(magnitude); break;
    case drTrunc: whole = std::trunc(magnitude); break;
    case drUp: whole = std::ceil(magnitude); break;
    case drDown: whole = std::floor(magnitude); break;
  }
  if (scaled < 0) whole = -whole;
  if (whole == 0) return TCellValue::FromNumber(0);
  return FiniteNumber(d >= 0 ? whole / power : whole * power);
}

TCellValue EvalRound(const TBuiltinCall& ACall) { return RoundDigits(ACall, drRound); }
TCellValue EvalTrunc(const TBuiltinCall& ACall) { return RoundDigits(ACall, drTrunc); }
TCellValue EvalRoundUp(const TBuiltinCall& ACall) { return RoundDigits(ACall, drUp); }
TCellValue EvalRoundDown(const TBuiltinCall& ACall) { return RoundDigits(ACall, drDown); }

// ---- whole-number functions -----------------------------------------------------

TCellValue EvalInt(const TBuiltinCall& ACall) {
  const double x = ACall.Number(0);
  if (!std::isfinite(x)) return NumError();
  return TCellValue::FromNumber(InInt64Range(x) ? std::floor(x) : x);
}

// CEILING and FLOOR: the quotient rounded and multiplied back. A quotient
// beyond the 64-bit range (or one that overflows) means x is already a
// multiple of s as far as doubles can tell: x comes back unchanged.
template <double (*Rounding)(double)>
TCellValue MultipleOf(const TBuiltinCall& ACall, bool AZeroStepIsZero) {
  const double x = ACall.Number(0);
  const double step = ACall.Number(1);
  if (!std::isfinite(x) || !std::isfinite(step)) return NumError();
  if (step == 0) return AZeroStepIsZero ? TCellValue::FromNumber(0) : TCellValue::FromError(ceDiv0);
  const double quotient = x / step;
  if (!InInt64Range(quotient)) return TCellValue::FromNumber(x);
  return FiniteNumber(Rounding(quotient) * step);
}

double Ceil(double AValue) { return std::ceil(AValue); }
double Floor(double AValue) { return std::floor(AValue); }

TCellValue EvalCeiling(const TBuiltinCall& ACall) { return MultipleOf<&Ceil>(ACall, true); }
TCellValue EvalFloor(const TBuiltinCall& ACall) { return MultipleOf<&Floor>(ACall, false); }

// The remainder has the sign of the divisor. A quotient beyond the 64-bit
// range leaves no meaningful remainder: #NUM!.
TCellValue EvalMod(const TBuiltinCall& ACall) {
  const double a = ACall.Number(0);
  const double b = ACall.Number(1);
  if (!std::isfinite(a) || !std::isfinite(b)) return NumError();
  if (b == 0) return TCellValue::FromError(ceDiv0);
  const double quotient = a / b;
  if (!InInt64Range(quotient)) return NumError();
  return FiniteNumber(a - b * std::floor(quotient));
}

// ---- one-argument functions ---------------------------------------------------

template <double (*Apply)(double)>
TCellValue Unary(const TBuiltinCall& ACall) {
  return FiniteNumber(Apply(ACall.Number(0)));
}

double Abs(double x) { return std::fabs(x); }
double Sign(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }
double Exp(double x) { return std::exp(x); }

// Domain checks first: a value outside gives #NUM!.
template <double (*Apply)(double), bool AllowZero>
TCellValue Checked(const TBuiltinCall& ACall) {
  const double x = ACall.Number(0);
  if (AllowZero ? x < 0 : x <= 0) return NumError();
  return FiniteNumber(Apply(x));
}

double Sqrt(double x) { return std::sqrt(x); }
double Ln(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }

TCellValue EvalPower(const TBuiltinCall& ACall) {
  return FiniteNumber(std::pow(ACall.Number(0), ACall.Number(1)));
}

// Bases 10 and 2 use their exact library functions, so LOG(1000) is 3.
TCellValue EvalLog(const TBuiltinCall& ACall) {
  const double x = ACall.Number(0);
  const double base = ACall.Number(1);
  if (x <= 0 || base <= 0 || base == 1) return NumError();
  if (base == 10) return FiniteNumber(std::log10(x));
  if (base == 2) return FiniteNumber(std::log2(x));
  return FiniteNumber(std::log(x) / std::log(base));
}

TCellValue EvalPi(const TBuiltinCall&) { return TCellValue::FromNumber(std::numbers::pi); }

// ---- random numbers -------------------------------------------------------------

// 53 random bits scaled into [0, 1).
TCellValue EvalRand(const TBuiltinCall&) {
  return TCellValue::FromNumber(static_cast<double>(FormulaRandomGenerator()() >> 11) * 0x1.0p-53);
}

TCellValue EvalRandBetween(const TBuiltinCall& ACall) {
  double low = ACall.Number(0);
  double high = ACall.Number(1);
  if (!std::isfinite(low) || !std::isfinite(high)) return NumError();
  low = std::trunc(low);
  high = std::trunc(high);
  if (high < low) return NumError();
  // The count of integers must fit the draw's 64-bit range.
  const double span = high - low;
  if (!(span < 18446744073709551616.0)) return NumError();
  std::uniform_int_distribution<uint64_t> draw(0, static_cast<uint64_t>(span));
  return FiniteNumber(low + static_cast<double>(draw(FormulaRandomGenerator())));
}

constexpr TParamList kOneNumber = Params(pNumber);
constexpr TParamList kTwoNumbers = Params(pNumber, pNumber);
constexpr TParamList kDigitRounding = Params(pNumber, pNumber.Opt(0));

constexpr TBuiltinFunction kMathFunctions[] = {
    {u"ABS", &Unary<&Abs>, kOneNumber},
    {u"SIGN", &Unary<&Sign>, kOneNumber},
    {u"INT", &EvalInt, kOneNumber},
    {u"TRUNC", &EvalTrunc, kDigitRounding},
    {u"ROUND", &EvalRound, kDigitRounding},
    {u"ROUNDUP", &EvalRoundUp, kDigitRounding},
    {u"ROUNDDOWN", &EvalRoundDown, kDigitRounding},
    {u"CEILING", &EvalCeiling, kTwoNumbers},
    {u"FLOOR", &EvalFloor, kTwoNumbers},
    {u"MOD", &EvalMod, kTwoNumbers},
    {u"POWER", &EvalPower, kTwoNumbers},
    {u"SQRT", &Checked<&Sqrt, true>, kOneNumber},
    {u"EXP", &Unary<&Exp>, kOneNumber},
    {u"LN", &Checked<&Ln, false>, kOneNumber},
    {u"LOG", &EvalLog, Params(pNumber, pNumber.Opt(10))},
    {u"LOG10", &Checked<&Log10, false>, kOneNumber},
    {u"PI", &EvalPi, Params()},
    {u"RAND", &EvalRand, Params()},
    {u"RANDBETWEEN", &EvalRandBetween, kTwoNumbers},
};

}  // namespace

std::span<const TBuiltinFunction> MathFunctions() noexcept { return kMathFunctions; }

std::mt19937_64& FormulaRandomGenerator() {
  static std::mt19937_64 generator{std::random_device{}()};
  return generator;
}

void SeedFormulaRandomGenerator(uint64_t ASeed) { FormulaRandomGenerator().seed(ASeed); }

}  // namespace corvanite
