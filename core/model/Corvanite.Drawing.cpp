#include "Corvanite.Drawing.h"

namespace corvanite {

TSheetDrawingList::TSheetDrawingList() = default;

}  // namespace corvanite
