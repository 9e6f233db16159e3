// The assistant panel against a scripted model on 127.0.0.1, over a real
// workbook host; dialogs through the test answerer, settings and the secret
// key in a scratch folder.
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "AITestHost.h"
#include "Corvanite.AI.Agent.h"
#include "Corvanite.AI.Chat.Model.h"
#include "Corvanite.Base.MainThread.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Demo.AIPanel.h"
#include "Corvanite.Demo.Settings.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.Worksheet.h"
#include "DemoTestSupport.h"
#include "FileTestSupport.h"
#include "LocalHttpServer.h"

namespace corvanite {
namespace {

using test::TAITestHost;
using test::TLocalHttpServer;
using test::TLocalResponse;
using testing_files::TTempFolder;

std::string ToolCallReply(const std::string& AName, const std::string& AArgumentsJson) {
  std::string escaped;
  for (const char c : AArgumentsJson) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return R"({"choices":[{"finish_reason":"tool_calls","message":{"content":null,"tool_calls":[{"id":"call_1",)"
         R"("type":"function","function":{"name":")" +
         AName + R"(","arguments":")" + escaped + R"("}}]}}]})";
}
std::string TextReply(const std::string& AText) {
  return R"({"choices":[{"finish_reason":"stop","message":{"content":")" + AText + R"("}}]})";
}

class DemoAIPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainThreadDispatcher(Dispatcher);
    Panel = std::make_unique<TDemoAIPanel>(
        nullptr, TDemoAIPanel::TStorage{Dir.Path() / "bin", Dir.Path() / "config", Dir.Path() / "key" / "secret.key"});
    Panel->EdtBaseUrl->setText(QString::fromStdString(Server.Url("/v1")));
    Panel->EdtApiKey->setText(QStringLiteral("sk-local"));
    Panel->CmbModel->setEditText(QStringLiteral("m"));
    Panel->Link(Host);
  }
  void TearDown() override {
    Panel.reset();
    SetMainThreadDispatcher(nullptr);
  }
  // Runs the agent's queued work and Qt's events until the condition holds (bounded).
  bool Pump(const std::function<bool()>& ADone) {
    for (int i = 0; i < 1000 && !ADone(); ++i) {
      (void)Dispatcher->ProcessPending(5);
      QCoreApplication::processEvents();
    }
    return ADone();
  }
  void Send(const QString& APrompt) {
    Panel->MemoPrompt->setPlainText(APrompt);
    Panel->ComposerSend();
  }
  bool Idle() const { return Panel->BtnSend->isEnabled() && !Panel->Agent().Busy(); }
  std::vector<TCorvaniteAIChatItemKind> Kinds() const {
    std::vector<TCorvaniteAIChatItemKind> kinds;
    for (int32_t i = 0; i < Panel->Transcript().Count(); ++i) kinds.push_back(Panel->Transcript().Items(i)->GetKind());
    return kinds;
  }
  // A reply whose body trickles for seconds: the run is mid-reply while it comes.
  static TLocalResponse SlowReply() {
    TLocalResponse slow;
    slow.Body = TextReply("Done.") + std::string(4000, ' ');
    slow.TrickleMs = 20;
    slow.TrickleBytes = 16;
    return slow;
  }
  QString Status() const { return Panel->LblStatus->text(); }

  TTempFolder Dir;
  TLocalHttpServer Server;
  std::shared_ptr<TLoopMainThreadDispatcher> Dispatcher = std::make_shared<TLoopMainThreadDispatcher>();
  std::shared_ptr<TAITestHost> Host = std::make_shared<TAITestHost>();
  TScriptedDialogs Dialogs;
  std::unique_ptr<TDemoAIPanel> Panel;
};

TEST_F(DemoAIPanel, SendAsksTheModelWhoseToolCallSetsB2AndTheTranscriptShowsTheConversation) {
  Server.Queue("/v1/chat/completions", 200,
               ToolCallReply("set_cells", R"({"cells":[{"address":"B2","kind":"number","number":42}]})"));
  Server.Queue("/v1/chat/completions", 200, TextReply("B2 now holds 42."));
  Send(QStringLiteral("Put 42 in B2"));
  EXPECT_FALSE(Panel->BtnSend->isEnabled());
  EXPECT_TRUE(Panel->BtnStop->isEnabled());
  EXPECT_TRUE(Panel->MemoPrompt->isReadOnly());
  ASSERT_TRUE(Pump([&] { return Idle(); }));

  EXPECT_EQ(test::NumberAt(*Host->Book.GetSheet(0), u"B2"), 42);
  EXPECT_EQ(Kinds(), (std::vector<TCorvaniteAIChatItemKind>{cikSystem, cikUser, cikTool, cikAssistant}));
  EXPECT_EQ(Panel->Transcript().Items(2)->GetToolName(), u"set_cells");
  EXPECT_EQ(Panel->Transcript().Items(3)->GetText(), u"B2 now holds 42.");
  EXPECT_EQ(Panel->MemoPrompt->toPlainText(), QString());  // a finished run empties the prompt
  EXPECT_EQ(Status(), QStringLiteral("Ready"));
  EXPECT_TRUE(Panel->ProgressHost->isHidden());
  EXPECT_TRUE(Dialogs.Messages().empty());  // writing cells runs unasked
  EXPECT_NE(Server.Requests().at(0).Head.find("sk-local"), std::string::npos);
}

