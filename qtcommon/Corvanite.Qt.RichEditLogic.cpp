#include "Corvanite.Qt.RichEditLogic.h"

#include <algorithm>
#include <string>

#include "Corvanite.Formula.Assist.h"
#include "Corvanite.HtmlRichText.h"
#include "Corvanite.Qt.ClipboardEngine.h"

namespace corvanite {

void TQtRichEditLogic::Load(TRichTextDocument& ADoc, const TRichTextRuns& ARuns, std::u16string_view APlain,
                            const TCellFontInfo& ADefaultFont) {
  if (RichTextToPlain(ARuns).empty())
    ADoc.LoadPlain(APlain, ADefaultFont);
  else
    ADoc.LoadFromRuns(ARuns, ADefaultFont);
}

bool TQtRichEditLogic::IsFormula(const TRichTextDocument& ADoc) {
  const std::u16string text = ADoc.GetPlainText();
  return !text.empty() && text.front() == u'=';
}

THorizontalAlignment TQtRichEditLogic::EffectiveHAlign(THorizontalAlignment AAlign, TGridEditMode AMode,
                                                       const TRichTextDocument& ADoc, TReadingOrder AOrder,
                                                       bool (*AReadsAsNumber)(std::u16string_view)) {
  if (AAlign == haLeft || AAlign == haCenter || AAlign == haRight) return AAlign;
  const std::u16string text = ADoc.GetPlainText();
  if (AMode == TGridEditMode::emEdit && AReadsAsNumber(text)) return haRight;
  return ResolveReadingOrder(text, AOrder) == roRTL ? haRight : haLeft;
}

bool TQtRichEditLogic::LayoutRightToLeft(const TRichTextDocument& ADoc, bool AChrome, TReadingOrder AOrder) {
  const std::u16string text = ADoc.GetPlainText();
  const bool formula = !text.empty() && text.front() == u'=';
  return !AChrome && !formula && ResolveReadingOrder(text, AOrder) == roRTL;
}

TCellFontInfo TQtRichEditLogic::Toggled(const TRichTextDocument& ADoc, int32_t AMask) {
  TCellFontInfo font = ADoc.FontAtCaret();
  if (AMask == RichFontMaskBold)
    font.Bold = !font.Bold;
  else if (AMask == RichFontMaskItalic)
    font.Italic = !font.Italic;
  else if (AMask == RichFontMaskUnderline)
    font.Underline = font.Underline == usNone ? usSingle : usNone;
  return font;
}

bool TQtRichEditLogic::CycleAnchoring(TRichTextDocument& ADoc) {
  std::u16string text = ADoc.GetPlainText();
  int32_t caret = ADoc.Caret();
  const auto length = static_cast<int32_t>(text.size());
  if (!TFormulaAssist::CycleReferenceAnchoring(text, caret)) return false;
  ADoc.ReplaceRange(0, length, text);
  ADoc.SetSelection(caret, 0);
  return true;
}

void TQtRichEditLogic::CopyRich(const TRichTextDocument& ADoc) {
  const TRichTextRuns runs = ADoc.SelLength() > 0 ? ADoc.ExportSelectionRuns() : ADoc.ExportRuns();
  const std::u16string plain = RichTextToPlain(runs);
  if (!plain.empty()) TQtClipboardEngine::CopyHtmlFragment(plain, RichTextToHtml(runs));
}

bool TQtRichEditLogic::CutRich(TRichTextDocument& ADoc, bool AReadOnly) {
  if (AReadOnly || ADoc.SelLength() == 0) return false;
  CopyRich(ADoc);
  ADoc.DeleteSelection();
  return true;
}

bool TQtRichEditLogic::PastePlain(TRichTextDocument& ADoc, bool AReadOnly) {
  if (AReadOnly) return false;
  const std::u16string text = TQtClipboardEngine::GetPlainText();
  if (text.empty()) return false;
  ADoc.InsertText(text);
  return true;
}

float TQtRichEditLogic::ContentHeight(const TRichTextLayout& ALayout, bool AWrap, float APads) {
  float height = ALayout.TotalHeight() + APads;
  if (AWrap || ALayout.LineCount() > 1) {
    float tallest = 0;
    for (const TRichTextLineInfo& line : ALayout.Lines()) tallest = std::max(tallest, line.Height);
    height += std::max(4.0f, tallest * 0.1f);
  }
  return height;
}

}  // namespace corvanite
