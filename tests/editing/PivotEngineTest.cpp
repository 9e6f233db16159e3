// Rendering pivot tables into cells: layouts, totals, sorting, filters, the
// refusal to overwrite, the fixed style, slicers, charts and GETPIVOTDATA.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Corvanite.AuthoringSheet.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Olap.h"
#include "Corvanite.PivotEngine.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

using Rows = std::vector<std::string>;

// GoogleTest builds a new fixture for each TEST_F, so no table or cell carries over. A test places
// fields, refreshes, and compares texts through Grid or formats through FormatAt.
class PivotEngineTest : public ::testing::Test {
 protected:
  // Book has to stay the first member: members are initialised in declaration order, and both WS
  // and Sheet are made from it.
  TWorkbook Book;
  TWorksheet& WS = *Book.GetSheet(0);
  TAuthoringSheet Sheet = UseSheet(Book, 0);

  // Region/Product/Sales in A1:C5.
  void SetUp() override {
    // The header row names the fields, so Region is 0, Product 1 and Sales 2. East has two records
    // and West has none for Apples; many sums and zeros below rest on that.
    Put(u"A1", {u"Region", u"Product", u"Sales"});
    Put(u"A2", {u"East", u"Apples", u"10"});
    Put(u"A3", {u"West", u"Pears", u"20"});
    Put(u"A4", {u"East", u"Pears", u"30"});
    Put(u"A5", {u"North", u"Apples", u"40"});
  }

  // Texts along a row from a cell; texts that read as numbers become numbers.
  void Put(std::u16string_view AStart, const std::vector<std::u16string>& AValues) {
    const TCellAddress start = TCellAddress::FromA1(AStart);
    for (size_t i = 0; i < AValues.size(); ++i) {
      TCell cell;
      double number = 0;
      const std::u16string& v = AValues[i];
      if (!v.empty() && TryTextToNumber(v, number))
        cell.Value = TCellValue::FromNumber(number);
      else if (!v.empty())
        cell.Value = TCellValue::FromText(v);
      WS.SetCell(TCellAddress{start.Col + static_cast<int32_t>(i), start.Row}, cell);
    }
  }

  // The empty name leaves naming to the sheet, and the first table becomes PivotTable1, as the
  // refusal messages show. E3 leaves two rows above it, just enough for one filter row and its
  // gap.
  TPivotTable* Pivot(std::u16string_view ASource = u"A1:C5", const std::u16string& ADest = u"E3") {
    return Sheet.AddPivotTable(u"", std::u16string(ASource), ADest);
  }
  TPivotCache* CacheOf(const TPivotTable* APivot) { return Book.PivotCaches().FindById(APivot->CacheId); }

  // The display texts of a range, one "a|b|c" string per row.
  Rows Grid(const std::u16string& ARange) const {
    // Empty cells give empty texts, so an untouched row of three columns reads "||". A range wider
    // than the table therefore also shows that nothing spilled over.
    const TCellRange r = TCellRange::FromA1(ARange);
    Rows out;
    for (int32_t row = r.StartRow; row <= r.EndRow; ++row) {
      std::string line;
      for (int32_t col = r.StartCol; col <= r.EndCol; ++col) {
        if (col > r.StartCol) line += '|';
        line += U8(WS.GetCellAt(col, row).Value.ToDisplayString());
      }
      out.push_back(line);
    }
    return out;
  }
  TCellFormat FormatAt(std::u16string_view AA1) const {
    return WS.ResolveFormat(TCellAddress::FromA1(AA1), &Book.StyleSheet());
  }
};

// AIndex counts the cache's fields from 0, and calculated fields follow the source columns: with
// three columns, 3 is the first calculated field.
TPivotFieldRef Field(int32_t AIndex, TPivotFieldRole ARole, TPivotAgg AAgg = paSum) {
  return TPivotFieldRef::Create(AIndex, ARole, AAgg);
}

// East has 10 + 30 = 40. The grid reaches one row above, one row below and one column right of the
// table.
TEST_F(PivotEngineTest, OneRowFieldRendersHeaderBodyAndGrandTotal) {
  TPivotTable* p = Pivot();
  p->AddField(Field(0, pfrRow));
  p->AddField(Field(2, pfrValue));
  Sheet.RefreshPivotTable(p->Name);  // through the installed hook
  EXPECT_EQ(Grid(u"E2:G8"), (Rows{"||", "Row Labels|Sum of Sales|", "East|40|", "West|20|", "North|40|",
                                  "Grand Total|100|", "||"}));
  EXPECT_EQ(p->LastBody, TCellRange::FromA1(u"E3:F7"));
  EXPECT_EQ(p->HeaderRowCount, 1);
  EXPECT_EQ(p->LastValueFields, (std::vector<std::u16string>{u"Sum of Sales"}));
  EXPECT_TRUE(Book.Modified());
}

