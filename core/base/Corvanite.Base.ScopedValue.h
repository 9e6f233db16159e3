#pragma once
// A variable set for a scope: the value it had comes back on every way out.

#include <utility>

namespace corvanite {

template <typename T>
class TScopedValue {
 public:
  TScopedValue(T& AVariable, T AValue) : FVariable(AVariable), FWas(std::move(AVariable)) {
    FVariable = std::move(AValue);
  }
  TScopedValue(const TScopedValue&) = delete;
  TScopedValue& operator=(const TScopedValue&) = delete;
  ~TScopedValue() { FVariable = std::move(FWas); }

 private:
  T& FVariable;
  T FWas;
};

}  // namespace corvanite
