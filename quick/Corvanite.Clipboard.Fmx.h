#pragma once
// The Qt Quick control's clipboard service: copy and paste of cell blocks and
// drawings, between the controls of this library (an internal block of full
// cells) and with other programs (plain text and an HTML table, pictures).
// Class operations only, over the shared engine. A text paste writes fresh
// cells; paste values takes numbers, booleans and numeric results as they
// are and reads anything else from its display text; a picture must decode
// within the picture limits and pastes at its own size; a picture on the
// clipboard makes the internal block stale.

#include <cstdint>
#include <string>
#include <string_view>

#include "Corvanite.Qt.ClipboardEngine.h"
#include "Corvanite.Qt.Export.h"

namespace corvanite {

class CORVANITE_QT_API TFmxCorvaniteClipboard {
 public:
  TFmxCorvaniteClipboard() = delete;

  static void CopySelection(TWorkbook* AWorkbook, TWorksheet* ASheet, const TGridSelection* ASelection,
                            const TCorvaniteStyleSheet* AStyleSheet);
  static void PasteToSelection(TWorkbook* AWorkbook, TWorksheet* ASheet, const TGridSelection* ASelection,
                               TCorvanitePasteMode AMode);
  static void CopyDrawing(const TSheetDrawing* ADrawing);
  [[nodiscard]] static bool HasDrawingClip();
  static int32_t PasteDrawing(TWorkbook* AWorkbook, TWorksheet* ASheet, int32_t ATargetCol, int32_t ATargetRow);
  // Inserts the clipboard's picture anchored at the cell; false when there is
  // none that may be pasted.
  static bool TryPasteOsImage(TWorkbook* AWorkbook, TWorksheet* ASheet, int32_t ATargetCol, int32_t ATargetRow);
  static void CopyHtmlFragment(std::u16string_view APlainText, std::u16string_view AHtmlFragment);
  [[nodiscard]] static bool TryGetHtmlFragment(std::u16string& AHtml);
  [[nodiscard]] static std::u16string GetClipboardText();
  [[nodiscard]] static bool HasInternalClip();
  static void ClearInternal();
  static void SyncInternalWithOsClipboard();
};

}  // namespace corvanite
