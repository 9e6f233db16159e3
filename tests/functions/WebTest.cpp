#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Corvanite.Formula.Builtins.Lookup.h"
#include "Corvanite.IO.Native.h"
#include "WebFixture.h"

using namespace corvanite;
using corvanite::test::TFormulaCase;
using corvanite::test::TLocalResponse;

namespace {

constexpr const char* kTwoTablesPage =
    "<html><body>"
    "<table><tr><td>outer1</td><td><table><tr><td>inner</td></tr></table></td></tr></table>"
    "<table><tr><th>Name</th><th>Qty</th></tr><tr><td>a</td><td>3</td></tr><tr><td>b</td><td>7</td></tr>"
    "<tr><td>c</td><td>9</td></tr></table>"
    "<ul><li>one</li><li>two<ul><li>nested</li></ul></li><li>three</li></ul>"
    "<ol><li>only</li></ol>"
    "</body></html>";

std::string RssFeed(int AItems) {
  std::string feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>News</title><link>http://n/</link>";
  for (int i = 1; i <= AItems; ++i) {
    const std::string n = std::to_string(i);
    feed += "<item><title>T" + n + "</title><link>http://n/" + n + "</link><pubDate>Mon, 0" + n +
            " Jan 2024</pubDate><description>D" + n + "</description></item>";
  }
  return feed + "</channel></rss>";
}

constexpr const char* kAtomFeed =
    "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Atom news</title><link href=\"http://a/\"/>"
    "<entry><title>E1</title><link href=\"http://a/1\"/><updated>2024-01-02</updated></entry>"
    "<entry><title>E2</title><link href=\"http://a/2\"/><updated>2024-01-03</updated></entry></feed>";

class WebTest : public corvanite::test::TWebFixture {
 protected:
  // The whole array of a formula, as ARRAYTOTEXT strict shows it.
  std::string ArrayAt(const std::string& AFormula, const std::string& APath) {
    return CalcAt("=ARRAYTOTEXT(" + AFormula + ",1)", APath);
  }
};

TEST_F(WebTest, EncodeUrlAndUrlChecks) {
  const TFormulaCase cases[] = {
      {"=ENCODEURL(\"a b&c/\xC3\xA9\")", "\"a%20b%26c%2F%C3%A9\""},
      {"=ENCODEURL(\"A-z_0.9~\")", "\"A-z_0.9~\""},
      {"=ENCODEURL(12.5)", "\"12.5\""},
      {"=ENCODEURL(NA())", "#N/A"},
      {"=WEBSERVICE(\"ftp://x\")", "#VALUE!"},
      {"=WEBSERVICE(\"http://x/\"&REPT(\"a\",2049-9))", "#VALUE!"},
      {"=WEBSERVICE(\"\")", "#VALUE!"},
      {"=WEBSERVICE(1/0)", "#DIV/0!"},
      {"=IMPORTDATA(\"file:///etc/passwd\")", "#VALUE!"},
  };
  ExpectCases(cases);
  EXPECT_EQ(Server.TotalHits(), 0);
  Server.Set("/page", "hello");
  std::string upper = Url("/page");
  upper.replace(0, 4, "HTTP");
  EXPECT_EQ(Calc(("=WEBSERVICE(\"" + upper + "\")").c_str()), "\"hello\"");
}

TEST_F(WebTest, ImportDataSpillsAndIsCached) {
  Server.Set("/data.csv", "a,b\r\n1,2.5\r\nx");
  Server.Set("/data.tsv", "p\tq,r\n1\t2");
  EXPECT_EQ(ArrayAt("IMPORTDATA(@)", "/data.csv"), "\"{\"a\",\"b\";1,2.5;\"x\",\"\"}\"");
  EXPECT_EQ(ArrayAt("IMPORTDATA(@)", "/data.tsv"), "\"{\"p\",\"q,r\";1,2}\"");
  Server.Set("/empty.csv", "");
  EXPECT_EQ(CalcAt("=IMPORTDATA(@)", "/empty.csv"), "#N/A");
  EXPECT_EQ(Server.Hits("/data.csv"), 1);
  // The spill in the sheet, the filler an empty text.
  SetFormula("A1", With("=IMPORTDATA(@)", "/data.csv").c_str());
  Eval.RecalculateAll();
  EXPECT_EQ(Calc("=B3"), "\"\"");
  EXPECT_EQ(Calc("=B2"), "2.5");
  EXPECT_EQ(Server.Hits("/data.csv"), 1);
  Book.NewWorkbook();
  EXPECT_EQ(CalcAt("=IMPORTDATA(@)", "/data.csv"), "\"a\"");
  EXPECT_EQ(Server.Hits("/data.csv"), 2);
}

TEST_F(WebTest, FailedFetchIsTriedOncePerPass) {
  TLocalResponse failing;
  failing.Status = 500;
  failing.Body = "oops";
  Server.Set("/flaky", failing);
  {
    const TLookupPassScope pass;
    EXPECT_EQ(CalcAt("=IMPORTDATA(@)", "/flaky"), "#VALUE!");
    EXPECT_EQ(CalcAt("=WEBSERVICE(@)", "/flaky"), "#VALUE!");
  }
  EXPECT_EQ(Server.Hits("/flaky"), 1);
  Server.Set("/flaky", "ok");
  {
    const TLookupPassScope pass;
    EXPECT_EQ(CalcAt("=IMPORTDATA(@)", "/flaky"), "\"ok\"");
  }
  EXPECT_EQ(Server.Hits("/flaky"), 2);
}

TEST_F(WebTest, BodyLimitsAndBadServers) {
  const std::string page(40000, 'w');
  Server.Set("/40k", page);
  Server.Set("/six", std::string(6 * 1024 * 1024, 'a'));
  TLocalResponse stall;
  stall.Stall = true;
  Server.Set("/stall", stall);
  EXPECT_EQ(CalcAt("=WEBSERVICE(@)", "/40k"), "#VALUE!");
  EXPECT_EQ(CalcAt("=LEN(IMPORTDATA(@))", "/40k"), "40000");
  EXPECT_EQ(CalcAt("=LEN(WEBSERVICE(@))", "/40k"), "40000");  // cached by IMPORTDATA
  EXPECT_EQ(CalcAt("=IMPORTDATA(@)", "/six"), "#VALUE!");
  TWebPolicySettings settings = corvanite::test::TestWebPolicy();
  settings.TimeoutMs = 300;
  const TWebPolicyScope quick(settings);
  EXPECT_EQ(CalcAt("=IMPORTDATA(@)", "/stall"), "#VALUE!");
  // Neither refused body went into the cache.
  EXPECT_EQ(CalcAt("=IMPORTDATA(@)", "/six"), "#VALUE!");
  EXPECT_EQ(Server.Hits("/six"), 2);
}

TEST_F(WebTest, RefusedTargetsGiveValueErrors) {
  const std::string port = std::to_string(Server.Port());
  Server.Set("/secret", "secret");
  TLocalResponse toFile;
  toFile.Status = 302;
  toFile.Headers = {"Location: file:///etc/passwd"};
  Server.Set("/to-file", toFile);
  TLocalResponse toLoopback = toFile;
  toLoopback.Headers = {"Location: http://127.0.0.1:" + port + "/secret"};
  Server.Set("/to-loopback", toLoopback);
  std::string bomb;
  {
    std::ifstream in(std::string(CORVANITE_TEST_DATA_DIR) + "/web/zeros-20mib.gz", std::ios::binary);
    bomb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  Server.Set("/bomb", bomb, {"Content-Encoding: gzip"});
  for (const std::string& url : std::vector<std::string>{"http://127.0.0.1:" + port + "/secret", "http://localhost:" + port + "/secret",
                                 "http://private.test/", "http://metadata.test/latest/", "http://ula.test/",
                                 Url("/to-file"), Url("/to-loopback"), Url("/bomb")})
    EXPECT_EQ(Calc(("=IMPORTDATA(\"" + url + "\")").c_str()), "#VALUE!") << url;
  EXPECT_EQ(Server.Hits("/secret"), 0);
}

TEST_F(WebTest, LoadedWorkbookFetchesOnlyWhenAllowed) {
  Server.Set("/data.csv", "1,2");
  SetFormula("A1", With("=IMPORTDATA(@)", "/data.csv").c_str());
  std::stringstream file;
  TCvnIO::SaveToStream(Book, file);
  int told = 0;
  TWebPolicySettings settings = corvanite::test::TestWebPolicy();
  settings.OnFetchBlocked = [&](TWorkbook& AWorkbook) {
    EXPECT_EQ(&AWorkbook, &Book);
    ++told;
  };
  const TWebPolicyScope notify(settings);
  TCvnIO::LoadFromStream(Book, file);
  Eval.RecalculateAll();
  EXPECT_EQ(Calc("=A1"), "#VALUE!");
  EXPECT_EQ(CalcAt("=WEBSERVICE(@)", "/data.csv"), "#VALUE!");
  EXPECT_EQ(Server.TotalHits(), 0);
  EXPECT_EQ(told, 1);
  Book.SetWebFetchAllowed(true);
  Eval.RecalculateAll();
  EXPECT_EQ(Calc("=B1"), "2");
  EXPECT_EQ(Server.TotalHits(), 1);
}

TEST_F(WebTest, ImportHtmlTablesAndLists) {
  Server.Set("/page", kTwoTablesPage);
  EXPECT_EQ(ArrayAt("IMPORTHTML(@,\"table\",2)", "/page"),
            "\"{\"Name\",\"Qty\";\"a\",\"3\";\"b\",\"7\";\"c\",\"9\"}\"");
  const struct {
    const char* Formula;
    const char* Expected;
  } cases[] = {
      {"=IMPORTHTML(@,\"Table\",2.9)", "\"Name\""},
      {"=INDEX(IMPORTHTML(@,\"table\",1),1,1)", "\"outer1\""},
      {"=IMPORTHTML(@,\"table\",5)", "#N/A"},
      {"=IMPORTHTML(@,\"table\",0)", "#VALUE!"},
      {"=IMPORTHTML(@,\"table\",\"x\")", "#VALUE!"},
      {"=IMPORTHTML(@,\"div\",1)", "#VALUE!"},
      {"=ARRAYTOTEXT(IMPORTHTML(@,\"list\",1),1)", "\"{\"one\";\"two\nnested\";\"three\"}\""},
      {"=IMPORTHTML(@,\"list\",2)", "\"only\""},
      {"=IMPORTHTML(@,\"list\",3)", "#N/A"},
      {"=IMPORTHTML(@,\"table\",1,NA())", "#N/A"},
      {"=ARRAYTOTEXT(IMPORTHTML(@,\"table\",2,\"select Col1 where Col2 > 5\"),1)", "\"{\"Name\";\"b\";\"c\"}\""},
      {"=IMPORTHTML(@,\"table\",2,\"2\")", "#VALUE!"},
  };
  for (const auto& c : cases) EXPECT_EQ(CalcAt(c.Formula, "/page"), c.Expected) << c.Formula;
  EXPECT_EQ(Server.Hits("/page"), 1);

  // The table flag: TRUE, 1, 2 and "1" are flags, "2" is a query.
  const TBuiltinFunction* row = FindBuiltinFunction(u"IMPORTHTML");
  const auto call = [&](TCellValue AFourth) {
    const TFormulaArgs args{TFormulaArg::FromScalar(TCellValue::FromText(U16(Url("/page")))),
                            TFormulaArg::FromScalar(TCellValue::FromText(u"table")),
                            TFormulaArg::FromScalar(TCellValue::FromNumber(2)),
                            TFormulaArg::FromScalar(std::move(AFourth))};
    TFormulaContext context;
    context.Workbook = &Book;
    return CallBuiltinFunctionArg(row, args, context);
  };
  for (const TCellValue& flag : {TCellValue::FromBoolean(true), TCellValue::FromNumber(1), TCellValue::FromNumber(2),
                                 TCellValue::FromText(u"1")}) {
    const TFormulaArg result = call(flag);
    EXPECT_TRUE(result.AsTable);
    EXPECT_TRUE(result.AsTableHasHeader);
  }
  EXPECT_FALSE(call(TCellValue::FromBoolean(false)).AsTable);
  const TFormulaArg queried = call(TCellValue::FromText(u"select Col1"));
  EXPECT_FALSE(queried.AsTable);
  EXPECT_EQ(queried.RowCount, 4);
}

TEST_F(WebTest, FilterXmlSelectsNodeTexts) {
  const TFormulaCase cases[] = {
      {"=ARRAYTOTEXT(FILTERXML(\"<a><b>1</b><b>2</b></a>\",\"//b\"),1)", "\"{\"1\";\"2\"}\""},
      {"=FILTERXML(\"<a><b>1</b><b>2</b></a>\",\"//a/b[2]\")", "\"2\""},
      {"=FILTERXML(\"<a><b id='x'>1</b><b id='y'><c>2</c>3</b></a>\",\"//b/@id\")", "\"x\""},
      {"=INDEX(FILTERXML(\"<a><b id='x'>1</b><b id='y'><c>2</c>3</b></a>\",\"//b\"),2)", "\"23\""},
      {"=FILTERXML(\"<a><b>1</b><b>2</b></a>\",\"//c\")", "#VALUE!"},
      {"=FILTERXML(\"<a><b>1</b>\",\"//b\")", "#VALUE!"},
      {"=FILTERXML(\"<a><b>1</b></a>\",\"//[\")", "#VALUE!"},
      {"=FILTERXML(\"<a><b>1</b></a>\",\"count(//b)\")", "#VALUE!"},
      {"=FILTERXML(\"\",\"//b\")", "#VALUE!"},
      {"=FILTERXML(\"<a/>\",NA())", "#N/A"},
  };
  ExpectCases(cases);
}

// Nested whole-document predicates over 8,000 elements once ran for hours; the
// work is bounded before the query runs, and ordinary queries of the same
// document, or nesting over a small one, are never refused.
TEST_F(WebTest, BoundedXPathWorkGivesValueError) {
  const std::string big = "\"<r>\"&REPT(\"<a x='1'/><a x='2'/>\",1500)&\"</r>\"";
  const std::pair<std::string, const char*> cases[] = {
      {"=FILTERXML(\"<r>\"&REPT(\"<a/>\",8000)&\"</r>\",\"//*[count(//*[count(//*)>0])>0]\")", "#VALUE!"},
      {"=FILTERXML(" + big + ",\"//*[count(//*)>0]\")", "#VALUE!"},
      {"=ROWS(FILTERXML(" + big + ",\"//a[@x='1']\"))", "1500"},
      {"=ROWS(FILTERXML(" + big + ",\"/r/a\"))", "3000"},
      {"=ROWS(FILTERXML(" + big + ",\"//a[@x='2'][position()<4]/@x\"))", "3"},
      {"=ROWS(FILTERXML(" + big + ",\"//a[following-sibling::a[1]/@x='2']\"))", "1500"},
      {"=ROWS(FILTERXML(" + big + ",\"(//a)[last()]|//r\"))", "2"},
      {"=ROWS(FILTERXML(\"<r>\"&REPT(\"<a/>\",100)&\"</r>\",\"//*[count(//*[count(//*)>0])>0]\"))", "101"},
  };
  for (const auto& [formula, expected] : cases) {
    const TFormulaCase c{formula.c_str(), expected};
    ExpectCases(std::span<const TFormulaCase>(&c, 1));
  }
}

TEST_F(WebTest, ImportXmlAndFeeds) {
  Server.Set("/x.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>hi</p><p>there</p></body></html>");
  Server.Set("/x.html", "<html><body><p>hi<br></body></html>");
  Server.Set("/rss", RssFeed(5));
  Server.Set("/atom", kAtomFeed);
  Server.Set("/empty", "<rss><channel><title>None</title></channel></rss>");
  const struct {
    const char* Formula;
    const char* Path;
    const char* Expected;
  } cases[] = {
      {"=ARRAYTOTEXT(IMPORTXML(@,\"//*[local-name()='p']\"),1)", "/x.xhtml", "\"{\"hi\";\"there\"}\""},
      {"=IMPORTXML(@,\"//p\")", "/x.html", "#VALUE!"},
      {"=ROWS(IMPORTFEED(@))&\"x\"&COLUMNS(IMPORTFEED(@))", "/rss", "\"6x3\""},
      {"=ARRAYTOTEXT(IMPORTFEED(@,,,2),1)", "/rss",
       "\"{\"Title\",\"URL\",\"Date\";\"T1\",\"http://n/1\",\"Mon, 01 Jan 2024\";"
       "\"T2\",\"http://n/2\",\"Mon, 02 Jan 2024\"}\""},
      {"=ROWS(IMPORTFEED(@,\"items\",FALSE))", "/rss", "5"},
      {"=INDEX(IMPORTFEED(@,\"Date\"),3)", "/rss", "\"Mon, 03 Jan 2024\""},
      {"=ARRAYTOTEXT(IMPORTFEED(@,\"items title\",,2),1)", "/rss", "\"{\"T1\";\"T2\"}\""},
      {"=INDEX(IMPORTFEED(@,\"summary\"),5)", "/rss", "\"D5\""},
      {"=IMPORTFEED(@,\"feed title\")", "/rss", "\"News\""},
      {"=ARRAYTOTEXT(IMPORTFEED(@,\"url\"),1)", "/atom", "\"{\"http://a/1\";\"http://a/2\"}\""},
      {"=IMPORTFEED(@,\"feed url\")", "/atom", "\"http://a/\""},
      {"=ARRAYTOTEXT(IMPORTFEED(@,\"feed\"),1)", "/atom", "\"{\"Atom news\",\"http://a/\"}\""},
      {"=IMPORTFEED(@)", "/empty", "#N/A"},
      {"=IMPORTFEED(@)", "/x.html", "#VALUE!"},
  };
  for (const auto& c : cases) EXPECT_EQ(CalcAt(c.Formula, c.Path), c.Expected) << c.Formula;
}

}  // namespace