// The column field adds a header row, so the products stand in row 4 and the regions start in row
// 5. West has no Apples record and shows 0, not an empty cell.
TEST_F(PivotEngineTest, ColumnFieldAddsColumnLabelsZerosAndGrandTotalColumn) {
  TPivotTable* p = Pivot();
  p->AddField(Field(0, pfrRow));
  p->AddField(Field(1, pfrColumn));
  p->AddField(Field(2, pfrValue));
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, p));
  EXPECT_EQ(Grid(u"E3:H8"), (Rows{"Sum of Sales|Column Labels||", "Row Labels|Apples|Pears|Grand Total",
                                  "East|10|30|40", "West|0|20|20", "North|40|0|40", "Grand Total|50|50|100"}));
  EXPECT_EQ(p->LastBody, TCellRange::FromA1(u"E3:H8"));
  EXPECT_EQ(p->HeaderRowCount, 2);

  // Two value fields: a row of value captions under each column item.
  p->AddField(Field(2, pfrValue, paCount));
  // The label column, 2 products times 2 values, and 2 grand totals make 7 columns, E to K. The
  // third header row moves the last row from 8 to 9.
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, p));
  EXPECT_EQ(p->HeaderRowCount, 3);
  EXPECT_EQ(Grid(u"E3:K9"),
            (Rows{"|Column Labels|||||", "|Apples||Pears|||",
                  "Row Labels|Sum of Sales|Count of Sales|Sum of Sales|Count of Sales|Grand Total|",
                  "East|10|1|30|1|40|2", "West|0|0|20|1|20|1", "North|40|1|0|0|40|1", "Grand Total|50|2|50|2|100|4"}));
  EXPECT_EQ(p->LastBody, TCellRange::FromA1(u"E3:K9"));
}

// Totals aggregate the records with the field's own aggregation.
TEST_F(PivotEngineTest, TotalsAggregateTheRecordsThemselves) {
  // The grand total of the averages is 100 / 4 = 25. Averaging the region results 20, 20 and 40
  // would give about 26.67, so the two methods cannot be confused.
  const struct {
    TPivotAgg Agg;
    Rows Expected;
  } cases[] = {
      {paAverage, {"East|10|30|20", "West|0|20|20", "North|40|0|40", "Grand Total|25|25|25"}},
      {paMax, {"East|10|30|30", "West|0|20|20", "North|40|0|40", "Grand Total|40|30|40"}},
      {paCount, {"East|1|1|2", "West|0|1|1", "North|1|0|1", "Grand Total|2|2|4"}},
  };
  int32_t row = 10;
  for (const auto& c : cases) {
    // Raised before use, so the tables stand at E20, E30 and E40. Each is six rows high and stays
    // clear of the next.
    row += 10;
    TPivotTable* p = Pivot(u"A1:C5", u"E" + IntToText(row));
    p->AddField(Field(0, pfrRow));
    p->AddField(Field(1, pfrColumn));
    p->AddField(Field(2, pfrValue, c.Agg));
    ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, p));
    EXPECT_EQ(Grid(u"E" + IntToText(row + 2) + u":H" + IntToText(row + 5)), c.Expected) << c.Agg;
  }
}

// Compact form puts both row fields in column E. Each region has its own average, East (10 + 30) /
// 2 = 20, with its products below.
TEST_F(PivotEngineTest, CompactGroupsAndTabularLayouts) {
  TPivotTable* p = Pivot();
  p->AddField(Field(0, pfrRow));
  p->AddField(Field(1, pfrRow));
  p->AddField(Field(2, pfrValue, paAverage));
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, p));
  EXPECT_EQ(Grid(u"E3:F11"), (Rows{"Row Labels|Average of Sales", "East|20", "Apples|10", "Pears|30", "West|20",
                                   "Pears|20", "North|40", "Apples|40", "Grand Total|25"}));
  EXPECT_EQ(FormatAt(u"E4").Alignment.Indent, 0);
  EXPECT_EQ(FormatAt(u"E5").Alignment.Indent, 1);

  p->LayoutForm = plfTabular;
  // Fields() follows the order of the AddField calls, so 2 is the value field here because two row
  // fields were added before it.
  p->Fields()[2].Agg = paSum;
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, p));
  // Row keys in order of first appearance, every level on every row.
  EXPECT_EQ(Grid(u"E3:G9"), (Rows{"Region|Product|Sum of Sales", "East|Apples|10", "West|Pears|20",
                                  "East|Pears|30", "North|Apples|40", "Grand Total||100", "||"}));
  // The old, taller output is gone.
  EXPECT_EQ(Grid(u"E10:F11"), (Rows{"|", "|"}));
  // One header, four keys and one total fill rows 3 to 8. The compact form reached row 11, so the
  // refresh had to clear rows 9 to 11.
  EXPECT_EQ(p->LastBody, TCellRange::FromA1(u"E3:G8"));
}

