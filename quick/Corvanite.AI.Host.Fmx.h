#pragma once
// TFmxCorvaniteAIHost: the assistant's door into one TFmxCorvanite, the
// shared Qt host (Corvanite.Qt.AIHost.h) over the Quick control. The control
// is held weakly: once it is gone, every operation answers "Error:
// spreadsheet is gone" (or raises it, or answers nothing). A call from a
// worker thread runs on the user-interface thread.

#include <memory>

#include "Corvanite.Qt.AIHost.h"

namespace corvanite {

class TFmxCorvanite;

class CORVANITE_QT_API TFmxCorvaniteAIHost final : public TCorvaniteQtAIHost {
 public:
  // Raises "TFmxCorvaniteAIHost: spreadsheet is nil" without a control.
  explicit TFmxCorvaniteAIHost(TFmxCorvanite* ASpreadsheet);
  [[nodiscard]] static std::shared_ptr<TFmxCorvaniteAIHost> Create(TFmxCorvanite* ASpreadsheet);

  // Null once the control is destroyed.
  [[nodiscard]] TFmxCorvanite* Spreadsheet() const noexcept;

 private:
  class TControl;
};

}  // namespace corvanite
