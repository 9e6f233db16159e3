#include <gtest/gtest.h>

#include <random>

#include "Corvanite.RowColSizing.h"
#include "Corvanite.Types.h"

using namespace corvanite;

namespace {

// What an offset means: the pixel sizes of every row (column) before it.
int64_t ReferenceRowOffset(const TRowColSizing& S, int32_t ARow, int32_t ADPI) {
  int64_t sum = 0;
  for (int32_t r = 1; r < ARow; ++r) sum += S.GetRowHeightPixels(r, ADPI);
  return sum;
}

int64_t ReferenceColOffset(const TRowColSizing& S, int32_t ACol, int32_t ADPI) {
  int64_t sum = 0;
  for (int32_t c = 1; c < ACol; ++c) sum += S.GetColWidthPixels(c, ADPI);
  return sum;
}

}  // namespace

TEST(RowColSizing, DefaultsAndPixelConversions) {
  TRowColSizing s;
  EXPECT_DOUBLE_EQ(s.GetColWidthChars(5), 8.43);
  EXPECT_EQ(s.GetColWidthPixels(5, 96), 64);
  EXPECT_EQ(s.GetColWidthPixels(5, 120), 80);
  EXPECT_DOUBLE_EQ(s.GetRowHeightPt(5), 15.0);
  EXPECT_EQ(s.GetRowHeightPixels(5, 96), 20);
  EXPECT_EQ(s.GetRowHeightPixels(5, 120), 25);
  EXPECT_EQ(s.ColWidthToPixels(0, 96), 5);
  EXPECT_EQ(s.ColWidthToPixels(10, 96), 75);
  EXPECT_EQ(s.ColWidthToPixels(-10, 96), 1);
  EXPECT_EQ(TRowColSizing::RowHeightToPixels(0, 96), 1);
  EXPECT_EQ(TRowColSizing::RowHeightToPixels(12.75, 96), 17);
  EXPECT_EQ(TRowColSizing::RowHeightToPixels(1.5, 96), 2);  // 2 exactly
  EXPECT_EQ(TRowColSizing::RowHeightToPixels(1.875, 96), 2);  // 2.5 rounds to even
  s.SetMaxDigitWidth(0);
  EXPECT_EQ(s.ColWidthToPixels(10, 96), 75);
  s.SetMaxDigitWidth(8);
  EXPECT_EQ(s.ColWidthToPixels(10, 96), 85);
  EXPECT_EQ(s.GetCumulativeColWidthBefore(3, 96), 2 * s.ColWidthToPixels(8.43, 96));

  s.SetColHidden(5, true);
  EXPECT_EQ(s.GetColWidthPixels(5, 96), 0);
  EXPECT_TRUE(s.IsColHidden(5));
  s.SetColHidden(5, false);
  EXPECT_TRUE(s.HiddenCols().empty());
}

TEST(RowColSizing, CustomAndAutomaticHeights) {
  TRowColSizing s;
  s.SetAutoRowHeightPt(3, 15.005);
  EXPECT_TRUE(s.RowHeights().empty());
  EXPECT_DOUBLE_EQ(s.GetRowHeightPt(3), 15.0);
  s.SetAutoRowHeightPt(3, 30);
  EXPECT_DOUBLE_EQ(s.GetRowHeightPt(3), 30);
  EXPECT_FALSE(s.HasCustomRowHeight(3));
  s.SetRowHeightPt(3, 10);
  EXPECT_DOUBLE_EQ(s.GetRowHeightPt(3), 10);
  EXPECT_TRUE(s.HasCustomRowHeight(3));
  s.ClearAutoRowHeight(3);
  EXPECT_DOUBLE_EQ(s.GetRowHeightPt(3), 10);

  // An automatic height that the default later overtakes no longer counts.
  s.SetAutoRowHeightPt(4, 20);
  s.SetDefaultRowHeight(25);
  EXPECT_DOUBLE_EQ(s.GetRowHeightPt(4), 25);
  EXPECT_EQ(s.GetCumulativeRowHeightBefore(5, 96), 3 * 33 + 13);

  s.Clear();
  EXPECT_DOUBLE_EQ(s.GetRowHeightPt(3), 25);  // the default survives Clear
  EXPECT_DOUBLE_EQ(s.GetRowHeightPt(4), 25);
}

