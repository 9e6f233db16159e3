// OpenDocument spreadsheets with 1,000,000 cells (numbers, texts, formulas
// and every tenth cell bold): save to memory and load back.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Ods.Reader.h"
#include "Corvanite.IO.Ods.Writer.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

constexpr int32_t kRows = 100000;
constexpr int32_t kCols = 10;

void Fill(TWorkbook& AWorkbook) {
  TWorksheet& sheet = *AWorkbook.GetSheet(0);
  for (int32_t r = 1; r <= kRows; ++r) {
    for (int32_t c = 1; c <= kCols; ++c) {
      TCell cell;
      if (c == kCols) {
        cell.Value = TCellValue::FromFormula(u"=SUM(A" + IntToText(r) + u":C" + IntToText(r) + u")");
        cell.SetCachedResult(TCellValue::FromNumber(r * 3.0));
      } else if (c % 3 == 0) {
        cell.Value = TCellValue::FromText(u"text " + IntToText(r % 1000));
      } else {
        cell.Value = TCellValue::FromNumber(r * 0.5 + c);
      }
      if ((r + c) % 10 == 0) {
        cell.HasFormatOverride = true;
        cell.FormatOverride.Font.Bold = true;
      }
      sheet.SetCell(TCellAddress::Create(c, r), cell);
    }
  }
}

void BM_OdsSave1MCells(benchmark::State& AState) {
  TWorkbook wb;
  Fill(wb);
  size_t bytes = 0;
  for (auto _ : AState) {
    std::ostringstream out;
    TOdsWriter::SaveToStream(wb, out);
    bytes = out.str().size();
  }
  AState.counters["package_mb"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OdsSave1MCells)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OdsLoad1MCells(benchmark::State& AState) {
  TWorkbook source;
  Fill(source);
  std::ostringstream out;
  TOdsWriter::SaveToStream(source, out);
  const std::string package = out.str();
  for (auto _ : AState) {
    TWorkbook wb;
    std::istringstream in(package);
    TOdsReader::LoadFromStream(wb, in);
    benchmark::DoNotOptimize(wb.GetSheet(0)->Cells().Count());
  }
}
BENCHMARK(BM_OdsLoad1MCells)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
