// Minimal form; the full unit replaces it.
#pragma once

#include "Corvanite.Base.Object.h"

namespace corvanite {

class TCellCommentList : public TObject {
 public:
  TCellCommentList();
};

}  // namespace corvanite
