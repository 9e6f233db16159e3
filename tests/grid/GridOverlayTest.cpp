// The overlay layer of the screen pass on the recording surface: selection
// darkening, border and fill handle, the active cell repainted, reference and
// point-mode boxes, and the selected drawing's frame and chart-element chrome.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Corvanite.Drawing.h"
#include "Corvanite.SheetObjectPaint.h"
#include "Corvanite.UiTheme.h"
#include "GridDrawingSupport.h"
#include "GridRenderSupport.h"
#include "GridTestSupport.h"

using namespace corvanite;
using rendertest::TRenderFixture;
using test::TRecordedCall;
using test::TRecordingCanvas;

namespace overlaytest {

constexpr uint32_t kHandle = 0x2E4921;

// The fill-handle squares (the dark face, not the white halo).
std::vector<TRecordedCall> Handles(const TRecordingCanvas& ACanvas) {
  std::vector<TRecordedCall> found;
  for (const TRecordedCall& call : ACanvas.Of("FillRect"))
    if (call.Args[4] == kHandle) found.push_back(call);
  return found;
}

size_t IndexOf(const TRecordingCanvas& ACanvas, const std::function<bool(const TRecordedCall&)>& AWhat,
               size_t AFrom = 0) {
  for (size_t i = AFrom; i < ACanvas.Calls.size(); ++i)
    if (AWhat(ACanvas.Calls[i])) return i;
  return ACanvas.Calls.size();
}

// A surface that reports two device pixels per unit.
class THiDpiCanvas : public TRecordingCanvas, public IGridDeviceMetrics {
 public:
  float DevicePx(float APixels) override { return std::max(1.0f, APixels) / 2; }
};

using drawingsupport::CellDrawing;

}  // namespace overlaytest

using namespace overlaytest;

TEST(GridOverlay, OneCellGetsBorderAndHandleOnly) {
  struct TCase {
    float ThemeWidth;
    bool RightToLeft;
    float Width;
  } cases[] = {{0.5f, false, 2.0f}, {3.0f, false, 3.0f}, {0.5f, true, 2.0f}};
  for (const TCase& c : cases) {
    TRenderFixture f;
    TCorvaniteUiTheme theme;
    theme.SetSelectionBorderWidth(c.ThemeWidth);
    f.Grid.SetUiTheme(&theme);
    f.Sheet.RightToLeft = c.RightToLeft;
    f.Grid.SelectMergedCell(2, 2);
    const TRecordingCanvas canvas = f.Render();
    const TGridRect cell = f.Cell(2, 2);
    EXPECT_EQ(canvas.Count("FillRectAlpha"), 0u);
    const size_t border = IndexOf(canvas, [&](const TRecordedCall& C) {
      return C.Op == "DrawRect" && C.Args[4] == theme.GetSelectionBorder();
    });
    ASSERT_LT(border, canvas.Calls.size());
    EXPECT_EQ(canvas.Calls[border].Args, (std::vector<double>{cell.Left, cell.Top, cell.Right, cell.Bottom,
                                                             double(theme.GetSelectionBorder()), c.Width}));
    const std::vector<TRecordedCall> handles = Handles(canvas);
    ASSERT_EQ(handles.size(), 1u);
    const double x = c.RightToLeft ? cell.Left : cell.Right;
    EXPECT_EQ(handles[0].Args, (std::vector<double>{x - 3.5, cell.Bottom - 3.5, x + 3.5, cell.Bottom + 3.5,
                                                    double(kHandle)}));
  }
}

