#pragma once
// Evaluation of parsed formulas against a workbook: the three modes (scalar,
// argument, array), operators with their coercions, references, implicit
// intersection, INDIRECT and OFFSET, defined names, and the order in which a
// function name is resolved (local names, defined names, the functions the
// evaluator computes lazily, the first tier, the second tier).

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <memory>

#include "Corvanite.Base.Object.h"
#include "Corvanite.Formula.Compiled.h"
#include "Corvanite.Formula.DependencyGraph.h"
#include "Corvanite.Formula.Builtins.h"
#include "Corvanite.Formula.Parser.h"
#include "Corvanite.Types.h"

namespace corvanite {

class TWorkbook;
class TWorksheet;
class TCorvaniteRtdHub;
struct TFunctionDispatch;

// A stack of cell ids pushed and popped once per formula cell: a push makes
// no call unless the storage, which only grows, must grow.
class TCellIdStack {
 public:
  [[nodiscard]] bool Empty() const noexcept { return FSize == 0; }
  [[nodiscard]] size_t Size() const noexcept { return FSize; }
  [[nodiscard]] TCellId operator[](size_t AIndex) const noexcept { return FItems[AIndex]; }
  [[nodiscard]] TCellId Top() const noexcept { return FItems[FSize - 1]; }
  [[nodiscard]] bool Contains(TCellId AId) const noexcept {
    const auto end = FItems.begin() + static_cast<std::ptrdiff_t>(FSize);
    return std::find(FItems.begin(), end, AId) != end;
  }
  [[gnu::always_inline]] void Push(TCellId AId) {
    if (FSize == FItems.size()) [[unlikely]]
      Grow();
    FItems[FSize++] = AId;
  }
  void Pop() noexcept { --FSize; }
  void Clear() noexcept { FSize = 0; }

 private:
  [[gnu::noinline]] void Grow() { FItems.resize(std::max<size_t>(16, FItems.size() * 2)); }

  // The stack is the first FSize entries, the top last; the storage only grows.
  std::vector<TCellId> FItems;
  size_t FSize = 0;
};

// The formula cells under evaluation, innermost last, each once: the first
// few found by a scan, deeper ones (cells computed on demand nest thousands
// deep) through a hash set as well.
class TVisitingCells {
 public:
  [[nodiscard]] bool Empty() const noexcept { return FStack.Empty(); }
  [[nodiscard]] size_t Size() const noexcept { return FStack.Size(); }
  [[nodiscard]] bool Contains(TCellId AId) const noexcept {
    const size_t shallow = std::min(FStack.Size(), kShallow);
    for (size_t i = 0; i < shallow; ++i)
      if (FStack[i] == AId) return true;
    return FStack.Size() > kShallow && FDeep.Contains(AId);
  }
  // A cell not under evaluation yet becomes the innermost.
  [[gnu::always_inline]] void Push(TCellId AId) {
    if (FStack.Size() >= kShallow) [[unlikely]]
      RememberDeep(AId);
    FStack.Push(AId);
  }
  // The innermost is done.
  void Pop() noexcept {
    if (FStack.Size() > kShallow) [[unlikely]]
      FDeep.Erase(FStack.Top());
    FStack.Pop();
  }
  void Clear() noexcept {
    FStack.Clear();
    FDeep.Clear();
  }

 private:
  // Out of line: Push, run once per formula cell, stays small.
  [[gnu::noinline]] void RememberDeep(TCellId AId) { FDeep.TryEmplace(AId, 1); }

  static constexpr size_t kShallow = 8;
  TCellIdStack FStack;
  TFlatMap<TCellId, uint8_t, TCellIdHash> FDeep;
};

// One per workbook; the owner of the workbook creates and frees it. Runs on
// the calling thread only. It reads the cells of the range views it hands to
// functions.
class TFormulaEvaluator : public TObject, public IFormulaCellReader {
 public:
  // Evaluation nesting (tree levels plus formula cells evaluated on demand)
  // deeper than either limit gives #VALUE! instead of exhausting the stack.
  static constexpr int32_t kMaxEvalDepth = 20000;
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's frames are several times larger (redzones, no reuse of
  // slots); the main thread's 8 MiB still holds twice the budget.
  static constexpr uintptr_t kMaxEvalStackBytes = 4u << 20;
#else
  static constexpr uintptr_t kMaxEvalStackBytes = 3u << 20;
#endif

  explicit TFormulaEvaluator(TWorkbook* AWorkbook);
  TFormulaEvaluator(const TFormulaEvaluator&) = delete;
  TFormulaEvaluator& operator=(const TFormulaEvaluator&) = delete;
  ~TFormulaEvaluator() override;

  [[nodiscard]] TWorkbook* Workbook() const noexcept { return FWorkbook; }

  // The formula evaluated in scalar context on the sheet (the active sheet
  // when the index is negative); nothing is registered or stored.
  [[nodiscard]] TCellValue Evaluate(std::u16string_view AFormula, int32_t ASheetIndex);
  // The cell's value, its formula evaluated first; #REF! for a bad sheet index.
  [[nodiscard]] TCellValue EvaluateCell(int32_t ASheetIndex, int32_t ACol, int32_t ARow);

