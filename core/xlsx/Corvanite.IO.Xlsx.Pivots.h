#pragma once
// The suite's own pivots part of an XLSX package, "xl/corvanite/pivots.json":
// every pivot cache (source, field names, consolidation ranges), the OLAP
// connections as stored, and each sheet's pivot tables with their layout
// settings and fields. Compact JSON, UTF-8.

#include <string>

namespace corvanite {

class TWorkbook;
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
// The content-type override of the part.
[[nodiscard]] std::string CorvanitePivotsContentTypeOverride();

}  // namespace corvanite
