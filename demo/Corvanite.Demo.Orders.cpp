// The orders table and its bound block.
#include "Corvanite.Demo.Orders.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Corvanite.AuthoringSheet.h"
#include "Corvanite.Base.Clock.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.DataBind.h"
#include "Corvanite.DateSerial.h"
#include "Corvanite.GridView.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// Names the table, the sheet and the bound block, which RefreshDataBoundSample looks up by it. The
// SQL texts below spell the name out, so they have to change along with it.
constexpr char16_t kOrdersName[] = u"Orders";

struct TSeedOrder {
  int32_t Id;
  const char16_t* Customer;
  int32_t Year, Month, Day;
  double Amount;
};

constexpr TSeedOrder kSeeds[] = {
    {1001, u"Alder Street Supplies", 2026, 1, 12, 250.00},
    {1002, u"Bluefin Office Goods", 2026, 2, 3, 480.50},
    {1003, u"Copperleaf Stationers", 2026, 2, 18, 125.75},
};

// A date serial as the ISO text the data set reads back as a date.
std::u16string IsoDate(double ASerial) {
  int32_t year = 0, month = 0, day = 0;
  // The floor drops the time of day, leaving a whole day to decode.
  if (!DecodeDateSerial(std::floor(ASerial), year, month, day)) throw Exception(u"Orders: invalid date");
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return Utf8ToUtf16(text);
}

// The length is counted in UTF-16 units. SQLite does not enforce the 40 of VARCHAR(40), so the
// limit is applied here, before the insert.
std::u16string CutCustomer(std::u16string ACustomer) {
  if (ACustomer.size() <= kDemoCustomerMaxLength) return ACustomer;
  size_t length = kDemoCustomerMaxLength;
  // Never half a surrogate pair.
  if (ACustomer[length - 1] >= 0xD800 && ACustomer[length - 1] <= 0xDBFF) --length;
  ACustomer.resize(length);
  return ACustomer;
}

// Data-aware controls stop following the data set while orders change.
class TControlsDisabled {
 public:
  // Pairing the two calls in constructor and destructor switches the controls on again even when
  // an insert raises.
  explicit TControlsDisabled(TDataSet& ADataSet) noexcept : FDataSet(ADataSet) { FDataSet.DisableControls(); }
  ~TControlsDisabled() { FDataSet.EnableControls(); }
  TControlsDisabled(const TControlsDisabled&) = delete;
  TControlsDisabled& operator=(const TControlsDisabled&) = delete;

 private:
  TDataSet& FDataSet;
};

}  // namespace

TDemoOrders::TDemoOrders() = default;

// The data source goes first, then its data set, then the database; a bound
// block that outlives them hears of the data source's end.
TDemoOrders::~TDemoOrders() = default;

// Creates the in-memory database, data set and data source on first use; later calls return at
// once. All three are built in locals and moved into the members at the end, so a failure on the
// way leaves FDataSet null and the next call starts over.
void TDemoOrders::EnsureOrdersDataSet() {
  if (FDataSet != nullptr) return;
  TSqliteDatabase database = TSqliteDatabase::OpenMemory();
  database.Execute(
      u"CREATE TABLE Orders (OrderId INTEGER, Customer VARCHAR(40), Amount DECIMAL, OrderedOn DATE)");
  auto dataSet = std::make_unique<TSqliteDataSet>(database);
  dataSet->OpenTable(kOrdersName);
  const char16_t* labels[] = {u"Order #", u"Customer", u"Amount", u"Ordered"};
  // Labels go by position, so they must match the columns of CREATE TABLE in order and number; an
  // extra column would read past the array.
  for (int32_t i = 0; i < dataSet->FieldCount(); ++i) dataSet->Fields(i)->DisplayLabel = labels[i];
  auto source = std::make_unique<TDataSource>();
  source->SetDataSet(dataSet.get());
  FDatabase = std::move(database);
  FDataSet = std::move(dataSet);
  FDataSource = std::move(source);
  FNextId = 1001;
}

