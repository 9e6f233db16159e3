#pragma once
// Worksheet functions that fetch or read web data: ENCODEURL, WEBSERVICE,
// IMPORTHTML, IMPORTDATA, FILTERXML, IMPORTXML, IMPORTFEED, STOCKHISTORY,
// GOOGLEFINANCE, GOOGLETRANSLATE (also TRANSLATE), DETECTLANGUAGE and
// IMPORTRANGE. Errors in arguments pass on. Fetches go through the
// workbook's web cache (a URL is fetched once until the workbook is reset;
// a failed one once per recalculation pass) and TCorvaniteHttp; a workbook
// loaded from a file fetches nothing until the host allows it (#VALUE!).
// Finance, translation and range import use the workbook's providers;
// price history falls back to the built-in chart-service provider.

#include <span>
#include <string_view>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> WebFunctions() noexcept;

// True with the top-left value of the function's result when the canonical
// name is one of this family's; false (AValue empty) otherwise.
[[nodiscard]] bool TryEvaluateWeb(std::u16string_view AName, const TFormulaArgs& AArgs,
                                  const TFormulaContext& AContext, TCellValue& AValue);

// Bodies longer than these (UTF-16 units) are refused and not cached.
inline constexpr size_t kMaxImportBodyLength = 5242880;
inline constexpr size_t kMaxWebServiceLength = 32767;

}  // namespace corvanite
