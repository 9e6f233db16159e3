#include "Corvanite.SavedView.h"

#include "Corvanite.Base.Text.h"

namespace corvanite {

void TSheetSavedView::Clear() {
  FHasView = false;
  FActiveCol = 1;
  FActiveRow = 1;
  FTopLeftCol = 0;
  FTopLeftRow = 0;
  FTabSelected = false;
  FSelectionRanges.clear();
}

void TSheetSavedView::AssignFrom(std::vector<TCellRange> ARanges, int32_t AActiveCol, int32_t AActiveRow,
                                 int32_t ATopLeftCol, int32_t ATopLeftRow, bool ATabSelected) {
  FSelectionRanges = std::move(ARanges);
  FActiveCol = AActiveCol;
  FActiveRow = AActiveRow;
  FTopLeftCol = ATopLeftCol;
  FTopLeftRow = ATopLeftRow;
  FTabSelected = ATabSelected;
  FHasView = true;
}

std::vector<TCellRange> TSheetSavedView::ParseSqref(std::u16string_view ASqref) {
  std::vector<TCellRange> result;
  const std::u16string_view text = TrimView(ASqref);
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    size_t end = text.find(u' ', start);
    if (end == std::u16string_view::npos) end = text.size();
    const std::u16string_view item = TrimView(text.substr(start, end - start));
    if (!item.empty()) {
      const TCellRange r = TCellRange::FromA1(item).Normalize();
      if (r.StartCol >= 1 && r.StartRow >= 1) result.push_back(r);
    }
    start = end + 1;
  }
  return result;
}

std::u16string TSheetSavedView::FormatSqref(const std::vector<TCellRange>& ARanges) {
  std::u16string result;
  for (size_t i = 0; i < ARanges.size(); ++i) {
    if (i > 0) result += u' ';
    result += ARanges[i].Normalize().ToA1();
  }
  return result;
}

}  // namespace corvanite
