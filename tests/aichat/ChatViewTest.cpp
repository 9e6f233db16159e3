/*
 * Drives a chat view the way a user and a host would, and checks what it lays out, paints, selects
 * and copies. Tests fill the transcript, send synthetic mouse, key and wheel events, then read the
 * outcome back through PlainText, hit tests, the clipboard, scroll positions and grabbed pixels.
 * Expected geometry is built from the font service's own measurements plus fixed insets, so it
 * follows the fonts in use. Band links the two sides: it finds where an item landed, and the
 * clicks and pixel probes are placed relative to that.
 */
#include "Corvanite.AI.Chat.View.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

#include "ChatTestSupport.h"

namespace corvanite {
namespace {

using test::ChatRgb;
using test::CountColor;
using test::FontHeight;
using test::FontWidth;
using test::FromQ;
using test::PixelNear;
using test::PixelOf;

// Both families must match the view's default theme, since the expected positions below are
// measured with them.
constexpr std::u16string_view kUi = u"Segoe UI";
constexpr std::u16string_view kCodeFont = u"Consolas";
// Compared exactly by CountColor, so pixels blended with glyph edges are not counted.
constexpr uint32_t kSelection = ChatRgb(180, 214, 255);
constexpr int kX0 = 22;  // pad 10 + 12: where labels and bodies start

// Texts joined by appending (GCC 12's restrict check misfires on literal + string).
std::u16string Cat(std::initializer_list<std::u16string_view> AParts) {
  std::u16string text;
  for (const std::u16string_view part : AParts) text += part;
  return text;
}

// gtest builds a new fixture for each test, so view and transcript start fresh, while the
// clipboard belongs to the application and carries over between tests. The font heights are member
// initialisers: they are measured when the fixture is constructed, before SetUp.
class ChatView : public ::testing::Test {
 protected:
  void SetUp() override {
    View = std::make_unique<TCorvaniteAIChatView>();
    View->show();
  }

  // Looked up on each call, so it follows a later SetTranscript.
  TCorvaniteAIChatTranscript& Transcript() { return *View->GetTranscript(); }
  QWidget* Client() { return View->viewport(); }
  int ClientWidth() { return Client()->width(); }
  QImage Grab() {
    // Pending layout and paint events run first, so the image shows the latest change. Its
    // coordinates are the viewport's, the same ones the mouse helpers and ItemIndexAt use.
    QApplication::processEvents();
    return Client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  // The on-screen band of an item: its top and height, found through ItemIndexAt.
  std::pair<int, int> Band(int32_t AIndex) {
    int top = -1, bottom = -1;
    // The scan goes 2000 pixels beyond both edges to find items scrolled out of sight. An item at
    // rows 10 to 59 gives {10, 50}; one that is not found gives {-1, 1}.
    for (int y = -2000; y < Client()->height() + 2000; ++y) {
      if (View->ItemIndexAt(y) == AIndex) {
        if (top < 0) top = y;
        bottom = y;
      }
    }
    return {top, bottom - top + 1};
  }
  std::u16string Clipboard() { return FromQ(QApplication::clipboard()->text()); }
  void SetClipboard(const QString& AText) { QApplication::clipboard()->setText(AText); }
  void Key(Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    QTest::keyClick(View.get(), AKey, AModifiers);
  }
  // The move and the release share one point, so the selection's end does not depend on which of
  // the two the view takes.
  void Drag(QPoint AFrom, QPoint ATo) {
    QTest::mousePress(Client(), Qt::LeftButton, Qt::NoModifier, AFrom);
    QTest::mouseMove(Client(), ATo);
    QTest::mouseRelease(Client(), Qt::LeftButton, Qt::NoModifier, ATo);
  }
  void Leave() {
    // Sent by hand, as moving the pointer within the viewport would never tell the view that it
    // has gone.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Client(), &leave);
  }
  void Wheel(int ADelta) {
    // ADelta is the angle in eighths of a degree, 120 for a usual wheel notch; negative values
    // scroll down. The pixel delta stays empty, leaving the angle as the sole source.
    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, ADelta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Client(), &wheel);
  }

