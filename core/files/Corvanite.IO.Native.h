#pragma once
// The suite's own workbook file (".cvn"): one compact UTF-8 JSON document
// with a byte-order mark, format version "1.4".
//
// Writing streams the document member by member in a fixed order (reals in
// their shortest round-trip form), so no tree of the whole workbook is built.
// Reading parses incrementally: the cells of each sheet go into the model as
// they are read, only the rest of the document is kept as a tree. A load
// fills a fresh workbook and then hands its content to the target, so a
// failed load leaves the open workbook as it was. Empty, truncated or
// malformed files and roots that are not objects raise "Not a valid workbook
// file: " and the name.

#include <istream>
#include <ostream>
#include <string>

namespace corvanite {

class TWorkbook;

class TCvnIO {
 public:
  TCvnIO() = delete;

  // Writes from the stream's current position; a byte-order mark only at
  // position 0. The workbook (its modified flag too) is not changed.
  static void SaveToStream(const TWorkbook& AWorkbook, std::ostream& AStream);
  // Reads from the current position to the end and replaces the workbook's
  // content; its modified flag is clear afterwards. ASourceName names the
  // source in the invalid-file message.
  static void LoadFromStream(TWorkbook& AWorkbook, std::istream& AStream, const std::u16string& ASourceName = {});
  // Saves through a temporary file that replaces the target, then clears the
  // modified flag (kept when the save raises).
  static void SaveToFile(TWorkbook& AWorkbook, const std::u16string& AFileName);
  // Opens the file for shared reading (or through a read copy) and loads it.
  static void LoadFromFile(TWorkbook& AWorkbook, const std::u16string& AFileName);
};

}  // namespace corvanite
