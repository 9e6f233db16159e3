// The dialog service: scripted answers while a script lives, the Qt dialogs otherwise.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Corvanite.Qt.Dialogs.h"

namespace corvanite {
namespace {

TEST(DialogService, AScriptAnswersInTurnThenWithTheDefaultButtonAndIsRemovedWithIt) {
  {
    TScriptedDialogs script;
    script.AnswerMessage(mrNo);
    EXPECT_EQ(CorvaniteMessageDialog("Continue?", TMsgDlgType::mtWarning, kMbYesNo, TMsgDlgBtn::mbYes), mrNo);
    EXPECT_EQ(CorvaniteMessageDialog("Again?", TMsgDlgType::mtWarning, kMbYesNo, TMsgDlgBtn::mbYes), mrYes);
    ASSERT_EQ(script.Messages().size(), 2u);
    EXPECT_EQ(script.Messages()[0].Message, "Continue?");
    EXPECT_EQ(script.Messages()[1].Buttons, kMbYesNo);

    std::vector<std::string> values{"a", "b"};
    EXPECT_FALSE(CorvaniteInputQuery("Title", {"One", "Two"}, values));
    EXPECT_EQ(values, (std::vector<std::string>{"a", "b"}));
    script.AnswerInput({true, {"x", "y"}});
    EXPECT_TRUE(CorvaniteInputQuery("Title", {"One", "Two"}, values));
    EXPECT_EQ(values, (std::vector<std::string>{"x", "y"}));

    uint32_t colour = 0x123456;
    script.AnswerColor(true, 0x0000FF);
    EXPECT_TRUE(CorvanitePickColor(colour));
    EXPECT_EQ(colour, 0x0000FFu);
  }
  EXPECT_FALSE(DialogService().MessageDialog);
}

TEST(DialogService, TheQtInputQueryShowsOneEditPerPromptAndCancellingKeepsTheValues) {
  int edits = -1;
  QTimer::singleShot(0, [&edits] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    edits = static_cast<int>(dialog->findChildren<QLineEdit*>().size());
    dialog->reject();
  });
  std::vector<std::string> values{"1", "2"};
  EXPECT_FALSE(CorvaniteInputQuery("Size", {"Width", "Height"}, values));
  EXPECT_EQ(edits, 2);
  EXPECT_EQ(values, (std::vector<std::string>{"1", "2"}));
}

}  // namespace
}  // namespace corvanite
