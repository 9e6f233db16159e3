#pragma once
// The view state a sheet keeps for files: active cell, top-left cell, tab
// selection and the selected ranges, with the "sqref" reference-list text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Base.Object.h"
#include "Corvanite.Types.h"

namespace corvanite {

class TSheetSavedView : public TObject {
 public:
  // Every field starts zero, false or empty; Clear sets the active cell to (1, 1).
  void Clear();
  void AssignFrom(std::vector<TCellRange> ARanges, int32_t AActiveCol, int32_t AActiveRow, int32_t ATopLeftCol,
                  int32_t ATopLeftRow, bool ATabSelected);

  // Space-separated references ("A1:B2 D4") to normalised ranges; items that
  // do not parse to a start of at least (1, 1) are skipped.
  [[nodiscard]] static std::vector<TCellRange> ParseSqref(std::u16string_view ASqref);
  [[nodiscard]] static std::u16string FormatSqref(const std::vector<TCellRange>& ARanges);

  [[nodiscard]] bool HasView() const noexcept { return FHasView; }
  [[nodiscard]] int32_t ActiveCol() const noexcept { return FActiveCol; }
  [[nodiscard]] int32_t ActiveRow() const noexcept { return FActiveRow; }
  [[nodiscard]] int32_t TopLeftCol() const noexcept { return FTopLeftCol; }
  [[nodiscard]] int32_t TopLeftRow() const noexcept { return FTopLeftRow; }
  [[nodiscard]] bool TabSelected() const noexcept { return FTabSelected; }
  void SetTabSelected(bool AValue) noexcept { FTabSelected = AValue; }
  [[nodiscard]] const std::vector<TCellRange>& SelectionRanges() const noexcept { return FSelectionRanges; }

 private:
  bool FHasView = false;
  int32_t FActiveCol = 0;
  int32_t FActiveRow = 0;
  int32_t FTopLeftCol = 0;
  int32_t FTopLeftRow = 0;
  bool FTabSelected = false;
  std::vector<TCellRange> FSelectionRanges;
};

}  // namespace corvanite