// The rank counts down from the largest sum: East and North share 1 with 40, and West with 20 is
// third because two rows precede it.
TEST_F(PivotEngineTest, SortByValueAndRankAmongTheColumn) {
  TPivotTable* p = Pivot();
  p->AddField(Field(0, pfrRow));
  p->AddField(Field(2, pfrValue));
  TPivotFieldRef rank = Field(2, pfrValue);
  rank.ShowAs = psaRank;
  rank.CustomName = u"Rank";
  p->AddField(rank);
  p->SortValueOrdinal = 0;
  p->SortAscending = false;
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, p));
  // Ties share a rank; totals have none.
  EXPECT_EQ(Grid(u"E3:G7"),
            (Rows{"Row Labels|Sum of Sales|Rank", "East|40|1", "North|40|1", "West|20|3", "Grand Total|100|"}));

  // The exchange sort's order of ties: X, Y tied above Z ascend to Z, Y, X.
  Put(u"J1", {u"Key", u"N"});
  Put(u"J2", {u"X", u"2"});
  Put(u"J3", {u"Y", u"2"});
  Put(u"J4", {u"Z", u"1"});
  TPivotTable* ties = Pivot(u"J1:K4", u"M1");
  ties->AddField(Field(0, pfrRow));
  ties->AddField(Field(1, pfrValue));
  // Comparing the first position with the last swaps X and Z and leaves Y in the middle. A stable
  // sort would give Z, X, Y, so another algorithm would change the visible order.
  ties->SortValueOrdinal = 0;
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, ties));
  EXPECT_EQ(Grid(u"M2:M4"), (Rows{"Z", "Y", "X"}));
  // By caption, descending.
  ties->SortValueOrdinal = -1;
  ties->SortFieldIndex = 0;
  ties->SortAscending = false;
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, ties));
  EXPECT_EQ(Grid(u"M2:M4"), (Rows{"Z", "Y", "X"}));
}

// Selections ignore case, so "east" keeps the East records. Both filters must match, which leaves
// West Pears 20 and East Pears 30, together 50. Without a row field the body is one row with an
// empty caption.
TEST_F(PivotEngineTest, FilterAreaAndOwnFilterSelections) {
  TPivotTable* p = Pivot(u"A1:C5", u"E6");
  for (int32_t f : {0, 1, 2}) p->AddField(Field(f, pfrFilter));
  p->AddField(Field(2, pfrValue));
  p->SetFilterSelection(0, {u"east", u"West"});
  p->SetFilterSelection(1, {u"Pears"});
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, p));
  // Three filter rows and a gap take the four rows above E6, so the area starts in row 2. One
  // selected item shows its text, two show their count, and no selection shows (All).
  EXPECT_EQ(Grid(u"E1:F8"), (Rows{"|", "Region|(2 items)", "Product|Pears", "Sales|(All)", "|",
                                  "Row Labels|Sum of Sales", "|50", "Grand Total|50"}));
  // Too close to the top: no filter area.
  TPivotTable* high = Pivot(u"A1:C5", u"J3");
  // Above J3 the same four rows would start at row -1, so the area is left out while the table is
  // still rendered.
  for (int32_t f : {0, 1, 2}) high->AddField(Field(f, pfrFilter));
  high->AddField(Field(2, pfrValue));
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, high));
  EXPECT_EQ(Grid(u"J1:K2"), (Rows{"|", "|"}));
  EXPECT_EQ(Grid(u"J3:K4"), (Rows{"Row Labels|Sum of Sales", "|100"}));
}

