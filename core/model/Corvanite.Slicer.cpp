#include "Corvanite.Slicer.h"

namespace corvanite {

TSheetSlicerList::TSheetSlicerList() = default;

}  // namespace corvanite
