#include "Corvanite.Formula.Evaluator.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <span>

#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.Formula.Builtins.Aggregate.h"
#include "Corvanite.Formula.Builtins.Extra.h"
#include "Corvanite.Formula.Builtins.Lookup.h"
#include "Corvanite.Formula.Evaluator.Scopes.h"
#include "Corvanite.Formula.Lambda.h"
#include "Corvanite.Formula.Rtd.h"
#include "Corvanite.Formula.TextNumber.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// The model's conditional formats compute their expression rules here.
[[maybe_unused]] const bool kConditionalFormatFormulaHook = [] {
  CorvaniteCfFormulaEvaluator() = [](TWorkbook& AWorkbook, int32_t ASheetIndex, std::u16string_view AFormula,
                                     TCellValue& AResult) {
    TFormulaEvaluator evaluator(&AWorkbook);
    AResult = evaluator.Evaluate(AFormula, ASheetIndex);
    return true;
  };
  return true;
}();

enum TOpCode : uint8_t { opNone, opConcat, opAdd, opSub, opMul, opDiv, opPow, opEq, opNe, opLt, opGt, opLe, opGe };

TOpCode OpCodeOf(std::u16string_view AOp) noexcept {
  if (AOp.size() == 1) {
    switch (AOp[0]) {
      case u'&': return opConcat;
      case u'+': return opAdd;
      case u'-': return opSub;
      case u'*': return opMul;
      case u'/': return opDiv;
      case u'^': return opPow;
      case u'=': return opEq;
      case u'<': return opLt;
      case u'>': return opGt;
      default: return opNone;
    }
  }
  if (AOp == u"<>") return opNe;
  if (AOp == u"<=") return opLe;
  if (AOp == u">=") return opGe;
  return opNone;
}

bool IsComparison(TOpCode AOp) noexcept { return AOp >= opEq; }


// A computed number; overflow and results without a real value are #NUM!.
TCellValue NumberResult(double AValue) {
  return std::isfinite(AValue) ? TCellValue::FromNumber(AValue) : ErrorValue(ceNum);
}

// Nodes that are a value as written: numbers, texts, logicals and errors.
bool IsLiteralNode(const TAstNode& ANode) noexcept {
  switch (ANode.Kind) {
    case ankNumber:
    case ankString:
    case ankBool:
    case ankError: return true;
    default: return false;
  }
}

// The value of a literal node, as EvalNode gives it, written into an empty value.
[[gnu::always_inline]] inline void ReadLiteral(const TAstNode& ANode, TCellValue& AValue) {
  switch (ANode.Kind) {
    case ankNumber:
      if (std::isfinite(ANode.Number)) {
        AValue.Kind = cvkNumber;
        AValue.Number = ANode.Number;
      } else {
        AValue.Kind = cvkError;
        AValue.ErrorCode = ceNum;
      }
      return;
    case ankString:
      AValue.Kind = cvkText;
      AValue.Text = ANode.Text;
      return;
    case ankBool:
      AValue.Kind = cvkBoolean;
      AValue.BooleanValue = ANode.BooleanValue;
      return;
    default:
      AValue.Kind = cvkError;
      AValue.ErrorCode = ANode.ErrorCode;
      return;
  }
}

TCellValue LiteralValue(const TAstNode& ANode) {
  TCellValue value;
  ReadLiteral(ANode, value);
  return value;
}

TFormulaArg LiteralArg(const TAstNode& ANode) {
  TFormulaArg arg;
  ReadLiteral(ANode, arg.Scalar);
  return arg;
}

// A comparison operator's truth for a comparison's order (-1, 0 or 1).
bool CompareOrder(int ACompare, TOpCode AOp) noexcept {
  switch (AOp) {
    case opEq: return ACompare == 0;
    case opNe: return ACompare != 0;
    case opLt: return ACompare < 0;
    case opGt: return ACompare > 0;
    case opLe: return ACompare <= 0;
    default: return ACompare >= 0;
  }
}

TCellValue ComparisonResult(int ACompare, TOpCode AOp) {
  return IsComparison(AOp) ? TCellValue::FromBoolean(CompareOrder(ACompare, AOp)) : ErrorValue(ceValue);
}

// Errors pass, left before right; other values compare by CompareCellValues.
TCellValue CompareByCode(const TCellValue& A, const TCellValue& B, TOpCode AOp) {
  if (A.Kind == cvkError) return A;
  if (B.Kind == cvkError) return B;
  return ComparisonResult(CompareCellValues(A, B), AOp);
}

// Arithmetic on two numbers into ALeft; false when the general rule must
// decide (another operator, division by 0, a non-finite result).
[[gnu::always_inline]] inline bool TryArithmetic(TOpCode AOp, double& ALeft, double ARight) noexcept {
  const double a = ALeft;
  const double b = ARight;
  double r = 0;
  switch (AOp) {
    case opAdd: r = a + b; break;
    case opSub: r = a - b; break;
    case opMul: r = a * b; break;
    case opDiv:
      if (b == 0) return false;
      r = a / b;
      break;
    default: return false;
  }
  if (!std::isfinite(r)) return false;
  ALeft = r;
  return true;
}

// The same on two values in place: numbers only.
bool TryApplyNumbers(TOpCode AOp, TCellValue& ALeft, const TCellValue& ARight) noexcept {
  if (ALeft.Kind != cvkNumber || ARight.Kind != cvkNumber) return false;
  return TryArithmetic(AOp, ALeft.Number, ARight.Number);
}

// One binary operator over two scalars, left error before right error.
TCellValue ApplyBinary(TOpCode AOp, const TCellValue& ALeft, const TCellValue& ARight) {
  if (ALeft.Kind == cvkError) return ALeft;
  if (ARight.Kind == cvkError) return ARight;
  if (AOp == opConcat) return TCellValue::FromText(ALeft.ToDisplayString() + ARight.ToDisplayString());
  if (IsComparison(AOp)) return CompareByCode(ALeft, ARight, AOp);
  double a = 0;
  double b = 0;
  if (!TFormulaEvaluator::AsNumber(ALeft, a) || !TFormulaEvaluator::AsNumber(ARight, b)) return ErrorValue(ceValue);
  switch (AOp) {
    case opAdd: return NumberResult(a + b);
    case opSub: return NumberResult(a - b);
    case opMul: return NumberResult(a * b);
    case opDiv: return b == 0 ? ErrorValue(ceDiv0) : NumberResult(a / b);
    case opPow:
      // 0^0 has no value; 0 to a negative power divides by 0.
      if (a == 0 && b <= 0) return ErrorValue(b == 0 ? ceNum : ceDiv0);
      return NumberResult(std::pow(a, b));
    default: return ErrorValue(ceValue);
  }
}

// Prefix minus and postfix percent: errors pass, numbers are scaled.
TCellValue ScaleValue(const TCellValue& AValue, double AFactor) {
  if (AValue.Kind == cvkError) return AValue;
  double d = 0;
  if (!TFormulaEvaluator::AsNumber(AValue, d)) return ErrorValue(ceValue);
  return NumberResult(AFactor < 0 ? -d : d * AFactor);
}

constexpr double kNegate = -1;
constexpr double kPercent = 0.01;

template <typename F>
TFormulaArg MapArg(const TFormulaArg& AArg, F&& AFunc) {
  if (!AArg.IsRange) return TFormulaArg::FromScalar(AFunc(AArg.First()));
  TFormulaArg result;
  if (TArrayBlock block; AArg.Cells.Block(AArg.RowCount, AArg.ColCount, block)) {
    result = BuildElementWise(AArg.RowCount, AArg.ColCount, std::move(block),
                              [&](int32_t r, int32_t c) { return AFunc(AArg.CellAt(r, c)); });
  } else {
    std::vector<TCellValue> values;
    values.reserve(AArg.Cells.size());
    ForEachCell(AArg, [&](const TCellValue& v) { values.push_back(AFunc(v)); });
    result = TFormulaArg::FromRange(std::move(values), AArg.RowCount, AArg.ColCount);
  }
  result.HasOrigin = AArg.HasOrigin;
  result.OriginCol = AArg.OriginCol;
  result.OriginRow = AArg.OriginRow;
  result.OriginSheetIndex = AArg.OriginSheetIndex;
  return result;
}

TFormulaArg ScaleArg(const TFormulaArg& AArg, double AFactor) {
  return MapArg(AArg, [AFactor](const TCellValue& v) { return ScaleValue(v, AFactor); });
}

// Whether a position of a combined shape falls outside an array that is
// neither a single row nor a single column there.
bool OutsideArg(const TFormulaArg& AArg, int32_t ARow, int32_t ACol) noexcept {
  return AArg.IsRange && ((AArg.RowCount != 1 && ARow >= AArg.RowCount) || (AArg.ColCount != 1 && ACol >= AArg.ColCount));
}

// Element by element, a non-array standing for every element. Arrays of
// different shapes give the larger size: a single row or column is repeated
// along the other direction, and elements outside a smaller array are #N/A.
// Whether a value is 0 as a factor: 0, FALSE or empty.
bool ZeroFactor(const TCellValue& AValue) noexcept {
  return AValue.Kind == cvkEmpty || (AValue.Kind == cvkNumber && AValue.Number == 0) ||
         (AValue.Kind == cvkBoolean && !AValue.BooleanValue);
}

// AMultiplies: the operator is "*", so where one side repeats a zero the
// row or column numbers on the other side play no part.
template <typename F>
TFormulaArg CombineArgs(const TFormulaArg& ALeft, const TFormulaArg& ARight, F&& AFunc, bool AMultiplies = false) {
  if (!ALeft.IsRange && !ARight.IsRange) return TFormulaArg::FromScalar(AFunc(ALeft.First(), ARight.First()));
  const int32_t rows = std::max(ALeft.IsRange ? ALeft.RowCount : 0, ARight.IsRange ? ARight.RowCount : 0);
  const int32_t cols = std::max(ALeft.IsRange ? ALeft.ColCount : 0, ARight.IsRange ? ARight.ColCount : 0);
  const TFormulaArg* parts[] = {&ALeft, &ARight};
  std::span<const TFormulaArg* const> blockParts = parts;
  if (AMultiplies && ALeft.IsRange && ARight.IsRange && ALeft.Cells.IsSequence() != ARight.Cells.IsSequence()) {
    const TFormulaArg& other = ALeft.Cells.IsSequence() ? ARight : ALeft;
    if (TArrayBlock zero; other.Cells.Block(other.RowCount, other.ColCount, zero) && ZeroFactor(zero.Fill))
      blockParts = std::span<const TFormulaArg* const>(ALeft.Cells.IsSequence() ? parts + 1 : parts, 1);
  }
  const TArrayBlock block = ElementWiseBlock(blockParts, rows, cols);
  if (block.Rows < rows || block.Cols < cols)
    return BuildElementWise(rows, cols, block, [&](int32_t r, int32_t c) {
      return OutsideArg(ALeft, r, c) || OutsideArg(ARight, r, c)
                 ? ErrorValue(ceNA)
                 : AFunc(LiftedElement(ALeft, r, c), LiftedElement(ARight, r, c));
    });
  if (ALeft.IsRange && ARight.IsRange &&
      (ALeft.RowCount != ARight.RowCount || ALeft.ColCount != ARight.ColCount)) {
    std::vector<TCellValue> values;
    values.reserve(static_cast<size_t>(std::max(rows, 0)) * static_cast<size_t>(std::max(cols, 0)));
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c)
        values.push_back(OutsideArg(ALeft, r, c) || OutsideArg(ARight, r, c)
                             ? ErrorValue(ceNA)
                             : AFunc(LiftedElement(ALeft, r, c), LiftedElement(ARight, r, c)));
    return TFormulaArg::FromRange(std::move(values), rows, cols);
  }
  const TFormulaArg& shape = ALeft.IsRange ? ALeft : ARight;
  std::vector<TCellValue> values;
  values.reserve(static_cast<size_t>(std::max(shape.RowCount, 0)) * static_cast<size_t>(std::max(shape.ColCount, 0)));
  for (int32_t r = 0; r < shape.RowCount; ++r)
    for (int32_t c = 0; c < shape.ColCount; ++c) values.push_back(AFunc(ALeft.CellAt(r, c), ARight.CellAt(r, c)));
  return TFormulaArg::FromRange(std::move(values), shape.RowCount, shape.ColCount);
}

std::u16string NormalizeLocalName(std::u16string_view AName) { return LocalNameKey(AName); }

bool IsIdentifier(const TAstNode* ANode) noexcept {
  return ANode != nullptr && ANode->Kind == ankFunc && ANode->Args.empty() && !ANode->Text.empty();
}

// "[1]Sales" -> "Sales", "$Sales" -> "Sales", "'My ''x'''" -> "My 'x'".
std::u16string NormalizeSheetName(std::u16string_view AName) {
  std::u16string_view name = AName;
  if (name.size() >= 3 && name[0] == u'[') {
    const size_t close = name.find(u']');
    if (close != std::u16string_view::npos && close > 1 && close + 1 < name.size() &&
        std::all_of(name.begin() + 1, name.begin() + static_cast<std::ptrdiff_t>(close), IsAsciiDigit))
      name.remove_prefix(close + 1);
  }
  if (!name.empty() && name[0] == u'$') name.remove_prefix(1);
  if (name.size() >= 2 && name.front() == u'\'' && name.back() == u'\'') {
    std::u16string out;
    const std::u16string_view inner = name.substr(1, name.size() - 2);
    for (size_t i = 0; i < inner.size(); ++i) {
      out += inner[i];
      if (inner[i] == u'\'' && i + 1 < inner.size() && inner[i + 1] == u'\'') ++i;
    }
    return out;
  }
  return std::u16string(name);
}

TCellRange OrderedRect(int32_t AC1, int32_t AR1, int32_t AC2, int32_t AR2) noexcept {
  return TCellRange::Create(AC1, AR1, AC2, AR2).Normalize();
}

// The binary nodes down a chain's left spine, the root first. Short chains
// stay on the stack.
class TBinarySpine {
 public:
  explicit TBinarySpine(const TAstNode* ARoot) {
    const TAstNode* node = ARoot;
    while (node != nullptr && node->Kind == ankBinary) {
      if (FCount < kInline)
        FInline[FCount] = node;
      else {
        if (FHeap.empty()) FHeap.assign(FInline, FInline + kInline);
        FHeap.push_back(node);
      }
      ++FCount;
      node = node->Left.get();
    }
    FLeaf = node;
  }
  [[nodiscard]] const TAstNode* Leaf() const noexcept { return FLeaf; }
  [[nodiscard]] size_t Count() const noexcept { return FCount; }
  [[nodiscard]] const TAstNode* operator[](size_t AIndex) const noexcept {
    return FHeap.empty() ? FInline[AIndex] : FHeap[AIndex];
  }

 private:
  static constexpr size_t kInline = 16;
  const TAstNode* FInline[kInline];  // the first FCount set
  std::vector<const TAstNode*> FHeap;
  size_t FCount = 0;
  const TAstNode* FLeaf = nullptr;
};

// Nodes whose value is a single value in every context.
bool IsScalarNode(const TAstNode* ANode) noexcept {
  if (ANode == nullptr) return true;
  switch (ANode->Kind) {
    case ankNumber:
    case ankString:
    case ankBool:
    case ankError:
    case ankCellRef:
    case ankSheetRef: return true;
    default: return false;
  }
}

// Function nodes the evaluator computes itself in scalar context, before the
// libraries are asked; each only with at least MinArgs arguments.
using TLazyHandler = TCellValue (*)(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex);
struct TLazyFunction {
  std::u16string_view Name;
  int32_t MinArgs;
  TLazyHandler Handler;
};

// Function nodes that give whole arrays in array context; in scalar context
// the ones marked ScalarFirst give the array's top-left value.
using TArrayHandler = TFormulaArg (*)(TFormulaEvaluator& AEval, const TFormulaArgs& AArgs, int32_t ASheetIndex);
struct TArrayFunction {
  std::u16string_view Name;
  int32_t MinArgs;
  TArrayHandler Handler;
};

// A branch of IF or CHOOSE in scalar context; an omitted one is 0.
TCellValue BranchValue(TFormulaEvaluator& AEval, const TAstNode* ANode, int32_t ASheetIndex) {
  return ANode == nullptr ? TCellValue::FromNumber(0) : AEval.EvalToScalar(ANode, ASheetIndex);
}

TCellValue LazyIf(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex) {
  const TCellValue condition = AEval.EvalToScalar(ANode.Args[0].get(), ASheetIndex);
  if (condition.Kind == cvkError) return condition;
  bool truth = false;
  if (!TryValueToLogical(condition, truth)) return ErrorValue(ceValue);
  if (truth) return BranchValue(AEval, ANode.Args[1].get(), ASheetIndex);
  if (ANode.Args.size() > 2) return BranchValue(AEval, ANode.Args[2].get(), ASheetIndex);
  return TCellValue::FromBoolean(false);
}

TCellValue LazyIfError(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex) {
  TCellValue value = AEval.EvalToScalar(ANode.Args[0].get(), ASheetIndex);
  if (value.Kind != cvkError) return value;
  return AEval.EvalToScalar(ANode.Args[1].get(), ASheetIndex);
}

TCellValue LazyIfNa(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex) {
  TCellValue value = AEval.EvalToScalar(ANode.Args[0].get(), ASheetIndex);
  if (value.Kind != cvkError || value.ErrorCode != ceNA) return value;
  return AEval.EvalToScalar(ANode.Args[1].get(), ASheetIndex);
}

TCellValue LazyIsOmitted(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t) {
  const TAstNode* arg = ANode.Args[0].get();
  if (!IsIdentifier(arg)) return ErrorValue(ceValue);
  return TCellValue::FromBoolean(AEval.IsMissingParam(arg->Text));
}

// INDIRECT's second argument: false for the R1C1 style; an error when it is one.
bool IndirectStyleA1(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex, TCellValue& AError) {
  if (ANode.Args.size() < 2) return true;
  const TCellValue style = AEval.EvalToScalar(ANode.Args[1].get(), ASheetIndex);
  double number = 0;
  if (style.Kind == cvkError) {
    AError = style;
  } else if (style.Kind == cvkBoolean) {
    return style.BooleanValue;
  } else if (style.Kind == cvkEmpty) {
    return false;
  } else if (TFormulaEvaluator::AsNumber(style, number)) {
    return number != 0;
  } else {
    AError = ErrorValue(ceValue);
  }
  return true;
}

TCellValue LazyIndirect(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex) {
  const TCellValue text = AEval.EvalToScalar(ANode.Args[0].get(), ASheetIndex);
  if (text.Kind == cvkError) return text;
  TCellValue error;
  const bool a1 = IndirectStyleA1(AEval, ANode, ASheetIndex, error);
  if (error.Kind == cvkError) return error;
  return AEval.EvalIndirectRef(text.ToDisplayString(), ASheetIndex, a1);
}

TCellValue LazyChoose(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex) {
  const TCellValue index = AEval.EvalToScalar(ANode.Args[0].get(), ASheetIndex);
  if (index.Kind == cvkError) return index;
  double d = 0;
  if (!TFormulaEvaluator::AsNumber(index, d)) return ErrorValue(ceValue);
  const int64_t i = TruncToInt64(d);
  if (i < 1 || i >= static_cast<int64_t>(ANode.Args.size())) return ErrorValue(ceValue);
  return BranchValue(AEval, ANode.Args[static_cast<size_t>(i)].get(), ASheetIndex);
}

