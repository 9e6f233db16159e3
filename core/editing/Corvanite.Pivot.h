#pragma once
// The data model of pivot tables: caches (flat snapshots of source records)
// owned by the workbook, and pivot tables (a cache id, a destination and a
// field layout) owned by their sheet, with the shifts that keep table
// positions in step with row and column edits.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Base.Object.h"
#include "Corvanite.Types.h"

namespace corvanite {

enum TPivotCacheSourceKind : uint8_t { pcsWorksheet, pcsMultiConsolidation, pcsOlap, pcsExternal };

enum TPivotAgg : uint8_t {
  paSum,
  paCount,
  paCountNums,
  paAverage,
  paMin,
  paMax,
  paProduct,
  paStdDev,
  paStdDevp,
  paVar,
  paVarp
};

enum TPivotShowAs : uint8_t {
  psaNormal,
  psaPercentOfGrand,
  psaPercentOfRow,
  psaPercentOfCol,
  psaPercentOf,
  psaDifferenceFrom,
  psaRunningTotal,
  psaIndex,
  psaRank
};

enum TPivotFieldRole : uint8_t { pfrUnused, pfrFilter, pfrRow, pfrColumn, pfrValue };

enum TPivotDateGroup : uint8_t { pdgNone, pdgYears, pdgQuarters, pdgMonths, pdgDays, pdgHours, pdgMinutes };

enum TPivotLayoutForm : uint8_t { plfCompact, plfOutline, plfTabular };

struct TPivotFieldRef {
  int32_t CacheFieldIndex = 0;  // at or beyond the field count: a calculated field
  TPivotFieldRole Role = pfrUnused;
  TPivotAgg Agg = paSum;
  TPivotShowAs ShowAs = psaNormal;
  std::u16string CustomName;
  std::u16string NumberFormat;

  [[nodiscard]] static TPivotFieldRef Create(int32_t ACacheFieldIndex, TPivotFieldRole ARole, TPivotAgg AAgg);
  friend bool operator==(const TPivotFieldRef&, const TPivotFieldRef&) = default;
};

struct TPivotCalcField {
  std::u16string Name;
  std::u16string Formula;
  friend bool operator==(const TPivotCalcField&, const TPivotCalcField&) = default;
};

struct TPivotCalcItem {
  int32_t FieldIndex = 0;
  std::u16string Name;
  std::u16string Formula;
  friend bool operator==(const TPivotCalcItem&, const TPivotCalcItem&) = default;
};

struct TPivotGroupDef {
  int32_t FieldIndex = 0;
  TPivotDateGroup DateGroup = pdgNone;
  double NumStart = 0;
  double NumEnd = 0;
  double NumBy = 0;
  std::vector<std::vector<std::u16string>> ManualItems;
  std::vector<std::u16string> GroupNames;
  friend bool operator==(const TPivotGroupDef&, const TPivotGroupDef&) = default;
};

// Items kept per field index, in ascending field order.
using TPivotFieldItems = std::map<int32_t, std::vector<std::u16string>>;

class TPivotCache : public TObject {
 public:
  explicit TPivotCache(int32_t AId);

  int32_t Id = 0;
  TPivotCacheSourceKind SourceKind = pcsWorksheet;
  std::u16string SourceSheet;
  TCellRange SourceRange{1, 1, 1, 1};
  std::vector<std::u16string> MultiRanges;
  std::u16string ConnectionId;
  std::vector<std::vector<TCellValue>> Rows;

  [[nodiscard]] const std::vector<std::u16string>& FieldNames() const noexcept { return FFieldNames; }
  [[nodiscard]] const std::vector<std::u16string>& FieldNumberFormats() const noexcept { return FFieldNumberFormats; }
  [[nodiscard]] const TPivotFieldItems& SlicerFilters() const noexcept { return FSlicerFilters; }

  void ClearData() noexcept;
  void SetFieldNames(std::vector<std::u16string> ANames) { FFieldNames = std::move(ANames); }
  void SetFieldNumberFormats(std::vector<std::u16string> AFormats) { FFieldNumberFormats = std::move(AFormats); }
  [[nodiscard]] int32_t FieldIndex(std::u16string_view AName) const noexcept;
  [[nodiscard]] int32_t FieldCount() const noexcept { return static_cast<int32_t>(FFieldNames.size()); }
  // Empty outside the list.
  [[nodiscard]] std::u16string FieldNumberFormat(int32_t AIndex) const;
  void SetSlicerFilter(int32_t AField, std::vector<std::u16string> AItems);
  void ClearSlicerFilter(int32_t AField) { FSlicerFilters.erase(AField); }
  void ClearAllSlicerFilters() noexcept { FSlicerFilters.clear(); }
  // Whether every slicer filter lets the record through (display text
  // compared without regard to ASCII case).
  [[nodiscard]] bool RowPassesSlicers(const std::vector<TCellValue>& ARow) const;

