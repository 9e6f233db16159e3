#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Slicer.h"

using namespace corvanite;

namespace {

std::unique_ptr<TSheetSlicer> NewSlicer(std::u16string AName, int32_t ACol, int32_t ARow) {
  return std::make_unique<TSheetSlicer>(std::move(AName), skSlicer, 1, 0, TCellAddress::Create(ACol, ARow));
}

}  // namespace

TEST(Slicer, NewSlicerAndSelection) {
  TSheetSlicer timeline(u"Dates", skTimeline, 4, 2, TCellAddress::Create(3, 5));
  EXPECT_EQ(timeline.WidthCols, 3);
  EXPECT_EQ(timeline.HeightRows, 8);
  EXPECT_EQ(timeline.TimelineLevel, stlMonths);
  EXPECT_EQ(timeline.CacheId, 4);
  EXPECT_EQ(timeline.FieldIndex, 2);
  EXPECT_TRUE(timeline.IsItemSelected(u"anything"));

  TSheetSlicer s(u"Region", skSlicer, 1, 0, TCellAddress::Create(1, 1));
  s.ToggleItem(u"");
  EXPECT_TRUE(s.Selected().empty());
  s.ToggleItem(u"North");
  EXPECT_EQ(s.Selected(), (std::vector<std::u16string>{u"North"}));
  EXPECT_TRUE(s.IsItemSelected(u"north"));
  EXPECT_FALSE(s.IsItemSelected(u"South"));
  s.ToggleItem(u"South");
  s.ToggleItem(u"NORTH");
  EXPECT_EQ(s.Selected(), (std::vector<std::u16string>{u"South"}));
  s.ToggleItem(u"South");
  EXPECT_TRUE(s.Selected().empty());

  std::vector<std::u16string> items{u"A", u"B"};
  s.SetSelected(items);
  items.push_back(u"C");
  EXPECT_EQ(s.Selected().size(), 2u);
  s.ClearSelection();
  EXPECT_TRUE(s.IsItemSelected(u"C"));
}

TEST(Slicer, ListOwnsFindsAndRaisesOutOfRange) {
  TSheetSlicerList list;
  EXPECT_EQ(list.Add(NewSlicer(u"Region", 1, 1)), 0);
  EXPECT_EQ(list.Add(NewSlicer(u"Product", 5, 1)), 1);
  EXPECT_EQ(list.Add(nullptr), -1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.FindByName(u"PRODUCT"), list.GetItem(1));
  EXPECT_EQ(list.FindByName(u"Unknown"), nullptr);
  EXPECT_THROW((void)list.GetItem(2), Exception);
  EXPECT_THROW((void)list.GetItem(-1), Exception);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(Slicer, ShiftsAndMovesKeepAnchorsOnTheSheet) {
  TSheetSlicerList list;
  list.Add(NewSlicer(u"At5", 2, 5));
  list.Add(NewSlicer(u"At4", 2, 4));
  list.Add(NewSlicer(u"At9", 2, 9));
  list.ShiftRows(5, 2);
  EXPECT_EQ(list.GetItem(0)->Anchor.Row, 7);
  EXPECT_EQ(list.GetItem(1)->Anchor.Row, 4);
  EXPECT_EQ(list.GetItem(2)->Anchor.Row, 11);
  list.ShiftRows(5, -2);
  EXPECT_EQ(list.GetItem(0)->Anchor.Row, 5);
  EXPECT_EQ(list.GetItem(2)->Anchor.Row, 9);

  list.ShiftRows(1, -6);  // anchors never fall below the first row
  EXPECT_EQ(list.GetItem(0)->Anchor.Row, 1);
  EXPECT_EQ(list.GetItem(1)->Anchor.Row, 1);
  EXPECT_EQ(list.GetItem(2)->Anchor.Row, 3);
  list.ShiftColumns(1, -5);
  EXPECT_EQ(list.GetItem(0)->Anchor.Col, 1);
  list.ShiftColumns(1, kMaxCols);
  EXPECT_EQ(list.GetItem(0)->Anchor.Col, kMaxCols);
  EXPECT_EQ(list.Count(), 3);

  list.MoveRows(1, 1, 4);  // row 1 ends up at 4, rows 2-4 move up
  EXPECT_EQ(list.GetItem(0)->Anchor.Row, 4);
  EXPECT_EQ(list.GetItem(2)->Anchor.Row, 2);
  list.MoveColumns(kMaxCols, 1, 1);
  EXPECT_EQ(list.GetItem(1)->Anchor.Col, 1);
}