TEST(RowColSizing, OffsetsAndHitTests) {
  TRowColSizing s;
  EXPECT_EQ(s.FindRowAtOffset(0, 96), 1);
  EXPECT_EQ(s.FindRowAtOffset(-5, 96), 1);
  EXPECT_EQ(s.FindRowAtOffset(39, 96), 2);
  EXPECT_EQ(s.FindRowAtOffset(40, 96), 3);
  EXPECT_EQ(s.FindRowAtOffset(2000000000, 96), kMaxRows);
  EXPECT_EQ(s.FindColAtOffset(127, 96), 2);
  EXPECT_EQ(s.FindColAtOffset(2000000000, 96), kMaxCols);

  s.SetRowHidden(2, true);
  s.SetRowHeightPt(3, 30);
  EXPECT_EQ(s.GetCumulativeRowHeightBefore(5, 96), 80);
  EXPECT_EQ(s.GetCumulativeRowHeightBefore(1, 96), 0);
  EXPECT_EQ(s.FindRowAtOffset(19, 96), 1);
  EXPECT_EQ(s.FindRowAtOffset(20, 96), 3);  // the hidden row is skipped
  EXPECT_EQ(s.FindRowAtOffset(59, 96), 3);
  EXPECT_EQ(s.FindRowAtOffset(60, 96), 4);
  EXPECT_EQ(s.FindRowAtOffset(2000000000, 96), kMaxRows);
  // A second resolution is kept beside the first.
  EXPECT_EQ(s.GetCumulativeRowHeightBefore(5, 120), 25 + 0 + 50 + 25);
  EXPECT_EQ(s.GetCumulativeRowHeightBefore(5, 96), 80);

  s.SetColWidthChars(2, 20);
  s.SetColHidden(3, true);
  EXPECT_EQ(s.GetCumulativeColWidthBefore(5, 96), 64 + 145 + 0 + 64);
  EXPECT_EQ(s.FindColAtOffset(64 + 145, 96), 4);

  // Entries at keys below 1 never move the sheet's origin.
  s.SetRowHidden(0, true);
  s.SetRowHeightPt(-4, 100);
  EXPECT_EQ(s.GetCumulativeRowHeightBefore(5, 96), 80);
}

namespace {

// Random changes; after each, offsets and hit tests agree with the sizes row
// by row. AZeroHeight: rows are hidden by default (row 500 is shown, so
// every search ends before it).
void CheckPrefixSumsThroughChanges(bool AZeroHeight) {
  TRowColSizing s;
  s.SetZeroHeight(AZeroHeight);
  s.SetRowShown(500, true);
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> row(1, 400);
  std::uniform_int_distribution<int32_t> col(1, 60);
  std::uniform_int_distribution<int32_t> op(0, AZeroHeight ? 10 : 9);
  for (int step = 0; step < 600; ++step) {
    switch (op(random)) {
      case 0: s.SetRowHeightPt(row(random), 3 + row(random) % 60); break;
      case 1: s.SetAutoRowHeightPt(row(random), 10 + row(random) % 40); break;
      case 2: s.SetRowHidden(row(random), row(random) % 3 != 0); break;
      case 3: s.SetColWidthChars(col(random), col(random) % 30); break;
      case 4: s.SetColHidden(col(random), col(random) % 3 != 0); break;
      case 5: s.ShiftRows(row(random), row(random) % 7 - 3); break;
      case 6: s.MoveRows(row(random), 1 + row(random) % 5, row(random)); break;
      case 7: s.ShiftColumns(col(random), col(random) % 5 - 2); break;
      case 8: s.SetDefaultRowHeight(step % 2 == 0 ? 15 : 12.75); break;
      case 10: s.SetRowShown(row(random), row(random) % 4 != 0); break;
      default: s.SetMaxDigitWidth(step % 3 == 0 ? 7 : 8); break;
    }
    for (const int32_t dpi : {96, 144}) {
      const int32_t r = row(random);
      const int32_t c = col(random);
      ASSERT_EQ(s.GetCumulativeRowHeightBefore(r, dpi), ReferenceRowOffset(s, r, dpi)) << step << " row " << r;
      ASSERT_EQ(s.GetCumulativeColWidthBefore(c, dpi), ReferenceColOffset(s, c, dpi)) << step << " col " << c;
      const int32_t offset = static_cast<int32_t>(ReferenceRowOffset(s, r, dpi));
      const int32_t found = s.FindRowAtOffset(offset, dpi);
      // The last row starting at or before the offset.
      ASSERT_LE(ReferenceRowOffset(s, found, dpi), offset) << step;
      ASSERT_GT(ReferenceRowOffset(s, found + 1, dpi), offset) << step;
    }
  }
}

}  // namespace