// Each value is divided by the total of its row: East has 10 / 40 = 0.25, and the total row 50 /
// 100 = 0.5.
TEST_F(PivotEngineTest, PercentOfRowAndNumberFormats) {
  TPivotTable* p = Pivot();
  p->AddField(Field(0, pfrRow));
  p->AddField(Field(1, pfrColumn));
  TPivotFieldRef share = Field(2, pfrValue);
  share.ShowAs = psaPercentOfRow;
  share.NumberFormat = u" 0.0% ";
  p->AddField(share);
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, p));
  EXPECT_EQ(Grid(u"E5:H8"), (Rows{"East|0.25|0.75|1", "West|0|1|1", "North|1|0|1", "Grand Total|0.5|0.5|1"}));
  // Spaces around the format are trimmed. It goes to the value cells and the totals, but not to
  // the captions in column E.
  EXPECT_EQ(FormatAt(u"F5").NumberFormat, u"0.0%");
  EXPECT_EQ(FormatAt(u"H8").NumberFormat, u"0.0%");
  EXPECT_EQ(FormatAt(u"E5").NumberFormat, u"General");
}

TEST_F(PivotEngineTest, BlankNamesBlankItemsAndCalculatedFields) {
  Put(u"J1", {u"Item", u"", u"Qty"});
  Put(u"J2", {u"a", u"5", u"1"});
  Put(u"J3", {u"", u"7", u"0"});
  TPivotTable* p = Pivot(u"J1:L3", u"N1");
  EXPECT_EQ(CacheOf(p)->FieldNames(), (std::vector<std::u16string>{u"Item", u"Field2", u"Qty"}));
  p->CalcFields().push_back(TPivotCalcField{u"Double", u"Field2*2"});
  p->CalcFields().push_back(TPivotCalcField{u"Ratio", u"Field2/Qty"});
  p->AddField(Field(0, pfrRow));
  p->AddField(Field(3, pfrValue));
  // The source columns take indexes 0 to 2, so Double is 3 and Ratio is 4. Formulas are worked out
  // per record: Field2*2 gives 10 and 14, and the first ratio is 5 / 1 = 5.
  TPivotFieldRef ratio = Field(4, pfrValue);
  ratio.CustomName = u"Ratio";
  p->AddField(ratio);
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, p));
  // 7 / 0 is #DIV/0! in the record and adds nothing.
  EXPECT_EQ(Grid(u"N1:P4"), (Rows{"Row Labels|Sum of Value|Ratio", "a|10|5", "(blank)|14|0", "Grand Total|24|5"}));
  // A calculated field as a row field forms its own items.
  p->ClearLayout();
  // ClearLayout drops the placed fields but keeps the calculated ones, so index 4 still means
  // Ratio.
  p->AddField(Field(4, pfrRow));
  p->AddField(Field(0, pfrValue, paCount));
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, p));
  // The error's text serves as an item caption. The count for that row is 1 although the record's
  // Item is empty.
  EXPECT_EQ(Grid(u"N2:O3"), (Rows{"5|1", "#DIV/0!|1"}));
}

// Steps of 25 put 10 and 20 into 0-25, and 30 and 40 into 25-50. The field serves twice: as a row
// it gives the bucket label, as a value the plain number to sum.
TEST_F(PivotEngineTest, GroupedItemsFormTheRowsAndTheItemLists) {
  TPivotTable* p = Pivot();
  TPivotGroupDef buckets;
  buckets.FieldIndex = 2;
  buckets.NumBy = 25;
  p->Groups().push_back(buckets);
  p->AddField(Field(2, pfrRow));
  p->AddField(Field(2, pfrValue));
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, p));
  EXPECT_EQ(Grid(u"E4:F6"), (Rows{"0-25|30", "25-50|70", "Grand Total|100"}));
  EXPECT_EQ(TPivotEngine::CollectFieldItems(&Book, p, 2), (std::vector<std::u16string>{u"0-25", u"25-50"}));
  EXPECT_EQ(TPivotEngine::GetPivotData(&Book, &WS, u"Sales", p->Dest, {u"Sales", u"25-50"}).Number, 70);
}

