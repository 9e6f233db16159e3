#include "Corvanite.ConditionalFormat.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.DateSerial.h"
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

constexpr std::u16string_view kIconSetNames[] = {
    u"3Arrows",   u"3ArrowsGray",  u"3Flags",       u"3TrafficLights1", u"3TrafficLights2", u"3Signs",
    u"3Symbols",  u"3Symbols2",    u"4Arrows",      u"4ArrowsGray",     u"4RedToBlack",     u"4Rating",
    u"4TrafficLights", u"5Arrows", u"5ArrowsGray",  u"5Rating",         u"5Quarters",       u"3Stars",
    u"3Triangles", u"5Boxes",      u"NoIcons"};

// The rule kinds Evaluate decides from the display text and number.
bool IsTextKind(TCfRuleKind AKind) noexcept {
  return AKind == cfkCellValue || AKind == cfkContainsText || AKind == cfkNotContainsText ||
         AKind == cfkBeginsWith || AKind == cfkEndsWith;
}

// PERCENTILE.INC of sorted numbers.
double Percentile(const std::vector<double>& ASorted, double AP) {
  const double rank = std::clamp(AP, 0.0, 1.0) * static_cast<double>(ASorted.size() - 1);
  const size_t lo = static_cast<size_t>(std::floor(rank));
  const size_t hi = std::min(lo + 1, ASorted.size() - 1);
  return ASorted[lo] + (ASorted[hi] - ASorted[lo]) * (rank - static_cast<double>(lo));
}

// The number a point stands for in the range; false when it has none.
bool PointValue(const TCfValuePoint& APoint, const std::vector<double>& ASorted, double& AValue) {
  if (ASorted.empty()) return false;
  const double lo = ASorted.front();
  const double hi = ASorted.back();
  double n = 0;
  const bool hasNumber = ReadOperand(APoint.Value, n) && std::isfinite(n);
  switch (APoint.Kind) {
    case cfvMin: AValue = lo; return true;
    case cfvMax: AValue = hi; return true;
    case cfvAutoMin: AValue = std::min(0.0, lo); return true;
    case cfvAutoMax: AValue = std::max(0.0, hi); return true;
    case cfvNumber:
    case cfvFormula: AValue = n; return hasNumber;
    case cfvPercent: AValue = lo + (hi - lo) * n / 100.0; return hasNumber;
    case cfvPercentile: AValue = Percentile(ASorted, n / 100.0); return hasNumber;
  }
  return false;
}

// The key under which a duplicate rule counts a value: numbers by value,
// texts ignoring case, logicals apart; blanks and errors have none.
bool DuplicateKey(const TCellValue& AValue, std::u16string& AKey) {
  switch (AValue.Kind) {
    case cvkNumber: {
      const double n = AValue.Number == 0 ? 0.0 : AValue.Number;  // -0 is 0
      AKey = u"n" + IntToText(std::bit_cast<int64_t>(n));
      return true;
    }
    case cvkText:
      if (AValue.Text.empty()) return false;
      AKey = u"t" + AsciiLowerCase(AValue.Text);
      return true;
    case cvkBoolean: AKey = AValue.BooleanValue ? u"bTRUE" : u"bFALSE"; return true;
    default: return false;
  }
}

// Day numbers of the 1900 system (day 0 is 30 December 1899, a Saturday).
int32_t CfWeekday(int64_t ADay) noexcept { return static_cast<int32_t>(((ADay % 7) + 7 + 6) % 7) + 1; }  // Sunday 1

