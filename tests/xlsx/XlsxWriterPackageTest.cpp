// Whole packages written by TXlsxWriter: the parts present and listed, what
// the worksheet, workbook and string parts hold, the mends (error cells,
// dynamic arrays, macro projects, kept part names, format sharing) and the
// modified flag.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <streambuf>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.IO.Xlsx.Common.h"
#include "XlsxWriterSample.h"
#include "XlsxWriterSupport.h"

namespace corvanite {
namespace {

using namespace xlsx_writer_test;

std::vector<TXmlNode> Elements(TXmlNode AParent, std::u16string_view AName = {}) {
  std::vector<TXmlNode> nodes;
  for (TXmlNode c : AParent.Children())
    if (c.IsElement() && (AName.empty() || XlsxLocalNameIs(c, AName))) nodes.push_back(c);
  return nodes;
}

// The "c" element of a cell in a worksheet document.
TXmlNode FindCellNode(const TXmlDocumentPtr& ASheet, std::u16string_view ARef) {
  for (TXmlNode row : Elements(XlsxFindChild(ASheet->DocumentElement(), u"sheetData"), u"row"))
    for (TXmlNode c : Elements(row, u"c"))
      if (XlsxAttr(c, u"r", u"") == ARef) return c;
  return {};
}

TEST(XlsxWriterPackage, ContentTypesListExactlyThePartsPresentAndEveryPartParses) {
  TWorkbook wb;
  BuildSampleWorkbook(wb);
  const std::string bytes = SaveToBytes(wb);
  auto zip = OpenPackage(bytes);
  const std::vector<std::string> names = zip->EntryNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "[Content_Types].xml");
  const auto types = PartXml(*zip, "[Content_Types].xml");
  std::set<std::string> overrides;
  std::set<std::string> defaults;
  for (TXmlNode n : Elements(types->DocumentElement())) {
    if (XlsxLocalNameIs(n, u"Override")) {
      const std::string part = U8(XlsxAttr(n, u"PartName", u""));
      ASSERT_EQ(part.front(), '/');
      EXPECT_TRUE(overrides.insert(part.substr(1)).second) << "listed twice: " << part;
    } else {
      defaults.insert(U8(AsciiLowerCase(XlsxAttr(n, u"Extension", u""))));
    }
  }
  std::set<std::string> present(names.begin(), names.end());
  EXPECT_EQ(present.size(), names.size()) << "an entry name occurs twice";
  for (const std::string& o : overrides) EXPECT_TRUE(present.count(o)) << "listed but missing: " << o;
  for (const std::string& name : names) {
    if (name == "[Content_Types].xml") continue;
    const std::string ext = name.substr(name.rfind('.') + 1);
    EXPECT_TRUE(overrides.count(name) || defaults.count(ext)) << "not covered: " << name;
    // Parts whose type is only the generic "xml" default would be ignored.
    if (ext == "xml") {
      EXPECT_TRUE(overrides.count(name)) << "no override: " << name;
    }
  }
  for (const char* part : {"xl/workbook.xml", "xl/styles.xml", "xl/sharedStrings.xml", "xl/metadata.xml",
                           "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/tables/table1.xml",
                           "xl/worksheets/_rels/sheet1.xml.rels", "docProps/core.xml", "docProps/app.xml",
                           "xl/theme/theme1.xml", "_rels/.rels", "xl/_rels/workbook.xml.rels"})
    EXPECT_TRUE(present.count(part)) << part;
  for (const std::string& name : names) {
    if (name.ends_with(".bin")) continue;
    EXPECT_NO_THROW((void)PartXml(*zip, name)) << name;
  }
  // xmllint checks well-formedness independently of our own loader.
  if (HaveProgram("xmllint")) {
    TTempDir dir;
    for (const std::string& name : names) {
      const std::string file = dir.File("part.xml");
      WriteFile(file, PartText(*zip, name));
      int status = 0;
      const std::string out = RunCommand("xmllint --noout " + file + " 2>&1", status);
      EXPECT_EQ(status, 0) << name << ": " << out;
    }
  }
  // The core properties carry the moment of the save in UTC.
  const std::string core = PartText(*zip, "docProps/core.xml");
  const std::string tag = "<dcterms:created xsi:type=\"dcterms:W3CDTF\">";
  const size_t created = core.find(tag);
  ASSERT_NE(created, std::string::npos);
  const std::string stamp = core.substr(created + tag.size(), 20);
  EXPECT_EQ(stamp.size(), 20u);
  EXPECT_EQ(stamp[4], '-');
  EXPECT_EQ(stamp[10], 'T');
  EXPECT_EQ(stamp[19], 'Z');
}

TEST(XlsxWriterPackage, CellsCarryTheirTypesAndTexts) {
  TWorkbook wb;
  BuildSampleWorkbook(wb);
  auto zip = OpenPackage(SaveToBytes(wb));
  const auto sheet = PartXml(*zip, "xl/worksheets/sheet1.xml");
  const auto sst = PartXml(*zip, "xl/sharedStrings.xml");
  std::vector<std::u16string> strings;
  std::vector<TXmlNode> items = Elements(sst->DocumentElement(), u"si");
  for (TXmlNode si : items) strings.push_back(XlsxNodeText(si));
  auto textOf = [&](std::u16string_view ARef) {
    const TXmlNode c = FindCellNode(sheet, ARef);
    EXPECT_EQ(XlsxAttr(c, u"t", u""), u"s") << U8(ARef);
    return strings.at(static_cast<size_t>(std::stoi(U8(XlsxNodeText(XlsxFindChild(c, u"v"))))));
  };
  EXPECT_EQ(textOf(u"A2"), u"Apples & pears");
  EXPECT_EQ(textOf(u"A3"), u"<Bananas>");
  EXPECT_EQ(XlsxNodeText(XlsxFindChild(FindCellNode(sheet, u"A2"), u"v")),
            XlsxNodeText(XlsxFindChild(FindCellNode(sheet, u"A4"), u"v")));  // one entry for equal texts
  EXPECT_EQ(textOf(u"A7"), u"  spaced  ");
  EXPECT_EQ(textOf(u"A8"), u"Bold plain");
  EXPECT_EQ(XlsxAttr(sst->DocumentElement(), u"uniqueCount", u""), IntToText(static_cast<int64_t>(items.size())));
  // Errors are written as errors, with their text.
  const TXmlNode error = FindCellNode(sheet, u"C6");
  EXPECT_EQ(XlsxAttr(error, u"t", u""), u"e");
  EXPECT_EQ(XlsxNodeText(XlsxFindChild(error, u"v")), u"#DIV/0!");
  const TXmlNode errorFormula = FindCellNode(sheet, u"D6");
  EXPECT_EQ(XlsxAttr(errorFormula, u"t", u""), u"e");
  EXPECT_EQ(XlsxNodeText(XlsxFindChild(errorFormula, u"f")), u"1/0");
  EXPECT_EQ(XlsxNodeText(XlsxFindChild(errorFormula, u"v")), u"#DIV/0!");
  const TXmlNode boolean = FindCellNode(sheet, u"B6");
  EXPECT_EQ(XlsxAttr(boolean, u"t", u""), u"b");
  EXPECT_EQ(XlsxNodeText(XlsxFindChild(boolean, u"v")), u"1");
  const TXmlNode textFormula = FindCellNode(sheet, u"E6");
  EXPECT_EQ(XlsxAttr(textFormula, u"t", u""), u"str");
  EXPECT_EQ(XlsxNodeText(XlsxFindChild(textFormula, u"f")), u"A2&\" (\"&B2&\")\"");
  EXPECT_EQ(XlsxNodeText(XlsxFindChild(textFormula, u"v")), u"Apples & pears (3)");
  EXPECT_EQ(XlsxNodeText(XlsxFindChild(FindCellNode(sheet, u"B7"), u"v")), u"1E20");
  EXPECT_EQ(XlsxNodeText(XlsxFindChild(FindCellNode(sheet, u"C7"), u"v")), u"0.30000000000000004");
  // A number cell of style 0 carries no "s"; the bold headings share one xf.
  EXPECT_EQ(XlsxAttr(FindCellNode(sheet, u"B2"), u"s", u"none"), u"none");
  const std::u16string headStyle = XlsxAttr(FindCellNode(sheet, u"A1"), u"s", u"");
  EXPECT_NE(headStyle, u"");
  for (const char16_t* ref : {u"B1", u"C1", u"D1"}) EXPECT_EQ(XlsxAttr(FindCellNode(sheet, ref), u"s", u""), headStyle);
  // Sizes, hidden flags, frozen rows, merges, validations, hyperlinks.
  const std::string text = PartText(*zip, "xl/worksheets/sheet1.xml");
  EXPECT_NE(text.find("<col min=\"1\" max=\"1\" width=\"24\" customWidth=\"1\"/>"), std::string::npos);
  EXPECT_NE(text.find("<col min=\"7\" max=\"7\" width=\"3\" customWidth=\"1\" hidden=\"1\"/>"), std::string::npos);
  EXPECT_NE(text.find("<row r=\"12\" hidden=\"1\"></row>"), std::string::npos);
  EXPECT_NE(text.find("<row r=\"13\" ht=\"30\" customHeight=\"1\"></row>"), std::string::npos);
  EXPECT_NE(text.find("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"),
            std::string::npos);
  EXPECT_NE(text.find("<mergeCells count=\"1\"><mergeCell ref=\"A9:B10\"/></mergeCells>"), std::string::npos);
  EXPECT_NE(text.find("<hyperlink ref=\"A3\" location=\"'Second sheet'!A1\"/>"), std::string::npos);
  const std::string rels = PartText(*zip, "xl/worksheets/_rels/sheet1.xml.rels");
  EXPECT_NE(rels.find("Target=\"https://example.com/apples?a=1&amp;b=2\" TargetMode=\"External\""), std::string::npos);
  EXPECT_NE(rels.find("Target=\"../tables/table1.xml\""), std::string::npos);
}

TEST(XlsxWriterPackage, DynamicArraysAndNewerFunctionsKeepTheirMeaning) {
  TWorkbook wb;
  BuildSampleWorkbook(wb);
  auto zip = OpenPackage(SaveToBytes(wb));
  const auto sheet = PartXml(*zip, "xl/worksheets/sheet2.xml");
  const TXmlNode anchor = FindCellNode(sheet, u"A1");
  EXPECT_EQ(XlsxAttr(anchor, u"cm", u""), u"1");
  const TXmlNode f = XlsxFindChild(anchor, u"f");
  EXPECT_EQ(XlsxAttr(f, u"t", u""), u"array");
  EXPECT_EQ(XlsxAttr(f, u"ref", u""), u"A1:A3");
  EXPECT_EQ(XlsxNodeText(f), u"_xlfn.SEQUENCE(3)");
  // The spilled values are there for programs that show results before they calculate.
  EXPECT_EQ(XlsxNodeText(XlsxFindChild(FindCellNode(sheet, u"A3"), u"v")), u"3");
  EXPECT_FALSE(XlsxFindChild(FindCellNode(sheet, u"A3"), u"f"));
  // A formula kept with implicit intersection has no array marking.
  const TXmlNode legacy = FindCellNode(sheet, u"B1");
  EXPECT_EQ(XlsxAttr(legacy, u"cm", u"none"), u"none");
  EXPECT_EQ(XlsxAttr(XlsxFindChild(legacy, u"f"), u"t", u"none"), u"none");
  EXPECT_EQ(XlsxNodeText(XlsxFindChild(legacy, u"f")), u"A1:A3");
  // A formula whose legacy reading computes the same is written plain.
  const TXmlNode lookup = FindCellNode(sheet, u"C1");
  EXPECT_EQ(XlsxAttr(lookup, u"cm", u"none"), u"none");
  EXPECT_EQ(XlsxAttr(XlsxFindChild(lookup, u"f"), u"t", u"none"), u"none");
  EXPECT_EQ(XlsxNodeText(XlsxFindChild(lookup, u"f")), u"_xlfn.XLOOKUP(2,A1:A3,A1:A3)");
  const std::string metadata = PartText(*zip, "xl/metadata.xml");
  EXPECT_NE(metadata.find("XLDAPR"), std::string::npos);
  EXPECT_NE(metadata.find("fDynamic=\"1\""), std::string::npos);
  EXPECT_NE(PartText(*zip, "xl/_rels/workbook.xml.rels").find("/sheetMetadata\" Target=\"metadata.xml\""),
            std::string::npos);
  // Text that XML cannot carry is escaped in the shared strings.
  EXPECT_NE(PartText(*zip, "xl/sharedStrings.xml").find("ctrl_x0001_char _x005F_x0041_"), std::string::npos);
}

TEST(XlsxWriterPackage, NamesArePerSheetWithLocalSheetId) {
  TWorkbook wb;
  BuildSampleWorkbook(wb);
  // A workbook-level print name left from an older load is not written again.
  wb.SetNamedFormula(u"_xlnm.Print_Area", u"=Data!$A$1:$B$2");
  auto zip = OpenPackage(SaveToBytes(wb));
  const auto doc = PartXml(*zip, "xl/workbook.xml");
  std::map<std::u16string, std::pair<std::u16string, std::u16string>> names;  // name|sheet -> text
  std::vector<std::u16string> seen;
  for (TXmlNode n : Elements(XlsxFindChild(doc->DocumentElement(), u"definedNames"))) {
    const std::u16string key = XlsxAttr(n, u"name", u"") + u"|" + XlsxAttr(n, u"localSheetId", u"-");
    seen.push_back(key);
    names[key] = {XlsxAttr(n, u"localSheetId", u"-"), XlsxNodeText(n)};
  }
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(names[u"Rates|-"].second, u"Data!$C$2:$C$4");  // spelt as defined
  EXPECT_EQ(names[u"Local|1"].second, u"'Second sheet'!$A$1");  // so is a sheet's name
  EXPECT_EQ(names[u"_xlnm.Print_Area|0"].second, u"Data!$A$1:$D$6");
  EXPECT_EQ(names[u"_xlnm.Print_Titles|1"].second, u"'Second sheet'!$1:$1");
  // The workbook itself is not changed by the save.
  EXPECT_TRUE(wb.NamedFormulas().count(u"_XLNM.PRINT_AREA"));
  const std::vector<TXmlNode> sheets = Elements(XlsxFindChild(doc->DocumentElement(), u"sheets"));
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(XlsxAttr(sheets[1], u"name", u""), u"Second sheet");
}

TEST(XlsxWriterPackage, WorkbookWithoutTextsHasNoStringPartAndFormatsAreShared) {
  TWorkbook wb;
  TWorksheet& sheet = *wb.GetSheet(0);
  TCellFormat red = TCellFormat::Default();
  red.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFF0000));
  for (int r = 1; r <= 500; ++r) {
    TCell c;
    c.Value = TCellValue::FromNumber(r);
    c.FormatOverride = red;
    c.HasFormatOverride = true;
    sheet.SetCell(TCellAddress::Create(1, r), c);
  }
  const size_t xfsBefore = wb.StyleSheet().CellXfs().size();
  auto zip = OpenPackage(SaveToBytes(wb));
  EXPECT_FALSE(zip->Contains("xl/sharedStrings.xml"));
  EXPECT_FALSE(zip->Contains("xl/metadata.xml"));
  EXPECT_EQ(PartText(*zip, "[Content_Types].xml").find("sharedStrings"), std::string::npos);
  EXPECT_EQ(PartText(*zip, "xl/_rels/workbook.xml.rels").find("sharedStrings"), std::string::npos);
  const auto styles = PartXml(*zip, "xl/styles.xml");
  EXPECT_EQ(Elements(XlsxFindChild(styles->DocumentElement(), u"cellXfs")).size(), xfsBefore + 1);
  EXPECT_EQ(wb.StyleSheet().CellXfs().size(), xfsBefore);  // the model's style sheet is left alone
  EXPECT_TRUE(sheet.FindCell(1, 1).HasFormatOverride());
}

