#include "Corvanite.Formula.Builtins.Aggregate.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Builtins.Lookup.h"
#include "Corvanite.Formula.CriteriaIndex.h"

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

// The numbers of a range or reference, in row-major order, up to the first
// error unless errors are skipped.
void AddStatsCells(const TFormulaArg& AArg, bool ASkipErrors, TNumberStats& AStats) {
  ForEachCellSplit(
      AArg, [&](double x) { AStats.AddNumber(x); },
      [&](const TCellValue& AValue) {
        if (AValue.Kind != cvkError || ASkipErrors) return true;
        AStats.Error = AValue;
        return false;
      },
      [](uint64_t) {});
}

// Running ranges: within a recalculation pass the statistics of the
// single-column views read so far are kept by sheet, column and first row,
// so a view that extends a shorter one walks only the rows it adds
// (=SUM($A$1:A{r}) down a column costs what each adds). The kept
// statistics are those of walking the shorter view from its first row, and
// the added rows continue that walk in the same order: every result is the
// one a walk of the whole view gives, bit for bit.
struct TRunningKey {
  const IFormulaCellReader* Reader;
  uint64_t SheetId;
  int32_t Col;
  int32_t StartRow;
  bool SkipErrors;
  bool operator==(const TRunningKey&) const = default;
};
struct TRunningKeyHash {
  size_t operator()(const TRunningKey& K) const noexcept {
    return TLookupRangeKeyHash{}(TLookupRangeKey{K.SheetId, K.Col, K.StartRow, K.SkipErrors ? 1 : 0,
                                                 static_cast<int32_t>(reinterpret_cast<uintptr_t>(K.Reader))});
  }
};
struct TRunningStats {
  int32_t EndRow;
  TNumberStats Stats;
};
struct TRunningState {
  uint64_t Generation = 0;
  std::unordered_map<TRunningKey, TRunningStats, TRunningKeyHash> Kept;
};
// Shorter views are walked whole; the kept entries are bounded per pass.
constexpr int32_t kMinRunningRows = 16;
constexpr size_t kMaxRunningEntries = size_t{1} << 16;

// The statistics of a single-column view of at least kMinRunningRows rows
// from an empty start, through what the pass kept; false for any other
// argument or outside a pass.
bool RunningStats(const TFormulaArg& AArg, bool ASkipErrors, TNumberStats& AStats) {
  if (!AArg.IsRange || !AArg.Cells.IsView() || !TLookupCache::PassOpen()) return false;
  const TCellRange& range = AArg.Cells.Range();
  if (range.StartCol != range.EndCol || range.EndRow - range.StartRow + 1 < kMinRunningRows) return false;
  IFormulaCellReader* reader = AArg.Cells.Reader();
  const int32_t sheetIndex = AArg.Cells.SheetIndex();
  const uint64_t sheetId = reader->SheetId(sheetIndex);
  if (sheetId == 0) return false;
  static TRunningState state;
  if (state.Generation != TLookupCache::Generation()) {
    state.Kept.clear();
    state.Generation = TLookupCache::Generation();
  }
  const TRunningKey key{reader, sheetId, range.StartCol, range.StartRow, ASkipErrors};
  int32_t from = range.StartRow;
  AStats = TNumberStats{};
  if (const auto it = state.Kept.find(key); it != state.Kept.end() && it->second.EndRow <= range.EndRow) {
    AStats = it->second.Stats;
    from = it->second.EndRow + 1;
  }
  if (from <= range.EndRow && !AStats.Failed()) {
    const TFormulaArg added = TFormulaArg::FromRange(
        TFormulaCells::View(*reader, sheetIndex, TCellRange{range.StartCol, from, range.StartCol, range.EndRow}),
        range.EndRow - from + 1, 1);
    AddStatsCells(added, ASkipErrors, AStats);
  }
  // A generation advanced by the walk (a cell computed on demand changed
  // the sheet) leaves nothing kept.
  if (state.Generation == TLookupCache::Generation() &&
      (state.Kept.size() < kMaxRunningEntries || state.Kept.contains(key)))
    state.Kept.insert_or_assign(key, TRunningStats{range.EndRow, AStats});
  return true;
}

TNumberStats StatsOf(std::span<const TFormulaArg> AArgs, bool ASkipErrors = false) {
  TNumberStats stats;
  if (!AArgs.empty() && RunningStats(AArgs[0], ASkipErrors, stats)) {
    if (stats.Failed()) return stats;
    AArgs = AArgs.subspan(1);
  }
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
    AddStatsCells(arg, ASkipErrors, stats);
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

// SUMIF and AVERAGEIF: the number cells of the value range (the criteria
// range when there is no third argument) at matching positions, paired by
// index up to the shorter list; an error there is the result.
TNumberStats ConditionalStats(const TBuiltinCall& ACall) {
  const TFormulaArg& range = ACall.Args[0];
  const TCriterion criterion(ACall.Value(1));
  TNumberStats stats;
  if (const TCriteriaPositions found = IndexedMatches(range, criterion)) {
    const TFormulaArg& values = ACall.Has(2) ? ACall.Args[2] : range;
    const size_t length = std::min(ArgCellCount(range), ArgCellCount(values));
    for (const uint32_t at : *found) {
      if (at >= length) break;
      stats.Add(ArgCellAt(values, at));
      if (stats.Failed()) break;
    }
    return stats;
  }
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
  if (const TCriteriaPositions found = IndexedMatches(ACall.Args[0], criterion))
    return TCellValue::FromNumber(static_cast<double>(found->size()));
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
  const std::vector<TCriteriaPair> pairs = CriteriaPairsOf(ACall.Args, 1);
  for (const TCriteriaPair& pair : pairs)
    if (ArgCellCount(*pair.Range) != length) return TCellValue::FromError(ceValue);
  const TCriteriaSelection selection = SelectByCriteria(pairs, &sumRange, length);
  return selection.Error.Kind == cvkError ? selection.Error : TCellValue::FromNumber(selection.Sum);
}

TCellValue EvalCountIfs(const TBuiltinCall& ACall) {
  if (ACall.Count() % 2 != 0) return TCellValue::FromError(ceValue);
  const std::vector<TCriteriaPair> pairs = CriteriaPairsOf(ACall.Args, 0);
  const size_t length = ArgCellCount(*pairs[0].Range);
  for (const TCriteriaPair& pair : pairs)
    if (ArgCellCount(*pair.Range) != length) return TCellValue::FromError(ceValue);
  return TCellValue::FromNumber(static_cast<double>(SelectByCriteria(pairs, nullptr, length).Count));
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
