#pragma once
// The native workbook file's writer: the document streamed member by member
// in a fixed order (reals in their shortest round-trip form), without a tree
// of the whole workbook.

#include <ostream>

namespace corvanite {

class TWorkbook;

namespace cvn {

// Writes the JSON document (without a byte-order mark) from the stream's
// current position; raises corvanite::Exception when the stream fails.
void WriteWorkbook(const TWorkbook& AWorkbook, std::ostream& AStream);

}  // namespace cvn
}  // namespace corvanite
