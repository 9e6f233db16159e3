// Dependency graph alone, on the precedents of the mixed sheet of 100,000
// rows (no parsing): registering its 500,000 formulas, the dirty set and
// order of a change to A1 or A2 (the 100,000 readers of $A$1:$B$1000, from
// A2 the running chain too), ordering every formula, and freeing the graph.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <utility>
#include <vector>

#include "Corvanite.Formula.DependencyGraph.h"

using namespace corvanite;

namespace {

constexpr int32_t kRows = 100000;

struct TWorkload {
  std::vector<TCellId> Cells;  // registration order: rows, then columns
  std::vector<std::vector<TDepRect>> Deps;
};

// A: numbers; B: =A*2+1; C: =B+A; D: =D(r-1)+C (D1 a number);
// E: =IF(A>50000,B,C); F: =VLOOKUP(MOD(A,1000)+1,$A$1:$B$1000,2,FALSE).
const TWorkload& Mixed() {
  static const TWorkload workload = [] {
    TWorkload w;
    const auto add = [&w](int32_t ACol, int32_t ARow, std::vector<TDepRect> ADeps) {
      w.Cells.push_back(MakeCellId(0, ACol, ARow));
      w.Deps.push_back(std::move(ADeps));
    };
    const auto cell = [](int32_t ACol, int32_t ARow) { return TDepRect::Cell(0, ACol, ARow); };
    for (int32_t r = 1; r <= kRows; ++r) {
      add(2, r, {cell(1, r)});
      add(3, r, {cell(2, r), cell(1, r)});
      if (r > 1) add(4, r, {cell(4, r - 1), cell(3, r)});
      add(5, r, {cell(1, r), cell(2, r), cell(3, r)});
      add(6, r, {cell(1, r), TDepRect{0, 1, 1, 2, 1000}});
    }
    return w;
  }();
  return workload;
}

size_t HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

std::unique_ptr<TFormulaDependencyGraph> BuildGraph() {
  const TWorkload& w = Mixed();
  auto graph = std::make_unique<TFormulaDependencyGraph>();
  graph->Reserve(w.Cells.size());
  for (size_t i = 0; i < w.Cells.size(); ++i) graph->SetDependencies(w.Cells[i], w.Deps[i]);
  return graph;
}

void BM_GraphSetDependencies(benchmark::State& AState) {
  Mixed();
  size_t bytes = 0;
  for (auto _ : AState) {
    const size_t before = HeapBytes();
    auto graph = BuildGraph();
    AState.PauseTiming();
    bytes = HeapBytes() - before;
    graph.reset();
    AState.ResumeTiming();
  }
  AState.counters["graph_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  AState.SetItemsProcessed(AState.iterations() * static_cast<int64_t>(Mixed().Cells.size()));
}
BENCHMARK(BM_GraphSetDependencies)->Unit(benchmark::kMillisecond);

// Registering every formula again over a full graph, as edits do one by one.
void BM_GraphReRegisterAll(benchmark::State& AState) {
  const TWorkload& w = Mixed();
  auto graph = BuildGraph();
  for (auto _ : AState)
    for (size_t i = 0; i < w.Cells.size(); ++i) graph->SetDependencies(w.Cells[i], w.Deps[i]);
  AState.SetItemsProcessed(AState.iterations() * static_cast<int64_t>(w.Cells.size()));
}
BENCHMARK(BM_GraphReRegisterAll)->Unit(benchmark::kMillisecond);

// A change to A(row): A1 reaches the 100,000 readers of $A$1:$B$1000, A2
// the running chain of D as well.
void BM_GraphDirtyFromA(benchmark::State& AState) {
  const auto graph = BuildGraph();
  const TCellId start = MakeCellId(0, 1, static_cast<int32_t>(AState.range(0)));
  size_t keys = 0;
  for (auto _ : AState) {
    TDirtySet set;
    graph->AddWithDependents(start, set);
    TCellIdList cyclic;
    const TCellIdList order = graph->OrderDirtySet(set, &cyclic);
    keys = order.size();
    if (!cyclic.empty()) AState.SkipWithError("unexpected cycle");
  }
  AState.counters["keys"] = static_cast<double>(keys);
}
BENCHMARK(BM_GraphDirtyFromA)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_GraphTopologicalOrderAll(benchmark::State& AState) {
  const auto graph = BuildGraph();
  const TCellIdList& keys = Mixed().Cells;
  for (auto _ : AState) {
    TCellIdList cyclic;
    const TCellIdList order = graph->TopologicalOrder(keys, &cyclic);
    if (order.size() != keys.size()) AState.SkipWithError("not all ordered");
  }
  AState.SetItemsProcessed(AState.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_GraphTopologicalOrderAll)->Unit(benchmark::kMillisecond);

void BM_GraphClear(benchmark::State& AState) {
  for (auto _ : AState) {
    AState.PauseTiming();
    auto graph = BuildGraph();
    AState.ResumeTiming();
    graph->Clear();
    AState.PauseTiming();
    graph.reset();
    AState.ResumeTiming();
  }
}
BENCHMARK(BM_GraphClear)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GraphDestroy(benchmark::State& AState) {
  for (auto _ : AState) {
    AState.PauseTiming();
    auto graph = BuildGraph();
    AState.ResumeTiming();
    graph.reset();
  }
}
BENCHMARK(BM_GraphDestroy)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
