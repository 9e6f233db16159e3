// The multi-area selection and its range helpers.
#include <gtest/gtest.h>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Grid.Selection.h"
#include "GridTestSupport.h"

using namespace corvanite;

TEST(GridSelection, ToggleCellRemovesOnlyTheLatestRangeHoldingIt) {
  TGridSelection sel;
  sel.SetActiveRange(TCellRange{1, 1, 3, 3}, 1, 1);
  sel.AddRange(TCellRange{2, 2, 4, 4});
  sel.ToggleCell(2, 2);
  ASSERT_EQ(sel.RangeCount(), 1);
  EXPECT_EQ(sel.GetRangeAt(0), (TCellRange{1, 1, 3, 3}));
  EXPECT_EQ(sel.PrimaryIndex(), 0);
  EXPECT_EQ(sel.ActiveCol(), 1);

  // A cell outside every range is added as the active primary range.
  sel.ToggleCell(9, 9);
  EXPECT_EQ(sel.RangeCount(), 2);
  EXPECT_EQ(sel.PrimaryIndex(), 1);
  EXPECT_EQ(sel.ActiveCol(), 9);

  // The only selected cell stays selected and active.
  TGridSelection single;
  single.SetActive(5, 6);
  single.SetPendingRange(TCellRange{1, 1, 2, 2});
  single.ToggleCell(5, 6);
  EXPECT_TRUE(single.IsSingleCell());
  EXPECT_TRUE(single.Contains(5, 6));
  EXPECT_EQ(single.ActiveRow(), 6);
  EXPECT_FALSE(single.HasPendingRange());
}

TEST(GridSelection, ExtendFollowsTheRangeHoldingTheActiveCell) {
  TGridSelection sel;
  sel.SetActiveRange(TCellRange{1, 1, 1, 1}, 1, 1);
  sel.AddRange(TCellRange{5, 5, 6, 6});
  sel.AddRange(TCellRange{9, 9, 9, 9});
  sel.SetActivePosition(5, 5);
  sel.ExtendPrimaryTo(7, 8);
  EXPECT_EQ(sel.GetRangeAt(0), (TCellRange{1, 1, 1, 1}));
  EXPECT_EQ(sel.GetRangeAt(1), (TCellRange{5, 5, 7, 8}));
  EXPECT_EQ(sel.PrimaryIndex(), 1);
  // Stored as given, read back normalised.
  sel.ExtendPrimaryTo(2, 3);
  EXPECT_EQ(sel.GetRange(), (TCellRange{2, 3, 5, 5}));
  // With an empty list the extension selects the cell alone.
  sel.Clear();
  sel.ExtendPrimaryTo(4, 4);
  EXPECT_TRUE(sel.IsSingleCell());
  EXPECT_EQ(sel.ActiveCol(), 4);
}

TEST(GridSelection, SameAsIgnoresThePrimaryIndex) {
  TGridSelection a;
  a.SetActiveRange(TCellRange{3, 3, 1, 1}, 1, 1);
  a.AddRange(TCellRange{5, 5, 6, 6});
  TGridSelection b;
  b.Assign(a);
  b.SetActivePosition(1, 1);
  b.ReplacePrimaryRange(TCellRange{1, 1, 3, 3});  // re-points the primary at range 0
  EXPECT_NE(a.PrimaryIndex(), b.PrimaryIndex());
  EXPECT_TRUE(a.SameAs(&b));
  EXPECT_FALSE(a.SameAs(nullptr));
  b.SetPendingRange(TCellRange{1, 1, 1, 1});
  EXPECT_FALSE(a.SameAs(&b));
  b.SetActivePosition(2, 2);
  b.ClearPendingRange();
  EXPECT_FALSE(a.SameAs(&b));
  EXPECT_THROW((void)a.GetRangeAt(2), EArgumentOutOfRange);
}

TEST(GridSelection, EntireRowsAndColumns) {
  TGridSelection sel;
  sel.SelectEntireRow(1);
  EXPECT_TRUE(sel.Contains(16384, 1));
  EXPECT_FALSE(TGridSelection::IsEntireRowRange(TCellRange{2, 1, 16384, 1}));
  sel.ToggleEntireRow(4);
  EXPECT_EQ(sel.RangeCount(), 2);
  EXPECT_EQ(sel.ActiveRow(), 4);
  sel.ToggleEntireRow(1);
  ASSERT_EQ(sel.RangeCount(), 1);
  EXPECT_EQ(sel.GetRange(), TGridSelection::EntireRowRange(4, 4));
  // The last row cannot be toggled off.
  sel.ToggleEntireRow(4);
  EXPECT_EQ(sel.GetRange(), TGridSelection::EntireRowRange(4, 4));
  sel.ExtendToEntireRows(2);
  EXPECT_EQ(sel.GetRange(), TGridSelection::EntireRowRange(2, 4));

  sel.SelectEntireColumn(0);
  EXPECT_EQ(sel.GetRange(), TGridSelection::EntireColumnRange(1, 1));
  sel.ExtendToEntireColumns(3);
  EXPECT_EQ(sel.GetRange(), (TCellRange{1, 1, 3, 1048576}));
  sel.ToggleEntireColumn(7);
  EXPECT_EQ(sel.ActiveCol(), 7);
  EXPECT_EQ(sel.ActiveRow(), 1);
}

TEST(GridSelection, ClampToUsed) {
  struct {
    TCellRange Range;
    int32_t UsedCols, UsedRows;
    TCellRange Expected;
  } cases[] = {
      {TGridSelection::EntireColumnRange(3, 3), 10, 50, {3, 1, 3, 50}},
      {{1, 1, 26, 5}, 3, 3, {1, 1, 3, 3}},
      {{5, 7, 6, 9}, 0, 0, {5, 7, 5, 7}},
      {TGridSelection::EntireRowRange(4, 4), 0, 0, {1, 4, 1, 4}},
      {{2, 2, 3, 3}, 10, 10, {2, 2, 3, 3}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TGridSelection::ClampToUsed(c.Range, c.UsedCols, c.UsedRows), c.Expected) << c.Range;
}

TEST(GridSelection, FormatRangeA1) {
  struct {
    TCellRange Range;
    const char16_t* Text;
  } cases[] = {
      {TGridSelection::EntireRowRange(7, 3), u"3:7"},
      {TGridSelection::EntireRowRange(5, 5), u"5:5"},
      {TGridSelection::EntireColumnRange(27, 28), u"AA:AB"},
      {TGridSelection::EntireColumnRange(3, 3), u"C:C"},
      {{1, 1, 16384, 1048576}, u"A1:XFD1048576"},
      {{2, 2, 2, 2}, u"B2"},
      {{4, 9, 2, 2}, u"B2:D9"},
  };
  for (const auto& c : cases) EXPECT_EQ(TGridSelection::FormatRangeA1(c.Range), c.Text) << c.Range;
}