// The table needs E3:F7, and F7 would take the grand total. The conflict is found before the first
// write, so a refused refresh leaves even the header cells empty.
TEST_F(PivotEngineTest, RefusesToOverwriteOtherContent) {
  TPivotTable* p = Pivot();
  p->AddField(Field(0, pfrRow));
  p->AddField(Field(2, pfrValue));
  Put(u"F7", {u"keep"});
  TCellAddress blocked;
  EXPECT_FALSE(TPivotEngine::Refresh(&Book, &WS, p, &blocked));
  EXPECT_EQ(blocked.ToA1(), u"F7");
  EXPECT_EQ(Grid(u"E3:F3"), (Rows{"|"}));  // nothing written
  try {
    Sheet.RefreshPivotTable(p->Name);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"PivotTable PivotTable1 would overwrite the cell F7");
  }
  WS.ClearCell(TCellAddress::FromA1(u"F7"));
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, p));
  // Growing over its own cells is fine; over a filter row's neighbour is not.
  Put(u"A6", {u"South", u"Kale", u"5"});
  // Widening the range is enough: the refresh reads the source again, so no separate call to
  // RebuildCache is needed.
  CacheOf(p)->SourceRange = TCellRange::FromA1(u"A1:C6");
  // The note does not disturb a table without filter fields, which starts at E3. One filter row
  // and its gap begin at row 3 - 2 = 1, and then E1 is in the way.
  Put(u"E1", {u"note"});
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, p));
  EXPECT_EQ(Grid(u"E7:F8"), (Rows{"South|5", "Grand Total|105"}));
  p->AddField(Field(1, pfrFilter));
  EXPECT_FALSE(TPivotEngine::Refresh(&Book, &WS, p, &blocked));
  EXPECT_EQ(blocked.ToA1(), u"E1");
  WS.ClearCell(TCellAddress::FromA1(u"E1"));
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, p));
  EXPECT_EQ(Grid(u"E1:F1"), (Rows{"Product|(All)"}));
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, p));  // its own filter row
}

TEST_F(PivotEngineTest, ShowAsModesThatAreNotComputedAreRefused) {
  TPivotTable* p = Pivot();
  p->AddField(Field(0, pfrRow));
  p->AddField(Field(2, pfrValue));
  try {
    // The 0 is the position among the value fields. In Fields() the same field stands at 1, after
    // the row field.
    Sheet.SetPivotFieldShowAs(p->Name, 0, psaRunningTotal);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Show-as mode not supported");
  }
  EXPECT_EQ(p->Fields()[1].ShowAs, psaNormal);
  // Set by other means (a file): the cells show #N/A, never the raw values.
  p->Fields()[1].ShowAs = psaDifferenceFrom;
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, p));
  EXPECT_EQ(Grid(u"F4:F7"), (Rows{"#N/A", "#N/A", "#N/A", "#N/A"}));
}

TEST_F(PivotEngineTest, CacheRebuildKeepsUnchangedRecordsAndReadsOtherSources) {
  TPivotTable* p = Pivot();
  TPivotCache* cache = CacheOf(p);
  ASSERT_EQ(cache->Rows.size(), 4u);
  // The address of the record buffer tells whether a rebuild replaced the records. When the source
  // cells are unchanged, the old storage stays in place.
  const std::vector<TCellValue>* before = cache->Rows.data();
  TPivotEngine::RebuildCache(&Book, cache);
  EXPECT_EQ(cache->Rows.data(), before);
  TCell formula;
  formula.Value = TCellValue::FromFormula(u"=1+1");
  // The stored result 11 differs from what 1+1 gives, so finding 11 in the record shows that the
  // formula is not calculated during the rebuild.
  formula.SetCachedResult(TCellValue::FromNumber(11));
  WS.SetCell(TCellAddress::FromA1(u"C2"), formula);
  TPivotEngine::RebuildCache(&Book, cache);
  EXPECT_EQ(cache->Rows[0][2].Number, 11);  // the formula's result
  before = cache->Rows.data();
  TPivotEngine::RebuildCache(&Book, cache);
  EXPECT_EQ(cache->Rows.data(), before);

  // Consolidation ranges: one record per value cell.
  TWorksheet* other = Book.AddSheet(u"Q 2");
  TCell cell;
  cell.Value = TCellValue::FromText(u"Jan");
  other->SetCell(TCellAddress{2, 1}, cell);
  cell.Value = TCellValue::FromText(u"Rent");
  other->SetCell(TCellAddress{1, 2}, cell);
  cell.Value = TCellValue::FromNumber(7);
  other->SetCell(TCellAddress{2, 2}, cell);
  // A sheet name with a space is quoted. The unknown sheet yields no record but keeps its number,
  // so the third range is still Range3.
  TPivotTable* multi = Sheet.AddPivotTableMulti(u"M", {u"'Q 2'!A1:B2", u"Missing!A1:B2", u"A1:B2"}, u"P1");
  const TPivotCache* mc = CacheOf(multi);
  EXPECT_EQ(mc->FieldNames(), (std::vector<std::u16string>{u"Page", u"Row", u"Column", u"Value"}));
  ASSERT_EQ(mc->Rows.size(), 2u);
  // The first row of a range gives the column captions and its first column the row captions: B2 =
  // 7 becomes Range1, Rent, Jan, 7.
  EXPECT_EQ(mc->Rows[0][0].Text, u"Range1");
  EXPECT_EQ(mc->Rows[0][1].Text, u"Rent");
  EXPECT_EQ(mc->Rows[0][2].Text, u"Jan");
  EXPECT_EQ(mc->Rows[0][3].Number, 7);
  EXPECT_EQ(mc->Rows[1][0].Text, u"Range3");
  EXPECT_EQ(mc->Rows[1][3].Text, u"Apples");

  // An OLAP cache is materialised from its connection.
  auto conn = std::make_unique<TOlapConnection>(u"Cube");
  conn->SetMockMembers(u"[Region]", {u"North", u"South"});
  Book.Connections().Add(std::move(conn));
  TPivotTable* olap = Sheet.AddPivotTableOlap(u"O", u"Cube", u"T1");
  CacheOf(olap)->ClearData();
  TPivotEngine::RebuildCache(&Book, CacheOf(olap));
  EXPECT_EQ(CacheOf(olap)->Rows.size(), 2u);
}

