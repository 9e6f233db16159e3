#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.Workbook.h"
#include "XlsxPackage.h"

using namespace corvanite;
using namespace corvanite::testing;

namespace {

TCell At(const TWorkbook& ABook, const char* AA1) { return ABook.GetSheet(0)->GetCell(TCellAddress::FromA1(U16(AA1))); }

std::string Nested(const std::string& AOpen, int ACount, const std::string& AInner) {
  std::string text;
  for (int i = 0; i < ACount; ++i) text += AOpen;
  return text + AInner + std::string(static_cast<size_t>(ACount), ')');
}

}  // namespace

// A 7 kB package once took minutes: every cell of the share re-read the
// master's 200,000 characters. The master is over the length bound, so the
// whole share keeps its cached values, told once.
TEST(BoundedXlsxReader, SharedFormulaOfDeepParenthesesKeepsCachedValues) {
  std::string body = "<sheetData><row r=\"2\"><c r=\"B2\"><f t=\"shared\" ref=\"B2:B1001\" si=\"0\">" +
                     Nested("(", 100000, "A1") + "</f><v>7</v></c></row>";
  for (int row = 3; row <= 1001; ++row)
    body += "<row r=\"" + std::to_string(row) + "\"><c r=\"B" + std::to_string(row) +
            "\"><f t=\"shared\" si=\"0\"/><v>7</v></c></row>";
  body += "</sheetData>";
  TWorkbook book;
  std::vector<TXlsxLoadNote> notes;
  TXlsxReader::LoadFromBytes(book, Package({{"Data", body}}), {}, &notes);
  for (const char* cell : {"B2", "B3", "B1001"}) {
    EXPECT_EQ(At(book, cell).Value.Kind, cvkNumber) << cell;
    EXPECT_EQ(At(book, cell).Value.Number, 7) << cell;
  }
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].Sheet, u"Data");
  EXPECT_EQ(notes[0].Cell.ToA1(), u"B2");
  EXPECT_EQ(notes[0].Message, u"The formula is longer than 8,192 characters; its cached value was kept");
}

TEST(XlsxReader, FormulasBeyondTheCommonBoundsKeepTheirCachedValues) {
  const std::string longSum = "1" + std::string(8190, ' ') + "+1";  // 8,193 characters
  struct TCase {
    std::string Formula;
    std::string Type;
    std::string Cached;
    bool Loaded;
  } cases[] = {
      {longSum.substr(1), "", "2", true},  // 8,192 characters
      {longSum, "", "2", false},
      {Nested("ABS(", 64, "1"), "", "1", true},
      {Nested("ABS(", 65, "1"), "", "1", false},
      {Nested("(", 200, "1"), "", "1", true},  // parentheses are not calls
      {Nested("ABS((", 40, "1") + std::string(40, ')'), "", "1", true},
      {"\"" + std::string(100, '(') + "\"&" + Nested("T(", 65, "\"x\""), "str", "x", false},
      {Nested("NOT(", 65, "TRUE"), "b", "1", false},
      {Nested("ABS(", 65, "1/0"), "e", "#DIV/0!", false},
  };
  std::string body = "<sheetData><row r=\"1\">";
  int col = 0;
  for (const TCase& c : cases) {
    const std::string ref = std::string(1, static_cast<char>('A' + col++)) + "1";
    body += "<c r=\"" + ref + "\"" + (c.Type.empty() ? "" : " t=\"" + c.Type + "\"") + "><f>" + c.Formula +
            "</f><v>" + c.Cached + "</v></c>";
  }
  body += "</row></sheetData>";
  TWorkbook book;
  std::vector<TXlsxLoadNote> notes;
  TXlsxReader::LoadFromBytes(book, Package({{"Data", body}}), {}, &notes);
  col = 0;
  size_t refused = 0;
  for (const TCase& c : cases) {
    const std::string ref = std::string(1, static_cast<char>('A' + col++)) + "1";
    const TCell cell = At(book, ref.c_str());
    EXPECT_EQ(cell.Value.Kind == cvkFormula, c.Loaded) << ref;
    if (c.Loaded) continue;
    ASSERT_LT(refused, notes.size()) << ref;
    EXPECT_EQ(notes[refused++].Cell.ToA1(), U16(ref));
    EXPECT_NE(cell.Value.Kind, cvkEmpty) << ref;
  }
  EXPECT_EQ(notes.size(), refused);
  EXPECT_EQ(At(book, "B1").Value.Number, 2);
  EXPECT_EQ(At(book, "G1").Value.Text, u"x");
  EXPECT_TRUE(At(book, "H1").Value.BooleanValue);
  EXPECT_EQ(At(book, "I1").Value.ErrorCode, ceDiv0);
  EXPECT_EQ(notes[1].Message, u"The formula nests more than 64 function calls; its cached value was kept");
}

#if !defined(__SANITIZE_ADDRESS__)
// Loads the package with the address space capped a little above what the
// process uses, and exits with 0 when the load failed as it should.
namespace {

[[noreturn]] void LoadWithCappedMemory(const std::vector<uint8_t>& APackage) {
  TWorkbook book;
  TCell kept;
  kept.Value = TCellValue::FromText(u"kept");
  book.GetSheet(0)->SetCell(TCellAddress{1, 1}, kept);
  std::ifstream status("/proc/self/status");
  size_t kb = 0;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) kb = std::stoul(line.substr(7));
  const rlimit limit{(kb << 10) + (size_t{96} << 20), RLIM_INFINITY};
  ::setrlimit(RLIMIT_AS, &limit);
  int code = 4;
  try {
    TXlsxReader::LoadFromBytes(book, APackage);
  } catch (const Exception& e) {
    code = e.Message() == u"Not enough memory to load the workbook" ? 0 : 2;
  } catch (...) {
    code = 3;
  }
  if (code == 0 && At(book, "A1").Value.Text != u"kept") code = 5;
  std::_Exit(code);
}

}  // namespace

// A child process whose address space is capped loads 64 MiB of shared
// strings: the failed allocation is the reader's own error and the open
// workbook keeps its content.
TEST(XlsxReaderDeathTest, AllocationFailureIsTheReadersErrorAndChangesNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string strings = "<sst>";
  for (int i = 0; strings.size() < (size_t{64} << 20); ++i) strings += "<si><t>text " + std::to_string(i) + "</t></si>";
  strings += "</sst>";
  const std::vector<uint8_t> package = Package({{"Data", "<sheetData/>"}}, {{"xl/sharedStrings.xml", strings, {}}});
  strings = {};
  EXPECT_EXIT(LoadWithCappedMemory(package), ::testing::ExitedWithCode(0), "");
}
#endif
