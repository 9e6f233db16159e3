#pragma once
// The editable model behind every rich-text editor: formatted runs, a caret
// and selection anchor, a pending typing font and a bounded undo history in
// which consecutive keystrokes merge into one step. Positions are UTF-16
// code-unit indices; a surrogate pair is always handled as one character, so
// no edit or caret move leaves a position inside a pair.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Cell.h"

namespace corvanite {

enum TRichTextUndoKind : uint8_t { rukNone, rukTyping, rukBackspace, rukOther };

struct TRichTextDocSnapshot {
  TRichTextRuns Runs;
  int32_t Caret = 0;
  int32_t SelAnchor = 0;
  TCellFontInfo TypingFont;
  bool HasTypingFont = false;
  TCellFontInfo DefaultFont;
};

// Attribute bits of TRichTextDocument::ApplyFont.
inline constexpr int32_t RichFontMaskName = 1;
inline constexpr int32_t RichFontMaskSize = 2;
inline constexpr int32_t RichFontMaskBold = 4;
inline constexpr int32_t RichFontMaskItalic = 8;
inline constexpr int32_t RichFontMaskColor = 16;
inline constexpr int32_t RichFontMaskUnderline = 32;

class TRichTextDocument {
 public:
  static constexpr size_t MaxUndoSteps = 100;

  TRichTextDocument();

  [[nodiscard]] int32_t Caret() const noexcept { return FCaret; }
  [[nodiscard]] int32_t SelStart() const noexcept { return FCaret < FSelAnchor ? FCaret : FSelAnchor; }
  [[nodiscard]] int32_t SelLength() const noexcept { return FCaret < FSelAnchor ? FSelAnchor - FCaret : FCaret - FSelAnchor; }
  [[nodiscard]] int32_t TextLength() const noexcept;
  [[nodiscard]] const TRichTextRuns& Runs() const noexcept { return FRuns; }
  [[nodiscard]] const TCellFontInfo& DefaultFont() const noexcept { return FDefaultFont; }
  void SetDefaultFont(const TCellFontInfo& AFont) { FDefaultFont = AFont; }

  void Clear();
  void LoadFromRuns(const TRichTextRuns& ARuns, const TCellFontInfo& ADefaultFont);
  void LoadPlain(std::u16string_view AText, const TCellFontInfo& AFont);
  void SetPlainText(std::u16string_view AText);

  [[nodiscard]] std::u16string GetPlainText() const;
  [[nodiscard]] TRichTextRuns ExportRuns() const;
  [[nodiscard]] TRichTextRuns ExportSelectionRuns() const;
  [[nodiscard]] bool HasRichFormatting() const;
  [[nodiscard]] TCellFontInfo FontAtCaret() const;

  void InsertText(std::u16string_view AText);
  void InsertRuns(const TRichTextRuns& ARuns);
  void InsertLineBreak();
  void ReplaceRange(int32_t AStart, int32_t ALen, std::u16string_view AText);
  void DeleteSelection();
  void Backspace();
  void DeleteForward();
  void DeleteWordBack();
  void ApplyFont(const TCellFontInfo& AFont, int32_t AMask);
  void GrowFont(float ADelta);

  void SetSelection(int32_t AStart, int32_t ALength);
  void SelectAll();
  void MoveCaret(int32_t ADelta, bool AExtend);
  void MoveWordLeft(bool AExtend);
  void MoveWordRight(bool AExtend);
  void MoveHome(bool AExtend);
  void MoveEnd(bool AExtend);

  [[nodiscard]] bool CanUndo() const noexcept { return !FUndoStack.empty(); }
  [[nodiscard]] bool CanRedo() const noexcept { return !FRedoStack.empty(); }
  bool Undo();
  bool Redo();
  void ClearUndoHistory();
  void MarkUndoBoundary() noexcept { FLastUndoKind = rukNone; }
  void BeginSilentUpdate() noexcept { ++FUndoDepth; }
  void EndSilentUpdate() noexcept {
    if (FUndoDepth > 0) --FUndoDepth;
  }

  // Names equal ignoring case, sizes within 0.01, tints within 0.0001, every
  // other attribute equal.
  [[nodiscard]] static bool FontsEqual(const TCellFontInfo& A, const TCellFontInfo& B);

 private:
  struct TRunPos {
    size_t Run = 0;
    int32_t Offset = 0;
  };
  class TSilent;

  TRichTextDocSnapshot CaptureSnapshot() const;
  void RestoreSnapshot(const TRichTextDocSnapshot& ASnapshot);
  void PushUndo(TRichTextUndoKind AKind);
  void NormalizeEmpty();
  TRunPos FindRunAt(int32_t APos);
  void SplitAt(int32_t APos);
  void MergeAdjacent();
  void DoDeleteSelection();
  void DoInsertText(std::u16string_view AText, const TCellFontInfo* AFont);
  void SetCaretInternal(int32_t APos, bool AExtend);
  void ApplyFontToRange(int32_t AStart, int32_t ALen, const TCellFontInfo& AFont, int32_t AMask);
  [[nodiscard]] int32_t SnapToCharStart(int32_t APos) const;
  [[nodiscard]] int32_t WordLeftOf(int32_t APos) const;

  TRichTextRuns FRuns;
  int32_t FCaret = 0;
  int32_t FSelAnchor = 0;
  TCellFontInfo FTypingFont;
  bool FHasTypingFont = false;
  TCellFontInfo FDefaultFont;
  std::vector<TRichTextDocSnapshot> FUndoStack;
  std::vector<TRichTextDocSnapshot> FRedoStack;
  int32_t FUndoDepth = 0;
  TRichTextUndoKind FLastUndoKind = rukNone;
};

// Surrogate helpers shared by the document and its layout.
[[nodiscard]] constexpr bool IsHighSurrogateUnit(char16_t C) noexcept { return C >= 0xD800 && C <= 0xDBFF; }
[[nodiscard]] constexpr bool IsLowSurrogateUnit(char16_t C) noexcept { return C >= 0xDC00 && C <= 0xDFFF; }
// True when APos lies between the two halves of a surrogate pair.
[[nodiscard]] constexpr bool IsInsideSurrogatePair(std::u16string_view AText, size_t APos) noexcept {
  return APos > 0 && APos < AText.size() && IsHighSurrogateUnit(AText[APos - 1]) && IsLowSurrogateUnit(AText[APos]);
}

}  // namespace corvanite
