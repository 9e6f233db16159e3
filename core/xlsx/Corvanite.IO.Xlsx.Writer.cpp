#include "Corvanite.IO.Xlsx.Writer.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <ostream>
#include <set>
#include <unordered_set>
#include <vector>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.CellStore.h"
#include "Corvanite.DateSerial.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.IO.Files.h"
#include "Corvanite.IO.Xlsx.Comments.h"
#include "Corvanite.IO.Xlsx.Chartsheets.h"
#include "Corvanite.IO.Xlsx.Drawings.Write.h"
#include "Corvanite.IO.Xlsx.FormulaPrefixes.h"
#include "Corvanite.IO.Xlsx.Pivots.h"
#include "Corvanite.IO.Xlsx.SharedStrings.h"
#include "Corvanite.IO.Xlsx.SheetWriter.h"
#include "Corvanite.IO.Xlsx.SheetProps.h"
#include "Corvanite.IO.Xlsx.StylesWriter.h"
#include "Corvanite.IO.Xlsx.XmlSink.h"
#include "Corvanite.IO.ZipWriter.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Theme.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr char kContentTypesNs[] = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr char kCtPrefix[] = "application/vnd.openxmlformats-officedocument.";

// Shared strings, metadata and the macro project are written only when used;
// what the sheets will need is known before the first part is written.
struct TPackageScan {
  bool HasStrings = false;
  bool UsesDynamicArrays = false;
};

TPackageScan ScanWorkbook(const TWorkbook& AWorkbook, TXlsxFormulaFileTexts& AFormulaTexts) {
  TPackageScan scan;
  for (const auto& sheet : AWorkbook.Sheets()) {
    const TSpillMap& spills = sheet->Spills();
    sheet->Cells().ForEachInRect(1, kMaxRows, 1, kMaxCols, [&](int32_t ACol, int32_t ARow, const TCellView& AView) {
      const TCellValueKind kind = AView.Kind();
      if (kind == cvkText) scan.HasStrings = true;
      if (kind == cvkFormula) {
        const TSpillRange* s = spills.Count() > 0 ? spills.FindSpill(ACol, ARow) : nullptr;
        if (s != nullptr && !scan.HasStrings)
          for (const TCellValue& v : s->Values) scan.HasStrings = scan.HasStrings || v.Kind == cvkText;
        if (s != nullptr && s->IsPadded()) scan.HasStrings = scan.HasStrings || s->Fill.Kind == cvkText;
        if (!scan.UsesDynamicArrays) {
          if (s != nullptr && (s->RowCount() > 1 || s->ColCount() > 1))
            (void)XlsxCellFormulaFileText(AView.Formula(), true, scan.UsesDynamicArrays);
          else
            scan.UsesDynamicArrays = AFormulaTexts.IsDynamicArray(AView);
        }
      }
      return !(scan.HasStrings && scan.UsesDynamicArrays);
    });
    if (scan.HasStrings && scan.UsesDynamicArrays) break;
  }
  return scan;
}

bool IsPrintName(std::u16string_view AName) {
  for (std::u16string_view n : {u"_xlnm.Print_Area", u"Print_Area", u"_xlnm.Print_Titles", u"Print_Titles"})
    if (SameTextAscii(AName, n)) return true;
  return false;
}

std::string LowerExtension(std::u16string_view APath) {
  const size_t slash = APath.rfind(u'/');
  const size_t dot = APath.rfind(u'.');
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) return {};
  return U8(AsciiLowerCase(APath.substr(dot)));
}

std::u16string FileNameOf(std::u16string_view APath) {
  const size_t slash = APath.rfind(u'/');
  return AsciiLowerCase(slash == std::u16string_view::npos ? APath : APath.substr(slash + 1));
}

// The content type of a kept drawing-bag part that needs an override, or empty.
const char* BagPartContentType(std::u16string_view APath) {
  const std::u16string lower = AsciiLowerCase(APath);
  const bool charts = lower.find(u"/charts/") != std::u16string::npos;
  if (LowerExtension(APath) == ".xml" && !charts) return nullptr;
  if (lower.find(u"/charts/_rels/") != std::u16string::npos) return nullptr;
  const std::u16string file = FileNameOf(APath);
  if (file.find(u"style") != std::u16string::npos) return "application/vnd.ms-office.chartstyle+xml";
  if (file.find(u"colors") != std::u16string::npos) return "application/vnd.ms-office.chartcolorstyle+xml";
  if (charts) return "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
  return nullptr;
}

// Each sheet's part number: worksheets and chart sheets are counted apart,
// each from 1 in tab order, as other programs number them.
std::vector<size_t> SheetPartNumbers(const TWorkbook& AWorkbook) {
  std::vector<size_t> numbers;
  size_t worksheets = 0, charts = 0;
  for (const auto& sheet : AWorkbook.Sheets()) numbers.push_back(sheet->IsChartSheet() ? ++charts : ++worksheets);
  return numbers;
}