TEST(GridOverlay, RangeIsDarkenedAndTheActiveCellRepaintedOverIt) {
  TRenderFixture f;
  f.Text(2, 2, u"B2", [](TCellFormat& F) { F.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFFFF00)); });
  f.Grid.Selection().SetActiveRange(TCellRange::Create(1, 1, 3, 3), 2, 2);
  const TRecordingCanvas canvas = f.Render();
  const TGridRect all = f.Cell(1, 1).Union(f.Cell(3, 3));
  const size_t dark = IndexOf(canvas, [](const TRecordedCall& C) { return C.Op == "FillRectAlpha"; });
  ASSERT_LT(dark, canvas.Calls.size());
  EXPECT_EQ(canvas.Calls[dark].Args,
            (std::vector<double>{all.Left, all.Top, all.Right, all.Bottom, 0.0, 40.0}));
  const TGridRect b2 = f.Cell(2, 2);
  const size_t repaint = IndexOf(
      canvas,
      [&](const TRecordedCall& C) {
        return C.Op == "FillRect" && C.Args[0] == b2.Left && C.Args[1] == b2.Top && C.Args[4] == 0x00FFFF;  // yellow as $00BBGGRR
      },
      dark);
  ASSERT_LT(repaint, canvas.Calls.size());
  EXPECT_LT(IndexOf(canvas, [](const TRecordedCall& C) { return C.Op == "DrawText" && C.Text == u"B2"; }, repaint),
            canvas.Calls.size());
  EXPECT_EQ(canvas.ClipDepth, 0);
  EXPECT_EQ(canvas.UnpairedPops, 0);
}

TEST(GridOverlay, OnlyTheLastRangeOrThePendingOneGetsTheHandle) {
  TRenderFixture f;
  TGridSelection& sel = f.Grid.Selection();
  sel.SetActiveRange(TCellRange::Create(1, 1, 1, 2), 1, 1);
  sel.AddRange(TCellRange::Create(3, 3, 4, 4));
  sel.AddRange(TCellRange::Create(6, 1, 6, 1));
  std::vector<TRecordedCall> handles = Handles(f.Render());
  ASSERT_EQ(handles.size(), 1u);
  EXPECT_EQ(handles[0].Args[0], f.Cell(6, 1).Right - 3.5);

  sel.SetPendingRange(TCellRange::Create(2, 5, 3, 6));
  handles = Handles(f.Render());
  ASSERT_EQ(handles.size(), 1u);
  EXPECT_EQ(handles[0].Args[0], f.Cell(3, 6).Right - 3.5);
  f.Grid.SetAllowFillHandle(false);
  EXPECT_TRUE(Handles(f.Render()).empty());
}

TEST(GridOverlay, SelectionBelowFrozenRowsStaysOutOfThemAndOneAcrossTheSplitSpansIt) {
  TRenderFixture f;
  f.Sheet.SetFrozenRows(2);
  f.Grid.Viewport().SetScrollY(60);  // rows 6.. under the frozen band
  const float split = f.Grid.Viewport().GetSplitY(&f.Sheet);
  f.Grid.Selection().SetActiveRange(TCellRange::Create(2, 4, 3, 9), 2, 4);  // row 4 lies under the frozen rows
  TRecordingCanvas canvas = f.Render();
  std::vector<TRecordedCall> dark = canvas.Of("FillRectAlpha");
  ASSERT_EQ(dark.size(), 1u);
  EXPECT_EQ(dark[0].Args[1], split);
  f.Grid.Selection().SetActiveRange(TCellRange::Create(2, 1, 3, 9), 2, 1);
  dark = f.Render().Of("FillRectAlpha");
  ASSERT_EQ(dark.size(), 1u);
  EXPECT_EQ(dark[0].Args[1], f.Cell(2, 1).Top);
  EXPECT_GT(dark[0].Args[3], split);
}

TEST(GridOverlay, ReferenceBoxesOfTheFormulaBeingEdited) {
  TRenderFixture f;
  f.Book.AddSheet(u"Other");
  f.Grid.SelectMergedCell(5, 5);
  f.Grid.StartEdit(TGridEditMode::emEdit);
  f.Grid.SetFormulaEditText(u"=A1+Other!B2+SHEET1!C3");
  const std::vector<TRecordedCall> boxes = f.Render().Of("FillRectAlpha");
  ASSERT_EQ(boxes.size(), 2u);
  const TGridRect a1 = f.Cell(1, 1), c3 = f.Cell(3, 3);
  EXPECT_EQ(boxes[0].Args[0], a1.Left);
  EXPECT_EQ(boxes[0].Args[1], a1.Top);
  EXPECT_EQ(boxes[1].Args[0], c3.Left);
  EXPECT_EQ(boxes[1].Args[1], c3.Top);
  for (const TRecordedCall& box : boxes) EXPECT_EQ(box.Args[5], 36.0);
  EXPECT_NE(boxes[0].Args[4], boxes[1].Args[4]);
}

