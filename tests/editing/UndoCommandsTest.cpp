// Cell, merge, size, drawing, chart, slicer and pivot commands.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Drawing.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "TestSupport.h"

using corvanite::test::NumberCell;

using namespace corvanite;

namespace {

const TCell& Empty() {
  static const TCell empty;
  return empty;
}

std::unique_ptr<TSheetDrawing> NamedDrawing(const std::u16string& AName) {
  auto d = std::make_unique<TSheetDrawing>();
  d->Name = AName;
  return d;
}

std::u16string Names(const TWorksheet& ASheet) {
  std::u16string names;
  for (int32_t i = 0; i < ASheet.Drawings().Count(); ++i) names += ASheet.Drawings().GetItem(i)->Name;
  return names;
}

struct CommandFixture : ::testing::Test {
  TWorkbook Book;
  TWorksheet& Sheet = *Book.GetSheet(0);
  TUndoManager& History = Book.UndoManager();
  int Changes = 0;
  void SetUp() override {
    Sheet.OnChange = [this](TObject*, const TCellAddress&, const TCell&, const TCell&) { ++Changes; };
  }
  // Executes, undoes and redoes the command, checking the model after each step.
  void RoundTrip(const IUndoCommandPtr& ACommand, const std::function<void()>& AExpectBefore,
                 const std::function<void()>& AExpectAfter) {
    AExpectBefore();
    History.ExecuteCommand(ACommand);
    AExpectAfter();
    History.Undo();
    AExpectBefore();
    History.Redo();
    AExpectAfter();
  }
};

}  // namespace

TEST_F(CommandFixture, CellEditRoundTripsAndRemovesAnEmptiedCell) {
  Sheet.SetCell({2, 3}, NumberCell(5));
  Changes = 0;
  auto command = std::make_shared<TCellEditCommand>(&Book, 0, TCellAddress{2, 3}, Sheet.GetCell({2, 3}), Empty());
  EXPECT_EQ(command->Description(), u"Edit cell B3");
  RoundTrip(
      command, [&] { EXPECT_EQ(Sheet.GetCell({2, 3}).Value.Number, 5); },
      [&] { EXPECT_FALSE(Sheet.HasCell({2, 3})); });
  EXPECT_EQ(Changes, 3);  // one change event per step
}

TEST_F(CommandFixture, MultiCellEditLaterSnapshotsWin) {
  std::vector<TCellSnapshot> olds{{{1, 1}, Empty()}, {{1, 1}, NumberCell(9)}};
  std::vector<TCellSnapshot> news{{{1, 1}, NumberCell(1)}, {{1, 1}, NumberCell(2)}, {{2, 1}, NumberCell(3)}};
  auto command = std::make_shared<TMultiCellEditCommand>(&Book, 0, olds, news, u"Fill");
  EXPECT_EQ(command->Description(), u"Fill");
  History.ExecuteCommand(command);
  EXPECT_EQ(Sheet.GetCell({1, 1}).Value.Number, 2);
  EXPECT_EQ(Sheet.GetCell({2, 1}).Value.Number, 3);
  History.Undo();
  EXPECT_EQ(Sheet.GetCell({1, 1}).Value.Number, 9);
}

// Merges and sizes change the sheet without cell events, so the commands
// themselves mark the workbook modified, both ways.
TEST_F(CommandFixture, MergeAndResizeMarkTheWorkbookModifiedBothWays) {
  const TCellRange range{3, 4, 1, 2};  // normalised to A2:C4
  struct TStep {
    IUndoCommandPtr Command;
    std::u16string Description;
    std::function<bool()> Applied;
  };
  std::vector<TStep> steps{
      {std::make_shared<TMergeCommand>(&Book, 0, range, true), u"Merge cells",
       [&] { return Sheet.Merges().Items().size() == 1 && Sheet.Merges().Items()[0].StartRow == 2; }},
      {std::make_shared<TColResizeCommand>(&Book, 0, 2, 8.43, 20.0), u"Resize column",
       [&] { return Sheet.Sizing().GetColWidthChars(2) == 20.0; }},
      {std::make_shared<TColResizeCommand>(&Book, 0, std::vector<int32_t>{2, 4}, std::vector<double>{8.43, 8.43},
                                           std::vector<double>{12.0, 14.0}),
       u"Resize columns", [&] { return Sheet.Sizing().GetColWidthChars(4) == 14.0; }},
      {std::make_shared<TRowResizeCommand>(&Book, 0, 7, 15.0, 33.0), u"Resize row",
       [&] { return Sheet.Sizing().GetRowHeightPt(7) == 33.0; }},
  };
  for (TStep& step : steps) {
    SCOPED_TRACE(std::string(step.Description.begin(), step.Description.end()));
    EXPECT_EQ(step.Command->Description(), step.Description);
    Book.ClearModified();
    History.ExecuteCommand(step.Command);
    EXPECT_TRUE(step.Applied());
    EXPECT_TRUE(Book.Modified());
    Book.ClearModified();
    History.Undo();
    EXPECT_FALSE(step.Applied());
    EXPECT_TRUE(Book.Modified());
    History.Redo();
    EXPECT_TRUE(step.Applied());
  }
  auto unmerge = std::make_shared<TMergeCommand>(&Book, 0, range, false);
  EXPECT_EQ(unmerge->Description(), u"Unmerge cells");
  History.ExecuteCommand(unmerge);
  EXPECT_TRUE(Sheet.Merges().Items().empty());
  History.Undo();
  EXPECT_EQ(Sheet.Merges().Items().size(), 1u);
}