// A worksheet's part, or a chart sheet's, by its part number.
std::string SheetPartName(const TWorksheet& ASheet, size_t ANumber) {
  return (ASheet.IsChartSheet() ? "xl/chartsheets/sheet" : "xl/worksheets/sheet") + std::to_string(ANumber) + ".xml";
}

// Its relationships part.
std::string SheetRelsPartName(const TWorksheet& ASheet, size_t ANumber) {
  return (ASheet.IsChartSheet() ? "xl/chartsheets/_rels/sheet" : "xl/worksheets/_rels/sheet") +
         std::to_string(ANumber) + ".xml.rels";
}

// The kept drawing parts of every sheet that are written: valid part names,
// each name once across the package (names compare ignoring case, as part
// names do); a later part under a name already taken is left out.
struct TBagPart {
  std::u16string Path;
  const std::vector<uint8_t>* Bytes;
};

class TPartNames {
 public:
  bool Claim(std::u16string_view AName) { return FNames.insert(AsciiLowerCase(AName)).second; }

 private:
  std::unordered_set<std::u16string> FNames;
};

std::vector<std::vector<TBagPart>> PlanBagParts(const TWorkbook& AWorkbook, TPartNames& ANames) {
  std::vector<std::vector<TBagPart>> result(AWorkbook.Sheets().size());
  for (size_t i = 0; i < AWorkbook.Sheets().size(); ++i) {
    const TSheetDrawingBag& bag = AWorkbook.Sheets()[i]->Drawings().Bag();
    if (!bag.HasDrawing() || !IsValidPackagePartName(bag.DrawingPartPath())) continue;
    if (!ANames.Claim(bag.DrawingPartPath())) continue;
    result[i].push_back({bag.DrawingPartPath(), &bag.DrawingXml()});
    if (!bag.DrawingRelsPath().empty() && !bag.DrawingRelsXml().empty() &&
        IsValidPackagePartName(bag.DrawingRelsPath()) && ANames.Claim(bag.DrawingRelsPath()))
      result[i].push_back({bag.DrawingRelsPath(), &bag.DrawingRelsXml()});
    for (const auto& [path, bytes] : bag.Parts())
      if (IsValidPackagePartName(path) && ANames.Claim(path)) result[i].push_back({path, &bytes});
  }
  return result;
}

struct TPackage {
  TWorkbook& Workbook;
  const TXlsxSaveOptions& Options;
  TPackageScan Scan;
  int32_t TableTotal = 0;
  bool HasMacro = false;
  // Notes parts: the numbers of those written and of those with threads, and the persons part.
  std::vector<int32_t> CommentParts;  // VML parts, notes or form controls
  std::vector<int32_t> NoteParts;     // comments parts
  std::vector<int32_t> ThreadedParts;
  std::string PersonsXml;
  std::vector<std::vector<TBagPart>> BagParts;
};

