// Row and column shift and move commands: undo gives back every part the
// change touched, redo repeats it, and the history keeps no copy of the sheet.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "Corvanite.AutoFilter.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Comments.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "StructureDump.h"
#include "TestSupport.h"

using corvanite::test::Dump;
using corvanite::test::NumberCell;

using namespace corvanite;

namespace {

TCell Formula(const std::u16string& AText) {
  TCell c;
  c.Value = TCellValue::FromFormula(AText);
  return c;
}

// A sheet with one of every part a row or column change moves, and a second
// sheet whose formulas and chart read the first.
void BuildFixture(TWorkbook& ABook) {
  TWorksheet& s = *ABook.GetSheet(0);
  for (int32_t r = 1; r <= 12; ++r)
    for (int32_t c = 1; c <= 6; ++c) s.SetCell({c, r}, NumberCell(r * 10 + c));
  TCell styled = NumberCell(99);
  styled.StyleIndex = 3;
  styled.FormatOverride.NumberFormat = u"0.00";
  styled.HasFormatOverride = true;
  s.SetCell({2, 3}, styled);
  s.SetCell({7, 1}, Formula(u"=SUM(A1:A12)"));
  s.SetCell({7, 5}, Formula(u"=a5+$B$6"));  // lower case survives an undo
  s.SetCell({8, 2}, Formula(u"=A1048576"));  // pushed off the sheet by an insertion
  TCell text;
  text.Value = TCellValue::FromText(u"rich");
  text.RichText.push_back(TRichTextRun{u"rich", {}});
  s.SetCell({3, 4}, text);
  s.SetCell({1, 1048576}, NumberCell(7));  // pushed beyond the sheet by an insertion
  s.SetCell({16384, 2}, Formula(u"=XFD1+A2"));  // pushed beyond the sheet by a column insertion
  s.MergeRange(TCellRange{1, 3, 2, 4});
  s.MergeRange(TCellRange{4, 6, 5, 8});
  TRowColSizing& z = s.Sizing();
  z.SetColWidthChars(2, 20);
  z.SetColWidthChars(5, 3);
  z.SetRowHeightPt(3, 30);
  z.SetRowHeightPt(7, 40);
  z.SetRowHidden(4, true);
  z.SetColHidden(4, true);
  z.SetRowOutlineLevel(5, 1);
  z.SetRowOutlineLevel(6, 2);
  z.SetRowCollapsed(7, true);
  z.SetColOutlineLevel(3, 1);
  z.SetColCollapsed(4, true);
  z.SetOutlineSummaryBelow(false);
  z.SetOutlineSummaryRight(false);
  s.SetFrozenRows(4);
  s.SetFrozenCols(2);
  auto table = std::make_unique<TSheetTable>(u"Sales", TCellRange{2, 5, 4, 9});
  table->DisplayName = u"Sales";
  table->SetColumnNames({u"Region", u"Amount", u"Tax"});
  s.Tables().Add(std::move(table));
  TDataValidationRule rule;
  rule.Ranges = {TCellRange{1, 3, 1, 6}};
  rule.ValidationType = dvtList;
  rule.Formula1 = u"=$F$3:$F$6";
  s.Validations().AddRule(rule);
  TConditionalFormatRule cf;
  cf.Ranges = {TCellRange{3, 3, 3, 3}, TCellRange{1, 8, 6, 10}};
  cf.Formula1 = u"5";
  s.ConditionalFormats().AddRule(cf);
  s.Comments().SetComment(2, 3, u"Ann", u"on row three");
  s.Comments().SetComment(5, 10, u"Bob", u"on row ten");
  s.AutoFilter().Enable(TCellRange{1, 2, 6, 11});
  s.AutoFilter().SetColumnContains(2, u"1", false);
  auto picture = std::make_unique<TSheetDrawing>();
  picture->Name = u"Picture";
  picture->Kind = sdkPicture;
  picture->Anchor.FromCol = 2;
  picture->Anchor.FromRow = 3;
  picture->Anchor.ToCol = 3;
  picture->Anchor.ToRow = 4;
  picture->SetImage(std::vector<uint8_t>(1000, 7), u"image/png");
  s.Drawings().Add(std::move(picture));
  auto chart = std::make_unique<TSheetDrawing>();
  chart->Name = u"Chart";
  chart->Kind = sdkChart;
  chart->Anchor.FromCol = 8;
  chart->Anchor.FromRow = 8;
  chart->Anchor.ToCol = 12;
  chart->Anchor.ToRow = 20;
  TSheetChartSeries series;
  series.ValuesFormula = u"Sheet1!$B$3:$B$9";
  series.CategoriesFormula = u"Sheet1!$A$3:$A$9";
  chart->SetSeries({series});
  s.Drawings().Add(std::move(chart));
  auto pivot = std::make_unique<TPivotTable>(u"Pivot1", 1, TCellAddress{10, 4});
  pivot->LastBody = TCellRange{10, 4, 12, 9};
  s.PivotTables().Add(std::move(pivot));
  s.Slicers().Add(std::make_unique<TSheetSlicer>(u"Region", TSlicerKind{}, 1, 0, TCellAddress{14, 6}));
  s.Spills().SetSpill(4, 8, 2, 2, {TCellValue::FromNumber(1), TCellValue::FromNumber(2), TCellValue::FromNumber(3),
                                   TCellValue::FromNumber(4)});
  s.SetHyperlink(3, 7, u"https://example.com/a");
  s.PageSetup().SetPrintArea(TCellRange{1, 2, 6, 10});

  TWorksheet& o = *ABook.AddSheet(u"Other");
  o.SetCell({1, 1}, Formula(u"=Sheet1!A5*2"));
  o.SetCell({1, 2}, Formula(u"=SUM(Sheet1!B2:B9)"));
  o.SetCell({1, 3}, Formula(u"=A5"));  // this sheet's own A5: never changes
  TDataValidationRule otherRule;
  otherRule.Ranges = {TCellRange{2, 1, 2, 3}};
  otherRule.ValidationType = dvtList;
  otherRule.Formula1 = u"=Sheet1!$C$3:$C$8";
  o.Validations().AddRule(otherRule);
  auto otherChart = std::make_unique<TSheetDrawing>();
  otherChart->Name = u"OtherChart";
  otherChart->Kind = sdkChart;
  TSheetChartSeries otherSeries;
  otherSeries.ValuesFormula = u"Sheet1!$C$4:$C$8";
  otherChart->SetSeries({otherSeries});
  o.Drawings().Add(std::move(otherChart));
  ABook.SetNamedFormula(u"Rates", u"=Sheet1!$A$4:$A$9");
  ABook.SetNamedFormula(u"Local", u"=$B$5");
  s.SetLocalName(u"Here", u"=$A$5:$C$9");
  o.SetLocalName(u"There", u"=Sheet1!$A$6");
}

struct TCase {
  const char* Name;
  bool IsMove;
  bool IsRows;
  bool IsDelete;
  int32_t Start;
  int32_t Count;
  int32_t DestBefore;
};

class StructureUndo : public ::testing::TestWithParam<TCase> {};

IUndoCommandPtr MakeCommand(TWorkbook& ABook, const TCase& A, int32_t ASheet = 0) {
  if (A.IsMove) return std::make_shared<TRowColMoveCommand>(&ABook, ASheet, A.IsRows, A.Start, A.Count, A.DestBefore);
  return std::make_shared<TRowColShiftCommand>(&ABook, ASheet, A.IsRows, A.IsDelete, A.Start, A.Count);
}

}  // namespace

