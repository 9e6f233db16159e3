// The control's clear and fill commands over 1,000,000 stored cells
// (100,000 rows x 10 columns of numbers, the whole block selected), each one
// undo step, and the undo of each (QT_QPA_PLATFORM=offscreen); undo and redo
// of one cell on a long sheet beside a spill; a paste of 10 MB of text
// (5,000,000 one-digit fields) with its peak memory, and its undo.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <memory>
#include <string>

#include "BenchMemory.h"
#include "BenchRenderScene.h"
#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.Cell.h"
#include "Corvanite.CellFormat.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace {

using namespace corvanite;

constexpr int32_t kRows = 100000;
constexpr int32_t kCols = 10;

std::unique_ptr<TCorvanite> FilledControl() {
  auto control = std::make_unique<TCorvanite>();
  control->resize(1200, 800);
  TWorksheet& sheet = *control->ActiveSheet();
  for (int32_t r = 1; r <= kRows; ++r)
    for (int32_t c = 1; c <= kCols; ++c) {
      TCell cell;
      cell.Value = TCellValue::FromNumber(r * 0.5 + c);
      sheet.SetCell(TCellAddress{c, r}, cell);
    }
  control->Workbook()->UndoManager().Clear();
  control->SelectRange(1, 1, kCols, kRows);
  return control;
}

void BM_ControlClearAllMillionCells(benchmark::State& AState) {
  bench::EnsureWidgetApplication();
  for (auto _ : AState) {
    AState.PauseTiming();
    auto control = FilledControl();
    AState.ResumeTiming();
    control->ClearAll();
    AState.PauseTiming();
    control.reset();
    AState.ResumeTiming();
  }
}
BENCHMARK(BM_ControlClearAllMillionCells)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_ControlFillMillionCells(benchmark::State& AState) {
  bench::EnsureWidgetApplication();
  for (auto _ : AState) {
    AState.PauseTiming();
    auto control = FilledControl();
    AState.ResumeTiming();
    control->SetFill(TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFFC000)));
    AState.PauseTiming();
    control.reset();
    AState.ResumeTiming();
  }
}
BENCHMARK(BM_ControlFillMillionCells)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Undo of a step, timed alone: the cells come back from the step's undo record.
template <typename F>
void UndoAfter(benchmark::State& AState, F&& AStep) {
  bench::EnsureWidgetApplication();
  for (auto _ : AState) {
    AState.PauseTiming();
    auto control = FilledControl();
    AStep(*control);
    AState.ResumeTiming();
    control->Undo();
    AState.PauseTiming();
    control.reset();
    AState.ResumeTiming();
  }
}

void BM_ControlUndoClearAllMillionCells(benchmark::State& AState) {
  UndoAfter(AState, [](TCorvanite& AControl) { AControl.ClearAll(); });
}
BENCHMARK(BM_ControlUndoClearAllMillionCells)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_ControlUndoFillMillionCells(benchmark::State& AState) {
  UndoAfter(AState, [](TCorvanite& AControl) {
    AControl.SetFill(TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFFC000)));
  });
}
BENCHMARK(BM_ControlUndoFillMillionCells)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Undo and redo of one typed cell on a sheet used down to row 1,048,560 with
// a spill beside it: the rows the step changed and the spill's are measured.
void BM_ControlUndoBesideASpillOnALongSheet(benchmark::State& AState) {
  bench::EnsureWidgetApplication();
  TCorvanite control;
  control.resize(1200, 800);
  TWorksheet& sheet = *control.ActiveSheet();
  for (int32_t r = 1; r <= 20; ++r) {
    TCell cell;
    cell.Value = TCellValue::FromNumber(r);
    sheet.SetCell(TCellAddress{1, r}, cell);
  }
  TCell spill;
  spill.Value = TCellValue::FromFormula(u"=A1:A20*2");
  sheet.SetCell(TCellAddress{3, 1}, spill);
  TCell far;
  far.Value = TCellValue::FromText(u"far");
  sheet.SetCell(TCellAddress{1, 1048560}, far);
  control.Evaluator()->RecalculateAll();
  TCell typed;
  typed.Value = TCellValue::FromNumber(99);
  control.Workbook()->UndoManager().ExecuteCommand(std::make_shared<TCellEditCommand>(
      control.Workbook(), 0, TCellAddress{1, 5}, sheet.GetCellAt(1, 5), typed));
  control.Undo();  // the first step measures every used row once
  control.Redo();
  for (auto _ : AState) {
    control.Undo();
    control.Redo();
  }
}
BENCHMARK(BM_ControlUndoBesideASpillOnALongSheet)->Unit(benchmark::kMillisecond);

// 500,000 lines of ten one-digit fields: 10,000,000 bytes of text.
std::u16string TenMegabytesOfFields() {
  std::u16string text;
  text.reserve(10000000);
  for (int32_t r = 0; r < 500000; ++r)
    for (int32_t c = 0; c < 10; ++c) {
      text += static_cast<char16_t>(u'0' + (r + c) % 10);
      text += c < 9 ? u'\t' : u'\n';
    }
  return text;
}

// Pastes the text at A1 of an empty control (AUndo: then undoes it, timed
// alone); peak_rss_mb is the process's growth at its peak over the paste,
// kept_rss_mb what the pasted sheet and its undo step keep.
void RunControlPasteTenMegabytes(benchmark::State& AState, bool AUndo) {
  bench::EnsureWidgetApplication();
  const std::shared_ptr<IClipboardBackend> saved = ClipboardBackend();
  auto memory = std::make_shared<TMemoryClipboard>();
  SetClipboardBackend(memory);
  {
    const std::u16string text = TenMegabytesOfFields();
    (void)memory->Open();
    memory->Clear();
    memory->SetText(text);
    memory->Close();
  }
  double peakMb = 0;
  double keptMb = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    auto control = std::make_unique<TCorvanite>();
    control->resize(1200, 800);
    control->SelectRange(1, 1, 1, 1);
    const double before = bench::StatusKb("VmRSS:");
    bench::ResetPeak();
    if (!AUndo) AState.ResumeTiming();
    control->PasteAll();
    if (AUndo) {
      AState.ResumeTiming();
      control->Undo();
    }
    AState.PauseTiming();
    peakMb = std::max(peakMb, (bench::StatusKb("VmHWM:") - before) / 1024.0);
    keptMb = std::max(keptMb, (bench::StatusKb("VmRSS:") - before) / 1024.0);
    if (control->ActiveSheet()->GetCellAt(10, AUndo ? 1 : 500000).Value.IsEmpty() == !AUndo)
      AState.SkipWithError("the paste did not land");
    control.reset();
    AState.ResumeTiming();
  }
  AState.counters["peak_rss_mb"] = peakMb;
  AState.counters["kept_rss_mb"] = keptMb;
  SetClipboardBackend(saved);
}

void BM_ControlPasteTenMegabytesOfText(benchmark::State& AState) { RunControlPasteTenMegabytes(AState, false); }
BENCHMARK(BM_ControlPasteTenMegabytesOfText)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_ControlUndoPasteTenMegabytesOfText(benchmark::State& AState) { RunControlPasteTenMegabytes(AState, true); }
BENCHMARK(BM_ControlUndoPasteTenMegabytesOfText)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
