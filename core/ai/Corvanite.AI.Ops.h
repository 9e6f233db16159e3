#pragma once
// The second set of sheet-level routines behind the assistant's tools:
// filling, hiding, outlines, data validations, hyperlinks, named ranges,
// formula errors, pictures, the sheet deletion guard, moving and duplicating
// sheets, chart legends, the print area, conditional formats, comments and
// the AutoFilter. Stateless free routines with the conventions of
// Corvanite.AI.Actions, except that a missing sheet is answered with
// "Error: no sheet" (or 0), never raised. Fill, picture deletion and chart
// legends are undo steps; the others write the model directly. Counting and
// listing walk the stored cells of their rectangle only.

#include "Corvanite.Drawing.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvanite {

class ICorvaniteAIHost;
class TCorvaniteStyleSheet;
class TWorkbook;
class TWorksheet;

// Copy-mode fill of the range from its first row ("down", anything else),
// last row ("up"), first column ("right") or last column ("left"); one "AI
// fill" step; at most 2,500 cells.
[[nodiscard]] std::u16string CorvaniteAIFillRange(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                                  std::u16string_view ARangeA1, std::u16string_view ADirection);
// The ends are clamped to the sheet when applied; the texts report them as given.
[[nodiscard]] std::u16string CorvaniteAIHideRows(TWorksheet* ASheet, int32_t AFirst, int32_t ALast, bool AHidden);
[[nodiscard]] std::u16string CorvaniteAIHideCols(TWorksheet* ASheet, int32_t AFirst, int32_t ALast, bool AHidden);
[[nodiscard]] std::u16string CorvaniteAISetOutlineLevel(TWorksheet* ASheet, bool AIsRows, int32_t AFirst,
                                                        int32_t ALast, int32_t ALevel);
[[nodiscard]] std::u16string CorvaniteAIShowOutlineLevel(TWorksheet* ASheet, bool AIsRows, int32_t ALevel);
[[nodiscard]] std::u16string CorvaniteAIListValidations(const TWorksheet* ASheet);
[[nodiscard]] std::u16string CorvaniteAISetListValidation(TWorksheet* ASheet, std::u16string_view ARangeA1,
                                                          std::u16string_view ASource, const std::u16string& APrompt,
                                                          const std::u16string& AError);
[[nodiscard]] std::u16string CorvaniteAIClearValidations(TWorksheet* ASheet, std::u16string_view ARangeA1);
// Targets: http, https and mailto addresses, and references inside the
// workbook ("#Sheet2!B3", "Sheet2!B3"); anything else is refused.
[[nodiscard]] std::u16string CorvaniteAISetHyperlink(TWorksheet* ASheet, std::u16string_view AAddress,
                                                     const std::u16string& ATarget);
[[nodiscard]] std::u16string CorvaniteAIClearHyperlink(TWorksheet* ASheet, std::u16string_view AAddress);
[[nodiscard]] std::u16string CorvaniteAIListNamedRanges(ICorvaniteAIHost* AHost);
// The cells from A1 to the last used column and row whose value is not
// empty (a cell carrying only a format does not count); 0 without a sheet.
[[nodiscard]] int32_t CorvaniteAISheetNonemptyCount(const TWorksheet* ASheet);
// Error values and formulas whose cached result is an error, row by row:
// the first 50 as "A1 #DIV/0! (=1/0)" lines, the rest counted. A blank range
// is the used area from A1; there is no size limit.
[[nodiscard]] std::u16string CorvaniteAIListFormulaErrors(const TWorksheet* ASheet,
                                                          const TCorvaniteStyleSheet* AStyleSheet,
                                                          std::u16string_view ARangeA1);
[[nodiscard]] std::u16string CorvaniteAIListPictures(const TWorksheet* ASheet);
[[nodiscard]] std::u16string CorvaniteAIDeletePicture(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                                      int32_t APictureIndex);
// True when the sheet may go (at most 5 non-empty cells, not the only sheet).
[[nodiscard]] bool CorvaniteAICheckDeleteSheet(const TWorkbook* AWorkbook, int32_t ASheetIndex, std::u16string& AMessage);
[[nodiscard]] std::u16string CorvaniteAIMoveSheet(TWorkbook* AWorkbook, int32_t AFromIndex, int32_t AToIndex);
[[nodiscard]] std::u16string CorvaniteAIDuplicateSheet(TWorkbook* AWorkbook, int32_t ASheetIndex,
                                                       std::u16string_view ANewName);
[[nodiscard]] TSheetChartLegendPos CorvaniteAIParseLegendPos(std::u16string_view AText);
[[nodiscard]] std::u16string CorvaniteAISetChartLegend(TWorkbook* AWorkbook, int32_t ASheetIndex, TWorksheet* ASheet,
                                                       int32_t AChartIndex, bool AShow, std::u16string_view APosText,
                                                       bool ASetShow, bool ASetPos);
[[nodiscard]] std::u16string CorvaniteAISetPrintArea(TWorksheet* ASheet, std::u16string_view ARangeA1, bool AClear);
[[nodiscard]] std::u16string CorvaniteAIAddConditionalFormat(TWorksheet* ASheet, std::u16string_view ARangeA1,
                                                             std::u16string_view AOperator,
                                                             const std::u16string& AFormula1,
                                                             const std::u16string& AFormula2,
                                                             std::u16string_view AFillColor,
                                                             std::u16string_view AFontColor, bool ABold,
                                                             bool ASetBold);
[[nodiscard]] std::u16string CorvaniteAIClearConditionalFormats(TWorksheet* ASheet, std::u16string_view ARangeA1);
[[nodiscard]] std::u16string CorvaniteAIListConditionalFormats(const TWorksheet* ASheet);
[[nodiscard]] std::u16string CorvaniteAISetComment(TWorksheet* ASheet, std::u16string_view AAddress,
                                                   const std::u16string& AText, const std::u16string& AAuthor);
[[nodiscard]] std::u16string CorvaniteAIGetComment(const TWorksheet* ASheet, std::u16string_view AAddress);
[[nodiscard]] std::u16string CorvaniteAIClearComment(TWorksheet* ASheet, std::u16string_view AAddress);
[[nodiscard]] std::u16string CorvaniteAIListComments(const TWorksheet* ASheet);
[[nodiscard]] std::u16string CorvaniteAISetAutoFilter(TWorksheet* ASheet, const TCorvaniteStyleSheet* AStyleSheet,
                                                      std::u16string_view ARangeA1);
[[nodiscard]] std::u16string CorvaniteAIClearAutoFilter(TWorksheet* ASheet);
[[nodiscard]] std::u16string CorvaniteAISetAutoFilterColumn(TWorksheet* ASheet, const TCorvaniteStyleSheet* AStyleSheet,
                                                            int32_t ACol, const std::u16string& AMatch,
                                                            std::u16string_view AValuesCsv, bool AContains,
                                                            bool AMatchCase);

}  // namespace corvanite