// The row numbers of a reference's rows as a column (ARow), or the column
// numbers of its columns as a row; one number for one row or column.
TFormulaArg RowOrColumnNumbers(int32_t AFirst, int32_t ACount, bool ARow) {
  if (ACount <= 1) return TFormulaArg::FromScalar(TCellValue::FromNumber(AFirst));
  return TFormulaArg::FromRange(TFormulaCells::Sequence(AFirst, ARow, ARow ? ACount : 1, ARow ? 1 : ACount),
                                ARow ? ACount : 1, ARow ? 1 : ACount);
}

// ROW and COLUMN read a written reference without evaluating it, and any
// other argument for the origin of the reference it gives. Of a range they
// give the numbers of all its rows or columns (in scalar context the first).
TFormulaArg ArgRowOrColumn(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex, bool ARow) {
  const TAstNode* arg = ANode.Args.empty() ? nullptr : ANode.Args[0].get();
  if (arg == nullptr)
    return TFormulaArg::FromScalar(TCellValue::FromNumber(std::max(ARow ? AEval.EvalRow() : AEval.EvalCol(), 1)));
  if (arg->Kind == ankCellRef || arg->Kind == ankSheetRef || arg->Kind == ankRange) {
    const TRefCorners at = ReferenceCorners(*arg, AEval.EvalCol(), AEval.EvalRow());
    if (arg->Kind != ankRange) return TFormulaArg::FromScalar(TCellValue::FromNumber(ARow ? at.Row : at.Col));
    const int32_t first = ARow ? std::min(at.Row, at.Row2) : std::min(at.Col, at.Col2);
    const int32_t last = ARow ? std::max(at.Row, at.Row2) : std::max(at.Col, at.Col2);
    return RowOrColumnNumbers(first, last - first + 1, ARow);
  }
  const TFormulaArg reference = AEval.EvalArg(arg, ASheetIndex);
  if (reference.HasOrigin)
    return RowOrColumnNumbers(ARow ? reference.OriginRow : reference.OriginCol,
                              reference.IsRange ? (ARow ? reference.RowCount : reference.ColCount) : 1, ARow);
  if (!reference.IsRange && reference.Scalar.Kind == cvkError) return reference;
  return TFormulaArg::FromScalar(ErrorValue(ceValue));
}

TFormulaArg ArgRow(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex) {
  return ArgRowOrColumn(AEval, ANode, ASheetIndex, true);
}

TFormulaArg ArgColumn(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex) {
  return ArgRowOrColumn(AEval, ANode, ASheetIndex, false);
}

TCellValue LazyRow(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex) {
  return ArgRow(AEval, ANode, ASheetIndex).First();
}

TCellValue LazyColumn(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex) {
  return ArgColumn(AEval, ANode, ASheetIndex).First();
}

TFormulaArg ArgAnchorArray(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex) {
  return AEval.SpillArgOf(ANode.Args[0].get(), ASheetIndex);
}

TCellValue LazyAnchorArray(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex) {
  return AEval.ImplicitIntersectArg(ArgAnchorArray(AEval, ANode, ASheetIndex)).First();
}

TFormulaArg ArrayOffset(TFormulaEvaluator& AEval, const TFormulaArgs& AArgs, int32_t ASheetIndex) {
  return AEval.EvalOffsetRef(AArgs, ASheetIndex);
}

constexpr TArrayFunction kArrayFunctions[] = {
    {u"OFFSET", 3, &ArrayOffset},
};

// A reference over several sheets ("Sheet1:Sheet3!A1:B2").
bool IsSheetSpanRef(const TAstNode* ANode) noexcept {
  return ANode != nullptr && (ANode->Kind == ankSheetRef || ANode->Kind == ankRange) && IsSheetSpan(ANode->SheetName);
}

bool TakesSheetSpans(const TAstNode& ACall);

// An argument evaluated straight into the list's storage: emplace_back
// converts it, and the prvalue that conversion returns is not moved.
struct TArgInPlace {
  TFormulaEvaluator& Eval;
  const TAstNode* Node;
  int32_t SheetIndex;
  operator TFormulaArg() const { return Eval.EvalArg(Node, SheetIndex); }  // NOLINT(google-explicit-constructor)
};

// The call's arguments, evaluated in argument context, appended to AArgs.
// False when a function that reads no reference over several sheets was
// given one: the call is then #VALUE!.
bool EvalArgsInto(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex, TFormulaArgs& AArgs) {
  // The evaluator's pooled lists mostly have the room already.
  if (const size_t needed = AArgs.size() + ANode.Args.size(); needed > AArgs.capacity()) AArgs.reserve(needed);
  bool usable = true;
  for (const TAstNodePtr& arg : ANode.Args) {
    if (IsSheetSpanRef(arg.get()) && ANode.Kind == ankFunc) {
      if (TakesSheetSpans(ANode)) {
        AEval.AppendSheetSpanArgs(*arg, AArgs);
        continue;
      }
      usable = false;
    }
    AEval.AppendArg(arg.get(), ASheetIndex, AArgs);
  }
  return usable;
}

TFormulaArgs EvalArgs(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex) {
  TFormulaArgs args;
  (void)EvalArgsInto(AEval, ANode, ASheetIndex, args);
  return args;
}

const TArrayFunction* FindArrayFunction(std::u16string_view AName, size_t AArgCount) noexcept {
  for (const TArrayFunction& row : kArrayFunctions)
    if (row.Name == AName) return AArgCount >= static_cast<size_t>(row.MinArgs) ? &row : nullptr;
  return nullptr;
}

TCellValue LazyOffset(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex) {
  const TFormulaArgs args = EvalArgs(AEval, ANode, ASheetIndex);
  return AEval.EvalOffsetRef(args, ASheetIndex).First();
}

constexpr TLazyFunction kLazyFunctions[] = {
    {u"IF", 2, &LazyIf},
    {u"IFERROR", 2, &LazyIfError},
    {u"IFNA", 2, &LazyIfNa},
    {u"ISOMITTED", 1, &LazyIsOmitted},
    {u"INDIRECT", 1, &LazyIndirect},
    {u"OFFSET", 3, &LazyOffset},
    {u"CHOOSE", 2, &LazyChoose},
    {u"ROW", 0, &LazyRow},
    {u"COLUMN", 0, &LazyColumn},
    {u"ANCHORARRAY", 1, &LazyAnchorArray},
};

const TLazyFunction* FindLazyFunction(std::u16string_view AName, size_t AArgCount) noexcept {
  for (const TLazyFunction& row : kLazyFunctions)
    if (row.Name == AName) return AArgCount >= static_cast<size_t>(row.MinArgs) ? &row : nullptr;
  return nullptr;
}

// ---- the same functions in argument and array context ------------------------

// Function nodes the evaluator computes itself in argument and array
// context: their results may be references or whole arrays.
using TArgLazyHandler = TFormulaArg (*)(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex);
struct TArgLazyFunction {
  std::u16string_view Name;
  int32_t MinArgs;
  TArgLazyHandler Handler;
};

// Argument AIndex of a choosing function as it is (references stay
// references); an omitted one is 0, one not written AAbsent.
TFormulaArg BranchArg(TFormulaEvaluator& AEval, const TAstNode& ANode, size_t AIndex, int32_t ASheetIndex,
                      const TCellValue& AAbsent) {
  if (AIndex >= ANode.Args.size()) return TFormulaArg::FromScalar(AAbsent);
  const TAstNode* node = ANode.Args[AIndex].get();
  if (node == nullptr) return TFormulaArg::FromScalar(TCellValue::FromNumber(0));
  return AEval.EvalArg(node, ASheetIndex);
}

// An array of the largest shape among the arguments, each element
// AElement(row, column). ABlockArgs: the arguments that decide where the
// elements differ (all of them when empty).
template <typename F>
TFormulaArg ElementWise(std::span<const TFormulaArg* const> AArgs, F&& AElement,
                        std::span<const TFormulaArg* const> ABlockArgs = {}) {
  int32_t rows = 0;
  int32_t cols = 0;
  for (const TFormulaArg* arg : AArgs)
    if (arg->IsRange) {
      rows = std::max(rows, arg->RowCount);
      cols = std::max(cols, arg->ColCount);
    }
  return BuildElementWise(rows, cols, ElementWiseBlock(ABlockArgs.empty() ? AArgs : ABlockArgs, rows, cols), AElement);
}

// A condition array chooses element by element.
TFormulaArg ArgIf(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex) {
  const TFormulaArg condition = AEval.EvalArg(ANode.Args[0].get(), ASheetIndex);
  if (condition.IsLambda) return TFormulaArg::FromScalar(ErrorValue(ceValue));
  const TCellValue no = TCellValue::FromBoolean(false);
  if (!condition.IsRange) {
    if (condition.Scalar.Kind == cvkError) return condition;
    bool truth = false;
    if (!TryValueToLogical(condition.Scalar, truth)) return TFormulaArg::FromScalar(ErrorValue(ceValue));
    return BranchArg(AEval, ANode, truth ? 1 : 2, ASheetIndex, no);
  }
  const TFormulaArg whenTrue = BranchArg(AEval, ANode, 1, ASheetIndex, no);
  const TFormulaArg whenFalse = BranchArg(AEval, ANode, 2, ASheetIndex, no);
  const TFormulaArg* parts[] = {&condition, &whenTrue, &whenFalse};
  // Where the condition repeats one value only the branch it chooses counts.
  const TFormulaArg* chosen[] = {&condition, nullptr};
  std::span<const TFormulaArg* const> blockParts;
  if (TArrayBlock block; condition.Cells.Block(condition.RowCount, condition.ColCount, block)) {
    bool truth = false;
    if (block.Fill.Kind != cvkError && TryValueToLogical(block.Fill, truth)) {
      chosen[1] = truth ? &whenTrue : &whenFalse;
      blockParts = chosen;
    }
  }
  return ElementWise(
      parts,
      [&](int32_t r, int32_t c) {
        const TCellValue test = LiftedElement(condition, r, c);
        if (test.Kind == cvkError) return test;
        bool truth = false;
        if (!TryValueToLogical(test, truth)) return ErrorValue(ceValue);
        return LiftedElement(truth ? whenTrue : whenFalse, r, c);
      },
      blockParts);
}

// IFERROR and IFNA: an array is caught element by element.
TFormulaArg ArgCatch(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex, bool AOnlyNa) {
  const auto caught = [AOnlyNa](const TCellValue& AValue) {
    return AValue.Kind == cvkError && (!AOnlyNa || AValue.ErrorCode == ceNA);
  };
  const TFormulaArg value = AEval.EvalArg(ANode.Args[0].get(), ASheetIndex);
  if (!value.IsRange) return caught(value.Scalar) ? BranchArg(AEval, ANode, 1, ASheetIndex, {}) : value;
  const TFormulaArg fallback = BranchArg(AEval, ANode, 1, ASheetIndex, {});
  const TFormulaArg* parts[] = {&value, &fallback};
  return ElementWise(parts, [&](int32_t r, int32_t c) {
    TCellValue element = LiftedElement(value, r, c);
    return caught(element) ? LiftedElement(fallback, r, c) : element;
  });
}

TFormulaArg ArgIfError(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex) {
  return ArgCatch(AEval, ANode, ASheetIndex, false);
}

TFormulaArg ArgIfNa(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex) {
  return ArgCatch(AEval, ANode, ASheetIndex, true);
}

// The index of CHOOSE: 1 up to the number of choices.
bool ChoiceIndex(const TCellValue& AIndex, size_t AChoices, size_t& AChoice, TCellValue& AError) {
  if (AIndex.Kind == cvkError) {
    AError = AIndex;
    return false;
  }
  double d = 0;
  const int64_t i = TFormulaEvaluator::AsNumber(AIndex, d) ? TruncToInt64(d) : 0;
  if (i < 1 || static_cast<size_t>(i) > AChoices) {
    AError = ErrorValue(ceValue);
    return false;
  }
  AChoice = static_cast<size_t>(i);
  return true;
}

TFormulaArg ArgChoose(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex) {
  const TFormulaArg index = AEval.EvalArg(ANode.Args[0].get(), ASheetIndex);
  if (index.IsLambda) return TFormulaArg::FromScalar(ErrorValue(ceValue));
  const size_t choices = ANode.Args.size() - 1;
  size_t choice = 0;
  TCellValue error;
  if (!index.IsRange) {
    if (!ChoiceIndex(index.Scalar, choices, choice, error)) return TFormulaArg::FromScalar(error);
    return BranchArg(AEval, ANode, choice, ASheetIndex, {});
  }
  std::vector<TFormulaArg> values;
  values.reserve(choices);
  for (size_t i = 1; i <= choices; ++i) values.push_back(BranchArg(AEval, ANode, i, ASheetIndex, {}));
  std::vector<const TFormulaArg*> parts{&index};
  for (const TFormulaArg& value : values) parts.push_back(&value);
  return ElementWise(parts, [&](int32_t r, int32_t c) {
    if (!ChoiceIndex(LiftedElement(index, r, c), choices, choice, error)) return error;
    return LiftedElement(values[choice - 1], r, c);
  });
}

bool IsScalarCall(const TAstNode* ANode);

TFormulaArg ArgIndirect(TFormulaEvaluator& AEval, const TAstNode& ANode, int32_t ASheetIndex) {
  // An array of texts gives an array of references.
  if (const TAstNode* arg = ANode.Args[0].get(); arg != nullptr && !IsScalarNode(arg) && !IsScalarCall(arg)) {
    const TFormulaArg texts = AEval.EvalArg(arg, ASheetIndex);
    if (!texts.IsRange && texts.Scalar.Kind == cvkError) return texts;
    TCellValue error;
    const bool a1 = IndirectStyleA1(AEval, ANode, ASheetIndex, error);
    if (error.Kind == cvkError) return TFormulaArg::FromScalar(error);
    if (texts.IsRange) return AEval.EvalIndirectArray(texts, ASheetIndex, a1);
    return AEval.EvalIndirectArg(texts.Scalar.ToDisplayString(), ASheetIndex, a1);
  }
  const TCellValue text = AEval.EvalToScalar(ANode.Args[0].get(), ASheetIndex);
  if (text.Kind == cvkError) return TFormulaArg::FromScalar(text);
  TCellValue error;
  const bool a1 = IndirectStyleA1(AEval, ANode, ASheetIndex, error);
  if (error.Kind == cvkError) return TFormulaArg::FromScalar(error);
  return AEval.EvalIndirectArg(text.ToDisplayString(), ASheetIndex, a1);
}

constexpr TArgLazyFunction kArgLazyFunctions[] = {
    {u"IF", 2, &ArgIf},           {u"IFERROR", 2, &ArgIfError}, {u"IFNA", 2, &ArgIfNa},
    {u"CHOOSE", 2, &ArgChoose},   {u"INDIRECT", 1, &ArgIndirect}, {u"ROW", 0, &ArgRow},
    {u"COLUMN", 0, &ArgColumn},  {u"ANCHORARRAY", 1, &ArgAnchorArray},
};

const TArgLazyFunction* FindArgLazyFunction(std::u16string_view AName, size_t AArgCount) noexcept {
  for (const TArgLazyFunction& row : kArgLazyFunctions)
    if (row.Name == AName) return AArgCount >= static_cast<size_t>(row.MinArgs) ? &row : nullptr;
  return nullptr;
}

// Functions that read of their references only the position, the size or
// what the cells hold as written (FORMULATEXT, ISFORMULA), never a value.
bool IsShapeFunction(std::u16string_view AName) noexcept {
  return AName == u"ROW" || AName == u"COLUMN" || AName == u"ROWS" || AName == u"COLUMNS" ||
         AName == u"FORMULATEXT" || AName == u"ISFORMULA" || AName == u"ISREF";
}

}  // namespace

// What a function name with a given number of arguments resolves to, past
// the local and defined names that only a call without arguments consults.
struct TFunctionDispatch {
  std::u16string Name;      // canonical
  bool LambdaCall = false;  // LET, LAMBDA or a helper calling one: TryEvalLambdaCall decides
  const TArrayFunction* Array = nullptr;
  const TLazyFunction* Lazy = nullptr;
  const TArgLazyFunction* ArgLazy = nullptr;  // in argument and array context
  const TBuiltinFunction* Builtin = nullptr;
  bool ShapesOnly = false;  // reads its references' positions and sizes only
  bool FirstPositionOnly = false;  // reads its first reference's position only
};

