#pragma once
// The native workbook file's reader: parses incrementally, putting the cells
// of each sheet into the model as they are read and keeping only the rest of
// the document as a tree.

#include <istream>
#include <string>

namespace corvanite {

class TWorkbook;

namespace cvn {

// Fills AFresh (a new workbook) from the stream's current position to its
// end. Empty, truncated or malformed documents and roots that are not
// objects raise "Not a valid workbook file: " and AName.
void ReadWorkbook(TWorkbook& AFresh, std::istream& AStream, const std::u16string& AName);

// Test seam: off, cells are read only through the parser's events and stored
// one by one with SetCell (the general path the fast ones must match).
void SetCellFastPathsForTesting(bool AOn);

}  // namespace cvn
}  // namespace corvanite
