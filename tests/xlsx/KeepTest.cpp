// A workbook opened and saved again keeps what its package says, against
// packages written by other programs (tests/data/xlsx/make_loss_fixture.py,
// make_keep_openpyxl_fixture.py): every element and attribute of the parts
// concerned is still there, and openpyxl reads the same cell formats.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Native.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "XlsxWriterSupport.h"

using namespace corvanite;
using namespace corvanite::xlsx_writer_test;

namespace {

const std::string kKeepDir = std::string(CORVANITE_TEST_DATA_DIR) + "/xlsx/";

// What a save may leave out or say otherwise without losing anything: the
// dimension, row spans and shared-string indexes (recomputed), the selection
// of every pane but the active one, attributes at their defaults, empty
// header and footer parts.
bool Incidental(const std::string& AFact) {
  static const std::regex kIncidental(
      R"(/dimension|@spans=|/v\[1\]=|/selection|@t=n$|@baseColWidth=|/pageSetUpPr\[1\]$|)"
      R"(headerFooter\[1\]/\w+\[1\]$)");
  return std::regex_search(AFact, kIncidental);
}

// The facts of the parts that ours lacks, "part: fact" each.
std::vector<std::string> LostOnResave(const std::string& AFile, const std::vector<std::string>& AParts,
                                      std::string& ASaved) {
  TWorkbook wb;
  TXlsxReader::LoadFromFile(wb, U16(kKeepDir + AFile));
  ASaved = SaveToBytes(wb);
  auto original = OpenPackage(ReadFile(kKeepDir + AFile));
  auto ours = OpenPackage(ASaved);
  std::vector<std::string> lost;
  for (const std::string& part : AParts)
    for (const std::string& fact : LostFacts(*original, *ours, part))
      if (!Incidental(fact)) lost.push_back(part + ": " + fact);
  return lost;
}

}  // namespace