TEST_F(CommandFixture, OutOfRangeSheetIndexDoesNothingButStaysInTheHistory) {
  Sheet.Drawings().Add(NamedDrawing(u"A"));
  Sheet.Slicers().Add(std::make_unique<TSheetSlicer>(u"S", skSlicer, 1, 0, TCellAddress{1, 1}));
  Sheet.PivotTables().Add(std::make_unique<TPivotTable>(u"P", 1, TCellAddress{5, 5}));
  for (int32_t index : {-1, 1, 7}) {
    const std::vector<IUndoCommandPtr> commands{
        std::make_shared<TCellEditCommand>(&Book, index, TCellAddress{1, 1}, Empty(), NumberCell(1)),
        std::make_shared<TMultiCellEditCommand>(&Book, index, std::vector<TCellSnapshot>{},
                                                std::vector<TCellSnapshot>{{{1, 1}, NumberCell(1)}}, u"x"),
        std::make_shared<TMergeCommand>(&Book, index, TCellRange{1, 1, 2, 2}, true),
        std::make_shared<TColResizeCommand>(&Book, index, 1, 8.43, 30.0),
        std::make_shared<TRowResizeCommand>(&Book, index, 1, 15.0, 30.0),
        std::make_shared<TDrawingAnchorCommand>(&Book, index, 0, TDrawingAnchor::Empty(), TDrawingAnchor{}, false),
        std::make_shared<TDrawingDeleteCommand>(&Book, index, 0),
        std::make_shared<TDrawingAddCommand>(&Book, index, NamedDrawing(u"B")),
        std::make_shared<TDrawingTitleCommand>(&Book, index, 0, u"", u"T", u"A", u"Z"),
        std::make_shared<TDrawingLegendCommand>(&Book, index, 0, clpBottom, clpTop, true, false),
        std::make_shared<TDrawingChartCommand>(&Book, index, 0, sctUnknown, sctUnknown, false, true, false, true,
                                               std::vector<TSheetChartSeries>{}, std::vector<TSheetChartSeries>{}),
        std::make_shared<TSlicerSelectionCommand>(&Book, index, u"S", std::vector<std::u16string>{},
                                                  std::vector<std::u16string>{u"x"}),
        std::make_shared<TPivotFilterCommand>(&Book, index, u"P", 0, false, true, std::vector<std::u16string>{},
                                              std::vector<std::u16string>{u"x"}, -1, 1, -1, -1, true, false),
    };
    for (const IUndoCommandPtr& command : commands) {
      Book.ClearModified();
      History.ExecuteCommand(command);
      History.Undo();
      History.Redo();
      EXPECT_FALSE(Book.Modified()) << std::string(command->Description().begin(), command->Description().end());
    }
  }
  EXPECT_FALSE(Sheet.HasCell({1, 1}));
  EXPECT_TRUE(Sheet.Merges().Items().empty());
  EXPECT_EQ(Names(Sheet), u"A");
  EXPECT_TRUE(Sheet.Slicers().FindByName(u"S")->Selected().empty());
  EXPECT_EQ(Sheet.PivotTables().FindByName(u"P")->SortFieldIndex, -1);
  EXPECT_EQ(History.UndoCount(), 39u);
}

