#pragma once
// Small XLSX packages built in code for the reader's tests.

#include <string>
#include <vector>

#include "ZipBuilder.h"

namespace corvanite::testing {

struct TTestSheet {
  std::string Name;
  std::string Body;        // the worksheet's children (sheetData and the rest)
  std::string Extra = "";  // attributes of the <sheet> entry
};

inline std::string WorksheetXml(const std::string& ABody) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
         ABody + "</worksheet>";
}

// One relationship of a part's relationships, and the part around them.
inline std::string Rel(const std::string& AId, const std::string& AType, const std::string& ATarget,
                       const std::string& AExtra = "") {
  return "<Relationship Id=\"" + AId + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
         AType + "\" Target=\"" + ATarget + "\" " + AExtra + "/>";
}
inline std::string Rels(const std::string& AInner) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + AInner +
         "</Relationships>";
}

// Entries of a package with the sheets, plus AExtra entries (styles, shared
// strings, tables...). AWorkbookTail goes after <sheets> (definedNames...).
inline std::vector<TZipBuilderEntry> PackageEntries(const std::vector<TTestSheet>& ASheets,
                                                    const std::vector<TZipBuilderEntry>& AExtra = {},
                                                    const std::string& AWorkbookTail = "") {
  std::string sheets;
  std::string rels;
  std::vector<TZipBuilderEntry> entries;
  for (size_t i = 0; i < ASheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    sheets += "<sheet name=\"" + ASheets[i].Name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\" " +
              ASheets[i].Extra + "/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet" + n + ".xml\"/>";
    entries.push_back({"xl/worksheets/sheet" + n + ".xml", WorksheetXml(ASheets[i].Body), {}});
  }
  entries.push_back({"xl/workbook.xml",
                     "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" +
                         sheets + "</sheets>" + AWorkbookTail + "</workbook>",
                     {}});
  entries.push_back({"xl/_rels/workbook.xml.rels",
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels +
                         "</Relationships>",
                     {}});
  entries.insert(entries.end(), AExtra.begin(), AExtra.end());
  return entries;
}

inline std::vector<uint8_t> Package(const std::vector<TTestSheet>& ASheets,
                                    const std::vector<TZipBuilderEntry>& AExtra = {},
                                    const std::string& AWorkbookTail = "") {
  return ToBytes(BuildZip(PackageEntries(ASheets, AExtra, AWorkbookTail)));
}

inline std::string SharedStringsXml(const std::vector<std::string>& ATexts) {
  std::string xml = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  for (const std::string& t : ATexts) xml += "<si><t>" + t + "</t></si>";
  return xml + "</sst>";
}

}  // namespace corvanite::testing
