// Slicer items kept between listings while their source sheet is unchanged,
// and always those of a fresh rebuild of the cache.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Corvanite.Pivot.h"
#include "Corvanite.SheetObjectPaint.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {
namespace slicer_memo_test {

// Checks that listing a slicer's items reads the source sheet again only after that sheet has
// changed, and that the list is never out of date. The fixture tests list the items through a
// pivot cache, change the cache's records or the sheet, and list again. Comparing the items shows
// whether the list is right, and looking into the cache's records shows whether a rebuild took
// place. The last test leaves slicers aside and checks that the sheet's content version grows with
// each kind of change.
TCell TextCell(std::u16string AText) {
  TCell cell;
  cell.Value = TCellValue::FromText(std::move(AText));
  return cell;
}

// Book comes first because members are initialised in order and Sheet is fetched from it. Both
// pointers refer to objects reached through the book and are not deleted here.
struct SlicerItemsMemo : ::testing::Test {
  TWorkbook Book;
  TWorksheet* Sheet = Book.GetSheet(0);
  TPivotCache* Cache = nullptr;

  void SetUp() override {
    Sheet->SetCell(TCellAddress{1, 1}, TextCell(u"Region"));
    const char16_t* regions[] = {u"East", u"West", u"East", u"North"};
    for (int32_t i = 0; i < 4; ++i) Sheet->SetCell(TCellAddress{1, i + 2}, TextCell(regions[i]));
    Cache = Book.PivotCaches().AddNew();
    Cache->SourceSheet = Sheet->Name;
    // The range runs to row 12 although the values end at row 5, so tests can add items below
    // without touching the cache's definition.
    Cache->SourceRange = TCellRange::Create(1, 1, 1, 12);
  }
  [[nodiscard]] std::vector<std::u16string> Items() {
    // The slicer is made anew for each listing, so whatever is kept between two calls cannot live
    // in it.
    return SlicerUniqueItems(&Book, TSheetSlicer(u"Slicer_1", skSlicer, Cache->Id, 0, TCellAddress{3, 2}));
  }
};

TEST_F(SlicerItemsMemo, AnUnchangedSourceIsNotReadAgain) {
  // This first listing also fills the cache's records, which the next step overwrites. Row 0 is
  // the first value, East, since the header is no record.
  ASSERT_EQ(Items(), (std::vector<std::u16string>{u"East", u"West", u"North"}));
  // A record changed behind the sheet's back stays as it is: the cache was not rebuilt.
  Cache->Rows[0][0] = TCellValue::FromText(u"Changed");
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"East", u"West", u"North"}));
  // A rebuild would have put East back, so the altered record is the proof that the sheet was not
  // read.
  EXPECT_EQ(Cache->Rows[0][0].Text, u"Changed");
  // Any change of the source sheet rebuilds it.
  Sheet->SetCell(TCellAddress{5, 20}, TextCell(u"elsewhere"));
  // The written cell is in column 5, row 20, outside the source range. The items are the same, yet
  // the record is restored: a change anywhere on the sheet counts.
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"East", u"West", u"North"}));
  EXPECT_EQ(Cache->Rows[0][0].Text, u"East");
}