namespace {

// Found once per name and argument count for the whole process, then kept in
// the node; entries are never freed, so nodes may outlive any evaluator.
const TFunctionDispatch& DispatchOf(const TAstNode& ANode) {
  if (ANode.Dispatch != nullptr) return *ANode.Dispatch;
  static std::mutex mutex;
  static std::map<std::pair<std::u16string, size_t>, std::unique_ptr<TFunctionDispatch>> table;
  std::u16string name = CanonicalFunctionName(ANode.Text);
  const size_t argCount = ANode.Args.size();
  const std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<TFunctionDispatch>& entry = table[{name, argCount}];
  if (!entry) {
    entry = std::make_unique<TFunctionDispatch>();
    entry->LambdaCall = TFormulaEvaluator::IsLambdaCallName(name);
    entry->Array = FindArrayFunction(name, argCount);
    entry->Lazy = FindLazyFunction(name, argCount);
    entry->ArgLazy = FindArgLazyFunction(name, argCount);
    entry->ShapesOnly = IsShapeFunction(name);
    entry->FirstPositionOnly = name == u"OFFSET";
    entry->Builtin = FindBuiltinFunction(name);
    entry->Name = std::move(name);
  }
  ANode.Dispatch = entry.get();
  return *entry;
}

// The functions that read every sheet of a reference over several sheets.
bool TakesSheetSpans(const TAstNode& ACall) {
  static constexpr std::u16string_view kNames[] = {
      u"SUM",    u"AVERAGE", u"AVERAGEA", u"COUNT",  u"COUNTA",  u"MAX",    u"MAXA",   u"MIN",
      u"MINA",   u"PRODUCT", u"STDEV",    u"STDEV.S", u"STDEV.P", u"STDEVA", u"STDEVP", u"STDEVPA",
      u"VAR",    u"VAR.S",   u"VAR.P",    u"VARA",   u"VARP",    u"VARPA"};
  const std::u16string& name = DispatchOf(ACall).Name;
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// A call whose value in argument context is its scalar value: arguments
// given (so no local or table name), a first-tier function that gives one
// value, or one that lifts over arrays given single values only.
// Whether a call of the row may lift over an array of references given by
// an argument: one that calls a function or names a value.
bool MayLiftOverReferences(const TBuiltinFunction& ARow, const TAstNode& ANode) {
  if (!ARow.Parameters.AnyRefsLift()) return false;
  return std::any_of(ANode.Args.begin(), ANode.Args.end(), [](const TAstNodePtr& AArg) {
    return AArg != nullptr && (AArg->Kind == ankFunc || AArg->Kind == ankCall || AArg->Kind == ankUnary);
  });
}

bool WorkOutScalarCall(const TAstNode* ANode) {
  const TFunctionDispatch& dispatch = DispatchOf(*ANode);
  if (dispatch.LambdaCall || dispatch.Array != nullptr || dispatch.ArgLazy != nullptr || dispatch.Builtin == nullptr)
    return false;
  if (!CanGiveArray(*dispatch.Builtin)) return !MayLiftOverReferences(*dispatch.Builtin, *ANode);
  if (dispatch.Builtin->ArrayHandler != nullptr) return false;
  return std::all_of(ANode->Args.begin(), ANode->Args.end(),
                     [](const TAstNodePtr& AArg) { return IsScalarNode(AArg.get()); });
}

// TAstNode::EvalFacts. Of a call with arguments: kFactsKnown, whether it
// is a scalar call (IsScalarCall) and whether EvalNode hands it straight to
// CallWithArgs (a first-tier function, no lazy or LAMBDA one). Of a binary
// node: kFactsKnown with its operator's code, and kFactChainKnown with
// whether every operand of its chain is a scalar node or a scalar call.
constexpr uint8_t kFactsKnown = 0x80;
constexpr uint8_t kFactScalarCall = 0x40;
constexpr uint8_t kFactPlainCall = 0x20;
constexpr uint8_t kFactChainKnown = 0x40;
constexpr uint8_t kFactScalarChain = 0x20;
constexpr uint8_t kFactOpMask = 0x0F;

uint8_t CallFacts(const TAstNode& ANode) {
  if (ANode.EvalFacts == 0) {
    uint8_t facts = kFactsKnown;
    const TFunctionDispatch& dispatch = DispatchOf(ANode);
    if (WorkOutScalarCall(&ANode)) facts |= kFactScalarCall;
    if (dispatch.Lazy == nullptr && !dispatch.LambdaCall && dispatch.Builtin != nullptr) facts |= kFactPlainCall;
    ANode.EvalFacts = facts;
  }
  return ANode.EvalFacts;
}

bool IsScalarCall(const TAstNode* ANode) {
  return ANode->Kind == ankFunc && !ANode->Args.empty() && (CallFacts(*ANode) & kFactScalarCall) != 0;
}

// A call with arguments EvalNode evaluates as CallWithArgs of its dispatch.
bool IsPlainCall(const TAstNode* ANode) {
  return ANode != nullptr && ANode->Kind == ankFunc && !ANode->Args.empty() &&
         (CallFacts(*ANode) & kFactPlainCall) != 0;
}

// The operator of a binary node.
TOpCode OpCodeOfNode(const TAstNode& ANode) noexcept {
  if ((ANode.EvalFacts & kFactsKnown) == 0) ANode.EvalFacts |= static_cast<uint8_t>(kFactsKnown | OpCodeOf(ANode.Op));
  return static_cast<TOpCode>(ANode.EvalFacts & kFactOpMask);
}

// Whether a binary node's chain has scalar nodes and scalar calls only:
// it then gives one value in every context.
bool IsScalarChain(const TAstNode& ANode) {
  if ((ANode.EvalFacts & kFactChainKnown) == 0) {
    bool scalar = true;
    const TAstNode* node = &ANode;
    for (; node != nullptr && node->Kind == ankBinary && scalar; node = node->Left.get())
      scalar = IsScalarNode(node->Right.get()) || IsScalarCall(node->Right.get());
    scalar = scalar && (IsScalarNode(node) || IsScalarCall(node));
    ANode.EvalFacts |= static_cast<uint8_t>(kFactChainKnown | (scalar ? kFactScalarChain : 0));
  }
  return (ANode.EvalFacts & kFactScalarChain) != 0;
}

// A reference whose sheet is not found: one over several sheets is no
// single reference (#VALUE!), a sheet name that names none #REF!.
TCellErrorCode MissingSheetError(std::u16string_view ASheetName) noexcept {
  return IsSheetSpan(ASheetName) ? ceValue : ceRef;
}

// The value of a stored cell that is not a formula.
TCellValue StoredValue(const TCellView& AView) {
  switch (AView.Kind()) {
    case cvkNumber: return TCellValue::FromNumber(AView.Number());
    case cvkBoolean: return TCellValue::FromBoolean(AView.BooleanValue());
    case cvkError: return TCellValue::FromError(AView.ErrorCode());
    default: return AView.Value();
  }
}

}  // namespace

bool TFormulaEvaluator::ValidSheetIndex(int32_t ASheetIndex) const noexcept {
  return FWorkbook != nullptr && ASheetIndex >= 0 && ASheetIndex < FWorkbook->SheetCount();
}

TWorksheet* TFormulaEvaluator::SheetAt(int32_t ASheetIndex) const noexcept {
  // GetSheet gives null for an index without a sheet.
  return FWorkbook != nullptr ? FWorkbook->GetSheet(ASheetIndex) : nullptr;
}

TFormulaContext TFormulaEvaluator::MakeContext(int32_t ASheetIndex) const noexcept {
  TFormulaContext context;
  if (FWorkbook != nullptr) {
    // GetSheet gives null for an index without a sheet.
    TWorksheet* sheet = FWorkbook->GetSheet(ASheetIndex);
    context.Sheet = sheet != nullptr ? sheet : FWorkbook->ActiveSheet();
    context.StyleSheet = &FWorkbook->StyleSheet();
  }
  context.SheetIndex = ASheetIndex;
  context.Workbook = FWorkbook;
  context.EvalCol = FEvalCol;
  context.EvalRow = FEvalRow;
  context.RtdHub = FRtdHub.get();
  return context;
}

// ---- entry points ---------------------------------------------------------

TCellValue TFormulaEvaluator::Evaluate(std::u16string_view AFormula, int32_t ASheetIndex) {
  const int32_t sheetIndex = ASheetIndex < 0 && FWorkbook != nullptr ? FWorkbook->ActiveSheetIndex() : ASheetIndex;
  try {
    const TAstNodePtr tree = TFormulaParser::Parse(AFormula);
    const TTextDateSystemScope textDates(FWorkbook != nullptr && FWorkbook->Date1904());
    return EvalNode(tree.get(), sheetIndex);
  } catch (const std::exception&) {
    return ErrorValue(ceValue);
  }
}

TCellValue TFormulaEvaluator::EvaluateCell(int32_t ASheetIndex, int32_t ACol, int32_t ARow) {
  if (!ValidSheetIndex(ASheetIndex)) return ErrorValue(ceRef);
  const TWorksheet* sheet = FWorkbook->GetSheet(ASheetIndex);
  TCellView view = sheet->FindCell(ACol, ARow);
  if (view.Kind() != cvkFormula) return view.Value();
  EvaluateFormulaCell(ASheetIndex, ACol, ARow);
  view = sheet->FindCell(ACol, ARow);
  return view.HasCachedValue() ? view.CachedValue() : TCellValue::Empty();
}

// ---- coercions ------------------------------------------------------------

bool TFormulaEvaluator::AsNumber(const TCellValue& AValue, double& ANumber) noexcept {
  return TryValueToNumber(AValue, ANumber);
}

bool TFormulaEvaluator::ValueIsTruthy(const TCellValue& AValue) noexcept { return IsTruthy(AValue); }

TCellValue TFormulaEvaluator::CompareValues(const TCellValue& A, const TCellValue& B, std::u16string_view AOp) {
  const TOpCode op = OpCodeOf(AOp);
  if (!IsComparison(op)) return ErrorValue(ceValue);
  return CompareByCode(A, B, op);
}

TFormulaArg TFormulaEvaluator::NegateArg(const TFormulaArg& AArg) { return ScaleArg(AArg, kNegate); }

// ---- scalar mode ----------------------------------------------------------

TCellValue TFormulaEvaluator::EvalToScalar(const TAstNode* ANode, int32_t ASheetIndex) {
  if (ANode != nullptr && ANode->Kind == ankRange) return ImplicitIntersectRange(ANode, ASheetIndex);
  return EvalNode(ANode, ASheetIndex);
}

TCellValue TFormulaEvaluator::EvalNode(const TAstNode* ANode, int32_t ASheetIndex) {
  if (ANode == nullptr) return TCellValue::Empty();
  // A literal evaluates nothing below it: only the nesting limit applies.
  if (IsLiteralNode(*ANode) && FDepth < kMaxEvalDepth) return LiteralValue(*ANode);
  const TEvalDepthGuard depth(*this);
  if (depth.TooDeep()) return ErrorValue(ceValue);
  switch (ANode->Kind) {
    case ankNumber:
    case ankString:
    case ankBool:
    case ankError: return LiteralValue(*ANode);
    case ankCellRef: {
      const TRefCorners at = ReferenceCorners(*ANode, FEvalCol, FEvalRow);
      return GetRawCellValue(ASheetIndex, at.Col, at.Row);
    }
    case ankRange: return ImplicitIntersectRange(ANode, ASheetIndex);
    case ankSheetRef: {
      const int32_t sheetIndex = ResolveSheetIndex(ASheetIndex, ANode->SheetName);
      if (sheetIndex < 0) return ErrorValue(MissingSheetError(ANode->SheetName));
      const TRefCorners at = ReferenceCorners(*ANode, FEvalCol, FEvalRow);
      return GetRawCellValue(sheetIndex, at.Col, at.Row);
    }
    case ankTableRef: {
      int32_t tableSheet = -1;
      TCellRange range;
      if (const TCellErrorCode error = ResolveTableRef(*ANode, ASheetIndex, FEvalCol, FEvalRow, tableSheet, range);
          error != ceNone)
        return ErrorValue(error);
      return IntersectRect(tableSheet, range);
    }
    case ankUnary: {
      const TAstNode* operand = ANode->Left.get();
      if (ANode->Op == u"+") return EvalNode(operand, ASheetIndex);
      if (ANode->Op == u"#") return ImplicitIntersectArg(SpillArgOf(operand, ASheetIndex)).First();
      if (ANode->Op == u"@") return TCellValue(ImplicitIntersectArg(EvalNodeArg(operand, ASheetIndex)).First());
      const TCellValue value = EvalToScalar(operand, ASheetIndex);
      if (ANode->Op == u"-") return ScaleValue(value, kNegate);
      if (ANode->Op == u"%") return ScaleValue(value, kPercent);
      return ErrorValue(ceValue);
    }
    case ankBinary: return EvalBinaryChain(ANode, ASheetIndex);
    case ankFunc: return EvalFunction(ANode, ASheetIndex);
    case ankArrayLit: return TCellValue::Empty();
    case ankCall: return EvalCall(ANode, ASheetIndex).First();
    case ankRangeOp: return ImplicitIntersectArg(EvalRangeOp(ANode, ASheetIndex)).First();
    case ankIntersect: return ImplicitIntersectArg(EvalIntersect(ANode, ASheetIndex)).First();
    case ankUnion: return ErrorValue(ceValue);
  }
  return ErrorValue(ceValue);
}

// A chain such as A1+A2+...+An is a left-leaning tree as deep as it is long:
// its left spine is walked in a loop, left operands still before right ones.
TCellValue TFormulaEvaluator::EvalBinaryChain(const TAstNode* ANode, int32_t ASheetIndex) {
  const TBinarySpine spine(ANode);
  TCellValue value;
  if (double leaf = 0; TryNumberOperand(spine.Leaf(), ASheetIndex, leaf))
    value = TCellValue::FromNumber(leaf);
  else
    value = EvalOperand(spine.Leaf(), ASheetIndex);
  for (size_t i = spine.Count(); i-- > 0;) {
    const TOpCode op = OpCodeOfNode(*spine[i]);
    if (double number = 0; value.Kind == cvkNumber && TryNumberOperand(spine[i]->Right.get(), ASheetIndex, number) &&
                           TryArithmetic(op, value.Number, number))
      continue;
    const TCellValue right = EvalOperand(spine[i]->Right.get(), ASheetIndex);
    if (!TryApplyNumbers(op, value, right)) value = ApplyBinary(op, value, right);
  }
  return value;
}

TCellValue TFormulaEvaluator::EvalOperand(const TAstNode* ANode, int32_t ASheetIndex) {
  // EvalNode's way to a plain call, its checks made once for the node.
  if (FQuickWays && IsPlainCall(ANode)) {
    const TEvalDepthGuard depth(*this);
    return depth.TooDeep() ? ErrorValue(ceValue) : CallWithArgs(DispatchOf(*ANode), ANode, ASheetIndex);
  }
  return EvalToScalar(ANode, ASheetIndex);
}

namespace {

// A number cell's number, or a formula cell's cached number, read in place.
[[gnu::always_inline]] inline bool CellNumber(const TCellView& AView, double& ANumber) noexcept {
  if (AView.TryGetPlainNumber(ANumber) || AView.TryGetCachedPlainNumber(ANumber)) return true;
  switch (AView.Kind()) {
    case cvkNumber: ANumber = AView.Number(); return true;
    case cvkFormula:
      if (!AView.HasCachedValue() || AView.CachedKind() != cvkNumber) return false;
      ANumber = AView.CachedNumber();
      return true;
    default: return false;
  }
}

}  // namespace

// A number literal, or a reference to a number or to a formula whose cached
// result is a number, read without building a value: what EvalNode gives for
// the node. False for everything else, which then takes the general way.
bool TFormulaEvaluator::TryNumberOperand(const TAstNode* ANode, int32_t ASheetIndex, double& ANumber) const {
  if (ANode == nullptr) return false;
  if (ANode->Kind == ankNumber) {
    ANumber = ANode->Number;
    return std::isfinite(ANumber);
  }
  // The depth limit applies to the leaf as it does in EvalNode.
  if (ANode->Kind != ankCellRef || FDepth >= kMaxEvalDepth || !ValidSheetIndex(ASheetIndex)) return false;
  const TRefCorners at = ReferenceCorners(*ANode, FEvalCol, FEvalRow);
  const TCellView view = FWorkbook->GetSheet(ASheetIndex)->FindCell(at.Col, at.Row);
  return CellNumber(view, ANumber) &&
         (view.Kind() != cvkFormula || !UnderEvaluation(MakeCellId(ASheetIndex, at.Col, at.Row)));
}

TCellValue TFormulaEvaluator::CallFunctionLibraries(const std::u16string& ACanonicalName, const TFormulaArgs& AArgs,
                                                    const TFormulaContext& AContext) {
  return CallFunctionLibraries(ACanonicalName, FindBuiltinFunction(ACanonicalName), AArgs, AContext);
}

TCellValue TFormulaEvaluator::CallFunctionLibraries(const std::u16string& ACanonicalName, const TBuiltinFunction* ARow,
                                                    const TFormulaArgs& AArgs, const TFormulaContext& AContext) {
  ++FFunctionCalls;
  TCellValue value = CallBuiltinFunction(ARow, AArgs, AContext);
  if (value.Kind == cvkError && value.ErrorCode == ceName) {
    TCellValue extra;
    if (TryEvaluateExtra(ACanonicalName, AArgs, AContext, extra)) value = std::move(extra);
  }
  if (value.Kind == cvkNumber && !std::isfinite(value.Number)) value = ErrorValue(ceNum);
  return value;
}

TCellValue TFormulaEvaluator::EvalFunction(const TAstNode* ANode, int32_t ASheetIndex) {
  if (!ANode->SheetName.empty()) {
    const TFormulaArg named = EvalQualifiedName(ANode, ASheetIndex);
    return named.IsLambda ? ErrorValue(ceValue) : ImplicitIntersectArg(named).First();
  }
  if (ANode->Args.empty()) {
    TCellValue local;
    if (TryLocalName(ANode->Text, local)) return local;
    TCellValue named = EvalNamedFormula(ANode->Text, ASheetIndex);
    if (named.Kind != cvkError || named.ErrorCode != ceName) return named;
  }
  const TFunctionDispatch& dispatch = DispatchOf(*ANode);
  if (dispatch.Lazy != nullptr) return dispatch.Lazy->Handler(*this, *ANode, ASheetIndex);
  // LET and the LAMBDA family in a place that wants one value.
  if (dispatch.LambdaCall)
    if (TFormulaArg lambda; TryEvalLambdaCall(dispatch.Name, ANode, ASheetIndex, lambda))
      return lambda.IsLambda ? ErrorValue(ceValue) : ImplicitIntersectArg(lambda).First();
  if (dispatch.Builtin == nullptr)
    if (TFormulaArg result; TryCallNamedLambda(ANode, ASheetIndex, result)) return result.First();
  return CallWithArgs(dispatch, ANode, ASheetIndex);
}

TCellValue TFormulaEvaluator::CallWithArgs(const TFunctionDispatch& ADispatch, const TAstNode* ANode,
                                           int32_t ASheetIndex) {
  TArgListScope list(*this);
  if (ADispatch.ShapesOnly) {
    // What a cell holds as written has no precedent to follow: a formula
    // reading it is computed again on every change.
    if (!FVisiting.Empty() && (ADispatch.Name == u"FORMULATEXT" || ADispatch.Name == u"ISFORMULA")) ++FVolatileReads;
    // A written cell reference is passed as its place, its value unread.
    for (const TAstNodePtr& arg : ANode->Args) {
      const TAstNode* node = arg.get();
      if (IsSheetSpanRef(node)) return ErrorValue(ceValue);
      const int32_t sheetIndex = node == nullptr                 ? -1
                                 : node->Kind == ankCellRef      ? ASheetIndex
                                 : node->Kind == ankSheetRef     ? ResolveSheetIndex(ASheetIndex, node->SheetName)
                                                                 : -1;
      if (sheetIndex < 0) {
        list.List().push_back(EvalArg(node, ASheetIndex));
        continue;
      }
      const TRefCorners at = ReferenceCorners(*node, FEvalCol, FEvalRow);
      list.List().push_back(ReadRange(sheetIndex, TCellRange::Create(at.Col, at.Row, at.Col, at.Row)));
    }
  } else if (!EvalArgsInto(*this, *ANode, ASheetIndex, list.List())) {
    return ErrorValue(ceValue);
  }
  return CallFunctionLibraries(ADispatch.Name, ADispatch.Builtin, list.List(), MakeContext(ASheetIndex));
}

namespace {

// A call EvalFunctionArg makes directly, with arguments, of a function that
// gives one value.
bool IsDirectScalarCall(const TAstNode* ANode) {
  if (ANode == nullptr || ANode->Kind != ankFunc || ANode->Args.empty()) return false;
  const TFunctionDispatch& dispatch = DispatchOf(*ANode);
  return !dispatch.LambdaCall && dispatch.ArgLazy == nullptr && dispatch.Array == nullptr &&
         dispatch.Lazy == nullptr && dispatch.Builtin != nullptr && !CanGiveArray(*dispatch.Builtin) &&
         !MayLiftOverReferences(*dispatch.Builtin, *ANode);
}

}  // namespace

bool TFormulaEvaluator::TryEvalScalarCall(const TAstNode* ANode, int32_t ASheetIndex, TCellValue& AValue) {
  // EvalFunctionArg's way to its direct call, through a node of its own.
  if (!IsDirectScalarCall(ANode)) return false;
  const TFunctionDispatch& dispatch = DispatchOf(*ANode);
  const TEvalDepthGuard depth(*this);
  AValue = depth.TooDeep() ? ErrorValue(ceValue) : CallWithArgs(dispatch, ANode, ASheetIndex);
  return true;
}

namespace {

// Nodes of the arithmetic the quick way computes: finite numbers, cells of the
// formula's own sheet, the four operators TryArithmetic decides and calls of
// numeric functions, at most kMaxQuickNodes of them (the walk recurses).
constexpr int kMaxQuickNodes = 16;

// The builtin a call evaluates with nothing around it: no LET or LAMBDA, no
// lazy, array or reference-reading handling, one value from a handler.
const TBuiltinFunction* PlainBuiltinOf(const TAstNode& ANode) {
  if (ANode.Kind != ankFunc || ANode.Args.empty()) return nullptr;
  const TFunctionDispatch& dispatch = DispatchOf(ANode);
  const TBuiltinFunction* row = dispatch.Builtin;
  if (row == nullptr || dispatch.LambdaCall || dispatch.Array != nullptr || dispatch.Lazy != nullptr ||
      dispatch.ArgLazy != nullptr || dispatch.ShapesOnly || row->Handler == nullptr || row->ArrayHandler != nullptr ||
      row->Parameters.AnyRefsLift() || TakesLambda(*row) || static_cast<int32_t>(ANode.Args.size()) < row->MinArgs())
    return nullptr;
  return row;
}

// A call whose every argument is a number for a Number or Integer parameter
// of a fixed place: the handler reads the numbers the dispatcher converts,
// so numbers alone stand for the arguments.
const TBuiltinFunction* NumericBuiltinOf(const TAstNode& ANode) {
  const TBuiltinFunction* row = PlainBuiltinOf(ANode);
  if (row == nullptr || ANode.Args.size() > row->Parameters.Count) return nullptr;
  for (size_t i = 0; i < ANode.Args.size(); ++i) {
    const TParamKind kind = row->Parameters.Items[i].Kind;
    if (kind != TParamKind::Number && kind != TParamKind::Integer) return nullptr;
  }
  return row;
}

// IF, the evaluator's own, with its arguments all given.
bool IsQuickIf(const TAstNode& ANode) {
  if (ANode.Kind != ankFunc || ANode.Args.size() < 2 || ANode.Args.size() > 3) return false;
  const TFunctionDispatch& dispatch = DispatchOf(ANode);
  return dispatch.Lazy != nullptr && dispatch.ArgLazy != nullptr && !dispatch.LambdaCall && dispatch.Name == u"IF";
}

bool IsQuickArithmetic(const TAstNode* ANode, int& ANodes);

// An IF's condition the quick way decides: an arithmetic, or a comparison of
// two (numbers compare as numbers).
bool IsQuickCondition(const TAstNode* ANode, int& ANodes) {
  if (ANode != nullptr && ANode->Kind == ankBinary && IsComparison(OpCodeOf(ANode->Op)))
    return ++ANodes <= kMaxQuickNodes && IsQuickArithmetic(ANode->Left.get(), ANodes) &&
           IsQuickArithmetic(ANode->Right.get(), ANodes);
  return IsQuickArithmetic(ANode, ANodes);
}

bool IsQuickArithmetic(const TAstNode* ANode, int& ANodes) {
  if (ANode == nullptr || ++ANodes > kMaxQuickNodes) return false;
  switch (ANode->Kind) {
    case ankNumber: return std::isfinite(ANode->Number);
    case ankCellRef: return true;
    case ankBinary: {
      const TOpCode op = OpCodeOf(ANode->Op);
      return (op == opAdd || op == opSub || op == opMul || op == opDiv) && IsQuickArithmetic(ANode->Left.get(), ANodes) &&
             IsQuickArithmetic(ANode->Right.get(), ANodes);
    }
    case ankFunc:
      if (IsQuickIf(*ANode))
        return IsQuickCondition(ANode->Args[0].get(), ANodes) &&
               std::all_of(ANode->Args.begin() + 1, ANode->Args.end(),
                           [&](const TAstNodePtr& AArg) { return IsQuickArithmetic(AArg.get(), ANodes); });
      return NumericBuiltinOf(*ANode) != nullptr &&
             std::all_of(ANode->Args.begin(), ANode->Args.end(),
                         [&](const TAstNodePtr& AArg) { return IsQuickArithmetic(AArg.get(), ANodes); });
    default: return false;
  }
}

// A reference's corner (the second one with ASecond) as a cell step.
TCompiledTree::TQuickPlan::TStep CornerStep(const TAstNode& ANode, bool ASecond) noexcept {
  using TStep = TCompiledTree::TQuickPlan::TStep;
  const bool offsets = (ANode.RefFlags & kRefOffsets) != 0;
  const uint8_t relCol = ASecond ? kRefRelCol2 : kRefRelCol;
  const uint8_t relRow = ASecond ? kRefRelRow2 : kRefRelRow;
  TStep step;
  step.Kind = TStep::kCell;
  step.Col = ASecond ? ANode.Col2 : ANode.Col;
  step.Row = ASecond ? ANode.Row2 : ANode.Row;
  step.ColMask = offsets && (ANode.RefFlags & relCol) != 0 ? -1 : 0;
  step.RowMask = offsets && (ANode.RefFlags & relRow) != 0 ? -1 : 0;
  return step;
}

// The steps of a quick arithmetic, in the order its walk evaluates them;
// jumps count from ABase, where the arithmetic's steps begin.
void AddQuickSteps(const TAstNode& ANode, std::vector<TCompiledTree::TQuickPlan::TStep>& ASteps, size_t ABase) {
  using TStep = TCompiledTree::TQuickPlan::TStep;
  const auto here = [&] { return static_cast<int32_t>(ASteps.size() - ABase); };
  TStep step;
  if (IsQuickIf(ANode)) {
    // The condition (a comparison leaves 1 or 0), a branch on it to the
    // second value or, without one, out of the quick way, the first value
    // and a jump past the second.
    const TAstNode& condition = *ANode.Args[0];
    if (condition.Kind == ankBinary && IsComparison(OpCodeOf(condition.Op))) {
      AddQuickSteps(*condition.Left, ASteps, ABase);
      AddQuickSteps(*condition.Right, ASteps, ABase);
      step.Kind = TStep::kCompare;
      step.Op = OpCodeOf(condition.Op);
      ASteps.push_back(step);
    } else {
      AddQuickSteps(condition, ASteps, ABase);
    }
    const size_t branch = ASteps.size();
    step = TStep{};
    step.Kind = TStep::kBranch;
    step.Col = -1;
    ASteps.push_back(step);
    AddQuickSteps(*ANode.Args[1], ASteps, ABase);
    if (ANode.Args.size() > 2) {
      const size_t jump = ASteps.size();
      step = TStep{};
      step.Kind = TStep::kJump;
      ASteps.push_back(step);
      ASteps[branch].Col = here();
      AddQuickSteps(*ANode.Args[2], ASteps, ABase);
      ASteps[jump].Col = here();
    }
    return;
  }
  switch (ANode.Kind) {
    case ankNumber:
      step.Number = ANode.Number;
      break;
    case ankCellRef:
      step = CornerStep(ANode, false);
      break;
    case ankFunc:
      for (const TAstNodePtr& arg : ANode.Args) AddQuickSteps(*arg, ASteps, ABase);
      step.Kind = TStep::kCall;
      step.Op = static_cast<uint8_t>(ANode.Args.size());
      step.Function = NumericBuiltinOf(ANode);
      break;
    default:
      AddQuickSteps(*ANode.Left, ASteps, ABase);
      AddQuickSteps(*ANode.Right, ASteps, ABase);
      step.Kind = TStep::kOperator;
      step.Op = OpCodeOf(ANode.Op);
      break;
  }
  ASteps.push_back(step);
}

// A range whose corners are the same for every cell of the tree.
bool IsFixedRange(const TAstNode& ANode) noexcept {
  return (ANode.RefFlags & kRefOffsets) == 0 ||
         (ANode.RefFlags & (kRefRelCol | kRefRelRow | kRefRelCol2 | kRefRelRow2)) == 0;
}

// The quick way's arguments of a root call (TryQuickCall): false when one of
// them takes the general way. An arithmetic goes to a scalar parameter, a
// range of the formula's own sheet to a reference or array one (neither
// lifts the call).
bool AddQuickCallArgs(const TAstNode& ARoot, const TBuiltinFunction& ARow, TCompiledTree::TQuickPlan& APlan) {
  using TCallArg = TCompiledTree::TQuickPlan::TCallArg;
  for (size_t i = 0; i < ARoot.Args.size(); ++i) {
    const TAstNode* arg = ARoot.Args[i].get();
    const TParam* param = ARow.Parameters.ForArg(i);
    if (arg == nullptr || param == nullptr) return false;
    TCallArg callArg;
    switch (arg->Kind) {
      case ankNumber:
      case ankString:
      case ankBool:
      case ankError:
      case ankCellRef: callArg.Node = arg; break;
      case ankRange:
        if (!arg->SheetName.empty() || param->IsScalar()) return false;
        callArg.Node = arg;
        break;
      case ankBinary:
      case ankFunc: {
        int nodes = 0;
        if (!param->IsScalar() || !IsQuickArithmetic(arg, nodes)) return false;
        callArg.First = static_cast<uint16_t>(APlan.Steps.size());
        AddQuickSteps(*arg, APlan.Steps, callArg.First);
        callArg.Count = static_cast<uint16_t>(APlan.Steps.size() - callArg.First);
        break;
      }
      default: return false;
    }
    // What differs from one cell of the tree to the next.
    if (callArg.Node == nullptr || callArg.Node->Kind == ankCellRef ||
        (callArg.Node->Kind == ankRange && !IsFixedRange(*callArg.Node)))
      APlan.Varying.push_back(static_cast<uint16_t>(i));
    APlan.CallArgs.push_back(callArg);
  }
  return true;
}

}  // namespace

const TCompiledTree::TQuickPlan& TFormulaEvaluator::MakeQuickPlan(const TCompiledTree& ATree) {
  TCompiledTree::TQuickPlan& plan = ATree.QuickPlan();
  plan.Kind = TCompiledTree::TQuickPlan::kNone;
  const TAstNode* root = ATree.Root();
  plan.ScalarCall = IsDirectScalarCall(root);
  if (int nodes = 0; IsQuickArithmetic(root, nodes)) {
    plan.Kind = TCompiledTree::TQuickPlan::kArithmetic;
    plan.Steps.reserve(static_cast<size_t>(nodes));
    AddQuickSteps(*root, plan.Steps, 0);
  } else if (root != nullptr && root->Kind == ankFunc && root->Args.size() == 1 && root->Args[0] != nullptr &&
             root->Args[0]->Kind == ankRange && root->Args[0]->SheetName.empty()) {
    // The call TryEvalScalarCall makes of SUM, with nothing in its way.
    static const TBuiltinFunction* const sum = FindBuiltinFunction(u"SUM");
    const TFunctionDispatch& dispatch = DispatchOf(*root);
    if (sum != nullptr && dispatch.Builtin == sum && !dispatch.LambdaCall && dispatch.ArgLazy == nullptr &&
        dispatch.Array == nullptr && dispatch.Lazy == nullptr && !CanGiveArray(*sum) &&
        !MayLiftOverReferences(*sum, *root)) {
      plan.Kind = TCompiledTree::TQuickPlan::kSum;
      plan.Range = root->Args[0].get();
      plan.RangeFrom = CornerStep(*plan.Range, false);
      plan.RangeTo = CornerStep(*plan.Range, true);
    }
  }
  if (plan.Kind == TCompiledTree::TQuickPlan::kNone && root != nullptr && root->Args.size() <= kMaxQuickNodes)
    if (const TBuiltinFunction* row = PlainBuiltinOf(*root); row != nullptr) {
      if (AddQuickCallArgs(*root, *row, plan)) {
        plan.Call = row;
      } else {
        plan.Steps.clear();
        plan.CallArgs.clear();
        plan.Varying.clear();
      }
    }
  return plan;
}

bool TFormulaEvaluator::TrySumOfRange(const TCompiledTree::TQuickPlan& APlan, int32_t ASheetIndex, TCellValue& AValue) {
  // The call's and its argument's levels, as the general way counts them.
  if (!FQuickWays || APlan.Kind != TCompiledTree::TQuickPlan::kSum || FDepth + 2 >= kMaxEvalDepth || StackExhausted())
    return false;
  const TRefCorners at = ReferenceCorners(*APlan.Range, FEvalCol, FEvalRow);
  const TCellRange range = OrderedRect(at.Col, at.Row, at.Col2, at.Row2);
  // One cell is left to the parameter table (a single logical is refused).
  if (range.StartCol == range.EndCol && range.StartRow == range.EndRow) return false;
  TCellValue sum = SumOfRange(ReadRange(ASheetIndex, range));
  // #NAME? goes on to the second tier: the general way decides.
  if (sum.Kind == cvkError && sum.ErrorCode == ceName) return false;
  ++FFunctionCalls;
  if (sum.Kind == cvkNumber && !std::isfinite(sum.Number)) sum = ErrorValue(ceNum);
  AValue = std::move(sum);
  return true;
}

bool TFormulaEvaluator::QuickSteps(const TWorksheet& ASheet, int32_t ASheetIndex,
                                   const TCompiledTree::TQuickPlan::TStep* ASteps, size_t ACount, int32_t ACol,
                                   int32_t ARow, double& AValue, uint32_t& ACalls, const TFormulaContext* AContext) {
  using TStep = TCompiledTree::TQuickPlan::TStep;
  double stack[kMaxQuickNodes];
  size_t depth = 0;
  for (size_t i = 0; i < ACount; ++i) {
    const TStep& step = ASteps[i];
    switch (step.Kind) {
      case TStep::kNumber: stack[depth++] = step.Number; break;
      case TStep::kCell: {
        // TryNumberOperand's reads; the cell itself would read #CIRC!.
        const int32_t col = step.Col + (ACol & step.ColMask);
        const int32_t row = step.Row + (ARow & step.RowMask);
        if (col == ACol && row == ARow) return false;
        if (!CellNumber(ASheet.FindCell(col, row), stack[depth])) return false;
        ++depth;
        break;
      }
      case TStep::kCall:
        depth -= step.Op;
        if (!QuickCallStep(step, stack + depth, ASheetIndex, ACol, ARow, AContext)) return false;
        ++depth;
        ++ACalls;
        break;
      case TStep::kCompare: {
        const double right = stack[--depth];
        const double left = stack[depth - 1];
        const int order = left < right ? -1 : (left > right ? 1 : 0);
        stack[depth - 1] = CompareOrder(order, static_cast<TOpCode>(step.Op)) ? 1 : 0;
        break;
      }
      case TStep::kBranch:
        if (stack[--depth] == 0) {
          // IF without a second value gives FALSE.
          if (step.Col < 0) return false;
          i = static_cast<size_t>(step.Col) - 1;
        }
        break;
      case TStep::kJump: i = static_cast<size_t>(step.Col) - 1; break;
      default: {
        const double right = stack[--depth];
        if (!TryArithmetic(static_cast<TOpCode>(step.Op), stack[depth - 1], right)) return false;
        break;
      }
    }
  }
  AValue = stack[0];
  return true;
}

bool TFormulaEvaluator::QuickCallStep(const TCompiledTree::TQuickPlan::TStep& AStep, double* AStack,
                                      int32_t ASheetIndex, int32_t ACol, int32_t ARow,
                                      const TFormulaContext* AContext) {
  // Every entry stays a number, so only the numbers are written.
  TFormulaArgs& args = FNumberArgs;
  if (args.size() != AStep.Op) args.resize(AStep.Op);
  for (size_t i = 0; i < AStep.Op; ++i) {
    args[i].Scalar.Kind = cvkNumber;
    args[i].Scalar.Number = AStack[i];
  }
  const TCellValue value = [&] {
    if (AContext != nullptr) return CallBuiltinNumbers(*AStep.Function, args, *AContext);
    TFormulaContext made = MakeContext(ASheetIndex);
    made.EvalCol = ACol;
    made.EvalRow = ARow;
    return CallBuiltinNumbers(*AStep.Function, args, made);
  }();
  if (value.Kind != cvkNumber || !std::isfinite(value.Number)) return false;
  AStack[0] = value.Number;
  return true;
}

bool TFormulaEvaluator::MakeQuickCallArg(const TCompiledTree::TQuickPlan& APlan, size_t AIndex, bool AFresh,
                                         const TWorksheet& ASheet, int32_t ASheetIndex, TFormulaArgs& AArgs,
                                         uint32_t& ACalls, const TFormulaContext* AContext) {
  const TCompiledTree::TQuickPlan::TCallArg& arg = APlan.CallArgs[AIndex];
  if (arg.Node == nullptr) {
    double number = 0;
    if (!QuickSteps(ASheet, ASheetIndex, APlan.Steps.data() + arg.First, arg.Count, FEvalCol, FEvalRow, number,
                    ACalls, AContext))
      return false;
    TCellValue& value = AFresh ? AArgs.emplace_back().Scalar : AArgs[AIndex].Scalar;
    value.Kind = cvkNumber;
    value.Number = number;
    return true;
  }
  if (AFresh) {
    AppendArg(arg.Node, ASheetIndex, AArgs);
  } else if (arg.Node->Kind == ankCellRef) {
    if (!TryCellArgOver(*arg.Node, ASheetIndex, AArgs[AIndex])) AArgs[AIndex] = EvalArg(arg.Node, ASheetIndex);
  } else {
    const TRefCorners at = ReferenceCorners(*arg.Node, FEvalCol, FEvalRow);
    ReadRangeInto(ASheetIndex, OrderedRect(at.Col, at.Row, at.Col2, at.Row2), AArgs[AIndex]);
  }
  // A cell read the general way as a reference would lift the call.
  const TFormulaArg& made = AArgs[AIndex];
  return !made.IsRange || !APlan.Call->Parameters.ForArg(AIndex)->LiftsOver(made);
}

namespace {

// The call slot lent to one call: Busy meanwhile, and whole afterwards only
// when the call made every argument.
struct TCallSlotUse {
  bool* Busy;
  bool* SlotMade;
  bool Made = false;
  ~TCallSlotUse() {
    if (Busy == nullptr) return;
    *Busy = false;
    *SlotMade = Made;
  }
};

}  // namespace

bool TFormulaEvaluator::TryQuickCall(const TCompiledTree::TQuickPlan& APlan, const TAstNode* ARoot,
                                     int32_t ASheetIndex, TCellValue& AValue, const TCompiledFormulaPtr* AHeld) {
  // The levels EvalNodeArg and its arguments would take; a formula cell read
  // by the arithmetic is never under evaluation with the cell alone there.
  if (!FQuickWays || APlan.Call == nullptr || FVisiting.Size() != 1 || FDepth + 2 >= kMaxEvalDepth ||
      !ValidSheetIndex(ASheetIndex))
    return false;
  const TWorksheet& sheet = *FWorkbook->GetSheet(ASheetIndex);
  const TBuiltinFunction& row = *APlan.Call;
  // The slot's list is kept from the tree's last call on this sheet: what
  // is the same for every cell stays as it was made, and the dispatcher's
  // reading of it too for a function that may give an array.
  TQuickCallSlot& slot = FCallSlot;
  const bool inSlot = AHeld != nullptr && !slot.Busy;
  if (inSlot && slot.Made && slot.Tree == *AHeld && slot.SheetIndex == ASheetIndex && CanGiveArray(row))
    return QuickCallAgain(APlan, sheet, ASheetIndex, MakeContext(ASheetIndex), AValue);
  const TEvalDepthGuard depth(*this);
  if (depth.TooDeep()) return false;
  std::optional<TArgListScope> pooled;
  if (inSlot) {
    if (slot.Tree != *AHeld || slot.SheetIndex != ASheetIndex || !slot.Made) {
      slot.Args.clear();
      slot.Made = false;
      slot.Tree = *AHeld;
      slot.SheetIndex = ASheetIndex;
    }
  } else {
    pooled.emplace(*this);
  }
  TFormulaArgs& args = inSlot ? slot.Args : pooled->List();
  TCallSlotUse use{inSlot ? &slot.Busy : nullptr, &slot.Made};
  if (inSlot) slot.Busy = true;
  const bool remake = !inSlot || !slot.Made;
  uint32_t calls = 0;
  if (remake) {
    if (args.capacity() < APlan.CallArgs.size()) args.reserve(APlan.CallArgs.size());
    for (size_t i = 0; i < APlan.CallArgs.size(); ++i)
      if (!MakeQuickCallArg(APlan, i, true, sheet, ASheetIndex, args, calls)) return false;
  } else {
    // Literals and fixed ranges stay as they were made.
    for (const uint16_t i : APlan.Varying)
      if (!MakeQuickCallArg(APlan, i, false, sheet, ASheetIndex, args, calls)) return false;
  }
  use.Made = true;
  FFunctionCalls += calls;
  if (CanGiveArray(row)) {
    // EvalFunctionArg's call of a function that may give an array.
    ++FFunctionCalls;
    if (inSlot) {
      // Made afresh: the reading is made afresh too.
      slot.Prepared.Valid = false;
      AValue = CallBuiltinFunctionAgain(row, args, MakeContext(ASheetIndex), APlan.Varying, slot.Prepared);
    } else {
      AValue = CallBuiltinFunction(&row, args, MakeContext(ASheetIndex));
    }
  } else {
    AValue = CallFunctionLibraries(DispatchOf(*ARoot).Name, &row, args, MakeContext(ASheetIndex));
  }
  return true;
}

bool TFormulaEvaluator::QuickCallAgain(const TCompiledTree::TQuickPlan& APlan, const TWorksheet& ASheet,
                                       int32_t ASheetIndex, const TFormulaContext& AContext, TCellValue& AValue) {
  // TryQuickCall's checks, but for those its callers make.
  if (FVisiting.Size() != 1 || FDepth + 2 >= kMaxEvalDepth) return false;
  const TEvalDepthGuard depth(*this);
  if (depth.TooDeep()) return false;
  TQuickCallSlot& slot = FCallSlot;
  TCallSlotUse use{&slot.Busy, &slot.Made};
  slot.Busy = true;
  uint32_t calls = 0;
  for (const uint16_t i : APlan.Varying)
    if (!MakeQuickCallArg(APlan, i, false, ASheet, ASheetIndex, slot.Args, calls, &AContext)) return false;
  use.Made = true;
  FFunctionCalls += calls + 1;
  AValue = CallBuiltinFunctionAgain(*APlan.Call, slot.Args, AContext, APlan.Varying, slot.Prepared);
  return true;
}

[[gnu::always_inline]] inline bool TFormulaEvaluator::StoreQuick(TWorksheet& ASheet,
                                                                  const TCompiledTree::TQuickPlan& APlan,
                                                                  const TCellView& AView, int32_t ASheetIndex,
                                                                  int32_t ACol, int32_t ARow) {
  const TCompiledTree::TQuickPlan& plan = APlan;
  if (plan.Kind == TCompiledTree::TQuickPlan::kNone || !QuickStoreAllowed(ASheet, AView)) return false;
  double value = 0;
  if (plan.Kind == TCompiledTree::TQuickPlan::kArithmetic) {
    uint32_t calls = 0;
    if (!QuickSteps(ASheet, ASheetIndex, plan.Steps.data(), plan.Steps.size(), ACol, ARow, value, calls)) return false;
    FFunctionCalls += calls;
  } else {
    // The range's corners (ReferenceCorners), from the plan.
    const TCompiledTree::TQuickPlan::TStep& from = plan.RangeFrom;
    const TCompiledTree::TQuickPlan::TStep& to = plan.RangeTo;
    const int32_t col = from.Col + (ACol & from.ColMask);
    if (col != to.Col + (ACol & to.ColMask)) return false;
    const TCellRange range = OrderedRect(col, from.Row + (ARow & from.RowMask), col, to.Row + (ARow & to.RowMask));
    // The walk's read of the row it goes on by.
    double added = 0;
    if (!ASheet.FindCell(range.StartCol, range.EndRow).TryGetPlainNumber(added) ||
        !ContinueRunningSum(*this, ASheet.Id(), range, added, value))
      return false;
    ++FFunctionCalls;
  }
  // One cell's failure, whatever raised it, ends as #VALUE! in that cell.
  try {
    if (std::isfinite(value)) {
      ASheet.SetCachedNumber(AView, ACol, ARow, value);
    } else {
      ASheet.SetCachedResult(ACol, ARow, ErrorValue(ceNum));
    }
  } catch (const std::exception&) {
    WriteFailure(ASheetIndex, ACol, ARow);
  }
  return true;
}

bool TFormulaEvaluator::TryStoreQuick(TWorksheet& ASheet, const TCompiledTree::TQuickPlan& APlan,
                                      const TCellView& AView, int32_t ASheetIndex, int32_t ACol, int32_t ARow) {
  return StoreQuick(ASheet, APlan, AView, ASheetIndex, ACol, ARow);
}

// Beside StoreQuick, so that the compiler may take it in.
void TFormulaEvaluator::EvaluateFormulaCell(int32_t ASheetIndex, int32_t ACol, int32_t ARow, bool AFormulasOnly) {
  TWorksheet* sheet = FWorkbook != nullptr ? FWorkbook->GetSheet(ASheetIndex) : nullptr;
  if (sheet == nullptr) return;
  const TCellView view = sheet->FindCell(ACol, ARow);
  if (view.Kind() != cvkFormula) {
    if (!AFormulasOnly) DropFormerAnchor(*sheet, ASheetIndex, ACol, ARow);
    return;
  }
  // The quick way borrows the tree the cell's shape keeps: it writes nothing
  // but the result. Under evaluation (a cycle may pass here) it never applies.
  const TCompiledTree* shaped = nullptr;
  if (FVisiting.Empty() && (shaped = ShapeTreeOf(view, ACol, ARow)) != nullptr) {
    const TCompiledTree::TQuickPlan& quick = QuickPlanOf(*shaped);
    if (quick.Kind != TCompiledTree::TQuickPlan::kNone && StoreQuick(*sheet, quick, view, ASheetIndex, ACol, ARow))
      return;
    if (quick.Call != nullptr) {
      EvaluateQuickCallCell(*sheet, *shaped, view, ASheetIndex, ACol, ARow);
      return;
    }
  }
  EvaluateFormulaCellFully(*sheet, view, ASheetIndex, ACol, ARow, shaped != nullptr);
}

void TFormulaEvaluator::EvaluateFormulaRun(int32_t ASheetIndex, int32_t ACol, int32_t ARow, size_t ACount) {
  TWorksheet* sheet = FWorkbook != nullptr ? FWorkbook->GetSheet(ASheetIndex) : nullptr;
  if (sheet == nullptr) return;
  for (size_t done = 0; done < ACount;) {
    const auto row = static_cast<int32_t>(ARow + static_cast<int64_t>(done));
    if (!FVisiting.Empty()) {
      EvaluateFormulaCell(ASheetIndex, ACol, row, true);
      ++done;
    } else {
      done += EvaluateRunFrom(*sheet, ASheetIndex, ACol, row, ACount - done);
    }
  }
}

size_t TFormulaEvaluator::EvaluateRunFrom(TWorksheet& ASheet, int32_t ASheetIndex, int32_t ACol, int32_t ARow,
                                          size_t ACount) {
  // The first cell as EvaluateFormulaCell takes it, nothing under evaluation.
  TCellView view = ASheet.FindCell(ACol, ARow);
  if (view.Kind() != cvkFormula) return 1;
  const TCompiledTree* shaped = ShapeTreeOf(view, ACol, ARow);
  if (shaped == nullptr) {
    EvaluateFormulaCellFully(ASheet, view, ASheetIndex, ACol, ARow, false);
    return 1;
  }
  const TCompiledTree::TQuickPlan& plan = QuickPlanOf(*shaped);
  if (plan.Call != nullptr) {
    if (const size_t quick = StoreQuickCallRun(ASheet, *shaped, view, ASheetIndex, ACol, ARow, ACount); quick > 0)
      return quick;
    EvaluateQuickCallCell(ASheet, *shaped, view, ASheetIndex, ACol, ARow);
    return 1;
  }
  size_t done = 0;
  if (plan.Kind != TCompiledTree::TQuickPlan::kNone) {
    // Held: a store's change handler may write the sheet.
    const TCompiledFormulaPtr held = view.CompiledFormula(ACol, ARow);
    // The cells below that share the tree, as EvaluateFormulaCell stores each.
    while (StoreQuick(ASheet, plan, view, ASheetIndex, ACol, ARow + static_cast<int32_t>(done))) {
      if (++done == ACount) break;
      const int32_t row = ARow + static_cast<int32_t>(done);
      view = ASheet.FindCell(ACol, row);
      if (view.ShapeCompiledFormula(ACol, row) != shaped) break;
    }
  }
  if (done > 0) return done;
  EvaluateFormulaCellFully(ASheet, view, ASheetIndex, ACol, ARow, true);
  return 1;
}

TFormulaArg TFormulaEvaluator::EvalFunctionArg(const TAstNode* ANode, int32_t ASheetIndex) {
  if (!ANode->SheetName.empty()) return EvalQualifiedName(ANode, ASheetIndex);
  const TFunctionDispatch& dispatch = DispatchOf(*ANode);
  if (dispatch.LambdaCall)
    if (TFormulaArg lambda; TryEvalLambdaCall(dispatch.Name, ANode, ASheetIndex, lambda)) return lambda;
  if (ANode->Args.empty()) {
    if (TFormulaArg local; TryLocalArg(ANode->Text, local)) return local;
    TFormulaArg named = EvalNamedFormulaArg(ANode->Text, ASheetIndex);
    if (named.IsRange || named.IsLambda || named.Scalar.Kind != cvkError || named.Scalar.ErrorCode != ceName)
      return named;
  }
  if (dispatch.ArgLazy != nullptr) return dispatch.ArgLazy->Handler(*this, *ANode, ASheetIndex);
  // Calls that may give arrays evaluate their arguments here; every other
  // call is evaluated once, in scalar context.
  if (dispatch.Array != nullptr) {
    const TFormulaArgs args = EvalArgs(*this, *ANode, ASheetIndex);
    return dispatch.Array->Handler(*this, args, ASheetIndex);
  }
  if (dispatch.Lazy == nullptr && dispatch.Builtin != nullptr && CanGiveArray(*dispatch.Builtin)) {
    TArgListScope list(*this);
    if (!EvalArgsInto(*this, *ANode, ASheetIndex, list.List())) return TFormulaArg::FromScalar(ErrorValue(ceValue));
    ++FFunctionCalls;
    return CallBuiltinFunctionArg(dispatch.Builtin, list.List(), MakeContext(ASheetIndex));
  }
  if (dispatch.Builtin == nullptr)
    if (TFormulaArg result; TryCallNamedLambda(ANode, ASheetIndex, result)) return result;
  // A call with arguments of a function that gives one value: what
  // EvalFunction does past the checks made here.
  if (!ANode->Args.empty() && dispatch.Lazy == nullptr && !dispatch.LambdaCall)
    return TFormulaArg::FromScalar(CallWithArgs(dispatch, ANode, ASheetIndex));
  return TFormulaArg::FromScalar(EvalFunction(ANode, ASheetIndex));
}

bool TFormulaEvaluator::TryCallNamedLambda(const TAstNode* ANode, int32_t ASheetIndex, TFormulaArg& AResult) {
  if (ANode->Args.empty()) return false;
  TFormulaArg callee;
  if (!TryLocalArg(ANode->Text, callee) || !callee.IsLambda) {
    if (FWorkbook == nullptr) return false;
    callee = EvalNamedFormulaArg(ANode->Text, ASheetIndex);
    if (!callee.IsLambda) return false;
  }
  AResult = InvokeLambda(callee.Lambda, EvalArgs(*this, *ANode, ASheetIndex), ASheetIndex);
  return true;
}

TFormulaArg TFormulaEvaluator::EvalCall(const TAstNode* ANode, int32_t ASheetIndex) {
  const TFormulaArg callee = EvalLambdaRef(ANode->Left.get(), ASheetIndex);
  if (!callee.IsLambda) {
    if (!callee.IsRange && callee.Scalar.Kind == cvkError) return callee;
    return TFormulaArg::FromScalar(ErrorValue(ceValue));
  }
  return InvokeLambda(callee.Lambda, EvalArgs(*this, *ANode, ASheetIndex), ASheetIndex);
}

bool TFormulaEvaluator::ReadsShapesOnly(const TAstNode& ANode) {
  return ANode.Kind == ankFunc && !ANode.Args.empty() && DispatchOf(ANode).ShapesOnly;
}

bool TFormulaEvaluator::ReadsFirstPositionOnly(const TAstNode& ANode) {
  return ANode.Kind == ankFunc && !ANode.Args.empty() && DispatchOf(ANode).FirstPositionOnly;
}

void TFormulaEvaluator::AddDynamicDep(int32_t ASheetIndex, const TCellRange& ARange, bool AVolatile) {
  if (FVisiting.Empty()) return;  // outside a formula cell nothing is registered
  FVolatileReads += AVolatile;
  const TCellRange r = ARange.Normalize();
  FDynamicDeps.push_back(TDepRect{ASheetIndex, r.StartCol, r.StartRow, r.EndCol, r.EndRow});
}

namespace {

// The rectangle a reference argument covers; false for a value that is none.
bool ReferenceRect(const TFormulaArg& AArg, TCellRange& ARange) noexcept {
  if (!AArg.HasOrigin) return false;
  const int32_t rows = AArg.IsRange ? std::max(AArg.RowCount, 1) : 1;
  const int32_t cols = AArg.IsRange ? std::max(AArg.ColCount, 1) : 1;
  ARange = TCellRange::Create(AArg.OriginCol, AArg.OriginRow, AArg.OriginCol + cols - 1, AArg.OriginRow + rows - 1);
  return true;
}

}  // namespace

TFormulaArg TFormulaEvaluator::EvalRangeOp(const TAstNode* ANode, int32_t ASheetIndex) {
  TCellRange ends[2];
  int32_t sheets[2] = {ASheetIndex, ASheetIndex};
  const TAstNode* nodes[2] = {ANode->Left.get(), ANode->Right.get()};
  for (int i = 0; i < 2; ++i) {
    const TFormulaArg end = EvalArg(nodes[i], ASheetIndex);
    if (!ReferenceRect(end, ends[i])) {
      if (!end.IsRange && end.Scalar.Kind == cvkError) return end;
      return TFormulaArg::FromScalar(ErrorValue(ceValue));
    }
    if (end.OriginSheetIndex >= 0) sheets[i] = end.OriginSheetIndex;
  }
  if (sheets[0] != sheets[1]) return TFormulaArg::FromScalar(ErrorValue(ceValue));
  const TCellRange range = TCellRange::Create(std::min(ends[0].StartCol, ends[1].StartCol),
                                              std::min(ends[0].StartRow, ends[1].StartRow),
                                              std::max(ends[0].EndCol, ends[1].EndCol),
                                              std::max(ends[0].EndRow, ends[1].EndRow));
  AddDynamicDep(sheets[0], range);
  return ReadRange(sheets[0], range);
}

// The cells both references cover: #NULL! when they do not meet, #VALUE! for
// references on different sheets or over several sheets.
TFormulaArg TFormulaEvaluator::EvalIntersect(const TAstNode* ANode, int32_t ASheetIndex) {
  TCellRange sides[2];
  int32_t sheets[2] = {ASheetIndex, ASheetIndex};
  const TAstNode* nodes[2] = {ANode->Left.get(), ANode->Right.get()};
  for (int i = 0; i < 2; ++i) {
    if (nodes[i]->SheetName.find(u':') != std::u16string::npos) return TFormulaArg::FromScalar(ErrorValue(ceValue));
    const TFormulaArg side = EvalArg(nodes[i], ASheetIndex);
    if (side.Refs != nullptr || !ReferenceRect(side, sides[i])) {
      if (!side.IsRange && side.Scalar.Kind == cvkError) return side;
      return TFormulaArg::FromScalar(ErrorValue(ceValue));
    }
    if (side.OriginSheetIndex >= 0) sheets[i] = side.OriginSheetIndex;
  }
  if (sheets[0] != sheets[1]) return TFormulaArg::FromScalar(ErrorValue(ceValue));
  const int32_t col1 = std::max(sides[0].StartCol, sides[1].StartCol);
  const int32_t row1 = std::max(sides[0].StartRow, sides[1].StartRow);
  const int32_t col2 = std::min(sides[0].EndCol, sides[1].EndCol);
  const int32_t row2 = std::min(sides[0].EndRow, sides[1].EndRow);
  if (col1 > col2 || row1 > row2) return TFormulaArg::FromScalar(ErrorValue(ceNull));
  const TCellRange range = TCellRange::Create(col1, row1, col2, row2);
  AddDynamicDep(sheets[0], range);
  return ReadRange(sheets[0], range);
}

// The values of every area in turn, as one row: what the functions that
// read values (RANK, SUM, LARGE) take of a union. A member that is no
// reference is #VALUE!.
TFormulaArg TFormulaEvaluator::EvalUnion(const TAstNode* ANode, int32_t ASheetIndex) {
  std::vector<TCellValue> values;
  for (const TAstNodePtr& member : ANode->Args) {
    if (member == nullptr) return TFormulaArg::FromScalar(ErrorValue(ceValue));
    const TFormulaArg area = EvalArg(member.get(), ASheetIndex);
    if (!area.HasOrigin) {
      if (!area.IsRange && area.Scalar.Kind == cvkError) return area;
      return TFormulaArg::FromScalar(ErrorValue(ceValue));
    }
    const int32_t rows = area.IsRange ? area.RowCount : 1;
    const int32_t cols = area.IsRange ? area.ColCount : 1;
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c) values.push_back(area.CellAt(r, c));
  }
  const auto count = static_cast<int32_t>(values.size());
  return TFormulaArg::FromRange(std::move(values), 1, count);
}

