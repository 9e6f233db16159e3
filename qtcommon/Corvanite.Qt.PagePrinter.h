#pragma once
// The page printer of the Qt controls: prints the pages of a print document
// on a QPrinter. Each page sets the printer's orientation and paper before it
// is drawn (where the printer takes a new layout while printing: PDF output
// always does) and is drawn letterboxed: scaled evenly to the largest size
// that fits the printer's paper and centred on it, so that a page never comes
// out stretched. Copies are printed as whole sets, and the print job ends
// also when drawing a page raises.

#include <cstdint>
#include <functional>

#include "Corvanite.Qt.Export.h"

class QPainter;
class QPrinter;
class QRectF;

namespace corvanite {

class TPrintDocument;

// Draws page APageIndex of the document on APainter in the page's own pixels
// (0..PaperWidthPx x 0..PaperHeightPx at the document's DPI); the painter is
// already scaled and moved onto the printer's paper, and clipped to the page.
using TQtPagePainter = std::function<void(QPainter& APainter, int32_t APageIndex)>;

// Prints ACopies (at least 1) sets of the document's pages, the document
// built at ADPI. False, with nothing printed, when the printer does not begin
// a job (no printer, or one that is unavailable); true otherwise, and at once
// for no document or one without pages (nothing to print).
CORVANITE_QT_API bool QtPrintPages(QPrinter& APrinter, const TPrintDocument* ADoc, int32_t ADPI, int32_t ACopies,
                                   const TQtPagePainter& APaint);

// The rectangle a page of APageWidth x APageHeight takes on paper of
// APaperWidth x APaperHeight: the largest of the page's aspect that fits, centred.
CORVANITE_QT_API QRectF QtLetterbox(double APageWidth, double APageHeight, double APaperWidth, double APaperHeight);

}  // namespace corvanite
