#include "Corvanite.Clipboard.Fmx.h"

namespace corvanite {

namespace {

const TQtClipboardEngine& QuickClipboardEngine() {
  static const TQtClipboardEngine engine{TClipboardEngineOptions{.DecodePictures = true,
                                                                 .DefaultPictureWidth = 0,
                                                                 .DefaultPictureHeight = 0,
                                                                 .PictureMakesInternalStale = true,
                                                                 .ValuesFromDisplay = true,
                                                                 .TextPasteFreshCells = true}};
  return engine;
}

}  // namespace

void TFmxCorvaniteClipboard::CopySelection(TWorkbook* AWorkbook, TWorksheet* ASheet, const TGridSelection* ASelection,
                                           const TCorvaniteStyleSheet* AStyleSheet) {
  QuickClipboardEngine().CopySelection(AWorkbook, ASheet, ASelection, AStyleSheet);
}

void TFmxCorvaniteClipboard::PasteToSelection(TWorkbook* AWorkbook, TWorksheet* ASheet,
                                              const TGridSelection* ASelection, TCorvanitePasteMode AMode) {
  QuickClipboardEngine().PasteToSelection(AWorkbook, ASheet, ASelection, AMode);
}

void TFmxCorvaniteClipboard::CopyDrawing(const TSheetDrawing* ADrawing) { TQtClipboardEngine::CopyDrawing(ADrawing); }

bool TFmxCorvaniteClipboard::HasDrawingClip() { return TQtClipboardEngine::HasDrawingClip(); }

int32_t TFmxCorvaniteClipboard::PasteDrawing(TWorkbook* AWorkbook, TWorksheet* ASheet, int32_t ATargetCol,
                                             int32_t ATargetRow) {
  return TQtClipboardEngine::PasteDrawing(AWorkbook, ASheet, ATargetCol, ATargetRow);
}

bool TFmxCorvaniteClipboard::TryPasteOsImage(TWorkbook* AWorkbook, TWorksheet* ASheet, int32_t ATargetCol,
                                             int32_t ATargetRow) {
  return QuickClipboardEngine().TryPastePicture(AWorkbook, ASheet, ATargetCol, ATargetRow);
}

void TFmxCorvaniteClipboard::CopyHtmlFragment(std::u16string_view APlainText, std::u16string_view AHtmlFragment) {
  TQtClipboardEngine::CopyHtmlFragment(APlainText, AHtmlFragment);
}

bool TFmxCorvaniteClipboard::TryGetHtmlFragment(std::u16string& AHtml) {
  return TQtClipboardEngine::TryGetHtmlFragment(AHtml);
}

std::u16string TFmxCorvaniteClipboard::GetClipboardText() { return TQtClipboardEngine::GetPlainText(); }

bool TFmxCorvaniteClipboard::HasInternalClip() { return TQtClipboardEngine::HasInternalClip(); }

void TFmxCorvaniteClipboard::ClearInternal() { TQtClipboardEngine::ClearInternal(); }

void TFmxCorvaniteClipboard::SyncInternalWithOsClipboard() { QuickClipboardEngine().SyncInternalWithOsClipboard(); }

}  // namespace corvanite
