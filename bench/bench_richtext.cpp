// The layout of one long wrapped paragraph, measured through the font service.
#include <benchmark/benchmark.h>

#include <string>

#include "Corvanite.Grid.AutoRowHeight.h"
#include "Corvanite.RichText.Layout.h"

using namespace corvanite;

namespace {

void BM_RichTextLayoutLongParagraph(benchmark::State& AState) {
  std::u16string text;
  const std::u16string words[] = {u"lorem ", u"ipsum ", u"dolor ", u"sit ", u"amet, ", u"consectetur "};
  for (size_t i = 0; text.size() < 32767; ++i) text += words[i % 6];
  text.resize(32767);
  TRichTextDocument doc;
  doc.LoadPlain(text, TCellFontInfo::Default());
  TGridTextMeasurer measurer(96);
  TRichTextLayout layout(&doc);
  layout.SetMeasure([&](std::u16string_view AText, std::u16string_view AName, float ASize, bool ABold, bool AItalic) {
    return static_cast<float>(measurer.MeasureWidth(AText, AName, ASize, ABold, AItalic));
  });
  layout.SetWrap(true, 400);
  for (auto _ : AState) {
    layout.Rebuild();
    benchmark::DoNotOptimize(layout.TotalHeight());
  }
  AState.counters["lines"] = layout.LineCount();
}
BENCHMARK(BM_RichTextLayoutLongParagraph)->Unit(benchmark::kMillisecond);

}  // namespace
