// The Qt Quick control's print front end: page-setup and print dialogs, the
// preview and printing.
#include "Corvanite.Print.Fmx.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <charconv>
#include <utility>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.FmxCanvas.h"
#include "Corvanite.Print.Engine.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.Qt.PagePrinter.h"
#include "Corvanite.Qt.PrintFrontEnd.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr char kNoPrinter[] = "No printers are installed or the printer is unavailable.";

QString Q(std::u16string_view AText) {
  return QString(reinterpret_cast<const QChar*>(AText.data()), static_cast<qsizetype>(AText.size()));
}

std::u16string U(const QString& AText) {
  return std::u16string(reinterpret_cast<const char16_t*>(AText.utf16()), static_cast<size_t>(AText.size()));
}

// A whole number as typed: blanks around, an optional sign, digits.
bool TryInt(const QString& AText, int32_t& AValue) {
  const QString text = AText.trimmed();
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (!ok) return false;
  AValue = value;
  return true;
}

int32_t IntOr(const QString& AText, int32_t ADefault) {
  int32_t value = ADefault;
  return TryInt(AText, value) ? value : ADefault;
}

// A number in the user's locale, strictly.
bool TryFloat(const QString& AText, double& AValue) { return TryTextToNumber(U(AText), AValue); }

double FloatOr(const QString& AText, double ADefault) {
  double value = ADefault;
  return TryFloat(AText, value) ? value : ADefault;
}

// The shortest text that reads back as the number, with the locale's separator.
QString LocaleFloat(double AValue) {
  char buffer[40];
  const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, AValue);
  QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(end.ptr - buffer));
  text.replace(QLatin1Char('.'), QChar(LocaleSettings().DecimalSeparator));
  return text;
}

// "0.##": at most two decimals, none when they are zero.
QString TwoDecimals(double AValue) {
  const double rounded = RoundHalfEven(AValue * 100) / 100;
  QString text = QString::number(rounded, 'f', 2);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  text.replace(QLatin1Char('.'), QChar(LocaleSettings().DecimalSeparator));
  return text;
}

QString IntText(int32_t AValue, bool AEmptyBelowOne) {
  return AEmptyBelowOne && AValue < 1 ? QString() : QString::number(AValue);
}



// Stores the chosen paper; an item of the page setup's own unlisted size changes nothing.
void SavePaper(const QComboBox* ACombo, TPageSetup& APageSetup) {
  if (ACombo->currentIndex() < 0) return;
  const auto size = static_cast<TPaperSize>(ACombo->currentData().toInt());
  if (size != APageSetup.PaperSize()) APageSetup.SetPaperSize(size);
}

QLabel* AddLabel(QWidget* AParent, const QString& AText, int AX, int AY, int AWidth = 120) {
  auto* label = new QLabel(AText, AParent);
  label->setGeometry(AX, AY, AWidth, 20);
  return label;
}

QLineEdit* AddEdit(QWidget* AParent, int AX, int AY, int AWidth) {
  auto* edit = new QLineEdit(AParent);
  edit->setGeometry(AX, AY, AWidth, 24);
  return edit;
}

QComboBox* AddCombo(QWidget* AParent, const QStringList& AItems, int AX, int AY, int AWidth) {
  auto* combo = new QComboBox(AParent);
  combo->addItems(AItems);
  combo->setGeometry(AX, AY, AWidth, 24);
  return combo;
}

QCheckBox* AddCheck(QWidget* AParent, const QString& AText, int AX, int AY, int AWidth) {
  auto* check = new QCheckBox(AText, AParent);
  check->setGeometry(AX, AY, AWidth, 22);
  return check;
}

QPushButton* AddButton(QWidget* AParent, const QString& AText, int AX, int AY, int AWidth) {
  auto* button = new QPushButton(AText, AParent);
  button->setGeometry(AX, AY, AWidth, 28);
  return button;
}

int WhatIndex(TPrintWhat AWhat) { return AWhat == pwSelection ? 0 : AWhat == pwEntireWorkbook ? 2 : 1; }
TPrintWhat WhatOf(int AIndex) { return AIndex == 0 ? pwSelection : AIndex == 2 ? pwEntireWorkbook : pwActiveSheets; }

