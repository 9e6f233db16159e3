#include "AITestHost.h"
#include "Corvanite.AI.Actions.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace corvanite {
namespace {

using test::MessageOf;
using test::TAITestHost;

// ---- Report sheet ----

TEST(AIActionsReport, WritesNumbersFormulasAndTotalsInOneBatch) {
  TAITestHost host;
  const std::u16string result = CorvaniteAICreateReport(&host, u"Sales", u"Q1 sales", {u"Name", u"Amount"},
                                                        {{u"Ann", u"12.5"}, {u"Bob", u"=B3*2"}}, true);
  EXPECT_EQ(U8(result), U8(u"Created report sheet \"Sales\" with title \"Q1 sales\", 2 columns, 2 data rows"));
  ASSERT_EQ(host.Book.SheetCount(), 2);
  EXPECT_EQ(host.Index(), 1);
  const TWorksheet* sheet = host.Sheet();
  EXPECT_EQ(sheet->Name, u"Sales");
  EXPECT_EQ(host.SetCellsCalls, 1);
  const auto at = [&](const char16_t* AAddress) { return sheet->GetCell(TCellAddress::FromA1(AAddress)).Value; };
  EXPECT_EQ(at(u"A1").Text, u"Q1 sales");
  EXPECT_EQ(at(u"B2").Text, u"Amount");
  EXPECT_EQ(at(u"B3").Kind, cvkNumber);
  EXPECT_EQ(at(u"B3").Number, 12.5);
  EXPECT_EQ(at(u"B4").Kind, cvkFormula);
  EXPECT_EQ(at(u"B4").Formula, u"=B3*2");
  EXPECT_EQ(at(u"A5").Text, u"Total");
  EXPECT_EQ(at(u"B5").Formula, u"=SUM(B3:B4)");
  EXPECT_EQ(host.Recalculations, 1);
  EXPECT_EQ(host.GetSelectionA1(), u"A1");

  ASSERT_EQ(host.Formats.size(), 3u);
  EXPECT_EQ(host.Formats[0].first, u"A1");
  EXPECT_EQ(host.Formats[0].second.Font.Size, 16);
  EXPECT_TRUE(host.Formats[0].second.Font.Bold);
  EXPECT_EQ(host.Formats[1].first, u"A2:B2");
  EXPECT_TRUE(host.Formats[1].second.HasFill);
  EXPECT_EQ(host.Formats[1].second.Fill.PatternType, 1);
  EXPECT_TRUE(host.Formats[1].second.Fill.ForegroundColor == TColorRef::FromARGB(0xFF4472C4));
  EXPECT_TRUE(host.Formats[1].second.Font.Color == TColorRef::FromARGB(0xFFFFFFFF));
  EXPECT_EQ(host.Formats[2].first, u"A3:B4");  // the totals row is not bordered
  EXPECT_TRUE(host.Formats[2].second.HasBorder);
}

TEST(AIActionsReport, RowsShapeTheBatch) {
  TAITestHost host;
  // Short rows are padded, long rows cut at the header count; "1=1" stays text.
  (void)CorvaniteAICreateReport(&host, u"R", u"T", {u"A", u"B", u"C"}, {{u"1=1"}, {u"x", u"2", u"3", u"4"}}, false);
  const TWorksheet* sheet = host.Sheet();
  EXPECT_EQ(sheet->GetCell(TCellAddress::FromA1(u"A3")).Value.Kind, cvkText);
  EXPECT_EQ(sheet->GetCell(TCellAddress::FromA1(u"A3")).Value.Text, u"1=1");
  EXPECT_TRUE(sheet->GetCell(TCellAddress::FromA1(u"B3")).Value.Text.empty());
  EXPECT_EQ(sheet->GetCell(TCellAddress::FromA1(u"C4")).Value.Number, 3);
  EXPECT_TRUE(sheet->GetCell(TCellAddress::FromA1(u"D4")).Value.IsEmpty());
  EXPECT_TRUE(sheet->GetCell(TCellAddress::FromA1(u"A5")).Value.IsEmpty());  // no totals asked

  TAITestHost empty;
  EXPECT_EQ(U8(CorvaniteAICreateReport(&empty, u"E", u"Nothing", {u"Name", u"Amount"}, {}, true)),
            U8(u"Created report sheet \"E\" with title \"Nothing\", 2 columns, 0 data rows"));
  EXPECT_TRUE(empty.Sheet()->GetCell(TCellAddress::FromA1(u"A3")).Value.IsEmpty());  // no totals row
  ASSERT_EQ(empty.Formats.size(), 2u);                                                 // no data border
  EXPECT_EQ(empty.Formats[1].first, u"A2:B2");
}

TEST(AIActionsReport, RefusalsAndAHostThatAddsNothing) {
  TAITestHost host;
  EXPECT_EQ(MessageOf([&] { (void)CorvaniteAICreateReport(nullptr, u"S", u"T", {u"A"}, {}, false); }),
            u"create_report: host is nil");
  EXPECT_EQ(MessageOf([&] { (void)CorvaniteAICreateReport(&host, u"S", u"T", {}, {}, false); }),
            u"create_report: headers required");
  host.RefuseStructure = true;
  EXPECT_TRUE(CorvaniteAICreateReport(&host, u"S", u"T", {u"A"}, {{u"1"}}, true).starts_with(u"Error:"));
  EXPECT_EQ(host.Book.SheetCount(), 1);
  EXPECT_EQ(host.Book.GetSheet(0)->Cells().Count(), 0u);  // the existing sheet is not written
  EXPECT_EQ(host.SetCellsCalls, 0);
}

// ---- Pivot tables ----

class AIActionsPivots : public ::testing::Test {
 protected:
  TAITestHost Host;
  TWorkbook& Book = Host.Book;
  TWorksheet* Sheet = Host.Sheet();

