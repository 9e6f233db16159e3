// The printing front end on a PDF printer: copies as whole passes, the job's
// orientation from its first page, the page surface at the page's scale, the
// two dialogs of a job, and the failures (no pages, a printer that cannot open).

#include <QImage>
#include <QPrintDialog>
#include <QPrinter>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "../print/PdfTestSupport.h"
#include "Corvanite.Print.Engine.h"
#include "Corvanite.Print.Vcl.Forms.h"
#include "Corvanite.Print.Vcl.h"
#include "Corvanite.Qt.Dialogs.h"
#include "PrintTestSupport.h"
#include "GridViewTestSupport.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

namespace corvanite {
namespace {

using test::RunCommand;

// Page APage of the PDF rasterised by poppler at ADPI.
QImage RenderPdfPage(const std::string& APath, int APage, int ADPI) {
  const std::string prefix = APath + "-page" + std::to_string(APage);
  RunCommand("pdftoppm -png -singlefile -r " + std::to_string(ADPI) + " -f " + std::to_string(APage) + " -l " +
             std::to_string(APage) + " '" + APath + "' '" + prefix + "'");
  return QImage(QString::fromStdString(prefix + ".png"));
}

// The colour right of the text in cell A1 of a default Letter page (margins 0.7 and 0.75 inch), in a 96-dpi raster.
QRgb A1Colour(const QImage& APage) { return APage.pixel(67 + 58, 72 + 10); }

// The height of the ink in the top quarter of the page's raster.
int InkHeight(const QImage& APage) {
  int top = -1, bottom = -1;
  for (int y = 0; y < APage.height() / 4; ++y) {
    for (int x = 0; x < APage.width(); ++x) {
      if (qGray(APage.pixel(x, y)) < 128) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    }
  }
  return top < 0 ? 0 : bottom - top + 1;
}

int PageCount(const std::string& APath) {
  const std::string info = RunCommand("pdfinfo '" + APath + "'");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// Width and height in points of each page, from pdfinfo.
std::vector<std::pair<double, double>> PageSizes(const std::string& APath, int APages) {
  std::istringstream info(RunCommand("pdfinfo -f 1 -l " + std::to_string(APages) + " '" + APath + "'"));
  std::vector<std::pair<double, double>> sizes;
  for (std::string line; std::getline(info, line);) {
    const size_t at = line.find(" size: ");
    if (line.rfind("Page ", 0) != 0 || at == std::string::npos) continue;
    std::istringstream fields(line.substr(at + 7));
    double w = 0, h = 0;
    std::string x;
    fields >> w >> x >> h;
    sizes.emplace_back(w, h);
  }
  return sizes;
}

class PrintFrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    CORVANITE_REQUIRE_TOOL("pdfinfo");
    FPath = FDir.File("out.pdf");
    test::PdfPrinter(FPath);
  }
  test::TPdfTempDir FDir;
  std::string FPath;
  TWorkbook FBook;
};

TEST_F(PrintFrontEnd, CopiesPrintAsWholePassesOverTheDocument) {
  test::FillPages(*FBook.GetSheet(0), 2, true);
  TPrintJobSettings job;
  job.Copies = 3;
  job.Collate = false;  // carried only: copies are always whole passes
  ASSERT_TRUE(TCorvanitePrintVcl::ExecutePrint(nullptr, &FBook, job, {}, 0, u"", false));
  ASSERT_EQ(PageCount(FPath), 6);
  // The surface draws text as outlines, so each page's first cell carries its own fill to tell the pages apart.
  for (int page = 1; page <= 6; ++page) {
    const QRgb colour = A1Colour(RenderPdfPage(FPath, page, 96));
    EXPECT_TRUE(test::SameColor(colour, page % 2 == 1 ? test::kPageFills[0] : test::kPageFills[1], 8)) << "page " << page;
  }
  EXPECT_EQ(test::QpdfProblems(FPath), "");
  // The printer prints one copy of what it is sent and keeps its own count.
  EXPECT_EQ(TCorvanitePrintVcl::Printer().copyCount(), 1);

  // Copies below 1 print once.
  job.Copies = 0;
  ASSERT_TRUE(TCorvanitePrintVcl::ExecutePrint(nullptr, &FBook, job, {}, 0, u"", false));
  EXPECT_EQ(PageCount(FPath), 2);
}

TEST_F(PrintFrontEnd, ALandscapeFirstPagePrintsTheWholeJobLandscapeAndThePrinterTurnsBack) {
  FBook.GetSheet(0)->PageSetup().Orientation = poLandscape;
  test::PutText(*FBook.GetSheet(0), 1, 1, u"Wide");
  TWorksheet* second = FBook.AddSheet(u"Tall");
  test::PutText(*second, 1, 1, u"Tall");
  TPrintJobSettings job;
  job.What = pwEntireWorkbook;
  ASSERT_TRUE(TCorvanitePrintVcl::ExecutePrint(nullptr, &FBook, job, {}, 0, u"", false));
  const auto sizes = PageSizes(FPath, 2);
  ASSERT_EQ(sizes.size(), 2u);
  for (const auto& [w, h] : sizes) {
    EXPECT_NEAR(w, 792, 1);
    EXPECT_NEAR(h, 612, 1);
  }
  EXPECT_EQ(TCorvanitePrintVcl::Printer().pageLayout().orientation(), QPageLayout::Portrait);
}

TEST_F(PrintFrontEnd, APageAtHalfScaleDrawsOnAHalfResolutionSurface) {
  EXPECT_EQ(TCorvanitePrintVcl::PageSurfaceDPI(50), 48);
  EXPECT_EQ(TCorvanitePrintVcl::PageSurfaceDPI(100), 96);
  EXPECT_EQ(TCorvanitePrintVcl::PageSurfaceDPI(0), 1);
  // On paper: the cell text of a 50 % page is half as tall as at 100 %, at the printer's 1200 dpi.
  TWorksheet& sheet = *FBook.GetSheet(0);
  test::PutText(sheet, 1, 1, u"Scaled");
  TPrintJobSettings job;
  ASSERT_TRUE(TCorvanitePrintVcl::ExecutePrint(nullptr, &FBook, job, {}, 0, u"", false));
  const int full = InkHeight(RenderPdfPage(FPath, 1, 300));
  sheet.PageSetup().ScalePercent = 50;
  ASSERT_TRUE(TCorvanitePrintVcl::ExecutePrint(nullptr, &FBook, job, {}, 0, u"", false));
  const int half = InkHeight(RenderPdfPage(FPath, 1, 300));
  ASSERT_GT(full, 20);
  EXPECT_NEAR(double(half) / full, 0.5, 0.1) << full << " " << half;
}

TEST_F(PrintFrontEnd, NoPagesPrintNothingAndReturnFalseAndAPrinterThatCannotOpenRaises) {
  test::PutText(*FBook.GetSheet(0), 1, 1, u"One page");
  TPrintJobSettings job;
  job.FromPage = 5;
  EXPECT_FALSE(TCorvanitePrintVcl::ExecutePrint(nullptr, &FBook, job, {}, 0, u"", false));
  EXPECT_FALSE(std::filesystem::exists(FPath));
  EXPECT_FALSE(TCorvanitePrintVcl::PrintDocument(nullptr, 1));

  FBook.GetSheet(0)->PageSetup().Orientation = poLandscape;
  test::PdfPrinter(FDir.File("missing-folder/out.pdf"));
  job.FromPage = 0;
  EXPECT_EQ(test::MessageOf([&] { (void)TCorvanitePrintVcl::ExecutePrint(nullptr, &FBook, job, {}, 0, u"", false); }),
            u"Printing failed");
  EXPECT_EQ(TCorvanitePrintVcl::Printer().pageLayout().orientation(), QPageLayout::Portrait);
}

TEST_F(PrintFrontEnd, AJobWithDialogsTakesTheJobDialogThenTheSystemDialog) {
  test::FillPages(*FBook.GetSheet(0), 2, true);
  TPrintJobSettings job;
  {
    // Cancelling the system dialog after OK in the job dialog: false, the job holds the first dialog's values.
    TScriptedDialogs script;
    int seededCopies = -1;
    script.AnswerDialog([](QDialog& ADialog) {
      auto& form = dynamic_cast<TPrintDialogForm&>(ADialog);
      form.What(2)->setChecked(true);
      form.Copies()->setText(QStringLiteral("0"));
      form.FromPage()->setText(QStringLiteral("2"));
      return int(QDialog::Accepted);
    });
    script.AnswerDialog([&seededCopies](QDialog& ADialog) {
      seededCopies = qobject_cast<QPrintDialog*>(&ADialog)->printer()->copyCount();
      return int(QDialog::Rejected);
    });
    EXPECT_FALSE(TCorvanitePrintVcl::ExecutePrint(nullptr, &FBook, job, {}, 0, u"", true));
    EXPECT_EQ(script.DialogTitles(), (std::vector<std::string>{"Print", script.DialogTitles().back()}));
    EXPECT_EQ(seededCopies, 1);
    EXPECT_EQ(job.What, pwEntireWorkbook);
    EXPECT_EQ(job.Copies, 1);
    EXPECT_EQ(job.FromPage, 2);
    EXPECT_FALSE(std::filesystem::exists(FPath));
  }
  {
    // OK in both: the system dialog's copies print, from page 2 on.
    TScriptedDialogs script;
    script.AnswerDialog([](QDialog&) { return int(QDialog::Accepted); });
    script.AnswerDialog([](QDialog& ADialog) {
      qobject_cast<QPrintDialog*>(&ADialog)->printer()->setCopyCount(2);
      return int(QDialog::Accepted);
    });
    EXPECT_TRUE(TCorvanitePrintVcl::ExecutePrint(nullptr, &FBook, job, {}, 0, u"", true));
    EXPECT_EQ(job.Copies, 2);
    ASSERT_EQ(PageCount(FPath), 2);
    EXPECT_TRUE(test::SameColor(A1Colour(RenderPdfPage(FPath, 1, 96)), test::kPageFills[1], 8));
    EXPECT_TRUE(test::SameColor(A1Colour(RenderPdfPage(FPath, 2, 96)), test::kPageFills[1], 8));
  }
  {
    TScriptedDialogs script;  // the job dialog cancelled: nothing more is asked
    EXPECT_FALSE(TCorvanitePrintVcl::ExecutePrint(nullptr, &FBook, job, {}, 0, u"", true));
    EXPECT_EQ(script.DialogTitles().size(), 1u);
  }
}

TEST(PrintJobDialog, LoadsTheJobAndReadsTypedNumbersWithTheirDefaults) {
  TPrintJobSettings job;
  job.What = pwEntireWorkbook;
  job.Copies = -3;
  TPrintDialogForm form(nullptr, job);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Print"));
  EXPECT_TRUE(form.What(2)->isChecked());
  EXPECT_EQ(form.FromPage()->text(), QString());
  EXPECT_EQ(form.ToPage()->text(), QString());
  EXPECT_EQ(form.Copies()->text(), QStringLiteral("1"));
  EXPECT_TRUE(form.Collate()->isChecked());
  EXPECT_EQ(form.ReadBack().What, pwEntireWorkbook);
  struct TCase {
    const char* From;
    const char* To;
    const char* Copies;
    int32_t WantFrom, WantTo, WantCopies;
  };
  for (const TCase& c : {TCase{"", "", "0", 0, 0, 1}, TCase{"abc", "7", "abc", 0, 7, 1},
                         TCase{" 3 ", "-2", "4", 3, -2, 4}, TCase{"2.5", "99999999999", "-1", 0, 0, 1}}) {
    form.FromPage()->setText(QString::fromUtf8(c.From));
    form.ToPage()->setText(QString::fromUtf8(c.To));
    form.Copies()->setText(QString::fromUtf8(c.Copies));
    const TPrintJobSettings read = form.ReadBack();
    EXPECT_EQ(read.FromPage, c.WantFrom) << c.From;
    EXPECT_EQ(read.ToPage, c.WantTo) << c.To;
    EXPECT_EQ(read.Copies, c.WantCopies) << c.Copies;
  }
  form.What(0)->setChecked(true);
  form.IgnorePrintArea()->setChecked(true);
  form.Collate()->setChecked(false);
  const TPrintJobSettings read = form.ReadBack();
  EXPECT_EQ(read.What, pwSelection);
  EXPECT_TRUE(read.IgnorePrintArea);
  EXPECT_FALSE(read.Collate);
}

}  // namespace
}  // namespace corvanite
