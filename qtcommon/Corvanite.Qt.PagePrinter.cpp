// The page printer of the Qt controls.
#include "Corvanite.Qt.PagePrinter.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QRectF>

#include <algorithm>

#include "Corvanite.Print.Engine.h"

namespace corvanite {

namespace {

// The printer's layout for a page: its orientation, the paper of its size
// (a standard size when one is within a point of it), no margins.
void SetLayoutFor(QPrinter& APrinter, const TPrintPageInfo& APage, int32_t ADPI) {
  if (APage.PaperWidthPx <= 0 || APage.PaperHeightPx <= 0 || ADPI <= 0) return;
  const double w = static_cast<double>(APage.PaperWidthPx) / ADPI, h = static_cast<double>(APage.PaperHeightPx) / ADPI;
  const QPageSize size(QSizeF(std::min(w, h), std::max(w, h)), QPageSize::Inch, QString(), QPageSize::FuzzyMatch);
  const QPageLayout layout(size, w > h ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
  if (!APrinter.pageLayout().isEquivalentTo(layout)) (void)APrinter.setPageLayout(layout);
}

// Ends the printer's job when the loop leaves, also by an exception.
class TJobGuard {
 public:
  explicit TJobGuard(QPainter& APainter) : FPainter(APainter) {}
  TJobGuard(const TJobGuard&) = delete;
  TJobGuard& operator=(const TJobGuard&) = delete;
  ~TJobGuard() {
    if (FPainter.isActive()) FPainter.end();
  }

 private:
  QPainter& FPainter;
};

}  // namespace

QRectF QtLetterbox(double APageWidth, double APageHeight, double APaperWidth, double APaperHeight) {
  if (APageWidth <= 0 || APageHeight <= 0 || APaperWidth <= 0 || APaperHeight <= 0) return {};
  const double k = std::min(APaperWidth / APageWidth, APaperHeight / APageHeight);
  const double w = APageWidth * k, h = APageHeight * k;
  return QRectF((APaperWidth - w) / 2, (APaperHeight - h) / 2, w, h);
}

bool QtPrintPages(QPrinter& APrinter, const TPrintDocument* ADoc, int32_t ADPI, int32_t ACopies,
                  const TQtPagePainter& APaint) {
  if (ADoc == nullptr || ADoc->Count() == 0) return true;
  APrinter.setFullPage(true);
  SetLayoutFor(APrinter, ADoc->Pages(0), ADPI);
  QPainter painter;
  if (!painter.begin(&APrinter)) return false;
  const TJobGuard guard(painter);
  bool first = true;
  for (int32_t copy = 0; copy < std::max(1, ACopies); ++copy) {
    for (int32_t i = 0; i < ADoc->Count(); ++i) {
      const TPrintPageInfo& page = ADoc->Pages(i);
      if (!first) {
        SetLayoutFor(APrinter, page, ADPI);
        APrinter.newPage();
      }
      first = false;
      if (page.PaperWidthPx <= 0 || page.PaperHeightPx <= 0) continue;
      const QRect paper = APrinter.pageLayout().fullRectPixels(APrinter.resolution());
      const QRectF box = QtLetterbox(page.PaperWidthPx, page.PaperHeightPx, paper.width(), paper.height());
      if (box.isEmpty()) continue;
      painter.save();
      painter.translate(box.topLeft());
      painter.scale(box.width() / page.PaperWidthPx, box.height() / page.PaperHeightPx);
      painter.setClipRect(QRectF(0, 0, page.PaperWidthPx, page.PaperHeightPx));
      try {
        APaint(painter, i);
      } catch (...) {
        painter.restore();
        throw;
      }
      painter.restore();
    }
  }
  return true;
}

}  // namespace corvanite