// The job part both the print dialog and the preview read back.
void SaveJobFields(TPrintJobSettings& AJob, const QComboBox* AWhat, const QCheckBox* AIgnore, const QLineEdit* AFrom,
                   const QLineEdit* ATo, const QLineEdit* ACopies, const QCheckBox* ACollate) {
  AJob.What = WhatOf(AWhat->currentIndex());
  AJob.IgnorePrintArea = AIgnore->isChecked();
  AJob.FromPage = IntOr(AFrom->text(), 0);
  AJob.ToPage = IntOr(ATo->text(), 0);
  AJob.Copies = std::max(1, IntOr(ACopies->text(), 1));
  AJob.Collate = ACollate->isChecked();
}

void LoadJobFields(const TPrintJobSettings& AJob, QComboBox* AWhat, QCheckBox* AIgnore, QLineEdit* AFrom,
                   QLineEdit* ATo, QLineEdit* ACopies, QCheckBox* ACollate) {
  AWhat->setCurrentIndex(WhatIndex(AJob.What));
  AIgnore->setChecked(AJob.IgnorePrintArea);
  AFrom->setText(IntText(AJob.FromPage, true));
  ATo->setText(IntText(AJob.ToPage, true));
  ACopies->setText(QString::number(std::max(1, AJob.Copies)));
  ACollate->setChecked(AJob.Collate);
}

TCorvanitePrintFmx::TModalRunner& ModalRunner() {
  static TCorvanitePrintFmx::TModalRunner runner;
  return runner;
}

QPrinter*& HostPrinter() {
  static QPrinter* printer = nullptr;
  return printer;
}

int RunModal(QDialog& ADialog) {
  if (ModalRunner()) return ModalRunner()(ADialog);
  return ADialog.exec();
}

}  // namespace

std::u16string PaperSizeToText(TPaperSize ASize) {
  switch (ASize) {
    case psTabloid: return u"Tabloid";
    case psLegal: return u"Legal";
    case psExecutive: return u"Executive";
    case psA3: return u"A3";
    case psA4: return u"A4";
    case psA5: return u"A5";
    default: return u"Letter";
  }
}

TPaperSize TextToPaperSize(std::u16string_view AText) {
  static constexpr std::array<std::pair<std::u16string_view, TPaperSize>, 6> kSizes{
      {{u"Legal", psLegal}, {u"A3", psA3}, {u"A4", psA4}, {u"A5", psA5}, {u"Executive", psExecutive}, {u"Tabloid", psTabloid}}};
  for (const auto& [name, size] : kSizes)
    if (SameTextAscii(AText, name)) return size;
  return psLetter;
}

