#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Corvanite.Comments.h"

using namespace corvanite;

namespace {

// Every comment as "key=text", in key order.
std::vector<std::u16string> Entries(const TCellCommentList& AList) {
  std::vector<std::u16string> entries;
  for (const std::u16string& key : AList.GetKeys()) {
    TCellComment comment;
    EXPECT_TRUE(AList.GetCommentByKey(key, comment));
    entries.push_back(key + u"=" + comment.Text);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace

TEST(Comments, SetGetAndClear) {
  TCellCommentList list;
  list.SetComment(3, 4, u"Ann", u"  check this ");
  TCellComment comment;
  ASSERT_TRUE(list.GetCommentByKey(u"C4", comment));
  EXPECT_EQ(comment.Author, u"Ann");
  EXPECT_EQ(comment.Text, u"  check this ");  // stored untrimmed
  EXPECT_FALSE(list.GetCommentByKey(u"c4", comment));
  EXPECT_FALSE(list.GetCommentByKey(u"$C$4", comment));
  EXPECT_TRUE(comment.Text.empty());
  EXPECT_EQ(TCellCommentList::Key(3, 4), u"C4");

  list.SetComment(3, 4, u"", u"replaced");
  ASSERT_TRUE(list.TryGet(3, 4, comment));
  EXPECT_EQ(comment.Author, u"");
  EXPECT_EQ(comment.Text, u"replaced");
  EXPECT_EQ(list.Count(), 1);

  list.SetComment(3, 4, u"Ann", u" \t\r\n ");  // blank text removes
  EXPECT_FALSE(list.HasComment(3, 4));
  EXPECT_FALSE(list.TryGet(3, 4, comment));
  EXPECT_EQ(list.Count(), 0);

  list.SetComment(0, 4, u"Ann", u"off the sheet");
  list.SetComment(1, 1048577, u"Ann", u"off the sheet");
  EXPECT_EQ(list.Count(), 0);

  list.SetComment(2, 9, u"Bo", u"b");
  list.SetComment(1, 10, u"Bo", u"a");
  list.ClearComment(5, 5);
  EXPECT_EQ(list.GetKeys(), (std::vector<std::u16string>{u"B9", u"A10"}));
  list.ClearComment(2, 9);
  EXPECT_EQ(list.Count(), 1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(Comments, ShiftsDropDeletedAndOutOfSheetCells) {
  TCellCommentList list;
  for (const int32_t row : {2, 3, 4, 5, 9}) list.SetComment(1, row, u"", std::u16string(1, u'0' + row));
  list.ShiftRows(3, 0);
  list.ShiftRows(3, -3);
  EXPECT_EQ(Entries(list), (std::vector<std::u16string>{u"A2=2", u"A6=9"}));

  list.Clear();
  list.SetComment(2, 1, u"", u"x");
  list.ShiftRows(1, 2);
  EXPECT_EQ(Entries(list), (std::vector<std::u16string>{u"B3=x"}));

  list.SetComment(4, 1048576, u"", u"last");
  list.SetComment(16384, 3, u"", u"edge");
  list.ShiftRows(1048576, 1);
  list.ShiftColumns(5, 1);
  EXPECT_EQ(Entries(list), (std::vector<std::u16string>{u"B3=x"}));

  list.SetComment(3, 3, u"", u"y");
  list.ShiftColumns(2, -1);
  EXPECT_EQ(Entries(list), (std::vector<std::u16string>{u"B3=y"}));
}

TEST(Comments, MovesCarryCommentsWithTheirCells) {
  TCellCommentList list;
  list.SetComment(1, 3, u"", u"three");
  list.SetComment(1, 5, u"", u"five");
  list.SetComment(2, 1, u"", u"one");
  list.MoveRows(2, 2, 7);
  EXPECT_EQ(Entries(list), (std::vector<std::u16string>{u"A3=five", u"A8=three", u"B1=one"}));
  list.MoveRows(2, 0, 7);
  list.MoveRows(2, 2, 2);
  list.MoveColumns(1, 1, 2);
  EXPECT_EQ(Entries(list), (std::vector<std::u16string>{u"A1=one", u"B3=five", u"B8=three"}));
}
