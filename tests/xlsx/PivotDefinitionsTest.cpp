#include <gtest/gtest.h>

#include <map>

#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.IO.Xlsx.Writer.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "XlsxPackage.h"
#include "XlsxWriterSupport.h"

using namespace corvanite;
using namespace corvanite::testing;
using namespace corvanite::xlsx_writer_test;

namespace {

using TFieldLayout = std::vector<std::tuple<int32_t, TPivotFieldRole, TPivotAgg>>;

TFieldLayout LayoutOf(const TPivotTable& ATable) {
  TFieldLayout out;
  for (const TPivotFieldRef& f : ATable.Fields()) out.emplace_back(f.CacheFieldIndex, f.Role, f.Agg);
  return out;
}

const TPivotTable& OnlyPivot(const TWorkbook& ABook, std::u16string_view ASheet) {
  const TWorksheet* sheet = ABook.FindSheet(ASheet);
  if (sheet == nullptr || sheet->PivotTables().Count() != 1) {
    ADD_FAILURE() << "expected one pivot table on " << U8(ASheet);
    static const TPivotTable none(u"", 0, {});
    return none;
  }
  return *sheet->PivotTables().GetItem(0);
}

// The LibreOffice fixture (tests/data/xlsx/make_pivot_fixture.py): cache over
// Data!A1:D7, table "Sales" with Product as page, Region as row (North
// hidden), Year as column and the average of Amount.
void ExpectLibreOfficeSales(const TWorkbook& ABook) {
  ASSERT_EQ(ABook.PivotCaches().Count(), 1);
  const TPivotCache& cache = *ABook.PivotCaches().GetItem(0);
  EXPECT_EQ(cache.Id, 1);
  EXPECT_EQ(cache.SourceKind, pcsWorksheet);
  EXPECT_EQ(cache.SourceSheet, u"Data");
  EXPECT_EQ(cache.SourceRange.ToA1(), u"A1:D7");
  EXPECT_EQ(cache.FieldNames(), (std::vector<std::u16string>{u"Region", u"Year", u"Product", u"Amount"}));

  const TPivotTable& t = OnlyPivot(ABook, u"Report");
  EXPECT_EQ(t.Name, u"Sales");
  EXPECT_EQ(t.CacheId, 1);
  EXPECT_EQ(t.Dest.ToA1(), u"B6");  // the page field sits above the location
  EXPECT_EQ(t.LastBody.ToA1(), u"B6:D10");
  EXPECT_EQ(t.HeaderRowCount, 2);
  EXPECT_EQ(t.LayoutForm, plfOutline);  // outline="1" compact="0"
  EXPECT_EQ(t.StyleName, u"PivotStyleLight16");
  EXPECT_TRUE(t.RowGrandTotals);  // LibreOffice writes neither flag
  EXPECT_EQ(LayoutOf(t), (TFieldLayout{{2, pfrFilter, paSum}, {0, pfrRow, paSum}, {1, pfrColumn, paSum},
                                       {3, pfrValue, paAverage}}));
  EXPECT_EQ(t.Fields().back().CustomName, u"Average - Amount");
  EXPECT_EQ(t.Fields().back().NumberFormat, u"");  // numFmtId 164 is "General"
  EXPECT_EQ(t.FilterSelections(), (TPivotFieldItems{{0, {u"East", u"South"}}}));
}

}  // namespace