  // The label's bold "Ag" height and a one-line body's height at the default 9 pt.
  const int32_t TH = FontHeight(kUi, 9, true);
  // A text line takes one pixel more than its font's height.
  const int32_t LineHeight = FontHeight(kUi, 9, false) + 1;
  // Held by pointer so that a test can destroy the view before its transcript.
  std::unique_ptr<TCorvaniteAIChatView> View;
};

TEST_F(ChatView, NewViewPaintsBubblesWithTheirColoursAtTheirPlaces) {
  EXPECT_EQ(View->size(), QSize(320, 400));
  EXPECT_TRUE(View->verticalScrollBar()->isVisible());
  EXPECT_EQ(View->focusPolicy(), Qt::StrongFocus);
  EXPECT_TRUE(Client()->testAttribute(Qt::WA_OpaquePaintEvent));
  (void)Transcript().AddUser(u"Hello");
  (void)Transcript().AddAssistant(u"World");
  const auto [top0, h0] = Band(0);
  const auto [top1, h1] = Band(1);
  EXPECT_EQ(top0, 10);
  // The label starts 8 below the bubble's top and the body 6 below the label, which makes TH + 14;
  // another 10 follow the body. A body counts as at least 14 high. With TH 15 and a line of 16 the
  // bubble is 55 high.
  EXPECT_EQ(h0, TH + 24 + std::max(14, LineHeight));
  // Ten pixels lie above the first bubble, between bubbles and below the last one.
  EXPECT_EQ(top1, 10 + h0 + 10);
  EXPECT_EQ(h1, h0);
  EXPECT_EQ(View->ContentHeight(), 10 + h0 + 10 + h1 + 10);

  const QImage image = Grab();
  test::WriteSnapshot(image);
  const int right = ClientWidth() - 10;
  // Three probes of the background: the top left margin, the margin right of the bubble, and the
  // gap between the two bubbles.
  EXPECT_TRUE(PixelNear(image, 5, 5, ChatRgb(250, 248, 247)));
  EXPECT_TRUE(PixelNear(image, right + 3, top0 + h0 / 2, ChatRgb(250, 248, 247)));
  EXPECT_TRUE(PixelNear(image, 5, top1 - 5, ChatRgb(250, 248, 247)));
  // Inside the bubbles, away from the text; the accent bar spans x 11 to 15.
  EXPECT_TRUE(PixelNear(image, right - 30, top0 + h0 / 2, ChatRgb(221, 232, 241)));
  EXPECT_TRUE(PixelNear(image, right - 30, top1 + h1 / 2, ChatRgb(225, 238, 228)));
  // Columns 10 and 15, at the bar's edges, are left unprobed.
  for (const int x : {11, 12, 13, 14}) EXPECT_TRUE(PixelNear(image, x, top0 + h0 / 2, ChatRgb(40, 121, 184))) << x;
  EXPECT_FALSE(PixelNear(image, 16, top0 + h0 / 2, ChatRgb(40, 121, 184)));
  // The label ink starts at the body's left and within its band.
  int inkLeft = ClientWidth();
  // Looks for the leftmost pixel in the label's rows that differs clearly from the bubble's
  // colour; the tolerance of 40 passes over faint antialiasing. The scan starts at 16 to skip the
  // accent bar. With no ink at all inkLeft keeps the client's width and the upper bound fails.
  for (int y = top0 + 8; y < top0 + 8 + TH; ++y)
    for (int x = 16; x < right - 20; ++x)
      if (!PixelNear(image, x, y, ChatRgb(221, 232, 241), 40)) inkLeft = std::min(inkLeft, x);
  EXPECT_GE(inkLeft, kX0);
  // Two pixels allow for the blank that a glyph may have at its left side.
  EXPECT_LE(inkLeft, kX0 + 2);
}

TEST_F(ChatView, SelectingAndCopying) {
  (void)Transcript().AddUser(u"Hello");
  (void)Transcript().AddAssistant(u"World");
  const auto [top0, h0] = Band(0);
  const auto [top1, h1] = Band(1);
  const int body0 = top0 + TH + 14, body1 = top1 + TH + 14;

  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_C, Qt::ControlModifier);
  // The copied text drops the final line break that PlainText keeps.
  EXPECT_EQ(Clipboard(), u"You\r\nHello\r\nAssistant\r\nWorld");
  EXPECT_EQ(View->PlainText(), u"You\r\nHello\r\nAssistant\r\nWorld\r\n");

