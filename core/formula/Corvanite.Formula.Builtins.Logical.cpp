#include "Corvanite.Formula.Builtins.Logical.h"

#include "Corvanite.Base.Math.h"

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

constexpr TBuiltinFunction kLogicalFunctions[] = {
    {u"IF", 2, 3, &EvalIf},           {u"IFERROR", 2, 2, &EvalIfError}, {u"IFNA", 2, 2, &EvalIfNa},
    {u"TRUE", 0, 0, &EvalTrue},       {u"FALSE", 0, 0, &EvalFalse},     {u"CHOOSE", 2, -1, &EvalChoose},
    {u"NA", 0, 0, &EvalNa},
};

}  // namespace

std::span<const TBuiltinFunction> LogicalFunctions() noexcept { return kLogicalFunctions; }

}  // namespace corvanite