TEST_F(DemoAIPanel, AnEmptyModelOrNoHostSaysSoAndSendsNothing) {
  Panel->CmbModel->setEditText(QStringLiteral("   "));
  Send(QStringLiteral("hello"));
  ASSERT_EQ(Dialogs.Messages().size(), 1u);
  EXPECT_EQ(Dialogs.Messages()[0].Message, "Select or enter a model.");

  TDemoAIPanel unlinked(nullptr, {Dir.Path() / "bin2", {}, Dir.Path() / "key" / "secret.key"});
  unlinked.CmbModel->setEditText(QStringLiteral("m"));
  unlinked.MemoPrompt->setPlainText(QStringLiteral("hello"));
  unlinked.ComposerSend();
  ASSERT_EQ(Dialogs.Messages().size(), 2u);
  EXPECT_EQ(Dialogs.Messages()[1].Message, "Chat panel is not attached to a spreadsheet host.");
  EXPECT_EQ(Server.TotalHits(), 0);
  EXPECT_THROW(Panel->Link(nullptr), std::invalid_argument);
}

TEST_F(DemoAIPanel, StopMidReplyGivesTheCancelledErrorItemAndKeepsThePrompt) {
  Server.Queue("/v1/chat/completions", SlowReply());
  Send(QStringLiteral("take your time"));
  ASSERT_TRUE(Pump([&] { return Server.Hits("/v1/chat/completions") == 1; }));
  Panel->ComposerStop();
  EXPECT_EQ(Status(), QStringLiteral("Cancel requested..."));
  ASSERT_TRUE(Pump([&] { return Idle(); }));
  ASSERT_GT(Panel->Transcript().Count(), 0);
  const TCorvaniteAIChatItem* last = Panel->Transcript().Items(Panel->Transcript().Count() - 1);
  EXPECT_EQ(last->GetKind(), cikError);
  EXPECT_EQ(last->GetText(), u"AI request cancelled");
  EXPECT_EQ(Status(), QStringLiteral("AI request cancelled"));
  EXPECT_EQ(Panel->MemoPrompt->toPlainText(), QStringLiteral("take your time"));
  EXPECT_FALSE(Panel->MemoPrompt->isReadOnly());
}

TEST_F(DemoAIPanel, NewChatDuringARunWaitsForTheWorkerThenClearsHistoryAndTranscript) {
  Server.Queue("/v1/chat/completions", SlowReply());
  Send(QStringLiteral("first"));
  ASSERT_TRUE(Pump([&] { return Server.Hits("/v1/chat/completions") == 1; }));
  Panel->NewChat();
  ASSERT_TRUE(Pump([&] { return Idle(); }));
  ASSERT_EQ(Panel->Transcript().Count(), 1);
  EXPECT_EQ(Panel->Transcript().Items(0)->GetText(), u"New chat started. How can I help with this workbook?");
  EXPECT_TRUE(Panel->Agent().GetHistory().empty());
  EXPECT_EQ(Status(), QStringLiteral("Ready"));
  EXPECT_EQ(Panel->MemoPrompt->toPlainText(), QString());
}

TEST_F(DemoAIPanel, ToolCallsThatReachOutsideTheWorkbookAskFirstAndARefusalChangesNothing) {
  const std::string picture = (Dir.Path() / "logo.png").string();
  testing_files::WriteAllBytes(picture, "not read");
  Server.Queue("/v1/chat/completions", 200,
               ToolCallReply("insert_picture", R"({"source":"file","data":")" + picture + R"("})"));
  Server.Queue("/v1/chat/completions", 200, TextReply("Refused."));
  Dialogs.AnswerMessage(ModalResultOf(TMsgDlgBtn::mbNo));
  Send(QStringLiteral("insert my logo"));
  ASSERT_TRUE(Pump([&] { return Idle(); }));
  ASSERT_EQ(Dialogs.Messages().size(), 1u);
  EXPECT_NE(Dialogs.Messages()[0].Message.find("insert_picture"), std::string::npos);
  EXPECT_NE(Dialogs.Messages()[0].Message.find(picture), std::string::npos);
  EXPECT_EQ(Host->Book.GetSheet(0)->Drawings().Count(), 0);
  EXPECT_EQ(Panel->Transcript().Items(2)->GetToolState(), ctsDenied);

  // A base64 picture and a protection switched on run unasked.
  Server.Queue("/v1/chat/completions", 200, ToolCallReply("protect_sheet", R"({"protect":true})"));
  Server.Queue("/v1/chat/completions", 200, TextReply("Protected."));
  Send(QStringLiteral("protect it"));
  ASSERT_TRUE(Pump([&] { return Idle(); }));
  EXPECT_EQ(Dialogs.Messages().size(), 1u);
}

