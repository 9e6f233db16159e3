#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Corvanite.DateSerial.h"

using namespace corvanite;

TEST(DateSerial, CalendarDates) {
  struct TCase {
    double Serial;
    int32_t Year, Month, Day;
  };
  const TCase cases[] = {{0, 1899, 12, 30},   {1, 1899, 12, 31},        {2, 1900, 1, 1},
                         {60, 1900, 2, 28},   {61, 1900, 3, 1},         {45366, 2024, 3, 15},
                         {45351, 2024, 2, 29}, {-1, 1899, 12, 29},      {-693593, 1, 1, 1},
                         {2958465, 9999, 12, 31}, {36526, 2000, 1, 1}};
  for (const auto& c : cases) {
    int32_t y = 0, m = 0, d = 0;
    EXPECT_TRUE(DecodeDateSerial(c.Serial, y, m, d)) << c.Serial;
    EXPECT_EQ(y, c.Year) << c.Serial;
    EXPECT_EQ(m, c.Month) << c.Serial;
    EXPECT_EQ(d, c.Day) << c.Serial;
    double back = -1;
    EXPECT_TRUE(EncodeDateSerial(c.Year, c.Month, c.Day, back));
    EXPECT_EQ(back, c.Serial);
  }
  int32_t y = 0, m = 0, d = 0;
  // The whole part counts; negative serials count back from day 0.
  EXPECT_TRUE(DecodeDateSerial(61.99, y, m, d));
  EXPECT_EQ(d, 1);
  EXPECT_TRUE(DecodeDateSerial(-1.5, y, m, d));
  EXPECT_EQ(d, 29);
  EXPECT_FALSE(DecodeDateSerial(2958466.0, y, m, d));
  EXPECT_FALSE(DecodeDateSerial(-693594.0, y, m, d));
  EXPECT_FALSE(DecodeDateSerial(std::nan(""), y, m, d));
  EXPECT_FALSE(DecodeDateSerial(1e300, y, m, d));
  double s = 0;
  EXPECT_FALSE(EncodeDateSerial(1900, 2, 29, s));
  EXPECT_FALSE(EncodeDateSerial(2023, 13, 1, s));
  EXPECT_FALSE(EncodeDateSerial(0, 1, 1, s));
  EXPECT_TRUE(EncodeDateSerial(2000, 2, 29, s));
}

TEST(DateSerial, WeekdaysAndTimes) {
  EXPECT_EQ(DayOfWeekOfDayNumber(0), 6);  // Saturday
  EXPECT_EQ(DayOfWeekOfDayNumber(1), 0);
  EXPECT_EQ(DayOfWeekOfDayNumber(45366), 5);  // Friday
  EXPECT_EQ(DayOfWeekOfDayNumber(-1), 5);
  EXPECT_EQ(DayOfWeekOfDayNumber(-7), 6);

  int64_t day = 0;
  int32_t ms = 0;
  EXPECT_TRUE(SplitDateSerial(45366.75, day, ms));
  EXPECT_EQ(day, 45366);
  EXPECT_EQ(ms, 18 * 3600000);
  // Rounding to the millisecond carries into the next day, away from day 0.
  EXPECT_TRUE(SplitDateSerial(0.999999999, day, ms));
  EXPECT_EQ(day, 1);
  EXPECT_EQ(ms, 0);
  EXPECT_TRUE(SplitDateSerial(-1.9999999999, day, ms));
  EXPECT_EQ(day, -2);
  EXPECT_EQ(ms, 0);
  EXPECT_TRUE(SplitDateSerial(-1.25, day, ms));
  EXPECT_EQ(day, -1);
  EXPECT_EQ(ms, 6 * 3600000);
  EXPECT_FALSE(SplitDateSerial(std::numeric_limits<double>::infinity(), day, ms));
  EXPECT_FALSE(SplitDateSerial(1e10, day, ms));

  const TTimeOfDay t = DecodeTimeOfDay(13 * 3600000 + 5 * 60000 + 9 * 1000 + 7);
  EXPECT_EQ(t.Hour, 13);
  EXPECT_EQ(t.Minute, 5);
  EXPECT_EQ(t.Second, 9);
  EXPECT_EQ(t.Millisecond, 7);
  EXPECT_DOUBLE_EQ(EncodeTimeOfDay(18, 0, 0), 0.75);
  EXPECT_TRUE(SplitDateSerial(EncodeTimeOfDay(13, 5, 9, 7), day, ms));
  EXPECT_EQ(ms, 13 * 3600000 + 5 * 60000 + 9 * 1000 + 7);
}
