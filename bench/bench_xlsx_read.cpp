// XLSX load of a 1,000,000-cell package (100,000 rows of 10 columns, five of
// numbers and five of short texts from shared strings) and of a ten times
// larger one, written by a minimal package writer of the benchmark (raw
// deflate through zlib). Reports the load's time, the process's resident
// memory (its peak during the load, VmHWM after resetting it, and what the
// loaded workbook keeps) and "x_inflate", the load's CPU time over that of a
// bare zlib inflate of every part of the same package, measured in the same
// run (the BM_XlsxInflate cases time that floor alone).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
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

// ARows rows of 10 columns: five of numbers, five of short texts (shared strings).
std::vector<uint8_t> ValuesPackage(int ARows) {
  constexpr int kDistinctTexts = 5000;
  std::vector<std::string> texts;
  for (int i = 0; i < kDistinctTexts; ++i) texts.push_back("item " + std::to_string(i));
  std::string body = "<sheetData>";
  body.reserve(static_cast<size_t>(ARows) * 400);
  char buffer[128];
  for (int row = 1; row <= ARows; ++row) {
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
}

const std::vector<uint8_t>& MillionCellPackage() {
  static const std::vector<uint8_t> bytes = ValuesPackage(100000);
  return bytes;
}

const std::vector<uint8_t>& TenMillionCellPackage() {
  static const std::vector<uint8_t> bytes = ValuesPackage(1000000);
  return bytes;
}

uint32_t Le16(const uint8_t* AData) { return AData[0] | (AData[1] << 8); }
uint32_t Le32(const uint8_t* AData) { return Le16(AData) | (Le16(AData + 2) << 16); }

// The floor of a load: zlib inflating every part of the package into one
// reused buffer (the central directory walked, nothing else read). Returns
// the bytes inflated.
size_t InflateEveryPart(const std::vector<uint8_t>& APackage) {
  const uint8_t* data = APackage.data();
  const uint8_t* end = data + APackage.size() - 22;  // the directory's end record, without a comment
  if (APackage.size() < 22 || Le32(end) != 0x06054b50) return 0;
  const uint32_t count = Le16(end + 10);
  const uint8_t* entry = data + Le32(end + 16);
  static std::vector<uint8_t> out(1 << 20);
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) return 0;
  size_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t method = Le16(entry + 10);
    const uint32_t packed = Le32(entry + 20);
    const uint8_t* local = data + Le32(entry + 42);
    const uint8_t* body = local + 30 + Le16(local + 26) + Le16(local + 28);
    entry += 46 + Le16(entry + 28) + Le16(entry + 30) + Le16(entry + 32);
    if (method != 8) {
      total += packed;
      continue;
    }
    inflateReset(&stream);
    stream.next_in = const_cast<Bytef*>(body);
    stream.avail_in = packed;
    int rc = Z_OK;
    while (rc == Z_OK) {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&stream, Z_NO_FLUSH);
      total += out.size() - stream.avail_out;
    }
  }
  inflateEnd(&stream);
  return total;
}

double StatusKb(const char* AKey) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(AKey, 0) == 0) return std::stod(line.substr(std::string(AKey).size()));
  return 0;
}

void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The load's CPU time over the bare inflate's of the same package, both
// measured in this run.
double InflateRatio(const std::vector<uint8_t>& APackage, double ALoadCpu) {
  constexpr int kRounds = 3;
  const double start = ProcessCpuSeconds();
  for (int i = 0; i < kRounds; ++i) benchmark::DoNotOptimize(InflateEveryPart(APackage));
  return ALoadCpu / ((ProcessCpuSeconds() - start) / kRounds);
}

void ReadValues(benchmark::State& AState, const std::vector<uint8_t>& APackage) {
  double peakMb = 0;
  double keptMb = 0;
  double cpu = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    auto book = std::make_unique<TWorkbook>();
    const double before = StatusKb("VmRSS:");
    ResetPeakRss();
    const double start = ProcessCpuSeconds();
    AState.ResumeTiming();
    TXlsxReader::LoadFromBytes(*book, APackage);
    AState.PauseTiming();
    cpu += ProcessCpuSeconds() - start;
    peakMb = (StatusKb("VmHWM:") - before) / 1024.0;
    keptMb = (StatusKb("VmRSS:") - before) / 1024.0;
    benchmark::DoNotOptimize(book->GetSheet(0)->UsedMaxRow());
    book.reset();
    AState.ResumeTiming();
  }
  AState.counters["package_MB"] = static_cast<double>(APackage.size()) / (1 << 20);
  AState.counters["peak_rss_MB"] = peakMb;
  AState.counters["kept_rss_MB"] = keptMb;
  const double loadCpu = cpu / static_cast<double>(AState.iterations());
  AState.counters["x_inflate"] = InflateRatio(APackage, loadCpu);
  AState.counters["load_cpu_ms"] = loadCpu * 1000;
}

