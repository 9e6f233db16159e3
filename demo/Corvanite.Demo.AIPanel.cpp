#include "Corvanite.Demo.AIPanel.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "Corvanite.AI.Agent.h"
#include "Corvanite.AI.Chat.Model.h"
#include "Corvanite.AI.Chat.View.h"
#include "Corvanite.AI.Client.h"
#include "Corvanite.AI.Host.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Demo.Settings.h"
#include "Corvanite.Qt.Dialogs.h"

namespace corvanite {

namespace {

// The model box tells the panel when it is about to open.
class TDemoModelBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> OnDropDown;
  void showPopup() override {
    if (OnDropDown) OnDropDown();
    QComboBox::showPopup();
  }
};

constexpr char kWelcome[] =
    "Ask me to edit cells, format ranges, build tables/charts, filter data, add comments, conditional formatting, "
    "pictures, and more.\r\n\r\nTip: ask for **Delphi** or **C++ Builder** code to recreate the active sheet, or a "
    "**pivot / cross table** from a data range.\r\n**Ctrl+Enter** sends.";
constexpr char kNewChatStarted[] = "New chat started. How can I help with this workbook?";
constexpr char kSelectModel[] = "Select or enter a model.";
constexpr char kNotAttached[] = "Chat panel is not attached to a spreadsheet host.";
constexpr char kSettingsSaved[] = "Settings saved";
constexpr char kSettingsNotSaved[] = "Settings not saved: ";
constexpr char kDefaultModel[] = "gpt-4o-mini";
constexpr char kHostNil[] = "TCorvaniteAIHost: spreadsheet is nil";

QString Q(std::u16string_view AText) {
  return QString::fromUtf16(AText.data(), static_cast<qsizetype>(AText.size()));
}
std::u16string U(const QString& AText) { return AText.toStdU16String(); }

// $00BBGGRR to a style sheet colour.
QString Css(uint32_t AColor) {
  return QStringLiteral("#%1%2%3")
      .arg(AColor & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((AColor >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
      .arg((AColor >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

// APercent of the way from A to B, per channel.
uint32_t Mix(uint32_t A, uint32_t B, int APercent) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = static_cast<int>((A >> shift) & 0xFF);
    const int b = static_cast<int>((B >> shift) & 0xFF);
    out |= static_cast<uint32_t>(a + (b - a) * APercent / 100) << shift;
  }
  return out;
}

QWidget* Box(QWidget* AParent, bool AVertical, int AHeight, QMargins APadding) {
  auto* box = new QWidget(AParent);
  QBoxLayout* layout = AVertical ? static_cast<QBoxLayout*>(new QVBoxLayout(box)) : new QHBoxLayout(box);
  layout->setContentsMargins(APadding);
  layout->setSpacing(0);
  if (AHeight > 0) box->setFixedHeight(AHeight);
  return box;
}

// A label over a field in a column.
QWidget* Labelled(QWidget* AParent, const char* ACaption, QWidget* AField, QLabel*& ALabel) {
  QWidget* column = Box(AParent, true, 0, {});
  ALabel = new QLabel(QString::fromUtf8(ACaption), column);
  AField->setParent(column);
  column->layout()->addWidget(ALabel);
  column->layout()->addWidget(AField);
  return column;
}

// Tool calls that reach outside the workbook or cannot be taken back ask first.
bool NeedsConsent(const std::u16string& AName, const std::u16string& AArgumentsJson) {
  const QJsonObject args = QJsonDocument::fromJson(Q(AArgumentsJson).toUtf8()).object();
  if (AName == u"insert_picture") {
    const QString source = args.value(QStringLiteral("source")).toString().trimmed().toLower();
    return source != QStringLiteral("base64");  // file (the default), url and clipboard read outside
  }
  if (AName == u"protect_sheet") return !args.value(QStringLiteral("protect")).toBool(true);
  return AName == u"paste" || AName == u"paste_picture" || AName == u"print" || AName == u"delete_sheet";
}

}  // namespace

TDemoAIPanel::TStorage TDemoAIPanel::DefaultStorage() {
  TStorage storage;
  storage.ProgramDir = QCoreApplication::applicationDirPath().toStdString();
  storage.ConfigDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).toStdString();
  try {
    storage.SecretKeyFile = DefaultDemoSecretKeyPath();
  } catch (const std::exception&) {
    storage.SecretKeyFile.clear();  // no home: keys cannot be sealed, saving one reports it
  }
  return storage;
}

TDemoAIPanel::TDemoAIPanel(QWidget* AParent) : TDemoAIPanel(AParent, DefaultStorage()) {}

TDemoAIPanel::TDemoAIPanel(QWidget* AParent, TStorage AStorage)
    : QWidget(AParent), FStorage(std::move(AStorage)) {
  BuildForm();
  hide();
  FAgent = std::make_unique<TCorvaniteAIAgent>(TCorvaniteAIConfig::Default());
  FTranscript = std::make_shared<TCorvaniteAIChatTranscript>();
  ChatView->SetTranscript(FTranscript);
  HideProgress();
  AttachAgentEvents();
  FTranscript->AddSystem(U16(kWelcome));
  LoadSettingsFromFile(SettingsReadPath());
}

TDemoAIPanel::~TDemoAIPanel() {
  PersistSettings();
  DetachAgentEvents();
  if (FListing.joinable()) FListing.join();
  FAgent.reset();  // cancels a run and waits for it
  ChatView->SetTranscript(nullptr);
  FTranscript.reset();
}

void TDemoAIPanel::BuildForm() {
  setFixedWidth(kWidth);
  resize(kWidth, 560);
  QFont font(QStringLiteral("Segoe UI"));
  font.setPixelSize(12);
  setFont(font);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  QWidget* header = Box(this, false, 48, {8, 6, 8, 4});
  QWidget* titleHost = Box(header, true, 0, {});
  auto* title = new QLabel(QStringLiteral("Corvanite AI"), titleHost);
  QFont bold = font;
  bold.setBold(true);
  title->setFont(bold);
  title->setContentsMargins(0, 0, 0, 2);
  LblStatus = new QLabel(QStringLiteral("Ready"), titleHost);
  QFont small = font;
  small.setPixelSize(11);
  LblStatus->setFont(small);
  LblStatus->setStyleSheet(QStringLiteral("color: grey;"));
  titleHost->layout()->addWidget(title);
  titleHost->layout()->addWidget(LblStatus);
  BtnNewChat = new QPushButton(QStringLiteral("New chat"), header);
  BtnNewChat->setFixedWidth(90);
  header->layout()->addWidget(titleHost);
  static_cast<QHBoxLayout*>(header->layout())->addSpacing(8);
  header->layout()->addWidget(BtnNewChat);
  root->addWidget(header);

  Settings = Box(this, true, 148, {8, 4, 8, 4});
  QWidget* rowProvider = Box(Settings, false, 44, {});
  QLabel* label = nullptr;
  CmbProvider = new QComboBox();
  CmbProvider->addItems({QStringLiteral("OpenAI-compatible"), QStringLiteral("Anthropic")});
  CmbProvider->setCurrentIndex(0);
  QWidget* colProvider = Labelled(rowProvider, "Provider", CmbProvider, label);
  colProvider->setFixedWidth(168);
  colProvider->layout()->setContentsMargins(0, 0, 8, 0);
  auto* modelBox = new TDemoModelBox();
  modelBox->OnDropDown = [this] { ModelDropDown(); };
  CmbModel = modelBox;
  CmbModel->setEditable(true);
  CmbModel->setEditText(QString::fromUtf8(kDefaultModel));
  QWidget* colModel = Labelled(rowProvider, "Model", CmbModel, label);
  rowProvider->layout()->addWidget(colProvider);
  rowProvider->layout()->addWidget(colModel);
  EdtBaseUrl = new QLineEdit(Q(TCorvaniteAIConfig::Default().BaseUrl));
  QWidget* rowUrl = Labelled(Settings, "Base URL", EdtBaseUrl, label);
  rowUrl->setFixedHeight(44);
  QWidget* keyHost = Box(nullptr, false, 0, {});
  EdtApiKey = new QLineEdit(keyHost);
  EdtApiKey->setEchoMode(QLineEdit::Password);
  BtnSave = new QPushButton(QStringLiteral("Save"), keyHost);
  BtnSave->setFixedWidth(80);
  keyHost->layout()->addWidget(EdtApiKey);
  static_cast<QHBoxLayout*>(keyHost->layout())->addSpacing(8);
  keyHost->layout()->addWidget(BtnSave);
  QWidget* rowKey = Labelled(Settings, "API key", keyHost, label);
  Settings->layout()->addWidget(rowProvider);
  Settings->layout()->addWidget(rowUrl);
  Settings->layout()->addWidget(rowKey);
  root->addWidget(Settings);

  ChatView = new TCorvaniteAIChatView(this);
  ChatView->setStyleSheet(QStringLiteral("background: #F7F8FA;"));
  root->addWidget(ChatView, 1);

  QWidget* composer = Box(this, true, 132, {8, 6, 8, 4});
  ProgressHost = Box(composer, true, 0, {});
  LblProgress = new QLabel(QStringLiteral("Working..."), ProgressHost);
  LblProgress->setFont(small);
  LblProgress->setFixedHeight(14);
  LblProgress->setStyleSheet(QStringLiteral("color: grey;"));
  ProgressBar = new QProgressBar(ProgressHost);
  ProgressBar->setTextVisible(false);
  ProgressHost->layout()->addWidget(LblProgress);
  ProgressHost->layout()->addWidget(ProgressBar);
  MemoPrompt = new QPlainTextEdit(composer);
  QFont memoFont(QStringLiteral("Segoe UI"));
  memoFont.setPixelSize(13);
  MemoPrompt->setFont(memoFont);
  MemoPrompt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoPrompt->installEventFilter(this);
  QWidget* buttons = Box(composer, false, 32, {0, 3, 0, 3});
  BtnSend = new QPushButton(QStringLiteral("Send  (Ctrl+Enter)"), buttons);
  BtnStop = new QPushButton(QStringLiteral("Stop"), buttons);
  BtnStop->setFixedWidth(100);
  BtnStop->setEnabled(false);
  buttons->layout()->addWidget(BtnSend);
  static_cast<QHBoxLayout*>(buttons->layout())->addSpacing(8);
  buttons->layout()->addWidget(BtnStop);
  composer->layout()->addWidget(ProgressHost);
  composer->layout()->addWidget(MemoPrompt);
  composer->layout()->addWidget(buttons);
  root->addWidget(composer);

  connect(BtnNewChat, &QPushButton::clicked, this, [this] { NewChat(); });
  connect(BtnSave, &QPushButton::clicked, this, [this] { SaveClick(); });
  connect(BtnSend, &QPushButton::clicked, this, [this] { ComposerSend(); });
  connect(BtnStop, &QPushButton::clicked, this, [this] { ComposerStop(); });
}

void TDemoAIPanel::Link(std::shared_ptr<ICorvaniteAIHost> AHost) {
  if (!AHost) throw std::invalid_argument(kHostNil);
  FAgent->SetHost(std::move(AHost));
}

void TDemoAIPanel::SetShowSettings(bool AValue) {
  FShowSettings = AValue;
  Settings->setVisible(AValue);
}

void TDemoAIPanel::ApplyPreset(TCorvaniteUiThemePreset APreset) {
  TCorvaniteAIChatTheme theme;
  switch (APreset) {
    case utpExcelDark: theme.ApplyExcelDark(); break;
    case utpCorvaniteBrand: theme.ApplyCorvaniteBrand(); break;
    case utpExcelDarkGray: theme.ApplyExcelDarkGray(); break;
    default: theme.ApplyExcelLight(); break;
  }
  const QString card = Css(theme.CardBackground);
  const QString settings = Css(Mix(theme.Background, theme.CardBorder, 22));
  setStyleSheet(QStringLiteral("TDemoAIPanel, QWidget { background: %1; }").arg(Css(theme.Background)));
  Settings->setStyleSheet(QStringLiteral("QWidget { background: %1; } QLabel { color: %2; }")
                              .arg(settings, Css(theme.RoleSystem)));
  LblStatus->setStyleSheet(QStringLiteral("color: %1;").arg(Css(theme.RoleSystem)));
  LblProgress->setStyleSheet(QStringLiteral("color: %1;").arg(Css(theme.Body)));
  MemoPrompt->setStyleSheet(
      QStringLiteral("background: %1; color: %2;").arg(card, Css(theme.Body)));
  if (!theme.UiFontName.empty()) {
    QFont memoFont = MemoPrompt->font();
    memoFont.setFamily(Q(theme.UiFontName));
    MemoPrompt->setFont(memoFont);
  }
  ChatView->ApplyTheme(&theme);
}

std::filesystem::path TDemoAIPanel::SettingsReadPath() const {
  return DemoSettingsReadPath(FStorage.ProgramDir, FStorage.ConfigDir);
}
std::filesystem::path TDemoAIPanel::SettingsWritePath() const {
  return DemoSettingsWritePath(FStorage.ProgramDir, FStorage.ConfigDir);
}

void TDemoAIPanel::LoadSettingsFromFile(const std::filesystem::path& APath) {
  TDemoAISettingsRead read;
  try {
    read = ReadDemoAISettings(APath, FStorage.SecretKeyFile);
  } catch (const std::exception& e) {
    SetStatus(QString::fromUtf8(e.what()));
    return;
  }
  const TDemoAISettings& values = read.Values;
  if (!values.Provider.empty())
    CmbProvider->setCurrentIndex(QString::fromStdString(values.Provider).compare(QStringLiteral("Anthropic"),
                                                                                 Qt::CaseInsensitive) == 0
                                     ? 1
                                     : 0);
  if (!values.BaseUrl.empty()) EdtBaseUrl->setText(QString::fromStdString(values.BaseUrl));
  if (!values.ApiKey.empty()) EdtApiKey->setText(QString::fromStdString(values.ApiKey));
  if (!values.Model.empty()) SelectModel(U16(values.Model));
  FUnreadableStoredKey = read.StoredApiKey;
  if (read.KeyUnreadable) {
    EdtApiKey->clear();
    SetStatus(QString::fromUtf8(kStoredKeyUnreadable));
  }
  ApplyConfig();
}

void TDemoAIPanel::SaveSettingsToFile(const std::filesystem::path& APath) {
  TDemoAISettings values;
  values.Provider = CmbProvider->currentIndex() == 1 ? "Anthropic" : "OpenAI";
  values.BaseUrl = EdtBaseUrl->text().toStdString();
  values.ApiKey = EdtApiKey->text().toStdString();
  values.Model = U8(CurrentModel());
  WriteDemoAISettings(APath, values, FStorage.SecretKeyFile, FUnreadableStoredKey);
  if (!values.ApiKey.empty()) FUnreadableStoredKey.clear();
}

void TDemoAIPanel::PersistSettings() noexcept {
  try {
    SaveSettingsToFile(SettingsWritePath());
  } catch (...) {
    // Closing saves quietly.
  }
}

void TDemoAIPanel::SaveClick() {
  try {
    SaveSettingsToFile(SettingsWritePath());
    SetStatus(QString::fromUtf8(kSettingsSaved));
  } catch (const std::exception& e) {
    SetStatus(QString::fromUtf8(kSettingsNotSaved) + QString::fromUtf8(e.what()));
  }
}

std::u16string TDemoAIPanel::CurrentModel() const { return U(CmbModel->currentText().trimmed()); }

void TDemoAIPanel::SelectModel(const std::u16string& AId) {
  if (AId.empty()) return;
  const QString id = Q(AId);
  int index = CmbModel->findText(id);
  if (index < 0) {
    CmbModel->insertItem(0, id);
    index = 0;
  }
  CmbModel->setCurrentIndex(index);
  CmbModel->setEditText(id);
}

void TDemoAIPanel::ApplyConfig() {
  TCorvaniteAIConfig config = TCorvaniteAIConfig::Default();
  config.Provider = CmbProvider->currentIndex() == 1 ? aipAnthropic : aipOpenAICompatible;
  config.BaseUrl = U(EdtBaseUrl->text().trimmed());
  config.ApiKey = U(EdtApiKey->text().trimmed());
  config.Model = CurrentModel();
  FAgent->UpdateConfig(config);
}

void TDemoAIPanel::ModelDropDown() {
  if (FLoadingModels) return;
  if (FRunBusy) {  // the configuration of a running request stays; list when it ends
    FListAfterRun = true;
    return;
  }
  StartModelListing();
}

// The listing runs on its own thread with its own client over the current
// configuration, so the window stays responsive; the result comes back as
// queued work on this object, dropped if the panel is gone.
void TDemoAIPanel::StartModelListing() {
  ApplyConfig();
  FLoadingModels = true;
  SetStatus(QStringLiteral("Loading models..."));
  if (FListing.joinable()) FListing.join();
  const TCorvaniteAIConfig config = FAgent->Config();
  FListing = std::thread([this, config] {
    std::vector<std::u16string> models;
    int32_t context = 0;
    QString failure;
    try {
      TCorvaniteAIClient client(config);
      models = client.ListModels();
      context = client.ActiveModelContextLength();
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
      if (failure.isEmpty()) failure = QStringLiteral("error");
    }
    QMetaObject::invokeMethod(
        this,
        [this, models = std::move(models), context, failure] {
          const std::u16string noted = CurrentModel();
          if (failure.isEmpty()) {
            CmbModel->clear();
            for (const std::u16string& id : models) CmbModel->addItem(Q(id));
            if (!noted.empty())
              SelectModel(noted);
            else if (!models.empty())
              SelectModel(models.front());
            ApplyConfig();
            const int count = static_cast<int>(models.size());
            if (context <= 0)
              SetStatus(QStringLiteral("Loaded %1 model(s)").arg(count));
            else
              SetStatus(QStringLiteral("Loaded %1 model(s), context %2").arg(count).arg(QLocale().toString(context)));
          } else {
            SetStatus(QStringLiteral("Models: ") + failure);
          }
          FLoadingModels = false;
        },
        Qt::QueuedConnection);
  });
}

void TDemoAIPanel::ComposerSend() {
  if (FRunBusy || FAgent->Busy()) return;
  const QString prompt = MemoPrompt->toPlainText().trimmed();
  if (prompt.isEmpty()) return;
  ApplyConfig();
  if (CurrentModel().empty()) {
    (void)CorvaniteMessageDialog(kSelectModel, TMsgDlgType::mtWarning, kMbOK, TMsgDlgBtn::mbOK);
    return;
  }
  if (!FAgent->Host()) {
    (void)CorvaniteMessageDialog(kNotAttached, TMsgDlgType::mtWarning, kMbOK, TMsgDlgBtn::mbOK);
    return;
  }
  SetBusy(true);
  ShowProgress(1, QString::fromUtf8("Starting\xE2\x80\xA6"), true);
  try {
    FAgent->RunAsync(U(prompt));
  } catch (const std::exception& e) {
    SetBusy(false);
    HideProgress();
    const QString message = QString::fromUtf8(e.what());
    FTranscript->AddError(U(message));
    SetStatus(message);
  }
}

void TDemoAIPanel::ComposerStop() {
  FAgent->Cancel();
  SetStatus(QStringLiteral("Cancel requested..."));
  ShowProgress(0, QStringLiteral("Cancel requested..."), false);
}

void TDemoAIPanel::NewChat() {
  if (FRunBusy) {  // the worker still holds the history: clear once it has finished
    FNewChatAfterRun = true;
    FAgent->Cancel();
    return;
  }
  ClearConversation();
}

void TDemoAIPanel::ClearConversation() {
  FAgent->ClearHistory();
  FTranscript->Clear();
  FTranscript->AddSystem(U16(kNewChatStarted));
  SetStatus(QStringLiteral("Ready"));
  SetBusy(false);
  HideProgress();
  MemoPrompt->clear();
}

bool TDemoAIPanel::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == MemoPrompt && AEvent->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(AEvent);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
      ComposerSend();
      return true;
    }
  }
  return QWidget::eventFilter(AWatched, AEvent);
}

