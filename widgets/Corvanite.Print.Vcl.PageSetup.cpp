// The page-setup dialog: four tabs over one sheet's page setup, written on OK.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Print.Vcl.Forms.h"
#include "Corvanite.Print.Vcl.Internal.h"
#include "Corvanite.Print.Vcl.h"

namespace corvanite {

using namespace printvcl;

namespace {

constexpr std::array<TPaperSize, 7> kSetupPapers{psLetter, psLegal, psA4, psA3, psA5, psExecutive, psTabloid};

// The margins' defaults for a text that is no number, in the order of the edits.
constexpr std::array<double, 6> kSetupMarginDefaults{0.7, 0.7, 0.75, 0.75, 0.3, 0.3};

QString Trimmed(const QLineEdit* AEdit) { return AEdit->text().trimmed(); }

std::u16string ToU16(const QString& AText) { return AText.toStdU16String(); }

}  // namespace

TPageSetupForm::TPageSetupForm(QWidget* AOwner, TPageSetup* APageSetup) : QDialog(AOwner), FPageSetup(APageSetup) {
  setWindowTitle(QStringLiteral("Page Setup"));
  Build();
  Load();
}

TPageSetupForm::~TPageSetupForm() = default;

QLineEdit* TPageSetupForm::Edit(TPageSetupEdit AEdit) const { return FEdits[static_cast<size_t>(AEdit)]; }

QCheckBox* TPageSetupForm::Check(TPageSetupCheck ACheck) const { return FChecks[static_cast<size_t>(ACheck)]; }

void TPageSetupForm::Build() {
  const auto S = [this](int32_t ADesign) { return Scaled(this, ADesign); };
  setFixedSize(S(560), S(540));
  auto* tabs = new QTabWidget(this);
  tabs->setGeometry(0, 0, S(560), S(540) - S(56));
  const auto labelledEdit = [&](QWidget* ATab, TPageSetupEdit AEdit, const char* ACaption, int32_t AY,
                                int32_t AWidth) {
    AddLabel(ATab, QString::fromUtf8(ACaption), S(20), S(AY + 4));
    FEdits[static_cast<size_t>(AEdit)] = AddEdit(ATab, S(20 + 150), S(AY), S(AWidth), S(26));
  };
  const auto check = [&](QWidget* ATab, TPageSetupCheck ACheck, const char* ACaption, int32_t AX, int32_t AY,
                         int32_t AWidth) {
    auto* box = new QCheckBox(QString::fromUtf8(ACaption), ATab);
    box->setGeometry(S(AX), S(AY), S(AWidth), S(28));
    FChecks[static_cast<size_t>(ACheck)] = box;
  };
  const auto radioGroup = [&](QWidget* ATab, const char* ACaption, const char* AFirst, const char* ASecond,
                              int32_t AY, int32_t AWidth, QRadioButton*& AOne, QRadioButton*& ATwo) {
    auto* group = new QGroupBox(QString::fromUtf8(ACaption), ATab);
    group->setGeometry(S(20), S(AY), S(AWidth), S(120));
    auto* layout = new QVBoxLayout(group);
    AOne = new QRadioButton(QString::fromUtf8(AFirst), group);
    ATwo = new QRadioButton(QString::fromUtf8(ASecond), group);
    layout->addWidget(AOne);
    layout->addWidget(ATwo);
    layout->addStretch();
  };

  auto* page = new QWidget;
  tabs->addTab(page, QStringLiteral("Page"));
  radioGroup(page, " Orientation ", "Portrait", "Landscape", 24, 230, FPortrait, FLandscape);
  check(page, TPageSetupCheck::BlackAndWhite, "Black and white", 280, 44, 250);
  check(page, TPageSetupCheck::DraftQuality, "Draft quality", 280, 44 + 28 + 12, 250);
  AddLabel(page, QStringLiteral("Paper size:"), S(20), S(169));
  FPaper = new QComboBox(page);
  FPaper->setGeometry(S(170), S(164), S(200), S(26));
  labelledEdit(page, TPageSetupEdit::Scale, "Adjust to %:", 212, 72);
  check(page, TPageSetupCheck::FitToPage, "Fit to page", 20, 256, 250);
  labelledEdit(page, TPageSetupEdit::FitWide, "Pages wide:", 300, 56);
  labelledEdit(page, TPageSetupEdit::FitTall, "Pages tall:", 344, 56);

  auto* margins = new QWidget;
  tabs->addTab(margins, QStringLiteral("Margins"));
  labelledEdit(margins, TPageSetupEdit::MarginLeft, "Left (in):", 28, 80);
  labelledEdit(margins, TPageSetupEdit::MarginRight, "Right (in):", 72, 80);
  labelledEdit(margins, TPageSetupEdit::MarginTop, "Top (in):", 116, 80);
  labelledEdit(margins, TPageSetupEdit::MarginBottom, "Bottom (in):", 160, 80);
  labelledEdit(margins, TPageSetupEdit::MarginHeader, "Header (in):", 204, 80);
  labelledEdit(margins, TPageSetupEdit::MarginFooter, "Footer (in):", 248, 80);
  check(margins, TPageSetupCheck::CenterHorizontally, "Center horizontally", 20, 304, 280);
  check(margins, TPageSetupCheck::CenterVertically, "Center vertically", 20, 344, 280);

  auto* texts = new QWidget;
  tabs->addTab(texts, QStringLiteral("Header/Footer"));
  labelledEdit(texts, TPageSetupEdit::HeaderLeft, "Header left:", 28, 320);
  labelledEdit(texts, TPageSetupEdit::HeaderCenter, "Header center:", 72, 320);
  labelledEdit(texts, TPageSetupEdit::HeaderRight, "Header right:", 116, 320);
  labelledEdit(texts, TPageSetupEdit::FooterLeft, "Footer left:", 172, 320);
  labelledEdit(texts, TPageSetupEdit::FooterCenter, "Footer center:", 216, 320);
  labelledEdit(texts, TPageSetupEdit::FooterRight, "Footer right:", 260, 320);

  auto* sheet = new QWidget;
  tabs->addTab(sheet, QStringLiteral("Sheet"));
  labelledEdit(sheet, TPageSetupEdit::PrintArea, "Print area:", 28, 300);
  labelledEdit(sheet, TPageSetupEdit::RowsToRepeat, "Rows to repeat:", 72, 160);
  labelledEdit(sheet, TPageSetupEdit::ColsToRepeat, "Cols to repeat:", 116, 160);
  check(sheet, TPageSetupCheck::Gridlines, "Gridlines", 20, 168, 260);
  check(sheet, TPageSetupCheck::Headings, "Row and column headings", 20, 208, 300);
  radioGroup(sheet, " Page order ", "Down, then over", "Over, then down", 260, 300, FDownThenOver, FOverThenDown);

  auto* panel = new QWidget(this);
  panel->setGeometry(0, S(540) - S(56), S(560), S(56));
  FOk = new QPushButton(QStringLiteral("OK"), panel);
  FOk->setGeometry(S(560) - S(190), S(14), S(80), S(30));
  FOk->setDefault(true);
  FCancel = new QPushButton(QStringLiteral("Cancel"), panel);
  FCancel->setGeometry(S(560) - S(100), S(14), S(80), S(30));
  connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TPageSetupForm::Load() {
  const TPageSetup& ps = *FPageSetup;
  (ps.Orientation == poLandscape ? FLandscape : FPortrait)->setChecked(true);
  FillPaperList(FPaper, kSetupPapers, ps.PaperSize());
  SetLoadedText(Edit(TPageSetupEdit::Scale), QString::number(ps.ScalePercent));
  Check(TPageSetupCheck::FitToPage)->setChecked(ps.FitToPage);
  SetLoadedText(Edit(TPageSetupEdit::FitWide), QString::number(ps.FitToWidth));
  SetLoadedText(Edit(TPageSetupEdit::FitTall), QString::number(ps.FitToHeight));
  Check(TPageSetupCheck::BlackAndWhite)->setChecked(ps.BlackAndWhite);
  Check(TPageSetupCheck::DraftQuality)->setChecked(ps.DraftQuality);
  Check(TPageSetupCheck::CenterHorizontally)->setChecked(ps.CenterHorizontally);
  Check(TPageSetupCheck::CenterVertically)->setChecked(ps.CenterVertically);
  Check(TPageSetupCheck::Gridlines)->setChecked(ps.PrintGridlines);
  Check(TPageSetupCheck::Headings)->setChecked(ps.PrintHeadings);
  const std::array<double, 6> margins{ps.MarginLeft, ps.MarginRight,  ps.MarginTop,
                                      ps.MarginBottom, ps.MarginHeader, ps.MarginFooter};
  for (size_t i = 0; i < margins.size(); ++i) {
    SetLoadedText(FEdits[static_cast<size_t>(TPageSetupEdit::MarginLeft) + i], InchesText(margins[i]));
  }
  const std::array<const std::u16string*, 6> texts{&ps.Header.Left, &ps.Header.Center, &ps.Header.Right,
                                                   &ps.Footer.Left, &ps.Footer.Center, &ps.Footer.Right};
  for (size_t i = 0; i < texts.size(); ++i) {
    SetLoadedText(FEdits[static_cast<size_t>(TPageSetupEdit::HeaderLeft) + i], QString::fromStdU16String(*texts[i]));
  }
  SetLoadedText(Edit(TPageSetupEdit::PrintArea),
                ps.HasPrintArea() ? QString::fromStdU16String(ps.PrintArea().ToA1()) : QString());
  SetLoadedText(Edit(TPageSetupEdit::RowsToRepeat),
                ps.HasTitleRows() ? QStringLiteral("%1:%2").arg(ps.TitleRows().StartRow).arg(ps.TitleRows().EndRow)
                                  : QString());
  SetLoadedText(Edit(TPageSetupEdit::ColsToRepeat),
                ps.HasTitleCols() ? QString::fromStdU16String(ColToLetters(ps.TitleCols().StartCol) + u":" +
                                                              ColToLetters(ps.TitleCols().EndCol))
                                  : QString());
  (ps.PageOrder == poOverThenDown ? FOverThenDown : FDownThenOver)->setChecked(true);
}

void TPageSetupForm::Apply() {
  TPageSetup& ps = *FPageSetup;
  ps.Orientation = FLandscape->isChecked() ? poLandscape : poPortrait;
  TPaperSize paper = psLetter;
  if (ChangedPaper(FPaper, paper)) ps.SetPaperSize(paper);
  if (TextChanged(Edit(TPageSetupEdit::Scale))) {
    ps.ScalePercent = std::clamp(ReadIntDef(Edit(TPageSetupEdit::Scale)->text(), 100), 1, 400);
  }
  ps.FitToPage = Check(TPageSetupCheck::FitToPage)->isChecked();
  if (TextChanged(Edit(TPageSetupEdit::FitWide))) ps.FitToWidth = ReadIntDef(Edit(TPageSetupEdit::FitWide)->text(), 1);
  if (TextChanged(Edit(TPageSetupEdit::FitTall))) ps.FitToHeight = ReadIntDef(Edit(TPageSetupEdit::FitTall)->text(), 1);
  ps.BlackAndWhite = Check(TPageSetupCheck::BlackAndWhite)->isChecked();
  ps.DraftQuality = Check(TPageSetupCheck::DraftQuality)->isChecked();
  ps.CenterHorizontally = Check(TPageSetupCheck::CenterHorizontally)->isChecked();
  ps.CenterVertically = Check(TPageSetupCheck::CenterVertically)->isChecked();
  ps.PrintGridlines = Check(TPageSetupCheck::Gridlines)->isChecked();
  ps.PrintHeadings = Check(TPageSetupCheck::Headings)->isChecked();
  const std::array<double*, 6> margins{&ps.MarginLeft,   &ps.MarginRight,  &ps.MarginTop,
                                       &ps.MarginBottom, &ps.MarginHeader, &ps.MarginFooter};
  for (size_t i = 0; i < margins.size(); ++i) {
    const QLineEdit* edit = FEdits[static_cast<size_t>(TPageSetupEdit::MarginLeft) + i];
    if (!TextChanged(edit)) continue;
    double value = 0;
    *margins[i] = TryReadNumber(edit->text(), value) ? value : kSetupMarginDefaults[i];
  }
  const std::array<std::u16string*, 6> texts{&ps.Header.Left, &ps.Header.Center, &ps.Header.Right,
                                             &ps.Footer.Left, &ps.Footer.Center, &ps.Footer.Right};
  for (size_t i = 0; i < texts.size(); ++i) {
    *texts[i] = ToU16(FEdits[static_cast<size_t>(TPageSetupEdit::HeaderLeft) + i]->text());
  }
  if (TextChanged(Edit(TPageSetupEdit::PrintArea))) {
    const QString area = Trimmed(Edit(TPageSetupEdit::PrintArea));
    if (area.isEmpty()) {
      ps.ClearPrintArea();
    } else {
      const TCellRange range = TCellRange::FromA1(ToU16(area));
      if (range.StartCol >= 1 && range.StartRow >= 1) ps.SetPrintArea(range);
    }
  }
  if (TextChanged(Edit(TPageSetupEdit::RowsToRepeat))) {
    const QString rows = Trimmed(Edit(TPageSetupEdit::RowsToRepeat));
    const qsizetype colon = rows.indexOf(u':');
    if (rows.isEmpty()) {
      ps.SetTitleRows(0, 0);
    } else if (colon >= 0) {
      ps.SetTitleRows(ReadIntDef(rows.left(colon), 0), ReadIntDef(rows.mid(colon + 1), 0));
    }
  }
  if (TextChanged(Edit(TPageSetupEdit::ColsToRepeat))) {
    const QString cols = Trimmed(Edit(TPageSetupEdit::ColsToRepeat));
    const qsizetype colon = cols.indexOf(u':');
    if (cols.isEmpty()) {
      ps.SetTitleCols(0, 0);
    } else if (colon >= 0) {
      ps.SetTitleCols(LettersToCol(ToU16(cols.left(colon).trimmed())), LettersToCol(ToU16(cols.mid(colon + 1).trimmed())));
    } else {
      const int32_t col = LettersToCol(ToU16(cols));
      ps.SetTitleCols(col, col);
    }
  }
  ps.PageOrder = FOverThenDown->isChecked() ? poOverThenDown : poDownThenOver;
}

}  // namespace corvanite
