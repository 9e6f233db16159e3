/*
 * Drives a workbook through its public calls and checks its sheet list, undo stack, modified flag,
 * update lock, defined names, web cache and notifications. Each test builds its own workbooks, so
 * no workbook state passes from one test to the next. The notification hooks are the exception,
 * being shared by the whole process: a test that sets one saves the previous handler and puts it
 * back. The last test needs no workbook and checks the size rule for blocks of external data.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Olap.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "TestSupport.h"

using corvanite::test::NumberCell;

using namespace corvanite;

namespace {

// Does nothing when executed or undone. It only occupies the undo stack, so that CanUndo shows
// whether an operation cleared that stack.
class TCountingCommand : public IUndoCommand {
 public:
  void Execute() override {}
  void Undo() override {}
  std::u16string Description() const override { return u"test"; }
};

class TTranslator : public ICorvaniteTranslateProvider {
 public:
  bool Translate(const std::u16string& AText, const std::u16string&, const std::u16string&,
                 std::u16string& AOut) override {
    AOut = AText;
    return true;
  }
  bool DetectLanguage(const std::u16string&, std::u16string& ALang) override {
    ALang = u"en";
    return true;
  }
};

// Returns the names in sheet order, so one comparison checks both which sheets remain and where
// they stand.
std::vector<std::u16string> SheetNames(const TWorkbook& AWorkbook) {
  std::vector<std::u16string> names;
  for (const auto& s : AWorkbook.Sheets()) names.push_back(s->Name);
  return names;
}

}  // namespace

TEST(Workbook, NewWorkbookState) {
  TWorkbook wb;
  ASSERT_EQ(wb.SheetCount(), 1);
  EXPECT_EQ(wb.GetSheet(0)->Name, u"Sheet1");
  EXPECT_EQ(wb.ActiveSheetIndex(), 0);
  EXPECT_FALSE(wb.Modified());
  EXPECT_EQ(wb.UndoManager().MaxLevels(), 100);
  // An index past either end gives null and does not throw, so callers have to test the pointer.
  EXPECT_EQ(wb.GetSheet(1), nullptr);
  EXPECT_EQ(wb.GetSheet(-1), nullptr);

  // The state set from here on is what NewWorkbook must discard. The translate provider is the
  // exception: it has to survive the reset.
  auto translator = std::make_shared<TTranslator>();
  wb.TranslateProvider = translator;
  wb.AddSheet(u"Two")->SetCell({1, 1}, NumberCell(1));
  wb.SetNamedFormula(u"Rate", u"0.2");
  wb.PivotCaches().AddNew();
  wb.Connections().Add(std::make_unique<TOlapConnection>(u"Cube"));
  wb.PutWebCache(u"https://x/", u"body");
  wb.StructureProtected = true;
  // The lock is left open on purpose. NewWorkbook drops it, so no EndUpdate follows.
  wb.BeginUpdate();
  wb.NewWorkbook();
  EXPECT_EQ(SheetNames(wb), std::vector<std::u16string>{u"Sheet1"});
  EXPECT_TRUE(wb.NamedFormulas().empty());
  EXPECT_EQ(wb.PivotCaches().Count(), 0);
  // AddNew used up an id before the reset, so 1 here shows that numbering starts again.
  EXPECT_EQ(wb.PivotCaches().NextId(), 1);
  EXPECT_EQ(wb.Connections().Count(), 0);
  std::u16string body;
  EXPECT_FALSE(wb.TryGetWebCache(u"https://x/", body));
  EXPECT_FALSE(wb.IsUpdating());
  EXPECT_FALSE(wb.Modified());
  EXPECT_FALSE(wb.StructureProtected);
  EXPECT_EQ(wb.TranslateProvider, translator);
}

TEST(Workbook, AddAndFindSheets) {
  TWorkbook wb;
  TWorksheet* first = wb.AddSheet(u"Data");
  // A name that differs only in case and an empty name each still add a sheet, giving 1 + 3 = 4.
  // The lookup ignores case and returns the earliest match, at index 1 behind Sheet1.
  wb.AddSheet(u"DATA");
  wb.AddSheet(u"");
  EXPECT_EQ(wb.SheetCount(), 4);
  EXPECT_EQ(wb.FindSheet(u"data"), first);
  EXPECT_EQ(wb.FindSheet(u"nope"), nullptr);
  EXPECT_EQ(wb.IndexOfSheet(first), 1);
  EXPECT_FALSE(wb.Modified());
  // A sheet's writes mark the workbook.
  first->SetCell({1, 1}, NumberCell(1));
  EXPECT_TRUE(wb.Modified());
  // With four sheets, 9 is out of range and is ignored. It is not clamped to the last sheet, so
  // the active index stays 0.
  wb.SetActiveSheetIndex(9);
  EXPECT_EQ(wb.ActiveSheetIndex(), 0);
  wb.SetActiveSheetIndex(2);
  EXPECT_EQ(wb.ActiveSheet(), wb.GetSheet(2));
}

TEST(Workbook, ResultWritesMarkTheWorkbookAndReplacedHandlersSeeWholeCells) {
  TWorkbook wb;
  TWorksheet& sheet = *wb.GetSheet(0);
  TCell formula;
  formula.Value = TCellValue::FromFormula(u"=B1*2");
  sheet.SetCell({1, 1}, formula);
  sheet.SetCell({2, 1}, NumberCell(4));
  // The two writes above set the flag. It is cleared so that the checks below see only what
  // SetCachedResult does.
  wb.ClearModified();
  // Only a formula cell takes a result; a number cell is left as it is.
  EXPECT_FALSE(sheet.SetCachedResult(2, 1, TCellValue::FromNumber(9)));
  EXPECT_FALSE(wb.Modified());
  EXPECT_TRUE(sheet.SetCachedResult(1, 1, TCellValue::FromNumber(8)));
  EXPECT_TRUE(wb.Modified());
  EXPECT_EQ(sheet.FindCell(1, 1).CachedNumber(), 8);

  std::vector<std::u16string> seen;
  // Each call adds two entries: the old and new formula joined by "|", and whether the new cell
  // has a numeric result. Writing a result leaves the formula alone, so both halves of the first
  // entry are equal.
  sheet.OnChange = [&](TObject*, const TCellAddress&, const TCell& AOld, const TCell& ANew) {
    std::u16string both = AOld.Value.Formula;
    both.append(u"|").append(ANew.Value.Formula);
    seen.push_back(both);
    seen.push_back(ANew.CachedValue.Kind == cvkNumber ? u"cached" : u"none");
  };
  EXPECT_TRUE(sheet.SetCachedResult(1, 1, TCellValue::FromNumber(10)));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], u"=B1*2|=B1*2");
  EXPECT_EQ(seen[1], u"cached");
}

TEST(Workbook, RemoveSheetAdjustsActiveIndex) {
  // The active index is kept and only pulled back when it falls past the end. With C active at 2,
  // removing any sheet leaves two, so the index becomes 1. With B active at 1, removing A keeps
  // index 1, which is now C. Removing index 5 of three sheets changes nothing.
  struct {
    int32_t Active, Removed, ExpectedActive;
    std::vector<std::u16string> Remaining;
  } cases[] = {
      {2, 2, 1, {u"A", u"B"}}, {2, 0, 1, {u"B", u"C"}}, {1, 0, 1, {u"B", u"C"}}, {0, 5, 0, {u"A", u"B", u"C"}}};
  for (const auto& c : cases) {
    TWorkbook wb;
    wb.GetSheet(0)->Name = u"A";
    wb.AddSheet(u"B");
    wb.AddSheet(u"C");
    wb.SetActiveSheetIndex(c.Active);
    wb.RemoveSheet(c.Removed);
    EXPECT_EQ(wb.ActiveSheetIndex(), c.ExpectedActive) << c.Active << " " << c.Removed;
    EXPECT_EQ(SheetNames(wb), c.Remaining);
  }
  // Even the last sheet can be removed. The active index is then 0 with no sheet behind it, so
  // ActiveSheet has to be checked for null.
  TWorkbook wb;
  wb.RemoveSheet(0);
  EXPECT_EQ(wb.SheetCount(), 0);
  EXPECT_EQ(wb.ActiveSheetIndex(), 0);
  EXPECT_EQ(wb.ActiveSheet(), nullptr);
  EXPECT_TRUE(wb.Modified());
}

TEST(Workbook, RemovingOrMovingSheetsClearsUndoAndNotifies) {
  TWorkbook wb;
  TWorksheet* second = wb.AddSheet(u"B");
  wb.AddSheet(u"C");
  wb.UndoManager().ExecuteCommand(std::make_shared<TCountingCommand>());
  ASSERT_TRUE(wb.UndoManager().CanUndo());

  std::vector<uint64_t> eventIds;
  std::vector<uint64_t> hookIds;
  // This handler and the hook below both read the id through the pointer they receive, so the
  // sheet must still be alive when they are called.
  wb.OnSheetRemoved = [&](TObject* ASender, TWorksheet* ASheet) {
    EXPECT_EQ(ASender, &wb);
    eventIds.push_back(ASheet->Id());
  };
  auto previous = CorvaniteNotifySheetRemoved();
  CorvaniteNotifySheetRemoved() = [&](TObject*, TWorksheet* ASheet) { hookIds.push_back(ASheet->Id()); };
  // Taken before the removal, because `second` should not be followed once the workbook has
  // dropped the sheet.
  const uint64_t removedId = second->Id();
  wb.RemoveSheet(1);
  CorvaniteNotifySheetRemoved() = previous;
  EXPECT_EQ(eventIds, std::vector<uint64_t>{removedId});
  EXPECT_EQ(hookIds, std::vector<uint64_t>{removedId});
  EXPECT_FALSE(wb.UndoManager().CanUndo());

  // The removal emptied the undo stack, so a new command is needed to show that a move empties it
  // too. Sheet1 and C are left, and moving index 1 to 0 puts C first.
  wb.UndoManager().ExecuteCommand(std::make_shared<TCountingCommand>());
  wb.MoveSheet(1, 0);
  EXPECT_EQ(SheetNames(wb), (std::vector<std::u16string>{u"C", u"Sheet1"}));
  EXPECT_FALSE(wb.UndoManager().CanUndo());
  wb.UndoManager().ExecuteCommand(std::make_shared<TCountingCommand>());
  wb.MoveSheet(0, 5);  // out of range: nothing happens
  EXPECT_TRUE(wb.UndoManager().CanUndo());
}

TEST(Workbook, Visibility) {
  TWorkbook wb;
  try {
    wb.SetSheetVisibility(0, svHidden);
    FAIL() << "expected an exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Cannot hide the only visible worksheet");
  }
  // A refused change leaves no trace: the sheet stays visible and the workbook stays unmodified.
  EXPECT_TRUE(wb.GetSheet(0)->IsVisible());
  EXPECT_FALSE(wb.Modified());

  wb.AddSheet(u"B");
  wb.SetActiveSheetIndex(1);
  // Hiding the active sheet hands activity to a visible one, here from index 1 to 0. That leaves
  // sheet 0 as the only visible sheet, so hiding it must throw again.
  wb.SetSheetVisibility(1, svVeryHidden);
  EXPECT_EQ(wb.ActiveSheetIndex(), 0);
  EXPECT_EQ(wb.VisibleSheetCount(), 1);
  EXPECT_TRUE(wb.Modified());
  EXPECT_THROW(wb.SetSheetVisibility(0, svHidden), Exception);
  wb.SetSheetVisibility(1, svHidden);  // hidden to hidden of another kind: allowed
  EXPECT_EQ(wb.GetSheet(1)->Visibility, svHidden);

  // Setting the field skips the check in SetSheetVisibility, so a workbook can end up with no
  // visible sheet. The search then gives -1, but the active index must stay usable and remains 0.
  wb.GetSheet(0)->Visibility = svHidden;  // written directly, as the readers do
  EXPECT_EQ(wb.FirstVisibleSheetIndex(), -1);
  wb.EnsureActiveSheetVisible();
  EXPECT_EQ(wb.ActiveSheetIndex(), 0);
}

TEST(Workbook, UpdateLockFoldsModifiedEvents) {
  TWorkbook wb;
  int events = 0;
  wb.OnModified = [&](TObject* ASender) {
    EXPECT_EQ(ASender, &wb);
    ++events;
  };
  TWorksheet* s = wb.ActiveSheet();
  // Locks nest. The three writes set the flag at once, but the event waits for the outermost
  // EndUpdate and is raised once for all of them.
  wb.BeginUpdate();
  wb.BeginUpdate();
  s->SetCell({1, 1}, NumberCell(1));
  s->SetCell({1, 2}, NumberCell(2));
  s->ClearCell({1, 1});
  EXPECT_TRUE(wb.Modified());
  wb.EndUpdate();
  EXPECT_EQ(events, 0);
  wb.EndUpdate();
  EXPECT_EQ(events, 1);

  // A lock without any change raises no event.
  wb.BeginUpdate();
  wb.EndUpdate();
  wb.EndUpdate();  // unmatched: no effect
  EXPECT_EQ(events, 1);
  EXPECT_FALSE(wb.IsUpdating());

  // The second write stores the same value and still counts, so the total goes from 1 to 3.
  s->SetCell({1, 1}, NumberCell(1));
  s->SetCell({1, 1}, NumberCell(1));
  EXPECT_EQ(events, 3);  // every write without the lock, even with the flag set

  wb.BeginUpdate();
  wb.MarkModified();
  wb.ClearModified();  // drops the pending change as well
  wb.EndUpdate();
  EXPECT_EQ(events, 3);
  EXPECT_FALSE(wb.Modified());
}

TEST(Workbook, DefinedNames) {
  TWorkbook wb;
  // The name is trimmed, loses its "$" and is put in upper case. The formula is trimmed and gets a
  // leading "=". Lookups treat the name the same way, which is why "$salestotal" finds it below.
  wb.SetNamedFormula(u"  sales$Total ", u"  Sheet1!$A$1 ");
  ASSERT_EQ(wb.NamedFormulas().count(u"SALESTOTAL"), 1u);
  EXPECT_EQ(wb.NamedFormulas().at(u"SALESTOTAL"), u"=Sheet1!$A$1");
  std::u16string formula;
  EXPECT_TRUE(wb.FindNamedFormula(u"$salestotal", formula));
  EXPECT_EQ(formula, u"=Sheet1!$A$1");
  // Nothing is left of these two names after that clean-up, so they are ignored and the count
  // stays 1.
  wb.SetNamedFormula(u"  ", u"1");
  wb.SetNamedFormula(u"$", u"1");
  EXPECT_EQ(wb.NamedFormulas().size(), 1u);
  // A blank formula is stored as an empty string, without "=". Only the return value tells such a
  // name from a missing one, since a failed lookup also empties the output.
  wb.SetNamedFormula(u"Empty", u"   ");
  EXPECT_TRUE(wb.FindNamedFormula(u"EMPTY", formula));
  EXPECT_EQ(formula, u"");
  wb.SetNamedFormula(u"Rate", u"=0.2");
  EXPECT_TRUE(wb.FindNamedFormula(u"rate", formula));
  EXPECT_EQ(formula, u"=0.2");
  EXPECT_FALSE(wb.FindNamedFormula(u"missing", formula));
  EXPECT_TRUE(formula.empty());
  EXPECT_FALSE(wb.Modified());
  wb.ClearNamedFormulas();
  EXPECT_TRUE(wb.NamedFormulas().empty());
}

TEST(Workbook, WebCacheAndHooks) {
  TWorkbook wb;
  wb.PutWebCache(u"https://a/?K=1", u"one");
  wb.PutWebCache(u"https://a/?K=1", u"two");
  std::u16string body = u"x";
  EXPECT_TRUE(wb.TryGetWebCache(u"https://a/?K=1", body));
  EXPECT_EQ(body, u"two");
  // Keys are compared with their case, so "k" misses "K". A miss also empties the output, which
  // still held "two".
  EXPECT_FALSE(wb.TryGetWebCache(u"https://a/?k=1", body));
  EXPECT_TRUE(body.empty());
  wb.ClearWebCache();
  EXPECT_FALSE(wb.TryGetWebCache(u"https://a/?K=1", body));

  std::vector<int32_t> sheetCounts;
  auto previous = CorvaniteNotifyWorkbookCleared();
  CorvaniteNotifyWorkbookCleared() = [&](TObject* AWorkbook) {
    sheetCounts.push_back(static_cast<TWorkbook*>(AWorkbook)->SheetCount());
  };
  {
    // The inner block ends this workbook's life while the hook is still set. The hook sees 0
    // sheets during construction, 2 when NewWorkbook is called with Sheet1 and B still present,
    // and 1 at destruction. `wb` was built before the hook was set and is not counted.
    TWorkbook local;  // construction calls NewWorkbook: notified with no sheets yet
    local.AddSheet(u"B");
    local.NewWorkbook();
  }  // destruction notifies before anything is freed
  CorvaniteNotifyWorkbookCleared() = previous;
  EXPECT_EQ(sheetCounts, (std::vector<int32_t>{0, 2, 1}));
}

TEST(ExternalData, ProviderBlocksAreCheckedAgainstTheirSize) {
  const std::vector<TCellValue> four(4, TCellValue::FromNumber(1));
  // A block is complete if both sizes are positive and rows times columns need no more than the
  // four values given. Spare values are fine, as with 1x1, while 3x2 needs six. 65536x65536 is
  // 2^32, which would wrap to 0 in 32 bits and must still be refused.
  struct {
    int32_t Rows, Cols;
    bool Complete;
  } cases[] = {{2, 2, true},  {1, 4, true},   {1, 1, true},         {3, 2, false},
               {0, 4, false}, {2, -1, false}, {65536, 65536, false}};
  for (const auto& c : cases)
    EXPECT_EQ(ProviderBlockIsComplete(c.Rows, c.Cols, four), c.Complete) << c.Rows << "x" << c.Cols;
}
