#include "Corvanite.SheetAPI.Colors.h"

#include "Corvanite.CellFormat.h"

namespace corvanite {

TColorRef SheetColorToRef(TColor AColor) noexcept {
  if (AColor == clDefault) return TCellFontInfo::Default().Color;
  return TColorRef::FromARGB(0xFF000000u | (static_cast<uint32_t>(AColor) & 0xFFFFFFu));
}

TColor SheetRefToColor(const TColorRef& ARef) noexcept { return static_cast<TColor>(ARef.ARGB & 0xFFFFFFu); }

uint32_t SheetColorToBGR(TColor AColor) noexcept {
  if (AColor == clDefault) return 0u;
  const uint32_t rgb = static_cast<uint32_t>(AColor);
  return ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}

}  // namespace corvanite
