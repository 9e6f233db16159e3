// The print content pass through the recording surface: the sheet's frozen
// panes, the print range, gridlines by the pass's setting, the edited cell,
// spilled text on white and headings without selection marks.

#include <gtest/gtest.h>

#include <algorithm>

#include "Corvanite.RowColSizing.h"
#include "Corvanite.UiTheme.h"
#include "GridRenderSupport.h"

using namespace corvanite;
using rendertest::TRenderFixture;
using test::TRecordedCall;
using test::TRecordingCanvas;

namespace printpass {

constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;

bool FillsAt(const TRecordingCanvas& ACanvas, const TGridRect& R, uint32_t AColor) {
  for (const TRecordedCall& c : ACanvas.Of("FillRect"))
    if (c.Args[0] == R.Left && c.Args[1] == R.Top && c.Args[2] == R.Right && c.Args[3] == R.Bottom &&
        c.Args[4] == AColor)
      return true;
  return false;
}

size_t FillsOf(const TRecordingCanvas& ACanvas, uint32_t AColor) {
  const std::vector<TRecordedCall> fills = ACanvas.Of("FillRect");
  return static_cast<size_t>(std::count_if(fills.begin(), fills.end(),
                                           [&](const TRecordedCall& c) { return c.Args[4] == AColor; }));
}

bool HasText(const TRecordingCanvas& ACanvas, std::u16string_view AText) {
  return std::any_of(ACanvas.Calls.begin(), ACanvas.Calls.end(), [&](const TRecordedCall& c) {
    return (c.Op == "DrawText" || c.Op == "DrawTextBaseline") && c.Text == AText;
  });
}

}  // namespace printpass

namespace pp = printpass;

TEST(GridPrintPass, FrozenPanesAreNeitherUsedNorTouched) {
  TRenderFixture f;
  f.Fill(1, 1, 0xFFFF0000);  // red, inside the frozen panes
  f.Fill(4, 10, 0xFF0000FF);  // blue
  f.Sheet.SetFrozenRows(2);
  f.Sheet.SetFrozenCols(1);
  const TRowColSizing& sizing = f.Sheet.Sizing();
  TGridViewport& vp = f.Grid.Viewport();
  // Scrolled as a page whose first cell is D10 is: from the sheet's origin.
  vp.SetScrollX(float(sizing.GetCumulativeColWidthBefore(4, 96)));
  vp.SetScrollY(float(sizing.GetCumulativeRowHeightBefore(10, 96)));
  TRecordingCanvas canvas;
  TGridRenderer::RenderSheetContent(f.Grid, &canvas, f.Client(), false, false);
  const float hw = vp.HeaderWidth(), hh = vp.HeaderHeight();
  EXPECT_TRUE(pp::FillsAt(canvas, TGridRect{hw, hh, hw + 64, hh + 20}, pp::kBlue))
      << "D10 at the corner of the data area";
  EXPECT_EQ(pp::FillsOf(canvas, pp::kRed), 0u) << "no frozen cell pinned to the page";
  for (const TRecordedCall& c : canvas.Of("DrawLine")) EXPECT_NE(c.Args[5], 2.0) << "no freeze line";
  EXPECT_EQ(f.Sheet.FrozenRows(), 2);
  EXPECT_EQ(f.Sheet.FrozenCols(), 1);
  EXPECT_EQ(vp.PaneFrozenRows(&f.Sheet), 2) << "the screen keeps its panes";
}

TEST(GridPrintPass, ThePrintRangeLimitsTheCells) {
  struct TCase {
    bool FiveArguments;
    TCellRange Range;
    std::vector<std::pair<int32_t, int32_t>> Printed;
  };
  const std::vector<std::pair<int32_t, int32_t>> all = {{1, 1}, {2, 2}, {3, 3}, {5, 6}};
  const TCase cases[] = {
      {true, {}, all},
      {false, TCellRange{2, 2, 3, 3}, {{2, 2}, {3, 3}}},
      {false, TCellRange{3, 3, 2, 2}, {{2, 2}, {3, 3}}},
      {false, TCellRange{0, 0, 0, 0}, all},
      {false, TCellRange{0, 2, 3, 3}, all},
      {false, TCellRange{5, 1, 5, 6}, {{5, 6}}},
  };
  for (const TCase& c : cases) {
    TRenderFixture f;
    for (const auto& [col, row] : all) f.Fill(col, row, 0xFFFF0000);
    TRecordingCanvas canvas;
    if (c.FiveArguments) {
      TGridRenderer::RenderSheetContent(f.Grid, &canvas, f.Client(), false, false);
    } else {
      TGridRenderer::RenderSheetContent(f.Grid, &canvas, f.Client(), false, false, c.Range);
    }
    EXPECT_EQ(pp::FillsOf(canvas, pp::kRed), c.Printed.size()) << c.Range.StartCol << "," << c.Range.StartRow;
    for (const auto& [col, row] : c.Printed)
      EXPECT_TRUE(pp::FillsAt(canvas, f.Cell(col, row), pp::kRed)) << col << "," << row;
  }
}

