#pragma once
// A SQLite database file in a private temporary folder, removed afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.DataAccess.Sqlite.h"
#include "TestSupport.h"

using corvanite::test::MessageOf;

namespace corvanite::testing_sqlite {

class TSqliteFileTest : public ::testing::Test {
 protected:
  TSqliteFileTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvanite-sqlite-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FFolder = pattern;
    Db = std::make_unique<TSqliteDatabase>(TSqliteDatabase::OpenFile(FFolder / "test.db"));
    Db->Execute(u"PRAGMA synchronous = OFF");  // no disk flush per statement
  }
  ~TSqliteFileTest() override {
    Db.reset();
    std::error_code ec;
    std::filesystem::remove_all(FFolder, ec);
  }
  [[nodiscard]] std::filesystem::path DbPath() const { return FFolder / "test.db"; }

  std::unique_ptr<TSqliteDatabase> Db;

 private:
  std::filesystem::path FFolder;
};

}  // namespace corvanite::testing_sqlite
