#pragma once
// TCorvaniteAIHost: the assistant's door into one TCorvanite, the shared Qt
// host (Corvanite.Qt.AIHost.h) over the Widgets control. The control is held
// weakly; every operation runs on the user-interface thread.

#include <memory>

#include "Corvanite.Qt.AIHost.h"

namespace corvanite {

class TCorvanite;

class TCorvaniteAIHost final : public TCorvaniteQtAIHost {
 public:
  // Raises "TCorvaniteAIHost: spreadsheet is nil" without a control.
  explicit TCorvaniteAIHost(TCorvanite* ASpreadsheet);
  [[nodiscard]] static std::shared_ptr<TCorvaniteAIHost> Create(TCorvanite* ASpreadsheet);

  // Null once the control is destroyed.
  [[nodiscard]] TCorvanite* Spreadsheet() const noexcept;

 private:
  class TControl;
};

}  // namespace corvanite
