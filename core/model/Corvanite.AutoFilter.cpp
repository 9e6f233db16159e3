#include "Corvanite.AutoFilter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <unordered_set>

#include "Corvanite.Base.Clock.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Base.Unicode.h"
#include "Corvanite.CellFormat.h"
#include "Corvanite.DateSerial.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.Structure.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// Whether AText (folded) matches APattern (folded): "*" any run, "?" any one
// character, "~" makes the next one literal.
bool FilterWildcardMatch(std::u16string_view APattern, std::u16string_view AText) {
  size_t p = 0, t = 0, starP = std::u16string_view::npos, starT = 0;
  while (t < AText.size()) {
    if (p < APattern.size()) {
      const char16_t c = APattern[p];
      if (c == u'*') {
        starP = ++p;
        starT = t;
        continue;
      }
      const bool escaped = c == u'~' && p + 1 < APattern.size();
      const char16_t want = escaped ? APattern[p + 1] : c;
      if ((!escaped && c == u'?') || want == AText[t]) {
        p += escaped ? 2 : 1;
        ++t;
        continue;
      }
    }
    if (starP == std::u16string_view::npos) return false;
    p = starP;
    t = ++starT;
  }
  while (p < APattern.size() && APattern[p] == u'*') ++p;
  return p == APattern.size();
}

// The day numbers [From, To) a dynamic date filter takes about today, or the
// months (1 to 12) it takes in any year.
struct TFilterDates {
  bool Valid = false;
  bool AnyYear = false;
  int64_t From = 0, To = 0;
  int32_t FirstMonth = 0, LastMonth = 0;
};

TFilterDates FilterDatesOf(std::u16string_view AType, int64_t AToday) {
  TFilterDates d;
  int32_t y = 0, m = 0, day = 0;
  if (!DecodeDateSerial(AToday, y, m, day)) return d;
  // The first day of month AMonth (0-based, counted from year 0).
  const auto monthStart = [](int64_t AMonth) {
    double serial = 0;
    (void)EncodeDateSerial(static_cast<int32_t>(AMonth / 12), static_cast<int32_t>(AMonth % 12) + 1, 1, serial);
    return static_cast<int64_t>(serial);
  };
  const auto months = [&](int64_t AFirst, int64_t ACount) {
    d.Valid = true;
    d.From = monthStart(AFirst);
    d.To = monthStart(AFirst + ACount);
  };
  const auto days = [&](int64_t AFrom, int64_t ATo) {
    d.Valid = true;
    d.From = AFrom;
    d.To = ATo;
  };
  const int64_t month = static_cast<int64_t>(y) * 12 + (m - 1);
  const int64_t quarter = month - (m - 1) % 3;
  const int64_t year = month - (m - 1);
  const int64_t week = AToday - DayOfWeekOfDayNumber(AToday);
  if (AType == u"today") days(AToday, AToday + 1);
  else if (AType == u"yesterday") days(AToday - 1, AToday);
  else if (AType == u"tomorrow") days(AToday + 1, AToday + 2);
  else if (AType == u"thisWeek") days(week, week + 7);
  else if (AType == u"lastWeek") days(week - 7, week);
  else if (AType == u"nextWeek") days(week + 7, week + 14);
  else if (AType == u"thisMonth") months(month, 1);
  else if (AType == u"lastMonth") months(month - 1, 1);
  else if (AType == u"nextMonth") months(month + 1, 1);
  else if (AType == u"thisQuarter") months(quarter, 3);
  else if (AType == u"lastQuarter") months(quarter - 3, 3);
  else if (AType == u"nextQuarter") months(quarter + 3, 3);
  else if (AType == u"thisYear") months(year, 12);
  else if (AType == u"lastYear") months(year - 12, 12);
  else if (AType == u"nextYear") months(year + 12, 12);
  else if (AType == u"yearToDate") days(monthStart(year), AToday + 1);
  else if (AType.size() == 2 && AType[0] == u'Q' && AType[1] >= u'1' && AType[1] <= u'4') {
    d.Valid = d.AnyYear = true;
    d.FirstMonth = (AType[1] - u'1') * 3 + 1;
    d.LastMonth = d.FirstMonth + 2;
  } else if (AType.size() >= 2 && AType.size() <= 3 && AType[0] == u'M') {
    int32_t n = 0;
    for (size_t i = 1; i < AType.size(); ++i)
      n = AType[i] >= u'0' && AType[i] <= u'9' ? n * 10 + (AType[i] - u'0') : -100;
    if (n >= 1 && n <= 12) {
      d.Valid = d.AnyYear = true;
      d.FirstMonth = d.LastMonth = n;
    }
  }
  return d;
}

