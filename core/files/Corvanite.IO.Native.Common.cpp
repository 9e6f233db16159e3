#include "Corvanite.IO.Native.Common.h"

#include "Corvanite.Base.Text.h"

namespace corvanite::cvn {

const char* VisibilityText(TSheetVisibility AVisibility) noexcept {
  switch (AVisibility) {
    case svHidden: return "hidden";
    case svVeryHidden: return "veryHidden";
    default: return "visible";
  }
}

TSheetVisibility VisibilityFromText(const std::u16string& AText) {
  const std::u16string lower = AsciiLowerCase(AText);
  if (lower == u"hidden") return svHidden;
  if (lower == u"veryhidden") return svVeryHidden;
  return svVisible;
}

}  // namespace corvanite::cvn
