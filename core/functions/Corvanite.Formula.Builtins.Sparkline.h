#pragma once
// SPARKLINE: its value is the empty text; it stores a sparkline built from its data
// and options on the cell that evaluates it, for the grid to draw.

#include <span>
#include <string_view>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> SparklineFunctions() noexcept;

// A colour text "#RGB" or "#RRGGBB" (the "#" optional) as $00BBGGRR; the
// default colour for anything else.
[[nodiscard]] uint32_t ParseSparklineColor(std::u16string_view AText);

inline constexpr uint32_t kDefaultSparklineColor = 6108699;  // $5D361B

}  // namespace corvanite