bool InTimePeriod(std::u16string_view APeriod, int64_t ADay, int64_t AToday) {
  const auto monthOf = [](int64_t ADayNumber, int32_t& AMonthIndex) {
    int32_t y = 0, m = 0, d = 0;
    if (!DecodeDateSerial(ADayNumber, y, m, d)) return false;
    AMonthIndex = y * 12 + (m - 1);
    return true;
  };
  const int64_t weekStart = AToday - (CfWeekday(AToday) - 1);
  if (APeriod == u"today") return ADay == AToday;
  if (APeriod == u"yesterday") return ADay == AToday - 1;
  if (APeriod == u"tomorrow") return ADay == AToday + 1;
  if (APeriod == u"last7Days") return ADay >= AToday - 6 && ADay <= AToday;
  if (APeriod == u"thisWeek") return ADay >= weekStart && ADay < weekStart + 7;
  if (APeriod == u"lastWeek") return ADay >= weekStart - 7 && ADay < weekStart;
  if (APeriod == u"nextWeek") return ADay >= weekStart + 7 && ADay < weekStart + 14;
  int32_t month = 0, thisMonth = 0;
  if (!monthOf(ADay, month) || !monthOf(AToday, thisMonth)) return false;
  if (APeriod == u"thisMonth") return month == thisMonth;
  if (APeriod == u"lastMonth") return month == thisMonth - 1;
  if (APeriod == u"nextMonth") return month == thisMonth + 1;
  return false;
}

uint32_t Blend(uint32_t A, uint32_t B, double AT) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double a = static_cast<double>((A >> shift) & 0xFF);
    const double b = static_cast<double>((B >> shift) & 0xFF);
    out |= static_cast<uint32_t>(std::lround(a + (b - a) * AT)) << shift;
  }
  return out;
}

}  // namespace

std::u16string_view CfIconSetName(TCfIconSetKind ASet) noexcept {
  const size_t i = static_cast<size_t>(ASet);
  return i < std::size(kIconSetNames) ? kIconSetNames[i] : kIconSetNames[3];
}

bool ParseCfIconSet(std::u16string_view AName, TCfIconSetKind& ASet) noexcept {
  for (size_t i = 0; i < std::size(kIconSetNames); ++i)
    if (SameTextAscii(kIconSetNames[i], TrimView(AName))) {
      ASet = static_cast<TCfIconSetKind>(i);
      return true;
    }
  return false;
}

int32_t CfIconCount(TCfIconSetKind ASet) noexcept {
  if (ASet == cisNoIcons) return 0;
  const std::u16string_view name = CfIconSetName(ASet);
  return name.front() - u'0';
}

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

