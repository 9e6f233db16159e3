#pragma once
// The printing front end of the Qt Widgets control: the page-setup dialog,
// the print preview, printing a paginated document on the printer and a whole
// print job with its two dialogs (what to print, then the system's printer
// dialog). Pages are paginated at 96 pixels per inch by the print engine and
// drawn through TVclGridCanvas, on the printer scaled by its resolution / 96.

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.PageSetup.h"
#include "Corvanite.Types.h"

class QPainter;
class QPrinter;
class QWidget;

namespace corvanite {

class TPrintDocument;
class TWorkbook;

class TCorvanitePrintVcl {
 public:
  TCorvanitePrintVcl() = delete;

  // False for no page setup. Otherwise the page-setup dialog; True (the
  // dialog's changes written) after OK, False after Cancel.
  static bool ShowPageSetup(QWidget* AOwner, TPageSetup* APageSetup);
  // The modal preview of the job; True however it was closed.
  static bool ShowPrintPreview(QWidget* AOwner, TWorkbook* AWorkbook, const TPrintJobSettings& AJob,
                               const TCellRange& ASelection, int32_t AActiveSheetIndex, std::u16string_view AFileName);
  // Prints the document max(1, ACopies) times as whole passes on Printer(),
  // turned landscape when the first page is wider than high. False, with
  // nothing printed, without pages; raises "Printing failed" when the printer
  // cannot be opened.
  static bool PrintDocument(const TPrintDocument* ADoc, int32_t ACopies);
  // With AShowDialog: the print-job dialog, then the system print dialog
  // (False when either is cancelled; AJob keeps what the dialogs gave).
  // Then paginates and prints. False also when the job has no pages.
  static bool ExecutePrint(QWidget* AOwner, TWorkbook* AWorkbook, TPrintJobSettings& AJob,
                           const TCellRange& ASelection, int32_t AActiveSheetIndex, std::u16string_view AFileName,
                           bool AShowDialog);
  // The printer every job goes to: the system's default printer at first;
  // hosts and tests may point its output elsewhere (a PDF file).
  static QPrinter& Printer();
  // Draws page APageIndex on the painter: a surface of the page's resolution
  // (its ScalePercent of 96 pixels per inch, at least 1), all drawing scaled
  // by AFactor (the zoom, or the printer's resolution / 96).
  static void PaintPage(QPainter& APainter, const TPrintDocument* ADoc, int32_t APageIndex, float AFactor);
  // max(1, round(max(1, AScalePercent) x 96 / 100)), halves to even.
  [[nodiscard]] static int32_t PageSurfaceDPI(int32_t AScalePercent) noexcept;
};

// The paper names the dialogs show: the listed sizes in the order of a
// dialog's list, any other size under its own name.
[[nodiscard]] QString PaperSizeName(TPaperSize ASize);
// The size a name stands for (ignoring case); false for a name of no size.
[[nodiscard]] bool PaperSizeFromName(const QString& AName, TPaperSize& ASize);

}  // namespace corvanite
