// Clearing and formatting ranges as one undo step with compact undo blocks:
// every kind of cell content comes back exactly, formulas recalculate, and
// the sheet reports the edit once.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.CellBlock.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

// Runs range edit commands through the workbook's undo history and compares the sheet with copies
// of the cells taken beforehand. Kinds supplies sample cells, the fixture writes them out one kind
// per column and returns the copies, and the tests derive from those copies the state wanted after
// execute, undo and redo. Further tests follow the effects of an edit on dependent formulas,
// change events, the modified flag, array formulas and the undo counts. Styles 1 and 2 are added
// in SetUp, since the sample cells refer to them by number.
bool SameValue(const TCellValue& A, const TCellValue& B) {
  return A.Kind == B.Kind && A.Text == B.Text && A.Number == B.Number && A.BooleanValue == B.BooleanValue &&
         A.ErrorCode == B.ErrorCode && A.Formula == B.Formula;
}

// Every field of the cell.
bool SameCell(const TCell& A, const TCell& B) {
  return SameValue(A.Value, B.Value) && A.StyleIndex == B.StyleIndex && A.HasFormatOverride == B.HasFormatOverride &&
         A.FormatOverride == B.FormatOverride && A.RichText == B.RichText && A.HasCachedValue == B.HasCachedValue &&
         SameValue(A.CachedValue, B.CachedValue) && A.Sparkline == B.Sparkline;
}

// Differs from styles 1 and 2 in both font and number format, so a cell that fell back to its
// style instead of its own format would compare unequal.
TCellFormat RedBold() {
  TCellFormat f;
  f.Font.Bold = true;
  f.Font.Color = TColorRef::FromARGB(0xFFFF0000);
  f.NumberFormat = u"0.00";
  return f;
}

// One cell of each kind of content a cell can hold.
struct TKind {
  const char* Name;
  std::function<TCell()> Make;
};

// The position in this list decides the column: entry k goes to column k + 1. Every call builds
// the list anew, so callers can also use it just to look up a name for a message.
std::vector<TKind> Kinds() {
  return {
      {"number", [] { TCell c; c.Value = TCellValue::FromNumber(2.5); return c; }},
      {"negative zero", [] { TCell c; c.Value = TCellValue::FromNumber(-0.0); return c; }},
      {"text", [] { TCell c; c.Value = TCellValue::FromText(u"Gr\u00fc\u00dfe"); return c; }},
      {"empty text", [] { TCell c; c.Value = TCellValue::FromText(u""); return c; }},
      {"logical", [] { TCell c; c.Value = TCellValue::FromBoolean(true); return c; }},
      {"error", [] { TCell c; c.Value = TCellValue::FromError(ceNA); return c; }},
      {"style only", [] { TCell c; c.StyleIndex = 2; return c; }},
      {"number with style", [] { TCell c; c.Value = TCellValue::FromNumber(7); c.StyleIndex = 1; return c; }},
      {"own format only", [] { TCell c; c.HasFormatOverride = true; c.FormatOverride = RedBold(); return c; }},
      {"text with own format and style",
       [] {
         TCell c;
         c.Value = TCellValue::FromText(u"t");
         c.StyleIndex = 1;
         c.HasFormatOverride = true;
         c.FormatOverride = RedBold();
         return c;
       }},
      {"own format flag with the default format",
       [] { TCell c; c.Value = TCellValue::FromNumber(1); c.HasFormatOverride = true; return c; }},
      {"rich text",
       [] {
         TCell c;
         c.Value = TCellValue::FromText(u"ab");
         // The runs' texts must join to the cell's text, here "a" and "b" to "ab", so that value
         // and runs describe the same content.
         TRichTextRun run;
         run.Text = u"a";
         run.Font.Bold = true;
         c.RichText = {run, TRichTextRun{u"b", {}}};
         return c;
       }},
      {"formula with result",
       [] {
         TCell c;
         c.Value = TCellValue::FromFormula(u"=1+2");
         // No evaluator exists in the tests that use these cells, so the result is put in by hand.
         // Undo has to bring it back from its own record, as nothing would recalculate it.
         c.SetCachedResult(TCellValue::FromNumber(3));
         return c;
       }},
      {"formula with text result and style",
       [] {
         TCell c;
         c.Value = TCellValue::FromFormula(u"=\"x\"&\"y\"");
         c.SetCachedResult(TCellValue::FromText(u"xy"));
         c.StyleIndex = 2;
         return c;
       }},
      {"sparkline",
       [] {
         TCell c;
         c.Value = TCellValue::FromNumber(4);
         // Neither kind of clear is expected to touch the sparkline, so this column shows whether
         // a command drops more than it was asked to.
         c.Sparkline.Kind = spkLine;
         c.Sparkline.Values = {1, 3, 2};
         c.Sparkline.Color = 0x112233;
         return c;
       }},
  };
}

