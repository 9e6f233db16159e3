// The pivot field list panel linked to a real control.
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Corvanite.AuthoringSheet.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Demo.PivotPanel.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.GridView.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "GridViewTestSupport.h"

namespace corvanite {
namespace {

// Returns the texts in list order, so one comparison checks order, count and repeated entries
// together.
std::vector<std::u16string> Items(const QListWidget* AList) {
  std::vector<std::u16string> items;
  for (int i = 0; i < AList->count(); ++i) items.push_back(AList->item(i)->text().toStdU16String());
  return items;
}

class DemoPivotPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    // Linking has to come before any button is clicked, since the commands of an unlinked panel do
    // nothing.
    FPanel.Link(&FSheet);
    // Region, Product and Sales over nine data rows from the given corner.
    FillSales(u"A1");
  }

  // Writes a header row and nine data rows to the active sheet, so a block is three columns by ten
  // rows: A1 gives A1:C10 and B12 gives B12:D21.
  void FillSales(std::u16string_view ACorner) {
    const TAuthoringSheet facade = UseActiveSheet(*FSheet.Workbook());
    const TCellAddress corner = TCellAddress::FromA1(ACorner);
    // Takes offsets from the corner, counted from 0. With the corner at B12, at(2, 9) is D21.
    const auto at = [&](int ACol, int ARow) {
      return facade.Cell(TCellAddress::Create(corner.Col + ACol, corner.Row + ARow).ToA1());
    };
    at(0, 0).SetText(u"Region");
    at(1, 0).SetText(u"Product");
    at(2, 0).SetText(u"Sales");
    const char16_t* regions[] = {u"North", u"South", u"East"};
    for (int r = 1; r <= 9; ++r) {
      // r runs from 1, so the first data row is South, then East, then North. Each region gets
      // three of the nine rows, which gives a pivot on Region three body rows.
      at(0, r).SetText(regions[r % 3]);
      at(1, r).SetText(r % 2 == 0 ? u"Lamps" : u"Chairs");
      at(2, r).SetValue(static_cast<double>(10 * r));
    }
  }

  // Sets the selection through the grid controller, as the insert command reads it from the
  // control. The range's top left cell becomes the active cell.
  void Select(std::u16string_view ARange) {
    const TCellRange range = TCellRange::FromA1(ARange);
    FSheet.GridView()->Controller()->Selection().SetActiveRange(range, range.StartCol, range.StartRow);
  }

  // Searches the active sheet only and gives null when the name is not there, so callers check the
  // result before using it.
  TPivotTable* Pivot(std::u16string_view AName) const {
    return FSheet.ActiveSheet()->PivotTables().FindByName(AName);
  }

  void InsertFromA1C10() {
    Select(u"A1:C10");
    FPanel.BtnInsertClick();
  }

  // The index follows the order of the source headers: 0 is Region, 1 is Product and 2 is Sales.
  void ChooseField(int AIndex) { FPanel.LstFields->setCurrentRow(AIndex); }

  // The panel is linked to the address of FSheet. Members are destroyed in reverse order, so
  // declaring the control first keeps it alive until the panel is gone.
  TCorvanite FSheet;
  TDemoPivotPanel FPanel;
};

TEST_F(DemoPivotPanel, InsertsTwoColumnsRightOfTheSelectionAndListsTheHeaders) {
  InsertFromA1C10();
  const TPivotTable* pivot = Pivot(u"PivotTable1");
  ASSERT_NE(pivot, nullptr);
  // The selection ends in column C, so two columns to the right is E and column D stays empty
  // between the data and the table.
  EXPECT_EQ(pivot->Dest.ToA1(), u"E1");
  EXPECT_EQ(FPanel.PivotName(), u"PivotTable1");
  EXPECT_EQ(Items(FPanel.LstFields), (std::vector<std::u16string>{u"Region", u"Product", u"Sales"}));
  EXPECT_FALSE(FPanel.isVisible());  // inserting leaves the panel as it was

  // The second block starts away from A1 to show that the destination follows the selection: its
  // last column D gives F, and its top row gives 12. The table name counts on to PivotTable2.
  FillSales(u"B12");
  Select(u"B12:D21");
  FPanel.BtnInsertClick();
  const TPivotTable* second = Pivot(u"PivotTable2");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Dest.ToA1(), u"F12");

  // A header row without data rows is not enough for a pivot table, so the count stays at 2.
  Select(u"A1:C1");
  FPanel.BtnInsertClick();
  EXPECT_EQ(FSheet.ActiveSheet()->PivotTables().Count(), 2);
}

