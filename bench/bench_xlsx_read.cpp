// XLSX load of a 1,000,000-cell package: 100,000 rows of 10 columns, five of
// numbers and five of short texts (shared strings), written by a minimal
// package writer of the benchmark (raw deflate through zlib). Reports the
// load's time and the process's resident memory: its peak during the load
// (VmHWM after resetting it) and what the loaded workbook keeps.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../tests/xlsx/XlsxPackage.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.Workbook.h"

using namespace corvanite;
using namespace corvanite::testing;

namespace {

std::optional<std::string> Deflate(std::string_view AData) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  std::string out(deflateBound(&stream, AData.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data()));
  stream.avail_in = static_cast<uInt>(AData.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

const std::vector<uint8_t>& MillionCellPackage() {
  static const std::vector<uint8_t> bytes = [] {
    constexpr int kRows = 100000;
    constexpr int kDistinctTexts = 5000;
    std::vector<std::string> texts;
    for (int i = 0; i < kDistinctTexts; ++i) texts.push_back("item " + std::to_string(i));
    std::string body = "<sheetData>";
    body.reserve(static_cast<size_t>(kRows) * 400);
    char buffer[128];
    for (int row = 1; row <= kRows; ++row) {
      std::snprintf(buffer, sizeof(buffer), "<row r=\"%d\">", row);
      body += buffer;
      for (int col = 0; col < 10; ++col) {
        if (col < 5) {
          std::snprintf(buffer, sizeof(buffer), "<c r=\"%c%d\"><v>%.4f</v></c>", 'A' + col, row, row * 1.25 + col);
        } else {
          std::snprintf(buffer, sizeof(buffer), "<c r=\"%c%d\" t=\"s\"><v>%d</v></c>", 'A' + col, row,
                        (row * 7 + col) % kDistinctTexts);
        }
        body += buffer;
      }
      body += "</row>";
    }
    body += "</sheetData>";
    const std::string strings = SharedStringsXml(texts);
    return ToBytes(BuildZip(PackageEntries({{"Data", body}}, {{"xl/sharedStrings.xml", strings, {}}}), Deflate));
  }();
  return bytes;
}

double StatusKb(const char* AKey) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(AKey, 0) == 0) return std::stod(line.substr(std::string(AKey).size()));
  return 0;
}

void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_XlsxRead_MillionCells(benchmark::State& AState) {
  const std::vector<uint8_t>& package = MillionCellPackage();
  double peakMb = 0;
  double keptMb = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    auto book = std::make_unique<TWorkbook>();
    const double before = StatusKb("VmRSS:");
    ResetPeakRss();
    AState.ResumeTiming();
    TXlsxReader::LoadFromBytes(*book, package);
    AState.PauseTiming();
    peakMb = (StatusKb("VmHWM:") - before) / 1024.0;
    keptMb = (StatusKb("VmRSS:") - before) / 1024.0;
    benchmark::DoNotOptimize(book->GetSheet(0)->UsedMaxRow());
    book.reset();
    AState.ResumeTiming();
  }
  AState.counters["package_MB"] = static_cast<double>(package.size()) / (1 << 20);
  AState.counters["peak_rss_MB"] = peakMb;
  AState.counters["kept_rss_MB"] = keptMb;
}
BENCHMARK(BM_XlsxRead_MillionCells)->Unit(benchmark::kMillisecond)->Iterations(3);

// Twenty sheets of ten cells each (numbers, a shared string, a formula): the
// cost of a load is then what every sheet costs whatever its size.
const std::vector<uint8_t>& TwentySmallSheetsPackage() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<TTestSheet> sheets;
    for (int s = 1; s <= 20; ++s) {
      std::string body = "<sheetData>";
      for (int row = 1; row <= 5; ++row) {
        body += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\"><v>" +
                std::to_string(row * s) + "</v></c><c r=\"B" + std::to_string(row) + "\" t=\"s\"><v>" +
                std::to_string(row % 3) + "</v></c></row>";
      }
      body += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
              "footer=\"0.3\"/>";
      sheets.push_back({"Sheet" + std::to_string(s), body});
    }
    const std::string strings = SharedStringsXml({"north", "south", "east"});
    return ToBytes(BuildZip(PackageEntries(sheets, {{"xl/sharedStrings.xml", strings, {}}}), Deflate));
  }();
  return bytes;
}

void BM_XlsxRead_TwentySmallSheets(benchmark::State& AState) {
  const std::vector<uint8_t>& package = TwentySmallSheetsPackage();
  for (auto _ : AState) {
    TWorkbook book;
    TXlsxReader::LoadFromBytes(book, package);
    benchmark::DoNotOptimize(book.SheetCount());
  }
  AState.counters["package_KB"] = static_cast<double>(package.size()) / 1024;
}
BENCHMARK(BM_XlsxRead_TwentySmallSheets)->Unit(benchmark::kMillisecond);

}  // namespace
