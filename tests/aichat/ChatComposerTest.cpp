/*
 * Drives the chat input panel through its widgets and checks layout, progress row, keyboard and
 * button handling, the busy state and colours. The fixture shows a new composer for each test and
 * counts its send and stop callbacks. Geometry is read only after pending events have run, because
 * Qt applies layout changes through the event loop. The expected positions are exact pixels
 * derived from the panel's margins and row heights, so changing one of those moves several checks.
 */
#include "Corvanite.AI.Chat.Composer.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "ChatTestSupport.h"

namespace corvanite {
namespace {

using test::ChatRgb;
using test::PixelNear;

// Owns the composer and records its callbacks. Both callbacks store the sender in one member, so
// Sender tells who called last but not which callback it was.
class ChatComposer : public ::testing::Test {
 protected:
  void SetUp() override {
    Composer = std::make_unique<TCorvaniteAIChatComposer>();
    Composer->OnSend = [this](TCorvaniteAIChatComposer* ASender) {
      ++Sends;
      Sender = ASender;
    };
    Composer->OnStop = [this](TCorvaniteAIChatComposer* ASender) {
      ++Stops;
      Sender = ASender;
    };
    // The widget has to be shown and its events processed before its children have their final
    // geometry.
    Composer->show();
    QApplication::processEvents();
  }

