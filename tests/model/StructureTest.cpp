#include <gtest/gtest.h>

#include <string>

#include "Corvanite.Structure.h"

using namespace corvanite;

TEST(StructureIndex, ShiftIndex) {
  struct {
    int32_t Index, Pos, Count, Expected;
    bool Deleted;
  } cases[] = {{4, 5, 2, 4, false}, {5, 5, 2, 7, false},  {4, 5, -2, 4, false}, {5, 5, -2, 0, true},
               {6, 5, -2, 0, true}, {7, 5, -2, 5, false}, {9, 5, 0, 9, false}};
  for (const auto& c : cases) {
    bool deleted = !c.Deleted;
    EXPECT_EQ(ShiftIndex(c.Index, c.Pos, c.Count, deleted), c.Expected) << c.Index << " " << c.Count;
    EXPECT_EQ(deleted, c.Deleted);
  }
}

TEST(StructureIndex, NormalizeMoveDest) {
  struct {
    int32_t Drop;
    bool Moves;
    int32_t Final;
  } cases[] = {{10, true, 7}, {3, false, 2}, {4, false, 2}, {5, false, 2}, {1, true, 1}, {2, false, 2}, {6, true, 3}};
  for (const auto& c : cases) {
    int32_t final = -1;
    EXPECT_EQ(NormalizeMoveDest(2, 3, c.Drop, final), c.Moves) << c.Drop;
    EXPECT_EQ(final, c.Final) << c.Drop;
  }
  int32_t final = -1;
  EXPECT_FALSE(NormalizeMoveDest(0, 3, 10, final));
  EXPECT_EQ(final, 0);
}

TEST(StructureIndex, MoveIndex) {
  const int32_t down[] = {1, 7, 8, 9, 2, 3, 4, 5, 6, 10};  // start 2, count 3, final 7
  for (int32_t i = 1; i <= 10; ++i) EXPECT_EQ(MoveIndex(i, 2, 3, 7), down[i - 1]) << i;
  const int32_t up[] = {1, 2, 5, 6, 7, 8, 3, 4, 9};  // start 7, count 2, final 3
  for (int32_t i = 1; i <= 9; ++i) EXPECT_EQ(MoveIndex(i, 7, 2, 3), up[i - 1]) << i;
}

TEST(StructureRange, AdjustRangeOnRows) {
  const TCellRange rows3to6 = TCellRange::Create(2, 6, 1, 3);  // held backwards
  struct {
    int32_t Pos, Count;
    bool Deleted;
    int32_t Start, End;
  } cases[] = {{3, 2, false, 5, 8}, {4, 2, false, 3, 8},  {7, 2, false, 3, 6},  {2, -2, false, 2, 4},
               {3, -4, true, 3, 6}, {5, -5, false, 3, 4}, {1, -10, true, 3, 6}, {4, -2, false, 3, 4},
               {1, 0, false, 3, 6}};
  for (const auto& c : cases) {
    bool deleted = !c.Deleted;
    const TCellRange r = AdjustRange(rows3to6, saRows, c.Pos, c.Count, deleted);
    EXPECT_EQ(deleted, c.Deleted) << c.Pos << " " << c.Count;
    EXPECT_EQ(r, TCellRange::Create(1, c.Start, 2, c.End)) << c.Pos << " " << c.Count;
  }
  bool deleted = true;
  EXPECT_EQ(AdjustRange(TCellRange::Create(3, 1, 4, 9), saColumns, 1, 2, deleted), TCellRange::Create(5, 1, 6, 9));
  EXPECT_FALSE(deleted);
}

TEST(StructureRange, AdjustRangeForMove) {
  // Rows 2..4 moved to final start 7: a range on rows 3..5 becomes 2..8.
  EXPECT_EQ(AdjustRangeForMove(TCellRange::Create(1, 3, 1, 5), saRows, 2, 3, 7), TCellRange::Create(1, 2, 1, 8));
  EXPECT_EQ(AdjustRangeForMove(TCellRange::Create(1, 3, 1, 5), saRows, 2, 0, 7), TCellRange::Create(1, 3, 1, 5));
  EXPECT_EQ(AdjustRangeForMove(TCellRange::Create(2, 1, 2, 1), saColumns, 2, 1, 5), TCellRange::Create(5, 1, 5, 1));
}

TEST(StructureText, SplitSheetRefText) {
  std::u16string sheet, first, second;
  EXPECT_TRUE(SplitSheetRefText(u"'It''s'!A1:B2", sheet, first, second));
  EXPECT_EQ(sheet, u"It's");
  EXPECT_EQ(first, u"A1");
  EXPECT_EQ(second, u"B2");
  EXPECT_FALSE(SplitSheetRefText(u"A1:B2", sheet, first, second));
  EXPECT_TRUE(sheet.empty() && first.empty() && second.empty());
  EXPECT_TRUE(SplitSheetRefText(u"Data!C3", sheet, first, second));
  EXPECT_EQ(sheet, u"Data");
  EXPECT_TRUE(second.empty());
  EXPECT_FALSE(SplitSheetRefText(u"Data!", sheet, first, second));
  EXPECT_TRUE(SplitSheetRefText(u"'!'!A1", sheet, first, second));
  EXPECT_EQ(sheet, u"'");  // the first "!" splits
}
