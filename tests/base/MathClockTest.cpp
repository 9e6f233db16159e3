#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Corvanite.Base.Clock.h"
#include "Corvanite.Base.Math.h"

using namespace corvanite;

TEST(Rounding, HalfEvenAndHalfAway) {
  struct {
    double In, Even, Away;
  } cases[] = {{2.5, 2, 3}, {3.5, 4, 4}, {-2.5, -2, -3}, {0.5, 0, 1}, {1.4999, 1, 1}, {-0.5, -0.0, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(RoundHalfEven(c.In), c.Even) << c.In;
    EXPECT_EQ(RoundHalfAway(c.In), c.Away) << c.In;
  }
  EXPECT_TRUE(std::isinf(RoundHalfEven(std::numeric_limits<double>::infinity())));
}

TEST(Rounding, IntegerConversionsClampInsteadOfOverflowing) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(RoundToInt(1e300), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(RoundToInt(-inf), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(RoundToInt(std::nan("")), 0);
  EXPECT_EQ(RoundToInt64(9.3e18), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(TruncToInt(-7.9), -7);
  EXPECT_EQ(TruncToInt64(-1e19), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(RoundToInt(2147483647.4), 2147483647);
}

TEST(Rounding, MulDivRoundsHalfAwayWithWideIntermediate) {
  EXPECT_EQ(MulDiv(100000, 100000, 100000), 100000);  // product exceeds 32 bits
  EXPECT_EQ(MulDiv(3, 1, 2), 2);
  EXPECT_EQ(MulDiv(-3, 1, 2), -2);
  EXPECT_EQ(MulDiv(3, 1, -2), -2);
  EXPECT_EQ(MulDiv(5, 96, 72), 7);
  EXPECT_EQ(MulDiv(1, 2, 0), -1);
  EXPECT_EQ(MulDiv(2147483647, 2, 1), -1);
}

TEST(Clock, FixedAndSuppliedSources) {
  SetFixedDateTime(45366.5);
  EXPECT_EQ(NowDateTime(), 45366.5);
  int calls = 0;
  SetClockSource([&] { return 100.0 + ++calls; });
  EXPECT_EQ(NowDateTime(), 101.0);
  EXPECT_EQ(NowDateTime(), 102.0);
  ResetClock();
  // The system clock gives a date after 2020-01-01 (serial 43831).
  EXPECT_GT(NowDateTime(), 43831.0);
  EXPECT_NEAR(NowDateTime(), SystemNowDateTime(), 1.0 / 24);
}
