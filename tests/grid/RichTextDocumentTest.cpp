/*
 * Exercises the editing model behind rich text: a list of runs with a caret, a selection, a
 * pending font for typing and an undo history. Most tests load text, which leaves the caret at the
 * end and no undo step, then edit and check the text, the runs or the number of steps that can be
 * undone. Merging of keystrokes depends on the order of calls, since a caret move or a different
 * kind of edit starts a new step. Positions count UTF-16 code units, and edits widen or move them
 * so that a surrogate pair is never split.
 */
#include <gtest/gtest.h>

#include "Corvanite.RichText.Document.h"

namespace corvanite {
namespace {

TCellFontInfo Bold() {
  TCellFontInfo f;
  f.Bold = true;
  return f;
}

// Sends one code unit per call, as single keystrokes would arrive, so merging of steps is
// exercised. A surrogate pair would be split into halves here and has to go through InsertText
// whole.
void Type(TRichTextDocument& ADoc, std::u16string_view AText) {
  for (const char16_t c : AText) ADoc.InsertText(std::u16string_view(&c, 1));
}

// Undoes until nothing is left and returns the number of steps, which is how the tests see what
// was merged. It leaves the document at its oldest reachable state with the steps available to
// Redo.
int UndoAll(TRichTextDocument& ADoc) {
  int n = 0;
  while (ADoc.Undo()) ++n;
  return n;
}

TEST(RichTextDocument, KeystrokesMergeIntoOneUndoStepUntilTheCaretMoves) {
  TRichTextDocument doc;
  Type(doc, u"abc");
  EXPECT_EQ(doc.GetPlainText(), u"abc");
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(doc.GetPlainText(), u"");
  EXPECT_FALSE(doc.CanUndo());

  // A caret move splits the typing into two steps.
  doc.Clear();
  Type(doc, u"ab");
  doc.MoveCaret(-1, false);
  Type(doc, u"c");
  EXPECT_EQ(doc.GetPlainText(), u"acb");
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(doc.GetPlainText(), u"ab");
  // One step remains, the typing of ab, so Clear added none of its own.
  EXPECT_EQ(UndoAll(doc), 1);

  // Three Backspaces are one step; typing then Backspace are two.
  doc.LoadPlain(u"abcd", TCellFontInfo::Default());
  doc.Backspace();
  doc.Backspace();
  doc.Backspace();
  EXPECT_EQ(doc.GetPlainText(), u"a");
  EXPECT_EQ(UndoAll(doc), 1);
  EXPECT_EQ(doc.GetPlainText(), u"abcd");
  Type(doc, u"x");
  doc.Backspace();
  EXPECT_EQ(UndoAll(doc), 2);

  // Typing over a selection is a step of its own; the next keystroke starts another.
  doc.LoadPlain(u"abc", TCellFontInfo::Default());
  doc.SetSelection(0, 1);
  // The x replaces the selected a and the y follows as a second step, so the undos below pass
  // through xbc before abc returns.
  Type(doc, u"xy");
  EXPECT_EQ(doc.GetPlainText(), u"xybc");
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(doc.GetPlainText(), u"xbc");
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(doc.GetPlainText(), u"abc");
}

TEST(RichTextDocument, HistoryKeepsTheNewestHundredStepsAndANewEditDropsRedo) {
  TRichTextDocument doc;
  // Line breaks do not merge, so this makes 101 steps, one more than the history holds. Undoing
  // the remaining 100 leaves the first break in the text.
  for (int i = 0; i < 101; ++i) doc.InsertLineBreak();
  EXPECT_EQ(UndoAll(doc), 100);
  EXPECT_EQ(doc.TextLength(), 1);  // the oldest step is gone
  ASSERT_TRUE(doc.Redo());
  EXPECT_EQ(doc.TextLength(), 2);
  // An edit after an undo discards the steps ahead of it, here the 99 that could still be redone.
  doc.InsertText(u"x");
  EXPECT_FALSE(doc.Redo());

  // Silent changes leave no step; an unmatched end keeps the depth at 0.
  TRichTextDocument quiet;
  // If this took the depth to -1, the Begin below would only bring it back to 0 and the insertion
  // would be recorded.
  quiet.EndSilentUpdate();
  quiet.BeginSilentUpdate();
  quiet.InsertText(u"abc");
  quiet.EndSilentUpdate();
  EXPECT_FALSE(quiet.CanUndo());
  quiet.InsertText(u"d");
  EXPECT_TRUE(quiet.CanUndo());
}

TEST(RichTextDocument, UndoRestoresRunsCaretAndDefaultFont) {
  TRichTextDocument doc;
  doc.LoadFromRuns({{u"ab", TCellFontInfo::Default()}, {u"cd", Bold()}}, TCellFontInfo::Default());
  // Selects bc, which spans both runs, so the undo has to restore the run boundary as well as the
  // text and the selection.
  doc.SetSelection(1, 2);
  doc.DeleteSelection();
  EXPECT_EQ(doc.GetPlainText(), u"ad");
  ASSERT_TRUE(doc.Undo());
  ASSERT_EQ(doc.Runs().size(), 2u);
  EXPECT_EQ(doc.Runs()[1].Text, u"cd");
  EXPECT_EQ(doc.SelStart(), 1);
  EXPECT_EQ(doc.SelLength(), 2);
}

TEST(RichTextDocument, FontsApplyToRangesOrToTheNextTypedText) {
  TRichTextDocument doc;
  doc.LoadPlain(u"abcd", TCellFontInfo::Default());
  doc.SetSelection(4, 0);
  // With an empty selection the font has no range to change, so it waits for the next typed text.
  doc.ApplyFont(Bold(), RichFontMaskBold);
  ASSERT_EQ(doc.Runs().size(), 1u);  // runs unchanged
  Type(doc, u"e");
  ASSERT_EQ(doc.Runs().size(), 2u);
  EXPECT_EQ(doc.Runs()[1].Text, u"e");
  EXPECT_TRUE(doc.Runs()[1].Font.Bold);

  // A caret move discards the pending font.
  doc.LoadPlain(u"ab", TCellFontInfo::Default());
  doc.ApplyFont(Bold(), RichFontMaskBold);
  doc.MoveCaret(-1, false);
  Type(doc, u"x");
  EXPECT_EQ(doc.Runs().size(), 1u);

  // A range over parts of two runs splits them and merges equal neighbours.
  doc.LoadFromRuns({{u"ab", TCellFontInfo::Default()}, {u"cd", Bold()}}, TCellFontInfo::Default());
  // Covers the b of the first run and the c of the second. The b is split off, turns bold and
  // joins cd, leaving a and bcd.
  doc.SetSelection(1, 2);
  doc.ApplyFont(Bold(), RichFontMaskBold);
  ASSERT_EQ(doc.Runs().size(), 2u);
  EXPECT_EQ(doc.Runs()[0].Text, u"a");
  EXPECT_EQ(doc.Runs()[1].Text, u"bcd");
  EXPECT_TRUE(doc.Runs()[1].Font.Bold);

  // The caret on a run boundary takes the earlier run's font.
  doc.LoadFromRuns({{u"ab", TCellFontInfo::Default()}, {u"cd", Bold()}}, TCellFontInfo::Default());
  doc.SetSelection(3, 0);
  EXPECT_FALSE(doc.FontAtCaret().Bold);
  doc.SetSelection(4, 0);
  EXPECT_TRUE(doc.FontAtCaret().Bold);
}

TEST(RichTextDocument, GrowFontClampsTheSizeAndSizesWithinAHundredthAreOneFont) {
  struct TCase {
    float Delta;
    float Size;
  };
  // The default size is 11, so a change of 2 gives 13, while large changes stop at the limits of 1
  // and 409.
  for (const TCase c : {TCase{-100, 1}, TCase{1000, 409}, TCase{2, 13}}) {
    TRichTextDocument doc;
    doc.LoadPlain(u"abc", TCellFontInfo::Default());
    doc.SelectAll();
    doc.GrowFont(c.Delta);
    EXPECT_FLOAT_EQ(doc.Runs()[0].Font.Size, c.Size) << c.Delta;
  }
  TCellFontInfo nearly;
  // Differs from 11 by 0.005, so the two runs export as one, with the size of the first.
  nearly.Size = 11.005f;
  TRichTextDocument doc;
  doc.LoadPlain(u"", TCellFontInfo::Default());
  doc.InsertRuns({{u"a", TCellFontInfo::Default()}, {u"b", nearly}});
  const TRichTextRuns runs = doc.ExportRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Text, u"ab");
  EXPECT_FLOAT_EQ(runs[0].Font.Size, 11);
  EXPECT_FALSE(doc.HasRichFormatting());
  TRichTextDocument bold;
  bold.LoadFromRuns({{u"a", Bold()}}, TCellFontInfo::Default());
  EXPECT_TRUE(bold.HasRichFormatting());
  EXPECT_TRUE(TRichTextDocument().ExportRuns().empty());
}

TEST(RichTextDocument, EditsClampAndWordsSplitAtBlanks) {
  TRichTextDocument doc;
  doc.LoadPlain(u"abcdefg", TCellFontInfo::Default());
  // Only two characters follow position 5, so the length of 10 is cut to 2. The negative start
  // below becomes 0.
  doc.ReplaceRange(5, 10, u"x");
  EXPECT_EQ(doc.GetPlainText(), u"abcdex");
  doc.ReplaceRange(-3, 0, u"<");
  EXPECT_EQ(doc.GetPlainText(), u"<abcdex");

  doc.LoadPlain(u"ab  cd", TCellFontInfo::Default());
  doc.MoveHome(false);
  doc.MoveWordRight(false);
  EXPECT_EQ(doc.Caret(), 4);
  doc.MoveEnd(false);
  doc.DeleteWordBack();
  EXPECT_EQ(doc.GetPlainText(), u"ab  ");
  doc.MoveWordLeft(true);
  EXPECT_EQ(doc.SelStart(), 0);
  EXPECT_EQ(doc.SelLength(), 4);

  // The four characters selected by the word move are replaced by the break.
  doc.InsertLineBreak();
  EXPECT_EQ(doc.GetPlainText(), u"\n");
  doc.SetSelection(99, 5);
  EXPECT_EQ(doc.SelStart(), 1);
  EXPECT_EQ(doc.SelLength(), 0);

  // SetPlainText with the same text takes no step and keeps the typing font.
  doc.LoadPlain(u"ab", TCellFontInfo::Default());
  // Sets a pending bold at the caret; a SetPlainText that rebuilt the document would lose it.
  doc.ApplyFont(Bold(), RichFontMaskBold);
  const bool couldUndo = doc.CanUndo();
  doc.SetPlainText(u"ab");
  EXPECT_TRUE(doc.FontAtCaret().Bold);
  EXPECT_EQ(doc.CanUndo(), couldUndo);
}

TEST(RichTextDocument, ASurrogatePairIsOneCharacterForEveryEdit) {
  const std::u16string smile = u"\U0001F600";
  TRichTextDocument doc;
  Type(doc, u"a");
  doc.InsertText(smile);
  doc.Backspace();
  EXPECT_EQ(doc.GetPlainText(), u"a");
  EXPECT_EQ(UndoAll(doc), 2);  // the pair typed joined the keystroke before it

  doc.LoadPlain(u"a" + smile + u"b", TCellFontInfo::Default());
  doc.MoveHome(false);
  doc.DeleteForward();
  doc.DeleteForward();
  EXPECT_EQ(doc.GetPlainText(), u"b");

  doc.LoadPlain(u"a" + smile + u"b", TCellFontInfo::Default());
  doc.MoveCaret(-2, false);
  EXPECT_EQ(doc.Caret(), 1);
  doc.MoveCaret(1, true);
  EXPECT_EQ(doc.Caret(), 3);
  // An empty selection inside the pair moves back to its start, whereas the range below, ending
  // inside it, grows to 3 to take in the whole pair.
  doc.SetSelection(2, 0);  // inside the pair
  EXPECT_EQ(doc.Caret(), 1);
  doc.SetSelection(0, 2);
  EXPECT_EQ(doc.SelLength(), 3);
  // Starts at the second half of the pair, so the range widens to 1..3 and the x replaces both
  // halves.
  doc.ReplaceRange(2, 1, u"x");
  EXPECT_EQ(doc.GetPlainText(), u"axb");
}

}  // namespace
}  // namespace corvanite