TEST_F(PivotEngineTest, FixedStyleOfHeaderBandsGroupsAndTotals) {
  TPivotTable* p = Pivot();
  p->AddField(Field(0, pfrRow));
  p->AddField(Field(1, pfrRow));
  p->AddField(Field(2, pfrValue));
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, p));
  const TCellFormat header = FormatAt(u"F3");
  EXPECT_EQ(header.Fill.ForegroundColor.ARGB, 0xFF5B9BD5u);
  EXPECT_TRUE(header.Font.Bold);
  EXPECT_EQ(header.Font.Color.ARGB, 0xFFFFFFFFu);
  const TCellFormat group = FormatAt(u"E4");  // East
  EXPECT_EQ(group.Fill.ForegroundColor.ARGB, 0xFFDDEBF7u);
  EXPECT_TRUE(group.Font.Bold);
  // Rows after the header alternate: E5 (the second) banded, E6 not; indents kept.
  EXPECT_EQ(FormatAt(u"E5").Fill.ForegroundColor.ARGB, 0xFFF2F2F2u);
  EXPECT_EQ(FormatAt(u"E6").Fill.PatternType, 0);
  EXPECT_EQ(FormatAt(u"E5").Alignment.Indent, 1);
  EXPECT_EQ(FormatAt(u"E6").Alignment.Indent, 1);
  EXPECT_FALSE(FormatAt(u"E6").Font.Bold);
  const TCellFormat total = FormatAt(u"F11");
  EXPECT_EQ(WS.GetCellAt(5, 11).Value.Text, u"Grand Total");
  EXPECT_EQ(total.Fill.ForegroundColor.ARGB, 0xFFBDD7EEu);
  EXPECT_TRUE(total.Font.Bold);
  for (const TBorderSide& side : {total.Border.Left, total.Border.Top, total.Border.Right, total.Border.Bottom}) {
    EXPECT_EQ(side.Style, blsThin);
    EXPECT_EQ(side.Color.ARGB, 0xFF8EA9DBu);
  }
  // An empty value cell of a data row keeps no border; in a header row it is styled.
  TPivotTable* cols = Pivot(u"A1:C5", u"J3");
  cols->AddField(Field(0, pfrRow));
  cols->AddField(Field(1, pfrColumn));
  cols->AddField(Field(2, pfrValue));
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, cols));
  // K5 held East's value for Apples. Styling again without a refresh leaves it empty, so the rule
  // for empty cells applies.
  WS.ClearCell(TCellAddress::FromA1(u"K5"));
  TPivotEngine::ApplyVisualStyle(&Book, &WS, cols);
  EXPECT_EQ(FormatAt(u"K5").Border.Left.Style, blsNone);
  EXPECT_EQ(FormatAt(u"M3").Border.Left.Style, blsThin);  // empty header cell
}

