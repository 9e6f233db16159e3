// The Qt Quick control's dialogs.
#include "Corvanite.Dialogs.Fmx.h"

namespace corvanite {

int CorvaniteMessageDialog(const std::string& AMessage, TMsgDlgType AType, TMsgDlgButtons AButtons,
                           TMsgDlgBtn ADefault, int /*AHelpContext*/) {
  // Four arguments select the overload from Corvanite.Qt.Dialogs.h, so this call does not recurse.
  return CorvaniteMessageDialog(AMessage, AType, AButtons, ADefault);
}

void CorvaniteInputQuery(const std::string& ACaption, const std::vector<std::string>& APrompts,
                         const std::vector<std::string>& AValues, const TCorvaniteInputDone& ADone) {
  std::vector<std::string> values = AValues;
  // Gives each prompt exactly one value: with three prompts and one value the last two start
  // empty, and surplus values are dropped.
  values.resize(APrompts.size());
  const bool accepted = CorvaniteInputQuery(ACaption, APrompts, values);
  if (ADone) ADone(accepted, values);
}

}  // namespace corvanite
