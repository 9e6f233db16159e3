#pragma once
// Pivots in an XLSX package. The suite's own part, "xl/corvanite/pivots.json":
// every pivot cache (source, field names, consolidation ranges), the OLAP
// connections as stored, and each sheet's pivot tables with their layout
// settings, fields and filter selections. Compact JSON, UTF-8. The pivot cache
// and pivot table definitions other programs write are read, never written.
// The package reader reads the definitions first, then the suite's part,
// whose caches replace all others and whose sheets get exactly its tables.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace corvanite {

class TWorkbook;
class TWorksheet;
class TZipReader;
class TZipWriter;

inline constexpr char kCorvanitePivotsPart[] = "xl/corvanite/pivots.json";

// Adds the part when the workbook has a pivot cache or a pivot table.
void WriteCorvanitePivotsPart(TZipWriter& AArchive, const TWorkbook& AWorkbook);
// Without the part, or with text that is not a JSON object, nothing changes.
// Otherwise the caches and connections are replaced and each sheet the part
// names gets exactly the tables it lists. Entries whose ordinals are out of
// range or whose field index is negative are dropped.
void ReadCorvanitePivotsPart(TZipReader& AArchive, TWorkbook& AWorkbook);
// The item texts of every field of a cache definition (its shared items, as
// captions: numbers in the General form), by cache id.
using TPivotSharedItems = std::map<int32_t, std::vector<std::vector<std::u16string>>>;

// The caches and pivot tables of the package's pivot definitions: caches
// through the workbook's "pivotCaches", tables through each sheet's
// relationships. A definition part that is not well-formed XML raises.
void ReadExcelPivotParts(TZipReader& AArchive, TWorkbook& AWorkbook);
// Adds the cache of a cache definition part (source, field names and number
// formats) unless the workbook has one with that id; its shared items go to
// AItems when given.
void ReadPivotCacheDefinition(TZipReader& AArchive, TWorkbook& AWorkbook, int32_t ACacheId,
                              const std::string& APartPath, TPivotSharedItems* AItems = nullptr);
// Adds the pivot table of a table definition part to the sheet unless it has
// one of that name: location, layout flags, style, page, row, column and data
// fields (aggregation, caption, number format, base-free show-as modes).
// With the cache's shared items, hidden items and a page field's selected item
// become filter selections.
void ReadPivotTableDefinition(TZipReader& AArchive, TWorkbook& AWorkbook, TWorksheet& ASheet,
                              const std::string& APartPath, const TPivotSharedItems* AItems = nullptr);
// The content-type override of the part.
[[nodiscard]] std::string CorvanitePivotsContentTypeOverride();

}  // namespace corvanite
