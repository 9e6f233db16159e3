// The in-place rich editor: loading, alignment and padding, chrome, the key
// table, mouse selection, the caret, clipboard and undo, and its painting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QInputMethodEvent>
#include <QPainter>
#include <QTest>

#include <memory>
#include <string>

#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Clipboard.h"
#include "Corvanite.Formula.Assist.h"
#include "Corvanite.HtmlRichText.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.VclCanvas.h"

namespace corvanite {
namespace {

class InplaceRichEdit : public ::testing::Test {
 protected:
  std::shared_ptr<TMemoryClipboard> Memory = std::make_shared<TMemoryClipboard>();
  std::shared_ptr<IClipboardBackend> Saved = ClipboardBackend();
  std::unique_ptr<TCorvaniteInplaceRichEdit> Edit;

  void SetUp() override {
    SetClipboardBackend(Memory);
    TCorvaniteClipboard::ClearInternal();
    Edit = std::make_unique<TCorvaniteInplaceRichEdit>();
    Edit->resize(200, 24);
  }
  void TearDown() override {
    Edit.reset();
    TCorvaniteClipboard::ClearInternal();
    SetClipboardBackend(Saved);
  }

  void Begin(std::u16string_view AText, TGridEditMode AMode = TGridEditMode::emEdit, bool ASelectAll = false) {
    Edit->BeginEditPlain(AText, TCellFontInfo::Default(), AMode, ASelectAll);
  }
  void Key(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    QTest::keyClick(Edit.get(), static_cast<Qt::Key>(AKey), AModifiers);
  }
  std::u16string Text() const { return Edit->GetPlainText(); }
  // The x of a text position in client pixels.
  int XOf(int32_t AIndex) const {
    return static_cast<int>(Edit->Layout().XOfIndex(AIndex)) + Edit->ContentOriginX();
  }
};

TEST_F(InplaceRichEdit, BeginEditLoadsRunsOrThePlainTextAndPlacesTheCaret) {
  TRichTextRuns empty = {{u"", TCellFontInfo::Default()}};
  Edit->BeginEdit(empty, u"plain", TCellFontInfo::Default(), TGridEditMode::emEdit, false);
  EXPECT_EQ(Text(), u"plain");
  EXPECT_EQ(Edit->Document().Caret(), 5);
  EXPECT_TRUE(Edit->isVisible());
  EXPECT_TRUE(Edit->CaretBlinking());

  TCellFontInfo bold = TCellFontInfo::Default();
  bold.Bold = true;
  Edit->BeginEdit({{u"ab", bold}, {u"cd", TCellFontInfo::Default()}}, u"ignored", TCellFontInfo::Default(),
                  TGridEditMode::emEnter, false);
  EXPECT_EQ(Text(), u"abcd");
  EXPECT_TRUE(Edit->HasRichFormatting());
  EXPECT_EQ(Edit->Document().Caret(), 4);

  Begin(u"xyz", TGridEditMode::emEnter, true);
  EXPECT_EQ(Edit->Document().SelStart(), 0);
  EXPECT_EQ(Edit->Document().SelLength(), 3);
}

TEST_F(InplaceRichEdit, PaddingComesFromTheResolutionIndentAndMargins) {
  struct TCase {
    int32_t Dpi;
    int32_t Indent;
    THorizontalAlignment Align;
    double MarginLeftCm;
    int32_t Left, Right;
  };
  const TCase cases[] = {
      {96, 0, haGeneral, 0, 2, 2},   {192, 0, haGeneral, 0, 4, 4},
      {96, 2, haGeneral, 0, 16, 2},  // 3 + 2 x 7 (the digit width of Calibri 11 at 96 dpi) - 1
      {96, 2, haRight, 0, 2, 16},    {96, 2, haCenter, 0, 2, 2},
      {96, 2, haGeneral, 1.0, 37, 2},  // 1 cm at 96 dpi is 38 px, less one
  };
  for (const TCase& c : cases) {
    TCorvaniteInplaceRichEdit edit;
    edit.SetScaleDpi(c.Dpi);
    TCellAlignmentInfo align = TCellAlignmentInfo::Default();
    align.Indent = c.Indent;
    align.Horizontal = c.Align;
    align.MarginLeftCm = c.MarginLeftCm;
    edit.BeginEditPlain(u"text", TCellFontInfo::Default(), TGridEditMode::emEdit, false);
    edit.SetAlignment(align, TCellFontInfo::Default());
    EXPECT_EQ(edit.PadLeft(), c.Left) << c.Dpi << " " << c.Indent;
    EXPECT_EQ(edit.PadRight(), c.Right) << c.Dpi << " " << c.Indent;
    EXPECT_EQ(edit.PadTop(), 0);
  }
}

TEST_F(InplaceRichEdit, FormulaBarChromeTakesAFixedFontHeight) {
  QFont small = Edit->font();
  small.setPixelSize(8);
  Edit->setFont(small);
  Edit->ApplyFormulaBarChrome(0);
  EXPECT_EQ(Edit->ChromeFontHeight(), 12);
  EXPECT_EQ(Edit->PadLeft(), 4);
  EXPECT_EQ(Edit->PadTop(), 0);
  Edit->ApplyFormulaBarChrome(20);
  EXPECT_EQ(Edit->ChromeFontHeight(), 20);
  Edit->SetScaleDpi(192);
  EXPECT_EQ(Edit->ScaleDpi(), 96);
  Begin(u"=SUM(A1)");
  EXPECT_GE(Edit->SelectionGlyphHeight(), 20);
}

TEST_F(InplaceRichEdit, KeysThatLeaveOrStayFollowTheTable) {
  int navigations = 0;
  int commits = 0;
  Edit->OnNavigate = [&](TCorvaniteInplaceRichEdit*) { ++navigations; };

  Begin(u"abc", TGridEditMode::emEnter);
  Key(Qt::Key_Left);
  EXPECT_EQ(navigations, 1);
  EXPECT_EQ(Edit->NavKey(), Qt::Key_Left);
  EXPECT_FALSE(Edit->NavShift());
  EXPECT_FALSE(Edit->CaretBlinking());

  Begin(u"abc", TGridEditMode::emEnter);
  Key(Qt::Key_Left, Qt::ShiftModifier);  // moves with the selection instead
  EXPECT_EQ(navigations, 1);
  EXPECT_EQ(Edit->Document().Caret(), 2);
  EXPECT_EQ(Edit->Document().SelLength(), 1);

  Begin(u"abc", TGridEditMode::emEdit);
  Key(Qt::Key_Left);
  EXPECT_EQ(navigations, 1);
  EXPECT_EQ(Edit->Document().Caret(), 2);

  Key(Qt::Key_Return, Qt::AltModifier);
  EXPECT_EQ(Text(), u"ab\nc");
  EXPECT_EQ(navigations, 1);

  Key(Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(navigations, 2);
  EXPECT_EQ(Edit->NavKey(), Qt::Key_Return);
  EXPECT_TRUE(Edit->NavShift());

  Key(Qt::Key_Backtab);
  EXPECT_EQ(navigations, 3);
  EXPECT_EQ(Edit->NavKey(), Qt::Key_Tab);
  EXPECT_TRUE(Edit->NavShift());

  // Without a navigation handler the commit handler hears it.
  Edit->OnNavigate = nullptr;
  Edit->OnCommit = [&](TCorvaniteInplaceRichEdit*) { ++commits; };
  Key(Qt::Key_Tab);
  EXPECT_EQ(commits, 1);

  // A formula-key handler that takes Down leaves nothing else to do.
  Begin(u"a\nb", TGridEditMode::emEnter);
  Edit->Document().SetSelection(0, 0);
  Edit->OnFormulaKey = [](TCorvaniteInplaceRichEdit*, int& AKey, Qt::KeyboardModifiers) { return AKey == Qt::Key_Down; };
  Key(Qt::Key_Down);
  EXPECT_EQ(Edit->Document().Caret(), 0);
  EXPECT_EQ(commits, 1);
}

TEST_F(InplaceRichEdit, EscapeCancelsAndStopsTheBlink) {
  int cancels = 0;
  Edit->OnCancel = [&](TCorvaniteInplaceRichEdit*) { ++cancels; };
  Begin(u"abc");
  ASSERT_TRUE(Edit->CaretBlinking());
  Key(Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(Edit->CaretBlinking());
  EXPECT_EQ(Text(), u"abc");
}

TEST_F(InplaceRichEdit, ReadOnlyIgnoresEveryChange) {
  int leaves = 0;
  Edit->OnCommit = [&](TCorvaniteInplaceRichEdit*) { ++leaves; };
  Begin(u"abc");
  Edit->Document().InsertText(u"d");  // an undo step the editor must not take back
  Edit->SetReadOnly(true);
  CopyTextAndHtmlToClipboard(u"pasted", u"");
  QTest::keyClicks(Edit.get(), "xy");
  Key(Qt::Key_Backspace);
  Key(Qt::Key_Delete);
  Key(Qt::Key_V, Qt::ControlModifier);
  Key(Qt::Key_X, Qt::ControlModifier);
  Key(Qt::Key_Z, Qt::ControlModifier);
  Key(Qt::Key_Return);
  Edit->PasteRichFromClipboard();
  EXPECT_EQ(Text(), u"abcd");
  EXPECT_EQ(leaves, 0);
  Key(Qt::Key_A, Qt::ControlModifier);  // selecting still works
  EXPECT_EQ(Edit->Document().SelLength(), 4);
}

TEST_F(InplaceRichEdit, ShiftUpAndShiftDownBothExtendTheSelection) {
  Begin(u"abc\ndef\nghi");
  Edit->Document().SetSelection(5, 0);  // "d|ef"
  Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Edit->Document().SelStart(), 5);
  EXPECT_EQ(Edit->Document().SelLength(), 4);
  EXPECT_EQ(Edit->Document().Caret(), 9);
  Key(Qt::Key_Up, Qt::ShiftModifier);
  Key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(Edit->Document().SelStart(), 1);
  EXPECT_EQ(Edit->Document().SelLength(), 4);
  EXPECT_EQ(Edit->Document().Caret(), 1);
  Key(Qt::Key_Down);  // without Shift the selection collapses
  EXPECT_EQ(Edit->Document().SelLength(), 0);
  EXPECT_EQ(Edit->Document().Caret(), 5);
}

TEST_F(InplaceRichEdit, MouseSelectsWordsAndDraggedRanges) {
  Edit->show();
  Begin(u"abc def ghi");
  const int y = Edit->ContentOriginY() + 5;
  QTest::mouseDClick(Edit.get(), Qt::LeftButton, Qt::NoModifier, QPoint(XOf(5) + 1, y));
  EXPECT_EQ(Edit->Document().SelStart(), 4);
  EXPECT_EQ(Edit->Document().SelLength(), 4);  // "def" and the blank after it

  QTest::mousePress(Edit.get(), Qt::LeftButton, Qt::NoModifier, QPoint(XOf(9), y));
  QTest::mouseMove(Edit.get(), QPoint(XOf(2), y));
  QMouseEvent move(QEvent::MouseMove, QPointF(XOf(2), y), Edit->mapToGlobal(QPointF(XOf(2), y)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Edit.get(), &move);
  QTest::mouseRelease(Edit.get(), Qt::LeftButton, Qt::NoModifier, QPoint(XOf(2), y));
  EXPECT_EQ(Edit->Document().SelStart(), 2);
  EXPECT_EQ(Edit->Document().SelLength(), 7);
  EXPECT_EQ(Edit->Document().Caret(), 9);  // at the right end
}

TEST_F(InplaceRichEdit, TypingMergesIntoOneUndoStepAndCtrlYRedoes) {
  Edit->show();
  Begin(u"");
  int changes = 0;
  Edit->OnChanged = [&](TCorvaniteInplaceRichEdit*) { ++changes; };
  QTest::keyClicks(Edit.get(), "abc");
  EXPECT_EQ(Text(), u"abc");
  EXPECT_EQ(changes, 3);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Text(), u"");
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Text(), u"abc");
  Key(Qt::Key_Z, Qt::ControlModifier);
  Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Text(), u"abc");