QImage RenderFmxPage(const TPrintDocument& ADoc, int32_t APageIndex, double AZoom) {
  const TPrintPageInfo& page = ADoc.Pages(APageIndex);
  QImage image(std::max(1, RoundToInt(page.PaperWidthPx * AZoom)), std::max(1, RoundToInt(page.PaperHeightPx * AZoom)),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  TFmxGridCanvas canvas(&painter, std::max(0.01f, page.ScalePercent / 100.0f), 0, 0, false);
  TPrintEngine::RenderPage(&ADoc, APageIndex, &canvas, TCorvanitePrintFmx::kDPI, static_cast<float>(AZoom));
  return image;
}

// ---- Page-setup dialog ------------------------------------------------------

TFmxPageSetupForm::TFmxPageSetupForm(QWidget* AOwner, TPageSetup* APageSetup)
    : QDialog(AOwner), FPageSetup(APageSetup) {
  setWindowTitle(QStringLiteral("Page Setup"));
  resize(480, 420);
  auto* tabs = new QTabWidget(this);
  tabs->setGeometry(0, 0, 480, 340);
  auto* page = new QWidget;
  auto* margins = new QWidget;
  auto* headers = new QWidget;
  auto* sheet = new QWidget;
  tabs->addTab(page, QStringLiteral("Page"));
  tabs->addTab(margins, QStringLiteral("Margins"));
  tabs->addTab(headers, QStringLiteral("Header/Footer"));
  tabs->addTab(sheet, QStringLiteral("Sheet"));

  AddLabel(page, QStringLiteral("Orientation"), 16, 16);
  FOrientation = AddCombo(page, {QStringLiteral("Portrait"), QStringLiteral("Landscape")}, 140, 12, 160);
  AddLabel(page, QStringLiteral("Paper"), 16, 50);
  FPaper = AddCombo(page, {}, 140, 46, 160);
  AddLabel(page, QStringLiteral("Scale %"), 16, 84);
  FScale = AddEdit(page, 140, 80, 60);
  FFitToPage = AddCheck(page, QStringLiteral("Fit to page"), 16, 120, 160);
  AddLabel(page, QStringLiteral("Pages wide"), 16, 156);
  FFitW = AddEdit(page, 140, 152, 40);
  AddLabel(page, QStringLiteral("Pages tall"), 16, 190);
  FFitH = AddEdit(page, 140, 186, 40);

  AddLabel(margins, QStringLiteral("Left"), 16, 16);
  FML = AddEdit(margins, 140, 12, 60);
  AddLabel(margins, QStringLiteral("Right"), 16, 50);
  FMR = AddEdit(margins, 140, 46, 60);
  AddLabel(margins, QStringLiteral("Top"), 16, 84);
  FMT = AddEdit(margins, 140, 80, 60);
  AddLabel(margins, QStringLiteral("Bottom"), 16, 118);
  FMB = AddEdit(margins, 140, 114, 60);
  FCenterH = AddCheck(margins, QStringLiteral("Center horizontally"), 16, 160, 200);
  FCenterV = AddCheck(margins, QStringLiteral("Center vertically"), 16, 190, 200);

  AddLabel(headers, QStringLiteral("Header center"), 16, 16);
  FHdrC = AddEdit(headers, 140, 12, 280);
  AddLabel(headers, QStringLiteral("Footer center"), 16, 50);
  FFtrC = AddEdit(headers, 140, 46, 280);

  AddLabel(sheet, QStringLiteral("Print area"), 16, 16);
  FPrintArea = AddEdit(sheet, 140, 12, 280);
  FGridlines = AddCheck(sheet, QStringLiteral("Gridlines"), 16, 60, 160);
  FHeadings = AddCheck(sheet, QStringLiteral("Row and column headings"), 16, 90, 220);

  QPushButton* ok = AddButton(this, QStringLiteral("OK"), width() - 180, height() - 70, 75);
  QPushButton* cancel = AddButton(this, QStringLiteral("Cancel"), width() - 95, height() - 70, 75);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  LoadFromPageSetup();
}

void TFmxPageSetupForm::LoadFromPageSetup() {
  if (FPageSetup == nullptr) return;
  const TPageSetup& ps = *FPageSetup;
  FOrientation->setCurrentIndex(ps.Orientation == poLandscape ? 1 : 0);
  static constexpr std::array<TPaperSize, 5> kSetupPapers{psLetter, psLegal, psA4, psA3, psA5};
  (void)QtFillPaperList(*FPaper, kSetupPapers, ps.PaperSize());
  FScale->setText(QString::number(ps.ScalePercent));
  FFitW->setText(QString::number(ps.FitToWidth));
  FFitH->setText(QString::number(ps.FitToHeight));
  FFitToPage->setChecked(ps.FitToPage);
  FML->setText(LocaleFloat(ps.MarginLeft));
  FMR->setText(LocaleFloat(ps.MarginRight));
  FMT->setText(LocaleFloat(ps.MarginTop));
  FMB->setText(LocaleFloat(ps.MarginBottom));
  FCenterH->setChecked(ps.CenterHorizontally);
  FCenterV->setChecked(ps.CenterVertically);
  FHdrC->setText(Q(ps.Header.Center));
  FFtrC->setText(Q(ps.Footer.Center));
  FPrintArea->setText(ps.HasPrintArea() ? Q(ps.PrintArea().ToA1()) : QString());
  FGridlines->setChecked(ps.PrintGridlines);
  FHeadings->setChecked(ps.PrintHeadings);
}

void TFmxPageSetupForm::SaveToPageSetup() {
  if (FPageSetup == nullptr) return;
  TPageSetup& ps = *FPageSetup;
  ps.Orientation = FOrientation->currentIndex() == 1 ? poLandscape : poPortrait;
  SavePaper(FPaper, ps);
  ps.ScalePercent = std::clamp(IntOr(FScale->text(), 100), 1, 400);
  ps.FitToPage = FFitToPage->isChecked();
  ps.FitToWidth = IntOr(FFitW->text(), 1);
  ps.FitToHeight = IntOr(FFitH->text(), 1);
  ps.MarginLeft = FloatOr(FML->text(), 0.7);
  ps.MarginRight = FloatOr(FMR->text(), 0.7);
  ps.MarginTop = FloatOr(FMT->text(), 0.75);
  ps.MarginBottom = FloatOr(FMB->text(), 0.75);
  ps.CenterHorizontally = FCenterH->isChecked();
  ps.CenterVertically = FCenterV->isChecked();
  ps.Header.Center = U(FHdrC->text());
  ps.Footer.Center = U(FFtrC->text());
  const QString area = FPrintArea->text().trimmed();
  if (area.isEmpty()) {
    ps.ClearPrintArea();
  } else {
    const TCellRange range = TCellRange::FromA1(U(area));
    if (range.StartCol >= 1) ps.SetPrintArea(range);  // an unreadable reference leaves the area as it was
  }
  ps.PrintGridlines = FGridlines->isChecked();
  ps.PrintHeadings = FHeadings->isChecked();
}

// ---- Print dialog -----------------------------------------------------------

TFmxPrintDialogForm::TFmxPrintDialogForm(QWidget* AOwner, const TPrintJobSettings& AJob) : QDialog(AOwner) {
  setWindowTitle(QStringLiteral("Print"));
  resize(360, 300);
  AddLabel(this, QStringLiteral("Print what"), 16, 16);
  FWhat = AddCombo(this, {QStringLiteral("Selection"), QStringLiteral("Active sheet"), QStringLiteral("Entire workbook")},
                   140, 12, 180);
  FIgnoreArea = AddCheck(this, QStringLiteral("Ignore print area"), 16, 56, 200);
  AddLabel(this, QStringLiteral("Pages from"), 16, 96);
  FFromPage = AddEdit(this, 140, 92, 50);
  AddLabel(this, QStringLiteral("to"), 200, 96);
  FToPage = AddEdit(this, 230, 92, 50);
  AddLabel(this, QStringLiteral("Copies"), 16, 136);
  FCopies = AddEdit(this, 140, 132, 50);
  FCollate = AddCheck(this, QStringLiteral("Collate"), 210, 134, 100);
  QPushButton* ok = AddButton(this, QStringLiteral("OK"), 160, 220, 75);
  QPushButton* cancel = AddButton(this, QStringLiteral("Cancel"), 250, 220, 75);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  LoadFromJob(AJob);
}

void TFmxPrintDialogForm::LoadFromJob(const TPrintJobSettings& AJob) {
  FJob = AJob;
  LoadJobFields(AJob, FWhat, FIgnoreArea, FFromPage, FToPage, FCopies, FCollate);
}

TPrintJobSettings TFmxPrintDialogForm::SaveToJob() const {
  TPrintJobSettings job = FJob;
  SaveJobFields(job, FWhat, FIgnoreArea, FFromPage, FToPage, FCopies, FCollate);
  return job;
}

// ---- Preview ----------------------------------------------------------------

TFmxPrintPreviewForm::TFmxPrintPreviewForm(QWidget* AOwner, TWorkbook* AWorkbook, const TPrintJobSettings& AJob,
                                           const TCellRange& ASelection, int32_t AActiveSheetIndex,
                                           std::u16string_view AFileName)
    : QDialog(AOwner),
      FWorkbook(AWorkbook),
      FSelection(ASelection),
      FActiveSheetIndex(AActiveSheetIndex),
      FFileName(AFileName),
      FJob(AJob) {
  setWindowTitle(QStringLiteral("Print Preview"));
  BuildToolbar();
  BuildSettingsPanel();
  FScroll = new QScrollArea(this);
  FScroll->setFrameShape(QFrame::NoFrame);
  FScroll->setBackgroundRole(QPalette::Dark);
  auto* canvas = new QWidget;
  FImg = new QLabel(canvas);
  FImg->setGeometry(20, 20, 1, 1);
  FScroll->setWidget(canvas);
  FScroll->setWidgetResizable(false);
  FScroll->installEventFilter(this);
  resize(1100, 750);
  LayoutParts();
  LoadSettings();
  RebuildDocument();
}

TFmxPrintPreviewForm::~TFmxPrintPreviewForm() = default;

void TFmxPrintPreviewForm::BuildToolbar() {
  FToolbar = new QWidget(this);
  const auto button = [this](const char* AText, int AX, int AWidth, void (TFmxPrintPreviewForm::*AClick)()) {
    QPushButton* b = AddButton(FToolbar, QString::fromUtf8(AText), AX, 6, AWidth);
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, this, [this, AClick] { (this->*AClick)(); });
  };
  button("Print...", 8, 75, &TFmxPrintPreviewForm::PrintClick);
  button("Previous", 96, 75, &TFmxPrintPreviewForm::PrevClick);
  button("Next", 180, 75, &TFmxPrintPreviewForm::NextClick);
  button("Zoom +", 268, 70, &TFmxPrintPreviewForm::ZoomInClick);
  button("Zoom -", 346, 70, &TFmxPrintPreviewForm::ZoomOutClick);
  button("Fit page", 424, 80, &TFmxPrintPreviewForm::FitClick);
  QPushButton* close = AddButton(FToolbar, QStringLiteral("Close"), 512, 6, 70);
  close->setAutoDefault(false);
  QObject::connect(close, &QPushButton::clicked, this, &QDialog::accept);
  FLbl = AddLabel(FToolbar, QString(), 600, 10, 300);
}