TEST(XlsxKeep, AResaveKeepsWhatTheSheetAndWorkbookPartsSay) {
  std::string saved;
  const std::vector<std::string> lost =
      LostOnResave("keep.xlsx",
                   {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet3.xml", "xl/worksheets/_rels/sheet1.xml.rels"},
                   saved);
  std::string all;
  for (const std::string& fact : lost) all += fact + "\n";
  EXPECT_TRUE(lost.empty()) << all;
  // Defined names keep their spelling; the sheet without page setup stays without.
  auto ours = OpenPackage(saved);
  const std::string book = PartText(*ours, "xl/workbook.xml");
  for (const char* name : {"<definedName name=\"Sales\">Data!$B$5:$B$9</definedName>",
                           "<definedName name=\"LocalRate\" localSheetId=\"0\">0.05</definedName>",
                           "<definedName name=\"first_Style\" localSheetId=\"1\">Styles!$A$1</definedName>"})
    EXPECT_NE(book.find(name), std::string::npos) << name << "\n" << book;
  EXPECT_EQ(PartText(*ours, "xl/worksheets/sheet3.xml").find("<pageSetup"), std::string::npos);
  std::string savedToo;
  const std::vector<std::string> lostToo = LostOnResave("keep.openpyxl.xlsx", {"xl/worksheets/sheet1.xml"}, savedToo);
  std::string allToo;
  for (const std::string& fact : lostToo) allToo += fact + "\n";
  EXPECT_TRUE(lostToo.empty()) << allToo;
}

TEST(XlsxKeep, AResaveKeepsEveryBorderFillAlignmentAndUnderline) {
  std::string saved;
  (void)LostOnResave("keep.xlsx", {}, saved);
  if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openpyxl";
  TTempDir dir;
  const std::string ours = dir.File("ours.xlsx");
  {
    std::ofstream out(ours, std::ios::binary);
    out << saved;
  }
  int status = 0;
  const std::string script = "/usr/bin/python3 " + kKeepDir + "style_dump_openpyxl.py ";
  const std::string before = RunCommand(script + kKeepDir + "keep.xlsx 2>&1", status);
  ASSERT_EQ(status, 0) << before;
  const std::string after = RunCommand(script + ours + " 2>&1", status);
  ASSERT_EQ(status, 0) << after;
  EXPECT_EQ(after, before);
}

// The native file keeps all of it: a workbook read from each of these
// packages, saved natively and read back, saves the same document again.
TEST(XlsxKeep, TheNativeFileKeepsWhatThePackagesHold) {
  for (const char* file : {"keep.xlsx", "keep.openpyxl.xlsx", "tables.xlsx", "cf-evaluate.xlsx"}) {
    TWorkbook wb;
    TXlsxReader::LoadFromFile(wb, U16(kKeepDir + file));
    std::stringstream first;
    TCvnIO::SaveToStream(wb, first);
    TWorkbook again;
    std::stringstream in(first.str());
    TCvnIO::LoadFromStream(again, in);
    std::stringstream second;
    TCvnIO::SaveToStream(again, second);
    EXPECT_EQ(second.str(), first.str()) << file;
    // And what was read is in it.
    EXPECT_EQ(again.GetSheet(0)->Sizing().ZeroHeight(), wb.GetSheet(0)->Sizing().ZeroHeight()) << file;
    EXPECT_EQ(again.GetSheet(0)->SplitX, wb.GetSheet(0)->SplitX) << file;
    EXPECT_EQ(again.GetSheet(0)->HyperlinkTooltips, wb.GetSheet(0)->HyperlinkTooltips) << file;
    EXPECT_EQ(again.GetSheet(0)->HyperlinkDisplays, wb.GetSheet(0)->HyperlinkDisplays) << file;
    EXPECT_TRUE(again.GetSheet(0)->IgnoredErrors == wb.GetSheet(0)->IgnoredErrors) << file;
    EXPECT_TRUE(again.GetSheet(0)->PageSetup().EvenHeader == wb.GetSheet(0)->PageSetup().EvenHeader) << file;
    EXPECT_EQ(again.DefinedNameSpelling(u"SALES"), wb.DefinedNameSpelling(u"SALES")) << file;
    EXPECT_EQ(again.GetSheet(0)->LocalNameSpelling(u"LOCALRATE"), wb.GetSheet(0)->LocalNameSpelling(u"LOCALRATE"))
        << file;
  }
}

// Rows hidden unless set (tests/data/xlsx/make_zero_height_fixture.py): the
// rows without a row element are hidden, a hidden row stays hidden, and a
// save and the native file keep which rows show.
TEST(XlsxKeep, RowsHiddenUnlessSetStayHidden) {
  std::string saved;
  const std::vector<std::string> lost = LostOnResave("zeroheight.xlsx", {"xl/worksheets/sheet1.xml"}, saved);
  std::string all;
  for (const std::string& fact : lost) all += fact + "\n";
  EXPECT_TRUE(lost.empty()) << all;
  TWorkbook wb;
  TXlsxReader::LoadFromBytes(wb, std::vector<uint8_t>(saved.begin(), saved.end()));
  std::stringstream native;
  TCvnIO::SaveToStream(wb, native);
  TWorkbook fromNative;
  TCvnIO::LoadFromStream(fromNative, native);
  for (const TWorkbook* book : {&wb, &fromNative}) {
    const TRowColSizing& sizing = book->GetSheet(0)->Sizing();
    EXPECT_TRUE(sizing.ZeroHeight());
    for (const int32_t row : {1, 2, 5, 8}) EXPECT_FALSE(sizing.IsRowHidden(row)) << row;
    for (const int32_t row : {3, 4, 6, 7, 9, 10, 5000}) EXPECT_TRUE(sizing.IsRowHidden(row)) << row;
    EXPECT_EQ(sizing.GetCumulativeRowHeightBefore(100, 96), 3 * 20 + 40);
  }
}
