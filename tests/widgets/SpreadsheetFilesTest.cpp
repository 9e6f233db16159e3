// The control's print settings taken from the selection and printing through
// the front end (the file commands both controls share are tested in
// tests/controls).

#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../print/PdfTestSupport.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.IO.Files.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "PrintTestSupport.h"
#include "TestSupport.h"

namespace corvanite {
namespace {

using TProgress = std::vector<std::pair<int32_t, std::u16string>>;

struct SpreadsheetFiles : ::testing::Test {
  TCorvanite Control;
  test::TPdfTempDir Dir;
  TProgress Progress;
  void SetUp() override {
    Control.SetPixelsPerInchOverride(96);
    Control.OnProgress = [this](TObject*, int32_t APercent, const std::u16string& AStatus) {
      Progress.emplace_back(APercent, AStatus);
    };
  }
  void TearDown() override { SetSharedOpenFuncForTesting(nullptr); }
  std::u16string Path(const char* AName) const { return U16(Dir.File(AName)); }
  TWorksheet& Sheet() { return *Control.ActiveSheet(); }
};

TEST_F(SpreadsheetFiles, PrintTitlesFromTheSelectionFollowTheUsedArea) {
  struct TCase {
    const char16_t* Range;
    bool Rows, Cols;
    int32_t First, Last;
  };
  for (const TCase& c : {TCase{u"A1:Z2", true, false, 1, 2}, TCase{u"A1:B50", false, true, 1, 2},
                         TCase{u"B2:C3", true, true, 2, 3}}) {
    Control.NewWorkbook();
    test::PutText(Sheet(), 10, 40, u"last");  // used up to column J and row 40
    Control.SelectRange(TCellRange::FromA1(c.Range));
    Control.SetPrintTitlesFromSelection();
    const TPageSetup& ps = Sheet().PageSetup();
    EXPECT_EQ(ps.HasTitleRows(), c.Rows) << U8(c.Range);
    EXPECT_EQ(ps.HasTitleCols(), c.Cols) << U8(c.Range);
    if (c.Rows) {
      EXPECT_EQ(ps.TitleRows().StartRow, c.First);
      EXPECT_EQ(ps.TitleRows().EndRow, c.Last);
    }
    if (c.Cols) {
      EXPECT_EQ(ps.TitleCols().StartCol, c.First);
      EXPECT_EQ(ps.TitleCols().EndCol, c.Last);
    }
  }
  Control.SelectRange(TCellRange::FromA1(u"C3:B2"));
  Control.SetPrintAreaFromSelection();
  EXPECT_EQ(Sheet().PageSetup().PrintArea().ToA1(), u"B2:C3");
  Control.ClearPrintArea();
  EXPECT_FALSE(Sheet().PageSetup().HasPrintArea());
}

TEST_F(SpreadsheetFiles, PrintGoesThroughTheFrontEndWithTheSelectionAndNoPagesIsFalse) {
  CORVANITE_REQUIRE_TOOL("pdfinfo");
  test::FillPages(Sheet(), 2);
  test::PdfPrinter(Dir.File("printed.pdf"));
  Control.SelectRange(TCellRange::FromA1(u"A1:A3"));
  TPrintJobSettings job;
  job.What = pwSelection;
  EXPECT_TRUE(Control.Print(job, false));
  EXPECT_NE(test::RunCommand("pdfinfo '" + Dir.File("printed.pdf") + "'").find("Pages:           1"),
            std::string::npos);
  job.FromPage = 3;
  EXPECT_FALSE(Control.Print(job, false));
}

}  // namespace
}  // namespace corvanite
