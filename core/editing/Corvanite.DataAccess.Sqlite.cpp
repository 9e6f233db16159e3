#include "Corvanite.DataAccess.Sqlite.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.DateSerial.h"

namespace corvanite {

namespace {

// Julian day number of 30 December 1899, 00:00.
constexpr double kJulianDayOfSerialZero = 2415018.5;
const TSqlValue kNullValue{TSqlNull{}};

[[noreturn]] void Raise(std::u16string_view AMessage) {
  throw Exception(u"SQLite: " + std::u16string(AMessage));
}

[[noreturn]] void RaiseDb(sqlite3* ADb) { Raise(Utf8ToUtf16(ADb != nullptr ? sqlite3_errmsg(ADb) : "out of memory")); }

std::string UpperAscii(const char* AText) {
  std::string s = AText != nullptr ? AText : "";
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

TFieldType TypeOfDeclared(const char* ADeclared) {
  const std::string t = UpperAscii(ADeclared);
  const auto has = [&](const char* AWord) { return t.find(AWord) != std::string::npos; };
  if (t.rfind("BOOL", 0) == 0) return TFieldType::ftBoolean;
  if (has("DATETIME") || has("TIMESTAMP")) return TFieldType::ftDateTime;
  if (has("DATE")) return TFieldType::ftDate;
  if (has("TIME")) return TFieldType::ftTime;
  if (has("INT")) return TFieldType::ftInteger;
  if (has("TEXT") || has("CLOB")) return TFieldType::ftMemo;
  if (has("CHAR")) return TFieldType::ftString;
  if (has("BLOB")) return TFieldType::ftBlob;
  if (has("REAL") || has("FLOA") || has("DOUB") || has("NUMERIC") || has("DECIMAL")) return TFieldType::ftFloat;
  return TFieldType::ftString;
}

TFieldType TypeOfValue(const TSqlValue& AValue) {
  switch (AValue.index()) {
    case 1: return TFieldType::ftInteger;
    case 2: return TFieldType::ftFloat;
    case 3: return TFieldType::ftString;
    case 4: return TFieldType::ftBlob;
    default: return TFieldType::ftUnknown;
  }
}

void Bind(sqlite3* ADb, sqlite3_stmt* AStatement, const std::vector<TSqlValue>& AParams) {
  if (static_cast<int>(AParams.size()) != sqlite3_bind_parameter_count(AStatement))
    Raise(u"parameter count does not match the statement");
  for (size_t i = 0; i < AParams.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    const TSqlValue& v = AParams[i];
    int rc = SQLITE_OK;
    if (const auto* p = std::get_if<int64_t>(&v)) rc = sqlite3_bind_int64(AStatement, n, *p);
    else if (const auto* d = std::get_if<double>(&v)) rc = sqlite3_bind_double(AStatement, n, *d);
    else if (const auto* s = std::get_if<std::u16string>(&v)) {
      const std::string utf8 = Utf16ToUtf8(*s);
      rc = sqlite3_bind_text64(AStatement, n, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (const auto* b = std::get_if<std::vector<uint8_t>>(&v)) {
      rc = sqlite3_bind_blob64(AStatement, n, b->data(), b->size(), SQLITE_TRANSIENT);
    } else {
      rc = sqlite3_bind_null(AStatement, n);
    }
    if (rc != SQLITE_OK) RaiseDb(ADb);
  }
}

// One statement, or raises; the caller finalises it.
sqlite3_stmt* Prepare(sqlite3* ADb, std::u16string_view ASql) {
  const std::string sql = Utf16ToUtf8(ASql);
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(ADb, sql.data(), static_cast<int>(sql.size()), &statement, &tail) != SQLITE_OK) RaiseDb(ADb);
  if (statement == nullptr) Raise(u"empty statement");
  for (const char* p = tail; p != nullptr && p < sql.data() + sql.size(); ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') {
      sqlite3_finalize(statement);
      Raise(u"a query is one statement");
    }
  }
  return statement;
}

TSqlValue ColumnValue(sqlite3_stmt* AStatement, int AColumn) {
  switch (sqlite3_column_type(AStatement, AColumn)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(AStatement, AColumn);
    case SQLITE_FLOAT: return sqlite3_column_double(AStatement, AColumn);
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(AStatement, AColumn));
      return Utf8ToUtf16(std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(AStatement, AColumn))));
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(AStatement, AColumn));
      return std::vector<uint8_t>(data, data + sqlite3_column_bytes(AStatement, AColumn));
    }
    default: return TSqlNull{};
  }
}

