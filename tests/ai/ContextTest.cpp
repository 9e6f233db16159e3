#include "AITestHost.h"
#include "Corvanite.AI.Context.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace corvanite {
namespace {

using test::TAITestHost;

std::vector<std::u16string> ContextLines(const std::u16string& AText) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (size_t at = AText.find(u"\r\n"); at != std::u16string::npos; at = AText.find(u"\r\n", start)) {
    lines.push_back(AText.substr(start, at - start));
    start = at + 2;
  }
  lines.push_back(AText.substr(start));  // after the last break: empty when the text ends with one
  return lines;
}

TEST(AIContextPacket, ANewWorkbook) {
  TAITestHost host;
  const std::u16string packet = CorvaniteAIBuildContextPacket(&host);
  const std::vector<std::u16string> expected = {
      u"=== WORKBOOK CONTEXT ===",
      u"Sheets (1):",
      u"  [0] \"Sheet1\" (active) \u2014 0 non-empty cells, used ~1x1",
      u"Active used range: A1",
      u"Current selection: A1",
      u"Floating objects: none.",
      u"No charts on the active sheet.",
      u"Range A1 on sheet \"Sheet1\" (showing up to 20x40):",
      u"A1=",
      u"",  // the dump ends with a break, and the packet adds one
      u"=== END CONTEXT ===",
      u"",
  };
  const std::vector<std::u16string> lines = ContextLines(packet);
  ASSERT_EQ(lines.size(), expected.size()) << U8(packet);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(U8(lines[i]), U8(expected[i])) << i;
  EXPECT_EQ(CorvaniteAIBuildContextPacket(nullptr), u"No spreadsheet host attached.\r\n");
}

TEST(AIContextPacket, SheetsNamesAndTheBoundedSample) {
  TAITestHost host;
  TWorksheet* first = host.Sheet();
  test::PutCell(*first, 26, 100, TCellValue::FromNumber(1));  // Z100
  test::PutCell(*first, 1, 1, TCellValue::FromText(u"x"));
  TWorksheet* data = host.Book.AddSheet(u"Data");
  test::PutCell(*data, 2, 3, TCellValue::FromNumber(5));
  host.Names.AddOrSet(u"Rates", u"=Data!B3");
  host.SelectRangeA1(u"B2:C4");

  const std::vector<std::u16string> lines = ContextLines(CorvaniteAIBuildContextPacket(&host));
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[1], u"Sheets (2):");
  EXPECT_EQ(U8(lines[2]), U8(u"  [0] \"Sheet1\" (active) \u2014 2 non-empty cells, used ~100x26"));
  EXPECT_EQ(U8(lines[3]), U8(u"  [1] \"Data\" \u2014 1 non-empty cells, used ~3x2"));
  EXPECT_EQ(lines[4], u"Active used range: A1:Z100");
  EXPECT_EQ(lines[5], u"Current selection: B2:C4");
  EXPECT_EQ(U8(lines[8]), U8(u"Range A1:T40 on sheet \"Sheet1\" (showing up to 20x40):"));
  // 40 rows of 20 items each, and no "(truncated)": the sample is already cut.
  EXPECT_EQ(lines[9].substr(0, 17), u"A1=\"x\" | B1= | C1");
  EXPECT_EQ(lines[48].substr(0, 9), u"A40= | B4");
  EXPECT_EQ(lines[49], u"");
  EXPECT_EQ(lines[50], u"Named ranges:");
  EXPECT_EQ(lines[51], u"  RATES = =Data!B3");
  EXPECT_EQ(lines[52], u"=== END CONTEXT ===");
}

TEST(AIContextDump, WindowItemsAndTruncation) {
  TAITestHost host;
  TWorksheet* sheet = host.Sheet();
  test::PutCell(*sheet, 1, 1, TCellValue::FromNumber(1));
  test::PutCell(*sheet, 1, 2, TCellValue::FromNumber(2));
  test::PutCell(*sheet, 1, 3, TCellValue::FromNumber(3));
  test::PutCell(*sheet, 2, 1, TCellValue::FromText(u"say \"hi\""));
  test::PutCell(*sheet, 2, 2, TCellValue::FromBoolean(true));
  test::PutCell(*sheet, 3, 1, TCellValue::FromError(ceDiv0));
  test::PutCell(*sheet, 3, 2, TCellValue::FromFormula(u"=SUM(A1:A3)"));
  test::PutCell(*sheet, 3, 3, TCellValue::FromFormula(u"=A1*2"));

  EXPECT_EQ(U8(CorvaniteAIDescribeRange(&host, u"A1:C3", 2, 2)),
            U8(u"Range A1:C3 on sheet \"Sheet1\" (showing up to 2x2):\r\n"
               u"A1=1 | B1=\"say \"hi\"\"\r\nA2=2 | B2=True\r\n(truncated)\r\n"));
  // Before a recalculation a formula has no cached result.
  EXPECT_EQ(U8(CorvaniteAIDescribeRange(&host, u"C3:C1", 10, 10)),
            U8(u"Range C1:C3 on sheet \"Sheet1\" (showing up to 10x10):\r\n"
               u"C1=#DIV/0!\r\nC2==SUM(A1:A3)\r\nC3==A1*2\r\n"));
  host.Recalculate();
  EXPECT_EQ(U8(CorvaniteAIDescribeRange(&host, u"C2:C3", 10, 10)),
            U8(u"Range C2:C3 on sheet \"Sheet1\" (showing up to 10x10):\r\n"
               u"C2==SUM(A1:A3) => 6\r\nC3==A1*2 => 2\r\n"));
  EXPECT_EQ(CorvaniteAIDescribeRange(nullptr, u"A1", 1, 1), u"(no host)");
  // A sheet-qualified text does not read; the dump shows the invalid address.
  EXPECT_EQ(CorvaniteAIDescribeRange(&host, u"Sheet1!A1", 1, 1).find(u"(truncated)"), std::u16string::npos);
}

TEST(AIContextPrompt, TwentySixLinesWithTwoEmpty) {
  const std::u16string prompt = CorvaniteAISystemPrompt();
  const std::vector<std::u16string> lines = ContextLines(prompt);
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_TRUE(lines[4].empty());
  EXPECT_TRUE(lines[11].empty());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i != 4 && i != 11) {
      EXPECT_FALSE(lines[i].empty()) << i;
    }
  }
  EXPECT_FALSE(prompt.ends_with(u"\n"));
  EXPECT_EQ(U8(lines[0]), "You are Corvanite Agent, an AI assistant for the Corvanite spreadsheet control (Delphi and C++ "
                          "Builder).");
  EXPECT_EQ(U8(lines[5]), U8(u"EFFICIENCY (critical \u2014 tool rounds are limited):"));
  EXPECT_EQ(U8(lines[25]),
            "Summarize what you did in a short final text reply (no more tools) when the sheet is complete.");
  EXPECT_EQ(prompt.find(u'\n'), prompt.find(u"\r\n") + 1);  // breaks are CR LF
}

}  // namespace
}  // namespace corvanite
