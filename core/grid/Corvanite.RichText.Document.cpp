/*
 * Keeps formatted text as a list of runs and edits it by cutting runs at the range's ends,
 * changing whole runs and joining equal neighbours again. A public edit first takes a snapshot
 * through PushUndo, then opens a TSilent bracket, then lets the Do... steps work on the runs, the
 * caret and the anchor. The snapshot has to come first, because PushUndo does nothing while a
 * bracket is open. Caret moves drop the pending typing font and end the current keystroke group,
 * so the next keystroke starts a new undo step.
 */
#include "Corvanite.RichText.Document.h"

#include <algorithm>
#include <cmath>

#include "Corvanite.Base.Unicode.h"

namespace corvanite {

namespace {

// Blanks and control characters such as tab and line feed separate words; punctuation and the
// no-break space belong to the word.
bool IsSeparator(char16_t C) noexcept { return C <= 32; }

// Removes empty runs (while more than one is left), joins runs of equal fonts
// and leaves at least one run.
void MergeRunList(TRichTextRuns& ARuns, const TCellFontInfo& ADefault) {
  size_t i = 0;
  while (i < ARuns.size()) {
    // The last remaining run stays even when empty, so its font is kept for the next text.
    if (ARuns[i].Text.empty() && ARuns.size() > 1) {
      ARuns.erase(ARuns.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // The index stays put after a join, so one run can absorb several: "a", "b", "c" in one font
    // become "ab" and then "abc".
    if (i + 1 < ARuns.size() && TRichTextDocument::FontsEqual(ARuns[i].Font, ARuns[i + 1].Font)) {
      ARuns[i].Text += ARuns[i + 1].Text;
      ARuns.erase(ARuns.begin() + static_cast<std::ptrdiff_t>(i + 1));
      continue;
    }
    ++i;
  }
  if (ARuns.empty()) ARuns.push_back(TRichTextRun{u"", ADefault});
}

// Strikethrough and script have no mask bit, so the target keeps its own. A mask of 12 (4 + 8)
// copies bold and italic and nothing else.
void CopyMasked(TCellFontInfo& ATarget, const TCellFontInfo& ASource, int32_t AMask) {
  if (AMask & RichFontMaskName) ATarget.Name = ASource.Name;
  if (AMask & RichFontMaskSize) ATarget.Size = ASource.Size;
  if (AMask & RichFontMaskBold) ATarget.Bold = ASource.Bold;
  if (AMask & RichFontMaskItalic) ATarget.Italic = ASource.Italic;
  if (AMask & RichFontMaskColor) ATarget.Color = ASource.Color;
  if (AMask & RichFontMaskUnderline) ATarget.Underline = ASource.Underline;
}

// One character: a single code unit or a surrogate pair.
bool IsOneCharacter(std::u16string_view AText) noexcept {
  return AText.size() == 1 || (AText.size() == 2 && IsHighSurrogateUnit(AText[0]) && IsLowSurrogateUnit(AText[1]));
}

}  // namespace

// Brackets the inner steps of a public edit so nested public calls take no
// snapshot; the depth is restored on every way out.
class TRichTextDocument::TSilent {
 public:
  // A raised depth makes PushUndo return at once. ReplaceRange, for example, holds depth 1 while
  // it calls InsertText, so the two together leave one undo step.
  explicit TSilent(TRichTextDocument& ADoc) noexcept : FDoc(ADoc) { ++FDoc.FUndoDepth; }
  ~TSilent() { FDoc.EndSilentUpdate(); }
  TSilent(const TSilent&) = delete;
  TSilent& operator=(const TSilent&) = delete;

 private:
  TRichTextDocument& FDoc;
};

TRichTextDocument::TRichTextDocument() : FDefaultFont(TCellFontInfo::Default()) { Clear(); }

bool TRichTextDocument::FontsEqual(const TCellFontInfo& A, const TCellFontInfo& B) {
  return SameTextUnicode(A.Name, B.Name) && std::fabs(A.Size - B.Size) < 0.01f && A.Bold == B.Bold &&
         A.Italic == B.Italic && A.Underline == B.Underline && A.Strikethrough == B.Strikethrough &&
         A.Script == B.Script && A.Color.ARGB == B.Color.ARGB && A.Color.ThemeIndex == B.Color.ThemeIndex &&
         std::fabs(A.Color.Tint - B.Color.Tint) < 0.0001;
}

int32_t TRichTextDocument::TextLength() const noexcept {
  size_t n = 0;
  for (const TRichTextRun& r : FRuns) n += r.Text.size();
  return static_cast<int32_t>(n);
}

void TRichTextDocument::Clear() {
  // The list may stay empty here; NormalizeEmpty adds the empty run when an edit or a lookup needs
  // one. The default font survives a Clear, the undo history does not.
  FRuns.clear();
  FCaret = 0;
  FSelAnchor = 0;
  FHasTypingFont = false;
  FTypingFont = TCellFontInfo{};
  ClearUndoHistory();
}

void TRichTextDocument::LoadFromRuns(const TRichTextRuns& ARuns, const TCellFontInfo& ADefaultFont) {
  ClearUndoHistory();
  FDefaultFont = ADefaultFont;
  FRuns = ARuns;
  // The default font must be set by now, since an empty list becomes one empty run in that font.
  MergeAdjacent();
  FCaret = FSelAnchor = TextLength();
  FHasTypingFont = false;
}

void TRichTextDocument::LoadPlain(std::u16string_view AText, const TCellFontInfo& AFont) {
  ClearUndoHistory();
  FDefaultFont = AFont;
  FRuns.assign(1, TRichTextRun{std::u16string(AText), AFont});
  FCaret = FSelAnchor = static_cast<int32_t>(AText.size());
  FHasTypingFont = false;
}

void TRichTextDocument::SetPlainText(std::u16string_view AText) {
  // The same text returns early and so keeps formatting, selection and undo history; different
  // text replaces all runs with a single one in the default font.
  if (GetPlainText() == AText) return;
  PushUndo(rukOther);
  const int32_t oldCaret = FCaret;
  FRuns.assign(1, TRichTextRun{std::u16string(AText), FDefaultFont});
  // The caret stays where it was as far as the new text allows: caret 8 with a text of 5 units
  // gives 5. SnapToCharStart reads FRuns, so the new run must already be in place.
  FCaret = FSelAnchor = SnapToCharStart(std::min(oldCaret, static_cast<int32_t>(AText.size())));
  FHasTypingFont = false;
}

std::u16string TRichTextDocument::GetPlainText() const {
  std::u16string s;
  s.reserve(static_cast<size_t>(TextLength()));
  for (const TRichTextRun& r : FRuns) s += r.Text;
  return s;
}

TRichTextRuns TRichTextDocument::ExportRuns() const {
  TRichTextRuns runs = FRuns;
  MergeRunList(runs, FDefaultFont);
  // MergeRunList leaves at least one run, so an empty document would export one empty run; this
  // step makes it an empty list. The work is done on a copy and the document stays as it is.
  std::erase_if(runs, [](const TRichTextRun& r) { return r.Text.empty(); });
  return runs;
}

TRichTextRuns TRichTextDocument::ExportSelectionRuns() const {
  TRichTextRuns out;
  const int32_t s = SelStart();
  const int32_t e = s + SelLength();
  if (e == s) return out;
  int32_t start = 0;
  for (const TRichTextRun& r : FRuns) {
    const int32_t end = start + static_cast<int32_t>(r.Text.size());
    // Cuts out the part of the run that overlaps the selection. With runs "Hello" and "World" and
    // a selection from 3 to 7, the first gives 3..5 "lo" and the second 5..7 "Wo".
    const int32_t a = std::max(start, s);
    const int32_t b = std::min(end, e);
    if (a < b) out.push_back(TRichTextRun{r.Text.substr(static_cast<size_t>(a - start), static_cast<size_t>(b - a)), r.Font});
    start = end;
  }
  return out;
}

bool TRichTextDocument::HasRichFormatting() const {
  const TRichTextRuns runs = ExportRuns();
  if (runs.empty()) return false;
  if (runs.size() >= 2) return true;
  return !FontsEqual(runs[0].Font, FDefaultFont);
}

TCellFontInfo TRichTextDocument::FontAtCaret() const {
  TCellFontInfo f = FDefaultFont;
  // A pending typing font wins over the text, so a format chosen without a selection is reported
  // before anything is typed.
  if (FHasTypingFont) {
    f = FTypingFont;
  } else if (!FRuns.empty()) {
    const int32_t p = SelLength() > 0 ? SelStart() : std::max(0, FCaret - 1);
    int32_t start = 0;
    f = FRuns.back().Font;
    for (const TRichTextRun& r : FRuns) {
      const int32_t end = start + static_cast<int32_t>(r.Text.size());
      if (end >= p) {
        f = r.Font;
        break;
      }
      start = end;
    }
  }
  // A run font may lack a name or size; the default font fills the gap, so GrowFont, for one, has
  // a usable size to add to.
  if (f.Name.empty()) f.Name = FDefaultFont.Name;
  if (f.Size <= 0) f.Size = FDefaultFont.Size;
  return f;
}

void TRichTextDocument::InsertText(std::u16string_view AText) {
  // Empty text leaves even a selection in place, so ReplaceRange has to delete its range itself.
  if (AText.empty()) return;
  // Single printable characters typed without a selection share one undo step. A tab, a longer
  // text or typing over a selection counts as rukOther and gets a step of its own.
  const bool typing = IsOneCharacter(AText) && AText[0] >= 32 && SelLength() == 0;
  PushUndo(typing ? rukTyping : rukOther);
  TSilent silent(*this);
  DoInsertText(AText, nullptr);
}

void TRichTextDocument::InsertRuns(const TRichTextRuns& ARuns) {
  if (ARuns.empty()) return;
  PushUndo(rukOther);
  TSilent silent(*this);
  // The first non-empty run replaces the selection; the following ones find caret and anchor
  // together and simply append after it.
  for (const TRichTextRun& r : ARuns)
    if (!r.Text.empty()) DoInsertText(r.Text, &r.Font);
  // Typing goes on in the font of the last inserted run until the caret is moved.
  FTypingFont = ARuns.back().Font;
  FHasTypingFont = true;
}

void TRichTextDocument::InsertLineBreak() {
  PushUndo(rukOther);
  TSilent silent(*this);
  DoInsertText(u"\n", nullptr);
}

void TRichTextDocument::ReplaceRange(int32_t AStart, int32_t ALen, std::u16string_view AText) {
  PushUndo(rukOther);
  TSilent silent(*this);
  const int32_t len = TextLength();
  // The length is clamped to what is left after the start, which also avoids overflow in start
  // plus length. In a text of 10, start 8 and length 5 give the range 8..10.
  int32_t s = std::clamp(AStart, 0, len);
  int32_t e = s + std::clamp(ALen, 0, len - s);
  // A bound inside a surrogate pair takes the whole pair.
  const std::u16string text = GetPlainText();
  if (IsInsideSurrogatePair(text, static_cast<size_t>(s))) --s;
  if (IsInsideSurrogatePair(text, static_cast<size_t>(e))) ++e;
  FSelAnchor = s;
  FCaret = e;
  if (e > s)
    DoDeleteSelection();
  else
    FCaret = FSelAnchor = s;
  InsertText(AText);
}

void TRichTextDocument::DeleteSelection() {
  if (SelLength() == 0) return;
  PushUndo(rukOther);
  TSilent silent(*this);
  DoDeleteSelection();
}

void TRichTextDocument::Backspace() {
  if (SelLength() > 0) {
    DeleteSelection();
    return;
  }
  // Leaving before PushUndo keeps a keypress without effect out of the undo history.
  if (FCaret == 0) return;
  PushUndo(rukBackspace);
  TSilent silent(*this);
  const std::u16string text = GetPlainText();
  // Steps back over a whole pair: with a pair in units 3 and 4 and the caret at 5, position 4 lies
  // inside it, so the anchor goes to 3.
  FSelAnchor = IsInsideSurrogatePair(text, static_cast<size_t>(FCaret - 1)) ? FCaret - 2 : FCaret - 1;
  DoDeleteSelection();
}

void TRichTextDocument::DeleteForward() {
  if (SelLength() > 0) {
    DeleteSelection();
    return;
  }
  const int32_t len = TextLength();
  if (FCaret >= len) return;
  PushUndo(rukOther);
  TSilent silent(*this);
  const std::u16string text = GetPlainText();
  // The anchor goes behind the caret here; DoDeleteSelection works from SelStart and SelLength, so
  // the direction makes no difference. Each forward delete is its own undo step, unlike
  // consecutive backspaces.
  FSelAnchor = IsInsideSurrogatePair(text, static_cast<size_t>(FCaret + 1)) ? FCaret + 2 : FCaret + 1;
  DoDeleteSelection();
}

void TRichTextDocument::DeleteWordBack() {
  if (SelLength() > 0) {
    DeleteSelection();
    return;
  }
  if (FCaret == 0) return;
  PushUndo(rukOther);
  TSilent silent(*this);
  FSelAnchor = WordLeftOf(FCaret);
  DoDeleteSelection();
}

void TRichTextDocument::ApplyFont(const TCellFontInfo& AFont, int32_t AMask) {
  // Without a selection no text changes, yet a step is recorded, because snapshots also hold the
  // typing font and undo brings the earlier one back.
  PushUndo(rukOther);
  TSilent silent(*this);
  ApplyFontToRange(SelStart(), SelLength(), AFont, AMask);
}

void TRichTextDocument::GrowFont(float ADelta) {
  TCellFontInfo f = FontAtCaret();
  // The new size derives from the one font FontAtCaret reports, so a selection of mixed sizes ends
  // up in a single size, held within 1 to 409.
  f.Size = std::clamp(f.Size + ADelta, 1.0f, 409.0f);
  ApplyFont(f, RichFontMaskSize);
}

void TRichTextDocument::SetSelection(int32_t AStart, int32_t ALength) {
  const int32_t len = TextLength();
  const std::u16string text = GetPlainText();
  // The start moves down and the end moves up out of a pair, so a half-covered pair is selected
  // whole. With a pair in units 2 and 3, start 3 and length 1 give anchor 2 and caret 3, which
  // then becomes 4. The length counts from the moved anchor.
  const int32_t anchor = SnapToCharStart(std::clamp(AStart, 0, len));
  int32_t caret = anchor + std::clamp(ALength, 0, len - anchor);
  if (IsInsideSurrogatePair(text, static_cast<size_t>(caret))) ++caret;
  FSelAnchor = anchor;
  FCaret = caret;
  FHasTypingFont = false;
  MarkUndoBoundary();
}

void TRichTextDocument::SelectAll() {
  FSelAnchor = 0;
  FCaret = TextLength();
  FHasTypingFont = false;
  MarkUndoBoundary();
}

void TRichTextDocument::MoveCaret(int32_t ADelta, bool AExtend) {
  const std::u16string text = GetPlainText();
  const int32_t len = static_cast<int32_t>(text.size());
  int32_t p = FCaret;
  // One step per character; a step count beyond the text reaches its end.
  int64_t steps = std::min<int64_t>(std::abs(static_cast<int64_t>(ADelta)), static_cast<int64_t>(len) + 1);
  while (steps-- > 0) {
    if (ADelta > 0 && p < len)
      p += IsInsideSurrogatePair(text, static_cast<size_t>(p + 1)) ? 2 : 1;
    else if (ADelta < 0 && p > 0)
      p -= IsInsideSurrogatePair(text, static_cast<size_t>(p - 1)) ? 2 : 1;
    else
      break;
  }
  // Steps count from the caret itself, so without AExtend a selection collapses to the moved caret
  // and not to its own edge.
  SetCaretInternal(p, AExtend);
}

void TRichTextDocument::MoveWordLeft(bool AExtend) { SetCaretInternal(WordLeftOf(FCaret), AExtend); }

void TRichTextDocument::MoveWordRight(bool AExtend) {
  const std::u16string text = GetPlainText();
  const int32_t len = static_cast<int32_t>(text.size());
  // Skips the rest of the word, then the separators, and stops at the next word: in "one two",
  // position 1 leads to 4.
  int32_t p = std::clamp(FCaret, 0, len);
  while (p < len && !IsSeparator(text[static_cast<size_t>(p)])) ++p;
  while (p < len && IsSeparator(text[static_cast<size_t>(p)])) ++p;
  SetCaretInternal(p, AExtend);
}

void TRichTextDocument::MoveHome(bool AExtend) { SetCaretInternal(0, AExtend); }
void TRichTextDocument::MoveEnd(bool AExtend) { SetCaretInternal(TextLength(), AExtend); }

bool TRichTextDocument::Undo() {
  if (FUndoStack.empty()) return false;
  // The current state must be captured before the restore overwrites it. Undo and Redo move one
  // entry from one stack to the other, so both together stay within MaxUndoSteps.
  TRichTextDocSnapshot current = CaptureSnapshot();
  RestoreSnapshot(FUndoStack.back());
  FUndoStack.pop_back();
  FRedoStack.push_back(std::move(current));
  // Forgetting the kind makes the next keystroke take a new snapshot instead of joining the step
  // just undone.
  FLastUndoKind = rukNone;
  return true;
}

bool TRichTextDocument::Redo() {
  if (FRedoStack.empty()) return false;
  TRichTextDocSnapshot current = CaptureSnapshot();
  RestoreSnapshot(FRedoStack.back());
  FRedoStack.pop_back();
  FUndoStack.push_back(std::move(current));
  FLastUndoKind = rukNone;
  return true;
}

void TRichTextDocument::ClearUndoHistory() {
  FUndoStack.clear();
  FRedoStack.clear();
  FLastUndoKind = rukNone;
}

TRichTextDocSnapshot TRichTextDocument::CaptureSnapshot() const {
  // Copies all runs, so the cost of an undo step grows with the document.
  return TRichTextDocSnapshot{FRuns, FCaret, FSelAnchor, FTypingFont, FHasTypingFont, FDefaultFont};
}

void TRichTextDocument::RestoreSnapshot(const TRichTextDocSnapshot& ASnapshot) {
  FRuns = ASnapshot.Runs;
  FCaret = ASnapshot.Caret;
  FSelAnchor = ASnapshot.SelAnchor;
  FTypingFont = ASnapshot.TypingFont;
  FHasTypingFont = ASnapshot.HasTypingFont;
  FDefaultFont = ASnapshot.DefaultFont;
  // A snapshot taken right after Clear can hold no runs at all.
  NormalizeEmpty();
}

void TRichTextDocument::PushUndo(TRichTextUndoKind AKind) {
  if (FUndoDepth > 0) return;
  // A keystroke of the same kind joins the step on top of the stack. The redo stack needs no
  // clearing on this path: Undo and Redo, which fill it, reset the kind.
  if ((AKind == rukTyping || AKind == rukBackspace) && AKind == FLastUndoKind && !FUndoStack.empty()) return;
  FUndoStack.push_back(CaptureSnapshot());
  // Drops the oldest steps first.
  if (FUndoStack.size() > MaxUndoSteps)
    FUndoStack.erase(FUndoStack.begin(), FUndoStack.begin() + static_cast<std::ptrdiff_t>(FUndoStack.size() - MaxUndoSteps));
  FRedoStack.clear();
  FLastUndoKind = AKind;
}

void TRichTextDocument::NormalizeEmpty() {
  if (FRuns.empty()) FRuns.push_back(TRichTextRun{u"", FDefaultFont});
}

TRichTextDocument::TRunPos TRichTextDocument::FindRunAt(int32_t APos) {
  NormalizeEmpty();
  const int32_t p = std::max(0, APos);
  int32_t start = 0;
  for (size_t i = 0; i < FRuns.size(); ++i) {
    const int32_t end = start + static_cast<int32_t>(FRuns[i].Text.size());
    // A position on a boundary belongs to the run that ends there: with "ab" and "cd", position 2
    // gives run 0 offset 2, and position 3 gives run 1 offset 1. Positions past the text give the
    // end of the last run.
    if (end >= p) return TRunPos{i, p - start};
    start = end;
  }
  return TRunPos{FRuns.size() - 1, static_cast<int32_t>(FRuns.back().Text.size())};
}

void TRichTextDocument::SplitAt(int32_t APos) {
  NormalizeEmpty();
  if (APos <= 0 || APos >= TextLength()) return;
  const TRunPos rp = FindRunAt(APos);
  TRichTextRun& r = FRuns[rp.Run];
  // FindRunAt reports an existing boundary as the end of the earlier run, so there is nothing to
  // cut.
  if (rp.Offset <= 0 || rp.Offset >= static_cast<int32_t>(r.Text.size())) return;
  // The tail is copied before the run is shortened, and the insert comes last because it can
  // invalidate the reference r.
  TRichTextRun tail{r.Text.substr(static_cast<size_t>(rp.Offset)), r.Font};
  r.Text.resize(static_cast<size_t>(rp.Offset));
  FRuns.insert(FRuns.begin() + static_cast<std::ptrdiff_t>(rp.Run + 1), std::move(tail));
}

void TRichTextDocument::MergeAdjacent() { MergeRunList(FRuns, FDefaultFont); }

void TRichTextDocument::DoDeleteSelection() {
  const int32_t s = SelStart();
  const int32_t n = SelLength();
  if (n <= 0) return;
  // After the two cuts each run lies wholly inside or wholly outside the range, so whole runs can
  // go. Deleting 2..5 from "abcdef" makes "ab", "cde", "f" and leaves "ab" and "f" to be joined.
  SplitAt(s + n);
  SplitAt(s);
  int32_t start = 0;
  for (size_t i = 0; i < FRuns.size();) {
    const int32_t end = start + static_cast<int32_t>(FRuns[i].Text.size());
    if (start >= s && end <= s + n) {
      FRuns.erase(FRuns.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
    // Advances past erased runs too, since s and n refer to positions before the deletion.
    start = end;
  }
  NormalizeEmpty();
  MergeAdjacent();
  FCaret = FSelAnchor = s;
}

void TRichTextDocument::DoInsertText(std::u16string_view AText, const TCellFontInfo* AFont) {
  // Must run before the lookup below, because it moves the caret; without a selection it does
  // nothing.
  DoDeleteSelection();
  NormalizeEmpty();
  const TCellFontInfo f = AFont ? *AFont : (FHasTypingFont ? FTypingFont : FontAtCaret());
  TRunPos rp = FindRunAt(FCaret);
  TRichTextRun& r = FRuns[rp.Run];
  const int32_t rlen = static_cast<int32_t>(r.Text.size());
  // A different font needs a run of its own, before, after or between the parts of the run found.
  // Inserting "X" at 2 of "abcd" cuts it into "ab" and "cd" and puts "X" at index 1. After SplitAt
  // the reference r may be stale, so its length was read earlier.
  if (!FontsEqual(f, r.Font) && !r.Text.empty()) {
    size_t at = rp.Run + 1;
    if (rp.Offset == 0) {
      at = rp.Run;
    } else if (rp.Offset < rlen) {
      SplitAt(FCaret);
    }
    FRuns.insert(FRuns.begin() + static_cast<std::ptrdiff_t>(at), TRichTextRun{std::u16string(AText), f});
  } else {
    // An empty run takes over the new font instead of leaving an empty neighbour behind.
    if (r.Text.empty()) r.Font = f;
    r.Text.insert(static_cast<size_t>(rp.Offset), AText);
  }
  // The typing font stays pending, so the following characters use it as well.
  FCaret += static_cast<int32_t>(AText.size());
  FSelAnchor = FCaret;
  MergeAdjacent();
}

void TRichTextDocument::SetCaretInternal(int32_t APos, bool AExtend) {
  FCaret = SnapToCharStart(std::clamp(APos, 0, TextLength()));
  if (!AExtend) FSelAnchor = FCaret;
  FHasTypingFont = false;
  MarkUndoBoundary();
}

void TRichTextDocument::ApplyFontToRange(int32_t AStart, int32_t ALen, const TCellFontInfo& AFont, int32_t AMask) {
  if (ALen > 0) {
    SplitAt(AStart + ALen);
    SplitAt(AStart);
    int32_t start = 0;
    for (TRichTextRun& r : FRuns) {
      const int32_t end = start + static_cast<int32_t>(r.Text.size());
      // The cuts above keep text outside the range from being touched; attributes not in the mask
      // stay as each run had them.
      if (start >= AStart && end <= AStart + ALen && !r.Text.empty()) CopyMasked(r.Font, AFont, AMask);
      start = end;
    }
    MergeAdjacent();
    FHasTypingFont = false;
  } else {
    // Builds on the font already pending, so choosing bold and then italic at the caret gives
    // both.
    TCellFontInfo f = FontAtCaret();
    CopyMasked(f, AFont, AMask);
    FTypingFont = f;
    FHasTypingFont = true;
  }
}

int32_t TRichTextDocument::SnapToCharStart(int32_t APos) const {
  if (APos <= 0) return APos;
  int32_t start = 0;
  for (size_t i = 0; i < FRuns.size(); ++i) {
    const std::u16string& t = FRuns[i].Text;
    const int32_t end = start + static_cast<int32_t>(t.size());
    if (APos < end) {
      const size_t o = static_cast<size_t>(APos - start);
      if (o > 0 && IsInsideSurrogatePair(t, o)) return APos - 1;
      // A pair can also be spread over two runs, the high half ending one and the low half
      // starting the next; position 2 between "a" + high and low + "b" goes back to 1.
      if (o == 0 && i > 0 && !FRuns[i - 1].Text.empty() && IsHighSurrogateUnit(FRuns[i - 1].Text.back()) &&
          IsLowSurrogateUnit(t[0]))
        return APos - 1;
      return APos;
    }
    start = end;
  }
  return APos;
}

int32_t TRichTextDocument::WordLeftOf(int32_t APos) const {
  // Skips separators to the left first and then the word, so in "one two" followed by two blanks,
  // position 9 gives 4.
  const std::u16string text = GetPlainText();
  int32_t p = std::clamp(APos, 0, static_cast<int32_t>(text.size()));
  while (p > 0 && IsSeparator(text[static_cast<size_t>(p - 1)])) --p;
  while (p > 0 && !IsSeparator(text[static_cast<size_t>(p - 1)])) --p;
  return p;
}

}  // namespace corvanite
