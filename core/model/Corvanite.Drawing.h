// Minimal form; the full unit replaces it.
#pragma once

#include "Corvanite.Base.Object.h"

namespace corvanite {

class TSheetDrawingList : public TObject {
 public:
  TSheetDrawingList();
};

}  // namespace corvanite
