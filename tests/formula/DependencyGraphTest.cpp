#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unordered_map>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.DependencyGraph.h"

namespace corvanite {
namespace {

TCellId Id(int32_t ACol, int32_t ARow, int32_t ASheet = 0) { return MakeCellId(ASheet, ACol, ARow); }
TDepRect Cell(int32_t ACol, int32_t ARow, int32_t ASheet = 0) { return TDepRect::Cell(ASheet, ACol, ARow); }

TCellIdList Dependents(const TFormulaDependencyGraph& AGraph, TCellId ACell) {
  TCellIdList list;
  AGraph.GetDependents(ACell, list);
  return list;
}

TEST(DependencyGraph, KeysAreWrittenAndRead) {
  EXPECT_EQ(TFormulaDependencyGraph::CellKey(0, 3, 7), u"0!3,7");
  EXPECT_EQ(TFormulaDependencyGraph::CellKey(-1, 3, 7), u"-1!3,7");
  int32_t s = 0, c = 0, r = 0;
  ASSERT_TRUE(TFormulaDependencyGraph::ParseKey(u"0!3,7", s, c, r));
  EXPECT_EQ(s, 0);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(r, 7);
  for (const char16_t* bad : {u"3,7", u"0!3", u"x!3,7", u"0!0,7", u"0!3,0", u"0,3!7"})
    EXPECT_FALSE(TFormulaDependencyGraph::ParseKey(bad, s, c, r)) << U8(bad);
  EXPECT_EQ(CellIdSheet(Id(16384, 1048576, 3)), 3);
  EXPECT_EQ(CellIdCol(Id(16384, 1048576, 3)), 16384);
  EXPECT_EQ(CellIdRow(Id(16384, 1048576, 3)), 1048576);
}

TEST(DependencyGraph, RepeatedPrecedentsAreKeptOnceAndReRegistrationDropsOldOnes) {
  TFormulaDependencyGraph g;
  g.SetDependencies(Id(3, 1), {Cell(1, 1), Cell(1, 1), Cell(2, 1)});
  EXPECT_EQ(g.GetPrecedents(Id(3, 1)), (std::vector<TDepRect>{Cell(1, 1), Cell(2, 1)}));
  EXPECT_EQ(Dependents(g, Id(1, 1)), TCellIdList{Id(3, 1)});
  EXPECT_EQ(Dependents(g, Id(2, 1)), TCellIdList{Id(3, 1)});
  g.SetDependencies(Id(3, 1), {Cell(2, 1)});
  EXPECT_TRUE(Dependents(g, Id(1, 1)).empty());
  EXPECT_EQ(Dependents(g, Id(2, 1)), TCellIdList{Id(3, 1)});
  g.ClearCell(Id(3, 1));
  EXPECT_FALSE(g.IsRegistered(Id(3, 1)));
  EXPECT_TRUE(Dependents(g, Id(2, 1)).empty());
}

TEST(DependencyGraph, DependentsComeInRegistrationOrderWhateverTheirSource) {
  TFormulaDependencyGraph g;
  g.SetDependencies(Id(5, 1), {Cell(1, 2)});
  g.SetDependencies(Id(5, 2), {TDepRect{0, 1, 1, 1, 100000}});
  g.SetDependencies(Id(5, 3), {TDepRect{0, 1, 1, 16384, 1048576}});  // the whole sheet
  g.SetDependencies(Id(5, 4), {Cell(1, 2), TDepRect{0, 1, 2, 2, 3}});
  EXPECT_EQ(Dependents(g, Id(1, 2)), (TCellIdList{Id(5, 1), Id(5, 2), Id(5, 3), Id(5, 4)}));
  // Registering again moves a formula to the end.
  g.SetDependencies(Id(5, 1), {Cell(1, 2)});
  EXPECT_EQ(Dependents(g, Id(1, 2)), (TCellIdList{Id(5, 2), Id(5, 3), Id(5, 4), Id(5, 1)}));
  EXPECT_EQ(Dependents(g, Id(1, 99999)), (TCellIdList{Id(5, 2), Id(5, 3)}));
  EXPECT_EQ(Dependents(g, Id(1, 100001)), TCellIdList{Id(5, 3)});
  EXPECT_TRUE(Dependents(g, Id(1, 2, 1)).empty());  // another sheet
}

TEST(DependencyGraph, ARangeIsOneEntrySharedByItsReaders) {
  TFormulaDependencyGraph g;
  for (int32_t r = 1; r <= 1000; ++r) g.SetDependencies(Id(2, r), {TDepRect{0, 1, 1, 1, 100000}});
  EXPECT_EQ(g.RectCount(), 1u);
  EXPECT_EQ(Dependents(g, Id(1, 50000)).size(), 1000u);
}

TEST(DependencyGraph, TransitiveDependentsAreBreadthFirstWithoutTheStart) {
  TFormulaDependencyGraph g;
  // B1 = A1, C1 = A1, D1 = B1 + C1, A1 = D1 (a cycle through the start).
  g.SetDependencies(Id(2, 1), {Cell(1, 1)});
  g.SetDependencies(Id(3, 1), {Cell(1, 1)});
  g.SetDependencies(Id(4, 1), {Cell(2, 1), Cell(3, 1)});
  g.SetDependencies(Id(1, 1), {Cell(4, 1)});
  TCellIdList out;
  g.CollectTransitiveDependents(Id(1, 1), out);
  EXPECT_EQ(out, (TCellIdList{Id(2, 1), Id(3, 1), Id(4, 1)}));
  g.CollectTransitiveDependents(Id(1, 1), out);  // the same list again: repeats
  EXPECT_EQ(out.size(), 6u);
}

TEST(DependencyGraph, TopologicalOrderAndCycles) {
  TFormulaDependencyGraph g;
  // Chain A1 <- B1 <- C1 passed backwards.
  g.SetDependencies(Id(2, 1), {Cell(1, 1)});
  g.SetDependencies(Id(3, 1), {Cell(2, 1)});
  TCellIdList cyclic{Id(9, 9)};
  EXPECT_EQ(g.TopologicalOrder({Id(3, 1), Id(2, 1), Id(1, 1)}, &cyclic), (TCellIdList{Id(1, 1), Id(2, 1), Id(3, 1)}));
  EXPECT_TRUE(cyclic.empty());
  EXPECT_EQ(g.TopologicalOrder({Id(3, 1), Id(2, 1)}, nullptr), (TCellIdList{Id(2, 1), Id(3, 1)}));

  // A self-reading cell.
  g.SetDependencies(Id(1, 5), {Cell(1, 5)});
  TCellIdList self;
  g.CollectTransitiveDependents(Id(1, 5), self);
  EXPECT_TRUE(self.empty());
  EXPECT_TRUE(g.TopologicalOrder({Id(1, 5)}, &cyclic).empty());
  EXPECT_EQ(cyclic, TCellIdList{Id(1, 5)});

  // A2 and B2 read each other; C2 reads A2; D2 reads neither.
  g.SetDependencies(Id(1, 2), {Cell(2, 2)});
  g.SetDependencies(Id(2, 2), {Cell(1, 2)});
  g.SetDependencies(Id(3, 2), {Cell(1, 2)});
  g.SetDependencies(Id(4, 2), {Cell(9, 9)});
  EXPECT_EQ(g.TopologicalOrder({Id(3, 2), Id(1, 2), Id(4, 2), Id(2, 2)}, &cyclic), TCellIdList{Id(4, 2)});
  EXPECT_EQ(cyclic, (TCellIdList{Id(3, 2), Id(1, 2), Id(2, 2)}));
}

TEST(DependencyGraph, ReadyCellsKeepQueueOrderAndOverlappingRangesCountOnce) {
  TFormulaDependencyGraph g;
  // E1 reads A1:A3 and A2:A5 (A2 and A3 twice); F1 reads A2 and E1.
  g.SetDependencies(Id(5, 1), {TDepRect{0, 1, 1, 1, 3}, TDepRect{0, 1, 2, 1, 5}});
  g.SetDependencies(Id(6, 1), {Cell(1, 2), Cell(5, 1)});
  const TCellIdList order = g.TopologicalOrder({Id(6, 1), Id(1, 3), Id(5, 1), Id(1, 2)}, nullptr);
  EXPECT_EQ(order, (TCellIdList{Id(1, 3), Id(1, 2), Id(5, 1), Id(6, 1)}));
}

}  // namespace
}  // namespace corvanite

