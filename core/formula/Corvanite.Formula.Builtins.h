#pragma once
// The values that pass between the evaluator and the worksheet functions
// (TFormulaArg, TFormulaContext), the first-tier dispatcher with its
// registration tables, and the argument rules every family shares.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Types.h"

namespace corvanite {

class TWorksheet;
class TWorkbook;
class TCorvaniteStyleSheet;
class TCorvaniteRtdHub;
class ILambdaClosure;
using ILambdaClosurePtr = std::shared_ptr<ILambdaClosure>;

// The row-major values of an array argument. Copies share one immutable
// vector, so passing an argument never copies its cells.
class TFormulaCells {
 public:
  TFormulaCells() noexcept = default;
  explicit TFormulaCells(std::vector<TCellValue> AValues)
      : FValues(std::make_shared<const std::vector<TCellValue>>(std::move(AValues))) {}

  [[nodiscard]] size_t size() const noexcept { return FValues ? FValues->size() : 0; }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  [[nodiscard]] const TCellValue& operator[](size_t AIndex) const noexcept { return (*FValues)[AIndex]; }
  [[nodiscard]] const TCellValue* begin() const noexcept { return FValues ? FValues->data() : nullptr; }
  [[nodiscard]] const TCellValue* end() const noexcept { return FValues ? FValues->data() + FValues->size() : nullptr; }
  // Whether both share the same vector.
  [[nodiscard]] bool SameAs(const TFormulaCells& AOther) const noexcept { return FValues == AOther.FValues; }

 private:
  std::shared_ptr<const std::vector<TCellValue>> FValues;
};

struct TFormulaArg {
  bool IsRange = false;
  bool IsLambda = false;
  TCellValue Scalar;
  TFormulaCells Cells;
  int32_t RowCount = 0;
  int32_t ColCount = 0;
  int32_t OriginCol = 0;
  int32_t OriginRow = 0;
  int32_t OriginSheetIndex = -1;
  bool HasOrigin = false;
  ILambdaClosurePtr Lambda;
  bool AsTable = false;
  bool AsTableHasHeader = false;

  [[nodiscard]] static TFormulaArg FromScalar(TCellValue AValue);
  [[nodiscard]] static TFormulaArg FromRange(TFormulaCells ACells, int32_t ARowCount, int32_t AColCount);
  [[nodiscard]] static TFormulaArg FromRange(std::vector<TCellValue> ACells, int32_t ARowCount, int32_t AColCount) {
    return FromRange(TFormulaCells(std::move(ACells)), ARowCount, AColCount);
  }
  [[nodiscard]] static TFormulaArg FromLambda(ILambdaClosurePtr ALambda);

  // The scalar, or the top-left value of an array (empty for no cells or a LAMBDA).
  [[nodiscard]] const TCellValue& First() const noexcept;
  // 0-based; #REF! outside the array; the scalar itself for a non-array.
  [[nodiscard]] TCellValue CellAt(int32_t ARow, int32_t ACol) const;
  // As CellAt without a copy; null outside the array.
  [[nodiscard]] const TCellValue* CellPtrAt(int32_t ARow, int32_t ACol) const noexcept;
};

// What a worksheet function sees of its caller.
struct TFormulaContext {
  TWorksheet* Sheet = nullptr;
  int32_t SheetIndex = -1;
  TCorvaniteStyleSheet* StyleSheet = nullptr;
  TWorkbook* Workbook = nullptr;
  int32_t EvalCol = 0;
  int32_t EvalRow = 0;
  TCorvaniteRtdHub* RtdHub = nullptr;
};

using TFormulaArgs = std::vector<TFormulaArg>;

// One call as a handler sees it: the evaluated arguments and the caller.
class TBuiltinCall {
 public:
  TBuiltinCall(const TFormulaArgs& AArgs, const TFormulaContext& AContext) noexcept
      : Args(AArgs), Context(AContext) {}
  TBuiltinCall(const TBuiltinCall&) = delete;
  TBuiltinCall& operator=(const TBuiltinCall&) = delete;