TEST_P(StructureUndo, UndoRestoresEveryPartAndRedoRepeats) {
  const TCase& c = GetParam();
  TWorkbook book;
  BuildFixture(book);
  const std::string before = Dump(book);
  book.UndoManager().ExecuteCommand(MakeCommand(book, c));
  const std::string after = Dump(book);
  ASSERT_NE(after, before);
  if (std::string(c.Name) == "DeleteRowsUnderThePicture") {
    ASSERT_EQ(book.GetSheet(0)->Drawings().Count(), 1);  // the picture went with its rows
  }
  book.ClearModified();
  book.UndoManager().Undo();
  EXPECT_EQ(Dump(book), before);
  EXPECT_TRUE(book.Modified());
  book.UndoManager().Redo();
  EXPECT_EQ(Dump(book), after);
  book.UndoManager().Undo();
  EXPECT_EQ(Dump(book), before);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StructureUndo,
    ::testing::Values(TCase{"InsertTwoRowsAt3", false, true, false, 3, 2, 0},
                      TCase{"DeleteRows4To6", false, true, true, 4, 3, 0},
                      TCase{"DeleteRowsUnderThePicture", false, true, true, 2, 4, 0},
                      TCase{"DeleteRowsPastTheEnd", false, true, true, 1048570, 100, 0},
                      TCase{"InsertColumnsAt2", false, false, false, 2, 3, 0},
                      TCase{"DeleteColumns2To3", false, false, true, 2, 2, 0},
                      TCase{"MoveRowsDown", true, true, false, 3, 2, 9},
                      TCase{"MoveRowsUp", true, true, false, 8, 3, 2},
                      TCase{"MoveColumnsRight", true, false, false, 1, 2, 6},
                      TCase{"MoveRowsToTheSheetEnd", true, true, false, 2, 3, 1048577}),
    [](const ::testing::TestParamInfo<TCase>& AInfo) { return std::string(AInfo.param.Name); });

