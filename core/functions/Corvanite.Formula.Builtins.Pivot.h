#pragma once
// GETPIVOTDATA: a value of a pivot table of the workbook, asked of the pivot
// engine with the data field, a cell of the table and field/item pairs.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> PivotFunctions() noexcept;

}  // namespace corvanite