// ---- argument and array modes ---------------------------------------------

TFormulaArg TFormulaEvaluator::EvalArg(const TAstNode* ANode, int32_t ASheetIndex) {
  if (ANode == nullptr) {
    TFormulaArg omitted;
    omitted.IsMissing = true;
    return omitted;
  }
  if (IsLiteralNode(*ANode) && FDepth < kMaxEvalDepth) return LiteralArg(*ANode);
  // A range inside a formula reads nothing deeper: the checks the guard
  // below would make, without its level.
  if (ANode->Kind == ankRange && FDepth > 0 && FDepth < kMaxEvalDepth && !StackExhausted())
    return ReferenceArg(ANode, ASheetIndex);
  const TEvalDepthGuard depth(*this);
  if (depth.TooDeep()) return TFormulaArg::FromScalar(ErrorValue(ceValue));
  switch (ANode->Kind) {
    case ankFunc:
      if (ANode->Args.empty()) {
        TFormulaArg local;
        if (TryLocalArg(ANode->Text, local)) return local;
        int32_t tableSheet = -1;
        TCellRange range;
        if (ResolveTableColumn(ASheetIndex, ANode->Text, u"", tableSheet, range)) {
          TFormulaArg table = ReadRange(tableSheet, range);
          table.OriginSheetIndex = -1;
          return table;
        }
      }
      return EvalNodeArg(ANode, ASheetIndex);
    case ankArrayLit: {
      const size_t count = ANode->Args.size();
      const size_t width = static_cast<size_t>(std::max(ANode->Col2, 1));
      size_t height = count / width;
      if (height < 1) height = count;
      std::vector<TCellValue> values;
      values.reserve(count);
      for (const TAstNodePtr& element : ANode->Args) values.push_back(EvalToScalar(element.get(), ASheetIndex));
      values.resize(height * width);
      return TFormulaArg::FromRange(std::move(values), static_cast<int32_t>(height), static_cast<int32_t>(width));
    }
    case ankBinary: return EvalBinaryChainArg(ANode, ASheetIndex, false);
    case ankUnary: {
      const TAstNode* operand = ANode->Left.get();
      if (ANode->Op == u"@") return ImplicitIntersectArg(EvalArg(operand, ASheetIndex));
      if (ANode->Op == u"+") return EvalArg(operand, ASheetIndex);
      if (ANode->Op == u"#") return SpillArgOf(operand, ASheetIndex);
      if (ANode->Op == u"-") return NegateArg(EvalArg(operand, ASheetIndex));
      if (ANode->Op == u"%") return ScaleArg(EvalArg(operand, ASheetIndex), kPercent);
      return TFormulaArg::FromScalar(ErrorValue(ceValue));
    }
    case ankTableRef:
    case ankCellRef:
    case ankRange:
    case ankSheetRef: return ReferenceArg(ANode, ASheetIndex);
    case ankCall: return EvalCall(ANode, ASheetIndex);
    case ankRangeOp: return EvalRangeOp(ANode, ASheetIndex);
    case ankIntersect: return EvalIntersect(ANode, ASheetIndex);
    case ankUnion: return EvalUnion(ANode, ASheetIndex);
    default: return TFormulaArg::FromScalar(EvalToScalar(ANode, ASheetIndex));
  }
}

