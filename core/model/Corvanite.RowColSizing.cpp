#include "Corvanite.RowColSizing.h"

namespace corvanite {

TRowColSizing::TRowColSizing() = default;

}  // namespace corvanite
