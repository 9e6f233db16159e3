// TFormulaEvaluator: registration in the dependency graph, recalculation in
// dependency order, storing results and spilling arrays, LET and LAMBDA with
// the helpers that call a LAMBDA, and the real-time-data entry points.

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.AutoFilter.h"
#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Formula.Builtins.Lookup.h"
#include "Corvanite.Formula.CriteriaIndex.h"
#include "Corvanite.Formula.Evaluator.h"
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


// What a cell shows for a value: a formula that reads an empty cell shows 0.
const TCellValue& ShownValue(const TCellValue& AValue) {
  static const TCellValue kZero = TCellValue::FromNumber(0);
  return AValue.Kind == cvkEmpty ? kZero : AValue;
}

// Whether the formula cell shows the error.
bool ShowsError(const TWorksheet& ASheet, int32_t ACol, int32_t ARow, TCellErrorCode ACode) {
  const TCellView view = ASheet.FindCell(ACol, ARow);
  return view.Kind() == cvkFormula && view.HasCachedValue() && view.CachedKind() == cvkError &&
         view.CachedValue().ErrorCode == ACode;
}

// SEQUENCE's limits bound every generated array.
constexpr int64_t kMaxGeneratedCells = 1000000;

// Evaluations of one formula cell in a row while its own result keeps
// changing what it read.
constexpr int kMaxEvalPasses = 4;

// Rounds of a change that recompute cells whose dynamic precedents changed.
constexpr int kMaxDynamicRounds = 3;

}  // namespace

// Local names bound inside it are unbound when it ends, the outer bindings
// they replaced given back, on every way out.
class TLocalScope {
 public:
  explicit TLocalScope(TFormulaEvaluator& AEvaluator) noexcept
      : FEvaluator(AEvaluator), FMark(AEvaluator.FShadowed.size()) {}
  TLocalScope(const TLocalScope&) = delete;
  TLocalScope& operator=(const TLocalScope&) = delete;
  ~TLocalScope() {
    auto& saved = FEvaluator.FShadowed;
    while (saved.size() > FMark) {
      TFormulaEvaluator::TSavedBinding& b = saved.back();
      if (b.WasBound) {
        FEvaluator.FLocalNames[b.Key] = std::move(b.Value);
        if (b.WasMissing)
          FEvaluator.FMissingParams.insert(b.Key);
        else
          FEvaluator.FMissingParams.erase(b.Key);
      } else {
        FEvaluator.UnbindLocalName(b.Key);
      }
      saved.pop_back();
    }
  }

 private:
  TFormulaEvaluator& FEvaluator;
  size_t FMark;
};

TFormulaEvaluator::TFormulaEvaluator(TWorkbook* AWorkbook)
    : FGraph(std::make_unique<TFormulaDependencyGraph>()),
      FRtdHub(std::make_unique<TCorvaniteRtdHub>()),
      FWorkbook(AWorkbook) {
  FRtdHub->OnDirty = [this](int32_t ASheetIndex, int32_t ACol, int32_t ARow) {
    NotifyCellChanged(ASheetIndex, ACol, ARow);
  };
}

TFormulaEvaluator::~TFormulaEvaluator() { DropCriteriaIndexes(this); }

// ---- storing results ------------------------------------------------------

void TFormulaEvaluator::WriteCache(int32_t ASheetIndex, int32_t ACol, int32_t ARow, const TCellValue& AValue) {
  if (!ValidSheetIndex(ASheetIndex)) return;
  FWorkbook->GetSheet(ASheetIndex)->SetCachedResult(ACol, ARow, AValue);
}

void TFormulaEvaluator::EvaluateFormulaCell(int32_t ASheetIndex, int32_t ACol, int32_t ARow) {
  EvaluateFormulaCell(ASheetIndex, ACol, ARow, false);
}

void TFormulaEvaluator::DropFormerAnchor(TWorksheet& ASheet, int32_t ASheetIndex, int32_t ACol, int32_t ARow) {
  if (const TSpillRange* spill = ASheet.Spills().FindSpill(ACol, ARow)) {
    const TCellRange old = spill->AsRange();
    ASheet.Spills().ClearAnchor(ACol, ARow);
    TLookupCache::Invalidate();
    DirtySpillDependents(ASheetIndex, old.StartCol, old.StartRow, old.EndCol, old.EndRow);
    RetryBlockedSpills(ASheetIndex, old, MakeCellId(ASheetIndex, ACol, ARow));
  }
}

template <typename F>
[[gnu::always_inline]] inline bool TFormulaEvaluator::StoreAfterEvaluation(TCellId AId, const TAstNode* ARoot,
                                                                            size_t ADynamicMark, uint64_t AVolatileMark,
                                                                            const F& AStore) {
  if (FDynamicDeps.size() > ADynamicMark || !FDynamicCells.empty() || FVolatileReads != AVolatileMark)
    RegisterDynamicDeps(CellIdSheet(AId), CellIdCol(AId), CellIdRow(AId), ARoot, ADynamicMark,
                        FVolatileReads != AVolatileMark);
  // Readers its spill reaches read the stored result.
  FStoredCells.Push(AId);
  struct TStoredEnd {
    TCellIdStack& Cells;
    ~TStoredEnd() { Cells.Pop(); }
  } storedEnd{FStoredCells};
  return AStore();
}

template <typename F>
[[gnu::always_inline]] inline bool TFormulaEvaluator::StoreQuickCallCell(TWorksheet& ASheet, const TCompiledTree& ATree,
                                                                          const TCellView& AView, int32_t ASheetIndex,
                                                                          int32_t ACol, int32_t ARow, const F& ACall) {
  const TCellId id = MakeCellId(ASheetIndex, ACol, ARow);
  const size_t dynamicMark = FDynamicDeps.size();
  const uint64_t volatileMark = FVolatileReads;
  const uint64_t version = ASheet.ContentVersion();
  bool again = false;
  bool done = true;
  // One cell's failure, whatever raised it, ends as #VALUE! in that cell.
  try {
    const TEvalDepthGuard depth(*this);
    const TCellEvalScope scope(*this, id, ACol, ARow);
    TCellValue value;
    if (depth.TooDeep() || !ACall(value)) {
      done = false;
    } else {
      const bool readsFreedArea = StoreAfterEvaluation(id, ATree.Root(), dynamicMark, volatileMark, [&] {
        return !StoredNumberInPlace(ASheet, &AView, version, ASheetIndex, ACol, ARow, value) &&
               ApplyScalar(ASheetIndex, ACol, ARow, std::move(value));
      });
      const bool reachedAgain = !FEvaluateAgain.empty() && FEvaluateAgain.erase(id) > 0;
      again = readsFreedArea || reachedAgain;
    }
  } catch (const std::exception&) {
    WriteFailure(ASheetIndex, ACol, ARow);
  }
  if (FDynamicDeps.size() != dynamicMark) FDynamicDeps.resize(dynamicMark);
  if (!done) return false;
  // The general way's further passes.
  if (again) EvaluateFormulaCellFully(ASheet, ASheet.FindCell(ACol, ARow), ASheetIndex, ACol, ARow, true);
  return true;
}

// Taken in by EvaluateQuickCallCell, its one caller.
[[gnu::always_inline]] inline bool TFormulaEvaluator::TryStoreQuickCall(TWorksheet& ASheet, const TCompiledTree& ATree,
                                                                         const TCellView& AView, int32_t ASheetIndex,
                                                                         int32_t ACol, int32_t ARow) {
  const TCompiledTree::TQuickPlan& plan = ATree.QuickPlan();
  if (plan.Call == nullptr || !QuickStoreAllowed(ASheet, AView)) return false;
  // The evaluation may write cells: the tree is held, by the call slot when
  // it keeps this tree (it keeps it while the call runs).
  TCompiledFormulaPtr own;
  const bool slotHolds = !FCallSlot.Busy && FCallSlot.Tree.get() == &ATree;
  if (!slotHolds) own = AView.CompiledFormula(ACol, ARow);
  const TCompiledFormulaPtr& held = slotHolds ? FCallSlot.Tree : own;
  const TTextDateSystemScope textDates(FWorkbook->Date1904());
  return StoreQuickCallCell(ASheet, ATree, AView, ASheetIndex, ACol, ARow, [&](TCellValue& AValue) {
    return TryQuickCall(plan, ATree.Root(), ASheetIndex, AValue, &held);
  });
}

void TFormulaEvaluator::EvaluateQuickCallCell(TWorksheet& ASheet, const TCompiledTree& ATree, const TCellView& AView,
                                              int32_t ASheetIndex, int32_t ACol, int32_t ARow) {
  if (TryStoreQuickCall(ASheet, ATree, AView, ASheetIndex, ACol, ARow)) return;
  // Cells read on demand may have moved this one.
  EvaluateFormulaCellFully(ASheet, ASheet.FindCell(ACol, ARow), ASheetIndex, ACol, ARow, true);
}

size_t TFormulaEvaluator::StoreQuickCallRun(TWorksheet& ASheet, const TCompiledTree& ATree, TCellView AView,
                                            int32_t ASheetIndex, int32_t ACol, int32_t ARow, size_t ACount) {
  const TCompiledTree::TQuickPlan& plan = ATree.QuickPlan();
  // The slot keeps the dispatcher's reading for functions that may give an
  // array; the first cell of the run makes it the one way.
  if (!CanGiveArray(*plan.Call) || !ValidSheetIndex(ASheetIndex)) return 0;
  // Held: cells computed on demand may write the sheet.
  const TCompiledFormulaPtr held = AView.CompiledFormula(ACol, ARow);
  const TTextDateSystemScope textDates(FWorkbook->Date1904());
  TFormulaContext context = MakeContext(ASheetIndex);
  TQuickCallSlot& slot = FCallSlot;
  size_t done = 0;
  for (TCellView view = AView;;) {
    const int32_t row = ARow + static_cast<int32_t>(done);
    // TryStoreQuickCall's conditions, and the slot made for this tree.
    if (!QuickStoreAllowed(ASheet, view) || slot.Busy || !slot.Made || slot.Tree.get() != &ATree ||
        slot.SheetIndex != ASheetIndex)
      break;
    context.EvalCol = ACol;
    context.EvalRow = row;
    context.RtdHub = FRtdHub.get();
    // The general way decides for a cell the call declines, after the run.
    if (!StoreQuickCallCell(ASheet, ATree, view, ASheetIndex, ACol, row, [&](TCellValue& AValue) {
          return QuickCallAgain(plan, ASheet, ASheetIndex, context, AValue);
        }))
      break;
    if (++done == ACount) break;
    view = ASheet.FindCell(ACol, row + 1);
    if (view.ShapeCompiledFormula(ACol, row + 1) != &ATree) break;
  }
  return done;
}