void WriteContentTypes(TZipWriter& AZip, const TPackage& APkg) {
  TXlsxXmlSink out;
  out.Raw(kXmlDecl).Raw("<Types xmlns=\"").Raw(kContentTypesNs).Raw("\">");
  auto def = [&](const char* AExt, const char* AType) {
    out.Raw("<Default Extension=\"").Raw(AExt).Raw("\" ContentType=\"").Raw(AType).Raw("\"/>");
  };
  def("rels", "application/vnd.openxmlformats-package.relationships+xml");
  def("xml", "application/xml");
  def("json", "application/json");
  std::set<std::string> extensions;
  for (const auto& parts : APkg.BagParts)
    for (const TBagPart& p : parts) {
      const std::string ext = LowerExtension(p.Path);
      if (ext.size() < 2 || ext == ".xml" || ext == ".rels" || ext == ".json" || (APkg.HasMacro && ext == ".bin"))
        continue;
      if (!extensions.insert(ext.substr(1)).second) continue;
      const bool media = AsciiLowerCase(p.Path).find(u"/media/") != std::u16string::npos;
      const std::u16string type = XlsxImageContentTypeOfExtension(U16(ext));
      out.Raw("<Default").Attr("Extension", U16(ext.substr(1)));
      if (media || type != u"image/" + U16(ext.substr(1)))
        out.Attr("ContentType", type);
      else
        out.AttrRaw("ContentType", "application/octet-stream");
      out.Raw("/>");
    }
  if (APkg.HasMacro) def("bin", "application/vnd.ms-office.vbaProject");
  if (!APkg.CommentParts.empty() && extensions.count("vml") == 0)
    def("vml", "application/vnd.openxmlformats-officedocument.vmlDrawing");
  auto over = [&](std::string_view APart, std::string_view AType, bool AOfficePrefix) {
    out.Raw("<Override PartName=\"").Raw(APart).Raw("\" ContentType=\"");
    if (AOfficePrefix) out.Raw(kCtPrefix);
    out.Raw(AType).Raw("\"/>");
  };
  over("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml", false);
  over("/docProps/app.xml", "extended-properties+xml", true);
  if (APkg.Options.MacroEnabled) over("/xl/workbook.xml", "application/vnd.ms-excel.sheet.macroEnabled.main+xml", false);
  else over("/xl/workbook.xml", "spreadsheetml.sheet.main+xml", true);
  const std::vector<size_t> numbers = SheetPartNumbers(APkg.Workbook);
  for (size_t i = 0; i < APkg.Workbook.Sheets().size(); ++i) {
    const bool chart = APkg.Workbook.Sheets()[i]->IsChartSheet();
    std::string part(1, '/');
    part += SheetPartName(*APkg.Workbook.Sheets()[i], numbers[i]);
    over(part, chart ? "spreadsheetml.chartsheet+xml" : "spreadsheetml.worksheet+xml", true);
  }
  over("/xl/styles.xml", "spreadsheetml.styles+xml", true);
  over("/xl/theme/theme1.xml", "theme+xml", true);
  if (APkg.Scan.HasStrings) over("/xl/sharedStrings.xml", "spreadsheetml.sharedStrings+xml", true);
  if (APkg.Scan.UsesDynamicArrays) over("/xl/metadata.xml", "spreadsheetml.sheetMetadata+xml", true);
  for (const int32_t n : APkg.NoteParts)
    over("/xl/comments" + std::to_string(n) + ".xml", "spreadsheetml.comments+xml", true);
  for (const int32_t n : APkg.ThreadedParts)
    over("/xl/threadedComments/threadedComment" + std::to_string(n) + ".xml", "application/vnd.ms-excel.threadedcomments+xml",
         false);
  if (!APkg.PersonsXml.empty()) over("/xl/persons/person.xml", "application/vnd.ms-excel.person+xml", false);
  for (int32_t i = 1; i <= APkg.TableTotal; ++i)
    over("/xl/tables/table" + std::to_string(i) + ".xml", "spreadsheetml.table+xml", true);
  for (const auto& parts : APkg.BagParts) {
    for (size_t k = 0; k < parts.size(); ++k) {
      const char* type = k == 0 ? "application/vnd.openxmlformats-officedocument.drawing+xml"
                                : BagPartContentType(parts[k].Path);
      if (type == nullptr) continue;
      out.Raw("<Override").Attr("PartName", u"/" + parts[k].Path).AttrRaw("ContentType", type).Raw("/>");
    }
  }
  out.Raw("</Types>");
  AZip.AddEntry("[Content_Types].xml", out.Buffer());
}

void WritePackageRels(TZipWriter& AZip) {
  std::string s = kXmlDecl;
  s += "<Relationships xmlns=\"";
  s += kPkgRelNs;
  s += "\"><Relationship Id=\"rId1\" Type=\"";
  s += kPkgRelNs;
  s += "/metadata/core-properties\" Target=\"docProps/core.xml\"/><Relationship Id=\"rId2\" Type=\"";
  s += kRelNs;
  s += "/extended-properties\" Target=\"docProps/app.xml\"/><Relationship Id=\"rId3\" Type=\"";
  s += kRelNs;
  s += "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
  AZip.AddEntry("_rels/.rels", s);
}

void WriteDefinedName(TXlsxXmlSink& AOut, std::u16string_view AName, int32_t ALocalSheet,
                      std::u16string_view AFormula) {
  AOut.Raw("<definedName").Attr("name", AName);
  if (ALocalSheet >= 0) AOut.AttrInt("localSheetId", ALocalSheet);
  AOut.Raw('>').Text(XlsxFormulaFileText(AFormula, false)).Raw("</definedName>");
}

