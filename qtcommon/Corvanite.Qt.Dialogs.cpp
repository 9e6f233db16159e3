#include "Corvanite.Qt.Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <array>
#include <utility>

namespace corvanite {

namespace {

struct TButtonMap {
  TMsgDlgBtn Button;
  QMessageBox::StandardButton Standard;
  int Result;
};

constexpr std::array<TButtonMap, 12> kButtons{{
    {TMsgDlgBtn::mbYes, QMessageBox::Yes, mrYes},
    {TMsgDlgBtn::mbNo, QMessageBox::No, mrNo},
    {TMsgDlgBtn::mbOK, QMessageBox::Ok, mrOk},
    {TMsgDlgBtn::mbCancel, QMessageBox::Cancel, mrCancel},
    {TMsgDlgBtn::mbAbort, QMessageBox::Abort, mrAbort},
    {TMsgDlgBtn::mbRetry, QMessageBox::Retry, mrRetry},
    {TMsgDlgBtn::mbIgnore, QMessageBox::Ignore, mrIgnore},
    {TMsgDlgBtn::mbAll, QMessageBox::YesToAll, mrAll},
    {TMsgDlgBtn::mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
    {TMsgDlgBtn::mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {TMsgDlgBtn::mbHelp, QMessageBox::Help, mrHelp},
    {TMsgDlgBtn::mbClose, QMessageBox::Close, mrClose},
}};

QString ToQ(const std::string& AText) { return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size())); }

std::string FromQ(const QString& AText) { return AText.toUtf8().toStdString(); }

int QtMessageDialog(const std::string& AMessage, TMsgDlgType AType, TMsgDlgButtons AButtons, TMsgDlgBtn ADefault) {
  QMessageBox box(QApplication::activeWindow());
  switch (AType) {
    case TMsgDlgType::mtWarning: box.setIcon(QMessageBox::Warning); box.setWindowTitle(QStringLiteral("Warning")); break;
    case TMsgDlgType::mtError: box.setIcon(QMessageBox::Critical); box.setWindowTitle(QStringLiteral("Error")); break;
    case TMsgDlgType::mtInformation:
      box.setIcon(QMessageBox::Information);
      box.setWindowTitle(QStringLiteral("Information"));
      break;
    case TMsgDlgType::mtConfirmation:
      box.setIcon(QMessageBox::Question);
      box.setWindowTitle(QStringLiteral("Confirm"));
      break;
    case TMsgDlgType::mtCustom: box.setIcon(QMessageBox::NoIcon); break;
  }
  box.setText(ToQ(AMessage));
  // mbAll and mbYesToAll share Qt's "Yes to All"; the one asked for keeps its own result.
  std::vector<std::pair<QAbstractButton*, int>> results;
  for (const TButtonMap& entry : kButtons) {
    if ((AButtons & MsgDlgButton(entry.Button)) == 0) continue;
    QPushButton* button = box.addButton(entry.Standard);
    results.emplace_back(button, entry.Result);
    if (entry.Button == ADefault) box.setDefaultButton(button);
  }
  if (results.empty()) results.emplace_back(box.addButton(QMessageBox::Ok), mrOk);
  box.exec();
  for (const auto& [button, result] : results) {
    if (box.clickedButton() == button) return result;
  }
  return (AButtons & MsgDlgButton(TMsgDlgBtn::mbCancel)) != 0 ? mrCancel : mrNone;
}

bool QtInputQuery(const std::string& ACaption, const std::vector<std::string>& APrompts,
                  std::vector<std::string>& AValues) {
  QDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(ToQ(ACaption));
  auto* layout = new QFormLayout(&dialog);
  std::vector<QLineEdit*> edits;
  for (size_t i = 0; i < APrompts.size(); ++i) {
    auto* edit = new QLineEdit(i < AValues.size() ? ToQ(AValues[i]) : QString(), &dialog);
    layout->addRow(new QLabel(ToQ(APrompts[i]), &dialog), edit);
    edits.push_back(edit);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  AValues.resize(edits.size());
  for (size_t i = 0; i < edits.size(); ++i) AValues[i] = FromQ(edits[i]->text());
  return true;
}

bool QtPickColor(uint32_t& AColor) {
  const QColor initial(static_cast<int>(AColor & 0xFF), static_cast<int>((AColor >> 8) & 0xFF),
                       static_cast<int>((AColor >> 16) & 0xFF));
  const QColor chosen = QColorDialog::getColor(initial, QApplication::activeWindow());
  if (!chosen.isValid()) return false;
  AColor = static_cast<uint32_t>(chosen.red()) | (static_cast<uint32_t>(chosen.green()) << 8) |
           (static_cast<uint32_t>(chosen.blue()) << 16);
  return true;
}

}  // namespace

int ModalResultOf(TMsgDlgBtn AButton) {
  for (const TButtonMap& entry : kButtons) {
    if (entry.Button == AButton) return entry.Result;
  }
  return mrNone;
}

TDialogService& DialogService() {
  static TDialogService service;
  return service;
}

void ResetDialogService() { DialogService() = TDialogService{}; }

int CorvaniteMessageDialog(const std::string& AMessage, TMsgDlgType AType, TMsgDlgButtons AButtons,
                           TMsgDlgBtn ADefault) {
  const TDialogService& service = DialogService();
  if (service.MessageDialog) return service.MessageDialog(AMessage, AType, AButtons, ADefault);
  return QtMessageDialog(AMessage, AType, AButtons, ADefault);
}

bool CorvaniteInputQuery(const std::string& ACaption, const std::vector<std::string>& APrompts,
                         std::vector<std::string>& AValues) {
  const TDialogService& service = DialogService();
  if (service.InputQuery) return service.InputQuery(ACaption, APrompts, AValues);
  return QtInputQuery(ACaption, APrompts, AValues);
}

bool CorvanitePickColor(uint32_t& AColor) {
  const TDialogService& service = DialogService();
  if (service.PickColor) return service.PickColor(AColor);
  return QtPickColor(AColor);
}

int CorvaniteExecDialog(QDialog& ADialog) {
  const TDialogService& service = DialogService();
  if (service.ExecDialog) return service.ExecDialog(ADialog);
  return ADialog.exec();
}

TScriptedDialogs::TScriptedDialogs() : FSaved(DialogService()) {
  TDialogService& service = DialogService();
  service.MessageDialog = [this](const std::string& AMessage, TMsgDlgType AType, TMsgDlgButtons AButtons,
                                 TMsgDlgBtn ADefault) {
    FMessages.push_back({AMessage, AType, AButtons, ADefault});
    if (FMessageAnswers.empty()) return ModalResultOf(ADefault);
    const int answer = FMessageAnswers.front();
    FMessageAnswers.pop_front();
    return answer;
  };
  service.InputQuery = [this](const std::string&, const std::vector<std::string>& APrompts,
                              std::vector<std::string>& AValues) {
    FInputPrompts.push_back(APrompts);
    if (FInputAnswers.empty()) return false;
    TInputAnswer answer = std::move(FInputAnswers.front());
    FInputAnswers.pop_front();
    if (answer.Accepted) AValues = std::move(answer.Values);
    return answer.Accepted;
  };
  service.PickColor = [this](uint32_t& AColor) {
    ++FColorPicks;
    if (FColorAnswers.empty()) return false;
    const auto [accepted, colour] = FColorAnswers.front();
    FColorAnswers.pop_front();
    if (accepted) AColor = colour;
    return accepted;
  };
  service.ExecDialog = [this](QDialog& ADialog) {
    FDialogTitles.push_back(FromQ(ADialog.windowTitle()));
    if (FDialogAnswers.empty()) return static_cast<int>(QDialog::Rejected);
    const std::function<int(QDialog&)> handler = std::move(FDialogAnswers.front());
    FDialogAnswers.pop_front();
    return handler(ADialog);
  };
}

TScriptedDialogs::~TScriptedDialogs() { DialogService() = std::move(FSaved); }

}  // namespace corvanite
