// The data-bound orders sample over a real in-memory SQLite database, shown
// in a real control.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Corvanite.AuthoringSheet.h"
#include "Corvanite.Base.Clock.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.DataBind.h"
#include "Corvanite.DateSerial.h"
#include "Corvanite.Demo.Orders.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "DemoTestSupport.h"

namespace corvanite {
namespace {

using test::NumberAt;
using test::Shown;
using test::TextAt;

// Both a direct build and a refresh that has to build report this text. An ordinary refresh
// reports a data row count instead, so this status also tells which path ran.
constexpr char16_t kBuiltStatus[] = u"Data-bound: File \u2192 Refresh data-bound (+1 row) to requery";

// A date that fails to encode marks the test as failed but does not stop it, because a fatal
// ASSERT cannot be used in a function that returns a value.
double Serial(int32_t AYear, int32_t AMonth, int32_t ADay) {
  double serial = 0;
  EXPECT_TRUE(EncodeDateSerial(AYear, AMonth, ADay, serial));
  return serial;
}

class DemoOrders : public ::testing::Test {
 protected:
  // "Today" is a fixed afternoon, so the generated orders' date is known.
  void SetUp() override { SetFixedDateTime(Serial(2026, 3, 9) + 0.6); }
  // The fixed time is set through a free function and so outlives the fixture. Without this reset
  // it would carry over into later tests.
  void TearDown() override { ResetClock(); }

  // The sheet is looked up on every call instead of being cached, so the tests can use it after a
  // rebuild or after NewWorkbook.
  [[nodiscard]] const TWorksheet& Orders() const { return *FSheet.Workbook()->GetSheet(0); }