void TFormulaEvaluator::EvaluateFormulaCellFully(TWorksheet& ASheet, const TCellView& AView, int32_t ASheetIndex,
                                                 int32_t ACol, int32_t ARow, bool AQuickTried) {
  TWorksheet* sheet = &ASheet;
  const TCellView view = AView;
  const TCellId id = MakeCellId(ASheetIndex, ACol, ARow);
  if (!FVisiting.Empty() && FVisiting.Contains(id)) {
    ++FCircularReads;
    WriteCache(ASheetIndex, ACol, ARow, ErrorValue(ceCirc));
    return;
  }
  // The general way holds the tree, as its evaluation may write cells.
  TCompiledTreePtr tree;
  if (!AQuickTried) {
    const TCompiledTree* quickTree = ShapeTreeOf(view, ACol, ARow);
    if (quickTree == nullptr) {
      tree = CompiledTreeOf(view, ACol, ARow, FTrees);
      quickTree = tree.get();
    }
    if (const TCompiledTree::TQuickPlan& quick = QuickPlanOf(*quickTree);
        quick.Kind != TCompiledTree::TQuickPlan::kNone &&
        TryStoreQuick(*sheet, quick, view, ASheetIndex, ACol, ARow))
      return;
  }
  if (tree == nullptr) tree = CompiledTreeOf(view, ACol, ARow, FTrees);
  const TCompiledTree::TQuickPlan& plan = QuickPlanOf(*tree);
  const TTextDateSystemScope textDates(FWorkbook->Date1904());
  const bool hadSparkline = view.HasSparkline();
  const TEvalDepthGuard depth(*this);
  const TCellEvalScope scope(*this, id, ACol, ARow);
  // What the evaluation gathers of dynamic precedents is this cell's.
  struct TDynamicMark {
    std::vector<TDepRect>& Deps;
    size_t Mark;
    ~TDynamicMark() {
      if (Deps.size() != Mark) Drop(Deps, Mark);
    }
    [[gnu::noinline]] static void Drop(std::vector<TDepRect>& ADeps, size_t AMark) { ADeps.resize(AMark); }
  } dynamicMark{FDynamicDeps, FDynamicDeps.size()};
  // One cell's failure, whatever raised it, ends as #VALUE! in that cell.
  try {
    if (hadSparkline) {
      // The formula stores a new one when it still produces it.
      TCell cell = sheet->GetCellAt(ACol, ARow);
      cell.Sparkline.Kind = spkNone;
      cell.Sparkline.Values.clear();
      sheet->SetCell(TCellAddress::Create(ACol, ARow), cell);
    }
    // A formula that read the area its old result spilled over is computed
    // once more after the readers of that area saw it freed; so is one whose
    // precedents changed while it stored its result (a spill it gave up or
    // took over reached cells it had read).
    for (int pass = 0; pass < kMaxEvalPasses; ++pass) {
      if (FDynamicDeps.size() != dynamicMark.Mark) FDynamicDeps.resize(dynamicMark.Mark);
      const uint64_t volatileMark = FVolatileReads;
      // The view stays the cell's while the sheet is not written.
      const TCellView* held = hadSparkline || pass > 0 ? nullptr : &view;
      const uint64_t version = held != nullptr ? sheet->ContentVersion() : 0;
      const auto stored = [&](const auto& AStore) {
        return StoreAfterEvaluation(id, tree->Root(), dynamicMark.Mark, volatileMark, AStore);
      };
      bool readsFreedArea = false;
      bool storedScalar = false;
      if (!depth.TooDeep() && (plan.Kind == TCompiledTree::TQuickPlan::kSum || plan.ScalarCall || plan.Call)) {
        if (TCellValue value;
            (plan.Kind == TCompiledTree::TQuickPlan::kSum && TrySumOfRange(plan, ASheetIndex, value)) ||
            (plan.Call != nullptr && TryQuickCall(plan, tree->Root(), ASheetIndex, value)) ||
            (plan.ScalarCall && TryEvalScalarCall(tree->Root(), ASheetIndex, value))) {
          readsFreedArea = stored([&] {
            return !StoredNumberInPlace(*sheet, held, version, ASheetIndex, ACol, ARow, value) &&
                   ApplyScalar(ASheetIndex, ACol, ARow, std::move(value));
          });
          storedScalar = true;
        }
      }
      if (!storedScalar) {
        const TFormulaArg result = depth.TooDeep() ? ErrorArg(ceValue) : EvalNodeArg(tree->Root(), ASheetIndex);
        readsFreedArea = stored([&] {
          const bool single = result.Refs == nullptr && !result.IsRange && !result.IsLambda && !result.AsTable;
          return !(single && StoredNumberInPlace(*sheet, held, version, ASheetIndex, ACol, ARow, result.Scalar)) &&
                 ApplySpill(ASheetIndex, ACol, ARow, result);
        });
      }
      const bool reachedAgain = !FEvaluateAgain.empty() && FEvaluateAgain.erase(id) > 0;
      if (!readsFreedArea && !reachedAgain) break;
      if (pass + 1 == kMaxEvalPasses) FUnsettled = true;
    }
    return;
  } catch (const std::exception&) {
  }
  WriteFailure(ASheetIndex, ACol, ARow);
}

void TFormulaEvaluator::WriteFailure(int32_t ASheetIndex, int32_t ACol, int32_t ARow) noexcept {
  try {
    WriteCache(ASheetIndex, ACol, ARow, ErrorValue(ceValue));
  } catch (const std::exception&) {
    // The model refused the error value as well; the cell keeps what it had.
  }
}

// ---- registration ---------------------------------------------------------

void TFormulaEvaluator::CollectDepRects(const TAstNode* ANode, int32_t ASheetIndex, std::vector<TDepRect>& AList,
                                        int32_t ABaseCol, int32_t ABaseRow, std::vector<const TAstNode*>* ANodes,
                                        bool* APlain) const {
  const auto notPlain = [APlain] {
    if (APlain != nullptr) *APlain = false;
  };
  const auto addRange = [&AList](int32_t ASheet, const TCellRange& ARange) {
    const TCellRange r = ARange.Normalize();
    AList.push_back(TDepRect{ASheet, r.StartCol, r.StartRow, r.EndCol, r.EndRow});
  };
  // Depth first in written order, without recursion; the stack's storage is
  // kept between calls (nothing here evaluates, so calls never nest).
  std::vector<const TAstNode*>& pending = FDepStack;
  pending.clear();
  pending.push_back(ANode);
  while (!pending.empty()) {
    const TAstNode* node = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    switch (node->Kind) {
      case ankCellRef: {
        const TRefCorners at = ReferenceCorners(*node, ABaseCol, ABaseRow);
        AList.push_back(TDepRect::Cell(ASheetIndex, at.Col, at.Row));
        if (ANodes != nullptr) ANodes->push_back(node);
        break;
      }
      case ankSheetRef:
      case ankRange: {
        if (node->Kind == ankSheetRef || !node->SheetName.empty())
          notPlain();
        else if (ANodes != nullptr)
          ANodes->push_back(node);
        const TRefCorners at = ReferenceCorners(*node, ABaseCol, ABaseRow);
        const TCellRange rect = (node->Kind == ankSheetRef ? TCellRange::Create(at.Col, at.Row, at.Col, at.Row)
                                                           : TCellRange::Create(at.Col, at.Row, at.Col2, at.Row2))
                                    .Normalize();
        int32_t first = 0;
        int32_t last = 0;
        if (IsSheetSpan(node->SheetName)) {
          // Every sheet of a reference over several sheets.
          if (!ResolveSheetSpan(node->SheetName, first, last)) break;
        } else {
          first = last = ResolveSheetIndex(ASheetIndex, node->SheetName);
          if (first < 0) {
            if (node->Kind != ankRange) break;
            first = last = ASheetIndex;
          }
        }
        for (int32_t sheet = first; sheet <= last; ++sheet)
          AList.push_back(TDepRect{sheet, rect.StartCol, rect.StartRow, rect.EndCol, rect.EndRow});
        break;
      }
      case ankTableRef: {
        notPlain();
        int32_t sheet = -1;
        TCellRange range;
        if (ResolveTableRef(*node, ASheetIndex, ABaseCol, ABaseRow, sheet, range) == ceNone) addRange(sheet, range);
        break;
      }
      case ankUnary: pending.push_back(node->Left.get()); break;
      case ankBinary:
        pending.push_back(node->Right.get());
        pending.push_back(node->Left.get());
        break;
      case ankFunc:
        if (node->Args.empty()) {
          notPlain();
          int32_t sheet = -1;
          TCellRange range;
          if (ResolveTableColumn(ASheetIndex, node->Text, u"", sheet, range)) addRange(sheet, range);
        }
        for (auto it = node->Args.rbegin(); it != node->Args.rend(); ++it) {
          const TAstNode* arg = it->get();
          // ROW(B9:D2) and the like read no cell of their reference, nor OFFSET of its start.
          if (arg != nullptr && (arg->Kind == ankCellRef || arg->Kind == ankSheetRef || arg->Kind == ankRange ||
                                 arg->Kind == ankTableRef) &&
              (ReadsShapesOnly(*node) || (it + 1 == node->Args.rend() && ReadsFirstPositionOnly(*node))))
            continue;
          pending.push_back(arg);
        }
        break;
      case ankCall:
        for (auto it = node->Args.rbegin(); it != node->Args.rend(); ++it) pending.push_back(it->get());
        pending.push_back(node->Left.get());
        break;
      case ankUnion:
        for (auto it = node->Args.rbegin(); it != node->Args.rend(); ++it) pending.push_back(it->get());
        break;
      case ankRangeOp:
      case ankIntersect:
        pending.push_back(node->Right.get());
        pending.push_back(node->Left.get());
        break;
      default: break;
    }
  }
}

void TFormulaEvaluator::CollectTreeDepRects(const TCompiledTree& ATree, int32_t ASheetIndex,
                                            std::vector<TDepRect>& AList, int32_t ACol, int32_t ARow) const {
  TCompiledTree::TDepPlan& plan = ATree.DepPlan();
  // A reference without a sheet name is the formula's own sheet's.
  if (ASheetIndex < 0 || FWorkbook == nullptr || (plan.Known && !plan.Plain)) {
    CollectDepRects(ATree.Root(), ASheetIndex, AList, ACol, ARow);
    return;
  }
  if (!plan.Known) {
    bool plain = true;
    std::vector<const TAstNode*> nodes;
    CollectDepRects(ATree.Root(), ASheetIndex, AList, ACol, ARow, &nodes, &plain);
    plan.Plain = plain;
    if (plain) plan.Nodes = std::move(nodes);
    plan.Known = true;
    return;
  }
  for (const TAstNode* node : plan.Nodes) {
    const TRefCorners at = ReferenceCorners(*node, ACol, ARow);
    if (node->Kind == ankCellRef) {
      AList.push_back(TDepRect::Cell(ASheetIndex, at.Col, at.Row));
      continue;
    }
    const TCellRange r = TCellRange::Create(at.Col, at.Row, at.Col2, at.Row2).Normalize();
    AList.push_back(TDepRect{ASheetIndex, r.StartCol, r.StartRow, r.EndCol, r.EndRow});
  }
}

