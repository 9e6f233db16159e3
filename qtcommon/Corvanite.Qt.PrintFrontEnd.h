#pragma once
// What both controls' printing front ends do alike: the paper names their
// dialogs show, and in the preview the zoom at which a page fits the view,
// the zoom steps, the status line and where the page image stands in the
// scroll area.

#include <QString>

#include <cstdint>
#include <span>

#include "Corvanite.PageSetup.h"
#include "Corvanite.Qt.Export.h"

class QComboBox;
class QScrollArea;
class QWidget;

namespace corvanite {

class TPrintDocument;

// A paper size's name ("Letter", "Letter Small", ..., "Custom"); "Letter"
// for a value of no size.
[[nodiscard]] CORVANITE_QT_API QString QtPaperSizeName(TPaperSize ASize);
// The size a name stands for (ignoring case); false for a name of no size.
[[nodiscard]] CORVANITE_QT_API bool QtPaperSizeFromName(const QString& AName, TPaperSize& ASize);
// Fills a paper list with the listed sizes and then the current size when it
// is not among them, each item holding its size; selects the current size
// and answers its index.
CORVANITE_QT_API int32_t QtFillPaperList(QComboBox& AList, std::span<const TPaperSize> AListed, TPaperSize ACurrent);

// The zoom in percent at which page APageIndex (clamped to the document)
// fits AWidth x AHeight, truncated to 10 .. 400; 100 without pages, for a
// page without size or for a room under 50 either way.
[[nodiscard]] CORVANITE_QT_API int32_t PreviewFitZoom(const TPrintDocument* ADoc, int32_t APageIndex, int32_t AWidth,
                                                      int32_t AHeight);
// A zoom step of ADelta percent, kept within 25 .. 400.
[[nodiscard]] CORVANITE_QT_API int32_t PreviewZoomStep(int32_t AZoom, int32_t ADelta);
// "Page n of m  (z%)" for the page at APageIndex.
[[nodiscard]] CORVANITE_QT_API QString PreviewStatusText(int32_t APageIndex, int32_t ACount, int32_t AZoom);
// Places APage (its size kept) in the scroll area's content widget, centred
// and at least AMargin from every edge; the content grows to hold it with
// that margin and the view returns to the top left.
CORVANITE_QT_API void PreviewPlacePage(QScrollArea& AArea, QWidget& APage, int32_t AMargin);

}  // namespace corvanite