  // From the start of "Hello" to the end of "World".
  const int worldEnd = kX0 + FontWidth(kUi, 9, false, false, u"World");
  // Two pixels below the body's top is inside its first line, and one pixel past the measured
  // width is behind the last letter.
  Drag(QPoint(kX0, body0 + 2), QPoint(worldEnd + 1, body1 + 2));
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), u"Hello\r\nAssistant\r\nWorld");
  const QImage image = Grab();
  test::WriteSnapshot(image);
  // The highlight lies behind the selected pieces only: not behind "You".
  const int helloWidth = FontWidth(kUi, 9, false, false, u"Hello");
  // Glyphs cover part of the highlight, so the count has only a lower bound: more than four full
  // rows of the word's width.
  EXPECT_GT(CountColor(image, kX0, body0, kX0 + helloWidth, body0 + LineHeight, kSelection), helloWidth * 4);
  EXPECT_GT(CountColor(image, kX0, body1, worldEnd, body1 + LineHeight, kSelection), helloWidth * 4);
  // The range covers the first bubble from its top to the end of its label.
  EXPECT_EQ(CountColor(image, 0, top0, ClientWidth(), top0 + 8 + TH, kSelection), 0);

  // A double click selects one bubble.
  QTest::mouseDClick(Client(), Qt::LeftButton, Qt::NoModifier, QPoint(200, top1 + h1 / 2));
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), u"Assistant\r\nWorld");
  EXPECT_NE(View->SelAnchor(), View->SelCaret());

  // Without a selection Ctrl+C takes the bubble under the pointer, selecting
  // it; nothing between bubbles; everything with the pointer outside.
  QTest::mouseClick(Client(), Qt::LeftButton, Qt::NoModifier, QPoint(kX0, body0 + 2));
  // The click has to collapse the selection first, otherwise Ctrl+C would copy that and not the
  // bubble under the pointer. ASSERT, because the checks after it rest on this.
  ASSERT_EQ(View->SelAnchor(), View->SelCaret());
  QTest::mouseMove(Client(), QPoint(200, top0 + 4));
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), u"You\r\nHello");
  // Text positions count from 1. "You\r\nHello\r\n" has 12 characters, so the caret ends at 13:
  // the selection takes in the bubble's last line break although the clipboard text does not.
  EXPECT_EQ(View->SelAnchor(), 1);
  EXPECT_EQ(View->SelCaret(), 1 + static_cast<int32_t>(std::u16string_view(u"You\r\nHello\r\n").size()));

  QTest::mouseClick(Client(), Qt::LeftButton, Qt::NoModifier, QPoint(kX0, body0 + 2));
  // A marker text: finding it unchanged afterwards proves that nothing was copied.
  SetClipboard(QStringLiteral("before"));
  // Five pixels above the second bubble is the middle of the gap.
  QTest::mouseMove(Client(), QPoint(200, top1 - 5));
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), u"before");
  Leave();
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), u"You\r\nHello\r\nAssistant\r\nWorld");
}

