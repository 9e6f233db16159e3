/*
 * Pins the defaults, clamping and change events of the host option objects, and the behaviour of
 * the named range table on a workbook. A setter calls OnChanged with its own object when the value
 * changes, and Assign copies values across and then notifies the target, not the source. The tests
 * keep running event counts, so each expected number depends on the calls before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Corvanite.HostOptions.h"
#include "Corvanite.Workbook.h"

using namespace corvanite;

TEST(HostOptions, ViewDefaultsAndClampedSetters) {
  TCorvaniteViewOptions view;
  EXPECT_TRUE(view.GridLines());
  EXPECT_TRUE(view.Headers());
  EXPECT_FALSE(view.ShowFormulas());
  EXPECT_FALSE(view.R1C1());
  EXPECT_EQ(view.GridLineColor(), 0xD0D0D0u);
  EXPECT_EQ(view.FreezeLineColor(), 0x808080u);
  EXPECT_EQ(view.RowHeaderWidth(), 40);
  EXPECT_EQ(view.ColHeaderHeight(), 22);

  int changes = 0;
  view.OnChanged = [&](TObject* ASender) {
    EXPECT_EQ(ASender, &view);
    ++changes;
  };
  // 0 is raised to 1, which differs from the default 40, so one event fires. The two calls after
  // it leave 1 in place.
  view.SetRowHeaderWidth(0);
  EXPECT_EQ(view.RowHeaderWidth(), 1);
  EXPECT_EQ(changes, 1);
  view.SetRowHeaderWidth(1);
  view.SetRowHeaderWidth(-5);  // compared after clamping: still 1
  EXPECT_EQ(changes, 1);
  view.SetGridLines(true);
  EXPECT_EQ(changes, 1);
  view.SetGridLines(false);
  EXPECT_EQ(changes, 2);
}

TEST(HostOptions, BehaviorSettersAndAssign) {
  TCorvaniteBehaviorOptions source;
  EXPECT_EQ(source.HistoryLimit(), 100);
  EXPECT_EQ(source.EnterMoves(), emDown);
  EXPECT_EQ(source.TabKey(), tkNextCell);
  int sourceChanges = 0;
  source.OnChanged = [&](TObject*) { ++sourceChanges; };
  source.SetAllowEdit(true);
  EXPECT_EQ(sourceChanges, 0);
  source.SetHistoryLimit(1);
  source.SetHistoryLimit(0);  // compared before clamping: fires, stores 1
  EXPECT_EQ(source.HistoryLimit(), 1);
  EXPECT_EQ(sourceChanges, 2);
  source.SetAllowEdit(false);
  source.SetEnterMoves(emRight);

  TCorvaniteBehaviorOptions dest;
  int destChanges = 0;
  dest.OnChanged = [&](TObject* ASender) {
    EXPECT_EQ(ASender, &dest);
    ++destChanges;
  };
  // AllowEdit, EnterMoves and HistoryLimit all differ here, yet the whole assignment raises a
  // single event.
  dest.Assign(source);
  EXPECT_EQ(destChanges, 1);
  EXPECT_FALSE(dest.AllowEdit());
  EXPECT_EQ(dest.EnterMoves(), emRight);
  EXPECT_EQ(dest.HistoryLimit(), 1);
  EXPECT_EQ(sourceChanges, 4);  // the source's handler is neither copied nor called
  dest.SetAllowEdit(true);
  EXPECT_EQ(destChanges, 2);
  EXPECT_EQ(sourceChanges, 4);
}

TEST(HostOptions, ProtectionAndTabBarDefaults) {
  TCorvaniteProtectionOptions protection;
  EXPECT_FALSE(protection.ProtectStructure());
  EXPECT_TRUE(protection.AllowSelectLocked());
  EXPECT_FALSE(protection.AllowFormatCells());
  TCorvaniteTabBarOptions tabs;
  EXPECT_TRUE(tabs.Visible());
  EXPECT_FALSE(tabs.ShowHiddenSheets());
  TCorvaniteTabBarOptions copy;
  tabs.SetShowHiddenSheets(true);
  copy.Assign(tabs);
  EXPECT_TRUE(copy.ShowHiddenSheets());
}

TEST(HostOptions, NamedRanges) {
  // Without a workbook the table reads as empty, and AddOrSet and Remove must return without
  // raising.
  TCorvaniteNamedRanges none;
  EXPECT_EQ(none.Count(), 0);
  EXPECT_TRUE(none.Names().empty());
  EXPECT_FALSE(none.Contains(u"X"));
  none.AddOrSet(u"X", u"1");
  none.Remove(u"X");

  TWorkbook wb;
  TCorvaniteNamedRanges names(&wb);
  // The text goes in without its equals sign and is read back with one. Lookups ignore case and a
  // dollar sign.
  names.AddOrSet(u"total", u"SUM(A:A)");
  names.AddOrSet(u"Rate", u"0.1");
  EXPECT_EQ(names.Count(), 2);
  EXPECT_TRUE(names.Contains(u"$TOTAL"));
  EXPECT_EQ(names.GetFormula(u"Total"), u"=SUM(A:A)");
  EXPECT_EQ(names.GetFormula(u"unknown"), u"");
  // Names come back in upper case and sorted, so RATE precedes TOTAL though it was added second.
  EXPECT_EQ(names.Names(), (std::vector<std::u16string>{u"RATE", u"TOTAL"}));
  names.Remove(u" $Total ");
  EXPECT_FALSE(names.Contains(u"TOTAL"));
  EXPECT_FALSE(wb.Modified());
  names.Clear();
  EXPECT_EQ(names.Count(), 0);
}