  // Expression evaluation. A null node is the empty value.
  [[nodiscard]] TCellValue EvalNode(const TAstNode* ANode, int32_t ASheetIndex);
  [[nodiscard]] TCellValue EvalToScalar(const TAstNode* ANode, int32_t ASheetIndex);
  [[nodiscard]] TFormulaArg EvalArg(const TAstNode* ANode, int32_t ASheetIndex);
  [[nodiscard]] TFormulaArg EvalNodeArg(const TAstNode* ANode, int32_t ASheetIndex);
  [[nodiscard]] TFormulaArg EvalComparisonArg(const TAstNode* ANode, int32_t ASheetIndex);
  [[nodiscard]] static TCellValue CompareValues(const TCellValue& A, const TCellValue& B, std::u16string_view AOp);
  [[nodiscard]] static bool AsNumber(const TCellValue& AValue, double& ANumber) noexcept;
  [[nodiscard]] static bool ValueIsTruthy(const TCellValue& AValue) noexcept;
  [[nodiscard]] static TFormulaArg NegateArg(const TFormulaArg& AArg);

  // References.
  [[nodiscard]] TWorksheet* ResolveSheet(int32_t ASheetIndex, std::u16string_view AName) const noexcept;
  [[nodiscard]] int32_t ResolveSheetIndex(int32_t ASheetIndex, std::u16string_view AName) const noexcept {
    // A reference to the formula's own sheet, the common case, without a call.
    if (AName.empty() && ASheetIndex >= 0 && FWorkbook != nullptr) return ASheetIndex;
    return ResolveOtherSheetIndex(ASheetIndex, AName);
  }
  [[nodiscard]] TCellValue GetRawCellValue(int32_t ASheetIndex, int32_t ACol, int32_t ARow);
  bool ResolveTableColumn(int32_t ASheetIndex, std::u16string_view ATableName, std::u16string_view AColumnName,
                          int32_t& ATableSheetIndex, TCellRange& ARange) const;
  // The cells of a structured reference node read from the cell ACol, ARow
  // (its "#This Row"; a reference without table name needs the cell inside a
  // table): ceNone, or the error the reference gives.
  [[nodiscard]] TCellErrorCode ResolveTableRef(const TAstNode& ANode, int32_t ASheetIndex, int32_t ACol, int32_t ARow,
                                               int32_t& ATableSheetIndex, TCellRange& ARange) const;
  // The sheets a reference over several sheets ("Sheet1:Sheet3!A1") spans,
  // in workbook order; false when either end names no sheet.
  [[nodiscard]] bool ResolveSheetSpan(std::u16string_view ASheetName, int32_t& AFirst, int32_t& ALast) const noexcept;
  // A reference over several sheets as one argument per sheet (#REF! when
  // an end names no sheet), for the functions that take such references.
  void AppendSheetSpanArgs(const TAstNode& ANode, TFormulaArgs& AArgs);
  // The whole spill of the anchor cell ("A1#", ANCHORARRAY(A1)): the
  // anchor's value alone when it spills nothing, #REF! for a cell without
  // a formula.
  [[nodiscard]] TFormulaArg SpillArg(int32_t ASheetIndex, int32_t ACol, int32_t ARow);
  // SpillArg of the reference a node gives.
  [[nodiscard]] TFormulaArg SpillArgOf(const TAstNode* ANode, int32_t ASheetIndex);
  [[nodiscard]] TCellValue ImplicitIntersectRange(const TAstNode* ANode, int32_t ASheetIndex);
  [[nodiscard]] TFormulaArg ImplicitIntersectArg(const TFormulaArg& AArg);
  // AA1 false: the text is in the R1C1 style, relative to the evaluating cell.
  [[nodiscard]] TCellValue EvalIndirectRef(std::u16string_view AText, int32_t ASheetIndex, bool AA1 = true);
  // INDIRECT in argument and array context: the reference itself (a cell
  // with its origin, a view of a range).
  [[nodiscard]] TFormulaArg EvalIndirectArg(std::u16string_view AText, int32_t ASheetIndex, bool AA1 = true);
  [[nodiscard]] TFormulaArg EvalOffsetRef(const TFormulaArgs& AArgs, int32_t ASheetIndex);
  // INDIRECT of an array of texts: an array of references.
  [[nodiscard]] TFormulaArg EvalIndirectArray(const TFormulaArg& ATexts, int32_t ASheetIndex, bool AA1 = true);
  // The range operator over computed ends ("A1:INDEX(B:B,3)"): the rectangle
  // that holds both references.
  [[nodiscard]] TFormulaArg EvalRangeOp(const TAstNode* ANode, int32_t ASheetIndex);
  [[nodiscard]] TFormulaArg EvalIntersect(const TAstNode* ANode, int32_t ASheetIndex);
  [[nodiscard]] TFormulaArg EvalUnion(const TAstNode* ANode, int32_t ASheetIndex);
  // A value called with arguments ("LAMBDA(x,x+1)(5)"); #VALUE! for a value
  // that is no LAMBDA.
  [[nodiscard]] TFormulaArg EvalCall(const TAstNode* ANode, int32_t ASheetIndex);
  // What a cell formula reads beyond its written references (INDIRECT, OFFSET,
  // the range operator, defined names), for the cell under evaluation;
  // AVolatile (INDIRECT, OFFSET) also recomputes the cell on every change.
  void AddDynamicDep(int32_t ASheetIndex, const TCellRange& ARange, bool AVolatile = false);
  // ROW, COLUMN, ROWS and COLUMNS: their reference arguments are read for
  // their position and size only, so they are no precedents.
  [[nodiscard]] static bool ReadsShapesOnly(const TAstNode& ANode);
  // OFFSET reads cells of what it gives, not of the reference it starts from.
  [[nodiscard]] static bool ReadsFirstPositionOnly(const TAstNode& ANode);

