// The Qt control's shaper: font heights, clusters in visual order with their
// break marks, right-to-left text, drawing.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "Corvanite.RichText.Shaper.Uniscribe.h"

namespace corvanite {
namespace {

TEST(RichTextShaper, FontHeightsFollowTheResolutionNeverBelow96) {
  struct TCase {
    int32_t Dpi;
    float Size;
    int32_t Height;
  };
  const TCase cases[] = {{96, 11, 15}, {72, 11, 15}, {0, 11, 15}, {-5, 11, 15}, {192, 11, 29},
                         {96, 10.5f, 13}, {96, 10, 13}, {96, 11.5f, 16}, {96, 12, 16}, {96, 0, 1}};
  for (const TCase& c : cases) {
    TUniscribeRichTextShaper shaper;
    shaper.SetDpi(c.Dpi);
    EXPECT_EQ(shaper.FontHeightPx(c.Size), c.Height) << c.Dpi << " " << c.Size;
  }
}

TEST(RichTextShaper, LatinWordsGiveConsecutiveClustersWithBreaksBeforeBlanks) {
  TUniscribeRichTextShaper shaper;
  std::vector<TRichTextCluster> clusters;
  ASSERT_TRUE(shaper.Shape(u"", {u"Calibri", 11}, clusters));
  EXPECT_TRUE(clusters.empty());

  ASSERT_TRUE(shaper.Shape(u"ab cd", {u"Calibri", 11}, clusters));
  ASSERT_EQ(clusters.size(), 5u);
  float x = 0;
  for (size_t i = 0; i < clusters.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(clusters[i].CharStart, static_cast<int32_t>(i));
    EXPECT_EQ(clusters[i].CharEnd, static_cast<int32_t>(i) + 1);
    EXPECT_FLOAT_EQ(clusters[i].VisualX, x);
    EXPECT_GT(clusters[i].Width, 0);
    EXPECT_FALSE(clusters[i].RTL);
    x = clusters[i].VisualXEnd;
  }
  EXPECT_TRUE(clusters[1].LineBreakOpportunity);  // the space follows it
  EXPECT_TRUE(clusters[3].LineBreakOpportunity);  // a break is allowed before "cd"
  EXPECT_FALSE(clusters[4].LineBreakOpportunity);
  EXPECT_TRUE(clusters[0].IsWordStart);
  EXPECT_TRUE(clusters[3].IsWordStart);
  EXPECT_FALSE(clusters[4].IsWordStart);
}

TEST(RichTextShaper, RightToLeftWordsAreListedLeftToRightOnScreen) {
  TUniscribeRichTextShaper shaper;
  std::vector<TRichTextCluster> clusters;
  ASSERT_TRUE(shaper.Shape(u"\u05E9\u05DC\u05D5\u05DD", {u"Calibri", 11, false, false, true}, clusters));
  ASSERT_EQ(clusters.size(), 4u);
  for (size_t i = 0; i < clusters.size(); ++i) {
    EXPECT_TRUE(clusters[i].RTL);
    EXPECT_EQ(clusters[i].CharStart, 3 - static_cast<int32_t>(i));  // the last letter is leftmost
  }
  EXPECT_FLOAT_EQ(clusters[0].VisualX, 0);

  // Mixed text in a left-to-right line: the Hebrew word reversed between the Latin ones.
  ASSERT_TRUE(shaper.Shape(u"ab \u05E9\u05DC\u05D5\u05DD cd", {u"Calibri", 11}, clusters));
  std::vector<int32_t> order;
  for (const TRichTextCluster& cluster : clusters) order.push_back(cluster.CharStart);
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 6, 5, 4, 3, 7, 8, 9}));
  EXPECT_FALSE(clusters[0].RTL);
  EXPECT_TRUE(clusters[3].RTL);
}

TEST(RichTextShaper, DrawsTheLineItShapes) {
  TUniscribeRichTextShaper shaper;
  QImage image(120, 30, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  EXPECT_TRUE(shaper.Draw(&painter, 4, 4, u"", {u"Calibri", 11}));
  EXPECT_FALSE(shaper.Draw(nullptr, 4, 4, u"x", {u"Calibri", 11}));
  ASSERT_TRUE(shaper.Draw(&painter, 4, 4, u"Hello", {u"Calibri", 11}));
  painter.end();
  std::vector<TRichTextCluster> clusters;
  ASSERT_TRUE(shaper.Shape(u"Hello", {u"Calibri", 11}, clusters));
  int left = image.width();
  int right = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_GE(right, 0);
  EXPECT_GE(left, 4);
  EXPECT_LE(right, 4 + static_cast<int>(clusters.back().VisualXEnd) + 1);
  EXPECT_GT(right - left, static_cast<int>(clusters.back().VisualXEnd) / 2);
}

}  // namespace
}  // namespace corvanite
