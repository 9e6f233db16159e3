#include "Corvanite.Grid.Selection.h"

#include <algorithm>

#include "Corvanite.Base.Exception.h"

namespace corvanite {

TGridSelection::TGridSelection() { FRanges.push_back(TCellRange{1, 1, 1, 1}); }

void TGridSelection::Assign(const TGridSelection& ASource) {
  if (&ASource == this) return;
  FRanges = ASource.FRanges;
  FActiveCol = ASource.FActiveCol;
  FActiveRow = ASource.FActiveRow;
  FPrimaryIndex = ASource.FPrimaryIndex;
  FPendingRange = ASource.FPendingRange;
  FHasPendingRange = ASource.FHasPendingRange;
}

bool TGridSelection::SameAs(const TGridSelection* AOther) const noexcept {
  if (AOther == nullptr) return false;
  if (FRanges.size() != AOther->FRanges.size() || FActiveCol != AOther->FActiveCol ||
      FActiveRow != AOther->FActiveRow || FHasPendingRange != AOther->FHasPendingRange)
    return false;
  if (FHasPendingRange && FPendingRange.Normalize() != AOther->FPendingRange.Normalize()) return false;
  for (size_t i = 0; i < FRanges.size(); ++i)
    if (FRanges[i].Normalize() != AOther->FRanges[i].Normalize()) return false;
  return true;
}

void TGridSelection::SetActive(int32_t ACol, int32_t ARow) {
  FRanges.assign(1, TCellRange{ACol, ARow, ACol, ARow});
  FActiveCol = ACol;
  FActiveRow = ARow;
  FPrimaryIndex = 0;
  FHasPendingRange = false;
}

void TGridSelection::SetActiveRange(const TCellRange& ARange, int32_t AActiveCol, int32_t AActiveRow) {
  const TCellRange r = ARange.Normalize();
  FRanges.assign(1, r);
  if (r.Contains(AActiveCol, AActiveRow)) {
    FActiveCol = AActiveCol;
    FActiveRow = AActiveRow;
  } else {
    FActiveCol = r.StartCol;
    FActiveRow = r.StartRow;
  }
  FPrimaryIndex = 0;
  FHasPendingRange = false;
}

void TGridSelection::RepointPrimary() noexcept {
  for (size_t i = 0; i < FRanges.size(); ++i)
    if (FRanges[i].Contains(FActiveCol, FActiveRow)) {
      FPrimaryIndex = static_cast<int32_t>(i);
      return;
    }
  if (!FRanges.empty()) FPrimaryIndex = 0;
}

void TGridSelection::ExtendPrimaryTo(int32_t ACol, int32_t ARow) {
  if (FRanges.empty()) {
    SetActive(ACol, ARow);
    return;
  }
  RepointPrimary();
  FRanges[static_cast<size_t>(FPrimaryIndex)] = TCellRange{FActiveCol, FActiveRow, ACol, ARow};
  FHasPendingRange = false;
}

void TGridSelection::ReplacePrimaryRange(const TCellRange& ARange) {
  const TCellRange r = ARange.Normalize();
  if (FRanges.empty()) {
    SetActiveRange(r, r.StartCol, r.StartRow);
    return;
  }
  RepointPrimary();
  FRanges[static_cast<size_t>(FPrimaryIndex)] = r;
  if (!r.Contains(FActiveCol, FActiveRow)) {
    FActiveCol = r.StartCol;
    FActiveRow = r.StartRow;
  }
  FHasPendingRange = false;
}

void TGridSelection::AfterToggleDelete() {
  const int32_t last = static_cast<int32_t>(FRanges.size()) - 1;
  FPrimaryIndex = std::min(FPrimaryIndex, last);
  const TCellRange p = FRanges[static_cast<size_t>(FPrimaryIndex)].Normalize();
  FActiveCol = p.StartCol;
  FActiveRow = p.StartRow;
  FHasPendingRange = false;
}

void TGridSelection::ToggleCell(int32_t ACol, int32_t ARow) {
  for (size_t i = FRanges.size(); i-- > 0;) {
    if (!FRanges[i].Contains(ACol, ARow)) continue;
    FRanges.erase(FRanges.begin() + static_cast<std::ptrdiff_t>(i));
    if (FRanges.empty())
      SetActive(ACol, ARow);
    else
      AfterToggleDelete();
    return;
  }
  FRanges.push_back(TCellRange{ACol, ARow, ACol, ARow});
  FPrimaryIndex = static_cast<int32_t>(FRanges.size()) - 1;
  FActiveCol = ACol;
  FActiveRow = ARow;
  FHasPendingRange = false;
}

void TGridSelection::AddRange(const TCellRange& ARange) {
  FRanges.push_back(ARange.Normalize());
  FPrimaryIndex = static_cast<int32_t>(FRanges.size()) - 1;
  FHasPendingRange = false;
}

bool TGridSelection::Contains(int32_t ACol, int32_t ARow) const noexcept {
  return std::any_of(FRanges.begin(), FRanges.end(), [&](const TCellRange& r) { return r.Contains(ACol, ARow); });
}

TCellRange TGridSelection::GetRange() const noexcept {
  if (FRanges.empty()) return TCellRange{FActiveCol, FActiveRow, FActiveCol, FActiveRow};
  const size_t i = FPrimaryIndex >= 0 && static_cast<size_t>(FPrimaryIndex) < FRanges.size()
                       ? static_cast<size_t>(FPrimaryIndex)
                       : 0;
  return FRanges[i].Normalize();
}

TCellRange TGridSelection::GetRangeAt(int32_t AIndex) const {
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= FRanges.size()) throw EArgumentOutOfRange();
  return FRanges[static_cast<size_t>(AIndex)].Normalize();
}

