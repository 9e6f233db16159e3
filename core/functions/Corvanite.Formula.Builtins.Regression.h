#pragma once
// Correlation, covariance, the least-squares line and fit (LINEST, LOGEST,
// TREND, GROWTH, FORECAST) and the Fisher and standard-score transforms.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> RegressionFunctions() noexcept;

}  // namespace corvanite
