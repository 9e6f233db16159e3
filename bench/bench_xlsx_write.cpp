// Saving a 1,000,000-cell workbook as XLSX (100,000 rows by 10 columns:
// seven number columns and three columns of short texts from a pool of
// 1,000), beside a C library made only for writing XLSX when it is
// installed, in its default mode and in its constant-memory mode; and a
// workbook of the same size, half of it formulas, beside the same library
// writing the same formulas and cached numbers. Each writes a file in the
// temporary folder. The times are wall times (the packages are compressed
// on other threads); the counter "peak_MB" is the growth of the process's
// peak resident memory during the save.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Cell.h"
#include "Corvanite.IO.Xlsx.Writer.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

#ifdef CORVANITE_HAVE_LIBXLSXWRITER
#include <xlsxwriter.h>
#endif

using namespace corvanite;

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 10;
constexpr int kTextCols = 3;

std::string TempFile(const char* AName) { return (std::filesystem::temp_directory_path() / AName).string(); }

double CellNumber(int ARow, int ACol) { return ARow * 0.25 + ACol * 1000.5; }

std::string CellText(int ARow, int ACol) { return "item " + std::to_string((ARow * 7 + ACol) % 1000); }

// Peak resident memory (kB) since the last reset, and the reset itself.
long ReadStatusKb(const char* AKey) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(AKey) + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return 0;
}

void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

TWorkbook& BenchWorkbook() {
  static TWorkbook* book = [] {
    auto* wb = new TWorkbook();
    TWorksheet& sheet = *wb->GetSheet(0);
    wb->BeginUpdate();
    TCell cell;
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c) {
        cell.Value = c > kCols - kTextCols ? TCellValue::FromText(U16(CellText(r, c))) : TCellValue::FromNumber(CellNumber(r, c));
        sheet.SetCell(TCellAddress::Create(c, r), cell);
      }
    wb->ClearModified();
    wb->EndUpdate();
    return wb;
  }();
  return *book;
}

// Saves the workbook to a file, with the peak memory and the file's size.
void SaveBench(benchmark::State& AState, TWorkbook& AWorkbook, const char* AFile) {
  const std::string file = TempFile(AFile);
  long peak = 0;
  for (auto _ : AState) {
    ResetPeak();
    const long before = ReadStatusKb("VmRSS");
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      TXlsxWriter::SaveToStream(AWorkbook, out);
    }
    peak = std::max(peak, ReadStatusKb("VmHWM") - before);
  }
  AState.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
  AState.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
  std::filesystem::remove(file);
}

void BM_XlsxSave_1M(benchmark::State& AState) { SaveBench(AState, BenchWorkbook(), "corvanite_bench_save.xlsx"); }
BENCHMARK(BM_XlsxSave_1M)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_XlsxSave_1M_Fastest(benchmark::State& AState) {
  TWorkbook& wb = BenchWorkbook();
  const std::string file = TempFile("corvanite_bench_save_fast.xlsx");
  TXlsxSaveOptions options;
  options.CompressionLevel = 1;
  for (auto _ : AState) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    TXlsxWriter::SaveToStream(wb, out, options);
  }
  AState.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
  std::filesystem::remove(file);
}
BENCHMARK(BM_XlsxSave_1M_Fastest)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The formula shape: the same 100,000 rows, five columns of numbers and five
// of formulas (relative references, a call or two each, a cached number).
constexpr int kFormulaCols = 5;

// The formula of row ARow's AIndex-th formula column.
std::string CellFormula(int ARow, int AIndex) {
  const std::string n = std::to_string(ARow);
  switch (AIndex) {
    case 0: return "=A" + n + "*2+B" + n;
    case 1: return "=SUM(A" + n + ":E" + n + ")";
    case 2: return "=IF(A" + n + ">C" + n + ",A" + n + "-C" + n + ",C" + n + "-A" + n + ")";
    case 3: return "=ROUND(F" + n + "/3,2)";
    default: return "=IFERROR(G" + n + "/H" + n + ",0)+$A$1";
  }
}

