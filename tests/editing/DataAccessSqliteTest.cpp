// The data-access layer over a SQLite database file: field types from the
// declared column types, typed values, the safe statement forms, the cursor
// with bookmarks, and destruction notices between components.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.DataAccess.Sqlite.h"
#include "SqliteTestSupport.h"

using namespace corvanite;
using namespace corvanite::testing_sqlite;

namespace {

class DataAccessSqliteTest : public TSqliteFileTest {};

TEST_F(DataAccessSqliteTest, FieldTypesFollowTheDeclaredColumnTypes) {
  Db->Execute(
      u"CREATE TABLE t (a INTEGER, b BIGINT, c REAL, d DOUBLE PRECISION, e NUMERIC, f DECIMAL(10,2), "
      u"g BOOLEAN, h DATE, i TIME, j DATETIME, k TIMESTAMP, l VARCHAR(20), m TEXT, n CLOB, o BLOB, p UUID)");
  Db->Execute(u"INSERT INTO t (a, p) VALUES (1, 'x')");
  TSqliteDataSet set(*Db);
  set.OpenQuery(u"SELECT t.*, a + 0.5 AS expr_real, 'z' AS expr_text, NULL AS expr_null FROM t");
  const std::vector<TFieldType> expected{TFieldType::ftInteger, TFieldType::ftInteger, TFieldType::ftFloat,    TFieldType::ftFloat,  TFieldType::ftFloat,  TFieldType::ftFloat,
                                         TFieldType::ftBoolean, TFieldType::ftDate,    TFieldType::ftTime,     TFieldType::ftDateTime, TFieldType::ftDateTime, TFieldType::ftString,
                                         TFieldType::ftMemo,    TFieldType::ftMemo,    TFieldType::ftBlob,     TFieldType::ftString, TFieldType::ftFloat,  TFieldType::ftString,
                                         TFieldType::ftUnknown};
  ASSERT_EQ(set.FieldCount(), static_cast<int32_t>(expected.size()));
  for (int32_t i = 0; i < set.FieldCount(); ++i)
    EXPECT_EQ(set.Fields(i)->DataType(), expected[static_cast<size_t>(i)]) << U8(set.Fields(i)->FieldName());
  EXPECT_EQ(set.Fields(16)->FieldName(), u"expr_real");
}

TEST_F(DataAccessSqliteTest, TypedValuesConvertOrRaise) {
  Db->Execute(u"CREATE TABLE v (x)");
  // An empty optional: the conversion raises.
  struct TCase {
    TSqlValue Stored;
    std::u16string Text;
    std::optional<bool> Boolean;
    std::optional<double> Float;
  };
  const std::vector<TCase> cases{
      {int64_t{42}, u"42", true, 42},
      {0.25, u"0.25", true, 0.25},
      {std::u16string(u" 1.5e3 "), u" 1.5e3 ", std::nullopt, 1500},
      {std::u16string(u"TRUE"), u"TRUE", true, std::nullopt},
      {std::u16string(u"0"), u"0", false, 0},
  };
  for (const TCase& c : cases) {
    Db->Execute(u"DELETE FROM v");
    Db->Execute(u"INSERT INTO v VALUES (?)", {c.Stored});
    TSqliteDataSet set(*Db);
    set.OpenTable(u"v");
    const TField* x = set.Fields(0);
    SCOPED_TRACE(U8(c.Text));
    EXPECT_FALSE(x->IsNull());
    EXPECT_EQ(x->AsString(), c.Text);
    if (c.Boolean) EXPECT_EQ(x->AsBoolean(), *c.Boolean);
    else EXPECT_EQ(MessageOf([&] { (void)x->AsBoolean(); }), u"SQLite: not a Boolean: " + Trim(c.Text));
    if (c.Float) EXPECT_EQ(x->AsFloat(), *c.Float);
    else EXPECT_EQ(MessageOf([&] { (void)x->AsFloat(); }), u"SQLite: not a number: " + Trim(c.Text));
  }
  Db->Execute(u"UPDATE v SET x = NULL");
  TSqliteDataSet set(*Db);
  set.OpenTable(u"v");
  EXPECT_TRUE(set.Fields(0)->IsNull());
  EXPECT_EQ(set.Fields(0)->AsString(), u"");
}

TEST_F(DataAccessSqliteTest, DatesAreReadFromIsoTextAndJulianDays) {
  Db->Execute(u"CREATE TABLE d (x DATETIME)");
  const double day = 45356;  // 5 March 2024
  struct TCase {
    TSqlValue Stored;
    double Serial;
  };
  const std::vector<TCase> cases{
      {std::u16string(u"2024-03-05"), day},
      {std::u16string(u"2024-03-05 13:30"), day + 13.5 / 24},
      {std::u16string(u"2024-03-05T13:30:00.5Z"), day + (13.5 * 3600 + 0.5) / 86400},
      {std::u16string(u"2024-03-05T13:30:00+02:00"), day + 11.5 / 24},
      {std::u16string(u"06:00:00"), 0.25},
      {2460374.5, day},  // julianday('2024-03-05')
  };
  for (const TCase& c : cases) {
    Db->Execute(u"DELETE FROM d");
    Db->Execute(u"INSERT INTO d VALUES (?)", {c.Stored});
    TSqliteDataSet set(*Db);
    set.OpenTable(u"d");
    EXPECT_NEAR(set.Fields(0)->AsDateTime(), c.Serial, 1e-9);
  }
  for (const std::u16string bad : {u"2024-02-30", u"2024-03-05 25:00", u"yesterday"}) {
    Db->Execute(u"DELETE FROM d");
    Db->Execute(u"INSERT INTO d VALUES (?)", {bad});
    TSqliteDataSet set(*Db);
    set.OpenTable(u"d");
    EXPECT_EQ(MessageOf([&] { (void)set.Fields(0)->AsDateTime(); }), u"SQLite: not a date: " + bad);
  }
}

TEST_F(DataAccessSqliteTest, StatementsBindValuesAndQuoteIdentifiers) {
  const std::u16string table = u"odd \"name\"; DROP TABLE keep";
  Db->Execute(u"CREATE TABLE keep (k)");
  Db->Execute(u"CREATE TABLE " + SqlQuoteIdentifier(table) + u" (id INTEGER PRIMARY KEY, s TEXT)");
  const std::u16string hostile = u"x'); DROP TABLE keep; --";
  Db->Execute(u"INSERT INTO " + SqlQuoteIdentifier(table) + u" (s) VALUES (?)", {hostile});
  EXPECT_EQ(SqlQuoteIdentifier(u"a\"b"), u"\"a\"\"b\"");

  TSqliteDataSet set(*Db);
  set.OpenTable(table);
  ASSERT_EQ(set.RecordCount(), 1);
  EXPECT_EQ(set.Fields(1)->AsString(), hostile);

  set.OpenQuery(u"SELECT s FROM " + SqlQuoteIdentifier(table) + u" WHERE s = ?", {hostile});
  EXPECT_EQ(set.RecordCount(), 1);
  EXPECT_EQ(MessageOf([&] { set.OpenQuery(u"SELECT 1; DROP TABLE keep"); }), u"SQLite: a query is one statement");
  EXPECT_FALSE(set.Active());
  EXPECT_EQ(MessageOf([&] { set.OpenQuery(u"SELECT ?", {}); }), u"SQLite: parameter count does not match the statement");
  EXPECT_EQ(MessageOf([&] { set.OpenTable(u"missing"); }), u"SQLite: no such table: missing");
  set.OpenTable(u"keep");  // still there
  EXPECT_TRUE(set.Active());
}

TEST_F(DataAccessSqliteTest, FirstReadsTheDatabaseAgainAndBookmarksReturn) {
  Db->Execute(u"CREATE TABLE r (n INTEGER)");
  for (int64_t n : {10, 20, 30}) Db->Execute(u"INSERT INTO r VALUES (?)", {n});
  TSqliteDataSet set(*Db);
  set.OpenQuery(u"SELECT n FROM r ORDER BY n");
  set.Next();
  EXPECT_EQ(set.Fields(0)->AsFloat(), 20);
  TBookmark mark = set.GetBookmark();

  // Another connection changes the file; First sees it.
  TSqliteDatabase other = TSqliteDatabase::OpenFile(DbPath());
  other.Execute(u"INSERT INTO r VALUES (?)", {int64_t{40}});
  set.First();
  EXPECT_EQ(set.RecordCount(), 4);
  std::vector<double> seen;
  for (; !set.Eof(); set.Next()) seen.push_back(set.Fields(0)->AsFloat());
  EXPECT_EQ(seen, (std::vector<double>{10, 20, 30, 40}));
  EXPECT_TRUE(set.Fields(0)->IsNull());  // past the end

  ASSERT_TRUE(set.BookmarkValid(mark));
  set.GotoBookmark(mark);
  EXPECT_EQ(set.Fields(0)->AsFloat(), 20);
  set.FreeBookmark(mark);
  EXPECT_FALSE(set.BookmarkValid(mark));
  EXPECT_EQ(MessageOf([&] { set.GotoBookmark(mark); }), u"SQLite: bookmark not found");

  set.DisableControls();
  set.DisableControls();
  set.EnableControls();
  EXPECT_TRUE(set.ControlsDisabled());
  set.EnableControls();
  EXPECT_FALSE(set.ControlsDisabled());
}

TEST_F(DataAccessSqliteTest, ComponentsHearOfEachOthersDestruction) {
  Db->Execute(u"CREATE TABLE e (n)");
  auto set = std::make_unique<TSqliteDataSet>(*Db);
  auto source = std::make_unique<TDataSource>();
  source->SetDataSet(set.get());
  set.reset();
  EXPECT_EQ(source->DataSet(), nullptr);

  // The other order leaves nothing dangling either (checked under ASan).
  set = std::make_unique<TSqliteDataSet>(*Db);
  source->SetDataSet(set.get());
  source.reset();
  set.reset();

  // A data set keeps its connection open after the database object goes.
  auto db = std::make_unique<TSqliteDatabase>(TSqliteDatabase::OpenMemory());
  db->Execute(u"CREATE TABLE m (s TEXT)");
  db->Execute(u"INSERT INTO m VALUES (?)", {std::u16string(u"kept")});
  TSqliteDataSet memory(*db);
  db.reset();
  memory.OpenTable(u"m");
  EXPECT_EQ(memory.Fields(0)->AsString(), u"kept");
}

}  // namespace
