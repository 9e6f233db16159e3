// The shared page loop on a PDF printer: pages turned and sized one by one
// when asked, the callback's painter and resolution, and the letterbox.

#include <QPainter>
#include <QPrinter>

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "../print/PdfTestSupport.h"
#include "Corvanite.Print.Engine.h"
#include "Corvanite.Qt.PagePrinter.h"
#include "PrintTestSupport.h"
#include "TestSupport.h"

namespace corvanite {
namespace {

// Prints a two-sheet workbook, landscape Letter then portrait Legal, in two passes through one
// printer, and reads the page sizes back from the PDF with pdfinfo. The printer is shared with
// other print tests, so the page loop has to hand it back with the layout and copy count it was
// given.
TEST(PagePrinter, EachPageCanTurnAndSizeThePrinterAndAllIsRestoredAfterwards) {
  CORVANITE_REQUIRE_TOOL("pdfinfo");
  test::TPdfTempDir dir;
  const std::string path = dir.File("pages.pdf");
  QPrinter& printer = test::PdfPrinter(path);
  // Set after PdfPrinter, which puts the count at 1. A value other than the 2 passes requested
  // below shows that the loop takes its passes from its argument and leaves the printer's own
  // count alone.
  printer.setCopyCount(4);
  TWorkbook book;
  test::PutText(*book.GetSheet(0), 1, 1, u"Wide");
  book.GetSheet(0)->PageSetup().Orientation = poLandscape;
  TWorksheet* legal = book.AddSheet(u"Legal");
  test::PutText(*legal, 1, 1, u"Long");
  legal->PageSetup().SetPaperSize(psLegal);
  TPrintJobSettings job;
  job.What = pwEntireWorkbook;
  const auto doc = TPrintEngine::BuildDocument(&book, job, {}, 0, 96, u"");
  ASSERT_EQ(doc->Count(), 2);

  std::vector<int32_t> painted;
  int32_t resolution = 0;
  TPagePrintOptions options;
  options.Orientation = TPrintOrientationRule::EachPage;
  options.PaperPerPage = true;
  ASSERT_TRUE(PrintDocumentPages(printer, doc.get(), 2, options,
                                 [&](QPainter& APainter, const TPrintPageInfo&, int32_t AIndex, int32_t AResolution) {
                                   painted.push_back(AIndex);
                                   resolution = AResolution;
                                   APainter.fillRect(0, 0, 100, 100, Qt::black);
                                 }));
  // Passes run whole: pages 0 and 1, then 0 and 1 again, not 0, 0, 1, 1.
  EXPECT_EQ(painted, (std::vector<int32_t>{0, 1, 0, 1}));
  EXPECT_EQ(resolution, printer.resolution());
  std::istringstream info(test::RunCommand("pdfinfo -f 1 -l 4 '" + path + "'"));
  std::vector<std::string> sizes;
  for (std::string line; std::getline(info, line);) {
    // Keeps only the per-page size lines; " size:" is 6 characters, so the fields start at + 6.
    const size_t at = line.find(" size:");
    if (line.rfind("Page ", 0) != 0 || at == std::string::npos) continue;
    std::istringstream fields(line.substr(at + 6));
    std::string w, x, h;
    fields >> w >> x >> h;
    sizes.push_back(w + " x " + h);
  }
  // Points, 72 to the inch: Letter turned is 11 x 8.5 inches, 792 x 612, and Legal is 8.5 x 14,
  // 612 x 1008.
  EXPECT_EQ(sizes, (std::vector<std::string>{"792 x 612", "612 x 1008", "792 x 612", "612 x 1008"}));
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
  EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::Letter);
  EXPECT_EQ(printer.copyCount(), 4);
  EXPECT_FALSE(printer.fullPage());

  // Nothing to print: false, and the callback is never called.
  TPrintDocument empty(&book, u"");
  EXPECT_FALSE(PrintDocumentPages(printer, &empty, 1, options, [&](QPainter&, const TPrintPageInfo&, int32_t, int32_t) {
    ADD_FAILURE();
  }));
}

TEST(PagePrinter, LetterboxKeepsThePageShapeCentredInTheTarget) {
  struct TCase {
    double W, H;
    QRectF Target, Want;
  };
  // The page grows or shrinks by the smaller of the two ratios and is centred. For 100 x 50 in 200
  // x 200, min(2, 4) = 2 gives 200 x 100, and top = 10 + (200 - 100) / 2 = 60. A page with no
  // width has no ratio, so the whole target comes back.
  for (const TCase& c : {TCase{816, 1056, QRectF(0, 0, 816, 1056), QRectF(0, 0, 816, 1056)},
                         TCase{100, 50, QRectF(10, 10, 200, 200), QRectF(10, 60, 200, 100)},
                         TCase{50, 100, QRectF(0, 0, 200, 100), QRectF(75, 0, 50, 100)},
                         TCase{0, 100, QRectF(0, 0, 20, 30), QRectF(0, 0, 20, 30)}}) {
    const QRectF got = LetterboxRect(c.W, c.H, c.Target);
    EXPECT_NEAR(got.left(), c.Want.left(), 1e-9);
    EXPECT_NEAR(got.top(), c.Want.top(), 1e-9);
    EXPECT_NEAR(got.width(), c.Want.width(), 1e-9);
    EXPECT_NEAR(got.height(), c.Want.height(), 1e-9);
  }
}

}  // namespace
}  // namespace corvanite