// A command whose undo raises is not lost: it stays on the undo stack.
TEST(UndoManagerFailures, FailedStepsStayInTheHistory) {
  struct TFlaky : IUndoCommand {
    bool Fail = false;
    int State = 0;
    void Execute() override {
      if (Fail) throw std::runtime_error("execute");
      State = 1;
    }
    void Undo() override {
      if (Fail) throw std::runtime_error("undo");
      State = 0;
    }
    std::u16string Description() const override { return u"Flaky"; }
  };
  TUndoManager manager(10);
  int events = 0;
  manager.OnChanged = [&](TObject*) { ++events; };
  auto flaky = std::make_shared<TFlaky>();
  manager.ExecuteCommand(flaky);
  flaky->Fail = true;
  events = 0;
  EXPECT_THROW(manager.Undo(), std::runtime_error);
  EXPECT_EQ(manager.UndoCount(), 1u);
  EXPECT_EQ(manager.PeekUndo(), flaky);
  EXPECT_EQ(events, 0);
  flaky->Fail = false;
  manager.Undo();
  EXPECT_EQ(flaky->State, 0);
  flaky->Fail = true;
  EXPECT_THROW(manager.Redo(), std::runtime_error);
  EXPECT_EQ(manager.RedoCount(), 1u);
  EXPECT_EQ(manager.PeekRedo(), flaky);
  flaky->Fail = false;
  manager.Redo();
  EXPECT_EQ(flaky->State, 1);
}

TEST_F(CommandFixture, DrawingAnchorTitleAndLegendRoundTrip) {
  Sheet.Drawings().Add(NamedDrawing(u"Chart"));
  TSheetDrawing& d = *Sheet.Drawings().GetItem(0);
  TDrawingAnchor moved = d.Anchor;
  moved.FromCol = 5;
  moved.ToCol = 9;
  auto anchor = std::make_shared<TDrawingAnchorCommand>(&Book, 0, 0, d.Anchor, moved, false);
  EXPECT_EQ(anchor->Description(), u"Move drawing");
  EXPECT_EQ(TDrawingAnchorCommand(&Book, 0, 0, d.Anchor, moved, true).Description(), u"Resize drawing");
  const TDrawingAnchor old = d.Anchor;
  RoundTrip(
      anchor, [&] { EXPECT_EQ(d.Anchor, old); }, [&] { EXPECT_EQ(d.Anchor, moved); });

  auto title = std::make_shared<TDrawingTitleCommand>(&Book, 0, 0, u"", u"Sales", u"Chart", u"Sales chart");
  EXPECT_EQ(title->Description(), u"Edit drawing");
  RoundTrip(
      title, [&] { EXPECT_EQ(d.Title + d.Name, u"Chart"); }, [&] { EXPECT_EQ(d.Title + d.Name, u"SalesSales chart"); });

  auto legend = std::make_shared<TDrawingLegendCommand>(&Book, 0, 0, clpBottom, clpRight, true, false);
  EXPECT_EQ(legend->Description(), u"Toggle legend");
  EXPECT_EQ(TDrawingLegendCommand(&Book, 0, 0, clpBottom, clpRight, true, true).Description(), u"Move legend");
  RoundTrip(
      legend, [&] { EXPECT_TRUE(d.LegendPos == clpBottom && d.ShowLegend); },
      [&] { EXPECT_TRUE(d.LegendPos == clpRight && !d.ShowLegend); });

  // A drawing index beyond the list does nothing.
  Book.ClearModified();
  History.ExecuteCommand(std::make_shared<TDrawingTitleCommand>(&Book, 0, 3, u"", u"X", u"", u"X"));
  EXPECT_FALSE(Book.Modified());
}

TEST_F(CommandFixture, ChartCommandReplacesTypeFlagsAndSeriesAndRefreshesData) {
  Sheet.SetCell({1, 1}, NumberCell(4));
  Sheet.SetCell({1, 2}, NumberCell(6));
  Sheet.Drawings().Add(NamedDrawing(u"Chart"));
  TSheetDrawing& d = *Sheet.Drawings().GetItem(0);
  d.Kind = sdkChart;
  d.ChartType = sctBar;
  TSheetChartSeries series;
  series.ValuesFormula = u"Sheet1!$A$1:$A$2";
  auto command = std::make_shared<TDrawingChartCommand>(&Book, 0, 0, sctBar, sctLine, false, true, false, true,
                                                        std::vector<TSheetChartSeries>{},
                                                        std::vector<TSheetChartSeries>{series});
  EXPECT_EQ(command->Description(), u"Edit chart");
  RoundTrip(
      command, [&] { EXPECT_TRUE(d.ChartType == sctBar && !d.ChartIs3D && !d.Stacked && d.Series().empty()); },
      [&] {
        ASSERT_EQ(d.Series().size(), 1u);
        EXPECT_TRUE(d.ChartType == sctLine && d.ChartIs3D && d.Stacked);
        EXPECT_EQ(d.Series()[0].Values, (std::vector<double>{4, 6}));
      });
}

