// A screen of 1,000 drawings (shapes, ink, pictures, charts) and one slicer
// painted in their z-order on the recording surface, and a hit test among
// them from the front-most down.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Drawing.h"
#include "Corvanite.DrawingOrder.h"
#include "Corvanite.SheetObjectPaint.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "RecordingCanvas.h"

namespace {

using namespace corvanite;

std::vector<uint8_t> BenchInk(int32_t AVariant) {
  std::string xml = "<inkml:ink xmlns:inkml=\"http://www.w3.org/2003/InkML\"><inkml:trace>";
  for (int32_t i = 0; i < 40; ++i) {
    if (i > 0) xml += ',';
    xml += std::to_string(i * 25) + ' ' + std::to_string((i * 37 + AVariant * 11) % 500);
  }
  xml += "</inkml:trace></inkml:ink>";
  return std::vector<uint8_t>(xml.begin(), xml.end());
}

struct TDrawingScreen {
  TWorkbook Book;
  TWorksheet* Sheet = Book.GetSheet(0);
  std::vector<TGridRect> Rects;  // by list index
  TSheetSlicer Slicer{u"Slicer_1", skSlicer, 99, 0, TCellAddress{1, 1}};

  TDrawingScreen() {
    const char16_t* presets[] = {u"rect", u"ellipse", u"triangle", u"roundRect", u"rightArrow", u"line", u"chevron"};
    for (int32_t i = 0; i < 1000; ++i) {
      auto d = std::make_unique<TSheetDrawing>();
      switch (i % 4) {
        case 0:
          d->Kind = sdkShape;
          d->PresetGeom = presets[i % 7];
          d->Text = i % 3 == 0 ? u"Note" : u"";
          break;
        case 1:
          d->Kind = sdkPicture;
          d->SetInkMl(BenchInk(i % 8));
          break;
        case 2:
          d->Kind = sdkPicture;
          d->SetImage(std::vector<uint8_t>(2048, 7), u"image/png");
          break;
        default: {
          d->Kind = sdkChart;
          d->ChartType = sctColumn;
          TSheetChartSeries series;
          series.Values = {3, 1, 4, 1, 5};
          d->SetSeries({series});
          break;
        }
      }
      d->ZOrder = i % 5;
      const float x = static_cast<float>(i % 40) * 45, y = static_cast<float>(i / 40) * 40;
      Rects.push_back(TGridRect::Create(x, y, x + 60, y + 50));
      Sheet->Drawings().Add(std::move(d));
    }
  }
};

void BM_PaintThousandDrawings(benchmark::State& AState) {
  TDrawingScreen screen;
  const TSheetDrawingList& list = screen.Sheet->Drawings();
  std::vector<int32_t> order;
  for (auto _ : AState) {
    test::TRecordingCanvas canvas;
    SheetDrawingPaintOrder(list, order);
    for (const int32_t i : order) {
      const TSheetDrawing& d = *list.GetItem(i);
      const TGridRect& r = screen.Rects[static_cast<size_t>(i)];
      float ox = 0, oy = 0;
      DrawingPaintOverflow(d, r, 96, ox, oy);
      canvas.PushClip(r.Left - ox, r.Top - oy, r.Right + ox, r.Bottom + oy);
      PaintSheetDrawing(canvas, d, r, 96);
      canvas.PopClip();
    }
    PaintSheetSlicer(canvas, screen.Slicer, TGridRect::Create(1800, 0, 1920, 300), &screen.Book, screen.Sheet);
    benchmark::DoNotOptimize(canvas.Calls.data());
  }
}
BENCHMARK(BM_PaintThousandDrawings)->Unit(benchmark::kMillisecond);

void BM_HitTestAmongThousandDrawings(benchmark::State& AState) {
  TDrawingScreen screen;
  const TSheetDrawingList& list = screen.Sheet->Drawings();
  std::vector<int32_t> order;
  // Order and reach once per paint, as the controller keeps them.
  SheetDrawingPaintOrder(list, order);
  std::vector<TGridRect> reach;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TGridRect& r = screen.Rects[static_cast<size_t>(i)];
    float ox = 0, oy = 0;
    DrawingPaintOverflow(*list.GetItem(i), r, 96, ox, oy);
    reach.push_back(TGridRect::Create(r.Left - ox, r.Top - oy, r.Right + ox, r.Bottom + oy));
  }
  int32_t probe = 0;
  for (auto _ : AState) {
    const float x = static_cast<float>((probe * 37) % 1800), y = static_cast<float>((probe * 53) % 1000);
    ++probe;
    int32_t hit = -1;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      const size_t at = static_cast<size_t>(*it);
      if (reach[at].Contains(x, y) && HitTestSheetDrawing(*list.GetItem(*it), screen.Rects[at], x, y, 96)) {
        hit = *it;
        break;
      }
    }
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_HitTestAmongThousandDrawings)->Unit(benchmark::kMicrosecond);

}  // namespace