void WriteWorkbookPart(TZipWriter& AZip, const TPackage& APkg) {
  const TWorkbook& wb = APkg.Workbook;
  TXlsxXmlSink out;
  out.Raw(kXmlDecl).Raw("<workbook xmlns=\"").Raw(kMainNs).Raw("\" xmlns:r=\"").Raw(kRelNs).Raw("\">");
  out.Raw(wb.Date1904() ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>");
  WriteXlsxWorkbookProtection(out, wb);
  if (wb.SheetCount() > 0) {
    // Other programs refuse an active tab that names no sheet.
    const int32_t active = std::clamp(wb.ActiveSheetIndex(), 0, wb.SheetCount() - 1);
    out.Raw("<bookViews><workbookView").AttrInt("activeTab", active).Raw("/></bookViews>");
  }
  out.Raw("<sheets>");
  for (int32_t i = 0; i < wb.SheetCount(); ++i) {
    const TWorksheet* sheet = wb.GetSheet(i);
    out.Raw("<sheet").Attr("name", sheet->Name).AttrInt("sheetId", i + 1);
    if (sheet->Visibility == svHidden) out.Raw(" state=\"hidden\"");
    else if (sheet->Visibility == svVeryHidden) out.Raw(" state=\"veryHidden\"");
    out.Raw(" r:id=\"rId").Int(i + 1).Raw("\"/>");
  }
  out.Raw("</sheets>");
  TXlsxXmlSink names;
  for (const auto& [name, formula] : wb.NamedFormulas())
    if (!IsPrintName(name)) WriteDefinedName(names, wb.DefinedNameSpelling(name), -1, formula);
  for (int32_t i = 0; i < wb.SheetCount(); ++i) {
    const TWorksheet* sheet = wb.GetSheet(i);
    for (const auto& [name, formula] : sheet->LocalNames())
      if (!IsPrintName(name)) WriteDefinedName(names, sheet->LocalNameSpelling(name), i, formula);
    const TPageSetup& page = sheet->PageSetup();
    if (page.HasPrintArea())
      WriteDefinedName(names, u"_xlnm.Print_Area", i,
                       TPageSetupNamedRangeHelper::FormatPrintAreaExpr(sheet->Name, page.PrintArea()));
    const std::u16string titles = TPageSetupNamedRangeHelper::FormatPrintTitlesExpr(
        sheet->Name, page.HasTitleRows(), page.TitleRows(), page.HasTitleCols(), page.TitleCols());
    if (!titles.empty()) WriteDefinedName(names, u"_xlnm.Print_Titles", i, titles);
  }
  if (!names.Buffer().empty()) out.Raw("<definedNames>").Raw(names.Buffer()).Raw("</definedNames>");
  if (wb.Iteration != TCalcIteration{}) {
    out.Raw("<calcPr");
    if (wb.Iteration.Enabled) out.Raw(" iterate=\"1\"");
    out.AttrInt("iterateCount", wb.Iteration.Count).AttrFloat("iterateDelta", wb.Iteration.Delta).Raw("/>");
  }
  out.Raw("</workbook>");
  AZip.AddEntry("xl/workbook.xml", out.Buffer());
}

void WriteWorkbookRels(TZipWriter& AZip, const TPackage& APkg) {
  TXlsxXmlSink out;
  out.Raw(kXmlDecl).Raw("<Relationships xmlns=\"").Raw(kPkgRelNs).Raw("\">");
  const int32_t n = APkg.Workbook.SheetCount();
  auto rel = [&](int32_t AId, const char* AType, const std::string& ATarget) {
    out.Raw("<Relationship Id=\"rId").Int(AId).Raw("\" Type=\"").Raw(AType).Raw("\" Target=\"").Raw(ATarget);
    out.Raw("\"/>");
  };
  const std::string type = std::string(kRelNs) + "/";
  const std::vector<size_t> numbers = SheetPartNumbers(APkg.Workbook);
  for (int32_t i = 1; i <= n; ++i) {
    const TWorksheet& sheet = *APkg.Workbook.GetSheet(i - 1);
    rel(i, (type + (sheet.IsChartSheet() ? "chartsheet" : "worksheet")).c_str(),
        SheetPartName(sheet, numbers[static_cast<size_t>(i - 1)]).substr(3));
  }
  int32_t next = n + 1;
  rel(next++, (type + "styles").c_str(), "styles.xml");
  rel(next++, (type + "theme").c_str(), "theme/theme1.xml");
  if (APkg.Scan.HasStrings) rel(next++, (type + "sharedStrings").c_str(), "sharedStrings.xml");
  if (APkg.Scan.UsesDynamicArrays) rel(next++, (type + "sheetMetadata").c_str(), "metadata.xml");
  if (APkg.HasMacro) rel(next++, "http://schemas.microsoft.com/office/2006/relationships/vbaProject", "vbaProject.bin");
  if (!APkg.PersonsXml.empty())
    rel(next++, "http://schemas.microsoft.com/office/2017/10/relationships/person", "persons/person.xml");
  out.Raw("</Relationships>");
  AZip.AddEntry("xl/_rels/workbook.xml.rels", out.Buffer());
}

void WriteTheme(TZipWriter& AZip, const TCorvaniteTheme& ATheme) {
  if (const std::string* source = ATheme.SourceIfUnchanged()) {
    AZip.AddEntry("xl/theme/theme1.xml", *source);
    return;
  }
  static constexpr const char* kSlots[] = {"dk1",     "lt1",     "dk2",     "lt2",     "accent1", "accent2",
                                           "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};
  TXlsxXmlSink out;
  out.Raw(kXmlDecl).Raw(
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office Theme\">"
      "<a:themeElements><a:clrScheme name=\"Office\">");
  constexpr char hex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < 12; ++i) {
    const uint32_t c = i < ATheme.Colors().size() ? ATheme.Colors()[i] : 0;
    char rgb[7];
    for (int k = 0; k < 6; ++k) rgb[k] = hex[(c >> (20 - 4 * k)) & 0xF];
    rgb[6] = '\0';
    out.Raw("<a:").Raw(kSlots[i]).Raw("><a:srgbClr val=\"").Raw(rgb).Raw("\"/></a:").Raw(kSlots[i]).Raw('>');
  }
  out.Raw("</a:clrScheme><a:fontScheme name=\"Office\"><a:majorFont><a:latin");
  out.Attr("typeface", ATheme.MajorFont().empty() ? std::u16string_view(u"Calibri Light")
                                                  : std::u16string_view(ATheme.MajorFont()));
  out.Raw("/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:majorFont><a:minorFont><a:latin");
  out.Attr("typeface",
           ATheme.MinorFont().empty() ? std::u16string_view(u"Calibri") : std::u16string_view(ATheme.MinorFont()));
  out.Raw("/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:minorFont></a:fontScheme>");
  out.Raw(
      "<a:fmtScheme name=\"Office\"><a:fillStyleLst>"
      "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
      "<a:gradFill rotWithShape=\"1\"><a:gsLst>"
      "<a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"50000\"/><a:satMod val=\"300000\"/></a:schemeClr></a:gs>"
      "<a:gs pos=\"35000\"><a:schemeClr val=\"phClr\"><a:tint val=\"37000\"/><a:satMod val=\"300000\"/></a:schemeClr>"
      "</a:gs>"
      "<a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:tint val=\"15000\"/><a:satMod val=\"350000\"/>"
      "</a:schemeClr></a:gs>"
      "</a:gsLst><a:lin ang=\"16200000\" scaled=\"1\"/></a:gradFill>"
      "<a:gradFill rotWithShape=\"1\"><a:gsLst>"
      "<a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"100000\"/><a:shade val=\"100000\"/>"
      "<a:satMod val=\"130000\"/></a:schemeClr></a:gs>"
      "<a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:tint val=\"50000\"/><a:shade val=\"100000\"/>"
      "<a:satMod val=\"350000\"/></a:schemeClr></a:gs>"
      "</a:gsLst><a:lin ang=\"16200000\" scaled=\"0\"/></a:gradFill>"
      "</a:fillStyleLst><a:lnStyleLst>"
      "<a:ln w=\"9525\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr val=\"phClr\">"
      "<a:shade val=\"95000\"/><a:satMod val=\"105000\"/></a:schemeClr></a:solidFill><a:prstDash val=\"solid\"/></a:ln>"
      "<a:ln w=\"25400\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr val=\"phClr\"/>"
      "</a:solidFill><a:prstDash val=\"solid\"/></a:ln>"
      "<a:ln w=\"38100\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr val=\"phClr\"/>"
      "</a:solidFill><a:prstDash val=\"solid\"/></a:ln>"
      "</a:lnStyleLst><a:effectStyleLst>"
      "<a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>"
      "<a:effectStyle><a:effectLst><a:outerShdw blurRad=\"57150\" dist=\"19050\" dir=\"5400000\" "
      "rotWithShape=\"0\"><a:srgbClr val=\"000000\"><a:alpha val=\"63000\"/></a:srgbClr></a:outerShdw></a:effectLst>"
      "</a:effectStyle>"
      "</a:effectStyleLst><a:bgFillStyleLst>"
      "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
      "<a:gradFill rotWithShape=\"1\"><a:gsLst>"
      "<a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"40000\"/><a:satMod val=\"350000\"/></a:schemeClr></a:gs>"
      "<a:gs pos=\"40000\"><a:schemeClr val=\"phClr\"><a:tint val=\"45000\"/><a:shade val=\"99000\"/>"
      "<a:satMod val=\"350000\"/></a:schemeClr></a:gs>"
      "<a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:shade val=\"20000\"/><a:satMod val=\"255000\"/>"
      "</a:schemeClr></a:gs>"
      "</a:gsLst><a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"-80000\" r=\"50000\" b=\"180000\"/></a:path>"
      "</a:gradFill>"
      "<a:gradFill rotWithShape=\"1\"><a:gsLst>"
      "<a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"80000\"/><a:satMod val=\"300000\"/></a:schemeClr></a:gs>"
      "<a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:shade val=\"30000\"/><a:satMod val=\"200000\"/>"
      "</a:schemeClr></a:gs>"
      "</a:gsLst><a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\" b=\"50000\"/></a:path>"
      "</a:gradFill>"
      "</a:bgFillStyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>");
  AZip.AddEntry("xl/theme/theme1.xml", out.Buffer());
}

std::string UtcStamp(const std::tm& ATime) {
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &ATime);
  return buf;
}

