#pragma once
// The XLSX reader: opens an Office Open XML spreadsheet package (".xlsx",
// ".xlsm") into a workbook. The package is read into a fresh workbook under
// an update lock and only a complete load replaces the open workbook's
// content (TWorkbook::TakeContentFrom), so a failed load leaves it as it was.
// Each worksheet part is parsed in one streaming pass over its cells; the
// rest of the part is read as a document.
//
// Read: theme, styles, shared strings, sheets (names made unique and legal;
// a package without sheets gets "Sheet1"), visibility, views and frozen
// panes, outline settings, default sizes, column widths, row heights,
// hidden, outline and collapsed rows and columns, cells (values, shared and
// inline strings, formulas with shared and array forms, cached results,
// error and ISO-date cells), merges, data validations, page setup,
// hyperlinks, auto filters, table parts, drawings and charts with their raw
// parts (Corvanite.IO.Xlsx.Drawings), the active sheet and defined names
// (sheet-scoped ones stay with their sheet; print areas and titles go to
// page setups). Formula texts saved without dynamic-array marking get the
// implicit-intersection "@" of Corvanite.IO.Xlsx.FormulaText.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.IO.Zip.h"
#include "Corvanite.Types.h"

namespace corvanite {

class TWorkbook;

// A cell the load left as its cached value, and why: a formula longer than
// 8,192 characters or nesting more than 64 function calls (a shared one is
// told once, at its master).
struct TXlsxLoadNote {
  std::u16string Sheet;
  TCellAddress Cell;
  std::u16string Message;
};

class TXlsxReader {
 public:
  // Replaces the workbook's content with the package and clears its modified
  // flag; the cells left as their cached values go to ANotes when given.
  // Raises corvanite::Exception ("Not a ZIP package", "Package part too
  // large", XML parse errors, "Not enough memory to load the workbook", ...)
  // and leaves the workbook unchanged then.
  static void LoadFromStream(TWorkbook& AWorkbook, std::istream& AStream, const TZipLimits& ALimits = {},
                             std::vector<TXlsxLoadNote>* ANotes = nullptr);
  static void LoadFromBytes(TWorkbook& AWorkbook, std::vector<uint8_t> ABytes, const TZipLimits& ALimits = {},
                            std::vector<TXlsxLoadNote>* ANotes = nullptr);
  // Opens the file for shared reading (OpenSharedReadStream) and loads it.
  static void LoadFromFile(TWorkbook& AWorkbook, const std::u16string& AFileName, const TZipLimits& ALimits = {},
                           std::vector<TXlsxLoadNote>* ANotes = nullptr);
};

// The package name of the target of a relationship held by ASourcePart:
// backslashes as "/", "/..." from the package root, otherwise relative to
// the source part's folder with "." and ".." segments resolved. Empty when
// the target would leave the package.
[[nodiscard]] std::string XlsxResolvePartPath(std::string_view ASourcePart, std::string_view ATarget);
// The relationships part of a part: xl/worksheets/sheet1.xml gives
// xl/worksheets/_rels/sheet1.xml.rels.
[[nodiscard]] std::string XlsxRelationshipsPartName(std::string_view APartName);

}  // namespace corvanite
