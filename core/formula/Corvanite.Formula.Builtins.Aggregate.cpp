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

// Only cells of kind number take part; text, booleans, empty cells and
// errors are skipped wherever they stand.
struct TNumberStats {
  double Sum = 0;
  double Product = 1;
  double Min = 0;
  double Max = 0;
  int32_t Count = 0;

  void Add(const TCellValue& AValue) noexcept {
    if (AValue.Kind == cvkNumber) AddNumber(AValue.Number);
  }

  void AddNumber(double x) noexcept {
    if (Count == 0 || x < Min) Min = x;
    if (Count == 0 || x > Max) Max = x;
    Sum += x;
    Product *= x;
    ++Count;
  }
};

TNumberStats StatsOf(std::span<const TFormulaArg> AArgs) {
  TNumberStats stats;
  for (const TFormulaArg& arg : AArgs)
    ForEachCellSplit(
        arg, [&](double x) { stats.AddNumber(x); }, [](const TCellValue&) {}, [](uint64_t) {});
  return stats;
}

TCellValue AverageOf(const TNumberStats& AStats) {
  if (AStats.Count == 0) return TCellValue::FromError(ceDiv0);
  return TCellValue::FromNumber(AStats.Sum / AStats.Count);
}

TCellValue EvalSum(const TBuiltinCall& ACall) { return TCellValue::FromNumber(StatsOf(ACall.Args).Sum); }
TCellValue EvalAverage(const TBuiltinCall& ACall) { return AverageOf(StatsOf(ACall.Args)); }
TCellValue EvalMin(const TBuiltinCall& ACall) { return TCellValue::FromNumber(StatsOf(ACall.Args).Min); }
TCellValue EvalMax(const TBuiltinCall& ACall) { return TCellValue::FromNumber(StatsOf(ACall.Args).Max); }
TCellValue EvalCount(const TBuiltinCall& ACall) { return TCellValue::FromNumber(StatsOf(ACall.Args).Count); }

TCellValue EvalProduct(const TBuiltinCall& ACall) {
  const TNumberStats stats = StatsOf(ACall.Args);
  return TCellValue::FromNumber(stats.Count == 0 ? 0 : stats.Product);
}

TCellValue EvalCountA(const TBuiltinCall& ACall) {
  int32_t count = 0;
  for (const TFormulaArg& arg : ACall.Args) count += CountNonEmpty(arg);
  return TCellValue::FromNumber(count);
}

TCellValue EvalCountBlank(const TBuiltinCall& ACall) {
  int32_t count = 0;
  for (const TFormulaArg& arg : ACall.Args) count += CountBlanks(arg);
  return TCellValue::FromNumber(count);
}

// ---- criteria ---------------------------------------------------------------

enum TCriterionOp : uint8_t { coEqual, coNotEqual, coLess, coGreater, coLessEqual, coGreaterEqual };

// A criterion split once per call into its operator and operand; matching a
// cell then only converts the cell. "*", "?" and "~" are plain characters.
class TCriterion {
 public:
  explicit TCriterion(const TCellValue& ACriterion) {
    const std::u16string text = ACriterion.ToDisplayString();
    const std::u16string_view t = text;
    size_t skip = 0;
    if (t.starts_with(u"<>")) {
      FOp = coNotEqual;
      skip = 2;
    } else if (t.starts_with(u"<=")) {
      FOp = coLessEqual;
      skip = 2;
    } else if (t.starts_with(u">=")) {
      FOp = coGreaterEqual;
      skip = 2;
    } else if (!t.empty() && (t[0] == u'<' || t[0] == u'=' || t[0] == u'>')) {
      FOp = t[0] == u'<' ? coLess : t[0] == u'>' ? coGreater : coEqual;
      skip = 1;
    }
    FOperand = t.substr(skip);
    FOperandIsNumber = TryTextToNumber(FOperand, FOperandNumber);
  }

  [[nodiscard]] bool Matches(const TCellValue& ACell) const {
    // An empty cell is no number: only "", "=" and a "<>" with an operand take it.
    if (ACell.Kind == cvkEmpty) {
      if (FOp == coEqual) return FOperand.empty();
      return FOp == coNotEqual && !FOperand.empty();
    }
    double cellNumber = 0;
    // Without a numeric operand the cell's conversion cannot matter.
    const bool both = FOperandIsNumber && TryValueToNumber(ACell, cellNumber);
    switch (FOp) {
      case coEqual: return both ? cellNumber == FOperandNumber : TextEqualsOperand(ACell);
      case coNotEqual: return both ? cellNumber != FOperandNumber : !TextEqualsOperand(ACell);
      case coLess: return both && cellNumber < FOperandNumber;
      case coGreater: return both && cellNumber > FOperandNumber;
      case coLessEqual: return both && cellNumber <= FOperandNumber;
      case coGreaterEqual: return both && cellNumber >= FOperandNumber;
    }
    return false;
  }

 private:
  [[nodiscard]] bool TextEqualsOperand(const TCellValue& ACell) const {
    switch (ACell.Kind) {
      case cvkEmpty: return FOperand.empty();
      case cvkText: return SameTextAscii(ACell.Text, FOperand);
      default: return SameTextAscii(ACell.ToDisplayString(), FOperand);
    }
  }

