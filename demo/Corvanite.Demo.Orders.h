#pragma once
// The demo's data-bound sample: an in-memory table of orders read through a
// data set and a data source, shown on a sheet by the data-binding routines,
// and a refresh that adds one order and lets the bound block requery it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Corvanite.DataAccess.Sqlite.h"

namespace corvanite {

class TCorvanite;

// What the window shows after a build or a refresh.
struct TDemoOrdersResult {
  bool Rebuilt = false;        // a new workbook: the window forgets its current file
  std::u16string Caption;      // the window caption; empty to leave it
  std::u16string StatusText;   // the status bar's fourth panel
};

// An order as it is stored: the customer cut to 40 characters, the amount
// rounded to four decimals, the date a date serial.
struct TDemoOrder {
  int32_t OrderId = 0;
  std::u16string Customer;
  double Amount = 0;
  double OrderedOn = 0;
};

inline constexpr int32_t kDemoCustomerMaxLength = 40;

class TDemoOrders {
 public:
  TDemoOrders();
  ~TDemoOrders();
  TDemoOrders(const TDemoOrders&) = delete;
  TDemoOrders& operator=(const TDemoOrders&) = delete;

  // On first use: the table "Orders" in a new in-memory database, the data set
  // over it (open, empty), the data source and the next order number 1001.
  void EnsureOrdersDataSet();
  // With reset: the three seed orders only, next number 1004; without: one
  // generated order (dated today), next number + 1.
  void FillOrders(bool AReset);
  // Stores one order with bound parameters.
  void AppendOrder(const TDemoOrder& AOrder);

  // Builds the sample workbook: one sheet "Orders" with the bound block at A1.
  TDemoOrdersResult BuildDataBoundSample(TCorvanite& ASheet);
  // Adds one order and requeries the block, or builds the sample when the
  // workbook holds no block "Orders".
  TDemoOrdersResult RefreshDataBoundSample(TCorvanite& ASheet);

  [[nodiscard]] int32_t NextId() const noexcept { return FNextId; }
  // Null before the first use.
  [[nodiscard]] TSqliteDataSet* DataSet() const noexcept { return FDataSet.get(); }
  [[nodiscard]] TDataSource* DataSource() const noexcept { return FDataSource.get(); }
  [[nodiscard]] const std::optional<TSqliteDatabase>& Database() const noexcept { return FDatabase; }

 private:
  std::optional<TSqliteDatabase> FDatabase;
  std::unique_ptr<TSqliteDataSet> FDataSet;
  std::unique_ptr<TDataSource> FDataSource;
  int32_t FNextId = 0;
};

}  // namespace corvanite