void TFormulaEvaluator::RegisterDynamicDeps(int32_t ASheetIndex, int32_t ACol, int32_t ARow, const TAstNode* ARoot,
                                            size_t AMark, bool AVolatile) {
  const TCellId id = MakeCellId(ASheetIndex, ACol, ARow);
  const bool gathered = FDynamicDeps.size() > AMark;
  if (!gathered && !AVolatile && (FDynamicCells.empty() || !FDynamicCells.contains(id))) return;
  std::vector<TDepRect> deps;
  CollectDepRects(ARoot, ASheetIndex, deps, ACol, ARow);
  deps.insert(deps.end(), FDynamicDeps.begin() + static_cast<std::ptrdiff_t>(AMark), FDynamicDeps.end());
  FDynamicDeps.resize(AMark);
  // Compared as the graph keeps them: the same precedents leave the
  // registration (and the order of readers) alone.
  const std::vector<TDepRect> distinct = DistinctRects(deps);
  if (distinct != FGraph->GetPrecedents(id)) {
    FGraph->SetDependencies(id, distinct);
    if (!FFullRecalc) FDynamicChanged.push_back(id);
  }
  if (gathered)
    FDynamicCells.insert(id);
  else
    FDynamicCells.erase(id);
  if (AVolatile)
    FVolatileCells.insert(id);
  else if (!FVolatileCells.empty())
    FVolatileCells.erase(id);
}

void TFormulaEvaluator::RegisterCellFormula(int32_t ASheetIndex, int32_t ACol, int32_t ARow) {
  const TCellId id = MakeCellId(ASheetIndex, ACol, ARow);
  if (ValidSheetIndex(ASheetIndex)) {
    const TCellView view = FWorkbook->GetSheet(ASheetIndex)->FindCell(ACol, ARow);
    if (view.Kind() == cvkFormula) {
      const TCompiledTreePtr tree = CompiledTreeOf(view, ACol, ARow, FTrees);
      std::vector<TDepRect> deps;
      deps.reserve(8);
      CollectTreeDepRects(*tree, ASheetIndex, deps, ACol, ARow);
      FGraph->SetDependencies(id, deps);
      return;
    }
  }
  if (!FDynamicCells.empty()) FDynamicCells.erase(id);
  if (!FVolatileCells.empty()) FVolatileCells.erase(id);
  FGraph->ClearCell(id);
}

void TFormulaEvaluator::RebuildAllDependencies(TCellIdList* AFormulas) {
  FGraph->Clear();
  if (AFormulas != nullptr) AFormulas->clear();
  if (FWorkbook == nullptr) return;
  size_t formulas = 0;
  for (int32_t s = 0; s < FWorkbook->SheetCount(); ++s)
    FWorkbook->GetSheet(s)->Cells().ForEach([&](int32_t, int32_t, const TCellView& AView) {
      if (AView.Kind() == cvkFormula) ++formulas;
    });
  FGraph->Reserve(formulas);
  if (AFormulas != nullptr) AFormulas->reserve(formulas);
  std::vector<TDepRect> deps;
  for (int32_t s = 0; s < FWorkbook->SheetCount(); ++s)
    FWorkbook->GetSheet(s)->Cells().ForEach([&](int32_t ACol, int32_t ARow, const TCellView& AView) {
      if (AView.Kind() != cvkFormula) return;
      const TCompiledTreePtr tree = CompiledTreeOf(AView, ACol, ARow, FTrees);
      deps.clear();
      CollectTreeDepRects(*tree, s, deps, ACol, ARow);
      const TCellId id = MakeCellId(s, ACol, ARow);
      FGraph->SetDependencies(id, deps);
      if (AFormulas != nullptr) AFormulas->push_back(id);
    });
}

// ---- recalculation --------------------------------------------------------

