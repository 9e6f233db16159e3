/*
 * Checks the data model behind pivot tables without rendering any cells. A cache holds field names
 * and records and decides which records pass its slicer filters; a table refers to its cache by id
 * and to the fields by index. The lists own these objects, find them by id, name or cell, and move
 * table positions when rows or columns shift. The last tests look up values in a mock OLAP
 * connection and turn its members into cache records.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Olap.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.Workbook.h"

using namespace corvanite;

namespace {

// The cache id 1 is a mere filler, as no cache exists in the tests that use this. LastBody is left
// unset, so a test that needs one assigns it.
std::unique_ptr<TPivotTable> TableAt(std::u16string AName, int32_t ACol, int32_t ARow) {
  return std::make_unique<TPivotTable>(std::move(AName), 1, TCellAddress{ACol, ARow});
}

}  // namespace

TEST(PivotCache, Defaults) {
  TPivotCache cache(7);
  EXPECT_EQ(cache.Id, 7);
  EXPECT_EQ(cache.SourceKind, pcsWorksheet);
  EXPECT_EQ(cache.SourceRange, (TCellRange{1, 1, 1, 1}));
  cache.SetFieldNames({u"Region", u"Sales"});
  // The format list may be shorter than the field list: field 1 has no entry and gives an empty
  // format, as does index -1.
  cache.SetFieldNumberFormats({u"@"});
  EXPECT_EQ(cache.FieldIndex(u"SALES"), 1);
  EXPECT_EQ(cache.FieldIndex(u"Units"), -1);
  EXPECT_EQ(cache.FieldCount(), 2);
  EXPECT_EQ(cache.FieldNumberFormat(0), u"@");
  EXPECT_EQ(cache.FieldNumberFormat(1), u"");
  EXPECT_EQ(cache.FieldNumberFormat(-1), u"");
  cache.Rows.push_back({TCellValue::FromText(u"East"), TCellValue::FromNumber(1)});
  cache.ClearData();
  EXPECT_EQ(cache.FieldCount(), 0);
  EXPECT_TRUE(cache.Rows.empty());
}

TEST(PivotCache, SlicerFilters) {
  TPivotCache cache(1);
  const std::vector<TCellValue> east = {TCellValue::FromText(u"EAST")};
  const std::vector<TCellValue> west = {TCellValue::FromText(u"West")};
  const std::vector<TCellValue> blank = {TCellValue::Empty()};
  cache.SetSlicerFilter(0, {u"East"});
  EXPECT_TRUE(cache.RowPassesSlicers(east));
  EXPECT_FALSE(cache.RowPassesSlicers(west));
  EXPECT_FALSE(cache.RowPassesSlicers(blank));
  // The empty string in a selection stands for empty cells; without it, the blank record was
  // rejected above.
  cache.SetSlicerFilter(0, {u"East", u""});
  EXPECT_TRUE(cache.RowPassesSlicers(blank));
  cache.SetSlicerFilter(3, {u"x"});  // beyond the record: skipped
  EXPECT_TRUE(cache.RowPassesSlicers(east));
  cache.SetSlicerFilter(0, {});  // an empty list rejects nothing
  EXPECT_TRUE(cache.RowPassesSlicers(west));
  // Numbers and booleans are compared as text, so 2.5 matches "2.5" and true matches "true".
  const std::vector<TCellValue> numbers = {TCellValue::FromNumber(2.5), TCellValue::FromBoolean(true)};
  cache.ClearAllSlicerFilters();
  cache.SetSlicerFilter(0, {u"2.5"});
  cache.SetSlicerFilter(1, {u"true"});
  EXPECT_TRUE(cache.RowPassesSlicers(numbers));
  cache.ClearSlicerFilter(1);
  cache.ClearSlicerFilter(9);
  EXPECT_EQ(cache.SlicerFilters().size(), 1u);
}

TEST(PivotCacheList, Ids) {
  TPivotCacheList list;
  EXPECT_EQ(list.AddNew()->Id, 1);
  EXPECT_EQ(list.AddNew()->Id, 2);
  // Add returns the position in the list, here 2, and not the id. AddNew gives one more than the
  // highest id so far: after 10 comes 11, and adding the lower 3 does not turn it back, so 12
  // follows.
  EXPECT_EQ(list.Add(std::make_unique<TPivotCache>(10)), 2);
  EXPECT_EQ(list.AddNew()->Id, 11);
  list.Add(std::make_unique<TPivotCache>(3));
  EXPECT_EQ(list.AddNew()->Id, 12);
  EXPECT_EQ(list.FindById(10), list.GetItem(2));
  EXPECT_EQ(list.FindById(99), nullptr);
  EXPECT_THROW((void)list.GetItem(6), Exception);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.AddNew()->Id, 1);
}

TEST(PivotTable, DefaultsAndLayout) {
  TPivotTable t(u"PivotTable1", 4, TCellAddress{3, 5});
  EXPECT_TRUE(t.RowGrandTotals);
  EXPECT_TRUE(t.ColGrandTotals);
  EXPECT_EQ(t.LayoutForm, plfCompact);
  EXPECT_EQ(t.StyleName, u"PivotStyleMedium2");
  EXPECT_EQ(t.HeaderRowCount, 1);
  EXPECT_EQ(t.SortFieldIndex, -1);
  EXPECT_EQ(t.SortValueOrdinal, -1);
  EXPECT_TRUE(t.ContainsDest(3, 5));
  EXPECT_FALSE(t.ContainsDest(4, 5));

  const TPivotFieldRef value = TPivotFieldRef::Create(1, pfrValue, paAverage);
  EXPECT_EQ(value.ShowAs, psaNormal);
  EXPECT_TRUE(value.CustomName.empty());
  t.AddField(TPivotFieldRef::Create(0, pfrRow, paSum));
  t.AddField(value);
  t.AddField(TPivotFieldRef::Create(0, pfrValue, paCount));
  t.CalcFields().push_back({u"Margin", u"Sales-Cost"});
  t.SetFilterSelection(2, {u"A"});
  const auto values = t.FieldsFor(pfrValue);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], value);
  EXPECT_EQ(values[1].Agg, paCount);
  // Clearing the layout removes the placed fields alone; calculated fields and filter selections
  // must survive it.
  t.ClearLayout();
  EXPECT_TRUE(t.Fields().empty());
  EXPECT_EQ(t.CalcFields().size(), 1u);
  EXPECT_EQ(t.FilterSelections().size(), 1u);
  t.ClearFilterSelection(2);
  t.ClearFilterSelection(5);
  EXPECT_TRUE(t.FilterSelections().empty());
}

TEST(SheetPivotTableList, Lookups) {
  TSheetPivotTableList list;
  list.Add(TableAt(u"PivotTable1", 1, 1));
  // The list accepts a second name that differs in case alone, and FindByName returns the first
  // match.
  list.Add(TableAt(u"PIVOTTABLE1", 5, 5));
  EXPECT_EQ(list.FindByName(u"pivottable1"), list.GetItem(0));
  EXPECT_EQ(list.FindByName(u"none"), nullptr);
  EXPECT_EQ(list.FindContaining(5, 5), list.GetItem(1));
  EXPECT_EQ(list.FindContaining(6, 5), nullptr);
  EXPECT_THROW((void)list.GetItem(2), Exception);
}

TEST(SheetPivotTableList, ShiftsMoveBoundsSeparately) {
  TSheetPivotTableList list;
  list.Add(TableAt(u"A", 3, 5));
  list.GetItem(0)->LastBody = TCellRange::FromA1(u"C5:F9");
  list.Add(TableAt(u"B", 3, 3));
  list.GetItem(1)->LastBody = TCellRange::FromA1(u"C3:F9");
  list.Add(TableAt(u"C", 3, 6));
  // Each bound at or below row 5 moves by 2 on its own. The first table moves whole, from 5:9 to
  // 7:11; the second starts at row 3, above the shift, so its end alone moves and the body grows.
  list.ShiftRows(5, 2);
  EXPECT_EQ(list.GetItem(0)->Dest.Row, 7);
  EXPECT_EQ(list.GetItem(0)->LastBody, TCellRange::FromA1(u"C7:F11"));
  EXPECT_EQ(list.GetItem(1)->Dest.Row, 3);
  EXPECT_EQ(list.GetItem(1)->LastBody, TCellRange::FromA1(u"C3:F11"));
  EXPECT_EQ(list.GetItem(2)->Dest.Row, 8);
  // A negative shift tests the position before moving: 8 becomes 6, and 6 still lies at or after
  // 5, so the next call gives 4.
  list.ShiftRows(5, -2);
  EXPECT_EQ(list.GetItem(2)->Dest.Row, 6);
  list.ShiftRows(5, -2);
  EXPECT_EQ(list.GetItem(2)->Dest.Row, 4);
  list.ShiftColumns(2, 3);
  EXPECT_EQ(list.GetItem(0)->Dest.Col, 6);
  EXPECT_EQ(list.GetItem(0)->LastBody.EndCol, 9);
  list.ShiftColumns(1, -10);  // never before column 1
  EXPECT_EQ(list.GetItem(0)->Dest.Col, 1);
  EXPECT_EQ(list.GetItem(0)->LastBody.StartCol, 1);
}

TEST(SheetPivotTableList, MovesMapPositionsAsOtherSheetObjects) {
  // The block Start..Start+Count-1 lands at Final; the rows between close up.
  struct {
    int32_t Start, Count, Final;
    std::vector<int32_t> Before, After;
  } cases[] = {{2, 3, 10, {12, 6, 3}, {9, 3, 11}}, {10, 3, 4, {11, 20, 5}, {5, 20, 8}}};
  // In the first case rows 2 to 4 land at 10: row 3 becomes 10 + 1 = 11, while 12 and 6 close up
  // by 3 to 9 and 3. In the second the block moves up, so row 5 makes way to 8 and row 20 stays.
  for (const auto& c : cases) {
    TSheetPivotTableList list;
    for (int32_t row : c.Before) list.Add(TableAt(u"T", 1, row));
    list.MoveRows(c.Start, c.Count, c.Final);
    for (size_t i = 0; i < c.After.size(); ++i) EXPECT_EQ(list.GetItem(static_cast<int32_t>(i))->Dest.Row, c.After[i]);
    TSheetPivotTableList cols;
    for (int32_t col : c.Before) cols.Add(TableAt(u"T", col, 1));
    cols.MoveColumns(c.Start, c.Count, c.Final);
    for (size_t i = 0; i < c.After.size(); ++i) EXPECT_EQ(cols.GetItem(static_cast<int32_t>(i))->Dest.Col, c.After[i]);
  }
  // A body moved with its rows still covers them.
  TSheetPivotTableList list;
  list.Add(TableAt(u"T", 3, 5));
  list.GetItem(0)->LastBody = TCellRange::FromA1(u"C5:F9");
  list.MoveRows(5, 5, 20);
  EXPECT_EQ(list.GetItem(0)->Dest.Row, 20);
  EXPECT_EQ(list.GetItem(0)->LastBody, TCellRange::FromA1(u"C20:F24"));
}

TEST(Olap, CubeValuesAndMembers) {
  TOlapConnection conn(u"Sales");
  EXPECT_EQ(conn.Provider, u"mock");
  // The key is the member texts joined with "|". Each is trimmed and case is ignored, but order
  // counts, so the reversed pair finds nothing and gives #N/A.
  conn.SetMockMeasure(u"[sales]|[North]", 5);
  EXPECT_EQ(conn.EvaluateCubeValue({u" [Sales] ", u"[North]  "}).Number, 5);
  const TCellValue reversed = conn.EvaluateCubeValue({u"[North]", u"[Sales]"});
  EXPECT_EQ(reversed.Kind, cvkError);
  EXPECT_EQ(reversed.ErrorCode, ceNA);
  EXPECT_EQ(TOlapConnection::ResolveMember(u"  [Region].[East] "), u"[Region].[East]");

  EXPECT_EQ(conn.MockMemberCount(u"Region"), 0);
  conn.SetMockMembers(u"Region", {u"East", u"West", u"North"});
  EXPECT_EQ(conn.MockMemberCount(u"  region "), 3);

  TOlapConnectionList list;
  list.Add(std::make_unique<TOlapConnection>(u"First"));
  EXPECT_EQ(list.Add(std::make_unique<TOlapConnection>(u"Cube")), 1);
  EXPECT_EQ(list.FindById(u"CUBE"), list.GetItem(1));
  EXPECT_EQ(list.FindById(u"x"), nullptr);
  // A position past the end gives nullptr here, while the pivot lists throw.
  EXPECT_EQ(list.GetItem(2), nullptr);
}

TEST(Olap, MaterializeCache) {
  TWorkbook wb;
  TPivotCache* cache = wb.PivotCaches().AddNew();
  TOlapConnection empty(u"Empty");
  // A connection without members still sets the two field names, the source kind and the
  // connection id.
  TPivotOlap::MaterializeCache(&empty, cache);
  EXPECT_EQ(cache->FieldNames(), (std::vector<std::u16string>{u"Member", u"Value"}));
  EXPECT_TRUE(cache->Rows.empty());
  EXPECT_EQ(cache->SourceKind, pcsOlap);
  EXPECT_EQ(cache->ConnectionId, u"Empty");

  TOlapConnection conn(u"Cube");
  conn.SetMockMembers(u"Region", {u"East", u"West"});
  conn.SetMockMeasure(u"east", 7);
  TPivotOlap::MaterializeCache(&conn, cache);
  ASSERT_EQ(cache->Rows.size(), 2u);
  EXPECT_EQ(cache->Rows[0][0].Text, u"East");
  EXPECT_EQ(cache->Rows[0][1].Number, 7);
  // Each member becomes a record, with the measure stored under its name as the value. West has
  // none, so its record stays and holds #N/A.
  EXPECT_EQ(cache->Rows[1][1].ErrorCode, ceNA);
  TPivotOlap::MaterializeCache(nullptr, cache);  // nothing happens
  TPivotOlap::MaterializeCache(&conn, nullptr);
  EXPECT_EQ(cache->Rows.size(), 2u);
}