TEST_F(DemoAIPanel, AnUnreachableListingReportsModelsAndLeavesTheBox) {
  Panel->CmbModel->addItems({QStringLiteral("kept-a"), QStringLiteral("kept-b")});
  Panel->CmbModel->setEditText(QStringLiteral("m"));
  Panel->EdtBaseUrl->setText(QStringLiteral("http://127.0.0.1:1/v1"));
  Panel->ModelDropDown();
  EXPECT_TRUE(Panel->LoadingModels());
  Panel->ModelDropDown();  // ignored while the listing runs
  ASSERT_TRUE(Pump([&] { return !Panel->LoadingModels(); }));
  EXPECT_TRUE(Status().startsWith(QStringLiteral("Models: "))) << Status().toStdString();
  EXPECT_GT(Status().size(), 8);
  EXPECT_EQ(Panel->CmbModel->count(), 2);
  EXPECT_EQ(Panel->CurrentModel(), u"m");
}

TEST_F(DemoAIPanel, TheListingReplacesTheModelsAndKeepsTheChosenOneAndWaitsForARun) {
  Server.Set("/v1/models", R"({"data":[{"id":"alpha"},{"id":"beta"}]})");
  TLocalResponse slow;
  slow.Body = TextReply("done");
  slow.TrickleMs = 20;
  slow.TrickleBytes = 8;
  Server.Queue("/v1/chat/completions", slow);
  Send(QStringLiteral("hello"));
  Panel->ModelDropDown();  // during the run: no listing yet
  EXPECT_FALSE(Panel->LoadingModels());
  EXPECT_EQ(Server.Hits("/v1/models"), 0);
  ASSERT_TRUE(Pump([&] { return Idle() && Server.Hits("/v1/models") >= 1 && !Panel->LoadingModels(); }));
  EXPECT_TRUE(Status().startsWith(QStringLiteral("Loaded 2 model(s)"))) << Status().toStdString();
  ASSERT_EQ(Panel->CmbModel->count(), 3);
  EXPECT_EQ(Panel->CmbModel->itemText(0), QStringLiteral("m"));  // the noted model, put on top
  EXPECT_EQ(Panel->CmbModel->itemText(1), QStringLiteral("alpha"));
  EXPECT_EQ(Panel->CurrentModel(), u"m");
}

TEST_F(DemoAIPanel, SaveReportsWhetherTheFileWasWrittenAndTheKeyIsStoredSealed) {
  std::filesystem::create_directories(Dir.Path() / "bin");
  Panel->SaveClick();
  EXPECT_EQ(Status(), QStringLiteral("Settings saved"));
  const std::string text = testing_files::ReadAllBytes((Dir.Path() / "bin" / "ai-settings.ini").string());
  EXPECT_EQ(text.find("sk-local"), std::string::npos);
  EXPECT_NE(text.find("ApiKey=enc:v1:"), std::string::npos);
  EXPECT_NE(text.find("Provider=OpenAI"), std::string::npos);

  // A folder in the file's place: the save fails and says why.
  std::filesystem::remove(Dir.Path() / "bin" / "ai-settings.ini");
  std::filesystem::create_directories(Dir.Path() / "bin" / "ai-settings.ini" / "x");
  Panel->SaveClick();
  EXPECT_TRUE(Status().startsWith(QStringLiteral("Settings not saved: "))) << Status().toStdString();
  EXPECT_GT(Status().size(), 20);
  EXPECT_EQ(Panel->EdtApiKey->echoMode(), QLineEdit::Password);
}

TEST_F(DemoAIPanel, SettingsLoadIntoTheFieldsAndAKeyFromAnotherUserStaysStoredButUnshown) {
  const std::filesystem::path bin = Dir.Path() / "bin";
  std::filesystem::create_directories(bin);
  WriteDemoAISettings(bin / "ai-settings.ini", {"anthropic", "http://127.0.0.1:9/x", "sk-theirs", "claude-x"},
                      Dir.Path() / "elsewhere" / "secret.key");
  const std::string sealed = TDemoIniFile::Load(bin / "ai-settings.ini").Read("AI", "ApiKey");
  Panel->LoadSettingsFromFile(bin / "ai-settings.ini");
  EXPECT_EQ(Panel->CmbProvider->currentIndex(), 1);
  EXPECT_EQ(Panel->EdtBaseUrl->text(), QStringLiteral("http://127.0.0.1:9/x"));
  EXPECT_EQ(Panel->CurrentModel(), u"claude-x");
  EXPECT_EQ(Panel->Agent().Config().Provider, aipAnthropic);
  EXPECT_EQ(Panel->Agent().Config().Model, u"claude-x");
  EXPECT_EQ(Status(), QStringLiteral("Stored API key could not be read; enter it again"));
  EXPECT_EQ(Panel->EdtApiKey->text(), QString());
  // A save with the field still empty keeps the stored value.
  Panel->SaveClick();
  EXPECT_EQ(TDemoIniFile::Load(bin / "ai-settings.ini").Read("AI", "ApiKey"), sealed);
}

}  // namespace
}  // namespace corvanite
