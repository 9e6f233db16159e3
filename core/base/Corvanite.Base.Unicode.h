#pragma once
// Unicode-aware case handling and ordering, for the places that compare
// texts "ignoring case" by the locale's rules rather than by ASCII letters
// alone. The rules are ICU's root locale, the same on every machine, so that
// results never depend on where the process runs.

#include <string>
#include <string_view>

namespace corvanite {

// Full Unicode lower-casing (root locale rules).
[[nodiscard]] std::u16string UnicodeLowerCase(std::u16string_view AText);

// Equality of the lower-cased texts.
[[nodiscard]] bool SameTextUnicode(std::u16string_view A, std::u16string_view B);

// Three-way collation order ignoring case (accents still count).
[[nodiscard]] int CompareTextCollated(std::u16string_view A, std::u16string_view B);

}  // namespace corvanite