void TFmxPrintPreviewForm::BuildSettingsPanel() {
  FSettings = new QScrollArea(this);
  FSettings->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FSettings->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* p = new QWidget;
  p->resize(280, 720);
  const auto label = [p](const char* AText, int AX, int AY, int AWidth = 120) {
    AddLabel(p, QString::fromUtf8(AText), AX, AY, AWidth);
  };
  label("Page settings", 12, 8, 240);
  label("Orientation", 12, 40);
  FOrientation = AddCombo(p, {QStringLiteral("Portrait"), QStringLiteral("Landscape")}, 120, 36, 140);
  label("Paper size", 12, 74);
  FPaper = AddCombo(p, {}, 120, 70, 140);
  label("Scale %", 12, 108);
  FScale = AddEdit(p, 120, 104, 64);
  FFitToPage = AddCheck(p, QStringLiteral("Fit to page"), 12, 138, 200);
  label("Pages wide", 12, 172);
  FFitW = AddEdit(p, 120, 168, 48);
  label("tall", 178, 172, 30);
  FFitH = AddEdit(p, 210, 168, 48);
  label("Margins (in)", 12, 202);
  label("L", 12, 230, 16);
  label("R", 86, 230, 16);
  label("T", 160, 230, 16);
  label("B", 232, 230, 16);
  FML = AddEdit(p, 28, 226, 48);
  FMR = AddEdit(p, 102, 226, 48);
  FMT = AddEdit(p, 176, 226, 48);
  FMB = AddEdit(p, 248, 226, 48);
  FGridlines = AddCheck(p, QStringLiteral("Gridlines"), 12, 260, 120);
  FHeadings = AddCheck(p, QStringLiteral("Headings"), 140, 260, 120);
  QPushButton* more = AddButton(p, QStringLiteral("More page setup..."), 12, 294, 250);
  more->setAutoDefault(false);
  label("Print settings", 12, 338, 240);
  label("Print what", 12, 370);
  FWhat = AddCombo(p, {QStringLiteral("Selection"), QStringLiteral("Active sheet"), QStringLiteral("Entire workbook")},
                   120, 366, 140);
  FIgnoreArea = AddCheck(p, QStringLiteral("Ignore print area"), 12, 400, 240);
  label("Pages from", 12, 434);
  FFromPage = AddEdit(p, 120, 430, 48);
  label("to", 178, 434, 24);
  FToPage = AddEdit(p, 204, 430, 48);
  label("Copies", 12, 468);
  FCopies = AddEdit(p, 120, 464, 48);
  FCollate = AddCheck(p, QStringLiteral("Collate"), 180, 464, 100);
  FSettings->setWidget(p);

  const auto changed = [this] { SettingsChanged(); };
  for (QComboBox* combo : {FOrientation, FPaper, FWhat})
    QObject::connect(combo, &QComboBox::currentIndexChanged, this, changed);
  for (QCheckBox* check : {FFitToPage, FGridlines, FHeadings, FIgnoreArea, FCollate})
    QObject::connect(check, &QCheckBox::toggled, this, changed);
  for (QLineEdit* edit : {FFitW, FFitH, FML, FMR, FMT, FMB, FFromPage, FToPage, FCopies})
    QObject::connect(edit, &QLineEdit::editingFinished, this, changed);
  QObject::connect(FScale, &QLineEdit::editingFinished, this, [this] { ScaleChanged(); });
  QObject::connect(more, &QPushButton::clicked, this, [this] { MorePageSetupClick(); });
}

