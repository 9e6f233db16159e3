// Minimal form; the full unit replaces it.
#pragma once

#include "Corvanite.Base.Object.h"

namespace corvanite {

class TConditionalFormatList : public TObject {
 public:
  TConditionalFormatList();
};

}  // namespace corvanite