TFormulaArg TFormulaEvaluator::EvalComparisonArg(const TAstNode* ANode, int32_t ASheetIndex) {
  if (ANode == nullptr || ANode->Kind != ankBinary) return EvalArg(ANode, ASheetIndex);
  const TOpCode op = OpCodeOf(ANode->Op);
  const TFormulaArg left = EvalArg(ANode->Left.get(), ASheetIndex);
  const TFormulaArg right = EvalArg(ANode->Right.get(), ASheetIndex);
  return CombineArgs(left, right, [op](const TCellValue& a, const TCellValue& b) {
    return IsComparison(op) ? CompareByCode(a, b, op) : ErrorValue(ceValue);
  });
}

// Operators over arrays work element by element. In argument context a
// comparison compares error elements by their texts; everywhere else errors
// pass as they do for single values. Operands that are single values stay
// plain values, so scalar chains build no arrays.
TFormulaArg TFormulaEvaluator::EvalBinaryChainArg(const TAstNode* ANode, int32_t ASheetIndex, bool AArrayMode) {
  const TBinarySpine spine(ANode);
  // Evaluates an operand into AScalar (true) or, when it is an array or a
  // LAMBDA value, into AArg (false). The arguments are made only for
  // operands that need one: a chain of single values builds none.
  const auto operand = [&](const TAstNode* ANode2, TCellValue& AScalar, std::optional<TFormulaArg>& AArg) {
    if (IsScalarNode(ANode2) || IsScalarCall(ANode2)) {
      AScalar = EvalOperand(ANode2, ASheetIndex);
      return true;
    }
    AArg.emplace(TArgInPlace{*this, ANode2, ASheetIndex});
    if (AArg->IsRange || AArg->IsLambda) return false;
    AScalar = std::move(AArg->Scalar);
    return true;
  };
  TCellValue value;
  std::optional<TFormulaArg> valueArg;
  bool valueIsScalar = true;
  if (double leaf = 0; TryNumberOperand(spine.Leaf(), ASheetIndex, leaf))
    value = TCellValue::FromNumber(leaf);
  else
    valueIsScalar = operand(spine.Leaf(), value, valueArg);
  TCellValue right;
  std::optional<TFormulaArg> rightArg;
  for (size_t i = spine.Count(); i-- > 0;) {
    const TOpCode op = OpCodeOfNode(*spine[i]);
    if (double number = 0; valueIsScalar && value.Kind == cvkNumber &&
                           TryNumberOperand(spine[i]->Right.get(), ASheetIndex, number) &&
                           TryArithmetic(op, value.Number, number))
      continue;
    const bool rightIsScalar = operand(spine[i]->Right.get(), right, rightArg);
    const bool compareTexts = IsComparison(op) && !AArrayMode;
    if (valueIsScalar && rightIsScalar) {
      if (TryApplyNumbers(op, value, right)) continue;
      value = compareTexts ? CompareByCode(value, right, op) : ApplyBinary(op, value, right);
      continue;
    }
    if (valueIsScalar) valueArg = TFormulaArg::FromScalar(std::move(value));
    if (rightIsScalar) rightArg = TFormulaArg::FromScalar(std::move(right));
    if (valueArg->IsLambda || rightArg->IsLambda)
      valueArg = TFormulaArg::FromScalar(ErrorValue(ceValue));
    else if (compareTexts)
      valueArg = CombineArgs(*valueArg, *rightArg, [op](const TCellValue& a, const TCellValue& b) { return CompareByCode(a, b, op); });
    else
      valueArg = CombineArgs(
          *valueArg, *rightArg, [op](const TCellValue& a, const TCellValue& b) { return ApplyBinary(op, a, b); },
          op == opMul);
    valueIsScalar = !valueArg->IsRange;
    if (valueIsScalar) value = std::move(valueArg->Scalar);
  }
  if (valueIsScalar) return TFormulaArg::FromScalar(std::move(value));
  return std::move(*valueArg);
}

