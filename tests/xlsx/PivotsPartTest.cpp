#include <gtest/gtest.h>

#include <sstream>

#include "Corvanite.Olap.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.Worksheet.h"
#include "ZipBuilder.h"
#include "XlsxWriterSupport.h"
#include "Corvanite.IO.Xlsx.Reader.h"

using namespace corvanite;
using namespace corvanite::xlsx_writer_test;
using namespace corvanite::testing;

namespace {

// The package with one part replaced (or added).
std::string WithPart(const std::string& APackage, const std::string& AName, const std::string& AData) {
  auto zip = OpenPackage(APackage);
  std::vector<TZipBuilderEntry> entries;
  for (const std::string& name : zip->EntryNames())
    if (name != AName) entries.push_back({name, PartText(*zip, name), std::nullopt});
  entries.push_back({AName, AData, std::nullopt});
  return BuildZip(entries);
}

void Load(TWorkbook& AWorkbook, const std::string& ABytes) {
  std::istringstream in(ABytes);
  TXlsxReader::LoadFromStream(AWorkbook, in);
}

}  // namespace

TEST(XlsxPivotsPart, EverySettingRoundTrips) {
  TWorkbook wb;
  wb.NewWorkbook();
  wb.GetSheet(0)->Name = u"Data";
  TWorksheet& report = *wb.AddSheet(u"Report");
  auto cache = std::make_unique<TPivotCache>(7);
  cache->SourceKind = pcsOlap;
  cache->SourceSheet = u"Data";
  cache->SourceRange = TCellRange::FromA1(u"A1:C20");
  cache->ConnectionId = u"Sales cube";
  cache->SetFieldNames({u"Region", u"Year", u"Amount"});
  cache->MultiRanges = {u"Data!A1:C5"};
  wb.PivotCaches().Add(std::move(cache));
  auto connection = std::make_unique<TOlapConnection>(u"Sales cube");
  connection->ConnectionString = u"Data Source=x;Password=kept as loaded";
  connection->Cube = u"Sales";
  wb.Connections().Add(std::move(connection));
  auto table = std::make_unique<TPivotTable>(u"Pivot \"1\"", 7, TCellAddress::FromA1(u"B3"));
  table->RowGrandTotals = false;
  table->LayoutForm = plfTabular;
  table->StyleName = u"PivotStyleLight9";
  table->HeaderRowCount = 2;
  table->LastBody = TCellRange::FromA1(u"B3:E9");
  table->AddField(TPivotFieldRef::Create(0, pfrRow, paSum));
  TPivotFieldRef value = TPivotFieldRef::Create(2, pfrValue, paAverage);
  value.ShowAs = psaPercentOfCol;
  value.CustomName = u"Share";
  value.NumberFormat = u"0.0%";
  table->AddField(value);
  report.PivotTables().Add(std::move(table));

  const std::string bytes = SaveToBytes(wb);
  const std::string part = PartText(*OpenPackage(bytes), "xl/corvanite/pivots.json");
  EXPECT_EQ(part.find("\": "), std::string::npos);  // compact
  EXPECT_EQ(part.find(", "), std::string::npos);
  EXPECT_EQ(part.find("\"numberFormat\""), part.rfind("\"numberFormat\""));  // only where set

  TWorkbook back;
  Load(back, bytes);
  ASSERT_EQ(back.PivotCaches().Count(), 1);
  const TPivotCache& c = *back.PivotCaches().Items()[0];
  EXPECT_EQ(c.Id, 7);
  EXPECT_EQ(c.SourceKind, pcsOlap);
  EXPECT_EQ(c.SourceSheet, u"Data");
  EXPECT_EQ(c.SourceRange.ToA1(), u"A1:C20");
  EXPECT_EQ(c.ConnectionId, u"Sales cube");
  EXPECT_EQ(c.FieldNames(), (std::vector<std::u16string>{u"Region", u"Year", u"Amount"}));
  EXPECT_EQ(c.MultiRanges, (std::vector<std::u16string>{u"Data!A1:C5"}));
  ASSERT_EQ(back.Connections().Count(), 1);
  EXPECT_EQ(back.Connections().Items()[0]->ConnectionString, u"Data Source=x;Password=kept as loaded");
  EXPECT_EQ(back.Connections().Items()[0]->Cube, u"Sales");
  const TSheetPivotTableList& tables = back.FindSheet(u"Report")->PivotTables();
  ASSERT_EQ(tables.Count(), 1);
  const TPivotTable& t = *tables.Items()[0];
  EXPECT_EQ(t.Name, u"Pivot \"1\"");
  EXPECT_EQ(t.CacheId, 7);
  EXPECT_EQ(t.Dest.ToA1(), u"B3");
  EXPECT_FALSE(t.RowGrandTotals);
  EXPECT_TRUE(t.ColGrandTotals);
  EXPECT_EQ(t.LayoutForm, plfTabular);
  EXPECT_EQ(t.StyleName, u"PivotStyleLight9");
  EXPECT_EQ(t.HeaderRowCount, 2);
  EXPECT_EQ(t.LastBody.ToA1(), u"B3:E9");
  ASSERT_EQ(t.Fields().size(), 2u);
  EXPECT_EQ(t.Fields()[0], TPivotFieldRef::Create(0, pfrRow, paSum));
  EXPECT_EQ(t.Fields()[1], value);
}

TEST(XlsxPivotsPart, ReadingIsTolerantAndDropsOutOfRangeEntries) {
  TWorkbook wb;
  wb.NewWorkbook();
  wb.GetSheet(0)->Name = u"S";
  const std::string plain = SaveToBytes(wb);
  EXPECT_FALSE(OpenPackage(plain)->Contains("xl/corvanite/pivots.json"));  // no pivots, no part

  // A cache and no tables: an empty "sheets" array.
  wb.PivotCaches().Add(std::make_unique<TPivotCache>(1));
  EXPECT_NE(PartText(*OpenPackage(SaveToBytes(wb)), "xl/corvanite/pivots.json").find("\"sheets\":[]"),
            std::string::npos);

  struct TCase {
    const char* Json;
    int Caches;
    int Tables;
    int Fields;
  };
  const TCase cases[] = {
      {"not json", 0, 0, 0},  // ignored
      {"[1]", 0, 0, 0},
      {"{\"caches\":[{\"sourceKind\":9},{\"id\":null}],\"sheets\":[{\"sheet\":\"Nope\",\"pivots\":[{}]}]}", 1, 0, 0},
      {"{\"sheets\":[{\"sheet\":\"S\",\"pivots\":[{}]},{\"sheet\":\"S\",\"pivots\":[{\"fields\":[{\"field\":-1},"
       "{\"role\":5},{\"agg\":11},{\"field\":9,\"role\":4,\"agg\":10}]},{}]}]}",
       0, 2, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Json);
    TWorkbook back;
    Load(back, WithPart(SaveToBytes(wb), "xl/corvanite/pivots.json", c.Json));
    EXPECT_EQ(back.PivotCaches().Count(), c.Caches);
    const TSheetPivotTableList& tables = back.GetSheet(0)->PivotTables();
    ASSERT_EQ(tables.Count(), c.Tables);
    if (c.Tables > 0) {
      EXPECT_EQ(tables.Items()[0]->Name, u"Pivot");
      EXPECT_EQ(tables.Items()[0]->CacheId, 1);
      EXPECT_EQ(static_cast<int>(tables.Items()[0]->Fields().size()), c.Fields);
    }
  }
}
