#pragma once
// The workbook's fetched web responses, in memory only: URL (exactly as
// given) to body text, within a byte budget, the least recently used entry
// dropped first. It also remembers the URLs whose fetch failed in the
// current recalculation pass, so each is tried once per pass.

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace corvanite {

inline constexpr size_t kWebCacheBudgetBytes = 64 * 1024 * 1024;

class TWebResponseCache {
 public:
  explicit TWebResponseCache(size_t ABudgetBytes = kWebCacheBudgetBytes) noexcept : FBudget(ABudgetBytes) {}

  // A hit becomes the most recently used entry.
  bool TryGet(const std::u16string& AUrl, std::u16string& ABody);
  // An entry larger than the whole budget is not kept.
  void Put(const std::u16string& AUrl, std::u16string ABody);
  void Clear() noexcept;
  [[nodiscard]] size_t Count() const noexcept { return FIndex.size(); }
  [[nodiscard]] size_t Bytes() const noexcept { return FBytes; }

  // Failures by pass: APass is the recalculation pass's serial (0 outside a
  // pass, where nothing is remembered).
  void NoteFailure(const std::u16string& AKey, uint64_t APass);
  [[nodiscard]] bool FailedInPass(const std::u16string& AKey, uint64_t APass) const;

 private:
  using TEntry = std::pair<std::u16string, std::u16string>;
  [[nodiscard]] static size_t SizeOf(const std::u16string& AUrl, const std::u16string& ABody) noexcept;
  void Erase(std::list<TEntry>::iterator AEntry) noexcept;

  size_t FBudget;
  size_t FBytes = 0;
  std::list<TEntry> FOrder;  // most recently used first
  std::unordered_map<std::u16string, std::list<TEntry>::iterator> FIndex;
  uint64_t FFailurePass = 0;
  std::unordered_set<std::u16string> FFailures;
};

}  // namespace corvanite