std::u16string TrimmedText(const TSqlValue& AValue) { return Trim(std::get<std::u16string>(AValue)); }

bool ParseDigits(std::u16string_view AText, size_t& APos, size_t ACount, int32_t& AValue) {
  AValue = 0;
  for (size_t i = 0; i < ACount; ++i, ++APos) {
    if (APos >= AText.size() || AText[APos] < u'0' || AText[APos] > u'9') return false;
    AValue = AValue * 10 + (AText[APos] - u'0');
  }
  return true;
}

// HH:MM[:SS[.fff]] from APos as a fraction of a day.
bool ParseTime(std::u16string_view AText, size_t& APos, double& AFraction) {
  int32_t h = 0, m = 0, s = 0;
  if (!ParseDigits(AText, APos, 2, h) || APos >= AText.size() || AText[APos++] != u':' ||
      !ParseDigits(AText, APos, 2, m))
    return false;
  double ms = 0;
  if (APos < AText.size() && AText[APos] == u':') {
    ++APos;
    if (!ParseDigits(AText, APos, 2, s)) return false;
    if (APos < AText.size() && AText[APos] == u'.') {
      double scale = 100;
      ++APos;
      if (APos >= AText.size() || AText[APos] < u'0' || AText[APos] > u'9') return false;
      while (APos < AText.size() && AText[APos] >= u'0' && AText[APos] <= u'9') {
        ms += (AText[APos++] - u'0') * scale;
        scale /= 10;
      }
    }
  }
  if (h > 23 || m > 59 || s > 59) return false;
  AFraction = EncodeTimeOfDay(h, m, s) + ms / static_cast<double>(kMillisecondsPerDay);
  return true;
}

// ISO-8601 as SQLite writes it: YYYY-MM-DD, then optionally "T" or a blank
// and a time, then optionally "Z" or an offset [+-]HH:MM (taken to UTC); or a
// time alone.
bool ParseIsoDateTime(std::u16string_view AText, double& ASerial) {
  size_t pos = 0;
  double fraction = 0;
  if (AText.size() >= 3 && AText[2] == u':') {
    if (!ParseTime(AText, pos, fraction) || pos != AText.size()) return false;
    ASerial = fraction;
    return true;
  }
  int32_t y = 0, mo = 0, d = 0;
  if (!ParseDigits(AText, pos, 4, y) || pos >= AText.size() || AText[pos++] != u'-' ||
      !ParseDigits(AText, pos, 2, mo) || pos >= AText.size() || AText[pos++] != u'-' ||
      !ParseDigits(AText, pos, 2, d))
    return false;
  double day = 0;
  if (!EncodeDateSerial(y, mo, d, day)) return false;
  if (pos < AText.size() && (AText[pos] == u'T' || AText[pos] == u' ')) {
    ++pos;
    if (!ParseTime(AText, pos, fraction)) return false;
    if (pos < AText.size() && AText[pos] == u'Z') {
      ++pos;
    } else if (pos < AText.size() && (AText[pos] == u'+' || AText[pos] == u'-')) {
      const double sign = AText[pos++] == u'+' ? 1 : -1;
      int32_t oh = 0, om = 0;
      if (!ParseDigits(AText, pos, 2, oh) || pos >= AText.size() || AText[pos++] != u':' ||
          !ParseDigits(AText, pos, 2, om))
        return false;
      fraction -= sign * EncodeTimeOfDay(oh, om, 0);
    }
  }
  if (pos != AText.size()) return false;
  ASerial = day + fraction;
  return true;
}

std::u16string NumberText(double AValue) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue);
  return Utf8ToUtf16(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

}  // namespace

