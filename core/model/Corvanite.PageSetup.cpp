#include "Corvanite.PageSetup.h"

namespace corvanite {

TPageSetup::TPageSetup() = default;

}  // namespace corvanite