TEST_F(PivotEngineTest, SlicersFilterTheRecordsAndItemListsComeFromTheCache) {
  TPivotTable* p = Pivot();
  p->AddField(Field(0, pfrRow));
  p->AddField(Field(2, pfrValue));
  Sheet.RefreshPivotTable(p->Name);
  Sheet.AddSlicer(u"Regions", p->Name, u"Region", u"M1");
  // Setting the selection also refreshes the table, so the grid can be read at once. Matching
  // ignores case, and 40 + 40 = 80 remain.
  Sheet.SetSlicerSelection(u"Regions", {u"EAST", u"North"});
  EXPECT_EQ(Grid(u"E4:F6"), (Rows{"East|40", "North|40", "Grand Total|80"}));
  EXPECT_EQ(Grid(u"E7:F7"), (Rows{"|"}));

  // Two slicers on one field: the last one decides; an empty one clears.
  TPivotCache* cache = CacheOf(p);
  // This slicer sits on field 0 of the same cache and selects nothing. As it comes after Regions
  // in the list, it removes the filter that Regions had set.
  auto second = std::make_unique<TSheetSlicer>(u"Again", skSlicer, cache->Id, 0, TCellAddress{1, 1});
  WS.Slicers().Add(std::move(second));
  TPivotEngine::ApplySlicerFilters(&Book, &WS);
  EXPECT_TRUE(cache->SlicerFilters().empty());

  // Item lists: case duplicates dropped, ordinal order, "(blank)" for empty.
  Put(u"J1", {u"Letter"});
  Put(u"J2", {u"b"});
  Put(u"J3", {u"A"});
  Put(u"J4", {u"a"});
  // J5 is not filled, so the range ends with an empty record. By character code "(" comes before
  // "A" and "A" before "b"; of "A" and "a" the first one met is kept.
  TPivotTable* letters = Pivot(u"J1:J5", u"L1");
  EXPECT_EQ(TPivotEngine::CollectFieldItems(&Book, letters, 0),
            (std::vector<std::u16string>{u"(blank)", u"A", u"b"}));
  EXPECT_TRUE(TPivotEngine::CollectFieldItems(&Book, letters, -1).empty());
}

TEST_F(PivotEngineTest, LinkedChartsFollowTheBody) {
  TWorksheet& data = *Book.AddSheet(u"Data");
  TPivotTable pivot(u"Sales", 1, TCellAddress{2, 3});
  // The chart ranges come from this body: without header row 3 the data starts in row 4, column B
  // gives the categories and C to E the values.
  pivot.LastBody = TCellRange::FromA1(u"B3:E10");
  auto chart = std::make_unique<TSheetDrawing>();
  chart->Kind = sdkChart;
  chart->LinkedPivotName = u"sales";
  TSheetDrawing* linked = chart.get();
  data.Drawings().Add(std::move(chart));
  TPivotEngine::SyncPivotCharts(&Book, &data, &pivot);
  ASSERT_EQ(linked->Series().size(), 1u);
  EXPECT_EQ(linked->Series()[0].Title, u"Sales");
  EXPECT_EQ(linked->Series()[0].ValuesFormula, u"Data!C4:E10");
  EXPECT_EQ(linked->Series()[0].CategoriesFormula, u"Data!B4:B10");
}

TEST_F(PivotEngineTest, FilterTargetsOfFilterAndHeaderCells) {
  TPivotTable* p = Pivot(u"A1:C5", u"E6");
  p->AddField(Field(2, pfrFilter));
  p->AddField(Field(1, pfrFilter));
  p->AddField(Field(0, pfrRow));
  p->AddField(Field(1, pfrColumn));
  p->AddField(Field(2, pfrValue));
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, p));
  TPivotTable* found = nullptr;
  int32_t field = -1;
  // The start value differs from the expected -1, so the call itself must write the ordinal, also
  // for cells that are no target.
  int32_t ordinal = 5;
  // Two filter rows and a gap above E6 put field 2 in row 3 and field 1 in row 4. In the header,
  // F6 stands for the column field and E7 for the row field, while E6 holds the value caption.
  const struct {
    std::u16string Cell;
    int32_t Field;
  } cases[] = {{u"F6", 1}, {u"F4", 1}, {u"F3", 2}, {u"E7", 0}, {u"E6", -1}, {u"G6", -1}};
  for (const auto& c : cases) {
    const TCellAddress a = TCellAddress::FromA1(c.Cell);
    EXPECT_EQ(TPivotEngine::ResolveFilterTarget(&WS, a.Col, a.Row, found, field, ordinal), c.Field >= 0);
    EXPECT_EQ(field, c.Field) << U8(c.Cell);
    EXPECT_EQ(ordinal, -1);
    EXPECT_EQ(TPivotEngine::IsFilterHeaderCell(&WS, a.Col, a.Row), c.Field >= 0);
  }
}

