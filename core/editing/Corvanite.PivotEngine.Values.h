#pragma once
// The value-level routines of the pivot engine: item keys and captions, the
// numeric reading of a value, grouping (dates, number buckets, manual
// groups), calculated fields, the aggregation of the numbers of one pivot
// cell and the show-as transformation of a displayed number.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Pivot.h"
#include "Corvanite.Types.h"

namespace corvanite {

// "N" and the number in the %.15g form (the locale's decimal separator),
// "BT" or "BF", "E" and the error's ordinal, else "T" and the display text.
[[nodiscard]] std::u16string PivotItemKey(const TCellValue& AValue);
// The display text, "(blank)" when that is empty.
[[nodiscard]] std::u16string PivotItemCaption(const TCellValue& AValue);
// PivotItemCaption(AValue) equals AText ignoring ASCII case.
[[nodiscard]] bool PivotCaptionIs(const TCellValue& AValue, std::u16string_view AText);
// Numbers as they are, booleans 1 and 0, texts read with the locale's
// number reader; empty, error and formula values have none.
[[nodiscard]] bool PivotNumericReading(const TCellValue& AValue, double& ANumber) noexcept;

// The value of cache field AField after the table's group definitions for
// that field (the first definition that changes it decides).
[[nodiscard]] TCellValue PivotGroupValue(const TPivotTable& APivot, int32_t AField, const TCellValue& AValue);
// The year, quarter, month, day, hour or minute text of a date-time value
// (a number, or a text the locale's date reader accepts); other values as
// they are.
[[nodiscard]] TCellValue PivotDateGroupValue(const TCellValue& AValue, TPivotDateGroup AGroup);

// A two-operand formula ("Sales*2", "Sales-Cost") over the record's fields:
// #VALUE! for an unknown or non-numeric operand, #DIV/0! for a division by
// 0; a formula without an operator copies the named field (empty when none).
[[nodiscard]] TCellValue PivotCalcFieldValue(std::u16string_view AFormula, const std::vector<std::u16string>& ANames,
                                             const std::vector<TCellValue>& ARecord);
// The record followed by one value per calculated field of the table.
[[nodiscard]] std::vector<TCellValue> PivotExtendRecord(const TPivotTable& APivot,
                                                        const std::vector<std::u16string>& ANames,
                                                        const std::vector<TCellValue>& ARecord);

// Whether the table's own filter selections keep the record: each selected
// field's raw value caption must equal one of its items (ASCII case ignored).
[[nodiscard]] bool PivotPassesOwnFilters(const TPivotTable& APivot, const std::vector<TCellValue>& ARecord);

// The caption of a value field: its custom name, else "Sum of ", "Count of "
// (and so on by aggregation) and the cache field's name, or "Value" for a
// calculated field.
[[nodiscard]] std::u16string PivotValueCaption(const TPivotFieldRef& AField, const TPivotCache& ACache);

// The aggregate of the numeric readings of a cell's records and the count of
// all its records (numeric or not); 0 without numbers (except for paCount).
[[nodiscard]] double PivotAggregate(std::span<const double> ANumbers, TPivotAgg AAgg, int64_t ACount) noexcept;

// Whether the renderer computes the mode; the others are refused.
[[nodiscard]] bool PivotShowAsSupported(TPivotShowAs AMode) noexcept;
// X against the grand total, its row's and its column's totals; psaRank
// gives ARank.
[[nodiscard]] double PivotShowAsValue(double AValue, double AGrand, double ARowTotal, double AColTotal,
                                      TPivotShowAs AMode, int32_t ARank) noexcept;

// One pivot cell during a rendering: the records that reached it and the
// running figures of their numeric readings, in record order. The numbers
// themselves are kept only for the aggregations that need all of them.
struct TAggBucket {
  std::vector<double> Nums;
  int64_t CountAll = 0;
  int64_t NumCount = 0;
  double Sum = 0;
  double Min = 0;
  double Max = 0;
  double Product = 1;

  void Add(const double* ANumber, bool AKeepNumbers);
  [[nodiscard]] double Result(TPivotAgg AAgg) const noexcept;
};

// Whether an aggregation reads every number (the deviations from the mean).
[[nodiscard]] constexpr bool PivotAggKeepsNumbers(TPivotAgg AAgg) noexcept {
  return AAgg == paStdDev || AAgg == paStdDevp || AAgg == paVar || AAgg == paVarp;
}

}  // namespace corvanite
