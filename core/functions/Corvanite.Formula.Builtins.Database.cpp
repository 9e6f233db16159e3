#include "Corvanite.Formula.Builtins.Database.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Corvanite.Formula.Builtins.Shared.h"
#include "Corvanite.Formula.Kernels.Statistics.h"

namespace corvanite {

namespace {


// The field cells of the selected records. An invalid field or a database
// without records is #VALUE!.
struct TRecords {
  std::vector<TCellValue> Values;
  std::vector<double> Numbers;  // the number cells among them
  TCellValue Error;             // the first error cell among them
};

bool CollectRecords(const TBuiltinCall& C, TRecords& ARecords) {
  const TFormulaArg& database = C.Arg(0);
  const int32_t column = ResolveDatabaseField(database, C.Arg(1));
  std::vector<double> converted;
  if (!CollectDatabaseColumn(database, C.Arg(2), column, ARecords.Values, converted)) return false;
  for (const TCellValue& value : ARecords.Values) {
    if (value.Kind == cvkNumber)
      ARecords.Numbers.push_back(value.Number);
    else if (value.Kind == cvkError && ARecords.Error.Kind != cvkError)
      ARecords.Error = value;
  }
  return true;
}

enum class TDbKind { Sum, Average, Count, CountA, Get, Max, Min, Product, StDev, StDevP, Var, VarP };

template <TDbKind Kind>
TCellValue EvalDatabase(const TBuiltinCall& C) {
  TRecords records;
  if (!CollectRecords(C, records)) return ErrorValue(ceValue);
  const std::vector<double>& numbers = records.Numbers;
  if constexpr (Kind == TDbKind::Count) return TCellValue::FromNumber(static_cast<double>(numbers.size()));
  if constexpr (Kind == TDbKind::CountA)
    return TCellValue::FromNumber(static_cast<double>(
        std::count_if(records.Values.begin(), records.Values.end(), [](const TCellValue& v) { return v.Kind != cvkEmpty; })));
  if constexpr (Kind == TDbKind::Get) {
    if (records.Values.empty()) return ErrorValue(ceValue);
    if (records.Values.size() > 1) return ErrorValue(ceNum);
    return records.Values.front();
  }
  if (records.Error.Kind == cvkError) return records.Error;
  switch (Kind) {
    case TDbKind::Sum: {
      double sum = 0;
      for (double x : numbers) sum += x;
      return FiniteNumber(sum);
    }
    case TDbKind::Average:
      return numbers.empty() ? ErrorValue(ceDiv0) : FiniteNumber(MeanOf(numbers));
    case TDbKind::Max:
      return TCellValue::FromNumber(numbers.empty() ? 0 : *std::max_element(numbers.begin(), numbers.end()));
    case TDbKind::Min:
      return TCellValue::FromNumber(numbers.empty() ? 0 : *std::min_element(numbers.begin(), numbers.end()));
    case TDbKind::Product: {
      if (numbers.empty()) return TCellValue::FromNumber(0);
      double product = 1;
      for (double x : numbers) product *= x;
      return FiniteNumber(product);
    }
    case TDbKind::StDev:
    case TDbKind::StDevP:
    case TDbKind::Var:
    case TDbKind::VarP: {
      const bool population = Kind == TDbKind::StDevP || Kind == TDbKind::VarP;
      const double variance = VarianceOf(numbers, population);
      if (std::isnan(variance)) return ErrorValue(ceDiv0);
      return FiniteNumber(Kind == TDbKind::StDev || Kind == TDbKind::StDevP ? std::sqrt(variance) : variance);
    }
    default: return ErrorValue(ceValue);
  }
}

constexpr TParamList kDatabaseParams = Params(pRef, pRef, pRef);

constexpr TBuiltinFunction kDatabaseFunctions[] = {
    {u"DSUM", &EvalDatabase<TDbKind::Sum>, kDatabaseParams},
    {u"DAVERAGE", &EvalDatabase<TDbKind::Average>, kDatabaseParams},
    {u"DCOUNT", &EvalDatabase<TDbKind::Count>, kDatabaseParams},
    {u"DCOUNTA", &EvalDatabase<TDbKind::CountA>, kDatabaseParams},
    {u"DGET", &EvalDatabase<TDbKind::Get>, kDatabaseParams},
    {u"DMAX", &EvalDatabase<TDbKind::Max>, kDatabaseParams},
    {u"DMIN", &EvalDatabase<TDbKind::Min>, kDatabaseParams},
    {u"DPRODUCT", &EvalDatabase<TDbKind::Product>, kDatabaseParams},
    {u"DSTDEV", &EvalDatabase<TDbKind::StDev>, kDatabaseParams},
    {u"DSTDEVP", &EvalDatabase<TDbKind::StDevP>, kDatabaseParams},
    {u"DVAR", &EvalDatabase<TDbKind::Var>, kDatabaseParams},
    {u"DVARP", &EvalDatabase<TDbKind::VarP>, kDatabaseParams},
};

}  // namespace

std::span<const TBuiltinFunction> DatabaseFunctions() noexcept { return kDatabaseFunctions; }

}  // namespace corvanite
