#include "Corvanite.Cell.h"

namespace corvanite {

void TCell::SetCachedResult(const TCellValue& AValue) {
  CachedValue = AValue;
  if (CachedValue.Kind == cvkFormula) {
    CachedValue.Kind = cvkText;
    CachedValue.Text = std::move(CachedValue.Formula);
    CachedValue.Formula.clear();
  }
  HasCachedValue = true;
}

void TCell::ClearCachedResult() {
  CachedValue = TCellValue::Empty();
  HasCachedValue = false;
  Sparkline.Kind = spkNone;
  Sparkline.Values.clear();
}

}  // namespace corvanite
