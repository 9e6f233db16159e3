#pragma once
// The dialog service of the Qt controls: every modal message box, input query
// and colour pick goes through one replaceable table, so that a test (or a host)
// answers without a window. The defaults show QMessageBox, a QDialog with one
// line edit per prompt, and QColorDialog.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Corvanite.Qt.Export.h"

class QDialog;

namespace corvanite {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum class TMsgDlgBtn {
  mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose
};

// A set of buttons as bits, bit N for the enumerator of value N.
using TMsgDlgButtons = uint32_t;
constexpr TMsgDlgButtons MsgDlgButton(TMsgDlgBtn AButton) { return 1u << static_cast<unsigned>(AButton); }
constexpr TMsgDlgButtons kMbYesNo = MsgDlgButton(TMsgDlgBtn::mbYes) | MsgDlgButton(TMsgDlgBtn::mbNo);
constexpr TMsgDlgButtons kMbYesNoCancel = kMbYesNo | MsgDlgButton(TMsgDlgBtn::mbCancel);
constexpr TMsgDlgButtons kMbOKCancel = MsgDlgButton(TMsgDlgBtn::mbOK) | MsgDlgButton(TMsgDlgBtn::mbCancel);
constexpr TMsgDlgButtons kMbOK = MsgDlgButton(TMsgDlgBtn::mbOK);

// Modal results, the values a closed dialog returns.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrClose = 8;
constexpr int mrHelp = 9;
constexpr int mrAll = 12;
constexpr int mrNoToAll = 13;
constexpr int mrYesToAll = 14;

// The modal result of a button.
CORVANITE_QT_API int ModalResultOf(TMsgDlgBtn AButton);

struct TDialogService {
  // Shows AMessage and returns the modal result of the button that closed it.
  std::function<int(const std::string& AMessage, TMsgDlgType AType, TMsgDlgButtons AButtons,
                    TMsgDlgBtn ADefault)>
      MessageDialog;
  // Asks for one value per prompt (AValues holds the initial texts, one per prompt);
  // false when cancelled, AValues then unchanged.
  std::function<bool(const std::string& ACaption, const std::vector<std::string>& APrompts,
                     std::vector<std::string>& AValues)>
      InputQuery;
  // Lets the user pick a colour ($00BBGGRR in and out); false when cancelled.
  std::function<bool(uint32_t& AColor)> PickColor;
  // Runs a dialog the control built (its own forms, the system print dialog)
  // modally and returns its result code (QDialog::Accepted or Rejected).
  std::function<int(QDialog& ADialog)> ExecDialog;
};

// The process's service (main thread only). Entries left empty fall back to the defaults.
CORVANITE_QT_API TDialogService& DialogService();

// Restores the Qt defaults.
CORVANITE_QT_API void ResetDialogService();

// Shows a message through the service; UTF-8 texts.
CORVANITE_QT_API int CorvaniteMessageDialog(const std::string& AMessage, TMsgDlgType AType, TMsgDlgButtons AButtons,
                           TMsgDlgBtn ADefault);
CORVANITE_QT_API bool CorvaniteInputQuery(const std::string& ACaption, const std::vector<std::string>& APrompts,
                         std::vector<std::string>& AValues);
CORVANITE_QT_API bool CorvanitePickColor(uint32_t& AColor);
// Runs a built dialog through the service (QDialog::exec by default).
CORVANITE_QT_API int CorvaniteExecDialog(QDialog& ADialog);

// Answers the service's dialogs from a script while it lives (tests): each message
// dialog takes the next scripted result (or the default button's when the script
// is empty) and is recorded; input queries and colour picks likewise. A built
// dialog goes to the next scripted handler, which may fill its controls and
// returns the result code; without one it is rejected. The previous service is
// restored on destruction.
class CORVANITE_QT_API TScriptedDialogs {
 public:
  struct TShownMessage {
    std::string Message;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
    TMsgDlgBtn Default;
  };
  struct TInputAnswer {
    bool Accepted = false;
    std::vector<std::string> Values;
  };

  TScriptedDialogs();
  ~TScriptedDialogs();
  TScriptedDialogs(const TScriptedDialogs&) = delete;
  TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

  void AnswerMessage(int AModalResult) { FMessageAnswers.push_back(AModalResult); }
  void AnswerInput(TInputAnswer AAnswer) { FInputAnswers.push_back(std::move(AAnswer)); }
  void AnswerColor(bool AAccepted, uint32_t AColor = 0) { FColorAnswers.push_back({AAccepted, AColor}); }
  void AnswerDialog(std::function<int(QDialog&)> AHandler) { FDialogAnswers.push_back(std::move(AHandler)); }

  const std::vector<TShownMessage>& Messages() const { return FMessages; }
  const std::vector<std::vector<std::string>>& InputPrompts() const { return FInputPrompts; }
  int ColorPicks() const { return FColorPicks; }
  // The window titles of the built dialogs run, in order.
  const std::vector<std::string>& DialogTitles() const { return FDialogTitles; }

 private:
  TDialogService FSaved;
  std::deque<int> FMessageAnswers;
  std::deque<TInputAnswer> FInputAnswers;
  std::deque<std::pair<bool, uint32_t>> FColorAnswers;
  std::deque<std::function<int(QDialog&)>> FDialogAnswers;
  std::vector<std::string> FDialogTitles;
  std::vector<TShownMessage> FMessages;
  std::vector<std::vector<std::string>> FInputPrompts;
  int FColorPicks = 0;
};

}  // namespace corvanite
