// Bindings of sheet blocks to data sets over a SQLite database file: the
// written block, its table and auto filter, refreshes, unbinding, the
// edit-blocked hook and the lifetimes of sources, sheets and workbooks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Corvanite.AuthoringSheet.h"
#include "Corvanite.AutoFilter.h"
#include "Corvanite.DataAccess.Sqlite.h"
#include "Corvanite.DataBind.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "SqliteTestSupport.h"

using namespace corvanite;
using namespace corvanite::testing_sqlite;

namespace {

constexpr double k5March2024 = 45356;

class DataBindTest : public TSqliteFileTest {
 protected:
  DataBindTest() {
    Db->Execute(u"CREATE TABLE orders (id INTEGER PRIMARY KEY, customer VARCHAR(40), placed DATE, note BLOB)");
    const std::vector<std::pair<std::u16string, std::u16string>> rows{
        {u"Ann", u"2024-03-05"}, {u"Bob", u"2024-03-06"}, {u"Cy", u"2024-03-07"}};
    for (const auto& [customer, placed] : rows)
      Db->Execute(u"INSERT INTO orders (customer, placed) VALUES (?, ?)", {customer, placed});
    Set = std::make_unique<TSqliteDataSet>(*Db);
    Set->OpenQuery(u"SELECT id, customer, placed FROM orders ORDER BY id");
    Set->Fields(0)->Visible = false;
    Set->Fields(1)->DisplayLabel = u"  Customer ";
    Set->Fields(2)->DisplayLabel = u"   ";  // blank: the field name is the caption
    Source = std::make_unique<TDataSource>();
    Source->SetDataSet(Set.get());
  }

  [[nodiscard]] TAuthoringSheet Authoring(int32_t AIndex = 0) { return UseSheet(Book, AIndex); }
  [[nodiscard]] TSheetValue ValueAt(const std::u16string& A1, int32_t ASheet = 0) {
    return Cell(*Book.GetSheet(ASheet), A1).GetValue();
  }
  [[nodiscard]] bool Blocked(int32_t ACol, int32_t ARow, TObject* ASheet = nullptr) {
    return CorvaniteCellEditBlocked()(&Book, ASheet != nullptr ? ASheet : Book.GetSheet(0), ACol, ARow);
  }

  TWorkbook Book;
  std::unique_ptr<TSqliteDataSet> Set;
  std::unique_ptr<TDataSource> Source;
};

TEST_F(DataBindTest, BindWritesTheBlockWithATableAndRefreshWritesTheShorterBlock) {
  TDataBoundGrid* grid = BindDataSource(Authoring(), u" Orders ", u"B2", Source.get(), true, true);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->Name(), u"Orders");
  EXPECT_EQ(grid->LastRange(), TCellRange::Create(2, 2, 3, 5));
  EXPECT_EQ(ValueAt(u"B2"), TSheetValue(std::u16string(u"Customer")));
  EXPECT_EQ(ValueAt(u"C2"), TSheetValue(std::u16string(u"placed")));
  EXPECT_EQ(ValueAt(u"B3"), TSheetValue(std::u16string(u"Ann")));
  EXPECT_EQ(ValueAt(u"B5"), TSheetValue(std::u16string(u"Cy")));
  // Dates are serials with a date format, not text.
  EXPECT_EQ(ValueAt(u"C3"), TSheetValue(k5March2024));
  EXPECT_EQ(Cell(*Book.GetSheet(0), u"C5").GetNumberFormat(), u"yyyy-mm-dd");
  EXPECT_EQ(ValueAt(u"D2"), TSheetValue(TSheetNull{}));  // the hidden id is left out

  TWorksheet& sheet = *Book.GetSheet(0);
  const TSheetTable* table = sheet.Tables().FindByName(u"Orders");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Ref, TCellRange::Create(2, 2, 3, 5));
  EXPECT_TRUE(table->HasHeaderRow);
  EXPECT_EQ(table->ColumnNames(), (std::vector<std::u16string>{u"Customer", u"placed"}));
  EXPECT_TRUE(sheet.AutoFilter().Active());
  EXPECT_EQ(sheet.AutoFilter().Range(), TCellRange::Create(2, 2, 3, 5));
  EXPECT_EQ(Set->GetBookmark().Value, 0);  // back on the record it was on
  EXPECT_FALSE(Set->ControlsDisabled());

  Db->Execute(u"DELETE FROM orders WHERE customer = ?", {std::u16string(u"Bob")});
  RefreshDataBound(Authoring(), u"ORDERS");
  EXPECT_EQ(grid->LastRange(), TCellRange::Create(2, 2, 3, 4));
  EXPECT_EQ(ValueAt(u"B4"), TSheetValue(std::u16string(u"Cy")));
  EXPECT_FALSE(sheet.HasCell({2, 5}));
  EXPECT_FALSE(sheet.HasCell({3, 5}));  // its date format went too
  EXPECT_EQ(table->Ref, TCellRange::Create(2, 2, 3, 4));
  EXPECT_EQ(sheet.AutoFilter().Range(), TCellRange::Create(2, 2, 3, 4));
}