TEST_F(PivotEngineTest, GetPivotDataAggregatesMatchingRecords) {
  TPivotTable* p = Pivot();
  p->AddField(Field(0, pfrRow));
  p->AddField(Field(2, pfrValue, paAverage));
  ASSERT_TRUE(TPivotEngine::Refresh(&Book, &WS, p));
  auto ask = [&](std::u16string_view AField, const std::vector<std::u16string>& APairs,
                 TCellAddress ARef = TCellAddress::FromA1(u"F5")) {
    return TPivotEngine::GetPivotData(&Book, &WS, AField, ARef, APairs).ToDisplayString();
  };
  // The caption says sum, yet the field averages: 100 / 4 = 25.
  EXPECT_EQ(ask(u"sum of sales", {}), u"25");  // the field's own aggregation
  EXPECT_EQ(ask(u"Sales", {u"region", u"EAST"}), u"20");
  // A pair with an unknown field name is passed over, and so is a last name without an item;
  // Region = East remains.
  EXPECT_EQ(ask(u"Average of Sales", {u"Region", u"East", u"Nothing", u"x", u"Product"}), u"20");
  EXPECT_EQ(ask(u"Sales", {u"Region", u"East", u"Product", u"Apples"}), u"10");
  EXPECT_EQ(ask(u"Sales", {u"Region", u"West", u"Product", u"Apples"}), u"0");  // no such combination
  EXPECT_EQ(ask(u"Sales", {u"Region", u"South"}), u"#REF!");                    // an item held nowhere
  EXPECT_EQ(ask(u"Sales", {}, TCellAddress::FromA1(u"Z99")), u"#REF!");
  EXPECT_EQ(ask(u"Sales", {}, p->Dest), u"25");
  EXPECT_EQ(ask(u"anything", {}), u"25");  // the one value field
  EXPECT_EQ(ask(u"", {}), u"#REF!");
  // No cache has this id. The table is still found but its records are not, hence #N/A instead of
  // #REF!.
  p->CacheId = 99;
  EXPECT_EQ(ask(u"Sales", {}), u"#N/A");
}

TEST_F(PivotEngineTest, PivotFilterCommandRefreshesAndUndoes) {
  TPivotTable* p = Pivot();
  p->AddField(Field(0, pfrRow));
  p->AddField(Field(2, pfrValue));
  Sheet.RefreshPivotTable(p->Name);
  // After the field index the arguments come in old and new pairs: filter set or not, items, sort
  // field, sort ordinal, direction. Executing applies the new values and Undo the old ones, each
  // with a refresh.
  Book.UndoManager().ExecuteCommand(std::make_shared<TPivotFilterCommand>(
      &Book, 0, p->Name, 0, false, true, std::vector<std::u16string>{}, std::vector<std::u16string>{u"West"}, -1,
      -1, -1, -1, true, true));
  EXPECT_EQ(Grid(u"E4:F6"), (Rows{"West|20", "Grand Total|20", "|"}));
  Book.UndoManager().Undo();
  EXPECT_EQ(Grid(u"E4:F7"), (Rows{"East|40", "West|20", "North|40", "Grand Total|100"}));
}

// With West alone the table needs E3:F5, so F7 can hold text. Without the filter it needs E3:F7
// and runs into that text.
TEST_F(PivotEngineTest, RefusedPivotFilterCommandKeepsTheOldFilter) {
  TPivotTable* p = Pivot();
  p->AddField(Field(0, pfrRow));
  p->AddField(Field(2, pfrValue));
  p->SetFilterSelection(0, {u"West"});
  Sheet.RefreshPivotTable(p->Name);
  Put(u"F7", {u"keep"});  // in the way of the unfiltered table
  const bool couldUndo = Book.UndoManager().CanUndo();
  try {
    Book.UndoManager().ExecuteCommand(std::make_shared<TPivotFilterCommand>(
        &Book, 0, p->Name, 0, true, false, std::vector<std::u16string>{u"West"}, std::vector<std::u16string>{}, -1,
        0, -1, -1, true, false));
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"PivotTable PivotTable1 would overwrite the cell F7");
  }
  // A command that throws has to put back the filter and both sort settings, and it must not enter
  // the undo list.
  EXPECT_EQ(p->FilterSelections(), (TPivotFieldItems{{0, {u"West"}}}));
  EXPECT_EQ(p->SortFieldIndex, -1);
  EXPECT_TRUE(p->SortAscending);
  EXPECT_EQ(Grid(u"E4:F7"), (Rows{"West|20", "Grand Total|20", "|", "|keep"}));
  EXPECT_EQ(Book.UndoManager().CanUndo(), couldUndo);
  // Once the way is clear, a refresh shows the table as its filter says.
  WS.ClearCell(TCellAddress::FromA1(u"F7"));
  Sheet.RefreshPivotTable(p->Name);
  EXPECT_EQ(Grid(u"E4:F5"), (Rows{"West|20", "Grand Total|20"}));
}

}  // namespace
