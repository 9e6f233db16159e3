#pragma once
// Delimited text: the one grammar of delimited lines and bodies (shared with
// the import worksheet functions), the CSV import of a stream into one sheet
// and the export of ranges, sheets and workbooks as the text the grid shows.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.PageSetup.h"
#include "Corvanite.Types.h"

namespace corvanite {

class TWorkbook;
class TWorksheet;

// Parsed delimited text: rows of field texts; rows may differ in length.
using TDelimitedRow = std::vector<std::u16string>;
using TDelimitedRows = std::vector<TDelimitedRow>;

// The fields of one line, never empty. A double quote switches quoting
// wherever it stands (a doubled one inside quotes is one literal quote), the
// delimiter outside quotes separates fields, every other character belongs
// to the field; an open quote runs to the end; nothing is trimmed.
[[nodiscard]] TDelimitedRow ParseDelimitedLine(std::u16string_view ALine, char16_t ADelimiter);
// ParseDelimitedLine with ",".
[[nodiscard]] TDelimitedRow ParseCsvLine(std::u16string_view ALine);
// Tab when the first 4096 characters hold more tabs than commas, else ",".
[[nodiscard]] char16_t DetectTextDelimiter(std::u16string_view AText);
// Splits the text into records at CR LF, LF or CR outside quotes (a line
// break inside quotes stays in its field, as LF) and each record into fields
// by the line grammar. A line break at the very end adds no row; an empty
// line elsewhere is a row of one empty field. False, with no rows, for an
// empty text.
bool ParseDelimitedBody(std::u16string_view AText, char16_t ADelimiter, TDelimitedRows& ARows);

struct TCsvExportOptions {
  char16_t Delimiter = u',';
  bool Utf8Bom = true;
  TPrintWhat What = pwActiveSheets;
  TCellRange Selection = TCellRange::Create(1, 1, 1, 1);

  [[nodiscard]] static TCsvExportOptions Default() { return TCsvExportOptions{}; }
};

// Stateless CSV reading and writing. Streams belong to the caller and stay open.
class TCsvIO {
 public:
  TCsvIO() = delete;

  // Replaces the cells of the sheet (only the cells) with the stream's
  // records: UTF-8 with or without byte-order mark, or UTF-16 with one;
  // invalid bytes and NUL characters read as U+FFFD. Each field is read as
  // formulas read text (TryFormulaTextToNumber, in the user's locale) and
  // keeps the look of its form through a cell format (percent, currency,
  // date, time); TRUE and FALSE in any case are logicals; numbers with 16 or
  // more whole digits, dates without a year and all else stay text as
  // written. A workbook without sheets gets "Sheet1" first; marks the
  // workbook modified. Raises "Sheet index out of range" for an index that names no
  // sheet.
  static void ImportSheet(TWorkbook* AWorkbook, std::istream& AStream, int32_t ASheetIndex);
  // Told, after each block of records is stored, how many bytes of the
  // stream the import has read and how many it holds (0 when unknown).
  using TImportProgress = std::function<bool(uint64_t AReadBytes, uint64_t ATotalBytes)>;
  // ImportSheet telling AProgress how far it got; when AProgress answers
  // false the import stops and raises "CSV import cancelled", the cells
  // stored so far left in the sheet (import into a fresh workbook to keep
  // an open one as it was).
  static void ImportSheet(TWorkbook* AWorkbook, std::istream& AStream, int32_t ASheetIndex,
                          const TImportProgress& AProgress);
  // The range's display texts as delimited lines, each ended by CR LF.
  // Without a sheet or a stream nothing is written.
  static void ExportRange(const TWorkbook* AWorkbook, const TWorksheet* ASheet, std::ostream* AStream,
                          const TCellRange& ARange, const TCsvExportOptions& AOptions);
  // The sheet from A1 to its used bounds with the default options.
  static void ExportSheet(const TWorkbook* AWorkbook, std::ostream& AStream, int32_t ASheetIndex);
  // Writes the base name (extension removed) + ".csv" for the active sheet
  // or the selection; for the whole workbook every visible sheet, the active
  // one to ".csv" and each other to "_" + its sanitised name (numbered
  // "_2", "_3"... where names would repeat) + ".csv". The modified flag is
  // left alone.
  static void ExportWithOptions(const TWorkbook* AWorkbook, std::u16string_view ABaseFileName,
                                const TCsvExportOptions& AOptions, int32_t AActiveSheetIndex);
  // The files ExportWithOptions writes for those arguments: the base name's
  // own ".csv" first (unless the active sheet is hidden), then the other
  // sheets' files in sheet order.
  [[nodiscard]] static std::vector<std::u16string> ExportFileNames(const TWorkbook* AWorkbook,
                                                                   std::u16string_view ABaseFileName,
                                                                   const TCsvExportOptions& AOptions,
                                                                   int32_t AActiveSheetIndex);
  // ImportSheet of the file into sheet 0.
  static void LoadFromFile(TWorkbook* AWorkbook, const std::u16string& AFileName);
  // ExportWithOptions with the default options. The workbook stays marked
  // modified: the file holds one sheet's display text only.
  static void SaveToFile(const TWorkbook* AWorkbook, const std::u16string& AFileName, int32_t ASheetIndex);

  // The field as written: quoted (inner quotes doubled) when it holds the
  // delimiter, a double quote, CR or LF; U+0000 left out. The export also
  // quotes a text starting with "=", "+", "-" or "@", so that no program
  // reads it as a formula.
  [[nodiscard]] static std::u16string EscapeCsvField(std::u16string_view AField, char16_t ADelimiter);
  // ASCII letters, digits, blanks, "_" and "-" stay, everything else becomes
  // "_"; trimmed of blanks; "Sheet" when nothing is left.
  [[nodiscard]] static std::u16string SanitizeFileNamePart(std::u16string_view AName);
};

}  // namespace corvanite