TEST_F(DemoPivotPanel, FieldsGoToTheirRoleListsAsOftenAsTheyAreAdded) {
  InsertFromA1C10();
  // The field formats a cache read from a file carries (rebuilding from the
  // sheet reads names and records only).
  FSheet.Workbook()->PivotCaches().FindById(Pivot(u"PivotTable1")->CacheId)->SetFieldNumberFormats(
      {u"", u"", u"#,##0.00"});
  ChooseField(0);
  FPanel.BtnToRowsClick();
  // The second click on the same field adds it again, as repeated fields are not filtered out.
  FPanel.BtnToRowsClick();
  ChooseField(1);
  FPanel.BtnToColsClick();
  ChooseField(2);
  FPanel.BtnToValsClick();
  ChooseField(1);
  FPanel.BtnToFiltersClick();
  EXPECT_EQ(Items(FPanel.LstRows), (std::vector<std::u16string>{u"Region", u"Region"}));
  EXPECT_EQ(Items(FPanel.LstCols), (std::vector<std::u16string>{u"Product"}));
  EXPECT_EQ(Items(FPanel.LstVals), (std::vector<std::u16string>{u"Sales"}));
  // The table keeps its fields in the order of the clicks, whatever their role: Region, Region,
  // Product, Sales, Product. Index 3 is therefore the value field and index 4 the filter.
  const std::vector<TPivotFieldRef>& fields = Pivot(u"PivotTable1")->Fields();
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[0].Role, pfrRow);
  EXPECT_EQ(fields[1].Role, pfrRow);
  EXPECT_EQ(fields[3].Role, pfrValue);
  EXPECT_EQ(fields[3].Agg, paSum);
  EXPECT_EQ(fields[3].NumberFormat, u"#,##0.00");  // the cache field's format
  EXPECT_EQ(fields[4].Role, pfrFilter);
  EXPECT_EQ(fields[4].CacheFieldIndex, 1);

  // Without a chosen field nothing is added.
  FPanel.LstFields->setCurrentRow(-1);
  FPanel.BtnToRowsClick();
  EXPECT_EQ(Pivot(u"PivotTable1")->Fields().size(), 5u);
}

TEST_F(DemoPivotPanel, ActivatingNamesFieldsBeyondTheCacheByIndexAndFallsBackToTheFirstTable) {
  InsertFromA1C10();
  TPivotTable* pivot = Pivot(u"PivotTable1");
  // These fields go straight into the table and not through the panel, so its role lists can only
  // show them once ActivatePivot reads the table.
  pivot->AddField(TPivotFieldRef::Create(0, pfrRow, paSum));
  // The cache has fields 0 to 2. Index 7 has no name to show, so the list falls back to "#7".
  pivot->AddField(TPivotFieldRef::Create(7, pfrValue, paSum));
  pivot->AddField(TPivotFieldRef::Create(2, pfrFilter, paSum));
  FPanel.ActivatePivot(u"  no such table ");
  EXPECT_EQ(FPanel.PivotName(), u"PivotTable1");
  EXPECT_EQ(FPanel.LblTitle->text(), QStringLiteral("Pivot: PivotTable1"));
  EXPECT_EQ(Items(FPanel.LstRows), (std::vector<std::u16string>{u"Region"}));
  EXPECT_EQ(Items(FPanel.LstVals), (std::vector<std::u16string>{u"#7"}));
  EXPECT_TRUE(FPanel.LstCols->count() == 0);
  EXPECT_TRUE(FPanel.isVisible());

  AddWorksheet(*FSheet.Workbook(), u"Empty");
  FSheet.SetActiveSheetIndex(1);
  // PivotTable1 still exists on the first sheet, but the panel looks on the active one. That sheet
  // has no table to fall back to, so the lists are emptied and the title returns to its plain
  // text.
  FPanel.ActivatePivot(u"PivotTable1");
  EXPECT_EQ(FPanel.LblTitle->text(), QStringLiteral("Pivot Field List"));
  EXPECT_EQ(FPanel.LstFields->count(), 0);
  EXPECT_EQ(FPanel.LstRows->count(), 0);
}

TEST_F(DemoPivotPanel, TheViewButtonsRenderAddASlicerAChartAPercentViewAndACalculatedField) {
  InsertFromA1C10();
  ChooseField(0);
  FPanel.BtnToRowsClick();
  ChooseField(2);
  FPanel.BtnToValsClick();
  FPanel.BtnRefreshClick();
  TPivotTable* pivot = Pivot(u"PivotTable1");
  // Header, three regions and the grand total.
  EXPECT_EQ(pivot->LastBody.ToA1(), u"E1:F5");

  // Sales was the last field chosen, so Region has to be chosen again before the slicer is added.
  ChooseField(0);
  FPanel.BtnSlicerClick();
  ASSERT_EQ(FSheet.ActiveSheet()->Slicers().Count(), 1);

  // Counting just before the click gives the index of the chart, as new drawings go to the end. It
  // also holds if other drawings are already on the sheet.
  const int32_t drawings = FSheet.ActiveSheet()->Drawings().Count();
  FPanel.BtnChartClick();
  ASSERT_EQ(FSheet.ActiveSheet()->Drawings().Count(), drawings + 1);
  const TSheetDrawing* chart = FSheet.ActiveSheet()->Drawings().GetItem(drawings);
  // The rendered table ends in row 5, and the chart starts two rows below it in the table's first
  // column.
  EXPECT_EQ(TCellAddress::Create(chart->Anchor.FromCol, chart->Anchor.FromRow).ToA1(), u"E7");

  FPanel.BtnShowAsClick();
  EXPECT_EQ(pivot->FieldsFor(pfrValue).at(0).ShowAs, psaPercentOfGrand);

  FPanel.BtnCalcFieldClick();
  ASSERT_EQ(pivot->CalcFields().size(), 1u);
  // The name and the formula are both derived from the value field: Sales gives Salesx2 and
  // Sales*2.
  EXPECT_EQ(pivot->CalcFields()[0].Name, u"Salesx2");
  EXPECT_EQ(pivot->CalcFields()[0].Formula, u"Sales*2");
}