// Whether two colours are the same: the same theme colour, or the same RGB.
bool SameFilterColor(const TColorRef& A, const TColorRef& B) {
  if (A.IsThemeColor() || B.IsThemeColor())
    return A.ThemeIndex == B.ThemeIndex && std::fabs(A.Tint - B.Tint) < 1e-6;
  return (A.ARGB & 0xFFFFFF) == (B.ARGB & 0xFFFFFF);
}

// The criteria of one filter prepared for testing many rows: accepted values
// in a hash set, folded once when the case does not matter; the criteria
// files keep (comparisons, top or bottom, dynamic and colour filters) with
// their thresholds taken from the column's data rows once.
class TRowMatcher {
 public:
  TRowMatcher(const TWorksheet& ASheet, const TCorvaniteStyleSheet* AStyleSheet, const TCellRange& ARange,
              const std::map<int32_t, TAutoFilterColumn>& AColumns)
      : FSheet(ASheet), FStyleSheet(AStyleSheet) {
    for (const auto& [col, column] : AColumns) {
      if (!column.Active || col < ARange.StartCol || col > ARange.EndCol) continue;
      if (column.HasKeptCriteria()) {
        FKept.push_back(MakeKept(column, ARange));
        continue;
      }
      TCriterion c;
      c.Col = col;
      c.MatchCase = column.MatchCase;
      c.IsContains = !column.Contains.empty();
      if (c.IsContains) {
        c.Contains = c.MatchCase ? column.Contains : UnicodeLowerCase(column.Contains);
      } else {
        for (const std::u16string& v : column.Values) c.Values.insert(c.MatchCase ? v : UnicodeLowerCase(v));
      }
      FCriteria.push_back(std::move(c));
    }
    // Rows with nothing stored or spilled in the tested columns all show
    // blanks, so they share one answer.
    FBlankPasses = std::all_of(FCriteria.begin(), FCriteria.end(), [](const TCriterion& c) { return c.Passes(u""); });
  }

  [[nodiscard]] bool Passes(int32_t ARow) const {
    if (!PassesValues(ARow)) return false;
    for (const TKept& k : FKept)
      if (!KeptPasses(k, ARow)) return false;
    return true;
  }

 private:
  struct TCriterion {
    int32_t Col = 0;
    bool MatchCase = false;
    bool IsContains = false;
    std::u16string Contains;
    std::unordered_set<std::u16string> Values;

    // AText is folded already when the case does not matter.
    [[nodiscard]] bool Passes(const std::u16string& AText) const {
      if (IsContains) return AText.find(Contains) != std::u16string::npos;
      return Values.count(AText) != 0;
    }
  };

  enum TKeptKind : uint8_t { kkComparisons, kkNumberSpan, kkDates, kkColor, kkNone };
  enum TCompareOp : uint8_t { coEqual, coNotEqual, coLess, coLessEqual, coGreater, coGreaterEqual };
  struct TComparison {
    TCompareOp Op = coEqual;
    bool IsNumber = false;
    double Number = 0;
    std::u16string Folded;
  };
  struct TKept {
    int32_t Col = 0;
    TKeptKind Kind = kkNone;
    std::vector<TComparison> Comparisons;
    bool And = false;
    // Numbers in [Low, High] pass (top and bottom, above and below the
    // average: Strict leaves out the ends).
    double Low = 0, High = 0;
    bool Strict = false;
    TFilterDates Dates;
    bool CellColor = true;
    bool HasColor = false;
    TColorRef Color;
  };

