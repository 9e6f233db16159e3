// Questions asked of a rendered pivot table: the items of a field, the field
// behind a filter or header cell, and GETPIVOTDATA.
#include <algorithm>
#include <unordered_set>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Base.Unicode.h"
#include "Corvanite.PivotEngine.Values.h"
#include "Corvanite.PivotEngine.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

std::vector<std::u16string> TPivotEngine::CollectFieldItems(TWorkbook* AWorkbook, TPivotTable* APivot,
                                                            int32_t AFieldIndex) {
  std::vector<std::u16string> items;
  if (AWorkbook == nullptr || APivot == nullptr || AFieldIndex < 0) return items;
  TPivotCache* cache = AWorkbook->PivotCaches().FindById(APivot->CacheId);
  if (cache == nullptr) return items;
  RebuildCache(AWorkbook, cache);
  std::unordered_set<std::u16string> seen;
  for (const std::vector<TCellValue>& record : cache->Rows) {
    if (static_cast<size_t>(AFieldIndex) >= record.size() || !cache->RowPassesSlicers(record)) continue;
    std::u16string caption =
        PivotItemCaption(PivotGroupValue(*APivot, AFieldIndex, record[static_cast<size_t>(AFieldIndex)]));
    if (seen.insert(UnicodeLowerCase(caption)).second) items.push_back(std::move(caption));
  }
  std::sort(items.begin(), items.end());
  return items;
}

bool TPivotEngine::ResolveFilterTarget(TWorksheet* ASheet, int32_t ACol, int32_t ARow, TPivotTable*& APivot,
                                       int32_t& AFieldIndex, int32_t& AValueOrdinal) {
  APivot = nullptr;
  AFieldIndex = -1;
  AValueOrdinal = -1;
  if (ASheet == nullptr) return false;
  for (const auto& table : ASheet->PivotTables().Items()) {
    const TCellRange body = table->LastBody.Normalize();
    if (body.StartCol < 1 || body.StartRow < 1) continue;
    const int32_t s = body.StartCol;
    const int32_t r = body.StartRow;
    const int32_t h = std::max(1, table->HeaderRowCount);
    const std::vector<TPivotFieldRef> filters = table->FieldsFor(pfrFilter);
    const std::vector<TPivotFieldRef> rows = table->FieldsFor(pfrRow);
    const std::vector<TPivotFieldRef> columns = table->FieldsFor(pfrColumn);
    const int32_t f = static_cast<int32_t>(filters.size());
    const int32_t t = r - f - 1;
    int32_t field = -1;
    if (f >= 1 && t >= 1 && ARow >= t && ARow < t + f && ACol == s + 1)
      field = filters[static_cast<size_t>(ARow - t)].CacheFieldIndex;
    else if (!rows.empty() && ACol == s && ARow == r + h - 1)
      field = rows[0].CacheFieldIndex;
    else if (!columns.empty() && ACol == s + 1 && ARow == r)
      field = columns[0].CacheFieldIndex;
    else
      continue;
    APivot = table.get();
    AFieldIndex = field;
    return true;
  }
  return false;
}

bool TPivotEngine::IsFilterHeaderCell(TWorksheet* ASheet, int32_t ACol, int32_t ARow) {
  TPivotTable* pivot = nullptr;
  int32_t field = -1;
  int32_t ordinal = -1;
  return ResolveFilterTarget(ASheet, ACol, ARow, pivot, field, ordinal);
}

TCellValue TPivotEngine::GetPivotData(TWorkbook* AWorkbook, TWorksheet* ASheet, std::u16string_view ADataField,
                                      const TCellAddress& APivotRef, const std::vector<std::u16string>& AFieldItems) {
  const TCellValue refError = TCellValue::FromError(ceRef);
  if (AWorkbook == nullptr || ASheet == nullptr) return refError;
  TPivotTable* pivot = ASheet->PivotTables().FindContaining(APivotRef.Col, APivotRef.Row);
  if (pivot == nullptr)
    for (const auto& table : ASheet->PivotTables().Items())
      if (table->Dest == APivotRef) {
        pivot = table.get();
        break;
      }
  if (pivot == nullptr) return refError;
  TPivotCache* cache = AWorkbook->PivotCaches().FindById(pivot->CacheId);
  if (cache == nullptr) return TCellValue::FromError(ceNA);
  RebuildCache(AWorkbook, cache);

  const std::vector<TPivotFieldRef> values = pivot->FieldsFor(pfrValue);
  const TPivotFieldRef* value = nullptr;
  for (const TPivotFieldRef& field : values) {
    const std::u16string name = field.CacheFieldIndex >= 0 && field.CacheFieldIndex < cache->FieldCount()
                                    ? cache->FieldNames()[static_cast<size_t>(field.CacheFieldIndex)]
                                    : std::u16string();
    const std::u16string caption = field.CustomName.empty() ? name : field.CustomName;
    bool match = SameTextAscii(ADataField, caption) || SameTextAscii(ADataField, name);
    for (const std::u16string_view prefix : {u"Sum of ", u"Count of ", u"Average of ", u"Max of ", u"Min of "})
      match = match || SameTextAscii(ADataField, std::u16string(prefix) + name);
    if (match) {
      value = &field;
      break;
    }
  }
  if (value == nullptr && values.size() == 1 && !ADataField.empty()) value = &values[0];
  if (value == nullptr) return refError;

  struct TPair {
    int32_t Field;
    std::u16string_view Item;
    bool Grouped;
    bool Seen;
  };
  std::vector<TPair> pairs;
  for (size_t i = 0; i + 1 < AFieldItems.size(); i += 2) {
    const int32_t field = cache->FieldIndex(AFieldItems[i]);
    const bool grouped = std::any_of(pivot->Groups().begin(), pivot->Groups().end(),
                                     [&](const TPivotGroupDef& AGroup) { return AGroup.FieldIndex == field; });
    if (field >= 0) pairs.push_back(TPair{field, AFieldItems[i + 1], grouped, false});
  }
  const TCellValue missing;
  TAggBucket bucket;
  const bool keep = PivotAggKeepsNumbers(value->Agg);
  const int32_t index = value->CacheFieldIndex;
  for (const std::vector<TCellValue>& record : cache->Rows) {
    if (!cache->RowPassesSlicers(record) || !PivotPassesOwnFilters(*pivot, record)) continue;
    bool accepted = true;
    for (TPair& pair : pairs) {
      const TCellValue& raw =
          static_cast<size_t>(pair.Field) < record.size() ? record[static_cast<size_t>(pair.Field)] : missing;
      if (pair.Grouped ? PivotCaptionIs(PivotGroupValue(*pivot, pair.Field, raw), pair.Item)
                       : PivotCaptionIs(raw, pair.Item))
        pair.Seen = true;
      else
        accepted = false;
    }
    if (!accepted) continue;
    double number = 0;
    const bool numeric = index >= 0 && static_cast<size_t>(index) < record.size() &&
                         PivotNumericReading(record[static_cast<size_t>(index)], number);
    bucket.Add(numeric ? &number : nullptr, keep);
  }
  // An item that no record holds names no part of the table.
  for (const TPair& pair : pairs)
    if (!pair.Seen) return refError;
  return TCellValue::FromNumber(bucket.Result(value->Agg));
}

}  // namespace corvanite