  void SetUp() override {
    const char16_t* headers[] = {u"Region", u"Year", u"Amount", u"Qty"};
    for (int32_t c = 0; c < 4; ++c) test::PutCell(*Sheet, c + 1, 1, TCellValue::FromText(headers[c]));
    const char16_t* regions[] = {u"North", u"South", u"North", u"East"};
    for (int32_t r = 0; r < 4; ++r) {
      test::PutCell(*Sheet, 1, r + 2, TCellValue::FromText(regions[r]));
      test::PutCell(*Sheet, 2, r + 2, TCellValue::FromNumber(2023 + r % 2));
      test::PutCell(*Sheet, 3, r + 2, TCellValue::FromNumber(100.0 * (r + 1)));
      test::PutCell(*Sheet, 4, r + 2, TCellValue::FromNumber(r + 1));
    }
  }
  std::u16string Create(const char16_t* AName, const char16_t* ASource, const char16_t* ADest, const char16_t* ARows,
                        const char16_t* AColumns, const char16_t* AValues, const char16_t* AFilters) {
    return CorvaniteAICreatePivot(&Book, Sheet, AName, ASource, ADest, ARows, AColumns, AValues, AFilters, true);
  }
  [[nodiscard]] const TPivotTable& Pivot(int32_t AIndex) const { return *Sheet->PivotTables().GetItem(AIndex); }
};

TEST_F(AIActionsPivots, SourceChecksAndTheDefaultDestination) {
  EXPECT_EQ(Create(u"P", u" ", u"", u"", u"", u"", u""), u"Error: source_range required (include header row)");
  EXPECT_EQ(Create(u"P", u"A1:A1", u"", u"Region", u"", u"", u""),
            u"Error: source_range needs a header row plus at least one data row");
  EXPECT_TRUE(Create(u"P", u"A0:B2", u"", u"", u"", u"", u"").starts_with(u"Error: invalid source_range "));
  EXPECT_EQ(Sheet->PivotTables().Count(), 0);

  const std::u16string made = Create(u"Sales", u"A1:D100", u"", u"Region", u"", u"Amount", u"");
  EXPECT_EQ(U8(made), U8(u"Created pivot/crosstab \"Sales\" at F1 from A1:D100. Layout: [row:Region; "
                         u"value:Amount(sum);]. Available fields: Region, Year, Amount, Qty"));
  ASSERT_EQ(Sheet->PivotTables().Count(), 1);
  EXPECT_EQ(Pivot(0).Dest.ToA1(), u"F1");
}

TEST_F(AIActionsPivots, FieldListsReadNamesNumbersAndAggregations) {
  const std::u16string made = Create(u"P", u"A1:D5", u"H2", u"2", u"", u"Amount:avg, Qty : COUNT", u"");
  ASSERT_FALSE(made.starts_with(u"Error")) << U8(made);
  const std::vector<TPivotFieldRef>& fields = Pivot(0).Fields();
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].CacheFieldIndex, 1);  // field number 2 is Year
  EXPECT_EQ(fields[0].Role, pfrRow);
  EXPECT_EQ(fields[1].CacheFieldIndex, 2);
  EXPECT_EQ(fields[1].Agg, paAverage);
  EXPECT_EQ(fields[2].CacheFieldIndex, 3);
  EXPECT_EQ(fields[2].Agg, paCount);
  EXPECT_NE(made.find(u"Layout: [row:Year; value:Amount(average); value:Qty(count);]"), std::u16string::npos);

  EXPECT_EQ(Create(u"Q", u"A1:D5", u"H20", u"9", u"", u"", u""), u"Error: field index out of range: 9");
  EXPECT_EQ(Create(u"R", u"A1:D5", u"H40", u"amount; ;", u"", u"", u" , ").find(u"Error"), std::u16string::npos);
}

