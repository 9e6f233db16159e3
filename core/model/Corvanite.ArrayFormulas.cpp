#include "Corvanite.ArrayFormulas.h"

#include <algorithm>

namespace corvanite {

void TArrayFormulaList::Add(const TCellRange& ARange) {
  TCellRange r = ARange.Normalize();
  r.StartCol = std::max(r.StartCol, 1);
  r.StartRow = std::max(r.StartRow, 1);
  r.EndCol = std::min(r.EndCol, kMaxCols);
  r.EndRow = std::min(r.EndRow, kMaxRows);
  if (r.StartCol > r.EndCol || r.StartRow > r.EndRow) return;
  for (auto it = FByAnchor.begin(); it != FByAnchor.end();)
    it = it->second.Intersects(r) ? FByAnchor.erase(it) : std::next(it);
  FByAnchor.emplace(KeyOf(r.StartCol, r.StartRow), r);
}

bool TArrayFormulaList::Remove(int32_t AAnchorCol, int32_t AAnchorRow) {
  return FByAnchor.erase(KeyOf(AAnchorCol, AAnchorRow)) > 0;
}

const TCellRange* TArrayFormulaList::FindByAnchor(int32_t ACol, int32_t ARow) const noexcept {
  const auto it = FByAnchor.find(KeyOf(ACol, ARow));
  return it == FByAnchor.end() ? nullptr : &it->second;
}

const TCellRange* TArrayFormulaList::FindContaining(int32_t ACol, int32_t ARow) const noexcept {
  // Anchors after the cell in row-major order cannot hold it.
  for (auto it = FByAnchor.begin(); it != FByAnchor.end() && it->first <= KeyOf(kMaxCols, ARow); ++it) {
    const TCellRange& r = it->second;
    if (ACol >= r.StartCol && ACol <= r.EndCol && ARow >= r.StartRow && ARow <= r.EndRow) return &r;
  }
  return nullptr;
}

bool TArrayFormulaList::IsPart(int32_t ACol, int32_t ARow) const noexcept {
  const TCellRange* r = FindContaining(ACol, ARow);
  return r != nullptr && (r->StartCol != ACol || r->StartRow != ARow);
}

std::vector<TCellRange> TArrayFormulaList::Items() const {
  std::vector<TCellRange> items;
  items.reserve(FByAnchor.size());
  for (const auto& [key, range] : FByAnchor) items.push_back(range);
  return items;
}

void TArrayFormulaList::Shift(TShiftAxis AAxis, int32_t AStart, int32_t ADelta) {
  if (ADelta == 0 || FByAnchor.empty()) return;
  std::map<uint64_t, TCellRange> shifted;
  for (const auto& [key, range] : FByAnchor) {
    // The anchor's own position decides whether the formula survives.
    const int32_t anchor = AAxis == saRows ? range.StartRow : range.StartCol;
    if (ADelta < 0 && anchor >= AStart && anchor < AStart - ADelta) continue;
    bool deleted = false;
    TCellRange r = AdjustRange(range, AAxis, AStart, ADelta, deleted);
    if (deleted || !ClampRangeToSheet(r, AAxis)) continue;
    shifted.emplace(KeyOf(r.StartCol, r.StartRow), r);
  }
  FByAnchor = std::move(shifted);
}

void TArrayFormulaList::Move(TShiftAxis AAxis, int32_t AStart, int32_t ACount, int32_t AFinalStart) {
  if (ACount < 1 || AFinalStart == AStart || FByAnchor.empty()) return;
  std::map<uint64_t, TCellRange> moved;
  for (const auto& [key, range] : FByAnchor) {
    TCellRange r = AdjustRangeForMove(range, AAxis, AStart, ACount, AFinalStart);
    if (!ClampRangeToSheet(r, AAxis)) continue;
    // A range torn apart by the move keeps only what stays together with its
    // anchor: it is dropped when its size changed.
    if (r.Width() != range.Width() || r.Height() != range.Height()) continue;
    moved.emplace(KeyOf(r.StartCol, r.StartRow), r);
  }
  FByAnchor = std::move(moved);
}

}  // namespace corvanite