namespace corvanite {
namespace {

TCellIdList Listed(const TFormulaOrder& AOrder) {
  TCellIdList list;
  for (size_t i = 0; i < AOrder.size(); ++i) list.push_back(AOrder[i]);
  return list;
}

// Kahn's algorithm with one edge per cell, as the order is defined.
TCellIdList ReferenceOrder(const TFormulaDependencyGraph& AGraph, const TCellIdList& ADirty, TCellIdList& ACyclic) {
  std::unordered_map<TCellId, size_t> position;
  for (size_t i = 0; i < ADirty.size(); ++i) position[ADirty[i]] = i;
  std::vector<TCellIdList> dependents(ADirty.size());
  std::vector<int> inDegree(ADirty.size(), 0);
  for (size_t i = 0; i < ADirty.size(); ++i) {
    AGraph.GetDependents(ADirty[i], dependents[i]);
    for (TCellId d : dependents[i])
      if (position.contains(d)) ++inDegree[position[d]];
  }
  std::vector<size_t> queue;
  for (size_t i = 0; i < ADirty.size(); ++i)
    if (inDegree[i] == 0) queue.push_back(i);
  for (size_t head = 0; head < queue.size(); ++head)
    for (TCellId d : dependents[queue[head]])
      if (position.contains(d) && --inDegree[position[d]] == 0) queue.push_back(position[d]);
  TCellIdList order;
  std::vector<bool> done(ADirty.size(), false);
  for (size_t k : queue) {
    order.push_back(ADirty[k]);
    done[k] = true;
  }
  ACyclic.clear();
  for (size_t i = 0; i < ADirty.size(); ++i)
    if (!done[i]) ACyclic.push_back(ADirty[i]);
  return order;
}

// Orderings of every formula: formulas registered once each, in order, so
// that slot order is registration order; overlapping rectangles over a
// grid mostly of formulas make keys that finish several rectangles at once
// (and, in some rounds, cycles).
TEST(DependencyGraph, FullOrderingsMatchTheDefinitionOnRandomGraphs) {
  std::mt19937 random(11);
  const auto pick = [&](int ALimit) { return static_cast<int32_t>(random() % static_cast<unsigned>(ALimit)) + 1; };
  for (int round = 0; round < 60; ++round) {
    constexpr int32_t kSide = 9;
    TFormulaDependencyGraph g;
    TCellIdList all;
    for (int32_t c = 1; c <= kSide; ++c)
      for (int32_t r = 1; r <= kSide; ++r) all.push_back(MakeCellId(0, c, r));
    std::shuffle(all.begin(), all.end(), random);
    TCellIdList registered;
    for (size_t i = 0; i < all.size(); ++i) {
      if (i % 4 == 0) continue;  // plain cells
      std::vector<TDepRect> deps;
      const int count = pick(round % 2 == 0 ? 2 : 4);
      // Most rounds read columns to the left only: no cycles.
      const int32_t col = CellIdCol(all[i]);
      const int32_t width = round % 3 == 0 ? kSide : col - 1;
      if (width < 1) continue;
      for (int d = 0; d < count; ++d) {
        const int32_t c1 = pick(width), r1 = pick(kSide);
        deps.push_back(TDepRect{0, c1, r1, std::min(width, c1 + pick(4) - 1), std::min(kSide, r1 + pick(4) - 1)});
      }
      g.SetDependencies(all[i], deps);
      registered.push_back(all[i]);
    }
    TCellIdList expectedCyclic;
    TCellIdList cyclic;
    const TCellIdList expected = ReferenceOrder(g, registered, expectedCyclic);
    EXPECT_EQ(g.OrderAllFormulas(&cyclic), expected) << round;
    EXPECT_EQ(cyclic, expectedCyclic) << round;
    TFormulaOrder held;
    g.OrderAllFormulas(held, &cyclic);
    EXPECT_EQ(Listed(held), expected) << round;
    EXPECT_EQ(cyclic, expectedCyclic) << round;
  }
}

TEST(DependencyGraph, OrdersMatchTheCellByCellDefinitionOnRandomGraphs) {
  std::mt19937 random(7);
  const auto pick = [&](int ALimit) { return static_cast<int32_t>(random() % static_cast<unsigned>(ALimit)) + 1; };
  for (int round = 0; round < 40; ++round) {
    TFormulaDependencyGraph g;
    TCellIdList all;
    for (int32_t c = 1; c <= 6; ++c)
      for (int32_t r = 1; r <= 6; ++r) all.push_back(MakeCellId(0, c, r));
    std::shuffle(all.begin(), all.end(), random);
    for (size_t i = 0; i < all.size(); ++i) {
      if (i % 3 == 0) continue;  // plain cells
      std::vector<TDepRect> deps;
      const int count = pick(3);
      for (int d = 0; d < count; ++d) {
        const int32_t c1 = pick(6), r1 = pick(6);
        deps.push_back(TDepRect{0, c1, r1, std::min(6, c1 + pick(3) - 1), std::min(6, r1 + pick(3) - 1)});
      }
      g.SetDependencies(all[i], deps);
      if (i % 5 == 0) g.SetDependencies(all[i / 2], deps);  // re-registered later
    }
    TCellIdList dirty(all.begin(), all.begin() + pick(36));
    TCellIdList expectedCyclic;
    TCellIdList cyclic;
    const TCellIdList expected = ReferenceOrder(g, dirty, expectedCyclic);
    EXPECT_EQ(g.TopologicalOrder(dirty, &cyclic), expected) << round;
    EXPECT_EQ(cyclic, expectedCyclic) << round;

    // A closure gathered at once equals a walk per start cell, skipping listed cells.
    TDirtySet set;
    TCellIdList walked;
    for (size_t s = 0; s < 3; ++s) {
      g.AddWithDependents(all[s], set);
      if (std::find(walked.begin(), walked.end(), all[s]) != walked.end()) continue;
      walked.push_back(all[s]);
      TCellIdList more;
      g.CollectTransitiveDependents(all[s], more);
      for (TCellId k : more)
        if (std::find(walked.begin(), walked.end(), k) == walked.end()) walked.push_back(k);
    }
    EXPECT_EQ(set.Keys(), walked) << round;
    EXPECT_EQ(g.OrderDirtySet(set, &cyclic), ReferenceOrder(g, walked, expectedCyclic)) << round;
    EXPECT_EQ(cyclic, expectedCyclic) << round;

    // From each single start, as a change walks it (walks that reach every
    // formula from one precedent only are taken as they are ordered).
    for (TCellId start : all) {
      TDirtySet one;
      g.AddWithDependents(start, one);
      EXPECT_EQ(g.OrderDirtySet(one, &cyclic), ReferenceOrder(g, one.Keys(), expectedCyclic)) << round;
      EXPECT_EQ(cyclic, expectedCyclic) << round;
    }
  }
}

// Counts past what a byte holds (a formula reading 300 formulas a cell
// each, a range holding 300 formulas) order as the definition does, in a
// set and over every formula; an order held as slots keeps its cells while
// the graph releases and reuses those slots, and when it is cleared.
TEST(DependencyGraph, ManyPrecedentsAndHeldOrdersKeepTheDefinedOrder) {
  constexpr int32_t kMany = 300;
  TFormulaDependencyGraph g;
  // Registered first, ready last: slot order is registration order.
  TCellIdList slotOrder{Id(1, 1)};
  g.SetDependencies(Id(1, 1), {Cell(5, 1)});
  std::vector<TDepRect> each;
  for (int32_t r = 1; r <= kMany; ++r) {
    g.SetDependencies(Id(2, r), {Cell(1, r + 1)});
    slotOrder.push_back(Id(2, r));
    each.push_back(Cell(2, r));
  }
  g.SetDependencies(Id(3, 1), each);
  g.SetDependencies(Id(4, 1), {TDepRect{0, 2, 1, 2, kMany}});
  g.SetDependencies(Id(5, 1), {Cell(3, 1), Cell(4, 1)});
  for (TCellId key : {Id(3, 1), Id(4, 1), Id(5, 1)}) slotOrder.push_back(key);

  TCellIdList expectedCyclic;
  TCellIdList cyclic;
  const TCellIdList expected = ReferenceOrder(g, slotOrder, expectedCyclic);
  ASSERT_EQ(expected.size(), slotOrder.size());
  EXPECT_EQ(expected.back(), Id(1, 1));
  EXPECT_EQ(g.TopologicalOrder(slotOrder, &cyclic), expected);
  EXPECT_TRUE(cyclic.empty());
  EXPECT_EQ(g.OrderAllFormulas(&cyclic), expected);

  TFormulaOrder order;
  g.OrderAllFormulas(order, &cyclic);
  EXPECT_EQ(Listed(order), expected);
  EXPECT_TRUE(cyclic.empty());
  g.ClearCell(Id(3, 1));
  g.SetDependencies(Id(9, 9), {Cell(1, 1)});  // takes the slot C1 gave back
  g.SetDependencies(Id(1, 1), {Cell(2, 2)});  // its own slot again
  EXPECT_EQ(Listed(order), expected);
  g.Clear();
  EXPECT_EQ(Listed(order), expected);

  // A cycle: the cells outside it ordered, those on it and after it aside.
  g.SetDependencies(Id(1, 1), {Cell(2, 1)});
  g.SetDependencies(Id(2, 1), {Cell(1, 1)});
  g.SetDependencies(Id(3, 1), {Cell(7, 7)});
  g.OrderAllFormulas(order, &cyclic);
  EXPECT_EQ(Listed(order), TCellIdList{Id(3, 1)});
  EXPECT_EQ(cyclic, (TCellIdList{Id(1, 1), Id(2, 1)}));
}

}  // namespace
}  // namespace corvanite

