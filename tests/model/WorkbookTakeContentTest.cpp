/*
 * Moves the content of one workbook into another that is already open, then checks both ends: the
 * target holds the moved sheets, and the source looks newly made. Both workbooks and the event
 * counter live through the whole test, so later checks depend on earlier steps.
 */
#include <gtest/gtest.h>

#include "Corvanite.Olap.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Theme.h"
#include "Corvanite.Workbook.h"

namespace corvanite {
namespace {

TEST(WorkbookTakeContent, MovesEverythingAndRewiresSheetEvents) {
  TWorkbook open;
  int modifiedEvents = 0;
  open.OnModified = [&](TObject*) { ++modifiedEvents; };
  open.PutWebCache(u"http://x", u"body");
  int cleared = 0;
  // The hook is shared by all workbooks, and constructing `loaded` below calls it too, hence the
  // address check.
  CorvaniteNotifyWorkbookCleared() = [&](TObject* AWorkbook) {
    if (AWorkbook == &open) ++cleared;
  };

  TWorkbook loaded;
  loaded.GetSheet(0)->Name = u"Data";
  loaded.AddSheet(u"Second");
  loaded.SetActiveSheetIndex(1);
  TCell cell;
  cell.Value = TCellValue::FromNumber(5);
  loaded.GetSheet(1)->SetCell(TCellAddress::Create(2, 3), cell);
  TCellFormat bold;
  bold.Font.Bold = true;
  // A new style sheet already holds one format, so this makes two.
  loaded.StyleSheet().AddCellXf(bold);
  loaded.Theme().SetMajorFont(u"Major");
  loaded.SetNamedFormula(u"total", u"=1");
  loaded.Connections().Add(std::make_unique<TOlapConnection>(u"c1"));
  loaded.StructureProtected = true;
  loaded.ClearModified();
  const uint64_t id = loaded.GetSheet(1)->Id();

  open.TakeContentFrom(loaded);
  // Destroying a workbook also calls the hook, and the lambda refers to locals that would be gone
  // by then.
  CorvaniteNotifyWorkbookCleared() = nullptr;

  EXPECT_EQ(cleared, 1);
  ASSERT_EQ(open.SheetCount(), 2);
  EXPECT_EQ(open.GetSheet(0)->Name, u"Data");
  EXPECT_EQ(open.GetSheet(1)->Id(), id);
  EXPECT_EQ(open.ActiveSheetIndex(), 1);
  EXPECT_EQ(open.GetSheet(1)->GetCellAt(2, 3).Value.Number, 5);
  EXPECT_EQ(open.StyleSheet().CellXfs().size(), 2u);
  EXPECT_EQ(open.Theme().MajorFont(), u"Major");
  // Names are stored in upper case, so "total" is found under "TOTAL".
  EXPECT_EQ(open.NamedFormulas().at(u"TOTAL"), u"=1");
  EXPECT_EQ(open.Connections().Count(), 1);
  EXPECT_TRUE(open.StructureProtected);
  EXPECT_FALSE(open.Modified());
  EXPECT_EQ(modifiedEvents, 0);
  std::u16string body;
  EXPECT_FALSE(open.TryGetWebCache(u"http://x", body));

  // The source is a fresh workbook again.
  ASSERT_EQ(loaded.SheetCount(), 1);
  EXPECT_EQ(loaded.GetSheet(0)->Name, u"Sheet1");
  EXPECT_EQ(loaded.StyleSheet().CellXfs().size(), 1u);
  EXPECT_TRUE(loaded.NamedFormulas().empty());
  EXPECT_EQ(loaded.Connections().Count(), 0);

  // Moved sheets now report to the workbook that holds them.
  open.GetSheet(0)->SetCell(TCellAddress::Create(1, 1), cell);
  EXPECT_TRUE(open.Modified());
  EXPECT_EQ(modifiedEvents, 1);
  EXPECT_FALSE(loaded.Modified());
}

}  // namespace
}  // namespace corvanite
