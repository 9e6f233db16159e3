#include "Corvanite.MergeCells.h"

#include <algorithm>

#include "Corvanite.Structure.h"

namespace corvanite {

namespace {

TMergedRange FromRange(const TCellRange& ARange) noexcept {
  return TMergedRange::Create(ARange.StartCol, ARange.StartRow, ARange.EndCol, ARange.EndRow);
}

}  // namespace

TMergedRange TMergedRange::Create(int32_t AStartCol, int32_t AStartRow, int32_t AEndCol, int32_t AEndRow) noexcept {
  return TMergedRange{std::min(AStartCol, AEndCol), std::min(AStartRow, AEndRow), std::max(AStartCol, AEndCol),
                      std::max(AStartRow, AEndRow)};
}

void TMergedCellList::RemoveAt(int32_t AIndex) {
  if (AIndex >= 0 && AIndex < Count()) FItems.erase(FItems.begin() + AIndex);
  FIndexValid = false;
}

TMergedRange TMergedCellList::GetItem(int32_t AIndex) const noexcept {
  return AIndex >= 0 && AIndex < Count() ? FItems[static_cast<size_t>(AIndex)] : TMergedRange{};
}

int32_t TMergedCellList::FirstContaining(int32_t ACol, int32_t ARow) const noexcept {
  // A short list is cheaper to scan than to index.
  constexpr size_t kScanLimit = 8;
  if (FItems.size() <= kScanLimit) {
    for (size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i].Contains(ACol, ARow)) return static_cast<int32_t>(i);
    return -1;
  }
  if (!FIndexValid) {
    std::vector<TRangeRowIndex::TItemRange> ranges;
    ranges.reserve(FItems.size());
    for (size_t i = 0; i < FItems.size(); ++i) ranges.push_back({static_cast<int32_t>(i), FItems[i].AsRange()});
    FIndex.Build(std::move(ranges));
    FIndexValid = true;
  }
  return FIndex.First(ACol, ARow);
}

int32_t TMergedCellList::FindContaining(int32_t ACol, int32_t ARow) const noexcept {
  return FirstContaining(ACol, ARow);
}

bool TMergedCellList::FindAnchor(int32_t ACol, int32_t ARow, int32_t& AAnchorCol, int32_t& AAnchorRow) const noexcept {
  const int32_t i = FindContaining(ACol, ARow);
  if (i < 0) {
    AAnchorCol = ACol;
    AAnchorRow = ARow;
    return false;
  }
  AAnchorCol = FItems[static_cast<size_t>(i)].StartCol;
  AAnchorRow = FItems[static_cast<size_t>(i)].StartRow;
  return true;
}

bool TMergedCellList::IsMergeAnchor(int32_t ACol, int32_t ARow) const noexcept {
  // An anchor lies inside its own merge, so no merge starts at a cell no merge holds.
  if (FirstContaining(ACol, ARow) < 0) return false;
  return std::any_of(FItems.begin(), FItems.end(),
                     [&](const TMergedRange& m) { return m.StartCol == ACol && m.StartRow == ARow; });
}

TCellRange TMergedCellList::ExpandRange(const TCellRange& ARange) const noexcept {
  TCellRange r = ARange.Normalize();
  bool changed = !FItems.empty();
  while (changed) {
    changed = false;
    for (const TMergedRange& m : FItems) {
      const TCellRange mr = m.AsRange();
      if (!r.Intersects(mr)) continue;
      if (mr.StartCol >= r.StartCol && mr.EndCol <= r.EndCol && mr.StartRow >= r.StartRow && mr.EndRow <= r.EndRow)
        continue;
      r = TCellRange{std::min(r.StartCol, mr.StartCol), std::min(r.StartRow, mr.StartRow),
                     std::max(r.EndCol, mr.EndCol), std::max(r.EndRow, mr.EndRow)};
      changed = true;
    }
  }
  return r;
}

void TMergedCellList::Shift(int AAxis, int32_t AStart, int32_t ADelta) {
  if (ADelta == 0) return;
  FIndexValid = false;
  for (size_t i = FItems.size(); i-- > 0;) {
    bool deleted = false;
    TCellRange r = AdjustRange(FItems[i].AsRange(), static_cast<TShiftAxis>(AAxis), AStart, ADelta, deleted);
    if (deleted || !ClampRangeToSheet(r, static_cast<TShiftAxis>(AAxis)) ||
        (r.StartCol == r.EndCol && r.StartRow == r.EndRow))
      FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
    else
      FItems[i] = FromRange(r);
  }
}

void TMergedCellList::Move(int AAxis, int32_t AStart, int32_t ACount, int32_t AFinalStart) {
  if (ACount < 1 || AFinalStart == AStart) return;
  FIndexValid = false;
  for (size_t i = FItems.size(); i-- > 0;) {
    TCellRange r = AdjustRangeForMove(FItems[i].AsRange(), static_cast<TShiftAxis>(AAxis), AStart, ACount, AFinalStart);
    if (!ClampRangeToSheet(r, static_cast<TShiftAxis>(AAxis)) || (r.StartCol == r.EndCol && r.StartRow == r.EndRow))
      FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
    else
      FItems[i] = FromRange(r);
  }
}

void TMergedCellList::ShiftRows(int32_t AStartRow, int32_t ADelta) { Shift(saRows, AStartRow, ADelta); }
void TMergedCellList::ShiftColumns(int32_t AStartCol, int32_t ADelta) { Shift(saColumns, AStartCol, ADelta); }
void TMergedCellList::MoveRows(int32_t AStartRow, int32_t ACount, int32_t AFinalStart) {
  Move(saRows, AStartRow, ACount, AFinalStart);
}
void TMergedCellList::MoveColumns(int32_t AStartCol, int32_t ACount, int32_t AFinalStart) {
  Move(saColumns, AStartCol, ACount, AFinalStart);
}

}  // namespace corvanite