// Splits the cells that Kahn's order could not place into those on a cycle
// and those that only read one, the latter with their precedents first
// (Tarjan's components over the dependents among the cells, emitted
// dependents first and reversed).
void TFormulaEvaluator::SplitCyclic(const TCellIdList& ACyclic, TCellIdList& AOnCycle,
                                    TCellIdList& ADownstream) const {
  const size_t n = ACyclic.size();
  TFlatMap<TCellId, uint32_t, TCellIdHash> position;
  position.Reserve(n);
  for (size_t i = 0; i < n; ++i) position.TryEmplace(ACyclic[i], static_cast<uint32_t>(i));
  std::vector<std::vector<uint32_t>> readers(n);
  std::vector<bool> selfLoop(n, false);
  TCellIdList dependents;
  for (size_t i = 0; i < n; ++i) {
    dependents.clear();
    FGraph->GetDependents(ACyclic[i], dependents);
    for (TCellId d : dependents)
      if (const uint32_t* at = position.Find(d)) {
        readers[i].push_back(*at);
        if (*at == i) selfLoop[i] = true;
      }
  }
  constexpr uint32_t kUnseen = UINT32_MAX;
  std::vector<uint32_t> index(n, kUnseen);
  std::vector<uint32_t> low(n, 0);
  std::vector<bool> onStack(n, false);
  std::vector<uint32_t> stack;
  std::vector<std::pair<uint32_t, size_t>> calls;  // cell and its next reader
  std::vector<std::vector<uint32_t>> components;   // dependents first
  uint32_t next = 0;
  for (uint32_t root = 0; root < n; ++root) {
    if (index[root] != kUnseen) continue;
    calls.emplace_back(root, 0);
    index[root] = low[root] = next++;
    stack.push_back(root);
    onStack[root] = true;
    while (!calls.empty()) {
      auto& [v, edge] = calls.back();
      if (edge < readers[v].size()) {
        const uint32_t w = readers[v][edge++];
        if (index[w] == kUnseen) {
          index[w] = low[w] = next++;
          stack.push_back(w);
          onStack[w] = true;
          calls.emplace_back(w, 0);
        } else if (onStack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      const uint32_t done = v;
      calls.pop_back();
      if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[done]);
      if (low[done] != index[done]) continue;
      std::vector<uint32_t> component;
      uint32_t w = 0;
      do {
        w = stack.back();
        stack.pop_back();
        onStack[w] = false;
        component.push_back(w);
      } while (w != done);
      components.push_back(std::move(component));
    }
  }
  std::vector<bool> cyclic(n, false);
  for (const auto& component : components)
    if (component.size() > 1 || selfLoop[component[0]])
      for (uint32_t v : component) cyclic[v] = true;
  for (size_t i = 0; i < n; ++i)
    if (cyclic[i]) AOnCycle.push_back(ACyclic[i]);
  for (auto it = components.rbegin(); it != components.rend(); ++it)
    if (!cyclic[(*it)[0]]) ADownstream.push_back(ACyclic[(*it)[0]]);
}

void TFormulaEvaluator::RecomputeInOrder(const TCellIdList& AOrder, const TCellIdList& ACyclic) {
  RecomputeOrdered(AOrder, ACyclic);
}

void TFormulaEvaluator::RecomputeInOrder(const TFormulaOrder& AOrder, const TCellIdList& ACyclic) {
  RecomputeOrdered(AOrder, ACyclic);
}

template <typename TOrder>
void TFormulaEvaluator::RecomputeOrdered(const TOrder& AOrder, const TCellIdList& ACyclic) {
  // Cells on a cycle hold #CIRC!; cells that only read one are computed from
  // it afterwards, as any other reader, whichever way they were reached.
  TCellIdList onCycle;
  TCellIdList downstream;
  if (!ACyclic.empty()) {
    // Ranges read so far in the pass may hold the cells marked here.
    TLookupCache::Invalidate();
    SplitCyclic(ACyclic, onCycle, downstream);
  }
  // A cell on a cycle spills nothing.
  std::vector<std::pair<int32_t, TCellRange>> removed;
  const bool iterate = !onCycle.empty() && IteratesCycles();
  for (TCellId key : onCycle) {
    // Its cycle may run through precedents of an earlier evaluation.
    if (!FDynamicCells.empty() && FDynamicCells.contains(key)) FUnsettled = true;
    if (!FVisiting.Empty() && FVisiting.Contains(key)) continue;
    const int32_t sheetIndex = CellIdSheet(key);
    if (iterate)
      SeedCycleCell(key);
    else
      WriteCache(sheetIndex, CellIdCol(key), CellIdRow(key), ErrorValue(ceCirc));
    if (!ValidSheetIndex(sheetIndex)) continue;
    TSpillMap& spills = FWorkbook->GetSheet(sheetIndex)->Spills();
    if (const TSpillRange* spill = spills.Count() > 0 ? spills.FindSpill(CellIdCol(key), CellIdRow(key)) : nullptr) {
      removed.emplace_back(sheetIndex, spill->AsRange());
      spills.ClearAnchor(CellIdCol(key), CellIdRow(key));
      TLookupCache::Invalidate();
    }
  }
  for (const auto& [sheetIndex, area] : removed) {
    DirtySpillDependents(sheetIndex, area.StartCol, area.StartRow, area.EndCol, area.EndRow);
    RetryBlockedSpills(sheetIndex, area, MakeCellId(sheetIndex, area.StartCol, area.StartRow));
  }
  const auto evaluate = [&](TCellId AKey) {
    // A cell under evaluation further up computes again once it is done.
    if (!FVisiting.Empty() && FVisiting.Contains(AKey)) {
      FEvaluateAgain.insert(AKey);
      return;
    }
    EvaluateFormulaCell(CellIdSheet(AKey), CellIdCol(AKey), CellIdRow(AKey), true);
  };
  for (size_t i = 0; i < AOrder.size();) {
    // Cells one below another in the order are computed as a run.
    const TCellId key = AOrder[i];
    size_t run = 1;
    if (FVisiting.Empty())
      while (i + run < AOrder.size() && AOrder[i + run] == key + run) ++run;
    if (run > 1)
      EvaluateFormulaRun(CellIdSheet(key), CellIdCol(key), CellIdRow(key), run);
    else
      evaluate(key);
    i += run;
  }
  if (iterate) IterateCycles(onCycle);
  for (TCellId key : downstream) evaluate(key);
}

bool TFormulaEvaluator::HasStaleBlockedSpill() const {
  for (const auto& [anchor, rect] : FBlockedSpills) {
    const int32_t sheetIndex = CellIdSheet(anchor);
    if (!ValidSheetIndex(sheetIndex)) continue;
    const TWorksheet* sheet = FWorkbook->GetSheet(sheetIndex);
    if (!ShowsError(*sheet, CellIdCol(anchor), CellIdRow(anchor), ceSpill) || rect.EndCol >= kMaxCols ||
        rect.EndRow >= kMaxRows)
      continue;
    if (!SpillDestinationBlocked(sheet, rect.StartCol, rect.StartRow, rect.EndRow - rect.StartRow + 1,
                                 rect.EndCol - rect.StartCol + 1))
      return true;
  }
  return false;
}

void TFormulaEvaluator::NotifyCellChanged(int32_t ASheetIndex, int32_t ACol, int32_t ARow) {
  const bool outermost = FVisiting.Empty() && !FNotifying;
  if (outermost) {
    FNotifying = true;
    FUnsettled = false;
  }
  struct TNotifyEnd {
    bool& Flag;
    bool Own;
    ~TNotifyEnd() {
      if (Own) Flag = false;
    }
  } notifyEnd{FNotifying, outermost};
  NotifyCellChangedInOrder(ASheetIndex, ACol, ARow);
  if (!outermost) return;
  // A cell that found other precedents through INDIRECT or OFFSET may have
  // read them before this change reached them: it is computed again, with
  // its readers, in the order that now knows them.
  for (int round = 0; !FUnsettled && !FDynamicChanged.empty(); ++round) {
    if (round == kMaxDynamicRounds || DynamicCycleFormed()) {
      FUnsettled = true;
      break;
    }
    TCellIdList changed;
    changed.swap(FDynamicChanged);
    const TLookupPassScope pass;
    TDirtySet dirty;
    for (TCellId cell : changed) FGraph->AddWithDependents(cell, dirty);
    TCellIdList cyclic;
    const TCellIdList order = FGraph->OrderDirtySet(dirty, &cyclic);
    RecomputeInOrder(order, cyclic);
  }
  // Spills that took each other's place, or a blocked one whose area is free
  // again: the order of the steps decided, so the whole workbook is computed
  // afresh, which settles them as a workbook never computed does.
  if (FUnsettled || HasStaleBlockedSpill()) RecalculateAll();
  FDynamicChanged.clear();
}

bool TFormulaEvaluator::DynamicCycleFormed() const {
  TCellIdList reached;
  for (TCellId cell : FDynamicChanged) {
    const std::vector<TDepRect> precedents = FGraph->GetPrecedents(cell);
    const auto read = [&](TCellId AKey) {
      for (const TDepRect& rect : precedents)
        if (rect.Contains(CellIdSheet(AKey), CellIdCol(AKey), CellIdRow(AKey))) return true;
      return false;
    };
    if (read(cell)) return true;
    reached.clear();
    FGraph->CollectTransitiveDependents(cell, reached);
    for (TCellId key : reached)
      if (read(key)) return true;
  }
  return false;
}

void TFormulaEvaluator::NotifyCellChangedInOrder(int32_t ASheetIndex, int32_t ACol, int32_t ARow) {
  const TLookupPassScope pass;
  const TCellId id = MakeCellId(ASheetIndex, ACol, ARow);
  TCellIdList starts{id};
  bool removedSpill = false;
  TCellRange oldSpill;
  if (ValidSheetIndex(ASheetIndex)) {
    TWorksheet* sheet = FWorkbook->GetSheet(ASheetIndex);
    TSpillMap& spills = sheet->Spills();
    const TCellView view = sheet->FindCell(ACol, ARow);
    if (view.Kind() != cvkFormula) {
      if (const TSpillRange* spill = spills.FindSpill(ACol, ARow)) {
        oldSpill = spill->AsRange();
        removedSpill = true;
        spills.ClearAnchor(ACol, ARow);
        TLookupCache::Invalidate();
      }
    }
    // A write into another formula's spill area blocks (or frees) it, and a
    // cleared obstacle frees a blocked one: both anchors are evaluated again.
    int32_t anchorCol = 0;
    int32_t anchorRow = 0;
    if (spills.Count() > 0 && spills.FindAnchor(ACol, ARow, anchorCol, anchorRow) &&
        (anchorCol != ACol || anchorRow != ARow))
      starts.push_back(MakeCellId(ASheetIndex, anchorCol, anchorRow));
    for (const auto& [anchor, rect] : FBlockedSpills)
      if (anchor != id && rect.Contains(ASheetIndex, ACol, ARow)) starts.push_back(anchor);
    if (starts.size() > 2) std::sort(starts.begin() + 1, starts.end());
  }
  RegisterCellFormula(ASheetIndex, ACol, ARow);
  if (removedSpill) {
    DirtySpillDependents(ASheetIndex, oldSpill.StartCol, oldSpill.StartRow, oldSpill.EndCol, oldSpill.EndRow);
    RetryBlockedSpills(ASheetIndex, oldSpill, id);
  }
  // The evaluator's own set, unless a change handled inside this one holds it.
  TDirtySet own;
  TDirtySet& dirty = FChangeSetInUse ? own : FChangeSet;
  const TScopedValue<bool> inUse(FChangeSetInUse, true);
  dirty.Clear();
  for (TCellId start : starts) FGraph->AddWithDependents(start, dirty);
  // Cells with dynamic precedents (INDIRECT, OFFSET) are volatile.
  for (TCellId cell : FVolatileCells) FGraph->AddWithDependents(cell, dirty);
  TCellIdList cyclic;
  if (FGraph->KeysInOrder(dirty)) {
    RecomputeInOrder(dirty.Keys(), cyclic);
    return;
  }
  const TCellIdList order = FGraph->OrderDirtySet(dirty, &cyclic);
  RecomputeInOrder(order, cyclic);
}

void TFormulaEvaluator::RecalculateAll() {
  FDynamicCells.clear();
  FVolatileCells.clear();
  // Every formula registered afresh, in the order the graph's slots keep.
  RebuildAllDependencies(nullptr);
  // Every anchor is evaluated again and says afresh whether it is blocked.
  FBlockedSpills.clear();
  FEvaluateAgain.clear();
  FIteratedCells.clear();
  if (FWorkbook == nullptr) return;
  // From the contents alone, whatever was shown before: spills that collide
  // or read each other settle as they do in a workbook never computed.
  for (int32_t s = 0; s < FWorkbook->SheetCount(); ++s) FWorkbook->GetSheet(s)->ForgetFormulaResults();
  struct TEndForget {
    TWorkbook* Workbook;
    ~TEndForget() {
      for (int32_t s = 0; s < Workbook->SheetCount(); ++s) Workbook->GetSheet(s)->EndForgetFormulaResults();
    }
  } const endForget{FWorkbook};
  TLookupCache::Invalidate();
  const TLookupPassScope pass;
  const TScopedValue<bool> full(FFullRecalc, true);
  TCellIdList cyclic;
  TFormulaOrder order;
  const uint64_t circularBefore = FCircularReads;
  FGraph->OrderAllFormulas(order, &cyclic);
  RecomputeInOrder(order, cyclic);
  // Cycles closed through what INDIRECT and OFFSET read show only now: their
  // cells are computed again in the order the whole graph gives.
  for (int round = 0; round < 2 && !FDynamicCells.empty(); ++round) {
    cyclic.clear();
    FGraph->OrderAllFormulas(order, &cyclic);
    if (cyclic.empty()) break;
    TCellIdList onCycle;
    TCellIdList downstream;
    SplitCyclic(cyclic, onCycle, downstream);
    // Cells computed in rounds already are not computed in rounds again.
    const bool marked = std::all_of(onCycle.begin(), onCycle.end(), [&](TCellId AKey) {
      return FIteratedCells.contains(AKey) ||
             ShowsError(*FWorkbook->GetSheet(CellIdSheet(AKey)), CellIdCol(AKey), CellIdRow(AKey), ceCirc);
    });
    if (marked) break;
    RecomputeInOrder(order, cyclic);
  }
  // A chain computed on demand (a spill's readers computed while its anchor
  // is) may read a cell under evaluation further up, which shows #CIRC! until
  // it is computed at its place in the order. A cell with INDIRECT or OFFSET
  // may have read it in between, before the order knew what it reads: such
  // cells are computed again, with their readers, in the order that knows.
  uint64_t circularSeen = circularBefore;
  for (int round = 0; round < 2 && circularSeen != FCircularReads && !FDynamicCells.empty(); ++round) {
    circularSeen = FCircularReads;
    TCellIdList dynamic(FDynamicCells.begin(), FDynamicCells.end());
    std::sort(dynamic.begin(), dynamic.end());
    TDirtySet dirty;
    for (TCellId cell : dynamic) FGraph->AddWithDependents(cell, dirty);
    cyclic.clear();
    const TCellIdList again = FGraph->OrderDirtySet(dirty, &cyclic);
    RecomputeInOrder(again, cyclic);
  }
}

void TFormulaEvaluator::RecalculateSheet(const TWorksheet* ASheet) {
  if (ASheet == nullptr || FWorkbook == nullptr || FWorkbook->IndexOfSheet(ASheet) < 0) return;
  RecalculateAll();
}

void TFormulaEvaluator::Reset() {
  FVisiting.Clear();
  FStoredCells.Clear();
  FVisitingNames.clear();
  FGraph->Clear();
  FBlockedSpills.clear();
  FDynamicDeps.clear();
  FEvaluateAgain.clear();
  FDynamicCells.clear();
  FVolatileCells.clear();
  FTrees.Clear();
  FRtdHub->ClearSubscriptions();
}

void TFormulaEvaluator::NotifyRtdUpdate(const std::u16string& AProgId, const std::u16string& AServer,
                                        const std::vector<std::u16string>& ATopics) {
  FRtdHub->NotifyUpdate(AProgId, AServer, ATopics);
}

void TFormulaEvaluator::NotifyRtdUpdateAll() { FRtdHub->NotifyUpdateAll(); }

// ---- spilling -------------------------------------------------------------

// The results ApplySpill does not store as they are: an array of references
// no function consumed cannot be shown (#VALUE!); a view's cells are read
// before anything changes them. An array whose rest past a block repeats one
// value is held as that block and the value; any other is written out (up
// to kMaxHeldCells, past which it is #NUM!). One that passes the sheet's edge
// is left to ApplySpill as it is (False), which blocks it unwritten.
bool TFormulaEvaluator::ApplyUnheldSpill(int32_t ASheetIndex, int32_t ACol, int32_t ARow, const TFormulaArg& AResult,
                                         bool& AReadsFreedArea) {
  if (AResult.Refs != nullptr) {
    AReadsFreedArea = ApplyHeldSpill(ASheetIndex, ACol, ARow, ErrorArg(ceValue));
    return true;
  }
  const TWorksheet* target = FWorkbook->GetSheet(ASheetIndex);
  const bool fixed = !target->ArrayFormulas().Empty() && target->ArrayFormulas().FindByAnchor(ACol, ARow) != nullptr;
  const bool pastEdge =
      (int64_t{ACol} + AResult.ColCount - 1 > kMaxCols || int64_t{ARow} + AResult.RowCount - 1 > kMaxRows) &&
      !AResult.AsTable && !fixed;
  if (pastEdge) return false;
  if (TArrayBlock block; !AResult.AsTable && !fixed && AResult.Cells.Block(AResult.RowCount, AResult.ColCount, block)) {
    std::vector<TCellValue> values;
    if (const std::vector<TCellValue>* held = AResult.Cells.BlockValues()) {
      values = *held;
    } else if (block.Rows > 0 && block.Cols > 0) {
      const TCellRange& r = AResult.Cells.Range();
      const TFormulaArg part =
          TFormulaArg::FromRange(TFormulaCells::View(*AResult.Cells.Reader(), AResult.Cells.SheetIndex(),
                                                     TCellRange{r.StartCol, r.StartRow, r.StartCol + block.Cols - 1,
                                                                r.StartRow + block.Rows - 1}),
                                 block.Rows, block.Cols)
              .Materialized();
      if (const std::vector<TCellValue>* read = part.Cells.Values()) values = *read;
    }
    TFormulaArg padded = AResult;
    padded.Cells = TFormulaCells::Padded(std::move(values), std::move(block), AResult.RowCount, AResult.ColCount);
    AReadsFreedArea = ApplyHeldSpill(ASheetIndex, ACol, ARow, padded);
    return true;
  }
  AReadsFreedArea = ApplyHeldSpill(ASheetIndex, ACol, ARow, AResult.Materialized());
  return true;
}

bool TFormulaEvaluator::ApplySpill(int32_t ASheetIndex, int32_t ACol, int32_t ARow, const TFormulaArg& AResult) {
  if (AResult.Refs != nullptr || (AResult.IsRange && (AResult.Cells.IsView() || AResult.Cells.IsShaped())))
    [[unlikely]] {
    bool readsFreedArea = false;
    if (ApplyUnheldSpill(ASheetIndex, ACol, ARow, AResult, readsFreedArea)) return readsFreedArea;
  }
  return ApplyHeldSpill(ASheetIndex, ACol, ARow, AResult);
}

bool TFormulaEvaluator::ApplyHeldSpill(int32_t ASheetIndex, int32_t ACol, int32_t ARow, const TFormulaArg& AResult) {
  if (AResult.AsTable) {
    MaterializeArgAsTable(ASheetIndex, ACol, ARow, AResult);
    return false;
  }
  TWorksheet* sheet = FWorkbook->GetSheet(ASheetIndex);
  if (!AResult.IsRange && !AResult.IsLambda && StoredPlainly(*sheet, ASheetIndex, ACol, ARow, AResult.Scalar))
    return false;
  // An array formula that owns a fixed range fills exactly that range.
  if (const TCellRange* fixed =
          sheet->ArrayFormulas().Empty() ? nullptr : sheet->ArrayFormulas().FindByAnchor(ACol, ARow);
      fixed != nullptr && !AResult.IsLambda) {
    const int32_t rows = fixed->Height();
    const int32_t cols = fixed->Width();
    const bool fits = rows * cols == 1 ? !AResult.IsRange
                                       : AResult.IsRange && AResult.RowCount == rows && AResult.ColCount == cols;
    if (!fits) {
      if (rows * cols == 1) return ApplySpill(ASheetIndex, ACol, ARow, TFormulaArg::FromScalar(LiftedElement(AResult, 0, 0)));
      std::vector<TCellValue> values;
      values.reserve(static_cast<size_t>(rows) * static_cast<size_t>(cols));
      for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) values.push_back(LiftedElement(AResult, r, c));
      return ApplySpill(ASheetIndex, ACol, ARow, TFormulaArg::FromRange(std::move(values), rows, cols));
    }
  }
  TSpillMap& spills = sheet->Spills();
  const TCellId id = MakeCellId(ASheetIndex, ACol, ARow);
  bool hadOld = false;
  TCellRange old;
  if (const TSpillRange* spill = spills.Count() > 0 ? spills.FindSpill(ACol, ARow) : nullptr) {
    old = spill->AsRange();
    hadOld = true;
    spills.ClearAnchor(ACol, ARow);
    TLookupCache::Invalidate();
  }
  // The old area freed: its readers, and anchors blocked by it, again.
  bool freedOld = false;
  const auto dirtyOld = [&] {
    if (!hadOld) return;
    freedOld = true;
    DirtySpillDependents(ASheetIndex, old.StartCol, old.StartRow, old.EndCol, old.EndRow);
    RetryBlockedSpills(ASheetIndex, old, id);
  };
  const int64_t rows = AResult.RowCount;
  const int64_t cols = AResult.ColCount;
  if (!AResult.IsRange || rows * cols <= 1) {
    if (!FBlockedSpills.empty()) FBlockedSpills.erase(id);
    // The cache written as WriteCache does, on the sheet at hand.
    if (AResult.IsLambda)
      sheet->SetCachedResult(ACol, ARow, ErrorValue(ceValue));
    else if (!AResult.IsRange)
      sheet->SetCachedResult(ACol, ARow, ShownValue(AResult.Scalar));
    else
      sheet->SetCachedResult(ACol, ARow, ShownValue(AResult.First()));
    dirtyOld();
    return freedOld && SpillReadsItself(ASheetIndex, old);
  }
  const int64_t endCol = ACol + cols - 1;
  const int64_t endRow = ARow + rows - 1;
  const auto blocked = [&](const TDepRect& AWanted, TCellErrorCode AShown) {
    FBlockedSpills[id] = AWanted;
    WriteCache(ASheetIndex, ACol, ARow, ErrorValue(AShown));
    dirtyOld();
    return freedOld && SpillReadsItself(ASheetIndex, old);
  };
  // An array that would leave the sheet cannot spill either.
  if (endCol > kMaxCols || endRow > kMaxRows)
    return blocked(TDepRect{ASheetIndex, ACol, ARow, static_cast<int32_t>(std::min<int64_t>(endCol, kMaxCols)),
                            static_cast<int32_t>(std::min<int64_t>(endRow, kMaxRows))},
                   ceSpill);
  const TCellRange area{ACol, ARow, static_cast<int32_t>(endCol), static_cast<int32_t>(endRow)};
  const TDepRect wanted{ASheetIndex, area.StartCol, area.StartRow, area.EndCol, area.EndRow};
  // A formula that reads what it would spill is circular, whatever stands
  // in the area; like a blocked one it is evaluated again when its area is
  // written to. Which anchor of a cycle closed through spills shows it
  // depends on the order of evaluation, so a change that finds one is
  // settled afresh.
  if (SpillReadsItself(ASheetIndex, area)) {
    if (!FFullRecalc) FUnsettled = true;
    return blocked(wanted, ceCirc);
  }
  // Spills of anchors later in row-major order give way.
  std::vector<TCellAddress> yielding;
  if (SpillDestinationBlocked(sheet, ACol, ARow, static_cast<int32_t>(rows), static_cast<int32_t>(cols), &yielding))
    return blocked(wanted, ceSpill);
  if (!FBlockedSpills.empty()) FBlockedSpills.erase(id);
  std::vector<TCellRange> evicted;
  if (!yielding.empty()) FUnsettled = true;
  for (const TCellAddress& anchor : yielding) {
    const TSpillRange* spill = spills.FindSpill(anchor.Col, anchor.Row);
    if (spill == nullptr) continue;
    const TCellRange lost = spill->AsRange();
    evicted.push_back(lost);
    spills.ClearAnchor(anchor.Col, anchor.Row);
    FBlockedSpills[MakeCellId(ASheetIndex, anchor.Col, anchor.Row)] =
        TDepRect{ASheetIndex, lost.StartCol, lost.StartRow, lost.EndCol, lost.EndRow};
    WriteCache(ASheetIndex, anchor.Col, anchor.Row, ErrorValue(ceSpill));
  }
  WriteCache(ASheetIndex, ACol, ARow, ShownValue(AResult.First()));
  const std::vector<TCellValue>* block = AResult.Cells.BlockValues();
  const std::vector<TCellValue>* values = block != nullptr ? block : AResult.Cells.Values();
  std::vector<TCellValue> shown = values ? *values : std::vector<TCellValue>{};
  for (TCellValue& value : shown)
    if (value.Kind == cvkEmpty) value = TCellValue::FromNumber(0);
  if (block != nullptr) {
    TArrayBlock shape;
    (void)AResult.Cells.Block(AResult.RowCount, AResult.ColCount, shape);
    if (shape.Fill.Kind == cvkEmpty) shape.Fill = TCellValue::FromNumber(0);
    spills.SetPaddedSpill(ACol, ARow, static_cast<int32_t>(rows), static_cast<int32_t>(cols), std::move(shown),
                          shape.Rows, shape.Cols, std::move(shape.Fill));
  } else {
    spills.SetSpill(ACol, ARow, static_cast<int32_t>(rows), static_cast<int32_t>(cols), std::move(shown));
  }
  TLookupCache::Invalidate();
  sheet->ExpandUsedBounds(static_cast<int32_t>(endCol), static_cast<int32_t>(endRow));
  DirtySpillDependents(ASheetIndex, ACol, ARow, static_cast<int32_t>(endCol), static_cast<int32_t>(endRow));
  if (old.EndCol != endCol || old.EndRow != endRow) dirtyOld();
  for (const TCellRange& lost : evicted) {
    DirtySpillDependents(ASheetIndex, lost.StartCol, lost.StartRow, lost.EndCol, lost.EndRow, true);
    RetryBlockedSpills(ASheetIndex, lost, id);
  }
  return freedOld && SpillReadsItself(ASheetIndex, old);
}

