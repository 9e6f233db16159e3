/*
 * Settles a call by name alone: RTD gets a computed value, a declined name gets #N/A, and false
 * hands any other name back to the caller.
 */
#include "Corvanite.Formula.Builtins.Extra.h"

#include <string>

#include "Corvanite.Formula.Rtd.h"

namespace corvanite {

namespace {

constexpr std::u16string_view kDeclinedNames[] = {
    u"CALL",         u"REGISTER.ID",  u"PYTHON",
    u"PHONETIC",     u"BAHTTEXT",     u"INFO",
    u"EUROCONVERT",  u"DBCS",         u"JIS",
    u"ASC",          u"FINDB",        u"LEFTB",
    u"LENB",         u"MIDB",         u"REPLACEB",
    u"RIGHTB",       u"SEARCHB",      u"WIDECHAR",
    u"AGGREGATE",    u"CELL",         u"FORECAST.ETS",
    u"FORECAST.ETS.CONFINT",          u"FORECAST.ETS.SEASONALITY",
    u"FORECAST.ETS.STAT",             u"IMAGE",
    u"TRIMRANGE",    u"PERCENTOF",    u"FINV",
    u"F.INV",        u"F.INV.RT",     u"BETA.INV",
    u"BETAINV",
};
// Adding or removing a name must change this count too, or the build stops.
static_assert(std::size(kDeclinedNames) == 32);

}  // namespace

bool IsUnsupportedFunction(std::u16string_view ACanonicalName) noexcept {
  // The match is exact, case included, so a name not yet in canonical form can be missed.
  for (std::u16string_view name : kDeclinedNames)
    if (name == ACanonicalName) return true;
  return false;
}

bool TryEvaluateExtra(std::u16string_view AName, const TFormulaArgs& AArgs, const TFormulaContext& AContext,
                      TCellValue& AValue) {
  // Cleared first so that a false return leaves no stale value behind.
  AValue = TCellValue::Empty();
  const std::u16string name = CanonicalFunctionName(AName);
  if (name == u"INDIRECT" || name == u"OFFSET") return false;
  if (name == u"RTD") {
    AValue = EvalRtd(AArgs, AContext, AContext.RtdHub);
    return true;
  }
  if (IsUnsupportedFunction(name)) {
    // Returning true makes #N/A the function's result, not a sign of an unknown name.
    AValue = TCellValue::FromError(ceNA);
    return true;
  }
  return false;
}

}  // namespace corvanite
