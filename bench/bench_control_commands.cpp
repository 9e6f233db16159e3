// The control's clear and fill commands over 1,000,000 stored cells
// (100,000 rows x 10 columns of numbers, the whole block selected), each one
// undo step, and the undo of each (QT_QPA_PLATFORM=offscreen).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

#include "BenchRenderScene.h"
#include "Corvanite.Cell.h"
#include "Corvanite.CellFormat.h"
#include "Corvanite.Spreadsheet.h"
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

}  // namespace
