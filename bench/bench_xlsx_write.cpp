// Saving a 1,000,000-cell workbook as XLSX (100,000 rows by 10 columns:
// seven number columns and three columns of short texts from a pool of
// 1,000), beside a C library made only for writing XLSX when it is
// installed; and a workbook of the same size, half of it formulas. Both write a file in the temporary folder. The counter
// "peak_MB" is the growth of the process's peak resident memory during the
// save.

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

void BM_XlsxSave_1M(benchmark::State& AState) {
  TWorkbook& wb = BenchWorkbook();
  const std::string file = TempFile("corvanite_bench_save.xlsx");
  long peak = 0;
  for (auto _ : AState) {
    ResetPeak();
    const long before = ReadStatusKb("VmRSS");
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      TXlsxWriter::SaveToStream(wb, out);
    }
    peak = std::max(peak, ReadStatusKb("VmHWM") - before);
  }
  AState.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
  AState.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
  std::filesystem::remove(file);
}
BENCHMARK(BM_XlsxSave_1M)->Unit(benchmark::kMillisecond)->Iterations(3);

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
BENCHMARK(BM_XlsxSave_1M_Fastest)->Unit(benchmark::kMillisecond)->Iterations(3);

// The formula shape: the same 100,000 rows, five columns of numbers and five
// of formulas (relative references, a call or two each, a cached number).
TWorkbook& FormulaBenchWorkbook() {
  static TWorkbook* book = [] {
    auto* wb = new TWorkbook();
    TWorksheet& sheet = *wb->GetSheet(0);
    wb->BeginUpdate();
    for (int r = 1; r <= kRows; ++r) {
      const std::string n = std::to_string(r);
      const std::string formulas[5] = {
          "=A" + n + "*2+B" + n,
          "=SUM(A" + n + ":E" + n + ")",
          "=IF(A" + n + ">C" + n + ",A" + n + "-C" + n + ",C" + n + "-A" + n + ")",
          "=ROUND(F" + n + "/3,2)",
          "=IFERROR(G" + n + "/H" + n + ",0)+$A$1",
      };
      for (int c = 1; c <= kCols; ++c) {
        TCell cell;
        if (c <= 5) {
          cell.Value = TCellValue::FromNumber(CellNumber(r, c));
        } else {
          cell.Value = TCellValue::FromFormula(U16(formulas[c - 6]));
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
  TWorkbook& wb = FormulaBenchWorkbook();
  const std::string file = TempFile("corvanite_bench_save_formulas.xlsx");
  for (auto _ : AState) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    TXlsxWriter::SaveToStream(wb, out);
  }
  AState.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
  std::filesystem::remove(file);
}
BENCHMARK(BM_XlsxSave_Formulas_1M)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef CORVANITE_HAVE_LIBXLSXWRITER
void BM_LibXlsxWriter_1M(benchmark::State& AState) {
  const std::string file = TempFile("corvanite_bench_peer.xlsx");
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(kRows) * kTextCols);
  for (int r = 1; r <= kRows; ++r)
    for (int c = kCols - kTextCols + 1; c <= kCols; ++c) texts.push_back(CellText(r, c));
  long peak = 0;
  for (auto _ : AState) {
    ResetPeak();
    const long before = ReadStatusKb("VmRSS");
    lxw_workbook* workbook = workbook_new(file.c_str());
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, nullptr);
    size_t t = 0;
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c) {
        if (c > kCols - kTextCols)
          worksheet_write_string(worksheet, static_cast<lxw_row_t>(r - 1), static_cast<lxw_col_t>(c - 1),
                                 texts[t++].c_str(), nullptr);
        else
          worksheet_write_number(worksheet, static_cast<lxw_row_t>(r - 1), static_cast<lxw_col_t>(c - 1),
                                 CellNumber(r, c), nullptr);
      }
    if (workbook_close(workbook) != LXW_NO_ERROR) AState.SkipWithError("libxlsxwriter failed");
    peak = std::max(peak, ReadStatusKb("VmHWM") - before);
  }
  AState.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
  AState.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
  std::filesystem::remove(file);
}
BENCHMARK(BM_LibXlsxWriter_1M)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

}  // namespace
