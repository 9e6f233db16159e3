#include "Corvanite.DataValidation.h"

namespace corvanite {

TDataValidationList::TDataValidationList() = default;

}  // namespace corvanite