TEST(RowColSizing, PrefixSumsMatchTheEntryWalkThroughChanges) {
  CheckPrefixSumsThroughChanges(false);
  CheckPrefixSumsThroughChanges(true);
}

// Rows hidden by default: only the shown rows take room, with their own
// heights; hiding and showing, inserted rows, and turning it off.
TEST(RowColSizing, RowsHiddenByDefault) {
  TRowColSizing s;
  s.SetRowShown(2, true);
  s.SetRowShown(5, true);
  s.SetRowHeightPt(5, 30);
  EXPECT_FALSE(s.IsRowHidden(3));  // without the flag every row shows
  EXPECT_EQ(s.GetCumulativeRowHeightBefore(6, 96), 4 * 20 + 40);
  s.SetZeroHeight(true);
  EXPECT_TRUE(s.AnyRowHidden());
  for (const int32_t r : {1, 3, 4, 6, kMaxRows}) EXPECT_TRUE(s.IsRowHidden(r)) << r;
  EXPECT_EQ(s.GetRowHeightPixels(3, 96), 0);
  EXPECT_EQ(s.GetRowHeightPixels(5, 96), 40);
  EXPECT_EQ(s.GetCumulativeRowHeightBefore(5, 96), 20);
  EXPECT_EQ(s.GetCumulativeRowHeightBefore(kMaxRows, 96), 60);
  EXPECT_EQ(s.FindRowAtOffset(0, 96), 2);
  EXPECT_EQ(s.FindRowAtOffset(25, 96), 5);
  s.SetRowHidden(2, true);
  EXPECT_TRUE(s.IsRowHidden(2));
  s.SetRowHidden(4, false);
  EXPECT_EQ(s.GetCumulativeRowHeightBefore(6, 96), 20 + 40);
  s.ShiftRows(4, 2);  // rows inserted here are shown
  EXPECT_FALSE(s.IsRowHidden(4));
  EXPECT_FALSE(s.IsRowHidden(5));
  EXPECT_FALSE(s.IsRowHidden(6));  // the old row 4
  EXPECT_EQ(s.GetRowHeightPixels(7, 96), 40);  // the old row 5
  s.SetZeroHeight(false);
  EXPECT_FALSE(s.IsRowHidden(3));
  EXPECT_TRUE(s.IsRowHidden(2));
  EXPECT_EQ(s.FindRowAtOffset(40, 96), 4);
}

