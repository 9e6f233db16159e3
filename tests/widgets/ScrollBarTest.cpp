// The owner-drawn scroll bar: positions and their clamps, arrow and track
// steps with their repeat, growth past the end, thumb drags and what the bar
// paints. Mouse input goes through QTest; the repeat timer is driven directly.
#include <QImage>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Corvanite.ScrollBar.h"
#include "GridViewTestSupport.h"

namespace corvanite::test {
namespace {

TEST(ScrollBar, PositionsClampToTheLastFullPage) {
  struct TCase {
    int32_t Min, Max, PageSize, Wanted, Stored;
  };
  const TCase cases[] = {
      {1, 100, 30, 90, 71},  // last position = Max - page + 1
      {1, 100, 30, -5, 1},
      {1, 100, 0, 100, 100},  // page 0 counts as 1
      {1, 10, 30, 5, 1},      // a range shorter than a page
  };
  for (const TCase& c : cases) {
    TCorvaniteScrollBar bar;
    bar.SetMin(c.Min);
    bar.SetMax(c.Max);
    bar.SetPageSize(c.PageSize);
    bar.SetPosition(c.Wanted);
    EXPECT_EQ(bar.Position(), c.Stored) << c.Max << " " << c.PageSize << " " << c.Wanted;
  }
  TCorvaniteScrollBar bar;
  bar.SetPageSize(-4);
  EXPECT_EQ(bar.PageSize(), 0);
  // Raising the minimum above the position moves it and reports the change.
  int changes = 0;
  bar.OnChange = [&](TCorvaniteScrollBar*) { ++changes; };
  bar.SetMin(5);
  EXPECT_EQ(bar.Position(), 5);
  EXPECT_EQ(changes, 1);
}

// A vertical bar 17 wide and 200 high: buttons of 17, the track between.
struct TVerticalBar {
  TCorvaniteScrollBar Bar;
  TVerticalBar(int32_t AMax, int32_t APage, int32_t APosition) {
    Bar.SetKind(mskVertical);
    Bar.resize(17, 200);
    Bar.SetMin(1);
    Bar.SetMax(AMax);
    Bar.SetPageSize(APage);
    Bar.SetPosition(APosition);
  }
};

TEST(ScrollBar, ForwardArrowAtTheEndAsksToGrowAndAHandlerLetsItMoveOn) {
  TVerticalBar v(100, 30, 71);
  std::vector<int32_t> overflows;
  v.Bar.OnGrowRequest = [&](TCorvaniteScrollBar* ASender, int32_t AOverflow) {
    overflows.push_back(AOverflow);
    ASender->SetMax(101);
  };
  QTest::mousePress(&v.Bar, Qt::LeftButton, {}, QPoint(8, 195));
  EXPECT_EQ(overflows, std::vector<int32_t>{1});
  EXPECT_EQ(v.Bar.Position(), 72);
  QTest::mouseRelease(&v.Bar, Qt::LeftButton, {}, QPoint(8, 195));

  // Without a handler the position stays clamped at the last one.
  TVerticalBar w(100, 30, 71);
  QTest::mousePress(&w.Bar, Qt::LeftButton, {}, QPoint(8, 195));
  EXPECT_EQ(w.Bar.Position(), 71);
}

TEST(ScrollBar, TrackPressPagesAndRepeatsAfter400ThenEvery50UntilTheThumbReachesThePointer) {
  TVerticalBar v(1000, 30, 1);
  QTimer* timer = v.Bar.RepeatTimer();
  EXPECT_FALSE(timer->isActive());
  QTest::mousePress(&v.Bar, Qt::LeftButton, {}, QPoint(8, 150));
  EXPECT_EQ(v.Bar.Position(), 31);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 400);
  v.Bar.RepeatTick();
  EXPECT_EQ(timer->interval(), 50);
  EXPECT_EQ(v.Bar.Position(), 61);
  // The thumb walks down until it lies under the pointer; then the ticks do nothing.
  for (int i = 0; i < 100; ++i) v.Bar.RepeatTick();
  const int32_t reached = v.Bar.Position();
  EXPECT_EQ(v.Bar.HitTest(8, 150), TCorvaniteScrollBar::shThumb);
  EXPECT_LT(reached, 1000 - 30 + 1);
  QTest::mouseRelease(&v.Bar, Qt::LeftButton, {}, QPoint(8, 150));
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(v.Bar.Position(), reached);
}

TEST(ScrollBar, PageSizeZeroStepsByOne) {
  TVerticalBar v(100, 0, 50);
  QTest::mousePress(&v.Bar, Qt::LeftButton, {}, QPoint(8, 150));  // the track after the thumb
  QTest::mouseRelease(&v.Bar, Qt::LeftButton, {}, QPoint(8, 150));
  EXPECT_EQ(v.Bar.Position(), 51);
}

TEST(ScrollBar, RightPressChangesNothingAndDraggingNeverGrows) {
  TVerticalBar v(100, 30, 40);
  int grows = 0;
  v.Bar.OnGrowRequest = [&](TCorvaniteScrollBar*, int32_t) { ++grows; };
  QTest::mousePress(&v.Bar, Qt::RightButton, {}, QPoint(8, 195));
  EXPECT_EQ(v.Bar.Position(), 40);
  EXPECT_EQ(v.Bar.PressedCode(), 0);
  EXPECT_FALSE(v.Bar.RepeatTimer()->isActive());
  QTest::mouseRelease(&v.Bar, Qt::RightButton, {}, QPoint(8, 195));

  // Grab the thumb and pull it far past the end: the last position, no growth.
  int32_t thumbY = 0;
  for (int32_t y = 17; y < 183; ++y)
    if (v.Bar.HitTest(8, y) == TCorvaniteScrollBar::shThumb) {
      thumbY = y;
      break;
    }
  ASSERT_GT(thumbY, 0);
  QTest::mousePress(&v.Bar, Qt::LeftButton, {}, QPoint(8, thumbY));
  QTest::mouseMove(&v.Bar, QPoint(8, 400));
  QTest::mouseRelease(&v.Bar, Qt::LeftButton, {}, QPoint(8, 400));
  EXPECT_EQ(v.Bar.Position(), 71);
  EXPECT_EQ(grows, 0);
}

TEST(ScrollBar, MirroredBarRunsFromTheRightAndItsLeftArrowMovesForward) {
  TCorvaniteScrollBar bar;
  bar.resize(200, 17);
  bar.SetMin(1);
  bar.SetMax(100);
  bar.SetPageSize(10);
  bar.SetPosition(1);
  bar.SetMirrored(true);
  const QImage image = RenderWidget(bar);
  // The thumb (at Min) ends where the right button begins.
  EXPECT_TRUE(SameColor(image.pixel(200 - 17 - 2, 8), 0xC1C1C1));
  EXPECT_TRUE(SameColor(image.pixel(17 + 2, 8), 0xF0F0F0));
  QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(5, 8));
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(5, 8));
  EXPECT_EQ(bar.Position(), 2);
}

TEST(ScrollBar, ThumbShapes) {
  // A track of 5 pixels: the thumb computed at 3 is raised to 8 and lowered to 5.
  TCorvaniteScrollBar narrow;
  narrow.resize(17 + 5 + 17, 17);
  narrow.SetCapsule(false);
  narrow.SetMin(1);
  narrow.SetMax(100);
  narrow.SetPageSize(60);
  const QImage thumbImage = RenderWidget(narrow);
  int thumbPixels = 0;
  for (int x = 0; x < thumbImage.width(); ++x) thumbPixels += SameColor(thumbImage.pixel(x, 8), 0xC1C1C1) ? 1 : 0;
  EXPECT_EQ(thumbPixels, 5);

  // A vertical capsule in a 17-pixel bar: 11 pixels wide, 3 pixels in.
  TVerticalBar v(100, 30, 1);
  const QImage capsule = RenderWidget(v.Bar);
  const int middle = 17 + 25;
  std::string row;
  for (int x = 0; x < 17; ++x) row += SameColor(capsule.pixel(x, middle), 0xC1C1C1) ? '#' : '.';
  EXPECT_EQ(row, "...###########...");
  SaveSnapshot(capsule, "vertical-capsule");
}

}  // namespace
}  // namespace corvanite::test