  TCorvanite FSheet;
  TDemoOrders FOrders;
};

// No build comes first here, so the refresh itself has to build. It then shows the seeds only: row
// 5 stays empty and the next number is still 1004.
TEST_F(DemoOrders, ARefreshBeforeAnyBuildBuildsTheSeedsWithTheirLabelsAndFormats) {
  const TDemoOrdersResult result = FOrders.RefreshDataBoundSample(FSheet);
  EXPECT_TRUE(result.Rebuilt);
  EXPECT_EQ(result.StatusText, kBuiltStatus);
  EXPECT_EQ(result.Caption, u"Corvanite Demo - Data-bound grid (TDataSource)");
  const TWorkbook& book = *FSheet.Workbook();
  ASSERT_EQ(book.SheetCount(), 1);
  const TWorksheet& orders = Orders();
  EXPECT_EQ(orders.Name, u"Orders");
  const char16_t* header[] = {u"Order #", u"Customer", u"Amount", u"Ordered"};
  const char16_t* cols[] = {u"A", u"B", u"C", u"D"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(TextAt(orders, std::u16string(cols[i]) + u"1"), header[i]);
  EXPECT_EQ(NumberAt(orders, u"A2"), 1001);
  EXPECT_EQ(TextAt(orders, u"B3"), u"Bluefin Office Goods");
  EXPECT_EQ(Shown(book, orders, u"C3"), u"$480.50");
  EXPECT_EQ(Shown(book, orders, u"D4"), u"2/18/2026");
  EXPECT_EQ(TextAt(orders, u"A5"), u"");
  // Columns count from 1 and the array from 0, hence the c - 1 below.
  const double widths[] = {12, 22, 12, 12};
  for (int32_t c = 1; c <= 4; ++c) EXPECT_EQ(orders.Sizing().GetColWidthChars(c), widths[c - 1]);
  const TSheetTable* table = orders.Tables().FindByName(u"Orders");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Ref.ToA1(), u"A1:D4");
  EXPECT_EQ(FSheet.ActiveCol(), 1);
  EXPECT_EQ(FSheet.ActiveRow(), 1);
  EXPECT_EQ(FOrders.NextId(), 1004);
}

// (number mod 7) x 12.25 + 50 for the orders after the seeds.
TEST_F(DemoOrders, EachRefreshAddsTheNextGeneratedOrderDatedToday) {
  // Building first makes each refresh in the loop take the adding path, with Rebuilt false and an
  // empty caption.
  FOrders.BuildDataBoundSample(FSheet);
  // 1004 mod 7 is 3, so the amount is 3 x 12.25 + 50 = 86.75. At 1008 the remainder is back to 0
  // and the amount to 50. Quarters are exact in binary, so the amounts can be compared with
  // EXPECT_EQ.
  const struct {
    int32_t Id;
    double Amount;
  } expected[] = {{1004, 86.75}, {1005, 99.00}, {1006, 111.25}, {1007, 123.50}, {1008, 50.00}};
  int32_t row = 5;
  for (const auto& e : expected) {
    const TDemoOrdersResult result = FOrders.RefreshDataBoundSample(FSheet);
    EXPECT_FALSE(result.Rebuilt);
    EXPECT_TRUE(result.Caption.empty());
    const std::u16string r = Utf8ToUtf16(std::to_string(row));
    // The sheet row counts the header and the status does not: the order in row 5 is the fourth
    // data row.
    EXPECT_EQ(result.StatusText, u"Data-bound refreshed (" + Utf8ToUtf16(std::to_string(row - 1)) + u" data rows)");
    EXPECT_EQ(NumberAt(Orders(), u"A" + r), e.Id);
    EXPECT_EQ(TextAt(Orders(), u"B" + r), u"Demo Customer " + Utf8ToUtf16(std::to_string(e.Id)));
    EXPECT_EQ(NumberAt(Orders(), u"C" + r), e.Amount);
    // The clock stands at 0.6 of the day, yet the whole serial is expected, so the order keeps the
    // date without the time.
    EXPECT_EQ(NumberAt(Orders(), u"D" + r), Serial(2026, 3, 9));
    ++row;
  }
  EXPECT_EQ(Orders().Tables().FindByName(u"Orders")->Ref.ToA1(), u"A1:D9");
  EXPECT_EQ(FOrders.NextId(), 1009);
}

TEST_F(DemoOrders, ARebuildStartsAgainFromTheSeedsAndANewWorkbookMakesTheRefreshRebuild) {
  FOrders.BuildDataBoundSample(FSheet);
  FOrders.RefreshDataBoundSample(FSheet);
  FOrders.RefreshDataBoundSample(FSheet);
  EXPECT_EQ(FOrders.BuildDataBoundSample(FSheet).StatusText, kBuiltStatus);
  // The two refreshes had filled rows 5 and 6. The rebuild has to drop those orders from the sheet
  // and the data set and restart the numbering, so the next refresh gives 1004 again.
  EXPECT_EQ(TextAt(Orders(), u"A5"), u"");
  EXPECT_EQ(FOrders.DataSet()->RecordCount(), 3);
  FOrders.RefreshDataBoundSample(FSheet);
  EXPECT_EQ(NumberAt(Orders(), u"A5"), 1004);

  FSheet.NewWorkbook();
  // The new workbook has no bound block to requery, so this refresh builds the three seeds and
  // adds no generated order.
  const TDemoOrdersResult result = FOrders.RefreshDataBoundSample(FSheet);
  EXPECT_TRUE(result.Rebuilt);
  EXPECT_EQ(result.StatusText, kBuiltStatus);
  EXPECT_EQ(NumberAt(Orders(), u"A4"), 1003);
  EXPECT_EQ(TextAt(Orders(), u"A5"), u"");
}

TEST_F(DemoOrders, TheBoundBlockRefusesEditsAndCellsBesideItDoNot) {
  FOrders.BuildDataBoundSample(FSheet);
  TWorkbook* book = FSheet.Workbook();
  TWorksheet* orders = book->GetSheet(0);
  const auto& blocked = CorvaniteCellEditBlocked();
  ASSERT_TRUE(blocked);
  EXPECT_TRUE(blocked(book, orders, 1, 1));  // the header
  EXPECT_TRUE(blocked(book, orders, 2, 3));
  // The block covers A1:D4. The pairs (5, 2) and (1, 5) each lie one step outside it, one to the
  // right and one below.
  EXPECT_FALSE(blocked(book, orders, 5, 2));
  EXPECT_FALSE(blocked(book, orders, 1, 5));
  // The control's grid asks the same question before it opens an editor.
  const TGridController& grid = *FSheet.Controller();
  // The sense is reversed here: false means that the cell is blocked.
  EXPECT_FALSE(grid.CanEditCell(3, 2));
  EXPECT_TRUE(grid.CanEditCell(5, 2));
}

TEST_F(DemoOrders, StoredTextIsDataNeverSqlAndIsCutToFortyCharactersWithTheAmountToFourDecimals) {
  FOrders.BuildDataBoundSample(FSheet);
  // If the name were pasted into the statement text, its quote would end the literal and the rest
  // would run as SQL. Reading it back unchanged shows that it was stored as a value.
  const std::u16string hostile = u"x'); DROP TABLE Orders;--";
  FOrders.AppendOrder({2001, hostile, 10.123456, Serial(2026, 1, 2)});
  // 0.03125 is 1/32 and exact in binary, so it is a true tie between 0.0312 and 0.0313.
  FOrders.AppendOrder({2002, std::u16string(45, u'w'), 0.03125, Serial(2026, 1, 3)});
  TDataBoundGrid* block = FindDataBound(UseActiveSheet(*FSheet.Workbook()), u"Orders");
  ASSERT_NE(block, nullptr);
  // The block is refreshed directly, because RefreshDataBoundSample would also add a generated
  // order.
  block->Refresh();
  EXPECT_EQ(TextAt(Orders(), u"B5"), hostile);
  EXPECT_EQ(NumberAt(Orders(), u"C5"), 10.1235);
  EXPECT_EQ(TextAt(Orders(), u"B6"), std::u16string(40, u'w'));
  // Half of the fourth decimal goes to the even neighbour, as fixed-point currency rounds.
  EXPECT_EQ(NumberAt(Orders(), u"C6"), 0.0312);
  EXPECT_EQ(NumberAt(Orders(), u"D6"), Serial(2026, 1, 3));
  // The table is still there and still takes rows.
  EXPECT_EQ(FOrders.RefreshDataBoundSample(FSheet).StatusText, u"Data-bound refreshed (6 data rows)");
}

}  // namespace
}  // namespace corvanite