  [[nodiscard]] bool PassesValues(int32_t ARow) const {
    if (FCriteria.empty()) return true;
    if (IsBlankRow(ARow)) return FBlankPasses;
    for (const TCriterion& c : FCriteria) {
      const std::u16string text = FSheet.GetDisplayText(TCellAddress{c.Col, ARow}, FStyleSheet);
      if (!c.Passes(c.MatchCase ? text : UnicodeLowerCase(text))) return false;
    }
    return true;
  }

  [[nodiscard]] TKept MakeKept(const TAutoFilterColumn& AColumn, const TCellRange& ARange) const {
    TKept k;
    k.Col = AColumn.Col;
    if (!AColumn.Comparisons.empty()) {
      k.Kind = kkComparisons;
      k.And = AColumn.ComparisonsAnd;
      for (const TAutoFilterColumn::TComparison& c : AColumn.Comparisons) {
        TComparison one;
        static const std::pair<std::u16string_view, TCompareOp> kOps[] = {
            {u"notEqual", coNotEqual},   {u"lessThan", coLess},     {u"lessThanOrEqual", coLessEqual},
            {u"greaterThan", coGreater}, {u"greaterThanOrEqual", coGreaterEqual}};
        for (const auto& [name, op] : kOps)
          if (SameTextAscii(c.Operator, name)) one.Op = op;
        one.IsNumber = TryTextToNumber(c.Value, u'.', one.Number);
        one.Folded = UnicodeLowerCase(c.Value);
        k.Comparisons.push_back(std::move(one));
      }
      return k;
    }
    if (AColumn.HasColor) {
      k.Kind = kkColor;
      k.CellColor = AColumn.ColorCellColor;
      k.HasColor = AColumn.HasColorValue;
      k.Color = AColumn.Color;
      return k;
    }
    if (AColumn.HasTop10) {
      const std::vector<double> numbers = ColumnNumbers(AColumn.Col, ARange);
      k.Kind = kkNumberSpan;
      if (numbers.empty()) {
        k.Low = 1;  // an empty span: nothing passes
        return k;
      }
      std::vector<double> sorted = numbers;
      std::sort(sorted.begin(), sorted.end());
      const auto n = static_cast<double>(sorted.size());
      double count = AColumn.Top10Percent ? std::floor(n * AColumn.Top10Value / 100) : AColumn.Top10Value;
      if (!(count >= 1)) count = 1;
      const auto take = static_cast<size_t>(std::min(count, n));
      k.Low = AColumn.Top10Top ? sorted[sorted.size() - take] : -std::numeric_limits<double>::infinity();
      k.High = AColumn.Top10Top ? std::numeric_limits<double>::infinity() : sorted[take - 1];
      return k;
    }
    const std::u16string& type = AColumn.DynamicType;
    if (type == u"aboveAverage" || type == u"belowAverage") {
      const std::vector<double> numbers = ColumnNumbers(AColumn.Col, ARange);
      k.Kind = kkNumberSpan;
      k.Strict = true;
      double sum = 0;
      for (const double v : numbers) sum += v;
      const double average = numbers.empty() ? 0 : sum / static_cast<double>(numbers.size());
      k.Low = type == u"aboveAverage" ? average : -std::numeric_limits<double>::infinity();
      k.High = type == u"aboveAverage" ? std::numeric_limits<double>::infinity() : average;
      if (numbers.empty()) k.Low = k.High = 0;
      return k;
    }
    const double now = NowDateTime() - (FSheet.Date1904() ? static_cast<double>(kDate1904Offset) : 0.0);
    k.Dates = FilterDatesOf(type, static_cast<int64_t>(std::floor(now)));
    k.Kind = k.Dates.Valid ? kkDates : kkNone;
    return k;
  }

  // The numbers of the column's data rows.
  [[nodiscard]] std::vector<double> ColumnNumbers(int32_t ACol, const TCellRange& ARange) const {
    std::vector<double> numbers;
    const int32_t last = std::min(ARange.EndRow, FSheet.UsedMaxRow());
    for (int32_t r = ARange.StartRow + 1; r <= last; ++r) {
      const TCellValue v = FSheet.GetEffectiveValue(TCellAddress{ACol, r});
      if (v.Kind == cvkNumber && std::isfinite(v.Number)) numbers.push_back(v.Number);
    }
    return numbers;
  }