bool TFormulaEvaluator::StoredPlainly(TWorksheet& ASheet, int32_t ASheetIndex, int32_t ACol, int32_t ARow,
                                      const TCellValue& AValue) {
  // Without spills or fixed array ranges on the sheet, what ApplySpill
  // comes to for a single value.
  if (ASheet.Spills().Count() != 0 || !ASheet.ArrayFormulas().Empty()) return false;
  if (!FBlockedSpills.empty()) FBlockedSpills.erase(MakeCellId(ASheetIndex, ACol, ARow));
  ASheet.SetCachedResult(ACol, ARow, ShownValue(AValue));
  return true;
}

bool TFormulaEvaluator::StoredNumberInPlace(TWorksheet& ASheet, const TCellView* AView, uint64_t AVersion,
                                            int32_t ASheetIndex, int32_t ACol, int32_t ARow, const TCellValue& AValue) {
  if (!FQuickWays || AView == nullptr || AValue.Kind != cvkNumber || !AValue.Text.empty() || !AValue.Formula.empty() ||
      AValue.BooleanValue || AValue.ErrorCode != ceNone || ASheet.Spills().Count() != 0 ||
      !ASheet.ArrayFormulas().Empty() || ASheet.ContentVersion() != AVersion)
    return false;
  if (!FBlockedSpills.empty()) FBlockedSpills.erase(MakeCellId(ASheetIndex, ACol, ARow));
  ASheet.SetCachedNumber(*AView, ACol, ARow, AValue.Number);
  return true;
}