TEST(RowColSizing, OutlineLevelsAndGutter) {
  TRowColSizing s;
  EXPECT_EQ(s.OutlineGutterPixels(96), 0);
  EXPECT_EQ(s.OutlineLevelButtonCount(), 0);
  s.SetRowOutlineLevel(7, 9);
  EXPECT_EQ(s.GetRowOutlineLevel(7), 7);
  s.SetRowOutlineLevel(7, -1);
  EXPECT_TRUE(s.RowOutlineLevels().empty());
  EXPECT_EQ(s.MaxRowOutlineLevel(), 0);

  s.SetRowOutlineLevel(2, 1);
  EXPECT_EQ(s.OutlineGutterPixels(96), 36);
  EXPECT_EQ(s.OutlineLevelButtonCount(), 2);
  s.SetRowOutlineLevel(3, 2);
  EXPECT_EQ(s.OutlineGutterPixels(96), 54);
  s.SetRowOutlineLevel(4, 3);
  EXPECT_EQ(s.OutlineGutterPixels(96), 72);
  s.SetRowOutlineLevel(4, 1);  // replacing the only level 3 lowers the highest
  EXPECT_EQ(s.MaxRowOutlineLevel(), 2);
  EXPECT_EQ(s.OutlineColGutterPixels(96), 0);
  EXPECT_EQ(TRowColSizing::OutlineLevelPitch(96), 18);
  EXPECT_EQ(TRowColSizing::OutlineLevelPitch(144), 27);

  // Highest level 2, pitch 18.
  EXPECT_FLOAT_EQ(s.OutlineLevelCenterX(1, 10, 96, true), 19);
  EXPECT_FLOAT_EQ(s.OutlineLevelCenterX(2, 10, 96, true), 37);
  EXPECT_FLOAT_EQ(s.OutlineLevelCenterX(1, 10, 96, false), 37);
  EXPECT_FLOAT_EQ(s.OutlineLevelCenterX(9, 10, 96, true), 37);  // clamped to the highest
  EXPECT_FLOAT_EQ(s.OutlineLevelCenterY(3, 0, 96, true), 9);   // no column levels: one slot

  s.SetColOutlineLevel(2, 4);
  EXPECT_EQ(s.OutlineColLevelButtonCount(), 5);
  s.Clear();
  EXPECT_EQ(s.MaxColOutlineLevel(), 0);
  EXPECT_EQ(s.MaxRowOutlineLevel(), 0);
}

TEST(RowColSizing, RowGroupsWithSummariesBelow) {
  TRowColSizing s;
  for (int32_t r = 2; r <= 4; ++r) s.SetRowOutlineLevel(r, 1);
  int32_t first = -1;
  int32_t last = -1;
  ASSERT_TRUE(s.FindRowGroupDetails(5, first, last));
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 4);
  EXPECT_FALSE(s.FindRowGroupDetails(4, first, last));
  EXPECT_EQ(first, 0);
  EXPECT_FALSE(s.FindRowGroupDetails(0, first, last));
  EXPECT_EQ(s.FindOwningSummaryRow(3), 5);
  EXPECT_EQ(s.FindOwningSummaryRow(5), 0);
  EXPECT_EQ(s.RowGroupLevel(5), 1);
  EXPECT_EQ(s.RowGroupLevel(6), 0);

  ASSERT_TRUE(s.ToggleRowGroup(5));
  for (int32_t r = 2; r <= 4; ++r) EXPECT_TRUE(s.IsRowHidden(r)) << r;
  EXPECT_TRUE(s.IsRowCollapsed(5));
  EXPECT_EQ(s.GetCumulativeRowHeightBefore(6, 96), 40);
  ASSERT_TRUE(s.ToggleRowGroup(5));
  EXPECT_TRUE(s.HiddenRows().empty());
  EXPECT_FALSE(s.IsRowCollapsed(5));
  EXPECT_FALSE(s.ToggleRowGroup(6));
}

