// The chat transcript view with a long conversation: 5,000 messages of about
// 300 characters with markdown and 20 tool items, shown at 400 x 800 over the
// offscreen platform. Each iteration changes the view as the agent and the
// user do and repaints it into an image.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <memory>
#include <string>

#include "BenchRenderScene.h"
#include "Corvanite.AI.Chat.View.h"

namespace corvanite {
namespace {

std::u16string ChatMessage(int AIndex) {
  static const std::u16string_view kWords[] = {u"the",   u"total", u"of",    u"column", u"sales", u"is",
                                               u"shown", u"in",    u"sheet", u"report", u"with",  u"values"};
  std::u16string text;
  if (AIndex % 7 == 0) text += u"## Summary of the range\r\n";
  int word = AIndex;
  while (text.size() < 300) {
    const int k = word++ % 29;
    if (k == 3) text += u"**Total** ";
    else if (k == 11) text += u"`B2:D40` ";
    else if (k == 17) text += u"*note* ";
    else if (k == 23) text += u"\r\n- item ";
    else {
      text += kWords[static_cast<size_t>(word) % std::size(kWords)];
      text += u' ';
    }
  }
  return text;
}

struct TChatBench {
  TChatBench() {
    bench::EnsureWidgetApplication();
    View = std::make_unique<TCorvaniteAIChatView>();
    View->resize(400, 800);
    View->show();
    TCorvaniteAIChatTranscript& transcript = *View->GetTranscript();
    for (int i = 0; i < 5000; ++i) {
      if (i % 250 == 0) {
        TCorvaniteAIToolCall call;
        call.Id = u"call" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
        call.Name = u"set_cells";
        call.ArgumentsJson = u"{\"cells\":[{\"address\":\"A1\",\"value\":42}]}";
        (void)transcript.AddToolStart(call);
        transcript.CompleteTool(call, u"Wrote 1 cell");
      }
      if (i % 2 == 0)
        (void)transcript.AddUser(ChatMessage(i));
      else
        (void)transcript.AddAssistant(ChatMessage(i));
    }
    (void)transcript.SetStatus(u"Thinking (round 1/40)...", 5, true);
    View->ScrollToEnd();
    Image = QImage(View->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    Paint();
  }
  void Paint() { View->viewport()->render(&Image); }

  std::unique_ptr<TCorvaniteAIChatView> View;
  QImage Image;
};

TChatBench& ChatBench() {
  static TChatBench* const bench = new TChatBench;  // kept to the end of the process, as the application is
  return *bench;
}

// Appending one message (the view follows the bottom) and repainting.
void BM_ChatViewAppendMessage(benchmark::State& AState) {
  TChatBench& bench = ChatBench();
  TCorvaniteAIChatTranscript& transcript = *bench.View->GetTranscript();
  int i = 0;
  for (auto _ : AState) {
    (void)transcript.AddAssistant(ChatMessage(i++));
    bench.Paint();
  }
}
BENCHMARK(BM_ChatViewAppendMessage)->Unit(benchmark::kMillisecond);

// The agent's status step: the last item's text and percent change.
void BM_ChatViewUpdateStatus(benchmark::State& AState) {
  TChatBench& bench = ChatBench();
  TCorvaniteAIChatTranscript& transcript = *bench.View->GetTranscript();
  int i = 0;
  for (auto _ : AState) {
    ++i;
    (void)transcript.SetStatus(i % 2 ? u"Running tool: set_cells (1/1)" : u"Thinking (round 2/40)...", i % 100,
                               i % 3 == 0);
    bench.Paint();
  }
}
BENCHMARK(BM_ChatViewUpdateStatus)->Unit(benchmark::kMillisecond);

// Page Down through the conversation (back to the top at its end).
void BM_ChatViewPageDown(benchmark::State& AState) {
  TChatBench& bench = ChatBench();
  QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
  QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
  QApplication::sendEvent(bench.View.get(), &home);
  for (auto _ : AState) {
    const int before = bench.View->ScrollPos();
    QApplication::sendEvent(bench.View.get(), &pageDown);
    if (bench.View->ScrollPos() == before) QApplication::sendEvent(bench.View.get(), &home);
    bench.Paint();
  }
}
BENCHMARK(BM_ChatViewPageDown)->Unit(benchmark::kMillisecond);

// A width change lays every item out again.
void BM_ChatViewRelayoutAfterWidthChange(benchmark::State& AState) {
  TChatBench& bench = ChatBench();
  int i = 0;
  for (auto _ : AState) {
    bench.View->resize(++i % 2 ? 380 : 400, 800);
    bench.Paint();
  }
  bench.View->resize(400, 800);
}
BENCHMARK(BM_ChatViewRelayoutAfterWidthChange)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvanite
