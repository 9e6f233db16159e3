#pragma once
// An allocator for large tables (the dependency graph's arrays): a block of
// 2 MB or more is mapped on its own, aligned to 2 MB and advised as
// transparent huge pages, so that writing it the first time faults once per
// 2 MB rather than once per 4 KB; a freed one goes back to the system at
// once. Smaller blocks come from operator new. Where the system gives no
// huge pages the advice is ignored and the block behaves as any other.
// Under AddressSanitizer every block comes from operator new, to be checked.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace corvanite {

namespace large_table_detail {

inline constexpr size_t kHugePage = size_t{2} << 20;
#if defined(__SANITIZE_ADDRESS__)
inline constexpr size_t kMappedFrom = std::numeric_limits<size_t>::max();
#else
inline constexpr size_t kMappedFrom = kHugePage;
#endif

[[nodiscard]] inline size_t MappedBytes(size_t ABytes) noexcept { return (ABytes + kHugePage - 1) & ~(kHugePage - 1); }

[[nodiscard]] inline void* MapHuge(size_t ABytes) {
  const size_t bytes = MappedBytes(ABytes);
  // One huge page more than needed, trimmed to an aligned run.
  void* mapped = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto first = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t start = (first + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  if (start > first) munmap(mapped, start - first);
  if (const uintptr_t tail = first + kHugePage - start; tail > 0)
    munmap(reinterpret_cast<void*>(start + bytes), tail);
  madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

}  // namespace large_table_detail

template <typename T>
class TLargeTableAllocator {
 public:
  using value_type = T;

  TLargeTableAllocator() noexcept = default;
  template <typename U>
  explicit TLargeTableAllocator(const TLargeTableAllocator<U>&) noexcept {}

  [[nodiscard]] T* allocate(size_t ACount) {
    if (ACount > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = ACount * sizeof(T);
    if (bytes < large_table_detail::kMappedFrom) return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(large_table_detail::MapHuge(bytes));
  }
  void deallocate(T* APointer, size_t ACount) noexcept {
    const size_t bytes = ACount * sizeof(T);
    if (bytes < large_table_detail::kMappedFrom)
      ::operator delete(APointer);
    else
      munmap(APointer, large_table_detail::MappedBytes(bytes));
  }

  friend bool operator==(const TLargeTableAllocator&, const TLargeTableAllocator&) noexcept { return true; }
};

// A vector of a large table.
template <typename T>
using TLargeVector = std::vector<T, TLargeTableAllocator<T>>;

// Gives the whole huge pages of a mapped table's elements [AFrom, ATo) back
// to the system while the table lives on (they read as zeros afterwards), so
// that a table read once from the front shrinks as it is read. Tables from
// operator new are left as they are.
template <typename T>
void DiscardLargeRange(TLargeVector<T>& ATable, size_t AFrom, size_t ATo) noexcept {
  using large_table_detail::kHugePage;
  if (ATable.capacity() * sizeof(T) < large_table_detail::kMappedFrom || AFrom >= ATo) return;
  const auto base = reinterpret_cast<uintptr_t>(ATable.data());
  const uintptr_t first = (base + AFrom * sizeof(T) + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  const uintptr_t last = (base + ATo * sizeof(T)) & ~(uintptr_t{kHugePage} - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

// A fixed array of a large table, its places uninitialised.
template <typename T>
struct TLargeArrayDeleter {
  size_t Count = 0;
  void operator()(T* AItems) const noexcept { TLargeTableAllocator<T>().deallocate(AItems, Count); }
};
template <typename T>
using TLargeArray = std::unique_ptr<T[], TLargeArrayDeleter<T>>;
template <typename T>
[[nodiscard]] TLargeArray<T> MakeLargeArray(size_t ACount) {
  return TLargeArray<T>(TLargeTableAllocator<T>().allocate(ACount), TLargeArrayDeleter<T>{ACount});
}

}  // namespace corvanite
