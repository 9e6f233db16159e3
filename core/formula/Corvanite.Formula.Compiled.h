#pragma once
// Syntax trees of formula cells, shared by every cell whose formula has the
// same shape: the same text once each relative reference is read as an
// offset from the cell holding it ("=A1*2" in B1 and "=A2*2" in B2 share one
// tree). The tree's relative corners hold those offsets (kRefOffsets);
// ReferenceCorners turns them back into positions for a given cell.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "Corvanite.CellStore.h"
#include "Corvanite.Formula.Parser.h"
#include "Corvanite.Formula.Tokenizer.h"

namespace corvanite {

struct TBuiltinFunction;

class TCompiledTree final : public TCompiledFormula {
 public:
  explicit TCompiledTree(TAstNodePtr ARoot) noexcept : FRoot(std::move(ARoot)) {}
  [[nodiscard]] const TAstNode* Root() const noexcept { return FRoot.get(); }

  // The reference nodes the evaluator's walk for precedents meets, in its
  // order, when each of them stands for a rectangle of the formula's own
  // sheet whatever the workbook holds (no sheet names, tables or table
  // columns); worked out by the evaluator once per tree.
  struct TDepPlan {
    bool Known = false;
    bool Plain = false;
    std::vector<const TAstNode*> Nodes;
  };
  [[nodiscard]] TDepPlan& DepPlan() const noexcept { return FDepPlan; }

  // What the evaluator's quick ways make of the tree, worked out by the
  // evaluator once per tree: an arithmetic of numbers, cells of the
  // formula's own sheet and calls of numeric functions, or SUM of one range
  // of that sheet (Range, its node). A root call of another kind may still
  // have its arguments made the quick way (Call, CallArgs).
  struct TQuickPlan {
    enum TKind : uint8_t { kUnknown, kNone, kArithmetic, kSum };
    TKind Kind = kUnknown;
    // Whether the root is a call TryEvalScalarCall evaluates.
    bool ScalarCall = false;
    const TAstNode* Range = nullptr;
    // The arithmetic's nodes in postfix order: numbers, cells (column and
    // row as ReferenceCorners gives them: the mask is -1 where the formula's
    // own column or row is added), operators (Op: the evaluator's code),
    // calls of Function (Op: the count of arguments, the last ones computed)
    // and IF's steps: a comparison (Op) leaving 1 or 0, a branch taken on 0
    // and a jump (Col: the step to go on at, from the arithmetic's first;
    // a branch's -1 leaves the quick way).
    struct TStep {
      enum TKind : uint8_t { kNumber, kCell, kOperator, kCall, kCompare, kBranch, kJump };
      TKind Kind = kNumber;
      uint8_t Op = 0;
      int32_t Col = 0;
      int32_t Row = 0;
      int32_t ColMask = 0;
      int32_t RowMask = 0;
      double Number = 0;
      const TBuiltinFunction* Function = nullptr;
    };
    std::vector<TStep> Steps;
    // The corners of a SUM's range, as cells of Steps are given.
    TStep RangeFrom;
    TStep RangeTo;
    // The root call whose arguments are made the quick way: each an
    // arithmetic (its steps Steps[First, First + Count)) or a literal, cell
    // or range of the formula's own sheet (Node).
    struct TCallArg {
      const TAstNode* Node = nullptr;
      uint16_t First = 0;
      uint16_t Count = 0;
    };
    const TBuiltinFunction* Call = nullptr;
    std::vector<TCallArg> CallArgs;
    // The arguments that differ from cell to cell: arithmetics, cells and
    // ranges with a relative corner.
    std::vector<uint16_t> Varying;
  };
  [[nodiscard]] TQuickPlan& QuickPlan() const noexcept { return FQuickPlan; }

 private:
  TAstNodePtr FRoot;
  mutable TDepPlan FDepPlan;
  mutable TQuickPlan FQuickPlan;
};
using TCompiledTreePtr = std::shared_ptr<const TCompiledTree>;

// One per evaluator; not thread-safe.
class TFormulaTreeCache {
 public:
  // The shared tree of AFormula written in the cell at ACol, ARow. Never null.
  [[nodiscard]] TCompiledTreePtr Compile(std::u16string_view AFormula, int32_t ACol, int32_t ARow);
  // Distinct shapes kept right now.
  [[nodiscard]] size_t ShapeCount() const noexcept { return FShapes.size(); }
  void Clear() noexcept { FShapes.clear(); }

 private:
  void BuildKey(std::u16string_view AFormula, int32_t ACol, int32_t ARow);
  void Prune();

  std::unordered_map<std::u16string, TCompiledTreePtr> FShapes;
  size_t FPruneAt = 4096;
  TFormulaTokenizer FTokenizer;
  TFormulaToken FToken;
  std::u16string FKey;
};

// The tree of a formula cell: the form kept with the cell when it still fits,
// else compiled through the cache and kept.
[[nodiscard]] TCompiledTreePtr CompiledTreeOf(const TCellView& AView, int32_t ACol, int32_t ARow,
                                              TFormulaTreeCache& ACache);

// The tree CompiledTreeOf gives when the cell's shape keeps it, borrowed
// (valid until the cell store's next write); null otherwise.
[[nodiscard]] inline const TCompiledTree* ShapeTreeOf(const TCellView& AView, int32_t ACol, int32_t ARow) noexcept {
  const TCompiledFormula* kept = AView.ShapeCompiledFormula(ACol, ARow);
  return kept != nullptr && typeid(*kept) == typeid(TCompiledTree) ? static_cast<const TCompiledTree*>(kept) : nullptr;
}

}  // namespace corvanite