TEST(XlsxPivotDefinitions, LibreOfficePivotLoadsAndSurvivesOurSave) {
  TWorkbook book;
  TXlsxReader::LoadFromFile(book, U16(std::string(CORVANITE_TEST_DATA_DIR) + "/xlsx/pivot.libreoffice.xlsx"));
  ExpectLibreOfficeSales(book);

  // The loaded table wears the pivot style: a bold header row over its body.
  const TPivotTable& loaded = OnlyPivot(book, u"Report");
  const TCellRange body = loaded.LastBody.Normalize();
  ASSERT_GE(body.StartRow, 1);
  EXPECT_TRUE(book.FindSheet(u"Report")->ResolveFormat({body.StartCol, body.StartRow}, &book.StyleSheet()).Font.Bold);

  // Saved by us, the pivots travel in our own part only and load the same.
  const std::string saved = SaveToBytes(book);
  for (const std::string& name : OpenPackage(saved)->EntryNames()) {
    if (AsciiLowerCase(U16(name)).find(u"pivot") != std::u16string::npos) {
      EXPECT_EQ(name, "xl/corvanite/pivots.json");
    }
  }
  TWorkbook back;
  TXlsxReader::LoadFromBytes(back, ToBytes(saved));
  ExpectLibreOfficeSales(back);
}

namespace {

constexpr char kMainNs[] = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// Three sheets: Data (with the table "Sales" over A1:C10), Report (two table
// definitions of one name, then nothing else) and Other; two caches.
std::vector<TZipBuilderEntry> HandWrittenPivotPackage() {
  const std::string cache4 = std::string("<pivotCacheDefinition ") + kMainNs +
                             "><cacheSource type=\"worksheet\"><worksheetSource name=\"Sales\" sheet=\"Ignored\" "
                             "ref=\"Z1:Z2\"/></cacheSource><cacheFields count=\"3\">"
                             "<cacheField name=\"Region\" numFmtId=\"0\"><sharedItems><s v=\"East\"/><s v=\"North\"/>"
                             "<s v=\"South\"/></sharedItems></cacheField>"
                             "<cacheField numFmtId=\"165\"><sharedItems><n v=\"1.5\"/><n v=\"2\"/></sharedItems>"
                             "</cacheField><cacheField name=\"Amount\"/></cacheFields></pivotCacheDefinition>";
  const std::string cache5 = std::string("<pivotCacheDefinition ") + kMainNs +
                             "><cacheSource type=\"worksheet\"><worksheetSource sheet=\"Data\" ref=\"$B$2\"/>"
                             "</cacheSource></pivotCacheDefinition>";
  const std::string table1 =
      std::string("<pivotTableDefinition ") + kMainNs +
      " name=\"P1\" cacheId=\"4\" outline=\"0\" rowGrandTotals=\"0\"><location ref=\"C3:F9\" firstDataRow=\"1\"/>"
      "<pivotFields count=\"3\"><pivotField axis=\"axisRow\"><items><item x=\"0\"/><item h=\"1\" x=\"1\"/>"
      "<item x=\"2\"/><item t=\"default\"/></items></pivotField><pivotField axis=\"axisPage\"><items>"
      "<item x=\"1\"/><item x=\"0\"/></items></pivotField><pivotField dataField=\"1\"/></pivotFields>"
      "<rowFields><field x=\"0\"/><field x=\"-2\"/><field x=\"1\"/></rowFields>"
      "<pageFields><pageField fld=\"1\" item=\"1\"/></pageFields>"
      "<dataFields><dataField name=\"Mean\" fld=\"2\" subtotal=\"average\" numFmtId=\"165\"/>"
      "<dataField fld=\"2\" subtotal=\"bogus\" showDataAs=\"percentOfTotal\"/>"
      "<dataField fld=\"1\" subtotal=\" MAX \" numFmtId=\"0\"/><dataField fld=\"7\"/></dataFields>"
      "<pivotTableStyleInfo name=\"PivotStyleDark3\"/></pivotTableDefinition>";
  const std::string table2 = std::string("<pivotTableDefinition ") + kMainNs +
                             " name=\"P1\" cacheId=\"5\"><rowFields><field x=\"0\"/></rowFields></pivotTableDefinition>";
  const std::string table3 = std::string("<pivotTableDefinition ") + kMainNs + " name=\"Q\" cacheId=\"5\"/>";
  const std::string salesTable = std::string("<table ") + kMainNs +
                                 " id=\"1\" name=\"Sales\" displayName=\"Sales\" ref=\"A1:C10\"><tableColumns count=\"3\">"
                                 "<tableColumn id=\"1\" name=\"a\"/><tableColumn id=\"2\" name=\"b\"/>"
                                 "<tableColumn id=\"3\" name=\"c\"/></tableColumns></table>";
  std::vector<TZipBuilderEntry> entries = PackageEntries(
      {{"Data", "<sheetData/><tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts>"},
       {"Report", "<sheetData/>"},
       {"Other", "<sheetData/>"}},
      {{"xl/styles.xml",
        std::string("<styleSheet ") + kMainNs + "><numFmts><numFmt numFmtId=\"165\" formatCode=\"0.0%\"/></numFmts>"
                                                 "</styleSheet>",
        {}},
       {"xl/tables/table1.xml", salesTable, {}},
       {"xl/worksheets/_rels/sheet1.xml.rels", Rels(Rel("rId1", "table", "../tables/table1.xml")), {}},
       {"xl/worksheets/_rels/sheet2.xml.rels",
        Rels(Rel("rId1", "pivotTable", "../pivotTables/pivotTable1.xml") +
             Rel("rId2", "pivotTable", "../pivotTables/pivotTable2.xml")),
        {}},
       {"xl/worksheets/_rels/sheet3.xml.rels", Rels(Rel("rId1", "pivotTable", "/xl/pivotTables/pivotTable3.xml")), {}},
       {"xl/pivotCache/pivotCacheDefinition1.xml", cache4, {}},
       {"xl/pivotCache/pivotCacheDefinition2.xml", cache5, {}},
       {"xl/pivotTables/pivotTable1.xml", table1, {}},
       {"xl/pivotTables/pivotTable2.xml", table2, {}},
       {"xl/pivotTables/pivotTable3.xml", table3, {}}},
      "<pivotCaches><pivotCache cacheId=\"4\" r:id=\"rIdC1\"/><pivotCache cacheId=\"5\" r:id=\"rIdC2\"/>"
      "<pivotCache cacheId=\"-1\" r:id=\"rIdC1\"/><pivotCache cacheId=\"6\" r:id=\"rIdNone\"/></pivotCaches>");
  for (TZipBuilderEntry& e : entries) {
    if (e.Name != "xl/_rels/workbook.xml.rels") continue;
    e.Data.insert(e.Data.rfind("</Relationships>"),
                  Rel("rIdC1", "pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml") +
                      Rel("rIdC2", "pivotCacheDefinition", "/xl/pivotCache/pivotCacheDefinition2.xml"));
  }
  return entries;
}

TWorkbook& LoadPivotPackage(TWorkbook& ABook, std::vector<TZipBuilderEntry> AEntries) {
  TXlsxReader::LoadFromBytes(ABook, ToBytes(BuildZip(AEntries)));
  return ABook;
}

}  // namespace

