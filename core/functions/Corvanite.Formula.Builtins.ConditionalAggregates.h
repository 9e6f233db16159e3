#pragma once
// Aggregates that count text and logicals (AVERAGEA, MAXA, MINA), averages
// and extremes over cells selected by criteria, the trimmed mean, PROB and
// RANK.AVG.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

[[nodiscard]] std::span<const TBuiltinFunction> ConditionalAggregateFunctions() noexcept;

}  // namespace corvanite