  [[nodiscard]] bool KeptPasses(const TKept& AKept, int32_t ARow) const {
    const TCellAddress at{AKept.Col, ARow};
    switch (AKept.Kind) {
      case kkComparisons: {
        const TCellValue value = FSheet.GetEffectiveValue(at);
        const bool isNumber = value.Kind == cvkNumber;
        const std::u16string text = UnicodeLowerCase(FSheet.GetDisplayText(at, FStyleSheet));
        bool result = AKept.And;
        for (const TComparison& c : AKept.Comparisons) {
          const bool holds = ComparisonHolds(c, isNumber, value.Number, text);
          result = AKept.And ? result && holds : result || holds;
        }
        return result;
      }
      case kkNumberSpan: {
        const TCellValue value = FSheet.GetEffectiveValue(at);
        if (value.Kind != cvkNumber || !std::isfinite(value.Number)) return false;
        if (AKept.Strict) return value.Number > AKept.Low && value.Number < AKept.High;
        return value.Number >= AKept.Low && value.Number <= AKept.High;
      }
      case kkDates: {
        const TCellValue value = FSheet.GetEffectiveValue(at);
        if (value.Kind != cvkNumber || !std::isfinite(value.Number)) return false;
        const auto day = static_cast<int64_t>(std::floor(value.Number));
        if (!AKept.Dates.AnyYear) return day >= AKept.Dates.From && day < AKept.Dates.To;
        int32_t y = 0, m = 0, d = 0;
        return DecodeDateSerial(day, y, m, d) && m >= AKept.Dates.FirstMonth && m <= AKept.Dates.LastMonth;
      }
      case kkColor: {
        const TCellFormat format = FSheet.ResolveFormat(at, FStyleSheet);
        if (AKept.CellColor) {
          const bool filled = format.Fill.PatternType != 0;
          if (!AKept.HasColor) return !filled;
          return filled && SameFilterColor(format.Fill.ForegroundColor, AKept.Color);
        }
        if (!AKept.HasColor) return format.Font.Color == TCellFontInfo{}.Color;
        return SameFilterColor(format.Font.Color, AKept.Color);
      }
      case kkNone: break;
    }
    return true;
  }

  // A file's comparison as the common programs make it: numbers against
  // numbers, texts without case (equal and not equal through wildcards);
  // a number and a text are never equal and never in order.
  [[nodiscard]] static bool ComparisonHolds(const TComparison& AComparison, bool AIsNumber, double ANumber,
                                            const std::u16string& AFoldedText) {
    const TCompareOp op = AComparison.Op;
    if (op == coEqual || op == coNotEqual) {
      const bool equal = AIsNumber && AComparison.IsNumber ? ANumber == AComparison.Number
                                                           : FilterWildcardMatch(AComparison.Folded, AFoldedText);
      return equal == (op == coEqual);
    }
    int order = 0;
    if (AComparison.IsNumber) {
      if (!AIsNumber) return false;
      order = ANumber < AComparison.Number ? -1 : ANumber > AComparison.Number ? 1 : 0;
    } else {
      if (AIsNumber || AFoldedText.empty()) return false;
      order = AFoldedText.compare(AComparison.Folded);
      order = order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    switch (op) {
      case coLess: return order < 0;
      case coLessEqual: return order <= 0;
      case coGreater: return order > 0;
      default: return order >= 0;
    }
  }

  [[nodiscard]] bool IsBlankRow(int32_t ARow) const noexcept {
    return std::none_of(FCriteria.begin(), FCriteria.end(), [&](const TCriterion& c) {
      return FSheet.FindCell(c.Col, ARow).Assigned() || FSheet.Spills().IsSpillChild(c.Col, ARow);
    });
  }

  const TWorksheet& FSheet;
  const TCorvaniteStyleSheet* FStyleSheet;
  std::vector<TCriterion> FCriteria;
  std::vector<TKept> FKept;
  bool FBlankPasses = true;
};

bool IsValidFilterRange(const TCellRange& ARange) noexcept {
  return ARange.StartCol >= 1 && ARange.StartRow >= 1 && ARange.EndCol >= ARange.StartCol &&
         ARange.EndRow >= ARange.StartRow;
}

// The first table on the filter's header row whose columns overlap it.
const TSheetTable* TableOnHeaderRow(const TSheetTableList& ATables, const TCellRange& AFilter, bool AButtonsOnly) {
  for (const auto& table : ATables.Items()) {
    if (AButtonsOnly && !table->ShowAutoFilter) continue;
    if (table->HeaderRow() != AFilter.StartRow) continue;
    const TCellRange t = table->Ref.Normalize();
    if (t.StartCol > AFilter.EndCol || t.EndCol < AFilter.StartCol) continue;
    return table.get();
  }
  return nullptr;
}

}  // namespace

