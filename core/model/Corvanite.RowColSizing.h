// Minimal form; the full unit replaces it.
#pragma once

#include "Corvanite.Base.Object.h"

namespace corvanite {

class TRowColSizing : public TObject {
 public:
  TRowColSizing();
};

}  // namespace corvanite