void WriteDocProps(TZipWriter& AZip, const std::tm& AUtc) {
  const std::string stamp = UtcStamp(AUtc);
  std::string core = kXmlDecl;
  core +=
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "<dc:title></dc:title><dc:creator>Corvanite</dc:creator><cp:lastModifiedBy>Corvanite</cp:lastModifiedBy>"
      "<dc:subject></dc:subject><cp:revision>1</cp:revision><dcterms:created xsi:type=\"dcterms:W3CDTF\">";
  core += stamp;
  core += "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">";
  core += stamp;
  core += "</dcterms:modified><cp:version>1.0</cp:version></cp:coreProperties>";
  AZip.AddEntry("docProps/core.xml", core);
  std::string app = kXmlDecl;
  app +=
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
      "<Application>Corvanite</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
      "<LinksUpToDate>false</LinksUpToDate><Company/><HyperlinksChanged>false</HyperlinksChanged>"
      "<AppVersion>1.0</AppVersion></Properties>";
  AZip.AddEntry("docProps/app.xml", app);
}

void WriteRunProperties(TXlsxXmlSink& AOut, const TRichStringRun& ARun) {
  const TCellFontInfo& f = ARun.Font;
  AOut.Raw("<rPr>");
  if (ARun.HasBold && f.Bold) AOut.Raw("<b/>");
  if (ARun.HasItalic && f.Italic) AOut.Raw("<i/>");
  if (ARun.HasStrike && f.Strikethrough) AOut.Raw("<strike/>");
  if (ARun.HasUnderline && f.Underline != usNone) AOut.Raw(f.Underline == usDouble ? "<u val=\"double\"/>" : "<u/>");
  if (ARun.HasScript && f.Script != spNormal)
    AOut.Raw(f.Script == spSuperscript ? "<vertAlign val=\"superscript\"/>" : "<vertAlign val=\"subscript\"/>");
  if (ARun.HasSize && f.Size > 0) AOut.Raw("<sz").AttrFloat("val", static_cast<double>(f.Size)).Raw("/>");
  if (ARun.HasColor) {
    if (f.Color.IsThemeColor()) {
      AOut.Raw("<color").AttrInt("theme", f.Color.ThemeIndex);
      if (f.Color.Tint != 0) AOut.AttrFloat("tint", f.Color.Tint);
      AOut.Raw("/>");
    } else {
      constexpr char hex[] = "0123456789ABCDEF";
      char rgb[9] = {'F', 'F'};
      for (int k = 0; k < 6; ++k) rgb[2 + k] = hex[(f.Color.ARGB >> (20 - 4 * k)) & 0xF];
      rgb[8] = '\0';
      AOut.Raw("<color").AttrRaw("rgb", rgb).Raw("/>");
    }
  }
  if (ARun.HasName && !f.Name.empty()) AOut.Raw("<rFont").Attr("val", f.Name).Raw("/>");
  AOut.Raw("</rPr>");
}

