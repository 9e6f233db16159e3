// Drawing placement, paint overflow and visibility, dispatch by kind and the
// hit test in front of the painters, on the recording surface.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Corvanite.Drawing.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.SheetObjectPaint.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "RecordingCanvas.h"

namespace corvanite {
namespace {

using test::TRecordingCanvas;

std::vector<uint8_t> Bytes(std::string_view AText) { return std::vector<uint8_t>(AText.begin(), AText.end()); }

std::vector<uint8_t> InkBytes(const std::string& ATraces) {
  return Bytes("<inkml:ink xmlns:inkml=\"http://www.w3.org/2003/InkML\">" + ATraces + "</inkml:ink>");
}

TDrawingAnchor TwoCell(int32_t AFromCol, int32_t AFromRow, int64_t AColOff, int64_t ARowOff, int32_t AToCol,
                       int32_t AToRow) {
  TDrawingAnchor a;
  a.Kind = dakTwoCell;
  a.FromCol = AFromCol;
  a.FromRow = AFromRow;
  a.FromColOffEmu = AColOff;
  a.FromRowOffEmu = ARowOff;
  a.ToCol = AToCol;
  a.ToRow = AToRow;
  return a;
}

struct TPlacement : ::testing::Test {
  TWorkbook Book;
  TWorksheet* Sheet = Book.GetSheet(0);
  TGridViewport View;
};

TEST_F(TPlacement, AnInchOfOffsetIsNinetySixPixelsTimesTheZoom) {
  struct TCase {
    int32_t Dpi, Zoom;
    float Moved;
  };
  for (const TCase& c : {TCase{96, 100, 96}, TCase{96, 150, 144}, TCase{96, 0, 1}, TCase{0, 100, 0}}) {
    View.SetDPI(c.Dpi);
    View.SetZoom(c.Zoom);
    const TGridRect at0 = ResolveDrawingRect(TwoCell(2, 3, 0, 0, 6, 9), View, Sheet);
    const TGridRect moved = ResolveDrawingRect(TwoCell(2, 3, 914400, 914400, 6, 9), View, Sheet);
    // Zoom 0 counts as 1 % (96 x 1 % rounds to 1 DPI); DPI 0 gives 1, not 96.
    const float expect = c.Dpi == 0 ? 1.0f : c.Moved;
    EXPECT_NEAR(moved.Left - at0.Left, expect, 0.01) << c.Dpi << " " << c.Zoom;
    EXPECT_NEAR(moved.Top - at0.Top, expect, 0.01) << c.Dpi << " " << c.Zoom;
    EXPECT_FLOAT_EQ(at0.Left, View.GetColLeft(2, Sheet));
    EXPECT_FLOAT_EQ(at0.Bottom, View.GetRowTop(9, Sheet));
  }
}

TEST_F(TPlacement, AReversedTwoCellAnchorIsNormalised) {
  const TGridRect r = ResolveDrawingRect(TwoCell(6, 9, 0, 0, 2, 3), View, Sheet);
  EXPECT_FLOAT_EQ(r.Left, View.GetColLeft(2, Sheet));
  EXPECT_FLOAT_EQ(r.Right, View.GetColLeft(6, Sheet));
  EXPECT_FLOAT_EQ(r.Top, View.GetRowTop(3, Sheet));
  EXPECT_FLOAT_EQ(r.Bottom, View.GetRowTop(9, Sheet));
}

TEST_F(TPlacement, OneCellAndAbsoluteAnchorsUnderRightToLeft) {
  TDrawingAnchor one;
  one.Kind = dakOneCell;
  one.FromCol = 3;
  one.FromRow = 2;
  one.ExtCxEmu = 914400;  // 96 px
  one.ExtCyEmu = 457200;  // 48 px
  const TGridRect ltr = ResolveDrawingRect(one, View, Sheet);
  EXPECT_FLOAT_EQ(ltr.Left, View.GetColLeft(3, Sheet));
  EXPECT_FLOAT_EQ(ltr.Width(), 96);
  EXPECT_FLOAT_EQ(ltr.Height(), 48);
  Sheet->RightToLeft = true;
  const TGridRect rtl = ResolveDrawingRect(one, View, Sheet);
  EXPECT_FLOAT_EQ(rtl.Right, View.GetColLeft(3, Sheet) + View.GetColWidth(3, Sheet));
  EXPECT_FLOAT_EQ(rtl.Width(), 96);

  TDrawingAnchor abs;
  abs.Kind = dakAbsolute;
  abs.PosXEmu = 914400;
  abs.PosYEmu = 914400;
  abs.ExtCxEmu = abs.ExtCyEmu = 914400;
  View.SetScrollX(30);
  View.SetScrollY(10);
  const TGridRect a = ResolveDrawingRect(abs, View, Sheet);
  EXPECT_FLOAT_EQ(a.Right, View.DataRight(Sheet) - 96 + 30);
  EXPECT_FLOAT_EQ(a.Top, View.HeaderHeight() + 96 - 10);
  Sheet->RightToLeft = false;
  EXPECT_FLOAT_EQ(ResolveDrawingRect(abs, View, Sheet).Left, View.HeaderWidth() + 96 - 30);
}

TEST_F(TPlacement, OffsetsAndExtentsFromFilesStayFinite) {
  TDrawingAnchor a = TwoCell(2, 2, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(), 4, 4);
  a.Kind = dakOneCell;
  a.ExtCxEmu = std::numeric_limits<int64_t>::max();
  a.ExtCyEmu = std::numeric_limits<int64_t>::min();
  const TGridRect r = ResolveDrawingRect(a, View, Sheet);
  for (float v : {r.Left, r.Top, r.Right, r.Bottom}) {
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_LE(std::fabs(v), 3e7f);
  }
  EXPECT_LE(r.Left, r.Right);
  EXPECT_LE(r.Top, r.Bottom);
}

TSheetDrawing NamedDrawing(TSheetDrawingKind AKind, std::u16string APreset = u"rect") {
  TSheetDrawing d;
  d.Kind = AKind;
  d.PresetGeom = std::move(APreset);
  d.Name = u"Item 1";
  return d;
}

void Overflow(const TSheetDrawing& ADrawing, const TGridRect& ARect, float& AX, float& AY, int32_t ADpi = 96) {
  DrawingPaintOverflow(ADrawing, ARect, ADpi, AX, AY);
}

TEST(DrawingOverflow, RotationOutlinesAndInkTips) {
  const TGridRect box = TGridRect::Create(0, 0, 200, 100);
  float ox = 0, oy = 0;
  TSheetDrawing chart = NamedDrawing(sdkChart);
  Overflow(chart, box, ox, oy);
  EXPECT_EQ(ox, 0);
  EXPECT_EQ(oy, 0);
  chart.Rotation = 90;
  Overflow(chart, box, ox, oy);
  EXPECT_NEAR(ox, 1, 1e-4);
  EXPECT_NEAR(oy, 51, 1e-4);
  chart.Rotation = -315;  // 45
  Overflow(chart, box, ox, oy);
  EXPECT_NEAR(ox, 7.07, 0.01);
  EXPECT_NEAR(oy, 57.07, 0.01);

  TSheetDrawing shape = NamedDrawing(sdkShape);
  shape.LineWidthEmu = 28575;  // 3 px at 96 DPI
  Overflow(shape, box, ox, oy);
  EXPECT_NEAR(ox, 2.5, 1e-4);
  EXPECT_NEAR(oy, 2.5, 1e-4);
  shape.PresetGeom = u"Line";
  Overflow(shape, box, ox, oy);
  EXPECT_NEAR(ox, 2.5, 1e-4);
  shape.HasLine = false;
  Overflow(shape, box, ox, oy);
  EXPECT_NEAR(ox, 2, 1e-4);
  EXPECT_NEAR(oy, 2, 1e-4);

  TSheetDrawing ink = NamedDrawing(sdkPicture);
  ink.InkTipWidthCm = 0.1;
  ink.InkTipHeightCm = 0.1;
  Overflow(ink, box, ox, oy);
  EXPECT_NEAR(ox, 0.05 * 96 / 2.54 + 2, 1e-4);  // about 3.9
}

TEST(DrawingOverflow, NonFiniteAndHugeWidthsFromFilesCountAsZeroOrAreClamped) {
  const TGridRect box = TGridRect::Create(0, 0, 200, 100);
  float ox = -1, oy = -1;
  TSheetDrawing ink = NamedDrawing(sdkPicture);
  ink.InkTipWidthCm = std::numeric_limits<double>::quiet_NaN();
  ink.InkTipHeightCm = std::numeric_limits<double>::infinity();
  Overflow(ink, box, ox, oy);
  EXPECT_EQ(ox, 0);
  EXPECT_EQ(oy, 0);
  TSheetDrawing shape = NamedDrawing(sdkShape);
  shape.LineWidthEmu = std::numeric_limits<int64_t>::max();
  Overflow(shape, box, ox, oy);
  EXPECT_TRUE(std::isfinite(ox));
  EXPECT_LE(ox, 1e4f);
  // A hit test far outside stays a miss rather than spreading an enormous margin.
  EXPECT_FALSE(HitTestSheetDrawing(shape, box, 1e6f, 50, 96));
}

TEST(DrawingVisibility, ThinRectanglesShowOnlyLines) {
  const TSheetDrawing picture = NamedDrawing(sdkPicture), line = NamedDrawing(sdkShape, u"straightConnector1");
  EXPECT_FALSE(DrawingPaintVisible(picture, TGridRect::Create(5, 5, 5, 5)));
  EXPECT_FALSE(DrawingPaintVisible(line, TGridRect::Create(5, 5, 5, 5)));
  EXPECT_TRUE(DrawingPaintVisible(line, TGridRect::Create(0, 5, 10, 5)));
  EXPECT_FALSE(DrawingPaintVisible(picture, TGridRect::Create(0, 5, 10, 5)));
  EXPECT_TRUE(DrawingPaintVisible(picture, TGridRect::Create(0, 0, 10, 10)));
}

TEST(DrawingDispatch, EachKindGoesToItsPainter) {
  struct TCase {
    const char* What;
    TSheetDrawing Drawing;
    TGridRect Rect;
    const char* Expect;  // the one call to find, or null for nothing drawn
  };
  TSheetDrawing image = NamedDrawing(sdkPicture);
  image.SetImage({0x89, 'P', 'N', 'G'}, u"image/png");
  image.Rotation = 90;
  image.ImageOpacity = 128;
  TSheetDrawing badInk = NamedDrawing(sdkPicture);
  badInk.SetInkMl(Bytes("<not ink"));
  TSheetDrawing ink = NamedDrawing(sdkPicture);
  ink.SetInkMl(InkBytes("<inkml:trace>0 0, 100 100</inkml:trace>"));
  ink.SetImage({1, 2, 3}, u"image/png");
  TSheetDrawing hidden = NamedDrawing(sdkShape);
  hidden.Hidden = true;
  TSheetDrawing line = NamedDrawing(sdkShape, u"line");
  const std::vector<TCase> cases = {
      {"image", image, TGridRect::Create(10, 10, 50, 40), "DrawBitmap"},
      {"ink that fails to parse and no image", badInk, TGridRect::Create(10, 10, 50, 40), "DrawText"},
      {"ink over the image", ink, TGridRect::Create(10, 10, 50, 40), "DrawPolyline"},
      {"unknown", NamedDrawing(sdkUnknown), TGridRect::Create(10, 10, 50, 40), "DrawText"},
      {"shape", NamedDrawing(sdkShape), TGridRect::Create(10, 10, 50, 40), "DrawRect"},
      {"hidden", hidden, TGridRect::Create(10, 10, 50, 40), nullptr},
      {"picture 1.5 wide", image, TGridRect::Create(10, 10, 11.5f, 40), nullptr},
      {"rectangle 0 high", NamedDrawing(sdkShape), TGridRect::Create(10, 10, 50, 10), nullptr},
      {"line 0 high", line, TGridRect::Create(10, 10, 50, 10), "DrawLine"},
      {"line 0.5 by 0.5", line, TGridRect::Create(10, 10, 10.5f, 10.5f), nullptr},
  };
  for (const TCase& c : cases) {
    TRecordingCanvas canvas;
    PaintSheetDrawing(canvas, c.Drawing, c.Rect, 96);
    if (c.Expect == nullptr) {
      EXPECT_TRUE(canvas.Calls.empty()) << c.What;
      continue;
    }
    EXPECT_GE(canvas.Count(c.Expect), 1u) << c.What;
    if (std::string(c.What) == "ink over the image") {
      EXPECT_EQ(canvas.Count("DrawBitmap"), 0u);
    }
  }
  // The image bytes go to the surface unchanged, with rotation and opacity.
  TRecordingCanvas canvas;
  PaintSheetDrawing(canvas, image, TGridRect::Create(10, 10, 50, 40), 96);
  ASSERT_EQ(canvas.Count("DrawBitmap"), 1u);
  const std::vector<double> args = canvas.Of("DrawBitmap")[0].Args;
  EXPECT_EQ(args, (std::vector<double>{4, 10, 10, 50, 40, 90, 128}));
  // The fallback box is captioned with the drawing's name.
  TRecordingCanvas fallback;
  PaintSheetDrawing(fallback, badInk, TGridRect::Create(10, 10, 150, 140), 96);
  bool named = false;
  for (const auto& call : fallback.Of("DrawText")) named = named || call.Text.find(u"Item 1") != std::u16string::npos;
  EXPECT_TRUE(named);
}

TEST(DrawingDispatch, InkOfMoreThanAMillionPointsPaintsTheFallbackBox) {
  std::string trace = "<inkml:trace>";
  constexpr int32_t kPoints = 1000001;
  for (int32_t i = 0; i < kPoints; ++i) {
    if (i > 0) trace += ',';
    trace += std::to_string(i % 1000) + ' ' + std::to_string(i / 1000);
  }
  trace += "</inkml:trace>";
  TSheetDrawing ink = NamedDrawing(sdkPicture);
  ink.SetInkMl(InkBytes(trace));
  TRecordingCanvas canvas;
  PaintSheetDrawing(canvas, ink, TGridRect::Create(0, 0, 100, 100), 96);
  EXPECT_EQ(canvas.Count("DrawPolyline"), 0u);
  EXPECT_GE(canvas.Count("DrawText"), 1u);
}

TEST(DrawingHitTest, KindsDecideInsideTheWidenedRectangle) {
  const TGridRect r = TGridRect::Create(100, 100, 200, 200);
  const TSheetDrawing chart = NamedDrawing(sdkChart);
  EXPECT_TRUE(HitTestSheetDrawing(chart, r, 150, 150, 96));
  EXPECT_FALSE(HitTestSheetDrawing(chart, r, 200, 150, 96));  // the right edge lies outside
  TSheetDrawing hidden = chart;
  hidden.Hidden = true;
  EXPECT_FALSE(HitTestSheetDrawing(hidden, r, 150, 150, 96));
  // An unfilled outline: its shape test decides, within the widened rectangle only.
  TSheetDrawing frame = NamedDrawing(sdkShape);
  frame.HasFill = false;
  frame.LineWidthEmu = 9525;  // 1 px: margin 1.5
  EXPECT_TRUE(HitTestSheetDrawing(frame, r, 98.75f, 150, 96));
  EXPECT_FALSE(HitTestSheetDrawing(frame, r, 98, 150, 96));
  EXPECT_FALSE(HitTestSheetDrawing(frame, r, 150, 150, 96));
  // Ink is hit on its strokes only; a tip of 0.1 cm widens by about 3.9 px.
  TSheetDrawing ink = NamedDrawing(sdkPicture);
  ink.SetInkMl(InkBytes("<inkml:trace>0 0, 1000 0, 1000 1000</inkml:trace>"));
  ink.InkTipWidthCm = ink.InkTipHeightCm = 0.1;
  EXPECT_TRUE(HitTestSheetDrawing(ink, r, 98.5f, 100, 96));
  EXPECT_FALSE(HitTestSheetDrawing(ink, r, 120, 180, 96));
  // A picture without ink is hit anywhere in the widened rectangle.
  TSheetDrawing picture = NamedDrawing(sdkPicture);
  picture.InkTipWidthCm = 0.1;
  EXPECT_TRUE(HitTestSheetDrawing(picture, r, 98.5f, 150, 96));
}

}  // namespace
}  // namespace corvanite