  // Defined names and precedents.
  [[nodiscard]] TCellValue EvalNamedFormula(std::u16string_view AName, int32_t ASheetIndex);
  // The same in argument context: a name over a range is that range.
  // #NAME? for a name the workbook does not define.
  // ANameSheet: the sheet a qualified name ("Sheet2!Rate") names; only its
  // own names are found, and the name is computed on that sheet.
  [[nodiscard]] TFormulaArg EvalNamedFormulaArg(std::u16string_view AName, int32_t ASheetIndex,
                                                int32_t ANameSheet = -1);
  // A name node written with its sheet: #REF! for a sheet the workbook lacks.
  [[nodiscard]] TFormulaArg EvalQualifiedName(const TAstNode* ANode, int32_t ASheetIndex);
  // Appends every cell the tree reads directly, repeats kept.
  void CollectDeps(const TAstNode* ANode, int32_t ASheetIndex, std::vector<TCellId>& AList) const;

  // Local names bound by LET and LAMBDA (normalised: trimmed, no "$", upper case).
  bool TryLocalArg(std::u16string_view AName, TFormulaArg& AValue) const;
  bool TryLocalName(std::u16string_view AName, TCellValue& AValue) const;
  [[nodiscard]] bool IsMissingParam(std::u16string_view AName) const;

  // The cell whose formula is being evaluated (0 when none).
  [[nodiscard]] int32_t EvalCol() const noexcept { return FEvalCol; }
  [[nodiscard]] int32_t EvalRow() const noexcept { return FEvalRow; }
  // The context a function called now on the sheet would get.
  [[nodiscard]] TFormulaContext MakeContext(int32_t ASheetIndex) const noexcept;

  // What is in progress right now; all zero between evaluations.
  [[nodiscard]] size_t VisitingCount() const noexcept { return FVisiting.Size(); }
  [[nodiscard]] size_t VisitingNameCount() const noexcept { return FVisitingNames.size(); }
  [[nodiscard]] size_t LocalNameCount() const noexcept { return FLocalNames.size(); }
  [[nodiscard]] int32_t Depth() const noexcept { return FDepth; }
  // Calls handed to the function libraries since creation.
  [[nodiscard]] uint64_t FunctionCallCount() const noexcept { return FFunctionCalls; }

  // Hands an evaluated call to the first tier, then to the second.
  [[nodiscard]] TCellValue CallFunctionLibraries(const std::u16string& ACanonicalName, const TFormulaArgs& AArgs,
                                                 const TFormulaContext& AContext);
  // The same with the first tier's row already looked up (null: none).
  [[nodiscard]] TCellValue CallFunctionLibraries(const std::u16string& ACanonicalName, const TBuiltinFunction* ARow,
                                                 const TFormulaArgs& AArgs, const TFormulaContext& AContext);
  // A view of a rectangle (ordered corners) of a sheet, row-major.
  [[nodiscard]] TFormulaArg ReadRange(int32_t ASheetIndex, const TCellRange& ARange);
  // EvalArg of the node appended to the list, built in the list's storage.
  void AppendArg(const TAstNode* ANode, int32_t ASheetIndex, TFormulaArgs& AArgs);

  // IFormulaCellReader: cells as GetRawCellValue reads them.
  [[nodiscard]] TCellValue ReadCell(int32_t ASheetIndex, int32_t ACol, int32_t ARow) override;
  [[nodiscard]] bool ReadPlainNumber(int32_t ASheetIndex, int32_t ACol, int32_t ARow, double& ANumber) override;
  bool VisitCells(int32_t ASheetIndex, const TCellRange& ARange, TFormulaCellSink& ASink) override;
  [[nodiscard]] uint64_t SheetId(int32_t ASheetIndex) const noexcept override;
  // The stored cells' extent and the cells the spills hold one by one (the
  // repeated rest of a padded spill is RestValue's).
  void UsedExtent(int32_t ASheetIndex, int32_t& AMaxCol, int32_t& AMaxRow) const noexcept override;
  [[nodiscard]] bool RestValue(int32_t ASheetIndex, const TCellRange& ARange, int32_t ABlockRows, int32_t ABlockCols,
                               TCellValue& AValue) const override;
  // The newest column stamp of the cell store over the rectangle's columns;
  // 0 on a sheet with spills (spilled values show in empty cells) or for
  // rectangles of more than 64 columns.
  [[nodiscard]] uint64_t ContentStamp(int32_t ASheetIndex, const TCellRange& ARange) const noexcept override;
  // The cell store's stamp of the rows of the column; 0 on a sheet with spills.
  [[nodiscard]] uint64_t RowsStamp(int32_t ASheetIndex, int32_t ACol, int32_t AFromRow, int32_t AToRow) const override;
  void AddPrecedent(int32_t ASheetIndex, const TCellRange& ARange) override { AddDynamicDep(ASheetIndex, ARange); }