void WriteSpacedText(TXlsxXmlSink& AOut, std::u16string_view AText) {
  AOut.Raw("<t");
  if (!XlsxSpacePreserveAttr(AText).empty()) AOut.Raw(" xml:space=\"preserve\"");
  AOut.Raw('>').Text(AText).Raw("</t>");
}

void WriteSharedStrings(TZipWriter& AZip, const TSharedStringTable& ATable) {
  AZip.BeginEntry("xl/sharedStrings.xml");
  TXlsxXmlSink out(AZip);
  out.Raw(kXmlDecl).Raw("<sst xmlns=\"").Raw(kMainNs).Raw('"').AttrInt("count", ATable.Count());
  out.AttrInt("uniqueCount", ATable.Count()).Raw('>');
  for (int32_t i = 0; i < ATable.Count(); ++i) {
    const std::vector<TRichStringRun>& runs = ATable.Runs(i);
    out.Raw("<si>");
    if (!runs.empty()) {
      for (const TRichStringRun& run : runs) {
        out.Raw("<r>");
        if (run.HasFont) WriteRunProperties(out, run);
        WriteSpacedText(out, run.Text);
        out.Raw("</r>");
      }
    } else {
      WriteSpacedText(out, ATable.Text(i));
    }
    out.Raw("</si>");
    out.MaybeFlush();
  }
  out.Raw("</sst>");
  out.Flush();
  AZip.EndEntry();
}