TEST_F(ChatView, PopupMenuCopiesTheItemUnderThePointerOrEverything) {
  auto* popup = View->findChild<QMenu*>();
  ASSERT_NE(popup, nullptr);
  const QList<QAction*> actions = popup->actions();
  // ASSERT, since the lines below index both actions.
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Copy"));
  EXPECT_EQ(actions[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+C")));
  EXPECT_EQ(actions[1]->text(), QStringLiteral("Copy all"));
  (void)Transcript().AddUser(u"one");
  (void)Transcript().AddAssistant(u"**two**");
  const auto [top1, h1] = Band(1);
  // Triggering an action carries no position, so the view must go by the last pointer move it saw.
  QTest::mouseMove(Client(), QPoint(100, top1 + h1 / 2));
  actions[0]->trigger();
  // The asterisks are markup and do not reach the copied text.
  EXPECT_EQ(Clipboard(), u"Assistant\r\ntwo");
  actions[1]->trigger();
  EXPECT_EQ(Clipboard(), u"You\r\none\r\nAssistant\r\ntwo");
}

TEST_F(ChatView, BoldPiecesAreHitAndHighlightedInTheirOwnFont) {
  // Bold glyphs are wider than normal ones: measuring them in the normal
  // font would select more characters than the pointer passed over.
  const std::u16string word = u"Totalisation";
  (void)Transcript().AddAssistant(Cat({u"**", word, u"** rest"}));
  const auto [top, h] = Band(0);
  const int body = top + TH + 14;
  const std::u16string_view prefix = std::u16string_view(word).substr(0, 8);
  const int x = kX0 + FontWidth(kUi, 9, true, false, prefix);
  // Counts how many characters would fit up to x if they were measured in the normal font. If that
  // were 8 too, a view using the wrong font would pass unnoticed, so the test stops there.
  int normalCount = 0;
  while (normalCount < static_cast<int>(word.size()) &&
         kX0 + FontWidth(kUi, 9, false, false, std::u16string_view(word).substr(0, normalCount + 1)) <= x)
    ++normalCount;
  ASSERT_NE(normalCount, 8) << "the fonts must tell the cases apart";

  // Starting one pixel left of the text must still select from its first character.
  Drag(QPoint(kX0 - 1, body + 2), QPoint(x, body + 2));
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), std::u16string(prefix));
  const QImage image = Grab();
  test::WriteSnapshot(image);
  // The highlight ends where the bold prefix ends.
  EXPECT_GT(CountColor(image, x - 1, body, x, body + LineHeight, kSelection), 0);
  // The column just before x carries highlight, and the 30 columns from x on carry none.
  EXPECT_EQ(CountColor(image, x, body, x + 30, body + LineHeight, kSelection), 0);

  // A three-character drag, as in "Tot".
  const int tot = kX0 + FontWidth(kUi, 9, true, false, u"Tot");
  Drag(QPoint(kX0, body + 2), QPoint(tot, body + 2));
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), u"Tot");
}

TEST_F(ChatView, StatusItemShowsItsPercentAndTrack) {
  // LeftColor is expected on both probes in the track's first third, RightColor on both beyond it.
  // A full track shows one colour throughout; the indeterminate one changes at the third.
  struct TCase {
    int32_t Percent;
    bool Indeterminate;
    std::u16string_view Label;
    uint32_t LeftColor, RightColor;
  };
  const TCase cases[] = {
      {150, false, u"Working - 100%", ChatRgb(40, 143, 61), ChatRgb(40, 143, 61)},
      {50, true, u"Working - 50%", ChatRgb(93, 170, 108), ChatRgb(214, 219, 208)},
  };
  for (const TCase& c : cases) {
    (void)Transcript().SetStatus(u"Thinking", c.Percent, c.Indeterminate);
    // The second round still finds a single status item: SetStatus updates the existing one
    // instead of adding another.
    EXPECT_EQ(View->PlainText(), Cat({c.Label, u"\r\nThinking\r\n"}));
    const auto [top, h] = Band(0);
    // 18 pixels more than a plain bubble of one line, which makes room for the track under the
    // text.
    EXPECT_EQ(h, TH + 42 + std::max(14, LineHeight));
    const QImage image = Grab();
    test::WriteSnapshot(image, c.Indeterminate ? "indeterminate" : "full");
    const int bottom = top + h;
    // With a client 304 wide the track runs from 22 to 282 and a third is 86, so the probes fall
    // at x 25, 105, 111 and 278, a few pixels clear of the ends and of the colour change.
    const int trackLeft = kX0, trackRight = ClientWidth() - 22, y = bottom - 13;
    const int third = (trackRight - trackLeft) / 3;
    EXPECT_TRUE(PixelNear(image, trackLeft + 3, y, c.LeftColor));
    EXPECT_TRUE(PixelNear(image, trackLeft + third - 3, y, c.LeftColor));
    EXPECT_TRUE(PixelNear(image, trackLeft + third + 3, y, c.RightColor));
    EXPECT_TRUE(PixelNear(image, trackRight - 4, y, c.RightColor));
  }
}