  // ---- recalculation, spilling, LET and LAMBDA, real-time data ----------
  // (defined in Corvanite.Formula.Evaluator.Recalc.cpp)

  [[nodiscard]] const TFormulaDependencyGraph& DependencyGraph() const noexcept { return *FGraph; }
  [[nodiscard]] TCorvaniteRtdHub& RtdHub() const noexcept { return *FRtdHub; }

  // (Re)registers the cell's precedents; a cell without a formula is forgotten.
  void RegisterCellFormula(int32_t ASheetIndex, int32_t ACol, int32_t ARow);
  // Recomputes the cell and everything that depends on it, in dependency order.
  void NotifyCellChanged(int32_t ASheetIndex, int32_t ACol, int32_t ARow);
  // The whole workbook, when the sheet belongs to it.
  void RecalculateSheet(const TWorksheet* ASheet);
  void RecalculateAll();
  // AFormulas, when given, receives the formula cells in the order registered.
  void RebuildAllDependencies(TCellIdList* AFormulas = nullptr);
  // Forgets the graph, what is in progress and the real-time-data subscriptions.
  void Reset();
  void NotifyRtdUpdate(const std::u16string& AProgId, const std::u16string& AServer,
                       const std::vector<std::u16string>& ATopics);
  void NotifyRtdUpdateAll();
  // The rectangles the tree reads directly, as the graph keeps them: whole
  // columns and rows stay whole, so cells typed below the used rows count.
  // ABaseCol and ABaseRow: the cell the tree belongs to (for a shared tree).
  // With ANodes, the reference nodes that gave rectangles are added to it in
  // order, and APlain is cleared at any reference whose rectangle depends on
  // more than the base cell (a sheet name, a table).
  void CollectDepRects(const TAstNode* ANode, int32_t ASheetIndex, std::vector<TDepRect>& AList,
                       int32_t ABaseCol = 0, int32_t ABaseRow = 0, std::vector<const TAstNode*>* ANodes = nullptr,
                       bool* APlain = nullptr) const;
  // The same for a formula cell's tree, through the tree's plan.
  void CollectTreeDepRects(const TCompiledTree& ATree, int32_t ASheetIndex, std::vector<TDepRect>& AList,
                           int32_t ACol, int32_t ARow) const;

  // LET, LAMBDA and the helpers that call a LAMBDA. A binding replaces an
  // outer one of the same name for its scope and gives it back at the end.
  void BindLocalName(std::u16string_view AName, const TFormulaArg& AValue, bool AMissing);
  [[nodiscard]] TFormulaArg MakeLambdaArg(const TAstNode* ANode);
  [[nodiscard]] TFormulaArg EvalLambdaRef(const TAstNode* ANode, int32_t ASheetIndex);
  [[nodiscard]] TFormulaArg EvalLet(const TAstNode* ANode, int32_t ASheetIndex);
  [[nodiscard]] TFormulaArg InvokeLambda(const ILambdaClosurePtr& AClosure, const TFormulaArgs& AArgs,
                                         int32_t ASheetIndex);
  [[nodiscard]] TFormulaArg EvalMap(const TFormulaArgs& AArgs, int32_t ASheetIndex);
  [[nodiscard]] TFormulaArg EvalByRow(const TFormulaArgs& AArgs, int32_t ASheetIndex);
  [[nodiscard]] TFormulaArg EvalByCol(const TFormulaArgs& AArgs, int32_t ASheetIndex);
  [[nodiscard]] TFormulaArg EvalReduce(const TFormulaArgs& AArgs, int32_t ASheetIndex);
  [[nodiscard]] TFormulaArg EvalScan(const TFormulaArgs& AArgs, int32_t ASheetIndex);
  [[nodiscard]] TFormulaArg EvalMakeArray(const TFormulaArgs& AArgs, int32_t ASheetIndex);
  // LET, LAMBDA and the six helpers in array context: true with the result
  // for those names, false for any other call.
  // LET, LAMBDA and the helpers (whatever the number of arguments).
  [[nodiscard]] static bool IsLambdaCallName(std::u16string_view ACanonicalName) noexcept;
  bool TryEvalLambdaCall(const std::u16string& ACanonicalName, const TAstNode* ANode, int32_t ASheetIndex,
                         TFormulaArg& AResult);

 private:
  friend class TLocalScope;
  friend class TEvaluatorTestAccess;  // tests reach the table import, which no first-tier function starts

