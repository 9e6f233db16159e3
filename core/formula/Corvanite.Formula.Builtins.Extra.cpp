#include "Corvanite.Formula.Builtins.Extra.h"

#include "Corvanite.Formula.Rtd.h"

namespace corvanite {

bool TryEvaluateExtra(std::u16string_view AName, const TFormulaArgs& AArgs, const TFormulaContext& AContext,
                      TCellValue& AValue) {
  AValue = TCellValue::Empty();
  if (AName == u"RTD") {
    AValue = EvalRtd(AArgs, AContext, AContext.RtdHub);
    return true;
  }
  return false;
}

}  // namespace corvanite
