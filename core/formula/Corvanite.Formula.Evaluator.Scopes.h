#pragma once
// Scope guards shared by the evaluator's two source files.

#include <cstdint>
#include <memory>

#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

// Counts one level of evaluation nesting for its lifetime and measures the
// stack used since the outermost level began.
class TEvalDepthGuard {
 public:
  explicit TEvalDepthGuard(TFormulaEvaluator& AEvaluator) noexcept : FEvaluator(AEvaluator) {
    if (FEvaluator.FDepth++ == 0) FEvaluator.FStackBase = StackPosition();
  }
  TEvalDepthGuard(const TEvalDepthGuard&) = delete;
  TEvalDepthGuard& operator=(const TEvalDepthGuard&) = delete;
  ~TEvalDepthGuard() { --FEvaluator.FDepth; }
  [[nodiscard]] bool TooDeep() const noexcept { return FEvaluator.StackExhausted(); }

  // The frame address is the machine stack even where a sanitizer moves locals.
  [[nodiscard]] static uintptr_t StackPosition() noexcept {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  }

 private:
  TFormulaEvaluator& FEvaluator;
};

// Checked at every level of nesting, so kept inline.
inline bool TFormulaEvaluator::StackExhausted() const noexcept {
  if (FDepth > kMaxEvalDepth) return true;
  const uintptr_t here = TEvalDepthGuard::StackPosition();
  return FStackBase > here && FStackBase - here > kMaxEvalStackBytes;
}

inline bool TFormulaEvaluator::QuickStoreAllowed(const TWorksheet& ASheet, const TCellView& AView) const noexcept {
  return FQuickWays && FVisiting.Empty() && FDynamicCells.empty() && FEvaluateAgain.empty() && FBlockedSpills.empty() &&
         ASheet.Spills().Count() == 0 && ASheet.ArrayFormulas().Empty() && !AView.HasSparkline();
}

// Argument lists of calls under evaluation, kept between calls so that a
// call allocates no list of its own; calls nest, so lists are lent as a stack.
class TArgListScope {
 public:
  explicit TArgListScope(TFormulaEvaluator& AEvaluator) : FEvaluator(AEvaluator) {
    auto& pool = FEvaluator.FArgLists;
    if (FEvaluator.FArgListsUsed == pool.size()) pool.push_back(std::make_unique<TFormulaArgs>());
    FList = pool[FEvaluator.FArgListsUsed++].get();
  }
  TArgListScope(const TArgListScope&) = delete;
  TArgListScope& operator=(const TArgListScope&) = delete;
  ~TArgListScope() {
    FList->clear();
    --FEvaluator.FArgListsUsed;
  }
  [[nodiscard]] TFormulaArgs& List() noexcept { return *FList; }

 private:
  TFormulaEvaluator& FEvaluator;
  TFormulaArgs* FList;
};

// A formula cell under evaluation (not under evaluation yet): in the visiting
// set and the current cell, both given back on every way out.
class TCellEvalScope {
 public:
  TCellEvalScope(TFormulaEvaluator& AEvaluator, TCellId AId, int32_t ACol, int32_t ARow)
      : FEvaluator(AEvaluator), FPrevCol(AEvaluator.FEvalCol), FPrevRow(AEvaluator.FEvalRow) {
    FEvaluator.FVisiting.Push(AId);
    FEvaluator.FEvalCol = ACol;
    FEvaluator.FEvalRow = ARow;
  }
  TCellEvalScope(const TCellEvalScope&) = delete;
  TCellEvalScope& operator=(const TCellEvalScope&) = delete;
  ~TCellEvalScope() {
    FEvaluator.FVisiting.Pop();
    FEvaluator.FEvalCol = FPrevCol;
    FEvaluator.FEvalRow = FPrevRow;
  }

 private:
  TFormulaEvaluator& FEvaluator;
  int32_t FPrevCol;
  int32_t FPrevRow;
};

}  // namespace corvanite