namespace corvanite {
namespace {

// Sparse graphs, mostly trees (a cell or a running range of column A read
// by each formula of columns B to D, now and then two, and in some rounds a
// row wider than the column index takes): every start's set is the start
// and its transitive dependents as they are looked up one by one, and in
// its order matches the definition, including the walks taken as they are
// ordered.
TEST(DependencyGraph, SparseWalksFromOneStartKeepTheDefinedOrder) {
  std::mt19937 random(11);
  const auto pick = [&](int ALimit) { return static_cast<int32_t>(random() % static_cast<unsigned>(ALimit)) + 1; };
  for (int round = 0; round < 40; ++round) {
    TFormulaDependencyGraph g;
    constexpr int32_t kRows = 12;
    for (int32_t r = 1; r <= kRows; ++r)
      for (int32_t c = 2; c <= 4; ++c) {
        if (pick(4) == 1) continue;
        std::vector<TDepRect> deps;
        const int32_t from = pick(c - 1);  // a column to the left
        const int32_t row = pick(kRows);
        deps.push_back(pick(3) == 1 ? TDepRect{0, from, 1, from, row} : TDepRect::Cell(0, from, row));
        if (pick(5) == 1) deps.push_back(TDepRect::Cell(0, pick(c - 1), pick(kRows)));
        if (round % 4 == 3 && pick(6) == 1) deps.push_back(TDepRect{0, 1, row, 6, row});
        g.SetDependencies(MakeCellId(0, c, r), deps);
      }
    for (int32_t c = 1; c <= 3; ++c)
      for (int32_t r = 1; r <= kRows; ++r) {
        TDirtySet one;
        const TCellId start = MakeCellId(0, c, r);
        g.AddWithDependents(start, one);
        TCellIdList more;
        g.CollectTransitiveDependents(start, more);
        TCellIdList reached{start};
        for (TCellId k : more)
          if (std::find(reached.begin(), reached.end(), k) == reached.end()) reached.push_back(k);
        EXPECT_EQ(one.Keys(), reached) << round;
        TCellIdList cyclic;
        TCellIdList expectedCyclic;
        EXPECT_EQ(g.OrderDirtySet(one, &cyclic), ReferenceOrder(g, one.Keys(), expectedCyclic)) << round;
        EXPECT_EQ(cyclic, expectedCyclic) << round;
      }
  }
}

// Cells read through several rectangles, registered again and again,
// cleared, and the graph cleared and filled anew: precedents, dependents in
// registration order and the set and order of a change match a plain list
// of registrations throughout, so dropped readers and moved ranges of
// rectangle ids never show.
TEST(DependencyGraph, ManyReRegistrationsKeepPrecedentsAndDependentOrder) {
  struct TRegistration {
    TCellId Cell;
    std::vector<TDepRect> Deps;
  };
  std::vector<TRegistration> live;  // in registration order
  std::mt19937 random(11);
  const auto pick = [&](int ALimit) { return static_cast<int32_t>(random() % static_cast<unsigned>(ALimit)) + 1; };
  const auto kept = [](const std::vector<TDepRect>& ADeps) {
    std::vector<TDepRect> out;
    for (const TDepRect& r : ADeps)
      if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
    return out;
  };
  TFormulaDependencyGraph g;
  const auto check = [&](int AStep) {
    ASSERT_EQ(g.FormulaCount(), live.size()) << AStep;
    for (const TRegistration& reg : live) ASSERT_EQ(g.GetPrecedents(reg.Cell), kept(reg.Deps)) << AStep;
    for (int32_t c = 1; c <= 4; ++c)
      for (int32_t r = 1; r <= 12; ++r) {
        TCellIdList expected;
        for (const TRegistration& reg : live)
          if (std::any_of(reg.Deps.begin(), reg.Deps.end(), [&](const TDepRect& D) { return D.Contains(0, c, r); }))
            expected.push_back(reg.Cell);
        ASSERT_EQ(Dependents(g, Id(c, r)), expected) << AStep << " " << c << "," << r;
      }
  };
  for (int step = 0; step < 3000; ++step) {
    const TCellId cell = Id(pick(4) + 4, pick(12));
    const auto it = std::find_if(live.begin(), live.end(), [&](const TRegistration& R) { return R.Cell == cell; });
    if (it != live.end()) live.erase(it);
    if (step == 1500) {
      g.Clear();
      live.clear();
    } else if (step % 7 == 3) {
      g.ClearCell(cell);
    } else {
      std::vector<TDepRect> deps;
      for (int d = pick(4); d > 0; --d) {
        const int32_t c1 = pick(4), r1 = pick(12);
        deps.push_back(pick(3) == 1 ? TDepRect{0, c1, r1, std::min(4, c1 + pick(2) - 1), std::min(12, r1 + pick(6) - 1)}
                                    : Cell(c1, r1));
      }
      deps.push_back(deps.front());  // a repeat
      g.SetDependencies(cell, deps);
      live.push_back(TRegistration{cell, deps});
    }
    if (step % 50 == 0) check(step);
  }
  check(3000);
  // The dependents of every cell, also for cells whose readers were
  // compacted, give the same set and order as walking them one by one.
  TDirtySet set;
  g.AddWithDependents(Id(1, 1), set);
  TCellIdList walked{Id(1, 1)};
  g.CollectTransitiveDependents(Id(1, 1), walked);
  EXPECT_EQ(set.Keys(), walked);
  TCellIdList cyclic;
  TCellIdList expectedCyclic;
  EXPECT_EQ(g.OrderDirtySet(set, &cyclic), ReferenceOrder(g, walked, expectedCyclic));
  EXPECT_EQ(cyclic, expectedCyclic);
}

}  // namespace
}  // namespace corvanite

