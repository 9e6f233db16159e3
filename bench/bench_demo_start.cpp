// The demo's start: the main window made offscreen with the sample workbook
// built, shown and grabbed into its first frame (the assistant's settings in
// a scratch folder).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "BenchRenderScene.h"
#include "Corvanite.Demo.AIPanel.h"
#include "Corvanite.Demo.Window.h"

namespace {

void BM_DemoStartToFirstFrame(benchmark::State& AState) {
  corvanite::bench::EnsureWidgetApplication();
  std::string pattern = (std::filesystem::temp_directory_path() / "corvanite-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    AState.SkipWithError("no scratch folder");
    return;
  }
  const std::filesystem::path dir(pattern);
  for (auto _ : AState) {
    auto* panel = new corvanite::TDemoAIPanel(nullptr, {dir / "bin", dir / "config", dir / "key" / "secret.key"});
    corvanite::TfrmDemo window(panel);
    window.show();
    QApplication::processEvents();
    const QImage frame = window.grab().toImage();
    benchmark::DoNotOptimize(frame.constBits());
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_DemoStartToFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
