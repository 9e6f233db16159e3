#include "Corvanite.Formula.Builtins.Aggregate.h"

namespace corvanite {

namespace {

TCellValue EvalSum(const TBuiltinCall& ACall) { return TCellValue::FromNumber(SumNumbers(ACall.Flat())); }

// Products over the first argument's cell count; shapes are not checked,
// missing cells and values that do not read as numbers count 0.
TCellValue EvalSumProduct(const TBuiltinCall& ACall) {
  const TFormulaArgs& args = ACall.Args;
  const size_t length = args[0].IsRange ? args[0].Cells.size() : 1;
  double sum = 0;
  for (size_t i = 0; i < length; ++i) {
    double product = 1;
    for (const TFormulaArg& arg : args) {
      double factor = 0;
      if (!arg.IsRange) {
        if (!TryValueToNumber(arg.Scalar, factor)) factor = 0;
      } else if (i < arg.Cells.size()) {
        if (!TryValueToNumber(arg.Cells[i], factor)) factor = 0;
      }
      product *= factor;
    }
    sum += product;
  }
  return TCellValue::FromNumber(sum);
}

constexpr TBuiltinFunction kAggregateFunctions[] = {
    {u"SUM", 0, -1, &EvalSum},
    {u"SUMPRODUCT", 1, -1, &EvalSumProduct},
};

}  // namespace

std::span<const TBuiltinFunction> AggregateFunctions() noexcept { return kAggregateFunctions; }

}  // namespace corvanite
