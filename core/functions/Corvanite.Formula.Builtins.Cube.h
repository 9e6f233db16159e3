#pragma once
// FIELDVALUE and the cube functions (CUBEVALUE, CUBEMEMBER, CUBEKPIMEMBER,
// CUBEMEMBERPROPERTY, CUBERANKEDMEMBER, CUBESET, CUBESETCOUNT), answered
// from the workbook's OLAP connections.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> CubeFunctions() noexcept;

}  // namespace corvanite
