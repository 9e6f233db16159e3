#pragma once
// The worksheet parts of an XLSX package: the relationship plan of a sheet
// (drawing, external hyperlinks, tables), the worksheet XML written straight
// into its ZIP entry row by row, the table parts and the sheet's
// relationships part.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvanite {

class TWorksheet;
class TSheetTable;
class TSharedStringTable;
class TXlsxCellXfTable;
class TXlsxXmlSink;
class TCellView;
class TXlsxFormulaFileTexts;
class TXlsxDxfTable;
struct TRichStringRun;

// The "rPr" element of a rich text run (the properties its flags set).
void XlsxWriteRunProperties(TXlsxXmlSink& AOut, const TRichStringRun& ARun);

struct TSheetWriteRels {
  std::u16string DrawingRelId;
  std::vector<std::u16string> ExternalTargets;
  std::vector<std::u16string> ExternalRelIds;
  std::vector<std::u16string> TableRelIds;
  std::vector<int32_t> TablePartIds;
  // The notes' and form controls' parts (numbered CommentPart, 0 without
  // either) and their ids; CommentsRelId is empty without notes.
  int32_t CommentPart = 0;
  std::u16string VmlRelId;
  std::u16string CommentsRelId;
  std::u16string ThreadedRelId;  // empty without threads
};

// The trimmed, lower-cased text starts with "http://", "https://",
// "mailto:", "ftp://", "file://" or two backslashes.
[[nodiscard]] bool IsExternalLinkTarget(std::u16string_view ATarget);
// A hyperlink target as the file holds it: the address (another file or a
// URL, through a relationship) before the first "#" and the location in it
// after; a target without an address (a leading "#" dropped) is a place in
// this workbook. An external link target is an address whatever follows it.
void SplitLinkTarget(std::u16string_view ATarget, std::u16string_view& AAddress, std::u16string_view& ALocation);

// Relationship ids for the sheet's drawing, external links, tables and notes;
// the counters number table and notes parts across the package.
[[nodiscard]] TSheetWriteRels PlanSheetRels(const TWorksheet& ASheet, int32_t& ATablePartCounter,
                                            int32_t& ACommentPartCounter);

// The shared strings of one save: the texts of the text cells, collected as
// the sheets are written (plain texts once each, rich texts one entry per cell).
class TXlsxStringCollector {
 public:
  explicit TXlsxStringCollector(TSharedStringTable& ATable) : FTable(ATable) {}
  // The string-table index of a text cell's text.
  int32_t IndexOf(const TCellView& ACell);
  [[nodiscard]] TSharedStringTable& Table() noexcept { return FTable; }

 private:
  TSharedStringTable& FTable;
  // Cell texts are interned by the cell store, so one text is one address
  // during a save (and no two texts share one): most cells are found without
  // hashing their text.
  std::unordered_map<const char16_t*, int32_t> FByAddress;
};

struct TSheetWriteContext {
  int32_t SheetIndex = 0;
  int32_t ActiveSheetIndex = 0;
  TXlsxStringCollector* Strings = nullptr;
  TXlsxCellXfTable* CellXfs = nullptr;
  // The formula texts of the save, made once per formula shape (null: cell by cell).
  TXlsxFormulaFileTexts* FormulaTexts = nullptr;
  // The differential formats of the save's conditional formats (null: none written).
  TXlsxDxfTable* Dxfs = nullptr;
  // Set when a cell was written as a dynamic array (the package then needs
  // its metadata part).
  bool UsedDynamicArrays = false;
};

// Writes the worksheet part into the sink (flushing it as it grows).
void WriteSheetXml(TXlsxXmlSink& AOut, const TWorksheet& ASheet, TSheetWriteContext& AContext,
                   const TSheetWriteRels& APlan);
[[nodiscard]] std::string BuildTableXml(const TSheetTable& ATable, int32_t APartNumber);
// Empty when the sheet has no drawing, external link, table or note.
[[nodiscard]] std::string BuildSheetRelsXml(const TWorksheet& ASheet, const TSheetWriteRels& APlan);

// Whether a package part name taken from a loaded file may be written:
// not empty, no leading "/", no backslash, no empty, "." or ".." segment,
// no character below U+0020.
[[nodiscard]] bool IsValidPackagePartName(std::u16string_view AName);

}  // namespace corvanite
