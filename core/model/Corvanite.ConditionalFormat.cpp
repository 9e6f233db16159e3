#include "Corvanite.ConditionalFormat.h"

namespace corvanite {

TConditionalFormatList::TConditionalFormatList() = default;

}  // namespace corvanite
