#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Corvanite.RangeIndex.h"

using namespace corvanite;

// The index must answer exactly as a walk over every range would.
TEST(RangeIndex, AgreesWithAPlainWalk) {
  std::mt19937 rng(7);
  const auto pick = [&](int32_t AMax) { return std::uniform_int_distribution<int32_t>(1, AMax)(rng); };
  for (int round = 0; round < 20; ++round) {
    std::vector<TRangeRowIndex::TItemRange> ranges;
    const int items = pick(40);
    for (int i = 0; i < items; ++i)
      for (int k = pick(3); k > 0; --k)
        ranges.push_back({i, TCellRange::Create(pick(20), pick(60), pick(20), pick(60))});
    if (round % 4 == 0) ranges.push_back({items / 2, TCellRange::Create(1, 1, 3, kMaxRows)});
    if (round % 5 == 0) ranges.push_back({0, TCellRange::Create(2, -5, 2, kMaxRows + 10)});  // clamped
    TRangeRowIndex index;
    index.Build(ranges);
    std::vector<int32_t> got;
    for (int32_t row : {1, 2, 17, 30, 59, 60, 61, 1000, kMaxRows}) {
      for (int32_t col = 1; col <= 21; ++col) {
        std::vector<int32_t> expected;
        for (int i = 0; i < items; ++i)
          for (const auto& r : ranges)
            if (r.Item == i && r.Range.Contains(col, row)) {
              expected.push_back(i);
              break;
            }
        index.Collect(col, row, got);
        EXPECT_EQ(got, expected) << round << ":" << col << "," << row;
        EXPECT_EQ(index.First(col, row), expected.empty() ? -1 : expected.front());
        EXPECT_EQ(index.Any(col, row), !expected.empty());
      }
    }
  }
  TRangeRowIndex empty;
  empty.Build({});
  EXPECT_TRUE(empty.Empty());
  EXPECT_EQ(empty.First(1, 1), -1);
}
