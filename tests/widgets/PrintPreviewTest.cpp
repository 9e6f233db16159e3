// The print preview: paging and zoom, the side panel writing into the active
// sheet's page setup (only what changed), "No pages", and a page image.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>

#include <gtest/gtest.h>

#include "Corvanite.Print.Engine.h"
#include "Corvanite.Print.Vcl.Forms.h"
#include "Corvanite.Print.Vcl.h"
#include "Corvanite.Qt.Dialogs.h"
#include "GridViewTestSupport.h"
#include "PrintTestSupport.h"

namespace corvanite {
namespace {

using B = TPreviewButton;

// Shows the window and sizes it so that the preview area's client is AWidth x AHeight.
void ShowWithArea(TPrintPreviewForm& AForm, int AWidth, int AHeight) {
  AForm.show();
  QApplication::processEvents();
  for (int attempt = 0; attempt < 4; ++attempt) {
    const QSize area = AForm.PreviewArea()->viewport()->size();
    if (area == QSize(AWidth, AHeight)) break;
    AForm.resize(AForm.width() + AWidth - area.width(), AForm.height() + AHeight - area.height());
    QApplication::processEvents();
  }
  ASSERT_EQ(AForm.PreviewArea()->viewport()->size(), QSize(AWidth, AHeight));
}

void Click(TPrintPreviewForm& AForm, B AButton) { AForm.Button(AButton)->click(); }

TEST(PrintPreview, PagesAndZoomStepWithinTheirBounds) {
  TWorkbook book;
  test::FillPages(*book.GetSheet(0), 3);
  TPrintPreviewForm form(nullptr, &book, {}, {}, 0, u"");
  // A Letter page (816 x 1056) in an area of 800 x 750: min(760 / 816, 710 / 1056) = 67 %.
  ShowWithArea(form, 800, 750);
  EXPECT_EQ(form.StatusText(), QStringLiteral("Page 1 of 3  (67%)"));
  EXPECT_EQ(form.PaintBox()->size(), QSize(547, 708));
  EXPECT_EQ(form.PaintBox()->pos(), QPoint((800 - 547) / 2, 21));
  Click(form, B::Next);
  Click(form, B::Next);
  Click(form, B::Next);
  EXPECT_EQ(form.StatusText(), QStringLiteral("Page 3 of 3  (67%)"));
  Click(form, B::Previous);
  EXPECT_EQ(form.PageIndex(), 1);
  Click(form, B::ZoomIn);
  EXPECT_EQ(form.StatusText(), QStringLiteral("Page 2 of 3  (92%)"));
  EXPECT_FALSE(form.FitFlag());
  for (int i = 0; i < 5; ++i) Click(form, B::ZoomOut);
  EXPECT_EQ(form.Zoom(), 25);
  // Without fitting, a resize only centres the page again at its size.
  form.resize(form.width() + 100, form.height());
  QApplication::processEvents();
  EXPECT_EQ(form.Zoom(), 25);
  EXPECT_EQ(form.PaintBox()->x(), (form.PreviewArea()->viewport()->width() - form.PaintBox()->width()) / 2);
  Click(form, B::FitPage);
  EXPECT_TRUE(form.FitFlag());
  EXPECT_EQ(form.Zoom(), form.FitZoom());
  for (int i = 0; i < 20; ++i) Click(form, B::ZoomIn);
  EXPECT_EQ(form.Zoom(), 400);
  // The document is paginated once for all of this.
  EXPECT_EQ(form.Rebuilds(), 1);
}

TEST(PrintPreview, ARangeThatSelectsNoPageShowsNoPages) {
  TWorkbook book;
  test::FillPages(*book.GetSheet(0), 3);
  TPrintJobSettings job;
  job.FromPage = 5;
  TPrintPreviewForm form(nullptr, &book, job, {}, 0, u"");
  ShowWithArea(form, 800, 750);
  EXPECT_EQ(form.StatusText(), QStringLiteral("No pages"));
  EXPECT_EQ(form.PaintBox()->size(), QSize(1, 1));
  EXPECT_TRUE(form.PageImage().isNull());
  // Opening the range again shows pages; the job copy changes, the caller's job does not.
  form.Edit(TPreviewEdit::FromPage)->setText(QStringLiteral("2"));
  EXPECT_EQ(form.StatusText().left(11), QStringLiteral("Page 1 of 2"));
  EXPECT_EQ(job.FromPage, 5);
}

TEST(PrintPreview, TheSidePanelWritesOnlyWhatChangedStraightIntoThePageSetup) {
  TWorkbook book;
  test::FillPages(*book.GetSheet(0), 2);
  TPageSetup& ps = book.GetSheet(0)->PageSetup();
  ps.SetPaperSize(psB4);
  ps.MarginLeft = 0.123456;
  ps.FitToPage = true;
  ps.FitToWidth = 1;
  ps.FitToHeight = 0;
  const bool modifiedBefore = book.Modified();
  TPrintPreviewForm form(nullptr, &book, {}, {}, 0, u"");
  EXPECT_EQ(form.PaperList()->currentText(), QStringLiteral("B4"));
  EXPECT_EQ(form.Edit(TPreviewEdit::FitTall)->text(), QStringLiteral("0"));
  EXPECT_EQ(form.Edit(TPreviewEdit::MarginLeft)->text(), QStringLiteral("0.12"));
  const int32_t rebuilds = form.Rebuilds();

  form.Check(TPreviewCheck::Gridlines)->setChecked(true);
  EXPECT_EQ(form.Rebuilds(), rebuilds + 1);
  EXPECT_TRUE(ps.PrintGridlines);
  EXPECT_EQ(ps.PaperSize(), psB4);
  EXPECT_EQ(ps.MarginLeft, 0.123456);
  EXPECT_EQ(ps.FitToHeight, 0);
  EXPECT_EQ(book.Modified(), modifiedBefore);

  // A margin box holding letters keeps the margin; a number is stored.
  form.Edit(TPreviewEdit::MarginLeft)->setText(QStringLiteral("ab"));
  EXPECT_EQ(ps.MarginLeft, 0.123456);
  form.Edit(TPreviewEdit::MarginLeft)->setText(QStringLiteral("1.5"));
  EXPECT_EQ(ps.MarginLeft, 1.5);

  // Paper A4 at once; typing a scale unchecks "Fit to page" and paginates at that scale.
  form.PaperList()->setCurrentIndex(form.PaperList()->findText(QStringLiteral("A4")));
  EXPECT_EQ(ps.PaperSize(), psA4);
  form.Edit(TPreviewEdit::Scale)->setText(QStringLiteral("50"));
  EXPECT_FALSE(form.Check(TPreviewCheck::FitToPage)->isChecked());
  EXPECT_FALSE(ps.FitToPage);
  EXPECT_EQ(ps.ScalePercent, 50);
  ASSERT_GT(form.Document()->Count(), 0);
  EXPECT_EQ(form.Document()->Pages(0).ScalePercent, 50);
  // Checking it again fits and writes the first page's scale into the box and the page setup.
  form.Check(TPreviewCheck::FitToPage)->setChecked(true);
  const int32_t fitted = form.Document()->Pages(0).ScalePercent;
  EXPECT_EQ(form.Edit(TPreviewEdit::Scale)->text(), QString::number(fitted));
  EXPECT_EQ(ps.ScalePercent, fitted);
}

TEST(PrintPreview, MorePageSetupFillsThePanelAgainAfterOk) {
  TWorkbook book;
  test::FillPages(*book.GetSheet(0), 1);
  TPrintPreviewForm form(nullptr, &book, {}, {}, 0, u"");
  TScriptedDialogs script;
  script.AnswerDialog([](QDialog& ADialog) {
    auto& setup = dynamic_cast<TPageSetupForm&>(ADialog);
    setup.Landscape()->setChecked(true);
    return int(QDialog::Accepted);
  });
  form.Button(B::MorePageSetup)->click();
  EXPECT_EQ(script.DialogTitles(), (std::vector<std::string>{"Page Setup"}));
  EXPECT_TRUE(form.Landscape()->isChecked());
  EXPECT_GT(form.Document()->Pages(0).PaperWidthPx, form.Document()->Pages(0).PaperHeightPx);
}

TEST(PrintPreview, APageImageShowsPaperFillAndHeaderWhereThePageSetupPutsThem) {
  TWorkbook book;
  TWorksheet& sheet = *book.GetSheet(0);
  test::FillPages(sheet, 1, true);  // A1 red
  sheet.PageSetup().Header.Center = u"Quarterly report";
  TPrintPreviewForm form(nullptr, &book, {}, {}, 0, u"");
  // An area of 856 x 1100 fits the Letter page at 100 %.
  ShowWithArea(form, 856, 1100);
  ASSERT_EQ(form.Zoom(), 100);
  const QImage page = form.PageImage();
  test::SaveSnapshot(page, "page");
  ASSERT_EQ(page.size(), QSize(816, 1056));
  EXPECT_TRUE(test::SameColor(page.pixel(5, 5), 0xFFFFFF));
  EXPECT_TRUE(test::SameColor(page.pixel(800, 1040), 0xFFFFFF));
  // A1's fill begins at the margins (0.7 and 0.75 inch: 67 and 72 px).
  EXPECT_TRUE(test::SameColor(page.pixel(67 + 58, 72 + 10), test::kPageFills[0]));
  EXPECT_TRUE(test::SameColor(page.pixel(66, 72 + 10), 0xFFFFFF));
  EXPECT_TRUE(test::SameColor(page.pixel(67 + 58, 71), 0xFFFFFF));
  // The header's ink lies in its band (from the header margin, 0.3 inch, to the top margin), about the centre.
  int ink = 0, left = 816, right = 0;
  for (int y = 29; y < 72; ++y)
    for (int x = 0; x < 816; ++x)
      if (qGray(page.pixel(x, y)) < 128) {
        ++ink;
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_GT(ink, 30);
  EXPECT_NEAR((left + right) / 2.0, 408, 4);
  // The same image comes back without drawing again; another zoom draws anew.
  EXPECT_EQ(form.PageImage().constBits(), page.constBits());
  form.Button(B::ZoomOut)->click();
  EXPECT_EQ(form.PageImage().width(), 612);
}

}  // namespace
}  // namespace corvanite