// Caches are results, not state: the changed sheet's formulas need a new
// calculation after an undo, other sheets keep the results of unchanged formulas.
TEST(StructureUndoCaches, UndoClearsChangedResultsOnly) {
  TWorkbook book;
  TWorksheet& s = *book.GetSheet(0);
  TWorksheet& o = *book.AddSheet(u"Other");
  TCell f = Formula(u"=Sheet1!A5");
  f.SetCachedResult(TCellValue::FromNumber(1));
  o.SetCell({1, 1}, f);
  TCell g = Formula(u"=B1");
  g.SetCachedResult(TCellValue::FromNumber(2));
  o.SetCell({1, 2}, g);
  s.SetCell({1, 5}, NumberCell(3));
  book.UndoManager().ExecuteCommand(std::make_shared<TRowColShiftCommand>(&book, 0, true, false, 1, 1));
  EXPECT_EQ(o.GetCell({1, 1}).Value.Formula, u"=Sheet1!A6");
  book.UndoManager().Undo();
  EXPECT_EQ(o.GetCell({1, 1}).Value.Formula, u"=Sheet1!A5");
  EXPECT_FALSE(o.GetCell({1, 1}).HasCachedValue);
  EXPECT_TRUE(o.GetCell({1, 2}).HasCachedValue);
  EXPECT_EQ(s.GetCell({1, 5}).Value.Number, 3);
}

// A formula that was turned into "#REF!" cannot be rewritten back: its text
// is kept and written back as it stood.
TEST(StructureUndoFormulas, DeletedReferencesComeBackAsWritten) {
  TWorkbook book;
  TWorksheet& o = *book.AddSheet(u"Other");
  o.SetCell({1, 1}, Formula(u"=Sheet1!B4+Sheet1!b9"));
  book.UndoManager().ExecuteCommand(std::make_shared<TRowColShiftCommand>(&book, 0, true, true, 3, 2));
  EXPECT_EQ(o.GetCell({1, 1}).Value.Formula, u"=#REF!+Sheet1!B7");
  book.UndoManager().Undo();
  EXPECT_EQ(o.GetCell({1, 1}).Value.Formula, u"=Sheet1!B4+Sheet1!b9");
}

// Structured references to table columns a deletion removed: the file's
// formulas, its table and every other part come back as they were.
TEST(StructureUndoFormulas, StructuredReferencesToDeletedTableColumnsComeBack) {
  TWorkbook book;
  TXlsxReader::LoadFromFile(book, U16(std::string(CORVANITE_TEST_DATA_DIR) + "/xlsx/refs.openpyxl.xlsx"));
  TWorksheet& sales = *book.GetSheet(0);
  ASSERT_EQ(sales.GetCell({6, 6}).Value.Formula, u"=SUM(Sales[[Qty]:[Price]])");
  const std::string before = Dump(book);
  book.UndoManager().ExecuteCommand(std::make_shared<TRowColShiftCommand>(&book, 0, false, true, 3, 3));
  EXPECT_EQ(sales.GetCell({3, 6}).Value.Formula, u"=SUM(#REF!)");
  book.UndoManager().Undo();
  EXPECT_EQ(sales.GetCell({6, 6}).Value.Formula, u"=SUM(Sales[[Qty]:[Price]])");
  EXPECT_EQ(sales.GetCell({4, 2}).Value.Formula, u"=Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price]]");
  EXPECT_EQ(Dump(book), before);
  book.UndoManager().Redo();
  book.UndoManager().Undo();
  EXPECT_EQ(Dump(book), before);
}