struct RangeEditFixture : ::testing::Test {
  // Sheet and History refer to objects inside Book, so Book has to be declared first: members are
  // initialised in the order of their declaration.
  TWorkbook Book;
  TWorksheet& Sheet = *Book.GetSheet(0);
  TUndoManager& History = Book.UndoManager();

  void SetUp() override {
    // Styles 1 and 2 exist, so a fill resolves them.
    TCellFormat one;
    one.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFF00FF00));
    TCellFormat two;
    two.Font.Italic = true;
    two.NumberFormat = u"0%";
    // The sample cells hold the style numbers 1 and 2 as literals. If the style sheet handed out
    // other numbers, this fatal check would keep the test body from running on wrong styles.
    ASSERT_EQ(Book.StyleSheet().AddCellXf(one), 1);
    ASSERT_EQ(Book.StyleSheet().AddCellXf(two), 2);
  }

  // Rows ARows x the kinds' count of columns, each column one kind; the
  // cells as written, by row and column.
  std::vector<std::vector<TCell>> FillKinds(int32_t AFirstRow, int32_t ARows) {
    const std::vector<TKind> kinds = Kinds();
    std::vector<std::vector<TCell>> cells;
    for (int32_t r = 0; r < ARows; ++r) {
      cells.emplace_back();
      for (size_t k = 0; k < kinds.size(); ++k) {
        cells.back().push_back(kinds[k].Make());
        // Columns and rows count from 1, so kind 0 lands in column 1. The copy returned to the
        // caller is separate from what the sheet stores, and later edits do not alter it.
        Sheet.SetCell(TCellAddress{static_cast<int32_t>(k) + 1, AFirstRow + r}, cells.back().back());
      }
    }
    return cells;
  }
};

}  // namespace

// Each kind of content as the clear commands leave it and as undo and redo
// restore it, over a block of rows large enough to leave the small paths.
TEST_F(RangeEditFixture, ClearingAndUndoRestoreEveryKindOfContentExactly) {
  constexpr int32_t kRows = 400;
  struct TCase {
    const char* Name;
    bool Contents;
    bool Formats;
  };
  for (const TCase& c : {TCase{"all", true, true}, TCase{"contents", true, false}, TCase{"formats", false, true}}) {
    SCOPED_TRACE(c.Name);
    // Drops the previous case's command, so that the Undo and Redo calls below act on this case
    // alone.
    History.Clear();
    // The previous case ends undone, with its cells back in place. The sweep covers row 1 and the
    // neighbour column too: 15 kinds plus one neighbour need 16 of the 20 columns. Raise the 20 if
    // the list of kinds grows beyond 19.
    for (int32_t r = 1; r <= kRows + 2; ++r)
      for (int32_t k = 1; k <= 20; ++k) Sheet.ClearCell(TCellAddress{k, r});
    const std::vector<std::vector<TCell>> before = FillKinds(2, kRows);
    const int32_t cols = static_cast<int32_t>(before[0].size());
    TCell outside;
    outside.Value = TCellValue::FromNumber(99);
    Sheet.SetCell(TCellAddress{1, 1}, outside);
    // The two outside cells sit right against the block, one above its first row and one beside
    // its last column, so a range that is off by one would hit them.
    Sheet.SetCell(TCellAddress{cols + 1, 2}, outside);

    // What the Part's rules make of each cell.
    const auto expected = [&](const TCell& AOld) {
      TCell e = AOld;
      // A contents clear skips a cell with neither a value nor runs. Otherwise value, runs and
      // stored result go together, while style and own format stay.
      if (c.Contents && !(AOld.Value.IsEmpty() && AOld.RichText.empty())) {
        e.Value = TCellValue();
        e.RichText.clear();
        e.ClearCachedResult();
      }
      // A cell counts as formatted through its own-format flag or a style other than 0, and then
      // both are reset. The number with style 1 keeps its 7 and goes back to style 0.
      if (c.Formats && (AOld.HasFormatOverride || AOld.StyleIndex != 0)) {
        e.FormatOverride = TCellFormat::Default();
        e.HasFormatOverride = false;
        e.StyleIndex = 0;
      }
      return e;
    };
    const TCell none;
    const auto expectState = [&](bool ACleared, const char* AWhen) {
      const std::vector<TKind> kinds = Kinds();
      for (int32_t r = 0; r < kRows; ++r)
        for (int32_t k = 0; k < cols; ++k) {
          // An emptied cell is no longer stored and reads as the empty cell.
          TCell want = ACleared ? expected(before[r][k]) : before[r][k];
          if (want.IsEmpty()) want = none;
          // A fatal check inside a lambda leaves just the lambda. It stops the output at the first
          // wrong cell of 6000, and the test then goes on to the next step.
          ASSERT_TRUE(SameCell(Sheet.GetCell(TCellAddress{k + 1, r + 2}), want))
              << AWhen << ": " << kinds[k].Name << " in row " << r + 2;
          ASSERT_EQ(Sheet.HasCell(TCellAddress{k + 1, r + 2}), !want.IsEmpty()) << AWhen << ": " << kinds[k].Name;
        }
      EXPECT_EQ(Sheet.GetCell(TCellAddress{1, 1}).Value.Number, 99) << AWhen;
      EXPECT_EQ(Sheet.GetCell(TCellAddress{cols + 1, 2}).Value.Number, 99) << AWhen;
    };

    // Arguments run start column, start row, end column, end row. The block is rows 2 to 401,
    // which makes 400 rows.
    const TCellRange range = TCellRange::Create(1, 2, cols, kRows + 1);
    ASSERT_TRUE(Sheet.HasClearableCells(range, c.Contents, c.Formats));
    auto command = TRangeEditCommand::Clear(&Book, 0, {range}, c.Contents, c.Formats);
    History.ExecuteCommand(command);
    EXPECT_EQ(command->Description(), u"Clear");
    expectState(true, "executed");
    History.Undo();
    expectState(false, "undone");
    History.Redo();
    expectState(true, "redone");
    // Undoing a second time shows that the redo left complete undo data behind and did not use it
    // up.
    History.Undo();
    expectState(false, "undone again");
  }
}

