#include "Corvanite.Formula.Builtins.Finance.h"

#include <cmath>
#include <utility>
#include <vector>

namespace corvanite {

namespace {

TCellValue ErrorValue(TCellErrorCode ACode) { return TCellValue::FromError(ACode); }

// A rate of smaller magnitude is the zero rate.
constexpr double kZeroRate = 1e-12;
// Newton's method: rounds, the step that counts as converged, and the
// derivative below which it cannot go on.
constexpr int kNewtonRounds = 40;
constexpr double kNewtonTolerance = 1e-8;
constexpr double kVanishingDerivative = 1e-14;

// The first ACount arguments as numbers; false when one does not convert.
bool RequiredNumbers(const TBuiltinCall& ACall, int ACount, double* ANumbers) noexcept {
  for (int i = 0; i < ACount; ++i)
    if (!TryArgToNumber(ACall.Args[static_cast<size_t>(i)], ANumbers[i])) return false;
  return true;
}

// An optional argument: 0 when missing or when it does not convert.
double OptionalNumber(const TBuiltinCall& ACall, int AIndex) noexcept {
  double value = 0;
  if (AIndex >= ACall.Count() || !TryArgToNumber(ACall.Args[static_cast<size_t>(AIndex)], value)) return 0;
  return value;
}

// Where Newton's method starts: the guess when it converts, 0 for an error
// value, else ADefault.
double StartingGuess(const TBuiltinCall& ACall, int AIndex, double ADefault) noexcept {
  if (AIndex >= ACall.Count()) return ADefault;
  const TCellValue& guess = ACall.Args[static_cast<size_t>(AIndex)].First();
  double value = 0;
  if (TryValueToNumber(guess, value)) return value;
  return guess.Kind == cvkError ? 0 : ADefault;
}

bool IsZeroRate(double ARate) noexcept { return std::fabs(ARate) < kZeroRate; }

// PMT(rate, nper, pv, [fv], [type])
TCellValue EvalPmt(const TBuiltinCall& ACall) {
  double n[3];
  if (!RequiredNumbers(ACall, 3, n)) return ErrorValue(ceValue);
  const double rate = n[0], nper = n[1], pv = n[2];
  const double fv = OptionalNumber(ACall, 3), type = OptionalNumber(ACall, 4);
  if (IsZeroRate(rate)) return FiniteNumber(-(pv + fv) / nper);
  const double g = std::pow(1 + rate, nper);
  return FiniteNumber(-(pv * g + fv) / ((1 + rate * type) * (g - 1) / rate));
}

// FV(rate, nper, pmt, [pv], [type])
TCellValue EvalFv(const TBuiltinCall& ACall) {
  double n[3];
  if (!RequiredNumbers(ACall, 3, n)) return ErrorValue(ceValue);
  const double rate = n[0], nper = n[1], pmt = n[2];
  const double pv = OptionalNumber(ACall, 3), type = OptionalNumber(ACall, 4);
  if (IsZeroRate(rate)) return FiniteNumber(-(pv + pmt * nper));
  const double g = std::pow(1 + rate, nper);
  return FiniteNumber(-pv * g - pmt * (1 + rate * type) * (g - 1) / rate);
}

// PV(rate, nper, pmt, [fv], [type])
TCellValue EvalPv(const TBuiltinCall& ACall) {
  double n[3];
  if (!RequiredNumbers(ACall, 3, n)) return ErrorValue(ceValue);
  const double rate = n[0], nper = n[1], pmt = n[2];
  const double fv = OptionalNumber(ACall, 3), type = OptionalNumber(ACall, 4);
  if (IsZeroRate(rate)) return FiniteNumber(-(fv + pmt * nper));
  const double g = std::pow(1 + rate, nper);
  return FiniteNumber(-(fv + pmt * (1 + rate * type) * (g - 1) / rate) / g);
}

// NPER(rate, pmt, pv, [fv], [type])
TCellValue EvalNper(const TBuiltinCall& ACall) {
  double n[3];
  if (!RequiredNumbers(ACall, 3, n)) return ErrorValue(ceValue);
  const double rate = n[0], pmt = n[1], pv = n[2];
  const double fv = OptionalNumber(ACall, 3), type = OptionalNumber(ACall, 4);
  if (IsZeroRate(rate)) {
    if (std::fabs(pmt) < kZeroRate) return ErrorValue(ceDiv0);
    return FiniteNumber(-(pv + fv) / pmt);
  }
  const double f = 1 + rate * type;
  return FiniteNumber(std::log((pmt * f - fv * rate) / (pmt * f + pv * rate)) / std::log(1 + rate));
}

// NPV(rate, value1, ...): every value that converts takes the next period,
// empty cells included; the others take none.
TCellValue EvalNpv(const TBuiltinCall& ACall) {
  double rate = 0;
  if (!TryArgToNumber(ACall.Args[0], rate)) return ErrorValue(ceValue);
  double sum = 0;
  double period = 0;
  const auto add = [&](const TCellValue& AValue) {
    double value = 0;
    if (!TryValueToNumber(AValue, value)) return;
    period += 1;
    sum += value / std::pow(1 + rate, period);
  };
  for (size_t i = 1; i < ACall.Args.size(); ++i) {
    const TFormulaArg& arg = ACall.Args[i];
    if (arg.IsRange)
      ForEachCell(arg, add);
    else
      add(arg.First());
  }
  return FiniteNumber(sum);
}

// IRR(values, [guess]) by Newton's method. A value's period is its index in
// the first argument, whether or not it converts. No convergence within the
// rounds, or a vanishing derivative, is #NUM!.
TCellValue EvalIrr(const TBuiltinCall& ACall) {
  // The flows that convert, with their periods, read once for every round.
  std::vector<std::pair<size_t, double>> flows;
  size_t period = 0;
  ForEachCell(ACall.Args[0], [&](const TCellValue& AValue) {
    double cf = 0;
    if (TryValueToNumber(AValue, cf)) flows.emplace_back(period, cf);
    ++period;
  });
  double r = StartingGuess(ACall, 1, 0.1);
  for (int round = 0; round < kNewtonRounds; ++round) {
    double npv = 0;
    double derivative = 0;
    for (const auto& [k, cf] : flows) {
      const double kk = static_cast<double>(k);
      npv += cf / std::pow(1 + r, kk);
      if (k >= 1) derivative += -kk * cf / std::pow(1 + r, kk + 1);
    }
    if (!(std::fabs(derivative) >= kVanishingDerivative)) return ErrorValue(ceNum);
    const double next = r - npv / derivative;
    if (std::fabs(next - r) < kNewtonTolerance) return FiniteNumber(next);
    r = next;
  }
  return ErrorValue(ceNum);
}

// RATE(nper, pmt, pv, [fv], [type], [guess]) by Newton's method, with the
// same failures as IRR; a rate that reaches zero is the answer.
TCellValue EvalRate(const TBuiltinCall& ACall) {
  double n[3];
  if (!RequiredNumbers(ACall, 3, n)) return ErrorValue(ceValue);
  const double nper = n[0], pmt = n[1], pv = n[2];
  const double fv = OptionalNumber(ACall, 3), type = OptionalNumber(ACall, 4);
  double r = StartingGuess(ACall, 5, 0.1);
  for (int round = 0; round < kNewtonRounds; ++round) {
    if (IsZeroRate(r)) return FiniteNumber(r);
    const double t = std::pow(1 + r, nper);
    const double t1 = std::pow(1 + r, nper - 1);
    const double h = 1 + r * type;
    const double value = pv * t + pmt * h * (t - 1) / r + fv;
    const double derivative =
        nper * pv * t1 + pmt * h * (nper * r * t1 - (t - 1)) / (r * r) + pmt * type * (t - 1) / r;
    if (!(std::fabs(derivative) >= kVanishingDerivative)) return ErrorValue(ceNum);
    const double next = r - value / derivative;
    if (std::fabs(next - r) < kNewtonTolerance) return FiniteNumber(next);
    r = next;
  }
  return ErrorValue(ceNum);
}

// In the dispatcher's order.
constexpr TBuiltinFunction kFinanceFunctions[] = {
    {u"PMT", 3, 5, &EvalPmt}, {u"FV", 3, 5, &EvalFv},   {u"PV", 3, 5, &EvalPv},     {u"NPER", 3, 5, &EvalNper},
    {u"NPV", 2, -1, &EvalNpv}, {u"IRR", 1, 2, &EvalIrr}, {u"RATE", 3, 6, &EvalRate},
};

}  // namespace

std::span<const TBuiltinFunction> FinanceFunctions() noexcept { return kFinanceFunctions; }

}  // namespace corvanite