namespace corvanite {
namespace {

// A dirty set ordered after the graph changed since its walk is ordered from
// the graph as it is now.
TEST(DependencyGraph, ADirtySetOrderedAfterAChangeUsesTheGraphAsItIsNow) {
  TFormulaDependencyGraph graph;
  const TCellId a1 = MakeCellId(0, 1, 1);
  const TCellId b1 = MakeCellId(0, 2, 1);
  const TCellId c1 = MakeCellId(0, 3, 1);
  const TCellId d1 = MakeCellId(0, 4, 1);
  graph.SetDependencies(b1, {TDepRect::Cell(0, 1, 1)});
  graph.SetDependencies(c1, {TDepRect::Cell(0, 2, 1)});
  graph.SetDependencies(d1, {TDepRect::Cell(0, 3, 1)});
  TDirtySet dirty;
  graph.AddWithDependents(a1, dirty);
  ASSERT_EQ(dirty.Keys(), (TCellIdList{a1, b1, c1, d1}));
  // D1 now reads A1 directly and C1 reads D1: C1 must come after D1.
  graph.ClearCell(c1);
  graph.SetDependencies(d1, {TDepRect::Cell(0, 1, 1)});
  graph.SetDependencies(c1, {TDepRect::Cell(0, 4, 1)});
  TCellIdList cyclic;
  EXPECT_EQ(graph.OrderDirtySet(dirty, &cyclic), graph.TopologicalOrder(dirty.Keys(), nullptr));
  EXPECT_EQ(graph.OrderDirtySet(dirty, &cyclic), (TCellIdList{a1, b1, d1, c1}));
  EXPECT_TRUE(cyclic.empty());
}

}  // namespace
}  // namespace corvanite