TEST_F(RangeEditFixture, AFillFormatsEveryPositionAndUndoRemovesTheCellsItMade) {
  constexpr int32_t kRows = 300;
  const std::vector<std::vector<TCell>> before = FillKinds(1, kRows);
  const int32_t cols = static_cast<int32_t>(before[0].size());
  // Two more columns of empty positions.
  const TCellRange range = TCellRange::Create(1, 1, cols + 2, kRows);
  TCellFormat fill;
  fill.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFFC000));
  fill.NumberFormat = u"#,##0";
  // The mask picks the parts taken from the fill format. Its font and the rest stay out, even
  // though they hold values of their own.
  const uint32_t parts = cfpFill | cfpNumberFormat;
  const auto expected = [&](const TCell& AOld) {
    TCell e = AOld;
    // A cell without its own format starts from its resolved style, so that switching to an own
    // format loses nothing. A cell of style 2 stays italic while its number format goes from 0% to
    // #,##0. The style index itself is kept.
    if (!e.HasFormatOverride) {
      e.FormatOverride = Book.StyleSheet().ResolveFormat(e.StyleIndex);
      e.HasFormatOverride = true;
    }
    e.FormatOverride.Fill = fill.Fill;
    e.FormatOverride.NumberFormat = fill.NumberFormat;
    return e;
  };
  const TCell none;
  const auto expectState = [&](bool AFilled, const char* AWhen) {
    for (int32_t r = 0; r < kRows; ++r)
      for (int32_t k = 0; k < cols + 2; ++k) {
        // The two extra columns have no original, so they compare with the empty cell: the fill
        // creates these cells and undo must take them out of the store again.
        const TCell& old = k < cols ? before[r][k] : none;
        ASSERT_TRUE(SameCell(Sheet.GetCell(TCellAddress{k + 1, r + 1}), AFilled ? expected(old) : old))
            << AWhen << ": column " << k + 1 << ", row " << r + 1;
        ASSERT_EQ(Sheet.HasCell(TCellAddress{k + 1, r + 1}), AFilled || !old.IsEmpty()) << AWhen;
      }
  };
  auto command = TRangeEditCommand::Format(&Book, 0, {range}, fill, parts);
  History.ExecuteCommand(command);
  EXPECT_EQ(command->Description(), u"Format cells");
  // Positions that held no cell count as changed too: 300 rows * 17 columns = 5100.
  EXPECT_EQ(command->ChangedCells(), size_t(kRows) * size_t(cols + 2));
  expectState(true, "executed");
  History.Undo();
  expectState(false, "undone");
  History.Redo();
  expectState(true, "redone");
  // A second fill over the first keeps the first one's parts.
  TCellFormat bold;
  bold.Font.Bold = true;
  // The number format in this format object is the default one. With just the font part in the
  // mask it must not replace the #,##0 of the first fill.
  History.ExecuteCommand(TRangeEditCommand::Format(&Book, 0, {range}, bold, cfpFont));
  const TCell second = Sheet.GetCell(TCellAddress{2, 5});
  EXPECT_TRUE(second.FormatOverride.Font.Bold);
  EXPECT_EQ(second.FormatOverride.NumberFormat, u"#,##0");
  History.Undo();
  // The first undo must lead back to the filled state and not to the originals, so each command
  // has to record the cells as it found them.
  expectState(true, "second undone");
  History.Undo();
  expectState(false, "both undone");
}

