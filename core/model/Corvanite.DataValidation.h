// Minimal form; the full unit replaces it.
#pragma once

#include "Corvanite.Base.Object.h"

namespace corvanite {

class TDataValidationList : public TObject {
 public:
  TDataValidationList();
};

}  // namespace corvanite