  // An input method's commit takes the typed-character path.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("\u00e9t\u00e9"));
  QApplication::sendEvent(Edit.get(), &commit);
  EXPECT_EQ(Text(), u"abc\u00e9t\u00e9");
}

TEST_F(InplaceRichEdit, TheCaretBlinksOnlyWithTheFocus) {
  Edit->show();
  Begin(u"abc");
  Edit->activateWindow();
  Edit->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Edit.get()));
  ASSERT_TRUE(Edit->hasFocus());
  EXPECT_TRUE(Edit->CaretVisible());
  Edit->CaretTimerTick();
  EXPECT_FALSE(Edit->CaretVisible());
  Edit->CaretTimerTick();
  EXPECT_TRUE(Edit->CaretVisible());
  Edit->clearFocus();
  EXPECT_FALSE(Edit->CaretBlinking());
  EXPECT_FALSE(Edit->CaretVisible());
}

TEST_F(InplaceRichEdit, ContentWidthIsTheTextsNaturalWidthWithThePadding) {
  QImage scratch(10, 10, QImage::Format_ARGB32);
  QPainter painter(&scratch);
  TVclGridCanvas canvas(&painter, 96, false, 0, 0);
  for (const std::u16string_view text : {u"Total", u"=SUM(A1:B20)", u"a long line of text"}) {
    Begin(text);
    const float measured = canvas.TextWidth(text, u"Calibri", 11, false);
    EXPECT_NEAR(Edit->ContentWidth(), measured + static_cast<float>(Edit->PadLeft() + Edit->PadRight()), 0.5f)
        << U8(text);
  }
  Begin(u"");
  EXPECT_EQ(Edit->ContentWidth(), static_cast<float>(Edit->PadLeft() + Edit->PadRight()));
}

