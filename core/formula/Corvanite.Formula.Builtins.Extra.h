#pragma once
// The second tier of worksheet functions, asked by the evaluator for names
// the first tier does not know.

#include <string_view>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

// Sets AValue to the empty value; true with the function's scalar result for
// a name of this tier, false for any other name (INDIRECT and OFFSET
// included: the evaluator computes those itself).
[[nodiscard]] bool TryEvaluateExtra(std::u16string_view AName, const TFormulaArgs& AArgs,
                                    const TFormulaContext& AContext, TCellValue& AValue);

}  // namespace corvanite