TEST(XlsxWriterPackage, MacroProjectGoesBackByteForByteOnlyIntoMacroEnabledPackages) {
  TWorkbook wb;
  PutValue(*wb.GetSheet(0), u"A1", TCellValue::FromNumber(1));
  wb.MacroProject = {0xD0, 0xCF, 0x11, 0xE0, 0x00, 0xFF, 0x7F, 0x80, 0x01};
  TXlsxSaveOptions macro;
  macro.MacroEnabled = true;
  auto zip = OpenPackage(SaveToBytes(wb, macro));
  EXPECT_EQ(zip->ReadPart("xl/vbaProject.bin"), wb.MacroProject);
  const std::string types = PartText(*zip, "[Content_Types].xml");
  EXPECT_NE(types.find("application/vnd.ms-excel.sheet.macroEnabled.main+xml"), std::string::npos);
  EXPECT_NE(types.find("Extension=\"bin\" ContentType=\"application/vnd.ms-office.vbaProject\""), std::string::npos);
  EXPECT_NE(PartText(*zip, "xl/_rels/workbook.xml.rels").find("Target=\"vbaProject.bin\""), std::string::npos);
  auto plain = OpenPackage(SaveToBytes(wb));
  EXPECT_FALSE(plain->Contains("xl/vbaProject.bin"));
  EXPECT_EQ(PartText(*plain, "[Content_Types].xml").find("macroEnabled"), std::string::npos);
  EXPECT_EQ(PartText(*plain, "[Content_Types].xml").find("vbaProject"), std::string::npos);
}