TWorkbook& FormulaBenchWorkbook() {
  static TWorkbook* book = [] {
    auto* wb = new TWorkbook();
    TWorksheet& sheet = *wb->GetSheet(0);
    wb->BeginUpdate();
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kCols; ++c) {
        TCell cell;
        if (c <= kCols - kFormulaCols) {
          cell.Value = TCellValue::FromNumber(CellNumber(r, c));
        } else {
          cell.Value = TCellValue::FromFormula(U16(CellFormula(r, c - (kCols - kFormulaCols) - 1)));
          cell.CachedValue = TCellValue::FromNumber(CellNumber(r, c));
          cell.HasCachedValue = true;
        }
        sheet.SetCell(TCellAddress::Create(c, r), cell);
      }
    }
    wb->ClearModified();
    wb->EndUpdate();
    return wb;
  }();
  return *book;
}

void BM_XlsxSave_Formulas_1M(benchmark::State& AState) {
  SaveBench(AState, FormulaBenchWorkbook(), "corvanite_bench_save_formulas.xlsx");
}
BENCHMARK(BM_XlsxSave_Formulas_1M)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

#ifdef CORVANITE_HAVE_LIBXLSXWRITER
// The peer writing either shape; its texts (and formulas) made beforehand,
// as the workbooks above are.
void PeerBench(benchmark::State& AState, bool AConstantMemory, bool AFormulas, const char* AFile) {
  const std::string file = TempFile(AFile);
  const int textCols = AFormulas ? kFormulaCols : kTextCols;
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(kRows) * textCols);
  for (int r = 1; r <= kRows; ++r)
    for (int c = kCols - textCols + 1; c <= kCols; ++c)
      texts.push_back(AFormulas ? CellFormula(r, c - (kCols - textCols) - 1) : CellText(r, c));
  long peak = 0;
  for (auto _ : AState) {
    ResetPeak();
    const long before = ReadStatusKb("VmRSS");
    lxw_workbook_options options = {.constant_memory = AConstantMemory ? LXW_TRUE : LXW_FALSE,
                                    .tmpdir = nullptr,
                                    .use_zip64 = LXW_FALSE};
    lxw_workbook* workbook = workbook_new_opt(file.c_str(), &options);
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, nullptr);
    size_t t = 0;
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c) {
        const auto row = static_cast<lxw_row_t>(r - 1);
        const auto col = static_cast<lxw_col_t>(c - 1);
        if (c <= kCols - textCols)
          worksheet_write_number(worksheet, row, col, CellNumber(r, c), nullptr);
        else if (AFormulas)
          worksheet_write_formula_num(worksheet, row, col, texts[t++].c_str(), nullptr, CellNumber(r, c));
        else
          worksheet_write_string(worksheet, row, col, texts[t++].c_str(), nullptr);
      }
    if (workbook_close(workbook) != LXW_NO_ERROR) AState.SkipWithError("libxlsxwriter failed");
    peak = std::max(peak, ReadStatusKb("VmHWM") - before);
  }
  AState.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
  AState.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
  std::filesystem::remove(file);
}

void BM_LibXlsxWriter_1M(benchmark::State& AState) { PeerBench(AState, false, false, "corvanite_bench_peer.xlsx"); }
BENCHMARK(BM_LibXlsxWriter_1M)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LibXlsxWriter_ConstantMemory_1M(benchmark::State& AState) {
  PeerBench(AState, true, false, "corvanite_bench_peer_cm.xlsx");
}
BENCHMARK(BM_LibXlsxWriter_ConstantMemory_1M)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LibXlsxWriter_ConstantMemory_Formulas_1M(benchmark::State& AState) {
  PeerBench(AState, true, true, "corvanite_bench_peer_cm_formulas.xlsx");
}
BENCHMARK(BM_LibXlsxWriter_ConstantMemory_Formulas_1M)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
#endif

}  // namespace
