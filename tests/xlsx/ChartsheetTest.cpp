// Chart sheets of real workbooks (XlsxWriter's and openpyxl's): read as sheets
// of their own kind in the tab order, seen by formulas as sheets without
// cells, and written back as chart sheets.

#include <gtest/gtest.h>

#include <string>

#include "Corvanite.Drawing.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.IO.Ods.Reader.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Theme.h"
#include "Corvanite.Workbook.h"
#include "TestSupport.h"
#include "XlsxWriterSupport.h"

using namespace corvanite;
using namespace corvanite::xlsx_writer_test;

namespace {

void LoadChartsheetFixture(TWorkbook& ABook, const char* AName) { TXlsxReader::LoadFromFile(ABook, test::XlsxFixturePath(AName)); }

// Kind, name and chart of each sheet, for comparing a workbook with its copy.
void ExpectSalesBook(const TWorkbook& ABook) {
  ASSERT_EQ(ABook.SheetCount(), 3);
  EXPECT_EQ(ABook.GetSheet(0)->Kind, skWorksheet);
  const TWorksheet& chart = *ABook.GetSheet(1);
  EXPECT_EQ(U8(chart.Name), "Sales chart");
  EXPECT_TRUE(chart.IsChartSheet());
  EXPECT_EQ(ABook.GetSheet(2)->Kind, skWorksheet);
  EXPECT_TRUE(chart.HasTabColor);
  EXPECT_EQ(chart.TabColor.ARGB & 0xFFFFFFu, 0xFF9900u);
  EXPECT_EQ(chart.Zoom, 80);
  EXPECT_FALSE(chart.ChartFitsWindow);
  EXPECT_EQ(chart.PageSetup().Orientation, poLandscape);
  EXPECT_EQ(chart.Cells().Count(), 0u);
  EXPECT_FALSE(chart.ShowGridLines);
  EXPECT_FALSE(chart.ShowHeaders);
  const TSheetDrawing* drawing = chart.SheetChart();
  ASSERT_NE(drawing, nullptr);
  EXPECT_EQ(drawing->ChartType, sctColumn);
  EXPECT_EQ(U8(drawing->Title), "Sales");
  ASSERT_EQ(drawing->Series().size(), 2u);
  EXPECT_EQ(U8(drawing->Series()[1].Title), "South");
  EXPECT_EQ(drawing->Anchor.Kind, dakAbsolute);
  EXPECT_EQ(drawing->Anchor.ExtCxEmu, 9308969);
  EXPECT_EQ(drawing->Anchor.ExtCyEmu, 6078325);
}

}  // namespace

TEST(XlsxChartsheet, ReadAsSheetsOfTheirOwnKindInTabOrder) {
  TWorkbook book;
  LoadChartsheetFixture(book, "chartsheet.xlsx");
  ExpectSalesBook(book);

  // openpyxl's: the chart sheet comes first and is the active tab, sized to
  // the window, its chart without an extent of its own.
  TWorkbook other;
  LoadChartsheetFixture(other, "chartsheet.openpyxl.xlsx");
  ASSERT_EQ(other.SheetCount(), 2);
  const TWorksheet& pie = *other.GetSheet(0);
  EXPECT_TRUE(pie.IsChartSheet());
  EXPECT_EQ(U8(pie.Name), "Fruit");
  EXPECT_EQ(other.ActiveSheetIndex(), 0);
  EXPECT_TRUE(pie.ChartFitsWindow);
  ASSERT_NE(pie.SheetChart(), nullptr);
  EXPECT_EQ(pie.SheetChart()->ChartType, sctPie);
  ASSERT_EQ(pie.SheetChart()->Series().size(), 1u);
  EXPECT_EQ(pie.SheetChart()->Series()[0].Values.size(), 3u);
  EXPECT_FALSE(other.GetSheet(1)->IsChartSheet());
}