void TFmxPrintPreviewForm::LayoutParts() {
  const int w = width(), h = height();
  FToolbar->setGeometry(0, 0, w, 40);
  FSettings->setGeometry(0, 40, 300, std::max(0, h - 40));
  FScroll->setGeometry(300, 40, std::max(0, w - 300), std::max(0, h - 40));
}

void TFmxPrintPreviewForm::resizeEvent(QResizeEvent* AEvent) {
  QDialog::resizeEvent(AEvent);
  LayoutParts();
  if (FFitPreview) ApplyFit();
}

bool TFmxPrintPreviewForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FScroll && AEvent->type() == QEvent::Resize) ScrollResize();
  return QDialog::eventFilter(AWatched, AEvent);
}

TPageSetup* TFmxPrintPreviewForm::CurrentPageSetup() const {
  const TWorksheet* sheet = FWorkbook != nullptr ? FWorkbook->GetSheet(FActiveSheetIndex) : nullptr;
  return sheet != nullptr ? &sheet->PageSetup() : nullptr;
}

QString TFmxPrintPreviewForm::LabelText() const { return FLbl->text(); }

void TFmxPrintPreviewForm::LoadSettings() {
  const bool saved = std::exchange(FUpdating, true);
  struct TRestore {
    bool& Flag;
    bool Value;
    ~TRestore() { Flag = Value; }
  } restore{FUpdating, saved};
  if (const TPageSetup* ps = CurrentPageSetup(); ps != nullptr) {
    FOrientation->setCurrentIndex(ps->Orientation == poLandscape ? 1 : 0);
    static constexpr std::array<TPaperSize, 7> kPreviewPapers{psLetter, psLegal,     psA3,     psA4,
                                                              psA5,     psExecutive, psTabloid};
    (void)QtFillPaperList(*FPaper, kPreviewPapers, ps->PaperSize());
    FScale->setText(QString::number(ps->ScalePercent));
    FFitToPage->setChecked(ps->FitToPage);
    FFitW->setText(QString::number(std::max(1, ps->FitToWidth)));
    FFitH->setText(QString::number(std::max(1, ps->FitToHeight)));
    FML->setText(TwoDecimals(ps->MarginLeft));
    FMR->setText(TwoDecimals(ps->MarginRight));
    FMT->setText(TwoDecimals(ps->MarginTop));
    FMB->setText(TwoDecimals(ps->MarginBottom));
    FGridlines->setChecked(ps->PrintGridlines);
    FHeadings->setChecked(ps->PrintHeadings);
  }
  LoadJobFields(FJob, FWhat, FIgnoreArea, FFromPage, FToPage, FCopies, FCollate);
}

