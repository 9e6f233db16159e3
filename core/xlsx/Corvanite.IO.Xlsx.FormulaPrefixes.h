#pragma once
// Formula texts as XLSX packages carry them: functions newer than the base
// file format carry their "_xlfn." (or "_xlfn._xlws.") prefix, the parameter
// names of LET and LAMBDA carry "_xlpm.", a worksheet function's bare name
// given as the function argument of GROUPBY, PIVOTBY, BYROW, BYCOL, MAP,
// REDUCE, SCAN or MAKEARRAY carries "_xleta.", and the implicit-intersection
// operator "@" is spelled "_xlfn.SINGLE(...)" inside a dynamic-array formula
// and left out of a formula that is written without the dynamic-array
// marking (such a formula intersects implicitly anyway).

#include <string>
#include <string_view>
#include <unordered_map>

#include "Corvanite.CellStore.h"
#include "Corvanite.FormulaShape.h"

namespace corvanite {

// The prefix a function needs in a package ("_xlfn.", "_xlfn._xlws." or
// empty), by its canonical name (upper case, no prefix).
[[nodiscard]] std::u16string_view XlsxFunctionPrefix(std::u16string_view ACanonicalName) noexcept;

// Whether a stored formula ("=" optional) is written as a dynamic array: it
// spills now (ASpillsNow), or the legacy reading of its text without
// dynamic-array marks (XlsxLegacyFormulaToModel, the reader's rule) would
// intersect where it does not, so would compute something else (a range
// reaching a parameter or operator that takes one value, a function that
// spills, an array constant). Every other formula is written plain.
[[nodiscard]] bool XlsxFormulaIsDynamicArray(std::u16string_view AStoredFormula, bool ASpillsNow);

// REDUCE and SCAN take (array, lambda[, initial]) in the model and
// (initial, array, lambda) in a package, the initial value left empty when
// there is none. A formula read from a package ("=" optional) with its calls
// of three arguments put in the model's order; other calls stay as written.
[[nodiscard]] std::u16string XlsxFoldArgumentsToModel(std::u16string_view AFormula);

// The text of the "f" element for a stored formula: without its one leading
// "=", then for a dynamic-array formula without leading "+" and "@"; with
// REDUCE and SCAN in the package's argument order, the prefixes above added
// and "@" rewritten as described.
[[nodiscard]] std::u16string XlsxFormulaFileText(std::u16string_view AStoredFormula, bool ADynamicArray);

// The "f" text of a cell formula and whether it is written as a dynamic
// array (XlsxFormulaIsDynamicArray); a plain one goes without the "@"s the
// legacy reading puts back (XlsxModelFormulaToLegacy).
[[nodiscard]] std::u16string XlsxCellFormulaFileText(std::u16string_view AStoredFormula, bool ASpillsNow,
                                                     bool& ADynamicArray);

// XlsxCellFormulaFileText of the formulas of cells that do not spill, made
// once per formula shape of the cell store: the text of the shape's first
// cell is made, and every other cell of the shape renders that text's own
// shape at its anchor (the rewriting moves no reference). A shape whose file
// text does not keep its references goes cell by cell. The stores must not
// be written while the object is in use.
class TXlsxFormulaFileTexts {
 public:
  void CellText(const TCellView& AView, std::u16string& AOut, bool& ADynamicArray);
  [[nodiscard]] bool IsDynamicArray(const TCellView& AView);

 private:
  struct TEntry {
    TFormulaShape FileShape;
    std::u16string Text;  // of a shape that is its text verbatim
    bool Verbatim = false;
    bool Usable = false;
    bool Dynamic = false;
  };
  // The entry of the cell's shape and the cell its text is rendered at; a
  // new one is made (AMade) from the cell's text, its file text then given in
  // AFirst. Null for a formula that is not kept as a shape.
  TEntry* Find(const TCellView& AView, int32_t& ACol, int32_t& ARow, std::u16string* AFirst, bool& AMade);

  std::unordered_map<const TFormulaShape*, TEntry> FByShape;
  std::u16string FText;
};

}  // namespace corvanite