TEST_F(RangeEditFixture, FormulasReadingAClearedRangeRecalculateAndComeBackOnUndo) {
  TFormulaEvaluator evaluator(&Book);
  for (int32_t r = 1; r <= 1000; ++r) {
    TCell n;
    n.Value = TCellValue::FromNumber(r);
    Sheet.SetCell(TCellAddress{1, r}, n);
  }
  const auto formula = [&](int32_t ACol, int32_t ARow, const char16_t* AText) {
    TCell f;
    f.Value = TCellValue::FromFormula(AText);
    Sheet.SetCell(TCellAddress{ACol, ARow}, f);
  };
  formula(2, 1, u"=SUM(A1:A1000)");  // reads the range
  formula(1, 1001, u"=A1000*2");      // inside the cleared range, read by C1
  formula(3, 1, u"=A1001+1");
  evaluator.RecalculateAll();
  // Reads the stored result, not the formula, so RecalculateAll has to run after an edit before
  // this shows the new figure.
  const auto shown = [&](int32_t ACol, int32_t ARow) { return Sheet.FindCell(ACol, ARow).CachedValue().Number; };
  // 1 to 1000 add up to 1000 * 1001 / 2 = 500500. A1001 is 2000, which makes C1 2001.
  ASSERT_EQ(shown(2, 1), 500500);
  ASSERT_EQ(shown(3, 1), 2001);

  // Takes out the upper half of the summed numbers together with the formula in A1001. The empty
  // A1001 then reads as 0, so C1 becomes 0 + 1.
  History.ExecuteCommand(TRangeEditCommand::Clear(&Book, 0, {TCellRange::Create(1, 501, 1, 1001)}, true, false));
  evaluator.RecalculateAll();
  EXPECT_EQ(shown(2, 1), 125250);  // 1..500
  EXPECT_EQ(shown(3, 1), 1);
  History.Undo();
  // B1 and C1 lie outside the cleared range, so their figures follow from the restored cells when
  // the formulas are worked out again.
  evaluator.RecalculateAll();
  EXPECT_EQ(shown(2, 1), 500500);
  EXPECT_EQ(shown(3, 1), 2001);
  EXPECT_EQ(Sheet.GetCell(TCellAddress{1, 1001}).Value.Formula, u"=A1000*2");
  History.Redo();
  evaluator.RecalculateAll();
  EXPECT_EQ(shown(2, 1), 125250);
}

