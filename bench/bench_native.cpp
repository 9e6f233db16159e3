// The native workbook file with 1,000,000 cells: save and load time, file
// size, and the peak resident memory each needs beyond what was in use.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchMemory.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Native.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.IO.Xlsx.Writer.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;
using corvanite::bench::ResetPeak;
using corvanite::bench::StatusKb;

namespace {

// Measures saving and loading one generated workbook through real files in the temporary
// directory. Source builds the workbook once, and the save benchmark and any load benchmark that
// finds no file write it out. Memory is measured the same way in each pass: read the resident
// size, reset the peak, do the work, then take the new peak less the first reading. The two load
// benchmarks also check the cell count, so a load that drops cells is reported as an error.
constexpr int32_t kRows = 100000;
constexpr int32_t kCols = 10;  // 1,000,000 cells

// Arena blocks in use plus blocks mapped on their own.
double HeapInUseMb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Mixed content: numbers, texts (a few thousand distinct), booleans and
// formulas with cached results.
void Fill(TWorkbook& B) {
  // Columns 1 to 6 hold numbers, 7 and 8 text, 9 a formula and 10 a boolean, which makes 600,000,
  // 200,000, 100,000 and 100,000 cells. The number, text and formula cells are set up once, and
  // only the member that varies is rewritten for each cell.
  TWorksheet& s = *B.GetSheet(0);
  TCell number;
  number.Value = TCellValue::FromNumber(0);
  TCell text;
  text.Value = TCellValue::FromText(u"");
  TCell formula;
  formula.Value = TCellValue::FromFormula(u"=A1*2");
  formula.HasCachedValue = true;
  formula.CachedValue = TCellValue::FromNumber(0);
  for (int32_t r = 1; r <= kRows; ++r)
    for (int32_t c = 1; c <= kCols; ++c) {
      if (c <= 6) {
        number.Value.Number = r * 0.1 + c / 3.0;
        s.SetCell({c, r}, number);
      } else if (c <= 8) {
        // The remainder gives 5,000 distinct texts, Item 0 to Item 4999, each used in both text
        // columns and again every 5,000 rows.
        text.Value.Text = u"Item " + IntToText(r % 5000);
        s.SetCell({c, r}, text);
      } else if (c == 9) {
        formula.Value.Formula = u"=A" + IntToText(r) + u"*2";
        // Has to follow the number formula above with c = 1, so that the cached result agrees with
        // the cell in column A. Row 1 holds 0.1 + 1/3, about 0.433, and caches about 0.867.
        formula.CachedValue.Number = (r * 0.1 + 1 / 3.0) * 2;
        s.SetCell({c, r}, formula);
      } else {
        TCell flag;
        flag.Value = TCellValue::FromBoolean(r % 2 == 0);
        s.SetCell({c, r}, flag);
      }
    }
}

// The name is fixed, so each save replaces the previous file and the load benchmark finds it
// there.
std::string BenchFile() { return (std::filesystem::temp_directory_path() / "corvanite_bench_native.cvn").string(); }

const TWorkbook& Source() {
  static const std::unique_ptr<TWorkbook> book = [] {
    auto b = std::make_unique<TWorkbook>();
    Fill(*b);
    return b;
  }();
  return *book;
}

}  // namespace

static void BM_NativeSave1MCells(benchmark::State& state) {
  // Fetched before the loop so that building the million cells is not timed. Every pass saves this
  // same object, so the passes compare only as long as saving leaves it unchanged.
  const TWorkbook& book = Source();
  const std::string path = BenchFile();
  double peakMb = 0;
  for (auto _ : state) {
    const double before = StatusKb("VmRSS:");
    // The peak must be reset after the baseline is read and before the work; otherwise it would
    // still include earlier highs, such as building the source workbook.
    ResetPeak();
    TCvnIO::SaveToFile(const_cast<TWorkbook&>(book), U16(path));
    // Both readings are in kB, so 300,000 before and a peak of 350,000 give about 48.8 MB. The
    // largest pass is kept.
    peakMb = std::max(peakMb, (StatusKb("VmHWM:") - before) / 1024.0);
  }
  state.counters["peak_rss_mb"] = peakMb;
  state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_NativeSave1MCells)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_NativeLoad1MCells(benchmark::State& state) {
  const std::string path = BenchFile();
  // A file left by the save benchmark or an earlier run is reused, and the source workbook is
  // built only when there is none. After a change to Fill, delete the file to load the new
  // content.
  if (!std::filesystem::exists(path)) TCvnIO::SaveToFile(const_cast<TWorkbook&>(Source()), U16(path));
  double peakMb = 0;
  double keptMb = 0;
  for (auto _ : state) {
    auto book = std::make_unique<TWorkbook>();
    // Read after the empty workbook exists, so the difference taken below counts only what loading
    // adds.
    const double heapBefore = HeapInUseMb();
    const double before = StatusKb("VmRSS:");
    ResetPeak();
    TCvnIO::LoadFromFile(*book, U16(path));
    peakMb = std::max(peakMb, (StatusKb("VmHWM:") - before) / 1024.0);
    keptMb = HeapInUseMb() - heapBefore;
    if (book->GetSheet(0)->Cells().Count() != static_cast<size_t>(kRows) * kCols) state.SkipWithError("cells lost");
    // Freeing a million cells is kept out of the load time by releasing the workbook while the
    // clock is stopped. Left to the end of the loop body, it would be timed.
    state.PauseTiming();
    book.reset();
    state.ResumeTiming();
  }
  state.counters["peak_rss_mb"] = peakMb;
  state.counters["workbook_heap_mb"] = keptMb;
}
BENCHMARK(BM_NativeLoad1MCells)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same workbook read from an .xlsx file, beside which the native read is measured.
static void BM_NativeLoad1MCellsXlsxBeside(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "corvanite_bench_native_beside.xlsx").string();
  // Written from the same source workbook, so both loads read the same cells and their times and
  // peaks can be compared.
  if (!std::filesystem::exists(path)) TXlsxWriter::SaveToFile(const_cast<TWorkbook&>(Source()), U16(path));
  double peakMb = 0;
  for (auto _ : state) {
    auto book = std::make_unique<TWorkbook>();
    const double before = StatusKb("VmRSS:");
    ResetPeak();
    TXlsxReader::LoadFromFile(*book, U16(path));
    peakMb = std::max(peakMb, (StatusKb("VmHWM:") - before) / 1024.0);
    if (book->GetSheet(0)->Cells().Count() != static_cast<size_t>(kRows) * kCols) state.SkipWithError("cells lost");
    state.PauseTiming();
    book.reset();
    state.ResumeTiming();
  }
  state.counters["peak_rss_mb"] = peakMb;
}
BENCHMARK(BM_NativeLoad1MCellsXlsxBeside)->Unit(benchmark::kMillisecond)->Iterations(3);
