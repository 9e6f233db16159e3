// CSV import of a 100 MB file (1.7 million rows of 6 columns, quoted fields
// with commas and doubled quotes) into a workbook, and the grammar alone.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchMemory.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Csv.h"
#include "Corvanite.IO.Files.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

using namespace corvanite;

namespace {

constexpr int64_t kRows = 1'700'000;

double ResidentMB() { return bench::StatusKb("VmRSS:") / 1024.0; }

// One row: an id, a quoted name, an amount, a quoted place with a comma, a
// date as text and a quoted note with doubled quotes.
void AppendRow(std::string& AOut, int64_t ARow) {
  const int64_t k = ARow * 2654435761 % 1000003;
  AOut += std::to_string(ARow + 1);
  AOut += ",\"Cust ";
  AOut += std::to_string(k);
  AOut += "\",";
  AOut += std::to_string(k % 100000);
  AOut += '.';
  AOut += std::to_string(10 + k % 90);
  AOut += ",\"Town, ";
  AOut += static_cast<char>('A' + k % 26);
  AOut += static_cast<char>('A' + k / 26 % 26);
  AOut += "\",2024-";
  AOut += std::to_string(10 + k % 3);
  AOut += '-';
  AOut += std::to_string(10 + k % 19);
  AOut += ",\"a \"\"b\"\" ";
  AOut += std::to_string(k % 97);
  AOut += "\"\r\n";
}

// The file, written once per process into the temporary folder.
const std::string& CsvFile() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() /
                           ("corvanite-bench-" + std::to_string(::getpid()) + ".csv"))
                              .string();
    std::ofstream out(p, std::ios::binary);
    std::string chunk;
    for (int64_t r = 0; r < kRows; ++r) {
      AppendRow(chunk, r);
      if (chunk.size() > (1 << 20)) {
        out << chunk;
        chunk.clear();
      }
    }
    out << chunk;
    std::atexit([] { std::remove(CsvFile().c_str()); });
    return p;
  }();
  return path;
}

}  // namespace

// The whole import: file read, decoding, grammar, numbers, cells stored
// through SetCell with the workbook's change events (rows beyond the sheet's
// 1,048,576 are read and dropped).
static void BM_CsvImport100MB(benchmark::State& AState) {
  const std::string& path = CsvFile();
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  const double before = ResidentMB();
  double peak = 0;
  size_t cells = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    auto book = std::make_unique<TWorkbook>();
    AState.ResumeTiming();
    TCsvIO::LoadFromFile(book.get(), U16(path));
    AState.PauseTiming();
    cells = book->GetSheet(0)->Cells().Count();
    peak = std::max(peak, ResidentMB());
    book.reset();
    malloc_trim(0);
    AState.ResumeTiming();
  }
  AState.SetBytesProcessed(AState.iterations() * bytes);
  AState.counters["cells"] = static_cast<double>(cells);
  AState.counters["file_MB"] = static_cast<double>(bytes) / (1 << 20);
  AState.counters["workbook_rss_MB"] = peak - before;
}
// A large import parses on a second thread: wall time, and the CPU time of the whole process.
BENCHMARK(BM_CsvImport100MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

// The grammar alone over the same text in memory (no workbook).
static void BM_CsvGrammarOnly(benchmark::State& AState) {
  std::string text;
  for (int64_t r = 0; r < 200'000; ++r) AppendRow(text, r);
  const std::u16string wide = Utf8ToUtf16(text);
  for (auto _ : AState) {
    TDelimitedRows rows;
    ParseDelimitedBody(wide, u',', rows);
    benchmark::DoNotOptimize(rows.data());
  }
  AState.SetBytesProcessed(AState.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CsvGrammarOnly)->Unit(benchmark::kMillisecond);