// A cell that stopped being a formula outside the history keeps its value.
TEST(StructureUndoFormulas, CellChangedOutsideTheHistoryIsLeftAlone) {
  TWorkbook book;
  TWorksheet& o = *book.AddSheet(u"Other");
  o.SetCell({1, 1}, Formula(u"=Sheet1!A5"));
  book.UndoManager().ExecuteCommand(std::make_shared<TRowColShiftCommand>(&book, 0, true, false, 2, 1));
  o.SetCell({1, 1}, NumberCell(42));
  book.UndoManager().Undo();
  EXPECT_EQ(o.GetCell({1, 1}).Value.Kind, cvkNumber);
  EXPECT_EQ(o.GetCell({1, 1}).Value.Number, 42);
}

TEST(StructureUndoGuards, OutOfRangeSheetOrRefusedChangeDoesNothing) {
  TWorkbook book;
  BuildFixture(book);
  const std::string before = Dump(book);
  for (int32_t index : {-1, 2, 99}) {
    for (const TCase& c : {TCase{"", false, true, false, 3, 2, 0}, TCase{"", true, false, false, 1, 2, 6}}) {
      IUndoCommandPtr command = MakeCommand(book, c, index);
      command->Execute();
      command->Undo();
      command->Execute();
      EXPECT_EQ(Dump(book), before);
    }
  }
  // Refused by the workbook: a count of 0 and a move onto itself.
  for (const TCase& c : {TCase{"", false, true, false, 3, 0, 0}, TCase{"", true, true, false, 3, 2, 4}}) {
    IUndoCommandPtr command = MakeCommand(book, c);
    command->Execute();
    command->Undo();
    EXPECT_EQ(Dump(book), before);
  }
}

// A deleted sheet comes back with everything on it, at its place and with
// its id; the formulas naming it compute again, those the removal rewrote
// come back as written, and the steps before it still reach their sheets.
TEST(SheetUndo, DeletedSheetComesBackWithEverythingOnItAndRedoDeletesItAgain) {
  TWorkbook book;
  BuildFixture(book);
  TWorksheet& third = *book.AddSheet(u"Third");
  third.SetCell({1, 1}, Formula(u"=SUM(Sheet1:Other!A1)"));
  third.SetCell({1, 2}, Formula(u"=sheet1!A5+1"));
  TFormulaEvaluator eval(&book);
  book.UndoManager().ExecuteCommand(
      std::make_shared<TCellEditCommand>(&book, 2, TCellAddress{2, 2}, TCell{}, NumberCell(5)));
  book.SetActiveSheetIndex(0);
  const uint64_t id = book.GetSheet(0)->Id();
  eval.RecalculateAll();
  const std::string before = Dump(book);
  const auto shown = [&] {
    const TCellValue v = third.FindCell(1, 2).CachedValue();
    return v.Kind == cvkError ? U8(ErrorCodeToString(v.ErrorCode)) : std::to_string(v.Number);
  };
  ASSERT_EQ(shown(), "52.000000");

  book.UndoManager().ExecuteCommand(std::make_shared<TSheetDeleteCommand>(&book, 0));
  ASSERT_EQ(book.SheetCount(), 2);
  EXPECT_EQ(book.GetSheet(0)->Name, u"Other");
  EXPECT_EQ(book.ActiveSheetIndex(), 0);
  EXPECT_EQ(third.GetCell({1, 1}).Value.Formula, u"=SUM(Other!A1)");
  eval.RecalculateAll();
  EXPECT_EQ(shown(), "#REF!");
  const std::string deleted = Dump(book);

  book.UndoManager().Undo();
  EXPECT_EQ(Dump(book), before);
  EXPECT_EQ(book.GetSheet(0)->Id(), id);
  EXPECT_EQ(book.GetSheet(0)->Workbook(), &book);
  EXPECT_EQ(book.ActiveSheetIndex(), 0);
  eval.RecalculateAll();
  EXPECT_EQ(shown(), "52.000000");

  book.UndoManager().Redo();
  EXPECT_EQ(Dump(book), deleted);
  book.UndoManager().Undo();
  book.UndoManager().Undo();
  EXPECT_TRUE(third.GetCell({2, 2}).IsEmpty());
}

