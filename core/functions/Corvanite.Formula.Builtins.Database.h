#pragma once
// The database functions: DSUM, DAVERAGE, DCOUNT, DCOUNTA, DGET, DMAX,
// DMIN, DPRODUCT, DSTDEV, DSTDEVP, DVAR, DVARP over the records of a
// database range that a criteria range selects.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> DatabaseFunctions() noexcept;

}  // namespace corvanite