void TDemoAIPanel::SetBusy(bool ABusy) {
  FRunBusy = ABusy;
  BtnSend->setEnabled(!ABusy);
  BtnStop->setEnabled(ABusy);
  MemoPrompt->setReadOnly(ABusy);
}

void TDemoAIPanel::ShowProgress(int32_t APercent, const QString& AText, bool AIndeterminate) {
  if (ProgressHost->isHidden()) {
    ProgressHost->show();
    ProgressHost->setFixedHeight(28);
  }
  LblProgress->setText(AText);
  if (AIndeterminate) {
    ProgressBar->setRange(0, 0);
  } else {
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(std::clamp(APercent, 0, 100));
  }
}

void TDemoAIPanel::HideProgress() {
  ProgressHost->hide();
  ProgressHost->setFixedHeight(0);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  LblProgress->clear();
}

void TDemoAIPanel::SetStatus(const QString& AText) { LblStatus->setText(AText); }

bool TDemoAIPanel::ConfirmTool(const std::u16string& AName, const std::u16string& AArgumentsJson) {
  if (!NeedsConsent(AName, AArgumentsJson)) return true;
  std::string message = "The assistant wants to run \"";
  message += U8(AName);
  message += "\" with ";
  message += U8(AArgumentsJson.empty() ? std::u16string(u"{}") : AArgumentsJson);
  message += ". Allow it?";
  return CorvaniteMessageDialog(message, TMsgDlgType::mtConfirmation, kMbYesNo, TMsgDlgBtn::mbNo) ==
         ModalResultOf(TMsgDlgBtn::mbYes);
}

