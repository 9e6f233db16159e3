#include "Corvanite.WebResponseCache.h"

namespace corvanite {

size_t TWebResponseCache::SizeOf(const std::u16string& AUrl, const std::u16string& ABody) noexcept {
  return (AUrl.size() + ABody.size()) * sizeof(char16_t) + 64;
}

void TWebResponseCache::Erase(std::list<TEntry>::iterator AEntry) noexcept {
  FBytes -= SizeOf(AEntry->first, AEntry->second);
  FIndex.erase(AEntry->first);
  FOrder.erase(AEntry);
}

bool TWebResponseCache::TryGet(const std::u16string& AUrl, std::u16string& ABody) {
  const auto it = FIndex.find(AUrl);
  if (it == FIndex.end()) {
    ABody.clear();
    return false;
  }
  FOrder.splice(FOrder.begin(), FOrder, it->second);
  ABody = it->second->second;
  return true;
}

void TWebResponseCache::Put(const std::u16string& AUrl, std::u16string ABody) {
  if (const auto it = FIndex.find(AUrl); it != FIndex.end()) Erase(it->second);
  const size_t size = SizeOf(AUrl, ABody);
  if (size > FBudget) return;
  while (!FOrder.empty() && FBytes + size > FBudget) Erase(std::prev(FOrder.end()));
  FOrder.emplace_front(AUrl, std::move(ABody));
  FIndex.emplace(AUrl, FOrder.begin());
  FBytes += size;
  FFailures.erase(AUrl);
}

void TWebResponseCache::Clear() noexcept {
  FOrder.clear();
  FIndex.clear();
  FBytes = 0;
  FFailures.clear();
}

void TWebResponseCache::NoteFailure(const std::u16string& AKey, uint64_t APass) {
  if (APass == 0) return;
  if (APass != FFailurePass) {
    FFailures.clear();
    FFailurePass = APass;
  }
  FFailures.insert(AKey);
}

bool TWebResponseCache::FailedInPass(const std::u16string& AKey, uint64_t APass) const {
  return APass != 0 && APass == FFailurePass && FFailures.count(AKey) != 0;
}

}  // namespace corvanite