TEST(RowColSizing, NestedGroupsAndOutlineLevels) {
  // Summaries below: rows 2-3 at level 2 under summary row 4 (level 1), and
  // rows 2-4 under summary row 5 (no level).
  TRowColSizing s;
  s.SetRowOutlineLevel(2, 2);
  s.SetRowOutlineLevel(3, 2);
  s.SetRowOutlineLevel(4, 1);
  int32_t first = 0;
  int32_t last = 0;
  ASSERT_TRUE(s.FindRowGroupDetails(4, first, last));
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(s.RowGroupLevel(4), 2);
  EXPECT_EQ(s.FindOwningSummaryRow(2), 4);
  EXPECT_EQ(s.FindOwningSummaryRow(4), 5);

  // Collapse the outer group, close the inner one meanwhile: opening the
  // outer group again keeps the inner one closed.
  ASSERT_TRUE(s.ToggleRowGroup(5));
  for (int32_t r = 2; r <= 4; ++r) EXPECT_TRUE(s.IsRowHidden(r)) << r;
  s.SetRowCollapsed(4, true);
  ASSERT_TRUE(s.ToggleRowGroup(5));
  EXPECT_TRUE(s.IsRowHidden(2));
  EXPECT_TRUE(s.IsRowHidden(3));
  EXPECT_FALSE(s.IsRowHidden(4));
  EXPECT_FALSE(s.IsRowCollapsed(5));
  EXPECT_TRUE(s.IsRowCollapsed(4));
  // A hidden first detail row counts as collapsed, so the inner group opens.
  ASSERT_TRUE(s.ToggleRowGroup(4));
  EXPECT_TRUE(s.HiddenRows().empty());
  EXPECT_FALSE(s.IsRowCollapsed(4));

  ASSERT_TRUE(s.ShowRowOutlineLevel(1));  // only rows without a level
  for (int32_t r = 2; r <= 4; ++r) EXPECT_TRUE(s.IsRowHidden(r)) << r;
  EXPECT_FALSE(s.IsRowHidden(1));
  EXPECT_FALSE(s.IsRowHidden(5));
  EXPECT_TRUE(s.IsRowCollapsed(4));
  EXPECT_TRUE(s.IsRowCollapsed(5));

  ASSERT_TRUE(s.ShowRowOutlineLevel(2));
  EXPECT_TRUE(s.IsRowHidden(2));
  EXPECT_FALSE(s.IsRowHidden(4));
  EXPECT_TRUE(s.IsRowCollapsed(4));

  ASSERT_TRUE(s.ShowRowOutlineLevel(99));  // highest + 1 shows everything
  EXPECT_TRUE(s.HiddenRows().empty());
  EXPECT_TRUE(s.RowCollapsed().empty());

  TRowColSizing empty;
  EXPECT_FALSE(empty.ShowRowOutlineLevel(1));
  EXPECT_FALSE(empty.ShowColOutlineLevel(1));
}

TEST(RowColSizing, ColumnGroupsWithSummariesLeft) {
  TRowColSizing s;
  s.SetOutlineSummaryRight(false);
  s.SetColOutlineLevel(3, 1);
  s.SetColOutlineLevel(4, 1);
  int32_t first = 0;
  int32_t last = 0;
  ASSERT_TRUE(s.FindColGroupDetails(2, first, last));
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 4);
  EXPECT_FALSE(s.FindColGroupDetails(5, first, last));
  EXPECT_EQ(s.FindOwningSummaryCol(4), 2);
  EXPECT_EQ(s.ColGroupLevel(2), 1);
  ASSERT_TRUE(s.ToggleColGroup(2));
  EXPECT_TRUE(s.IsColHidden(3));
  EXPECT_TRUE(s.IsColHidden(4));
  EXPECT_TRUE(s.IsColCollapsed(2));
  EXPECT_EQ(s.FindColAtOffset(127, 96), 2);
  EXPECT_EQ(s.FindColAtOffset(128, 96), 5);
  ASSERT_TRUE(s.ShowColOutlineLevel(2));
  EXPECT_TRUE(s.HiddenCols().empty());
  EXPECT_FALSE(s.IsColCollapsed(2));
}

