// The sample files the build puts beside the demo: the feature showcase that
// its generator writes, and the CSV and native workbook for the Open command.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Corvanite.Demo.Samples.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "DemoTestSupport.h"
#include "FileTestSupport.h"

namespace corvanite {
namespace {

using test::NumberAt;
using test::Shown;
using test::TextAt;

const std::filesystem::path kDemoDir(CORVANITE_TEST_DEMO_DIR);

// 120 x 19.5 + 60 x 89 + 75 x 19.5 + 12 x 240 + 45 x 89 + 18 x 240 + 95 x 19.5 + 30 x 89.
constexpr double kShowcaseRevenue = 2340 + 5340 + 1462.5 + 2880 + 4005 + 4320 + 1852.5 + 2670;

TEST(FeatureShowcase, TheGeneratedWorkbookReadsBackWithItsSheetsTablePivotChartsAndFormulas) {
  TWorkbook book;
  TXlsxReader::LoadFromFile(book, (kDemoDir / kFeatureShowcaseFileName).u16string());
  ASSERT_EQ(book.SheetCount(), 3);
  EXPECT_EQ(book.GetSheet(0)->Name, u"Formats");
  const TWorksheet& sales = *book.GetSheet(1);
  const TWorksheet& formulas = *book.GetSheet(2);
  EXPECT_EQ(sales.Name, u"Sales");
  EXPECT_NE(sales.Tables().FindByName(u"SalesTable"), nullptr);
  ASSERT_NE(sales.PivotTables().FindByName(u"RegionPivot"), nullptr);
  int32_t charts = 0;
  for (int32_t i = 0; i < sales.Drawings().Count(); ++i)
    if (sales.Drawings().GetItem(i)->Kind == sdkChart) ++charts;
  EXPECT_EQ(charts, 2);
  EXPECT_EQ(NumberAt(formulas, u"B1"), kShowcaseRevenue);
  EXPECT_EQ(Shown(book, formulas, u"B1"), u"$24,870.00");
  EXPECT_EQ(NumberAt(formulas, u"B3"), 120 + 75 + 95);  // lamp units
  EXPECT_EQ(NumberAt(formulas, u"B5"), 6);               // rows over 2,000
  EXPECT_EQ(TextAt(formulas, u"B6"), u"Regions: 8");
  const TWorksheet& formats = *book.GetSheet(0);
  EXPECT_EQ(Shown(book, formats, u"B4"), u"($42.50)");
  EXPECT_EQ(Shown(book, formats, u"B5"), u"37.5%");
}

// Another program reads the same package: its sheets, the table, the two
// charts and the formulas' stored results (openpyxl, warnings as errors).
TEST(FeatureShowcase, OpenpyxlReadsItsSheetsTableChartsAndStoredResults) {
  if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "openpyxl is not installed";
  const std::string script =
      "import openpyxl; wb = openpyxl.load_workbook('" + (kDemoDir / "CorvaniteFeatureShowcase.xlsx").string() +
      "', data_only=True); s = wb['Sales']; f = wb['Formulas']; "
      "print(wb.sheetnames, list(s.tables.keys()), len(s._charts), f['B1'].value, f['B6'].value)";
  FILE* pipe = ::popen(("/usr/bin/python3 -W error -c \"" + script + "\" 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  EXPECT_EQ(::pclose(pipe), 0) << out;
  EXPECT_EQ(out, "['Formats', 'Sales', 'Formulas'] ['SalesTable'] 2 24870 Regions: 8\n");
}

class ShowcaseLookup : public ::testing::Test {
 protected:
  void CopyShowcaseTo(const std::filesystem::path& ADir) {
    std::filesystem::create_directories(ADir);
    std::filesystem::copy_file(kDemoDir / kFeatureShowcaseFileName, ADir / kFeatureShowcaseFileName);
  }
  testing_files::TTempFolder FDir;
  TCorvanite FSheet;
};

TEST_F(ShowcaseLookup, OpensFromBesideTheProgramThenFromItsSamplesFolder) {
  const std::filesystem::path beside = FDir.Path();
  const std::filesystem::path samples = FDir.Path() / "samples";
  const struct {
    std::vector<std::filesystem::path> Copies;
    std::filesystem::path Where;
  } cases[] = {{{beside}, beside}, {{samples}, samples}, {{samples, beside}, beside}};
  for (const auto& c : cases) {
    std::filesystem::remove_all(FDir.Path());
    for (const std::filesystem::path& copy : c.Copies) CopyShowcaseTo(copy);
    FSheet.NewWorkbook();
    TScriptedDialogs dialogs;
    const std::filesystem::path opened = OpenFeatureShowcase(FSheet, FDir.Path());
    EXPECT_EQ(opened, c.Where / kFeatureShowcaseFileName);
    EXPECT_TRUE(dialogs.Messages().empty());
    ASSERT_EQ(FSheet.Workbook()->SheetCount(), 3);
    EXPECT_EQ(NumberAt(*FSheet.Workbook()->GetSheet(2), u"B1"), kShowcaseRevenue);
  }
}

TEST_F(ShowcaseLookup, WhenTheFileIsRenamedAwayAMessageSaysSoAndTheWorkbookStays) {
  CopyShowcaseTo(FDir.Path());
  std::filesystem::rename(FDir.Path() / kFeatureShowcaseFileName, FDir.Path() / "Showcase-old.xlsx");
  FSheet.NewWorkbook();
  FSheet.Workbook()->GetSheet(0)->Name = u"Mine";
  FSheet.SelectCell(2, 3);
  TScriptedDialogs dialogs;
  EXPECT_TRUE(OpenFeatureShowcase(FSheet, FDir.Path()).empty());
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_EQ(dialogs.Messages()[0].Message,
            "CorvaniteFeatureShowcase.xlsx not found next to the demo (or under samples/).");
  EXPECT_EQ(FSheet.Workbook()->SheetCount(), 1);
  EXPECT_EQ(FSheet.Workbook()->GetSheet(0)->Name, u"Mine");
  EXPECT_EQ(FSheet.ActiveCol(), 2);
}

TEST_F(ShowcaseLookup, AShowcaseThatDoesNotReadRaisesTheLoadErrorWithoutAMessage) {
  std::ofstream(FDir.Path() / kFeatureShowcaseFileName, std::ios::binary) << "not a package";
  TScriptedDialogs dialogs;
  EXPECT_ANY_THROW(OpenFeatureShowcase(FSheet, FDir.Path()));
  EXPECT_TRUE(dialogs.Messages().empty());
}

TEST(DemoSamples, TheCsvAndTheNativeWorkbookBesideTheProgramOpenInTheControl) {
  TCorvanite sheet;
  sheet.LoadFromFile((kDemoDir / "Orders.csv").u16string());
  const TWorksheet& orders = *sheet.Workbook()->GetSheet(0);
  EXPECT_EQ(TextAt(orders, u"B1"), u"Customer");
  EXPECT_EQ(NumberAt(orders, u"C3"), 480.5);
  EXPECT_EQ(TextAt(orders, u"B6"), u"Elmwood Print Shop");

  sheet.LoadFromFile((kDemoDir / "Budget.cvn").u16string());
  const TWorkbook& book = *sheet.Workbook();
  const TWorksheet& budget = *book.GetSheet(0);
  EXPECT_EQ(budget.Name, u"Budget");
  // Planned 2,890 less actual 2,615.90, each line's difference summed.
  EXPECT_NEAR(NumberAt(budget, u"D7"), 274.1, 1e-9);
  EXPECT_EQ(Shown(book, budget, u"D7"), u"274.10");
  EXPECT_EQ(budget.FrozenRows(), 1);
}

}  // namespace
}  // namespace corvanite
