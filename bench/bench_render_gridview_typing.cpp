// Typing latency in the grid view over a 1,000,000-cell sheet (1920 x 1080,
// QT_QPA_PLATFORM=offscreen), end to end as a key event arrives: a typed
// character that opens the in-place editor, and Enter committing the edit
// and moving down (the cell written as one undo step, its row re-measured,
// the old and new cell repainted). Each step ends with the queued work and
// the repaints it asked for done.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>

#include <memory>

#include "Corvanite.Grid.Controller.h"
#include "Corvanite.GridView.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "BenchRenderScene.h"

namespace {

using namespace corvanite;

// Counts the pixels the view repaints, to report how much a step paints.
class TPaintMeter : public QObject {
 public:
  int64_t Pixels = 0;
  int64_t Paints = 0;
  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Paint) {
      ++Paints;
      for (const QRect& r : static_cast<QPaintEvent*>(AEvent)->region()) Pixels += int64_t{r.width()} * r.height();
    }
    return QObject::eventFilter(AObject, AEvent);
  }
};

struct TTypingScene {
  TWorkbook Book;
  std::unique_ptr<TCorvaniteGridView> View;
  TPaintMeter Meter;

  TTypingScene() {
    bench::FillRenderBenchSheet(*Book.GetSheet(0));
    View = std::make_unique<TCorvaniteGridView>();
    View->resize(1920, 1080);
    View->SetWorkbook(&Book);
    View->show();
    View->activateWindow();
    View->setFocus(Qt::OtherFocusReason);
    View->installEventFilter(&Meter);
    QApplication::processEvents();
  }
};

TTypingScene& Scene() {
  bench::EnsureWidgetApplication();
  static TTypingScene scene;
  return scene;
}

void SendKey(QWidget* ATarget, int AKey, const QString& AText) {
  QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier, AText);
  QApplication::sendEvent(ATarget, &press);
  QKeyEvent release(QEvent::KeyRelease, AKey, Qt::NoModifier, AText);
  QApplication::sendEvent(ATarget, &release);
}

// Runs the queued work and the repaints it asked for (the offscreen
// platform paints on the next pass of the event loop).
void Settle() {
  QApplication::sendPostedEvents();
  QApplication::processEvents();
}

// Cells in the visible part of the sheet, moved through so that every step edits another one.
void SelectNext(TCorvaniteGridView& AView, int64_t AStep) {
  AView.Controller()->SelectMergedCell(2 + static_cast<int32_t>(AStep % 6), 4 + static_cast<int32_t>(AStep / 6 % 20));
}

void BM_GridViewTypeOpensEditor(benchmark::State& AState) {
  TTypingScene& scene = Scene();
  TCorvaniteGridView& view = *scene.View;
  int64_t step = 0, pixels = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    SelectNext(view, step++);
    Settle();
    const int64_t before = scene.Meter.Pixels;
    AState.ResumeTiming();
    SendKey(&view, Qt::Key_7, QStringLiteral("7"));
    Settle();
    AState.PauseTiming();
    pixels += scene.Meter.Pixels - before;
    view.CancelInplaceEdit();
    Settle();
    AState.ResumeTiming();
  }
  AState.counters["grid_px_painted"] = static_cast<double>(pixels) / static_cast<double>(AState.iterations());
}
BENCHMARK(BM_GridViewTypeOpensEditor)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_GridViewEnterCommitsAndMoves(benchmark::State& AState) {
  TTypingScene& scene = Scene();
  TCorvaniteGridView& view = *scene.View;
  int64_t step = 0, pixels = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    SelectNext(view, step++);
    SendKey(&view, Qt::Key_7, QStringLiteral("7"));
    Settle();
    const int64_t before = scene.Meter.Pixels;
    AState.ResumeTiming();
    SendKey(view.RichEditor(), Qt::Key_Return, QStringLiteral("\r"));
    Settle();
    AState.PauseTiming();
    pixels += scene.Meter.Pixels - before;
    AState.ResumeTiming();
  }
  AState.counters["grid_px_painted"] = static_cast<double>(pixels) / static_cast<double>(AState.iterations());
}
BENCHMARK(BM_GridViewEnterCommitsAndMoves)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