TEST_F(ChatView, ToolItemExpandsWhenItsRightEdgeIsClicked) {
  TCorvaniteAIToolCall call;
  call.Id = u"c1";
  call.Name = u"set_cells";
  call.ArgumentsJson = u"{\"A1\":42}";
  (void)Transcript().AddToolStart(call);
  Transcript().CompleteTool(call, u"Wrote 1 cell");
  // Completing the call turns the started item into a finished one. While it is collapsed, neither
  // the arguments nor the result appear in the plain text.
  EXPECT_EQ(View->PlainText(), u"Tool - set_cells - done\r\n");
  auto [top, h] = Band(0);
  // Just the label and its padding, as a collapsed item has no body.
  EXPECT_EQ(h, TH + 20);
  const QImage collapsed = Grab();
  // The marker's cell starts 20 pixels left of the bubble's right edge, at the label's height.
  const QRect marker(ClientWidth() - 10 - 20, top + 8, 12, TH);
  EXPECT_GT(CountColor(collapsed, marker.left(), marker.top(), marker.right(), marker.bottom(), ChatRgb(102, 102, 102)),
            0);

  // A click left of the 38-pixel edge area does not expand.
  QTest::mouseClick(Client(), Qt::LeftButton, Qt::NoModifier, QPoint(ClientWidth() - 39, top + h / 2));
  EXPECT_FALSE(Transcript().Items(0)->GetExpanded());
  // One pixel right of the click before, so the two pin the edge area's first column.
  QTest::mouseClick(Client(), Qt::LeftButton, Qt::NoModifier, QPoint(ClientWidth() - 38, top + h / 2));
  EXPECT_TRUE(Transcript().Items(0)->GetExpanded());
  EXPECT_EQ(View->PlainText(), u"Tool - set_cells - done\r\n{\"A1\":42}\r\nWrote 1 cell\r\n");
  std::tie(top, h) = Band(0);
  // A lower bound, because the arguments and the result use different fonts and have a gap between
  // them.
  EXPECT_GT(h, TH + 24 + 2 * LineHeight - 2);
  const QImage expanded = Grab();
  test::WriteSnapshot(expanded);
  EXPECT_NE(collapsed.copy(marker), expanded.copy(marker));  // ">" became "v"

  // The arguments are laid out in the code font: a point after five code
  // characters hits the sixth position.
  const int body = top + TH + 14;
  const int x5 = kX0 + FontWidth(kCodeFont, 8, false, false, u"{\"A1\"");
  // The label line has 23 characters and a break of 2, so the arguments start at position 26 and
  // the point after five characters must give 31.
  const int32_t start = static_cast<int32_t>(std::u16string_view(u"Tool - set_cells - done\r\n").size()) + 1;
  EXPECT_EQ(View->CharIndexAt(x5, body + 2), start + 5);
  // The result on the next line (after the small gap), in the body font.
  const int first = std::max(LineHeight, FontHeight(kCodeFont, 8, false) + 1);
  // From 26, the 9 characters of arguments, a break of 2 and the 5 of "Wrote" lead to 42.
  EXPECT_EQ(View->CharIndexAt(kX0 + FontWidth(kUi, 9, false, false, u"Wrote"), body + first + 6 + 2),
            start + 9 + 2 + 5);
}