void WriteMetadata(TZipWriter& AZip) {
  std::string s = kXmlDecl;
  s += "<metadata xmlns=\"";
  s += kMainNs;
  s +=
      "\" xmlns:xda=\"http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray\">"
      "<metadataTypes count=\"1\"><metadataType name=\"XLDAPR\" minSupportedVersion=\"120000\" copy=\"1\" "
      "pasteAll=\"1\" pasteValues=\"1\" merge=\"1\" splitFirst=\"1\" rowColShift=\"1\" clearFormats=\"1\" "
      "clearComments=\"1\" assign=\"1\" coerce=\"1\" cellMeta=\"1\"/></metadataTypes>"
      "<futureMetadata name=\"XLDAPR\" count=\"1\"><bk><extLst><ext uri=\"{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}\">"
      "<xda:dynamicArrayProperties fDynamic=\"1\" fCollapsed=\"0\"/></ext></extLst></bk></futureMetadata>"
      "<cellMetadata count=\"1\"><bk><rc t=\"1\" v=\"0\"/></bk></cellMetadata></metadata>";
  AZip.AddEntry("xl/metadata.xml", s);
}

}  // namespace

void XlsxWriteRunProperties(TXlsxXmlSink& AOut, const TRichStringRun& ARun) { WriteRunProperties(AOut, ARun); }

std::u16string XlsxEscapeXml(std::u16string_view AText) {
  std::string out;
  AppendXmlEscaped(out, AText, false);
  return Utf8ToUtf16(out);
}

std::u16string XlsxFloatText(double AValue) {
  std::string out;
  AppendXmlFloat(out, AValue);
  return Utf8ToUtf16(out);
}

std::u16string XlsxSpacePreserveAttr(std::u16string_view AText) {
  if (AText.empty()) return {};
  const bool spaced = AText.front() == u' ' || AText.back() == u' ' ||
                      AText.find_first_of(u"\t\n\r") != std::u16string_view::npos;
  return spaced ? u" xml:space=\"preserve\"" : u"";
}