TEST(GridPrintPass, GridlinesFollowThePassNotTheSheet) {
  for (const bool onScreen : {false, true})
    for (const bool printed : {false, true}) {
      TRenderFixture f(200, 80);
      f.Sheet.ShowGridLines = onScreen;
      f.Fill(1, 1, 0xFFFF0000);
      TRecordingCanvas canvas;
      TGridRenderer::RenderSheetContent(f.Grid, &canvas, f.Client(), printed, false);
      const std::vector<TRecordedCall> frames = canvas.Of("DrawRect");
      EXPECT_EQ(frames.empty(), !printed) << onScreen;
      for (const TRecordedCall& r : frames) {
        EXPECT_EQ(r.Args[4], double(f.Grid.GridLineColor()));
        EXPECT_FALSE(r.Args[0] == f.Cell(1, 1).Left && r.Args[1] == f.Cell(1, 1).Top) << "not around the filled cell";
      }
      EXPECT_TRUE(pp::FillsAt(canvas, f.Cell(1, 1), pp::kRed));
    }
}

TEST(GridPrintPass, SpilledTextClearsTheNeighboursGridlineInWhite) {
  TRenderFixture f(400, 80);
  f.Sheet.ShowGridLines = false;
  f.Text(1, 1, u"a text much wider than one column");
  TRecordingCanvas canvas;
  TGridRenderer::RenderSheetContent(f.Grid, &canvas, f.Client(), true, false);
  const TGridRect a1 = f.Cell(1, 1), b1 = f.Cell(2, 1);
  const std::vector<TRecordedCall> fills = canvas.Of("FillRect");
  EXPECT_TRUE(std::any_of(fills.begin() + 1, fills.end(), [&](const TRecordedCall& c) {
    return c.Args[0] <= a1.Right - 1 && c.Args[2] > b1.Right && c.Args[1] == a1.Top + 1 && c.Args[4] == 0xFFFFFF;
  }));
}

TEST(GridPrintPass, TheEditedCellPrintsWithoutItsText) {
  TRenderFixture f(300, 120);
  f.Text(1, 1, u"editing");
  f.Text(2, 1, u"shown");
  f.Grid.Selection().SetActive(1, 1);
  f.Grid.StartEdit(TGridEditMode::emEdit);
  ASSERT_TRUE(f.Grid.IsEditing());
  TRecordingCanvas canvas;
  TGridRenderer::RenderSheetContent(f.Grid, &canvas, f.Client(), false, false);
  EXPECT_FALSE(pp::HasText(canvas, u"editing"));
  EXPECT_TRUE(pp::HasText(canvas, u"shown"));
}

TEST(GridPrintPass, HeadingsShowNoSelection) {
  TRenderFixture f;
  const TCorvaniteUiTheme& theme = CorvaniteDefaultUiTheme();
  for (const TCellRange& selected : {TCellRange{2, 1, 2, 1048576}, TCellRange{1, 1, 16384, 1048576},
                                     TCellRange{2, 2, 3, 3}}) {
    f.Grid.Selection().SetActiveRange(selected, selected.StartCol, selected.StartRow);
    TRecordingCanvas canvas;
    TGridRenderer::RenderSheetContent(f.Grid, &canvas, f.Client(), false, true);
    EXPECT_EQ(pp::FillsOf(canvas, theme.GetHeaderEntireSelectedBg()), 0u);
    EXPECT_EQ(pp::FillsOf(canvas, theme.GetHeaderSelectedBg()), 0u);
    for (const TRecordedCall& c : canvas.Of("DrawLine")) EXPECT_NE(c.Args[4], double(theme.GetFillHandle()));
    EXPECT_TRUE(pp::HasText(canvas, u"B"));
    EXPECT_TRUE(pp::HasText(canvas, u"2"));
  }
}
