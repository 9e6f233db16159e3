#pragma once
// The Qt Quick control's dialogs: a message box and a multi-prompt input
// query, both through the Qt controls' dialog service (so tests answer them
// without a window) and both modal.

#include <functional>
#include <string>
#include <vector>

#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.Qt.Export.h"

namespace corvanite {

// The outcome of an input query: whether the user confirmed, and the texts
// as the dialog left them (the edited ones on OK).
using TCorvaniteInputDone = std::function<void(bool AAccepted, const std::vector<std::string>& AValues)>;

// The message with its type, buttons and default button; the modal result of
// the button that closed it. The help context is accepted and not used.
CORVANITE_QT_API int CorvaniteMessageDialog(const std::string& AMessage, TMsgDlgType AType, TMsgDlgButtons AButtons,
                                            TMsgDlgBtn ADefault, int AHelpContext);

// One input dialog with one edit line per prompt, pre-filled from a copy of
// AValues (the caller's values are not changed); ADone, when given, is called
// once with the outcome.
CORVANITE_QT_API void CorvaniteInputQuery(const std::string& ACaption, const std::vector<std::string>& APrompts,
                                          const std::vector<std::string>& AValues, const TCorvaniteInputDone& ADone);

}  // namespace corvanite