TEST_F(CommandFixture, DeletedDrawingReturnsToItsIndexOrTheEnd) {
  for (const char16_t* name : {u"A", u"B", u"C", u"D"}) Sheet.Drawings().Add(NamedDrawing(name));
  auto deleteC = std::make_shared<TDrawingDeleteCommand>(&Book, 0, 2);
  EXPECT_EQ(deleteC->Description(), u"Delete drawing");
  History.ExecuteCommand(deleteC);
  EXPECT_TRUE(deleteC->OwnsDrawing());
  History.ExecuteCommand(std::make_shared<TDrawingDeleteCommand>(&Book, 0, 0));
  History.ExecuteCommand(std::make_shared<TDrawingDeleteCommand>(&Book, 0, 0));
  EXPECT_EQ(Names(Sheet), u"D");
  // Undone out of order: C goes to the end, the list being shorter than its index.
  deleteC->Undo();
  EXPECT_FALSE(deleteC->OwnsDrawing());
  EXPECT_EQ(Names(Sheet), u"DC");
  History.Undo();
  History.Undo();
  EXPECT_EQ(Names(Sheet), u"ABDC");
  // In order, a drawing returns to its index.
  History.ExecuteCommand(std::make_shared<TDrawingDeleteCommand>(&Book, 0, 1));
  EXPECT_EQ(Names(Sheet), u"ADC");
  History.Undo();
  EXPECT_EQ(Names(Sheet), u"ABDC");
  History.Redo();
  EXPECT_EQ(Names(Sheet), u"ADC");
}

TEST_F(CommandFixture, AddedDrawingIsFoundByIdentityAndOwnedWhileOutOfTheSheet) {
  Sheet.Drawings().Add(NamedDrawing(u"A"));
  auto add = std::make_shared<TDrawingAddCommand>(&Book, 0, NamedDrawing(u"New"));
  EXPECT_EQ(add->Description(), u"Insert drawing");
  EXPECT_TRUE(add->OwnsDrawing());
  History.ExecuteCommand(add);
  EXPECT_FALSE(add->OwnsDrawing());
  EXPECT_EQ(add->DrawingIndex(), 1);
  Sheet.Drawings().Insert(0, NamedDrawing(u"Z"));  // moves the new drawing to index 2
  History.Undo();
  EXPECT_TRUE(add->OwnsDrawing());
  EXPECT_EQ(Names(Sheet), u"ZA");
  History.Redo();
  EXPECT_EQ(Names(Sheet), u"ZANew");
  // Gone from the list by other means: undo finds nothing and does nothing.
  std::unique_ptr<TSheetDrawing> taken = Sheet.Drawings().Extract(2);
  History.Undo();
  EXPECT_FALSE(add->OwnsDrawing());
  EXPECT_EQ(Names(Sheet), u"ZA");
}

TEST(DrawingAddOwnership, AnUndoneOrUnrunAddFreesItsDrawingAnExecutedOneLeavesItToTheSheet) {
  TWorkbook book;
  std::weak_ptr<int> probe;
  struct TTracked : TSheetDrawing {
    std::shared_ptr<int> Alive = std::make_shared<int>(1);
  };
  auto tracked = [&] {
    auto d = std::make_unique<TTracked>();
    probe = d->Alive;
    return d;
  };
  { TDrawingAddCommand never(&book, 0, tracked()); }
  EXPECT_TRUE(probe.expired());
  {
    TDrawingAddCommand undone(&book, 0, tracked());
    undone.Execute();
    undone.Undo();
  }
  EXPECT_TRUE(probe.expired());
  {
    TDrawingAddCommand done(&book, 0, tracked());
    done.Execute();
  }
  EXPECT_FALSE(probe.expired());
  EXPECT_EQ(book.GetSheet(0)->Drawings().Count(), 1);
}