TEST_F(DataBindTest, HeaderlessAndEmptyBlocks) {
  TDataBoundGrid* grid = BindDataSource(Authoring(), u"Plain", u"B2", Source.get(), false, true);
  EXPECT_EQ(grid->LastRange(), TCellRange::Create(2, 2, 3, 4));
  EXPECT_EQ(ValueAt(u"B2"), TSheetValue(std::u16string(u"Ann")));
  TWorksheet& sheet = *Book.GetSheet(0);
  ASSERT_NE(sheet.Tables().FindByName(u"Plain"), nullptr);
  EXPECT_FALSE(sheet.Tables().FindByName(u"Plain")->HasHeaderRow);
  EXPECT_FALSE(sheet.AutoFilter().Active());

  Db->Execute(u"DELETE FROM orders");
  grid->Refresh();  // no rows, no header: nothing written, the table goes
  EXPECT_FALSE(grid->HasLastRange());
  EXPECT_EQ(sheet.Tables().FindByName(u"Plain"), nullptr);
  EXPECT_FALSE(sheet.HasCell({2, 2}));

  grid->HasHeader = true;
  grid->Refresh();  // only the captions
  EXPECT_EQ(grid->LastRange(), TCellRange::Create(2, 2, 3, 2));
  EXPECT_EQ(ValueAt(u"C2"), TSheetValue(std::u16string(u"placed")));
  EXPECT_FALSE(sheet.HasCell({2, 3}));
}

TEST_F(DataBindTest, FailuresRaiseTheirMessages) {
  TDataSource empty;
  const TAuthoringSheet sheet = Authoring();
  EXPECT_EQ(MessageOf([&] { (void)BindDataSource(sheet, u" ", u"B2", Source.get()); }), u"DataBound: name is required");
  EXPECT_EQ(MessageOf([&] { (void)BindDataSource(sheet, u"A", u" ", Source.get()); }), u"DataBound: anchor is required");
  EXPECT_EQ(MessageOf([&] { (void)BindDataSource(sheet, u"A", u"B2", nullptr); }), u"DataBound: DataSource is nil");
  // A failing first write leaves the binding registered.
  EXPECT_EQ(MessageOf([&] { (void)BindDataSource(sheet, u"A", u"B2", &empty); }), u"DataBound: DataSource.DataSet is nil");
  EXPECT_NE(FindDataBound(sheet, u"a"), nullptr);
  // Names are unique per workbook, case ignored.
  (void)AddWorksheet(Book, u"Other");
  EXPECT_EQ(MessageOf([&] { (void)BindDataSource(Authoring(1), u"a", u"B2", Source.get()); }),
            u"DataBound: name already exists: a");
  EXPECT_EQ(MessageOf([&] { RefreshDataBound(sheet, u"nope"); }), u"DataBound: binding not found: nope");
  EXPECT_EQ(MessageOf([&] { UnbindDataBound(sheet, u"nope", true); }), u"DataBound: binding not found: nope");

  TDataBoundGrid* grid = FindDataBound(sheet, u"A");
  grid->SetDataSource(Source.get());
  Set->Close();
  EXPECT_EQ(MessageOf([&] { grid->Refresh(); }), u"DataBound: dataset is not active");
  Set->OpenTable(u"orders");
  for (int32_t i = 0; i < Set->FieldCount(); ++i) Set->Fields(i)->Visible = false;
  EXPECT_EQ(MessageOf([&] { grid->Refresh(); }), u"DataBound: no visible fields");
  EXPECT_EQ(MessageOf([] { TDataBindEngine::Materialize(nullptr); }), u"DataBound: binding is nil");
}

TEST_F(DataBindTest, AFailedRefreshLeavesThePreviousBlock) {
  TDataBoundGrid* grid = BindDataSource(Authoring(), u"Orders", u"B2", Source.get());
  Set->Next();
  Db->Execute(u"INSERT INTO orders (customer, placed) VALUES (?, ?)",
              {std::u16string(u"Dee"), std::u16string(u"not a date")});
  EXPECT_EQ(MessageOf([&] { grid->Refresh(); }), u"SQLite: not a date: not a date");
  EXPECT_EQ(grid->LastRange(), TCellRange::Create(2, 2, 3, 5));
  EXPECT_EQ(ValueAt(u"B5"), TSheetValue(std::u16string(u"Cy")));
  EXPECT_EQ(ValueAt(u"C5"), TSheetValue(k5March2024 + 2));
  EXPECT_EQ(Set->GetBookmark().Value, 1);
  EXPECT_FALSE(Set->ControlsDisabled());
  EXPECT_FALSE(Book.IsUpdating());
}

