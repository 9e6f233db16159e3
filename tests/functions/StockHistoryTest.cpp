/*
 * Runs the stock, translation and range import functions through the evaluator, first against a
 * test web server with canned chart replies, then against provider objects set on the workbook.
 * Replies are keyed by the full path and query, so a formula finds its data only if it builds
 * exactly that request. The fixture therefore fixes the time zone and the clock, and restores both
 * afterwards. Hit counts show which formulas reached the server and which were answered without
 * it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>

#include "Corvanite.Base.Clock.h"
#include "Corvanite.Formula.Builtins.Lookup.h"
#include "Corvanite.IO.Native.h"
#include "WebFixture.h"

using namespace corvanite;
using corvanite::test::TFormulaCase;

namespace {

// Four trading days, 2 to 5 January 2024 at 14:30 UTC, around a timestamp
// that is no integer and a day whose close is null; 3 January has no volume.
constexpr const char* kChartJson = R"({"chart":{"result":[{"timestamp":[1704205800,1704292200,"x",1704378600,
1704465000,1704551400],"indicators":{"quote":[{"open":[187.15,184.22,1,182.15,181.99,180],
"high":[188.44,185.88,1,183.09,182.76,181],"low":[183.89,183.43,1,180.88,180.17,179],
"close":[185.64,184.25,1,181.91,181.18,null],"volume":[82488700,null,1,71983600,62303300,1]}]}}],"error":null}})";
// This reply has no error member, and must be read like one whose error is null.
constexpr const char* kOneDayJson = R"({"chart":{"result":[{"timestamp":[1704205800],
"indicators":{"quote":[{"open":[187.15],"high":[188.44],"low":[183.89],"close":[185.64],"volume":[82488700]}]}}]}})";

// The second period is exclusive: a formula that ends on 5 January asks up to the start of 6
// January, which is kJan2 + 4 * kDay.
std::string ChartPath(const std::string& ASymbol, int64_t APeriod1, int64_t APeriod2, const char* AInterval = "1d") {
  return "/v8/finance/chart/" + ASymbol + "?period1=" + std::to_string(APeriod1) +
         "&period2=" + std::to_string(APeriod2) + "&interval=" + AInterval;
}

constexpr int64_t kJan2 = 1704153600;  // 2024-01-02 00:00 UTC
constexpr int64_t kDay = 86400;

class StockHistoryTest : public corvanite::test::TWebFixture {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    FHadTz = tz != nullptr;
    // Copied into a string because the setenv below may overwrite the memory that getenv returned.
    if (FHadTz) FSavedTz = tz;
    setenv("TZ", "UTC", 1);
    // Makes the C library read the changed TZ. In UTC the date 2 January maps to exactly kJan2, as
    // the registered paths need.
    tzset();
    TWebPolicySettings settings = corvanite::test::TestWebPolicy();
    settings.ChartServiceBaseUrl = U16(Url(""));
    FChart = std::make_unique<TWebPolicyScope>(settings);
    Server.Set(ChartPath("ABC", kJan2, kJan2 + 4 * kDay), kChartJson);
    Server.Set(ChartPath("ABC", kJan2, kJan2 + 4 * kDay, "1wk"), kChartJson);
    Server.Set(ChartPath("ABC", kJan2, kJan2 + kDay), kOneDayJson);
    // The range that GOOGLEFINANCE requests when it has no dates: it starts seven days before the
    // fixed clock's day, and the last usable bar supplies the answer.
    Server.Set(ChartPath("ABC", kJan2 - 4 * kDay, kJan2 + 4 * kDay), kChartJson);  // 29 Dec to 5 Jan
    // The slash and the question mark of the symbol must arrive percent-encoded, or they would
    // change the path and start the query.
    Server.Set(ChartPath("A%2FB%3Fc", kJan2, kJan2 + kDay), kOneDayJson);
    // A reply that is not JSON must end as #N/A.
    Server.Set(ChartPath("HTML", kJan2, kJan2 + 4 * kDay), "<html>Will be right back</html>");
    SetFixedDateTime(45296.5);  // 5 January 2024, noon
  }
  void TearDown() override {
    ResetClock();
    FChart.reset();
    // A TZ that was not set is removed again, since restoring it as an empty text would leave it
    // set.
    if (FHadTz)
      setenv("TZ", FSavedTz.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::unique_ptr<TWebPolicyScope> FChart;
  bool FHadTz = false;
  std::string FSavedTz;
};

TEST_F(StockHistoryTest, ChartServiceBars) {
  // 14:30 is 14.5 / 24 of a day, hence the .6041666667 after serial 45293 for 2 January. The bars
  // with the timestamp "x" and the null close are dropped, and a null volume reads as 0. Interval
  // 1.7 is cut to 1 and requests 1wk. Headers 2 puts the symbol above the column names, and
  // property numbers pick columns in the order given, repeats included. An omitted end means the
  // start day alone. ROWS gives 5 for one header and four bars.
  const TFormulaCase cases[] = {
      {"=ARRAYTOTEXT(STOCKHISTORY(\"nasdaq:ABC\",DATE(2024,1,2),DATE(2024,1,5)),1)",
       "\"{\"Date\",\"Close\";45293.6041666667,185.64;45294.6041666667,184.25;45295.6041666667,181.91;"
       "45296.6041666667,181.18}\""},
      {"=ARRAYTOTEXT(STOCKHISTORY(\" ABC \",DATE(2024,1,2),DATE(2024,1,5),1.7,0,5,0,),1)",
       "\"{82488700,45293.6041666667,45293.6041666667;0,45294.6041666667,45294.6041666667;"
       "71983600,45295.6041666667,45295.6041666667;62303300,45296.6041666667,45296.6041666667}\""},
      {"=ARRAYTOTEXT(STOCKHISTORY(\"ABC\",DATE(2024,1,2),,,2,3),1)", "\"{\"ABC\";\"High\";188.44}\""},
      {"=STOCKHISTORY(\" nasdaq: A/B?c \",DATE(2024,1,2))", "\"Date\""},
      {"=STOCKHISTORY(\"HTML\",DATE(2024,1,2),DATE(2024,1,5))", "#N/A"},
      {"=STOCKHISTORY(\"UNKNOWN\",DATE(2024,1,2),DATE(2024,1,5))", "#N/A"},
      {"=STOCKHISTORY(\"ABC\",DATE(2024,1,3),DATE(2024,1,2))", "#N/A"},
      {"=STOCKHISTORY(\"ABC\",DATE(2024,1,2),DATE(2024,1,5),3)", "#VALUE!"},
      {"=STOCKHISTORY(\"ABC\",DATE(2024,1,2),DATE(2024,1,5),0,-1)", "#VALUE!"},
      {"=STOCKHISTORY(\"ABC\",DATE(2024,1,2),DATE(2024,1,5),0,1,6)", "#VALUE!"},
      {"=STOCKHISTORY(\"\",DATE(2024,1,2))", "#VALUE!"},
      {"=STOCKHISTORY(\"ABC\",\"soon\")", "#VALUE!"},
      {"=STOCKHISTORY(NA(),1/0)", "#N/A"},
      {"=GOOGLEFINANCE(\"ABC\")", "181.18"},
      {"=GOOGLEFINANCE(\"ABC\",\"high\")", "182.76"},
      {"=GOOGLEFINANCE(\"ABC\",\"marketcap\")", "#N/A"},
      {"=ARRAYTOTEXT(GOOGLEFINANCE(\"ABC\",\"Price\",DATE(2024,1,2)),1)",
       "\"{\"Date\",\"price\";45293.6041666667,185.64}\""},
      {"=ROWS(GOOGLEFINANCE(\"ABC\",\"price\",DATE(2024,1,2),DATE(2024,1,5)))", "5"},
  };
  ExpectCases(cases);
  // Refused requests send nothing; the day after the end is no request.
  EXPECT_EQ(Server.Hits(ChartPath("ABC", kJan2 + kDay, kJan2 + kDay)), 0);
  EXPECT_EQ(Server.Hits(ChartPath("A%2FB%3Fc", kJan2, kJan2 + kDay)), 1);
}

TEST_F(StockHistoryTest, FailuresRetryNextPassAndLoadedWorkbooksWait) {
  {
    // Within one pass the failed request is remembered, so two equal formulas cost one hit. After
    // the scope ends, the same formula asks again and the total becomes 2.
    const TLookupPassScope pass;
    EXPECT_EQ(Calc("=STOCKHISTORY(\"UNKNOWN\",DATE(2024,1,2))"), "#N/A");
    EXPECT_EQ(Calc("=STOCKHISTORY(\"UNKNOWN\",DATE(2024,1,2))"), "#N/A");
  }
  EXPECT_EQ(Server.TotalHits(), 1);
  EXPECT_EQ(Calc("=STOCKHISTORY(\"UNKNOWN\",DATE(2024,1,2))"), "#N/A");
  EXPECT_EQ(Server.TotalHits(), 2);

  std::stringstream file;
  TCvnIO::SaveToStream(Book, file);
  // Once the workbook has been loaded from a stream, the web functions return #VALUE! without a
  // request, even for ABC, whose reply is registered. The total stays at 2.
  TCvnIO::LoadFromStream(Book, file);
  EXPECT_EQ(Calc("=STOCKHISTORY(\"ABC\",DATE(2024,1,2),DATE(2024,1,5))"), "#VALUE!");
  EXPECT_EQ(Calc("=GOOGLEFINANCE(\"ABC\")"), "#VALUE!");
  EXPECT_EQ(Server.TotalHits(), 2);
}

class TRecordingHistory final : public ICorvaniteStockHistoryProvider {
 public:
  std::u16string Symbol;
  // Starts at -1, which is no valid interval, so a provider that was never called cannot pass the
  // check.
  int32_t Interval = -1;
  bool GetHistory(const std::u16string& ASymbol, double AStart, double, int32_t AInterval,
                  std::vector<TStockHistoryBar>& ABars) override {
    Symbol = ASymbol;
    Interval = AInterval;
    TStockHistoryBar bar;
    bar.Date = AStart;
    bar.Close = 7;
    ABars.push_back(bar);
    return true;
  }
};

class TRecordingTranslator final : public ICorvaniteTranslateProvider {
 public:
  std::u16string Source;
  std::u16string Target;
  bool Translate(const std::u16string& AText, const std::u16string& ASource, const std::u16string& ATarget,
                 std::u16string& ATranslated) override {
    Source = ASource;
    Target = ATarget;
    ATranslated = u"[" + AText + u"]";
    // The text is filled in even for "fail", so the #N/A expected there shows that the return
    // value decides.
    return AText != u"fail";
  }
  bool DetectLanguage(const std::u16string& AText, std::u16string& ALanguage) override {
    ALanguage = u"fr";
    return !AText.empty();
  }
};

class TFixedRange final : public ICorvaniteImportRangeProvider {
 public:
  bool GetRange(const std::u16string&, const std::u16string& ARange, int32_t& ARows, int32_t& ACols,
                std::vector<TCellValue>& AValues) override {
    if (ARange == u"A1") {
      ARows = ACols = 1;
      AValues = {TCellValue::FromNumber(42)};
    } else if (ARange == u"short") {
      // Claims four cells but delivers one value. The caller must notice the mismatch and return
      // #N/A.
      ARows = ACols = 2;
      AValues = {TCellValue::FromNumber(1)};
    } else {
      ARows = 1;
      ACols = 2;
      AValues = {TCellValue::FromText(u"a"), TCellValue::FromNumber(2)};
    }
    // For "none" a well-formed row has been filled in by now, yet the false result must still
    // discard it.
    return ARange != u"none";
  }
};

TEST_F(StockHistoryTest, HostProviders) {
  // Without a provider a valid call is #N/A, but a blank range is refused as #VALUE! before the
  // provider matters.
  const TFormulaCase withoutProviders[] = {
      {"=GOOGLETRANSLATE(\"hola\")", "#N/A"},
      {"=DETECTLANGUAGE(\"hola\")", "#N/A"},
      {"=IMPORTRANGE(\"https://x/doc\",\"A1\")", "#N/A"},
      {"=IMPORTRANGE(\"https://x/doc\",\" \")", "#VALUE!"},
      {"=GOOGLETRANSLATE(NA())", "#N/A"},
  };
  ExpectCases(withoutProviders);

  const auto history = std::make_shared<TRecordingHistory>();
  const auto translator = std::make_shared<TRecordingTranslator>();
  Book.StockHistoryProvider = history;
  Book.TranslateProvider = translator;
  Book.ImportRangeProvider = std::make_shared<TFixedRange>();
  // Row 1 holds the headers and column 2 the close, so INDEX picks the 7 of the single bar.
  EXPECT_EQ(Calc("=INDEX(STOCKHISTORY(\" nasdaq:ABC \",45293,,1),2,2)"), "7");
  // The provider gets the symbol trimmed but with its exchange prefix, which the chart service
  // request leaves out.
  EXPECT_EQ(history->Symbol, u"nasdaq:ABC");
  EXPECT_EQ(history->Interval, 1);
  EXPECT_EQ(Calc("=GOOGLETRANSLATE(\"hola\")"), "\"[hola]\"");
  // Omitted languages reach the provider as auto for the source and en for the target.
  EXPECT_EQ(translator->Source, u"auto");
  EXPECT_EQ(translator->Target, u"en");
  EXPECT_EQ(Calc("=TRANSLATE(\"hola\",\"es\",\"de\")"), "\"[hola]\"");
  EXPECT_EQ(translator->Source, u"es");
  EXPECT_EQ(translator->Target, u"de");
  const TFormulaCase withProviders[] = {
      {"=GOOGLETRANSLATE(\"fail\")", "#N/A"},
      {"=DETECTLANGUAGE(\"bonjour\")", "\"fr\""},
      {"=DETECTLANGUAGE(\"\")", "#N/A"},
      {"=IMPORTRANGE(\"https://x/doc\",\"A1\")", "42"},
      {"=ARRAYTOTEXT(IMPORTRANGE(\"https://x/doc\",\"B1:C1\"),1)", "\"{\"a\",2}\""},
      {"=IMPORTRANGE(\"https://x/doc\",\"short\")", "#N/A"},
      {"=IMPORTRANGE(\"https://x/doc\",\"none\")", "#N/A"},
  };
  ExpectCases(withProviders);
  // With a history provider set, STOCKHISTORY goes to it and no longer to the chart service.
  EXPECT_EQ(Server.TotalHits(), 0);
}

}  // namespace
