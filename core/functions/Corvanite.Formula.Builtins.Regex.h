#pragma once
// Regular-expression and text functions: REGEXEXTRACT, REGEXREPLACE,
// REGEXMATCH, REGEXTEST, ISEMAIL, ISURL, JOIN and ARRAY_CONSTRAIN. Patterns
// are PCRE2 in UTF mode (a character outside the basic plane is one
// character); matching is bounded so that a pattern from a cell cannot hang
// the program (a limit reached is #VALUE!). Errors in arguments pass on.

#include <span>
#include <string_view>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> RegexFunctions() noexcept;

// The longest pattern compiled; longer ones are #VALUE!.
inline constexpr size_t kMaxRegexPatternLength = 8192;

// Whether the pattern finds a match in the text: 1 found, 0 not, -1 for a
// pattern that does not compile or a match that reached a limit.
[[nodiscard]] int RegexFindsIn(std::u16string_view APattern, std::u16string_view AText, bool AIgnoreCase);

}  // namespace corvanite
