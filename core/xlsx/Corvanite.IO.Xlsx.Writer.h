#pragma once
// Saving a workbook as an Office Open XML spreadsheet package (".xlsx", or
// ".xlsm" with its macro project). Worksheet parts and the shared strings are
// streamed straight into their deflated ZIP entries; every distinct cell
// format becomes one "xf". The workbook itself is not changed by a save,
// except that a successful one clears its modified flag.

#include <iosfwd>
#include <string>
#include <string_view>

namespace corvanite {

class TWorkbook;

struct TXlsxSaveOptions {
  // The macro-enabled package type; the workbook's macro project (when it
  // has one) is written back as it was loaded. A package that is not
  // macro-enabled never holds a macro project.
  bool MacroEnabled = false;
  // zlib level of the deflated entries: -1 the default, 1 fastest, 9 smallest.
  int CompressionLevel = -1;
};

class TXlsxWriter {
 public:
  // Writes the whole package at the stream's position; the stream stays open.
  // Raises on a write failure (the stream then holds an incomplete package
  // and the modified flag is left as it was).
  static void SaveToStream(TWorkbook& AWorkbook, std::ostream& AStream, const TXlsxSaveOptions& AOptions = {});
  // Saves through a temporary file that replaces the target only when the
  // whole package was written; ".xlsm" (any case) makes a macro-enabled package.
  static void SaveToFile(TWorkbook& AWorkbook, const std::u16string& AFileName);
};

// The text escaped for XML element content (see AppendXmlEscaped).
[[nodiscard]] std::u16string XlsxEscapeXml(std::u16string_view AText);
// The shortest text that reads back as the same number ("." as decimal point).
[[nodiscard]] std::u16string XlsxFloatText(double AValue);
// ` xml:space="preserve"` when the text starts or ends with a blank or holds
// a tab, line feed or carriage return; else empty.
[[nodiscard]] std::u16string XlsxSpacePreserveAttr(std::u16string_view AText);

}  // namespace corvanite