std::u16string SqlQuoteIdentifier(std::u16string_view AName) {
  std::u16string out = u"\"";
  for (const char16_t c : AName) {
    if (c == u'"') out += u'"';
    out += c;
  }
  out += u'"';
  return out;
}

// ---- TSqliteDatabase ----

TSqliteDatabase TSqliteDatabase::OpenFile(const std::filesystem::path& APath) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(APath.string().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::shared_ptr<sqlite3> handle(db, [](sqlite3* ADb) { sqlite3_close_v2(ADb); });
  if (rc != SQLITE_OK) RaiseDb(db);
  return TSqliteDatabase(std::move(handle));
}

TSqliteDatabase TSqliteDatabase::OpenMemory() {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::shared_ptr<sqlite3> handle(db, [](sqlite3* ADb) { sqlite3_close_v2(ADb); });
  if (rc != SQLITE_OK) RaiseDb(db);
  return TSqliteDatabase(std::move(handle));
}

void TSqliteDatabase::Execute(std::u16string_view ASql, const std::vector<TSqlValue>& AParams) const {
  sqlite3* db = FDb.get();
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(Prepare(db, ASql), sqlite3_finalize);
  Bind(db, statement.get(), AParams);
  int rc = SQLITE_ROW;
  while (rc == SQLITE_ROW) rc = sqlite3_step(statement.get());
  if (rc != SQLITE_DONE) RaiseDb(db);
}

// ---- TSqliteField ----

const TSqlValue& TSqliteField::Value() const noexcept { return FOwner->ValueAt(FColumn); }

bool TSqliteField::IsNull() const { return std::holds_alternative<TSqlNull>(Value()); }

bool TSqliteField::AsBoolean() const {
  const TSqlValue& v = Value();
  if (const auto* i = std::get_if<int64_t>(&v)) return *i != 0;
  if (const auto* d = std::get_if<double>(&v)) return *d != 0;
  if (std::holds_alternative<std::u16string>(v)) {
    const std::u16string t = TrimmedText(v);
    if (SameTextAscii(t, u"true") || t == u"1") return true;
    if (SameTextAscii(t, u"false") || t == u"0") return false;
    Raise(u"not a Boolean: " + t);
  }
  if (IsNull()) return false;
  Raise(u"not a Boolean: " + FieldName());
}

double TSqliteField::AsFloat() const {
  const TSqlValue& v = Value();
  if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (std::holds_alternative<std::u16string>(v)) {
    const std::string t = Utf16ToUtf8(TrimmedText(v));
    double result = 0;
    const auto parsed = std::from_chars(t.data(), t.data() + t.size(), result);
    if (t.empty() || parsed.ec != std::errc() || parsed.ptr != t.data() + t.size() || !std::isfinite(result))
      Raise(u"not a number: " + Utf8ToUtf16(t));
    return result;
  }
  if (IsNull()) return 0;
  Raise(u"not a number: " + FieldName());
}

double TSqliteField::AsDateTime() const {
  const TSqlValue& v = Value();
  // Numbers are Julian day numbers, as SQLite's date functions read them.
  if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i) - kJulianDayOfSerialZero;
  if (const auto* d = std::get_if<double>(&v)) return *d - kJulianDayOfSerialZero;
  if (std::holds_alternative<std::u16string>(v)) {
    const std::u16string t = TrimmedText(v);
    double serial = 0;
    if (!ParseIsoDateTime(t, serial)) Raise(u"not a date: " + t);
    return serial;
  }
  if (IsNull()) return 0;
  Raise(u"not a date: " + FieldName());
}

std::u16string TSqliteField::AsString() const {
  const TSqlValue& v = Value();
  if (const auto* i = std::get_if<int64_t>(&v)) return Utf8ToUtf16(std::to_string(*i));
  if (const auto* d = std::get_if<double>(&v)) return NumberText(*d);
  if (const auto* s = std::get_if<std::u16string>(&v)) return *s;
  if (const auto* b = std::get_if<std::vector<uint8_t>>(&v))
    return Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(b->data()), b->size()));
  return {};
}

