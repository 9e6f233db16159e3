#include "Corvanite.Print.Vcl.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Math.h"
#include "Corvanite.Print.Engine.h"
#include "Corvanite.Print.Vcl.Forms.h"
#include "Corvanite.Print.Vcl.Internal.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.Qt.PagePrinter.h"
#include "Corvanite.Qt.PrintFrontEnd.h"
#include "Corvanite.VclCanvas.h"

namespace corvanite {

namespace {

constexpr char kLoadedProperty[] = "corvaniteLoaded";

}  // namespace

QString PaperSizeName(TPaperSize ASize) { return QtPaperSizeName(ASize); }

bool PaperSizeFromName(const QString& AName, TPaperSize& ASize) { return QtPaperSizeFromName(AName, ASize); }

namespace printvcl {

int32_t Scaled(const QWidget* AForm, int32_t ADesign) {
  const QScreen* screen = AForm != nullptr ? AForm->screen() : nullptr;
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const int32_t ppi = screen != nullptr ? RoundToInt(screen->logicalDotsPerInch()) : 96;
  return MulDiv(ADesign, std::max(96, ppi), 96);
}

bool TryReadInt(const QString& AText, int32_t& AValue) {
  qsizetype begin = 0;
  qsizetype end = AText.size();
  while (begin < end && AText[begin].unicode() <= 32) ++begin;
  while (end > begin && AText[end - 1].unicode() <= 32) --end;
  if (begin == end) return false;
  bool negative = false;
  if (AText[begin] == u'+' || AText[begin] == u'-') {
    negative = AText[begin] == u'-';
    ++begin;
  }
  if (begin == end) return false;
  int64_t value = 0;
  for (qsizetype i = begin; i < end; ++i) {
    const char16_t c = AText[i].unicode();
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
    if (value > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return false;
  AValue = static_cast<int32_t>(value);
  return true;
}

int32_t ReadIntDef(const QString& AText, int32_t ADefault) {
  int32_t value = 0;
  return TryReadInt(AText, value) ? value : ADefault;
}

bool TryReadNumber(const QString& AText, double& AValue) {
  return TryTextToNumber(std::u16string_view(reinterpret_cast<const char16_t*>(AText.utf16()),
                                             static_cast<size_t>(AText.size())),
                         AValue);
}

QLabel* AddLabel(QWidget* AParent, const QString& ACaption, int32_t AX, int32_t AY) {
  auto* label = new QLabel(ACaption, AParent);
  label->move(AX, AY);
  label->adjustSize();
  return label;
}

QLineEdit* AddEdit(QWidget* AParent, int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight) {
  auto* edit = new QLineEdit(AParent);
  edit->setGeometry(AX, AY, AWidth, AHeight);
  return edit;
}

void SetLoadedText(QLineEdit* AEdit, const QString& AText) {
  AEdit->setText(AText);
  AEdit->setProperty(kLoadedProperty, AText);
}

bool TextChanged(const QLineEdit* AEdit) { return AEdit->text() != AEdit->property(kLoadedProperty).toString(); }

void FillPaperList(QComboBox* AList, std::span<const TPaperSize> AListed, TPaperSize ACurrent) {
  AList->setProperty(kLoadedProperty, QtFillPaperList(*AList, AListed, ACurrent));
}

bool ChangedPaper(const QComboBox* AList, TPaperSize& ASize) {
  const int index = AList->currentIndex();
  if (index < 0 || index == AList->property(kLoadedProperty).toInt()) return false;
  ASize = static_cast<TPaperSize>(AList->itemData(index).toInt());
  return true;
}

QString InchesText(double AInches) { return QString::fromStdU16String(NumberToGeneralText(AInches)); }

}  // namespace printvcl

int32_t TCorvanitePrintVcl::PageSurfaceDPI(int32_t AScalePercent) noexcept {
  return std::max(1, RoundToInt(std::max(1, AScalePercent) * 96.0 / 100.0));
}

QPrinter& TCorvanitePrintVcl::Printer() {
  // Made on first use and kept for the process, as the system's printer object is.
  static QPrinter* const printer = new QPrinter(QPrinter::HighResolution);
  return *printer;
}

void TCorvanitePrintVcl::PaintPage(QPainter& APainter, const TPrintDocument* ADoc, int32_t APageIndex,
                                   float AFactor) {
  if (ADoc == nullptr || APageIndex < 0 || APageIndex >= ADoc->Count()) return;
  TVclGridCanvas surface(&APainter, PageSurfaceDPI(ADoc->Pages(APageIndex).ScalePercent), true, 0, 0);
  TPrintEngine::RenderPage(ADoc, APageIndex, &surface, 96, AFactor);
}

bool TCorvanitePrintVcl::PrintDocument(const TPrintDocument* ADoc, int32_t ACopies) {
  if (ADoc == nullptr || ADoc->Count() == 0) return false;
  return PrintDocumentPages(Printer(), ADoc, ACopies, TPagePrintOptions{},
                            [ADoc](QPainter& APainter, const TPrintPageInfo&, int32_t APageIndex,
                                   int32_t AResolution) {
                              PaintPage(APainter, ADoc, APageIndex, static_cast<float>(AResolution) / 96.0f);
                            });
}

bool TCorvanitePrintVcl::ExecutePrint(QWidget* AOwner, TWorkbook* AWorkbook, TPrintJobSettings& AJob,
                                      const TCellRange& ASelection, int32_t AActiveSheetIndex,
                                      std::u16string_view AFileName, bool AShowDialog) {
  if (AShowDialog) {
    {
      TPrintDialogForm form(AOwner, AJob);
      if (CorvaniteExecDialog(form) != QDialog::Accepted) return false;
      AJob = form.ReadBack();
    }
    QPrinter& printer = Printer();
    printer.setCopyCount(std::max(1, AJob.Copies));
    printer.setCollateCopies(AJob.Collate);
    QPrintDialog dialog(&printer, AOwner);
    if (CorvaniteExecDialog(dialog) != QDialog::Accepted) return false;
    AJob.Copies = std::max(1, printer.copyCount());
    AJob.Collate = printer.collateCopies();
  }
  const std::unique_ptr<TPrintDocument> doc =
      TPrintEngine::BuildDocument(AWorkbook, AJob, ASelection, AActiveSheetIndex, 96, AFileName);
  return PrintDocument(doc.get(), AJob.Copies);
}

bool TCorvanitePrintVcl::ShowPageSetup(QWidget* AOwner, TPageSetup* APageSetup) {
  if (APageSetup == nullptr) return false;
  TPageSetupForm form(AOwner, APageSetup);
  if (CorvaniteExecDialog(form) != QDialog::Accepted) return false;
  form.Apply();
  return true;
}

bool TCorvanitePrintVcl::ShowPrintPreview(QWidget* AOwner, TWorkbook* AWorkbook, const TPrintJobSettings& AJob,
                                          const TCellRange& ASelection, int32_t AActiveSheetIndex,
                                          std::u16string_view AFileName) {
  TPrintPreviewForm form(AOwner, AWorkbook, AJob, ASelection, AActiveSheetIndex, AFileName);
  form.setWindowState(form.windowState() | Qt::WindowMaximized);
  CorvaniteExecDialog(form);
  return true;
}

}  // namespace corvanite
