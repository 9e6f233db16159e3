#include "Corvanite.Clipboard.h"

namespace corvanite {

namespace {

const TQtClipboardEngine& WidgetsClipboardEngine() {
  static const TQtClipboardEngine engine{TClipboardEngineOptions{}};
  return engine;
}

}  // namespace

bool TryPasteClipboardImage(TWorkbook* AWorkbook, TWorksheet* ASheet, int32_t ACol, int32_t ARow) {
  return WidgetsClipboardEngine().TryPastePicture(AWorkbook, ASheet, ACol, ARow);
}

void TCorvaniteClipboard::CopySelection(TWorkbook* AWorkbook, TWorksheet* ASheet, const TGridSelection* ASelection,
                                        const TCorvaniteStyleSheet* AStyleSheet) {
  WidgetsClipboardEngine().CopySelection(AWorkbook, ASheet, ASelection, AStyleSheet);
}

void TCorvaniteClipboard::PasteToSelection(TWorkbook* AWorkbook, TWorksheet* ASheet, const TGridSelection* ASelection,
                                           TCorvanitePasteMode AMode) {
  WidgetsClipboardEngine().PasteToSelection(AWorkbook, ASheet, ASelection, AMode);
}

void TCorvaniteClipboard::CopyHtmlFragment(std::u16string_view APlainText, std::u16string_view AHtmlFragment) {
  TQtClipboardEngine::CopyHtmlFragment(APlainText, AHtmlFragment);
}

bool TCorvaniteClipboard::TryGetHtmlFragment(std::u16string& AHtml) { return TQtClipboardEngine::TryGetHtmlFragment(AHtml); }

std::u16string TCorvaniteClipboard::GetPlainText() { return TQtClipboardEngine::GetPlainText(); }

bool TCorvaniteClipboard::HasInternalClip() { return TQtClipboardEngine::HasInternalClip(); }

void TCorvaniteClipboard::ClearInternal() { TQtClipboardEngine::ClearInternal(); }

void TCorvaniteClipboard::SyncInternalWithOsClipboard() { WidgetsClipboardEngine().SyncInternalWithOsClipboard(); }

int32_t TCorvaniteClipboard::InternalRows() { return TQtClipboardEngine::InternalRows(); }
int32_t TCorvaniteClipboard::InternalCols() { return TQtClipboardEngine::InternalCols(); }

const TClipCell* TCorvaniteClipboard::InternalCell(int32_t ARow, int32_t ACol) {
  return TQtClipboardEngine::InternalCell(ARow, ACol);
}

void TCorvaniteClipboard::CopyDrawing(const TSheetDrawing* ADrawing) { TQtClipboardEngine::CopyDrawing(ADrawing); }

bool TCorvaniteClipboard::HasDrawingClip() { return TQtClipboardEngine::HasDrawingClip(); }

int32_t TCorvaniteClipboard::PasteDrawing(TWorkbook* AWorkbook, TWorksheet* ASheet, int32_t ATargetCol,
                                          int32_t ATargetRow) {
  return TQtClipboardEngine::PasteDrawing(AWorkbook, ASheet, ATargetCol, ATargetRow);
}

}  // namespace corvanite
