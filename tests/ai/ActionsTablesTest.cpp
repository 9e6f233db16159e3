/*
 * Checks the workbook actions offered to the AI: sorting, filtering, finding, replacing and
 * handling tables. The tests write cells straight into a sheet, call the CorvaniteAI functions and
 * compare both the text they return and the state of the sheet afterwards. Bad ranges and names
 * come back as texts starting with "Error:", while the key sort and the replace report a missing
 * workbook or sheet outside their return value, where MessageOf picks it up. Sorting and replacing
 * are also checked by their undo steps, because a call that changes nothing must not leave one.
 */
#include "Corvanite.AI.Actions.h"

#include "Corvanite.AutoFilter.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace corvanite {
namespace {

using test::MessageOf;

class AIActionsTables : public ::testing::Test {
 protected:
  TWorkbook Book;
  TWorksheet* Sheet = Book.GetSheet(0);
  const TCorvaniteStyleSheet* Styles = &Book.StyleSheet();

  // Writes past the undo manager: the tests below count one step after their first action, so
  // these writes must add none.
  void Put(int32_t ACol, int32_t ARow, TCellValue AValue) {
    TCell cell;
    cell.Value = std::move(AValue);
    Sheet->SetCell(TCellAddress{ACol, ARow}, cell);
  }
  void PutColumn(int32_t ACol, int32_t AFirstRow, const std::vector<TCellValue>& AValues) {
    for (size_t i = 0; i < AValues.size(); ++i) Put(ACol, AFirstRow + static_cast<int32_t>(i), AValues[i]);
  }
  [[nodiscard]] std::u16string Text(int32_t ACol, int32_t ARow) const {
    return Sheet->GetDisplayText(TCellAddress{ACol, ARow}, Styles);
  }
  // Both end rows are included. Texts are compared as displayed, so the number 10 reads "10" and
  // an empty cell reads "".
  [[nodiscard]] std::vector<std::u16string> Column(int32_t ACol, int32_t AFirst, int32_t ALast) const {
    std::vector<std::u16string> texts;
    for (int32_t r = AFirst; r <= ALast; ++r) texts.push_back(Text(ACol, r));
    return texts;
  }
  // Keys are {column, ascending} pairs. The first key decides and the later ones only break its
  // ties.
  std::u16string Sort(std::u16string_view ARange, std::vector<TCorvaniteAISortKey> AKeys, bool AHeader = false) {
    return CorvaniteAISortRangeKeys(&Book, 0, Sheet, Styles, ARange, AKeys, AHeader);
  }
  [[nodiscard]] size_t Steps() const { return Book.UndoManager().UndoCount(); }
};

TEST_F(AIActionsTables, KeyColumnsResolveAgainstTheRange) {
  // A sheet column inside the range, else a position within it, else the first column.
  const struct {
    int32_t Key;
    const char16_t* Column;
  } cases[] = {{3, u"C"}, {1, u"B"}, {9, u"B"}, {4, u"D"}, {2, u"B"}, {0, u"B"}, {-1, u"B"}};
  // In B2:D10, 3 is sheet column C although the third position would be D; 1 lies left of the
  // range and so means the first position, B; 9 fits neither way and falls back to B. The chosen
  // column is read out of the returned text, so the sheet can stay empty.
  for (const auto& c : cases) {
    const std::u16string text = CorvaniteAIFilterColumn(Sheet, Styles, u"B2:D10", c.Key, u"x", false, false);
    EXPECT_NE(text.find(u" column " + std::u16string(c.Column) + u" match"), std::u16string::npos)
        << c.Key << ": " << U8(text);
  }
}

TEST_F(AIActionsTables, SortOrdersRowsAsTheComparisonSays) {
  // Numbers compare as numbers; a pair with an empty cell or a text compares as text.
  PutColumn(1, 1, {TCellValue::FromNumber(10), TCellValue::FromNumber(9), TCellValue::Empty(), TCellValue::FromText(u"apple")});
  PutColumn(2, 1, {TCellValue::FromText(u"r1"), TCellValue::FromText(u"r2"), TCellValue::FromText(u"r3"), TCellValue::FromText(u"r4")});
  EXPECT_EQ(Sort(u"A1:B4", {{1, true}}), u"Sorted A1:B4 by 1 key(s), 4 data rows");
  // The empty cell's "" sorts before everything, 9 goes before 10 because both are numbers, and
  // "10" goes before "apple" as text. Compared purely as texts, 10 would have come before 9.
  EXPECT_EQ(Column(1, 1, 4), (std::vector<std::u16string>{u"", u"9", u"10", u"apple"}));
  EXPECT_EQ(Column(2, 1, 4), (std::vector<std::u16string>{u"r3", u"r2", u"r1", u"r4"}));  // whole rows move
  ASSERT_EQ(Steps(), 1u);
  EXPECT_EQ(Book.UndoManager().PeekUndo()->Description(), u"AI sort");
  // The rows already stand in the order asked for, so the call says so and the number of undo
  // steps stays at 1.
  EXPECT_EQ(Sort(u"A1:B4", {{1, true}}), u"Range already sorted");
  EXPECT_EQ(Steps(), 1u);
  Book.UndoManager().Undo();
  EXPECT_EQ(Column(1, 1, 4), (std::vector<std::u16string>{u"10", u"9", u"", u"apple"}));
}

TEST_F(AIActionsTables, SortByKeysWithHeaderAndMovedFormulas) {
  Put(1, 1, TCellValue::FromText(u"Region"));
  Put(2, 1, TCellValue::FromText(u"Amount"));
  const char16_t* regions[] = {u"west", u"East", u"west", u"east"};
  const double amounts[] = {5, 7, 9, 3};
  for (int i = 0; i < 4; ++i) {
    Put(1, i + 2, TCellValue::FromText(regions[i]));
    Put(2, i + 2, TCellValue::FromNumber(amounts[i]));
    Put(3, i + 2, TCellValue::FromFormula(u"=B" + IntToText(i + 2) + u"*2"));
  }
  // Region ascending (case ignored), then amount descending.
  EXPECT_EQ(Sort(u"A1:C5", {{1, true}, {2, false}}, true), u"Sorted A1:C5 by 2 key(s), 4 data rows");
  // The data rows go in as west 5, East 7, west 9, east 3. East and east tie on the first key, so
  // the amount puts 7 before 3, and in the same way west 9 goes before west 5. The header keeps
  // row 1.
  EXPECT_EQ(Column(1, 1, 5), (std::vector<std::u16string>{u"Region", u"East", u"east", u"west", u"west"}));
  EXPECT_EQ(Column(2, 2, 5), (std::vector<std::u16string>{u"7", u"3", u"9", u"5"}));
  // The formula of row 5 (=B5*2, amount 3) now sits in row 3 and follows its row.
  EXPECT_EQ(Sheet->GetCell(TCellAddress{3, 3}).Value.Formula, u"=B3*2");
  // This row is west 5, which came from row 2 with =B2*2; three rows further down the reference
  // reads B5.
  EXPECT_EQ(Sheet->GetCell(TCellAddress{3, 5}).Value.Formula, u"=B5*2");

  TWorkbook other;
  TWorksheet* sheet = other.GetSheet(0);
  for (int r = 1; r <= 5; ++r) {
    TCell cell;
    // Column A counts down 5, 4, 3, 2, 1, so an ascending sort of rows 2 to 5 turns them round.
    cell.Value = TCellValue::FromNumber(6 - r);
    sheet->SetCell(TCellAddress{1, r}, cell);
  }
  TCell formula;
  formula.Value = TCellValue::FromFormula(u"=A5*2");
  sheet->SetCell(TCellAddress{2, 5}, formula);
  // The range starts below row 1, which shows that a formula shifts by the sheet rows it travels:
  // from row 5 to row 2 is three up, so A5 becomes A2. The sort also has to work without a style
  // sheet here.
  EXPECT_EQ(CorvaniteAISortRangeKeys(&other, 0, sheet, nullptr, u"A2:B5", {{1, true}}, false),
            u"Sorted A2:B5 by 1 key(s), 4 data rows");
  EXPECT_EQ(sheet->GetCell(TCellAddress{2, 2}).Value.Formula, u"=A2*2");  // moved from row 5 to row 2
}

TEST_F(AIActionsTables, SortLimitsAndRefusals) {
  // 37 and 101 share no factor, so column A has no repeats in 51 rows, and it starts out unsorted:
  // its first three values are 38, 75 and 11.
  for (int r = 1; r <= 51; ++r)
    for (int c = 1; c <= 50; ++c) Put(c, r, TCellValue::FromNumber((r * 37 + c) % 101));
  EXPECT_EQ(Sort(u"A1:AX50", {{1, true}}), u"Sorted A1:AX50 by 1 key(s), 50 data rows");  // 2,500 cells
  EXPECT_EQ(Sort(u"A1:AX51", {{1, true}}), u"Error: range too large to sort");
  // The limit counts data cells only, so 51 rows less the header make 50 x 50 = 2,500 again. Row
  // 51 holds 70 in column A, below the 75 that the first sort placed above it, so there is still a
  // row to move and the answer is not "Range already sorted".
  EXPECT_EQ(Sort(u"A1:AX51", {{1, true}}, true), u"Sorted A1:AX51 by 1 key(s), 50 data rows");
  EXPECT_EQ(Sort(u"A1:B1", {{1, true}}, true), u"Error: no data rows to sort");
  EXPECT_EQ(Sort(u"A1:B3", {}), u"Error: no sort keys");
  EXPECT_EQ(Sort(u"what", {{1, true}}), u"Error: invalid range");
  // The returned text is cast away, so what is compared is the message MessageOf gets from the
  // failing call, not an "Error:" string.
  EXPECT_EQ(MessageOf([&] { (void)CorvaniteAISortRangeKeys(&Book, 0, nullptr, Styles, u"A1", {{1, true}}, false); }),
            u"SortRange: missing workbook/sheet");
}

// Numbers against texts compare as texts, so 9 < 10 < "5a" < 9 is a cycle:
// a standard sort may then read outside the list. The sort stays in bounds
// and gives the same order on every run.
TEST_F(AIActionsTables, InconsistentComparisonsStayInBoundsAndRepeat) {
  std::vector<std::vector<std::u16string>> runs;
  // Each run fills a new workbook with the same values. Sorting one book twice would start the
  // second run from sorted rows and say nothing about repeatability.
  for (int run = 0; run < 2; ++run) {
    TWorkbook book;
    TWorksheet* sheet = book.GetSheet(0);
    for (int r = 1; r <= 600; ++r) {
      TCell cell;
      // 613 is prime, so the 600 values of v all differ. About a third become texts: row 1 gives
      // 563 and stays a number, row 2 gives 513, a multiple of 3, and becomes "3a".
      const int v = (r * 7919) % 613;
      cell.Value = v % 3 == 0 ? TCellValue::FromText(IntToText(v % 10) + u"a") : TCellValue::FromNumber(v);
      sheet->SetCell(TCellAddress{1, r}, cell);
      TCell second;
      // The leading key has just four values, so each of them covers 150 rows that only the mixed
      // column can put in order.
      second.Value = TCellValue::FromNumber(r % 4);
      sheet->SetCell(TCellAddress{2, r}, second);
    }
    EXPECT_EQ(CorvaniteAISortRangeKeys(&book, 0, sheet, nullptr, u"A1:B600", {{2, false}, {1, true}}, false).substr(0, 6),
              u"Sorted");
    std::vector<std::u16string> order;
    for (int r = 1; r <= 600; ++r) order.push_back(sheet->GetDisplayText(TCellAddress{1, r}, nullptr));
    runs.push_back(std::move(order));
  }
  EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(AIActionsTables, SingleKeySortGoesThroughTheAuthoringApi) {
  PutColumn(1, 1, {TCellValue::FromNumber(3), TCellValue::FromNumber(1), TCellValue::FromNumber(2)});
  EXPECT_EQ(CorvaniteAISortRange(&Book, 0, Sheet, Styles, u"A1:A3", 1, false, false), u"Sorted A1:A3");
  EXPECT_EQ(Column(1, 1, 3), (std::vector<std::u16string>{u"3", u"2", u"1"}));
  // The step is named "Sort" and not "AI sort" as after a sort by keys, which tells the two paths
  // apart.
  EXPECT_EQ(Book.UndoManager().PeekUndo()->Description(), u"Sort");
  // Here the missing workbook is reported in the returned text with "Error: " in front, unlike in
  // the sort by keys.
  EXPECT_EQ(CorvaniteAISortRange(nullptr, 0, Sheet, Styles, u"A1:A3", 1, true, false),
            u"Error: SortRange: missing workbook/sheet");
}

TEST_F(AIActionsTables, FilterAndClear) {
  PutColumn(1, 1, {TCellValue::FromText(u"Name"), TCellValue::FromText(u"Ann"), TCellValue::FromText(u"Bob"),
                   TCellValue::FromText(u"ann"), TCellValue::FromText(u"Annabel")});
  // The header is not counted, which leaves four rows. A whole match with case respected keeps row
  // 2 and hides Bob, ann and Annabel.
  EXPECT_EQ(CorvaniteAIFilterColumn(Sheet, Styles, u"A1:A5", 1, u"Ann", false, true),
            u"AutoFilter on A1:A5 column A match \"Ann\": 1 visible, 3 hidden");
  // A match anywhere in the text with case ignored keeps rows 2, 4 and 5 and hides only Bob. The
  // counts show that the first filter no longer applies.
  EXPECT_EQ(CorvaniteAIFilterColumn(Sheet, Styles, u"A1:A5", 1, u"ann", true, false),
            u"AutoFilter on A1:A5 column A match \"ann\": 3 visible, 1 hidden");
  EXPECT_TRUE(Sheet->Sizing().IsRowHidden(3));
  EXPECT_EQ(CorvaniteAIClearRowFilter(Sheet), u"Cleared AutoFilter (rows unhidden)");
  EXPECT_FALSE(Sheet->Sizing().IsRowHidden(3));
  // With no AutoFilter left on the sheet, rows hidden directly are unhidden as well, and the
  // answer then gives their number.
  Sheet->Sizing().SetRowHidden(2, true);
  Sheet->Sizing().SetRowHidden(4, true);
  EXPECT_EQ(CorvaniteAIClearRowFilter(Sheet), u"Cleared row filter (2 row(s) unhidden)");
  EXPECT_EQ(CorvaniteAIFilterColumn(Sheet, Styles, u"?", 1, u"x", false, false), u"Error: invalid range");
  EXPECT_EQ(CorvaniteAIFilterColumn(nullptr, Styles, u"A1", 1, u"x", false, false), u"Error: no active sheet");
  EXPECT_EQ(CorvaniteAIClearRowFilter(nullptr), u"Error: no active sheet");
}

TEST_F(AIActionsTables, FindInTextsOrFormulas) {
  PutColumn(1, 1, {TCellValue::FromNumber(1), TCellValue::FromNumber(2), TCellValue::FromNumber(3)});
  TCell sum;
  sum.Value = TCellValue::FromFormula(u"=SUM(A1:A3)");
  // Gives the formula a 6 to display, which the results below print as A4=6.
  sum.SetCachedResult(TCellValue::FromNumber(6));
  Sheet->SetCell(TCellAddress{1, 4}, sum);
  Put(2, 1, TCellValue::FromText(u"Summary"));
  // An empty range finds cells in both columns, listed row by row, so B1 comes before A4. A4
  // matches through its formula but is listed with its displayed value.
  EXPECT_EQ(CorvaniteAIFindCells(Sheet, Styles, u"", u"sum", false, true), u"2 match(es):\r\nB1=Summary\r\nA4=6\r\n");
  // With case respected, "sum" is not in "=SUM(A1:A3)". The next call ignores case but looks only
  // at displayed texts, where A4 is just 6.
  EXPECT_EQ(CorvaniteAIFindCells(Sheet, Styles, u"A1:A4", u"sum", true, true), u"No matches for \"sum\"");
  EXPECT_EQ(CorvaniteAIFindCells(Sheet, Styles, u"A1:A4", u"sum", false, false), u"No matches for \"sum\"");
  EXPECT_EQ(CorvaniteAIFindCells(Sheet, Styles, u"A1:A4", u"6", false, false), u"1 match(es):\r\nA4=6\r\n");
  EXPECT_EQ(CorvaniteAIFindCells(Sheet, Styles, u"", u"", false, false), u"No matches for \"\"");
  EXPECT_EQ(CorvaniteAIFindCells(Sheet, Styles, u"A1:A2501", u"1", false, false), u"Error: search range too large");
  EXPECT_EQ(CorvaniteAIFindCells(nullptr, Styles, u"", u"x", false, false), u"Error: no active sheet");
  // One hit per row makes C50 the fiftieth, so the list must end there while the total still says
  // 60.
  for (int r = 1; r <= 60; ++r) Put(3, r, TCellValue::FromText(u"hit"));
  const std::u16string many = CorvaniteAIFindCells(Sheet, Styles, u"C1:C60", u"HIT", false, false);
  EXPECT_EQ(many.substr(0, 29), u"60 matches (showing first 50)");
  EXPECT_NE(many.find(u"C50=hit\r\n"), std::u16string::npos);
  EXPECT_EQ(many.find(u"C51="), std::u16string::npos);
}

TEST_F(AIActionsTables, ReplaceTextsNumbersAndFormulas) {
  Put(1, 1, TCellValue::FromNumber(100));
  Put(1, 2, TCellValue::FromFormula(u"=A1+1"));
  Put(1, 3, TCellValue::FromText(u"One1"));
  Put(1, 4, TCellValue::FromBoolean(true));
  // 100 is searched by its display text and One1 becomes One2. The formula in A2 is passed over
  // and the boolean shows no 1, so two cells are counted.
  EXPECT_EQ(CorvaniteAIReplaceCells(&Book, 0, Sheet, Styles, u"1", u"2", u"A1:A4", false, false),
            u"Replaced 2 cell(s): \"1\" \u2192 \"2\"");
  const TCell number = Sheet->GetCell(TCellAddress{1, 1});
  EXPECT_EQ(number.Value.Kind, cvkText);  // the number's display text, now a text
  EXPECT_EQ(number.Value.Text, u"200");
  EXPECT_EQ(Sheet->GetCell(TCellAddress{1, 2}).Value.Formula, u"=A1+1");  // formulas are skipped
  EXPECT_EQ(Sheet->GetCell(TCellAddress{1, 3}).Value.Text, u"One2");
  // With formulas included, every 1 in the formula text is replaced, even the row number of the
  // reference. The count is of cells, so two changes within one formula still give 1.
  EXPECT_EQ(CorvaniteAIReplaceCells(&Book, 0, Sheet, Styles, u"1", u"2", u"A2", false, true),
            u"Replaced 1 cell(s): \"1\" \u2192 \"2\"");
  EXPECT_EQ(Sheet->GetCell(TCellAddress{1, 2}).Value.Formula, u"=A2+2");
  // The boolean's displayed text differs from "true" only in case, so this call finds nothing and
  // the next one, which ignores case, replaces it.
  EXPECT_EQ(CorvaniteAIReplaceCells(&Book, 0, Sheet, Styles, u"true", u"no", u"A4", true, false),
            u"No replacements for \"true\"");
  EXPECT_EQ(CorvaniteAIReplaceCells(&Book, 0, Sheet, Styles, u"true", u"no", u"A4", false, false),
            u"Replaced 1 cell(s): \"true\" \u2192 \"no\"");
  // The call without replacements left no step. The undos run from newest to oldest, so the third
  // one brings A1 back as the number 100.
  EXPECT_EQ(Steps(), 3u);
  Book.UndoManager().Undo();
  Book.UndoManager().Undo();
  Book.UndoManager().Undo();
  EXPECT_EQ(Sheet->GetCell(TCellAddress{1, 1}).Value.Number, 100);
  EXPECT_EQ(CorvaniteAIReplaceCells(&Book, 0, Sheet, Styles, u"x", u"y", u"A1:A2501", false, false),
            u"Error: replace range too large");
  EXPECT_EQ(MessageOf([&] { (void)CorvaniteAIReplaceCells(nullptr, 0, Sheet, Styles, u"x", u"y", u"", false, false); }),
            u"ReplaceCells: missing workbook/sheet");
}

TEST_F(AIActionsTables, TablesAreNamedListedAndDeleted) {
  PutColumn(1, 1, {TCellValue::FromText(u"Name"), TCellValue::FromText(u"Ann")});
  PutColumn(2, 1, {TCellValue::FromText(u"Amount"), TCellValue::FromNumber(5)});
  // The name is trimmed and the reversed corners are put in order. The column names then come from
  // the header cells in row 1.
  EXPECT_EQ(CorvaniteAICreateTable(Sheet, u" Sales ", u"B2:A1", true, true), u"Created table \"Sales\" at A1:B2");
  EXPECT_TRUE(Sheet->AutoFilter().IsEnabled());
  EXPECT_EQ(Sheet->Tables().GetItem(0)->ColumnNames(), (std::vector<std::u16string>{u"Name", u"Amount"}));
  // An unnamed table takes the number of existing tables plus one, so the second is Table2. The
  // refused SALES adds no table, which is why the next unnamed one is Table3.
  EXPECT_EQ(CorvaniteAICreateTable(Sheet, u"", u"D1:D4", false, true), u"Created table \"Table2\" at D1:D4");
  EXPECT_EQ(CorvaniteAICreateTable(Sheet, u"SALES", u"F1:F2", true, false), u"Error: table name already exists: SALES");
  EXPECT_EQ(CorvaniteAICreateTable(Sheet, u"", u"H1:H2", true, false), u"Created table \"Table3\" at H1:H2");
  EXPECT_EQ(CorvaniteAICreateTable(Sheet, u"x", u"", true, false), u"Error: invalid range");
  EXPECT_EQ(CorvaniteAIListTables(Sheet),
            u"3 table(s):\r\n"
            u"[0] name=\"Sales\" ref=A1:B2 header=True filter=True cols=2\r\n"
            u"[1] name=\"Table2\" ref=D1:D4 header=False filter=True cols=1\r\n"
            u"[2] name=\"Table3\" ref=H1:H2 header=True filter=False cols=1\r\n");
  // A third unnamed table on a sheet of two is Table3, refused when that name is taken.
  Sheet->Tables().GetItem(1)->DisplayName = u"Shown";
  // The table is found by its changed display name with case ignored, and the answer repeats the
  // name as it was asked for.
  EXPECT_EQ(CorvaniteAIDeleteTable(Sheet, u"shown"), u"Deleted table \"shown\"");
  EXPECT_EQ(CorvaniteAICreateTable(Sheet, u"", u"J1:J2", true, false), u"Error: table name already exists: Table3");
  EXPECT_EQ(CorvaniteAIDeleteTable(Sheet, u"nope"), u"Error: table not found: nope");
  EXPECT_EQ(Text(1, 2), u"Ann");  // cells stay
  TWorkbook empty;
  EXPECT_EQ(CorvaniteAIListTables(empty.GetSheet(0)), u"No tables on the active sheet.");
  EXPECT_EQ(CorvaniteAIListTables(nullptr), u"Error: no active sheet");
}

}  // namespace
}  // namespace corvanite
