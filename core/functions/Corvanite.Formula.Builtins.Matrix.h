#pragma once
// Matrix functions: MUNIT, MMULT, MDETERM, MINVERSE; and the reading of an
// argument as a matrix of numbers that the least-squares fits share.

#include <cstdint>
#include <span>
#include <vector>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

// Numbers in row-major order.
struct TNumberMatrix {
  std::vector<double> Values;
  int32_t Rows = 0;
  int32_t Cols = 0;
  [[nodiscard]] double At(int32_t ARow, int32_t ACol) const {
    return Values[static_cast<size_t>(ARow) * static_cast<size_t>(Cols) + static_cast<size_t>(ACol)];
  }
};

// The cells of an argument (a scalar is 1 x 1) as numbers: the first error
// value met is the result, any other value that is no number (text,
// logicals, empty cells) #VALUE!; otherwise the empty value.
[[nodiscard]] TCellValue ReadNumberMatrix(const TFormulaArg& AArg, TNumberMatrix& AMatrix);

[[nodiscard]] std::span<const TBuiltinFunction> MatrixFunctions() noexcept;

}  // namespace corvanite
