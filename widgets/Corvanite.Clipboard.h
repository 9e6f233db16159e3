#pragma once
// The control's clipboard service: copy and paste of cell blocks and
// drawings, between the controls of this process (an internal block of full
// cells) and with other programs (plain text and an HTML table, pictures).
// Class operations only, over the shared engine; the state is shared by every
// control of the process. A text paste keeps the targets' style and own
// format; paste values keeps each value's kind; a picture without a size in
// its header pastes at 200 x 150.

#include <cstdint>
#include <string>
#include <string_view>

#include "Corvanite.Qt.ClipboardEngine.h"

namespace corvanite {

class TCorvaniteClipboard {
 public:
  TCorvaniteClipboard() = delete;

  // Copies the selection's primary range, cut to the sheet's used area.
  static void CopySelection(TWorkbook* AWorkbook, TWorksheet* ASheet, const TGridSelection* ASelection,
                            const TCorvaniteStyleSheet* AStyleSheet);
  // Pastes at the selection's active cell from the first source that has
  // something: the internal block, HTML, a picture (pmAll), plain text.
  static void PasteToSelection(TWorkbook* AWorkbook, TWorksheet* ASheet, const TGridSelection* ASelection,
                               TCorvanitePasteMode AMode);
  // The rich editor's copy: text and an HTML fragment, the internal copy dropped.
  static void CopyHtmlFragment(std::u16string_view APlainText, std::u16string_view AHtmlFragment);
  [[nodiscard]] static bool TryGetHtmlFragment(std::u16string& AHtml);
  // The clipboard's plain text (empty when it has none or cannot be opened).
  [[nodiscard]] static std::u16string GetPlainText();

  [[nodiscard]] static bool HasInternalClip();
  static void ClearInternal();
  // Drops the internal block when another program has copied since.
  static void SyncInternalWithOsClipboard();
  // The internal block (row-major) and its size, for hosts that show it.
  [[nodiscard]] static int32_t InternalRows();
  [[nodiscard]] static int32_t InternalCols();
  [[nodiscard]] static const TClipCell* InternalCell(int32_t ARow, int32_t ACol);

  static void CopyDrawing(const TSheetDrawing* ADrawing);
  [[nodiscard]] static bool HasDrawingClip();
  // A copy of the held drawing with its top-left cell at the target; its
  // index in the sheet's drawing list, or -1.
  static int32_t PasteDrawing(TWorkbook* AWorkbook, TWorksheet* ASheet, int32_t ATargetCol, int32_t ATargetRow);
};

// Inserts the clipboard's picture anchored at the cell; false when there is
// none that may be pasted.
bool TryPasteClipboardImage(TWorkbook* AWorkbook, TWorksheet* ASheet, int32_t ACol, int32_t ARow);

}  // namespace corvanite
