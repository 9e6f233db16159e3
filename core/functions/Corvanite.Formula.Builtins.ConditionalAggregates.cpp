#include "Corvanite.Formula.Builtins.ConditionalAggregates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Corvanite.Formula.Builtins.Statistics.h"
#include "Corvanite.Formula.CriteriaIndex.h"
#include "Corvanite.Formula.Kernels.Statistics.h"

namespace corvanite {

namespace {


// ---- AVERAGEA, MAXA, MINA ---------------------------------------------------------

template <int Kind>  // 0 mean, 1 max, -1 min
TCellValue EvalWithTextAndLogicals(const TBuiltinCall& C) {
  std::vector<double> values;
  if (TCellValue error = GatherNumbers(C.Args, TGathering::WithTextAndLogicals, values); Failed(error)) return error;
  if (Kind == 0) return values.empty() ? ErrorValue(ceDiv0) : FiniteNumber(MeanOf(values));
  if (values.empty()) return TCellValue::FromNumber(0);
  return TCellValue::FromNumber(Kind > 0 ? *std::max_element(values.begin(), values.end())
                                         : *std::min_element(values.begin(), values.end()));
}

// ---- AVERAGEIFS, MAXIFS, MINIFS ---------------------------------------------------

// The selected numbers of the target range (see SelectByCriteria); ranges
// of another size than the target are #VALUE!.
using TSelection = TCriteriaSelection;

TSelection SelectedValues(const TBuiltinCall& C) {
  const TFormulaArgs& args = C.Args;
  if (args.size() % 2 == 0) return TSelection{.Error = ErrorValue(ceValue)};
  const TFormulaArg& target = args[0];
  const uint64_t length = ArgCellCount(target);
  for (size_t i = 1; i < args.size(); i += 2)
    if (ArgCellCount(args[i]) != length) return TSelection{.Error = ErrorValue(ceValue)};
  return SelectByCriteria(CriteriaPairsOf(args, 1), &target, length);
}

TCellValue EvalAverageIfs(const TBuiltinCall& C) {
  const TSelection s = SelectedValues(C);
  if (Failed(s.Error)) return s.Error;
  if (s.Count == 0) return ErrorValue(ceDiv0);
  return FiniteNumber(s.Sum / static_cast<double>(s.Count));
}

template <bool Max>
TCellValue EvalExtremeIfs(const TBuiltinCall& C) {
  const TSelection s = SelectedValues(C);
  if (Failed(s.Error)) return s.Error;
  return TCellValue::FromNumber(s.Count == 0 ? 0 : Max ? s.Max : s.Min);
}

// ---- TRIMMEAN, PROB, RANK.AVG -----------------------------------------------------

// floor(n p / 2) values dropped at each end.
TCellValue EvalTrimMean(const TBuiltinCall& C) {
  std::vector<double> values;
  if (TCellValue error = GatherNumbers(std::span<const TFormulaArg>(C.Args).first(1), TGathering::NumbersOnly, values);
      Failed(error))
    return error;
  const double percent = C.Number(1);
  if (!(percent >= 0 && percent < 1) || values.empty()) return ErrorValue(ceNum);
  const size_t n = values.size();
  const auto k = static_cast<size_t>(std::floor(static_cast<double>(n) * percent / 2));
  std::sort(values.begin(), values.end());
  return FiniteNumber(MeanOf(std::span<const double>(values).subspan(k, n - 2 * k)));
}

// The probabilities of the values within [lower, upper] (upper omitted:
// the values equal to lower); probabilities outside [0, 1] or not summing
// to 1 are #NUM!.
TCellValue EvalProb(const TBuiltinCall& C) {
  std::vector<double> values;
  std::vector<double> probabilities;
  if (TCellValue error = PairedNumbers(C.Arg(0), C.Arg(1), values, probabilities); Failed(error)) return error;
  if (values.empty()) return ErrorValue(ceNA);
  const double lower = C.Number(2);
  const double upper = C.Has(3) ? C.Number(3) : lower;
  double total = 0;
  double sum = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const double p = probabilities[i];
    if (!(p >= 0 && p <= 1)) return ErrorValue(ceNum);
    total += p;
    if (values[i] >= lower && values[i] <= upper) sum += p;
  }
  if (std::fabs(total - 1) > 1e-10) return ErrorValue(ceNum);
  return FiniteNumber(sum);
}

// Ties share the mean of their ranks; a number not in the list is #N/A.
TCellValue EvalRankAvg(const TBuiltinCall& C) {
  const double number = C.Number(0);
  const bool ascending = C.Int(2) != 0;
  double better = 0;
  double equal = 0;
  ForEachCellSplit(
      C.Arg(1),
      [&](double x) {
        if (x == number)
          ++equal;
        else if (ascending ? x < number : x > number)
          ++better;
      },
      [](const TCellValue&) {});
  if (equal == 0) return ErrorValue(ceNA);
  return TCellValue::FromNumber(better + (equal + 1) / 2);
}

constexpr TBuiltinFunction kConditionalAggregateFunctions[] = {
    {u"AVERAGEA", &EvalWithTextAndLogicals<0>, Params(pArray.Opt()).Repeating(1)},
    {u"MAXA", &EvalWithTextAndLogicals<1>, Params(pArray.Opt()).Repeating(1)},
    {u"MINA", &EvalWithTextAndLogicals<-1>, Params(pArray.Opt()).Repeating(1)},
    {u"AVERAGEIFS", &EvalAverageIfs, Params(pRef.Refs(), pRef.Errors().Refs(), pValue.Errors()).Repeating(2)},
    {u"MAXIFS", &EvalExtremeIfs<true>, Params(pRef.Refs(), pRef.Errors().Refs(), pValue.Errors()).Repeating(2)},
    {u"MINIFS", &EvalExtremeIfs<false>, Params(pRef.Refs(), pRef.Errors().Refs(), pValue.Errors()).Repeating(2)},
    {u"TRIMMEAN", &EvalTrimMean, Params(pArray, pNumber)},
    {u"PROB", &EvalProb, Params(pArray, pArray, pNumber, pNumber.Opt())},
    {u"RANK.AVG", &EvalRankAvg, Params(pNumber, pRef, pInteger.Opt(0))},
};

}  // namespace

std::span<const TBuiltinFunction> ConditionalAggregateFunctions() noexcept { return kConditionalAggregateFunctions; }

}  // namespace corvanite
