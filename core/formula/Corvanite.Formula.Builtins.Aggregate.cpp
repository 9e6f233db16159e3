#include "Corvanite.Formula.Builtins.Aggregate.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"

namespace corvanite {

namespace {

// The numbers of the arguments as the aggregates read them: every number in
// a range or reference (text, booleans and empty cells there are skipped),
// direct values converted (text that reads as no number is #VALUE!), an
// omitted argument as 0. The first error value met is the result, unless
// errors are skipped (COUNT).
struct TNumberStats {
  double Sum = 0;
  double Product = 1;
  double Min = 0;
  double Max = 0;
  int32_t Count = 0;
  TCellValue Error;  // empty while none was met

  [[nodiscard]] bool Failed() const noexcept { return Error.Kind == cvkError; }

  void Add(const TCellValue& AValue) {
    if (AValue.Kind == cvkNumber)
      AddNumber(AValue.Number);
    else if (AValue.Kind == cvkError && !Failed())
      Error = AValue;
  }

  void AddNumber(double x) noexcept {
    if (Count == 0 || x < Min) Min = x;
    if (Count == 0 || x > Max) Max = x;
    Sum += x;
    Product *= x;
    ++Count;
  }
};

TNumberStats StatsOf(std::span<const TFormulaArg> AArgs, bool ASkipErrors = false) {
  TNumberStats stats;
  for (const TFormulaArg& arg : AArgs) {
    if (arg.IsMissing) {
      stats.AddNumber(0);
      continue;
    }
    if (!arg.IsRange && !arg.HasOrigin) {
      double number = 0;
      if (arg.Scalar.Kind == cvkError) {
        if (!ASkipErrors) stats.Error = arg.Scalar;
      } else if (TryValueToNumber(arg.Scalar, number)) {
        stats.AddNumber(number);
      } else if (!ASkipErrors) {
        stats.Error = TCellValue::FromError(ceValue);
      }
      if (stats.Failed()) return stats;
      continue;
    }
    ForEachCellSplit(
        arg, [&](double x) { stats.AddNumber(x); },
        [&](const TCellValue& AValue) {
          if (AValue.Kind != cvkError || ASkipErrors) return true;
          stats.Error = AValue;
          return false;
        },
        [](uint64_t) {});
    if (stats.Failed()) return stats;
  }
  return stats;
}

TCellValue AverageOf(const TNumberStats& AStats) {
  if (AStats.Failed()) return AStats.Error;
  if (AStats.Count == 0) return TCellValue::FromError(ceDiv0);
  return TCellValue::FromNumber(AStats.Sum / AStats.Count);
}

TCellValue SumOf(const TNumberStats& AStats) {
  return AStats.Failed() ? AStats.Error : TCellValue::FromNumber(AStats.Sum);
}
TCellValue MinOf(const TNumberStats& AStats) {
  return AStats.Failed() ? AStats.Error : TCellValue::FromNumber(AStats.Min);
}
TCellValue MaxOf(const TNumberStats& AStats) {
  return AStats.Failed() ? AStats.Error : TCellValue::FromNumber(AStats.Max);
}
TCellValue ProductOf(const TNumberStats& AStats) {
  return AStats.Failed() ? AStats.Error : TCellValue::FromNumber(AStats.Count == 0 ? 0 : AStats.Product);
}
TCellValue CountOf(std::span<const TFormulaArg> AArgs) {
  return TCellValue::FromNumber(StatsOf(AArgs, true).Count);
}
// Errors count as values; an omitted argument counts too.
TCellValue CountAOf(std::span<const TFormulaArg> AArgs) {
  int32_t count = 0;
  for (const TFormulaArg& arg : AArgs) count += arg.IsMissing ? 1 : CountNonEmpty(arg);
  return TCellValue::FromNumber(count);
}

TCellValue EvalSum(const TBuiltinCall& ACall) { return SumOf(StatsOf(ACall.Args)); }
TCellValue EvalAverage(const TBuiltinCall& ACall) { return AverageOf(StatsOf(ACall.Args)); }
TCellValue EvalMin(const TBuiltinCall& ACall) { return MinOf(StatsOf(ACall.Args)); }
TCellValue EvalMax(const TBuiltinCall& ACall) { return MaxOf(StatsOf(ACall.Args)); }
TCellValue EvalCount(const TBuiltinCall& ACall) { return CountOf(ACall.Args); }
TCellValue EvalProduct(const TBuiltinCall& ACall) { return ProductOf(StatsOf(ACall.Args)); }
TCellValue EvalCountA(const TBuiltinCall& ACall) { return CountAOf(ACall.Args); }

TCellValue EvalCountBlank(const TBuiltinCall& ACall) {
  int64_t count = 0;
  for (const TFormulaArg& arg : ACall.Args) count += CountBlanks(arg);
  return TCellValue::FromNumber(static_cast<double>(count));
}

// ---- criteria ---------------------------------------------------------------

using TCriterion = TFormulaCriterion;

// One criteria range with its parsed criterion.
struct TCriteriaPair {
  const TFormulaArg* Range;
  TCriterion Criterion;
};

// The pairs of a call from argument AFirst on (range, criterion, range, ...).
std::vector<TCriteriaPair> CriteriaPairs(const TFormulaArgs& AArgs, size_t AFirst) {
  std::vector<TCriteriaPair> pairs;
  pairs.reserve((AArgs.size() - AFirst) / 2);
  for (size_t i = AFirst; i + 1 < AArgs.size(); i += 2) pairs.push_back({&AArgs[i], TCriterion(AArgs[i + 1].First())});
  return pairs;
}

// Every pair matches at the position; the first failing criterion ends the test.
bool AllMatch(const std::vector<TCriteriaPair>& APairs, size_t AIndex) {
  for (const TCriteriaPair& pair : APairs)
    if (!pair.Criterion.Matches(ArgCellAt(*pair.Range, AIndex))) return false;
  return true;
}

// SUMIF and AVERAGEIF: the number cells of the value range (the criteria
// range when there is no third argument) at matching positions, paired by
// index up to the shorter list; an error there is the result.
TNumberStats ConditionalStats(const TBuiltinCall& ACall) {
  const TFormulaArg& range = ACall.Args[0];
  const TCriterion criterion(ACall.Value(1));
  TNumberStats stats;
  if (!ACall.Has(2)) {
    ForEachCell(range, [&](const TCellValue& cell) {
      if (criterion.Matches(cell)) stats.Add(cell);
      return !stats.Failed();
    });
    return stats;
  }
  const TFormulaArg& values = ACall.Args[2];
  const size_t length = std::min(ArgCellCount(range), ArgCellCount(values));
  size_t i = 0;
  ForEachCell(range, [&](const TCellValue& cell) {
    if (i >= length) return false;
    if (criterion.Matches(cell)) stats.Add(ArgCellAt(values, i));
    ++i;
    return !stats.Failed();
  });
  return stats;
}

TCellValue EvalSumIf(const TBuiltinCall& ACall) { return SumOf(ConditionalStats(ACall)); }
TCellValue EvalAverageIf(const TBuiltinCall& ACall) { return AverageOf(ConditionalStats(ACall)); }

TCellValue EvalCountIf(const TBuiltinCall& ACall) {
  const TCriterion criterion(ACall.Value(1));
  // Empty positions are counted, not visited: a whole column has a million.
  const bool emptyMatches = criterion.MatchesEmpty();
  uint64_t count = 0;
  ForEachCellSplit(
      ACall.Args[0], [&](double ANumber) { count += criterion.MatchesNumber(ANumber); },
      [&](const TCellValue& cell) { count += criterion.Matches(cell); },
      [&](uint64_t ACount) { count += emptyMatches ? ACount : 0; });
  return TCellValue::FromNumber(static_cast<double>(count));
}

TCellValue EvalSumIfs(const TBuiltinCall& ACall) {
  if (ACall.Count() % 2 == 0) return TCellValue::FromError(ceValue);
  const TFormulaArg& sumRange = ACall.Args[0];
  const size_t length = ArgCellCount(sumRange);
  const std::vector<TCriteriaPair> pairs = CriteriaPairs(ACall.Args, 1);
  for (const TCriteriaPair& pair : pairs)
    if (ArgCellCount(*pair.Range) != length) return TCellValue::FromError(ceValue);
  TNumberStats stats;
  for (size_t i = 0; i < length && !stats.Failed(); ++i)
    if (AllMatch(pairs, i)) stats.Add(ArgCellAt(sumRange, i));
  return SumOf(stats);
}

TCellValue EvalCountIfs(const TBuiltinCall& ACall) {
  if (ACall.Count() % 2 != 0) return TCellValue::FromError(ceValue);
  const std::vector<TCriteriaPair> pairs = CriteriaPairs(ACall.Args, 0);
  const size_t length = ArgCellCount(*pairs[0].Range);
  for (const TCriteriaPair& pair : pairs)
    if (ArgCellCount(*pair.Range) != length) return TCellValue::FromError(ceValue);
  int32_t count = 0;
  for (size_t i = 0; i < length; ++i) count += AllMatch(pairs, i);
  return TCellValue::FromNumber(count);
}

// ---- RANK, SUBTOTAL, SUMPRODUCT ---------------------------------------------

// Equal values share a rank; a number not in the list is #N/A.
TCellValue EvalRank(const TBuiltinCall& ACall) {
  const double number = ACall.Number(0);
  const bool ascending = ACall.Int(2) != 0;
  int32_t rank = 1;
  bool seen = false;
  ForEachCellSplit(
      ACall.Args[1],
      [&](double cell) {
        if (cell == number) seen = true;
        rank += ascending ? cell < number : cell > number;
      },
      [](const TCellValue&) {});
  return seen ? TCellValue::FromNumber(rank) : TCellValue::FromError(ceNA);
}

// Hidden rows play no part, so codes 101 to 111 act as 1 to 11.
TCellValue EvalSubtotal(const TBuiltinCall& ACall) {
  int64_t code = ACall.Int(0);
  if (code >= 100) code -= 100;
  const std::span<const TFormulaArg> values = std::span<const TFormulaArg>(ACall.Args).subspan(1);
  switch (code) {
    case 1: return AverageOf(StatsOf(values));
    case 2: return CountOf(values);
    case 3: return CountAOf(values);
    case 4: return MaxOf(StatsOf(values));
    case 5: return MinOf(StatsOf(values));
    case 6: return ProductOf(StatsOf(values));
    case 9: return SumOf(StatsOf(values));
    default: return TCellValue::FromError(ceValue);
  }
}

// Products over the first argument's cell count; shapes are not checked,
// missing cells and values that do not read as numbers count 0; an error
// among the factors is the result.
TCellValue EvalSumProduct(const TBuiltinCall& ACall) {
  const TFormulaArgs& args = ACall.Args;
  const size_t length = ArgCellCount(args[0]);
  double sum = 0;
  for (size_t i = 0; i < length; ++i) {
    double product = 1;
    for (const TFormulaArg& arg : args) {
      if (arg.IsRange && i >= arg.Cells.size()) {
        product = 0;
        continue;
      }
      const TCellValue cell = arg.IsRange ? arg.Cells.At(i) : arg.Scalar;
      if (cell.Kind == cvkError) return cell;
      double factor = 0;
      if (!TryValueToNumber(cell, factor)) factor = 0;
      product *= factor;
    }
    sum += product;
  }
  return TCellValue::FromNumber(sum);
}

// The conditional functions read error cells of their criteria ranges as
// values that match no number; COUNT and COUNTA read errors themselves.
constexpr TBuiltinFunction kAggregateFunctions[] = {
    {u"SUM", &EvalSum, Params(pArray.Opt()).Repeating(1)},
    {u"AVERAGE", &EvalAverage, Params(pArray.Opt()).Repeating(1)},
    {u"MIN", &EvalMin, Params(pArray.Opt()).Repeating(1)},
    {u"MAX", &EvalMax, Params(pArray.Opt()).Repeating(1)},
    {u"COUNT", &EvalCount, Params(pArray.Errors().Opt()).Repeating(1)},
    {u"COUNTA", &EvalCountA, Params(pArray.Errors().Opt()).Repeating(1)},
    {u"COUNTBLANK", &EvalCountBlank, Params(pRef.Errors()).Repeating(1)},
    {u"PRODUCT", &EvalProduct, Params(pArray.Opt()).Repeating(1)},
    {u"SUMIF", &EvalSumIf, Params(pRef.Errors(), pValue.Errors(), pRef.Opt())},
    {u"COUNTIF", &EvalCountIf, Params(pRef.Errors(), pValue.Errors())},
    {u"SUMIFS", &EvalSumIfs, Params(pRef, pRef.Errors(), pValue.Errors()).Repeating(2)},
    {u"COUNTIFS", &EvalCountIfs, Params(pRef.Errors(), pValue.Errors()).Repeating(2)},
    {u"AVERAGEIF", &EvalAverageIf, Params(pRef.Errors(), pValue.Errors(), pRef.Opt())},
    {u"RANK", &EvalRank, Params(pNumber, pRef, pInteger.Opt(0))},
    {u"RANK.EQ", &EvalRank, Params(pNumber, pRef, pInteger.Opt(0))},
    {u"SUBTOTAL", &EvalSubtotal, Params(pInteger, pArray).Repeating(1)},
    {u"SUMPRODUCT", &EvalSumProduct, Params(pArray).Repeating(1)},
};
}  // namespace

std::span<const TBuiltinFunction> AggregateFunctions() noexcept { return kAggregateFunctions; }

}  // namespace corvanite
