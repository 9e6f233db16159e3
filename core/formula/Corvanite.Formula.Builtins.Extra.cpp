#include "Corvanite.Formula.Builtins.Extra.h"

namespace corvanite {

bool TryEvaluateExtra(std::u16string_view AName, const TFormulaArgs& AArgs, const TFormulaContext& AContext,
                      TCellValue& AValue) {
  (void)AName;
  (void)AArgs;
  (void)AContext;
  AValue = TCellValue::Empty();
  // No function of this tier is registered yet.
  return false;
}

}  // namespace corvanite