TEST_F(ChatView, WrappingCutsWordsBreaksJsonAndIndentsBullets) {
  // The bubble ends 10 pixels before the client's edge and its text another 10 before that.
  const int right = ClientWidth() - 20;
  const int available = right - kX0;
  // A word wider than the bubble: cut at the widest fitting prefix.
  const std::u16string word(80, u'm');
  (void)Transcript().AddAssistant(word);
  auto [top, h] = Band(0);
  // Finds the longest prefix that fits, measured as the view should measure it. The word has to be
  // wider than the bubble for the loop to end, as substr stops growing at the word's end.
  int fitting = 0;
  while (FontWidth(kUi, 9, false, false, std::u16string_view(word).substr(0, fitting + 1)) <= available) ++fitting;
  const int32_t start = static_cast<int32_t>(std::u16string_view(u"Assistant\r\n").size()) + 1;
  // A point left of the text hits its line's first character, so on the second line it tells where
  // the first was cut. The label and its break take 11 characters, so the body starts at position
  // 12.
  EXPECT_EQ(View->CharIndexAt(kX0 - 5, top + TH + 14 + LineHeight + 2), start + fitting);
  // Wrapping adds no line breaks to the plain text.
  EXPECT_EQ(View->PlainText(), Cat({u"Assistant\r\n", word, u"\r\n"}));

  // A JSON text breaks after a comma, colon or bracket in the fitting part's second half.
  Transcript().Clear();
  const std::u16string json =
      u"{\"alpha\":[1,2,3],\"beta\":{\"gamma\":\"delta\"},\"epsilon\":12345,\"zeta\":[\"eta\",\"theta\"]}";
  (void)Transcript().AddAssistant(json);
  std::tie(top, h) = Band(0);
  // The label is still "Assistant", so start holds for this item too; the difference is the number
  // of characters on the first line.
  const int32_t second = View->CharIndexAt(kX0 - 5, top + TH + 14 + LineHeight + 2) - start;
  // Both bounds are needed before json is indexed with second - 1 below.
  ASSERT_GT(second, 0);
  ASSERT_LT(second, static_cast<int32_t>(json.size()));
  int jsonFitting = 0;
  while (FontWidth(kUi, 9, false, false, std::u16string_view(json).substr(0, jsonFitting + 1)) <= available)
    ++jsonFitting;
  EXPECT_NE(std::u16string_view(u",:[]{}\"").find(json[static_cast<size_t>(second - 1)]), std::u16string_view::npos)
      << second;
  // With 40 characters fitting, the break must come after 20 to 40 of them.
  EXPECT_GE(second * 2, jsonFitting);
  EXPECT_LE(second, jsonFitting);

  // A bullet's continuation lines start 14 pixels right of the bullet.
  Transcript().Clear();
  (void)Transcript().AddAssistant(Cat({u"- ", std::u16string(60, u'w')}));
  std::tie(top, h) = Band(0);
  const int body = top + TH + 14;
  const QImage image = Grab();
  test::WriteSnapshot(image);
  const uint32_t bubble = ChatRgb(225, 238, 228);
  // Goes column by column from behind the accent bar and returns the first with ink in the given
  // line, or -1 for a blank line, which then fails the lower bounds.
  const auto inkLeft = [&](int ATop) {
    for (int x = 16; x < right; ++x)
      for (int y = ATop; y < ATop + LineHeight - 1; ++y)
        if (!PixelNear(image, x, y, bubble, 60)) return x;
    return -1;
  };
  const int first = inkLeft(body), next = inkLeft(body + LineHeight);
  EXPECT_GE(first, kX0);
  EXPECT_LE(first, kX0 + 2);
  EXPECT_GE(next, kX0 + 14);
  EXPECT_LE(next, kX0 + 16);
  // The indent belongs to the line: a point in or left of it hits the same first character as one
  // at the text's start.
  EXPECT_EQ(View->CharIndexAt(kX0 + 14, body + LineHeight + 2),
            View->CharIndexAt(kX0 - 5, body + LineHeight + 2));
}

