// Images and ink strokes of the Qt surface.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "RasterSurface.h"

namespace corvanite::test {
namespace {

const std::vector<uint8_t>& RedBluePng() {
  static const std::vector<uint8_t> png = PngOf(2, 1, {kRed, kBlue});
  return png;
}

QImage Drawn(int32_t ARotation, float ALeft = 0, float ATop = 0, float ARight = 200, float ABottom = 100,
             bool ASmooth = true, uint8_t AOpacity = 255) {
  TRasterSurface surface(200, 100, {.SmoothDrawing = ASmooth});
  surface.Paint([&](TVclGridCanvas& canvas) {
    canvas.DrawBitmap(RedBluePng(), ALeft, ATop, ARight, ABottom, ARotation, AOpacity);
  });
  return surface.Image();
}

TEST(VclCanvasImage, StretchesTurnsAndCoversTheRectangle) {
  for (const bool smooth : {true, false}) {
    SCOPED_TRACE(smooth ? "smooth" : "whole pixels");
    TRasterSurface surface(200, 100, {.SmoothDrawing = smooth});
    surface.Paint([](TVclGridCanvas& canvas) { canvas.DrawBitmap(RedBluePng(), 0, 0, 200, 100, 90, 255); });
    // Turned clockwise a quarter: the left (red) half comes on top and the
    // image, stretched to 100 x 200 first, covers the whole rectangle.
    for (const int x : {2, 100, 197}) {
      EXPECT_TRUE(surface.PixelIs(x, 10, kRed, 40)) << x;
      EXPECT_TRUE(surface.PixelIs(x, 90, kBlue, 40)) << x;
    }
    TRasterSurface flat(200, 100, {.SmoothDrawing = smooth});
    flat.Paint([](TVclGridCanvas& canvas) { canvas.DrawBitmap(RedBluePng(), 0, 0, 200, 100, 0, 255); });
    EXPECT_TRUE(flat.PixelIs(20, 50, kRed, 40));
    EXPECT_TRUE(flat.PixelIs(180, 50, kBlue, 40));
  }
  // Any whole number of degrees, reduced into 0 to 359.
  EXPECT_EQ(Drawn(-90), Drawn(270));
  EXPECT_EQ(Drawn(450), Drawn(90));
  EXPECT_EQ(Drawn(-360), Drawn(0));
  EXPECT_NE(Drawn(90), Drawn(270));
}

TEST(VclCanvasImage, TranslucentImagesBlend) {
  const QImage half = Drawn(0, 0, 0, 200, 100, true, 128);
  const QRgb left = half.pixel(20, 50);
  EXPECT_NEAR(qRed(left), 255, 2);
  EXPECT_NEAR(qGreen(left), 127, 3);
  EXPECT_NEAR(qBlue(left), 127, 3);
}

TEST(VclCanvasImage, WhatDoesNotDecodeOrIsTooLargeDrawsNothing) {
  const QImage blank = [] {
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
  }();
  const auto encoded = [](int AWidth, int AHeight) {
    QImage image(AWidth, AHeight, QImage::Format_Mono);
    image.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  };
  const std::vector<uint8_t> notAnImage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  std::vector<uint8_t> truncated = RedBluePng();
  truncated.resize(truncated.size() / 2);
  const std::vector<std::vector<uint8_t>> refused = {notAnImage, truncated, encoded(8193, 1), encoded(1, 9000), {}};
  for (size_t i = 0; i < refused.size(); ++i) {
    TRasterSurface surface(200, 100, {.SmoothDrawing = true});
    surface.Paint([&](TVclGridCanvas& canvas) { canvas.DrawBitmap(refused[i], 0, 0, 200, 100, 0, 255); });
    EXPECT_EQ(surface.Image(), blank) << i;
  }
  // 8192 a side is still drawn; opacity 0 and an empty rectangle draw nothing.
  TRasterSurface largest(200, 100);
  const std::vector<uint8_t> wide = encoded(8192, 1);
  largest.Paint([&](TVclGridCanvas& canvas) { canvas.DrawBitmap(wide, 0, 0, 200, 100, 0, 255); });
  EXPECT_TRUE(largest.PixelIs(100, 50, kBlack, 8));
  EXPECT_EQ(Drawn(0, 0, 0, 200, 100, true, 0), blank);
  EXPECT_EQ(Drawn(0, 50, 50, 50, 90), blank);
  EXPECT_EQ(Drawn(0, 50, 50, 50.2f, 90, false), blank);
}

TEST(VclCanvasImage, MultiplyInkDarkensAndNormalInkBlends) {
  const uint32_t yellow = Rgb(255, 255, 0);
  const float xs[] = {10, 110}, ys[] = {20, 20};
  TRasterSurface surface(120, 60);
  surface.Paint([&](TVclGridCanvas& canvas) {
    canvas.FillRect(0, 0, 60, 60, kBlack);
    canvas.DrawPolyline(xs, ys, yellow, 10, 255, ibmMultiply);
    const float ys2[] = {45, 45};
    canvas.DrawPolyline(xs, ys2, kBlue, 6, 128, ibmNormal);  // smooth off: opaque segments
  });
  EXPECT_TRUE(surface.PixelIs(30, 20, kBlack)) << "black stays black";
  EXPECT_TRUE(surface.PixelIs(80, 20, yellow, 2)) << "white turns the stroke colour";
  EXPECT_TRUE(surface.PixelIs(80, 45, kBlue, 2));

  TRasterSurface smooth(120, 60, {.SmoothDrawing = true});
  smooth.Paint([&](TVclGridCanvas& canvas) { canvas.DrawPolyline(xs, ys, kBlue, 6, 128, ibmNormal); });
  EXPECT_TRUE(smooth.PixelIs(60, 20, Rgb(127, 127, 255), 3)) << "laid over at its alpha";
}

TEST(VclCanvasImage, LongMultiplyStrokesAreDrawnAtAnySize) {
  // A highlighter stroke longer than 4096 pixels, as at high zoom.
  TRasterSurface surface(6100, 40);
  const float xs[] = {20, 3000, 6020}, ys[] = {20, 22, 20};
  surface.Paint([&](TVclGridCanvas& canvas) { canvas.DrawPolyline(xs, ys, Rgb(255, 255, 0), 8, 255, ibmMultiply); });
  for (const int x : {40, 3000, 5000, 6000}) EXPECT_TRUE(surface.PixelIs(x, 21, Rgb(255, 255, 0), 4)) << x;
}

}  // namespace
}  // namespace corvanite::test