TFormulaArg TFormulaEvaluator::EvalNodeArg(const TAstNode* ANode, int32_t ASheetIndex) {
  if (ANode == nullptr) return TFormulaArg::FromScalar(TCellValue::Empty());
  const TEvalDepthGuard depth(*this);
  if (depth.TooDeep()) return TFormulaArg::FromScalar(ErrorValue(ceValue));
  switch (ANode->Kind) {
    case ankUnary: {
      const TAstNode* operand = ANode->Left.get();
      if (ANode->Op == u"@") return ImplicitIntersectArg(EvalNodeArg(operand, ASheetIndex));
      if (ANode->Op == u"+") return EvalNodeArg(operand, ASheetIndex);
      if (ANode->Op == u"#") return SpillArgOf(operand, ASheetIndex);
      if (ANode->Op == u"-") return NegateArg(EvalNodeArg(operand, ASheetIndex));
      if (ANode->Op == u"%") return ScaleArg(EvalNodeArg(operand, ASheetIndex), kPercent);
      return TFormulaArg::FromScalar(ErrorValue(ceValue));
    }
    case ankFunc: return EvalFunctionArg(ANode, ASheetIndex);
    case ankCall: return EvalCall(ANode, ASheetIndex);
    case ankRangeOp: return EvalRangeOp(ANode, ASheetIndex);
    case ankIntersect: return EvalIntersect(ANode, ASheetIndex);
    case ankUnion: return EvalUnion(ANode, ASheetIndex);
    case ankRange:
    case ankArrayLit: return EvalArg(ANode, ASheetIndex);
    case ankBinary: return EvalBinaryChainArg(ANode, ASheetIndex, true);
    default: return TFormulaArg::FromScalar(EvalNode(ANode, ASheetIndex));
  }
}

// ---- references -----------------------------------------------------------

TWorksheet* TFormulaEvaluator::ResolveSheet(int32_t ASheetIndex, std::u16string_view AName) const noexcept {
  if (FWorkbook == nullptr) return nullptr;
  if (AName.empty()) return ValidSheetIndex(ASheetIndex) ? FWorkbook->GetSheet(ASheetIndex) : FWorkbook->ActiveSheet();
  const int32_t index = ResolveSheetIndex(ASheetIndex, AName);
  return index >= 0 ? FWorkbook->GetSheet(index) : nullptr;
}

int32_t TFormulaEvaluator::ResolveOtherSheetIndex(int32_t ASheetIndex, std::u16string_view AName) const noexcept {
  if (FWorkbook == nullptr) return -1;
  if (AName.empty()) return ASheetIndex >= 0 ? ASheetIndex : FWorkbook->ActiveSheetIndex();
  const std::u16string name = NormalizeSheetName(AName);
  // A chart sheet has no cells: a reference to it is a reference to nothing.
  const auto find = [this](std::u16string_view ASought) {
    for (int32_t i = 0; i < FWorkbook->SheetCount(); ++i)
      if (const TWorksheet* sheet = FWorkbook->GetSheet(i); SameTextAscii(sheet->Name, ASought))
        return sheet->IsChartSheet() ? -1 : i;
    return -1;
  };
  const int32_t index = find(name);
  if (index >= 0 || SameTextAscii(name, AName)) return index;
  return find(AName);
}

TCellValue TFormulaEvaluator::GetRawCellValue(int32_t ASheetIndex, int32_t ACol, int32_t ARow) {
  if (!ValidSheetIndex(ASheetIndex)) return ErrorValue(ceRef);
  const TWorksheet* sheet = FWorkbook->GetSheet(ASheetIndex);
  TCellView view = sheet->FindCell(ACol, ARow);
  const TCellValueKind kind = view.Kind();
  if (kind == cvkEmpty) {
    const TCellValue* spilled = sheet->Spills().Count() > 0 ? sheet->Spills().FindValue(ACol, ARow) : nullptr;
    return spilled ? *spilled : TCellValue::Empty();
  }
  if (kind != cvkFormula) return StoredValue(view);
  if (UnderEvaluation(MakeCellId(ASheetIndex, ACol, ARow))) {
    ++FCircularReads;
    return ErrorValue(ceCirc);
  }
  if (view.HasCachedValue())
    return FQuickWays && view.CachedKind() == cvkNumber ? TCellValue::FromNumber(view.CachedNumber())
                                                        : view.CachedValue();
  // A chain of uncomputed cells read on demand ends at the depth limit.
  if (StackExhausted()) return ErrorValue(ceValue);
  ++FOnDemandCount;
  EvaluateFormulaCell(ASheetIndex, ACol, ARow);
  view = sheet->FindCell(ACol, ARow);
  return view.HasCachedValue() ? view.CachedValue() : TCellValue::Empty();
}

TCellRange TFormulaEvaluator::CutToUsed(int32_t ASheetIndex, TCellRange ARange) const noexcept {
  const TWorksheet* sheet = ValidSheetIndex(ASheetIndex) ? FWorkbook->GetSheet(ASheetIndex) : nullptr;
  const int32_t usedRow = sheet ? std::max(sheet->UsedMaxRow(), 1) : 1;
  const int32_t usedCol = sheet ? std::max(sheet->UsedMaxCol(), 1) : 1;
  if (ARange.StartRow <= 1 && ARange.EndRow >= kMaxRows) ARange.EndRow = usedRow;
  if (ARange.StartCol <= 1 && ARange.EndCol >= kMaxCols) ARange.EndCol = usedCol;
  return ARange;
}

TFormulaArg TFormulaEvaluator::ReadRange(int32_t ASheetIndex, const TCellRange& ARange) {
  TFormulaArg arg;
  ReadRangeInto(ASheetIndex, ARange, arg);
  return arg;
}

void TFormulaEvaluator::ReadRangeInto(int32_t ASheetIndex, const TCellRange& ARange, TFormulaArg& AArg) noexcept {
  // The cells are read when a function visits them (FromRange's fields, set
  // in place).
  AArg.IsRange = true;
  AArg.Cells = TFormulaCells::View(*this, ASheetIndex, ARange);
  AArg.RowCount = std::max(ARange.EndRow - ARange.StartRow + 1, 0);
  AArg.ColCount = std::max(ARange.EndCol - ARange.StartCol + 1, 0);
  AArg.HasOrigin = true;
  AArg.OriginCol = ARange.StartCol;
  AArg.OriginRow = ARange.StartRow;
  AArg.OriginSheetIndex = ASheetIndex;
}

void TFormulaEvaluator::AppendArg(const TAstNode* ANode, int32_t ASheetIndex, TFormulaArgs& AArgs) {
  // Literals, cells of the formula's own sheet that hold their values and
  // ranges of that sheet are what EvalArg gives for them, written into the
  // list's storage; the checks are the ones EvalArg's guard would make.
  if (ANode != nullptr && FQuickWays && FDepth < kMaxEvalDepth) {
    switch (ANode->Kind) {
      case ankNumber:
      case ankString:
      case ankBool:
      case ankError: ReadLiteral(*ANode, AArgs.emplace_back().Scalar); return;
      case ankCellRef:
        if (TryCellArgInto(*ANode, ASheetIndex, AArgs)) return;
        break;
      case ankRange:
        if (ANode->SheetName.empty() && ASheetIndex >= 0 && FWorkbook != nullptr && FDepth > 0 && !StackExhausted()) {
          const TRefCorners at = ReferenceCorners(*ANode, FEvalCol, FEvalRow);
          ReadRangeInto(ASheetIndex, OrderedRect(at.Col, at.Row, at.Col2, at.Row2), AArgs.emplace_back());
          return;
        }
        break;
      case ankBinary:
        // A chain of single values gives what the scalar chain gives,
        // without the arguments the general one keeps for arrays.
        if (IsScalarChain(*ANode)) {
          const TEvalDepthGuard depth(*this);
          // Computed before the list grows.
          AArgs.emplace_back().Scalar = depth.TooDeep() ? ErrorValue(ceValue) : EvalBinaryChain(ANode, ASheetIndex);
          return;
        }
        break;
      default: break;
    }
  }
  AArgs.emplace_back(TArgInPlace{*this, ANode, ASheetIndex});
}

template <typename F>
bool TFormulaEvaluator::TryCellArg(const TAstNode& ANode, int32_t ASheetIndex, const F& ATarget) {
  if (FDepth <= 0 || StackExhausted() || !ValidSheetIndex(ASheetIndex)) return false;
  const TRefCorners at = ReferenceCorners(ANode, FEvalCol, FEvalRow);
  const TWorksheet* sheet = FWorkbook->GetSheet(ASheetIndex);
  const TCellView view = sheet->FindCell(at.Col, at.Row);
  const TCellValueKind kind = view.Kind();
  // What GetRawCellValue computes, reads from spills or finds circular is its own.
  if (kind == cvkEmpty && sheet->Spills().Count() > 0) return false;
  if (kind == cvkFormula && (!view.HasCachedValue() || UnderEvaluation(MakeCellId(ASheetIndex, at.Col, at.Row))))
    return false;
  TFormulaArg& arg = ATarget();
  TCellValue& value = arg.Scalar;
  switch (kind) {
    case cvkEmpty: break;
    case cvkNumber:
      value.Kind = cvkNumber;
      value.Number = view.Number();
      break;
    case cvkFormula:
      if (view.CachedKind() == cvkNumber) {
        value.Kind = cvkNumber;
        value.Number = view.CachedNumber();
      } else {
        value = view.CachedValue();
      }
      break;
    default: value = StoredValue(view); break;
  }
  arg.HasOrigin = true;
  arg.OriginCol = at.Col;
  arg.OriginRow = at.Row;
  arg.OriginSheetIndex = ASheetIndex;
  return true;
}

bool TFormulaEvaluator::TryCellArgInto(const TAstNode& ANode, int32_t ASheetIndex, TFormulaArgs& AArgs) {
  return TryCellArg(ANode, ASheetIndex, [&]() -> TFormulaArg& { return AArgs.emplace_back(); });
}

bool TFormulaEvaluator::TryCellArgOver(const TAstNode& ANode, int32_t ASheetIndex, TFormulaArg& AArg) {
  return TryCellArg(ANode, ASheetIndex, [&]() -> TFormulaArg& { return AArg = TFormulaArg(); });
}

TCellValue TFormulaEvaluator::ReadCell(int32_t ASheetIndex, int32_t ACol, int32_t ARow) {
  return GetRawCellValue(ASheetIndex, ACol, ARow);
}

bool TFormulaEvaluator::UnderEvaluationAt(int32_t ASheetIndex, int32_t ACol, int32_t ARow) const noexcept {
  return UnderEvaluation(MakeCellId(ASheetIndex, ACol, ARow));
}

bool TFormulaEvaluator::ReadPlainNumber(int32_t ASheetIndex, int32_t ACol, int32_t ARow, double& ANumber) {
  const TWorksheet* sheet = SheetAt(ASheetIndex);
  return sheet != nullptr && sheet->FindCell(ACol, ARow).TryGetPlainNumber(ANumber);
}

void TFormulaEvaluator::UsedExtent(int32_t ASheetIndex, int32_t& AMaxCol, int32_t& AMaxRow) const noexcept {
  const TWorksheet* sheet = SheetAt(ASheetIndex);
  if (sheet == nullptr) {
    AMaxCol = kMaxCols;
    AMaxRow = kMaxRows;
    return;
  }
  // The used bounds may hold what a spill, gone since, added.
  AMaxCol = sheet->CellMaxCol();
  AMaxRow = sheet->CellMaxRow();
  if (sheet->Spills().Count() > 0)
    sheet->Spills().ForEachSpill([&](const TSpillRange& ASpill) {
      const TCellRange held = ASpill.HeldRange();
      AMaxCol = std::max({AMaxCol, ASpill.AnchorCol, held.EndCol});
      AMaxRow = std::max({AMaxRow, ASpill.AnchorRow, held.EndRow});
    });
}

bool TFormulaEvaluator::RestValue(int32_t ASheetIndex, const TCellRange& ARange, int32_t ABlockRows,
                                  int32_t ABlockCols, TCellValue& AValue) const {
  AValue = TCellValue::Empty();
  const TWorksheet* sheet = SheetAt(ASheetIndex);
  // Without wide spills the rest lies past every stored cell and spill.
  if (sheet == nullptr || sheet->Spills().WideCount() == 0) return true;
  const int32_t blockEndCol = ARange.StartCol + ABlockCols - 1;
  const int32_t blockEndRow = ARange.StartRow + ABlockRows - 1;
  // The rest in two parts: beside the block, and below it.
  const TCellRange parts[] = {{blockEndCol + 1, ARange.StartRow, ARange.EndCol, blockEndRow},
                              {ARange.StartCol, blockEndRow + 1, ARange.EndCol, ARange.EndRow}};
  const auto overlaps = [](const TCellRange& A, const TCellRange& B) {
    return A.StartCol <= B.EndCol && B.StartCol <= A.EndCol && A.StartRow <= B.EndRow && B.StartRow <= A.EndRow;
  };
  const auto inside = [](const TCellRange& AInner, const TCellRange& AOuter) {
    return AInner.StartCol >= AOuter.StartCol && AInner.EndCol <= AOuter.EndCol &&
           AInner.StartRow >= AOuter.StartRow && AInner.EndRow <= AOuter.EndRow;
  };
  bool seen = false;
  bool uniform = true;
  for (const TCellRange& part : parts) {
    if (part.StartCol > part.EndCol || part.StartRow > part.EndRow) continue;
    // Empty, or inside the repeated rest of exactly one spill.
    const TCellValue* value = nullptr;
    static const TCellValue kEmpty;
    int32_t over = 0;
    sheet->Spills().ForEachSpill([&](const TSpillRange& ASpill) {
      if (!overlaps(ASpill.AsRange(), part)) return;
      ++over;
      if (!ASpill.IsPadded() || !inside(part, ASpill.AsRange()) || overlaps(ASpill.HeldRange(), part)) uniform = false;
      value = &ASpill.Fill;
    });
    if (over > 1) uniform = false;
    if (!uniform) return false;
    const TCellValue& shown = value != nullptr ? *value : kEmpty;
    if (seen && (shown.Kind != AValue.Kind || shown.Number != AValue.Number || shown.Text != AValue.Text ||
                 shown.BooleanValue != AValue.BooleanValue || shown.ErrorCode != AValue.ErrorCode))
      return false;
    AValue = shown;
    seen = true;
  }
  return true;
}

uint64_t TFormulaEvaluator::SheetId(int32_t ASheetIndex) const noexcept {
  const TWorksheet* sheet = SheetAt(ASheetIndex);
  return sheet != nullptr ? sheet->Id() : 0;
}

uint64_t TFormulaEvaluator::ContentStamp(int32_t ASheetIndex, const TCellRange& ARange) const noexcept {
  if (!ValidSheetIndex(ASheetIndex) || ARange.EndCol < ARange.StartCol || ARange.EndCol - ARange.StartCol >= 64)
    return 0;
  const TWorksheet* sheet = FWorkbook->GetSheet(ASheetIndex);
  if (sheet->Spills().Count() > 0) return 0;
  uint64_t stamp = 0;
  for (int32_t c = ARange.StartCol; c <= ARange.EndCol; ++c) stamp = std::max(stamp, sheet->Cells().ColumnStamp(c));
  return stamp;
}

