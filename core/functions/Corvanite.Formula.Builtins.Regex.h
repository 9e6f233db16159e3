#pragma once
// Regular-expression and text functions: REGEXEXTRACT, REGEXREPLACE,
// REGEXMATCH, REGEXTEST, ISEMAIL, ISURL, JOIN and ARRAY_CONSTRAIN. Patterns
// are PCRE2 in UTF mode (a character outside the basic plane is one
// character); matching is bounded so that a pattern from a cell cannot hang
// the program (a limit reached is #VALUE!). Errors in arguments pass on.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> RegexFunctions() noexcept;

// The longest pattern compiled; longer ones are #VALUE!.
inline constexpr size_t kMaxRegexPatternLength = 8192;

}  // namespace corvanite
