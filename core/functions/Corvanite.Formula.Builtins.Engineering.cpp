#include "Corvanite.Formula.Builtins.Engineering.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Kernels.Radix.h"

namespace corvanite {

namespace {


// ---- number systems -------------------------------------------------------------
//
// Digit texts hold at most ten digits; ten digits with the top bit set are a
// negative number in two's complement (ten binary digits are 10 bits, octal
// 30, hexadecimal 40). Results are written the same way: negative numbers as
// ten digits (places ignored), the others padded to places.

struct TNumberSystem {
  int Radix;
  int Bits;  // of ten digits
};

constexpr TNumberSystem kBin{2, 10};
constexpr TNumberSystem kOct{8, 30};
constexpr TNumberSystem kDec{10, 0};
constexpr TNumberSystem kHex{16, 40};
constexpr size_t kMaxDigits = 10;

// The signed value of a digit text; false (#NUM!) for more than ten digits or
// a character that is no digit of the system.
bool ReadDigits(std::u16string_view AText, const TNumberSystem& ASystem, int64_t& AValue) {
  AValue = 0;
  if (AText.empty()) return true;
  uint64_t magnitude = 0;
  if (AText.size() > kMaxDigits || !RadixToInt(AText, ASystem.Radix, magnitude)) return false;
  const uint64_t full = uint64_t{1} << ASystem.Bits;
  AValue = static_cast<int64_t>(magnitude);
  if (AText.size() == kMaxDigits && magnitude >= full / 2) AValue -= static_cast<int64_t>(full);
  return true;
}

// The digit text of AValue in a system; #NUM! outside its ten digits or for
// places outside 1 to 10 or below the digit count.
TCellValue WriteDigits(int64_t AValue, const TNumberSystem& ASystem, const TBuiltinCall& ACall, size_t APlacesArg) {
  const int64_t half = int64_t{1} << (ASystem.Bits - 1);
  if (AValue < -half || AValue >= half) return NumError();
  if (AValue < 0)
    return TCellValue::FromText(IntToRadix(static_cast<uint64_t>(AValue + 2 * half), ASystem.Radix));
  std::u16string digits = IntToRadix(static_cast<uint64_t>(AValue), ASystem.Radix);
  if (ACall.Has(APlacesArg)) {
    const double places = std::trunc(ACall.Number(APlacesArg));
    if (places < 1 || places > static_cast<double>(kMaxDigits) || places < static_cast<double>(digits.size()))
      return NumError();
    digits.insert(0, static_cast<size_t>(places) - digits.size(), u'0');
  }
  return TCellValue::FromText(std::move(digits));
}

template <const TNumberSystem& From, const TNumberSystem& To>
TCellValue EvalConvertDigits(const TBuiltinCall& ACall) {
  int64_t value = 0;
  if constexpr (From.Radix == 10) {
    const double number = std::trunc(ACall.Number(0));
    // Any value past the widest system is refused before it is converted.
    if (!(std::fabs(number) <= 1099511627776.0)) return NumError();
    value = static_cast<int64_t>(number);
  } else if (!ReadDigits(ACall.Text(0), From, value)) {
    return NumError();
  }
  if constexpr (To.Radix == 10)
    return TCellValue::FromNumber(static_cast<double>(value));
  else
    return WriteDigits(value, To, ACall, 1);
}

// ---- bits -------------------------------------------------------------------------
//
// The numbers truncated to whole numbers from 0 to 2^48 - 1 (#NUM! outside);
// a shift moves by at most 53 places, the other way when negative.

constexpr double kTwo48 = 281474976710656.0;

bool ReadBits(const TBuiltinCall& ACall, size_t AIndex, uint64_t& APattern) noexcept {
  const double number = std::trunc(ACall.Number(AIndex));
  if (!(number >= 0 && number < kTwo48)) return false;
  APattern = static_cast<uint64_t>(number);
  return true;
}

enum TBitOperation : uint8_t { boAnd, boOr, boXor, boLeft, boRight };

template <TBitOperation Operation>
TCellValue EvalBits(const TBuiltinCall& ACall) {
  uint64_t a = 0;
  if (!ReadBits(ACall, 0, a)) return NumError();
  if constexpr (Operation == boLeft || Operation == boRight) {
    const double shift = std::trunc(ACall.Number(1));
    if (!(std::fabs(shift) <= 53)) return NumError();
    const double left = Operation == boLeft ? shift : -shift;
    const double scaled = std::ldexp(static_cast<double>(a), static_cast<int>(left));
    return TCellValue::FromNumber(left >= 0 ? scaled : std::floor(scaled));
  } else {
    uint64_t b = 0;
    if (!ReadBits(ACall, 1, b)) return NumError();
    const uint64_t result = Operation == boAnd ? a & b : Operation == boOr ? a | b : a ^ b;
    return TCellValue::FromNumber(static_cast<double>(result));
  }
}

TCellValue EvalDelta(const TBuiltinCall& ACall) {
  return TCellValue::FromNumber(ACall.Number(0) == ACall.Number(1) ? 1 : 0);
}

TCellValue EvalGeStep(const TBuiltinCall& ACall) {
  return TCellValue::FromNumber(ACall.Number(0) >= ACall.Number(1) ? 1 : 0);
}

// ---- error function -----------------------------------------------------------

TCellValue EvalErf(const TBuiltinCall& ACall) {
  const double lower = ACall.Number(0);
  if (!ACall.Has(1)) return FiniteNumber(std::erf(lower));
  return FiniteNumber(std::erf(ACall.Number(1)) - std::erf(lower));
}

TCellValue EvalErfPrecise(const TBuiltinCall& ACall) { return FiniteNumber(std::erf(ACall.Number(0))); }
TCellValue EvalErfc(const TBuiltinCall& ACall) { return FiniteNumber(std::erfc(ACall.Number(0))); }

// ---- Bessel functions -------------------------------------------------------------
//
// The order is truncated and must not be negative; J and I take negative x by
// their symmetry (f(-x) = (-1)^n f(x)), Y and K have no value at x <= 0.
// Orders 0 and 1 come from the library (J and Y below x = 25, where its
// series are exact; the Hankel expansion above, where the library's
// asymptotic form loses digits). Higher orders follow from the recurrences in
// their stable directions: Y and K upward, I downward (Miller's method), J
// upward below its order and downward above it.

enum TBesselKind : uint8_t { bkJ, bkY, bkI, bkK };

// Orders past this bound are refused: the recurrences cost one step each.
constexpr double kMaxBesselOrder = 10000;
constexpr double kHankelFrom = 25;

// The sums of the large-argument expansions for order 0 or 1: the Hankel
// P and Q of J and Y, and the series of I (alternating) and K.
struct TAsymptoticSums {
  double P = 0;
  double Q = 0;
  double Alternating = 0;
  double Plain = 0;
};

TAsymptoticSums AsymptoticSums(int AOrder, double x) {
  const double mu = 4.0 * AOrder * AOrder;
  TAsymptoticSums sums;
  double term = 1;
  double previous = HUGE_VAL;
  for (int k = 0; k < 400; ++k) {
    const double magnitude = std::fabs(term);
    if (magnitude > previous || magnitude < 1e-17) break;
    previous = magnitude;
    const double sign = k % 2 == 0 ? 1 : -1;
    sums.Alternating += sign * term;
    sums.Plain += term;
    if (k % 2 == 0)
      sums.P += (k % 4 == 0 ? 1 : -1) * term;
    else
      sums.Q += (k % 4 == 1 ? 1 : -1) * term;
    const double odd = 2.0 * k + 1;
    term *= (mu - odd * odd) / ((k + 1) * 8.0 * x);
  }
  return sums;
}

// J and Y of order 0 or 1 for x >= 25 from the Hankel expansion; the phase
// is built from cos x and sin x of the exact argument.
void HankelBessel(int AOrder, double x, double& AJ, double& AY) {
  const TAsymptoticSums sums = AsymptoticSums(AOrder, x);
  const double c = std::cos(x);
  const double s = std::sin(x);
  // cos and sin of x - pi/4 (order 0) or x - 3pi/4 (order 1), times sqrt 2.
  const double cosPhase = AOrder == 0 ? c + s : s - c;
  const double sinPhase = AOrder == 0 ? s - c : -(s + c);
  const double scale = std::sqrt(1 / (std::numbers::pi * x));
  AJ = scale * (sums.P * cosPhase - sums.Q * sinPhase);
  AY = scale * (sums.P * sinPhase + sums.Q * cosPhase);
}

// Recurrences rescale by this factor and count how often, so that results
// far below or above the double range of their neighbours keep their digits.
constexpr double kRescale = 1e250;
const double kLnRescale = std::log(kRescale);

// Miller's downward recurrence f(j-1) = 2j/x f(j) + ASign f(j+1), started far
// above both n and x: the value at order n, at order 0, and the sum of the
// even orders 2, 4, ..., on one scale; the value at n is ARescaled times
// kRescale larger than on that scale.
struct TDownward {
  double AtOrder = 0;
  double AtZero = 0;
  double EvenSum = 0;
  int Rescaled = 0;
};

TDownward Downward(double n, double x, double ASign) {
  const double top = std::max(n, x);
  TDownward result;
  double above = 0;
  double current = 1;
  bool even = false;
  for (double j = 2 * std::floor((top + std::sqrt(200 * top)) / 2 + 1); j > 0; --j) {
    const double below = 2 * j / x * current + ASign * above;
    above = current;
    current = below;
    if (std::fabs(current) > kRescale) {
      current /= kRescale;
      above /= kRescale;
      result.EvenSum /= kRescale;
      if (j < n) ++result.Rescaled;
    }
    if (even) result.EvenSum += current;
    even = !even;
    if (j == n) result.AtOrder = above;
  }
  result.AtZero = current;
  return result;
}

// A ratio of recurrence values times e^ALogFactor, through logarithms.
double Scaled(double AValue, int ARescaled, double ALogFactor) {
  if (AValue == 0) return 0;
  const double magnitude = std::exp(std::log(std::fabs(AValue)) + ARescaled * kLnRescale + ALogFactor);
  return AValue < 0 ? -magnitude : magnitude;
}

// J_n(x) for n >= x, normalised by J_0 + 2 (J_2 + J_4 + ...) = 1.
double BesselJDownward(double n, double x) {
  const TDownward d = Downward(n, x, -1);
  return Scaled(d.AtOrder / (2 * d.EvenSum - d.AtZero), -d.Rescaled, 0);
}

double BesselJ(double n, double x) {
  if (x < kHankelFrom) return std::cyl_bessel_j(n, x);
  double j0 = 0, y0 = 0, j1 = 0, y1 = 0;
  HankelBessel(0, x, j0, y0);
  if (n == 0) return j0;
  HankelBessel(1, x, j1, y1);
  if (n >= x) return BesselJDownward(n, x);
  for (double k = 1; k < n; ++k) j0 = std::exchange(j1, 2 * k / x * j1 - j0);
  return j1;
}

double BesselY(double n, double x) {
  double y0 = 0, y1 = 0;
  if (x < kHankelFrom) {
    if (n <= 1) return std::cyl_neumann(n, x);
    y0 = std::cyl_neumann(0.0, x);
    y1 = std::cyl_neumann(1.0, x);
  } else {
    double j = 0;
    HankelBessel(0, x, j, y0);
    if (n == 0) return y0;
    HankelBessel(1, x, j, y1);
  }
  for (double k = 1; k < n && std::isfinite(y1); ++k) y0 = std::exchange(y1, 2 * k / x * y1 - y0);
  return y1;
}

// Above this argument I and K of order 0 and 1 leave the double range; their
// expansions are taken with e^x apart.
constexpr double kScaledFrom = 700;

// ln I_0(x).
double LnBesselI0(double x) {
  if (x < kScaledFrom) return std::log(std::cyl_bessel_i(0.0, x));
  return x - 0.5 * std::log(2 * std::numbers::pi * x) + std::log(AsymptoticSums(0, x).Alternating);
}

double BesselI(double n, double x) {
  if (x == 0 || (n <= 1 && x < kScaledFrom)) return std::cyl_bessel_i(n, x);
  if (n == 0) return std::exp(LnBesselI0(x));
  const TDownward d = Downward(n, x, 1);
  return Scaled(d.AtOrder / d.AtZero, -d.Rescaled, LnBesselI0(x));
}

double BesselK(double n, double x) {
  double k0 = 0;
  double k1 = 0;
  double logFactor = 0;
  if (x < kScaledFrom) {
    if (n <= 1) return std::cyl_bessel_k(n, x);
    k0 = std::cyl_bessel_k(0.0, x);
    k1 = std::cyl_bessel_k(1.0, x);
  } else {
    // K_v(x) e^x.
    const double scale = std::sqrt(std::numbers::pi / (2 * x));
    k0 = scale * AsymptoticSums(0, x).Plain;
    k1 = scale * AsymptoticSums(1, x).Plain;
    logFactor = -x;
    if (n == 0) k1 = k0;
  }
  int rescaled = 0;
  for (double k = 1; k < n; ++k) {
    k0 = std::exchange(k1, k0 + 2 * k / x * k1);
    if (k1 > kRescale) {
      k0 /= kRescale;
      k1 /= kRescale;
      ++rescaled;
    }
  }
  return Scaled(k1, rescaled, logFactor);
}

template <TBesselKind Kind>
TCellValue EvalBessel(const TBuiltinCall& ACall) {
  const double x = ACall.Number(0);
  const double n = std::trunc(ACall.Number(1));
  if (n < 0 || n > kMaxBesselOrder || !std::isfinite(x)) return NumError();
  if ((Kind == bkY || Kind == bkK) && x <= 0) return NumError();
  const double sign = x < 0 && std::fmod(n, 2) != 0 ? -1 : 1;
  const double a = std::fabs(x);
  try {
    switch (Kind) {
      case bkJ: return FiniteNumber(sign * BesselJ(n, a));
      case bkY: return FiniteNumber(BesselY(n, a));
      case bkI: return FiniteNumber(sign * BesselI(n, a));
      case bkK: return FiniteNumber(BesselK(n, a));
    }
  } catch (const std::exception&) {
  }
  return NumError();
}

// ---- CONVERT ------------------------------------------------------------------------
//
// Units of length (base metre), mass (base kilogram) and temperature, names
// without case; units of two families do not convert (#N/A).

enum TUnitFamily : uint8_t { ufLength, ufMass, ufTemperature };
enum TTemperature : uint8_t { tCelsius, tFahrenheit, tKelvin };

struct TUnit {
  std::u16string_view Name;
  TUnitFamily Family;
  double Factor;  // to the base unit; the scale for temperatures
};

constexpr TUnit kUnits[] = {
    {u"m", ufLength, 1},         {u"ft", ufLength, 0.3048},     {u"foot", ufLength, 0.3048},
    {u"feet", ufLength, 0.3048}, {u"in", ufLength, 0.0254},     {u"inch", ufLength, 0.0254},
    {u"mi", ufLength, 1609.344}, {u"km", ufLength, 1000},       {u"cm", ufLength, 0.01},
    {u"mm", ufLength, 0.001},    {u"yd", ufLength, 0.9144},     {u"kg", ufMass, 1},
    {u"lbm", ufMass, 0.45359237}, {u"lb", ufMass, 0.45359237},  {u"g", ufMass, 0.001},
    {u"ozm", ufMass, 0.028349523125}, {u"c", ufTemperature, tCelsius}, {u"cel", ufTemperature, tCelsius},
    {u"f", ufTemperature, tFahrenheit}, {u"fah", ufTemperature, tFahrenheit},
    {u"k", ufTemperature, tKelvin}, {u"kel", ufTemperature, tKelvin},
};

const TUnit* FindUnit(std::u16string_view AName) {
  const std::u16string name = AsciiLowerCase(AName);
  for (const TUnit& unit : kUnits)
    if (unit.Name == name) return &unit;
  return nullptr;
}

double ToCelsius(double AValue, int AScale) {
  switch (AScale) {
    case tFahrenheit: return (AValue - 32) * 5 / 9;
    case tKelvin: return AValue - 273.15;
    default: return AValue;
  }
}

double FromCelsius(double AValue, int AScale) {
  switch (AScale) {
    case tFahrenheit: return AValue * 9 / 5 + 32;
    case tKelvin: return AValue + 273.15;
    default: return AValue;
  }
}

TCellValue EvalConvert(const TBuiltinCall& ACall) {
  const double x = ACall.Number(0);
  const TUnit* from = FindUnit(ACall.Text(1));
  const TUnit* to = FindUnit(ACall.Text(2));
  if (from == nullptr || to == nullptr || from->Family != to->Family) return TCellValue::FromError(ceNA);
  if (from->Family != ufTemperature) return FiniteNumber(x * from->Factor / to->Factor);
  const int fromScale = static_cast<int>(from->Factor);
  const int toScale = static_cast<int>(to->Factor);
  if (fromScale == toScale) return FiniteNumber(x);
  // Fahrenheit to kelvin and back go through Celsius.
  return FiniteNumber(FromCelsius(ToCelsius(x, fromScale), toScale));
}

constexpr TParamList kDigitsOnly = Params(pText);
constexpr TParamList kDigitsPlaces = Params(pText, pAddInNumber.Opt());
constexpr TParamList kNumberPlaces = Params(pAddInNumber, pAddInNumber.Opt());

constexpr TBuiltinFunction kEngineeringFunctions[] = {
    {u"BIN2DEC", &EvalConvertDigits<kBin, kDec>, kDigitsOnly},
    {u"BIN2HEX", &EvalConvertDigits<kBin, kHex>, kDigitsPlaces},
    {u"BIN2OCT", &EvalConvertDigits<kBin, kOct>, kDigitsPlaces},
    {u"DEC2BIN", &EvalConvertDigits<kDec, kBin>, kNumberPlaces},
    {u"DEC2HEX", &EvalConvertDigits<kDec, kHex>, kNumberPlaces},
    {u"DEC2OCT", &EvalConvertDigits<kDec, kOct>, kNumberPlaces},
    {u"HEX2BIN", &EvalConvertDigits<kHex, kBin>, kDigitsPlaces},
    {u"HEX2DEC", &EvalConvertDigits<kHex, kDec>, kDigitsOnly},
    {u"HEX2OCT", &EvalConvertDigits<kHex, kOct>, kDigitsPlaces},
    {u"OCT2BIN", &EvalConvertDigits<kOct, kBin>, kDigitsPlaces},
    {u"OCT2DEC", &EvalConvertDigits<kOct, kDec>, kDigitsOnly},
    {u"OCT2HEX", &EvalConvertDigits<kOct, kHex>, kDigitsPlaces},
    {u"BITAND", &EvalBits<boAnd>, kTwoNumbers},
    {u"BITOR", &EvalBits<boOr>, kTwoNumbers},
    {u"BITXOR", &EvalBits<boXor>, kTwoNumbers},
    {u"BITLSHIFT", &EvalBits<boLeft>, kTwoNumbers},
    {u"BITRSHIFT", &EvalBits<boRight>, kTwoNumbers},
    {u"DELTA", &EvalDelta, Params(pAddInNumber, pAddInNumber.Opt(0))},
    {u"GESTEP", &EvalGeStep, Params(pAddInNumber, pAddInNumber.Opt(0))},
    {u"ERF", &EvalErf, Params(pAddInNumber, pAddInNumber.Opt())},
    {u"ERF.PRECISE", &EvalErfPrecise, Params(pNumber)},
    {u"ERFC", &EvalErfc, Params(pNumber)},
    {u"ERFC.PRECISE", &EvalErfc, Params(pNumber)},
    {u"BESSELJ", &EvalBessel<bkJ>, kTwoNumbers},
    {u"BESSELY", &EvalBessel<bkY>, kTwoNumbers},
    {u"BESSELI", &EvalBessel<bkI>, kTwoNumbers},
    {u"BESSELK", &EvalBessel<bkK>, kTwoNumbers},
    {u"CONVERT", &EvalConvert, Params(pNumber, pText, pText)},
};

}  // namespace

std::span<const TBuiltinFunction> EngineeringFunctions() noexcept { return kEngineeringFunctions; }

}  // namespace corvanite
