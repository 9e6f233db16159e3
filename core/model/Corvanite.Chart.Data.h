#pragma once
// Chart series data from sheet ranges: the cached values and labels of a
// series refreshed from its range formulas, and the conversion of those
// formulas to and from OpenDocument cell-range addresses. Nothing raises.

#include <string>
#include <string_view>
#include <vector>

namespace corvanite {

class TSheetDrawing;
class TWorkbook;
class TWorksheet;

// "Sheet1.$B$2:.$B$5" gives "Sheet1!B2:B5"; text that is no address is read
// as an ODS formula. Empty for empty text.
[[nodiscard]] std::u16string ChartRangeFormulaFromOdsAddress(std::u16string_view AAddress);
// "Sheet1!$B$2:$B$5" gives "Sheet1.$B$2:.$B$5" (a sheet name that is not a
// plain identifier in apostrophes), "B3" gives ".$B$3"; empty when the
// formula is not a range.
[[nodiscard]] std::u16string ChartRangeOdsAddressFromFormula(std::u16string_view AFormula);

// One entry per cell of the range, row by row, read from the cells' effective
// values; the part of the range past the sheet's used bounds holds no data and
// is not read. A formula without a sheet reads ADefaultSheet, or the active
// sheet when that is null; a formula naming a sheet that does not exist reads
// nothing.
void ReadChartRangeNumbers(const TWorkbook* AWorkbook, std::u16string_view AFormula, std::vector<double>& AValues,
                           const TWorksheet* ADefaultSheet = nullptr);
void ReadChartRangeLabels(const TWorkbook* AWorkbook, std::u16string_view AFormula,
                          std::vector<std::u16string>& ALabels, const TWorksheet* ADefaultSheet = nullptr);

// Refreshes the values, categories, x values and sizes of every series of a
// chart drawing from their formulas. Formulas without a sheet read the sheet
// that holds the drawing (the active sheet for a drawing in no sheet); an
// array whose formula names a missing sheet keeps its cached values.
void RefreshDrawingCharts(TSheetDrawing* ADrawing, const TWorkbook* AWorkbook);
// RefreshDrawingCharts for every drawing of every sheet, in order.
void RefreshSheetCharts(const TWorkbook* AWorkbook);

}  // namespace corvanite