bool TFormulaEvaluator::ApplyScalar(int32_t ASheetIndex, int32_t ACol, int32_t ARow, TCellValue&& AValue) {
  if (StoredPlainly(*FWorkbook->GetSheet(ASheetIndex), ASheetIndex, ACol, ARow, AValue)) return false;
  return ApplySpill(ASheetIndex, ACol, ARow, TFormulaArg::FromScalar(std::move(AValue)));
}

void TFormulaEvaluator::AddAreaWithDependents(int32_t ASheetIndex, const TCellRange& AArea, bool AWithAnchor,
                                              TDirtySet& ASet) const {
  constexpr int64_t kCellByCell = 4096;
  if (int64_t{AArea.EndCol - AArea.StartCol + 1} * (AArea.EndRow - AArea.StartRow + 1) <= kCellByCell ||
      !ValidSheetIndex(ASheetIndex)) {
    for (int32_t r = AArea.StartRow; r <= AArea.EndRow; ++r)
      for (int32_t c = AArea.StartCol; c <= AArea.EndCol; ++c)
        if (AWithAnchor || c != AArea.StartCol || r != AArea.StartRow)
          FGraph->AddWithDependents(MakeCellId(ASheetIndex, c, r), ASet);
    return;
  }
  // Of the cells without a formula only their readers count.
  FWorkbook->GetSheet(ASheetIndex)
      ->Cells()
      .ForEachInRect(AArea.StartRow, AArea.EndRow, AArea.StartCol, AArea.EndCol,
                     [&](int32_t ACol, int32_t ARow, const TCellView& AView) {
                       if (AView.Kind() == cvkFormula && (AWithAnchor || ACol != AArea.StartCol || ARow != AArea.StartRow))
                         FGraph->AddWithDependents(MakeCellId(ASheetIndex, ACol, ARow), ASet);
                       return true;
                     });
  FGraph->AddReadersWithDependents(
      TDepRect{ASheetIndex, AArea.StartCol, AArea.StartRow, AArea.EndCol, AArea.EndRow}, !AWithAnchor, ASet);
}

bool TFormulaEvaluator::SpillReadsItself(int32_t ASheetIndex, const TCellRange& AArea) const {
  const TCellId anchor = MakeCellId(ASheetIndex, AArea.StartCol, AArea.StartRow);
  TDirtySet reached;
  AddAreaWithDependents(ASheetIndex, AArea, false, reached);
  // Readers reached that spill themselves lead on to the readers of their areas.
  for (size_t i = 0; i < reached.Keys().size() && !reached.Contains(anchor); ++i) {
    const TCellId key = reached.Keys()[i];
    if (!ValidSheetIndex(CellIdSheet(key))) continue;
    const TSpillMap& spills = FWorkbook->GetSheet(CellIdSheet(key))->Spills();
    const TSpillRange* spill = spills.Count() > 0 ? spills.FindSpill(CellIdCol(key), CellIdRow(key)) : nullptr;
    if (spill == nullptr) continue;
    AddAreaWithDependents(CellIdSheet(key), spill->AsRange(), true, reached);
  }
  return reached.Contains(anchor);
}

void TFormulaEvaluator::RetryBlockedSpills(int32_t ASheetIndex, const TCellRange& AFreed, TCellId AExcept) {
  if (FBlockedSpills.empty()) return;
  std::vector<TCellId> retry;
  for (const auto& [anchor, rect] : FBlockedSpills)
    if (anchor != AExcept && rect.Sheet == ASheetIndex && rect.StartCol <= AFreed.EndCol &&
        rect.EndCol >= AFreed.StartCol && rect.StartRow <= AFreed.EndRow && rect.EndRow >= AFreed.StartRow)
      retry.push_back(anchor);
  // Earlier anchors first: they win what they both want.
  std::sort(retry.begin(), retry.end(), [](TCellId A, TCellId B) {
    return CellIdRow(A) != CellIdRow(B) ? CellIdRow(A) < CellIdRow(B) : CellIdCol(A) < CellIdCol(B);
  });
  if (retry.empty()) return;
  // With their readers, in dependency order: an anchor on a cycle stays #CIRC!.
  TDirtySet dirty;
  for (TCellId anchor : retry) FGraph->AddWithDependents(anchor, dirty);
  TCellIdList cyclic;
  const TCellIdList order = FGraph->OrderDirtySet(dirty, &cyclic);
  RecomputeInOrder(order, cyclic);
}

bool TFormulaEvaluator::SpillDestinationBlocked(const TWorksheet* ASheet, int32_t ACol, int32_t ARow, int32_t ARows,
                                                int32_t ACols, std::vector<TCellAddress>* AYielding) const {
  if (ASheet == nullptr || ARows < 1 || ACols < 1) return false;
  const TSpillMap& spills = ASheet->Spills();
  const bool anySpill = spills.Count() > 0;
  // An array formula with a fixed range owns its cells: nothing there blocks
  // it and every other spill in it gives way; nothing else spills into one.
  const TArrayFormulaList& arrays = ASheet->ArrayFormulas();
  const bool fixed = !arrays.Empty() && arrays.FindByAnchor(ACol, ARow) != nullptr;
  if (int64_t{ARows} * ACols > 4096) return LargeSpillDestinationBlocked(ASheet, ACol, ARow, ARows, ACols, fixed, AYielding);
  for (int32_t r = ARow; r < ARow + ARows; ++r)
    for (int32_t c = ACol; c < ACol + ACols; ++c) {
      if (c == ACol && r == ARow) continue;
      int32_t anchorCol = 0;
      int32_t anchorRow = 0;
      if (fixed) {
        if (anySpill && AYielding != nullptr && spills.FindAnchor(c, r, anchorCol, anchorRow) &&
            (anchorCol != ACol || anchorRow != ARow)) {
          const TCellAddress anchor = TCellAddress::Create(anchorCol, anchorRow);
          if (std::find(AYielding->begin(), AYielding->end(), anchor) == AYielding->end()) AYielding->push_back(anchor);
        }
        continue;
      }
      if (!arrays.Empty() && arrays.FindContaining(c, r) != nullptr) return true;
      // A child of any spill, or the anchor of another one; with AYielding,
      // children of anchors later in row-major order are listed instead.
      if (anySpill && spills.FindAnchor(c, r, anchorCol, anchorRow) && (anchorCol != ACol || anchorRow != ARow)) {
        const bool later = anchorRow > ARow || (anchorRow == ARow && anchorCol > ACol);
        if (AYielding == nullptr || !later || (anchorCol == c && anchorRow == r)) return true;
        const TCellAddress anchor = TCellAddress::Create(anchorCol, anchorRow);
        if (std::find(AYielding->begin(), AYielding->end(), anchor) == AYielding->end()) AYielding->push_back(anchor);
      }
      const TCellView view = ASheet->FindCell(c, r);
      if (!view) continue;
      if (view.Kind() != cvkEmpty || !view.RichText().empty()) return true;
    }
  return false;
}

bool TFormulaEvaluator::LargeSpillDestinationBlocked(const TWorksheet* ASheet, int32_t ACol, int32_t ARow,
                                                     int32_t ARows, int32_t ACols, bool AFixed,
                                                     std::vector<TCellAddress>* AYielding) const {
  // What the cell by cell walk finds, from the stored cells, the spills and
  // the fixed array ranges over the area.
  const TCellRange area{ACol, ARow, ACol + ACols - 1, ARow + ARows - 1};
  const auto overlaps = [&](const TCellRange& A) {
    return A.StartCol <= area.EndCol && area.StartCol <= A.EndCol && A.StartRow <= area.EndRow &&
           area.StartRow <= A.EndRow;
  };
  std::vector<TCellAddress> crossing;  // anchors of other spills over the area
  bool blocked = false;
  ASheet->Spills().ForEachSpill([&](const TSpillRange& ASpill) {
    if ((ASpill.AnchorCol == ACol && ASpill.AnchorRow == ARow) || !overlaps(ASpill.AsRange())) return;
    const TCellAddress anchor = TCellAddress::Create(ASpill.AnchorCol, ASpill.AnchorRow);
    if (!AFixed && area.Contains(anchor.Col, anchor.Row)) blocked = true;
    crossing.push_back(anchor);
  });
  if (blocked) return true;
  std::sort(crossing.begin(), crossing.end(), [](const TCellAddress& A, const TCellAddress& B) {
    return A.Row != B.Row ? A.Row < B.Row : A.Col < B.Col;
  });
  for (const TCellAddress& anchor : crossing) {
    const bool later = anchor.Row > ARow || (anchor.Row == ARow && anchor.Col > ACol);
    if (!AFixed && (AYielding == nullptr || !later)) return true;
    if (AYielding != nullptr && std::find(AYielding->begin(), AYielding->end(), anchor) == AYielding->end())
      AYielding->push_back(anchor);
  }
  if (AFixed) return false;
  const TArrayFormulaList& arrays = ASheet->ArrayFormulas();
  if (!arrays.Empty())
    for (const TCellRange& fixedRange : arrays.Items())
      if (overlaps(fixedRange)) return true;
  ASheet->Cells().ForEachInRect(area.StartRow, area.EndRow, area.StartCol, area.EndCol,
                                [&](int32_t ACellCol, int32_t ACellRow, const TCellView& AView) {
                                  if (ACellCol == ACol && ACellRow == ARow) return true;
                                  if (AView.Kind() != cvkEmpty || !AView.RichText().empty()) blocked = true;
                                  return !blocked;
                                });
  return blocked;
}

void TFormulaEvaluator::DirtySpillDependents(int32_t ASheetIndex, int32_t AStartCol, int32_t AStartRow,
                                             int32_t AEndCol, int32_t AEndRow, bool AWithAnchor) {
  TDirtySet dirty;
  AddAreaWithDependents(ASheetIndex, TCellRange{AStartCol, AStartRow, AEndCol, AEndRow}, AWithAnchor, dirty);
  if (dirty.Keys().empty()) return;
  TCellIdList cyclic;
  const TCellIdList order = FGraph->OrderDirtySet(dirty, &cyclic);
  RecomputeInOrder(order, cyclic);
}