TCorvaniteCfFormulaFunc& CorvaniteCfFormulaEvaluator() {
  static TCorvaniteCfFormulaFunc func;
  return func;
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
    const TCellRange oldFirst = ranges.front().Normalize();
    std::vector<TCellRange> kept;
    for (const TCellRange& r : ranges) {
      if (r.Intersects(cut))
        AppendRangeDifference(r, cut, kept);
      else
        kept.push_back(r);
    }
    changed = true;
    if (kept.empty()) {
      FRules.erase(FRules.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ranges = std::move(kept);
    // The formulas are written for the first range's top left cell: moved to the new one, every
    // cell left keeps its condition.
    const TCellRange newFirst = ranges.front().Normalize();
    const int32_t dc = newFirst.StartCol - oldFirst.StartCol;
    const int32_t dr = newFirst.StartRow - oldFirst.StartRow;
    if (dc == 0 && dr == 0) continue;
    TConditionalFormatRule& rule = FRules[i];
    for (std::u16string& formula : rule.Formulas)
      if (!formula.empty()) formula = OffsetSharedFormula(formula, dc, dr);
    if (rule.Kind == cfkExpression && rule.Formulas.empty() && !rule.Formula1.empty())
      rule.Formula1 = OffsetSharedFormula(rule.Formula1, dc, dr);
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

bool TConditionalFormatList::ContextHolds(size_t ARule, int32_t ACol, int32_t ARow,
                                          const TCfContext& AContext) const {
  const TConditionalFormatRule& rule = FRules[ARule];
  switch (rule.Kind) {
    case cfkExpression: {
      if (!AContext.Formula || rule.Ranges.empty()) return false;
      const std::u16string& formula = !rule.Formulas.empty() ? rule.Formulas.front() : rule.Formula1;
      if (TrimView(formula).empty()) return false;
      // The formula is written for the top left cell of the rule's first range.
      const TCellRange anchor = rule.Ranges.front().Normalize();
      const std::u16string moved = OffsetSharedFormula(formula, ACol - anchor.StartCol, ARow - anchor.StartRow);
      TCellValue result;
      if (!AContext.Formula(moved, result)) return false;
      if (result.Kind == cvkBoolean) return result.BooleanValue;
      return result.Kind == cvkNumber && result.Number != 0;
    }
    case cfkContainsErrors:
    case cfkNotContainsErrors: {
      if (!AContext.ValueAt) return false;
      const bool error = AContext.ValueAt(ACol, ARow).Kind == cvkError;
      return error == (rule.Kind == cfkContainsErrors);
    }
    case cfkTimePeriod: {
      if (!AContext.ValueAt) return false;
      const TCellValue value = AContext.ValueAt(ACol, ARow);
      if (value.Kind != cvkNumber || !std::isfinite(value.Number)) return false;
      const int64_t offset = AContext.Date1904 ? kDate1904Offset : 0;
      const int64_t day = static_cast<int64_t>(std::floor(value.Number)) + offset;
      const int64_t today = static_cast<int64_t>(std::floor(AContext.Today)) + offset;
      return InTimePeriod(rule.TimePeriod, day, today);
    }
    case cfkTop10:
    case cfkAboveAverage:
    case cfkDuplicateValues:
    case cfkUniqueValues: break;
    default: return false;
  }
  if (!AContext.ValueAt) return false;
  const TCellValue value = AContext.ValueAt(ACol, ARow);
  const TCfNumberAt numbers = [&](int32_t C, int32_t R, double& AValue) {
    const TCellValue v = AContext.ValueAt(C, R);
    if (v.Kind != cvkNumber) return false;
    AValue = v.Number;
    return true;
  };
  if (rule.Kind == cfkDuplicateValues || rule.Kind == cfkUniqueValues) {
    std::u16string key;
    if (!DuplicateKey(value, key)) return false;
    const TRangeStats& stats = StatsOf(ARule, numbers, AContext.ValuesVersion, AContext.MaxCol, AContext.MaxRow);
    TRangeStats& counted = FStats[ARule];
    if (!counted.HasCounts) {
      counted.Counts.clear();
      for (const TCellRange& range : rule.Ranges) {
        const TCellRange r = range.Normalize();
        std::u16string k;
        for (int32_t row = r.StartRow; row <= std::min(r.EndRow, AContext.MaxRow); ++row)
          for (int32_t col = r.StartCol; col <= std::min(r.EndCol, AContext.MaxCol); ++col)
            if (DuplicateKey(AContext.ValueAt(col, row), k)) ++counted.Counts[k];
      }
      counted.HasCounts = true;
    }
    (void)stats;
    const auto it = counted.Counts.find(key);
    const int32_t count = it != counted.Counts.end() ? it->second : 0;
    return rule.Kind == cfkDuplicateValues ? count > 1 : count == 1;
  }
  if (value.Kind != cvkNumber || !std::isfinite(value.Number)) return false;
  const double v = value.Number;
  const std::vector<double>& sorted =
      StatsOf(ARule, numbers, AContext.ValuesVersion, AContext.MaxCol, AContext.MaxRow).Sorted;
  if (sorted.empty()) return false;
  const size_t n = sorted.size();
  if (rule.Kind == cfkTop10) {
    // The rank's count of values (a percent of them, at least one); ties at
    // the edge all belong.
    int64_t count = rule.Percent ? static_cast<int64_t>(std::floor(static_cast<double>(n) * rule.Rank / 100.0))
                                 : rule.Rank;
    count = std::clamp<int64_t>(count, 1, static_cast<int64_t>(n));
    if (rule.Rank <= 0) return false;
    return rule.Bottom ? v <= sorted[static_cast<size_t>(count - 1)] : v >= sorted[n - static_cast<size_t>(count)];
  }
  double sum = 0;
  for (const double x : sorted) sum += x;
  const double mean = sum / static_cast<double>(n);
  double limit = mean;
  if (rule.StdDev > 0 && !rule.EqualAverage) {
    // The standard deviation of all the range's numbers (the population's).
    double squares = 0;
    for (const double x : sorted) squares += (x - mean) * (x - mean);
    const double deviation = std::sqrt(squares / static_cast<double>(n));
    limit = rule.AboveAverage ? mean + rule.StdDev * deviation : mean - rule.StdDev * deviation;
  }
  if (rule.AboveAverage) return rule.EqualAverage ? v >= limit : v > limit;
  return rule.EqualAverage ? v <= limit : v < limit;
}

bool TConditionalFormatList::Evaluate(int32_t ACol, int32_t ARow, std::u16string_view ADisplayText, bool AIsNumber,
                                      double ANumber, TCellFormat& AFmt, const TCfContext* AContext) const {
  if (FRules.empty()) return false;
  EnsureIndex();
  FIndex.Collect(ACol, ARow, FScratch);
  bool matched = false;
  for (const int32_t i : FScratch) {
    const TConditionalFormatRule& rule = FRules[static_cast<size_t>(i)];
    if (rule.Kind == cfkContainsBlanks || rule.Kind == cfkNotContainsBlanks) {
      if (TrimView(ADisplayText).empty() != (rule.Kind == cfkContainsBlanks)) continue;
    } else if (!IsTextKind(rule.Kind)) {
      if (AContext == nullptr || !ContextHolds(static_cast<size_t>(i), ACol, ARow, *AContext)) continue;
    } else if (
               !ConditionHolds(rule, FOperands[static_cast<size_t>(i)], ADisplayText, AIsNumber, ANumber)) continue;
    if (rule.HasFill) AFmt.Fill = rule.Fill;
    if (rule.HasFontColor) AFmt.Font.Color = rule.FontColor;
    if (rule.HasBold) AFmt.Font.Bold = rule.Bold;
    if (rule.HasItalic) AFmt.Font.Italic = rule.Italic;
    if (rule.HasUnderline) AFmt.Font.Underline = rule.Underline;
    if (rule.HasStrike) AFmt.Font.Strikethrough = rule.Strike;
    if (rule.HasBorder) AFmt.Border = rule.Border;
    if (rule.HasNumberFormat) AFmt.NumberFormat = rule.NumberFormat;
    matched = true;
    if (rule.StopIfTrue) break;
  }
  return matched;
}

const TConditionalFormatList::TRangeStats& TConditionalFormatList::StatsOf(size_t ARule, const TCfNumberAt& ANumbers,
                                                                           uint64_t AVersion, int32_t AMaxCol,
                                                                           int32_t AMaxRow) const {
  if (FStats.size() != FRules.size()) FStats.assign(FRules.size(), TRangeStats{});
  TRangeStats& stats = FStats[ARule];
  if (stats.Valid && stats.Version == AVersion) return stats;
  stats.Sorted.clear();
  stats.HasCounts = false;
  for (const TCellRange& range : FRules[ARule].Ranges) {
    const TCellRange r = range.Normalize();
    for (int32_t row = r.StartRow; row <= std::min(r.EndRow, AMaxRow); ++row)
      for (int32_t col = r.StartCol; col <= std::min(r.EndCol, AMaxCol); ++col) {
        double v = 0;
        if (ANumbers(col, row, v) && std::isfinite(v)) stats.Sorted.push_back(v);
      }
  }
  std::sort(stats.Sorted.begin(), stats.Sorted.end());
  stats.Version = AVersion;
  stats.Valid = true;
  return stats;
}

bool TConditionalFormatList::EvaluateVisual(int32_t ACol, int32_t ARow, const TCfNumberAt& ANumbers,
                                            uint64_t AValuesVersion, TCfVisual& AVisual,
                                            const TCorvaniteTheme* ATheme) const {
  AVisual = TCfVisual{};
  if (FRules.empty()) return false;
  EnsureIndex();
  FIndex.Collect(ACol, ARow, FScratch);
  double value = 0;
  bool haveValue = false, askedValue = false;
  for (const int32_t i : FScratch) {
    const TConditionalFormatRule& rule = FRules[static_cast<size_t>(i)];
    const TCfRuleKind kind = rule.Kind;
    if ((kind != cfkColorScale || AVisual.HasColor) && (kind != cfkDataBar || AVisual.HasBar) &&
        (kind != cfkIconSet || AVisual.HasIcon))
      continue;
    if (!askedValue) {
      haveValue = ANumbers(ACol, ARow, value) && std::isfinite(value);
      askedValue = true;
    }
    if (!haveValue) return AVisual.HasColor || AVisual.HasBar || AVisual.HasIcon;
    const std::vector<double>& sorted = StatsOf(static_cast<size_t>(i), ANumbers, AValuesVersion).Sorted;
    if (sorted.empty()) continue;
    if (kind == cfkColorScale) {
      const std::vector<TCfValuePoint>& points = rule.ColorScale;
      if (points.size() < 2) continue;
      std::vector<double> at(points.size());
      bool ok = true;
      for (size_t k = 0; k < points.size() && ok; ++k) ok = PointValue(points[k], sorted, at[k]);
      if (!ok) continue;
      size_t k = 0;
      while (k + 2 < points.size() && value > at[k + 1]) ++k;
      const double span = at[k + 1] - at[k];
      const double t = span > 0 ? std::clamp((value - at[k]) / span, 0.0, 1.0) : (value >= at[k + 1] ? 1.0 : 0.0);
      AVisual.Color =
          TColorRef::FromARGB(Blend(ResolveColor(points[k].Color, ATheme), ResolveColor(points[k + 1].Color, ATheme), t));
      AVisual.HasColor = true;
    } else if (kind == cfkDataBar) {
      const TCfDataBar& bar = rule.DataBar;
      double lo = 0, hi = 0;
      if (!PointValue(bar.Min, sorted, lo) || !PointValue(bar.Max, sorted, hi)) continue;
      if (hi < lo) std::swap(lo, hi);
      const double minLen = std::clamp(bar.MinLength, 0, 100) / 100.0;
      const double maxLen = std::clamp(std::max(bar.MinLength, bar.MaxLength), 0, 100) / 100.0;
      const double v = std::clamp(value, lo, hi);
      const bool split = bar.Axis != cbaNone && (bar.Axis == cbaMiddle || (lo < 0 && hi > 0));
      AVisual.BarNegative = value < 0 && split;
      if (split) {
        // Positive bars grow right of the axis, negative ones left of it.
        const double axis = bar.Axis == cbaMiddle ? 0.5 : -lo / (hi - lo);
        const double room = value < 0 ? axis : 1 - axis;
        const double extent = value < 0 ? (lo < 0 ? v / lo : 0) : (hi > 0 ? v / hi : 0);
        AVisual.AxisAt = axis;
        AVisual.BarLength = room * (minLen + (maxLen - minLen) * std::clamp(extent, 0.0, 1.0));
        AVisual.BarStart = value < 0 ? axis - AVisual.BarLength : axis;
      } else {
        const double t = hi > lo ? (v - lo) / (hi - lo) : 1.0;
        AVisual.BarLength = minLen + (maxLen - minLen) * t;
        AVisual.BarStart = 0;
      }
      if (bar.Direction == cbdRightToLeft) {
        AVisual.BarStart = 1 - AVisual.BarStart - AVisual.BarLength;
        if (AVisual.AxisAt >= 0) AVisual.AxisAt = 1 - AVisual.AxisAt;
      }
      const bool negative = AVisual.BarNegative;
      AVisual.BarColor = negative && !bar.NegativeSameAsPositive ? bar.NegativeColor : bar.Color;
      AVisual.BarGradient = bar.Gradient;
      AVisual.BarBorder = bar.Border;
      AVisual.BarBorderColor = negative && !bar.NegativeBorderSameAsPositive ? bar.NegativeBorderColor : bar.BorderColor;
      AVisual.AxisColor = bar.AxisColor;
      AVisual.HasBar = true;
      AVisual.ShowValue = AVisual.ShowValue && rule.ShowValue;
    } else {
      const TCfIconSet& icons = rule.IconSet;
      const int32_t n = static_cast<int32_t>(icons.Thresholds.size());
      if (n < 1) continue;
      int32_t chosen = 0;
      for (int32_t k = n - 1; k > 0; --k) {
        double at = 0;
        if (!PointValue(icons.Thresholds[static_cast<size_t>(k)], sorted, at)) continue;
        if (icons.Thresholds[static_cast<size_t>(k)].Gte ? value >= at : value > at) {
          chosen = k;
          break;
        }
      }
      if (icons.Reverse) chosen = n - 1 - chosen;
      AVisual.Icon = static_cast<size_t>(chosen) < icons.CustomIcons.size()
                         ? icons.CustomIcons[static_cast<size_t>(chosen)]
                         : TCfIcon{icons.Set, chosen};
      AVisual.HasIcon = AVisual.Icon.Set != cisNoIcons;
      AVisual.ShowValue = AVisual.ShowValue && rule.ShowValue;
    }
  }
  return AVisual.HasColor || AVisual.HasBar || AVisual.HasIcon;
}

namespace {

// The formulas of a rule, each through ARewrite: the file's formulas, an
// expression made in code, and the points given by formula.
template <typename F>
void RewriteRuleFormulas(TConditionalFormatRule& ARule, F&& ARewrite) {
  for (std::u16string& f : ARule.Formulas) f = ARewrite(f);
  if (ARule.Kind == cfkExpression && ARule.Formulas.empty() && !ARule.Formula1.empty())
    ARule.Formula1 = ARewrite(ARule.Formula1);
  const auto point = [&](TCfValuePoint& APoint) {
    if (APoint.Kind == cfvFormula && !APoint.Value.empty()) APoint.Value = ARewrite(APoint.Value);
  };
  for (TCfValuePoint& p : ARule.ColorScale) point(p);
  point(ARule.DataBar.Min);
  point(ARule.DataBar.Max);
  for (TCfValuePoint& p : ARule.IconSet.Thresholds) point(p);
}

}  // namespace

void TConditionalFormatList::RewriteFormulas(const std::function<std::u16string(std::u16string_view)>& ARewrite) {
  for (TConditionalFormatRule& rule : FRules) RewriteRuleFormulas(rule, ARewrite);
  Changed();
}

void TConditionalFormatList::AdjustFormulas(std::u16string_view ATargetSheet, bool AOnTargetSheet, bool AIsRows,
                                            int32_t AStart, int32_t ADelta) {
  const TShiftAxis axis = AIsRows ? saRows : saColumns;
  RewriteFormulas([&](std::u16string_view AFormula) {
    return AdjustFormula(AFormula, ATargetSheet, AOnTargetSheet, axis, AStart, ADelta);
  });
}

void TConditionalFormatList::AdjustFormulasForMove(std::u16string_view ATargetSheet, bool AOnTargetSheet,
                                                   bool AIsRows, int32_t AStart, int32_t ACount,
                                                   int32_t AFinalStart) {
  const TShiftAxis axis = AIsRows ? saRows : saColumns;
  RewriteFormulas([&](std::u16string_view AFormula) {
    return AdjustFormulaForMove(AFormula, ATargetSheet, AOnTargetSheet, axis, AStart, ACount, AFinalStart);
  });
}

void TConditionalFormatList::Shift(int32_t AStart, int32_t ADelta, bool AColumns) {
  const TShiftAxis axis = AColumns ? saColumns : saRows;
  if (ADelta < 0) {
    // A formula is written for the rule's top left cell. When that cell is
    // deleted, the formula is first seen from the cell that takes its place
    // (the one the deletion brings there), whose references the sheet's
    // rewrite then moves like every other.
    const int64_t lastDeleted = static_cast<int64_t>(AStart) - ADelta - 1;
    for (TConditionalFormatRule& rule : FRules) {
      if (rule.Ranges.empty()) continue;
      const TCellRange front = rule.Ranges.front().Normalize();
      const int32_t at = AColumns ? front.StartCol : front.StartRow;
      if (at < AStart || at > lastDeleted) continue;
      std::vector<TConditionalFormatRule> moved{rule};
      ShiftRuleRanges(moved, axis, AStart, ADelta, [](const TConditionalFormatRule&) { return false; });
      if (moved.empty()) continue;
      const TCellRange next = moved.front().Ranges.front().Normalize();
      // The new top left cell's place before the deletion.
      int64_t col = next.StartCol;
      int64_t row = next.StartRow;
      int64_t& index = AColumns ? col : row;
      if (index >= AStart) index -= ADelta;
      const auto dc = static_cast<int32_t>(col - front.StartCol);
      const auto dr = static_cast<int32_t>(row - front.StartRow);
      if (dc != 0 || dr != 0)
        RewriteRuleFormulas(rule, [&](std::u16string_view AFormula) { return OffsetSharedFormula(AFormula, dc, dr); });
    }
  }
  ShiftRuleRanges(FRules, axis, AStart, ADelta, [](const TConditionalFormatRule&) { return false; });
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
