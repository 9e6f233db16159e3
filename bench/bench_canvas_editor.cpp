// The in-place editor and the clipboard service (QT_QPA_PLATFORM=offscreen):
// a keystroke in a long formula (the edit, the layout, the content width the
// host asks for and the repaint, in the cell editor and the formula bar that
// mirrors it), and a paste of 100,000 tab-separated cells.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <memory>
#include <string>

#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.Clipboard.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "BenchRenderScene.h"

namespace {

using namespace corvanite;

// 200 characters with six references.
std::u16string LongFormula() {
  std::u16string formula = u"=SUM(A1:A10)+AVERAGE(B2:B20)*MAX(C3:C30)-MIN(D4:D40)/COUNT(E5:E50)+ROUND(F6,2)";
  for (int i = 0; formula.size() < 200; ++i) {
    formula.push_back(u'+');
    formula.push_back(static_cast<char16_t>(u'1' + i % 9));
  }
  formula.resize(200);
  return formula;
}

void SendKey(QWidget& AWidget, int AKey, const QString& AText) {
  QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier, AText);
  QApplication::sendEvent(&AWidget, &press);
}

// Iteration: two keystrokes (a character, then Backspace), each followed by
// the formula bar's mirror, both content widths and both repaints.
void BM_EditorKeystrokeInLongFormula(benchmark::State& AState) {
  bench::EnsureWidgetApplication();
  TCorvaniteInplaceRichEdit cell;
  TCorvaniteInplaceRichEdit bar;
  cell.resize(900, 22);
  bar.resize(900, 22);
  bar.ApplyFormulaBarChrome(15);
  const std::u16string formula = LongFormula();
  cell.BeginEditPlain(formula, TCellFontInfo::Default(), TGridEditMode::emEdit, false);
  bar.LoadContent({}, formula, TCellFontInfo::Default());
  QImage image(900, 22, QImage::Format_ARGB32_Premultiplied);
  const auto keystroke = [&](int AKey, const QString& AText) {
    SendKey(cell, AKey, AText);
    bar.SetPlainTextQuiet(cell.GetPlainText());
    benchmark::DoNotOptimize(cell.ContentWidth());
    benchmark::DoNotOptimize(bar.ContentWidth());
    QPainter painter(&image);
    cell.Render(painter, true);
    bar.Render(painter, true);
  };
  for (auto _ : AState) {
    keystroke(Qt::Key_X, QStringLiteral("x"));
    keystroke(Qt::Key_Backspace, QString());
  }
  AState.SetItemsProcessed(AState.iterations() * 2);
}
BENCHMARK(BM_EditorKeystrokeInLongFormula)->Unit(benchmark::kMicrosecond);

// 10,000 rows of 10 fields, numbers and words, into a fresh sheet.
void BM_PasteTabSeparatedCells(benchmark::State& AState) {
  bench::EnsureWidgetApplication();
  std::u16string text;
  for (int r = 0; r < 10000; ++r) {
    for (int c = 0; c < 10; ++c) {
      if (c > 0) text += u'\t';
      const std::string field = c % 2 == 0 ? std::to_string(r * 10 + c) : "item " + std::to_string(r);
      text.append(field.begin(), field.end());
    }
    text += u"\r\n";
  }
  const auto clipboard = std::make_shared<TMemoryClipboard>();
  SetClipboardBackend(clipboard);
  TCorvaniteClipboard::ClearInternal();
  if (clipboard->Open()) {
    clipboard->Clear();
    clipboard->SetText(text);
    clipboard->Close();
  }
  for (auto _ : AState) {
    AState.PauseTiming();
    auto book = std::make_unique<TWorkbook>();
    TGridSelection selection;
    AState.ResumeTiming();
    TCorvaniteClipboard::PasteToSelection(book.get(), book->ActiveSheet(), &selection, pmAll);
    benchmark::DoNotOptimize(book->ActiveSheet()->UsedMaxRow());
    AState.PauseTiming();
    book.reset();
    AState.ResumeTiming();
  }
  SetClipboardBackend(nullptr);
  AState.SetItemsProcessed(AState.iterations() * 100000);
}
BENCHMARK(BM_PasteTabSeparatedCells)->Unit(benchmark::kMillisecond);

}  // namespace
