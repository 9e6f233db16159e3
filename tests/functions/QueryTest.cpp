// QUERY over small blocks of a workbook built in code: the whole result
// block for each query, and RunQuery called directly.
#include <gtest/gtest.h>

#include <string>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Formula.Query.h"
#include "KeyValueFixture.h"

using namespace corvanite;
using corvanite::test::TFormulaCase;

namespace {

class QueryTest : public corvanite::test::TKeyValueFixture {
 protected:
  void SetUp() override {
    TKeyValueFixture::SetUp();
    // D1:E6: (name, n), (b, 5), (a, "5"), (B, empty), (c, 2), (a, 10).
    SetText("D1", "name");
    SetText("E1", "n");
    const char* names[] = {"b", "a", "B", "c", "a"};
    for (int i = 0; i < 5; ++i) SetText(corvanite::test::Ref("D", i + 2).c_str(), names[i]);
    SetNumber("E2", 5);
    SetText("E3", "5");
    SetNumber("E5", 2);
    SetNumber("E6", 10);
    // G1:H4: rows x1, x2, y whose keys tie for x1 and x2.
    SetText("G1", "id");
    SetText("H1", "key");
    SetText("G2", "x1");
    SetNumber("H2", 2);
    SetText("G3", "x2");
    SetNumber("H3", 2);
    SetText("G4", "y");
    SetNumber("H4", 1);
  }
};

TEST_F(QueryTest, Queries) {
  const TFormulaCase cases[] = {
      {"=QUERY(A1:B4,\"select A, sum(B) group by A\")", "{\"k\",\"sum v\";\"x\",4;\"y\",2}"},
      {"=QUERY(A1:B4,\"select A limit 2 offset 1\")", "{\"k\";\"y\";\"x\"}"},
      {"=QUERY(A1:B4,\"select A offset 1 limit 2\")", "#VALUE!"},
      {"=QUERY(A1:B4,\"select A; B\")", "{\"k\";\"x\";\"y\";\"x\"}"},
      {"=QUERY(A1:B1,\"select *\")", "#N/A"},
      {"=QUERY(A1:B4,\"select A where B > 2.5\")", "{\"k\";\"x\"}"},
      {"=QUERY(A1:B4,\"SELECT v, k WHERE k = 'x' ORDER BY v DESC\")", "{\"v\",\"k\";3,\"x\";1,\"x\"}"},
      {"=QUERY(A1:B4,\"select A where B > 1 and B < 3 or B = 1\")", "{\"k\";\"x\";\"y\"}"},
      {"=QUERY(A1:B4,\"select count(B), max(B), min(B), avg(B)\")",
       "{\"count v\",\"max v\",\"min v\",\"avg v\";3,3,1,2}"},
      {"=QUERY(A2:B4,\"select Col2 where Col1 = 'y'\",0)", "{2}"},
      {"=QUERY(A1:B4,\"select B label B 'Value'\")", "{\"Value\";1;2;3}"},
      {"=QUERY(A1:B4,\"select A, sum(B) group by A order by sum(B) label sum(B) 'Total'\")",
       "{\"k\",\"Total\";\"y\",2;\"x\",4}"},
      {"=QUERY(A1:B4,\"where B >= 2\")", "{\"k\",\"v\";\"y\",2;\"x\",3}"},
      {"=QUERY(A1:B4,\"select A, *\")", "{\"k\",\"v\";\"x\",1;\"y\",2;\"x\",3}"},
      {"=QUERY(A1:B4,\"select A where B > 5\")", "#N/A"},
      {"=QUERY(A1:B4,\"select A limit 0\")", "#N/A"},
      // Groups come out in the order of their keys, aggregates skip empty
      // cells, numeric texts count as numbers.
      {"=QUERY(D1:E6,\"select name, count(n), sum(n), avg(n) group by name\")",
       "{\"name\",\"count n\",\"sum n\",\"avg n\";\"B\",0,0,<empty>;\"a\",2,15,7.5;\"b\",1,5,5;\"c\",1,2,2}"},
      {"=QUERY(D1:E6,\"select avg(B), count(B) where A = 'B' or A = 'c'\")", "{\"avg n\",\"count n\";2,1}"},
      // Texts compare case-sensitively by code unit: "B" < "a" < "b".
      {"=QUERY(D1:E6,\"select A where A > 'a'\")", "{\"name\";\"b\";\"c\"}"},
      {"=QUERY(D1:E6,\"select A where B = 5\")", "{\"name\";\"b\";\"a\"}"},
      {"=QUERY(D1:E6,\"select A where B = ''\")", "{\"name\";\"B\"}"},
      {"=QUERY(D1:E6,\"select A order by B desc, A\")", "{\"name\";\"a\";\"a\";\"b\";\"c\";\"B\"}"},
      // Rows x1, x2, y with x1 = x2 > y: the exchange sort leaves y, x2, x1.
      {"=QUERY(G1:H4,\"select id order by key\")", "{\"id\";\"y\";\"x2\";\"x1\"}"},
      // Queries that do not parse.
      {"=QUERY(A1:B4,\"select *, A\")", "#VALUE!"},
      {"=QUERY(A1:B4,\"select A where B = \"\"1\"\"\")", "#VALUE!"},
      {"=QUERY(A1:B4,\"select Z\")", "#VALUE!"},
      {"=QUERY(A1:B4,\"select A where\")", "#VALUE!"},
      {"=QUERY(A1:B4,\"select A limit -1\")", "#VALUE!"},
      {"=QUERY(A1:B4,\"select sum\")", "#VALUE!"},
      {"=QUERY(A1:B4,\"  \")", "#VALUE!"},
      {"=QUERY(A1:B4,\"select A\",\"x\")", "#VALUE!"},
      {"=QUERY(1/0,\"select A\")", "#DIV/0!"},
  };
  ExpectArrays(cases);
  // In a cell only the top-left value.
  EXPECT_EQ(Calc("=QUERY(A1:B4,\"select A, sum(B) group by A\")"), "\"k\"");
}

// The entry other functions call, with numbers in the query always written with ".".
TEST_F(QueryTest, RunQueryReadsPointDecimalsUnderAnyLocale) {
  const TFormulaArg block = TFormulaArg::FromRange(
      {TCellValue::FromText(u"k"), TCellValue::FromText(u"v"), TCellValue::FromText(u"x"), TCellValue::FromNumber(2),
       TCellValue::FromText(u"y"), TCellValue::FromNumber(3)},
      3, 2);
  TLocaleSettings comma = TLocaleSettings::EnUS();
  comma.DecimalSeparator = u',';
  comma.ThousandSeparator = u'.';
  SetLocaleSettings(comma);
  const std::string result = corvanite::test::ShowArg(RunQuery(block, u"select A where B > 2.5", 1));
  SetLocaleSettings(TLocaleSettings::EnUS());
  EXPECT_EQ(result, "{\"k\";\"y\"}");
  EXPECT_EQ(corvanite::test::ShowArg(RunQuery(block, u"select B", 0)), "{\"v\";2;3}");
  EXPECT_EQ(corvanite::test::ShowArg(RunQuery(block, u"select A", 5)), "#N/A");
}

}  // namespace