namespace {

void WritePackage(const TWorkbook& AWorkbook, std::ostream& AStream, const TXlsxSaveOptions& AOptions) {
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  double serial = 0;
  if (!EncodeDateSerial(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, serial)) serial = 0;
  serial += EncodeTimeOfDay(utc.tm_hour, utc.tm_min, utc.tm_sec);

  EnsureWorkbookDrawingBagsFromOverlays(const_cast<TWorkbook*>(&AWorkbook));
  TXlsxFormulaFileTexts formulaTexts;
  TPackage pkg{const_cast<TWorkbook&>(AWorkbook), AOptions, ScanWorkbook(AWorkbook, formulaTexts), 0, false, {}, {}, {}, {}, {}};
  for (const auto& sheet : AWorkbook.Sheets()) pkg.TableTotal += sheet->Tables().Count();
  pkg.HasMacro = AOptions.MacroEnabled && !AWorkbook.MacroProject.empty();
  TPartNames names;
  for (std::u16string_view fixed :
       {u"[Content_Types].xml", u"_rels/.rels", u"xl/workbook.xml", u"xl/_rels/workbook.xml.rels",
        u"xl/theme/theme1.xml", u"docProps/core.xml", u"docProps/app.xml", u"xl/styles.xml", u"xl/sharedStrings.xml",
        u"xl/metadata.xml", u"xl/vbaProject.bin", u"xl/corvanite/pivots.json"})
    names.Claim(fixed);
  const std::vector<size_t> partNumbers = SheetPartNumbers(AWorkbook);
  for (size_t i = 0; i < AWorkbook.Sheets().size(); ++i) {
    names.Claim(U16(SheetPartName(*AWorkbook.Sheets()[i], partNumbers[i])));
    names.Claim(U16(SheetRelsPartName(*AWorkbook.Sheets()[i], partNumbers[i])));
  }
  for (int32_t i = 1; i <= pkg.TableTotal; ++i) names.Claim(u"xl/tables/table" + IntToText(i) + u".xml");
  std::vector<TSheetWriteRels> plans;
  int32_t tableCounter = 0;
  int32_t commentCounter = 0;
  for (const auto& sheet : AWorkbook.Sheets()) {
    plans.push_back(PlanSheetRels(*sheet, tableCounter, commentCounter));
    if (const int32_t n = plans.back().CommentPart; n > 0) {
      pkg.CommentParts.push_back(n);
      if (!plans.back().CommentsRelId.empty()) pkg.NoteParts.push_back(n);
      names.Claim(u"xl/comments" + IntToText(n) + u".xml");
      names.Claim(u"xl/drawings/vmlDrawing" + IntToText(n) + u".vml");
      if (!plans.back().ThreadedRelId.empty()) {
        pkg.ThreadedParts.push_back(n);
        names.Claim(u"xl/threadedComments/threadedComment" + IntToText(n) + u".xml");
      }
    }
  }
  pkg.PersonsXml = BuildXlsxPersonsXml(AWorkbook);
  names.Claim(u"xl/persons/person.xml");
  pkg.BagParts = PlanBagParts(AWorkbook, names);

  TZipWriter zip(AStream, AOptions.CompressionLevel, TZipWriter::DosDateTimeFromSerial(serial));
  WriteContentTypes(zip, pkg);
  WritePackageRels(zip);
  WriteWorkbookPart(zip, pkg);
  WriteWorkbookRels(zip, pkg);
  WriteTheme(zip, AWorkbook.Theme());
  WriteDocProps(zip, utc);

  TSharedStringTable strings;
  TXlsxStringCollector collector(strings);
  TXlsxCellXfTable xfs(AWorkbook.StyleSheet());
  TXlsxDxfTable dxfs;
  for (size_t i = 0; i < AWorkbook.Sheets().size(); ++i) {
    const TWorksheet& sheet = *AWorkbook.Sheets()[i];
    const TSheetWriteRels& plan = plans[i];
    TSheetWriteContext ctx;
    ctx.SheetIndex = static_cast<int32_t>(i);
    ctx.ActiveSheetIndex = AWorkbook.ActiveSheetIndex();
    ctx.Strings = &collector;
    ctx.CellXfs = &xfs;
    ctx.FormulaTexts = &formulaTexts;
    ctx.Dxfs = &dxfs;
    zip.BeginEntry(SheetPartName(sheet, partNumbers[i]));
    {
      TXlsxXmlSink out(zip);
      if (sheet.IsChartSheet())
        WriteXlsxChartsheetXml(out, sheet, ctx.SheetIndex == ctx.ActiveSheetIndex,
                               sheet.Drawings().Bag().HasDrawing() ? plan.DrawingRelId : std::u16string());
      else
        WriteSheetXml(out, sheet, ctx, plan);
    }
    zip.EndEntry();
    for (const TBagPart& part : pkg.BagParts[i]) zip.AddEntry(U8(part.Path), *part.Bytes);
    for (size_t t = 0; t < plan.TablePartIds.size(); ++t)
      zip.AddEntry("xl/tables/table" + std::to_string(plan.TablePartIds[t]) + ".xml",
                   BuildTableXml(*sheet.Tables().Items()[t], plan.TablePartIds[t]));
    if (plan.CommentPart > 0) {
      const TXlsxCommentParts notes = BuildXlsxCommentParts(sheet, plan.CommentPart);
      const std::string n = std::to_string(plan.CommentPart);
      if (!notes.CommentsXml.empty()) zip.AddEntry("xl/comments" + n + ".xml", notes.CommentsXml);
      zip.AddEntry("xl/drawings/vmlDrawing" + n + ".vml", notes.VmlXml);
      if (!plan.ThreadedRelId.empty()) zip.AddEntry("xl/threadedComments/threadedComment" + n + ".xml", notes.ThreadedXml);
    }
    const std::string rels = BuildSheetRelsXml(sheet, plan);
    if (!rels.empty()) zip.AddEntry(SheetRelsPartName(sheet, partNumbers[i]), rels);
  }
  for (const TCustomTableStyle& style : AWorkbook.StyleSheet().TableStyles)
    for (const TTableStyleElement& element : style.Elements) (void)dxfs.IndexOf(element.Style);
  zip.AddEntry("xl/styles.xml", TXlsxStylesWriter(AWorkbook.StyleSheet(), &xfs.Formats(), &dxfs.Items()).SaveToString());
  if (pkg.Scan.HasStrings) WriteSharedStrings(zip, strings);
  if (pkg.Scan.UsesDynamicArrays) WriteMetadata(zip);
  if (!pkg.PersonsXml.empty()) zip.AddEntry("xl/persons/person.xml", pkg.PersonsXml);
  if (pkg.HasMacro) zip.AddEntry("xl/vbaProject.bin", std::span<const uint8_t>(AWorkbook.MacroProject));
  WriteCorvanitePivotsPart(zip, AWorkbook);
  zip.Close();
}

}  // namespace

void TXlsxWriter::SaveToStream(TWorkbook& AWorkbook, std::ostream& AStream, const TXlsxSaveOptions& AOptions) {
  WritePackage(AWorkbook, AStream, AOptions);
  AWorkbook.ClearModified();
}

void TXlsxWriter::SaveToFile(TWorkbook& AWorkbook, const std::u16string& AFileName) {
  TXlsxSaveOptions options;
  options.MacroEnabled = AFileName.size() >= 5 && SameTextAscii(std::u16string_view(AFileName).substr(AFileName.size() - 5), u".xlsm");
  SaveToFileViaTemp(AFileName, [&](std::ostream& AStream) { WritePackage(AWorkbook, AStream, options); });
  AWorkbook.ClearModified();
}

}  // namespace corvanite