TEST_F(CommandFixture, SlicerSelectionRefreshesItsPivotsOnThisSheet) {
  std::vector<std::u16string> refreshed;
  const TCorvanitePivotRefreshProc savedRefresh = CorvanitePivotRefresh();
  CorvanitePivotRefresh() = [&](TWorkbook* ABook, TWorksheet* ASheet, TPivotTable* APivot) {
    EXPECT_EQ(ABook, &Book);
    EXPECT_EQ(ASheet, &Sheet);
    refreshed.push_back(APivot->Name);
  };
  auto slicer = std::make_unique<TSheetSlicer>(u"Region", skSlicer, 1, 0, TCellAddress{1, 1});
  slicer->PivotNames = {u"P2", u"Missing", u"P1"};
  Sheet.Slicers().Add(std::move(slicer));
  Sheet.PivotTables().Add(std::make_unique<TPivotTable>(u"P1", 1, TCellAddress{5, 5}));
  Sheet.PivotTables().Add(std::make_unique<TPivotTable>(u"P2", 1, TCellAddress{9, 5}));
  Book.AddSheet(u"Other")->PivotTables().Add(std::make_unique<TPivotTable>(u"Missing", 1, TCellAddress{1, 1}));
  auto command = std::make_shared<TSlicerSelectionCommand>(&Book, 0, u"region", std::vector<std::u16string>{},
                                                           std::vector<std::u16string>{u"East", u"West"});
  EXPECT_EQ(command->Description(), u"Slicer filter");
  const TSheetSlicer& s = *Sheet.Slicers().FindByName(u"Region");
  Book.ClearModified();
  RoundTrip(
      command, [&] { EXPECT_TRUE(s.Selected().empty()); },
      [&] { EXPECT_EQ(s.Selected(), (std::vector<std::u16string>{u"East", u"West"})); });
  EXPECT_TRUE(Book.Modified());
  EXPECT_EQ(refreshed, (std::vector<std::u16string>{u"P2", u"P1", u"P2", u"P1", u"P2", u"P1"}));
  CorvanitePivotRefresh() = savedRefresh;
}

TEST_F(CommandFixture, PivotFilterSetsFilterAndSortAndRefreshes) {
  int refreshes = 0;
  const TCorvanitePivotRefreshProc savedRefresh = CorvanitePivotRefresh();
  CorvanitePivotRefresh() = [&](TWorkbook*, TWorksheet*, TPivotTable*) { ++refreshes; };
  Sheet.PivotTables().Add(std::make_unique<TPivotTable>(u"Sales", 1, TCellAddress{5, 5}));
  TPivotTable& p = *Sheet.PivotTables().FindByName(u"Sales");
  auto command = std::make_shared<TPivotFilterCommand>(&Book, 0, u"Sales", 2, false, true,
                                                       std::vector<std::u16string>{},
                                                       std::vector<std::u16string>{u"East"}, -1, 1, -1, 0, true, false);
  EXPECT_EQ(command->Description(), u"Pivot filter");
  RoundTrip(
      command,
      [&] {
        EXPECT_EQ(p.FilterSelections().count(2), 0u);
        EXPECT_TRUE(p.SortFieldIndex == -1 && p.SortValueOrdinal == -1 && p.SortAscending);
      },
      [&] {
        ASSERT_EQ(p.FilterSelections().count(2), 1u);
        EXPECT_EQ(p.FilterSelections().at(2), (std::vector<std::u16string>{u"East"}));
        EXPECT_TRUE(p.SortFieldIndex == 1 && p.SortValueOrdinal == 0 && !p.SortAscending);
      });
  EXPECT_EQ(refreshes, 3);
  // Descriptions: a sort only, and a filter change with lists of different lengths.
  const std::vector<std::u16string> one{u"a"}, two{u"a", u"b"};
  EXPECT_EQ(TPivotFilterCommand(&Book, 0, u"Sales", -1, true, true, one, one, 0, 1, -1, -1, true, true).Description(),
            u"Pivot sort");
  EXPECT_EQ(TPivotFilterCommand(&Book, 0, u"Sales", 0, true, true, one, two, 0, 0, -1, -1, true, true).Description(),
            u"Pivot filter");
  // A negative field index leaves the filters alone.
  History.ExecuteCommand(std::make_shared<TPivotFilterCommand>(&Book, 0, u"Sales", -1, true, false, one,
                                                               std::vector<std::u16string>{}, 1, 3, 0, -1, false,
                                                               true));
  EXPECT_EQ(p.FilterSelections().count(2), 1u);
  EXPECT_EQ(p.SortFieldIndex, 3);
  CorvanitePivotRefresh() = savedRefresh;
}