// A chart sheet counts among the sheets, but a reference to it is a
// reference to nothing.
TEST(XlsxChartsheet, FormulasSeeASheetWithoutCells) {
  TWorkbook book;
  LoadChartsheetFixture(book, "chartsheet.xlsx");
  TFormulaEvaluator(&book).RecalculateAll();
  const TWorksheet& after = *book.GetSheet(2);
  const auto value = [&](const char* AA1) { return after.GetEffectiveValue(TCellAddress::FromA1(U16(AA1))); };
  EXPECT_EQ(value("A1").Number, 3) << "SHEETS()";
  EXPECT_EQ(value("A3").Number, 2) << "SHEET of its name";
  for (const char* cell : {"A2", "A4", "A5"}) {
    EXPECT_EQ(value(cell).Kind, cvkError) << cell;
    EXPECT_EQ(value(cell).ErrorCode, ceRef) << cell;
  }
}

TEST(XlsxChartsheet, WrittenBackAsChartSheets) {
  TWorkbook book;
  LoadChartsheetFixture(book, "chartsheet.xlsx");
  const std::string bytes = SaveToBytes(book);
  const auto zip = OpenPackage(bytes);
  // Worksheets and chart sheets are numbered apart, as the saving program numbers them.
  EXPECT_TRUE(zip->Contains("xl/worksheets/sheet2.xml"));
  EXPECT_FALSE(zip->Contains("xl/worksheets/sheet3.xml"));
  ASSERT_TRUE(zip->Contains("xl/chartsheets/sheet1.xml"));
  EXPECT_NE(PartText(*zip, "[Content_Types].xml")
                .find("PartName=\"/xl/chartsheets/sheet1.xml\" ContentType=\"application/"
                      "vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml\""),
            std::string::npos);
  EXPECT_NE(PartText(*zip, "xl/_rels/workbook.xml.rels")
                .find("relationships/chartsheet\" Target=\"chartsheets/sheet1.xml\""),
            std::string::npos);
  EXPECT_NE(PartText(*zip, "xl/chartsheets/_rels/sheet1.xml.rels").find("Target=\"../drawings/"), std::string::npos);

  // Everything the original chart sheet part says is said again.
  const auto original = TZipReader::OpenFile(test::XlsxFixturePath("chartsheet.xlsx"));
  EXPECT_EQ(LostFacts(*original, *zip, "xl/chartsheets/sheet1.xml"),
            std::vector<std::string>{});

  TWorkbook again;
  TXlsxReader::LoadFromBytes(again, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  ExpectSalesBook(again);

  TWorkbook other;
  LoadChartsheetFixture(other, "chartsheet.openpyxl.xlsx");
  const std::string otherBytes = SaveToBytes(other);
  const auto otherZip = OpenPackage(otherBytes);
  const std::string part = PartText(*otherZip, "xl/chartsheets/sheet1.xml");
  EXPECT_NE(part.find("zoomToFit=\"1\""), std::string::npos) << part;
  EXPECT_NE(part.find("tabSelected=\"1\""), std::string::npos) << part;
}

// The other program reads our chart sheet as one: its copy in its own format
// holds the chart on the second table, which reads back as a chart sheet.
TEST(XlsxChartsheet, TheOtherProgramOpensOurChartSheets) {
  if (!HaveProgram("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  TWorkbook book;
  LoadChartsheetFixture(book, "chartsheet.xlsx");
  TTempDir dir;
  WriteFile(dir.File("ours.xlsx"), SaveToBytes(book));
  int status = 0;
  const std::string output = RunCommand("cd " + dir.Path().string() + " && timeout 180 soffice -env:UserInstallation=file://" +
                                            dir.File("profile") + " --headless --convert-to ods --outdir " +
                                            dir.File("out") + " ours.xlsx 2>&1",
                                        status);
  ASSERT_EQ(status, 0) << output;
  TWorkbook theirs;
  TOdsReader::LoadFromFile(theirs, U16(dir.File("out/ours.ods")));
  ASSERT_EQ(theirs.SheetCount(), 3);
  const TWorksheet& sheet = *theirs.GetSheet(1);
  EXPECT_EQ(U8(sheet.Name), "Sales chart");
  EXPECT_TRUE(sheet.IsChartSheet());
  ASSERT_NE(sheet.SheetChart(), nullptr);
  EXPECT_EQ(sheet.SheetChart()->Series().size(), 2u);
}