TEST_F(ChatView, ScrollingFollowsTheBottomAndTakesWheelAndKeys) {
  for (int i = 0; i < 40; ++i) (void)Transcript().AddAssistant(Cat({u"Message number ", std::u16string(1, static_cast<char16_t>(u'a' + i % 26))}));
  QScrollBar* bar = View->verticalScrollBar();
  const int client = Client()->height();
  const int max = View->ContentHeight() - client;
  // Leaves room for the 100-pixel step and the paging below.
  ASSERT_GT(max, 200);
  EXPECT_EQ(bar->maximum(), max);
  EXPECT_EQ(bar->pageStep(), client);
  // At the bottom a new message stays in view.
  View->ScrollToEnd();
  EXPECT_EQ(View->ScrollPos(), max);
  (void)Transcript().AddUser(u"new");
  EXPECT_EQ(View->ScrollPos(), View->ContentHeight() - client);
  // The content ends with a margin of 10, so 15 pixels above the client's bottom lies inside the
  // last bubble.
  EXPECT_EQ(View->ItemIndexAt(client - 15), Transcript().Count() - 1);
  // 100 pixels up it does not move.
  bar->setValue(bar->maximum() - 100);
  const int up = View->ScrollPos();
  EXPECT_EQ(up, bar->maximum() - 100);
  (void)Transcript().AddUser(u"another");
  // Content growing at the end must not pull a reader down who has scrolled away from it.
  EXPECT_EQ(View->ScrollPos(), up);

  Key(Qt::Key_Home);
  EXPECT_EQ(View->ScrollPos(), 0);
  EXPECT_EQ(bar->value(), 0);
  Wheel(-120);
  // A notch of 120 moves 30 pixels, so 4 eighths of a degree make one pixel.
  EXPECT_EQ(View->ScrollPos(), 30);
  // Each step is worth 2.5 pixels; rounding each by itself would not add up to 15, so the view has
  // to carry the remainder over.
  for (int i = 0; i < 6; ++i) Wheel(-10);  // 60 eighths: 15 pixels, nothing lost
  EXPECT_EQ(View->ScrollPos(), 45);
  Wheel(-2);
  Wheel(-2);
  // Half a pixel twice makes one.
  EXPECT_EQ(View->ScrollPos(), 46);
  Wheel(120);
  EXPECT_EQ(View->ScrollPos(), 16);
  Key(Qt::Key_Down);
  // An arrow key moves 24 pixels, from 16 to 40.
  EXPECT_EQ(View->ScrollPos(), 40);
  Key(Qt::Key_Up);
  EXPECT_EQ(View->ScrollPos(), 16);
  Key(Qt::Key_PageDown);
  // A page is the client's height less one arrow step, so 24 pixels stay visible across the jump.
  EXPECT_EQ(View->ScrollPos(), 16 + client - 24);
  Key(Qt::Key_PageUp);
  EXPECT_EQ(View->ScrollPos(), 16);
  Key(Qt::Key_End);
  EXPECT_EQ(View->ScrollPos(), bar->maximum());
  Wheel(-120);
  // Scrolling on at the end is clamped to the maximum.
  EXPECT_EQ(View->ScrollPos(), bar->maximum());
}

TEST_F(ChatView, DarkThemeAndFontSizeFloors) {
  TCorvaniteAIChatTheme theme;
  theme.ApplyExcelDark();
  theme.UiFontSize = 7;
  theme.CodeFontSize = 6.4f;
  View->ApplyTheme(&theme);
  (void)Transcript().AddUser(u"`abcdefghij` x");
  const auto [top, h] = Band(0);
  // 7 pt becomes 8: the label and the line are measured at 8 pt.
  EXPECT_EQ(h, FontHeight(kUi, 8, true) + 24 + std::max(14, FontHeight(kUi, 8, false) + 1));
  // 6.4 pt code becomes 7: the code run's characters are 7-pt wide.
  const int body = top + FontHeight(kUi, 8, true) + 14;
  // "You" and its break take 5 characters, so the body starts at 6 and the point after "abcdef"
  // must give 12. The backquotes are markup and take no position.
  const int32_t start = static_cast<int32_t>(std::u16string_view(u"You\r\n").size()) + 1;
  EXPECT_EQ(View->CharIndexAt(kX0 + FontWidth(kCodeFont, 7, false, false, u"abcdef"), body + 2), start + 6);
  const QImage image = Grab();
  test::WriteSnapshot(image);
  EXPECT_TRUE(PixelNear(image, 5, 5, ChatRgb(26, 26, 26)));
  EXPECT_TRUE(PixelNear(image, ClientWidth() - 40, top + h / 2, ChatRgb(41, 54, 76)));
  // A null theme is ignored: the dark background stays.
  View->ApplyTheme(nullptr);  // nothing
  EXPECT_TRUE(PixelNear(Grab(), 5, 5, ChatRgb(26, 26, 26)));
}

