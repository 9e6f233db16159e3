// The assistant's tools: code export of A1:XFD1048576 over a sheet of
// 100,000 stored cells with the 2,000-cell cap (the walk reads stored cells
// and ends at the cap), and set_cells of 1,000 cells through the dispatcher
// (parsing, one undo step, recalculation).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "AITestHost.h"
#include "Corvanite.AI.CodeExport.h"
#include "Corvanite.AI.Tools.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

void BM_AIExportSheetWholeSheet(benchmark::State& AState) {
  const auto host = std::make_unique<test::TAITestHost>();
  TWorksheet* sheet = host->Sheet();
  for (int32_t i = 0; i < 100000; ++i) {
    TCell cell;
    cell.Value = i % 3 == 0 ? TCellValue::FromText(u"Label " + IntToText(i % 541)) : TCellValue::FromNumber(i * 0.25);
    sheet->SetCell(TCellAddress{i % 10 + 1, i / 10 + 1}, cell);
  }
  const bool primary = AState.range(0) == 0;
  for (auto _ : AState) {
    std::u16string code = primary ? CorvaniteAIExportSheetDelphi(host.get(), u"A1:XFD1048576", u"", 2000)
                                  : CorvaniteAIExportSheetCppBuilder(host.get(), u"A1:XFD1048576", u"", 2000);
    benchmark::DoNotOptimize(code);
  }
}
BENCHMARK(BM_AIExportSheetWholeSheet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AISetCellsThroughTheDispatcher(benchmark::State& AState) {
  const auto host = std::make_unique<test::TAITestHost>();
  std::string args = R"({"cells":[)";
  for (int32_t i = 0; i < 1000; ++i) {
    const std::string row = std::to_string(i / 2 + 1);
    if (i > 0) args += ',';
    args += R"({"address":")";
    args += i % 2 == 0 ? 'A' : 'B';
    args += row;
    if (i % 2 == 0) {
      args += R"(","kind":"number","number":)";
      args += std::to_string(i);
      args += '}';
    } else {
      args += R"(","kind":"formula","formula":"=A)";
      args += row;
      args += R"(*2"})";
    }
  }
  args += "]}";
  const TCorvaniteAIToolCall call{u"id", u"set_cells", U16(args)};
  for (auto _ : AState) {
    std::u16string text = CorvaniteAIExecuteTool(host.get(), call);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_AISetCellsThroughTheDispatcher)->Unit(benchmark::kMillisecond);

}  // namespace
