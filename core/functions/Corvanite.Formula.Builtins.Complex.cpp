#include "Corvanite.Formula.Builtins.Complex.h"

#include <cmath>
#include <numbers>

#include "Corvanite.Formula.Kernels.Complex.h"

namespace corvanite {

namespace {

// Every complex argument is the display text of its value, an empty cell
// "0"; a text that is no complex number gives #NUM!. A non-finite result, a
// zero divisor and the logarithm of 0 give #NUM! too.

bool ParseComplexValue(const TCellValue& AValue, TParsedComplex& AComplex) {
  if (AValue.Kind == cvkEmpty) {
    AComplex = TParsedComplex{};
    return true;
  }
  return ParseComplex(AValue.ToDisplayString(), AComplex);
}

bool ReadComplex(const TBuiltinCall& ACall, size_t AIndex, TParsedComplex& AValue) {
  return ParseComplexValue(ACall.Value(AIndex), AValue);
}

[[nodiscard]] bool IsFinite(const TComplex& AValue) noexcept {
  return std::isfinite(AValue.real()) && std::isfinite(AValue.imag());
}

TCellValue ComplexResult(const TComplex& AValue, char16_t ASuffix) {
  if (!IsFinite(AValue)) return NumError();
  return TCellValue::FromText(FormatComplex(AValue, ASuffix == 0 ? u'i' : ASuffix));
}

TCellValue EvalComplex(const TBuiltinCall& ACall) {
  const std::u16string suffix = ACall.Text(2);
  if (!suffix.empty() && suffix != u"i" && suffix != u"j") return TCellValue::FromError(ceValue);
  const TComplex value(ACall.Number(0), ACall.Number(1));
  if (!IsFinite(value)) return NumError();
  return TCellValue::FromText(FormatComplex(value, suffix.empty() ? u'i' : suffix[0]));
}

// ---- complex to number ------------------------------------------------------

using TComplexToNumber = TCellValue (*)(const TComplex&);

template <TComplexToNumber Apply>
TCellValue EvalToNumber(const TBuiltinCall& ACall) {
  TParsedComplex z;
  if (!ReadComplex(ACall, 0, z)) return NumError();
  return Apply(z.Value);
}

TCellValue RealPart(const TComplex& z) { return TCellValue::FromNumber(z.real()); }
TCellValue ImaginaryPart(const TComplex& z) { return TCellValue::FromNumber(z.imag()); }
TCellValue Modulus(const TComplex& z) { return FiniteNumber(std::abs(z)); }
TCellValue Argument(const TComplex& z) {
  if (z == TComplex{}) return TCellValue::FromError(ceDiv0);
  return TCellValue::FromNumber(std::arg(z));
}

// ---- complex to complex ---------------------------------------------------------
//
// A function gives false when it has no value at z.

using TComplexFunction = bool (*)(const TComplex&, TComplex&);

template <TComplexFunction Apply>
TCellValue EvalToComplex(const TBuiltinCall& ACall) {
  TParsedComplex z;
  if (!ReadComplex(ACall, 0, z)) return NumError();
  TComplex result;
  if (!Apply(z.Value, result)) return NumError();
  return ComplexResult(result, z.Suffix);
}

bool Reciprocal(const TComplex& z, TComplex& AResult) {
  if (z == TComplex{}) return false;
  AResult = 1.0 / z;
  return true;
}

bool Conjugate(const TComplex& z, TComplex& r) { r = std::conj(z); return true; }
bool Cos(const TComplex& z, TComplex& r) { r = std::cos(z); return true; }
bool Sin(const TComplex& z, TComplex& r) { r = std::sin(z); return true; }
bool Tan(const TComplex& z, TComplex& r) { r = std::tan(z); return true; }
bool Cosh(const TComplex& z, TComplex& r) { r = std::cosh(z); return true; }
bool Sinh(const TComplex& z, TComplex& r) { r = std::sinh(z); return true; }
bool Cot(const TComplex& z, TComplex& r) {
  const TComplex s = std::sin(z);
  if (s == TComplex{}) return false;
  r = std::cos(z) / s;
  return true;
}
bool Csc(const TComplex& z, TComplex& r) { return Reciprocal(std::sin(z), r); }
bool Sec(const TComplex& z, TComplex& r) { return Reciprocal(std::cos(z), r); }
bool Csch(const TComplex& z, TComplex& r) { return Reciprocal(std::sinh(z), r); }
bool Sech(const TComplex& z, TComplex& r) { return Reciprocal(std::cosh(z), r); }
bool Exp(const TComplex& z, TComplex& r) { r = std::exp(z); return true; }

template <int Base>
bool Log(const TComplex& z, TComplex& r) {
  if (z == TComplex{}) return false;
  r = std::log(z);
  if constexpr (Base == 10) r /= std::numbers::ln10;
  if constexpr (Base == 2) r /= std::numbers::ln2;
  return true;
}

// Powers in polar form: the modulus raised, the argument multiplied (so
// IMPOWER("-2",2) keeps a tiny imaginary part, as the common programs do).
bool Power(const TComplex& z, double p, TComplex& r) {
  if (z == TComplex{}) {
    if (p <= 0) return false;
    r = {};
    return true;
  }
  r = std::polar(std::pow(std::abs(z), p), p * std::arg(z));
  return true;
}

bool Sqrt(const TComplex& z, TComplex& r) { return Power(z, 0.5, r); }

TCellValue EvalImPower(const TBuiltinCall& ACall) {
  TParsedComplex z;
  if (!ReadComplex(ACall, 0, z)) return NumError();
  TComplex result;
  if (!Power(z.Value, ACall.Number(1), result)) return NumError();
  return ComplexResult(result, z.Suffix);
}

// ---- two and more operands ------------------------------------------------------

// The suffix of a result: that of the first operand written with one.
char16_t FirstSuffix(char16_t ASoFar, char16_t ANext) noexcept { return ASoFar != 0 ? ASoFar : ANext; }

template <bool Divide>
TCellValue EvalBinary(const TBuiltinCall& ACall) {
  TParsedComplex a;
  TParsedComplex b;
  if (!ReadComplex(ACall, 0, a) || !ReadComplex(ACall, 1, b)) return NumError();
  const char16_t suffix = FirstSuffix(a.Suffix, b.Suffix);
  if constexpr (Divide) {
    if (b.Value == TComplex{}) return NumError();
    return ComplexResult(a.Value / b.Value, suffix);
  } else {
    return ComplexResult(a.Value - b.Value, suffix);
  }
}

// IMSUM and IMPRODUCT over every value of every argument: an error value is
// the result, any other value must read as a complex number.
template <bool Multiply>
TCellValue EvalFold(const TBuiltinCall& ACall) {
  TComplex total = Multiply ? TComplex(1, 0) : TComplex(0, 0);
  char16_t suffix = 0;
  TCellValue failure;
  bool failed = false;
  for (const TFormulaArg& arg : ACall.Args) {
    ForEachCell(arg, [&](const TCellValue& AValue) {
      if (AValue.Kind == cvkError) {
        failure = AValue;
        failed = true;
        return false;
      }
      TParsedComplex z;
      if (!ParseComplexValue(AValue, z)) {
        failure = NumError();
        failed = true;
        return false;
      }
      suffix = FirstSuffix(suffix, z.Suffix);
      if constexpr (Multiply)
        total *= z.Value;
      else
        total += z.Value;
      return true;
    });
    if (failed) return failure;
  }
  return ComplexResult(total, suffix);
}

constexpr TParamList kOneComplex = Params(pText);
constexpr TParamList kTwoComplex = Params(pText, pText);

constexpr TBuiltinFunction kComplexFunctions[] = {
    {u"COMPLEX", &EvalComplex, Params(pNumber, pNumber, pText.Opt())},
    {u"IMREAL", &EvalToNumber<&RealPart>, kOneComplex},
    {u"IMAGINARY", &EvalToNumber<&ImaginaryPart>, kOneComplex},
    {u"IMABS", &EvalToNumber<&Modulus>, kOneComplex},
    {u"IMARGUMENT", &EvalToNumber<&Argument>, kOneComplex},
    {u"IMCONJUGATE", &EvalToComplex<&Conjugate>, kOneComplex},
    {u"IMCOS", &EvalToComplex<&Cos>, kOneComplex},
    {u"IMSIN", &EvalToComplex<&Sin>, kOneComplex},
    {u"IMTAN", &EvalToComplex<&Tan>, kOneComplex},
    {u"IMCOSH", &EvalToComplex<&Cosh>, kOneComplex},
    {u"IMSINH", &EvalToComplex<&Sinh>, kOneComplex},
    {u"IMCOT", &EvalToComplex<&Cot>, kOneComplex},
    {u"IMCSC", &EvalToComplex<&Csc>, kOneComplex},
    {u"IMCSCH", &EvalToComplex<&Csch>, kOneComplex},
    {u"IMSEC", &EvalToComplex<&Sec>, kOneComplex},
    {u"IMSECH", &EvalToComplex<&Sech>, kOneComplex},
    {u"IMEXP", &EvalToComplex<&Exp>, kOneComplex},
    {u"IMLN", &EvalToComplex<&Log<0>>, kOneComplex},
    {u"IMLOG10", &EvalToComplex<&Log<10>>, kOneComplex},
    {u"IMLOG2", &EvalToComplex<&Log<2>>, kOneComplex},
    {u"IMPOWER", &EvalImPower, Params(pText, pNumber)},
    {u"IMPRODUCT", &EvalFold<true>, Params(pArray.Errors()).Repeating(1)},
    {u"IMDIV", &EvalBinary<true>, kTwoComplex},
    {u"IMSUB", &EvalBinary<false>, kTwoComplex},
    {u"IMSUM", &EvalFold<false>, Params(pArray.Errors()).Repeating(1)},
    {u"IMSQRT", &EvalToComplex<&Sqrt>, kOneComplex},
};

}  // namespace

std::span<const TBuiltinFunction> ComplexFunctions() noexcept { return kComplexFunctions; }

}  // namespace corvanite
