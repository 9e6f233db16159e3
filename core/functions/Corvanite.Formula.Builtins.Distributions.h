#pragma once
// Probability distributions: normal, lognormal, exponential, Weibull,
// Poisson, binomial, negative binomial, hypergeometric, gamma and beta, with
// their inverses, and the gamma function.

#include <span>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

// The binomial distribution's lower tail P(X <= k) and upper tail
// P(X > k) for whole 0 <= k <= n, each computed directly.
[[nodiscard]] double BinomialLowerTail(double k, double n, double p) noexcept;
[[nodiscard]] double BinomialUpperTail(double k, double n, double p) noexcept;

// The gamma density of shape a (scale 1) at x >= 0.
[[nodiscard]] double GammaDensity(double x, double a) noexcept;

[[nodiscard]] std::span<const TBuiltinFunction> DistributionFunctions() noexcept;

}  // namespace corvanite