TEST(SheetUndo, ActiveSheetFollowsDeletesAndMoves) {
  TWorkbook book;
  book.AddSheet(u"Sheet2");
  book.AddSheet(u"Sheet3");
  const auto names = [&] {
    std::string out;
    for (int32_t i = 0; i < book.SheetCount(); ++i) out += U8(book.GetSheet(i)->Name) + " ";
    return out + "active " + U8(book.ActiveSheet()->Name);
  };
  book.SetActiveSheetIndex(2);
  TUndoManager& undo = book.UndoManager();
  // Another sheet goes: the active one stays active.
  undo.ExecuteCommand(std::make_shared<TSheetDeleteCommand>(&book, 0));
  EXPECT_EQ(names(), "Sheet2 Sheet3 active Sheet3");
  undo.Undo();
  EXPECT_EQ(names(), "Sheet1 Sheet2 Sheet3 active Sheet3");
  // The active one goes: its neighbour takes over, and it is active again after the undo.
  undo.ExecuteCommand(std::make_shared<TSheetDeleteCommand>(&book, 2));
  EXPECT_EQ(names(), "Sheet1 Sheet2 active Sheet2");
  undo.Undo();
  EXPECT_EQ(names(), "Sheet1 Sheet2 Sheet3 active Sheet3");
  // A move keeps the active sheet; its undo puts the order back.
  undo.ExecuteCommand(std::make_shared<TSheetMoveCommand>(&book, 2, 0));
  EXPECT_EQ(names(), "Sheet3 Sheet1 Sheet2 active Sheet3");
  undo.ExecuteCommand(std::make_shared<TSheetMoveCommand>(&book, 1, 2));
  EXPECT_EQ(names(), "Sheet3 Sheet2 Sheet1 active Sheet3");
  undo.Undo();
  undo.Undo();
  EXPECT_EQ(names(), "Sheet1 Sheet2 Sheet3 active Sheet3");
  undo.Redo();
  EXPECT_EQ(names(), "Sheet3 Sheet1 Sheet2 active Sheet3");
  // The last sheet stays, and an index outside the list does nothing.
  TWorkbook single;
  for (int32_t index : {0, 1, -1}) {
    single.UndoManager().ExecuteCommand(std::make_shared<TSheetDeleteCommand>(&single, index));
    single.UndoManager().Undo();
    single.UndoManager().Redo();
    EXPECT_EQ(single.SheetCount(), 1);
  }
  single.UndoManager().ExecuteCommand(std::make_shared<TSheetMoveCommand>(&single, 0, 3));
  EXPECT_EQ(single.SheetCount(), 1);
}

TEST(StructureUndoDescriptions, NameTheChange) {
  TWorkbook book;
  EXPECT_EQ(TRowColShiftCommand(&book, 0, true, true, 1, 1).Description(), u"Delete rows");
  EXPECT_EQ(TRowColShiftCommand(&book, 0, false, true, 1, 1).Description(), u"Delete columns");
  EXPECT_EQ(TRowColShiftCommand(&book, 0, true, false, 1, 1).Description(), u"Insert rows");
  EXPECT_EQ(TRowColShiftCommand(&book, 0, false, false, 1, 1).Description(), u"Insert columns");
  EXPECT_EQ(TRowColMoveCommand(&book, 0, true, 1, 1, 3).Description(), u"Move rows");
  EXPECT_EQ(TRowColMoveCommand(&book, 0, false, 1, 1, 3).Description(), u"Move columns");
}