// RowPasses is asked for one row at a time (SUBTOTAL over a filtered range):
// the matcher, whose top and average thresholds read the whole column, is
// built once per state of the filter and the sheet.
struct TSheetAutoFilter::TMatcherCache {
  std::mutex Lock;
  uint64_t SheetId = 0;
  uint64_t SheetVersion = 0;
  const TCorvaniteStyleSheet* StyleSheet = nullptr;
  uint64_t Stamp = 0;
  int64_t Day = 0;
  std::function<bool(int32_t)> Passes;  // empty until built
};

void TSheetAutoFilter::Touch() noexcept {
  static std::atomic<uint64_t> stamps{0};
  FStamp = ++stamps;
}

TSheetAutoFilter::TSheetAutoFilter() = default;

TSheetAutoFilter::~TSheetAutoFilter() = default;

void TSheetAutoFilter::Clear() {
  FColumns.clear();
  FActive = false;
  Touch();
}

void TSheetAutoFilter::SetRangeChecked(const TCellRange& ARange) {
  FRange = ARange.Normalize();
  FActive = IsValidFilterRange(FRange);
  Touch();
}

void TSheetAutoFilter::Enable(const TCellRange& ARange) {
  FColumns.clear();
  SetRangeChecked(ARange);
}

void TSheetAutoFilter::Disable(TObject* ASheet) {
  auto* sheet = dynamic_cast<TWorksheet*>(ASheet);
  if (sheet != nullptr && FActive) {
    TRowColSizing& sizing = sheet->Sizing();
    const auto& hidden = sizing.HiddenRows();
    std::vector<int32_t> rows;
    for (auto it = hidden.upper_bound(FRange.StartRow); it != hidden.end() && it->first <= FRange.EndRow; ++it)
      rows.push_back(it->first);
    for (const int32_t r : rows) sizing.SetRowHidden(r, false);
  }
  Clear();
}

bool TSheetAutoFilter::IsFilterHeaderCell(int32_t ACol, int32_t ARow) const noexcept {
  return FActive && ARow == FRange.StartRow && ACol >= FRange.StartCol && ACol <= FRange.EndCol;
}

bool TSheetAutoFilter::ColumnHasFilter(int32_t ACol) const noexcept {
  const auto it = FColumns.find(ACol);
  return it != FColumns.end() && it->second.Active;
}

TCellRange TSheetAutoFilter::DataSortRange(const TSheetTableList* ATables) const {
  TCellRange r = FRange.Normalize();
  if (ATables == nullptr) return r;
  if (const TSheetTable* table = TableOnHeaderRow(*ATables, r, false); table != nullptr && table->HasTotalsRow) {
    const int32_t lastRow = table->Ref.Normalize().EndRow;
    if (r.EndRow >= lastRow) r.EndRow = lastRow - 1;
  }
  return r;
}

void TSheetAutoFilter::SetColumnValues(int32_t ACol, const std::vector<std::u16string>& AValues, bool AMatchCase) {
  TAutoFilterColumn column;
  column.Col = ACol;
  column.Active = true;
  column.Values = AValues;
  column.MatchCase = AMatchCase;
  FColumns[ACol] = std::move(column);
  Touch();
}

void TSheetAutoFilter::SetColumnContains(int32_t ACol, const std::u16string& AContains, bool AMatchCase) {
  TAutoFilterColumn column;
  column.Col = ACol;
  column.Active = true;
  column.Contains = AContains;
  column.MatchCase = AMatchCase;
  FColumns[ACol] = std::move(column);
  Touch();
}