TEST_F(ChatView, SharedTranscriptsAndTheLayoutCache) {
  auto host = std::make_shared<TCorvaniteAIChatTranscript>();
  // A weak pointer watches the view's first transcript without keeping it alive.
  std::weak_ptr<TCorvaniteAIChatTranscript> own = View->GetTranscript();
  (void)host->AddUser(u"hi");
  View->SetTranscript(host);
  EXPECT_TRUE(own.expired());  // nobody else held the view's own one
  EXPECT_EQ(View->PlainText(), u"You\r\nhi\r\n");
  (void)host->AddAssistant(u"there");
  EXPECT_EQ(View->PlainText(), u"You\r\nhi\r\nAssistant\r\nthere\r\n");

  // A property written behind the transcript's back is laid out again at the
  // next change, since the item's revision moved.
  host->Items(0)->SetText(u"changed");
  (void)host->SetStatus(u"s", 10, false);
  EXPECT_EQ(View->PlainText(), u"You\r\nchanged\r\nAssistant\r\nthere\r\nWorking - 10%\r\ns\r\n");
  // A narrower view wraps again.
  const auto [top0, h0] = Band(1);
  host->Items(1)->SetText(u"one two three four five six seven eight nine ten eleven twelve");
  // Doubles as the change that makes the view notice the text written above.
  host->ClearStatus();
  // The height at the full width, to compare with after the view has been narrowed.
  const int wide = Band(1).second;
  View->resize(160, 400);
  QApplication::processEvents();
  EXPECT_GT(Band(1).second, wide);
  (void)top0;
  (void)h0;

  View->SetTranscript(nullptr);
  // Detaching clears the transcript's handler, and a view without a transcript reports empty text,
  // no height and no item.
  EXPECT_FALSE(host->OnChanged);
  EXPECT_TRUE(View->PlainText().empty());
  EXPECT_EQ(View->ContentHeight(), 0);
  EXPECT_EQ(View->ItemIndexAt(20), -1);
  (void)Grab();

  // The host's transcript outlives the view, which detaches from it.
  View->SetTranscript(host);
  EXPECT_TRUE(host->OnChanged);
  View.reset();
  // The destructor has to clear the handler, or the next AddUser would call into a destroyed view.
  EXPECT_FALSE(host->OnChanged);
  (void)host->AddUser(u"after the view");
  // Two messages and the one just added; the status item was cleared before.
  EXPECT_EQ(host->Count(), 3);
}

// A view narrower than the bubble's insets once laid out text without end;
// now it places a character per line.
TEST_F(ChatView, BoundedNarrowViewStillLaysOutItsText) {
  // The text's insets are 22 on the left and 20 on the right, so at 30 and 1 no width is left for
  // it.
  for (const int width : {60, 30, 1}) {
    View->resize(width, 400);
    QApplication::processEvents();
    Transcript().Clear();
    (void)Transcript().AddAssistant(u"ab cd");
    (void)Transcript().AddUser(u"- x y");
    // The plain text must not depend on the width. The bullet's "- " appears there as a bare "-".
    EXPECT_EQ(View->PlainText(), u"Assistant\r\nab cd\r\nYou\r\n-x y\r\n") << width;
  }
}

}  // namespace
}  // namespace corvanite
