#include "Corvanite.ConditionalFormat.h"

#include <algorithm>
#include <cmath>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Structure.h"

namespace corvanite {

namespace {

struct TOperatorText {
  std::u16string_view Text;
  TCfOperator Operator;
};

constexpr TOperatorText kOperatorTexts[] = {
    {u"equal", cfoEqual},
    {u"eq", cfoEqual},
    {u"=", cfoEqual},
    {u"notequal", cfoNotEqual},
    {u"ne", cfoNotEqual},
    {u"<>", cfoNotEqual},
    {u"greaterthan", cfoGreaterThan},
    {u"gt", cfoGreaterThan},
    {u">", cfoGreaterThan},
    {u"lessthan", cfoLessThan},
    {u"lt", cfoLessThan},
    {u"<", cfoLessThan},
    {u"greaterequal", cfoGreaterEqual},
    {u"gte", cfoGreaterEqual},
    {u">=", cfoGreaterEqual},
    {u"lessequal", cfoLessEqual},
    {u"lte", cfoLessEqual},
    {u"<=", cfoLessEqual},
    {u"between", cfoBetween},
    {u"notbetween", cfoNotBetween},
    {u"contains", cfoContainsText},
    {u"containstext", cfoContainsText},
    {u"notcontains", cfoNotContainsText},
    {u"notcontainstext", cfoNotContainsText},
    {u"beginswith", cfoBeginsWith},
    {u"startswith", cfoBeginsWith},
    {u"endswith", cfoEndsWith},
};

constexpr std::u16string_view kOperatorNames[] = {
    u"cellValue", u"equal",   u"notEqual",   u"greaterThan",  u"lessThan",        u"greaterEqual", u"lessEqual",
    u"between",   u"notBetween", u"containsText", u"notContainsText", u"beginsWith", u"endsWith",
};

// Operands are formula text, so "." first; the locale form for operands typed by hand.
bool ReadOperand(std::u16string_view AText, double& AValue) {
  const std::u16string_view t = TrimView(AText);
  return TryTextToNumber(t, u'.', AValue) || TryTextToNumber(t, AValue);
}

bool ContainsAscii(std::u16string_view AText, std::u16string_view APart) noexcept {
  if (APart.size() > AText.size()) return false;
  for (size_t i = 0; i + APart.size() <= AText.size(); ++i)
    if (SameTextAscii(AText.substr(i, APart.size()), APart)) return true;
  return false;
}

bool EndsWithAscii(std::u16string_view AText, std::u16string_view ASuffix) noexcept {
  return AText.size() >= ASuffix.size() && SameTextAscii(AText.substr(AText.size() - ASuffix.size()), ASuffix);
}

// ARange minus ACut (which overlaps it), as up to four rectangles in reading
// order: the band above, the parts left and right of the cut, the band below.
void AppendDifference(const TCellRange& ARange, const TCellRange& ACut, std::vector<TCellRange>& AOut) {
  const TCellRange r = ARange.Normalize();
  const TCellRange c{std::max(r.StartCol, ACut.StartCol), std::max(r.StartRow, ACut.StartRow),
                     std::min(r.EndCol, ACut.EndCol), std::min(r.EndRow, ACut.EndRow)};
  if (r.StartRow < c.StartRow) AOut.push_back({r.StartCol, r.StartRow, r.EndCol, c.StartRow - 1});
  if (r.StartCol < c.StartCol) AOut.push_back({r.StartCol, c.StartRow, c.StartCol - 1, c.EndRow});
  if (c.EndCol < r.EndCol) AOut.push_back({c.EndCol + 1, c.StartRow, r.EndCol, c.EndRow});
  if (c.EndRow < r.EndRow) AOut.push_back({r.StartCol, c.EndRow + 1, r.EndCol, r.EndRow});
}

}  // namespace

TCfOperator ParseCfOperator(std::u16string_view AText) {
  const std::u16string t = AsciiLowerCase(TrimView(AText));
  for (const TOperatorText& entry : kOperatorTexts)
    if (entry.Text == t) return entry.Operator;
  return cfoCellValue;
}

std::u16string CfOperatorName(TCfOperator AOperator) {
  const size_t i = static_cast<size_t>(AOperator);
  return i < std::size(kOperatorNames) ? std::u16string(kOperatorNames[i]) : std::u16string(kOperatorNames[0]);
}

TConditionalFormatList::TConditionalFormatList() = default;

TConditionalFormatList::~TConditionalFormatList() = default;

void TConditionalFormatList::Clear() {
  FRules.clear();
  Changed();
}

void TConditionalFormatList::AddRule(const TConditionalFormatRule& ARule) {
  FRules.push_back(ARule);
  Changed();
}

TConditionalFormatRule TConditionalFormatList::GetRule(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw Exception(u"Argument out of range");
  return FRules[static_cast<size_t>(AIndex)];
}

void TConditionalFormatList::DeleteRule(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= Count()) return;
  FRules.erase(FRules.begin() + AIndex);
  Changed();
}