TEST_F(DemoPivotPanel, CommandsWithoutAControlOrATableDoNothing) {
  // A panel of its own that is never linked, unlike the fixture's. Each command has to return
  // without touching a control.
  TDemoPivotPanel unlinked;
  unlinked.BtnInsertClick();
  unlinked.BtnRefreshClick();
  unlinked.BtnChartClick();
  unlinked.BtnCalcFieldClick();
  unlinked.ActivatePivot(u"PivotTable1");
  EXPECT_EQ(unlinked.LblTitle->text(), QStringLiteral("Pivot Field List"));

  // Linked, but the sheet has no pivot table yet.
  FPanel.BtnRefreshClick();
  FPanel.BtnShowAsClick();
  FPanel.BtnCalcFieldClick();
  // The sheet does hold the sales data here, so the zero counts show that these commands create
  // neither a table nor a chart on their own.
  EXPECT_EQ(FSheet.ActiveSheet()->PivotTables().Count(), 0);
  EXPECT_EQ(FSheet.ActiveSheet()->Drawings().Count(), 0);
}

// The header is 36 pixels with the title 8 pixels in; the first button
// follows at once, 28 pixels high, and the field list after it.
TEST_F(DemoPivotPanel, ShownOffscreenTheTitleAndFirstButtonSitAtTheirRows) {
  InsertFromA1C10();
  ChooseField(0);
  FPanel.BtnToRowsClick();
  ChooseField(2);
  FPanel.BtnToValsClick();
  // The size is set before the panel is shown, as the positions and pixels checked below assume a
  // width of 300.
  FPanel.resize(300, 700);
  FPanel.ActivatePivot(u"PivotTable1");
  ASSERT_EQ(FPanel.LblTitle->text(), QStringLiteral("Pivot: PivotTable1"));
  const QImage image = test::RenderWidget(FPanel);
  test::SaveSnapshot(image, "panel");
  ASSERT_EQ(image.width(), 300);
  EXPECT_EQ(FPanel.BtnInsert->geometry(), QRect(0, 36, 300, 28));
  // The header's 36 pixels and the button's 28 put the list at 64.
  EXPECT_EQ(FPanel.LstFields->geometry().top(), 64);
  const QListWidget* fields = FPanel.LstFields;
  EXPECT_EQ(fields->visualItemRect(fields->item(1)).top() - fields->visualItemRect(fields->item(0)).top(), 15);
  // Row 2 lies above the title, which starts at row 8, so this pixel is plain panel colour.
  const QRgb background = image.pixel(150, 2);
  // Ink is a pixel more than 80 grey levels darker than the background, so faint smoothing around
  // letters does not count. The bottom and right bounds are exclusive: (0, 8) covers rows 0 to 7.
  const auto inkInRows = [&](int ATop, int ABottom, int ALeft, int ARight) {
    for (int y = ATop; y < ABottom; ++y)
      for (int x = ALeft; x < ARight; ++x)
        if (qGray(image.pixel(x, y)) < qGray(background) - 80) return true;
    return false;
  };
  EXPECT_FALSE(inkInRows(0, 8, 0, 300));   // above the title
  EXPECT_FALSE(inkInRows(8, 36, 0, 8));    // left of the title
  EXPECT_TRUE(inkInRows(8, 24, 8, 150));   // the title's letters
  EXPECT_FALSE(inkInRows(26, 36, 0, 300)); // below them, before the button
  // The button's face differs from the panel from row 36 down to row 63.
  const auto differs = [&](int AY) { return image.pixel(150, AY) != background; };
  // Row 35 is the last of the header. Rows 37 and 62 are each one pixel inside the button's outer
  // rows, 36 and 63.
  EXPECT_FALSE(differs(35));
  EXPECT_TRUE(differs(37));
  EXPECT_TRUE(differs(62));
  EXPECT_TRUE(inkInRows(40, 60, 40, 260));  // its caption
}

}  // namespace
}  // namespace corvanite
