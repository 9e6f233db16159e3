#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Corvanite.RowIntervalIndex.h"

namespace corvanite::test {
namespace {

struct TPlainInterval {
  int32_t Start;
  int32_t End;
};

// Queries interleaved with insertions give exactly the ids a walk over all
// intervals finds: nested, overlapping and scattered intervals in random
// order, intervals in order of their starts (running ranges, sliding
// windows, ends rising and falling), and the two mixed.
TEST(RowIntervalIndex, FindsWhatAWalkOverAllIntervalsFinds) {
  enum TOrder { ioScattered, ioByStart, ioByStartThenScattered };
  for (const TOrder order : {ioScattered, ioByStart, ioByStartThenScattered}) {
    std::mt19937 rng(7);
    const auto pick = [&](int32_t ALow, int32_t AHigh) { return std::uniform_int_distribution<int32_t>(ALow, AHigh)(rng); };
    TRowIntervalIndex index;
    std::vector<TPlainInterval> all;
    std::vector<uint32_t> found;
    int32_t lastStart = 1;
    for (int round = 0; round < 1500; ++round) {
      int32_t start = 0;
      int32_t end = 0;
      if (order == ioByStart || (order == ioByStartThenScattered && round % 500 < 250)) {
        // Starts never fall; some repeat, ends rise, fall or stay.
        start = lastStart += pick(0, 1) * pick(0, 3);
        end = start + (round % 4 == 0 ? round : pick(0, 40));
      } else {
        switch (round % 3) {
          case 0: start = 1, end = pick(1, 3000); break;  // running ranges from the top
          case 1: start = pick(1, 3000), end = start + pick(0, 5); break;
          default: start = pick(1, 3000), end = start + pick(0, 2000); break;
        }
      }
      index.Insert(start, end, static_cast<uint32_t>(all.size()));
      all.push_back({start, end});
      if (round % 7 != 0) continue;
      for (const int32_t row : {1, pick(1, 5000), pick(1, 5000), end, end + 1, start - 1, start}) {
        found.clear();
        index.Collect(row, found);
        std::sort(found.begin(), found.end());
        std::vector<uint32_t> expected;
        for (size_t i = 0; i < all.size(); ++i)
          if (all[i].Start <= row && row <= all[i].End) expected.push_back(static_cast<uint32_t>(i));
        ASSERT_EQ(found, expected) << "order " << order << ", row " << row << " after " << all.size() << " intervals";
      }
    }
    EXPECT_EQ(index.Size(), all.size());
    index.Clear();
    found.clear();
    index.Collect(1, found);
    EXPECT_TRUE(found.empty());
  }
}

}  // namespace
}  // namespace corvanite::test