TEST(GridOverlay, PointModeDarkensItsRangeAndFramesIt) {
  TRenderFixture f;
  f.Grid.SelectMergedCell(5, 5);
  f.Grid.StartEdit(TGridEditMode::emEdit);
  f.Grid.BeginPointMode(3, 3);
  f.Grid.UpdatePointMode(1, 1);
  const TRecordingCanvas canvas = f.Render();
  const TGridRect r = f.Cell(1, 1).Union(f.Cell(3, 3));
  bool framed = false;
  for (const TRecordedCall& call : canvas.Of("DrawRect"))
    if (call.Args == std::vector<double>{r.Left, r.Top, r.Right, r.Bottom, double(0xC07000), 2.0}) framed = true;
  EXPECT_TRUE(framed);
  EXPECT_EQ(canvas.Count("FillRectAlpha"), 1u);
}

TEST(GridOverlay, SelectedDrawingGetsFrameHandlesAndElementChromeInsteadOfTheCellSelection) {
  TRenderFixture f;
  std::unique_ptr<TSheetDrawing> chart = CellDrawing(2, 2, 6, 10, sdkChart);
  chart->ChartType = sctColumn;
  f.Sheet.Drawings().Add(std::move(chart));
  f.Grid.Selection().SetActiveRange(TCellRange::Create(1, 1, 3, 3), 1, 1);
  f.Grid.SetSelectedDrawingIndex(0);
  f.Grid.SetSelectedChartElement(cekPlot);
  const TRecordingCanvas canvas = f.Render();
  EXPECT_EQ(canvas.Count("FillRectAlpha"), 0u);
  EXPECT_TRUE(Handles(canvas).empty());
  int frames = 0, handles = 0, chrome = 0;
  for (const TRecordedCall& call : canvas.Of("DrawRect")) {
    if (call.Args[4] == 0xC65A00 && call.Args[5] == 2.0) ++frames;
    if (call.Args[4] == 0xC65A00 && call.Args[5] == 1.0 && call.Args[2] - call.Args[0] == 7.0) ++handles;
    if (call.Args[4] == ActiveUiTheme().GetChartSelectionOuter() && call.Args[5] == 1.0 &&
        call.Args[2] - call.Args[0] != 7.0)
      ++chrome;
  }
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(handles, 8);
  EXPECT_EQ(chrome, 1);
}

TEST(GridOverlay, FillHandleKeepsSevenDevicePixelsOnADenserSurface) {
  TRenderFixture f;
  f.Grid.SelectMergedCell(2, 2);
  THiDpiCanvas canvas;
  TGridRenderer::RenderSheet(f.Grid, &canvas, f.Client());
  const std::vector<TRecordedCall> handles = Handles(canvas);
  ASSERT_EQ(handles.size(), 1u);
  EXPECT_EQ(handles[0].Args[2] - handles[0].Args[0], 3.5);
}

TEST(GridOverlay, DrawingsPaintInZOrderWithTiesInListOrder) {
  TRenderFixture f;
  // Index 0 lies above the others; 1 and 2 share a z-order, so 2 lies above 1.
  const int32_t zorders[3] = {5, 1, 1};
  for (int32_t i = 0; i < 3; ++i) {
    std::unique_ptr<TSheetDrawing> d = CellDrawing(2 + i, 2 + i, 4 + i, 4 + i);
    d->ZOrder = zorders[i];
    f.Sheet.Drawings().Add(std::move(d));
  }
  const TRecordingCanvas canvas = f.Render();
  std::vector<double> painted;  // the drawings' fallback boxes, in paint order
  for (const TRecordedCall& call : canvas.Of("FillRect"))
    for (int32_t i = 0; i < 3; ++i)
      if (call.Args[0] == f.Cell(2 + i, 2 + i).Left && call.Args[1] == f.Cell(2 + i, 2 + i).Top &&
          call.Args[4] == ActiveUiTheme().GetChartPlaceholderBg())
        painted.push_back(i);
  EXPECT_EQ(painted, (std::vector<double>{1, 2, 0}));
}
