// The print preview of a 100,000-row x 10-column sheet (default heights,
// gridlines, a footer; about 2,200 Letter pages) in a 1,000 x 1,000 preview
// area (QT_QPA_PLATFORM=offscreen): opening it (pagination and the first
// page's image) and flipping to the next page (that page's image).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>

#include <memory>

#include "BenchRenderScene.h"
#include "Corvanite.Cell.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Print.Engine.h"
#include "Corvanite.Print.Vcl.Forms.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace {

using namespace corvanite;

TWorkbook& PreviewBook() {
  static std::unique_ptr<TWorkbook> book = [] {
    auto b = std::make_unique<TWorkbook>();
    TWorksheet& sheet = *b->GetSheet(0);
    for (int32_t r = 1; r <= 100000; ++r)
      for (int32_t c = 1; c <= 10; ++c) {
        TCell cell;
        if (c == 1)
          cell.Value = TCellValue::FromText(u"item");
        else
          cell.Value = TCellValue::FromNumber(r * 0.25 + c);
        sheet.SetCell(TCellAddress{c, r}, cell);
      }
    sheet.PageSetup().PrintGridlines = true;
    sheet.PageSetup().Footer.Center = u"Page &P of &N";
    return b;
  }();
  return *book;
}

std::unique_ptr<TPrintPreviewForm> OpenPreview() {
  auto form = std::make_unique<TPrintPreviewForm>(nullptr, &PreviewBook(), TPrintJobSettings{}, TCellRange{}, 0, u"");
  form->resize(1300, 1060);
  form->show();
  QApplication::processEvents();
  return form;
}

void BM_PreviewFirstPage(benchmark::State& AState) {
  bench::EnsureWidgetApplication();
  (void)PreviewBook();
  for (auto _ : AState) {
    auto form = OpenPreview();
    benchmark::DoNotOptimize(form->PageImage().constBits());
    AState.PauseTiming();
    form.reset();
    AState.ResumeTiming();
  }
}
BENCHMARK(BM_PreviewFirstPage)->Unit(benchmark::kMillisecond);

void BM_PreviewPageFlip(benchmark::State& AState) {
  bench::EnsureWidgetApplication();
  auto form = OpenPreview();
  (void)form->PageImage();
  AState.counters["pages"] = form->Document()->Count();
  AState.counters["zoom"] = form->Zoom();
  for (auto _ : AState) {
    form->Button(TPreviewButton::Next)->click();
    benchmark::DoNotOptimize(form->PageImage().constBits());
  }
}
BENCHMARK(BM_PreviewPageFlip)->Unit(benchmark::kMillisecond);

}  // namespace
