#pragma once
// What both controls' in-place rich editors do alike to their document:
// loading, formula tests, style toggles, reference anchoring, the rich
// clipboard and the content height. The editors keep their own state,
// measuring and painting and call these, then raise their change handling
// where a result says the document changed.

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "Corvanite.CellFormat.h"
#include "Corvanite.Formula.Assist.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Qt.Export.h"
#include "Corvanite.Qt.NameBox.h"
#include "Corvanite.RichText.Document.h"
#include "Corvanite.RichText.Layout.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

class CORVANITE_QT_API TQtRichEditLogic {
 public:
  TQtRichEditLogic() = delete;

  // Loads the runs, or the plain text when the runs hold no text.
  static void Load(TRichTextDocument& ADoc, const TRichTextRuns& ARuns, std::u16string_view APlain,
                   const TCellFontInfo& ADefaultFont);
  // The text begins with "=".
  [[nodiscard]] static bool IsFormula(const TRichTextDocument& ADoc);
  // Left, centre and right stand; any other alignment is right for a text
  // that reads as a number while editing (AReadsAsNumber), else right for a
  // right-to-left text and left otherwise.
  [[nodiscard]] static THorizontalAlignment EffectiveHAlign(THorizontalAlignment AAlign, TGridEditMode AMode,
                                                            const TRichTextDocument& ADoc, TReadingOrder AOrder,
                                                            bool (*AReadsAsNumber)(std::u16string_view));
  // Whether the layout runs right to left: never in the formula bar's look
  // nor for a formula, else by the text's resolved reading order.
  [[nodiscard]] static bool LayoutRightToLeft(const TRichTextDocument& ADoc, bool AChrome, TReadingOrder AOrder);

  // After a key that leaves the editor: the host's navigation handler, or
  // its commit handler when it has none.
  template <typename TEditor, typename TEvent>
  static void RaiseLeave(TEditor* ASender, const TEvent& AOnNavigate, const TEvent& AOnCommit) {
    if (AOnNavigate)
      AOnNavigate(ASender);
    else if (AOnCommit)
      AOnCommit(ASender);
  }

  // The caret's font with one style turned over: bold (RichFontMaskBold),
  // italic (RichFontMaskItalic) or underline (RichFontMaskUnderline: any
  // underline goes, none becomes single).
  [[nodiscard]] static TCellFontInfo Toggled(const TRichTextDocument& ADoc, int32_t AMask);
  // The reference at the caret takes its next anchoring, the caret after it;
  // false when there is none (the text unchanged).
  static bool CycleAnchoring(TRichTextDocument& ADoc);

  // The selected runs, or all of them with nothing selected, as text and an
  // HTML fragment; nothing for an empty text.
  static void CopyRich(const TRichTextDocument& ADoc);
  // Copy, then the selection deleted; false (nothing done) when read-only or
  // with nothing selected.
  static bool CutRich(TRichTextDocument& ADoc, bool AReadOnly);
  // The clipboard's plain text inserted (its formatting is not taken over);
  // false when read-only or with no text on the clipboard.
  static bool PastePlain(TRichTextDocument& ADoc, bool AReadOnly);

  // Every font part of AFont applied to the selection, or with nothing
  // selected to the whole text with the caret kept; AApply applies to the
  // document's selection.
  template <typename TApply>
  static void ApplyToSelectionOrAll(TRichTextDocument& ADoc, TApply&& AApply) {
    if (ADoc.SelLength() != 0) {
      AApply();
      return;
    }
    const int32_t caret = ADoc.Caret();
    ADoc.SelectAll();
    AApply();
    ADoc.SetSelection(caret, 0);
  }

  // The coloured pieces of a formula, left to right on one running x from
  // AX; the text between pieces is measured with AMeasure(text) and skipped,
  // a piece that begins a line break is passed over. AVisit(piece, its start
  // index, its x, its colour as $AARRGGBB).
  template <typename TMeasure, typename TVisit>
  static void ForEachFormulaPiece(std::u16string_view AText, float AX, TMeasure&& AMeasure, TVisit&& AVisit) {
    const auto size = static_cast<int32_t>(AText.size());
    float x = AX;
    int32_t previousEnd = 0;
    for (const TFormulaColorSpan& span : TFormulaAssist::ColorSpans(AText)) {
      if (span.Length <= 0) continue;
      const int32_t start = std::clamp(span.StartIndex, 0, size);
      const int32_t end = std::clamp(span.StartIndex + span.Length, start, size);
      if (start > previousEnd)
        x += AMeasure(AText.substr(static_cast<size_t>(previousEnd), static_cast<size_t>(start - previousEnd)));
      previousEnd = end;
      const std::u16string_view piece = AText.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
      if (piece.empty() || piece.front() == u'\n' || piece.front() == u'\r') continue;
      AVisit(piece, start, x, TFormulaAssist::ColorForKind(span.Kind, span.RefColorIndex));
      x += AMeasure(piece);
    }
  }

  // A formula bar's editor shows a cell: a text cell's own runs, else the
  // bar's text of the cell, loaded quietly.
  template <typename TEditor>
  static void ShowCellInBar(TEditor& AEditor, const TWorksheet& ASheet, const TWorkbook& ABook, int32_t ACol,
                            int32_t ARow, const TCellFontInfo& ABarFont) {
    const TCell cell = ASheet.GetCellAt(ACol, ARow);
    const std::u16string text = FormulaBarCellText(ASheet, ABook, ACol, ARow);
    if (cell.Value.Kind != cvkFormula && !cell.RichText.empty())
      AEditor.LoadContent(cell.RichText, text, ABarFont);
    else
      AEditor.SetPlainTextQuiet(text);
  }

  // The laid-out height with the top and bottom paddings (APads, their sum);
  // wrapped or several lines add max(4, a tenth of the tallest line).
  [[nodiscard]] static float ContentHeight(const TRichTextLayout& ALayout, bool AWrap, float APads);
};

}  // namespace corvanite