void TFormulaEvaluator::MaterializeArgAsTable(int32_t ASheetIndex, int32_t ACol, int32_t ARow,
                                              const TFormulaArg& AResult) {
  TWorksheet* sheet = FWorkbook->GetSheet(ASheetIndex);
  sheet->Spills().ClearAnchor(ACol, ARow);
  const bool isArray = AResult.IsRange && AResult.RowCount >= 1 && AResult.ColCount >= 1;
  const int32_t rows = isArray ? AResult.RowCount : 1;
  const int32_t cols = isArray ? AResult.ColCount : 1;
  const int64_t endCol = int64_t{ACol} + cols - 1;
  const int64_t endRow = int64_t{ARow} + rows - 1;
  // Nothing that the block would overwrite may stand in it.
  if (endCol > kMaxCols || endRow > kMaxRows || SpillDestinationBlocked(sheet, ACol, ARow, rows, cols)) {
    WriteCache(ASheetIndex, ACol, ARow, ErrorValue(ceSpill));
    return;
  }
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < cols; ++j) {
      TCell cell = TCell::CreateEmpty();
      cell.Value = isArray ? AResult.CellAt(i, j) : AResult.First();
      sheet->SetCell(TCellAddress::Create(ACol + j, ARow + i), cell);
    }
  const TCellRange block =
      TCellRange::Create(ACol, ARow, static_cast<int32_t>(endCol), static_cast<int32_t>(endRow));
  sheet->ExpandUsedBounds(block.EndCol, block.EndRow);
  const std::u16string name = u"Import_" + TCellAddress::Create(ACol, ARow).ToA1();
  TSheetTable* table = sheet->Tables().FindByName(name);
  if (table != nullptr) {
    table->Ref = block;
    table->HasHeaderRow = AResult.AsTableHasHeader;
    table->ShowAutoFilter = true;
  } else {
    auto created = std::make_unique<TSheetTable>(name, block);
    created->HasHeaderRow = AResult.AsTableHasHeader;
    created->ShowAutoFilter = true;
    table = created.get();
    sheet->Tables().Add(std::move(created));
  }
  sheet->RefreshTableColumnNames();
  // The filter buttons sit on the header row; a totals row is not filtered.
  TCellRange filterRange = block;
  if (table->HasHeaderRow) {
    filterRange = table->Ref;
    if (table->HasTotalsRow && filterRange.Height() > 1) --filterRange.EndRow;
  }
  sheet->AutoFilter().Enable(filterRange);
  TLookupCache::Invalidate();
  FWorkbook->MarkModified();
  DirtySpillDependents(ASheetIndex, block.StartCol, block.StartRow, block.EndCol, block.EndRow);
}

// ---- LET, LAMBDA and the helpers ------------------------------------------

void TFormulaEvaluator::UnbindLocalName(const std::u16string& AKey) {
  FLocalNames.erase(AKey);
  FMissingParams.erase(AKey);
}

void TFormulaEvaluator::BindLocalName(std::u16string_view AName, const TFormulaArg& AValue, bool AMissing) {
  std::u16string key = LocalNameKey(AName);
  TSavedBinding saved;
  saved.Key = key;
  if (const auto it = FLocalNames.find(key); it != FLocalNames.end()) {
    saved.WasBound = true;
    saved.WasMissing = FMissingParams.contains(key);
    saved.Value = it->second;
  }
  FShadowed.push_back(std::move(saved));
  if (AMissing)
    FMissingParams.insert(key);
  else
    FMissingParams.erase(key);
  FLocalNames[std::move(key)] = AValue;
}

TFormulaArg TFormulaEvaluator::MakeLambdaArg(const TAstNode* ANode) {
  if (ANode == nullptr || ANode->Kind != ankFunc || CanonicalFunctionName(ANode->Text) != u"LAMBDA" ||
      ANode->Args.size() < 2)
    return ErrorArg(ceValue);
  std::vector<std::u16string> names;
  names.reserve(ANode->Args.size() - 1);
  for (size_t i = 0; i + 1 < ANode->Args.size(); ++i) {
    if (!IsLetIdentifier(ANode->Args[i].get())) return ErrorArg(ceValue);
    names.push_back(LetIdentifierName(ANode->Args[i].get()));
  }
  return TFormulaArg::FromLambda(
      std::make_shared<TLambdaClosure>(std::move(names), CloneAstNode(ANode->Args.back().get())));
}

namespace {

// A function's name where a LAMBDA is wanted stands for the function called
// with the arguments the caller passes: "=BYROW(A1:B3,SUM)", "=REDUCE(0,A1:A3,SUM)".
class TEtaClosure final : public ILambdaClosure {
 public:
  explicit TEtaClosure(std::u16string_view AName) : FName(AName) {}
  [[nodiscard]] int32_t GetParamCount() const override { return 1; }
  [[nodiscard]] std::u16string GetParamName(int32_t AIndex) const override {
    return AIndex == 0 ? ParamName(0) : std::u16string();
  }
  [[nodiscard]] const TAstNode* GetBody() const override { return BodyFor(1); }

  [[nodiscard]] static std::u16string ParamName(size_t AIndex) {
    std::u16string name = u"_ETA.ARG";
    for (const char digit : std::to_string(AIndex + 1)) name.push_back(static_cast<char16_t>(digit));
    return name;
  }
  // The call of the function on parameters 1 .. AArity.
  [[nodiscard]] const TAstNode* BodyFor(size_t AArity) const {
    if (FBodies.size() <= AArity) FBodies.resize(AArity + 1);
    TAstNodePtr& body = FBodies[AArity];
    if (!body) {
      body = std::make_unique<TAstNode>(ankFunc);
      body->Text = FName;
      for (size_t i = 0; i < AArity; ++i) {
        body->Args.push_back(std::make_unique<TAstNode>(ankFunc));
        body->Args.back()->Text = ParamName(i);
      }
    }
    return body.get();
  }

 private:
  std::u16string FName;
  mutable std::vector<TAstNodePtr> FBodies;
};

TFormulaArg EtaLambdaArg(std::u16string_view AName) { return TFormulaArg::FromLambda(std::make_shared<TEtaClosure>(AName)); }

// Calls LAMBDA values for one worksheet function call.
class TContextLambdaInvoker final : public IFormulaLambdaInvoker {
 public:
  TContextLambdaInvoker(TFormulaEvaluator& AEval, int32_t ASheetIndex) noexcept : FEval(AEval), FSheetIndex(ASheetIndex) {}
  TFormulaArg Invoke(const ILambdaClosurePtr& ALambda, const TFormulaArgs& AArgs) override {
    return FEval.InvokeLambda(ALambda, AArgs, FSheetIndex);
  }

 private:
  TFormulaEvaluator& FEval;
  int32_t FSheetIndex;
};

}  // namespace

TFormulaArg TFormulaEvaluator::EvalLambdaRef(const TAstNode* ANode, int32_t ASheetIndex) {
  if (ANode != nullptr && ANode->Kind == ankFunc) {
    std::u16string name = CanonicalFunctionName(ANode->Text);
    if (name == u"LAMBDA") return MakeLambdaArg(ANode);
    if (name.starts_with(u"_XLETA.")) name.erase(0, 7);  // as files store a function's name there
    if (TFormulaArg local; ANode->Args.empty() && !TryLocalArg(ANode->Text, local) && FindBuiltinFunction(name) != nullptr)
      return EtaLambdaArg(name);
  }
  return EvalNodeArg(ANode, ASheetIndex);
}

TFormulaArg TFormulaEvaluator::EvalLet(const TAstNode* ANode, int32_t ASheetIndex) {
  const size_t n = ANode->Args.size();
  if (n < 3 || n % 2 == 0) return ErrorArg(ceValue);
  const TLocalScope scope(*this);
  for (size_t i = 0; i + 1 < n; i += 2) {
    const TAstNode* name = ANode->Args[i].get();
    if (!IsLetIdentifier(name)) return ErrorArg(ceValue);
    TFormulaArg value = EvalNodeArg(ANode->Args[i + 1].get(), ASheetIndex);
    // An error bound to a name ends the LET at once.
    if (value.First().Kind == cvkError) return TFormulaArg::FromScalar(value.First());
    BindLocalName(name->Text, value, false);
  }
  return EvalNodeArg(ANode->Args.back().get(), ASheetIndex);
}

TFormulaArg TFormulaEvaluator::InvokeLambda(const ILambdaClosurePtr& AClosure, const TFormulaArgs& AArgs,
                                            int32_t ASheetIndex) {
  if (!AClosure) return ErrorArg(ceValue);
  const TLocalScope scope(*this);
  if (const auto* eta = dynamic_cast<const TEtaClosure*>(AClosure.get())) {
    const size_t arity = std::max<size_t>(1, AArgs.size());
    for (size_t i = 0; i < arity; ++i) {
      if (i >= AArgs.size() || AArgs[i].IsMissing)
        BindLocalName(TEtaClosure::ParamName(i), TFormulaArg::FromScalar(TCellValue::Empty()), true);
      else if (AArgs[i].IsLambda)
        return ErrorArg(ceValue);
      else
        BindLocalName(TEtaClosure::ParamName(i), AArgs[i], false);
    }
    return EvalNodeArg(eta->BodyFor(arity), ASheetIndex);
  }
  const int32_t count = AClosure->GetParamCount();
  for (int32_t i = 0; i < count; ++i) {
    const std::u16string name = AClosure->GetParamName(i);
    if (static_cast<size_t>(i) >= AArgs.size() || AArgs[static_cast<size_t>(i)].IsMissing) {
      BindLocalName(name, TFormulaArg::FromScalar(TCellValue::Empty()), true);
    } else if (AArgs[static_cast<size_t>(i)].IsLambda) {
      return ErrorArg(ceValue);  // a function value cannot be passed to a LAMBDA
    } else {
      BindLocalName(name, AArgs[static_cast<size_t>(i)], false);
    }
  }
  return EvalNodeArg(AClosure->GetBody(), ASheetIndex);
}

