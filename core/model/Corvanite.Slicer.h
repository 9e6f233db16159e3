// Minimal form; the full unit replaces it.
#pragma once

#include "Corvanite.Base.Object.h"

namespace corvanite {

class TSheetSlicerList : public TObject {
 public:
  TSheetSlicerList();
};

}  // namespace corvanite
