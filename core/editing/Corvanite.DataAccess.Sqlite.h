#pragma once
// The data-access layer over SQLite: a database connection (a file or an
// in-memory database) and a data set over a query or a table. Every statement
// is prepared and takes its values as bound parameters; a table name is
// quoted as an identifier. A query is run as the application gives it and
// must be one statement.
//
// A data set buffers the rows of its query; First runs the query again, so a
// pass over the data set always sees the database as it is now. Field types
// come from the declared column types (BOOL... Boolean; DATETIME, TIMESTAMP,
// DATE, TIME dates and times; INT, REAL, FLOAT, DOUBLE, NUMERIC, DECIMAL
// numbers; BLOB blobs; TEXT, CLOB memos; any other string); a column without
// a declared type (an expression) takes the type of its first row's value.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Corvanite.DataAccess.h"

struct sqlite3;
struct sqlite3_stmt;

namespace corvanite {

struct TSqlNull {
  friend constexpr bool operator==(TSqlNull, TSqlNull) noexcept = default;
};
// A bound parameter or a stored value; bytes are a blob.
using TSqlValue = std::variant<TSqlNull, int64_t, double, std::u16string, std::vector<uint8_t>>;

// "name" with every double quote doubled.
[[nodiscard]] std::u16string SqlQuoteIdentifier(std::u16string_view AName);

// A shared connection: copies and the data sets opened on it keep it open.
class TSqliteDatabase {
 public:
  // Opens or creates the file. Raises "SQLite: " and SQLite's message.
  [[nodiscard]] static TSqliteDatabase OpenFile(const std::filesystem::path& APath);
  [[nodiscard]] static TSqliteDatabase OpenMemory();

  // Runs one statement with its parameters bound in order.
  void Execute(std::u16string_view ASql, const std::vector<TSqlValue>& AParams = {}) const;
  [[nodiscard]] sqlite3* Handle() const noexcept { return FDb.get(); }

 private:
  explicit TSqliteDatabase(std::shared_ptr<sqlite3> ADb) noexcept : FDb(std::move(ADb)) {}
  std::shared_ptr<sqlite3> FDb;
};

class TSqliteDataSet;

class TSqliteField final : public TField {
 public:
  [[nodiscard]] bool IsNull() const override;
  [[nodiscard]] bool AsBoolean() const override;
  [[nodiscard]] double AsFloat() const override;
  [[nodiscard]] double AsDateTime() const override;
  [[nodiscard]] std::u16string AsString() const override;
  // The stored value at the current record (TSqlNull when there is none).
  [[nodiscard]] const TSqlValue& Value() const noexcept;

 private:
  friend class TSqliteDataSet;
  TSqliteField(const TSqliteDataSet* AOwner, int32_t AColumn, std::u16string AName, TFieldType AType)
      : TField(std::move(AName), AType), FOwner(AOwner), FColumn(AColumn) {}
  const TSqliteDataSet* FOwner;
  int32_t FColumn;
};

class TSqliteDataSet final : public TDataSet {
 public:
  explicit TSqliteDataSet(TSqliteDatabase ADatabase);
  ~TSqliteDataSet() override;

  // Prepares the query, binds the parameters in order, reads the rows and
  // goes to the first. Raises "SQLite: " and the message; "SQLite: a query
  // is one statement" when text follows the first statement.
  void OpenQuery(std::u16string_view ASql, std::vector<TSqlValue> AParams = {});
  // Every row of the table, in rowid order for an ordinary table.
  void OpenTable(std::u16string_view ATableName);
  void Close() noexcept;

  [[nodiscard]] bool Active() const noexcept override { return FStatement != nullptr; }
  [[nodiscard]] int32_t FieldCount() const noexcept override { return static_cast<int32_t>(FFields.size()); }
  [[nodiscard]] TField* Fields(int32_t AIndex) const noexcept override;
  // The field of that name (ASCII case ignored), or null.
  [[nodiscard]] TField* FindField(std::u16string_view AName) const noexcept;

  [[nodiscard]] TBookmark GetBookmark() const override;
  [[nodiscard]] bool BookmarkValid(const TBookmark& ABookmark) const noexcept override;
  void GotoBookmark(const TBookmark& ABookmark) override;

  void First() override;
  void Next() override;
  [[nodiscard]] bool Eof() const noexcept override { return FRecord >= static_cast<int64_t>(FRows.size()); }
  [[nodiscard]] int64_t RecordCount() const noexcept { return static_cast<int64_t>(FRows.size()); }

 private:
  friend class TSqliteField;
  void ReadRows();
  [[nodiscard]] const TSqlValue& ValueAt(int32_t AColumn) const noexcept;

  TSqliteDatabase FDatabase;
  sqlite3_stmt* FStatement = nullptr;
  std::vector<TSqlValue> FParams;
  std::vector<std::unique_ptr<TSqliteField>> FFields;
  std::vector<std::vector<TSqlValue>> FRows;
  int64_t FRecord = 0;
};

}  // namespace corvanite
