#pragma once
// The second tier of worksheet functions, asked by the evaluator for names
// the first tier does not know. The second-tier families are rows of the
// first tier's tables; what remains here is what a table row cannot say.

#include <string_view>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

// Sets AValue to the empty value; true with the function's scalar result for
// a name of this tier (#N/A for a declined name), false for any other name,
// INDIRECT and OFFSET included: the evaluator computes those itself.
[[nodiscard]] bool TryEvaluateExtra(std::u16string_view AName, const TFormulaArgs& AArgs,
                                    const TFormulaContext& AContext, TCellValue& AValue);

// Whether the canonical name is one the library knows but declines (#N/A).
[[nodiscard]] bool IsUnsupportedFunction(std::u16string_view ACanonicalName) noexcept;

}  // namespace corvanite