void TDemoOrders::AppendOrder(const TDemoOrder& AOrder) {
  EnsureOrdersDataSet();
  // Keeps four decimals: 0.33333 becomes 3333.3, is rounded to 3333 and stored as 0.3333.
  const double amount = RoundHalfEven(AOrder.Amount * 10000.0) / 10000.0;
  FDatabase->Execute(u"INSERT INTO Orders (OrderId, Customer, Amount, OrderedOn) VALUES (?, ?, ?, ?)",
                     {int64_t{AOrder.OrderId}, CutCustomer(AOrder.Customer), amount, IsoDate(AOrder.OrderedOn)});
}

// With AReset the table is emptied and seeded again, otherwise one generated order is added. The
// rows go to the database by SQL and not through FDataSet, so the callers bind or refresh a block
// afterwards to show them.
void TDemoOrders::FillOrders(bool AReset) {
  EnsureOrdersDataSet();
  TControlsDisabled disabled(*FDataSet);
  if (AReset) {
    FDatabase->Execute(u"DELETE FROM Orders");
    for (const TSeedOrder& seed : kSeeds) {
      double date = 0;
      (void)EncodeDateSerial(seed.Year, seed.Month, seed.Day, date);
      AppendOrder({seed.Id, seed.Customer, seed.Amount, date});
    }
    // One past the last seed, 1003; a longer seed list needs a higher number here.
    FNextId = 1004;
  } else {
    const int32_t id = FNextId;
    std::u16string customer = u"Demo Customer ";
    customer += Utf8ToUtf16(std::to_string(id));
    // Id 1004 leaves 3 when divided by 7, so its amount is 3 * 12.25 + 50 = 86.75. The floor keeps
    // today's date without the time.
    AppendOrder({id, std::move(customer), (id % 7) * 12.25 + 50, std::floor(NowDateTime())});
    // Counted up only after the insert, so one that raises uses up no number.
    ++FNextId;
  }
  FDataSet->First();
}

TDemoOrdersResult TDemoOrders::BuildDataBoundSample(TCorvanite& ASheet) {
  // Comes first because it also creates the data source that BindDataSource is given below.
  FillOrders(true);
  ASheet.NewWorkbook();
  TWorkbook& book = *ASheet.Workbook();
  book.GetSheet(book.ActiveSheetIndex())->Name = kOrdersName;
  const TAuthoringSheet facade = UseActiveSheet(book);
  facade.SetColWidthChars(1, 1, 12);
  facade.SetColWidthChars(2, 2, 22);
  facade.SetColWidthChars(3, 3, 12);
  facade.SetColWidthChars(4, 4, 12);
  BindDataSource(facade, kOrdersName, u"A1", FDataSource.get(), true, true);
  facade.Range(u"C2:C20").SetNumberFormat(u"$#,##0.00");
  facade.Range(u"D2:D20").SetNumberFormat(u"m/d/yyyy");
  ASheet.SelectCell(1, 1);
  ASheet.GridView()->InvalidateAll();
  return {true, u"Corvanite Demo - Data-bound grid (TDataSource)",
          u"Data-bound: File \u2192 Refresh data-bound (+1 row) to requery"};
}

TDemoOrdersResult TDemoOrders::RefreshDataBoundSample(TCorvanite& ASheet) {
  EnsureOrdersDataSet();
  TWorkbook& book = *ASheet.Workbook();
  TDataBoundGrid* block =
      FDataSet->Active() ? FindDataBound(UseActiveSheet(book), kOrdersName) : nullptr;
  // Reached with null when the data set is closed or no such block is found for the active sheet.
  // The sample is then built from the start, which puts the orders back to the seeds and calls
  // NewWorkbook.
  if (block == nullptr) return BuildDataBoundSample(ASheet);
  FillOrders(false);
  // The new row is already in the database; this lets the block take it in before the record count
  // is read for the status text.
  block->Refresh();
  ASheet.GridView()->InvalidateAll();
  std::u16string status = u"Data-bound refreshed (";
  status += Utf8ToUtf16(std::to_string(FDataSet->RecordCount()));
  status += u" data rows)";
  return {false, {}, std::move(status)};
}

}  // namespace corvanite
