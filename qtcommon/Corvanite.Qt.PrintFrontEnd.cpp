#include "Corvanite.Qt.PrintFrontEnd.h"

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>

#include "Corvanite.Print.Engine.h"

namespace corvanite {

namespace {

struct TQtPaperName {
  TPaperSize Size;
  const char* Name;
};

constexpr std::array<TQtPaperName, 16> kQtPaperNames{{
    {psLetter, "Letter"},   {psLetterSmall, "Letter Small"}, {psTabloid, "Tabloid"}, {psLedger, "Ledger"},
    {psLegal, "Legal"},     {psStatement, "Statement"},      {psExecutive, "Executive"}, {psA3, "A3"},
    {psA4, "A4"},           {psA4Small, "A4 Small"},         {psA5, "A5"},           {psB4, "B4"},
    {psB5, "B5"},           {psFolio, "Folio"},              {psQuarto, "Quarto"},   {psCustom, "Custom"},
}};

}  // namespace

QString QtPaperSizeName(TPaperSize ASize) {
  for (const TQtPaperName& entry : kQtPaperNames) {
    if (entry.Size == ASize) return QString::fromLatin1(entry.Name);
  }
  return QStringLiteral("Letter");
}

bool QtPaperSizeFromName(const QString& AName, TPaperSize& ASize) {
  for (const TQtPaperName& entry : kQtPaperNames) {
    if (AName.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0) {
      ASize = entry.Size;
      return true;
    }
  }
  return false;
}

int32_t QtFillPaperList(QComboBox& AList, std::span<const TPaperSize> AListed, TPaperSize ACurrent) {
  AList.clear();
  int32_t current = -1;
  for (const TPaperSize size : AListed) {
    if (size == ACurrent) current = AList.count();
    AList.addItem(QtPaperSizeName(size), static_cast<int>(size));
  }
  if (current < 0) {
    current = AList.count();
    AList.addItem(QtPaperSizeName(ACurrent), static_cast<int>(ACurrent));
  }
  AList.setCurrentIndex(current);
  return current;
}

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
