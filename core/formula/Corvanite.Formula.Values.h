#pragma once
// The value rules every formula shares: how two values compare, which values
// are logicals, case without regard to script (simple Unicode case mapping),
// wildcard patterns ("*", "?", "~") and the criteria of COUNTIF and its kin.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Types.h"

namespace corvanite {

// The simple (one to one) Unicode case mappings, code unit by code unit.
[[nodiscard]] char16_t UnicodeUpper(char16_t AChar) noexcept;
[[nodiscard]] char16_t UnicodeLower(char16_t AChar) noexcept;
// The character both cases of a letter share, for comparing without case.
[[nodiscard]] inline char16_t FoldCase(char16_t AChar) noexcept {
  if (AChar < 0x80) return AChar >= u'A' && AChar <= u'Z' ? static_cast<char16_t>(AChar + 32) : AChar;
  return UnicodeLower(UnicodeUpper(AChar));
}
// The text with FoldCase applied to every code unit (a key for maps that
// ignore case).
[[nodiscard]] std::u16string FoldedText(std::u16string_view AText);
// The text with UnicodeUpper or UnicodeLower applied to every code unit.
[[nodiscard]] std::u16string SimpleUpperCase(std::u16string_view AText);
[[nodiscard]] std::u16string SimpleLowerCase(std::u16string_view AText);
// Code unit by code unit after FoldCase: -1, 0 or 1.
[[nodiscard]] int CompareTextNoCase(std::u16string_view A, std::u16string_view B) noexcept;
[[nodiscard]] bool SameTextNoCase(std::u16string_view A, std::u16string_view B) noexcept;

// The order of the comparison operators: -1, 0 or 1. Numbers sort below
// texts and texts below logicals, and values of different kinds never
// compare equal; texts compare without case; an empty value stands for 0,
// "" or FALSE to match the other side (two empty values are equal). Errors
// are the caller's (they sort above logicals here).
[[nodiscard]] int CompareCellValues(const TCellValue& A, const TCellValue& B) noexcept;

// The logical a condition reads: a number is true when not 0, an empty value
// is false, a text must be "TRUE" or "FALSE" in any case. False for other
// texts and for errors.
[[nodiscard]] bool TryValueToLogical(const TCellValue& AValue, bool& ALogical) noexcept;

// A text pattern matched whole and without case: "*" any run, "?" any one
// character, "~" makes the next character literal.
class TWildcardPattern {
 public:
  TWildcardPattern() = default;
  // With APrefix the pattern matches any text that it matches a start of.
  explicit TWildcardPattern(std::u16string_view APattern, bool APrefix = false);
  // Whether the pattern holds "*" or "?" (otherwise it is a plain text,
  // with its "~" escapes removed).
  [[nodiscard]] bool HasWildcards() const noexcept { return FWildcards; }
  [[nodiscard]] bool Matches(std::u16string_view AText) const noexcept;
  // Without wildcards: the text the pattern stands for, folded (FoldedText).
  [[nodiscard]] const std::u16string& FoldedPlainText() const noexcept { return FTokens; }

 private:
  static constexpr char16_t kAnyRun = 0xFFFF;  // stand-ins in FTokens
  static constexpr char16_t kAnyOne = 0xFFFE;
  std::u16string FTokens;  // folded literals and the two stand-ins
  std::vector<bool> FLiteral;  // whether a stand-in position was escaped
  bool FWildcards = false;
};

// A criterion of COUNTIF, SUMIF, COUNTIFS, SUMIFS, AVERAGEIF(S) and the
// database functions, read once and matched against many cells:
//   - a number (or a text that reads as one: "5", "1/2/2024", "40%", or an
//     empty cell, which is 0) with "=" or no operator matches numbers equal
//     to it and texts that read as that number; "<>" matches every cell but
//     the numbers equal to it; "<", ">", "<=", ">=" compare with numbers only;
//   - TRUE and FALSE (as values or texts) match logicals only; an error
//     value or its text ("#N/A") matches that error only;
//   - any other text matches texts without case, "*", "?" and "~" working
//     as wildcards for "=" and "<>"; the other operators compare it with
//     texts only;
//   - "" matches empty cells and empty texts, "=" empty cells only, "<>"
//     every cell that is not empty, "<", ">", "<=" and ">=" alone nothing;
//     "<>x" is the negation of "=x", so it counts empty cells too.
class TFormulaCriterion {
 public:
  explicit TFormulaCriterion(const TCellValue& ACriterion);
  [[nodiscard]] bool Matches(const TCellValue& ACell) const;
  [[nodiscard]] bool MatchesNumber(double ANumber) const noexcept;
  // Whether an empty cell matches (so runs of empty cells can be counted).
  [[nodiscard]] bool MatchesEmpty() const noexcept { return FMatchesEmpty; }
  // For "=" (or no operator) with an operand that only cells of one value
  // match: that value, a text folded (FoldedText) and without wildcards; a
  // number also matches the texts that read as it. False for any other
  // criterion (empty operands, wildcards, the other operators).
  [[nodiscard]] bool EqualityOperand(TCellValue& AOperand) const;

 private:
  enum TOp : uint8_t { opEq, opNe, opLt, opGt, opLe, opGe };
  enum TOperand : uint8_t { okNumber, okLogical, okError, okText, okEmpty };
  [[nodiscard]] bool Positive(const TCellValue& ACell) const;
  [[nodiscard]] bool Ordered(int ACompare) const noexcept;

  TOp FOp = opEq;
  TOperand FKind = okEmpty;
  double FNumber = 0;
  bool FLogical = false;
  TCellErrorCode FError = ceNone;
  std::u16string FText;  // the operand text for the ordering operators
  TWildcardPattern FPattern;
  bool FEmptyOnly = false;  // "=" alone
  bool FMatchesEmpty = false;
};

// One cell against one criterion (see TFormulaCriterion; build that once
// when many cells are matched).
[[nodiscard]] bool MatchesCriterion(const TCellValue& ACell, const TCellValue& ACriterion);

}  // namespace corvanite
