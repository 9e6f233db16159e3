// The cell paint list: merges listed once at their anchor, panes in order.
#include <gtest/gtest.h>

#include <algorithm>

#include "Corvanite.Grid.Layout.h"
#include "Corvanite.Grid.Viewport.h"
#include "GridTestSupport.h"

using namespace corvanite;

namespace {

std::vector<TCellPaintInfo> EntriesIn(const std::vector<TCellPaintInfo>& AList, const TCellRange& ARange) {
  std::vector<TCellPaintInfo> result;
  for (const TCellPaintInfo& e : AList)
    if (ARange.Contains(e.Col, e.Row)) result.push_back(e);
  return result;
}

}  // namespace

TEST(GridPaintList, MergeListsOneAnchorThenItsCoveredCells) {
  TWorksheet sheet(u"S");
  sheet.MergeRange(TCellRange{2, 2, 4, 4});
  TGridViewport vp;
  vp.SetClientSize(800, 400);
  const auto list = TGridLayoutEngine::BuildPaintList(&sheet, vp, vp.GetVisibleRange(&sheet));
  const TVisibleRange v = vp.GetVisibleRange(&sheet);
  EXPECT_EQ(list.size(), static_cast<size_t>((v.EndCol - v.StartCol + 1) * (v.EndRow - v.StartRow + 1)));
  const auto merge = EntriesIn(list, TCellRange{2, 2, 4, 4});
  ASSERT_EQ(merge.size(), 9u);
  EXPECT_TRUE(merge[0].IsMergeAnchor);
  EXPECT_FALSE(merge[0].SkipPaint);
  EXPECT_EQ(merge[0].Col, 2);
  EXPECT_EQ(merge[0].SpanCols, 3);
  EXPECT_EQ(merge[0].SpanRows, 3);
  EXPECT_EQ(merge[0].ContentRect, TGridRect::Create(104, 42, 296, 102));
  const int32_t order[8][2] = {{3, 2}, {4, 2}, {2, 3}, {3, 3}, {4, 3}, {2, 4}, {3, 4}, {4, 4}};
  for (size_t i = 1; i < 9; ++i) {
    EXPECT_TRUE(merge[i].SkipPaint);
    EXPECT_FALSE(merge[i].IsMergeAnchor);
    EXPECT_EQ(merge[i].Col, order[i - 1][0]);
    EXPECT_EQ(merge[i].Row, order[i - 1][1]);
    EXPECT_EQ(merge[i].ContentRect, vp.GetCellRect(merge[i].Col, merge[i].Row, &sheet));
  }
  const auto plain = EntriesIn(list, TCellRange{1, 1, 1, 1});
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].ContentRect, TGridRect::Create(40, 22, 104, 42));
  EXPECT_TRUE(TGridLayoutEngine::BuildPaintList(nullptr, vp, v).empty());
}

TEST(GridPaintList, ScrolledOutAnchorComesAtTheFirstVisibleCellWithItsWholeRectangle) {
  TWorksheet sheet(u"S");
  sheet.MergeRange(TCellRange{2, 2, 4, 4});
  TGridViewport vp;
  vp.SetClientSize(167, 61);  // columns C:D, rows 3:4 once scrolled
  vp.SetScrollX(128);
  vp.SetScrollY(40);
  const TVisibleRange v = vp.GetVisibleRange(&sheet);
  ASSERT_EQ(v, (TVisibleRange{3, 4, 3, 4}));
  const auto list = TGridLayoutEngine::BuildPaintList(&sheet, vp, v);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_TRUE(list[0].IsMergeAnchor);
  EXPECT_EQ(list[0].Col, 2);
  EXPECT_EQ(list[0].Row, 2);
  EXPECT_EQ(list[0].ContentRect, TGridRect::Create(-24, 2, 168, 62));
  EXPECT_EQ(list[1].Col, 3);
  EXPECT_EQ(list[1].Row, 3);
  EXPECT_TRUE(std::all_of(list.begin() + 1, list.end(), [](const TCellPaintInfo& e) { return e.SkipPaint; }));
}

TEST(GridPaintList, FrozenPanesFollowTheScrollablePane) {
  TWorksheet sheet(u"S");
  sheet.SetFrozenRows(1);
  TGridViewport vp;
  vp.SetClientSize(300, 100);
  vp.SetScrollX(64);
  const TVisibleRange s = vp.GetScrollableVisibleRange(&sheet);
  const auto list = TGridLayoutEngine::BuildPaintList(&sheet, vp, vp.GetVisibleRange(&sheet));
  const size_t paneCells = static_cast<size_t>((s.EndCol - s.StartCol + 1) * (s.EndRow - s.StartRow + 1));
  ASSERT_EQ(list.size(), paneCells + static_cast<size_t>(s.EndCol));
  EXPECT_EQ(list[0].Row, 2);
  EXPECT_EQ(list[0].Col, s.StartCol);
  // The top band starts at column 1 whatever the scroll, left of the split.
  EXPECT_EQ(list[paneCells].Row, 1);
  EXPECT_EQ(list[paneCells].Col, 1);
  EXPECT_LT(list[paneCells].ContentRect.Left, vp.GetSplitX(&sheet));
  EXPECT_EQ(list.back().Col, s.EndCol);

  // A merge across the split is listed once, in the scrollable walk that meets it first.
  TWorksheet split(u"T");
  split.SetFrozenRows(2);
  split.SetFrozenCols(1);
  split.MergeRange(TCellRange{1, 2, 2, 3});
  TGridViewport vp2;
  vp2.SetClientSize(300, 200);
  const auto list2 = TGridLayoutEngine::BuildPaintList(&split, vp2, vp2.GetVisibleRange(&split));
  const auto anchors = std::count_if(list2.begin(), list2.end(), [](const TCellPaintInfo& e) { return e.IsMergeAnchor; });
  EXPECT_EQ(anchors, 1);
  EXPECT_TRUE(list2[0].IsMergeAnchor);
  EXPECT_EQ(list2[0].ContentRect, TGridRect::Create(40, 42, 168, 82));
  // Every visible cell is listed once.
  const auto covered = EntriesIn(list2, TCellRange{1, 2, 2, 3});
  EXPECT_EQ(covered.size(), 4u);
}