TEST_F(RangeEditFixture, ABlockListenerHearsOnceWithTheRowsAndTheLastCell) {
  for (int32_t r : {3, 5, 9})
    for (int32_t c : {2, 4}) {
      TCell n;
      // The number spells out the position, row * 10 + column, so 94 in the checks below can only
      // be the cell in row 9, column 4.
      n.Value = TCellValue::FromNumber(r * 10 + c);
      Sheet.SetCell(TCellAddress{c, r}, n);
    }
  int cellEvents = 0;
  std::vector<TWorksheetBlockChange> changes;
  std::vector<std::vector<int32_t>> rows;
  // Both handlers are set on purpose: while a block listener is present, the handler for single
  // cells must stay silent.
  Sheet.OnChange = [&](TObject*, const TCellAddress&, const TCell&, const TCell&) { ++cellEvents; };
  Sheet.OnBlockChange = [&](TObject* ASender, const TWorksheetBlockChange& AChange) {
    EXPECT_EQ(ASender, &Sheet);
    changes.push_back(AChange);
    // The rows are copied out during the call, so the test does not depend on how long the storage
    // behind AChange.Rows lives.
    rows.emplace_back(AChange.Rows.begin(), AChange.Rows.end());
  };
  const uint64_t version = Sheet.ContentVersion();
  auto command = TRangeEditCommand::Clear(&Book, 0, {TCellRange::Create(1, 1, 10, 20)}, true, true);
  History.ExecuteCommand(command);
  EXPECT_EQ(cellEvents, 0);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_GT(Sheet.ContentVersion(), version);
  // Refers into the vector, so it holds only until the next event is pushed. The checks after the
  // Undo index changes again for that reason.
  const TWorksheetBlockChange& c = changes[0];
  EXPECT_EQ(c.Count, 6u);
  EXPECT_EQ(rows[0], (std::vector<int32_t>{3, 5, 9}));
  // The bounds enclose the six changed cells, columns 2 to 4 and rows 3 to 9, and not the larger
  // range given to the command.
  EXPECT_EQ(c.Bounds.StartCol, 2);
  EXPECT_EQ(c.Bounds.StartRow, 3);
  EXPECT_EQ(c.Bounds.EndCol, 4);
  EXPECT_EQ(c.Bounds.EndRow, 9);
  EXPECT_EQ(c.LastAddress.Col, 4);
  EXPECT_EQ(c.LastAddress.Row, 9);
  EXPECT_EQ(c.LastOldValue.Number, 94);
  EXPECT_TRUE(c.LastNewValue.IsEmpty());
  EXPECT_FALSE(c.MayGrowRows);

  History.Undo();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].Count, 6u);
  // Undo reports the same cells with the old and new sides exchanged.
  EXPECT_TRUE(changes[1].LastOldValue.IsEmpty());
  EXPECT_EQ(changes[1].LastNewValue.Number, 94);

  History.ExecuteCommand(TRangeEditCommand::Format(&Book, 0, {TCellRange::Create(1, 1, 2, 2)}, RedBold(), cfpFont));
  ASSERT_EQ(changes.size(), 3u);
  // The four positions of A1:B2 were empty, and formatting them still counts as four changes. A
  // font can need taller rows, so this event sets MayGrowRows where the clear did not.
  EXPECT_EQ(changes[2].Count, 4u);
  EXPECT_TRUE(changes[2].MayGrowRows);
  EXPECT_EQ(cellEvents, 0);
}

// Without a block listener, a handler that reads cells hears each one as
// SetCell tells it, and the workbook's own handler marks it modified.
TEST_F(RangeEditFixture, WithoutABlockListenerEachCellIsReportedAsSetCellReportsIt) {
  for (int32_t c = 1; c <= 3; ++c) {
    TCell n;
    n.Value = TCellValue::FromNumber(c);
    // The middle cell carries a style, so a contents clear leaves it stored without a value while
    // its neighbours vanish.
    n.StyleIndex = c == 2 ? 1 : 0;
    Sheet.SetCell(TCellAddress{c, 1}, n);
  }
  // Writing the cells has already marked the workbook, so the flag is reset to make the check
  // below speak for the command alone.
  Book.ClearModified();
  History.ExecuteCommand(TRangeEditCommand::Clear(&Book, 0, {TCellRange::Create(1, 1, 3, 1)}, true, false));
  EXPECT_TRUE(Book.Modified());
  EXPECT_EQ(Sheet.GetCell(TCellAddress{2, 1}).StyleIndex, 1);  // contents only
  History.Undo();

  std::vector<std::pair<double, bool>> seen;  // old number, new cell empty
  // This takes the place of the workbook's own handler, so it has to come after the check of
  // Modified.
  Sheet.OnChange = [&](TObject*, const TCellAddress&, const TCell& AOld, const TCell& ANew) {
    seen.emplace_back(AOld.Value.Number, ANew.IsEmpty());
  };
  History.Redo();
  // Cells are reported in column order. The second new cell is not empty because it still has its
  // style.
  EXPECT_EQ(seen, (std::vector<std::pair<double, bool>>{{1, true}, {2, false}, {3, true}}));
}