void BM_XlsxRead_MillionCells(benchmark::State& AState) { ReadValues(AState, MillionCellPackage()); }
BENCHMARK(BM_XlsxRead_MillionCells)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_XlsxRead_TenMillionCells(benchmark::State& AState) { ReadValues(AState, TenMillionCellPackage()); }
BENCHMARK(BM_XlsxRead_TenMillionCells)->Unit(benchmark::kMillisecond)->Iterations(1);

void BareInflate(benchmark::State& AState, const std::vector<uint8_t>& APackage) {
  size_t bytes = 0;
  for (auto _ : AState) bytes = InflateEveryPart(APackage);
  AState.counters["inflated_MB"] = static_cast<double>(bytes) / (1 << 20);
}

void BM_XlsxInflate_MillionCells(benchmark::State& AState) { BareInflate(AState, MillionCellPackage()); }
BENCHMARK(BM_XlsxInflate_MillionCells)->Unit(benchmark::kMillisecond);

void BM_XlsxInflate_TenMillionCells(benchmark::State& AState) { BareInflate(AState, TenMillionCellPackage()); }
BENCHMARK(BM_XlsxInflate_TenMillionCells)->Unit(benchmark::kMillisecond);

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

namespace {

// 100,000 cells of column B with one formula each, either as one shared
// formula (range 1) or as 100,000 texts of their own (range 0).
const std::vector<uint8_t>& FormulaColumnPackage(bool AShared) {
  static std::vector<uint8_t> packages[2];
  std::vector<uint8_t>& bytes = packages[AShared ? 1 : 0];
  if (!bytes.empty()) return bytes;
  constexpr int kRows = 100000;
  std::string body = "<sheetData>";
  body.reserve(static_cast<size_t>(kRows) * 120);
  char buffer[256];
  for (int row = 1; row <= kRows; ++row) {
    if (!AShared) {
      std::snprintf(buffer, sizeof(buffer),
                    "<row r=\"%d\"><c r=\"A%d\"><v>%d</v></c><c r=\"B%d\"><f>A%d*2+SUM($A$1:A%d)</f><v>0</v></c></row>",
                    row, row, row, row, row, row);
    } else if (row == 1) {
      std::snprintf(buffer, sizeof(buffer),
                    "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B%d\" si=\"0\">"
                    "A1*2+SUM($A$1:A1)</f><v>0</v></c></row>",
                    kRows);
    } else {
      std::snprintf(buffer, sizeof(buffer),
                    "<row r=\"%d\"><c r=\"A%d\"><v>%d</v></c><c r=\"B%d\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>",
                    row, row, row, row);
    }
    body += buffer;
  }
  body += "</sheetData>";
  bytes = ToBytes(BuildZip(PackageEntries({{"Data", body}}), Deflate));
  return bytes;
}

void BM_XlsxRead_FormulaColumn(benchmark::State& AState) {
  const std::vector<uint8_t>& package = FormulaColumnPackage(AState.range(0) == 1);
  for (auto _ : AState) {
    TWorkbook book;
    TXlsxReader::LoadFromBytes(book, package);
    benchmark::DoNotOptimize(book.GetSheet(0)->UsedMaxRow());
  }
}
BENCHMARK(BM_XlsxRead_FormulaColumn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 100,000 rows of five numbers and five formulas (relative references, a call
// or two each, a cached number): range 0 each formula a text of its own, as
// rows copied down are written; range 1 each formula column one shared
// formula. Counters as BM_XlsxRead_MillionCells ("x_inflate" the load over a
// bare inflate of the same package).
std::vector<uint8_t> FormulaRowsPackage(bool AShared) {
  constexpr int kRows = 100000;
  static const char* const kFormulas[5] = {"A%d*2+B%d", "SUM(A%d:E%d)", "IF(A%d>C%d,A%d-C%d,C%d-A%d)",
                                           "ROUND(F%d/3,2)", "IFERROR(G%d/H%d,0)+$A$1"};
  std::string body = "<sheetData>";
  body.reserve(static_cast<size_t>(kRows) * 420);
  char formula[128];
  char buffer[256];
  for (int row = 1; row <= kRows; ++row) {
    std::snprintf(buffer, sizeof(buffer), "<row r=\"%d\">", row);
    body += buffer;
    for (int col = 0; col < 10; ++col) {
      const char letter = static_cast<char>('A' + col);
      if (col < 5) {
        std::snprintf(buffer, sizeof(buffer), "<c r=\"%c%d\"><v>%.2f</v></c>", letter, row, row * 0.25 + col);
      } else if (AShared && row > 1) {
        std::snprintf(buffer, sizeof(buffer), "<c r=\"%c%d\"><f t=\"shared\" si=\"%d\"/><v>%d</v></c>", letter, row,
                      col - 5, row);
      } else {
        std::snprintf(formula, sizeof(formula), kFormulas[col - 5], row, row, row, row, row, row);
        if (AShared) {
          std::snprintf(buffer, sizeof(buffer), "<c r=\"%c1\"><f t=\"shared\" ref=\"%c1:%c%d\" si=\"%d\">%s</f><v>1</v></c>",
                        letter, letter, letter, kRows, col - 5, formula);
        } else {
          std::snprintf(buffer, sizeof(buffer), "<c r=\"%c%d\"><f>%s</f><v>%d</v></c>", letter, row, formula, row);
        }
      }
      body += buffer;
    }
    body += "</row>";
  }
  body += "</sheetData>";
  return ToBytes(BuildZip(PackageEntries({{"Data", body}}), Deflate));
}

void BM_XlsxRead_FormulaRows(benchmark::State& AState) {
  static const std::vector<uint8_t> packages[2] = {FormulaRowsPackage(false), FormulaRowsPackage(true)};
  ReadValues(AState, packages[AState.range(0)]);
}
BENCHMARK(BM_XlsxRead_FormulaRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs the load and reports the peak resident memory it added.
template <class F>
void MeasurePeak(benchmark::State& AState, F ALoad) {
  double peakMb = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    const double before = StatusKb("VmRSS:");
    ResetPeakRss();
    AState.ResumeTiming();
    ALoad();
    AState.PauseTiming();
    peakMb = (StatusKb("VmHWM:") - before) / 1024.0;
    AState.ResumeTiming();
  }
  AState.counters["peak_rss_MB"] = peakMb;
}

// range(0) MiB of valid shared strings (distinct items of about 20
// characters, deflated) loaded into an empty sheet: the peak memory, and that
// peak per character of text.
void BM_XlsxRead_SharedStrings(benchmark::State& AState) {
  const size_t size = static_cast<size_t>(AState.range(0)) << 20;
  std::string strings = "<sst>";
  strings.reserve(size + 64);
  size_t characters = 0;
  for (int i = 0; strings.size() < size; ++i) {
    const std::string text = "shared text " + std::to_string(i);
    strings += "<si><t>" + text + "</t></si>";
    characters += text.size();
  }
  strings += "</sst>";
  const std::vector<uint8_t> package = ToBytes(
      BuildZip(PackageEntries({{"Data", "<sheetData/>"}}, {{"xl/sharedStrings.xml", strings, {}}}), Deflate));
  strings = {};
  MeasurePeak(AState, [&] {
    TWorkbook book;
    TXlsxReader::LoadFromBytes(book, package);
  });
  AState.counters["package_MB"] = static_cast<double>(package.size()) / (1 << 20);
  AState.counters["bytes_per_char"] = AState.counters["peak_rss_MB"] * (1 << 20) / static_cast<double>(characters);
}
BENCHMARK(BM_XlsxRead_SharedStrings)->Arg(64)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(1);

// A zip entry whose headers claim 1,000 bytes and which inflates to
// range(0) MiB of zeros, in the shared-strings part.
void BM_XlsxRead_LyingEntry(benchmark::State& AState) {
  const size_t size = static_cast<size_t>(AState.range(0)) << 20;
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  const std::vector<uint8_t> zeros(1 << 20, 0);
  std::string packed;
  std::vector<uint8_t> out(1 << 16);
  for (size_t done = 0; done <= size; done += zeros.size()) {
    stream.next_in = const_cast<Bytef*>(zeros.data());
    stream.avail_in = done < size ? static_cast<uInt>(zeros.size()) : 0;
    const int flush = done < size ? Z_NO_FLUSH : Z_FINISH;
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, flush);
      packed.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  std::vector<TZipBuilderEntry> entries = PackageEntries({{"Data", "<sheetData/>"}});
  entries.push_back(TZipBuilderEntry{"xl/sharedStrings.xml", "", 1000u});
  const std::vector<uint8_t> package =
      ToBytes(BuildZip(entries, [&](std::string_view AData) -> std::optional<std::string> {
        return AData.empty() ? std::optional<std::string>(packed) : Deflate(AData);
      }));
  MeasurePeak(AState, [&] {
    TWorkbook book;
    try {
      TXlsxReader::LoadFromBytes(book, package);
    } catch (const std::exception&) {
    }
  });
  AState.counters["package_MB"] = static_cast<double>(package.size()) / (1 << 20);
}
BENCHMARK(BM_XlsxRead_LyingEntry)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
