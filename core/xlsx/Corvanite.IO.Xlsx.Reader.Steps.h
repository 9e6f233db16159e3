#pragma once
// Steps of the XLSX reader shared by its source files (not a public interface).

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.IO.Xml.h"
#include "Corvanite.IO.XmlPull.h"

namespace corvanite {

class TWorksheet;
class TSharedStringTable;
class TCorvaniteStyleSheet;
class TZipReader;
class TSheetAutoFilter;
struct TConditionalFormatRule;

namespace xlsx_reader {

using TRelationships = std::map<std::string, std::string>;  // id to target as written

// The text window of the worksheet reader, kept across the sheets of one load.
using TSheetReadBuffer = xml_pull::TXmlReadBuffer;

// Whether a plain formula text of the shape of the last one read in its
// column gets that one's cleaned text moved to its cell (the default), or
// every text is cleaned by itself (for tests that compare the two).
void SetFormulaShapeReuse(bool AOn) noexcept;

// The worksheet part into the sheet (the bytes are consumed).
// Formulas left out are told to ANotes when given.
// ADxfs are the styles part's differential formats (for conditional formats).
void ReadSheetPart(std::vector<uint8_t>&& ABytes, TWorksheet& ASheet, const TSharedStringTable& AStrings,
                   const TCorvaniteStyleSheet& AStyleSheet, const TRelationships& ARelationships,
                   std::vector<TXlsxLoadNote>* ANotes = nullptr,
                   const std::vector<TConditionalFormatRule>* ADxfs = nullptr);
// The same, inflating the part as it is read into the load's buffer.
void ReadSheetPartStream(TZipReader& AArchive, const std::string& APartName, TWorksheet& ASheet,
                         const TSharedStringTable& AStrings, const TCorvaniteStyleSheet& AStyleSheet,
                         const TRelationships& ARelationships, TSheetReadBuffer& ABuffer,
                         std::vector<TXlsxLoadNote>* ANotes = nullptr,
                         const std::vector<TConditionalFormatRule>* ADxfs = nullptr);
void ReadPageSetup(TXmlNode ARoot, TWorksheet& ASheet);
// Corvanite.IO.Xlsx.Reader.SheetParts.cpp: parts of the worksheet document.
void ReadSheetViews(TXmlNode ARoot, TWorksheet& ASheet);
// AStyleCount: the cell formats a column's style may name.
void ReadSizes(TXmlNode ARoot, TWorksheet& ASheet, int32_t AStyleCount);
void ReadMerges(TXmlNode ARoot, TWorksheet& ASheet);
void ReadHyperlinks(TXmlNode ARoot, TWorksheet& ASheet, const TRelationships& ARelationships);
void ReadDataValidations(TXmlNode ARoot, TWorksheet& ASheet);
// The filter columns of an "autoFilter" element into a filter already enabled
// over its range: value lists (blanks as an empty text) and contains patterns.
// ADxfs resolve the colours of colour filters.
void ReadAutoFilterColumns(TXmlNode AFilter, TSheetAutoFilter& ATarget,
                           const std::vector<TConditionalFormatRule>* ADxfs = nullptr);
void ReadSheetTableParts(TZipReader& AArchive, const std::string& AWorksheetPart, TWorksheet& ASheet);
[[nodiscard]] TRelationships ReadRelationshipTargets(TZipReader& AArchive, const std::string& APartName);
// Id to Target of the bytes of a relationships part (later ids replace earlier).
[[nodiscard]] TRelationships ParseRelationshipTargets(std::vector<uint8_t> ABytes);

// "1" or "true" (ASCII case ignored).
[[nodiscard]] bool IsTrueText(std::u16string_view AValue) noexcept;
// "0" or "false" (ASCII case ignored).
[[nodiscard]] bool IsFalseText(std::u16string_view AValue) noexcept;

}  // namespace xlsx_reader
}  // namespace corvanite
