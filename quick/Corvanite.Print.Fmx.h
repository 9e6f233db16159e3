#pragma once
// The Qt Quick control's print front end: the page-setup dialog, the print
// dialog and the print preview, built in code as Qt Widgets dialogs, and the
// printing of a print document. Every page, for the preview and the printer
// alike, is rendered at 96 DPI onto a white image through TFmxGridCanvas; the
// printer receives each page image letterboxed on paper of the page's
// orientation and size.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Corvanite.PageSetup.h"
#include "Corvanite.Qt.Export.h"
#include "Corvanite.Types.h"

class QCheckBox;
class QComboBox;
class QImage;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QScrollArea;
class QWidget;

namespace corvanite {

class TPrintDocument;
class TWorkbook;

// "Letter", "Tabloid", "Legal", "Executive", "A3", "A4", "A5"; any other size "Letter".
[[nodiscard]] CORVANITE_QT_API std::u16string PaperSizeToText(TPaperSize ASize);
// The names above (letter case ignored) to their sizes; anything else psLetter.
[[nodiscard]] CORVANITE_QT_API TPaperSize TextToPaperSize(std::u16string_view AText);

// Page APageIndex of the document rendered at AZoom onto a white image.
[[nodiscard]] CORVANITE_QT_API QImage RenderFmxPage(const TPrintDocument& ADoc, int32_t APageIndex, double AZoom);

class CORVANITE_QT_API TFmxPageSetupForm : public QDialog {
 public:
  TFmxPageSetupForm(QWidget* AOwner, TPageSetup* APageSetup);
  void LoadFromPageSetup();
  void SaveToPageSetup();

  QComboBox* FOrientation = nullptr;
  QComboBox* FPaper = nullptr;
  QLineEdit* FScale = nullptr;
  QLineEdit* FFitW = nullptr;
  QLineEdit* FFitH = nullptr;
  QCheckBox* FFitToPage = nullptr;
  QCheckBox* FGridlines = nullptr;
  QCheckBox* FHeadings = nullptr;
  QCheckBox* FCenterH = nullptr;
  QCheckBox* FCenterV = nullptr;
  QLineEdit* FML = nullptr;
  QLineEdit* FMR = nullptr;
  QLineEdit* FMT = nullptr;
  QLineEdit* FMB = nullptr;
  QLineEdit* FHdrC = nullptr;
  QLineEdit* FFtrC = nullptr;
  QLineEdit* FPrintArea = nullptr;

 private:
  TPageSetup* FPageSetup;
};

class CORVANITE_QT_API TFmxPrintDialogForm : public QDialog {
 public:
  TFmxPrintDialogForm(QWidget* AOwner, const TPrintJobSettings& AJob);
  void LoadFromJob(const TPrintJobSettings& AJob);
  [[nodiscard]] TPrintJobSettings SaveToJob() const;

  QComboBox* FWhat = nullptr;
  QCheckBox* FIgnoreArea = nullptr;
  QCheckBox* FCollate = nullptr;
  QLineEdit* FFromPage = nullptr;
  QLineEdit* FToPage = nullptr;
  QLineEdit* FCopies = nullptr;

 private:
  TPrintJobSettings FJob;
};

class CORVANITE_QT_API TFmxPrintPreviewForm : public QDialog {
 public:
  TFmxPrintPreviewForm(QWidget* AOwner, TWorkbook* AWorkbook, const TPrintJobSettings& AJob,
                       const TCellRange& ASelection, int32_t AActiveSheetIndex, std::u16string_view AFileName);
  ~TFmxPrintPreviewForm() override;

  [[nodiscard]] const TPrintDocument* Document() const { return FDoc.get(); }
  [[nodiscard]] int32_t PageIndex() const { return FPageIndex; }
  [[nodiscard]] int32_t Zoom() const { return FZoom; }
  [[nodiscard]] bool FitPreview() const { return FFitPreview; }
  [[nodiscard]] const TPrintJobSettings& Job() const { return FJob; }
  [[nodiscard]] QString LabelText() const;
  [[nodiscard]] QLabel* Image() const { return FImg; }
  [[nodiscard]] QScrollArea* PreviewArea() const { return FScroll; }
  [[nodiscard]] TPageSetup* CurrentPageSetup() const;

