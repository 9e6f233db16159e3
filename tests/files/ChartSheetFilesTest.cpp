// Chart sheets in the native format and in ODS, where a chart sheet is no
// concept of the format: it is written, as the other program writes it, as an
// empty table holding its chart on the table itself at the top left corner,
// and such a table is read back as a chart sheet.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.IO.Ods.Reader.h"
#include "Corvanite.IO.Ods.Writer.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.IO.Zip.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "TestSupport.h"

using namespace corvanite;

namespace {

void LoadChartSheetXlsx(TWorkbook& ABook, const char* AName) {
  TXlsxReader::LoadFromFile(ABook, test::XlsxFixturePath(AName));
}

std::string SaveChartSheetOds(TWorkbook& ABook) {
  std::ostringstream out(std::ios::binary);
  TOdsWriter::SaveToStream(ABook, out);
  return out.str();
}

void LoadChartSheetOds(TWorkbook& ABook, const std::string& ABytes) {
  std::istringstream in(ABytes, std::ios::binary);
  TOdsReader::LoadFromStream(ABook, in);
}

// The chart sheet "Sales chart" between two worksheets, its column chart of two series.
void ExpectSalesChartSheet(const TWorkbook& ABook) {
  ASSERT_EQ(ABook.SheetCount(), 3);
  EXPECT_FALSE(ABook.GetSheet(0)->IsChartSheet());
  EXPECT_FALSE(ABook.GetSheet(2)->IsChartSheet());
  const TWorksheet& sheet = *ABook.GetSheet(1);
  EXPECT_EQ(U8(sheet.Name), "Sales chart");
  ASSERT_TRUE(sheet.IsChartSheet());
  EXPECT_EQ(sheet.Cells().Count(), 0u);
  const TSheetDrawing* chart = sheet.SheetChart();
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->Anchor.Kind, dakAbsolute);
  EXPECT_EQ(chart->Series().size(), 2u);
  // The extent survives (within the inch rounding of the format).
  EXPECT_NEAR(static_cast<double>(chart->Anchor.ExtCxEmu), 9308969, 1000);
}

}  // namespace

TEST(ChartSheetFiles, NativeFormatKeepsTheKindAndTheWindowFit) {
  for (const char* name : {"chartsheet.xlsx", "chartsheet.openpyxl.xlsx"}) {
    TWorkbook book;
    LoadChartSheetXlsx(book, name);
    TWorkbook copy;
    test::LoadNativeText(copy, test::SaveNativeText(book));
    ASSERT_EQ(copy.SheetCount(), book.SheetCount()) << name;
    for (int32_t i = 0; i < book.SheetCount(); ++i) {
      const TWorksheet& a = *book.GetSheet(i);
      const TWorksheet& b = *copy.GetSheet(i);
      EXPECT_EQ(b.Kind, a.Kind) << name << " sheet " << i;
      EXPECT_EQ(b.ChartFitsWindow, a.ChartFitsWindow) << name << " sheet " << i;
      EXPECT_EQ(b.SheetChart() != nullptr, a.SheetChart() != nullptr) << name << " sheet " << i;
    }
  }
}

TEST(ChartSheetFiles, OdsWritesTheOtherProgramsFormAndReadsItBack) {
  TWorkbook book;
  LoadChartSheetXlsx(book, "chartsheet.xlsx");
  const std::string bytes = SaveChartSheetOds(book);
  const auto zip = TZipReader::OpenMemory(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const std::vector<uint8_t> contentBytes = zip->ReadPart("content.xml");
  const std::string content(contentBytes.begin(), contentBytes.end());
  const size_t table = content.find("<table:table table:name=\"Sales chart\"");
  ASSERT_NE(table, std::string::npos);
  const size_t end = content.find("</table:table>", table);
  const std::string sheet = content.substr(table, end - table);
  const size_t shapes = sheet.find("<table:shapes><draw:frame");
  EXPECT_NE(shapes, std::string::npos) << sheet;
  EXPECT_NE(sheet.find("svg:x=\"0in\" svg:y=\"0in\""), std::string::npos) << sheet;
  EXPECT_EQ(sheet.find("<draw:frame", shapes + 20), std::string::npos) << "the chart is written once";

  TWorkbook again;
  LoadChartSheetOds(again, bytes);
  ExpectSalesChartSheet(again);

  // The other program's copy of the same workbook.
  TWorkbook theirs;
  TOdsReader::LoadFromFile(theirs, U16(std::string(CORVANITE_TEST_DATA_DIR) + "/ods/chartsheet.libreoffice.ods"));
  ExpectSalesChartSheet(theirs);
}

// A table with cells, or with its chart away from the corner, stays a worksheet.
TEST(ChartSheetFiles, OnlyAnEmptyTableWithOneCornerChartIsAChartSheet) {
  TWorkbook book;
  LoadChartSheetXlsx(book, "chartsheet.xlsx");
  TWorksheet& sheet = *book.GetSheet(1);
  sheet.Kind = skWorksheet;
  sheet.SheetChart()->Anchor = TDrawingAnchor::Empty();
  sheet.SheetChart()->Anchor.ExtCxEmu = 4 * kEmuPerInch;
  sheet.SheetChart()->Anchor.ExtCyEmu = 3 * kEmuPerInch;
  TWorkbook again;
  LoadChartSheetOds(again, SaveChartSheetOds(book));
  ASSERT_EQ(again.SheetCount(), 3);
  EXPECT_FALSE(again.GetSheet(1)->IsChartSheet());
  EXPECT_NE(again.GetSheet(1)->SheetChart(), nullptr);
}
