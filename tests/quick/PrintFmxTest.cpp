// The Qt Quick control's print front end: the page-setup and print dialogs,
// the preview, and printing into PDF files read back with poppler's tools.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Cell.h"
#include "Corvanite.Print.Engine.h"
#include "Corvanite.Print.Fmx.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "QuickTestSupport.h"

namespace corvanite {
namespace {

// Fills small workbooks, prints them through the print front end into a PDF in a temporary folder,
// and measures the outcome by running pdfinfo and pdftoppm, so the PDF tests need both tools on
// the path. The printer and the modal runner are static hooks on TCorvanitePrintFmx: whatever a
// test installs stays in force for later tests until it is cleared, and must be cleared before the
// object behind it dies. Dialog tests answer the modal forms through that runner, while preview
// tests call a shown form's handlers directly and compare its label, zoom and page setup.
void Put(TWorksheet& ASheet, int32_t ACol, int32_t ARow, std::u16string AText) {
  TCell cell;
  cell.Value = TCellValue::FromText(std::move(AText));
  ASheet.SetCell(TCellAddress{ACol, ARow}, cell);
}

// A sheet of APages pages, one per row band; page i holds i lines of text.
void FillPages(TWorksheet& ASheet, int32_t APages) {
  int32_t row = 1;
  for (int32_t page = 1; page <= APages; ++page) {
    // For APages 3 the pages start at rows 1, 2 and 4 and hold 1, 2 and 3 lines. The ink height
    // therefore grows with the page number, which lets a test tell the pages of a PDF apart.
    for (int32_t line = 0; line < page; ++line) Put(ASheet, 1, row++, u"XXXXXXXXXXXXXXXXXXXXXXXX");
    if (page < APages) ASheet.PageSetup().AddRowBreak(row);  // the next page begins at row
  }
}

// Answers the modal dialogs of the print front end while it lives.
class TModalScript {
 public:
  // The installed lambda keeps a pointer to this object for its count, so the script must stay
  // where it was built and outlive each dialog it answers.
  explicit TModalScript(TCorvanitePrintFmx::TModalRunner ARunner) {
    TCorvanitePrintFmx::SetModalRunner([this, runner = std::move(ARunner)](QDialog& ADialog) {
      ++FRuns;
      return runner(ADialog);
    });
  }
  // Clears the hook instead of restoring an earlier runner, so two scripts must not overlap. The
  // tests close one in its own block before opening the next.
  ~TModalScript() { TCorvanitePrintFmx::SetModalRunner(nullptr); }
  [[nodiscard]] int Runs() const { return FRuns; }

 private:
  int FRuns = 0;
};

// Returns what the command wrote to standard output, or an empty string if the pipe cannot be
// opened. The exit status is dropped, so a failing tool shows up only as missing pages or sizes in
// the callers' checks.
std::string Run(const std::string& ACommand) {
  std::string out;
  if (FILE* pipe = popen(ACommand.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  return out;
}

// Page sizes in points as pdfinfo reports them, one per page.
std::vector<std::pair<int, int>> PdfPageSizes(const QString& APath) {
  // Without a page range pdfinfo reports only the first page's size; the range makes it print one
  // size line per page.
  const std::string info = Run("pdfinfo -f 1 -l 999 '" + APath.toStdString() + "' 2>/dev/null");
  std::vector<std::pair<int, int>> sizes;
  size_t at = 0;
  while ((at = info.find(" size: ", at)) != std::string::npos) {
    double w = 0, h = 0;
    // The "File size:" line matches the search too, but it has no " x " and second number, so
    // sscanf returns 1 and it is skipped. Adding 0.5 before the cast rounds to whole points:
    // 841.89 becomes 842.
    if (std::sscanf(info.c_str() + at, " size: %lf x %lf", &w, &h) == 2)
      sizes.emplace_back(static_cast<int>(w + 0.5), static_cast<int>(h + 0.5));
    // Steps over the 7 characters of " size: "; otherwise find would return the same match
    // forever.
    at += 7;
  }
  return sizes;
}

// The ink height of each page of a PDF, rasterised at a low resolution.
std::vector<int> PdfInkHeights(const QString& APath, const QString& AFolder) {
  Run("pdftoppm -r 24 -png '" + APath.toStdString() + "' '" + AFolder.toStdString() + "/page'");
  std::vector<int> heights;
  QDir folder(AFolder);
  // pdftoppm pads page numbers to equal width, so sorting by name gives page order. Images from an
  // earlier call in the same folder would be counted again, so a folder serves for one call.
  for (const QString& name : folder.entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name)) {
    const QImage page(folder.filePath(name));
    int top = -1, bottom = -1;
    // Rows are scanned downwards: the first dark one fixes top and each later one moves bottom.
    // Faint grey from smoothing, 160 and above, is not counted as ink.
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (qGray(page.pixel(x, y)) < 160) {
          if (top < 0) top = y;
          bottom = y;
        }
    // A blank page still adds an entry, 0, so the vector's size is the page count. Ink from row 10
    // to row 13 gives 4.
    heights.push_back(top < 0 ? 0 : bottom - top + 1);
  }
  return heights;
}

class PdfPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FPath = FDir.filePath(QStringLiteral("out.pdf"));
    FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    FPrinter->setOutputFormat(QPrinter::PdfFormat);
    FPrinter->setOutputFileName(FPath);
    // The front end gets a plain pointer and the fixture keeps ownership, so TearDown has to clear
    // the hook before FPrinter is destroyed.
    TCorvanitePrintFmx::SetPrinter(FPrinter.get());
  }
  void TearDown() override { TCorvanitePrintFmx::SetPrinter(nullptr); }

