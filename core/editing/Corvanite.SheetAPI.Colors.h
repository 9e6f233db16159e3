#pragma once
// Colours of the authoring API: $RRGGBB integers, with $20000000 standing
// for "the default colour", converted to and from format colours and to the
// drawing colours ($00BBGGRR, as the surfaces take them).

#include <cstdint>

#include "Corvanite.Theme.h"

namespace corvanite {

using TColor = int32_t;

// The value that means "default colour" (or "no colour" where a colour is optional).
inline constexpr TColor clDefault = 0x20000000;

// The default font's colour (opaque black) for clDefault; otherwise the low 24
// bits as an opaque ARGB colour.
[[nodiscard]] TColorRef SheetColorToRef(TColor AColor) noexcept;
// The low 24 bits of the reference's ARGB; theme index and tint are ignored.
[[nodiscard]] TColor SheetRefToColor(const TColorRef& ARef) noexcept;
// 0 for clDefault, else the low 24 bits as $00BBGGRR.
[[nodiscard]] uint32_t SheetColorToBGR(TColor AColor) noexcept;

}  // namespace corvanite