void TSheetAutoFilter::SetColumnKept(const TAutoFilterColumn& AColumn) {
  TAutoFilterColumn column = AColumn;
  column.Active = true;
  column.Values.clear();
  column.Contains.clear();
  FColumns[column.Col] = std::move(column);
  Touch();
}

void TSheetAutoFilter::ClearColumn(int32_t ACol) {
  FColumns.erase(ACol);
  Touch();
}

bool TSheetAutoFilter::RowPasses(const TObject* ASheet, const TCorvaniteStyleSheet* AStyleSheet, int32_t ARow) const {
  const auto* sheet = dynamic_cast<const TWorksheet*>(ASheet);
  if (sheet == nullptr || !FActive || ARow <= FRange.StartRow || ARow > FRange.EndRow) return true;
  if (!FCache) FCache = std::make_shared<TMatcherCache>();
  std::function<bool(int32_t)> passes;
  {
    const auto day = static_cast<int64_t>(std::floor(NowDateTime()));
    const std::lock_guard<std::mutex> lock(FCache->Lock);
    TMatcherCache& c = *FCache;
    if (!c.Passes || c.SheetId != sheet->Id() || c.SheetVersion != sheet->ContentVersion() ||
        c.StyleSheet != AStyleSheet || c.Stamp != FStamp || c.Day != day) {
      auto matcher = std::make_shared<const TRowMatcher>(*sheet, AStyleSheet, FRange, FColumns);
      c.Passes = [matcher](int32_t ARow) { return matcher->Passes(ARow); };
      c.SheetId = sheet->Id();
      c.SheetVersion = sheet->ContentVersion();
      c.StyleSheet = AStyleSheet;
      c.Stamp = FStamp;
      c.Day = day;
    }
    passes = c.Passes;
  }
  return passes(ARow);
}

void TSheetAutoFilter::Apply(TObject* ASheet, const TCorvaniteStyleSheet* AStyleSheet) const {
  auto* sheet = dynamic_cast<TWorksheet*>(ASheet);
  if (sheet == nullptr || !FActive) return;
  const TRowMatcher matcher(*sheet, AStyleSheet, FRange, FColumns);
  TRowColSizing& sizing = sheet->Sizing();
  for (int32_t r = FRange.StartRow + 1; r <= FRange.EndRow; ++r) {
    const bool hide = !matcher.Passes(r);
    if (sizing.IsRowHidden(r) != hide) sizing.SetRowHidden(r, hide);
  }
}

void TSheetAutoFilter::CollectUniqueValues(const TObject* ASheet, const TCorvaniteStyleSheet* AStyleSheet,
                                           int32_t ACol, std::vector<std::u16string>& AValues) const {
  AValues.clear();
  const auto* sheet = dynamic_cast<const TWorksheet*>(ASheet);
  if (sheet == nullptr || !FActive) return;
  // Numbers come first in numeric order (12, 18, 120), then texts by
  // collation, the blank last, as the common programs list them.
  struct TEntry {
    std::u16string Text;
    bool IsNumber = false;
    double Number = 0;
  };
  std::vector<TEntry> entries;
  std::unordered_set<std::u16string> seen;
  bool blankSeen = false;
  for (int32_t r = FRange.StartRow + 1; r <= FRange.EndRow; ++r) {
    if (!sheet->FindCell(ACol, r).Assigned() && !sheet->Spills().IsSpillChild(ACol, r)) {
      if (!blankSeen) {
        blankSeen = true;
        if (seen.insert(std::u16string()).second) entries.emplace_back();
      }
      continue;
    }
    std::u16string text = sheet->GetDisplayText(TCellAddress{ACol, r}, AStyleSheet);
    if (!seen.insert(UnicodeLowerCase(text)).second) continue;
    const TCellValue value = sheet->GetEffectiveValue(TCellAddress{ACol, r});
    entries.push_back(TEntry{std::move(text), value.Kind == cvkNumber, value.Kind == cvkNumber ? value.Number : 0});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
    if (a.IsNumber != b.IsNumber) return a.IsNumber;
    if (a.IsNumber) return a.Number < b.Number;
    if (a.Text.empty() != b.Text.empty()) return b.Text.empty();
    return CompareTextCollated(a.Text, b.Text) < 0;
  });
  AValues.reserve(entries.size());
  for (TEntry& e : entries) AValues.push_back(std::move(e.Text));
}