  const TFormulaArgs& Args;
  const TFormulaContext& Context;
  [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(Args.size()); }
};

using TBuiltinHandler = TCellValue (*)(const TBuiltinCall& ACall);

// One row of a family's registration table. Fewer arguments than MinArgs
// give #VALUE! before the handler runs; extra arguments are passed on and
// ignored unless the function says otherwise (MaxArgs -1: no limit; it
// documents the signature and is not enforced).
struct TBuiltinFunction {
  std::u16string_view Name;  // canonical (upper case, no prefix)
  int32_t MinArgs = 0;
  int32_t MaxArgs = -1;
  TBuiltinHandler Handler = nullptr;
};

// The canonical form of a function name: trimmed, "$" removed, a..z upper
// cased and one compatibility prefix (_XLFN._XLWS., _XLFN., _XLPM.,
// COM.MICROSOFT.) dropped.
[[nodiscard]] std::u16string CanonicalFunctionName(std::u16string_view AName);

// Computes a first-tier function; #NAME? for a name no family registers.
[[nodiscard]] TCellValue EvaluateFunction(std::u16string_view AName, const TFormulaArgs& AArgs,
                                          const TFormulaContext& AContext);
// As EvaluateFunction for a name already in canonical form.
[[nodiscard]] TCellValue EvaluateCanonicalFunction(std::u16string_view ACanonicalName, const TFormulaArgs& AArgs,
                                                   const TFormulaContext& AContext);
// The registration row of a canonical name, or null.
[[nodiscard]] const TBuiltinFunction* FindBuiltinFunction(std::u16string_view ACanonicalName) noexcept;

[[nodiscard]] bool IsDynamicArraySpillFunction(std::u16string_view AName);
[[nodiscard]] bool IsDynamicArraySpillFormulaText(std::u16string_view AFormulaText);

// A range argument as it is; a scalar as a 1x1 array without origin.
[[nodiscard]] TFormulaArg AsRangeArg(const TFormulaArg& AArg);

// FILTER and SEQUENCE give whole arrays; the evaluator calls them directly,
// never through EvaluateFunction. Errors come back as scalars.
[[nodiscard]] TFormulaArg EvalFilter(const TFormulaArgs& AArgs);
[[nodiscard]] TFormulaArg EvalSequence(const TFormulaArgs& AArgs);

// Argument rules shared by the function families.
[[nodiscard]] bool IsTruthy(const TCellValue& AValue) noexcept;
[[nodiscard]] bool TryValueToNumber(const TCellValue& AValue, double& ANumber) noexcept;
[[nodiscard]] bool TryArgToNumber(const TFormulaArg& AArg, double& ANumber) noexcept;
[[nodiscard]] std::vector<TCellValue> FlattenArgs(const TFormulaArgs& AArgs);
[[nodiscard]] double SumNumbers(std::span<const TCellValue> AValues) noexcept;
[[nodiscard]] int32_t CountNumbers(std::span<const TCellValue> AValues) noexcept;
[[nodiscard]] int32_t CountNonEmpty(std::span<const TCellValue> AValues) noexcept;
[[nodiscard]] int32_t CountBlanks(std::span<const TCellValue> AValues) noexcept;

// The row-major cell list of AsRangeArg(AArg) without building an array: a
// range's cells, or the one value of a scalar.
[[nodiscard]] inline std::span<const TCellValue> ArgCells(const TFormulaArg& AArg) noexcept {
  if (AArg.IsRange) return {AArg.Cells.begin(), AArg.Cells.size()};
  return {&AArg.Scalar, 1};
}

// Visits the values of FlattenArgs(AArgs) in order, reading the arguments'
// cells in place.
template <typename TVisit>
void ForEachValue(std::span<const TFormulaArg> AArgs, TVisit&& AVisit) {
  for (const TFormulaArg& arg : AArgs)
    for (const TCellValue& value : ArgCells(arg)) AVisit(value);
}

// A number result; #NUM! when it is not finite.
[[nodiscard]] TCellValue FiniteNumber(double AValue);

}  // namespace corvanite
