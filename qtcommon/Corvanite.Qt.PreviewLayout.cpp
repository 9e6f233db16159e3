#include "Corvanite.Qt.PreviewLayout.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "Corvanite.Print.Engine.h"

namespace corvanite {

int32_t PreviewFitZoom(const TPrintDocument* ADoc, int32_t APageIndex, int32_t AWidth, int32_t AHeight) {
  if (ADoc == nullptr || ADoc->Count() == 0 || AWidth < 50 || AHeight < 50) return 100;
  const TPrintPageInfo& page = ADoc->Pages(std::clamp(APageIndex, 0, ADoc->Count() - 1));
  if (page.PaperWidthPx < 1 || page.PaperHeightPx < 1) return 100;
  const double fit = std::min(AWidth * 100.0 / page.PaperWidthPx, AHeight * 100.0 / page.PaperHeightPx);
  return std::clamp(static_cast<int32_t>(std::trunc(fit)), 10, 400);
}

int32_t PreviewZoomStep(int32_t AZoom, int32_t ADelta) {
  return ADelta > 0 ? std::min(400, AZoom + ADelta) : std::max(25, AZoom + ADelta);
}

QString PreviewStatusText(int32_t APageIndex, int32_t ACount, int32_t AZoom) {
  return QStringLiteral("Page %1 of %2  (%3%)").arg(APageIndex + 1).arg(ACount).arg(AZoom);
}

void PreviewPlacePage(QScrollArea& AArea, QWidget& APage, int32_t AMargin) {
  const QSize view = AArea.viewport()->size();
  const int32_t left = std::max(AMargin, (view.width() - APage.width()) / 2);
  const int32_t top = std::max(AMargin, (view.height() - APage.height()) / 2);
  APage.move(left, top);
  if (QWidget* content = AArea.widget(); content != nullptr)
    content->resize(std::max(view.width(), left + APage.width() + AMargin),
                    std::max(view.height(), top + APage.height() + AMargin));
  AArea.horizontalScrollBar()->setValue(0);
  AArea.verticalScrollBar()->setValue(0);
}

}  // namespace corvanite
