#pragma once
// Small ODS packages built in memory for the reader and writer tests.

#include <sstream>
#include <string>
#include <vector>

#include "Corvanite.IO.Ods.Common.h"
#include "Corvanite.IO.Ods.Reader.h"
#include "Corvanite.Workbook.h"

namespace corvanite::testing_ods {

inline const char* const kContentHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\">";

// A content.xml of one spreadsheet body: AStyles inside automatic-styles,
// ABody inside office:spreadsheet.
inline std::string Content(const std::string& ABody, const std::string& AStyles = {}) {
  return std::string(kContentHead) + "<office:automatic-styles>" + AStyles +
         "</office:automatic-styles><office:body><office:spreadsheet>" + ABody +
         "</office:spreadsheet></office:body></office:document-content>";
}

inline std::string Package(const std::string& AContent, const std::string& AStylesXml = {}) {
  std::vector<TOdsZipEntry> entries = {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                       {"content.xml", AContent}};
  if (!AStylesXml.empty()) entries.push_back({"styles.xml", AStylesXml});
  const std::vector<uint8_t> bytes = OdsBuildZip(entries);
  return std::string(bytes.begin(), bytes.end());
}

inline void LoadPackage(TWorkbook& AWorkbook, const std::string& APackage) {
  std::istringstream in(APackage);
  TOdsReader::LoadFromStream(AWorkbook, in);
}

inline void LoadBody(TWorkbook& AWorkbook, const std::string& ABody, const std::string& AStyles = {}) {
  LoadPackage(AWorkbook, Package(Content(ABody, AStyles)));
}

}  // namespace corvanite::testing_ods