void TDemoAIPanel::AttachAgentEvents() {
  FAgent->OnStatus = [this](TCorvaniteAIAgent*, int32_t APercent, const std::u16string& AStatus, bool AIndeterminate) {
    const QString status = Q(AStatus);
    SetStatus(AIndeterminate || APercent <= 0 ? status : QStringLiteral("%1%  %2").arg(APercent).arg(status));
    ShowProgress(APercent, status, AIndeterminate);
  };
  FAgent->OnMessage = [this](TCorvaniteAIAgent*, TCorvaniteAIRole ARole, const std::u16string& AText) {
    if (ARole == airUser)
      FTranscript->AddUser(AText);
    else if (ARole == airAssistant)
      FTranscript->AddAssistant(AText);
    else
      FTranscript->AddSystem(AText);
  };
  FAgent->OnToolStart = [this](TCorvaniteAIAgent*, const TCorvaniteAIToolCall& ACall) {
    FTranscript->AddToolStart(ACall);
  };
  FAgent->OnToolCall = [this](TCorvaniteAIAgent*, const TCorvaniteAIToolCall& ACall, const std::u16string& AResult) {
    FTranscript->CompleteTool(ACall, AResult);
  };
  FAgent->OnConfirmTool = [this](TCorvaniteAIAgent*, const std::u16string& AName, const std::u16string& AArgs) {
    return ConfirmTool(AName, AArgs);
  };
  FAgent->OnFinished = [this](TCorvaniteAIAgent*, const std::u16string&, const std::u16string& AError) {
    AgentFinished(AError);
  };
}

void TDemoAIPanel::DetachAgentEvents() {
  FAgent->OnStatus = nullptr;
  FAgent->OnMessage = nullptr;
  FAgent->OnToolStart = nullptr;
  FAgent->OnToolCall = nullptr;
  FAgent->OnConfirmTool = nullptr;
  FAgent->OnFinished = nullptr;
}

void TDemoAIPanel::AgentFinished(const std::u16string& AError) {
  SetBusy(false);
  HideProgress();
  if (!AError.empty()) {
    FTranscript->AddError(AError);
    SetStatus(Q(AError));
  } else {
    MemoPrompt->clear();
    SetStatus(QStringLiteral("Ready"));
  }
  if (FNewChatAfterRun) {
    FNewChatAfterRun = false;
    ClearConversation();
  }
  if (FListAfterRun) {
    FListAfterRun = false;
    StartModelListing();
  }
}

}  // namespace corvanite
