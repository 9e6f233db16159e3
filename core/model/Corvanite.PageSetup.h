// Minimal form; the full unit replaces it.
#pragma once

#include "Corvanite.Base.Object.h"

namespace corvanite {

class TPageSetup : public TObject {
 public:
  TPageSetup();
};

}  // namespace corvanite