void TFmxPrintPreviewForm::ApplySettings() {
  if (TPageSetup* ps = CurrentPageSetup(); ps != nullptr) {
    ps->Orientation = FOrientation->currentIndex() == 1 ? poLandscape : poPortrait;
    SavePaper(FPaper, *ps);
    ps->ScalePercent = std::clamp(IntOr(FScale->text(), 100), 1, 400);
    ps->FitToPage = FFitToPage->isChecked();
    ps->FitToWidth = std::max(1, IntOr(FFitW->text(), 1));
    ps->FitToHeight = std::max(1, IntOr(FFitH->text(), 1));
    ps->MarginLeft = FloatOr(FML->text(), ps->MarginLeft);
    ps->MarginRight = FloatOr(FMR->text(), ps->MarginRight);
    ps->MarginTop = FloatOr(FMT->text(), ps->MarginTop);
    ps->MarginBottom = FloatOr(FMB->text(), ps->MarginBottom);
    ps->PrintGridlines = FGridlines->isChecked();
    ps->PrintHeadings = FHeadings->isChecked();
  }
  SaveJobFields(FJob, FWhat, FIgnoreArea, FFromPage, FToPage, FCopies, FCollate);
}

void TFmxPrintPreviewForm::RebuildDocument() {
  if (FWorkbook == nullptr) return;
  ApplySettings();
  FDoc = TPrintEngine::BuildDocument(FWorkbook, FJob, FSelection, FActiveSheetIndex, TCorvanitePrintFmx::kDPI,
                                     FFileName);
  FPageIndex = FDoc->Count() > 0 ? std::max(0, std::min(FPageIndex, FDoc->Count() - 1)) : 0;
  SyncFitScale();
  ShowCurrentPage();
}