  // Declared before the printer, so it is destroyed after it and the folder outlasts the printer
  // writing into it.
  QTemporaryDir FDir;
  QString FPath;
  std::unique_ptr<QPrinter> FPrinter;
};

TEST_F(PdfPrinter, CopiesAreWholeSetsAndEachPageKeepsItsOrientation) {
  TWorkbook book;
  FillPages(*book.GetSheet(0), 3);
  TWorksheet* wide = book.AddSheet(u"Wide");
  Put(*wide, 1, 1, u"landscape");
  wide->PageSetup().Orientation = poLandscape;
  TPrintJobSettings job;
  job.Copies = 2;
  job.Collate = false;  // sets are whole whatever collation says
  ASSERT_TRUE(TCorvanitePrintFmx::ExecutePrint(nullptr, &book, job, {}, 0, u"book.xlsx", false));
  const std::vector<int> inks = PdfInkHeights(FPath, FDir.path());
  // Two sets of the first sheet's three pages. The sheet "Wide" is not among them, because the
  // job's default choice prints only the active sheet, index 0 here.
  ASSERT_EQ(inks.size(), 6u);
  // Rising heights show the order 1, 2, 3. Copies printed page by page would give 1, 1, 2 and fail
  // here.
  EXPECT_LT(inks[0], inks[1]);
  EXPECT_LT(inks[1], inks[2]);
  EXPECT_EQ(std::vector<int>(inks.begin() + 3, inks.end()), std::vector<int>(inks.begin(), inks.begin() + 3));
  for (const auto& size : PdfPageSizes(FPath)) EXPECT_EQ(size, std::make_pair(612, 792));

  // The whole workbook: three Letter portrait pages, then the landscape one.
  job.Copies = 1;
  job.What = pwEntireWorkbook;
  ASSERT_TRUE(TCorvanitePrintFmx::ExecutePrint(nullptr, &book, job, {}, 0, u"book.xlsx", false));
  // Only the sizes are read after this second run, since the first run's six page images are still
  // in the folder.
  const auto sizes = PdfPageSizes(FPath);
  ASSERT_EQ(sizes.size(), 4u);
  EXPECT_EQ(sizes[2], std::make_pair(612, 792));
  EXPECT_EQ(sizes[3], std::make_pair(792, 612));
}

TEST_F(PdfPrinter, APrinterThatDoesNotBeginReportsAndPrintsNothing) {
  // The folder does not exist, so the PDF file cannot be created and printing fails at its start.
  FPrinter->setOutputFileName(FDir.filePath(QStringLiteral("missing/folder/out.pdf")));
  TWorkbook book;
  Put(*book.GetSheet(0), 1, 1, u"text");
  TScriptedDialogs dialogs;
  TPrintJobSettings job;
  EXPECT_FALSE(TCorvanitePrintFmx::ExecutePrint(nullptr, &book, job, {}, 0, u"", false));
  ASSERT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_EQ(dialogs.Messages()[0].Message, "No printers are installed or the printer is unavailable.");
  // Nothing to print is no failure.
  EXPECT_TRUE(TCorvanitePrintFmx::PrintDocument(nullptr, 1));
  EXPECT_EQ(dialogs.Messages().size(), 1u);
}

TEST(FmxPrintDialogs, PageSetupWritesOnOkOnly) {
  TPageSetup ps;
  ps.SetPaperSize(psExecutive);
  ps.SetPrintArea(TCellRange::FromA1(u"B2:D9"));
  ps.MarginLeft = 1.25;
  // Without a page setup the call has to return false before any dialog opens, as no script is
  // installed yet to answer one.
  EXPECT_FALSE(TCorvanitePrintFmx::ShowPageSetup(nullptr, nullptr));
  {
    TModalScript script([](QDialog& ADialog) {
      // The reference cast throws std::bad_cast if some other dialog is opened, so the checks
      // cannot run against the wrong form.
      auto& form = dynamic_cast<TFmxPageSetupForm&>(ADialog);
      EXPECT_EQ(form.FPaper->currentText(), QStringLiteral("Executive"));  // an item of its own
      EXPECT_EQ(form.FPrintArea->text(), QStringLiteral("B2:D9"));
      EXPECT_EQ(form.FML->text(), QStringLiteral("1.25"));
      // Bad input is handled field by field, as the checks after the dialog show: an unreadable
      // print area keeps B2:D9, a scale of 900 is cut to 400, and an unreadable margin becomes
      // 0.7, not the earlier 1.25.
      form.FPrintArea->setText(QStringLiteral("not a reference"));
      form.FScale->setText(QStringLiteral("900"));
      form.FML->setText(QStringLiteral("abc"));
      form.FOrientation->setCurrentIndex(1);
      return static_cast<int>(QDialog::Accepted);
    });
    EXPECT_TRUE(TCorvanitePrintFmx::ShowPageSetup(nullptr, &ps));
    EXPECT_EQ(script.Runs(), 1);
  }
  EXPECT_EQ(ps.PaperSize(), psExecutive);  // kept, not turned into Letter
  EXPECT_TRUE(ps.HasPrintArea());
  EXPECT_EQ(ps.PrintArea().ToA1(), u"B2:D9");
  EXPECT_EQ(ps.ScalePercent, 400);
  EXPECT_DOUBLE_EQ(ps.MarginLeft, 0.7);
  EXPECT_EQ(ps.Orientation, poLandscape);
  {
    TModalScript script([](QDialog& ADialog) {
      auto& form = dynamic_cast<TFmxPageSetupForm&>(ADialog);
      // Blank text removes the print area, unlike unreadable text, which leaves it alone.
      form.FPrintArea->setText(QStringLiteral("  "));
      form.FPaper->setCurrentIndex(2);  // A4
      return static_cast<int>(QDialog::Accepted);
    });
    EXPECT_TRUE(TCorvanitePrintFmx::ShowPageSetup(nullptr, &ps));
  }
  EXPECT_FALSE(ps.HasPrintArea());
  EXPECT_EQ(ps.PaperSize(), psA4);
  {
    TModalScript script([](QDialog& ADialog) {
      dynamic_cast<TFmxPageSetupForm&>(ADialog).FScale->setText(QStringLiteral("50"));
      return static_cast<int>(QDialog::Rejected);
    });
    EXPECT_FALSE(TCorvanitePrintFmx::ShowPageSetup(nullptr, &ps));
  }
  EXPECT_EQ(ps.ScalePercent, 400);
}

TEST(FmxPrintDialogs, PrintDialogReadsCopiesAndPagesLeniently) {
  TPrintJobSettings job;
  job.FromPage = 2;
  job.Copies = 0;
  TFmxPrintDialogForm form(nullptr, job);
  EXPECT_EQ(form.FFromPage->text(), QStringLiteral("2"));
  EXPECT_EQ(form.FToPage->text(), QString());
  EXPECT_EQ(form.FCopies->text(), QStringLiteral("1"));
  EXPECT_EQ(form.FWhat->currentIndex(), 1);
  form.FCopies->setText(QString());
  form.FFromPage->setText(QStringLiteral("abc"));
  form.FWhat->setCurrentIndex(2);
  // SaveToJob returns a separate job, so the FromPage of 0 read from "abc" does not reach job,
  // which still holds 2 at the end.
  TPrintJobSettings saved = form.SaveToJob();
  EXPECT_EQ(saved.Copies, 1);
  EXPECT_EQ(saved.FromPage, 0);
  EXPECT_EQ(saved.What, pwEntireWorkbook);
  form.FCopies->setText(QStringLiteral("0"));
  EXPECT_EQ(form.SaveToJob().Copies, 1);

  // A cancelled dialog prints nothing and leaves the job.
  TModalScript script([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
  TWorkbook book;
  EXPECT_FALSE(TCorvanitePrintFmx::ExecutePrint(nullptr, &book, job, {}, 0, u"", true));
  EXPECT_EQ(job.FromPage, 2);
}

TEST(FmxPrintDialogs, PaperNames) {
  EXPECT_EQ(PaperSizeToText(psExecutive), u"Executive");
  // B4 has no name of its own here and turns into Letter in both directions. Passing a page
  // setup's size through these functions would thus lose it, which is why the forms must show such
  // a size as an extra item.
  EXPECT_EQ(PaperSizeToText(psB4), u"Letter");
  EXPECT_EQ(TextToPaperSize(u"tabloid"), psTabloid);
  EXPECT_EQ(TextToPaperSize(u"B4"), psLetter);
}

// A shown preview whose preview area measures AWidth x AHeight.
std::unique_ptr<TFmxPrintPreviewForm> OpenPreview(TWorkbook& ABook, int AWidth, int AHeight) {
  auto form = std::make_unique<TFmxPrintPreviewForm>(nullptr, &ABook, TPrintJobSettings{}, TCellRange{}, 0, u"");
  form->show();
  // The form's other parts take 300 pixels of width and 40 of height, so the rest is the preview
  // area.
  form->resize(300 + AWidth, 40 + AHeight);
  // Lets the show and resize events arrive, so that the fitted zoom is worked out before the
  // caller reads it.
  QApplication::processEvents();
  return form;
}

TEST(FmxPrintPreview, OpensFittedAndZoomsInSteps) {
  TWorkbook book;
  FillPages(*book.GetSheet(0), 7);
  auto form = OpenPreview(book, 760, 690);
  // The zoom figures below hold only for this exact area, so the test stops if the layout differs.
  ASSERT_EQ(form->PreviewArea()->viewport()->size(), QSize(760, 690));
  ASSERT_EQ(form->Document()->Count(), 7);
  EXPECT_EQ(form->Zoom(), 61);  // Trunc(min(720 x 100 / 816, 650 x 100 / 1056))
  EXPECT_TRUE(form->FitPreview());
  // The page is 816 x 1056 at 100%. At 61% that is 497.76 x 644.16, rounded to whole pixels.
  EXPECT_EQ(form->Image()->size(), QSize(498, 644));
  const QImage shot = form->Image()->pixmap().toImage();
  test::SaveSnapshot(shot, "PreviewFirstPage");
  EXPECT_FALSE(test::InkBox(shot).isEmpty());
  form->ZoomInClick();
  // A step is 25, here from 61 to 86, and it also ends fitting.
  EXPECT_EQ(form->Zoom(), 86);
  EXPECT_FALSE(form->FitPreview());
  form->resize(1300, 503);  // no longer fitting: the zoom stays
  QApplication::processEvents();
  EXPECT_EQ(form->Zoom(), 86);
  form->FitClick();
  EXPECT_EQ(form->Zoom(), 40);  // 423 x 100 / 1056 = 40.06
  form->ZoomOutClick();
  // A full step down from 40 would give 15; the zoom stops at its lower limit of 25.
  EXPECT_EQ(form->Zoom(), 25);
  form->ZoomOutClick();
  EXPECT_EQ(form->Zoom(), 25);
}

TEST(FmxPrintPreview, PagesAndTheLabel) {
  TWorkbook book;
  FillPages(*book.GetSheet(0), 7);
  auto form = OpenPreview(book, 760, 568);  // fits at 50
  ASSERT_EQ(form->Zoom(), 50);
  form->ZoomInClick();
  form->NextClick();
  form->NextClick();
  EXPECT_EQ(form->LabelText(), QStringLiteral("Page 3 of 7  (75%)"));
  // Starting at index 2, four clicks reach the last page, index 6, and the other two change
  // nothing.
  for (int i = 0; i < 6; ++i) form->NextClick();
  EXPECT_EQ(form->PageIndex(), 6);
  form->PrevClick();
  EXPECT_EQ(form->LabelText(), QStringLiteral("Page 6 of 7  (75%)"));
  // Printing from the preview leaves it open on its page.
  TScriptedDialogs dialogs;
  QPrinter failing;
  failing.setOutputFormat(QPrinter::PdfFormat);
  failing.setOutputFileName(QStringLiteral("/nonexistent-folder/out.pdf"));
  // This printer lives on the stack, so the hook is cleared right after the click, before the
  // printer goes out of scope.
  TCorvanitePrintFmx::SetPrinter(&failing);
  form->PrintClick();
  TCorvanitePrintFmx::SetPrinter(nullptr);
  EXPECT_EQ(dialogs.Messages().size(), 1u);
  EXPECT_EQ(form->PageIndex(), 5);

  // An active index that names no sheet: no pages, no page setup to edit.
  TFmxPrintPreviewForm none(nullptr, &book, TPrintJobSettings{}, TCellRange{}, 5, u"");
  EXPECT_EQ(none.LabelText(), QStringLiteral("No pages"));
  EXPECT_EQ(none.CurrentPageSetup(), nullptr);
  none.FScale->setText(QStringLiteral("50"));
  // Setting text in code does not make a QLineEdit emit editingFinished, so the tests emit it by
  // hand. Here the handler runs without any page setup to write to.
  Q_EMIT none.FScale->editingFinished();
  EXPECT_EQ(none.LabelText(), QStringLiteral("No pages"));
}

TEST(FmxPrintPreview, SettingsGoStraightIntoTheActiveSheet) {
  TWorkbook book;
  FillPages(*book.GetSheet(0), 2);
  TWorksheet* other = book.AddSheet(u"Other");
  // Refers to the sheet's own page setup, so the checks see what the form writes directly, without
  // an OK step.
  TPageSetup& ps = book.GetSheet(0)->PageSetup();
  ps.FitToPage = true;
  ps.SetPaperSize(psB4);
  auto form = OpenPreview(book, 760, 690);
  EXPECT_EQ(form->FPaper->currentText(), QStringLiteral("B4"));
  // Fitting shows the scale it chose and stores it.
  EXPECT_EQ(form->FScale->text(), QString::number(form->Document()->Pages(0).ScalePercent));
  EXPECT_EQ(ps.ScalePercent, form->Document()->Pages(0).ScalePercent);
  // Typing a scale turns fitting off and rebuilds at that scale.
  form->FScale->setText(QStringLiteral("50"));
  Q_EMIT form->FScale->editingFinished();
  EXPECT_FALSE(form->FFitToPage->isChecked());
  EXPECT_FALSE(ps.FitToPage);
  EXPECT_EQ(ps.ScalePercent, 50);
  EXPECT_EQ(form->Document()->Pages(0).ScalePercent, 50);
  // Unlike the line edits, a combo box signals a changed index by itself, so nothing is emitted
  // here.
  form->FOrientation->setCurrentIndex(1);
  EXPECT_EQ(ps.Orientation, poLandscape);
  EXPECT_GT(form->Document()->Pages(0).PaperWidthPx, form->Document()->Pages(0).PaperHeightPx);
  form->FML->setText(QStringLiteral("x"));
  Q_EMIT form->FML->editingFinished();
  EXPECT_DOUBLE_EQ(ps.MarginLeft, 0.7);  // not a number: unchanged
  form->FCopies->setText(QStringLiteral("-3"));
  Q_EMIT form->FCopies->editingFinished();
  // A copy count below 1 is raised to 1.
  EXPECT_EQ(form->Job().Copies, 1);
  EXPECT_EQ(ps.PaperSize(), psB4);  // the unlisted size survives every rebuild
  EXPECT_EQ(other->PageSetup().ScalePercent, 100);
  EXPECT_EQ(other->PageSetup().Orientation, poPortrait);
  form->FPaper->setCurrentIndex(5);
  EXPECT_EQ(ps.PaperSize(), psExecutive);

  // The full page-setup dialog from the preview: what it stores is shown and paginated at once.
  TModalScript script([](QDialog& ADialog) {
    auto& setup = dynamic_cast<TFmxPageSetupForm&>(ADialog);
    EXPECT_EQ(setup.FPaper->currentText(), QStringLiteral("Executive"));
    setup.FScale->setText(QStringLiteral("75"));
    setup.FOrientation->setCurrentIndex(0);
    return static_cast<int>(QDialog::Accepted);
  });
  // The dialog opens with the paper size just chosen in the preview, and after it is accepted the
  // preview's own boxes and pages must match the new values.
  form->MorePageSetupClick();
  EXPECT_EQ(script.Runs(), 1);
  EXPECT_EQ(form->FScale->text(), QStringLiteral("75"));
  EXPECT_EQ(form->FOrientation->currentIndex(), 0);
  EXPECT_EQ(form->Document()->Pages(0).ScalePercent, 75);
  EXPECT_LT(form->Document()->Pages(0).PaperWidthPx, form->Document()->Pages(0).PaperHeightPx);
}

}  // namespace
}  // namespace corvanite