uint64_t TFormulaEvaluator::RowsStamp(int32_t ASheetIndex, int32_t ACol, int32_t AFromRow, int32_t AToRow) const {
  if (!ValidSheetIndex(ASheetIndex)) return 0;
  const TWorksheet* sheet = FWorkbook->GetSheet(ASheetIndex);
  if (sheet->Spills().Count() > 0) return 0;
  return sheet->Cells().RowsStamp(ACol, AFromRow, AToRow);
}

// GetRawCellValue over the rectangle, walking the stored cells row by row;
// plain and computed numbers pass without building a value.
bool TFormulaEvaluator::VisitCells(int32_t ASheetIndex, const TCellRange& ARange, TFormulaCellSink& ASink) {
  if (!ValidSheetIndex(ASheetIndex)) {
    const TCellValue refError = ErrorValue(ceRef);
    for (int32_t r = ARange.StartRow; r <= ARange.EndRow; ++r)
      for (int32_t c = ARange.StartCol; c <= ARange.EndCol; ++c)
        if (!ASink.Value(refError)) return false;
    return true;
  }
  if (ARange.EndRow < ARange.StartRow || ARange.EndCol < ARange.StartCol) return true;
  static const TCellValue kEmpty;
  const TWorksheet* sheet = FWorkbook->GetSheet(ASheetIndex);
  int32_t row = ARange.StartRow;  // the next position to visit
  int32_t col = ARange.StartCol;
  // Numbers reach the sink in runs; anything else is passed after them.
  constexpr size_t kRun = 32;
  double run[kRun];
  size_t runLength = 0;
  const auto flush = [&] {
    const size_t n = runLength;
    runLength = 0;
    return n == 0 || ASink.Numbers(run, n);
  };
  const auto value = [&](const TCellValue& AValue) { return flush() && ASink.Value(AValue); };
  // A formula computed on demand, by the walk or by whatever a sink reads,
  // may have written to the store: the walk then resumes at its position.
  uint64_t onDemandSeen = FOnDemandCount;
  const auto storeWritten = [&] {
    if (FOnDemandCount == onDemandSeen) return false;
    onDemandSeen = FOnDemandCount;
    return true;
  };
  // Positions without a stored cell: empty, or what spills into them (a
  // copy: a sink's reads may change the spills). Runs of empty positions
  // reach the sink as counts, so a whole column is never walked cell by cell.
  TCellValue spilledValue;
  const int64_t width = int64_t{ARange.EndCol} - ARange.StartCol + 1;
  std::vector<TCellRange> spillRects;  // the spills over the rectangle, clipped to it
  // For each, the first row of its repeated rest (INT32_MAX: none) and the value there.
  std::vector<std::pair<int32_t, TCellValue>> spillRests;
  uint64_t spillsGathered = UINT64_MAX;
  const auto gatherSpills = [&] {
    if (spillsGathered == FOnDemandCount) return;
    spillsGathered = FOnDemandCount;
    spillRects.clear();
    spillRests.clear();
    sheet->Spills().ForEachSpill([&](const TSpillRange& ASpill) {
      const TCellRange r{std::max(ASpill.AnchorCol, ARange.StartCol), std::max(ASpill.AnchorRow, ARange.StartRow),
                         std::min(ASpill.EndCol, ARange.EndCol), std::min(ASpill.EndRow, ARange.EndRow)};
      if (r.StartCol > r.EndCol || r.StartRow > r.EndRow) return;
      spillRects.push_back(r);
      spillRests.emplace_back(ASpill.IsPadded() ? ASpill.AnchorRow + ASpill.BlockRows : INT32_MAX, ASpill.Fill);
    });
  };
  // Visits the positions up to (ARow, ACol), not included.
  const auto emptiesUpTo = [&](int32_t ARow, int32_t ACol) {
    uint64_t pending = 0;
    const auto emitPending = [&] {
      const uint64_t n = pending;
      pending = 0;
      return n == 0 || (flush() && ASink.Empties(n));
    };
    const auto before = [&] { return row < ARow || (row == ARow && col < ACol); };
    if (!before()) return true;
    if (sheet->Spills().Count() == 0) {
      pending = row == ARow ? static_cast<uint64_t>(ACol - col)
                            : static_cast<uint64_t>(ARange.EndCol - col + 1) +
                                  static_cast<uint64_t>(ARow - row - 1) * static_cast<uint64_t>(width) +
                                  static_cast<uint64_t>(ACol - ARange.StartCol);
      row = ARow;
      col = ACol;
      return emitPending();
    }
    while (before()) {
      gatherSpills();
      const int32_t last = row == ARow ? ACol - 1 : ARange.EndCol;  // this row's part of the gap
      int32_t nextRow = INT32_MAX;  // the next row after this one that a spill reaches
      bool covered = false;
      for (const TCellRange& r : spillRects) {
        if (r.StartRow <= row && r.EndRow >= row && r.StartCol <= last && r.EndCol >= col) covered = true;
        if (r.EndRow > row) nextRow = std::min(nextRow, std::max(r.StartRow, row + 1));
      }
      // Whole rows of one spill's repeated rest, across the rectangle: one run.
      if (covered && col == ARange.StartCol && row < ARow) {
        size_t over = 0;
        size_t which = 0;
        int32_t nextOther = INT32_MAX;
        for (size_t i = 0; i < spillRects.size(); ++i) {
          const TCellRange& r = spillRects[i];
          if (r.StartRow <= row && r.EndRow >= row) {
            ++over;
            which = i;
          } else if (r.StartRow > row) {
            nextOther = std::min(nextOther, r.StartRow);
          }
        }
        const TCellRange& r = spillRects[which];
        if (over == 1 && r.StartCol == ARange.StartCol && r.EndCol == ARange.EndCol && row >= spillRests[which].first) {
          const int32_t stop = std::min({r.EndRow, ARow - 1, nextOther - 1});
          spilledValue = spillRests[which].second;
          if (!emitPending() || !flush() ||
              !ASink.Repeated(spilledValue, static_cast<uint64_t>(stop - row + 1) * static_cast<uint64_t>(width)))
            return false;
          row = stop + 1;
          continue;
        }
      }
      if (!covered) {
        pending += static_cast<uint64_t>(last - col + 1);
        if (row == ARow) {
          col = ACol;
          continue;
        }
        // Whole rows without spills up to the next spill or the end of the gap.
        const int32_t stop = std::min(nextRow, ARow);
        pending += static_cast<uint64_t>(stop - row - 1) * static_cast<uint64_t>(width);
        row = stop;
        col = ARange.StartCol;
        continue;
      }
      for (; col <= last; ++col) {
        const TCellValue* spilled = sheet->Spills().FindValue(col, row);
        if (spilled == nullptr) {
          ++pending;
          continue;
        }
        spilledValue = *spilled;
        if (!emitPending() || !value(spilledValue)) return false;
      }
      if (row < ARow) {
        ++row;
        col = ARange.StartCol;
      }
    }
    return emitPending();
  };
  bool stopped = false;  // by the sink
  bool resume = false;   // after a write to the store
  // Visits one stored cell; false ends the walk.
  const auto visitAny = [&](int32_t ACol, int32_t ARow, const TCellView& AView) {
    if (ARow != row || ACol != col) {
      stopped = !emptiesUpTo(ARow, ACol);
      resume = storeWritten();
      if (stopped || resume) return false;  // the cell is visited when the walk resumes
    }
    if (++col > ARange.EndCol) {
      col = ARange.StartCol;
      ++row;
    }
    bool more = true;
    switch (AView.Kind()) {
      case cvkNumber: more = flush() && ASink.Number(AView.Number()); break;
      case cvkEmpty: {
        const TCellValue* spilled = sheet->Spills().Count() > 0 ? sheet->Spills().FindValue(ACol, ARow) : nullptr;
        if (spilled) spilledValue = *spilled;
        more = value(spilled ? spilledValue : kEmpty);
        break;
      }
      case cvkFormula:
        if (!FVisiting.Empty() && UnderEvaluationAt(ASheetIndex, ACol, ARow)) {
          ++FCircularReads;
          more = value(ErrorValue(ceCirc));
        } else if (!AView.HasCachedValue()) {
          more = flush() && ASink.Value(GetRawCellValue(ASheetIndex, ACol, ARow));
        } else if (AView.CachedKind() == cvkNumber) {
          more = flush() && ASink.Number(AView.CachedNumber());
        } else {
          more = value(AView.CachedValue());
        }
        break;
      default: more = value(StoredValue(AView)); break;
    }
    stopped = !more;
    resume = storeWritten();
    return more && !resume;
  };
  // The common case first: a plain number right after the previous cell.
  const auto visit = [&](int32_t ACol, int32_t ARow, const TCellView& AView) {
    double number = 0;
    if (ARow != row || ACol != col || !AView.TryGetPlainNumber(number)) return visitAny(ACol, ARow, AView);
    if (width == 1) {
      resume = true;  // a column's run of numbers is read from the store at once
      return false;
    }
    if (++col > ARange.EndCol) {
      col = ARange.StartCol;
      ++row;
    }
    run[runLength++] = number;
    if (runLength < kRun) return true;
    stopped = !flush();
    resume = storeWritten();
    return !stopped && !resume;
  };
  const TCellStore& store = sheet->Cells();
  for (bool walk = true; walk && row <= ARange.EndRow;) {
    resume = false;
    if (col != ARange.StartCol) {
      // The rest of the row the walk resumes in, then whole rows.
      const int32_t resumeRow = row;
      store.ForEachInRect(row, row, col, ARange.EndCol, visit);
      if (stopped) return false;
      if (!resume && !emptiesUpTo(resumeRow + 1, ARange.StartCol)) return false;
      continue;
    }
    if (width == 1) {
      // Plain numbers straight from the store, holding nothing over the sink's reads.
      for (;;) {
        const size_t n = store.PlainNumbersDown(col, row, ARange.EndRow, run + runLength, kRun - runLength);
        row += static_cast<int32_t>(n);
        runLength += n;
        if (runLength < kRun) break;
        if (!flush()) return false;
        static_cast<void>(storeWritten());
      }
      if (row > ARange.EndRow) break;
    }
    store.ForEachInRect(row, ARange.EndRow, ARange.StartCol, ARange.EndCol, visit);
    if (stopped) return false;
    walk = resume;
  }
  return emptiesUpTo(ARange.EndRow + 1, ARange.StartCol) && flush();
}

TFormulaArg TFormulaEvaluator::CellReferenceArg(int32_t ASheetIndex, int32_t ACol, int32_t ARow) {
  TFormulaArg arg = TFormulaArg::FromScalar(GetRawCellValue(ASheetIndex, ACol, ARow));
  arg.HasOrigin = true;
  arg.OriginCol = ACol;
  arg.OriginRow = ARow;
  arg.OriginSheetIndex = ASheetIndex;
  return arg;
}

TFormulaArg TFormulaEvaluator::ReferenceArg(const TAstNode* ANode, int32_t ASheetIndex) {
  switch (ANode->Kind) {
    case ankCellRef:
    case ankSheetRef: {
      const int32_t sheetIndex =
          ANode->Kind == ankCellRef ? ASheetIndex : ResolveSheetIndex(ASheetIndex, ANode->SheetName);
      if (ANode->Kind == ankSheetRef && sheetIndex < 0)
        return TFormulaArg::FromScalar(ErrorValue(MissingSheetError(ANode->SheetName)));
      const TRefCorners at = ReferenceCorners(*ANode, FEvalCol, FEvalRow);
      return CellReferenceArg(sheetIndex, at.Col, at.Row);
    }
    case ankRange: {
      const int32_t sheetIndex = ResolveSheetIndex(ASheetIndex, ANode->SheetName);
      if (sheetIndex < 0) return TFormulaArg::FromScalar(ErrorValue(MissingSheetError(ANode->SheetName)));
      const TRefCorners at = ReferenceCorners(*ANode, FEvalCol, FEvalRow);
      return ReadRange(sheetIndex, OrderedRect(at.Col, at.Row, at.Col2, at.Row2));
    }
    case ankTableRef: {
      int32_t tableSheet = -1;
      TCellRange range;
      if (const TCellErrorCode error = ResolveTableRef(*ANode, ASheetIndex, FEvalCol, FEvalRow, tableSheet, range);
          error != ceNone)
        return TFormulaArg::FromScalar(ErrorValue(error));
      TFormulaArg arg = ReadRange(tableSheet, range);
      arg.OriginSheetIndex = -1;
      return arg;
    }
    default: return TFormulaArg::FromScalar(ErrorValue(ceValue));
  }
}

bool TFormulaEvaluator::ResolveTableColumn(int32_t ASheetIndex, std::u16string_view ATableName,
                                           std::u16string_view AColumnName, int32_t& ATableSheetIndex,
                                           TCellRange& ARange) const {
  return ResolveTableParts(ASheetIndex, ATableName, 0, AColumnName, {}, FEvalCol, FEvalRow, ATableSheetIndex,
                           ARange) == ceNone;
}

TCellErrorCode TFormulaEvaluator::ResolveTableRef(const TAstNode& ANode, int32_t ASheetIndex, int32_t ACol,
                                                  int32_t ARow, int32_t& ATableSheetIndex, TCellRange& ARange) const {
  return ResolveTableParts(ASheetIndex, ANode.Text, ANode.TableItems, ANode.ColumnName, ANode.ColumnName2, ACol, ARow,
                           ATableSheetIndex, ARange);
}

TCellErrorCode TFormulaEvaluator::ResolveTableParts(int32_t ASheetIndex, std::u16string_view ATableName,
                                                    uint8_t AItems, std::u16string_view AFirstColumn,
                                                    std::u16string_view ALastColumn, int32_t ACol, int32_t ARow,
                                                    int32_t& ATableSheetIndex, TCellRange& ARange) const {
  ATableSheetIndex = -1;
  ARange = TCellRange{};
  if (FWorkbook == nullptr) return ceRef;
  int32_t tableSheet = -1;
  const TSheetTable* table = FindReferencedTable(*FWorkbook, ASheetIndex, ATableName, ACol, ARow, tableSheet);
  if (table == nullptr) return ceRef;
  const TCellErrorCode error =
      table->StructuredRange(AItems, TrimView(AFirstColumn), TrimView(ALastColumn), ARow, ARange);
  if (error == ceNone) ATableSheetIndex = tableSheet;
  return error;
}

bool TFormulaEvaluator::ResolveSheetSpan(std::u16string_view ASheetName, int32_t& AFirst,
                                         int32_t& ALast) const noexcept {
  std::u16string_view first;
  std::u16string_view last;
  if (!SplitSheetSpan(ASheetName, first, last)) return false;
  AFirst = ResolveSheetIndex(0, first);
  ALast = ResolveSheetIndex(0, last);
  if (first.empty() || last.empty() || AFirst < 0 || ALast < 0) return false;
  if (ALast < AFirst) std::swap(AFirst, ALast);
  return true;
}

void TFormulaEvaluator::AppendSheetSpanArgs(const TAstNode& ANode, TFormulaArgs& AArgs) {
  int32_t first = 0;
  int32_t last = 0;
  if (!ResolveSheetSpan(ANode.SheetName, first, last)) {
    AArgs.push_back(TFormulaArg::FromScalar(ErrorValue(ceRef)));
    return;
  }
  const TRefCorners at = ReferenceCorners(ANode, FEvalCol, FEvalRow);
  AArgs.reserve(AArgs.size() + static_cast<size_t>(last - first + 1));
  for (int32_t sheet = first; sheet <= last; ++sheet) {
    if (ANode.Kind == ankSheetRef)
      AArgs.push_back(CellReferenceArg(sheet, at.Col, at.Row));
    else
      AArgs.push_back(ReadRange(sheet, OrderedRect(at.Col, at.Row, at.Col2, at.Row2)));
  }
}

TFormulaArg TFormulaEvaluator::SpillArg(int32_t ASheetIndex, int32_t ACol, int32_t ARow) {
  if (!ValidSheetIndex(ASheetIndex)) return TFormulaArg::FromScalar(ErrorValue(ceRef));
  // The anchor is computed first: its spill is what it gives now.
  const TCellValue anchor = GetRawCellValue(ASheetIndex, ACol, ARow);
  const TWorksheet* sheet = FWorkbook->GetSheet(ASheetIndex);
  if (const TSpillRange* spill = sheet->Spills().FindSpill(ACol, ARow); spill != nullptr)
    return ReadRange(ASheetIndex, spill->AsRange());
  if (sheet->FindCell(ACol, ARow).Kind() != cvkFormula) return TFormulaArg::FromScalar(ErrorValue(ceRef));
  if (anchor.Kind == cvkError) return TFormulaArg::FromScalar(anchor);
  return CellReferenceArg(ASheetIndex, ACol, ARow);
}

TFormulaArg TFormulaEvaluator::SpillArgOf(const TAstNode* ANode, int32_t ASheetIndex) {
  if (ANode != nullptr && (ANode->Kind == ankCellRef || ANode->Kind == ankSheetRef)) {
    const int32_t sheetIndex = ResolveSheetIndex(ASheetIndex, ANode->SheetName);
    if (sheetIndex < 0) return TFormulaArg::FromScalar(ErrorValue(MissingSheetError(ANode->SheetName)));
    const TRefCorners at = ReferenceCorners(*ANode, FEvalCol, FEvalRow);
    return SpillArg(sheetIndex, at.Col, at.Row);
  }
  const TFormulaArg reference = EvalArg(ANode, ASheetIndex);
  if (!reference.HasOrigin) {
    if (!reference.IsRange && reference.Scalar.Kind == cvkError) return reference;
    return TFormulaArg::FromScalar(ErrorValue(ceValue));
  }
  return SpillArg(reference.OriginSheetIndex >= 0 ? reference.OriginSheetIndex : ASheetIndex, reference.OriginCol,
                  reference.OriginRow);
}

// One value of a rectangle by the position of the current cell.
TCellValue TFormulaEvaluator::IntersectRect(int32_t ASheetIndex, const TCellRange& ARange) {
  const TCellRange r = ARange.Normalize();
  if (r.StartCol == r.EndCol && r.StartRow == r.EndRow) return GetRawCellValue(ASheetIndex, r.StartCol, r.StartRow);
  const bool rowInside = FEvalRow >= r.StartRow && FEvalRow <= r.EndRow;
  const bool colInside = FEvalCol >= r.StartCol && FEvalCol <= r.EndCol;
  if (r.StartCol == r.EndCol) return rowInside ? GetRawCellValue(ASheetIndex, r.StartCol, FEvalRow) : ErrorValue(ceValue);
  if (r.StartRow == r.EndRow) return colInside ? GetRawCellValue(ASheetIndex, FEvalCol, r.StartRow) : ErrorValue(ceValue);
  return rowInside && colInside ? GetRawCellValue(ASheetIndex, FEvalCol, FEvalRow) : ErrorValue(ceValue);
}

TCellValue TFormulaEvaluator::ImplicitIntersectRange(const TAstNode* ANode, int32_t ASheetIndex) {
  if (ANode == nullptr || ANode->Kind != ankRange) return ErrorValue(ceValue);
  const int32_t sheetIndex = ResolveSheetIndex(ASheetIndex, ANode->SheetName);
  if (sheetIndex < 0) return ErrorValue(MissingSheetError(ANode->SheetName));
  const TRefCorners at = ReferenceCorners(*ANode, FEvalCol, FEvalRow);
  return IntersectRect(sheetIndex, OrderedRect(at.Col, at.Row, at.Col2, at.Row2));
}