void TFmxPrintPreviewForm::SyncFitScale() {
  if (FDoc == nullptr || FDoc->Count() == 0 || !FFitToPage->isChecked()) return;
  const bool saved = std::exchange(FUpdating, true);
  const int32_t scale = FDoc->Pages(0).ScalePercent;
  FScale->setText(QString::number(scale));
  if (TPageSetup* ps = CurrentPageSetup(); ps != nullptr) ps->ScalePercent = scale;
  FUpdating = saved;
}

void TFmxPrintPreviewForm::SettingsChanged() {
  if (!FUpdating) RebuildDocument();
}

void TFmxPrintPreviewForm::ScaleChanged() {
  if (FUpdating) return;
  FUpdating = true;
  FFitToPage->setChecked(false);
  FUpdating = false;
  RebuildDocument();
}

void TFmxPrintPreviewForm::MorePageSetupClick() {
  TPageSetup* ps = CurrentPageSetup();
  if (ps == nullptr) return;
  ApplySettings();
  if (TCorvanitePrintFmx::ShowPageSetup(this, ps)) {
    LoadSettings();
    RebuildDocument();
  }
}

int32_t TFmxPrintPreviewForm::ComputeFitZoom() const {
  if (FScroll == nullptr) return 100;
  return PreviewFitZoom(FDoc.get(), FPageIndex, std::max(1, FScroll->viewport()->width() - 40),
                        std::max(1, FScroll->viewport()->height() - 40));
}

void TFmxPrintPreviewForm::ShowCurrentPage() {
  if (FDoc == nullptr || FDoc->Count() == 0) {
    FLbl->setText(QStringLiteral("No pages"));
    return;
  }
  FPageIndex = std::clamp(FPageIndex, 0, FDoc->Count() - 1);
  if (FFitPreview) FZoom = ComputeFitZoom();
  const QImage image = RenderFmxPage(*FDoc, FPageIndex, FZoom / 100.0);
  FImg->setPixmap(QPixmap::fromImage(image));
  CenterImage(image.width(), image.height());
  FLbl->setText(PreviewStatusText(FPageIndex, FDoc->Count(), FZoom));
}

void TFmxPrintPreviewForm::CenterImage(int AWidth, int AHeight) {
  FImg->resize(AWidth, AHeight);
  PreviewPlacePage(*FScroll, *FImg, 20);
}

void TFmxPrintPreviewForm::ScrollResize() {
  if (FLayouting) return;
  FLayouting = true;
  struct TClear {
    bool& Flag;
    ~TClear() { Flag = false; }
  } clear{FLayouting};
  if (FFitPreview) {
    FZoom = ComputeFitZoom();
    ShowCurrentPage();
  } else if (FImg->width() > 1) {
    CenterImage(FImg->width(), FImg->height());
  }
}

void TFmxPrintPreviewForm::ApplyFit() {
  FFitPreview = true;
  FZoom = ComputeFitZoom();
  ShowCurrentPage();
}

void TFmxPrintPreviewForm::PrevClick() {
  --FPageIndex;
  ShowCurrentPage();
}

