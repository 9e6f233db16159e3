#pragma once
// Renaming a drawing or retitling a chart from either Qt control's grid view:
// the question through the dialog service, the answer as one undoable step.

#include <cstdint>

#include "Corvanite.Qt.Export.h"

namespace corvanite {

class TWorkbook;

// Asks "Object name:" for a drawing that is no chart (pre-filled with its
// name, its title when that is empty) and "Chart title:" for a chart (its
// title, else its name), under the caption "Edit drawing", and stores a
// changed answer; the other text stays. True when something changed.
CORVANITE_QT_API bool QtEditDrawingTitle(TWorkbook& ABook, int32_t ASheetIndex, int32_t ADrawingIndex);

}  // namespace corvanite
