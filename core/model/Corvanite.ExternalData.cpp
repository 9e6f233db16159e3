#include "Corvanite.ExternalData.h"

namespace corvanite {

bool ProviderBlockIsComplete(int32_t ARows, int32_t ACols, const std::vector<TCellValue>& AValues) noexcept {
  if (ARows < 1 || ACols < 1) return false;
  return static_cast<uint64_t>(AValues.size()) >= static_cast<uint64_t>(ARows) * static_cast<uint64_t>(ACols);
}

}  // namespace corvanite
