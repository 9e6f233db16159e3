#pragma once
// The page loop both Qt controls print through: a paginated document goes to
// a QPrinter page by page, copies as whole sets (1, 2, 1, 2), the printer's
// document ended and its settings restored also when a page raises. Each
// control draws its pages itself through the callback (onto the printer
// directly, or as an image letterboxed into the paper).

#include <cstdint>
#include <functional>

#include <QRectF>

#include "Corvanite.Qt.Export.h"

class QPainter;
class QPrinter;

namespace corvanite {

class TPrintDocument;
struct TPrintPageInfo;

enum class TPrintOrientationRule {
  // The first page's shape turns the printer for the whole job.
  FirstPage,
  // Every page turns the printer to its own shape.
  EachPage
};

struct TPagePrintOptions {
  TPrintOrientationRule Orientation = TPrintOrientationRule::FirstPage;
  // Every page also sets the printer's paper to its own size.
  bool PaperPerPage = false;
};

// Draws one page: the painter is active on the printer with its origin at the
// paper's corner, in device pixels; AResolution is the printer's pixels per
// inch (96 when the device reports less than 1).
using TPrintPagePainter =
    std::function<void(QPainter& APainter, const TPrintPageInfo& APage, int32_t APageIndex, int32_t AResolution)>;

// Prints every page of the document max(1, ACopies) times, a new printer page
// before each but the first; the printer prints one copy of what it is sent.
// False, with nothing printed, for no document or one without pages. Raises
// "Printing failed" when the printer cannot be opened. The printer's
// orientation, paper, full-page mode and copy count are as before afterwards.
CORVANITE_QT_API bool PrintDocumentPages(QPrinter& APrinter, const TPrintDocument* ADoc, int32_t ACopies,
                                         const TPagePrintOptions& AOptions, const TPrintPagePainter& APaint);

// The largest rectangle of the page's proportions centred in ATarget (ATarget
// itself for a page without area).
CORVANITE_QT_API QRectF LetterboxRect(double APageWidth, double APageHeight, const QRectF& ATarget);

}  // namespace corvanite