  // True when the result freed part of the cell's old spill area that the
  // formula itself reads: it must then be computed again.
  bool ApplySpill(int32_t ASheetIndex, int32_t ACol, int32_t ARow, const TFormulaArg& AResult);
  [[gnu::noinline]] bool ApplyUnheldSpill(int32_t ASheetIndex, int32_t ACol, int32_t ARow, const TFormulaArg& AResult,
                                          bool& AReadsFreedArea);
  // ApplySpill of a result whose cells are held: values, or a padded block.
  bool ApplyHeldSpill(int32_t ASheetIndex, int32_t ACol, int32_t ARow, const TFormulaArg& AResult);
  // Adds the cells of the area (its top-left one only with AWithAnchor) with
  // their dependents; a large area by the formulas inside it and the
  // readers of its cells rather than cell by cell.
  void AddAreaWithDependents(int32_t ASheetIndex, const TCellRange& AArea, bool AWithAnchor, TDirtySet& ASet) const;
  // ApplySpill of a single value.
  bool ApplyScalar(int32_t ASheetIndex, int32_t ACol, int32_t ARow, TCellValue&& AValue);
  // A single value stored as ApplySpill stores it, when the sheet has no
  // spills or fixed array ranges; false, with nothing done, otherwise.
  bool StoredPlainly(TWorksheet& ASheet, int32_t ASheetIndex, int32_t ACol, int32_t ARow, const TCellValue& AValue);
  // The same for a plain number, through the cell's view (null: none to use)
  // taken when the sheet's ContentVersion was AVersion; false, with nothing
  // done, when the sheet changed since or StoredPlainly would not apply.
  bool StoredNumberInPlace(TWorksheet& ASheet, const TCellView* AView, uint64_t AVersion, int32_t ASheetIndex,
                           int32_t ACol, int32_t ARow, const TCellValue& AValue);
  // AYielding (optional): spills of later anchors in the way are listed
  // there instead of blocking.
  [[nodiscard]] bool SpillDestinationBlocked(const TWorksheet* ASheet, int32_t ACol, int32_t ARow, int32_t ARows,
                                             int32_t ACols, std::vector<TCellAddress>* AYielding = nullptr) const;
  // The same for an area of many cells, without visiting each.
  [[nodiscard]] bool LargeSpillDestinationBlocked(const TWorksheet* ASheet, int32_t ACol, int32_t ARow, int32_t ARows,
                                                  int32_t ACols, bool AFixed,
                                                  std::vector<TCellAddress>* AYielding) const;
  // Whether the formula at the area's top-left cell reads, directly or
  // through readers and their spills, a cell of the area it would spill over.
  [[nodiscard]] bool SpillReadsItself(int32_t ASheetIndex, const TCellRange& AArea) const;
  // Evaluates again the blocked anchors that wanted part of a freed area,
  // earlier anchors first.
  void RetryBlockedSpills(int32_t ASheetIndex, const TCellRange& AFreed, TCellId AExcept);
  // A blocked anchor whose area holds nothing in the way any more.
  [[nodiscard]] bool HasStaleBlockedSpill() const;
  // Whether a cell of FDynamicChanged now reads itself through the graph.
  [[nodiscard]] bool DynamicCycleFormed() const;
  void NotifyCellChangedInOrder(int32_t ASheetIndex, int32_t ACol, int32_t ARow);
  // The readers of the area; of its top-left cell (the anchor, whose own
  // readers follow it in any order) only with AWithAnchor.
  void DirtySpillDependents(int32_t ASheetIndex, int32_t AStartCol, int32_t AStartRow, int32_t AEndCol,
                            int32_t AEndRow, bool AWithAnchor = false);
  void MaterializeArgAsTable(int32_t ASheetIndex, int32_t ACol, int32_t ARow, const TFormulaArg& AResult);
  // Writes #CIRC! into the cyclic cells, then evaluates the ordered ones,
  // skipping what is under evaluation further up.
  void RecomputeInOrder(const TCellIdList& AOrder, const TCellIdList& ACyclic);
  void RecomputeInOrder(const TFormulaOrder& AOrder, const TCellIdList& ACyclic);
  template <typename TOrder>
  void RecomputeOrdered(const TOrder& AOrder, const TCellIdList& ACyclic);
  void SplitCyclic(const TCellIdList& ACyclic, TCellIdList& AOnCycle, TCellIdList& ADownstream) const;
  // With the workbook's iterative calculation on: gives the cells on cycles
  // a start value (their last one, or 0) and computes them round by round.
  [[nodiscard]] bool IteratesCycles() const noexcept;
  void SeedCycleCell(TCellId AKey);
  void IterateCycles(TCellIdList& AOnCycle);
  void UnbindLocalName(const std::u16string& AKey);

  struct TSavedBinding {
    std::u16string Key;
    bool WasBound = false;
    bool WasMissing = false;
    TFormulaArg Value;
  };
  std::unique_ptr<TFormulaDependencyGraph> FGraph;
  TFormulaTreeCache FTrees;
  mutable std::vector<const TAstNode*> FDepStack;  // CollectDepRects' walk
  std::unique_ptr<TCorvaniteRtdHub> FRtdHub;
  std::vector<TSavedBinding> FShadowed;  // the outer bindings that scopes replaced, innermost last
  // Anchors whose last result was #SPILL! or a circular spill, with the area they wanted.
  std::unordered_map<TCellId, TDepRect> FBlockedSpills;
  // Cells under evaluation that a nested recomputation reached: each is
  // evaluated once more when its evaluation ends.
  std::unordered_set<TCellId> FEvaluateAgain;
  // Set when spills displaced each other or a cell never settled during the
  // outermost change being handled (FNotifying).
  bool FUnsettled = false;
  bool FNotifying = false;
  bool FFullRecalc = false;  // inside RecalculateAll
  // Cells whose dynamic precedents changed during the change being handled.
  TCellIdList FDynamicChanged;
  // The dirty set of the change being handled, kept with its storage for
  // the next change; one handled inside it takes a set of its own.
  TDirtySet FChangeSet;
  bool FChangeSetInUse = false;
  // ---- end of the recalculation block -----------------------------------

