// Both controls' in-place rich editors: the general alignment by edit mode
// and text, quiet text, the rich copy and the underline toggle.
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.Clipboard.Fmx.h"
#include "Corvanite.Clipboard.h"
#include "Corvanite.HtmlRichText.h"
#include "Corvanite.InplaceRichEdit.Fmx.h"
#include "Corvanite.InplaceRichEdit.h"

namespace corvanite {
namespace {

// How a test presses a key on each editor: the Widgets editor takes Qt key
// events, the Quick one its key handler.
template <class TEditor>
struct TEditorKeys;
template <>
struct TEditorKeys<TCorvaniteInplaceRichEdit> {
  static constexpr const char* kName = "Widgets";
  static void Press(TCorvaniteInplaceRichEdit& AEditor, int AKey, Qt::KeyboardModifiers AModifiers) {
    QTest::keyClick(&AEditor, static_cast<Qt::Key>(AKey), AModifiers);
  }
};
template <>
struct TEditorKeys<TFmxCorvaniteInplaceRichEdit> {
  static constexpr const char* kName = "Quick";
  static void Press(TFmxCorvaniteInplaceRichEdit& AEditor, int AKey, Qt::KeyboardModifiers AModifiers) {
    int key = AKey;
    char16_t keyChar = 0;
    AEditor.KeyDown(key, keyChar, AModifiers);
  }
};

struct TEditorNames {
  template <class TEditor>
  static std::string GetName(int) {
    return TEditorKeys<TEditor>::kName;
  }
};

template <class TEditor>
class InplaceEditor : public ::testing::Test {
 protected:
  std::shared_ptr<TMemoryClipboard> Memory = std::make_shared<TMemoryClipboard>();
  std::shared_ptr<IClipboardBackend> Saved = ClipboardBackend();
  TEditor Edit;

  void SetUp() override {
    SetClipboardBackend(Memory);
    ClearInternal();
  }
  void TearDown() override {
    ClearInternal();
    SetClipboardBackend(Saved);
  }
  static void ClearInternal() {
    TCorvaniteClipboard::ClearInternal();
    TFmxCorvaniteClipboard::ClearInternal();
  }
  void Begin(std::u16string_view AText, TGridEditMode AMode = TGridEditMode::emEdit, bool ASelectAll = false) {
    Edit.BeginEditPlain(AText, TCellFontInfo::Default(), AMode, ASelectAll);
  }
  void Press(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    TEditorKeys<TEditor>::Press(Edit, AKey, AModifiers);
  }
};
using TBothEditors = ::testing::Types<TCorvaniteInplaceRichEdit, TFmxCorvaniteInplaceRichEdit>;
TYPED_TEST_SUITE(InplaceEditor, TBothEditors, TEditorNames);

TYPED_TEST(InplaceEditor, GeneralAlignmentFollowsTheEditModeAndTheText) {
  struct TCase {
    std::u16string_view Text;
    TGridEditMode Mode;
    THorizontalAlignment Expected;
  };
  const TCase cases[] = {
      {u"42", TGridEditMode::emEdit, haRight},       {u"3.5", TGridEditMode::emEdit, haRight},
      {u"42", TGridEditMode::emEnter, haLeft},       {u"3.5", TGridEditMode::emEnter, haLeft},
      {u"=1+2", TGridEditMode::emEdit, haLeft},      {u"=12.5", TGridEditMode::emEdit, haLeft},
      {u"=1+2", TGridEditMode::emEnter, haLeft},     {u"abc", TGridEditMode::emEdit, haLeft},
      {u"\u05E9\u05DC\u05D5\u05DD", TGridEditMode::emEnter, haRight},
  };
  this->Edit.SetAlignment(TCellAlignmentInfo::Default(), TCellFontInfo::Default());
  for (const TCase& c : cases) {
    this->Begin(c.Text, c.Mode);
    EXPECT_EQ(this->Edit.EffectiveHAlign(), c.Expected) << static_cast<int>(c.Mode);
  }
  TCellAlignmentInfo centre = TCellAlignmentInfo::Default();
  centre.Horizontal = haCenter;
  this->Edit.SetAlignment(centre, TCellFontInfo::Default());
  EXPECT_EQ(this->Edit.EffectiveHAlign(), haCenter);
}

TYPED_TEST(InplaceEditor, QuietTextRichCopyAndUnderline) {
  auto& edit = this->Edit;
  this->Begin(u"abc");
  int changes = 0;
  edit.OnChanged = [&](auto*) { ++changes; };
  const bool couldUndo = edit.Document().CanUndo();
  edit.SetPlainTextQuiet(u"abc");
  edit.SetPlainTextQuiet(u"xyz");
  EXPECT_EQ(edit.GetPlainText(), u"xyz");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(edit.Document().CanUndo(), couldUndo);

  TCellFontInfo bold = TCellFontInfo::Default();
  bold.Bold = true;
  const TRichTextRuns runs{{u"ab", bold}, {u"c", TCellFontInfo::Default()}};
  edit.BeginEdit(runs, u"", TCellFontInfo::Default(), TGridEditMode::emEdit, false);
  this->Press(Qt::Key_C, Qt::ControlModifier);  // nothing selected: everything
  // The clipboard as another program reads it.
  EXPECT_EQ(TCorvaniteClipboard::GetPlainText(), u"abc");
  std::u16string html;
  ASSERT_TRUE(TCorvaniteClipboard::TryGetHtmlFragment(html));
  EXPECT_EQ(ExtractHtmlFragment(html), RichTextToHtml(runs));

  TCellFontInfo twice = TCellFontInfo::Default();
  twice.Underline = usDouble;
  edit.BeginEdit({{u"u", twice}}, u"", TCellFontInfo::Default(), TGridEditMode::emEdit, true);
  edit.ToggleUnderline();
  EXPECT_EQ(edit.GetRuns().front().Font.Underline, usNone);
  edit.ToggleUnderline();
  EXPECT_EQ(edit.GetRuns().front().Font.Underline, usSingle);
}

}  // namespace
}  // namespace corvanite