  void LoadSettings();
  void ApplySettings();
  void RebuildDocument();
  void SettingsChanged();
  void ScaleChanged();
  void ShowCurrentPage();
  [[nodiscard]] int32_t ComputeFitZoom() const;
  void PrevClick();
  void NextClick();
  void ZoomInClick();
  void ZoomOutClick();
  void FitClick();
  void PrintClick();
  void MorePageSetupClick();

  QComboBox* FOrientation = nullptr;
  QComboBox* FPaper = nullptr;
  QComboBox* FWhat = nullptr;
  QLineEdit* FScale = nullptr;
  QLineEdit* FFitW = nullptr;
  QLineEdit* FFitH = nullptr;
  QLineEdit* FML = nullptr;
  QLineEdit* FMR = nullptr;
  QLineEdit* FMT = nullptr;
  QLineEdit* FMB = nullptr;
  QLineEdit* FFromPage = nullptr;
  QLineEdit* FToPage = nullptr;
  QLineEdit* FCopies = nullptr;
  QCheckBox* FFitToPage = nullptr;
  QCheckBox* FGridlines = nullptr;
  QCheckBox* FHeadings = nullptr;
  QCheckBox* FIgnoreArea = nullptr;
  QCheckBox* FCollate = nullptr;

 protected:
  void resizeEvent(QResizeEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  void BuildToolbar();
  void BuildSettingsPanel();
  void LayoutParts();
  void SyncFitScale();
  void CenterImage(int AWidth, int AHeight);
  void ScrollResize();
  void ApplyFit();

  std::unique_ptr<TPrintDocument> FDoc;
  TWorkbook* FWorkbook;
  TCellRange FSelection;
  int32_t FActiveSheetIndex;
  std::u16string FFileName;
  int32_t FPageIndex = 0;
  int32_t FZoom = 100;
  bool FFitPreview = true;
  bool FUpdating = false;
  bool FLayouting = false;
  QLabel* FImg = nullptr;
  QLabel* FLbl = nullptr;
  QScrollArea* FScroll = nullptr;
  QWidget* FToolbar = nullptr;
  QScrollArea* FSettings = nullptr;
  TPrintJobSettings FJob;
};

class CORVANITE_QT_API TCorvanitePrintFmx {
 public:
  TCorvanitePrintFmx() = delete;

  // Runs a dialog modally and returns its result (QDialog::Accepted or
  // not). The default execs it; a test (or a host) may answer in its place.
  using TModalRunner = std::function<int(QDialog& ADialog)>;
  static void SetModalRunner(TModalRunner ARunner);
  // The printer jobs go to (not owned; none restores the process's default printer).
  static void SetPrinter(QPrinter* APrinter);
  [[nodiscard]] static QPrinter& Printer();

  // False at once without a page setup; true when closed with OK, the dialog written back.
  static bool ShowPageSetup(QWidget* AOwner, TPageSetup* APageSetup);
  static bool ShowPrintPreview(QWidget* AOwner, TWorkbook* AWorkbook, const TPrintJobSettings& AJob,
                               const TCellRange& ASelection, int32_t AActiveSheetIndex, std::u16string_view AFileName);
  // Whole sets of the document's pages, ACopies (at least 1) times. False
  // when the printer does not begin a job: "No printers are installed or the
  // printer is unavailable." is shown and nothing is printed.
  static bool PrintDocument(const TPrintDocument* ADoc, int32_t ACopies);
  // With AShowDialog the print dialog first (cancelled: false, the job
  // unchanged); then the job's document printed. False also when the printer fails.
  static bool ExecutePrint(QWidget* AOwner, TWorkbook* AWorkbook, TPrintJobSettings& AJob,
                           const TCellRange& ASelection, int32_t AActiveSheetIndex, std::u16string_view AFileName,
                           bool AShowDialog);

  static constexpr int32_t kDPI = 96;
};

}  // namespace corvanite