 private:
  friend class TEvalDepthGuard;
  friend class TCellEvalScope;
  friend class TArgListScope;

  void EvaluateFormulaCell(int32_t ASheetIndex, int32_t ACol, int32_t ARow);
  // AFormulasOnly: a cell without a formula is left alone (no spill cleared).
  void EvaluateFormulaCell(int32_t ASheetIndex, int32_t ACol, int32_t ARow, bool AFormulasOnly);
  // The rest of EvaluateFormulaCell past its quick way (AQuickTried: already
  // tried with the shape's tree), and the spill of a cell that no longer
  // holds a formula given up.
  [[gnu::noinline]] void EvaluateFormulaCellFully(TWorksheet& ASheet, const TCellView& AView, int32_t ASheetIndex,
                                                  int32_t ACol, int32_t ARow, bool AQuickTried);
  [[gnu::noinline]] void DropFormerAnchor(TWorksheet& ASheet, int32_t ASheetIndex, int32_t ACol, int32_t ARow);
  void WriteCache(int32_t ASheetIndex, int32_t ACol, int32_t ARow, const TCellValue& AValue);
  // A cell's failure, whatever raised it: #VALUE! written, or the cell left
  // as it was when the model refuses that as well.
  void WriteFailure(int32_t ASheetIndex, int32_t ACol, int32_t ARow) noexcept;
  // What follows a cell's evaluation, around AStore storing its result: the
  // dynamic precedents gathered since ADynamicMark (and volatile reads since
  // AVolatileMark) registered, the cell counted stored while AStore runs.
  template <typename F>
  bool StoreAfterEvaluation(TCellId AId, const TAstNode* ARoot, size_t ADynamicMark, uint64_t AVolatileMark,
                            const F& AStore);
  [[nodiscard]] bool StackExhausted() const noexcept;
  [[nodiscard]] bool ValidSheetIndex(int32_t ASheetIndex) const noexcept;
  // The sheet at the index, or null (no workbook, or no such sheet).
  [[nodiscard]] TWorksheet* SheetAt(int32_t ASheetIndex) const noexcept;
  [[nodiscard]] int32_t ResolveOtherSheetIndex(int32_t ASheetIndex, std::u16string_view AName) const noexcept;
  [[nodiscard]] TCellValue EvalFunction(const TAstNode* ANode, int32_t ASheetIndex);
  [[nodiscard]] TFormulaArg EvalFunctionArg(const TAstNode* ANode, int32_t ASheetIndex);
  // EvalNodeArg of a call with arguments of a function that gives one
  // value, as that value; false, with nothing evaluated, for other nodes.
  bool TryEvalScalarCall(const TAstNode* ANode, int32_t ASheetIndex, TCellValue& AValue);
  // A formula cell's tree whose plan is SUM of one range of its own sheet:
  // what that call gives, SUM's body called on the range without building
  // the call. False, with nothing evaluated, for any other plan.
  bool TrySumOfRange(const TCompiledTree::TQuickPlan& APlan, int32_t ASheetIndex, TCellValue& AValue);
  // The tree's quick plan, worked out on first use.
  [[nodiscard]] static const TCompiledTree::TQuickPlan& QuickPlanOf(const TCompiledTree& ATree) {
    const TCompiledTree::TQuickPlan& plan = ATree.QuickPlan();
    return plan.Kind != TCompiledTree::TQuickPlan::kUnknown ? plan : MakeQuickPlan(ATree);
  }
  [[nodiscard]] static const TCompiledTree::TQuickPlan& MakeQuickPlan(const TCompiledTree& ATree);
  // The value of a quick arithmetic's steps for the cell ACol, ARow: false, with
  // nothing read on demand, when an operand is no number (or the cell
  // itself), TryArithmetic leaves the operation to the general rule or a
  // call gives no finite number. ACalls counts the calls made; AContext,
  // when given, is the context they are made with (the cell's).
  [[nodiscard]] bool QuickSteps(const TWorksheet& ASheet, int32_t ASheetIndex,
                                const TCompiledTree::TQuickPlan::TStep* ASteps, size_t ACount, int32_t ACol,
                                int32_t ARow, double& AValue, uint32_t& ACalls,
                                const TFormulaContext* AContext = nullptr);
  // A call step of QuickSteps: the function over the step's count of numbers
  // from AStack on, its finite number written over the first of them.
  [[nodiscard]] bool QuickCallStep(const TCompiledTree::TQuickPlan::TStep& AStep, double* AStack, int32_t ASheetIndex,
                                   int32_t ACol, int32_t ARow, const TFormulaContext* AContext);
  // The root call of a plan with CallArgs, its arguments made the quick way,
  // for the cell under evaluation (nothing else under evaluation): what
  // EvalNodeArg gives for the root. False, with nothing but cells read on
  // demand, when an arithmetic argument must take the general way.
  // With AHeld (the tree, held), the arguments are kept in FCallSlot.
  bool TryQuickCall(const TCompiledTree::TQuickPlan& APlan, const TAstNode* ARoot, int32_t ASheetIndex,
                    TCellValue& AValue, const TCompiledFormulaPtr* AHeld = nullptr);
  // The whole evaluation of a formula cell whose tree has a quick plan,
  // when nothing is under evaluation and the result is a number stored
  // plainly: the value computed as the general way computes it, without its
  // scopes, and stored. False, with nothing done, whenever the general way
  // must decide.
  bool TryStoreQuick(TWorksheet& ASheet, const TCompiledTree::TQuickPlan& APlan, const TCellView& AView,
                     int32_t ASheetIndex, int32_t ACol, int32_t ARow);
  // The whole evaluation of a formula cell whose tree's root call has its
  // arguments made the quick way (TryQuickCall), when nothing is under
  // evaluation and the sheet has no spill or fixed array formula: the scopes
  // of the general way around the call, without its passes. False, with
  // nothing but cells read on demand, when the general way must decide.
  bool TryStoreQuickCall(TWorksheet& ASheet, const TCompiledTree& ATree, const TCellView& AView,
                         int32_t ASheetIndex, int32_t ACol, int32_t ARow);
  // The cell's part of both: its scopes around ACall(value), which makes
  // the call, and the value stored. False, with nothing but cells read on
  // demand, when ACall declines.
  template <typename F>
  bool StoreQuickCallCell(TWorksheet& ASheet, const TCompiledTree& ATree, const TCellView& AView, int32_t ASheetIndex,
                          int32_t ACol, int32_t ARow, const F& ACall);
  // EvaluateFormulaCell of such a cell with nothing under evaluation: the
  // quick call, else the general way.
  [[gnu::noinline]] void EvaluateQuickCallCell(TWorksheet& ASheet, const TCompiledTree& ATree, const TCellView& AView,
                                               int32_t ASheetIndex, int32_t ACol, int32_t ARow);
  // EvaluateFormulaCell of ACount cells of one column from ARow down, in turn;
  // runs of them that share one tree are computed together.
  void EvaluateFormulaRun(int32_t ASheetIndex, int32_t ACol, int32_t ARow, size_t ACount);
  // Of such cells, ARow's as EvaluateFormulaCell computes it with nothing
  // under evaluation, and those below that share its tree and are stored the
  // quick way, as EvaluateFormulaCell would store each: how many (at least 1).
  size_t EvaluateRunFrom(TWorksheet& ASheet, int32_t ASheetIndex, int32_t ACol, int32_t ARow, size_t ACount);
  // Those stored the quick way for a tree whose plan has a root call, the
  // first cell seen as AView: each cell as TryStoreQuickCall computes it with
  // the call slot made for the tree, the scopes that stay the same made once
  // (0: the first must take EvaluateQuickCallCell).
  [[gnu::noinline]] size_t StoreQuickCallRun(TWorksheet& ASheet, const TCompiledTree& ATree, TCellView AView,
                                             int32_t ASheetIndex, int32_t ACol, int32_t ARow, size_t ACount);
  // TryQuickCall for the cell under evaluation when the call slot was made
  // for the plan's tree on ASheet: the varying arguments made again and the
  // call made with AContext.
  bool QuickCallAgain(const TCompiledTree::TQuickPlan& APlan, const TWorksheet& ASheet, int32_t ASheetIndex,
                      const TFormulaContext& AContext, TCellValue& AValue);
  // Argument AIndex of the plan's root call, made afresh at the list's end
  // (AFresh) or written over: an arithmetic's number, else what AppendArg
  // makes of the node. False when the arithmetic must take the general way
  // or a reference read would lift the call.
  bool MakeQuickCallArg(const TCompiledTree::TQuickPlan& APlan, size_t AIndex, bool AFresh, const TWorksheet& ASheet,
                        int32_t ASheetIndex, TFormulaArgs& AArgs, uint32_t& ACalls,
                        const TFormulaContext* AContext = nullptr);
  // Whether the quick ways may store the cell's result themselves: nothing
  // under evaluation, nothing read on demand, no cell to evaluate again, no
  // blocked spill, and neither a spill nor a fixed array formula on the
  // sheet nor a sparkline on the cell for the general way to handle.
  [[nodiscard]] bool QuickStoreAllowed(const TWorksheet& ASheet, const TCellView& AView) const noexcept;
  // TryStoreQuick's body, which EvaluateFormulaCell takes in (they are defined together).
  bool StoreQuick(TWorksheet& ASheet, const TCompiledTree::TQuickPlan& APlan, const TCellView& AView,
                  int32_t ASheetIndex, int32_t ACol, int32_t ARow);
  // The call's arguments evaluated and handed to the function libraries.
  [[nodiscard]] TCellValue CallWithArgs(const TFunctionDispatch& ADispatch, const TAstNode* ANode,
                                        int32_t ASheetIndex);
  // A call of a LAMBDA held in a LET or LAMBDA name or in a defined name.
  bool TryCallNamedLambda(const TAstNode* ANode, int32_t ASheetIndex, TFormulaArg& AResult);
  // Registers the cell's written and dynamic precedents when it gathered
  // dynamic ones from AMark on, or had some before; drops them from the list.
  void RegisterDynamicDeps(int32_t ASheetIndex, int32_t ACol, int32_t ARow, const TAstNode* ARoot, size_t AMark,
                           bool AVolatile);
  [[nodiscard]] TCellValue EvalBinaryChain(const TAstNode* ANode, int32_t ASheetIndex);
  // An operand of a chain in scalar context: EvalToScalar of the node.
  [[nodiscard]] TCellValue EvalOperand(const TAstNode* ANode, int32_t ASheetIndex);
  [[nodiscard]] bool TryNumberOperand(const TAstNode* ANode, int32_t ASheetIndex, double& ANumber) const;
  [[nodiscard]] TFormulaArg EvalBinaryChainArg(const TAstNode* ANode, int32_t ASheetIndex, bool AArrayMode);
  [[nodiscard]] TFormulaArg ReferenceArg(const TAstNode* ANode, int32_t ASheetIndex);
  // ReadRange's view written into a default argument.
  void ReadRangeInto(int32_t ASheetIndex, const TCellRange& ARange, TFormulaArg& AArg) noexcept;
  // EvalArg of a reference to one cell of the sheet appended to the list when
  // the cell holds its value (no formula to compute, no spill to read, not
  // under evaluation); false, with nothing appended, otherwise.
  bool TryCellArgInto(const TAstNode& ANode, int32_t ASheetIndex, TFormulaArgs& AArgs);
  // The same read written over an argument made afresh.
  bool TryCellArgOver(const TAstNode& ANode, int32_t ASheetIndex, TFormulaArg& AArg);
  // Their read into the argument ATarget() gives, once the cell qualifies.
  template <typename F>
  bool TryCellArg(const TAstNode& ANode, int32_t ASheetIndex, const F& ATarget);
  // The cell's value with the cell as its origin.
  [[nodiscard]] TFormulaArg CellReferenceArg(int32_t ASheetIndex, int32_t ACol, int32_t ARow);
  [[nodiscard]] TCellValue IntersectRect(int32_t ASheetIndex, const TCellRange& ARange);
  [[nodiscard]] TCellRange CutToUsed(int32_t ASheetIndex, TCellRange ARange) const noexcept;
  [[nodiscard]] TCellErrorCode ResolveTableParts(int32_t ASheetIndex, std::u16string_view ATableName, uint8_t AItems,
                                                 std::u16string_view AFirstColumn, std::u16string_view ALastColumn,
                                                 int32_t ACol, int32_t ARow, int32_t& ATableSheetIndex,
                                                 TCellRange& ARange) const;