TEST(XlsxWriterPackage, KeptPartNamesAreCheckedEscapedAndNeverDuplicated) {
  TWorkbook wb;
  wb.AddSheet(u"Two");
  auto bytesOf = [](const std::string& AText) { return std::vector<uint8_t>(AText.begin(), AText.end()); };
  TSheetDrawingBag& first = wb.GetSheet(0)->Drawings().Bag();
  first.SetDrawingPart(u"xl/drawings/drawing1.xml", bytesOf("<wsDr/>"));
  first.AddPart(u"xl/media/image1.PNG", bytesOf("png-bytes"));
  first.AddPart(u"xl/charts/chart&1.xml", bytesOf("<chartSpace/>"));
  first.AddPart(u"../escape.xml", bytesOf("no"));
  first.AddPart(u"xl//empty.xml", bytesOf("no"));
  first.AddPart(u"xl\\back.xml", bytesOf("no"));
  first.AddPart(u"/xl/absolute.xml", bytesOf("no"));
  first.AddPart(u"xl/styles.xml", bytesOf("would clash with the generated part"));
  TSheetDrawingBag& second = wb.GetSheet(1)->Drawings().Bag();
  second.SetDrawingPart(u"xl/drawings/drawing2.xml", bytesOf("<wsDr/>"));
  second.AddPart(u"XL/media/IMAGE1.png", bytesOf("another image of the same name"));
  const std::string bytes = SaveToBytes(wb);
  auto zip = OpenPackage(bytes);
  std::vector<std::string> names = zip->EntryNames();
  std::set<std::string> lower;
  for (const std::string& n : names) EXPECT_TRUE(lower.insert(U8(AsciiLowerCase(U16(n)))).second) << n;
  EXPECT_TRUE(zip->Contains("xl/drawings/drawing1.xml"));
  EXPECT_TRUE(zip->Contains("xl/drawings/drawing2.xml"));
  EXPECT_EQ(PartText(*zip, "xl/media/image1.PNG"), "png-bytes");
  for (const char* bad : {"escape.xml", "xl//empty.xml", "xl\\back.xml", "absolute.xml"})
    for (const std::string& n : names) EXPECT_EQ(n.find(bad), std::string::npos) << n;
  EXPECT_NE(PartText(*zip, "xl/styles.xml").find("<styleSheet"), std::string::npos);
  const std::string types = PartText(*zip, "[Content_Types].xml");
  EXPECT_NE(types.find("PartName=\"/xl/charts/chart&amp;1.xml\""), std::string::npos);
  EXPECT_NE(types.find("Extension=\"png\""), std::string::npos);
  EXPECT_NO_THROW((void)PartXml(*zip, "[Content_Types].xml"));
  EXPECT_NE(PartText(*zip, "xl/worksheets/_rels/sheet2.xml.rels").find("Target=\"../drawings/drawing2.xml\""),
            std::string::npos);
}