// ---- Painting ----

QColor SurfaceToQColor(uint32_t AColor) {
  return QColor(static_cast<int>(AColor & 0xFF), static_cast<int>((AColor >> 8) & 0xFF), static_cast<int>((AColor >> 16) & 0xFF));
}
QColor ArgbToQColor(uint32_t AARGB) { return QColor::fromRgb(AARGB & 0xFFFFFFu); }

// Pixels within a tolerance of a colour, counted in a column range.
int CountNear(const QImage& AImage, const QColor& AColor, int ALeft, int ARight, int ATolerance = 40) {
  int count = 0;
  for (int y = 0; y < AImage.height(); ++y)
    for (int x = std::max(0, ALeft); x < std::min(AImage.width(), ARight); ++x) {
      const QColor c = AImage.pixelColor(x, y);
      if (std::abs(c.red() - AColor.red()) <= ATolerance && std::abs(c.green() - AColor.green()) <= ATolerance &&
          std::abs(c.blue() - AColor.blue()) <= ATolerance)
        ++count;
    }
  return count;
}

QImage Snapshot(TCorvaniteInplaceRichEdit& AEdit, bool AWithCaret) {
  QImage image(AEdit.size(), QImage::Format_ARGB32);
  image.fill(Qt::magenta);
  QPainter painter(&image);
  AEdit.Render(painter, AWithCaret);
  painter.end();
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const QString dir = QStringLiteral(CORVANITE_SNAPSHOT_DIR "/") + QString::fromUtf8(test->test_suite_name());
  QDir().mkpath(dir);
  image.save(dir + QStringLiteral("/") + QString::fromUtf8(test->name()) + QStringLiteral(".png"));
  return image;
}