  TWorkbook* FWorkbook;
  TVisitingCells FVisiting;
  bool FIterating = false;  // computing the rounds of an iterative calculation
  // The cells a full recalculation computed in rounds so far.
  std::unordered_set<TCellId, TCellIdHash> FIteratedCells;
  // Cells under evaluation whose current pass stored its result: readers
  // reached while it spills read that result. Innermost last.
  TCellIdStack FStoredCells;
  // Whether reading the cell now would read a result still being computed.
  [[nodiscard]] bool UnderEvaluation(TCellId ACell) const noexcept {
    if (FVisiting.Empty() || !FVisiting.Contains(ACell)) return false;
    // Rounds of an iterative calculation read the cell's last round.
    return !FIterating && !FStoredCells.Contains(ACell);
  }
  // The same out of line, for the range walk's loop.
  [[nodiscard]] bool UnderEvaluationAt(int32_t ASheetIndex, int32_t ACol, int32_t ARow) const noexcept;
  std::unordered_set<std::u16string> FVisitingNames;
  int32_t FEvalCol = 0;
  int32_t FEvalRow = 0;
  std::unordered_map<std::u16string, TFormulaArg> FLocalNames;
  std::unordered_set<std::u16string> FMissingParams;
  int32_t FDepth = 0;
  uintptr_t FStackBase = 0;
  uint64_t FFunctionCalls = 0;
  std::vector<std::unique_ptr<TFormulaArgs>> FArgLists;  // lent by TArgListScope
  // The arguments of QuickCallStep's calls: numbers only, each call's alone.
  TFormulaArgs FNumberArgs;
  // The arguments of the last tree TryStoreQuickCall called (Tree, held, on
  // the sheet SheetIndex), whole when Made; Busy while a call uses them.
  struct TQuickCallSlot {
    TCompiledFormulaPtr Tree;
    int32_t SheetIndex = -1;
    bool Made = false;
    bool Busy = false;
    TFormulaArgs Args;
    TPreparedNumbers Prepared;  // the dispatcher's reading of Args
  };
  TQuickCallSlot FCallSlot;
  size_t FArgListsUsed = 0;
  // Formula cells computed on demand so far: each may have written to the
  // cell store, which a range walk must then find its place in again.
  uint64_t FOnDemandCount = 0;
  // Reads of a formula cell under evaluation further up (each gave #CIRC!).
  uint64_t FCircularReads = 0;
  // Dynamic precedents gathered by the formula cells under evaluation, the
  // innermost last; the cells registered with some, and those of them that
  // are volatile. FVolatileReads counts the volatile ones gathered.
  std::vector<TDepRect> FDynamicDeps;
  uint64_t FVolatileReads = 0;
  std::unordered_set<TCellId> FDynamicCells;
  std::unordered_set<TCellId> FVolatileCells;
  // TryStoreQuick and StoredNumberInPlace in use (tests compare them with the
  // general way).
  bool FQuickWays = true;
};

}  // namespace corvanite