  TCriterionOp FOp = coEqual;
  std::u16string FOperand;
  bool FOperandIsNumber = false;
  double FOperandNumber = 0;
};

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
// index up to the shorter list.
TNumberStats ConditionalStats(const TBuiltinCall& ACall) {
  const TFormulaArg& range = ACall.Args[0];
  const TCriterion criterion(ACall.Args[1].First());
  TNumberStats stats;
  if (ACall.Count() <= 2) {
    ForEachCell(range, [&](const TCellValue& cell) {
      if (criterion.Matches(cell)) stats.Add(cell);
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
    return true;
  });
  return stats;
}

TCellValue EvalSumIf(const TBuiltinCall& ACall) { return TCellValue::FromNumber(ConditionalStats(ACall).Sum); }
TCellValue EvalAverageIf(const TBuiltinCall& ACall) { return AverageOf(ConditionalStats(ACall)); }

TCellValue EvalCountIf(const TBuiltinCall& ACall) {
  const TCriterion criterion(ACall.Args[1].First());
  // Empty positions are counted, not visited: a whole column has a million.
  const bool emptyMatches = criterion.Matches(TCellValue::Empty());
  uint64_t count = 0;
  ForEachCell(
      ACall.Args[0], [&](const TCellValue& cell) { count += criterion.Matches(cell); },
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
  for (size_t i = 0; i < length; ++i)
    if (AllMatch(pairs, i)) stats.Add(ArgCellAt(sumRange, i));
  return TCellValue::FromNumber(stats.Sum);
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
  double number = 0;
  if (!TryArgToNumber(ACall.Args[0], number)) return TCellValue::FromError(ceValue);
  double order = 0;
  const bool ascending = ACall.Count() > 2 && TryArgToNumber(ACall.Args[2], order) && std::trunc(order) != 0;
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
  double number = 0;
  if (!TryArgToNumber(ACall.Args[0], number)) return TCellValue::FromError(ceValue);
  int64_t code = TruncToInt64(number);
  if (code >= 100) code -= 100;
  const std::span<const TFormulaArg> values = std::span<const TFormulaArg>(ACall.Args).subspan(1);
  switch (code) {
    case 1: return AverageOf(StatsOf(values));
    case 2: return TCellValue::FromNumber(StatsOf(values).Count);
    case 3: {
      int32_t count = 0;
      for (const TFormulaArg& arg : values) count += CountNonEmpty(arg);
      return TCellValue::FromNumber(count);
    }
    case 4: return TCellValue::FromNumber(StatsOf(values).Max);
    case 5: return TCellValue::FromNumber(StatsOf(values).Min);
    case 6: {
      const TNumberStats stats = StatsOf(values);
      return TCellValue::FromNumber(stats.Count == 0 ? 0 : stats.Product);
    }
    case 9: return TCellValue::FromNumber(StatsOf(values).Sum);
    default: return TCellValue::FromError(ceValue);
  }
}

// Products over the first argument's cell count; shapes are not checked,
// missing cells and values that do not read as numbers count 0.
TCellValue EvalSumProduct(const TBuiltinCall& ACall) {
  const TFormulaArgs& args = ACall.Args;
  const size_t length = ArgCellCount(args[0]);
  double sum = 0;
  for (size_t i = 0; i < length; ++i) {
    double product = 1;
    for (const TFormulaArg& arg : args) {
      double factor = 0;
      if (!arg.IsRange) {
        if (!TryValueToNumber(arg.Scalar, factor)) factor = 0;
      } else if (i < arg.Cells.size()) {
        if (!TryValueToNumber(arg.Cells.At(i), factor)) factor = 0;
      }
      product *= factor;
    }
    sum += product;
  }
  return TCellValue::FromNumber(sum);
}

constexpr TBuiltinFunction kAggregateFunctions[] = {
    {u"SUM", 0, -1, &EvalSum},
    {u"AVERAGE", 0, -1, &EvalAverage},
    {u"MIN", 0, -1, &EvalMin},
    {u"MAX", 0, -1, &EvalMax},
    {u"COUNT", 0, -1, &EvalCount},
    {u"COUNTA", 0, -1, &EvalCountA},
    {u"COUNTBLANK", 0, -1, &EvalCountBlank},
    {u"PRODUCT", 0, -1, &EvalProduct},
    {u"SUMIF", 2, 3, &EvalSumIf},
    {u"COUNTIF", 2, 2, &EvalCountIf},
    {u"SUMIFS", 3, -1, &EvalSumIfs},
    {u"COUNTIFS", 2, -1, &EvalCountIfs},
    {u"AVERAGEIF", 2, 3, &EvalAverageIf},
    {u"RANK", 2, 3, &EvalRank},
    {u"RANK.EQ", 2, 3, &EvalRank},
    {u"SUBTOTAL", 2, -1, &EvalSubtotal},
    {u"SUMPRODUCT", 1, -1, &EvalSumProduct},
};

}  // namespace

std::span<const TBuiltinFunction> AggregateFunctions() noexcept { return kAggregateFunctions; }

}  // namespace corvanite
