// The Qt Quick grid view's scroll bar: value rules, geometry, mouse, repeat and paint.
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "Corvanite.ScrollBar.Fmx.h"
#include "Corvanite.UiTheme.h"
#include "QuickTestSupport.h"

namespace corvanite {
namespace {

using TBar = TFmxCorvaniteScrollBar;

TEST(FmxScrollBar, ValuesStayWithinTheLastPosition) {
  TBar bar;
  int changes = 0;
  bar.OnChange = [&](QObject*) { ++changes; };
  bar.SetMax(99);
  bar.SetViewportSize(10);
  struct TCase {
    float Set;
    float Expected;
  };
  for (const TCase c : std::vector<TCase>{{0, 0}, {45.5f, 45.5f}, {90, 90}, {95, 90}, {-3, 0}}) {
    bar.SetValue(c.Set);
    EXPECT_FLOAT_EQ(bar.Value(), c.Expected) << c.Set;
  }
  EXPECT_EQ(changes, 3);  // 45.5, 90, 0: an unchanged value raises nothing
  bar.SetViewportSize(0);  // a page of 1: the last position is Max
  bar.SetValue(200);
  EXPECT_FLOAT_EQ(bar.Value(), 99);
  bar.SetViewportSize(-5);
  EXPECT_FLOAT_EQ(bar.ViewportSize(), 0);
  bar.SetMax(50);  // not clamped until the next change
  EXPECT_FLOAT_EQ(bar.Value(), 99);
  bar.SetMin(120);
  EXPECT_FLOAT_EQ(bar.Value(), 120);
}

TEST(FmxScrollBar, Geometry) {
  TBar bar;
  bar.setSize(QSizeF(200, 15));
  bar.SetMax(999);
  bar.SetViewportSize(20);
  TBar::TThumbMetrics m = bar.ThumbMetrics();
  EXPECT_FLOAT_EQ(m.Button, 15);
  EXPECT_FLOAT_EQ(m.Track, 170);
  EXPECT_FLOAT_EQ(m.ThumbLength, 8);  // 170 x 20 / 1000 = 3.4, raised to 8
  EXPECT_FLOAT_EQ(m.ThumbStart, 15);
  bar.SetValue(980);  // the last position puts the thumb at the track's end
  m = bar.ThumbMetrics();
  EXPECT_FLOAT_EQ(m.ThumbStart + m.ThumbLength, 185);
  EXPECT_EQ(bar.HitPart(5, 7), TBar::kHitNearArrow);
  EXPECT_EQ(bar.HitPart(190, 7), TBar::kHitFarArrow);
  EXPECT_EQ(bar.HitPart(180, 7), TBar::kHitThumb);
  EXPECT_EQ(bar.HitPart(100, 7), TBar::kHitTrackBefore);

  TBar low;
  low.setSize(QSizeF(100, 10));  // thinner than 14: the buttons stay 14 wide
  EXPECT_FLOAT_EQ(low.ButtonPx(), 14);
  TBar vertical;
  vertical.SetOrientation(Qt::Vertical);
  vertical.setSize(QSizeF(17, 300));
  EXPECT_FLOAT_EQ(vertical.ButtonPx(), 17);
  EXPECT_EQ(vertical.HitPart(5, 295), TBar::kHitFarArrow);
}

TEST(FmxScrollBar, StepsPastTheEndRequestGrowth) {
  TBar bar;
  bar.setSize(QSizeF(200, 15));
  bar.SetMax(99);
  bar.SetViewportSize(10);
  bar.SetValue(90);
  std::vector<float> overflows;
  bool grow = false;
  bar.OnGrowRequest = [&](QObject* ASender, float AOverflow) {
    EXPECT_EQ(ASender, &bar);
    overflows.push_back(AOverflow);
    if (grow) bar.SetMax(bar.Max() + 1);
  };
  bar.MouseDown(Qt::LeftButton, 195, 7);
  bar.MouseUp(Qt::LeftButton, 195, 7);
  EXPECT_EQ(overflows, std::vector<float>{1});
  EXPECT_FLOAT_EQ(bar.Value(), 90);  // nobody grew the range
  grow = true;
  bar.MouseDown(Qt::LeftButton, 195, 7);
  bar.MouseUp(Qt::LeftButton, 195, 7);
  EXPECT_FLOAT_EQ(bar.Max(), 100);
  EXPECT_FLOAT_EQ(bar.Value(), 91);
  // Paging back and the near arrow never ask for growth.
  bar.MouseDown(Qt::LeftButton, 20, 7);
  bar.MouseUp(Qt::LeftButton, 20, 7);
  EXPECT_FLOAT_EQ(bar.Value(), 81);
  bar.MouseDown(Qt::LeftButton, 5, 7);
  bar.MouseUp(Qt::LeftButton, 5, 7);
  EXPECT_FLOAT_EQ(bar.Value(), 80);
  EXPECT_EQ(overflows.size(), 2u);
  // A right press does nothing.
  bar.MouseDown(Qt::RightButton, 5, 7);
  EXPECT_FLOAT_EQ(bar.Value(), 80);
}

TEST(FmxScrollBar, DraggingTheThumbFollowsTheMouse) {
  TBar bar;
  bar.setSize(QSizeF(200, 15));
  bar.SetMax(99);
  bar.SetViewportSize(10);
  // Track 170, thumb 17, span 90: each track pixel is 90 / 153 units.
  bar.MouseDown(Qt::LeftButton, 20, 7);  // the thumb at 15, grabbed 5 in
  EXPECT_TRUE(bar.Dragging());
  EXPECT_FLOAT_EQ(bar.Value(), 0);
  bar.MouseMove(20 + 76.5f, 300);  // off the bar still drags
  EXPECT_NEAR(bar.Value(), 45, 1e-4);
  bar.MouseMove(500, 7);
  EXPECT_FLOAT_EQ(bar.Value(), 90);
  bar.DoMouseLeave();
  bar.MouseUp(Qt::LeftButton, 100, 7);
  EXPECT_FALSE(bar.Dragging());
  EXPECT_EQ(bar.Hot(), TBar::kHitTrackBefore);
  bar.DoMouseLeave();
  EXPECT_EQ(bar.Hot(), TBar::kHitNone);
  // A thumb as long as the track pins the value to Min.
  TBar full;
  full.setSize(QSizeF(60, 15));
  full.SetMax(9);
  full.SetViewportSize(10);
  full.MouseDown(Qt::LeftButton, 20, 7);
  full.MouseMove(40, 7);
  EXPECT_FLOAT_EQ(full.Value(), 0);
}

TEST(FmxScrollBar, HoldingRepeatsAfterTheFirstDelayThenQuickly) {
  TBar bar;
  bar.setSize(QSizeF(200, 15));
  bar.SetMax(999);
  bar.SetViewportSize(10);
  bar.MouseDown(Qt::LeftButton, 195, 7);
  EXPECT_FLOAT_EQ(bar.Value(), 1);  // one step at the press
  EXPECT_TRUE(bar.RepeatTimer().isActive());
  EXPECT_EQ(bar.RepeatTimer().interval(), 400);
  QTRY_VERIFY_WITH_TIMEOUT(bar.Value() >= 2, 5000);
  EXPECT_EQ(bar.RepeatTimer().interval(), 50);
  QTRY_VERIFY_WITH_TIMEOUT(bar.Value() >= 5, 5000);
  bar.MouseUp(Qt::LeftButton, 195, 7);
  EXPECT_FALSE(bar.RepeatTimer().isActive());
  const float held = bar.Value();
  QTest::qWait(120);
  EXPECT_FLOAT_EQ(bar.Value(), held);

  // The track after the thumb keeps paging while held, past the mouse.
  bar.SetValue(0);
  bar.MouseDown(Qt::LeftButton, 40, 7);
  EXPECT_FLOAT_EQ(bar.Value(), 10);
  QTRY_VERIFY_WITH_TIMEOUT(bar.Value() >= 160, 10000);
  bar.MouseUp(Qt::LeftButton, 40, 7);
  EXPECT_GT(bar.ThumbMetrics().ThumbStart, 40);
}

TEST(FmxScrollBar, PaintsButtonsArrowsAndACapsuleThumb) {
  TBar bar;
  bar.setSize(QSizeF(200, 16));
  bar.SetMax(9);
  bar.SetViewportSize(5);  // thumb 170 x 5 / 10 = 84 long
  QImage image = test::WhiteImage(200, 16);
  {
    QPainter painter(&image);
    bar.paint(&painter);
  }
  test::SaveSnapshot(image, "ScrollBarCapsule");
  const QRgb track = QColor(0xF0, 0xF0, 0xF0).rgb(), thumb = QColor(0xC1, 0xC1, 0xC1).rgb(),
             arrow = QColor(0x60, 0x60, 0x60).rgb();
  EXPECT_EQ(image.pixel(8, 8), arrow);          // the near arrow's centre
  EXPECT_EQ(image.pixel(191, 8), arrow);        // the far arrow's
  EXPECT_EQ(image.pixel(60, 8), thumb);         // inside the capsule
  EXPECT_EQ(image.pixel(60, 1), track);         // the capsule is 12 high, inset 2
  EXPECT_EQ(image.pixel(60, 2), thumb);
  EXPECT_EQ(image.pixel(60, 13), thumb);
  EXPECT_EQ(image.pixel(60, 14), track);
  EXPECT_EQ(image.pixel(16, 2), track);         // a rounded end
  EXPECT_EQ(image.pixel(120, 8), track);        // the track after the thumb

  // A theme recolours it; pressed parts show their pressed colours.
  TCorvaniteUiTheme theme;
  theme.ApplyPreset(utpExcelDark);
  bar.ApplyTheme(&theme);
  bar.ApplyTheme(nullptr);
  bar.MouseDown(Qt::LeftButton, 60, 8);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    bar.paint(&painter);
  }
  EXPECT_EQ(image.pixel(60, 8), QColor::fromRgba(ColorRefToARGB(theme.GetScrollBarThumbPressed(), 255)).rgb());
  EXPECT_EQ(image.pixel(120, 8), QColor::fromRgba(ColorRefToARGB(theme.GetScrollBarTrack(), 255)).rgb());
}

TEST(FmxScrollBar, TakesThePointerInAWindow) {
  QQuickWindow window;
  window.resize(240, 60);
  auto* bar = new TBar(window.contentItem());
  bar->setPosition(QPointF(20, 20));
  bar->setSize(QSizeF(200, 15));
  bar->SetMax(99);
  bar->SetViewportSize(10);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(20 + 195, 27));
  EXPECT_FLOAT_EQ(bar->Value(), 1);
  EXPECT_FALSE(bar->RepeatTimer().isActive());
  QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(20 + 100, 27));
  EXPECT_FLOAT_EQ(bar->Value(), 11);
}

}  // namespace
}  // namespace corvanite