namespace corvanite {
namespace {

// Seeded graphs of running ranges, single cells, a block read by many and
// rows wider than the column index takes, with cycles in some rounds, a
// formula reading hundreds of cells one by one, released and reused slots:
// the set a change walks is the walk of each start in turn, and its order
// (taken from what the walk found, or the keys as they stand) is the one the
// set's keys alone give, to the id: from one start, from several with
// formulas among them (as volatile cells are added) and cells reached from
// two, after another set took the graph's marks, and after a registration
// between two walks of the set.
TEST(DependencyGraph, WalkedOrdersMatchTheKeysAloneOnSeededGraphs) {
  constexpr int32_t kRows = 45;
  constexpr int32_t kCols = 8;
  std::mt19937 random(23);
  const auto pick = [&](int ALimit) { return static_cast<int32_t>(random() % static_cast<unsigned>(ALimit)) + 1; };
  for (int round = 0; round < 24; ++round) {
    TFormulaDependencyGraph g;
    const bool cycles = round % 3 == 1;
    const auto depsFor = [&](int32_t ACol, int32_t ARow) {
      std::vector<TDepRect> deps;
      for (int d = pick(3); d > 0; --d) {
        const int32_t from = cycles && pick(8) == 1 ? pick(kCols) : pick(ACol - 1);
        switch (pick(6)) {
          case 1: deps.push_back(TDepRect{0, from, 1, from, pick(kRows)}); break;  // running range
          case 2: deps.push_back(TDepRect{0, 1, 1, 2, 10}); break;                  // read by many
          case 3:
            if (round % 2 == 0) {
              deps.push_back(TDepRect{0, 1, ARow, kCols, ARow});  // wider than the column index takes
              break;
            }
            [[fallthrough]];
          default: deps.push_back(Cell(from, pick(kRows)));
        }
      }
      return deps;
    };
    for (int32_t r = 1; r <= kRows; ++r)
      for (int32_t c = 2; c <= kCols; ++c)
        if (pick(5) != 1) g.SetDependencies(Id(c, r), depsFor(c, r));
    if (round % 4 == 0) {
      std::vector<TDepRect> each;
      for (int32_t c = 2; c <= kCols; ++c)
        for (int32_t r = 1; r <= kRows; ++r) each.push_back(Cell(c, r));
      g.SetDependencies(Id(kCols + 1, 1), each);
    }
    // Slots released, some taken again by later registrations.
    for (int k = 0; k < 20; ++k) g.ClearCell(Id(pick(kCols - 1) + 1, pick(kRows)));
    for (int k = 0; k < 30; ++k) {
      const int32_t c = pick(kCols - 1) + 1;
      const int32_t r = pick(kRows);
      g.SetDependencies(Id(c, r), depsFor(c, r));
    }

    const auto walkOf = [&](const TCellIdList& AStarts) {
      TCellIdList walked;
      for (TCellId start : AStarts) {
        if (std::find(walked.begin(), walked.end(), start) != walked.end()) continue;
        walked.push_back(start);
        TCellIdList more;
        g.CollectTransitiveDependents(start, more);
        for (TCellId k : more)
          if (std::find(walked.begin(), walked.end(), k) == walked.end()) walked.push_back(k);
      }
      return walked;
    };
    const auto expectOrdered = [&](const TDirtySet& ASet, const char* AWhat) {
      TCellIdList cyclic;
      TCellIdList expectedCyclic;
      const TCellIdList expected = g.TopologicalOrder(ASet.Keys(), &expectedCyclic);
      EXPECT_EQ(g.OrderDirtySet(ASet, &cyclic), expected) << AWhat << " " << round;
      EXPECT_EQ(cyclic, expectedCyclic) << AWhat << " " << round;
      TCellIdList referenceCyclic;
      EXPECT_EQ(expected, ReferenceOrder(g, ASet.Keys(), referenceCyclic)) << AWhat << " " << round;
      if (g.KeysInOrder(ASet)) {
        EXPECT_EQ(ASet.Keys(), expected) << AWhat << " " << round;
      }
    };

    for (int32_t c = 1; c <= kCols; c += 2)
      for (int32_t r = 1; r <= kRows; r += 4) {
        TDirtySet one;
        g.AddWithDependents(Id(c, r), one);
        EXPECT_EQ(one.Keys(), walkOf({Id(c, r)})) << round;
        expectOrdered(one, "one start");
      }
    // Several starts: a value, formulas (one reached from the first start
    // already) and a cell twice.
    TDirtySet many;
    const TCellIdList starts{Id(1, pick(kRows)), Id(pick(kCols), pick(kRows)), Id(3, pick(kRows)), Id(1, 1), Id(1, 1)};
    for (TCellId start : starts) g.AddWithDependents(start, many);
    EXPECT_EQ(many.Keys(), walkOf(starts)) << round;
    expectOrdered(many, "several starts");
    // Another set takes the marks; the first is ordered as before.
    TDirtySet other;
    g.AddWithDependents(Id(2, pick(kRows)), other);
    expectOrdered(many, "marks taken");
    expectOrdered(other, "marks taken, the other");
    // A registration between two walks of one set.
    TDirtySet changed;
    g.AddWithDependents(Id(1, pick(kRows)), changed);
    const int32_t c = pick(kCols - 1) + 1;
    const int32_t r = pick(kRows);
    g.SetDependencies(Id(c, r), depsFor(c, r));
    g.AddWithDependents(Id(2, pick(kRows)), changed);
    expectOrdered(changed, "registered between walks");
  }
}

}  // namespace
}  // namespace corvanite

