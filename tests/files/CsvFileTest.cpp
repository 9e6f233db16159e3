// CSV files: loading, saving, export options, and the files checked by
// other programs' readers (Python's csv module, a LibreOffice fixture).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Csv.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "TestSupport.h"

using corvanite::test::PutCell;
using corvanite::test::kUtf8Bom;

using namespace corvanite;
namespace fs = std::filesystem;

namespace {

class CsvFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvanite-csv-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
  }
  void TearDown() override { fs::remove_all(FDir); }

  [[nodiscard]] std::u16string Path(const std::string& AName) const { return U16((FDir / AName).string()); }
  [[nodiscard]] std::string Read(const std::string& AName) const {
    std::ifstream in(FDir / AName, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  [[nodiscard]] std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(FDir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path FDir;
};

}  // namespace

TEST_F(CsvFile, SaveReplacesTheExtensionAndKeepsTheWorkbookModified) {
  TWorkbook wb;
  PutCell(*wb.ActiveSheet(), 1, 1, TCellValue::FromText(u"x"));
  PutCell(*wb.ActiveSheet(), 2, 1, TCellValue::FromNumber(2.5));
  ASSERT_TRUE(wb.Modified());
  TCsvIO::SaveToFile(&wb, Path("out.txt"), 0);
  EXPECT_EQ(Files(), std::vector<std::string>{"out.csv"});
  EXPECT_EQ(Read("out.csv"), std::string(kUtf8Bom) + "x,2.5\r\n");
  // The file holds one sheet's display text only: the workbook is not saved.
  EXPECT_TRUE(wb.Modified());

  TWorkbook back;
  back.ClearModified();
  TCsvIO::LoadFromFile(&back, Path("out.csv"));
  EXPECT_EQ(back.ActiveSheet()->FindCell(1, 1).Text(), u"x");
  EXPECT_EQ(back.ActiveSheet()->FindCell(2, 1).Number(), 2.5);
  EXPECT_TRUE(back.Modified());

  try {
    TCsvIO::LoadFromFile(&back, Path("missing.csv"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"File not found: " + Path("missing.csv"));
  }
}

TEST_F(CsvFile, ExportOptions) {
  TWorkbook wb;
  TWorksheet& sheet = *wb.ActiveSheet();
  for (int32_t r = 1; r <= 3; ++r)
    for (int32_t c = 1; c <= 3; ++c) PutCell(sheet, c, r, TCellValue::FromNumber(r * 10 + c));

  TCsvExportOptions options = TCsvExportOptions::Default();
  options.Utf8Bom = false;
  options.Delimiter = u'\t';
  TCsvIO::ExportWithOptions(&wb, Path("plain.csv"), options, 0);
  EXPECT_EQ(Read("plain.csv"), "11\t12\t13\r\n21\t22\t23\r\n31\t32\t33\r\n");

  options.What = pwSelection;
  options.Selection = TCellRange::Create(3, 3, 2, 2);
  TCsvIO::ExportWithOptions(&wb, Path("sel.x.y"), options, 0);
  EXPECT_EQ(Read("sel.x.csv"), "22\t23\r\n32\t33\r\n");
  // A selection on a sheet that does not exist gives an empty file.
  TCsvIO::ExportWithOptions(&wb, Path("none"), options, 5);
  EXPECT_EQ(Read("none.csv"), "");

  options.What = pwActiveSheets;
  EXPECT_THROW(TCsvIO::ExportWithOptions(&wb, Path("bad"), options, 5), Exception);
  TCsvIO::ExportWithOptions(nullptr, Path("nothing"), options, 0);
  EXPECT_EQ(Files(), (std::vector<std::string>{"none.csv", "plain.csv", "sel.x.csv"}));
}

TEST_F(CsvFile, WholeWorkbookWritesOneFilePerVisibleSheet) {
  TWorkbook wb;
  wb.GetSheet(0)->Name = u"Data";
  for (const char16_t* name : {u"Q1/Q2", u"\u00dcnits", u"Hidden", u"A:B", u"a_b", u"A?B"}) wb.AddSheet(name);
  wb.GetSheet(3)->Visibility = svHidden;
  for (int32_t i = 0; i < wb.SheetCount(); ++i) PutCell(*wb.GetSheet(i), 1, 1, TCellValue::FromText(wb.GetSheet(i)->Name));
  wb.ClearModified();

  TCsvExportOptions options = TCsvExportOptions::Default();
  options.What = pwEntireWorkbook;
  TCsvIO::ExportWithOptions(&wb, Path("book.cvn"), options, 0);
  EXPECT_EQ(Files(), (std::vector<std::string>{"book.csv", "book_A_B.csv", "book_A_B_3.csv", "book_Q1_Q2.csv",
                                               "book__nits.csv", "book_a_b_2.csv"}));
  EXPECT_EQ(Read("book.csv"), std::string(kUtf8Bom) + "Data\r\n");
  EXPECT_EQ(Read("book_A_B.csv"), std::string(kUtf8Bom) + "A:B\r\n");
  EXPECT_EQ(Read("book_a_b_2.csv"), std::string(kUtf8Bom) + "a_b\r\n");
  EXPECT_EQ(Read("book_A_B_3.csv"), std::string(kUtf8Bom) + "A?B\r\n");
  EXPECT_EQ(Read("book__nits.csv"), std::string(kUtf8Bom) + "\xC3\x9cnits\r\n");
  EXPECT_FALSE(wb.Modified());
  // The names announced beforehand are the files written: the active sheet's first.
  const auto announced = [&](int32_t AActive) {
    std::vector<std::string> names;
    for (const std::u16string& name : TCsvIO::ExportFileNames(&wb, Path("book.cvn"), options, AActive))
      names.push_back(fs::path(U8(name)).filename().string());
    return names;
  };
  EXPECT_EQ(announced(0), (std::vector<std::string>{"book.csv", "book_Q1_Q2.csv", "book__nits.csv", "book_A_B.csv",
                                                    "book_a_b_2.csv", "book_A_B_3.csv"}));
  EXPECT_EQ(announced(3).front(), "book_Data.csv");
  options.What = pwSelection;
  EXPECT_EQ(announced(0), (std::vector<std::string>{"book.csv"}));
  options.What = pwEntireWorkbook;

  // A hidden active sheet writes no file without a suffix.
  fs::remove_all(FDir);
  fs::create_directory(FDir);
  TCsvIO::ExportWithOptions(&wb, Path("book"), options, 3);
  EXPECT_EQ(Files().size(), 6u);
  EXPECT_EQ(Read("book_Data.csv"), std::string(kUtf8Bom) + "Data\r\n");
}

// Python's csv module reads what we write into the same fields.
TEST_F(CsvFile, PythonCsvModuleReadsTheSameFields) {
  TWorkbook wb;
  TWorksheet& sheet = *wb.ActiveSheet();
  const std::vector<std::vector<std::u16string>> rows = {
      {u"plain", u"with,comma", u"with \"quotes\"", u" lead and trail "},
      {u"two\nlines", u"", u"\u00e9\u20ac\U0001F600", u"\"\""},
      {u"", u"", u"", u"last"},
      {u"semi;colon", u"tab\there", u"'apostrophe", u"end\n"},
  };
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (!rows[r][c].empty())
        PutCell(sheet, static_cast<int32_t>(c + 1), static_cast<int32_t>(r + 1), TCellValue::FromText(rows[r][c]));

  std::string expected;
  for (const char delimiter : {',', ';'}) {
    TCsvExportOptions options = TCsvExportOptions::Default();
    options.Delimiter = static_cast<char16_t>(delimiter);
    TCsvIO::ExportWithOptions(&wb, Path(std::string("py") + delimiter + ".csv"), options, 0);
    for (const auto& row : rows) {
      for (size_t c = 0; c < row.size(); ++c) {
        if (c > 0) expected += '|';
        static const char* const kHex = "0123456789abcdef";
        for (const unsigned char b : U8(row[c])) expected += {kHex[b >> 4], kHex[b & 15]};
      }
      expected += '\n';
    }
    expected += "--\n";
  }
  // Each field as hex of its UTF-8 bytes, "|" between fields, one row per line.
  const std::string script =
      "import csv,sys\n"
      "for d in ',;':\n"
      "  with open(sys.argv[1] + '/py' + d + '.csv', newline='', encoding='utf-8-sig') as f:\n"
      "    for row in csv.reader(f, delimiter=d):\n"
      "      print('|'.join(x.encode('utf-8').hex() for x in row))\n"
      "  print('--')\n";
  std::ofstream(FDir / "read.py") << script;
  const std::string command =
      "python3 '" + (FDir / "read.py").string() + "' '" + FDir.string() + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  if (output.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 127) GTEST_SKIP() << "python3 not available";
  EXPECT_EQ(output, expected);
}
