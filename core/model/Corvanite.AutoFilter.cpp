#include "Corvanite.AutoFilter.h"

namespace corvanite {

TSheetAutoFilter::TSheetAutoFilter() = default;

}  // namespace corvanite
