#include <gtest/gtest.h>

#include <cstdint>

#include "Corvanite.Base.LargeTable.h"

namespace corvanite::test {
namespace {

// A table grown from a few entries through several mapped blocks, copied
// and shrunk, keeps every entry; mapped blocks start on a huge page.
TEST(LargeTable, KeepsEntriesWhileGrowingThroughMappedBlocks) {
  TLargeVector<uint64_t> table;
  constexpr uint64_t kEntries = 3'000'000;  // 24 MB
  for (uint64_t i = 0; i < kEntries; ++i) {
    table.push_back(i * 7 + 1);
#if !defined(__SANITIZE_ADDRESS__)
    if (table.size() == table.capacity() && table.capacity() * sizeof(uint64_t) >= (size_t{2} << 20)) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(table.data()) % (uintptr_t{2} << 20), 0u) << table.capacity();
    }
#endif
  }
  TLargeVector<uint64_t> copy = table;
  table.clear();
  table.shrink_to_fit();
  ASSERT_EQ(copy.size(), kEntries);
  for (uint64_t i = 0; i < kEntries; i += 4099) ASSERT_EQ(copy[i], i * 7 + 1);
  EXPECT_EQ(copy.back(), (kEntries - 1) * 7 + 1);
  copy.resize(10);
  copy.shrink_to_fit();
  EXPECT_EQ(copy[9], 64u);
}

}  // namespace
}  // namespace corvanite::test