  std::unique_ptr<TCorvaniteAIChatComposer> Composer;
  int Sends = 0, Stops = 0;
  TCorvaniteAIChatComposer* Sender = nullptr;
};

TEST_F(ChatComposer, BuiltWithTheFormsSettings) {
  EXPECT_EQ(Composer->size(), QSize(360, 132));
  EXPECT_EQ(Composer->minimumHeight(), 132);
  EXPECT_EQ(Composer->maximumHeight(), 132);
  // isHidden() tells whether the row itself was hidden, whereas isVisible() would also depend on
  // its parents.
  EXPECT_TRUE(Composer->ProgressHost()->isHidden());
  EXPECT_EQ(Composer->BtnSend()->text(), QStringLiteral("Send  (Ctrl+Enter)"));
  EXPECT_EQ(Composer->BtnStop()->text(), QStringLiteral("Stop"));
  EXPECT_FALSE(Composer->BtnStop()->isEnabled());
  EXPECT_TRUE(Composer->BtnSend()->isEnabled());
  EXPECT_EQ(Composer->Memo()->font().pixelSize(), 13);
  EXPECT_EQ(Composer->LblProgress()->font().pixelSize(), 11);
  // Margins 8, 6, 8, 4; the button row is 32 high with 3 above and below; Stop
  // is 100 wide, 8 right of Send.
  const QRect buttons = Composer->Buttons()->geometry();
  EXPECT_EQ(buttons.height(), 32);
  EXPECT_EQ(buttons.left(), 8);
  // QRect::right() and bottom() give the last pixel inside the rectangle, which explains the -1
  // here and the +1 where neighbouring edges are compared.
  EXPECT_EQ(buttons.right(), 360 - 8 - 1);
  EXPECT_EQ(buttons.bottom(), 132 - 4 - 1);
  const QRect stop = Composer->BtnStop()->geometry(), send = Composer->BtnSend()->geometry();
  EXPECT_EQ(stop.width(), 100);
  EXPECT_EQ(stop.right(), buttons.width() - 1);
  EXPECT_EQ(stop.top(), 3);
  EXPECT_EQ(stop.height(), 26);
  EXPECT_EQ(send.left(), 0);
  // The row is 344 wide, so Stop covers 244 to 343 and Send, ending 8 before it, covers 0 to 235.
  EXPECT_EQ(send.right() + 1 + 8, stop.left());
  const QRect memo = Composer->Memo()->geometry();
  EXPECT_EQ(memo.top(), 6);
  // The memo fills what is left: the button row starts at 96, so the memo runs from 6 to 95.
  EXPECT_EQ(memo.bottom() + 1, buttons.top());
  EXPECT_EQ(memo.left(), 8);
}

// The progress row adds its 28 pixels once when it appears, 132 to 160, and gives them back when
// cleared.
TEST_F(ChatComposer, ProgressRowGrowsAndShrinksTheComposer) {
  Composer->SetProgress(40, u"Thinking", false);
  EXPECT_EQ(Composer->height(), 160);
  EXPECT_FALSE(Composer->ProgressHost()->isHidden());
  EXPECT_EQ(Composer->LblProgress()->text(), QStringLiteral("40%  Thinking"));
  EXPECT_EQ(Composer->ProgressBar()->value(), 40);
  // 140 is capped at 100, and a second update while the row is showing must not add to the height
  // again.
  Composer->SetProgress(140, u"More", false);
  EXPECT_EQ(Composer->height(), 160);
  EXPECT_EQ(Composer->LblProgress()->text(), QStringLiteral("100%  More"));
  QApplication::processEvents();
  // The width is 360 less the two side margins of 8, which is 344. The memo moves down by the
  // height of the row.
  EXPECT_EQ(Composer->ProgressHost()->geometry(), QRect(8, 6, 344, 28));
  EXPECT_EQ(Composer->Memo()->geometry().top(), 6 + 28);

  // In the indeterminate mode the label drops its percentage, and a range of 0 to 0 makes Qt show
  // a busy bar.
  Composer->SetProgress(0, u"Waiting for the model", true);
  EXPECT_EQ(Composer->LblProgress()->text(), QStringLiteral("Waiting for the model"));
  EXPECT_EQ(Composer->ProgressBar()->minimum(), 0);
  EXPECT_EQ(Composer->ProgressBar()->maximum(), 0);  // a busy indicator

  Composer->ClearProgress();
  EXPECT_EQ(Composer->height(), 132);
  EXPECT_TRUE(Composer->ProgressHost()->isHidden());
  EXPECT_TRUE(Composer->LblProgress()->text().isEmpty());
  // The range has to be restored after the busy mode, or the next percentage would have nothing to
  // be measured against.
  EXPECT_EQ(Composer->ProgressBar()->maximum(), 100);
  EXPECT_EQ(Composer->ProgressBar()->value(), 0);
  Composer->ClearProgress();  // a hidden row changes nothing
  EXPECT_EQ(Composer->height(), 132);

  // Never below 100.
  Composer->SetProgress(10, u"x", false);
  // Taking 28 from 120 would leave 92, so the lower bound of 100 applies.
  Composer->setFixedHeight(120);
  Composer->ClearProgress();
  EXPECT_EQ(Composer->height(), 100);
}

TEST_F(ChatComposer, CtrlEnterSendsAndEnterBreaksTheLine) {
  Composer->Memo()->setFocus();
  QTest::keyClicks(Composer->Memo(), QStringLiteral("ab"));
  // Sending leaves the text in the memo; in this test only Clear() empties it.
  QTest::keyClick(Composer->Memo(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(Sends, 1);
  EXPECT_EQ(Sender, Composer.get());
  EXPECT_EQ(Composer->GetText(), u"ab");
  QTest::keyClick(Composer->Memo(), Qt::Key_Return);
  QTest::keyClicks(Composer->Memo(), QStringLiteral("c"));
  EXPECT_EQ(Sends, 1);
  // The memo's line break comes back as CR LF, and SetText accepts the same form.
  EXPECT_EQ(Composer->GetText(), u"ab\r\nc");
  // The keypad key has its own code and adds a modifier, so a shortcut that compared modifiers
  // exactly would miss it.
  QTest::keyClick(Composer->Memo(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(Sends, 2);
  QTest::mouseClick(Composer->BtnSend(), Qt::LeftButton);
  EXPECT_EQ(Sends, 3);
  Composer->Clear();
  EXPECT_TRUE(Composer->GetText().empty());
  Composer->SetText(u"x\r\ny");
  EXPECT_EQ(Composer->GetText(), u"x\r\ny");
}

TEST_F(ChatComposer, BusyStateSwapsTheButtons) {
  Composer->SetBusy(true);
  EXPECT_TRUE(Composer->GetBusy());
  EXPECT_FALSE(Composer->BtnSend()->isEnabled());
  EXPECT_TRUE(Composer->BtnStop()->isEnabled());
  EXPECT_TRUE(Composer->Memo()->isReadOnly());
  QTest::mouseClick(Composer->BtnStop(), Qt::LeftButton);
  EXPECT_EQ(Stops, 1);
  EXPECT_EQ(Sender, Composer.get());
  // The shortcut must respect the busy state as the button does, or a second request could start
  // during the first.
  QTest::keyClick(Composer->Memo(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(Sends, 0);  // Send is disabled while busy

  // Leaving the busy state also clears a progress row that is still showing, and with it the extra
  // height.
  Composer->SetProgress(30, u"Running tool", false);
  Composer->SetBusy(false);
  EXPECT_FALSE(Composer->GetBusy());
  EXPECT_TRUE(Composer->BtnSend()->isEnabled());
  EXPECT_FALSE(Composer->BtnStop()->isEnabled());
  EXPECT_FALSE(Composer->Memo()->isReadOnly());
  EXPECT_TRUE(Composer->ProgressHost()->isHidden());
  EXPECT_TRUE(Composer->LblProgress()->text().isEmpty());
  EXPECT_EQ(Composer->height(), 132);
}

// Checks the colours on a rendered image and not only in the settings, since a style could leave
// them unpainted.
TEST_F(ChatComposer, ChromeColoursThePanelAndTheMemo) {
  const uint32_t panel = ChatRgb(42, 42, 42), edit = ChatRgb(26, 26, 26), text = ChatRgb(208, 208, 208);
  Composer->ApplyChrome(panel, edit, text, u"DejaVu Sans Mono");
  Composer->SetProgress(50, u"Half", false);
  QApplication::processEvents();
  const QImage image = Composer->grab().toImage().convertToFormat(QImage::Format_RGB32);
  test::WriteSnapshot(image);
  // Both points lie in the 8 pixel left margin, where no child widget covers the panel.
  EXPECT_TRUE(PixelNear(image, 3, 3, panel));
  EXPECT_TRUE(PixelNear(image, 3, image.height() - 2, panel));
  const QRect memo = Composer->Memo()->geometry();
  // The memo is empty, so a point in its middle shows plain background with no text in the way.
  EXPECT_TRUE(PixelNear(image, memo.left() + 20, memo.center().y(), edit));
  EXPECT_EQ(Composer->Memo()->font().family(), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_EQ(Composer->LblProgress()->palette().color(QPalette::WindowText), QColor(208, 208, 208));
}

}  // namespace
}  // namespace corvanite
