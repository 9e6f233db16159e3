// The Qt Quick control's hot paths (QT_QPA_PLATFORM=offscreen): one screen
// (1920 x 1080) of a 1,000,000-cell sheet painted by the sheet renderer
// through TFmxGridCanvas into an image at device-pixel ratios 1 and 2; the
// print preview opened on that sheet (pagination and its first page) and a
// page flip in it; one keystroke in the in-place editor (insert, layout
// rebuild, paint into an image) at the end of a 200-character formula and of
// a 2,000-character wrapped text; copy of 10,000 x 10 cells and its paste
// back through the internal block; the grid view in a window, a frame after a
// wheel notch and after Page Down, a keystroke in an open plain-text and
// formula edit, and the automatic row heights after an undo; the control's
// ClearAll and fill over 1,000,000 stored cells; the control in a window on a
// sheet of 1,000,000 cells of which 10,000 formulas depend on A1: Enter in A1
// (commit, recalculation, frame), its Undo (with the frame), and loading that
// sheet from an XLSX file.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Clipboard.Fmx.h"
#include "Corvanite.FmxCanvas.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.InplaceRichEdit.Fmx.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.SheetRenderer.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.GridView.Fmx.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.Print.Engine.h"
#include "Corvanite.Print.Fmx.h"
#include "Corvanite.Spreadsheet.Fmx.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

// Qt last: its keyword macros would clash with the core's headers.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

namespace {

using namespace corvanite;

// 100,000 rows by 10 columns: numbers, dates, texts in mixed formats and fills, some merges.
void FillQuickBenchSheet(TWorksheet& ASheet) {
  TCellFormat date = TCellFormat::Default();
  date.NumberFormat = u"m/d/yyyy";
  TCellFormat money = TCellFormat::Default();
  money.NumberFormat = u"#,##0.00";
  money.Font.Italic = true;
  TCellFormat filled = TCellFormat::Default();
  filled.Font.Bold = true;
  filled.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFFDDEBF7));
  filled.Border.Bottom = TBorderSide{blsThin, TColorRef::FromARGB(0xFF000000)};
  TCellFormat centred = TCellFormat::Default();
  centred.Alignment.Horizontal = haCenter;
  for (int32_t r = 1; r <= 100000; ++r)
    for (int32_t c = 1; c <= 10; ++c) {
      TCell cell;
      switch ((r + c * 3) % 6) {
        case 0: cell.Value = TCellValue::FromNumber(r * 1.25 + c); break;
        case 1:
          cell.Value = TCellValue::FromNumber(45000 + r % 3000);
          cell.FormatOverride = date;
          cell.HasFormatOverride = true;
          break;
        case 2:
          cell.Value = TCellValue::FromNumber(r * 17.5);
          cell.FormatOverride = money;
          cell.HasFormatOverride = true;
          break;
        case 3:
          cell.Value = TCellValue::FromText(u"Region North");
          cell.FormatOverride = filled;
          cell.HasFormatOverride = true;
          break;
        case 4:
          cell.Value = TCellValue::FromText(u"item");
          cell.FormatOverride = centred;
          cell.HasFormatOverride = true;
          break;
        default: cell.Value = TCellValue::FromText(u"Text value " + std::u16string(1, u'A' + c)); break;
      }
      ASheet.SetCell(TCellAddress{c, r}, cell);
    }
  for (int32_t i = 0; i < 1000; ++i) ASheet.Merges().Add(TMergedRange::Create(9, 2 + i * 100, 10, 3 + i * 100));
}

void EnsureApplication() {
  static QCoreApplication* const application = []() -> QCoreApplication* {
    if (QCoreApplication::instance() != nullptr) return nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    static int argc = 1;
    static char name[] = "corvanite-bench-quick";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);  // kept to the end of the process
  }();
  (void)application;
}

struct TQuickScene {
  TWorkbook Book;
  TGridController Grid{&Book};

  TQuickScene() {
    TWorksheet& sheet = *Book.GetSheet(0);
    FillQuickBenchSheet(sheet);
    Grid.SetClientSize(1920, 1080);
    Grid.SyncToActiveSheet();
    Grid.Viewport().SetScrollY(Grid.Viewport().ScrollYForTopRow(50000, &sheet));
  }
};

TQuickScene& Scene() {
  static TQuickScene scene;
  return scene;
}