TEST_F(RangeEditFixture, NothingToClearMeansNoClearableCellsAndAGoneSheetDoesNothing) {
  TCell plain;
  plain.Value = TCellValue::FromNumber(1);
  Sheet.SetCell(TCellAddress{1, 1}, plain);
  TCell styled;
  styled.StyleIndex = 1;
  Sheet.SetCell(TCellAddress{2, 1}, styled);
  const TCellRange all = TCellRange::Create(1, 1, 5, 5);
  EXPECT_FALSE(Sheet.HasClearableCells(TCellRange::Create(3, 1, 5, 5), true, true));
  EXPECT_FALSE(Sheet.HasClearableCells(TCellRange::Create(1, 1, 1, 1), false, true));  // no format on A1
  EXPECT_FALSE(Sheet.HasClearableCells(TCellRange::Create(2, 1, 2, 1), true, false));  // B1 holds a style only
  EXPECT_TRUE(Sheet.HasClearableCells(all, false, true));

  // The workbook has no sheet at index 3. The command must then change nothing on execute and on
  // undo, and not fall back to another sheet.
  auto command = TRangeEditCommand::Clear(&Book, 3, {all}, true, true);
  History.ExecuteCommand(command);
  EXPECT_EQ(command->ChangedCells(), 0u);
  History.Undo();
  EXPECT_EQ(Sheet.GetCell(TCellAddress{1, 1}).Value.Number, 1);
  EXPECT_EQ(History.UndoCount(), 0u);
  // The history keeps the command although it changed nothing, so after the undo it waits on the
  // redo side.
  EXPECT_EQ(History.RedoCount(), 1u);
}

TEST_F(RangeEditFixture, ClearingAnArrayAnchorDropsItsArrayFormulaAsSetCellDoes) {
  TCell anchor;
  anchor.Value = TCellValue::FromFormula(u"={1;2}");
  Sheet.SetCell(TCellAddress{1, 1}, anchor);
  // The array's range is recorded apart from the cells. Looking it up through row 2, which holds
  // no formula of its own, shows whether the whole record goes when the anchor is cleared.
  Sheet.ArrayFormulas().Add(TCellRange::Create(1, 1, 1, 2));
  ASSERT_NE(Sheet.ArrayFormulas().FindContaining(1, 2), nullptr);
  History.ExecuteCommand(TRangeEditCommand::Clear(&Book, 0, {TCellRange::Create(1, 1, 1, 2)}, true, true));
  EXPECT_EQ(Sheet.ArrayFormulas().FindContaining(1, 2), nullptr);
  EXPECT_FALSE(Sheet.HasCell(TCellAddress{1, 1}));
}

TEST_F(RangeEditFixture, AContentsClearKeepsTheStyledCellsBetweenTheCellsItEmpties) {
  // Row 1: number, style only, number, style only; row 2 the same shifted by one column.
  for (int32_t r = 1; r <= 2; ++r)
    for (int32_t c = 1; c <= 4; ++c) {
      TCell cell;
      // An even c + r makes a number and an odd one a style. Row 1 gets numbers in A and C and
      // styles in B and D; row 2 gets styles in B and D and numbers in C and E.
      if ((c + r) % 2 == 0)
        cell.Value = TCellValue::FromNumber(c);
      else
        cell.StyleIndex = 1;
      Sheet.SetCell(TCellAddress{c + r - 1, r}, cell);
    }
  History.ExecuteCommand(TRangeEditCommand::Clear(&Book, 0, {TCellRange::Create(1, 1, 5, 2)}, true, false));
  for (int32_t r = 1; r <= 2; ++r)
    for (int32_t c = 1; c <= 4; ++c) {
      const TCellAddress a{c + r - 1, r};
      // The emptied cells leave the store while the styled ones among them stay, so removing cells
      // must not shift or drop their neighbours in the row.
      EXPECT_EQ(Sheet.HasCell(a), (c + r) % 2 != 0) << a.Col << "," << a.Row;
      EXPECT_EQ(Sheet.GetCell(a).StyleIndex, (c + r) % 2 != 0 ? 1 : 0) << a.Col << "," << a.Row;
    }
  History.Undo();
  EXPECT_EQ(Sheet.GetCell(TCellAddress{3, 1}).Value.Number, 3);
  EXPECT_EQ(Sheet.GetCell(TCellAddress{5, 2}).Value.Number, 4);
  EXPECT_EQ(Sheet.GetCell(TCellAddress{4, 1}).StyleIndex, 1);
}
