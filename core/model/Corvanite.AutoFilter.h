// Minimal form; the full unit replaces it.
#pragma once

#include "Corvanite.Base.Object.h"

namespace corvanite {

class TSheetAutoFilter : public TObject {
 public:
  TSheetAutoFilter();
};

}  // namespace corvanite