void BM_QuickRenderScreen(benchmark::State& AState) {
  EnsureApplication();
  TQuickScene& scene = Scene();
  const auto ratio = static_cast<double>(AState.range(0));
  QImage image(static_cast<int>(1920 * ratio), static_cast<int>(1080 * ratio), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  for (auto _ : AState) {
    QPainter painter(&image);
    TFmxGridCanvas canvas(&painter, 1, 0, 0, false);
    TGridRenderer::RenderSheet(scene.Grid, &canvas, TGridRect{0, 0, 1920, 1080});
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_QuickRenderScreen)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Opening the preview: the job paginated at 96 DPI and its first page shown fitted.
void BM_QuickPreviewFirstPage(benchmark::State& AState) {
  EnsureApplication();
  TQuickScene& scene = Scene();
  for (auto _ : AState) {
    TFmxPrintPreviewForm form(nullptr, &scene.Book, TPrintJobSettings{}, TCellRange{}, 0, u"");
    benchmark::DoNotOptimize(form.Document());
  }
}
BENCHMARK(BM_QuickPreviewFirstPage)->Unit(benchmark::kMillisecond);

void BM_QuickPreviewPageFlip(benchmark::State& AState) {
  EnsureApplication();
  TQuickScene& scene = Scene();
  TFmxPrintPreviewForm form(nullptr, &scene.Book, TPrintJobSettings{}, TCellRange{}, 0, u"");
  bool forward = true;
  for (auto _ : AState) {
    if (forward)
      form.NextClick();
    else
      form.PrevClick();
    forward = !forward;
    benchmark::DoNotOptimize(form.PageIndex());
  }
  AState.counters["pages"] = static_cast<double>(form.Document()->Count());
}
BENCHMARK(BM_QuickPreviewPageFlip)->Unit(benchmark::kMillisecond);

// The grid view in a 1920 x 1080 window: one input step and the frame the
// window's render loop then draws (software back end), waited for by frameSwapped.
struct TQuickGridWindow {
  QQuickWindow Window;
  TFmxCorvaniteGridView* View = nullptr;
  bool Swapped = false;

  TQuickGridWindow() {
    Window.resize(1920, 1080);
    View = new TFmxCorvaniteGridView(Window.contentItem());
    View->setSize(QSizeF(1920, 1080));
    View->SetWorkbook(&Scene().Book);
    QObject::connect(&Window, &QQuickWindow::frameSwapped, [this] { Swapped = true; });
    Window.show();
    View->forceActiveFocus();
    NextFrame();
  }
  void NextFrame() {
    while (!Swapped) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    Swapped = false;
  }
  void ToTop(int32_t ARow) {
    TGridViewport& viewport = View->Controller()->Viewport();
    viewport.SetScrollY(viewport.ScrollYForTopRow(ARow, View->Controller()->ActiveSheet()));
    View->UpdateScrollbars();
  }
};

void BM_QuickGridFrameWheelNotch(benchmark::State& AState) {
  EnsureApplication();
  TQuickGridWindow w;
  w.ToTop(50000);
  int32_t steps = 0;
  for (auto _ : AState) {
    const QPointF at(960, 540);
    QWheelEvent event(at, at, QPoint(), QPoint(0, steps++ % 200 < 100 ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&w.Window, &event);
    w.NextFrame();
  }
}
BENCHMARK(BM_QuickGridFrameWheelNotch)->Unit(benchmark::kMillisecond);

void BM_QuickGridFramePageDown(benchmark::State& AState) {
  EnsureApplication();
  TQuickGridWindow w;
  w.ToTop(50000);
  int32_t steps = 0;
  for (auto _ : AState) {
    const int key = steps++ % 200 < 100 ? Qt::Key_PageDown : Qt::Key_PageUp;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&w.Window, &press);
    w.NextFrame();
  }
}
BENCHMARK(BM_QuickGridFramePageDown)->Unit(benchmark::kMillisecond);

// A typed character in an open plain-text edit: no grid repaint may follow
// (the counter "repaints" is the view's repaint requests per keystroke).
void BM_QuickGridPlainKeystroke(benchmark::State& AState) {
  EnsureApplication();
  TQuickGridWindow w;
  w.ToTop(50000);
  QKeyEvent first(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QCoreApplication::sendEvent(&w.Window, &first);
  const uint64_t before = w.View->RepaintCount();
  int64_t keys = 0;
  for (auto _ : AState) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QCoreApplication::sendEvent(&w.Window, &press);
    ++keys;
  }
  AState.counters["repaints"] = static_cast<double>(w.View->RepaintCount() - before) / static_cast<double>(keys);
  w.View->CancelInplaceEdit();
}
BENCHMARK(BM_QuickGridPlainKeystroke)->Unit(benchmark::kMicrosecond);

// A typed character in an open formula edit that changes the reference
// boxes ("=A50001+B5000" gains and loses a "5": B50005 is on screen, B5000
// not): the editor, the boxes and the frame the window then draws. The
// counter "repaints" counts the view's repaint requests per keystroke (each
// one only the cells whose boxes changed).
void BM_QuickGridFormulaKeystroke(benchmark::State& AState) {
  EnsureApplication();
  TQuickGridWindow w;
  w.ToTop(50000);
  for (const char c : std::string("=A50001+B5000")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
    QCoreApplication::sendEvent(&w.Window, &press);
  }
  w.NextFrame();
  const uint64_t before = w.View->RepaintCount();
  int64_t keys = 0;
  for (auto _ : AState) {
    const bool add = keys++ % 2 == 0;
    QKeyEvent press(QEvent::KeyPress, add ? Qt::Key_5 : Qt::Key_Backspace, Qt::NoModifier,
                    add ? QStringLiteral("5") : QString());
    QCoreApplication::sendEvent(&w.Window, &press);
    w.NextFrame();
  }
  AState.counters["repaints"] = static_cast<double>(w.View->RepaintCount() - before) / static_cast<double>(keys);
  w.View->CancelInplaceEdit();
}
BENCHMARK(BM_QuickGridFormulaKeystroke)->Unit(benchmark::kMillisecond);

// The view's automatic row heights after an undo of a one-cell edit on the
// 1,000,000-cell sheet (the edit and its undo included): the rows the step
// touched are measured, not every used row.
void BM_QuickGridRowHeightsAfterUndo(benchmark::State& AState) {
  EnsureApplication();
  TQuickGridWindow w;
  TWorkbook& book = Scene().Book;
  TWorksheet& sheet = *book.GetSheet(0);
  w.View->RefreshAutoRowHeights(true);
  const TCellAddress address{3, 50010};
  TCell edited = sheet.GetCellAt(address.Col, address.Row);
  edited.Value = TCellValue::FromText(u"A longer text typed over the cell");
  for (auto _ : AState) {
    book.UndoManager().ExecuteCommand(
        std::make_shared<TCellEditCommand>(&book, 0, address, sheet.GetCellAt(address.Col, address.Row), edited));
    book.UndoManager().Undo();
    w.View->RefreshAutoRowHeights(false);
  }
}
BENCHMARK(BM_QuickGridRowHeightsAfterUndo)->Unit(benchmark::kMillisecond);

// The same with 10,000 formulas in their own rows whose results the step
// changes, stored as a recalculation stores them (after the edit and after
// the undo).
void BM_QuickGridRowHeightsAfterUndoWithResults(benchmark::State& AState) {
  EnsureApplication();
  TQuickGridWindow w;
  TWorkbook& book = Scene().Book;
  TWorksheet& sheet = *book.GetSheet(0);
  const auto results = [&](double ABase) {
    for (int32_t r = 1; r <= 10000; ++r) sheet.SetCachedResult(10, r * 10, TCellValue::FromNumber(ABase + r));
  };
  TCell formula;
  for (int32_t r = 1; r <= 10000; ++r) {
    formula.Value = TCellValue::FromFormula(u"=$A$1+" + IntToText(r));
    sheet.SetCell(TCellAddress{10, r * 10}, formula);
  }
  results(0);
  w.View->RefreshAutoRowHeights(true);
  TCell edited;
  edited.Value = TCellValue::FromNumber(7);
  for (auto _ : AState) {
    book.UndoManager().ExecuteCommand(
        std::make_shared<TCellEditCommand>(&book, 0, TCellAddress{1, 1}, sheet.GetCellAt(1, 1), edited));
    results(7);
    book.UndoManager().Undo();
    results(0);
    w.View->RefreshAutoRowHeights(false);
  }
}
BENCHMARK(BM_QuickGridRowHeightsAfterUndoWithResults)->Unit(benchmark::kMillisecond);

// One typed character, laid out and painted, at the end of a long text.
void BM_QuickEditorKeystroke(benchmark::State& AState) {
  EnsureApplication();
  const bool formula = AState.range(0) == 0;
  std::u16string text;
  if (formula) {
    text = u"=A1";
    for (int32_t i = 2; text.size() < 200; ++i) text += u"+B" + IntToText(i);
  } else {
    while (text.size() < 2000) text += u"The quick brown fox jumps over the lazy dog. ";
  }
  TFmxCorvaniteInplaceRichEdit editor;
  editor.setSize(QSizeF(formula ? 600 : 300, formula ? 24 : 400));
  TCellFontInfo font;
  editor.BeginEditPlain(text, font, TGridEditMode::emEdit, false);
  editor.SetWrap(!formula);
  QImage image(static_cast<int>(editor.width()), static_cast<int>(editor.height()), QImage::Format_ARGB32_Premultiplied);
  int32_t typed = 0;
  for (auto _ : AState) {
    int key = 0;
    char16_t ch = formula ? u'1' : u'x';
    editor.KeyDown(key, ch, Qt::NoModifier);
    QPainter painter(&image);
    editor.Render(painter);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
    // Keep the text near its length: every 50 keys take them back.
    if (++typed == 50) {
      AState.PauseTiming();
      editor.Document().MoveEnd(false);
      for (int i = 0; i < typed; ++i) editor.Document().Backspace();
      typed = 0;
      AState.ResumeTiming();
    }
  }
}
BENCHMARK(BM_QuickEditorKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

struct TClipBench {
  TWorkbook Book;
  TGridSelection Selection;
  std::shared_ptr<IClipboardBackend> Saved = ClipboardBackend();
  TClipBench() {
    SetClipboardBackend(std::make_shared<TMemoryClipboard>());
    TWorksheet& sheet = *Book.ActiveSheet();
    for (int32_t r = 1; r <= 10000; ++r)
      for (int32_t c = 1; c <= 10; ++c) {
        TCell cell;
        cell.Value = c % 3 == 0 ? TCellValue::FromText(u"Item " + IntToText(r)) : TCellValue::FromNumber(r * 0.5 + c);
        sheet.SetCell(TCellAddress{c, r}, cell);
      }
    Selection.SetActiveRange(TCellRange::Create(1, 1, 10, 10000), 1, 1);
  }
  ~TClipBench() {
    TFmxCorvaniteClipboard::ClearInternal();
    SetClipboardBackend(Saved);
  }
};

void BM_QuickCopyCells(benchmark::State& AState) {
  EnsureApplication();
  TClipBench bench;
  for (auto _ : AState) TFmxCorvaniteClipboard::CopySelection(&bench.Book, bench.Book.ActiveSheet(), &bench.Selection,
                                                               &bench.Book.StyleSheet());
}
BENCHMARK(BM_QuickCopyCells)->Unit(benchmark::kMillisecond);

void BM_QuickPasteCells(benchmark::State& AState) {
  EnsureApplication();
  TClipBench bench;
  TFmxCorvaniteClipboard::CopySelection(&bench.Book, bench.Book.ActiveSheet(), &bench.Selection, &bench.Book.StyleSheet());
  TGridSelection target;
  target.SetActive(12, 1);
  for (auto _ : AState) {
    TFmxCorvaniteClipboard::PasteToSelection(&bench.Book, bench.Book.ActiveSheet(), &target, pmAll);
    AState.PauseTiming();
    bench.Book.UndoManager().Undo();
    AState.ResumeTiming();
  }
}
BENCHMARK(BM_QuickPasteCells)->Unit(benchmark::kMillisecond);

// The control's ClearAll and SetFill over 1,000,000 stored numbers (100,000
// rows x 10 columns, the block selected), each one undo step.
std::unique_ptr<TFmxCorvanite> FilledQuickControl() {
  auto control = std::make_unique<TFmxCorvanite>();
  control->setSize(QSizeF(1200, 800));
  TWorksheet& sheet = *control->ActiveSheet();
  for (int32_t r = 1; r <= 100000; ++r)
    for (int32_t c = 1; c <= 10; ++c) {
      TCell cell;
      cell.Value = TCellValue::FromNumber(r * 0.5 + c);
      sheet.SetCell(TCellAddress{c, r}, cell);
    }
  control->Workbook()->UndoManager().Clear();
  control->SelectRange(1, 1, 10, 100000);
  return control;
}

void BM_QuickClearAllMillionCells(benchmark::State& AState) {
  EnsureApplication();
  for (auto _ : AState) {
    AState.PauseTiming();
    auto control = FilledQuickControl();
    AState.ResumeTiming();
    control->ClearAll();
    AState.PauseTiming();
    control.reset();
    AState.ResumeTiming();
  }
}
BENCHMARK(BM_QuickClearAllMillionCells)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_QuickFillMillionCells(benchmark::State& AState) {
  EnsureApplication();
  for (auto _ : AState) {
    AState.PauseTiming();
    auto control = FilledQuickControl();
    AState.ResumeTiming();
    control->SetFill(TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFFC000)));
    AState.PauseTiming();
    control.reset();
    AState.ResumeTiming();
  }
}
BENCHMARK(BM_QuickFillMillionCells)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// 10,000 rows by 100 columns: numbers in A:CU (A1 among them), and in CV a
// formula of its row that reads $A$1, so all 10,000 depend on that one cell.
void FillDependentsSheet(TWorksheet& ASheet) {
  for (int32_t r = 1; r <= 10000; ++r) {
    for (int32_t c = 1; c <= 99; ++c) {
      TCell cell;
      cell.Value = TCellValue::FromNumber(r * 0.5 + c);
      ASheet.SetCell(TCellAddress{c, r}, cell);
    }
    TCell formula;
    formula.Value = TCellValue::FromFormula(U16("=$A$1*2+B" + std::to_string(r)));
    ASheet.SetCell(TCellAddress{100, r}, formula);
  }
}

// The control filling a 1920 x 1080 window over that sheet, with the focus;
// without automatic row heights (argument 0) the row measuring is left out.
struct TQuickControlWindow {
  QQuickWindow Window;
  TFmxCorvanite* Control = nullptr;
  bool Swapped = false;

  explicit TQuickControlWindow(bool AAutoRowHeight) {
    Window.resize(1920, 1080);
    Control = new TFmxCorvanite(Window.contentItem());
    Control->setSize(QSizeF(1920, 1080));
    FillDependentsSheet(*Control->ActiveSheet());
    Control->Recalculate();
    Control->ViewOptions().SetAutoRowHeight(AAutoRowHeight);
    QObject::connect(&Window, &QQuickWindow::frameSwapped, [this] { Swapped = true; });
    Window.show();
    Control->forceActiveFocus();
    NextFrame();
  }
  void NextFrame() {
    while (!Swapped) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    Swapped = false;
  }
  void Send(int AKey, const QString& AText) {
    QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier, AText);
    QCoreApplication::sendEvent(&Window, &press);
  }
  // Types a number into A1 (the edit opens with the first digit).
  void TypeIntoA1(int64_t AValue) {
    Control->SelectCell(1, 1);
    for (const char c : std::to_string(AValue)) Send(Qt::Key_0 + (c - '0'), QString(QChar(c)));
  }
};

