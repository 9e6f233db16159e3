// Both controls' properties of the active sheet's view: values clamped,
// defaults without a sheet, and scrolling by line or cell that reports the
// moved viewport.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "TestSupport.h"

namespace corvanite {
namespace {

template <class THarness>
class SpreadsheetViewProperties : public test::ControlTest<THarness> {};
TYPED_TEST_SUITE(SpreadsheetViewProperties, test::TBothControls, test::TControlNames);

TYPED_TEST(SpreadsheetViewProperties, SettersClampTheirValuesAndWithoutASheetTheDefaultsStand) {
  auto& control = this->Control();
  struct TCase {
    int32_t Given, Stored;
  };
  for (const TCase& c : {TCase{5, 10}, TCase{1000, 400}, TCase{150, 150}}) {
    control.SetZoom(c.Given);
    EXPECT_EQ(control.ActiveSheet()->Zoom, c.Stored) << c.Given;
    EXPECT_EQ(control.Zoom(), c.Stored);
  }
  control.SetFormulaBarHeight(-3);
  EXPECT_EQ(control.FormulaBarHeight(), 0);
  control.SetFrozenRows(-3);
  EXPECT_EQ(control.FrozenRows(), 0);
  control.SetFrozenCols(2);
  EXPECT_EQ(control.ActiveSheet()->FrozenCols(), 2);
  control.SetSheetRightToLeft(true);
  EXPECT_TRUE(control.ActiveSheet()->RightToLeft);
  // A workbook without sheets has no active sheet: the defaults, and nothing to store a value in.
  while (control.Workbook()->SheetCount() > 0) control.Workbook()->RemoveSheet(0);
  ASSERT_EQ(control.ActiveSheet(), nullptr);
  control.SetZoom(50);
  control.SetFrozenRows(4);
  EXPECT_EQ(control.Zoom(), 100);
  EXPECT_EQ(control.FrozenRows(), 0);
  EXPECT_EQ(control.DefaultColWidth(), 8.43);
  EXPECT_EQ(control.DefaultRowHeight(), 15.0);
  EXPECT_FALSE(control.SheetRightToLeft());
}

TYPED_TEST(SpreadsheetViewProperties, ScrollingByLineOrCellMovesTheViewportAndReportsIt) {
  auto& control = this->Control();
  // Used far enough that the view can scroll there (its scroll bars know the used area).
  test::PutCell(*control.ActiveSheet(), 30, 300, TCellValue::FromText(u"far"));
  this->Harness.Show();
  control.GridView()->UpdateScrollbars();
  int reported = 0;
  control.OnViewportChanged = [&](TObject* ASender) {
    EXPECT_EQ(ASender, &control);
    ++reported;
  };
  control.SetScrollableTopRow(40);
  EXPECT_EQ(control.GetScrollableVisibleRange().StartRow, 40);
  EXPECT_EQ(reported, 1);
  control.SetScrollableLeftCol(-5);  // below the first column: the first
  EXPECT_EQ(control.GetScrollableVisibleRange().StartCol, 1);
  EXPECT_EQ(reported, 2);
  control.ScrollToCell(3, 20);
  EXPECT_EQ(control.GetScrollableVisibleRange().StartCol, 3);
  EXPECT_EQ(control.GetScrollableVisibleRange().StartRow, 20);
  EXPECT_EQ(reported, 3);
  // Frozen rows stand above the scrolled part: the visible range starts at row 1.
  control.SetFrozenRows(2);
  control.SetScrollableTopRow(30);
  EXPECT_EQ(control.GetVisibleRange().StartRow, 1);
  EXPECT_GE(control.GetScrollableVisibleRange().StartRow, 30);
  EXPECT_EQ(control.GetVisibleRange().StartCol, control.GetScrollableVisibleRange().StartCol);
}

}  // namespace
}  // namespace corvanite