void TConditionalFormatList::ClearOverlapping(const TCellRange& ARange) {
  const TCellRange cut = ARange.Normalize();
  bool changed = false;
  for (size_t i = FRules.size(); i-- > 0;) {
    std::vector<TCellRange>& ranges = FRules[i].Ranges;
    if (std::none_of(ranges.begin(), ranges.end(), [&](const TCellRange& r) { return r.Intersects(cut); })) continue;
    std::vector<TCellRange> kept;
    for (const TCellRange& r : ranges) {
      if (r.Intersects(cut))
        AppendDifference(r, cut, kept);
      else
        kept.push_back(r);
    }
    changed = true;
    if (kept.empty())
      FRules.erase(FRules.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ranges = std::move(kept);
  }
  if (changed) Changed();
}

void TConditionalFormatList::EnsureIndex() const {
  const uint64_t locale = LocaleSettingsVersion();
  if (FIndexValid && FLocaleVersion == locale) return;
  std::vector<TRangeRowIndex::TItemRange> ranges;
  FOperands.assign(FRules.size(), TOperands{});
  for (size_t i = 0; i < FRules.size(); ++i) {
    const TConditionalFormatRule& rule = FRules[i];
    for (const TCellRange& r : rule.Ranges) ranges.push_back({static_cast<int32_t>(i), r});
    TOperands& ops = FOperands[i];
    ops.Has1 = ReadOperand(rule.Formula1, ops.N1);
    ops.Has2 = ReadOperand(rule.Formula2, ops.N2);
  }
  FIndex.Build(std::move(ranges));
  FLocaleVersion = locale;
  FIndexValid = true;
}

bool TConditionalFormatList::AnyRuleAt(int32_t ACol, int32_t ARow) const {
  if (FRules.empty()) return false;
  EnsureIndex();
  return FIndex.Any(ACol, ARow);
}

bool TConditionalFormatList::ConditionHolds(const TConditionalFormatRule& ARule, const TOperands& AOperands,
                                            std::u16string_view AText, bool AIsNumber, double ANumber) const {
  const TCfOperator op = ARule.Operator_;
  switch (op) {
    case cfoContainsText: return ContainsAscii(AText, ARule.Formula1);
    case cfoNotContainsText: return !ContainsAscii(AText, ARule.Formula1);
    case cfoBeginsWith: return StartsWithAscii(AText, ARule.Formula1);
    case cfoEndsWith: return EndsWithAscii(AText, ARule.Formula1);
    default: break;
  }

  if (AIsNumber && AOperands.Has1) {
    const double v = ANumber;
    const double a = AOperands.N1;
    switch (op) {
      case cfoCellValue:
      case cfoEqual: return NearlyEqual(v, a);
      case cfoNotEqual: return !NearlyEqual(v, a);
      case cfoGreaterThan: return v > a;
      case cfoLessThan: return v < a;
      case cfoGreaterEqual: return v >= a;
      case cfoLessEqual: return v <= a;
      case cfoBetween:
      case cfoNotBetween:
        if (AOperands.Has2) {
          const double lo = std::min(a, AOperands.N2);
          const double hi = std::max(a, AOperands.N2);
          return op == cfoBetween ? (lo <= v && v <= hi) : (v < lo || v > hi);
        }
        break;  // compared as text below
      default: break;
    }
  }

  switch (op) {
    case cfoCellValue:
    case cfoEqual: return SameTextAscii(TrimView(AText), TrimView(ARule.Formula1));
    case cfoNotEqual: return !SameTextAscii(TrimView(AText), TrimView(ARule.Formula1));
    case cfoGreaterThan: return CompareTextAscii(AText, ARule.Formula1) > 0;
    case cfoLessThan: return CompareTextAscii(AText, ARule.Formula1) < 0;
    case cfoGreaterEqual: return CompareTextAscii(AText, ARule.Formula1) >= 0;
    case cfoLessEqual: return CompareTextAscii(AText, ARule.Formula1) <= 0;
    case cfoBetween:
      return CompareTextAscii(AText, ARule.Formula1) >= 0 && CompareTextAscii(AText, ARule.Formula2) <= 0;
    case cfoNotBetween:
      return CompareTextAscii(AText, ARule.Formula1) < 0 || CompareTextAscii(AText, ARule.Formula2) > 0;
    default: return false;
  }
}

bool TConditionalFormatList::Evaluate(int32_t ACol, int32_t ARow, std::u16string_view ADisplayText, bool AIsNumber,
                                      double ANumber, TCellFormat& AFmt) const {
  if (FRules.empty()) return false;
  EnsureIndex();
  FIndex.Collect(ACol, ARow, FScratch);
  bool matched = false;
  for (const int32_t i : FScratch) {
    const TConditionalFormatRule& rule = FRules[static_cast<size_t>(i)];
    if (!ConditionHolds(rule, FOperands[static_cast<size_t>(i)], ADisplayText, AIsNumber, ANumber)) continue;
    if (rule.HasFill) AFmt.Fill = rule.Fill;
    if (rule.HasFontColor) AFmt.Font.Color = rule.FontColor;
    if (rule.HasBold) AFmt.Font.Bold = rule.Bold;
    if (rule.HasItalic) AFmt.Font.Italic = rule.Italic;
    matched = true;
    if (rule.StopIfTrue) break;
  }
  return matched;
}

void TConditionalFormatList::Shift(int32_t AStart, int32_t ADelta, bool AColumns) {
  ShiftRuleRanges(FRules, AColumns ? saColumns : saRows, AStart, ADelta,
                  [](const TConditionalFormatRule&) { return false; });
  Changed();
}

void TConditionalFormatList::Move(int32_t AStart, int32_t ACount, int32_t AFinalStart, bool AColumns) {
  if (ACount < 1 || AFinalStart == AStart) return;
  MoveRuleRanges(FRules, AColumns ? saColumns : saRows, AStart, ACount, AFinalStart,
                 [](const TConditionalFormatRule&) { return false; });
  Changed();
}

void TConditionalFormatList::ShiftRows(int32_t AStartRow, int32_t ADelta) { Shift(AStartRow, ADelta, false); }

void TConditionalFormatList::ShiftColumns(int32_t AStartCol, int32_t ADelta) { Shift(AStartCol, ADelta, true); }

void TConditionalFormatList::MoveRows(int32_t AStartRow, int32_t ACount, int32_t AFinalStart) {
  Move(AStartRow, ACount, AFinalStart, false);
}

void TConditionalFormatList::MoveColumns(int32_t AStartCol, int32_t ACount, int32_t AFinalStart) {
  Move(AStartCol, ACount, AFinalStart, true);
}

}  // namespace corvanite
