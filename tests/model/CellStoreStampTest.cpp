// Column stamps of the cell store: every change of a column's cells (its
// cached results included) gives it a new stamp, other columns keep theirs,
// and changes of the whole store renew all of them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Corvanite.CellStore.h"

using namespace corvanite;

namespace {

TCell StampNumberCell(double AValue) {
  TCell cell;
  cell.Value = TCellValue::FromNumber(AValue);
  return cell;
}

TEST(CellStoreStamps, EveryChangeOfAColumnRenewsItsStampAndOnlyItsOwn) {
  TCellStore store;
  TCell formula;
  formula.Value = TCellValue::FromFormula(u"=1+1");
  store.Put(2, 3, formula);
  store.Put(1, 1, StampNumberCell(1));
  struct TStep {
    const char* What;
    std::function<void()> Change;
    bool Whole;  // every column's stamp changes
  };
  const std::vector<TStep> steps = {
      {"value put", [&] { store.Put(2, 5, StampNumberCell(7)); }, false},
      {"value replaced", [&] { store.Put(2, 5, StampNumberCell(8)); }, false},
      {"two values put unread between",
       [&] {
         store.Put(2, 6, StampNumberCell(1));
         store.Put(2, 7, StampNumberCell(2));
       },
       false},
      {"cached result", [&] { store.SetCachedResult(2, 3, TCellValue::FromNumber(2)); }, false},
      {"cached result through a view", [&] { store.SetCachedResult(store.Find(2, 3), TCellValue::FromText(u"x")); },
       false},
      {"cell removed", [&] { store.Remove(2, 5); }, false},
      {"rows shifted", [&] { store.ShiftRows(2, 1); }, true},
      {"columns moved", [&] { store.MoveColumns(1, 1, 3); }, true},
      {"formula results forgotten", [&] { store.ClearFormulaResults(); }, true},
      {"cleared", [&] { store.Clear(); }, true},
  };
  for (const TStep& step : steps) {
    const uint64_t changed = store.ColumnStamp(2);
    const uint64_t other = store.ColumnStamp(4);
    step.Change();
    EXPECT_NE(store.ColumnStamp(2), changed) << step.What;
    EXPECT_EQ(store.ColumnStamp(4) != other, step.Whole) << step.What;
  }
  // Reading changes nothing; another store never shares a stamp.
  const uint64_t before = store.ColumnStamp(2);
  (void)store.Find(2, 3);
  EXPECT_EQ(store.ColumnStamp(2), before);
  TCellStore second;
  EXPECT_NE(second.ColumnStamp(2), before);
}

}  // namespace
