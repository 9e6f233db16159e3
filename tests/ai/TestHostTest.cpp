/*
 * Drives the test host through the operations an AI host offers, on a small table of keys and
 * names. One long test calls them in turn on the same workbook, checking either the start of the
 * reply or the change made, so many steps rely on the state left by those before. The shorter
 * tests look closer at paste modes, refusals, sorting by several keys and picture sources. The
 * host counts prints, previews, recalculations and repaints, and the tests read those counters.
 */
#include "AITestHost.h"
#include "Corvanite.AI.Actions.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "TestSupport.h"

#include <functional>
#include <gtest/gtest.h>

namespace corvanite {
namespace {

using test::TAITestHost;

// The signature bytes of a 1 x 1 PNG, enough for the picture routines.
const std::vector<uint8_t> kHostTestPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D,
                                           0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                                           0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89};

class AITestHostOps : public ::testing::Test {
 protected:
  TAITestHost Host;
  TWorksheet* Sheet = Host.Sheet();

  // Fills A1:B4 with a header row and the pairs 3 c, 1 a, 2 b. They are out of order so that a
  // sort visibly moves rows, and the eight cells are the count another test expects to find
  // unchanged.
  void SetUp() override {
    const double values[] = {3, 1, 2};
    test::PutCell(*Sheet, 1, 1, TCellValue::FromText(u"Key"));
    test::PutCell(*Sheet, 2, 1, TCellValue::FromText(u"Name"));
    const char16_t* names[] = {u"c", u"a", u"b"};
    for (int32_t r = 0; r < 3; ++r) {
      test::PutCell(*Sheet, 1, r + 2, TCellValue::FromNumber(values[r]));
      test::PutCell(*Sheet, 2, r + 2, TCellValue::FromText(names[r]));
    }
  }
  [[nodiscard]] TCellValue At(const char16_t* AAddress) const {
    return Host.Sheet()->GetCell(TCellAddress::FromA1(AAddress)).Value;
  }
};

// Each operation once, in declaration order; the string operations are
// checked by the start of their text, the others by what they changed.
TEST_F(AITestHostOps, EveryOperationOnce) {
  // The operations are called through the interface, while Host itself gives access to the members
  // made for testing, such as the counters.
  ICorvaniteAIHost& host = Host;
  int32_t run = 0;
  // An empty expected start matches any text, so such a call shows merely that the operation
  // returns. It still adds to the count.
  const auto starts = [&](const std::u16string& AText, std::u16string_view AStart) {
    ++run;
    EXPECT_TRUE(AText.starts_with(AStart)) << U8(AText) << " does not start with " << U8(std::u16string(AStart));
  };
  const auto done = [&](bool ATrue, const char* AWhat) {
    ++run;
    EXPECT_TRUE(ATrue) << AWhat;
  };

  done(host.GetWorkbook() == &Host.Book, "GetWorkbook");
  done(host.GetActiveSheet() == Sheet, "GetActiveSheet");
  done(host.GetActiveSheetIndex() == 0, "GetActiveSheetIndex");
  done(host.GetSheetCount() == 1, "GetSheetCount");
  done(host.GetSheetName(0) == u"Sheet1" && host.GetSheetName(5).empty(), "GetSheetName");
  done(host.GetSelectionA1() == u"A1", "GetSelectionA1");
  done(host.GetNamedRangeNames().empty(), "GetNamedRangeNames");
  done(host.GetNamedRangeFormula(u"none").empty(), "GetNamedRangeFormula");
  done(host.AllowEdit(), "AllowEdit");
  done(host.AllowFormat(), "AllowFormat");
  done(host.AllowInsert(), "AllowInsert");
  done(host.AllowDelete(), "AllowDelete");
  host.SelectRangeA1(u"b2:a1");
  done(host.GetSelectionA1() == u"A1:B2", "SelectRangeA1");
  // An index outside the list is ignored and the active sheet stays as it was.
  host.ActivateSheet(7);
  done(host.GetActiveSheetIndex() == 0, "ActivateSheet outside the list");
  // The new sheet becomes the active one. The && makes sure the active index is read after the
  // sheet was added.
  done(host.AddSheet(u"Two") == 1 && host.GetActiveSheetIndex() == 1, "AddSheet");
  host.RenameSheet(1, u"Second");
  done(host.GetSheetName(1) == u"Second", "RenameSheet");
  // The edits below go to the active sheet, and the checks read the first one, so it has to be
  // active again.
  host.ActivateSheet(0);
  host.SetCells({{u"D1", u"number", u"", 4, false}, {u"D2", u"formula", u"=D1*2", 0, false}});
  done(At(u"D1").Number == 4 && At(u"D2").Formula == u"=D1*2", "SetCells");
  TCorvaniteAIFormatSpec bold;
  bold.HasFont = true;
  bold.Font.Bold = true;
  host.FormatRange(u"D1:D2", bold);
  done(Host.GetSelectionA1() == u"D1:D2", "FormatRange selects");
  host.ClearRange(u"D1", true, false);
  done(At(u"D1").IsEmpty(), "ClearRange");
  // Each insertion is followed by a matching deletion, which brings the table back to A1 for the
  // steps that follow.
  host.InsertRows(1, 1);
  done(At(u"A2").Text == u"Key", "InsertRows");
  host.DeleteRows(1, 1);
  done(At(u"A1").Text == u"Key", "DeleteRows");
  host.InsertColumns(1, 2);
  done(At(u"C1").Text == u"Key", "InsertColumns");
  host.DeleteColumns(1, 2);
  done(At(u"A1").Text == u"Key", "DeleteColumns");
  host.MergeRange(u"F1:G2");
  done(Sheet->Merges().Count() == 1, "MergeRange");
  host.UnmergeRange(u"F1:G2");
  done(Sheet->Merges().Count() == 0, "UnmergeRange");
  host.SetNamedRange(u"Keys", u"=Sheet1!$A$2:$A$4");
  done(host.GetNamedRangeFormula(u"Keys") == u"=Sheet1!$A$2:$A$4", "SetNamedRange");
  starts(host.InsertChart(u"Keys", sctColumn, u"Sheet1!A2:A4", u"", u"H2", 4, 6, false), u"Inserted");
  starts(host.DescribeCharts(), u"1 chart(s) on \"Sheet1\":");
  starts(host.ListDrawings(), u"1 floating object(s)");
  starts(host.DescribeDrawingsSummary(), u"Floating objects: 1 total");
  starts(host.DeleteChartAt(3), u"Error");
  // Leaves no chart behind; the later calls on chart 0 expect an error because of this.
  starts(host.DeleteAllCharts(), u"Deleted 1 chart(s)");
  starts(host.SetColumnWidths(1, 2, 12), u"Set");
  starts(host.SetRowHeights(1, 1, 20), u"Set");
  starts(host.AutoFitColumns(1, 2), u"Auto");
  starts(host.FreezePanes(-3, 2), u"Froze 0 row(s) and 2 column(s)");
  starts(host.ListTables(), u"No tables");
  starts(host.CreateTable(u"T1", u"A1:B4", true, true), u"Created");
  starts(host.DeleteTable(u"T1"), u"Deleted");
  starts(host.InsertPicture(u"/no/such/file.png", u"A1", 10, 10), u"Error");
  starts(host.UpdateChart(0, u"x", u"", u"", u"", u"", 0, 0, true, false, false, false, false, false), u"Error");
  starts(host.SortRange(u"A1:B4", 1, true, true), u"Sorted");
  // Sorting by the first column below the header gives 1 a, 2 b, 3 c.
  done(At(u"B2").Text == u"a", "SortRange");
  starts(host.FilterColumn(u"A1:B4", 2, u"b", false, false), u"AutoFilter on A1:B4 column B");
  starts(host.ClearRowFilter(), u"");
  starts(host.FindCells(u"b", u"A1:B4", false, false), u"");
  // Turns the c in B4 into z, which the descending sort near the end expects to find in B2.
  starts(host.ReplaceCells(u"c", u"z", u"A1:B4", true, false), u"Replaced");
  starts(host.SetZoom(150), u"Zoom set to 150%");
  starts(host.SetSheetRtl(true), u"Sheet RTL=True");
  // The grid goes off because the fifth argument is true. AdapterRefusalsAndSwitches passes the
  // same leading false without it, and there the grid stays on.
  starts(host.SetViewFlags(false, true, true, false, true, false, false, false),
         u"View flags grid=False headers=True formulas=False zeros=True");
  // A workbook must keep one sheet, so this works because the second one is still there.
  starts(host.DeleteSheet(1), u"Deleted sheet [1] \"Second\"");
  starts(host.MoveSheet(0, 0), u"Sheet already at target index");
  starts(host.DuplicateSheet(0, u"Copy"), u"Duplicated \"Sheet1\" as \"Copy\" (index 1)");
  starts(host.CopyRange(u"A2:B2"), u"Copied A2:B2");
  // Paste writes at the selection, so the target is selected first. A2:B2 holds 1 and a after the
  // sort, and they land in E5 and F5.
  host.SelectRangeA1(u"E5");
  starts(host.Paste(u"  Values "), u"Pasted (values)");
  done(At(u"E5").Number == 1 && At(u"F5").Text == u"a", "Paste");
  starts(host.CutRange(u"E5"), u"Cut E5");
  host.SelectRangeA1(u"E7");
  starts(host.Paste(u""), u"Pasted (all)");
  // Pasting after a cut moves the cell: E7 gets the 1 and E5 is emptied.
  done(At(u"E5").IsEmpty() && At(u"E7").Number == 1, "Paste after cut");
  starts(host.FillRange(u"E7:E9", u"down"), u"Filled E7:E9 down");
  starts(host.HideRows(9, 9, true), u"Hidden rows 9:9");
  starts(host.HideColumns(6, 6, false), u"Unhid columns F:F");
  starts(host.SetOutlineLevel(true, 2, 3, 1), u"Set rows 2:3 outline level to 1");
  starts(host.ShowOutlineLevel(true, 1), u"Show row outline level 1");
  starts(host.ListValidations(), u"No data validations");
  starts(host.SetListValidation(u"C2:C4", u"Yes,No", u"", u""), u"Added list validation on C2:C4 (\"Yes,No\")");
  starts(host.ClearValidations(u""), u"Cleared 1 validation(s)");
  starts(host.SetHyperlink(u"C1", u"https://example.com"), u"Set hyperlink on C1");
  starts(host.ClearHyperlink(u"C1"), u"Cleared hyperlink on C1");
  starts(host.PrintPreview(), u"Opened print preview");
  starts(host.PrintSheet(true), u"Print started");
  // The host records the two calls and the dialog flag, so the test can check them here.
  done(Host.Previews == 1 && Host.Prints == 1 && Host.LastPrintShowedDialog, "print calls recorded");
  starts(host.SetPrintArea(u"A1:B4", false), u"Set print area to A1:B4");
  starts(host.ListNamedRanges(), u"1 named range(s):");
  starts(host.DeleteNamedRange(u"Nope"), u"Error: named range not found: Nope");
  // The undo has to come first, since it gives the redo something to bring back.
  starts(host.UndoEdit(), u"Undid last edit");
  starts(host.RedoEdit(), u"Redid last edit");
  starts(host.ProtectSheet(true), u"Sheet protected");
  // The formula is passed without its equals sign, and the reply adds it.
  starts(host.EvaluateFormula(u"SUM(1,2)"), u"Evaluated =SUM(1,2) => 3");
  starts(host.ListFormulaErrors(u""), u"No formula errors in range");
  starts(host.ListPictures(), u"No pictures");
  starts(host.DeletePicture(0), u"Error: picture_index 0 not found");
  starts(host.SetChartLegend(0, true, u"", true, false), u"Error: chart_index 0 not found");
  starts(host.AddConditionalFormat(u"A2:A4", u"gt", u"1", u"", u"", u"", false, false),
         u"Added conditional format on A2:A4 (greaterThan 1)");
  starts(host.ClearConditionalFormats(u""), u"Cleared all conditional formats");
  starts(host.ListConditionalFormats(), u"No conditional formats");
  starts(host.SetCellComment(u"A1", u"note", u"Ann"), u"Set comment on A1");
  starts(host.GetCellComment(u"A1"), u"Author: Ann");
  starts(host.ClearCellComment(u"A1"), u"Cleared comment at A1");
  starts(host.ListCellComments(), u"No comments");
  starts(host.SetAutoFilter(u"A1:B4"), u"AutoFilter enabled on A1:B4 (header row 1)");
  starts(host.ClearAutoFilter(), u"AutoFilter cleared");
  starts(host.SetAutoFilterColumn(1, u"", u"", false, false), u"Error: enable AutoFilter first");
  starts(host.SortRangeKeys(u"A1:B4", u"[{\"col\":2,\"ascending\":false}]", true), u"Sorted");
  // Descending by name puts the z from the replacement on top.
  done(At(u"B2").Text == u"z", "SortRangeKeys");
  starts(host.InsertPictureEx(u"file", u"/no/such/picture.png", u"A1", 0, 0), u"Error");
  starts(host.PastePicture(), u"Error: no image on clipboard");
  host.Recalculate();
  // The count is exactly 1, so the edits above must not raise this counter themselves.
  done(Host.Recalculations == 1, "Recalculate");
  host.InvalidateUI();
  done(Host.Invalidations == 1, "InvalidateUI");
  // Guards against calls being dropped from the list. It counts checks, not operations; Paste, for
  // one, is checked several times.
  EXPECT_GE(run, 93);
}

TEST_F(AITestHostOps, PasteModes) {
  test::PutCell(*Sheet, 4, 2, TCellValue::FromFormula(u"=A2*10"));
  // Gives D2 its result, 3 * 10 = 30, before it is copied. The values mode and the clipboard text
  // both need it.
  Host.Recalculate();
  // The mode is trimmed and matched without case. An empty mode is reported as "all", and an
  // unknown one is echoed as typed but still brings the formula along. The format mode leaves the
  // target without a value.
  const struct {
    const char16_t* Mode;
    const char16_t* Reported;
    TCellValueKind Kind;
  } cases[] = {
      {u"  Values ", u"Pasted (values)", cvkNumber},
      {u"formulas", u"Pasted (formulas)", cvkFormula},
      {u"", u"Pasted (all)", cvkFormula},
      {u"xyz", u"Pasted (xyz)", cvkFormula},
      {u"FORMAT", u"Pasted (format)", cvkEmpty},
  };
  // Each case pastes into its own column of row 9, from F9 to J9, so no result can come from an
  // earlier case.
  int32_t col = 6;
  for (const auto& c : cases) {
    (void)Host.CopyRange(u"D2");
    const std::u16string target = TCellAddress{col, 9}.ToA1();
    Host.SelectRangeA1(target);
    EXPECT_EQ(U8(Host.Paste(c.Mode)), U8(c.Reported));
    EXPECT_EQ(Sheet->GetCell(TCellAddress::FromA1(target)).Value.Kind, c.Kind) << U8(c.Mode);
    ++col;
  }
  std::u16string text;
  // The clipboard is opened for reading and closed again afterwards. It holds the last copy made
  // in the loop, one row ended by CR LF.
  ASSERT_TRUE(Host.Clipboard.Open());
  EXPECT_TRUE(Host.Clipboard.GetText(text));
  Host.Clipboard.Close();
  EXPECT_EQ(text, u"30\r\n");  // the copied cell's shown text
}

TEST_F(AITestHostOps, AdapterRefusalsAndSwitches) {
  EXPECT_EQ(Host.EvaluateFormula(u"   "), u"Error: formula required");
  // The table from SetUp has four rows of two cells, so 8 means the evaluation added none.
  EXPECT_EQ(Sheet->Cells().Count(), 8u);  // evaluating writes nothing
  Host.DropEvaluator();
  EXPECT_EQ(Host.EvaluateFormula(u"1+1"), u"Error: evaluator unavailable");
  Host.Recalculate();  // without an evaluator it is still counted
  EXPECT_EQ(Host.Recalculations, 1);

  // Taken before the calls, so the check compares against the count at this point and does not
  // assume zero.
  const int32_t refreshes = Host.Refreshes;
  EXPECT_EQ(Host.UndoEdit(), u"Nothing to undo");
  EXPECT_EQ(Host.RedoEdit(), u"Nothing to redo");
  EXPECT_EQ(Host.Refreshes, refreshes);  // no repaint for nothing

  // The values passed are false, false, true and false, but the four flags after them are off, so
  // the view keeps its settings.
  EXPECT_EQ(Host.SetViewFlags(false, false, true, false, false, false, false, false),
            u"View flags grid=True headers=True formulas=False zeros=True");
  EXPECT_EQ(Host.FreezePanes(-3, 2), u"Froze 0 row(s) and 2 column(s)");
  EXPECT_EQ(Sheet->FrozenRows(), 0);
  EXPECT_EQ(Sheet->FrozenCols(), 2);

  EXPECT_EQ(Host.DeleteNamedRange(u"Nope"), u"Error: named range not found: Nope");
  Host.SetNamedRange(u"Rate", u"=0.2");
  EXPECT_EQ(Host.DeleteNamedRange(u"Rate"), u"Deleted named range Rate");
  EXPECT_TRUE(Host.GetNamedRangeNames().empty());

  Host.Behavior.SetAllowDelete(false);
  EXPECT_FALSE(Host.AllowDelete());

  // Makes the host turn down changes to the sheet list. AddSheet then returns an existing index,
  // so the sheet count is what shows that nothing was added.
  Host.RefuseStructure = true;
  EXPECT_EQ(Host.AddSheet(u"More"), 0);  // the last existing sheet's index
  EXPECT_EQ(Host.Book.SheetCount(), 1);
}

TEST_F(AITestHostOps, SortKeysThroughTheHost) {
  // The second column ascending, then the first descending.
  test::PutCell(*Sheet, 2, 3, TCellValue::FromText(u"b"));
  // A key without "ascending" sorts upwards, as the first one does here.
  EXPECT_TRUE(Host.SortRangeKeys(u"A1:B4", u"[{\"col\":2},{\"col\":1,\"ascending\":false}]", true)
                  .starts_with(u"Sorted"));
  // The rows start as 3 c, 1 b, 2 b. The names put both b rows before c, and the descending key
  // settles the tie, giving 2 b, 1 b, 3 c.
  EXPECT_EQ(At(u"A2").Number, 2);
  EXPECT_EQ(At(u"B2").Text, u"b");
  EXPECT_EQ(At(u"A3").Number, 1);
  EXPECT_EQ(At(u"A4").Number, 3);
  EXPECT_EQ(Host.SortRangeKeys(u"A1:B4", u"not json", true), u"Error: keys must be a JSON array of {col, ascending}");
  // An array is valid JSON here, but its element is a number where an object is needed, so the
  // error differs from the one for broken JSON.
  EXPECT_EQ(Host.SortRangeKeys(u"A1:B4", u"[5]", true), u"Error: invalid sort key");
  EXPECT_EQ(At(u"A2").Number, 2);  // nothing sorted by the refusals
}

TEST_F(AITestHostOps, PictureSourcesAndTheClipboardImage) {
  // The first six characters are enough, because the rest of the error text is not fixed by this
  // test.
  EXPECT_EQ(Host.InsertPictureEx(u"HTTP", u"ftp://example.com/a.png", u"A1", 0, 0).substr(0, 6), u"Error:");
  EXPECT_EQ(Host.InsertPictureEx(u"", u"/no/such/picture.png", u"A1", 0, 0).substr(0, 6), u"Error:");
  EXPECT_FALSE(Host.InsertPictureEx(u" Base64 ", u"iVBORw0KGgo=", u"C3", 0, 0).starts_with(u"Error"));
  Host.ClipboardImage = kHostTestPng;
  Host.SelectRangeA1(u"E2");
  EXPECT_EQ(Host.PastePicture(), u"Pasted picture from clipboard");
  // One picture came from the Base64 text and one from the clipboard; the two failed calls added
  // none.
  EXPECT_TRUE(Host.ListPictures().starts_with(u"2 picture(s):"));
}

}  // namespace
}  // namespace corvanite