TEST(XlsxPivotDefinitions, CacheAndTableDefinitionsIntoTheModel) {
  TWorkbook book;
  LoadPivotPackage(book, HandWrittenPivotPackage());
  ASSERT_EQ(book.PivotCaches().Count(), 2);
  const TPivotCache& c4 = *book.PivotCaches().FindById(4);
  EXPECT_EQ(c4.SourceSheet, u"Data");  // from the table it names, not "sheet" and "ref"
  EXPECT_EQ(c4.SourceRange.ToA1(), u"A1:C10");
  EXPECT_EQ(c4.FieldNames(), (std::vector<std::u16string>{u"Region", u"Field2", u"Amount"}));
  EXPECT_EQ(c4.FieldNumberFormats(), (std::vector<std::u16string>{u"", u"0.0%", u""}));
  const TPivotCache& c5 = *book.PivotCaches().FindById(5);
  EXPECT_EQ(c5.SourceSheet, u"Data");
  EXPECT_EQ(c5.SourceRange.ToA1(), u"B2");
  EXPECT_EQ(c5.FieldCount(), 0);

  const TPivotTable& p1 = OnlyPivot(book, u"Report");  // the second "P1" is skipped
  EXPECT_EQ(p1.CacheId, 4);
  EXPECT_EQ(p1.Dest.ToA1(), u"C3");
  EXPECT_EQ(p1.LastBody.ToA1(), u"C3:F9");
  EXPECT_EQ(p1.HeaderRowCount, 1);
  EXPECT_EQ(p1.LayoutForm, plfTabular);
  EXPECT_FALSE(p1.RowGrandTotals);
  EXPECT_TRUE(p1.ColGrandTotals);
  EXPECT_EQ(p1.StyleName, u"PivotStyleDark3");
  // The values pseudo-field (x -2) and a field past the cache's fields are skipped.
  EXPECT_EQ(LayoutOf(p1), (TFieldLayout{{1, pfrFilter, paSum}, {0, pfrRow, paSum}, {1, pfrRow, paSum},
                                        {2, pfrValue, paAverage}, {2, pfrValue, paSum}, {1, pfrValue, paMax}}));
  struct TValueCase {
    std::u16string CustomName, NumberFormat;
    TPivotShowAs ShowAs;
  };
  const TValueCase values[] = {{u"Mean", u"0.0%", psaNormal},     // its own format
                               {u"", u"", psaPercentOfGrand},     // none: the cache field has none
                               {u"", u"0.0%", psaNormal}};        // "General": the cache field's
  for (size_t i = 0; i < std::size(values); ++i) {
    const TPivotFieldRef& f = p1.Fields()[3 + i];
    EXPECT_EQ(f.CustomName, values[i].CustomName) << i;
    EXPECT_EQ(f.NumberFormat, values[i].NumberFormat) << i;
    EXPECT_EQ(f.ShowAs, values[i].ShowAs) << i;
  }
  // Hidden row items keep the others; the page item 1 is the field's item 1, shared item 0.
  EXPECT_EQ(p1.FilterSelections(), (TPivotFieldItems{{0, {u"East", u"South"}}, {1, {u"1.5"}}}));

  const TPivotTable& q = OnlyPivot(book, u"Other");
  EXPECT_EQ(q.Dest.ToA1(), u"A1");
  EXPECT_EQ(q.LayoutForm, plfCompact);
  EXPECT_EQ(q.HeaderRowCount, 1);
  EXPECT_TRUE(q.Fields().empty());
}