TEST_F(SlicerItemsMemo, EveryChangeOfTheSourceShowsAtOnce) {
  struct TCase {
    const char* Name;
    std::function<void(TWorksheet&)> Change;
    std::vector<std::u16string> Items;
  };
  // The cases run in order on one sheet and build on each other: South replaces West in row 3,
  // Centre fills row 6, and clearing row 5 removes North. The inserted blank row shifts the values
  // but adds no item. Reordering them would make the expected lists wrong.
  const std::vector<TCase> cases = {
      {"a cell written", [](TWorksheet& S) { S.SetCell(TCellAddress{1, 3}, TextCell(u"South")); },
       {u"East", u"South", u"North"}},
      {"a plain cell without a handler",
       [](TWorksheet& S) {
         // With no handler to call, the write must still be noticed. The handler stays unset for
         // the cases that follow.
         S.OnChange = nullptr;
         S.SetPlainCell(TCellAddress{1, 6}, cvkText, 0, u"Centre", 0);
       },
       {u"East", u"South", u"North", u"Centre"}},
      {"a cell cleared", [](TWorksheet& S) { S.ClearCell(TCellAddress{1, 5}); }, {u"East", u"South", u"Centre"}},
      {"rows inserted above", [](TWorksheet& S) { S.InsertRows(2, 1); }, {u"East", u"South", u"Centre"}},
  };
  ASSERT_EQ(Items(), (std::vector<std::u16string>{u"East", u"West", u"North"}));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Change(*Sheet);
    // What a fresh rebuild lists: a second cache over the same range.
    TPivotCache* fresh = Book.PivotCaches().AddNew();
    // Copied after the change, so both caches describe the same range. The new one has no earlier
    // listing to fall back on.
    fresh->SourceSheet = Cache->SourceSheet;
    fresh->SourceRange = Cache->SourceRange;
    const std::vector<std::u16string> rebuilt =
        SlicerUniqueItems(&Book, TSheetSlicer(u"Fresh", skSlicer, fresh->Id, 0, TCellAddress{3, 2}));
    EXPECT_EQ(Items(), c.Items);
    EXPECT_EQ(Items(), rebuilt);
  }
  // A spill alone (the evaluator's array results) changes what the range holds.
  TCell formula;
  formula.Value.Kind = cvkFormula;
  formula.Value.Formula = u"={\"x\";\"Spilled\"}";
  Sheet->SetCell(TCellAddress{1, 10}, formula);
  Sheet->SetCell(TCellAddress{3, 12}, TextCell(u"used"));  // rows past the used area are not read
  // Taken after both writes, so the spill is the only difference between the two lists.
  const std::vector<std::u16string> before = Items();
  // The two values go down column 1 from row 10, which puts Spilled in row 11. No cell is written
  // there, so a check of written cells alone would miss it.
  Sheet->Spills().SetSpill(1, 10, 2, 1, {TCellValue::FromText(u"x"), TCellValue::FromText(u"Spilled")});
  std::vector<std::u16string> expected = before;
  expected.push_back(u"Spilled");
  EXPECT_EQ(Items(), expected);
}

TEST(WorksheetContentVersion, GrowsOnEveryContentChange) {
  TWorkbook book;
  TWorksheet& sheet = *book.GetSheet(0);
  TCell formula;
  formula.Value.Kind = cvkFormula;
  formula.Value.Formula = u"=1+1";
  // Order matters here too: SetCachedResult needs the formula that the step before it puts at
  // column 3, row 3.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"SetCell", [&] { sheet.SetCell(TCellAddress{1, 1}, TextCell(u"a")); }},
      {"SetPlainCell", [&] { sheet.SetPlainCell(TCellAddress{2, 1}, cvkNumber, 4, u"", 0); }},
      {"SetPlainRow",
       [&] {
         const TPlainCell row[] = {{1, cvkNumber, 0, 1, u""}};
         sheet.SetPlainRow(5, row);
       }},
      {"ClearCell", [&] { sheet.ClearCell(TCellAddress{1, 1}); }},
      {"formula", [&] { sheet.SetCell(TCellAddress{3, 3}, formula); }},
      {"SetCachedResult", [&] { sheet.SetCachedResult(3, 3, TCellValue::FromNumber(2)); }},
      {"spill", [&] { sheet.Spills().SetSpill(4, 4, 2, 2, std::vector<TCellValue>(4, TCellValue::FromNumber(1))); }},
      {"ForgetFormulaResults", [&] { sheet.ForgetFormulaResults(); }},
      {"InsertRows", [&] { sheet.InsertRows(1, 2); }},
      {"DeleteColumns", [&] { sheet.DeleteColumns(1, 1); }},
      {"MoveRows", [&] { sheet.MoveRows(1, 1, 4); }},
  };
  for (const auto& [name, change] : changes) {
    // Read afresh before each step, so a change that leaves the version alone cannot hide behind
    // the growth of an earlier one.
    const uint64_t before = sheet.ContentVersion();
    change();
    EXPECT_GT(sheet.ContentVersion(), before) << name;
  }
  // Reading changes nothing; another sheet has its own id.
  const uint64_t now = sheet.ContentVersion();
  (void)sheet.GetCell(TCellAddress{1, 1});
  // If reading raised the version, an unchanged sheet would look changed after each listing.
  EXPECT_EQ(sheet.ContentVersion(), now);
  EXPECT_NE(book.AddSheet(u"Other")->Id(), sheet.Id());
}

}  // namespace slicer_memo_test
}  // namespace corvanite
