// The criteria of files a filter's value list cannot hold, against packages
// written by other programs (tests/data/xlsx/make_filters_fixture.py,
// make_loss_fixture.py): reading hides nothing beyond what the file hides,
// applying the filter hides the rows the common programs hide, and a save
// writes the criteria back as they were.

#include <gtest/gtest.h>

#include <set>

#include "Corvanite.AutoFilter.h"
#include "Corvanite.Base.Clock.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.DateSerial.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "XlsxWriterSupport.h"

using namespace corvanite;
using namespace corvanite::xlsx_writer_test;

namespace {

const std::string kFilterDir = std::string(CORVANITE_TEST_DATA_DIR) + "/xlsx/";

// The hidden data rows of the sheet's filter range.
std::set<int32_t> HiddenDataRows(const TWorksheet& ASheet) {
  std::set<int32_t> rows;
  const TCellRange range = ASheet.AutoFilter().Range();
  for (int32_t r = range.StartRow + 1; r <= range.EndRow; ++r)
    if (ASheet.Sizing().IsRowHidden(r)) rows.insert(r);
  return rows;
}

// The fixture's "today", 15 May 2024, for the date filters.
struct TFixedToday {
  TFixedToday() {
    double serial = 0;
    EXPECT_TRUE(EncodeDateSerial(2024, 5, 15, serial));
    SetFixedDateTime(serial + 0.5);
  }
  ~TFixedToday() { ResetClock(); }
};

}  // namespace

// Every sheet of the fixture hides, in the file, the rows its criterion
// refuses on the fixture's day: showing them all and applying the filter
// again hides the same rows, and each row's test agrees.
TEST(XlsxFilterCriteria, ApplyingHidesTheRowsTheFileHides) {
  const TFixedToday today;
  TWorkbook wb;
  TXlsxReader::LoadFromFile(wb, U16(kFilterDir + "filters.openpyxl.xlsx"));
  ASSERT_EQ(wb.SheetCount(), 10);
  for (int32_t i = 0; i < wb.SheetCount(); ++i) {
    TWorksheet& sheet = *wb.GetSheet(i);
    const std::string name = U8(sheet.Name);
    const std::set<int32_t> fromFile = HiddenDataRows(sheet);
    ASSERT_FALSE(fromFile.empty()) << name;
    const TCellRange range = sheet.AutoFilter().Range();
    for (int32_t r = range.StartRow + 1; r <= range.EndRow; ++r) {
      sheet.Sizing().SetRowHidden(r, false);
      EXPECT_EQ(sheet.AutoFilter().RowPasses(&sheet, &wb.StyleSheet(), r), fromFile.count(r) == 0)
          << name << " row " << r;
    }
    sheet.AutoFilter().Apply(&sheet, &wb.StyleSheet());
    EXPECT_EQ(HiddenDataRows(sheet), fromFile) << name;
  }
}

// A file whose criteria hide no row (xlsxwriter leaves that to the writer of
// the file) shows every row when read, as the common programs show it; the
// next apply hides the rows the criteria refuse.
TEST(XlsxFilterCriteria, ReadingHidesNothingTheFileShows) {
  TWorkbook wb;
  TXlsxReader::LoadFromFile(wb, U16(kFilterDir + "keep.xlsx"));
  TWorksheet& sheet = *wb.GetSheet(0);
  EXPECT_TRUE(HiddenDataRows(sheet).empty());
  sheet.AutoFilter().Apply(&sheet, &wb.StyleSheet());
  EXPECT_EQ(HiddenDataRows(sheet), (std::set<int32_t>{5, 8}));  // 1500 and 6000 are not between 2000 and 5000
}

// The criteria go back to the file as they came (attributes at their
// defaults may go), whatever applying did.
TEST(XlsxFilterCriteria, ASaveWritesTheCriteriaBack) {
  const TFixedToday today;
  TWorkbook wb;
  TXlsxReader::LoadFromFile(wb, U16(kFilterDir + "filters.openpyxl.xlsx"));
  for (int32_t i = 0; i < wb.SheetCount(); ++i) wb.GetSheet(i)->AutoFilter().Apply(wb.GetSheet(i), &wb.StyleSheet());
  const std::string saved = SaveToBytes(wb);
  auto original = OpenPackage(ReadFile(kFilterDir + "filters.openpyxl.xlsx"));
  auto ours = OpenPackage(saved);
  for (int32_t i = 1; i <= wb.SheetCount(); ++i) {
    const std::string part = "xl/worksheets/sheet" + std::to_string(i) + ".xml";
    for (const std::string& fact : LostFacts(*original, *ours, part)) {
      const bool atDefault = fact.ends_with("@operator=equal") || fact.ends_with("@and=0");
      if (!atDefault && (fact.find("autoFilter") != std::string::npos || fact.find("hidden") != std::string::npos))
        ADD_FAILURE() << part << ": " << fact;
    }
  }
}