TEST(XlsxPivotDefinitions, OurPartWinsOverTheDefinitions) {
  std::vector<TZipBuilderEntry> entries = HandWrittenPivotPackage();
  entries.push_back({"xl/corvanite/pivots.json",
                     "{\"caches\":[{\"id\":9,\"sourceSheet\":\"Data\",\"sourceRange\":\"A1:B4\"}],"
                     "\"sheets\":[{\"sheet\":\"Report\",\"pivots\":[{\"name\":\"FromJson\",\"cacheId\":9,"
                     "\"filters\":[{\"field\":0,\"items\":[\"x\"]}]}]}]}",
                     {}});
  TWorkbook book;
  LoadPivotPackage(book, entries);
  ASSERT_EQ(book.PivotCaches().Count(), 1);  // every cache comes from our part
  EXPECT_EQ(book.PivotCaches().GetItem(0)->Id, 9);
  const TPivotTable& report = OnlyPivot(book, u"Report");  // the sheet it names gets exactly its tables
  EXPECT_EQ(report.Name, u"FromJson");
  EXPECT_EQ(report.FilterSelections(), (TPivotFieldItems{{0, {u"x"}}}));
  EXPECT_EQ(OnlyPivot(book, u"Other").Name, u"Q");  // a sheet it does not name keeps the definitions' tables

  // Text that is not JSON leaves what the definitions gave.
  entries.back().Data = "{not json";
  TWorkbook broken;
  LoadPivotPackage(broken, entries);
  EXPECT_EQ(broken.PivotCaches().Count(), 2);
  EXPECT_EQ(OnlyPivot(broken, u"Report").Name, u"P1");
}