TEST_F(DataBindTest, ReadOnlyBlocksRefuseEditsAndChainToAnEarlierHandler) {
  TWorkbook otherBook;
  CorvaniteDataBindRestoreHooks();
  CorvaniteCellEditBlocked() = [&](TObject* ABook, TObject*, int32_t ACol, int32_t ARow) {
    return ABook == &otherBook || (ACol == 10 && ARow == 10);
  };
  CorvaniteDataBindInstallHooks();

  TDataBoundGrid* grid = BindDataSource(Authoring(), u"Orders", u"B2", Source.get());
  for (int32_t row = 2; row <= 5; ++row)
    for (int32_t col = 2; col <= 3; ++col) EXPECT_TRUE(Blocked(col, row)) << col << "," << row;
  EXPECT_FALSE(Blocked(1, 2));
  EXPECT_FALSE(Blocked(4, 5));
  EXPECT_FALSE(Blocked(2, 6));
  EXPECT_TRUE(Blocked(10, 10));  // the earlier handler's answer
  EXPECT_FALSE(CorvaniteDataBoundBlocksEdit(&otherBook, otherBook.GetSheet(0), 2, 2));
  EXPECT_TRUE(CorvaniteCellEditBlocked()(&otherBook, otherBook.GetSheet(0), 2, 2));
  TWorksheet* second = AddWorksheet(Book, u"Second");
  EXPECT_FALSE(Blocked(2, 2, second));
  grid->ReadOnly = false;
  EXPECT_FALSE(Blocked(2, 2));

  CorvaniteDataBindRestoreHooks();
  EXPECT_TRUE(CorvaniteCellEditBlocked()(&otherBook, nullptr, 1, 1));
  CorvaniteCellEditBlocked() = nullptr;
  CorvaniteDataBindInstallHooks();
}

TEST_F(DataBindTest, UnbindKeepsOrClearsCellsAndAlwaysDeletesTheTable) {
  (void)BindDataSource(Authoring(), u"Keep", u"B2", Source.get());
  (void)BindDataSource(Authoring(), u"Clear", u"F2", Source.get());
  TWorksheet& sheet = *Book.GetSheet(0);
  UnbindDataBound(Authoring(), u"keep", false);
  EXPECT_EQ(ValueAt(u"B3"), TSheetValue(std::u16string(u"Ann")));
  EXPECT_EQ(sheet.Tables().FindByName(u"Keep"), nullptr);
  EXPECT_FALSE(Blocked(2, 3));
  UnbindDataBound(Authoring(), u"Clear", true);
  EXPECT_FALSE(sheet.HasCell({6, 3}));
  EXPECT_EQ(sheet.Tables().FindByName(u"Clear"), nullptr);
  EXPECT_EQ(FindDataBound(Authoring(), u"Clear"), nullptr);
}

TEST_F(DataBindTest, SourcesSheetsAndWorkbooksGoingAway) {
  TDataBoundGrid* grid = BindDataSource(Authoring(), u"Orders", u"B2", Source.get());
  Source.reset();
  EXPECT_EQ(grid->DataSource(), nullptr);
  EXPECT_EQ(FindDataBound(Authoring(), u"Orders"), grid);
  EXPECT_EQ(MessageOf([&] { RefreshDataBound(Authoring(), u"Orders"); }), u"DataBound: DataSource is nil");
  EXPECT_TRUE(Blocked(2, 2));  // the block and its settings stay

  Book.NewWorkbook();
  EXPECT_EQ(FindDataBound(Authoring(), u"Orders"), nullptr);

  TDataSource source;
  source.SetDataSet(Set.get());
  (void)AddWorksheet(Book, u"Data");
  (void)BindDataSource(Authoring(1), u"OnData", u"A1", &source);
  (void)BindDataSource(Authoring(0), u"OnFirst", u"A1", &source);
  Book.RemoveSheet(1);
  EXPECT_EQ(FindDataBound(Authoring(), u"OnData"), nullptr);
  EXPECT_NE(FindDataBound(Authoring(), u"OnFirst"), nullptr);
  // Destroying the bound workbook while the source lives leaves nothing
  // behind that the source would notify (checked under ASan).
  {
    TWorkbook scratch;
    (void)BindDataSource(UseSheet(scratch, 0), u"Scratch", u"A1", &source);
  }
  source.SetDataSet(nullptr);
}

}  // namespace
