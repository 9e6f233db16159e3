#pragma once
// The two file commands of the spreadsheet control that the demo needs (a
// new workbook, opening a file), carried out through the control's public
// members in the order the control's own file commands follow, until the
// control offers them itself.

#include <string>

namespace corvanite {

class TCorvanite;

// Back to one empty sheet in the same workbook object, with an empty history,
// no document file name and no read-only snapshot.
void DemoNewWorkbook(TCorvanite& ASheet);

// Opens a ".cvn", ".xlsx"/".xlsm", ".ods" or ".csv" file by its extension
// (shared reading; a file another program holds loads as a read-only
// snapshot, which a message box says), then recalculates every formula.
// Raises "Unsupported file format: " with the name, and what reading raises.
void DemoLoadFromFile(TCorvanite& ASheet, const std::u16string& AFileName);

}  // namespace corvanite
