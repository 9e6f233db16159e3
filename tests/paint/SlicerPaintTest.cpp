// Slicer placement, items from its pivot cache, painting and hit testing.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.SheetObjectPaint.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "RecordingCanvas.h"

namespace corvanite {
namespace {

using test::TRecordingCanvas;

// Tests slicers from source cells to pixels: which items a pivot cache yields, what is painted,
// which row a point hits and where the slicer sits on the grid. Source writes a column of values
// and adds a cache over it, and Slicer makes a slicer that refers to that cache by id, so Source
// has to run first wherever items matter. The hit and placement tests skip it, since they depend
// on geometry alone. Painting goes to a recording canvas whose texts and rectangles are compared
// with exact positions.
struct SlicerPaint : ::testing::Test {
  TWorkbook Book;
  TWorksheet* Sheet = Book.GetSheet(0);
  TPivotCache* Cache = nullptr;

  // A header and one value per row in column A, as the cache's source.
  void Source(std::u16string AHeader, const std::vector<TCellValue>& AValues) {
    TCell head;
    head.Value = TCellValue::FromText(AHeader);
    Sheet->SetCell(TCellAddress{1, 1}, head);
    // Value i goes to row i + 2, below the header. Five values therefore end at row 6, the last
    // row of the range set below.
    for (size_t i = 0; i < AValues.size(); ++i) {
      TCell cell;
      cell.Value = AValues[i];
      Sheet->SetCell(TCellAddress{1, static_cast<int32_t>(i) + 2}, cell);
    }
    Cache = Book.PivotCaches().AddNew();
    Cache->SourceSheet = Sheet->Name;
    Cache->SourceRange = TCellRange::Create(1, 1, 1, static_cast<int32_t>(AValues.size()) + 1);
    Cache->SetFieldNames({AHeader});  // as read from a file
  }
  [[nodiscard]] TSheetSlicer Slicer(TSlicerKind AKind = skSlicer) const {
    // Without a cache the id is 99, which belongs to no cache in these tests; the test for a
    // missing cache relies on it.
    return TSheetSlicer(u"Slicer_1", AKind, Cache != nullptr ? Cache->Id : 99, 0, TCellAddress{2, 2});
  }
  static std::vector<std::u16string> Texts(const TRecordingCanvas& ACanvas) {
    std::vector<std::u16string> out;
    for (const auto& call : ACanvas.Of("DrawText")) out.push_back(call.Text);
    return out;
  }
};

TEST_F(SlicerPaint, ItemsKeepFirstAppearanceAndFoldCase) {
  Source(u"Region", {TCellValue::FromText(u"East"), TCellValue::FromText(u"west"), TCellValue::FromText(u"EAST"),
                     TCellValue(), TCellValue::FromText(u"West")});
  // Case is ignored when comparing, but the first spelling is the one listed: EAST joins East, the
  // later West joins west, and the empty cell gives no item.
  EXPECT_EQ(SlicerUniqueItems(&Book, Slicer()), (std::vector<std::u16string>{u"East", u"west"}));
  // The list follows the source: the cache is rebuilt first.
  TCell north;
  north.Value = TCellValue::FromText(u"North");
  // This overwrites west in row 3. The West in row 6 is now the first of its kind, so it is listed
  // last and with its own spelling.
  Sheet->SetCell(TCellAddress{1, 3}, north);
  EXPECT_EQ(SlicerUniqueItems(&Book, Slicer()), (std::vector<std::u16string>{u"East", u"North", u"West"}));
}

TEST_F(SlicerPaint, NumbersListAsTheirDisplayTextsUnsorted) {
  Source(u"Size", {TCellValue::FromNumber(3), TCellValue::FromNumber(1.5), TCellValue::FromNumber(3),
                   TCellValue::FromNumber(2)});
  // Only the repeated 3 is dropped; sorting would have put 1.5 first.
  EXPECT_EQ(SlicerUniqueItems(&Book, Slicer()), (std::vector<std::u16string>{u"3", u"1.5", u"2"}));
}

TEST_F(SlicerPaint, RowsThatReachTheLastTwoPixelsAreNotDrawn) {
  std::vector<TCellValue> values;
  for (const char16_t* v : {u"A", u"B", u"C", u"D", u"E", u"F"}) values.push_back(TCellValue::FromText(v));
  Source(u"Letter", values);
  TSheetSlicer slicer = Slicer();
  // The selection is given in lower case and still marks the item C.
  slicer.SetSelected({u"c"});
  TRecordingCanvas canvas;
  PaintSheetSlicer(canvas, slicer, TGridRect::Create(10, 100, 110, 230), &Book, Sheet);
  EXPECT_EQ(Texts(canvas), (std::vector<std::u16string>{u"Letter", u"A", u"B", u"C", u"D", u"E"}));
  std::vector<double> bottoms;
  for (const auto& call : canvas.Of("DrawText")) bottoms.push_back(call.Args[3] - 100);
  // Measured from the slicer's top: the caption text ends at 22, and rows of 20 px start at 24. E
  // ends at 124; F would end at 144, past the limit of 128 in a slicer 130 px high. C, the third
  // row, spans 64 to 84, which is 164 to 184 on the canvas.
  EXPECT_EQ(bottoms, (std::vector<double>{22, 44, 64, 84, 104, 124}));
  // Background, border, caption band, then the one selected row (C).
  const auto fills = canvas.Of("FillRect");
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(fills[2].Args, (std::vector<double>{12, 164, 108, 184, double(0xD6EAF8)}));
  EXPECT_EQ(canvas.Of("DrawRect").size(), 1u);
  slicer.ClearSelection();
  TRecordingCanvas none;
  PaintSheetSlicer(none, slicer, TGridRect::Create(10, 100, 110, 230), &Book, Sheet);
  EXPECT_EQ(none.Of("FillRect").size(), 2u);
}

TEST_F(SlicerPaint, CaptionsTimelineAndMissingCache) {
  Source(u"Date", {TCellValue::FromText(u"Jan")});
  TRecordingCanvas timeline;
  PaintSheetSlicer(timeline, Slicer(skTimeline), TGridRect::Create(0, 0, 120, 100), &Book, Sheet);
  EXPECT_EQ(Texts(timeline), (std::vector<std::u16string>{u"Date (Timeline)", u"Jan"}));
  // Only the fixture's pointer is cleared, which makes Slicer use the unknown id. The caption then
  // falls back to the slicer's own name and no items follow, but background and caption band are
  // still painted.
  Cache = nullptr;
  TRecordingCanvas missing;
  PaintSheetSlicer(missing, Slicer(), TGridRect::Create(0, 0, 120, 100), &Book, Sheet);
  EXPECT_EQ(Texts(missing), (std::vector<std::u16string>{u"Slicer_1"}));
  EXPECT_EQ(missing.Of("FillRect").size(), 2u);
}

TEST_F(SlicerPaint, HitTestRowsAndEdges) {
  const TGridRect r = TGridRect::Create(10, 100, 110, 230);
  const TSheetSlicer slicer = Slicer();
  struct TCase {
    float X, Y;
    bool Hit;
    int32_t Item;
  };
  // The row is the whole part of (y - 124) / 20: 150 gives 1 and 164 gives 2, while 123 is still
  // caption, a hit with item -1. The right and bottom edges belong to the slicer. At y = 230 the
  // result is 5, a row the painter leaves out, because the index comes from position alone and is
  // not compared with the item list.
  for (const TCase& c : {TCase{110, 150, true, 1}, TCase{50, 123, true, -1}, TCase{50, 124, true, 0},
                         TCase{50, 164, true, 2}, TCase{50, 230, true, 5}, TCase{110.5f, 150, false, -1},
                         TCase{50, 99, false, -1}}) {
    // Starts at a value no case expects, so a miss has to write -1 itself.
    int32_t item = 7;
    EXPECT_EQ(HitTestSheetSlicer(slicer, r, c.X, c.Y, item), c.Hit) << c.X << "," << c.Y;
    EXPECT_EQ(item, c.Item) << c.X << "," << c.Y;
  }
}

TEST_F(SlicerPaint, PlacementCoversWholeCellsAndMirrors) {
  TGridViewport view;
  TSheetSlicer slicer = Slicer();
  // A size of 0 still covers one whole cell, here from the start of column 2 to the start of
  // column 3, and likewise for the rows.
  slicer.WidthCols = 0;
  slicer.HeightRows = 0;
  const TGridRect ltr = ResolveSlicerRect(slicer, view, Sheet);
  EXPECT_FLOAT_EQ(ltr.Left, view.GetColLeft(2, Sheet));
  EXPECT_FLOAT_EQ(ltr.Right, view.GetColLeft(3, Sheet));
  EXPECT_FLOAT_EQ(ltr.Top, view.GetRowTop(2, Sheet));
  EXPECT_FLOAT_EQ(ltr.Bottom, view.GetRowTop(3, Sheet));
  Sheet->RightToLeft = true;
  const TGridRect rtl = ResolveSlicerRect(slicer, view, Sheet);
  // On a right-to-left sheet the rectangle must still have its left below its right, or the hit
  // test at the end could not succeed.
  EXPECT_LT(rtl.Left, rtl.Right);
  EXPECT_FLOAT_EQ(rtl.Right - rtl.Left, view.GetColWidth(2, Sheet));
  EXPECT_FLOAT_EQ(rtl.Right, view.GetColLeft(2, Sheet) + view.GetColWidth(2, Sheet));
  int32_t item = 0;
  EXPECT_TRUE(HitTestSheetSlicer(slicer, rtl, (rtl.Left + rtl.Right) / 2, rtl.Top + 1, item));
}

}  // namespace
}  // namespace corvanite
