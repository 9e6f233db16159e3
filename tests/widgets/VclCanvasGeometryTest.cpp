// Fills, frames, lines, clips, offsets and device pixels of the Qt surface,
// probed on the pixels it paints.
#include <gtest/gtest.h>

#include <QPainter>

#include <limits>
#include <tuple>

#include "RasterSurface.h"

namespace corvanite::test {
namespace {

TEST(VclCanvasGeometry, FillRectRoundsEachEdgeHalfToEven) {
  struct TCase {
    float Left, Top, Right, Bottom;
    int FromX, FromY, ToX, ToY;  // filled pixels, end exclusive
  };
  const TCase cases[] = {{0.5f, 0.5f, 2.5f, 2.5f, 0, 0, 2, 2},
                         {1.5f, 1.5f, 3.5f, 3.5f, 2, 2, 4, 4},
                         {0.4f, 0.6f, 2.6f, 2.4f, 0, 1, 3, 2},
                         {3, 3, 3.4f, 6, 0, 0, 0, 0},   // rounds to no width: nothing
                         {-1e30f, 2, 1e30f, 4, 0, 2, 8, 4},  // far beyond the device: the rows across
                         {std::numeric_limits<float>::quiet_NaN(), 0, 2, 2, 0, 0, 2, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Left << "," << c.Top << "," << c.Right << "," << c.Bottom);
    TRasterSurface surface(8, 8);
    surface.Paint([&](TVclGridCanvas& canvas) { canvas.FillRect(c.Left, c.Top, c.Right, c.Bottom, kBlack); });
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool inside = x >= c.FromX && x < c.ToX && y >= c.FromY && y < c.ToY;
        EXPECT_TRUE(surface.PixelIs(x, y, inside ? kBlack : kWhite)) << x << "," << y;
      }
  }
}

TEST(VclCanvasGeometry, NeighboursShareEdgesWithoutOverlapOrGap) {
  // Two translucent fills that share an edge: an overlap would be darker, a gap white.
  TRasterSurface surface(24, 12);
  surface.Paint([](TVclGridCanvas& canvas) {
    canvas.FillRectAlpha(0, 0, 10.5f, 10, kBlack, 128);
    canvas.FillRectAlpha(10.5f, 0, 20, 10, kBlack, 128);
  });
  for (int x = 0; x < 20; ++x) EXPECT_TRUE(surface.PixelIs(x, 5, Rgb(127, 127, 127), 2)) << x;
  EXPECT_TRUE(surface.PixelIs(20, 5, kWhite));

  // Their one-pixel frames draw the common edge on one pixel line.
  TRasterSurface frames(24, 12);
  frames.Paint([](TVclGridCanvas& canvas) {
    canvas.DrawRect(0, 0, 10, 10, kBlack, 1);
    canvas.DrawRect(10, 0, 20, 10, kBlack, 1);
  });
  for (const int x : {0, 10, 20}) EXPECT_TRUE(frames.PixelIs(x, 5, kBlack)) << x;
  for (const int x : {1, 9, 11, 19, 21}) EXPECT_TRUE(frames.PixelIs(x, 5, kWhite)) << x;
}

TEST(VclCanvasGeometry, ThinFramesOccupyTheEdgePixelsAndWideOnesCentre) {
  TRasterSurface surface(40, 20, {.SmoothDrawing = true});
  surface.Paint([](TVclGridCanvas& canvas) {
    canvas.DrawRect(0, 0, 10, 10, kBlack, 1);
    canvas.DrawRect(20, 4, 30, 14, kBlack, 2);  // width 2 stays whole-pixel even when smooth
  });
  // An 11 x 11 frame: columns and rows 0 and 10 both included, 40 pixels.
  EXPECT_EQ(surface.InkCountIn(0, 0, 15, 20), 40);
  EXPECT_TRUE(surface.PixelIs(10, 10, kBlack));
  EXPECT_TRUE(surface.PixelIs(5, 5, kWhite));
  // Width 2 centred on the edges: rows 3 and 4 at the top, pure black, no grey.
  EXPECT_TRUE(surface.PixelIs(25, 3, kBlack));
  EXPECT_TRUE(surface.PixelIs(25, 4, kBlack));
  EXPECT_TRUE(surface.PixelIs(25, 5, kWhite));
  EXPECT_TRUE(surface.PixelIs(25, 2, kWhite));
}

TEST(VclCanvasGeometry, TranslucentFillsBlendAtAlphaOver255) {
  struct TCase {
    uint8_t Alpha;
    uint32_t Expected;
  };
  const TCase cases[] = {{128, Rgb(127, 127, 127)}, {40, Rgb(215, 215, 215)}, {0, kWhite}, {255, kBlack}};
  for (const TCase& c : cases) {
    TRasterSurface surface(4, 4);
    surface.Paint([&](TVclGridCanvas& canvas) { canvas.FillRectAlpha(0, 0, 4, 4, kBlack, c.Alpha); });
    EXPECT_TRUE(surface.PixelIs(1, 1, c.Expected, 2)) << int(c.Alpha);
  }
  // Alpha 255 is FillRect, pixel for pixel.
  TRasterSurface opaque(6, 6), filled(6, 6);
  opaque.Paint([](TVclGridCanvas& canvas) { canvas.FillRectAlpha(0.5f, 1.5f, 4.5f, 3.5f, kRed, 255); });
  filled.Paint([](TVclGridCanvas& canvas) { canvas.FillRect(0.5f, 1.5f, 4.5f, 3.5f, kRed); });
  EXPECT_EQ(opaque.Image(), filled.Image());
}

TEST(VclCanvasGeometry, LinesLandOnWholePixelsUnlessSmoothAndSlanted) {
  TRasterSurface surface(30, 30);
  surface.Paint([](TVclGridCanvas& canvas) {
    canvas.DrawLine(2, 5, 12, 5, kBlack, 0.3f);      // one pixel high, end pixel left out
    canvas.DrawLine(10.2f, 10, 10.6f, 20, kBlack, 1);  // counts as vertical
    canvas.DrawLine(15, 15, 28, 28, kBlack, 1);        // slanted, smooth off: aliased
  });
  EXPECT_EQ(surface.InkCountIn(0, 0, 30, 8), 10);
  EXPECT_TRUE(surface.PixelIs(11, 5, kBlack));
  EXPECT_TRUE(surface.PixelIs(12, 5, kWhite));
  EXPECT_EQ(surface.InkCountIn(9, 8, 13, 21), 10);
  EXPECT_TRUE(surface.PixelIs(10, 15, kBlack));
  for (int i = 0; i < 13; ++i) EXPECT_TRUE(surface.PixelIs(15 + i, 15 + i, kBlack)) << i;
  EXPECT_EQ(surface.InkCount(0), surface.InkCount(250)) << "no grey pixels without smooth drawing";

  TRasterSurface smooth(30, 30, {.SmoothDrawing = true});
  smooth.Paint([](TVclGridCanvas& canvas) {
    canvas.DrawLine(2, 5, 12, 5, kBlack, 1);
    canvas.DrawLine(15, 15, 28, 28, kBlack, 1);
  });
  EXPECT_EQ(smooth.InkCountIn(0, 0, 30, 8, 0), 10) << "thin axis lines stay crisp";
  EXPECT_GT(smooth.InkCountIn(14, 14, 30, 30, 0), smooth.InkCountIn(14, 14, 30, 30, 250)) << "antialiased";
}

TEST(VclCanvasGeometry, ClipsNestAndPopRestores) {
  TRasterSurface surface(20, 20);
  surface.Paint([](TVclGridCanvas& canvas) {
    canvas.PopClip();  // nothing to pop: changes nothing
    canvas.PushClip(2, 2, 12, 12);
    canvas.PushClip(6, 6, 18, 18);
    canvas.FillRect(0, 0, 20, 20, kBlack);  // inside both: 6..11
    canvas.PopClip();
    canvas.FillRect(0, 0, 3, 20, kRed);  // the first clip again: columns 2
    canvas.PopClip();
    canvas.FillRect(19, 19, 20, 20, kBlue);  // no clip
    canvas.PushClip(5, 5, 4, 4);             // an inverted clip holds nothing
    canvas.FillRect(0, 0, 20, 20, kBlue);
  });
  EXPECT_TRUE(surface.PixelIs(6, 6, kBlack));
  EXPECT_TRUE(surface.PixelIs(11, 11, kBlack));
  EXPECT_TRUE(surface.PixelIs(12, 12, kWhite));
  EXPECT_TRUE(surface.PixelIs(5, 6, kWhite));
  EXPECT_TRUE(surface.PixelIs(2, 2, kRed));
  EXPECT_TRUE(surface.PixelIs(1, 2, kWhite));
  EXPECT_TRUE(surface.PixelIs(2, 12, kWhite));
  EXPECT_TRUE(surface.PixelIs(19, 19, kBlue));
  EXPECT_EQ(surface.InkCount(), 36 + 10 + 1);
}

TEST(VclCanvasGeometry, OffsetsMoveEveryDrawingAndClip) {
  const auto paint = [](TVclGridCanvas& canvas) {
    canvas.FillRect(0, 0, 4, 4, kBlack);
    canvas.DrawRect(6, 0, 9, 3, kRed, 1);
    canvas.DrawLine(0, 8, 5, 8, kBlue, 1);
    canvas.PushClip(0, 10, 3, 13);
    canvas.FillRect(0, 0, 20, 20, kBlack);
    canvas.PopClip();
    canvas.DrawText(u"x", 12, 0, 20, 10, kBlack, u"Calibri", 11, false, false, 0, 0, false, 0, false, 255);
  };
  TRasterSurface plain(60, 60), moved(60, 60, {.OffsetX = 10, .OffsetY = 20});
  plain.Paint(paint);
  moved.Paint(paint);
  EXPECT_EQ(moved.Image().copy(10, 20, 50, 40), plain.Image().copy(0, 0, 50, 40));
  EXPECT_EQ(moved.InkCount(), plain.InkCount());
  EXPECT_TRUE(moved.PixelIs(10, 30, kBlack));
  EXPECT_TRUE(moved.PixelIs(13, 33, kWhite) && moved.PixelIs(12, 32, kBlack));
}

TEST(VclCanvasGeometry, DevicePxIsDevicePixelsInLogicalOnes) {
  QImage image(8, 8, QImage::Format_ARGB32);
  for (const auto& [ratio, pixels, expected] :
       {std::tuple{2.0, 7.0f, 3.5f}, {2.0, 0.0f, 0.5f}, {1.0, 7.0f, 7.0f}, {1.0, 0.2f, 1.0f}, {1.5, 3.0f, 2.0f}}) {
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    TVclGridCanvas canvas(&painter, 96, false, 0, 0);
    IGridDeviceMetrics* metrics = QueryDeviceMetrics(canvas);
    ASSERT_NE(metrics, nullptr);
    EXPECT_FLOAT_EQ(metrics->DevicePx(pixels), expected) << ratio << " " << pixels;
  }
}

TEST(VclCanvasGeometry, ShapesAndTooFewPointsEdgeCases) {
  const float xs2[] = {2, 18}, ys2[] = {2, 18};
  const float xs3[] = {2, 18, 2}, ys3[] = {2, 2, 18};
  TRasterSurface nothing(20, 20);
  nothing.Paint([&](TVclGridCanvas& canvas) {
    canvas.FillPolygon(xs2, ys2, kBlack);
    canvas.DrawPolyline(std::span(xs2, 1), std::span(ys2, 1), kBlack, 3, 255, ibmNormal);
    canvas.DrawPolyline(xs2, ys2, kBlack, 3, 0, ibmNormal);
    canvas.FillPolygon(xs3, std::span(ys3, 2), kBlack);  // fewer Ys than Xs
  });
  EXPECT_EQ(nothing.InkCount(), 0);

  TRasterSurface shapes(80, 40, {.SmoothDrawing = true});
  shapes.Paint([&](TVclGridCanvas& canvas) {
    canvas.FillPolygon(xs3, ys3, kBlack);
    canvas.StrokePolygon(xs2, std::span(ys2), kRed, 1);  // a closed two-point outline
    canvas.FillEllipse(20, 0, 40, 20, kBlue);
    canvas.DrawEllipse(20, 20, 40, 40, kBlack, 2);
    canvas.FillRoundRect(45, 5, 65, 15, 100, kBlack);  // the radius is limited to 5
    canvas.StrokeRoundRect(45, 20, 75, 35, 0, kRed, 1);
  });
  EXPECT_TRUE(shapes.PixelIs(4, 8, kBlack, 8));
  EXPECT_TRUE(shapes.PixelIs(15, 12, kWhite, 8));
  EXPECT_TRUE(shapes.PixelIs(10, 10, kRed, 60)) << "the diagonal outline";
  EXPECT_TRUE(shapes.PixelIs(30, 10, kBlue, 8));
  EXPECT_TRUE(shapes.PixelIs(21, 1, kWhite, 8)) << "outside the ellipse";
  EXPECT_TRUE(shapes.PixelIs(30, 30, kWhite, 8));
  EXPECT_TRUE(shapes.IsInk(30, 20) && shapes.IsInk(20, 30));
  EXPECT_TRUE(shapes.PixelIs(55, 10, kBlack));
  EXPECT_TRUE(shapes.PixelIs(45, 5, kWhite)) << "a rounded corner";
  EXPECT_TRUE(shapes.PixelIs(60, 20, kRed) && shapes.PixelIs(60, 27, kWhite));
}

}  // namespace
}  // namespace corvanite::test
