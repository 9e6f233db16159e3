#include "Corvanite.Qt.PagePrinter.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Print.Engine.h"

namespace corvanite {

namespace {

constexpr double kPagePixelsPerInch = 96.0;

bool IsLandscapePage(const TPrintPageInfo& APage) { return APage.PaperWidthPx > APage.PaperHeightPx; }

QPageLayout::Orientation OrientationOf(const TPrintPageInfo& APage) {
  return IsLandscapePage(APage) ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// The page's paper in its portrait form.
QPageSize PaperOf(const TPrintPageInfo& APage) {
  const double shortSide = std::min(APage.PaperWidthPx, APage.PaperHeightPx) / kPagePixelsPerInch;
  const double longSide = std::max(APage.PaperWidthPx, APage.PaperHeightPx) / kPagePixelsPerInch;
  return QPageSize(QSizeF(shortSide, longSide), QPageSize::Inch);
}

void TurnPrinterTo(QPrinter& APrinter, const TPrintPageInfo& APage, const TPagePrintOptions& AOptions) {
  if (AOptions.PaperPerPage && APage.PaperWidthPx > 0 && APage.PaperHeightPx > 0) {
    APrinter.setPageSize(PaperOf(APage));
  }
  APrinter.setPageOrientation(OrientationOf(APage));
}

// Ends the printer's document and puts its settings back, also on the way out of an exception.
class TPrinterJobGuard {
 public:
  explicit TPrinterJobGuard(QPrinter& APrinter)
      : FPrinter(APrinter), FLayout(APrinter.pageLayout()), FFullPage(APrinter.fullPage()),
        FCopies(APrinter.copyCount()) {}
  ~TPrinterJobGuard() {
    if (FPainter.isActive()) FPainter.end();
    FPrinter.setFullPage(FFullPage);
    FPrinter.setPageLayout(FLayout);
    FPrinter.setCopyCount(FCopies);
  }
  TPrinterJobGuard(const TPrinterJobGuard&) = delete;
  TPrinterJobGuard& operator=(const TPrinterJobGuard&) = delete;

  QPainter& Painter() { return FPainter; }

 private:
  QPrinter& FPrinter;
  QPageLayout FLayout;
  bool FFullPage;
  int FCopies;
  QPainter FPainter;
};

}  // namespace

bool PrintDocumentPages(QPrinter& APrinter, const TPrintDocument* ADoc, int32_t ACopies,
                        const TPagePrintOptions& AOptions, const TPrintPagePainter& APaint) {
  if (ADoc == nullptr || ADoc->Count() == 0) return false;
  TPrinterJobGuard guard(APrinter);
  // Copies are sent as whole passes; a count left in the printer would multiply them.
  APrinter.setCopyCount(1);
  APrinter.setFullPage(true);
  TurnPrinterTo(APrinter, ADoc->Pages(0), AOptions);
  QPainter& painter = guard.Painter();
  if (!painter.begin(&APrinter)) throw Exception(u"Printing failed");
  const int32_t dpi = APrinter.logicalDpiX();
  const int32_t resolution = dpi < 1 ? 96 : dpi;
  const int32_t copies = std::max(1, ACopies);
  bool first = true;
  for (int32_t copy = 0; copy < copies; ++copy) {
    for (int32_t index = 0; index < ADoc->Count(); ++index) {
      const TPrintPageInfo& page = ADoc->Pages(index);
      if (!first) {
        if (AOptions.Orientation == TPrintOrientationRule::EachPage) TurnPrinterTo(APrinter, page, AOptions);
        if (!APrinter.newPage()) throw Exception(u"Printing failed");
      }
      first = false;
      painter.save();
      APaint(painter, page, index, resolution);
      painter.restore();
    }
  }
  painter.end();
  return true;
}

QRectF LetterboxRect(double APageWidth, double APageHeight, const QRectF& ATarget) {
  if (!(APageWidth > 0) || !(APageHeight > 0) || ATarget.isEmpty()) return ATarget;
  const double scale = std::min(ATarget.width() / APageWidth, ATarget.height() / APageHeight);
  const double width = APageWidth * scale;
  const double height = APageHeight * scale;
  return QRectF(ATarget.left() + (ATarget.width() - width) / 2, ATarget.top() + (ATarget.height() - height) / 2,
                width, height);
}

}  // namespace corvanite