// A stream that accepts a few bytes and then fails.
class TFailingBuf : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize ACount) override {
    FWritten += ACount;
    return FWritten > 1000 ? 0 : ACount;
  }

 private:
  std::streamsize FWritten = 0;
};

TEST(XlsxWriterPackage, ModifiedFlagClearsOnlyAfterASuccessfulSave) {
  TWorkbook wb;
  BuildSampleWorkbook(wb);
  ASSERT_TRUE(wb.Modified());
  TFailingBuf buf;
  std::ostream failing(&buf);
  EXPECT_THROW(TXlsxWriter::SaveToStream(wb, failing), Exception);
  EXPECT_TRUE(wb.Modified());
  (void)SaveToBytes(wb);
  EXPECT_FALSE(wb.Modified());
}

TEST(XlsxWriterPackage, SaveToFileReplacesTheTargetAndPicksTheMacroTypeByExtension) {
  TTempDir dir;
  TWorkbook wb;
  BuildSampleWorkbook(wb);
  wb.MacroProject = {1, 2, 3};
  WriteFile(dir.File("book.xlsx"), "old content");
  TXlsxWriter::SaveToFile(wb, U16(dir.File("book.xlsx")));
  EXPECT_FALSE(wb.Modified());
  auto zip = OpenPackage(ReadFile(dir.File("book.xlsx")));
  EXPECT_FALSE(zip->Contains("xl/vbaProject.bin"));
  TXlsxWriter::SaveToFile(wb, U16(dir.File("book.XLSM")));
  auto macro = OpenPackage(ReadFile(dir.File("book.XLSM")));
  EXPECT_EQ(macro->ReadPart("xl/vbaProject.bin"), wb.MacroProject);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 2);
}

}  // namespace
}  // namespace corvanite
