#pragma once
// The name box's text of both Qt controls' formula bars: the defined name or
// table that covers exactly the selected range, the anchor of a selected
// merged area, else the range's address (the active cell's when several
// ranges are selected).

#include <string>

#include "Corvanite.Qt.Export.h"

namespace corvanite {

class TGridSelection;
class TWorkbook;
class TWorksheet;

// Names starting "_xlnm." and "Print_Area"/"Print_Titles" (any case) are never
// shown; a name's reference must read as a range of the active sheet.
[[nodiscard]] CORVANITE_QT_API std::u16string SelectionIndicatorText(const TWorkbook* AWorkbook,
                                                                      const TWorksheet* AActiveSheet,
                                                                      const TGridSelection& ASelection);

}  // namespace corvanite
