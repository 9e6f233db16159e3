// The Qt drawing surface: one paint pass of 10,000 short texts and 20,000
// fills and gridlines into a 1920 x 1080 image (QT_QPA_PLATFORM=offscreen).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

#include "Corvanite.VclCanvas.h"
#include "BenchRenderScene.h"

namespace {

using corvanite::TVclGridCanvas;

// Cell texts as a sheet shows them: numbers, short words, a few dates.
std::vector<std::u16string> CellTexts() {
  std::vector<std::u16string> texts;
  for (int i = 0; i < 997; ++i) {
    std::string text;
    switch (i % 4) {
      case 0: text = std::to_string(i * 37 % 100000); break;
      case 1: text = "Item " + std::to_string(i); break;
      case 2: text = std::to_string(i % 28 + 1) + "/03/2026"; break;
      default: text = std::to_string(i) + "." + std::to_string(i % 100); break;
    }
    texts.emplace_back(text.begin(), text.end());
  }
  return texts;
}

void BM_CanvasPaintPass(benchmark::State& AState) {
  corvanite::bench::EnsureWidgetApplication();
  const std::vector<std::u16string> texts = CellTexts();
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  constexpr int kCols = 30, kRows = 54;  // 64 x 20 pixel cells
  for (auto _ : AState) {
    QPainter painter(&image);
    {
      TVclGridCanvas canvas(&painter, 96, false, 0, 0);
      for (int i = 0; i < 10000; ++i) {
        const float x = static_cast<float>(i % kCols * 64), y = static_cast<float>(i / kCols % kRows * 20);
        canvas.FillRect(x + 1, y + 1, x + 64, y + 20, i % 7 == 0 ? 0xE0F0FF : 0xFFFFFF);
        canvas.DrawLine(x, y + 20, x + 64, y + 20, 0xD0D0D0, 1);
        canvas.DrawText(texts[static_cast<size_t>(i) % texts.size()], x + 2, y, x + 62, y + 20, 0x000000,
                        u"Calibri", 11, i % 13 == 0, false, i % 4 == 0 ? 0 : 2, 2, false, 0, false, 255);
      }
    }
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  AState.SetItemsProcessed(AState.iterations() * 30000);
}
BENCHMARK(BM_CanvasPaintPass)->Unit(benchmark::kMillisecond);

}  // namespace
