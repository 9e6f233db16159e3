#pragma once
// The demo's assistant side panel: service, model, base URL and key, the
// chat transcript, a prompt with Send and Stop, and a progress row. It owns
// the agent and the transcript; the agent's events reach it on the UI thread
// through the process's main-thread dispatcher.

#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Corvanite.UiTheme.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace corvanite {

class ICorvaniteAIHost;
class TCorvaniteAIAgent;
class TCorvaniteAIChatTranscript;
class TCorvaniteAIChatView;

class TDemoAIPanel : public QWidget {
 public:
  static constexpr int kWidth = 360;

  // ASettingsDir: the folder of the settings file (the program's folder by
  // default); AConfigDir: the per-user fallback; ASecretKeyFile: the sealing key.
  struct TStorage {
    std::filesystem::path ProgramDir;
    std::filesystem::path ConfigDir;
    std::filesystem::path SecretKeyFile;
  };
  [[nodiscard]] static TStorage DefaultStorage();

  explicit TDemoAIPanel(QWidget* AParent = nullptr);
  TDemoAIPanel(QWidget* AParent, TStorage AStorage);
  TDemoAIPanel(const TDemoAIPanel&) = delete;
  TDemoAIPanel& operator=(const TDemoAIPanel&) = delete;
  ~TDemoAIPanel() override;

  // Gives the agent its host (the control's adapter); raises for null.
  void Link(std::shared_ptr<ICorvaniteAIHost> AHost);
  [[nodiscard]] bool ShowSettings() const noexcept { return FShowSettings; }
  void SetShowSettings(bool AValue);
  void ApplyPreset(TCorvaniteUiThemePreset APreset);

  void NewChat();
  void LoadSettingsFromFile(const std::filesystem::path& APath);
  // Raises std::runtime_error with the reason when the file is not written.
  void SaveSettingsToFile(const std::filesystem::path& APath);
  // Saves where the settings belong, swallowing failures (closing).
  void PersistSettings() noexcept;
  [[nodiscard]] std::filesystem::path SettingsReadPath() const;
  [[nodiscard]] std::filesystem::path SettingsWritePath() const;

  // The user's commands.
  void SaveClick();
  void ModelDropDown();
  void ComposerSend();
  void ComposerStop();

  [[nodiscard]] TCorvaniteAIAgent& Agent() const noexcept { return *FAgent; }
  [[nodiscard]] TCorvaniteAIChatTranscript& Transcript() const noexcept { return *FTranscript; }
  [[nodiscard]] std::u16string CurrentModel() const;
  void SelectModel(const std::u16string& AId);
  [[nodiscard]] bool LoadingModels() const noexcept { return FLoadingModels; }

  // The panel's parts, for the window and the tests.
  QLabel* LblStatus = nullptr;
  QComboBox* CmbProvider = nullptr;
  QComboBox* CmbModel = nullptr;  // opening it lists the service's models
  QLineEdit* EdtBaseUrl = nullptr;
  QLineEdit* EdtApiKey = nullptr;
  QPushButton* BtnSave = nullptr;
  QPushButton* BtnNewChat = nullptr;
  QPushButton* BtnSend = nullptr;
  QPushButton* BtnStop = nullptr;
  QPlainTextEdit* MemoPrompt = nullptr;
  QWidget* Settings = nullptr;
  QWidget* ProgressHost = nullptr;
  QLabel* LblProgress = nullptr;
  QProgressBar* ProgressBar = nullptr;
  TCorvaniteAIChatView* ChatView = nullptr;

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  void BuildForm();
  void AttachAgentEvents();
  void DetachAgentEvents();
  void ApplyConfig();
  void SetBusy(bool ABusy);
  void ShowProgress(int32_t APercent, const QString& AText, bool AIndeterminate);
  void HideProgress();
  void SetStatus(const QString& AText);
  void ClearConversation();
  void StartModelListing();
  [[nodiscard]] bool ConfirmTool(const std::u16string& AName, const std::u16string& AArgumentsJson);
  void AgentFinished(const std::u16string& AError);

  TStorage FStorage;
  std::unique_ptr<TCorvaniteAIAgent> FAgent;
  std::shared_ptr<TCorvaniteAIChatTranscript> FTranscript;
  bool FShowSettings = true;
  bool FLoadingModels = false;
  bool FListAfterRun = false;
  bool FNewChatAfterRun = false;
  bool FRunBusy = false;
  // A sealed key that did not decrypt here, kept by a save with the field empty.
  std::string FUnreadableStoredKey;
  std::thread FListing;
};

}  // namespace corvanite
