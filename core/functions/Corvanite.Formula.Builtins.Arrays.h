#pragma once
// Dynamic-array shaping functions: TRANSPOSE, HSTACK, VSTACK, TOROW, TOCOL,
// TAKE, DROP, EXPAND, CHOOSEROWS, CHOOSECOLS, WRAPROWS, WRAPCOLS, RANDARRAY.
// Every result is a whole array the evaluator spills.

#include <cstdint>
#include <span>
#include <vector>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

// The most cells an array result may hold (as SEQUENCE).
inline constexpr int64_t kMaxArrayResultCells = 1000000;

// A result of ARows x ACols cells, or #NUM! when it would pass the cap or the
// sheet's bounds.
[[nodiscard]] bool ArrayResultFits(int64_t ARows, int64_t ACols) noexcept;

[[nodiscard]] std::span<const TBuiltinFunction> ArrayFunctions() noexcept;

}  // namespace corvanite
