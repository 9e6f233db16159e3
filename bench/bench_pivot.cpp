// The pivot engine over 100,000 source records (Region: 10 items, Product:
// 100 items, Month: 12 items, Sales): a refresh with Region and Product as
// row fields and Month as the column field (cache check, aggregation,
// writing and styling about 1,100 x 14 cells), the cache rebuild of a
// changed and of an unchanged source, and one GETPIVOTDATA query.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Cell.h"
#include "Corvanite.PivotEngine.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

constexpr int32_t kPivotRecords = 100000;

void PutPivotCell(TWorksheet& ASheet, int32_t ACol, int32_t ARow, TCellValue AValue) {
  TCell cell;
  cell.Value = std::move(AValue);
  ASheet.SetCell(TCellAddress{ACol, ARow}, cell);
}

struct TPivotBench {
  std::unique_ptr<TWorkbook> Book = std::make_unique<TWorkbook>();
  TWorksheet* Sheet = Book->GetSheet(0);
  TPivotTable* Pivot = nullptr;
  TPivotCache* Cache = nullptr;

  TPivotBench() {
    const char16_t* header[] = {u"Region", u"Product", u"Month", u"Sales"};
    for (int32_t c = 0; c < 4; ++c) PutPivotCell(*Sheet, c + 1, 1, TCellValue::FromText(header[c]));
    for (int64_t r = 0; r < kPivotRecords; ++r) {
      const int32_t row = static_cast<int32_t>(r) + 2;
      PutPivotCell(*Sheet, 1, row, TCellValue::FromText(u"Region " + IntToText(r % 10)));
      PutPivotCell(*Sheet, 2, row, TCellValue::FromText(u"Product " + IntToText((r / 10) % 100)));
      PutPivotCell(*Sheet, 3, row, TCellValue::FromNumber((r / 7) % 12 + 1));
      PutPivotCell(*Sheet, 4, row, TCellValue::FromNumber((r * 104729) % 1000 / 10.0));
    }
    Cache = Book->PivotCaches().AddNew();
    Cache->SourceSheet = Sheet->Name;
    Cache->SourceRange = TCellRange{1, 1, 4, kPivotRecords + 1};
    auto pivot = std::make_unique<TPivotTable>(u"Bench", Cache->Id, TCellAddress{7, 1});
    pivot->AddField(TPivotFieldRef::Create(0, pfrRow, paSum));
    pivot->AddField(TPivotFieldRef::Create(1, pfrRow, paSum));
    pivot->AddField(TPivotFieldRef::Create(2, pfrColumn, paSum));
    pivot->AddField(TPivotFieldRef::Create(3, pfrValue, paSum));
    Pivot = pivot.get();
    Sheet->PivotTables().Add(std::move(pivot));
  }
};

void BM_PivotRefresh100k(benchmark::State& AState) {
  TPivotBench bench;
  TPivotEngine::RebuildCache(bench.Book.get(), bench.Cache);
  for (auto _ : AState) benchmark::DoNotOptimize(TPivotEngine::Refresh(bench.Book.get(), bench.Sheet, bench.Pivot));
  AState.SetItemsProcessed(AState.iterations() * kPivotRecords);
  AState.counters["body_rows"] = bench.Pivot->LastBody.Height();
}
BENCHMARK(BM_PivotRefresh100k)->Unit(benchmark::kMillisecond);

void BM_PivotRebuildCache100k(benchmark::State& AState) {
  TPivotBench bench;
  const bool changed = AState.range(0) != 0;
  for (auto _ : AState) {
    if (changed) bench.Cache->Rows.clear();
    TPivotEngine::RebuildCache(bench.Book.get(), bench.Cache);
  }
  AState.SetItemsProcessed(AState.iterations() * kPivotRecords);
  AState.SetLabel(changed ? "changed source" : "unchanged source");
}
BENCHMARK(BM_PivotRebuildCache100k)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PivotGetPivotData100k(benchmark::State& AState) {
  TPivotBench bench;
  TPivotEngine::Refresh(bench.Book.get(), bench.Sheet, bench.Pivot);
  const std::vector<std::u16string> pairs{u"Region", u"Region 3", u"Month", u"7"};
  for (auto _ : AState)
    benchmark::DoNotOptimize(
        TPivotEngine::GetPivotData(bench.Book.get(), bench.Sheet, u"Sales", bench.Pivot->Dest, pairs));
  AState.SetItemsProcessed(AState.iterations() * kPivotRecords);
}
BENCHMARK(BM_PivotGetPivotData100k)->Unit(benchmark::kMillisecond);

}  // namespace
