#pragma once
// What tests reach inside the evaluator: the table import, which no
// first-tier function starts, and the switch of its quick ways, so that they
// can be compared with the general way.

#include "Corvanite.Formula.Evaluator.h"

namespace corvanite {

class TEvaluatorTestAccess {
 public:
  static void ApplySpill(TFormulaEvaluator& AEval, int32_t ASheet, int32_t ACol, int32_t ARow,
                         const TFormulaArg& AResult) {
    const TCellId id = MakeCellId(ASheet, ACol, ARow);
    AEval.FVisiting.Push(id);
    AEval.ApplySpill(ASheet, ACol, ARow, AResult);
    AEval.FVisiting.Pop();
  }
  static void SetQuickWays(TFormulaEvaluator& AEval, bool AOn) { AEval.FQuickWays = AOn; }
};

}  // namespace corvanite