TEST_F(InplaceRichEdit, FormulaReferencesPaintInTheirReferenceColours) {
  Edit->resize(160, 28);
  Edit->SetAlignment(TCellAlignmentInfo::Default(), TCellFontInfo::Default());
  Begin(u"=A1+B2");
  const QImage image = Snapshot(*Edit, false);
  const QColor first = ArgbToQColor(TFormulaAssist::ColorForKind(fckRef, 0));
  const QColor second = ArgbToQColor(TFormulaAssist::ColorForKind(fckRef, 1));
  ASSERT_NE(first, second);
  EXPECT_GT(CountNear(image, first, XOf(1), XOf(3)), 8);
  EXPECT_EQ(CountNear(image, first, XOf(4), XOf(6)), 0);
  EXPECT_GT(CountNear(image, second, XOf(4), XOf(6)), 8);
  EXPECT_EQ(CountNear(image, second, XOf(1), XOf(3)), 0);
  // The background is the editor's.
  EXPECT_EQ(image.pixelColor(Edit->width() - 2, 2), SurfaceToQColor(Edit->BackgroundColor()));
}

TEST_F(InplaceRichEdit, SelectionNearWhiteTextAndTheCaret) {
  Edit->resize(160, 30);
  TCellFontInfo white = TCellFontInfo::Default();
  white.Color = TColorRef::FromARGB(0xFFFAFAFA);
  Edit->BeginEdit({{u"Snow", white}}, u"", TCellFontInfo::Default(), TGridEditMode::emEdit, false);
  Edit->Document().SetSelection(0, 2);
  QImage image = Snapshot(*Edit, true);
  // The selected letters sit on the selection colour; the text is drawn dark.
  EXPECT_GT(CountNear(image, SurfaceToQColor(Edit->SelectionColor()), XOf(0), XOf(2), 4), 20);
  EXPECT_GT(CountNear(image, QColor(0, 0, 0), XOf(2), XOf(4), 60), 5);
  EXPECT_EQ(Edit->GetRuns().front().Font.Color.ARGB, 0xFFFAFAFAu);
  // One unwrapped line: the caret runs from the content top to the bottom padding.
  const int caretX = static_cast<int>(Edit->Layout().CaretX()) + Edit->ContentOriginX();
  int top = -1;
  int bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    if (image.pixelColor(caretX, y) == SurfaceToQColor(Edit->CaretColor())) {
      if (top < 0) top = y;
      bottom = y;
    }
  EXPECT_EQ(top, Edit->ContentOriginY());
  EXPECT_EQ(bottom, Edit->height() - Edit->PadBottom() - 1);
}

TEST_F(InplaceRichEdit, RightToLeftTextIsShapedAndDrawnFromTheRight) {
  Edit->resize(200, 26);
  Edit->SetAlignment(TCellAlignmentInfo::Default(), TCellFontInfo::Default());
  Begin(u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
  ASSERT_TRUE(Edit->Layout().UsesShaper());
  Edit->Document().SetSelection(0, 4);  // the first word, drawn rightmost
  const QImage image = Snapshot(*Edit, false);
  int inkLeft = image.width();
  int inkRight = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 100) {
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x);
      }
  ASSERT_GE(inkRight, 0);
  EXPECT_GT(inkLeft, Edit->width() / 3);                     // right-aligned
  EXPECT_GE(inkRight, Edit->width() - Edit->PadRight() - 6);  // up to the right padding
  const int selected = CountNear(image, SurfaceToQColor(Edit->SelectionColor()), 0, Edit->width(), 4);
  const int selectedRight = CountNear(image, SurfaceToQColor(Edit->SelectionColor()), (inkLeft + inkRight) / 2, Edit->width(), 4);
  EXPECT_GT(selected, 40);
  EXPECT_EQ(selectedRight, selected);  // the selection lies on the right half
}

}  // namespace
}  // namespace corvanite
