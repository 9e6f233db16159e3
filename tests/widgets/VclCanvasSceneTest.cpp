// A small sheet-like scene drawn on both kinds of surface, for a person to
// look at: smooth drawing changes shapes, images and ink, never the
// whole-pixel fills, frames, gridlines and text.
#include <gtest/gtest.h>

#include <string>

#include "RasterSurface.h"

namespace corvanite::test {
namespace {

constexpr int kWidth = 640, kHeight = 360;

// Cells, gridlines, frames and texts: everything the whole-pixel rules govern.
void PaintCells(TVclGridCanvas& ACanvas) {
  ACanvas.FillRect(0, 0, kWidth, 200, kWhite);
  for (int col = 0; col <= 8; ++col) ACanvas.DrawLine(col * 80.0f, 0, col * 80.0f, 200, Rgb(208, 208, 208), 1);
  for (int row = 0; row <= 10; ++row) ACanvas.DrawLine(0, row * 20.0f, kWidth, row * 20.0f, Rgb(208, 208, 208), 1);
  ACanvas.FillRect(81, 21, 160, 40, Rgb(255, 242, 204));
  ACanvas.FillRectAlpha(160, 20, 320, 60, kBlack, 40);
  ACanvas.DrawRect(160, 20, 320, 60, Rgb(33, 115, 70), 2);
  const std::u16string texts[] = {u"Region", u"North", u"1,234.50", u"Total", u"12%", u"2026-03-01"};
  for (int i = 0; i < 6; ++i) {
    const float x = static_cast<float>(i % 3 * 80 + 2), y = static_cast<float>(i / 3 * 20);
    ACanvas.DrawText(texts[i], x, y, x + 76, y + 20, kBlack, u"Calibri", 11, i == 0, false, i % 3 == 2 ? 2 : 0, 2,
                     false, 0, false, 255);
  }
  ACanvas.DrawText(u"Wrapped text in a cell that is too narrow", 242, 62, 318, 140, Rgb(0, 0, 139), u"Calibri", 11,
                   false, false, 1, 1, true, 0, false, 255);
  ACanvas.DrawText(u"Up", 322, 0, 398, 100, kBlack, u"Calibri", 11, false, false, 1, 1, false, 255, false, 255);
  ACanvas.DrawText(u"\u05E9\u05DC\u05D5\u05DD", 400, 0, 478, 20, kBlack, u"DejaVu Sans", 10, false, false, 2, 2,
                   false, 0, true, 255);
  ACanvas.DrawText(u"Bold italic", 480, 20, 560, 40, Rgb(192, 0, 0), u"Calibri", 11, true, true, 0, 2, false, 0,
                   false, 255);
  ACanvas.DrawText(u"Segoe UI 9", 560, 0, 640, 20, kBlack, u"Segoe UI", 9, false, false, 0, 2, false, 0, false, 255);
}

// Turned text, shapes, an image and ink strokes.
void PaintDrawings(TVclGridCanvas& ACanvas, const std::vector<uint8_t>& APicture) {
  for (const int32_t code : {45, 90, 135, 180}) {
    const float x = 20.0f + static_cast<float>(code) * 1.2f;
    const std::string digits = std::to_string(code);
    ACanvas.DrawText(u"Rotated " + std::u16string(digits.begin(), digits.end()), x, 205, x + 60, 355, kBlack,
                     u"Calibri", 10, false, false, 1, 1, false, code, false, 255);
  }
  const float xs[] = {300, 360, 330}, ys[] = {220, 220, 280};
  ACanvas.FillPolygon(xs, ys, Rgb(68, 114, 196));
  ACanvas.FillEllipse(370, 215, 430, 275, Rgb(237, 125, 49));
  ACanvas.DrawEllipse(370, 285, 430, 345, kBlack, 2);
  ACanvas.FillRoundRect(440, 215, 500, 255, 8, Rgb(112, 173, 71));
  ACanvas.StrokeRoundRect(440, 265, 500, 305, 8, kBlack, 1);
  ACanvas.DrawBitmap(APicture, 510, 215, 630, 275, 0, 255);
  ACanvas.DrawBitmap(APicture, 540, 280, 600, 350, 90, 160);
  const float inkX[] = {300, 340, 380, 420, 460}, inkY[] = {320, 300, 330, 305, 335};
  ACanvas.DrawPolyline(inkX, inkY, Rgb(255, 255, 0), 12, 255, ibmMultiply);
  ACanvas.DrawPolyline(inkX, inkY, Rgb(192, 0, 0), 2, 200, ibmNormal);
  ACanvas.DrawTextOutlined(u"Shape", 300, 285, 500, 360, Rgb(255, 255, 255), Rgb(68, 114, 196), 1.5f, u"Calibri", 20,
                           true, false, 1, 1, 0, 0);
}

TEST(VclCanvasScene, SmoothDrawingKeepsTheWholePixelParts) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) pixels.push_back(x < 6 ? (y < 4 ? kRed : Rgb(255, 192, 0)) : kBlue);
  const std::vector<uint8_t> picture = PngOf(12, 8, pixels);
  TRasterSurface crisp(kWidth, kHeight), smooth(kWidth, kHeight, {.SmoothDrawing = true});
  for (TRasterSurface* surface : {&crisp, &smooth})
    surface->Paint([&](TVclGridCanvas& canvas) {
      PaintCells(canvas);
      PaintDrawings(canvas, picture);
    });
  EXPECT_EQ(crisp.Image().copy(0, 0, kWidth, 200), smooth.Image().copy(0, 0, kWidth, 200));
  EXPECT_NE(crisp.Image().copy(0, 200, kWidth, 160), smooth.Image().copy(0, 200, kWidth, 160));
  // The highlighter beside the red line of the same points is yellow on white.
  EXPECT_TRUE(smooth.PixelIs(322, 314, Rgb(255, 255, 0), 40));
  const uint32_t onLine = smooth.Pixel(320, 310);
  EXPECT_LT((onLine >> 8) & 0xFF, 200u) << "the red line darkens the yellow";
}

}  // namespace
}  // namespace corvanite::test