TEST_F(AIActionsPivots, AFailedFieldKeepsWhatWasAdded) {
  const std::u16string result = Create(u"P", u"A1:D5", u"H2", u"Region, Nope", u"", u"", u"Year");
  EXPECT_EQ(U8(result), U8(u"Error: unknown pivot field \"Nope\". Available: Region, Year, Amount, Qty"));
  ASSERT_EQ(Sheet->PivotTables().Count(), 1);
  const std::vector<TPivotFieldRef>& fields = Pivot(0).Fields();
  ASSERT_EQ(fields.size(), 2u);  // filters come first, then the rows up to the failure
  EXPECT_EQ(fields[0].Role, pfrFilter);
  EXPECT_EQ(fields[0].CacheFieldIndex, 1);
  EXPECT_EQ(fields[1].Role, pfrRow);
  EXPECT_EQ(fields[1].CacheFieldIndex, 0);
}

TEST_F(AIActionsPivots, ConfigureListRefreshAndDelete) {
  ASSERT_FALSE(Create(u"First", u"A1:D5", u"H2", u"Region", u"", u"Amount", u"").starts_with(u"Error"));
  ASSERT_FALSE(Create(u"Second", u"A1:D5", u"H30", u"Year", u"", u"Qty:max", u"").starts_with(u"Error"));

  EXPECT_EQ(U8(CorvaniteAIConfigurePivot(&Book, Sheet, u"first", u"Region", u"", u"", u"", false, true)),
            U8(u"Configured pivot \"First\". Layout: [row:Region; value:Amount(sum); row:Region;]"));
  EXPECT_EQ(U8(CorvaniteAIConfigurePivot(&Book, Sheet, u"First", u"", u"Year", u"Qty:var", u"", true, false)),
            U8(u"Configured pivot \"First\". Layout: [column:Year; value:Qty(var);]"));
  EXPECT_EQ(CorvaniteAIConfigurePivot(&Book, Sheet, u"Third", u"", u"", u"", u"", true, false),
            u"Error: pivot table not found: Third");

  const std::u16string list = CorvaniteAIListPivots(&Book, Sheet);
  const std::u16string source = Sheet->Name + u"!A1:D5";
  EXPECT_EQ(U8(list), U8(u"2 pivot table(s):\r\n[0] name=\"First\" dest=H2 source=" + source +
                         u" fields=[column:Year; value:Qty(var);]\r\n    available_fields: Region, Year, Amount, "
                         u"Qty\r\n[1] name=\"Second\" dest=H30 source=" +
                         source + u" fields=[row:Year; value:Qty(max);]\r\n    available_fields: Region, Year, "
                                  u"Amount, Qty\r\n"));

  EXPECT_EQ(CorvaniteAIRefreshPivot(&Book, Sheet, u"  "), u"Refreshed pivot \"First\" at H2");
  EXPECT_EQ(CorvaniteAIDeletePivot(&Book, Sheet, u"SECOND"), u"Deleted pivot \"Second\"");
  EXPECT_EQ(CorvaniteAIDeletePivot(&Book, Sheet, u"First"), u"Deleted pivot \"First\"");
  EXPECT_EQ(CorvaniteAIRefreshPivot(&Book, Sheet, u""), u"Error: no pivot tables on the active sheet");
  EXPECT_EQ(CorvaniteAIListPivots(&Book, Sheet), u"No pivot tables (cross tables) on the active sheet.");
  EXPECT_EQ(CorvaniteAIListPivots(&Book, nullptr), u"Error: no active sheet");
  EXPECT_EQ(CorvaniteAICreatePivot(&Book, nullptr, u"P", u"A1:D5", u"", u"", u"", u"", u"", false),
            u"Error: no active sheet");
}

}  // namespace
}  // namespace corvanite
