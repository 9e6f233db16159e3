#pragma once
// Routines shared by the OpenDocument side: sheet-name quoting, the reading
// of ODS cell-range addresses and the conversion of ODS formula text.

#include <string>
#include <string_view>

#include "Corvanite.Types.h"

namespace corvanite {

// Trimmed, one leading "$" dropped, trimmed again; a text of two or more
// characters in apostrophes loses them and its doubled apostrophes.
[[nodiscard]] std::u16string OdsUnquoteSheetName(std::u16string_view AName);
// A plain sheet name as a formula or address writes it: bare when it starts
// with an ASCII letter or "_" and holds only ASCII letters, digits and "_",
// otherwise in apostrophes with inner apostrophes doubled. Empty stays empty.
[[nodiscard]] std::u16string OdsQuoteSheetName(std::u16string_view APlainName);
// OdsQuoteSheetName of the unquoted name.
[[nodiscard]] std::u16string OdsExcelQuoteSheetName(std::u16string_view AName);
// Reads "Sheet1.A1:Sheet1.B3", "$'My Sheet'.$A$1:.$B$2" (optionally in
// square brackets) or "Sheet1!A1:B2". True when both corners are valid cells;
// ARange is then normalised, otherwise it stays A1:A1.
[[nodiscard]] bool OdsParseSheetRangeAddress(std::u16string_view AAddress, std::u16string& ASheetName,
                                             TCellRange& ARange);
// An ODS formula ("of:=" prefix optional) as engine formula text with a
// leading "=": bracketed and dotted references in A1 form with "!", ";"
// separators as ",", compatibility wrappers removed. Empty stays empty;
// unrecognised text passes through.
[[nodiscard]] std::u16string OdsFormulaToExcel(std::u16string_view AFormula);

}  // namespace corvanite