TFormulaArg TFormulaEvaluator::ImplicitIntersectArg(const TFormulaArg& AArg) {
  if (!AArg.IsRange) return AArg;
  if (!AArg.HasOrigin || (AArg.RowCount == 1 && AArg.ColCount == 1)) return TFormulaArg::FromScalar(AArg.First());
  const int32_t row = FEvalRow - AArg.OriginRow;
  const int32_t col = FEvalCol - AArg.OriginCol;
  const bool rowInside = row >= 0 && row < AArg.RowCount;
  const bool colInside = col >= 0 && col < AArg.ColCount;
  if (AArg.ColCount == 1 && AArg.RowCount >= 1)
    return TFormulaArg::FromScalar(rowInside ? AArg.CellAt(row, 0) : ErrorValue(ceValue));
  if (AArg.RowCount == 1 && AArg.ColCount >= 1)
    return TFormulaArg::FromScalar(colInside ? AArg.CellAt(0, col) : ErrorValue(ceValue));
  return TFormulaArg::FromScalar(rowInside && colInside ? AArg.CellAt(row, col) : ErrorValue(ceValue));
}

namespace {

// One end of an R1C1 reference: "R" and "C" parts, each absolute (R3),
// relative (R[-1]) or the base's own (R); false for any other text.
bool IndirectR1C1End(std::u16string_view AText, int32_t ABaseCol, int32_t ABaseRow, int32_t& ACol, int32_t& ARow,
                     bool& AHasCol, bool& AHasRow) {
  size_t i = 0;
  const auto part = [&](char16_t ALetter, int32_t ABase, int32_t ALimit, int32_t& AValue, bool& AHas) {
    if (i >= AText.size() || (AText[i] | 0x20) != ALetter) return true;
    ++i;
    AHas = true;
    AValue = ABase;
    const bool relative = i < AText.size() && AText[i] == u'[';
    if (relative) ++i;
    bool negative = false;
    if (relative && i < AText.size() && (AText[i] == u'-' || AText[i] == u'+')) negative = AText[i++] == u'-';
    int64_t number = 0;
    size_t digits = 0;
    for (; i < AText.size() && IsAsciiDigit(AText[i]) && digits < 8; ++i, ++digits) number = number * 10 + (AText[i] - u'0');
    if (relative) {
      if (digits == 0 || i >= AText.size() || AText[i] != u']') return false;
      ++i;
      AValue = static_cast<int32_t>(ABase + (negative ? -number : number));
    } else if (digits > 0) {
      AValue = static_cast<int32_t>(number);
    }
    return AValue >= 1 && AValue <= ALimit;
  };
  AHasCol = AHasRow = false;
  if (!part(u'r', ABaseRow, kMaxRows, ARow, AHasRow) || !part(u'c', ABaseCol, kMaxCols, ACol, AHasCol)) return false;
  return i == AText.size() && (AHasCol || AHasRow);
}

// An R1C1 reference: a cell, a range, whole rows (R2:R4) or whole columns.
bool ParseIndirectR1C1(std::u16string_view ARef, int32_t ABaseCol, int32_t ABaseRow, TCellRange& ARange, bool& ACell) {
  const size_t colon = ARef.find(u':');
  const std::u16string_view ends[2] = {ARef.substr(0, colon),
                                       colon == std::u16string_view::npos ? ARef : ARef.substr(colon + 1)};
  int32_t cols[2] = {0, 0};
  int32_t rows[2] = {0, 0};
  bool hasCol[2] = {false, false};
  bool hasRow[2] = {false, false};
  for (int e = 0; e < 2; ++e)
    if (!IndirectR1C1End(ends[e], ABaseCol, ABaseRow, cols[e], rows[e], hasCol[e], hasRow[e])) return false;
  if (hasCol[0] != hasCol[1] || hasRow[0] != hasRow[1]) return false;
  if (!hasCol[0]) cols[0] = 1, cols[1] = kMaxCols;
  if (!hasRow[0]) rows[0] = 1, rows[1] = kMaxRows;
  ACell = colon == std::u16string_view::npos && hasCol[0] && hasRow[0];
  ARange = TCellRange::Create(cols[0], rows[0], cols[1], rows[1]).Normalize();
  return true;
}

// An INDIRECT text: an optional sheet before the "!" that follows it (quoted
// names may hold "!" and "$"), then in the A1 style ("$" removed) a cell, a
// range, whole columns or whole rows, or in the R1C1 style one relative to
// the base cell. False: #REF!.
bool ParseIndirectText(std::u16string_view AText, std::u16string& ASheetName, TCellRange& ARange, bool& ACell,
                       bool AA1 = true, int32_t ABaseCol = 1, int32_t ABaseRow = 1) {
  std::u16string_view whole = TrimView(AText);
  if (!whole.empty() && whole.front() == u'\'') {
    // A quoted sheet name: '' stands for one quote.
    size_t i = 1;
    std::u16string name;
    for (; i < whole.size(); ++i) {
      if (whole[i] == u'\'') {
        if (i + 1 < whole.size() && whole[i + 1] == u'\'') {
          name += u'\'';
          ++i;
          continue;
        }
        break;
      }
      name += whole[i];
    }
    if (i + 1 >= whole.size() || whole[i + 1] != u'!') return false;
    ASheetName = std::move(name);
    whole.remove_prefix(i + 2);
  } else if (const size_t bang = whole.find(u'!'); bang != std::u16string_view::npos) {
    ASheetName.assign(whole.substr(0, bang));
    whole.remove_prefix(bang + 1);
  }
  std::u16string text;
  for (char16_t c : whole)
    if (c != u'$') text += c;
  if (text.empty()) return false;
  const std::u16string_view ref = text;
  if (!AA1) return whole.find(u'$') == std::u16string_view::npos && ParseIndirectR1C1(ref, ABaseCol, ABaseRow, ARange, ACell);
  ACell = ref.find(u':') == std::u16string_view::npos;
  if (ACell) {
    const TCellAddress address = TCellAddress::FromA1(ref);
    if (!address.IsValid()) return false;
    ARange = TCellRange::Create(address.Col, address.Row, address.Col, address.Row);
    return true;
  }
  // Whole columns ("C:E") and whole rows ("2:4").
  const size_t colon = ref.find(u':');
  const std::u16string_view ends[2] = {ref.substr(0, colon), ref.substr(colon + 1)};
  const int32_t cols[2] = {LettersToCol(ends[0]), LettersToCol(ends[1])};
  if (cols[0] > 0 && cols[1] > 0) {
    ARange = TCellRange::Create(cols[0], 1, cols[1], kMaxRows).Normalize();
    return true;
  }
  // A row number of at most seven digits inside the grid; 0 for any other text.
  const auto rowOf = [](std::u16string_view ADigits) {
    int32_t row = 0;
    if (ADigits.empty() || ADigits.size() > 7) return 0;
    for (const char16_t c : ADigits) {
      if (!IsAsciiDigit(c)) return 0;
      row = row * 10 + (c - u'0');
    }
    return row <= kMaxRows ? row : 0;
  };
  const int32_t rows[2] = {rowOf(ends[0]), rowOf(ends[1])};
  if (rows[0] > 0 && rows[1] > 0) {
    ARange = TCellRange::Create(1, rows[0], kMaxCols, rows[1]).Normalize();
    return true;
  }
  ARange = TCellRange::FromA1(ref).Normalize();
  return ARange.StartCol >= 1 && ARange.StartRow >= 1;
}

}  // namespace

TCellValue TFormulaEvaluator::EvalIndirectRef(std::u16string_view AText, int32_t ASheetIndex, bool AA1) {
  std::u16string sheetName;
  TCellRange range;
  bool cell = false;
  if (!ParseIndirectText(AText, sheetName, range, cell, AA1, FEvalCol, FEvalRow)) return ErrorValue(ceRef);
  const int32_t sheetIndex = ResolveSheetIndex(ASheetIndex, sheetName);
  if (sheetIndex < 0) return ErrorValue(ceRef);
  AddDynamicDep(sheetIndex, range, true);
  if (cell) return GetRawCellValue(sheetIndex, range.StartCol, range.StartRow);
  if (range.StartCol == range.EndCol && FEvalRow >= range.StartRow && FEvalRow <= range.EndRow)
    return GetRawCellValue(sheetIndex, range.StartCol, FEvalRow);
  if (range.StartRow == range.EndRow && FEvalCol >= range.StartCol && FEvalCol <= range.EndCol)
    return GetRawCellValue(sheetIndex, FEvalCol, range.StartRow);
  return GetRawCellValue(sheetIndex, range.StartCol, range.StartRow);
}

TFormulaArg TFormulaEvaluator::EvalIndirectArg(std::u16string_view AText, int32_t ASheetIndex, bool AA1) {
  std::u16string sheetName;
  TCellRange range;
  bool cell = false;
  if (!ParseIndirectText(AText, sheetName, range, cell, AA1, FEvalCol, FEvalRow))
    return TFormulaArg::FromScalar(ErrorValue(ceRef));
  const int32_t sheetIndex = ResolveSheetIndex(ASheetIndex, sheetName);
  if (sheetIndex < 0) return TFormulaArg::FromScalar(ErrorValue(ceRef));
  AddDynamicDep(sheetIndex, range, true);
  if (!cell) return ReadRange(sheetIndex, range);
  TFormulaArg arg = TFormulaArg::FromScalar(GetRawCellValue(sheetIndex, range.StartCol, range.StartRow));
  arg.HasOrigin = true;
  arg.OriginCol = range.StartCol;
  arg.OriginRow = range.StartRow;
  arg.OriginSheetIndex = sheetIndex;
  return arg;
}

TFormulaArg TFormulaEvaluator::EvalIndirectArray(const TFormulaArg& ATexts, int32_t ASheetIndex, bool AA1) {
  std::vector<TFormulaRef> items;
  items.reserve(static_cast<size_t>(ATexts.RowCount) * static_cast<size_t>(std::max(ATexts.ColCount, 0)));
  for (int32_t r = 0; r < ATexts.RowCount; ++r)
    for (int32_t c = 0; c < ATexts.ColCount; ++c) {
      const TCellValue text = ATexts.CellAt(r, c);
      TFormulaRef& ref = items.emplace_back();
      std::u16string sheetName;
      bool cell = false;
      if (text.Kind == cvkError) {
        ref.Error = text.ErrorCode;
      } else if (!ParseIndirectText(text.ToDisplayString(), sheetName, ref.Range, cell, AA1, FEvalCol, FEvalRow) ||
                 (ref.SheetIndex = ResolveSheetIndex(ASheetIndex, sheetName)) < 0) {
        ref.Error = ceRef;
      } else {
        AddDynamicDep(ref.SheetIndex, ref.Range, true);
        if (!cell) ref.Range = CutToUsed(ref.SheetIndex, ref.Range);
      }
    }
  return MakeRefArray(*this, std::move(items), ATexts.RowCount, ATexts.ColCount);
}

TFormulaArg TFormulaEvaluator::EvalOffsetRef(const TFormulaArgs& AArgs, int32_t ASheetIndex) {
  if (AArgs.size() < 3 || !AArgs[0].HasOrigin) return TFormulaArg::FromScalar(ErrorValue(ceValue));
  const TFormulaArg& base = AArgs[0];
  // The base's own sheet when it names one.
  const int32_t sheetIndex = base.OriginSheetIndex >= 0 ? base.OriginSheetIndex : ASheetIndex;
  // The reference of one set of offsets and sizes (null: omitted).
  const auto offset = [&](const TCellValue& ARows, const TCellValue& ACols, const TCellValue* AHeight,
                          const TCellValue* AWidth) {
    TFormulaRef ref;
    ref.SheetIndex = sheetIndex;
    double rowOffset = 0;
    double colOffset = 0;
    if (!AsNumber(ARows, rowOffset) || !AsNumber(ACols, colOffset)) {
      ref.Error = ceValue;
      return ref;
    }
    // An omitted height or width is the base's own.
    int64_t height = base.IsRange ? std::max(base.RowCount, 1) : 1;
    int64_t width = base.IsRange ? std::max(base.ColCount, 1) : 1;
    double d = 0;
    if (AHeight != nullptr && AsNumber(*AHeight, d)) height = TruncToInt64(d);
    if (AWidth != nullptr && AsNumber(*AWidth, d)) width = TruncToInt64(d);
    // Offsets are clamped far outside the grid, so the sums below cannot overflow.
    const int64_t top = base.OriginRow + std::clamp<int64_t>(TruncToInt64(rowOffset), -2 * kMaxRows, 2 * kMaxRows);
    const int64_t left = base.OriginCol + std::clamp<int64_t>(TruncToInt64(colOffset), -2 * kMaxCols, 2 * kMaxCols);
    if (height < 1 || width < 1 || top < 1 || left < 1 || height > kMaxRows || width > kMaxCols ||
        left + width - 1 > kMaxCols || top + height - 1 > kMaxRows) {
      ref.Error = ceRef;
      return ref;
    }
    ref.Range = TCellRange::Create(static_cast<int32_t>(left), static_cast<int32_t>(top),
                                   static_cast<int32_t>(left + width - 1), static_cast<int32_t>(top + height - 1));
    AddDynamicDep(sheetIndex, ref.Range, true);
    return ref;
  };
  const auto given = [&](size_t AIndex) { return AArgs.size() > AIndex && !AArgs[AIndex].IsMissing; };
  // Arrays of offsets or sizes give an array of references of their shape.
  int32_t rows = 0;
  int32_t cols = 0;
  for (size_t i = 1; i < std::min<size_t>(AArgs.size(), 5); ++i)
    if (AArgs[i].IsRange) {
      rows = std::max(rows, AArgs[i].RowCount);
      cols = std::max(cols, AArgs[i].ColCount);
    }
  if (rows == 0 || cols == 0) {
    const TCellValue height = given(3) ? AArgs[3].First() : TCellValue();
    const TCellValue width = given(4) ? AArgs[4].First() : TCellValue();
    const TFormulaRef ref =
        offset(AArgs[1].First(), AArgs[2].First(), given(3) ? &height : nullptr, given(4) ? &width : nullptr);
    if (ref.Error != ceNone) return ErrorArg(ref.Error);
    return ReadRange(sheetIndex, ref.Range);
  }
  std::vector<TFormulaRef> items;
  items.reserve(static_cast<size_t>(rows) * static_cast<size_t>(cols));
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      const TCellValue height = given(3) ? LiftedElement(AArgs[3], r, c) : TCellValue();
      const TCellValue width = given(4) ? LiftedElement(AArgs[4], r, c) : TCellValue();
      items.push_back(offset(LiftedElement(AArgs[1], r, c), LiftedElement(AArgs[2], r, c),
                             given(3) ? &height : nullptr, given(4) ? &width : nullptr));
    }
  return MakeRefArray(*this, std::move(items), rows, cols);
}

// ---- names and precedents -------------------------------------------------

TCellValue TFormulaEvaluator::EvalNamedFormula(std::u16string_view AName, int32_t ASheetIndex) {
  if (FWorkbook == nullptr) return ErrorValue(ceName);
  const TFormulaArg value = EvalNamedFormulaArg(AName, ASheetIndex);
  return value.IsLambda ? ErrorValue(ceValue) : ImplicitIntersectArg(value).First();
}

TFormulaArg TFormulaEvaluator::EvalQualifiedName(const TAstNode* ANode, int32_t ASheetIndex) {
  if (FWorkbook == nullptr || !ANode->Args.empty()) return TFormulaArg::FromScalar(ErrorValue(ceName));
  const int32_t nameSheet = ResolveSheetIndex(ASheetIndex, ANode->SheetName);
  if (nameSheet < 0) return TFormulaArg::FromScalar(ErrorValue(ceRef));
  return EvalNamedFormulaArg(ANode->Text, ASheetIndex, nameSheet);
}

TFormulaArg TFormulaEvaluator::EvalNamedFormulaArg(std::u16string_view AName, int32_t ASheetIndex,
                                                   int32_t ANameSheet) {
  if (FWorkbook == nullptr) return TFormulaArg::FromScalar(ErrorValue(ceName));
  if (ANameSheet >= 0) ASheetIndex = ANameSheet;
  std::u16string key = TWorkbook::NormalizeDefinedName(AName);
  std::u16string formula;
  // A name of the evaluating sheet comes before a workbook name of the same
  // name; it is marked by the sheet's id while it is being visited.
  const TWorksheet* sheet = FWorkbook->GetSheet(ASheetIndex);
  if (sheet != nullptr && sheet->FindLocalName(key, formula)) {
    key = IntToText(static_cast<int64_t>(sheet->Id())) + u"!" + key;
  } else if (ANameSheet >= 0 || FWorkbook->NamedFormulas().empty() || !FWorkbook->FindNamedFormula(key, formula)) {
    // A name written with a sheet is that sheet's own.
    return TFormulaArg::FromScalar(ErrorValue(ceName));
  }
  if (FVisitingNames.contains(key)) return TFormulaArg::FromScalar(ErrorValue(ceCirc));
  FVisitingNames.insert(key);
  // By key: inserting further names may rehash the set.
  struct TNameScope {
    std::unordered_set<std::u16string>& Names;
    const std::u16string& Key;
    ~TNameScope() { Names.erase(Key); }
  } scope{FVisitingNames, key};
  const int32_t sheetIndex = ASheetIndex < 0 ? FWorkbook->ActiveSheetIndex() : ASheetIndex;
  try {
    const TAstNodePtr tree = TFormulaParser::Parse(formula);
    // The name's references are precedents of the cell that uses it.
    if (!FVisiting.Empty()) {
      const size_t mark = FDynamicDeps.size();
      CollectDepRects(tree.get(), sheetIndex, FDynamicDeps);
      for (size_t i = mark; i < FDynamicDeps.size(); ++i)
        if (FDynamicDeps[i].Sheet < 0) FDynamicDeps[i].Sheet = sheetIndex;
    }
    return EvalArg(tree.get(), sheetIndex);
  } catch (const std::exception&) {
    return TFormulaArg::FromScalar(ErrorValue(ceValue));
  }
}

void TFormulaEvaluator::CollectDeps(const TAstNode* ANode, int32_t ASheetIndex, std::vector<TCellId>& AList) const {
  std::vector<TDepRect> rects;
  CollectDepRects(ANode, ASheetIndex, rects);
  for (TDepRect rect : rects) {
    if (ValidSheetIndex(rect.Sheet)) {
      const TCellRange cut = CutToUsed(rect.Sheet, TCellRange{rect.StartCol, rect.StartRow, rect.EndCol, rect.EndRow});
      rect.EndCol = cut.EndCol;
      rect.EndRow = cut.EndRow;
    }
    for (int32_t r = rect.StartRow; r <= rect.EndRow; ++r)
      for (int32_t c = rect.StartCol; c <= rect.EndCol; ++c) AList.push_back(MakeCellId(rect.Sheet, c, r));
  }
}

// ---- local names ----------------------------------------------------------

bool TFormulaEvaluator::TryLocalArg(std::u16string_view AName, TFormulaArg& AValue) const {
  if (FLocalNames.empty()) return false;
  const auto it = FLocalNames.find(NormalizeLocalName(AName));
  if (it == FLocalNames.end()) return false;
  AValue = it->second;
  return true;
}

bool TFormulaEvaluator::TryLocalName(std::u16string_view AName, TCellValue& AValue) const {
  if (FLocalNames.empty()) return false;
  const auto it = FLocalNames.find(NormalizeLocalName(AName));
  if (it == FLocalNames.end()) return false;
  AValue = it->second.First();
  return true;
}

bool TFormulaEvaluator::IsMissingParam(std::u16string_view AName) const {
  return !FMissingParams.empty() && FMissingParams.contains(NormalizeLocalName(AName));
}

}  // namespace corvanite
