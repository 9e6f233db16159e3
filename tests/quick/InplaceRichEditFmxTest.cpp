// The Qt Quick in-place rich editor: alignment of numbers by mode, keys (line
// breaks, navigation, undo and redo, formatting switched off, read-only),
// input-method commits, word selection, scale and paddings, the caret's
// blink, run colours and formula colours as painted.
#include <QImage>
#include <QInputMethodEvent>
#include <QPainter>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.Formula.Assist.h"
#include "Corvanite.InplaceRichEdit.Fmx.h"
#include "QuickTestSupport.h"

namespace corvanite {
namespace {

TCellFontInfo EditorFont() {
  TCellFontInfo font;
  font.Name = u"Calibri";
  font.Size = 11;
  return font;
}

// Pixels near a colour (antialiased glyph edges count when close enough).
int PixelsNear(const QImage& AImage, uint32_t AColor, int ATolerance = 40) {
  int count = 0;
  for (int y = 0; y < AImage.height(); ++y)
    for (int x = 0; x < AImage.width(); ++x) {
      const QRgb p = AImage.pixel(x, y);
      const int d = std::abs(qRed(p) - static_cast<int>((AColor >> 16) & 0xFF)) +
                    std::abs(qGreen(p) - static_cast<int>((AColor >> 8) & 0xFF)) +
                    std::abs(qBlue(p) - static_cast<int>(AColor & 0xFF));
      if (d <= ATolerance) ++count;
    }
  return count;
}

QImage Rendered(TFmxCorvaniteInplaceRichEdit& AEditor) {
  QImage image(static_cast<int>(AEditor.width()), static_cast<int>(AEditor.height()), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  AEditor.Render(painter);
  painter.end();
  return image;
}

void Press(TFmxCorvaniteInplaceRichEdit& AEditor, int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier,
           char16_t AChar = 0) {
  int key = AKey;
  char16_t ch = AChar;
  AEditor.KeyDown(key, ch, AMods);
}

void Type(TFmxCorvaniteInplaceRichEdit& AEditor, std::u16string_view AText) {
  for (const char16_t c : AText) Press(AEditor, 0, Qt::NoModifier, c);
}

// Both editors' general alignment is tested in the controls' shared tests;
// this editor also reads "," grouping the whole part as a number.
TEST(FmxInplaceRichEdit, GroupedNumbersAlignRightOnlyWhileEditing) {
  struct TCase {
    std::u16string_view Text;
    TGridEditMode Mode;
    THorizontalAlignment Expected;
  };
  const TCase cases[] = {
      {u"1,234.5", TGridEditMode::emEdit, haRight},
      {u"1,234.5", TGridEditMode::emEnter, haLeft},
  };
  for (const TCase& c : cases) {
    TFmxCorvaniteInplaceRichEdit editor;
    editor.SetAlignment(TCellAlignmentInfo::Default(), EditorFont());
    editor.BeginEditPlain(c.Text, EditorFont(), c.Mode, false);
    EXPECT_EQ(editor.EffectiveHAlign(), c.Expected) << static_cast<int>(c.Mode);
  }
}

TEST(FmxInplaceRichEdit, AltEnterBreaksTheLineAndTheArrowsThenStayInTheCell) {
  TFmxCorvaniteInplaceRichEdit editor;
  editor.setSize(QSizeF(200, 60));
  int navigations = 0;
  editor.OnNavigate = [&](TFmxCorvaniteInplaceRichEdit*) { ++navigations; };
  editor.BeginEditPlain(u"ab", EditorFont(), TGridEditMode::emEnter, false);
  Press(editor, Qt::Key_Left);
  EXPECT_EQ(navigations, 1);
  EXPECT_EQ(editor.NavKey(), Qt::Key_Left);

  Press(editor, Qt::Key_Return, Qt::AltModifier);
  EXPECT_EQ(editor.GetPlainText(), u"ab\n");
  EXPECT_EQ(editor.Layout().LineCount(), 2);
  const int32_t caret = editor.Document().Caret();
  Press(editor, Qt::Key_Left);
  EXPECT_EQ(navigations, 1);
  EXPECT_EQ(editor.Document().Caret(), caret - 1);

  // Enter and Tab leave with the key; without a navigate handler Enter commits.
  Press(editor, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(navigations, 2);
  EXPECT_EQ(editor.NavKey(), Qt::Key_Tab);
  EXPECT_TRUE(editor.NavShift());
  editor.OnNavigate = nullptr;
  int commits = 0;
  editor.OnCommit = [&](TFmxCorvaniteInplaceRichEdit*) { ++commits; };
  Press(editor, Qt::Key_Return);
  EXPECT_EQ(commits, 1);
}

TEST(FmxInplaceRichEdit, UndoRedoKeysAndFormattingThatIsSwitchedOff) {
  TFmxCorvaniteInplaceRichEdit editor;
  editor.BeginEditPlain(u"", EditorFont(), TGridEditMode::emEdit, false);
  Type(editor, u"ab");
  Press(editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(editor.GetPlainText(), u"");
  Press(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(editor.GetPlainText(), u"ab");
  Press(editor, Qt::Key_Z, Qt::ControlModifier);
  Press(editor, Qt::Key_Y, Qt::MetaModifier);  // Command+Y
  EXPECT_EQ(editor.GetPlainText(), u"ab");

  editor.SetAllowRichFormatting(false);
  Press(editor, Qt::Key_A, Qt::ControlModifier);
  int key = Qt::Key_B;
  char16_t ch = u'b';
  editor.KeyDown(key, ch, Qt::ControlModifier);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(ch, 0);
  EXPECT_EQ(editor.GetPlainText(), u"ab");
  EXPECT_FALSE(editor.HasRichFormatting());

  editor.SetAllowRichFormatting(true);
  Press(editor, Qt::Key_B, Qt::ControlModifier);
  EXPECT_TRUE(editor.HasRichFormatting());
}

TEST(FmxInplaceRichEdit, AReadOnlyEditorKeepsItsContent) {
  std::shared_ptr<IClipboardBackend> saved = ClipboardBackend();
  auto memory = std::make_shared<TMemoryClipboard>();
  SetClipboardBackend(memory);
  ASSERT_TRUE(memory->Open());
  memory->SetText(u"pasted");
  memory->Close();
  TFmxCorvaniteInplaceRichEdit editor;
  editor.BeginEditPlain(u"keep", EditorFont(), TGridEditMode::emEdit, false);
  editor.SetReadOnly(true);
  int commits = 0;
  editor.OnCommit = [&](TFmxCorvaniteInplaceRichEdit*) { ++commits; };
  Type(editor, u"x");
  for (const int k : {int(Qt::Key_Backspace), int(Qt::Key_Delete), int(Qt::Key_Return), int(Qt::Key_Tab)}) Press(editor, k);
  for (const int k : {int(Qt::Key_V), int(Qt::Key_X), int(Qt::Key_Z), int(Qt::Key_Y)}) Press(editor, k, Qt::ControlModifier);
  EXPECT_EQ(editor.GetPlainText(), u"keep");
  EXPECT_EQ(commits, 0);
  SetClipboardBackend(saved);
}

TEST(FmxInplaceRichEdit, KeysAndInputMethodCommitsThroughAWindow) {
  QQuickWindow window;
  window.resize(240, 60);
  auto* editor = new TFmxCorvaniteInplaceRichEdit(window.contentItem());
  editor->setSize(QSizeF(200, 24));
  auto* other = new QQuickItem(window.contentItem());  // somewhere else to put the focus
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  editor->BeginEditPlain(u"", EditorFont(), TGridEditMode::emEdit, false);
  ASSERT_TRUE(editor->hasActiveFocus());
  EXPECT_TRUE(editor->flags() & QQuickItem::ItemAcceptsInputMethod);
  QTest::keyClick(&window, 'a');
  QTest::keyClick(&window, '1');
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("\u00E9\u00E8"));
  QCoreApplication::sendEvent(editor, &commit);
  EXPECT_EQ(editor->GetPlainText(), u"a1\u00E9\u00E8");
  int commits = 0;
  editor->OnCommit = [&](TFmxCorvaniteInplaceRichEdit*) { ++commits; };
  QTest::keyClick(&window, Qt::Key_Return);
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(editor->NavKey(), Qt::Key_Return);

  // Leaving stops the blink; the focus coming back starts it, and a tick
  // inverts the caret only while the editor has the focus.
  EXPECT_FALSE(editor->CaretBlinking());
  other->forceActiveFocus();
  editor->forceActiveFocus();
  EXPECT_TRUE(editor->CaretBlinking());
  const bool shown = editor->CaretVisible();
  editor->CaretTimerTick();
  EXPECT_NE(editor->CaretVisible(), shown);
  other->forceActiveFocus();
  EXPECT_FALSE(editor->CaretBlinking());
  const bool hidden = editor->CaretVisible();
  editor->CaretTimerTick();
  EXPECT_EQ(editor->CaretVisible(), hidden);
}

TEST(FmxInplaceRichEdit, ADoublePressSelectsAWordWithItsPunctuation) {
  TFmxCorvaniteInplaceRichEdit editor;
  editor.BeginEditPlain(u"foo,bar baz", EditorFont(), TGridEditMode::emEdit, false);
  struct TCase {
    int32_t At;
    int32_t Start;
    int32_t Length;
  };
  for (const TCase& c : {TCase{3, 0, 7}, TCase{7, 7, 1}, TCase{9, 8, 3}, TCase{40, 8, 3}}) {
    editor.SelectWordAt(c.At);
    EXPECT_EQ(editor.Document().SelStart(), c.Start) << c.At;
    EXPECT_EQ(editor.Document().SelLength(), c.Length) << c.At;
  }
}

TEST(FmxInplaceRichEdit, ScaleAndPaddings) {
  TFmxCorvaniteInplaceRichEdit editor;
  editor.SetRenderScale(2);
  editor.SetRenderScale(0);
  EXPECT_FLOAT_EQ(editor.RenderScale(), 1);
  const int32_t rebuilds = editor.LayoutRebuilds();
  editor.SetRenderScale(1.00005f);
  EXPECT_EQ(editor.LayoutRebuilds(), rebuilds);

  TCellAlignmentInfo align;
  align.MarginLeftCm = 1;
  editor.SetAlignment(align, EditorFont());
  EXPECT_NEAR(editor.PadLeft(), 96 / 2.54, 0.01);  // 37.8 in place of the 3 DIP default
  EXPECT_FLOAT_EQ(editor.PadRight(), 3);
  align = TCellAlignmentInfo::Default();
  align.PaddingRightCm = 0.5;
  editor.SetRenderScale(2);
  editor.SetAlignment(align, EditorFont());
  EXPECT_FLOAT_EQ(editor.PadLeft(), 6);
  EXPECT_NEAR(editor.PadRight(), 6 + 0.5 * 2 * 96 / 2.54, 0.01);

  editor.ApplyFormulaBarChrome();
  editor.SetRenderScale(2);
  EXPECT_FLOAT_EQ(editor.RenderScale(), 1);
  EXPECT_FLOAT_EQ(editor.PadLeft(), 4);
  EXPECT_FLOAT_EQ(editor.PadTop(), 0);
}

TEST(FmxInplaceRichEdit, MeasuresWithoutEverBeingPainted) {
  TFmxCorvaniteInplaceRichEdit editor;
  editor.BeginEditPlain(u"iiii", EditorFont(), TGridEditMode::emEdit, false);
  const float narrow = editor.ContentWidth();
  editor.BeginEditPlain(u"WWWW", EditorFont(), TGridEditMode::emEdit, false);
  const float wide = editor.ContentWidth();
  // Half the font size per character would give both the same width.
  EXPECT_GT(wide, narrow + 10);
  EXPECT_GT(editor.MeasuredLineHeight(), 10);
}

TEST(FmxInplaceRichEdit, RunColoursPaintOpaqueAndWhiteInTheEditorsTextColour) {
  TFmxCorvaniteInplaceRichEdit editor;
  editor.setSize(QSizeF(220, 30));
  TCellFontInfo white = EditorFont();
  white.Size = 20;
  white.Bold = true;
  white.Color = TColorRef::FromARGB(0xFFFFFFFF);
  TCellFontInfo red = white;
  red.Color = TColorRef::FromARGB(0x00FF0000);
  editor.BeginEdit(TRichTextRuns{TRichTextRun{u"WWW", white}, TRichTextRun{u"MMM", red}}, u"", EditorFont(),
                   TGridEditMode::emEdit, false);
  editor.setFocus(false);
  const QImage image = Rendered(editor);
  test::SaveSnapshot(image, "FmxInplaceRichEdit_RunColours");
  EXPECT_GT(PixelsNear(image, 0xFF0000), 20);
  EXPECT_GT(PixelsNear(image, 0x000000, 60), 20);  // the white run in the editor's black
}

TEST(FmxInplaceRichEdit, AFormulaShowsItsReferencesInTheirColours) {
  TFmxCorvaniteInplaceRichEdit editor;
  editor.setSize(QSizeF(220, 30));
  TCellFontInfo font = EditorFont();
  font.Size = 20;
  font.Bold = true;
  editor.BeginEditPlain(u"=A1+B2", font, TGridEditMode::emEdit, false);
  const QImage image = Rendered(editor);
  test::SaveSnapshot(image, "FmxInplaceRichEdit_Formula");
  const uint32_t first = TFormulaAssist::ColorForKind(fckRef, 0) & 0xFFFFFFu;
  const uint32_t second = TFormulaAssist::ColorForKind(fckRef, 1) & 0xFFFFFFu;
  ASSERT_NE(first, second);
  EXPECT_GT(PixelsNear(image, first, 30), 10);
  EXPECT_GT(PixelsNear(image, second, 30), 10);
}

}  // namespace
}  // namespace corvanite
