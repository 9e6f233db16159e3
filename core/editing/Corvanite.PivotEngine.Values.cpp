/*
 * Turns single cell values into what a pivot table needs: identity keys, captions, numbers, group
 * labels, calculated fields and aggregates. Records pass through in a fixed order: filters see the
 * raw record, calculated fields are appended to it, grouping then relabels single values, and the
 * numeric readings go into buckets. TAggBucket gathers those readings one at a time and hands only
 * the variance family on to PivotAggregate. The functions share no state apart from the locale
 * settings, which decide the decimal separator of number texts.
 */
#include "Corvanite.PivotEngine.Values.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.DateSerial.h"
#include "Corvanite.Formula.TextNumber.h"

namespace corvanite {

namespace {

// printf's %.15g with the locale's decimal separator.
std::u16string PivotNumberText(double AValue) {
  char buf[64];
  // Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 gives "0.3". The 64
  // characters leave ample room for sign, point, digits and exponent. to_chars writes '.' whatever
  // the C locale is, which is why the loop below can look for that one character.
  const auto res = std::to_chars(buf, buf + sizeof buf, AValue, std::chars_format::general, 15);
  const char16_t separator = LocaleSettings().DecimalSeparator;
  std::u16string text;
  text.reserve(static_cast<size_t>(res.ptr - buf));
  for (const char* p = buf; p != res.ptr; ++p) text += *p == '.' ? separator : static_cast<char16_t>(*p);
  return text;
}

// Pads with zeros on the left: 7 at width 2 gives "07". A longer number is not cut, since the
// width is only a minimum.
std::u16string PivotDigits(int32_t AValue, int AWidth) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", AWidth, AValue);
  return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

// A number counts as a serial without further checks, and a text must be accepted by the date
// reader. Booleans, errors and empty values are refused, and ASerial counts only when the result
// is true.
bool PivotDateTimeOf(const TCellValue& AValue, double& ASerial) {
  if (AValue.Kind == cvkNumber) {
    ASerial = AValue.Number;
    return true;
  }
  if (AValue.Kind != cvkText) return false;
  bool hasDate = false;
  bool hasTime = false;
  return TryTextToDateTime(AValue.Text, ASerial, hasDate, hasTime);
}

// The index of the field the name stands for (ASCII case ignored), -1 for none.
int32_t PivotNamedField(const std::vector<std::u16string>& ANames, std::u16string_view AName, bool ALast) {
  // ALast decides between duplicate names: with "Qty" and "qty" in the list, "QTY" gives 0 when it
  // is false and 1 when it is true.
  int32_t found = -1;
  for (size_t i = 0; i < ANames.size(); ++i)
    if (SameTextAscii(ANames[i], AName)) {
      found = static_cast<int32_t>(i);
      if (!ALast) break;
    }
  return found;
}

bool PivotFieldNumber(const std::vector<TCellValue>& ARecord, int32_t AField, double& ANumber) {
  // The bounds are tested first, so the -1 of PivotNamedField ends here as false and never becomes
  // an index.
  return AField >= 0 && static_cast<size_t>(AField) < ARecord.size() &&
         PivotNumericReading(ARecord[static_cast<size_t>(AField)], ANumber);
}

}  // namespace

// The leading letter keeps kinds apart: the number 1 gives "N1" and the text "1" gives "T1", so
// they stay two items. Numbers that agree in 15 digits share a key.
std::u16string PivotItemKey(const TCellValue& AValue) {
  switch (AValue.Kind) {
    case cvkNumber: return u"N" + PivotNumberText(AValue.Number);
    case cvkBoolean: return AValue.BooleanValue ? u"BT" : u"BF";
    case cvkError: return u"E" + IntToText(static_cast<int64_t>(AValue.ErrorCode));
    default: return u"T" + AValue.ToDisplayString();
  }
}

std::u16string PivotItemCaption(const TCellValue& AValue) {
  std::u16string text = AValue.ToDisplayString();
  if (text.empty()) return u"(blank)";
  return text;
}

bool PivotCaptionIs(const TCellValue& AValue, std::u16string_view AText) {
  // An empty text has to answer to "(blank)" here just as in PivotItemCaption, or a filter on that
  // caption would miss it.
  if (AValue.Kind == cvkText) return SameTextAscii(AValue.Text.empty() ? u"(blank)" : AValue.Text, AText);
  return SameTextAscii(PivotItemCaption(AValue), AText);
}

bool PivotNumericReading(const TCellValue& AValue, double& ANumber) noexcept {
  switch (AValue.Kind) {
    case cvkNumber: ANumber = AValue.Number; return true;
    case cvkBoolean: ANumber = AValue.BooleanValue ? 1 : 0; return true;
    case cvkText: return TryTextToNumber(TrimView(AValue.Text), ANumber);
    default: return false;
  }
}

// The result is a text, not a date, and a value that can't be read as a date keeps its own kind.
// The year comes first and the parts are zero-padded, so "2024-02" precedes "2024-10" in a plain
// character comparison.
TCellValue PivotDateGroupValue(const TCellValue& AValue, TPivotDateGroup AGroup) {
  double serial = 0;
  if (AGroup == pdgNone || !PivotDateTimeOf(AValue, serial)) return AValue;
  TDateTimeParts date;
  if (!DecodeDateTimeSerial(serial, date)) return AValue;
  const int32_t year = date.Year;
  const int32_t month = date.Month;
  const int32_t dayOfMonth = date.Day;
  const TTimeOfDay& time = date.Time;
  const std::u16string ym = PivotDigits(year, 4) + u"-" + PivotDigits(month, 2);
  const std::u16string ymd = ym + u"-" + PivotDigits(dayOfMonth, 2);
  switch (AGroup) {
    case pdgYears: return TCellValue::FromText(IntToText(year));
    // The integer division maps months 1 to 3 to 0, 4 to 6 to 1 and so on: May gives (5 - 1) / 3 +
    // 1 = 2, thus "Q2 2024".
    case pdgQuarters: return TCellValue::FromText(u"Q" + IntToText((month - 1) / 3 + 1) + u" " + IntToText(year));
    case pdgMonths: return TCellValue::FromText(ym);
    case pdgDays: return TCellValue::FromText(ymd);
    case pdgHours: return TCellValue::FromText(ymd + u" " + PivotDigits(time.Hour, 2));
    default:
      return TCellValue::FromText(ymd + u" " + PivotDigits(time.Hour, 2) + u":" + PivotDigits(time.Minute, 2));
  }
}

// A date definition ends the search even if the value comes back unchanged. A number definition
// that can't read the value falls through to its manual items, and then to the next definition for
// the field.
TCellValue PivotGroupValue(const TPivotTable& APivot, int32_t AField, const TCellValue& AValue) {
  for (const TPivotGroupDef& group : APivot.Groups()) {
    if (group.FieldIndex != AField) continue;
    if (group.DateGroup != pdgNone) return PivotDateGroupValue(AValue, group.DateGroup);
    double x = 0;
    if (group.NumBy > 0 && PivotNumericReading(AValue, x)) {
      // floor rather than truncation keeps buckets below the start equally wide. With start 0 and
      // width 10, 17 falls in "10-20" and -3 in "-10-0". A value on a border opens the upper
      // bucket: 20 gives "20-30".
      const double b = std::floor((x - group.NumStart) / group.NumBy);
      return TCellValue::FromText(PivotNumberText(group.NumStart + b * group.NumBy) + u"-" +
                                  PivotNumberText(group.NumStart + (b + 1) * group.NumBy));
    }
    const std::u16string caption = PivotItemCaption(AValue);
    for (size_t i = 0; i < group.ManualItems.size(); ++i)
      for (const std::u16string& member : group.ManualItems[i])
        if (SameTextAscii(member, caption)) {
          // A missing or empty name falls back to the group's position counted from 1, so the
          // first group becomes "Group1".
          if (i < group.GroupNames.size() && !group.GroupNames[i].empty())
            return TCellValue::FromText(group.GroupNames[i]);
          return TCellValue::FromText(u"Group" + IntToText(static_cast<int64_t>(i) + 1));
        }
  }
  return AValue;
}

TCellValue PivotCalcFieldValue(std::u16string_view AFormula, const std::vector<std::u16string>& ANames,
                               const std::vector<TCellValue>& ARecord) {
  const std::u16string_view formula = TrimView(AFormula);
  // The search begins at index 1, so a sign in first place doesn't split the formula. Only the
  // first operator found splits it; whatever follows is the right operand as a whole.
  const size_t op = formula.size() < 2 ? std::u16string_view::npos : formula.find_first_of(u"*+-/", 1);
  if (op == std::u16string_view::npos) {
    // A plain copy takes the first field of that name, while the operands below take the last one.
    // The copied value keeps its kind, so texts and errors pass through.
    const int32_t field = PivotNamedField(ANames, formula, false);
    if (field < 0 || static_cast<size_t>(field) >= ARecord.size()) return TCellValue::Empty();
    return ARecord[static_cast<size_t>(field)];
  }
  const std::u16string_view leftName = TrimView(formula.substr(0, op));
  const std::u16string_view rightName = TrimView(formula.substr(op + 1));
  double left = 0;
  double right = 0;
  if (!PivotFieldNumber(ARecord, PivotNamedField(ANames, leftName, true), left))
    return TCellValue::FromError(ceValue);
  const int32_t rightField = PivotNamedField(ANames, rightName, true);
  // A field name wins over a number reading: with a field called "2024", that text means the
  // field. If the field exists but has no number, the literal is not tried. The left operand must
  // be a field.
  const bool rightRead = rightField >= 0 ? PivotFieldNumber(ARecord, rightField, right)
                                         : TryTextToNumber(rightName, right);
  if (!rightRead) return TCellValue::FromError(ceValue);
  switch (formula[op]) {
    case u'*': return TCellValue::FromNumber(left * right);
    case u'+': return TCellValue::FromNumber(left + right);
    case u'-': return TCellValue::FromNumber(left - right);
    default:
      if (right == 0) return TCellValue::FromError(ceDiv0);
      return TCellValue::FromNumber(left / right);
  }
}

std::vector<TCellValue> PivotExtendRecord(const TPivotTable& APivot, const std::vector<std::u16string>& ANames,
                                          const std::vector<TCellValue>& ARecord) {
  std::vector<TCellValue> record;
  // Reserving first lets the assignment and the appended values share one allocation.
  record.reserve(ARecord.size() + APivot.CalcFields().size());
  record = ARecord;
  // Each formula sees ARecord, not the growing copy, so calculated fields can't build on one
  // another. With four source fields the first calculated one gets index 4.
  for (const TPivotCalcField& calc : APivot.CalcFields())
    record.push_back(PivotCalcFieldValue(calc.Formula, ANames, ARecord));
  return record;
}

// Fields combine with "and", the items of one field with "or". An empty item list does not filter,
// nor does a field index outside the record given.
bool PivotPassesOwnFilters(const TPivotTable& APivot, const std::vector<TCellValue>& ARecord) {
  for (const auto& [field, items] : APivot.FilterSelections()) {
    if (field < 0 || static_cast<size_t>(field) >= ARecord.size() || items.empty()) continue;
    const TCellValue& value = ARecord[static_cast<size_t>(field)];
    bool found = false;
    for (const std::u16string& item : items)
      if (PivotCaptionIs(value, item)) {
        found = true;
        break;
      }
    if (!found) return false;
  }
  return true;
}

std::u16string PivotValueCaption(const TPivotFieldRef& AField, const TPivotCache& ACache) {
  if (!AField.CustomName.empty()) return AField.CustomName;
  std::u16string prefix;
  switch (AField.Agg) {
    case paSum: prefix = u"Sum of "; break;
    case paCount:
    case paCountNums: prefix = u"Count of "; break;
    case paAverage: prefix = u"Average of "; break;
    case paMin: prefix = u"Min of "; break;
    case paMax: prefix = u"Max of "; break;
    case paProduct: prefix = u"Product of "; break;
    case paStdDev: prefix = u"StdDev of "; break;
    case paStdDevp: prefix = u"StdDevp of "; break;
    case paVar: prefix = u"Var of "; break;
    case paVarp: prefix = u"Varp of "; break;
  }
  const int32_t index = AField.CacheFieldIndex;
  if (index >= 0 && index < ACache.FieldCount()) return prefix + ACache.FieldNames()[static_cast<size_t>(index)];
  return prefix + u"Value";
}

double PivotAggregate(std::span<const double> ANumbers, TPivotAgg AAgg, int64_t ACount) noexcept {
  // Both counts are answered before the check for no numbers, so a cell with three text records
  // still counts 3.
  if (AAgg == paCount) return static_cast<double>(ACount);
  const size_t m = ANumbers.size();
  if (AAgg == paCountNums) return static_cast<double>(m);
  if (m == 0) return 0;
  double sum = 0;
  for (double x : ANumbers) sum += x;
  switch (AAgg) {
    case paSum: return sum;
    case paAverage: return sum / static_cast<double>(m);
    case paMin: {
      double r = ANumbers[0];
      for (double x : ANumbers) r = x < r ? x : r;
      return r;
    }
    case paMax: {
      double r = ANumbers[0];
      for (double x : ANumbers) r = x > r ? x : r;
      return r;
    }
    case paProduct: {
      double r = 1;
      for (double x : ANumbers) r *= x;
      return r;
    }
    default: break;
  }
  // Sample forms divide by m - 1, population forms by m. For 2, 4, 4, 4, 5, 5, 7, 9 the mean is 5
  // and the squares add up to 32, so paVarp gives 4, paStdDevp 2 and paVar 32 / 7. A single number
  // would make the sample divisor 0, hence the early 0.
  const bool sample = AAgg == paStdDev || AAgg == paVar;
  if (sample && m < 2) return 0;
  const double mean = sum / static_cast<double>(m);
  double squares = 0;
  for (double x : ANumbers) squares += (x - mean) * (x - mean);
  const double variance = squares / static_cast<double>(sample ? m - 1 : m);
  return AAgg == paStdDev || AAgg == paStdDevp ? std::sqrt(variance) : variance;
}

bool PivotShowAsSupported(TPivotShowAs AMode) noexcept {
  return AMode != psaPercentOf && AMode != psaDifferenceFrom && AMode != psaRunningTotal;
}

// Shares are fractions, not multiplied by 100: 25 of 100 gives 0.25. A zero total gives 0 instead
// of a division by zero.
double PivotShowAsValue(double AValue, double AGrand, double ARowTotal, double AColTotal, TPivotShowAs AMode,
                        int32_t ARank) noexcept {
  switch (AMode) {
    case psaPercentOfGrand: return AGrand == 0 ? 0 : AValue / AGrand;
    case psaPercentOfRow: return ARowTotal == 0 ? 0 : AValue / ARowTotal;
    case psaPercentOfCol: return AColTotal == 0 ? 0 : AValue / AColTotal;
    case psaIndex:
      if (ARowTotal == 0 || AColTotal == 0 || AGrand == 0) return 0;
      // An index of 1 means the value is just what its row and column totals suggest: 20 * 100 /
      // (40 * 50) = 1.
      return AValue * AGrand / (ARowTotal * AColTotal);
    case psaRank: return ARank;
    default: return AValue;
  }
}

// A null pointer stands for a record without a numeric reading; it raises CountAll but touches
// none of the other figures.
void TAggBucket::Add(const double* ANumber, bool AKeepNumbers) {
  ++CountAll;
  if (ANumber == nullptr) return;
  const double x = *ANumber;
  // The first number seeds both bounds. Starting from the default 0 would report a maximum of 0
  // for a cell that holds only -5.
  if (NumCount == 0) {
    Min = x;
    Max = x;
  } else {
    Min = x < Min ? x : Min;
    Max = x > Max ? x : Max;
  }
  ++NumCount;
  Sum += x;
  Product *= x;
  if (AKeepNumbers) Nums.push_back(x);
}

double TAggBucket::Result(TPivotAgg AAgg) const noexcept {
  if (AAgg == paCount) return static_cast<double>(CountAll);
  if (AAgg == paCountNums) return static_cast<double>(NumCount);
  // Without this check an empty product would show its starting value 1.
  if (NumCount == 0) return 0;
  switch (AAgg) {
    case paSum: return Sum;
    case paAverage: return Sum / static_cast<double>(NumCount);
    case paMin: return Min;
    case paMax: return Max;
    case paProduct: return Product;
    // The variance family needs Nums, so Add must have been called with AKeepNumbers set for this
    // aggregation; otherwise the result is 0.
    default: return PivotAggregate(Nums, AAgg, CountAll);
  }
}

}  // namespace corvanite