void BM_QuickControlEnterOnAMillionCells(benchmark::State& AState) {
  EnsureApplication();
  TQuickControlWindow w(AState.range(0) != 0);
  int64_t n = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    w.TypeIntoA1(++n % 1000 + 1);
    w.Control->Workbook()->UndoManager().Clear();
    AState.ResumeTiming();
    w.Send(Qt::Key_Return, QStringLiteral("\r"));
    w.NextFrame();
  }
  benchmark::DoNotOptimize(w.Control->ActiveSheet()->GetCellAt(100, 5000).CachedValue.Number);
}
BENCHMARK(BM_QuickControlEnterOnAMillionCells)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_QuickControlUndoOnAMillionCells(benchmark::State& AState) {
  EnsureApplication();
  TQuickControlWindow w(AState.range(0) != 0);
  int64_t n = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    w.Control->Workbook()->UndoManager().Clear();
    w.TypeIntoA1(++n % 1000 + 1);
    w.Send(Qt::Key_Return, QStringLiteral("\r"));
    w.NextFrame();
    AState.ResumeTiming();
    w.Control->Undo();
    w.NextFrame();
  }
  benchmark::DoNotOptimize(w.Control->ActiveSheet()->GetCellAt(100, 5000).CachedValue.Number);
}
BENCHMARK(BM_QuickControlUndoOnAMillionCells)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_QuickControlLoadXlsxMillionCells(benchmark::State& AState) {
  EnsureApplication();
  QTemporaryDir dir;
  const std::u16string path = dir.filePath(QStringLiteral("million.xlsx")).toStdU16String();
  auto control = std::make_unique<TFmxCorvanite>();
  control->setSize(QSizeF(1920, 1080));
  {
    TFmxCorvanite writer;
    FillDependentsSheet(*writer.ActiveSheet());
    writer.Recalculate();
    writer.SaveToFile(path);
  }
  for (auto _ : AState) control->LoadFromFile(path);
  AState.counters["cells"] = static_cast<double>(control->ActiveSheet()->Cells().Count());
  benchmark::DoNotOptimize(control->ActiveSheet()->GetCellAt(100, 5000).CachedValue.Number);
}
BENCHMARK(BM_QuickControlLoadXlsxMillionCells)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
