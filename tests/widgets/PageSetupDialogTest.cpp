// The page-setup dialog: what it shows, what typed values store, and that
// only what the user changed is written (Cancel writes nothing).

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "Corvanite.PageSetup.h"
#include "Corvanite.Print.Vcl.Forms.h"
#include "Corvanite.Print.Vcl.h"
#include "Corvanite.Qt.Dialogs.h"

namespace corvanite {
namespace {

using E = TPageSetupEdit;

// Replaces the field's whole text from UTF-8. Qt's setText emits textChanged but not textEdited,
// so a form that listened only for textEdited would miss these changes.
void Type(TPageSetupForm& AForm, E AEdit, const char* AText) { AForm.Edit(AEdit)->setText(QString::fromUtf8(AText)); }

// The form is only read here, never applied. The values are picked to expose lossy display: twelve
// decimals in a margin, trailing spaces in a header, and a fit count of 0 that must not appear
// blank.
TEST(PageSetupDialog, ShowsThePageSetup) {
  TPageSetup ps;
  ps.Orientation = poLandscape;
  ps.SetPaperSize(psA4);
  ps.ScalePercent = 85;
  ps.FitToWidth = 0;
  ps.MarginTop = 0.123456789012;
  ps.Header.Center = u"&A  ";
  ps.SetPrintArea(TCellRange::FromA1(u"A1:D20"));
  ps.SetTitleRows(2, 4);
  ps.SetTitleCols(1, 3);
  ps.PageOrder = poOverThenDown;
  TPageSetupForm form(nullptr, &ps);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Page Setup"));
  EXPECT_TRUE(form.Landscape()->isChecked());
  EXPECT_EQ(form.PaperList()->currentText(), QStringLiteral("A4"));
  // A4 is already in the list, so selecting it adds no entry.
  EXPECT_EQ(form.PaperList()->count(), 7);
  EXPECT_EQ(form.Edit(E::Scale)->text(), QStringLiteral("85"));
  EXPECT_EQ(form.Edit(E::FitWide)->text(), QStringLiteral("0"));
  EXPECT_EQ(form.Edit(E::MarginLeft)->text(), QStringLiteral("0.7"));
  EXPECT_EQ(form.Edit(E::MarginTop)->text(), QStringLiteral("0.123456789012"));
  EXPECT_EQ(form.Edit(E::HeaderCenter)->text(), QStringLiteral("&A  "));
  EXPECT_EQ(form.Edit(E::PrintArea)->text(), QStringLiteral("A1:D20"));
  EXPECT_EQ(form.Edit(E::RowsToRepeat)->text(), QStringLiteral("2:4"));
  // Column numbers are shown as letters: 1 to 3 becomes A:C.
  EXPECT_EQ(form.Edit(E::ColsToRepeat)->text(), QStringLiteral("A:C"));
  EXPECT_TRUE(form.OverThenDown()->isChecked());
}

// Runs each row of the table against a fresh page setup: one field is typed, Apply stores it, and
// Check looks at the result. Out-of-range numbers are clamped (0 to 1, 401 to 400), while text
// that is no number gives the field's default.
TEST(PageSetupDialog, TypedNumbersAndRangesStoreByTheirRules) {
  struct TCase {
    E Edit;
    const char* Text;
    void (*Check)(const TPageSetup&);
  };
  const TCase cases[] = {
      {E::Scale, "0", [](const TPageSetup& P) { EXPECT_EQ(P.ScalePercent, 1); }},
      {E::Scale, "401", [](const TPageSetup& P) { EXPECT_EQ(P.ScalePercent, 400); }},
      {E::Scale, "abc", [](const TPageSetup& P) { EXPECT_EQ(P.ScalePercent, 100); }},
      {E::FitTall, "x", [](const TPageSetup& P) { EXPECT_EQ(P.FitToHeight, 1); }},
      {E::FitTall, "0", [](const TPageSetup& P) { EXPECT_EQ(P.FitToHeight, 0); }},
      {E::MarginLeft, "0.25", [](const TPageSetup& P) { EXPECT_EQ(P.MarginLeft, 0.25); }},
      // A comma where the locale's separator is the point is no number: the field's default.
      {E::MarginLeft, "0,5", [](const TPageSetup& P) { EXPECT_EQ(P.MarginLeft, 0.7); }},
      {E::MarginFooter, "", [](const TPageSetup& P) { EXPECT_EQ(P.MarginFooter, 0.3); }},
      {E::RowsToRepeat, "1:3",
       [](const TPageSetup& P) {
         EXPECT_TRUE(P.HasTitleRows());
         EXPECT_EQ(P.TitleRows().StartRow, 1);
         EXPECT_EQ(P.TitleRows().EndRow, 3);
       }},
      {E::RowsToRepeat, "5",
       [](const TPageSetup& P) {
         // A lone row number is not taken as a range, so the seeded rows 2 to 4 stay. Columns
         // differ: "B" alone is stored as B:B.
         EXPECT_TRUE(P.HasTitleRows());
         EXPECT_EQ(P.TitleRows().StartRow, 2);
       }},
      {E::RowsToRepeat, "", [](const TPageSetup& P) { EXPECT_FALSE(P.HasTitleRows()); }},
      {E::RowsToRepeat, "3:1", [](const TPageSetup& P) { EXPECT_FALSE(P.HasTitleRows()); }},
      {E::ColsToRepeat, "B",
       [](const TPageSetup& P) {
         EXPECT_EQ(P.TitleCols().StartCol, 2);
         EXPECT_EQ(P.TitleCols().EndCol, 2);
       }},
      {E::ColsToRepeat, "A:C",
       [](const TPageSetup& P) {
         EXPECT_EQ(P.TitleCols().StartCol, 1);
         EXPECT_EQ(P.TitleCols().EndCol, 3);
       }},
      {E::PrintArea, "  B2:D9 ", [](const TPageSetup& P) { EXPECT_EQ(P.PrintArea().ToA1(), u"B2:D9"); }},
      {E::PrintArea, "no range", [](const TPageSetup& P) { EXPECT_EQ(P.PrintArea().ToA1(), u"A1:C5"); }},
      {E::PrintArea, "", [](const TPageSetup& P) { EXPECT_FALSE(P.HasPrintArea()); }},
      {E::FooterRight, " Page &P ", [](const TPageSetup& P) { EXPECT_EQ(P.Footer.Right, u" Page &P "); }},
  };
  // Title rows, title columns and print area are seeded before each case so that the outcomes can
  // be told apart: "no range" keeps A1:C5, an empty box clears it, and a valid range replaces it.
  for (const TCase& c : cases) {
    // Names the typed text in a failure, since all cases share the same check lines.
    SCOPED_TRACE(c.Text);
    TPageSetup ps;
    ps.SetTitleRows(2, 4);
    ps.SetTitleCols(5, 6);
    ps.SetPrintArea(TCellRange::FromA1(u"A1:C5"));
    TPageSetupForm form(nullptr, &ps);
    Type(form, c.Edit, c.Text);
    form.Apply();
    c.Check(ps);
  }
}

// Runs the dialog through ShowPageSetup twice on the same page setup, with scripted answers
// standing in for the user. The first answer ticks only the gridlines box, so everything else must
// survive OK unchanged.
TEST(PageSetupDialog, OnlyWhatTheUserChangedIsWritten) {
  // A paper outside the list shows under its own name and stays; a fit count of 0 and a margin of many
  // digits stay as they are when OK is pressed without touching them.
  TPageSetup ps;
  ps.SetPaperSize(psB4);
  ps.FitToPage = true;
  ps.FitToWidth = 1;
  ps.FitToHeight = 0;
  ps.MarginBottom = 0.1234567890123456;
  TScriptedDialogs script;
  script.AnswerDialog([](QDialog& ADialog) {
    // A cast to a reference throws std::bad_cast if some other dialog opens, so the answer can't
    // go on with the wrong form.
    auto& form = dynamic_cast<TPageSetupForm&>(ADialog);
    EXPECT_EQ(form.PaperList()->currentText(), QStringLiteral("B4"));
    EXPECT_EQ(form.Edit(E::FitTall)->text(), QStringLiteral("0"));
    form.Check(TPageSetupCheck::Gridlines)->setChecked(true);
    return int(QDialog::Accepted);
  });
  ASSERT_TRUE(TCorvanitePrintVcl::ShowPageSetup(nullptr, &ps));
  EXPECT_EQ(ps.PaperSize(), psB4);
  EXPECT_EQ(ps.FitToHeight, 0);
  // Compared exactly on purpose: a margin rewritten from rounded text would differ in its last
  // digits.
  EXPECT_EQ(ps.MarginBottom, 0.1234567890123456);
  EXPECT_TRUE(ps.PrintGridlines);

  // Choosing a listed paper sets it with its dimensions.
  script.AnswerDialog([](QDialog& ADialog) {
    auto& form = dynamic_cast<TPageSetupForm&>(ADialog);
    form.PaperList()->setCurrentIndex(form.PaperList()->findText(QStringLiteral("A4")));
    return int(QDialog::Accepted);
  });
  ASSERT_TRUE(TCorvanitePrintVcl::ShowPageSetup(nullptr, &ps));
  EXPECT_EQ(ps.PaperSize(), psA4);
  // A4 is 210 mm wide, which is 210 / 25.4 = 8.27 inches. This shows that the dimensions changed
  // along with the paper's name.
  EXPECT_NEAR(ps.GetPaperWidthInches(), 8.27, 0.01);
}

// Changes a number, a text, a range, a radio button and a check box before rejecting, so a form
// that wrote any of these kinds while being edited would be caught.
TEST(PageSetupDialog, CancelLeavesThePageSetupAsItWasAndNoPageSetupShowsNothing) {
  TPageSetup ps;
  ps.Header.Left = u"Left";
  ps.SetTitleRows(1, 2);
  TPageSetup before;
  // A separate copy is needed because the dialog works on ps itself through the pointer.
  before.Assign(&ps);
  TScriptedDialogs script;
  script.AnswerDialog([](QDialog& ADialog) {
    auto& form = dynamic_cast<TPageSetupForm&>(ADialog);
    Type(form, E::Scale, "50");
    Type(form, E::HeaderLeft, "changed");
    // An empty box would clear the title rows if it were applied, so HasTitleRows below tells
    // whether it was.
    Type(form, E::RowsToRepeat, "");
    form.Landscape()->setChecked(true);
    form.Check(TPageSetupCheck::Headings)->setChecked(true);
    return int(QDialog::Rejected);
  });
  EXPECT_FALSE(TCorvanitePrintVcl::ShowPageSetup(nullptr, &ps));
  EXPECT_EQ(ps.ScalePercent, before.ScalePercent);
  EXPECT_EQ(ps.Header, before.Header);
  EXPECT_TRUE(ps.HasTitleRows());
  EXPECT_EQ(ps.Orientation, poPortrait);
  EXPECT_FALSE(ps.PrintHeadings);

  EXPECT_FALSE(TCorvanitePrintVcl::ShowPageSetup(nullptr, nullptr));
  // The one title comes from the cancelled dialog above; the call with a null page setup returned
  // false without opening another.
  EXPECT_EQ(script.DialogTitles().size(), 1u);
}

}  // namespace
}  // namespace corvanite