TEST(RowColSizing, ShiftsAndMovesFollowTheStructure) {
  TRowColSizing s;
  for (const int32_t r : {2, 3, 4, 7}) s.SetRowHeightPt(r, 20 + r);
  s.SetRowHidden(7, true);
  s.SetRowOutlineLevel(4, 3);
  s.ShiftRows(3, 0);
  EXPECT_EQ(s.RowHeights().size(), 4u);
  s.ShiftRows(3, -2);
  EXPECT_EQ(s.RowHeights().size(), 2u);
  EXPECT_DOUBLE_EQ(s.GetRowHeightPt(2), 22);
  EXPECT_DOUBLE_EQ(s.GetRowHeightPt(5), 27);
  EXPECT_TRUE(s.IsRowHidden(5));
  EXPECT_EQ(s.MaxRowOutlineLevel(), 0);  // the level went with row 4
  EXPECT_EQ(s.GetCumulativeRowHeightBefore(6, 96), 20 + 29 + 20 + 20 + 0);

  s.ShiftRows(1, 2);
  EXPECT_DOUBLE_EQ(s.GetRowHeightPt(4), 22);
  EXPECT_TRUE(s.IsRowHidden(7));

  // Entries pushed past the last row are dropped, not kept out of range.
  s.SetRowHeightPt(kMaxRows - 1, 40);
  s.SetAutoRowHeightPt(kMaxRows, 40);
  s.ShiftRows(10, 5);
  EXPECT_EQ(s.RowHeights().count(kMaxRows + 4), 0u);
  EXPECT_DOUBLE_EQ(s.GetRowHeightPt(kMaxRows), 15);
  EXPECT_EQ(s.RowHeights().rbegin()->first, 7);

  // Rows 2..3 moved to start at 7: row 4 closes the gap at 2.
  TRowColSizing m;
  m.SetRowHeightPt(2, 30);
  m.SetRowHidden(3, true);
  m.SetRowHeightPt(4, 40);
  m.SetRowCollapsed(4, true);
  m.MoveRows(2, 2, 7);
  EXPECT_DOUBLE_EQ(m.GetRowHeightPt(7), 30);
  EXPECT_TRUE(m.IsRowHidden(8));
  EXPECT_DOUBLE_EQ(m.GetRowHeightPt(2), 40);
  EXPECT_TRUE(m.IsRowCollapsed(2));
  EXPECT_EQ(m.GetCumulativeRowHeightBefore(9, 96), 20 + 53 + 4 * 20 + 40 + 0);

  m.SetColWidthChars(16384, 3);
  m.SetColHidden(1, true);
  m.SetColOutlineLevel(2, 2);
  m.ShiftColumns(1, 1);
  EXPECT_TRUE(m.ColWidths().empty());
  EXPECT_TRUE(m.IsColHidden(2));
  EXPECT_EQ(m.GetColOutlineLevel(3), 2);
  m.MoveColumns(2, 2, 5);
  EXPECT_TRUE(m.IsColHidden(5));
  EXPECT_EQ(m.GetColOutlineLevel(6), 2);
  EXPECT_EQ(m.MaxColOutlineLevel(), 2);
  m.ShiftColumns(6, -1);
  EXPECT_EQ(m.MaxColOutlineLevel(), 0);
}

TEST(RowColSizing, MaxDigitWidthOfFonts) {
  EXPECT_DOUBLE_EQ(TRowColSizing::MeasureMaxDigitWidth(u"Calibri", 11, 96), 7);
  EXPECT_DOUBLE_EQ(TRowColSizing::MeasureMaxDigitWidth(u"  ", 0, 0), 7);  // Calibri 11 at 96 dpi
  EXPECT_DOUBLE_EQ(TRowColSizing::MeasureMaxDigitWidth(u" Calibri ", 11, 120), 9);
  EXPECT_DOUBLE_EQ(TRowColSizing::MeasureMaxDigitWidth(u"Calibri", 20, 96), 13);
}
