#pragma once
// Helpers shared by the controller's source files.

#include <algorithm>

#include "Corvanite.CellStore.h"

namespace corvanite::grid_controller_detail {

// A stored value, or rich text with any text in it.
inline bool HasContent(const TCellView& AView) {
  if (AView.Kind() != cvkEmpty) return true;
  const TRichTextRuns& runs = AView.RichText();
  return std::any_of(runs.begin(), runs.end(), [](const TRichTextRun& ARun) { return !ARun.Text.empty(); });
}

}  // namespace corvanite::grid_controller_detail