std::vector<TCellRange> TGridSelection::GetAllRanges() const {
  std::vector<TCellRange> result;
  result.reserve(FRanges.size());
  for (const TCellRange& r : FRanges) result.push_back(r.Normalize());
  return result;
}

bool TGridSelection::IsSingleCell() const noexcept {
  if (FRanges.size() != 1) return false;
  const TCellRange r = FRanges[0].Normalize();
  return r.StartCol == r.EndCol && r.StartRow == r.EndRow;
}

TCellRange TGridSelection::EntireRowRange(int32_t AStartRow, int32_t AEndRow) noexcept {
  return TCellRange{1, std::min(AStartRow, AEndRow), kMaxCols, std::max(AStartRow, AEndRow)};
}

TCellRange TGridSelection::EntireColumnRange(int32_t AStartCol, int32_t AEndCol) noexcept {
  return TCellRange{std::min(AStartCol, AEndCol), 1, std::max(AStartCol, AEndCol), kMaxRows};
}

bool TGridSelection::IsEntireRowRange(const TCellRange& ARange) noexcept {
  const TCellRange r = ARange.Normalize();
  return r.StartCol <= 1 && r.EndCol >= kMaxCols;
}

bool TGridSelection::IsEntireColumnRange(const TCellRange& ARange) noexcept {
  const TCellRange r = ARange.Normalize();
  return r.StartRow <= 1 && r.EndRow >= kMaxRows;
}

bool TGridSelection::IsEntireSheetRange(const TCellRange& ARange) noexcept {
  return IsEntireRowRange(ARange) && IsEntireColumnRange(ARange);
}

void TGridSelection::SelectEntireRow(int32_t ARow) {
  const int32_t row = std::max(ARow, 1);
  SetActiveRange(EntireRowRange(row, row), 1, row);
}

void TGridSelection::SelectEntireColumn(int32_t ACol) {
  const int32_t col = std::max(ACol, 1);
  SetActiveRange(EntireColumnRange(col, col), col, 1);
}

void TGridSelection::SelectEntireSheet() { SetActiveRange(TCellRange{1, 1, kMaxCols, kMaxRows}, 1, 1); }

void TGridSelection::ToggleEntireRow(int32_t ARow) {
  if (ARow < 1) return;
  for (size_t i = FRanges.size(); i-- > 0;) {
    const TCellRange r = FRanges[i].Normalize();
    if (!IsEntireRowRange(r) || r.StartRow != ARow || r.EndRow != ARow) continue;
    FRanges.erase(FRanges.begin() + static_cast<std::ptrdiff_t>(i));
    if (FRanges.empty())
      SelectEntireRow(ARow);
    else
      AfterToggleDelete();
    return;
  }
  AddRange(EntireRowRange(ARow, ARow));
  FActiveCol = 1;
  FActiveRow = ARow;
}

void TGridSelection::ToggleEntireColumn(int32_t ACol) {
  if (ACol < 1) return;
  for (size_t i = FRanges.size(); i-- > 0;) {
    const TCellRange r = FRanges[i].Normalize();
    if (!IsEntireColumnRange(r) || r.StartCol != ACol || r.EndCol != ACol) continue;
    FRanges.erase(FRanges.begin() + static_cast<std::ptrdiff_t>(i));
    if (FRanges.empty())
      SelectEntireColumn(ACol);
    else
      AfterToggleDelete();
    return;
  }
  AddRange(EntireColumnRange(ACol, ACol));
  FActiveCol = ACol;
  FActiveRow = 1;
}

void TGridSelection::ExtendToEntireRows(int32_t ARow) {
  if (ARow < 1) return;
  if (FRanges.empty()) {
    SelectEntireRow(ARow);
    return;
  }
  RepointPrimary();
  FRanges[static_cast<size_t>(FPrimaryIndex)] = EntireRowRange(FActiveRow, ARow);
  FHasPendingRange = false;
}

void TGridSelection::ExtendToEntireColumns(int32_t ACol) {
  if (ACol < 1) return;
  if (FRanges.empty()) {
    SelectEntireColumn(ACol);
    return;
  }
  RepointPrimary();
  FRanges[static_cast<size_t>(FPrimaryIndex)] = EntireColumnRange(FActiveCol, ACol);
  FHasPendingRange = false;
}

TCellRange TGridSelection::ClampToUsed(const TCellRange& ARange, int32_t AUsedMaxCol, int32_t AUsedMaxRow) noexcept {
  TCellRange r = ARange.Normalize();
  const int32_t maxCol = std::max(1, AUsedMaxCol);
  const int32_t maxRow = std::max(1, AUsedMaxRow);
  const bool entireCol = IsEntireColumnRange(r);
  const bool entireRow = IsEntireRowRange(r);
  if (entireCol || r.EndRow > maxRow) r.EndRow = std::max(r.StartRow, maxRow);
  if (entireRow || r.EndCol > maxCol) r.EndCol = std::max(r.StartCol, maxCol);
  return r;
}

std::u16string TGridSelection::FormatRangeA1(const TCellRange& ARange) {
  const TCellRange r = ARange.Normalize();
  if (IsEntireSheetRange(r)) return u"A1:" + ColToLetters(kMaxCols) + u"1048576";
  if (IsEntireRowRange(r)) {
    const std::string text = std::to_string(r.StartRow) + ":" + std::to_string(r.EndRow);
    return std::u16string(text.begin(), text.end());
  }
  if (IsEntireColumnRange(r)) return ColToLetters(r.StartCol) + u":" + ColToLetters(r.EndCol);
  return r.ToA1();
}

}  // namespace corvanite
