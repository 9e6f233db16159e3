#include "Corvanite.Formula.Builtins.Logical.h"

#include <cmath>
#include <string>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"

namespace corvanite {

namespace {

// IF, IFERROR, IFNA and CHOOSE with two or more arguments are normally
// evaluated lazily by the evaluator; these are their forms over arguments
// that were all evaluated.
TCellValue EvalIf(const TBuiltinCall& ACall) {
  const TCellValue& condition = ACall.Args[0].First();
  if (condition.Kind == cvkError) return condition;
  if (IsTruthy(condition)) return ACall.Args[1].First();
  return ACall.Count() > 2 ? ACall.Args[2].First() : TCellValue::FromBoolean(false);
}

TCellValue EvalIfError(const TBuiltinCall& ACall) {
  const TCellValue& value = ACall.Args[0].First();
  return value.Kind == cvkError ? ACall.Args[1].First() : value;
}

TCellValue EvalIfNa(const TBuiltinCall& ACall) {
  const TCellValue& value = ACall.Args[0].First();
  return value.Kind == cvkError && value.ErrorCode == ceNA ? ACall.Args[1].First() : value;
}

TCellValue EvalChoose(const TBuiltinCall& ACall) {
  double index = 0;
  if (!TryArgToNumber(ACall.Args[0], index)) return TCellValue::FromError(ceValue);
  const int64_t i = TruncToInt64(index);
  if (i < 1 || i >= ACall.Count()) return TCellValue::FromError(ceValue);
  return ACall.Args[static_cast<size_t>(i)].First();
}

TCellValue EvalTrue(const TBuiltinCall&) { return TCellValue::FromBoolean(true); }
TCellValue EvalFalse(const TBuiltinCall&) { return TCellValue::FromBoolean(false); }
TCellValue EvalNa(const TBuiltinCall&) { return TCellValue::FromError(ceNA); }

// Implicit intersection with the evaluating cell. The one-column test comes
// first, so a one-cell range answers only in its own row.
TCellValue EvalSingle(const TBuiltinCall& ACall) {
  const TFormulaArg& arg = ACall.Args[0];
  if (!arg.IsRange || !arg.HasOrigin) return arg.First();
  const int64_t row = static_cast<int64_t>(ACall.Context.EvalRow) - arg.OriginRow;
  const int64_t col = static_cast<int64_t>(ACall.Context.EvalCol) - arg.OriginCol;
  const bool rowInside = row >= 0 && row < arg.RowCount;
  const bool colInside = col >= 0 && col < arg.ColCount;
  int32_t r = -1;  // the cell read, none while negative
  int32_t c = 0;
  if (arg.ColCount == 1 && arg.RowCount >= 1) {
    if (rowInside) r = static_cast<int32_t>(row);
  } else if (arg.RowCount == 1) {
    if (colInside) r = 0, c = static_cast<int32_t>(col);
  } else if (rowInside && colInside) {
    r = static_cast<int32_t>(row);
    c = static_cast<int32_t>(col);
  }
  return r >= 0 && arg.HoldsCell(r, c) ? arg.CellAt(r, c) : TCellValue::FromError(ceValue);
}

// AND, OR and XOR read every flattened value, errors as false; no value at
// all is #VALUE!.
struct TTruthCount {
  size_t Values = 0;
  size_t Truthy = 0;
};

TTruthCount CountTruthy(const TBuiltinCall& ACall) {
  TTruthCount count;
  ForEachValue(ACall.Args, [&](const TCellValue& v) {
    ++count.Values;
    count.Truthy += IsTruthy(v);
  });
  return count;
}

TCellValue EvalAnd(const TBuiltinCall& ACall) {
  const TTruthCount count = CountTruthy(ACall);
  if (count.Values == 0) return TCellValue::FromError(ceValue);
  return TCellValue::FromBoolean(count.Truthy == count.Values);
}

TCellValue EvalOr(const TBuiltinCall& ACall) {
  const TTruthCount count = CountTruthy(ACall);
  if (count.Values == 0) return TCellValue::FromError(ceValue);
  return TCellValue::FromBoolean(count.Truthy > 0);
}

TCellValue EvalXor(const TBuiltinCall& ACall) {
  const TTruthCount count = CountTruthy(ACall);
  if (count.Values == 0) return TCellValue::FromError(ceValue);
  return TCellValue::FromBoolean(count.Truthy % 2 == 1);
}

TCellValue EvalNot(const TBuiltinCall& ACall) { return TCellValue::FromBoolean(!IsTruthy(ACall.Args[0].First())); }

// ---- information --------------------------------------------------------------

template <bool (*Test)(const TCellValue&)>
TCellValue EvalIs(const TBuiltinCall& ACall) {
  return TCellValue::FromBoolean(Test(ACall.Args[0].First()));
}

bool IsBlankValue(const TCellValue& AValue) { return AValue.Kind == cvkEmpty; }
bool IsErrorValue(const TCellValue& AValue) { return AValue.Kind == cvkError; }
bool IsNaValue(const TCellValue& AValue) { return AValue.Kind == cvkError && AValue.ErrorCode == ceNA; }
bool IsErrValue(const TCellValue& AValue) { return AValue.Kind == cvkError && AValue.ErrorCode != ceNA; }
bool IsNumberValue(const TCellValue& AValue) { return AValue.Kind == cvkNumber; }
bool IsTextValue(const TCellValue& AValue) { return AValue.Kind == cvkText; }
bool IsLogicalValue(const TCellValue& AValue) { return AValue.Kind == cvkBoolean; }
bool IsNonTextValue(const TCellValue& AValue) { return AValue.Kind != cvkText; }

// The parity of the number truncated toward zero; fmod keeps it exact at
// any magnitude, without an integer conversion.
TCellValue Parity(const TBuiltinCall& ACall, bool AEven) {
  double number = 0;
  if (!TryArgToNumber(ACall.Args[0], number)) return TCellValue::FromError(ceValue);
  const bool even = std::fmod(std::trunc(number), 2.0) == 0;
  return TCellValue::FromBoolean(even == AEven);
}

TCellValue EvalIsEven(const TBuiltinCall& ACall) { return Parity(ACall, true); }
TCellValue EvalIsOdd(const TBuiltinCall& ACall) { return Parity(ACall, false); }

// The one function of the family that passes an error on.
TCellValue EvalN(const TBuiltinCall& ACall) {
  if (ACall.Count() == 0) return TCellValue::FromNumber(0);
  const TCellValue& value = ACall.Args[0].First();
  switch (value.Kind) {
    case cvkNumber: return TCellValue::FromNumber(value.Number);
    case cvkBoolean: return TCellValue::FromNumber(value.BooleanValue ? 1 : 0);
    case cvkError: return value;
    default: return TCellValue::FromNumber(0);
  }
}

TCellValue EvalType(const TBuiltinCall& ACall) {
  switch (ACall.Args[0].First().Kind) {
    case cvkText: return TCellValue::FromNumber(2);
    case cvkBoolean: return TCellValue::FromNumber(4);
    case cvkError: return TCellValue::FromNumber(16);
    default: return TCellValue::FromNumber(1);
  }
}

// ---- IFS and SWITCH -------------------------------------------------------------

TCellValue EvalIfs(const TBuiltinCall& ACall) {
  for (size_t i = 0; i + 1 < ACall.Args.size(); i += 2)
    if (IsTruthy(ACall.Args[i].First())) return ACall.Args[i + 1].First();
  return TCellValue::FromError(ceNA);
}

// A case matches by display text in any ASCII case, or as equal numbers
// when both sides read as numbers (so 1 matches "1" and TRUE).
TCellValue EvalSwitch(const TBuiltinCall& ACall) {
  const TCellValue& expression = ACall.Args[0].First();
  const std::u16string expressionText = expression.ToDisplayString();
  double expressionNumber = 0;
  const bool expressionIsNumber = TryValueToNumber(expression, expressionNumber);
  size_t i = 1;
  for (; i + 1 < ACall.Args.size(); i += 2) {
    const TCellValue& candidate = ACall.Args[i].First();
    double number = 0;
    if (SameTextAscii(candidate.ToDisplayString(), expressionText) ||
        (expressionIsNumber && TryValueToNumber(candidate, number) && number == expressionNumber))
      return ACall.Args[i + 1].First();
  }
  return i < ACall.Args.size() ? ACall.Args[i].First() : TCellValue::FromError(ceNA);
}

constexpr TBuiltinFunction kLogicalFunctions[] = {
    {u"SINGLE", 1, 1, &EvalSingle},
    {u"IF", 2, 3, &EvalIf},
    {u"IFERROR", 2, 2, &EvalIfError},
    {u"IFNA", 2, 2, &EvalIfNa},
    {u"AND", 1, -1, &EvalAnd},
    {u"OR", 1, -1, &EvalOr},
    {u"XOR", 1, -1, &EvalXor},
    {u"NOT", 1, 1, &EvalNot},
    {u"TRUE", 0, 0, &EvalTrue},
    {u"FALSE", 0, 0, &EvalFalse},
    {u"CHOOSE", 2, -1, &EvalChoose},
    {u"ISBLANK", 1, 1, &EvalIs<IsBlankValue>},
    {u"ISERROR", 1, 1, &EvalIs<IsErrorValue>},
    {u"ISERR", 1, 1, &EvalIs<IsErrValue>},
    {u"ISNA", 1, 1, &EvalIs<IsNaValue>},
    {u"ISNUMBER", 1, 1, &EvalIs<IsNumberValue>},
    {u"ISTEXT", 1, 1, &EvalIs<IsTextValue>},
    {u"ISLOGICAL", 1, 1, &EvalIs<IsLogicalValue>},
    {u"ISNONTEXT", 1, 1, &EvalIs<IsNonTextValue>},
    {u"ISEVEN", 1, 1, &EvalIsEven},
    {u"ISODD", 1, 1, &EvalIsOdd},
    {u"N", 0, 1, &EvalN},
    {u"NA", 0, 0, &EvalNa},
    {u"TYPE", 1, 1, &EvalType},
    {u"IFS", 0, -1, &EvalIfs},
    {u"SWITCH", 3, -1, &EvalSwitch},
};

}  // namespace

std::span<const TBuiltinFunction> LogicalFunctions() noexcept { return kLogicalFunctions; }

}  // namespace corvanite