void TFmxPrintPreviewForm::NextClick() {
  ++FPageIndex;
  ShowCurrentPage();
}

void TFmxPrintPreviewForm::ZoomInClick() {
  FFitPreview = false;
  FZoom = PreviewZoomStep(FZoom, 25);
  ShowCurrentPage();
}

void TFmxPrintPreviewForm::ZoomOutClick() {
  FFitPreview = false;
  FZoom = PreviewZoomStep(FZoom, -25);
  ShowCurrentPage();
}

void TFmxPrintPreviewForm::FitClick() { ApplyFit(); }

void TFmxPrintPreviewForm::PrintClick() {
  ApplySettings();
  (void)TCorvanitePrintFmx::PrintDocument(FDoc.get(), std::max(1, FJob.Copies));
}

// ---- Class operations -------------------------------------------------------

void TCorvanitePrintFmx::SetModalRunner(TModalRunner ARunner) { ModalRunner() = std::move(ARunner); }

void TCorvanitePrintFmx::SetPrinter(QPrinter* APrinter) { HostPrinter() = APrinter; }

QPrinter& TCorvanitePrintFmx::Printer() {
  if (HostPrinter() != nullptr) return *HostPrinter();
  static QPrinter* const process = new QPrinter(QPrinter::HighResolution);  // lives as long as the process
  return *process;
}

bool TCorvanitePrintFmx::ShowPageSetup(QWidget* AOwner, TPageSetup* APageSetup) {
  if (APageSetup == nullptr) return false;
  TFmxPageSetupForm form(AOwner, APageSetup);
  if (RunModal(form) != QDialog::Accepted) return false;
  form.SaveToPageSetup();
  return true;
}

bool TCorvanitePrintFmx::ShowPrintPreview(QWidget* AOwner, TWorkbook* AWorkbook, const TPrintJobSettings& AJob,
                                          const TCellRange& ASelection, int32_t AActiveSheetIndex,
                                          std::u16string_view AFileName) {
  TFmxPrintPreviewForm form(AOwner, AWorkbook, AJob, ASelection, AActiveSheetIndex, AFileName);
  (void)RunModal(form);
  return true;
}

bool TCorvanitePrintFmx::PrintDocument(const TPrintDocument* ADoc, int32_t ACopies) {
  if (ADoc == nullptr || ADoc->Count() == 0) return true;
  TPagePrintOptions options;
  options.Orientation = TPrintOrientationRule::EachPage;
  options.PaperPerPage = true;
  bool begun = false;
  try {
    (void)PrintDocumentPages(Printer(), ADoc, ACopies, options,
                             [ADoc, &begun](QPainter& APainter, const TPrintPageInfo& APage, int32_t APageIndex,
                                            int32_t) {
                               begun = true;
                               const QImage image = RenderFmxPage(*ADoc, APageIndex, 1.0);
                               const QRectF paper(0, 0, APainter.device()->width(), APainter.device()->height());
                               APainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                               APainter.drawImage(LetterboxRect(APage.PaperWidthPx, APage.PaperHeightPx, paper), image);
                             });
  } catch (const Exception&) {
    if (begun) throw;  // a page failed: not the printer's refusal
    (void)CorvaniteMessageDialog(kNoPrinter, TMsgDlgType::mtError, kMbOK, TMsgDlgBtn::mbOK);
    return false;
  }
  return true;
}

bool TCorvanitePrintFmx::ExecutePrint(QWidget* AOwner, TWorkbook* AWorkbook, TPrintJobSettings& AJob,
                                      const TCellRange& ASelection, int32_t AActiveSheetIndex,
                                      std::u16string_view AFileName, bool AShowDialog) {
  if (AShowDialog) {
    TFmxPrintDialogForm form(AOwner, AJob);
    if (RunModal(form) != QDialog::Accepted) return false;
    AJob = form.SaveToJob();
  }
  const std::unique_ptr<TPrintDocument> doc =
      TPrintEngine::BuildDocument(AWorkbook, AJob, ASelection, AActiveSheetIndex, kDPI, AFileName);
  return PrintDocument(doc.get(), AJob.Copies);
}

}  // namespace corvanite