 private:
  std::vector<std::u16string> FFieldNames;
  std::vector<std::u16string> FFieldNumberFormats;
  TPivotFieldItems FSlicerFilters;
};

class TPivotCacheList : public TObject {
 public:
  [[nodiscard]] const std::vector<std::unique_ptr<TPivotCache>>& Items() const noexcept { return FItems; }

  void Clear() noexcept;
  // Appends; the next new id moves past the cache's id.
  int32_t Add(std::unique_ptr<TPivotCache> ACache);
  TPivotCache* AddNew();
  [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
  // Raises "List index out of bounds (n)" outside the list.
  [[nodiscard]] TPivotCache* GetItem(int32_t AIndex) const;
  [[nodiscard]] TPivotCache* FindById(int32_t AId) const noexcept;
  [[nodiscard]] int32_t NextId() const noexcept { return FNextId; }

 private:
  std::vector<std::unique_ptr<TPivotCache>> FItems;
  int32_t FNextId = 1;
};

class TPivotTable : public TObject {
 public:
  TPivotTable(std::u16string AName, int32_t ACacheId, const TCellAddress& ADest);

  std::u16string Name;
  int32_t CacheId = 0;
  TCellAddress Dest;
  bool RowGrandTotals = true;
  bool ColGrandTotals = true;
  TPivotLayoutForm LayoutForm = plfCompact;
  std::u16string StyleName = u"PivotStyleMedium2";
  int32_t HeaderRowCount = 1;
  int32_t SortFieldIndex = -1;
  int32_t SortValueOrdinal = -1;  // takes precedence over SortFieldIndex
  bool SortAscending = true;
  TCellRange LastBody;  // header and totals included, filter area excluded
  std::vector<std::u16string> LastValueFields;

  [[nodiscard]] std::vector<TPivotFieldRef>& Fields() noexcept { return FFields; }
  [[nodiscard]] const std::vector<TPivotFieldRef>& Fields() const noexcept { return FFields; }
  [[nodiscard]] std::vector<TPivotCalcField>& CalcFields() noexcept { return FCalcFields; }
  [[nodiscard]] const std::vector<TPivotCalcField>& CalcFields() const noexcept { return FCalcFields; }
  [[nodiscard]] std::vector<TPivotCalcItem>& CalcItems() noexcept { return FCalcItems; }
  [[nodiscard]] const std::vector<TPivotCalcItem>& CalcItems() const noexcept { return FCalcItems; }
  [[nodiscard]] std::vector<TPivotGroupDef>& Groups() noexcept { return FGroups; }
  [[nodiscard]] const std::vector<TPivotGroupDef>& Groups() const noexcept { return FGroups; }
  [[nodiscard]] TPivotFieldItems& FilterSelections() noexcept { return FFilterSelections; }
  [[nodiscard]] const TPivotFieldItems& FilterSelections() const noexcept { return FFilterSelections; }

  void ClearLayout() noexcept { FFields.clear(); }
  void AddField(const TPivotFieldRef& ARef) { FFields.push_back(ARef); }
  void SetFilterSelection(int32_t AField, std::vector<std::u16string> AItems);
  void ClearFilterSelection(int32_t AField) { FFilterSelections.erase(AField); }
  [[nodiscard]] std::vector<TPivotFieldRef> FieldsFor(TPivotFieldRole ARole) const;
  [[nodiscard]] bool ContainsDest(int32_t ACol, int32_t ARow) const noexcept { return LastBody.Contains(ACol, ARow); }

 private:
  std::vector<TPivotFieldRef> FFields;
  std::vector<TPivotCalcField> FCalcFields;
  std::vector<TPivotCalcItem> FCalcItems;
  std::vector<TPivotGroupDef> FGroups;
  TPivotFieldItems FFilterSelections;
};

class TSheetPivotTableList : public TObject {
 public:
  [[nodiscard]] const std::vector<std::unique_ptr<TPivotTable>>& Items() const noexcept { return FItems; }

  void Clear() noexcept { FItems.clear(); }
  int32_t Add(std::unique_ptr<TPivotTable> ATable);
  [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
  // Raises "List index out of bounds (n)" outside the list.
  [[nodiscard]] TPivotTable* GetItem(int32_t AIndex) const;
  [[nodiscard]] TPivotTable* FindByName(std::u16string_view AName) const noexcept;
  // Frees the table; an index out of range does nothing.
  void Delete(int32_t AIndex);
  [[nodiscard]] TPivotTable* FindContaining(int32_t ACol, int32_t ARow) const noexcept;

  // Every bound at or after the start moves by the delta, each separately.
  void ShiftRows(int32_t AStartRow, int32_t ADelta) noexcept;
  void ShiftColumns(int32_t AStartCol, int32_t ADelta) noexcept;
  // Destinations and bodies follow their rows (columns) as MoveIndex maps them.
  void MoveRows(int32_t AStartRow, int32_t ACount, int32_t AFinalStart) noexcept;
  void MoveColumns(int32_t AStartCol, int32_t ACount, int32_t AFinalStart) noexcept;

 private:
  std::vector<std::unique_ptr<TPivotTable>> FItems;
};

}  // namespace corvanite
