// The assistant's workbook context, built before every request: the packet
// of a workbook of 10 sheets with 100,000 cells each (one sheet also holding
// a value at XFD1048576), and the formula-error listing of A1:XFD1048576
// over 100,000 cells of which 1,000 are errors. Both walk stored cells only.
#include <benchmark/benchmark.h>

#include <memory>

#include "AITestHost.h"
#include "Corvanite.AI.Context.h"
#include "Corvanite.AI.Ops.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

constexpr int32_t kContextCellsPerSheet = 100000;

// 100,000 cells in 10 columns; every hundredth cell an error when AErrors.
void FillContextSheet(TWorksheet* ASheet, bool AErrors) {
  for (int32_t i = 0; i < kContextCellsPerSheet; ++i) {
    TCell cell;
    if (AErrors && i % 100 == 0)
      cell.Value = TCellValue::FromError(ceDiv0);
    else if (i % 3 == 0)
      cell.Value = TCellValue::FromText(u"Label " + IntToText(i % 541));
    else
      cell.Value = TCellValue::FromNumber(i * 0.25);
    ASheet->SetCell(TCellAddress{i % 10 + 1, i / 10 + 1}, cell);
  }
}

void BM_AIContextPacket(benchmark::State& AState) {
  const auto host = std::make_unique<test::TAITestHost>();
  host->Book.RenameSheet(0, u"Sheet 0");
  for (int32_t s = 1; s < 10; ++s) host->Book.AddSheet(u"Sheet " + IntToText(s));
  for (int32_t s = 0; s < 10; ++s) FillContextSheet(host->Book.GetSheet(s), false);
  TCell far;
  far.Value = TCellValue::FromText(u"far corner");
  host->Book.GetSheet(0)->SetCell(TCellAddress{16384, 1048576}, far);
  host->Book.SetActiveSheetIndex(0);
  for (auto _ : AState) {
    std::u16string packet = CorvaniteAIBuildContextPacket(host.get());
    benchmark::DoNotOptimize(packet);
  }
}
BENCHMARK(BM_AIContextPacket)->Unit(benchmark::kMillisecond);

void BM_AIListFormulaErrors(benchmark::State& AState) {
  TWorkbook book;
  TWorksheet* sheet = book.GetSheet(0);
  FillContextSheet(sheet, true);
  for (auto _ : AState) {
    std::u16string listing = CorvaniteAIListFormulaErrors(sheet, &book.StyleSheet(), u"A1:XFD1048576");
    benchmark::DoNotOptimize(listing);
  }
}
BENCHMARK(BM_AIListFormulaErrors)->Unit(benchmark::kMillisecond);

}  // namespace
