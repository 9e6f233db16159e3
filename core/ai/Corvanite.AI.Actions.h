#pragma once
// The sheet-level routines behind the assistant's editing tools: cell writes,
// formats, clearing, merging, sizes and frozen panes
// (Corvanite.AI.Actions.Cells.cpp); charts, pictures and the drawing lists
// (Corvanite.AI.Actions.Charts.cpp); tables, sorting, filtering, find and
// replace (Corvanite.AI.Actions.Tables.cpp); the report builder and pivot
// tables (Corvanite.AI.Actions.Pivots.cpp).
//
// Every routine is a stateless free function. A routine that reports returns
// a short text for the model; a refusal begins "Error:" and changes nothing.
// Where the caller guarantees a workbook and a sheet, a missing one raises
// corvanite::Exception with a fixed message; the tool dispatcher turns every
// exception into "Error: " and its message. Routines that take a sheet index
// beside the sheet object name the same sheet by both, and write through the
// workbook's undo manager where the routine says so. Numbers in texts use
// the decimal separator of the locale settings. Columns and rows are 1-based.

#include "Corvanite.AI.Host.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace boost::json {
class object;
}

namespace corvanite {

class TCorvaniteStyleSheet;
class TWorkbook;
class TWorksheet;

// ---- Cells, formats and sizes ----

// A colour text: trimmed, an optional "#", then 6 hexadecimal digits (made
// opaque) or 8 (ARGB). AColor is 0 when the text is not a colour.
[[nodiscard]] bool CorvaniteAIParseARGB(std::u16string_view AText, uint32_t& AColor) noexcept;

// The members "address", "kind" (lower-cased, default "text"), "text"
// ("formula" for a formula without "text"), "number" and "boolean"; a null
// object gives the empty record. A member of the wrong JSON type raises.
[[nodiscard]] TCorvaniteAICellWrite CorvaniteAIParseCellWrite(const boost::json::object* AObject);
[[nodiscard]] TCellValue CorvaniteAICellValueFromWrite(const TCorvaniteAICellWrite& AWrite);
// The members "font", "fill", "alignment", "number_format" and "border"; one
// of the four objects given as something else raises "Invalid class typecast".
[[nodiscard]] TCorvaniteAIFormatSpec CorvaniteAIParseFormatSpec(const boost::json::object* AObject);

// One "AI set cells" undo step for the writes with a valid address (a later
// write to an address wins); none when every address is invalid.
void CorvaniteAISetCellsOnSheet(TWorkbook* AWorkbook, TWorksheet* ASheet, int32_t ASheetIndex,
                                const std::vector<TCorvaniteAICellWrite>& ACells);
// One "AI format" undo step over the range (every position of a block up to
// kSheetRangeDenseLimit cells, else its stored cells; fills are removed from
// stored cells only). Without a workbook the sheet is written directly.
// Raises "Invalid range: " for a range that does not read.
void CorvaniteAIFormatRangeOnSheet(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                   std::u16string_view ARangeA1, const TCorvaniteAIFormatSpec& ASpec);
// One "AI clear" undo step over the stored cells of the range; drawings stay.
void CorvaniteAIClearRangeOnSheet(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                  std::u16string_view ARangeA1, bool AContents, bool AFormats);
// Merges the range, or removes the merge holding its top-left cell; direct.
void CorvaniteAIMergeRangeOnSheet(TWorksheet* ASheet, std::u16string_view ARangeA1, bool AMerge);

// "A", "D:B" (swapped), or the defaults for an empty text; an error text for
// ends outside 1..16384 or more than 200 columns. The ends are set always.
[[nodiscard]] std::u16string CorvaniteAIParseColSpec(std::u16string_view AText, int32_t ADefaultFirst,
                                                     int32_t ADefaultLast, int32_t& AFirst, int32_t& ALast);
[[nodiscard]] std::u16string CorvaniteAISetColumnWidths(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                                        int32_t AFirstCol, int32_t ALastCol, double AWidthChars);
[[nodiscard]] std::u16string CorvaniteAISetRowHeights(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                                      int32_t AFirstRow, int32_t ALastRow, double AHeightPt);
[[nodiscard]] std::u16string CorvaniteAIAutoFitColumns(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                                       const TCorvaniteStyleSheet* AStyleSheet, int32_t AFirstCol,
                                                       int32_t ALastCol, double AMinWidth, double AMaxWidth);
[[nodiscard]] std::u16string CorvaniteAIFreezePanes(TWorksheet* ASheet, int32_t ARows, int32_t ACols);

// ---- Charts, pictures and drawings ----

// Trimmed, lower-cased, "-", "_" and blanks removed; "3d", "threed" and
// "threedimensional" set A3D and are removed; then the type words.
[[nodiscard]] TSheetChartType CorvaniteAIParseChartType(std::u16string_view AText, bool& A3D);
[[nodiscard]] TSheetChartType CorvaniteAIParseChartType(std::u16string_view AText);
// "bar", "column", …; types without a word are "column"; "3d" appended for A3D.
[[nodiscard]] std::u16string CorvaniteAIChartTypeName(TSheetChartType AType, bool A3D);
// Name!Ref, or 'Name'!Ref (apostrophes doubled) for a name with a blank or an apostrophe.
[[nodiscard]] std::u16string CorvaniteAIQuoteSheetRef(std::u16string_view ASheetName, std::u16string_view ARef);
// The drawing index of the chart_index-th chart (hidden ones counted), or -1.
[[nodiscard]] int32_t ChartDrawingIndex(const TWorksheet* ASheet, int32_t AChartIndex) noexcept;

[[nodiscard]] std::u16string CorvaniteAIInsertChartOnSheet(TWorkbook* AWorkbook, TWorksheet* ASheet,
                                                           const std::u16string& ATitle, TSheetChartType AChartType,
                                                           const std::u16string& AValuesFormula,
                                                           const std::u16string& ACategoriesFormula,
                                                           std::u16string_view AAnchorA1, int32_t AWidthCols,
                                                           int32_t AHeightRows, bool AIs3D);
[[nodiscard]] std::u16string CorvaniteAIDescribeCharts(const TWorksheet* ASheet);
[[nodiscard]] std::u16string CorvaniteAIListDrawings(const TWorksheet* ASheet);
[[nodiscard]] std::u16string CorvaniteAIDescribeDrawingsSummary(const TWorksheet* ASheet);
[[nodiscard]] std::u16string CorvaniteAIDeleteChartAt(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                                      int32_t AChartIndex);
[[nodiscard]] std::u16string CorvaniteAIDeleteAllCharts(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet);
[[nodiscard]] std::u16string CorvaniteAIUpdateChart(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                                    int32_t AChartIndex, const std::u16string& ATitle,
                                                    std::u16string_view ATypeText, const std::u16string& AValuesFormula,
                                                    const std::u16string& ACategoriesFormula,
                                                    std::u16string_view AAnchorA1, int32_t AWidthCols,
                                                    int32_t AHeightRows, bool ASetTitle, bool ASetType,
                                                    bool ASetValues, bool ASetCategories, bool ASetAnchor,
                                                    bool ASetSize);

// Pictures: only image bytes (PNG, JPEG, GIF, BMP or WebP by signature) of
// at most kCorvaniteAIMaxImageBytes are inserted, as one undo step.
[[nodiscard]] std::u16string CorvaniteAIInsertPictureBytes(TWorkbook* AWorkbook, TWorksheet* ASheet,
                                                           std::vector<uint8_t> ABytes, std::u16string AContentType,
                                                           std::u16string_view AAnchorA1,
                                                           const std::u16string& ADisplayName, int32_t AWidthPx,
                                                           int32_t AHeightPx);
// A regular file named .png, .jpg, .jpeg, .gif or .bmp.
[[nodiscard]] std::u16string CorvaniteAIInsertPicture(TWorkbook* AWorkbook, TWorksheet* ASheet,
                                                      const std::u16string& AFilePath, std::u16string_view AAnchorA1,
                                                      int32_t AWidthPx, int32_t AHeightPx);
// An http or https GET under the web policy (every hop checked, non-public
// addresses refused unless allowlisted), the body capped as it arrives.
[[nodiscard]] std::u16string CorvaniteAIInsertPictureFromUrl(TWorkbook* AWorkbook, TWorksheet* ASheet,
                                                             const std::u16string& AUrl,
                                                             std::u16string_view AAnchorA1, int32_t AWidthPx,
                                                             int32_t AHeightPx);
// Plain Base64 (taken as PNG) or a data URL of an image type.
[[nodiscard]] std::u16string CorvaniteAIInsertPictureFromBase64(TWorkbook* AWorkbook, TWorksheet* ASheet,
                                                                const std::u16string& AData,
                                                                std::u16string_view AAnchorA1, int32_t AWidthPx,
                                                                int32_t AHeightPx);

// ---- Tables, sort, filter, find and replace ----

[[nodiscard]] std::u16string CorvaniteAIListTables(const TWorksheet* ASheet);
[[nodiscard]] std::u16string CorvaniteAICreateTable(TWorksheet* ASheet, std::u16string_view AName,
                                                    std::u16string_view ARangeA1, bool AHasHeader, bool AShowFilter);
[[nodiscard]] std::u16string CorvaniteAIDeleteTable(TWorksheet* ASheet, std::u16string_view AName);
// At most 2,500 data cells; one "AI sort" undo step.
[[nodiscard]] std::u16string CorvaniteAISortRangeKeys(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                                      const TCorvaniteStyleSheet* AStyleSheet,
                                                      std::u16string_view ARangeA1,
                                                      const std::vector<TCorvaniteAISortKey>& AKeys, bool AHasHeader);
[[nodiscard]] std::u16string CorvaniteAISortRange(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                                  const TCorvaniteStyleSheet* AStyleSheet,
                                                  std::u16string_view ARangeA1, int32_t AKeyCol, bool AAscending,
                                                  bool AHasHeader);
[[nodiscard]] std::u16string CorvaniteAIFilterColumn(TWorksheet* ASheet, const TCorvaniteStyleSheet* AStyleSheet,
                                                     std::u16string_view ARangeA1, int32_t ACol,
                                                     const std::u16string& AMatch, bool AContains, bool AMatchCase);
[[nodiscard]] std::u16string CorvaniteAIClearRowFilter(TWorksheet* ASheet);
[[nodiscard]] std::u16string CorvaniteAIFindCells(const TWorksheet* ASheet, const TCorvaniteStyleSheet* AStyleSheet,
                                                  std::u16string_view ARangeA1, std::u16string_view AText,
                                                  bool AMatchCase, bool AInFormulas);
[[nodiscard]] std::u16string CorvaniteAIReplaceCells(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                                     const TCorvaniteStyleSheet* AStyleSheet,
                                                     std::u16string_view AFind, std::u16string_view AReplace,
                                                     std::u16string_view ARangeA1, bool AMatchCase, bool AInFormulas);

// ---- Report and pivots ----

// Adds a sheet through the host and writes a title, a header row, the data
// (numbers and formulas recognised) and optional totals in one SetCells
// call, then formats it. Raises "create_report: host is nil" and
// "create_report: headers required".
[[nodiscard]] std::u16string CorvaniteAICreateReport(ICorvaniteAIHost* AHost, const std::u16string& ASheetName,
                                                     const std::u16string& ATitle,
                                                     const std::vector<std::u16string>& AHeaders,
                                                     const std::vector<std::vector<std::u16string>>& ARows,
                                                     bool AAddTotals);
// Field lists: items split at "," and ";", each a cache field name (with an
// optional ":" and aggregation word) or a 1-based field number.
[[nodiscard]] std::u16string CorvaniteAIListPivots(TWorkbook* AWorkbook, TWorksheet* ASheet);
[[nodiscard]] std::u16string CorvaniteAICreatePivot(TWorkbook* AWorkbook, TWorksheet* ASheet, const std::u16string& AName,
                                                    std::u16string_view ASourceA1, std::u16string_view ADestA1,
                                                    std::u16string_view ARows, std::u16string_view AColumns,
                                                    std::u16string_view AValues, std::u16string_view AFilters,
                                                    bool ARefresh);
[[nodiscard]] std::u16string CorvaniteAIConfigurePivot(TWorkbook* AWorkbook, TWorksheet* ASheet,
                                                       std::u16string_view AName, std::u16string_view ARows,
                                                       std::u16string_view AColumns, std::u16string_view AValues,
                                                       std::u16string_view AFilters, bool AClearFirst, bool ARefresh);
[[nodiscard]] std::u16string CorvaniteAIRefreshPivot(TWorkbook* AWorkbook, TWorksheet* ASheet, std::u16string_view AName);
[[nodiscard]] std::u16string CorvaniteAIDeletePivot(TWorkbook* AWorkbook, TWorksheet* ASheet, std::u16string_view AName);

}  // namespace corvanite