namespace corvanite {
namespace {

// A formula reading many cells of a walked set one by one, each reached
// from the start: in-degrees about what a byte holds order as the keys
// alone do.
TEST(DependencyGraph, WalkedFormulasReadingManyKeysKeepTheDefinedOrder) {
  for (const int32_t many : {254, 255, 256, 300}) {
    TFormulaDependencyGraph g;
    std::vector<TDepRect> each;
    for (int32_t r = 1; r <= many; ++r) {
      g.SetDependencies(Id(2, r), {Cell(1, 1)});
      each.push_back(Cell(2, r));
    }
    g.SetDependencies(Id(3, 1), each);
    g.SetDependencies(Id(4, 1), {Cell(3, 1), Cell(2, many)});
    TDirtySet set;
    g.AddWithDependents(Id(1, 1), set);
    ASSERT_EQ(set.Keys().size(), static_cast<size_t>(many) + 3) << many;
    TCellIdList cyclic;
    TCellIdList expectedCyclic;
    const TCellIdList order = g.OrderDirtySet(set, &cyclic);
    EXPECT_EQ(order, ReferenceOrder(g, set.Keys(), expectedCyclic)) << many;
    EXPECT_EQ(order.back(), Id(4, 1)) << many;
    EXPECT_TRUE(cyclic.empty()) << many;
  }
}

}  // namespace
}  // namespace corvanite
