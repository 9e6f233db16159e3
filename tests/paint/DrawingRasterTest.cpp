// Drawings and a slicer through the real Qt surface, probed in the pixels.

#include <gtest/gtest.h>

#ifdef CORVANITE_HAVE_RASTER

#include <QBuffer>
#include <QImage>

#include <string>
#include <vector>

#include "Corvanite.Drawing.h"
#include "Corvanite.SheetObjectPaint.h"
#include "Corvanite.Slicer.h"
#include "RasterSurface.h"

namespace corvanite {
namespace {

using test::TRasterSurface;

std::vector<uint8_t> RedBluePng() {
  QImage image(2, 1, QImage::Format_RGB32);
  image.setPixel(0, 0, qRgb(255, 0, 0));
  image.setPixel(1, 0, qRgb(0, 0, 255));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> HighlighterInk() {
  const std::string xml =
      "<inkml:ink xmlns:inkml=\"http://www.w3.org/2003/InkML\"><inkml:definitions><inkml:brush xml:id=\"b\">"
      "<inkml:brushProperty name=\"width\" value=\"0.15\" units=\"cm\"/>"
      "<inkml:brushProperty name=\"height\" value=\"0.15\" units=\"cm\"/>"
      "<inkml:brushProperty name=\"color\" value=\"#FFFF00\"/>"
      "<inkml:brushProperty name=\"transparency\" value=\"127\"/>"
      "<inkml:brushProperty name=\"tip\" value=\"rectangle\"/>"
      "<inkml:brushProperty name=\"rasterOp\" value=\"maskPen\"/></inkml:brush></inkml:definitions>"
      "<inkml:trace brushRef=\"#b\">0 0, 1000 0</inkml:trace></inkml:ink>";
  return std::vector<uint8_t>(xml.begin(), xml.end());
}

TEST(DrawingRaster, TrianglePictureHighlighterAndSlicer) {
  TSheetDrawing triangle;
  triangle.Kind = sdkShape;
  triangle.PresetGeom = u"triangle";
  triangle.FillColor = 0x00A000;  // green
  const TGridRect triRect = TGridRect::Create(10, 10, 110, 110);

  TSheetDrawing picture;
  picture.Kind = sdkPicture;
  picture.SetImage(RedBluePng(), u"image/png");
  const TGridRect picRect = TGridRect::Create(130, 10, 230, 60);

  TSheetDrawing ink;
  ink.Kind = sdkPicture;
  ink.SetInkMl(HighlighterInk());
  const TGridRect inkRect = TGridRect::Create(10, 140, 230, 170);

  TSheetSlicer slicer(u"Region", skSlicer, 42, 0, TCellAddress{1, 1});
  const TGridRect slicerRect = TGridRect::Create(250, 10, 370, 140);

  TRasterSurface surface(400, 200);
  surface.Paint([&](TVclGridCanvas& ACanvas) {
    ACanvas.FillRect(0, 0, 400, 200, 0xFFFFFF);
    ACanvas.FillRect(20, 150, 200, 160, 0x000000);  // dark "text" under the stroke
    PaintSheetDrawing(ACanvas, triangle, triRect, 96);
    PaintSheetDrawing(ACanvas, picture, picRect, 96);
    PaintSheetDrawing(ACanvas, ink, inkRect, 96);
    PaintSheetSlicer(ACanvas, slicer, slicerRect, nullptr, nullptr);
  });
  // The triangle: filled near its base centre, empty in the top corners.
  EXPECT_TRUE(surface.PixelIs(60, 100, 0x00A000, 8));
  EXPECT_TRUE(surface.PixelIs(14, 14, 0xFFFFFF, 8));
  // The picture red on the left, blue on the right.
  EXPECT_TRUE(surface.PixelIs(150, 35, 0x0000FF, 40)) << std::hex << surface.Pixel(150, 35);
  EXPECT_TRUE(surface.PixelIs(210, 35, 0xFF0000, 40)) << std::hex << surface.Pixel(210, 35);
  // The highlighter turns white yellow and leaves the dark text dark.
  EXPECT_TRUE(surface.PixelIs(120, 145, 0x00FFFF, 8)) << std::hex << surface.Pixel(120, 145);
  const uint32_t under = surface.Pixel(120, 155);
  EXPECT_LT((under & 0xFF) + ((under >> 8) & 0xFF) + ((under >> 16) & 0xFF), 60u) << std::hex << under;
  // The slicer's caption band and background.
  EXPECT_TRUE(surface.PixelIs(255, 14, 0xE8E8E8, 4));
  EXPECT_TRUE(surface.PixelIs(300, 120, 0xF8F8F8, 4));
}

}  // namespace
}  // namespace corvanite

#endif
