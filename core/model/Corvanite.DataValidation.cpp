/*
 * Keeps a sheet's validation rules in one list and checks typed text against the rule that covers
 * a cell. ValidateValue finds that rule through a row index built lazily from the ranges, then
 * tests the trimmed text against list items or against bounds read from the rule's formulas. The
 * anonymous helpers parse digits, dates, operands and whole-line references for the two public
 * parsers and the bounds check. Two caches follow the rule vector: the name index is updated along
 * with it, while the range index is only marked stale through Changed. Code that alters rules,
 * their order or their ranges must keep both in step.
 */
#include "Corvanite.DataValidation.h"

#include <algorithm>
#include <cmath>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Base.Unicode.h"
#include "Corvanite.DateSerial.h"
#include "Corvanite.Structure.h"

namespace corvanite {

namespace {

// Reads up to AMaxDigits ASCII digits and nothing else.
bool ReadDigits(std::u16string_view AText, size_t AMaxDigits, int32_t& AValue) noexcept {
  // AMaxDigits also guards the arithmetic: callers pass at most 7, so AValue cannot overflow. On a
  // non-digit AValue keeps the part read so far, so use it only after a true result.
  if (AText.empty() || AText.size() > AMaxDigits) return false;
  AValue = 0;
  for (const char16_t c : AText) {
    if (!IsAsciiDigit(c)) return false;
    AValue = AValue * 10 + (c - u'0');
  }
  return true;
}

// Succeeds only with exactly two separators: "1/2/3" gives three parts, while "1/2" and "1/2/3/4"
// fail. Parts may be empty, which ReadDigits rejects later, and they are views into AText, so they
// must not outlive it.
bool SplitThree(std::u16string_view AText, char16_t ASeparator, std::u16string_view (&AParts)[3]) noexcept {
  for (int i = 0; i < 3; ++i) {
    const size_t sep = AText.find(ASeparator);
    if (i < 2) {
      if (sep == std::u16string_view::npos) return false;
      AParts[i] = AText.substr(0, sep);
      AText.remove_prefix(sep + 1);
    } else {
      if (sep != std::u16string_view::npos) return false;
      AParts[i] = AText;
    }
  }
  return true;
}

// The order of day, month and year in a date pattern ("m/d/yyyy" gives m, d, y).
void ShortDateOrder(std::u16string_view APattern, char16_t (&AOrder)[3]) noexcept {
  int n = 0;
  bool quoted = false;
  for (const char16_t raw : APattern) {
    // Quoted literals in the pattern are skipped, so a letter inside them is not taken for a date
    // field.
    if (raw == u'"') quoted = !quoted;
    const char16_t c = AsciiLower(raw);
    if (quoted || (c != u'd' && c != u'm' && c != u'y')) continue;
    // A letter counts at its first appearance only, so "dd.mm.yyyy" fills the slots with d, m, y
    // and the repeats change nothing.
    if (std::find(AOrder, AOrder + n, c) == AOrder + n) AOrder[n++] = c;
    if (n == 3) return;
  }
  // Reached when the pattern lacks one of the letters. All three slots are overwritten, so callers
  // get each letter exactly once whatever the pattern was.
  AOrder[0] = u'm';
  AOrder[1] = u'd';
  AOrder[2] = u'y';
}

// Two-digit years: 00-29 are 2000-2029, 30-99 are 1930-1999.
int32_t ExpandYear(std::u16string_view ADigits, int32_t AYear) noexcept {
  // The number of digits typed decides, not the value: "05" becomes 2005, but "0005" stays year 5.
  if (ADigits.size() > 2) return AYear;
  return AYear < 30 ? 2000 + AYear : 1900 + AYear;
}

// Operands written as literals use "." (formula text); the locale form is
// accepted as well for operands typed by hand.
bool ReadOperand(std::u16string_view AText, bool ADateToo, double& AValue) {
  const std::u16string_view t = TrimView(AText);
  // The "." form goes first, so a text that both forms can read takes its formula meaning whatever
  // the locale.
  if (TryTextToNumber(t, u'.', AValue) || TryTextToNumber(t, AValue)) return true;
  return ADateToo && TryTextToDateSerial(t, AValue);
}

// A bound that cannot be read leaves the entry unchecked.
bool CompareToBounds(TDataValidationOperator AOperator, double AValue, const TDataValidationRule& ARule) {
  const bool dateBounds = ARule.ValidationType == dvtDate;
  double b1 = 0;
  double b2 = 0;
  if (!ReadOperand(ARule.Formula1, dateBounds, b1)) return true;
  if (AOperator == dvoBetween || AOperator == dvoNotBetween) {
    if (!ReadOperand(ARule.Formula2, dateBounds, b2)) return true;
    // The bounds may come in either order: 10 and 1 accept the same values as 1 and 10. Between
    // includes both ends, and not-between is its exact opposite.
    const double lo = std::min(b1, b2);
    const double hi = std::max(b1, b2);
    return AOperator == dvoBetween ? (lo <= AValue && AValue <= hi) : (AValue < lo || AValue > hi);
  }
  switch (AOperator) {
    // Only the equality operators allow for rounding; the ordering operators below compare
    // exactly.
    case dvoEqual: return NearlyEqual(AValue, b1);
    case dvoNotEqual: return !NearlyEqual(AValue, b1);
    case dvoGreaterThan: return AValue > b1;
    case dvoLessThan: return AValue < b1;
    case dvoGreaterEqual: return AValue >= b1;
    case dvoLessEqual: return AValue <= b1;
    default: return true;
  }
}

// The length test keeps a single quote character from counting as both the opening and the closing
// one, and lets ParseListItems strip two characters without underflow.
bool IsQuotedSource(std::u16string_view ATrimmed) noexcept {
  return ATrimmed.size() >= 2 && ATrimmed.front() == u'"' && ATrimmed.back() == u'"';
}

// "A:C" (columns) or "1:5" (rows), either end first; a whole line of the sheet.
bool TryParseWholeLines(std::u16string_view ARef, TCellRange& ARange) {
  const size_t colon = ARef.find(u':');
  if (colon == std::u16string_view::npos) return false;
  const std::u16string_view a = TrimView(ARef.substr(0, colon));
  const std::u16string_view b = TrimView(ARef.substr(colon + 1));
  const int32_t colA = LettersToCol(a);
  const int32_t colB = LettersToCol(b);
  // Both ends must be of the same kind: a mix such as "A:5" fails here and again in the row test
  // below.
  if (colA > 0 && colB > 0) {
    ARange = TCellRange{colA, 1, colB, kMaxRows}.Normalize();
    return true;
  }
  int32_t rowA = 0;
  int32_t rowB = 0;
  // Seven digits fit in int32_t, so the values can be compared with kMaxRows without having
  // wrapped. ARange is written only on success.
  if (ReadDigits(a, 7, rowA) && ReadDigits(b, 7, rowB) && rowA >= 1 && rowB >= 1 && rowA <= kMaxRows &&
      rowB <= kMaxRows) {
    ARange = TCellRange{1, rowA, kMaxCols, rowB}.Normalize();
    return true;
  }
  return false;
}

}  // namespace

bool TryParseListRange(std::u16string_view AFormula1, std::u16string& ASheetName, TCellRange& ARange) {
  ASheetName.clear();
  ARange = TCellRange{};
  std::u16string_view s = TrimView(AFormula1);
  // A quoted source is a literal list even when its content looks like a reference, so it must be
  // ruled out before any parsing.
  if (s.empty() || IsQuotedSource(s)) return false;
  if (s.front() == u'=') s.remove_prefix(1);
  std::u16string ref = WithoutDollars(s);
  std::u16string first;
  std::u16string second;
  // The two ends are joined again without the sheet name, so the parsers below see the same form
  // with or without a sheet.
  if (SplitSheetRefText(ref, ASheetName, first, second)) ref = second.empty() ? first : first + u":" + second;
  const TCellRange r = TCellRange::FromA1(ref);
  if (r.StartCol > 0 && r.StartRow > 0) {
    ARange = r;
    return true;
  }
  if (TryParseWholeLines(ref, ARange)) return true;
  // The split may have stored a sheet name before the rest proved not to be a range; a failed call
  // must not leave it behind.
  ASheetName.clear();
  return false;
}

bool TryTextToDateSerial(std::u16string_view AText, double& ASerial) {
  ASerial = 0;
  const std::u16string_view t = TrimView(AText);
  std::u16string_view parts[3];
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  // The ISO form is tried first and needs a four-digit year, though "2024-3-5" is accepted. In a
  // locale that separates with "-", "5-3-2024" fails the length test and goes on to the locale
  // order. Values left by a partial match do no harm, since the loop below sets all three again or
  // returns false.
  if (SplitThree(t, u'-', parts) && parts[0].size() == 4 && ReadDigits(parts[0], 4, year) &&
      ReadDigits(parts[1], 2, month) && ReadDigits(parts[2], 2, day))
    return EncodeDateSerial(year, month, day, ASerial);

  const TLocaleSettings& locale = LocaleSettings();
  if (!SplitThree(t, locale.DateSeparator, parts)) return false;
  char16_t order[3] = {};
  ShortDateOrder(locale.ShortDateFormat, order);
  for (int i = 0; i < 3; ++i) {
    int32_t value = 0;
    // With the order m, d, y, "5/3/24" gives month 5, day 3 and, through ExpandYear, 2024.
    if (!ReadDigits(parts[i], order[i] == u'y' ? 4 : 2, value)) return false;
    if (order[i] == u'y')
      year = ExpandYear(parts[i], value);
    else if (order[i] == u'm')
      month = value;
    else
      day = value;
  }
  return EncodeDateSerial(year, month, day, ASerial);
}

TDataValidationList::TDataValidationList() = default;

TDataValidationList::~TDataValidationList() = default;

void TDataValidationList::Clear() {
  FRules.clear();
  FNameIndex.clear();
  Changed();
}

void TDataValidationList::ClearOverlapping(const TCellRange& ARange) {
  // One overlapping range removes the whole rule, including its other ranges. Rules without
  // ranges, such as prompts not yet bound, are kept.
  std::vector<TDataValidationRule> kept;
  for (TDataValidationRule& rule : FRules) {
    bool overlaps = false;
    for (const TCellRange& r : rule.Ranges) overlaps = overlaps || r.Intersects(ARange);
    if (!overlaps) kept.push_back(std::move(rule));
  }
  // Clear must come before the rules are added again: FRules still holds the moved-from entries,
  // and the name index still has the old positions. AddRule then records the new ones in the same
  // order.
  Clear();
  for (const TDataValidationRule& rule : kept) AddRule(rule);
}

void TDataValidationList::AddRule(const TDataValidationRule& ARule) {
  // The append comes first because Count() - 1 is then the index of the new rule. An earlier rule
  // with the same name stays in the list and still covers its ranges; only the name lookup moves
  // on.
  FRules.push_back(ARule);
  if (!ARule.Name.empty()) FNameIndex[AsciiUpperCase(ARule.Name)] = Count() - 1;
  Changed();
}

void TDataValidationList::AddNamedPrompt(const std::u16string& AName, const std::u16string& APrompt,
                                         const std::u16string& ATitle, bool AShow) {
  const int32_t i = IndexOfName(AName);
  if (i >= 0) {
    TDataValidationRule& rule = FRules[static_cast<size_t>(i)];
    rule.Prompt = APrompt;
    rule.PromptTitle = ATitle;
    rule.ShowInputMessage = AShow;
    // No Changed call is needed, as neither the ranges nor the rule's position were touched.
    return;
  }
  TDataValidationRule rule;
  rule.Name = AName;
  rule.Prompt = APrompt;
  rule.PromptTitle = ATitle;
  rule.ShowInputMessage = AShow;
  rule.AllowBlank = true;
  AddRule(rule);
}

void TDataValidationList::BindNameToRange(const std::u16string& AName, const TCellRange& ARange) {
  int32_t i = IndexOfName(AName);
  if (i < 0) {
    AddNamedPrompt(AName, u"", u"", true);
    // AddNamedPrompt found no such name either, so it appended and the new rule is the last one.
    // An empty name is never found, so each call with one adds a separate rule.
    i = Count() - 1;
  }
  FRules[static_cast<size_t>(i)].Ranges.push_back(ARange);
  Changed();
}

TDataValidationRule TDataValidationList::GetRule(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw Exception(u"Argument out of range");
  return FRules[static_cast<size_t>(AIndex)];
}

int32_t TDataValidationList::IndexOfName(std::u16string_view AName) const {
  if (AName.empty()) return -1;
  const auto it = FNameIndex.find(AsciiUpperCase(AName));
  return it == FNameIndex.end() ? -1 : it->second;
}

void TDataValidationList::RebuildNameIndex() {
  FNameIndex.clear();
  // Walks upwards so that the last of several rules with one name wins, as it does in AddRule.
  for (size_t i = 0; i < FRules.size(); ++i)
    if (!FRules[i].Name.empty()) FNameIndex[AsciiUpperCase(FRules[i].Name)] = static_cast<int32_t>(i);
}

int32_t TDataValidationList::IndexOfRuleAt(int32_t ACol, int32_t ARow) const {
  if (FRules.empty()) return -1;
  // Rebuilding here rather than on each change lets a run of AddRule calls cost one build. Each
  // range carries the index of its rule, so the result can be used directly on FRules.
  if (!FIndexValid) {
    std::vector<TRangeRowIndex::TItemRange> ranges;
    for (size_t i = 0; i < FRules.size(); ++i)
      for (const TCellRange& r : FRules[i].Ranges) ranges.push_back({static_cast<int32_t>(i), r});
    FIndex.Build(std::move(ranges));
    FIndexValid = true;
  }
  return FIndex.First(ACol, ARow);
}

bool TDataValidationList::FindRuleAt(int32_t ACol, int32_t ARow, TDataValidationRule& ARule) const {
  const int32_t i = IndexOfRuleAt(ACol, ARow);
  ARule = i >= 0 ? FRules[static_cast<size_t>(i)] : TDataValidationRule{};
  return i >= 0;
}

bool TDataValidationList::FindPromptAt(int32_t ACol, int32_t ARow, std::u16string& ATitle,
                                       std::u16string& APrompt) const {
  ATitle.clear();
  APrompt.clear();
  const int32_t i = IndexOfRuleAt(ACol, ARow);
  if (i < 0) return false;
  const TDataValidationRule& rule = FRules[static_cast<size_t>(i)];
  // A title without a prompt text counts as no prompt, and both outputs stay empty.
  if (!rule.ShowInputMessage || rule.Prompt.empty()) return false;
  ATitle = rule.PromptTitle;
  APrompt = rule.Prompt;
  return true;
}

bool TDataValidationList::ValidateValue(int32_t ACol, int32_t ARow, std::u16string_view AText,
                                        const std::vector<std::u16string>& AListItems, std::u16string& AErrorTitle,
                                        std::u16string& AErrorMessage, TDataValidationErrorStyle& AErrorStyle) const {
  // The outputs are reset first, so an entry that passes returns empty texts and dvesStop, not
  // values from an earlier call.
  AErrorTitle.clear();
  AErrorMessage.clear();
  AErrorStyle = dvesStop;
  const int32_t index = IndexOfRuleAt(ACol, ARow);
  if (index < 0) return true;
  const TDataValidationRule& rule = FRules[static_cast<size_t>(index)];
  if (rule.ValidationType == dvtNone) return true;

  const std::u16string_view text = TrimView(AText);
  bool passes = true;
  // Text of spaces only counts as blank too. When blanks are not allowed, the empty text goes on
  // to the check of its type, where for instance a text length of 0 may still satisfy the bounds.
  if (text.empty() && rule.AllowBlank) return true;
  switch (rule.ValidationType) {
    case dvtList: {
      // Items from the caller take precedence over Formula1, which is read only when none are
      // given.
      if (!AListItems.empty()) {
        passes = std::any_of(AListItems.begin(), AListItems.end(),
                             [&](const std::u16string& item) { return SameTextUnicode(item, text); });
      } else if (IsListFormulaSource(rule.Formula1)) {
        // A range or formula the caller did not resolve leaves the entry unchecked.
        passes = true;
      } else {
        const std::vector<std::u16string> items = ParseListItems(rule.Formula1);
        passes = std::any_of(items.begin(), items.end(),
                             [&](const std::u16string& item) { return SameTextUnicode(item, text); });
      }
      break;
    }
    case dvtWhole:
    case dvtDecimal:
    case dvtDate:
    case dvtTextLength: {
      double value = 0;
      bool read = true;
      if (rule.ValidationType == dvtTextLength) {
        // Counts UTF-16 units of the trimmed text: " ab " has length 2, and a character outside
        // the Basic Multilingual Plane counts as two.
        value = static_cast<double>(text.size());
      } else if (TryTextToNumber(text, value)) {
        // A whole-number rule takes 3 but turns down 3.5 before the bounds are looked at. For a
        // date rule a plain number is used as the serial itself.
        read = rule.ValidationType != dvtWhole || value == std::trunc(value);
      } else {
        read = rule.ValidationType == dvtDate && TryTextToDateSerial(text, value);
      }
      // Text that cannot be read fails even when the bounds cannot be read either; only a readable
      // value gets the lenient treatment in CompareToBounds.
      passes = read && CompareToBounds(rule.Operator_, value, rule);
      break;
    }
    // dvtCustom ends up here with passes still true, so its formula is not evaluated.
    default: break;
  }
  if (passes) return true;

  AErrorStyle = rule.ErrorStyle;
  if (rule.ShowErrorMessage) {
    AErrorTitle = rule.ErrorTitle;
    AErrorMessage = rule.Error;
  }
  // Title and message fall back separately. With ShowErrorMessage off, the entry is still refused
  // and the caller gets both default texts.
  if (AErrorMessage.empty()) AErrorMessage = kDefaultValidationErrorMessage;
  if (AErrorTitle.empty()) AErrorTitle = kDefaultValidationErrorTitle;
  return false;
}

bool TDataValidationList::IsListRangeFormula(std::u16string_view AFormula1) {
  std::u16string sheet;
  TCellRange range;
  return TryParseListRange(AFormula1, sheet, range);
}

bool TDataValidationList::IsListFormulaSource(std::u16string_view AFormula1) {
  const std::u16string_view s = TrimView(AFormula1);
  if (s.empty() || IsQuotedSource(s)) return false;
  // The "=" test covers sources such as "=Name", which are formulas but do not parse as a range.
  return s.front() == u'=' || IsListRangeFormula(s);
}

std::vector<std::u16string> TDataValidationList::ParseListItems(std::u16string_view AFormula1) {
  std::vector<std::u16string> items;
  std::u16string_view s = TrimView(AFormula1);
  if (s.empty() || IsListFormulaSource(s)) return items;
  if (IsQuotedSource(s)) s = s.substr(1, s.size() - 2);
  size_t start = 0;
  // The bound is inclusive so that the end of the text closes the last piece. For "a,b;c" start
  // takes 0, 2 and 4, then 6 ends the loop; empty pieces, as in "a,,b", are dropped.
  while (start <= s.size()) {
    size_t end = s.find_first_of(u",;", start);
    if (end == std::u16string_view::npos) end = s.size();
    const std::u16string_view piece = TrimView(s.substr(start, end - start));
    if (!piece.empty()) items.emplace_back(piece);
    start = end + 1;
  }
  return items;
}

void TDataValidationList::Shift(int32_t AStart, int32_t ADelta, bool AColumns) {
  if (ADelta == 0) return;
  ShiftRuleRanges(FRules, AColumns ? saColumns : saRows, AStart, ADelta,
                  [](const TDataValidationRule& ARule) { return !ARule.Name.empty(); });
  // The helper works on FRules directly, so positions stored earlier cannot be relied on; the name
  // index is rebuilt and the range index marked stale.
  RebuildNameIndex();
  Changed();
}

void TDataValidationList::Move(int32_t AStart, int32_t ACount, int32_t AFinalStart, bool AColumns) {
  // Nothing would move, so both indexes are left as they are.
  if (ACount < 1 || AFinalStart == AStart) return;
  MoveRuleRanges(FRules, AColumns ? saColumns : saRows, AStart, ACount, AFinalStart,
                 [](const TDataValidationRule& ARule) { return !ARule.Name.empty(); });
  RebuildNameIndex();
  Changed();
}

void TDataValidationList::ShiftRows(int32_t AStartRow, int32_t ADelta) { Shift(AStartRow, ADelta, false); }

void TDataValidationList::ShiftColumns(int32_t AStartCol, int32_t ADelta) { Shift(AStartCol, ADelta, true); }

void TDataValidationList::MoveRows(int32_t AStartRow, int32_t ACount, int32_t AFinalStart) {
  Move(AStartRow, ACount, AFinalStart, false);
}

void TDataValidationList::MoveColumns(int32_t AStartCol, int32_t ACount, int32_t AFinalStart) {
  Move(AStartCol, ACount, AFinalStart, true);
}

void TDataValidationList::AdjustFormulas(std::u16string_view ATargetSheet, bool AOnTargetSheet, bool AIsRows,
                                         int32_t AStart, int32_t ADelta) {
  const TShiftAxis axis = AIsRows ? saRows : saColumns;
  // Only formula texts change here, so neither index is affected. The rules' own ranges are
  // handled separately by ShiftRows and ShiftColumns.
  for (TDataValidationRule& rule : FRules) {
    rule.Formula1 = AdjustFormula(rule.Formula1, ATargetSheet, AOnTargetSheet, axis, AStart, ADelta);
    rule.Formula2 = AdjustFormula(rule.Formula2, ATargetSheet, AOnTargetSheet, axis, AStart, ADelta);
  }
}

void TDataValidationList::AdjustFormulasForMove(std::u16string_view ATargetSheet, bool AOnTargetSheet, bool AIsRows,
                                                int32_t AStart, int32_t ACount, int32_t AFinalStart) {
  const TShiftAxis axis = AIsRows ? saRows : saColumns;
  // The counterpart for a moved block; the rules' own ranges follow through MoveRows and
  // MoveColumns.
  for (TDataValidationRule& rule : FRules) {
    rule.Formula1 =
        AdjustFormulaForMove(rule.Formula1, ATargetSheet, AOnTargetSheet, axis, AStart, ACount, AFinalStart);
    rule.Formula2 =
        AdjustFormulaForMove(rule.Formula2, ATargetSheet, AOnTargetSheet, axis, AStart, ACount, AFinalStart);
  }
}

}  // namespace corvanite