void TSheetAutoFilter::ShiftRows(int32_t AStartRow, int32_t ADelta) {
  Touch();
  if (!FActive || ADelta == 0) return;
  bool deleted = false;
  TCellRange r = AdjustRange(FRange, saRows, AStartRow, ADelta, deleted);
  if (deleted || !ClampRangeToSheet(r, saRows) || r.EndRow < r.StartRow)
    Clear();
  else
    FRange = r;
}

void TSheetAutoFilter::ShiftColumns(int32_t AStartCol, int32_t ADelta) {
  Touch();
  if (!FActive || ADelta == 0) return;
  bool deleted = false;
  TCellRange r = AdjustRange(FRange, saColumns, AStartCol, ADelta, deleted);
  if (deleted || !ClampRangeToSheet(r, saColumns) || r.EndCol < r.StartCol) {
    Clear();
    return;
  }
  FRange = r;
  std::map<int32_t, TAutoFilterColumn> columns;
  for (auto& [col, column] : FColumns) {
    bool gone = false;
    const int32_t c = ShiftIndex(col, AStartCol, ADelta, gone);
    if (gone || c < r.StartCol || c > r.EndCol) continue;
    column.Col = c;
    columns[c] = std::move(column);
  }
  FColumns = std::move(columns);
}

void TSheetAutoFilter::MoveRows(int32_t AStartRow, int32_t ACount, int32_t AFinalStart) {
  Touch();
  if (!FActive || ACount < 1 || AFinalStart == AStartRow) return;
  TCellRange r = AdjustRangeForMove(FRange, saRows, AStartRow, ACount, AFinalStart);
  if (!ClampRangeToSheet(r, saRows) || r.EndRow < r.StartRow)
    Clear();
  else
    FRange = r;
}

void TSheetAutoFilter::MoveColumns(int32_t AStartCol, int32_t ACount, int32_t AFinalStart) {
  Touch();
  if (!FActive || ACount < 1 || AFinalStart == AStartCol) return;
  TCellRange r = AdjustRangeForMove(FRange, saColumns, AStartCol, ACount, AFinalStart);
  if (!ClampRangeToSheet(r, saColumns) || r.EndCol < r.StartCol) {
    Clear();
    return;
  }
  FRange = r;
  std::map<int32_t, TAutoFilterColumn> columns;
  for (auto& [col, column] : FColumns) {
    const int32_t c = MoveIndex(col, AStartCol, ACount, AFinalStart);
    if (c < r.StartCol || c > r.EndCol) continue;
    column.Col = c;
    columns[c] = std::move(column);
  }
  FColumns = std::move(columns);
}

void TSheetAutoFilter::SyncToTables(const TSheetTableList* ATables) {
  Touch();
  if (!FActive || ATables == nullptr) return;
  const TSheetTable* table = TableOnHeaderRow(*ATables, FRange, true);
  if (table == nullptr) return;
  TCellRange r = table->Ref.Normalize();
  if (table->HasTotalsRow && r.EndRow > r.StartRow) --r.EndRow;
  FRange = r;
}

void TSheetAutoFilter::CopyState(bool& AActive, TCellRange& ARange, std::vector<TAutoFilterColumn>& AColumns) const {
  AActive = FActive;
  ARange = FRange;
  AColumns.clear();
  AColumns.reserve(FColumns.size());
  for (const auto& [col, column] : FColumns) AColumns.push_back(column);
}

void TSheetAutoFilter::RestoreState(bool AActive, const TCellRange& ARange,
                                    const std::vector<TAutoFilterColumn>& AColumns) {
  Clear();
  if (!AActive) return;
  SetRangeChecked(ARange);
  if (!FActive) return;
  for (const TAutoFilterColumn& column : AColumns)
    if (column.Active || !column.Values.empty() || !column.Contains.empty()) FColumns[column.Col] = column;
  Touch();
}

}  // namespace corvanite