// ---- TSqliteDataSet ----

TSqliteDataSet::TSqliteDataSet(TSqliteDatabase ADatabase) : FDatabase(std::move(ADatabase)) {}

TSqliteDataSet::~TSqliteDataSet() { Close(); }

void TSqliteDataSet::OpenQuery(std::u16string_view ASql, std::vector<TSqlValue> AParams) {
  Close();
  sqlite3* db = FDatabase.Handle();
  sqlite3_stmt* statement = Prepare(db, ASql);
  try {
    Bind(db, statement, AParams);
    FStatement = statement;
    FParams = std::move(AParams);
    const int columns = sqlite3_column_count(statement);
    for (int c = 0; c < columns; ++c) {
      const char* declared = sqlite3_column_decltype(statement, c);
      FFields.push_back(std::unique_ptr<TSqliteField>(new TSqliteField(
          this, c, Utf8ToUtf16(sqlite3_column_name(statement, c)), declared ? TypeOfDeclared(declared) : TFieldType::ftUnknown)));
    }
    ReadRows();
    for (const auto& field : FFields) {
      if (sqlite3_column_decltype(statement, field->FColumn) == nullptr && !FRows.empty())
        field->SetDataType(TypeOfValue(FRows.front()[static_cast<size_t>(field->FColumn)]));
    }
  } catch (...) {
    if (FStatement == nullptr) sqlite3_finalize(statement);
    Close();
    throw;
  }
}

void TSqliteDataSet::OpenTable(std::u16string_view ATableName) {
  OpenQuery(u"SELECT * FROM " + SqlQuoteIdentifier(ATableName));
}

void TSqliteDataSet::Close() noexcept {
  if (FStatement != nullptr) sqlite3_finalize(FStatement);
  FStatement = nullptr;
  FParams.clear();
  FFields.clear();
  FRows.clear();
  FRecord = 0;
}

void TSqliteDataSet::ReadRows() {
  sqlite3_reset(FStatement);
  std::vector<std::vector<TSqlValue>> rows;
  const int columns = static_cast<int>(FFields.size());
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(FStatement)) == SQLITE_ROW) {
    std::vector<TSqlValue>& row = rows.emplace_back();
    row.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) row.push_back(ColumnValue(FStatement, c));
  }
  if (rc != SQLITE_DONE) {
    sqlite3_reset(FStatement);
    RaiseDb(FDatabase.Handle());
  }
  sqlite3_reset(FStatement);
  FRows = std::move(rows);
  FRecord = 0;
}

TField* TSqliteDataSet::Fields(int32_t AIndex) const noexcept {
  return AIndex >= 0 && AIndex < FieldCount() ? FFields[static_cast<size_t>(AIndex)].get() : nullptr;
}

TField* TSqliteDataSet::FindField(std::u16string_view AName) const noexcept {
  for (const auto& field : FFields)
    if (SameTextAscii(field->FieldName(), AName)) return field.get();
  return nullptr;
}

TBookmark TSqliteDataSet::GetBookmark() const { return Active() && !Eof() ? TBookmark{FRecord} : TBookmark{}; }

bool TSqliteDataSet::BookmarkValid(const TBookmark& ABookmark) const noexcept {
  return Active() && !ABookmark.Empty() && ABookmark.Value < RecordCount();
}

void TSqliteDataSet::GotoBookmark(const TBookmark& ABookmark) {
  if (!BookmarkValid(ABookmark)) Raise(u"bookmark not found");
  FRecord = ABookmark.Value;
}

void TSqliteDataSet::First() {
  if (!Active()) Raise(u"data set is not active");
  ReadRows();
}

void TSqliteDataSet::Next() {
  if (!Eof()) ++FRecord;
}

const TSqlValue& TSqliteDataSet::ValueAt(int32_t AColumn) const noexcept {
  if (Eof() || AColumn < 0 || AColumn >= FieldCount()) return kNullValue;
  return FRows[static_cast<size_t>(FRecord)][static_cast<size_t>(AColumn)];
}

}  // namespace corvanite