namespace {

// The helpers' array argument: a single value counts as a 1x1 array.
bool HelperArray(const TFormulaArg& AArg, TFormulaArg& AArray) {
  if (AArg.IsLambda) return false;
  AArray = AsRangeArg(AArg);
  return true;
}

// Calls the lambda once per element and keeps the first values; an error
// from any call is the whole result.
template <typename F>
TFormulaArg BuildArray(int32_t ARows, int32_t ACols, F&& ACall) {
  std::vector<TCellValue> values;
  values.reserve(static_cast<size_t>(ARows) * static_cast<size_t>(ACols));
  for (int32_t r = 0; r < ARows; ++r)
    for (int32_t c = 0; c < ACols; ++c) {
      TCellValue v = ACall(r, c);
      if (v.Kind == cvkError) return TFormulaArg::FromScalar(std::move(v));
      values.push_back(std::move(v));
    }
  return TFormulaArg::FromRange(std::move(values), ARows, ACols);
}

}  // namespace

// MAP(array1, [array2, ...], lambda): the lambda takes one element of each
// array, over the largest shape (as a lifted call reads its arrays).
TFormulaArg TFormulaEvaluator::EvalMap(const TFormulaArgs& AArgs, int32_t ASheetIndex) {
  if (AArgs.size() < 2 || !AArgs.back().IsLambda) return ErrorArg(ceValue);
  const size_t count = AArgs.size() - 1;
  TFormulaArgs arrays(count);
  int32_t rows = 0, cols = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!HelperArray(AArgs[i], arrays[i])) return ErrorArg(ceValue);
    rows = std::max(rows, arrays[i].RowCount);
    cols = std::max(cols, arrays[i].ColCount);
  }
  const ILambdaClosurePtr& lambda = AArgs.back().Lambda;
  // A LAMBDA takes an element of every array.
  if (dynamic_cast<const TEtaClosure*>(lambda.get()) == nullptr &&
      lambda->GetParamCount() < static_cast<int32_t>(count))
    return ErrorArg(ceValue);
  TFormulaArgs elements(count);
  return BuildArray(rows, cols, [&](int32_t r, int32_t c) {
    for (size_t i = 0; i < count; ++i)
      elements[i] = count == 1 ? TFormulaArg::FromScalar(arrays[i].CellAt(r, c))
                               : TFormulaArg::FromScalar(LiftedElement(arrays[i], r, c));
    return InvokeLambda(lambda, elements, ASheetIndex).First();
  });
}

TFormulaArg TFormulaEvaluator::EvalByRow(const TFormulaArgs& AArgs, int32_t ASheetIndex) {
  TFormulaArg array;
  if (AArgs.size() < 2 || !AArgs[1].IsLambda || !HelperArray(AArgs[0], array)) return ErrorArg(ceValue);
  const ILambdaClosurePtr& lambda = AArgs[1].Lambda;
  return BuildArray(array.RowCount, 1, [&](int32_t r, int32_t) {
    std::vector<TCellValue> row;
    row.reserve(static_cast<size_t>(array.ColCount));
    for (int32_t c = 0; c < array.ColCount; ++c) row.push_back(array.CellAt(r, c));
    return InvokeLambda(lambda, {TFormulaArg::FromRange(std::move(row), 1, array.ColCount)}, ASheetIndex).First();
  });
}

TFormulaArg TFormulaEvaluator::EvalByCol(const TFormulaArgs& AArgs, int32_t ASheetIndex) {
  TFormulaArg array;
  if (AArgs.size() < 2 || !AArgs[1].IsLambda || !HelperArray(AArgs[0], array)) return ErrorArg(ceValue);
  const ILambdaClosurePtr& lambda = AArgs[1].Lambda;
  return BuildArray(1, array.ColCount, [&](int32_t, int32_t c) {
    std::vector<TCellValue> column;
    column.reserve(static_cast<size_t>(array.RowCount));
    for (int32_t r = 0; r < array.RowCount; ++r) column.push_back(array.CellAt(r, c));
    return InvokeLambda(lambda, {TFormulaArg::FromRange(std::move(column), array.RowCount, 1)}, ASheetIndex)
        .First();
  });
}

TFormulaArg TFormulaEvaluator::EvalReduce(const TFormulaArgs& AArgs, int32_t ASheetIndex) {
  TFormulaArg array;
  if (AArgs.size() < 2 || !AArgs[1].IsLambda || !HelperArray(AArgs[0], array)) return ErrorArg(ceValue);
  const bool hasInitial = AArgs.size() > 2;
  const int64_t count = int64_t{array.RowCount} * array.ColCount;
  if (count <= 0) return hasInitial ? TFormulaArg::FromScalar(AArgs[2].First()) : ErrorArg(ceValue);
  // Without an initial value the fold starts from the empty value.
  TCellValue accumulator = hasInitial ? AArgs[2].First() : TCellValue::Empty();
  for (int32_t r = 0; r < array.RowCount; ++r)
    for (int32_t c = 0; c < array.ColCount; ++c) {
      accumulator = InvokeLambda(AArgs[1].Lambda,
                                 {TFormulaArg::FromScalar(accumulator), TFormulaArg::FromScalar(array.CellAt(r, c))},
                                 ASheetIndex)
                        .First();
      if (accumulator.Kind == cvkError) return TFormulaArg::FromScalar(accumulator);
    }
  return TFormulaArg::FromScalar(accumulator);
}

TFormulaArg TFormulaEvaluator::EvalScan(const TFormulaArgs& AArgs, int32_t ASheetIndex) {
  TFormulaArg array;
  if (AArgs.size() < 2 || !AArgs[1].IsLambda || !HelperArray(AArgs[0], array)) return ErrorArg(ceValue);
  if (int64_t{array.RowCount} * array.ColCount <= 0) return ErrorArg(ceValue);
  TCellValue accumulator = AArgs.size() > 2 ? AArgs[2].First() : TCellValue::Empty();
  return BuildArray(array.RowCount, array.ColCount, [&](int32_t r, int32_t c) {
    accumulator = InvokeLambda(AArgs[1].Lambda,
                               {TFormulaArg::FromScalar(accumulator), TFormulaArg::FromScalar(array.CellAt(r, c))},
                               ASheetIndex)
                      .First();
    return accumulator;
  });
}

TFormulaArg TFormulaEvaluator::EvalMakeArray(const TFormulaArgs& AArgs, int32_t ASheetIndex) {
  if (AArgs.size() < 3 || !AArgs[2].IsLambda) return ErrorArg(ceValue);
  double rowsValue = 0;
  double colsValue = 0;
  if (!AsNumber(AArgs[0].First(), rowsValue) || !AsNumber(AArgs[1].First(), colsValue)) return ErrorArg(ceValue);
  const int64_t rows = TruncToInt64(rowsValue);
  const int64_t cols = TruncToInt64(colsValue);
  if (rows < 1 || cols < 1 || rows > kMaxRows || cols > kMaxCols || rows * cols > kMaxGeneratedCells)
    return ErrorArg(ceNum);
  return BuildArray(static_cast<int32_t>(rows), static_cast<int32_t>(cols), [&](int32_t r, int32_t c) {
    return InvokeLambda(AArgs[2].Lambda,
                        {TFormulaArg::FromScalar(TCellValue::FromNumber(r + 1)),
                         TFormulaArg::FromScalar(TCellValue::FromNumber(c + 1))},
                        ASheetIndex)
        .First();
  });
}

namespace {

using THelper = TFormulaArg (TFormulaEvaluator::*)(const TFormulaArgs&, int32_t);
struct THelperRow {
  std::u16string_view Name;
  size_t LambdaArg;  // also the fewest arguments less one
  THelper Handler;
  bool LambdaLast = false;  // the LAMBDA is the last argument, after LambdaArg or more arrays
};

// The helpers that call a LAMBDA, each with the position of its LAMBDA argument.
constexpr THelperRow kLambdaHelpers[] = {
    {u"MAP", 1, &TFormulaEvaluator::EvalMap, true}, {u"BYROW", 1, &TFormulaEvaluator::EvalByRow},
    {u"BYCOL", 1, &TFormulaEvaluator::EvalByCol}, {u"REDUCE", 1, &TFormulaEvaluator::EvalReduce},
    {u"SCAN", 1, &TFormulaEvaluator::EvalScan},   {u"MAKEARRAY", 2, &TFormulaEvaluator::EvalMakeArray},
};

}  // namespace

bool TFormulaEvaluator::IsLambdaCallName(std::u16string_view ACanonicalName) noexcept {
  if (ACanonicalName == u"LET" || ACanonicalName == u"LAMBDA") return true;
  for (const THelperRow& row : kLambdaHelpers)
    if (row.Name == ACanonicalName) return true;
  const TBuiltinFunction* builtin = FindBuiltinFunction(ACanonicalName);
  return builtin != nullptr && TakesLambda(*builtin);
}

bool TFormulaEvaluator::TryEvalLambdaCall(const std::u16string& ACanonicalName, const TAstNode* ANode,
                                          int32_t ASheetIndex, TFormulaArg& AResult) {
  const size_t argCount = ANode->Args.size();
  if (ACanonicalName == u"LET") {
    if (argCount < 3) return false;
    AResult = EvalLet(ANode, ASheetIndex);
    return true;
  }
  if (ACanonicalName == u"LAMBDA") {
    AResult = MakeLambdaArg(ANode);
    return true;
  }
  for (const THelperRow& row : kLambdaHelpers) {
    if (row.Name != ACanonicalName) continue;
    if (argCount < row.LambdaArg + 1) return false;
    const size_t lambdaArg = row.LambdaLast ? argCount - 1 : row.LambdaArg;
    TFormulaArgs args;
    args.reserve(argCount);
    for (size_t i = 0; i < argCount; ++i)
      args.push_back(i == lambdaArg ? EvalLambdaRef(ANode->Args[i].get(), ASheetIndex)
                                        : EvalArg(ANode->Args[i].get(), ASheetIndex));
    AResult = (this->*row.Handler)(args, ASheetIndex);
    return true;
  }
  // A table function with LAMBDA parameters (GROUPBY): function values there,
  // and a context that can call them.
  const TBuiltinFunction* builtin = FindBuiltinFunction(ACanonicalName);
  if (builtin == nullptr || !TakesLambda(*builtin) || argCount < static_cast<size_t>(builtin->MinArgs())) return false;
  TFormulaArgs args;
  args.reserve(argCount);
  for (size_t i = 0; i < argCount; ++i) {
    const TParam* param = builtin->Parameters.ForArg(i);
    const bool lambda = param != nullptr && param->Kind == TParamKind::Lambda && ANode->Args[i] != nullptr;
    args.push_back(lambda ? EvalLambdaRef(ANode->Args[i].get(), ASheetIndex) : EvalArg(ANode->Args[i].get(), ASheetIndex));
  }
  TContextLambdaInvoker invoker(*this, ASheetIndex);
  TFormulaContext context = MakeContext(ASheetIndex);
  context.Lambdas = &invoker;
  ++FFunctionCalls;
  AResult = CallBuiltinFunctionArg(builtin, args, context);
  return true;
}

}  // namespace corvanite
