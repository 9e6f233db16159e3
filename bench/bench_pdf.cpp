// PDF export of 100 pages: a 4,500-row x 10-column sheet of numbers and short
// texts with fills, borders and one chart. The counters give the file size
// and the peak memory the export adds. The peer case converts the same
// workbook, saved as XLSX by our writer, with LibreOffice headless, when
// soffice is on the path; otherwise it is skipped.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "BenchMemory.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.IO.Pdf.h"
#include "Corvanite.IO.Xlsx.Writer.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace {

using namespace corvanite;

struct TPdfScene {
  TWorkbook Book;

  TPdfScene() {
    TWorksheet& sheet = *Book.GetSheet(0);
    const TBorderSide thin{blsThin, TColorRef::FromARGB(0xFF808080)};
    static const char16_t* const kWords[] = {u"north", u"south", u"east", u"west", u"total", u"open"};
    for (int32_t r = 1; r <= 4500; ++r)
      for (int32_t c = 1; c <= 10; ++c) {
        TCell cell;
        if (c % 3 == 1) cell.Value = TCellValue::FromText(kWords[(r + c) % 6]);
        else cell.Value = TCellValue::FromNumber(r * 10.25 + c);
        if ((r + c) % 7 == 0 || c == 10) {
          cell.FormatOverride = TCellFormat::Default();
          if ((r + c) % 7 == 0) cell.FormatOverride.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFFDDEBF7));
          if (c == 10) cell.FormatOverride.Border.Bottom = cell.FormatOverride.Border.Right = thin;
          cell.HasFormatOverride = true;
        }
        sheet.SetCell(TCellAddress{c, r}, cell);
      }
    auto chart = std::make_unique<TSheetDrawing>();
    chart->Kind = sdkChart;
    chart->ChartType = sctColumn;
    chart->Anchor.FromCol = 2;
    chart->Anchor.FromRow = 5;
    chart->Anchor.ToCol = 8;
    chart->Anchor.ToRow = 25;
    std::vector<TSheetChartSeries> series(2);
    series[0].Values = {12, 18, 9, 22, 15, 27};
    series[1].Values = {8, 11, 14, 10, 19, 16};
    chart->SetSeries(series);
    sheet.Drawings().Add(std::move(chart));
  }
};

void BM_PdfExport100Pages(benchmark::State& state) {
  TPdfScene scene;
  size_t bytes = 0;
  const double before = bench::StatusKb("VmRSS:");
  bench::ResetPeak();
  for (auto _ : state) {
    std::ostringstream out;
    TPdfIO::SaveToStream(&scene.Book, out, TPrintJobSettings::Default(), TCellRange{1, 1, 1, 1}, 0, u"bench.xlsx",
                         96);
    bytes = out.str().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  // The process's peak during the runs, and how far it rose above what the
  // process held with the workbook built.
  state.counters["peak_MB"] = bench::StatusKb("VmHWM:") / 1024;
  state.counters["peak_added_MB"] = (bench::StatusKb("VmHWM:") - before) / 1024;
}
BENCHMARK(BM_PdfExport100Pages)->Unit(benchmark::kMillisecond);

void BM_PdfExport100PagesPeerSoffice(benchmark::State& state) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
    state.SkipWithError("soffice is not on the path");
    return;
  }
  TPdfScene scene;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "corvanite-bench-pdf-peer";
  std::filesystem::create_directories(dir);
  const std::string xlsx = (dir / "bench.xlsx").string();
  TXlsxWriter::SaveToFile(scene.Book, U16(xlsx));
  const std::string command = "soffice --headless -env:UserInstallation=file://" + (dir / "profile").string() +
                              " --convert-to pdf --outdir '" + dir.string() + "' '" + xlsx + "' >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("soffice failed");
  std::error_code ignored;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(dir / "bench.pdf", ignored)) / 1e6;
  std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(BM_PdfExport100PagesPeerSoffice)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
