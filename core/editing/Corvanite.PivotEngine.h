#pragma once
// The pivot engine: reads a cache's records from its source, renders a pivot
// table into ordinary cells of its sheet (headers, row labels, values,
// totals, the filter area and the fixed style), turns slicer selections into
// cache filters, re-points pivot charts, and answers the item lists, filter
// cells and GETPIVOTDATA queries of a table. It also installs the refresh hook
// of the authoring API and the pivot commands (CorvanitePivotRefresh).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Pivot.h"
#include "Corvanite.Types.h"

namespace corvanite {

class TWorkbook;
class TWorksheet;

class TPivotEngine {
 public:
  TPivotEngine() = delete;

  // Replaces the cache's field names and records from its source (sheet
  // range, consolidation ranges or OLAP connection). A sheet source whose
  // cells equal the records already held is left as it is.
  static void RebuildCache(TWorkbook* AWorkbook, TPivotCache* ACache);

  // Renders the table. False, with nothing changed, when the output would
  // cover content that is not the table's own (ABlocked: the first such
  // cell); true otherwise, also when nothing is rendered (no cache).
  static bool Refresh(TWorkbook* AWorkbook, TWorksheet* ASheet, TPivotTable* APivot, TCellAddress* ABlocked = nullptr);
  // Refresh that raises "PivotTable <name> would overwrite the cell <A1>"
  // when refused: the refresh hook.
  static void RefreshOrRaise(TWorkbook* AWorkbook, TWorksheet* ASheet, TPivotTable* APivot);

  // The fixed style baked into the cells of the table's last body.
  static void ApplyVisualStyle(TWorkbook* AWorkbook, TWorksheet* ASheet, TPivotTable* APivot);
  // ApplyVisualStyle for every table of every sheet.
  static void ApplyLoadedPivotStyles(TWorkbook* AWorkbook);
  // Rebuilds the slicer filters of the caches the sheet's slicers use.
  static void ApplySlicerFilters(TWorkbook* AWorkbook, TWorksheet* ASheet);
  // Points the first series of every chart linked to the table at its body.
  static void SyncPivotCharts(TWorkbook* AWorkbook, TWorksheet* ASheet, TPivotTable* APivot);

  // The distinct (ASCII case ignored) grouped item captions of a cache field
  // among the records the slicers let through, in ordinal order.
  [[nodiscard]] static std::vector<std::u16string> CollectFieldItems(TWorkbook* AWorkbook, TPivotTable* APivot,
                                                                     int32_t AFieldIndex);
  // The pivot field whose filter value cell, row-label header or
  // column-label header is at the cell; AValueOrdinal is always -1.
  static bool ResolveFilterTarget(TWorksheet* ASheet, int32_t ACol, int32_t ARow, TPivotTable*& APivot,
                                  int32_t& AFieldIndex, int32_t& AValueOrdinal);
  [[nodiscard]] static bool IsFilterHeaderCell(TWorksheet* ASheet, int32_t ACol, int32_t ARow);

  // The aggregate of a value field over the records that match the
  // (field, item) pairs of AFieldItems. #REF! without a table at APivotRef,
  // without such a value field, or for an item no record holds; #N/A when
  // the table's cache is missing.
  [[nodiscard]] static TCellValue GetPivotData(TWorkbook* AWorkbook, TWorksheet* ASheet,
                                               std::u16string_view ADataField, const TCellAddress& APivotRef,
                                               const std::vector<std::u16string>& AFieldItems);
};

}  // namespace corvanite
