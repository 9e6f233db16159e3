/*
 * Tests the flat map mainly by running it beside std::unordered_map and comparing the two after
 * the same operations. The hash types steer where keys land, from well spread to all in one place,
 * so that erasure meets long runs of entries. Two further tests cover emptying the map and using
 * it again, and copying and moving it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <unordered_map>

#include "Corvanite.Base.FlatMap.h"

namespace corvanite {
namespace {

// Every key in one run: erasure has to shift entries across the table's end.
struct TSameHash {
  size_t operator()(uint64_t) const noexcept { return 13; }
};
// Neighbouring keys at neighbouring places, so runs of them meet.
struct TPlainHash {
  size_t operator()(uint64_t AKey) const noexcept { return static_cast<size_t>(AKey); }
};

template <typename M, typename K>
void ExpectSame(const M& AMap, const std::unordered_map<K, uint32_t>& AExpected) {
  // Equal sizes come first; then each visited entry is looked up in the expected map and each
  // expected key in this one, so neither can hold a key the other lacks.
  ASSERT_EQ(AMap.Size(), AExpected.size());
  size_t seen = 0;
  AMap.ForEach([&](K AKey, uint32_t AValue) {
    ++seen;
    const auto it = AExpected.find(AKey);
    ASSERT_NE(it, AExpected.end()) << AKey;
    EXPECT_EQ(it->second, AValue) << AKey;
  });
  EXPECT_EQ(seen, AExpected.size());
  for (const auto& [key, value] : AExpected) {
    const uint32_t* found = AMap.Find(key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(*found, value) << key;
  }
}

// Random inserts, overwrites and erasures over a small key range (so keys
// come back after erasure), the largest key among them, checked against
// std::unordered_map after every step.
template <typename K, typename H>
void RunRandomOperations(uint32_t ASeed, K AKeyRange, int ASteps) {
  // A fixed seed repeats the same sequence, so a reported step can be reached again.
  std::mt19937 random(ASeed);
  TFlatMap<K, uint32_t, H> map;
  std::unordered_map<K, uint32_t> expected;
  const auto pickKey = [&]() -> K {
    // Zero and the largest key each get one roll in 16, far more often than chance would give
    // them.
    const uint32_t roll = random() % 16;
    if (roll == 0) return std::numeric_limits<K>::max();
    if (roll == 1) return 0;
    return static_cast<K>(random() % AKeyRange);
  };
  for (int step = 0; step < ASteps; ++step) {
    const K key = pickKey();
    const uint32_t value = random();
    switch (random() % 5) {
      case 0:
      case 1: {
        const auto [slot, added] = map.TryEmplace(key, value);
        const auto [it, expectedAdded] = expected.try_emplace(key, value);
        ASSERT_EQ(added, expectedAdded) << step;
        // TryEmplace must leave an existing value alone, so the slot is compared with the
        // reference map's value and not with the new one.
        ASSERT_EQ(*slot, it->second) << step;
        break;
      }
      case 2:
        map[key] = value;
        expected[key] = value;
        break;
      case 3: ASSERT_EQ(map.Erase(key), expected.erase(key) == 1) << step; break;
      default: ASSERT_EQ(map.Contains(key), expected.contains(key)) << step; break;
    }
    ASSERT_EQ(map.Size(), expected.size()) << step;
    // Sizes are compared at each step, the full contents at each 97th and at the end, to keep long
    // runs fast.
    if (step % 97 == 0) ExpectSame(map, expected);
  }
  ExpectSame(map, expected);
}

TEST(FlatMap, MatchesUnorderedMapUnderRandomOperations) {
  RunRandomOperations<uint64_t, TIntHash>(1, 5000, 40000);
  RunRandomOperations<uint64_t, TPlainHash>(2, 300, 20000);
  // At most 41 different keys share one run here, so a small range and few steps suffice.
  RunRandomOperations<uint64_t, TSameHash>(3, 40, 4000);
  RunRandomOperations<uint32_t, TIntHash>(4, 2000, 20000);
}

TEST(FlatMap, ErasingEveryKeyLeavesAnEmptyMapThatStillWorks) {
  TFlatMap<uint64_t, uint32_t, TPlainHash> map;
  for (uint64_t k = 0; k < 1000; ++k) map[k * 3] = static_cast<uint32_t>(k);
  map[std::numeric_limits<uint64_t>::max()] = 7;
  for (uint64_t k = 0; k < 1000; ++k) ASSERT_TRUE(map.Erase(k * 3)) << k;
  EXPECT_TRUE(map.Erase(std::numeric_limits<uint64_t>::max()));
  EXPECT_TRUE(map.Empty());
  EXPECT_FALSE(map.Erase(3));
  EXPECT_EQ(map.Find(3), nullptr);
  map[3] = 1;
  EXPECT_EQ(*map.Find(3), 1u);
}

TEST(FlatMap, ClearReserveCopyAndMove) {
  TFlatMap<uint64_t, uint32_t> map;
  EXPECT_EQ(map.Find(5), nullptr);  // nothing allocated yet
  // Erasing must cope with a map that has no table as well.
  EXPECT_FALSE(map.Erase(5));
  map.Reserve(1000);
  for (uint32_t k = 0; k < 1000; ++k) map[k] = k + 1;
  map[std::numeric_limits<uint64_t>::max()] = 9;

  // Copied before the Clear, so the checks on copy below prove that it has storage of its own.
  TFlatMap<uint64_t, uint32_t> copy(map);
  map.Clear();
  EXPECT_TRUE(map.Empty());
  EXPECT_FALSE(map.Contains(10));
  EXPECT_FALSE(map.Contains(std::numeric_limits<uint64_t>::max()));
  map[10] = 3;
  EXPECT_EQ(map.Size(), 1u);

  // The 1000 small keys and the largest one.
  ASSERT_EQ(copy.Size(), 1001u);
  EXPECT_EQ(*copy.Find(999), 1000u);
  EXPECT_EQ(*copy.Find(std::numeric_limits<uint64_t>::max()), 9u);

  TFlatMap<uint64_t, uint32_t> moved(std::move(copy));
  EXPECT_EQ(moved.Size(), 1001u);
  EXPECT_EQ(*moved.Find(0), 1u);
  copy = moved;  // a moved-from map takes a copy again
  EXPECT_EQ(copy.Size(), 1001u);
  // Move assignment drops the 1001 entries held before and takes over the single one.
  moved = std::move(map);
  EXPECT_EQ(moved.Size(), 1u);
  EXPECT_EQ(*moved.Find(10), 3u);
}

}  // namespace
}  // namespace corvanite
