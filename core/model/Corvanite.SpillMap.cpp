#include "Corvanite.SpillMap.h"

namespace corvanite {

namespace {

// Cells are keyed by their packed position rather than their A1 text.
constexpr uint64_t PackCell(int32_t ACol, int32_t ARow) noexcept {
  return (uint64_t{static_cast<uint32_t>(ARow)} << 32) | static_cast<uint32_t>(ACol);
}
constexpr int32_t KeyCol(uint64_t AKey) noexcept { return static_cast<int32_t>(static_cast<uint32_t>(AKey)); }
constexpr int32_t KeyRow(uint64_t AKey) noexcept { return static_cast<int32_t>(static_cast<uint32_t>(AKey >> 32)); }

}  // namespace

TSpillRange TSpillRange::Create(int32_t AAnchorCol, int32_t AAnchorRow, int32_t AEndCol, int32_t AEndRow,
                                std::vector<TCellValue> AValues) {
  return TSpillRange{AAnchorCol, AAnchorRow, AEndCol, AEndRow, std::move(AValues)};
}

const TCellValue* TSpillRange::ValuePtrAt(int32_t ACol, int32_t ARow) const noexcept {
  if (!Contains(ACol, ARow)) return nullptr;
  const int64_t index = int64_t{ARow - AnchorRow} * ColCount() + (ACol - AnchorCol);
  if (index < 0 || index >= static_cast<int64_t>(Values.size())) return nullptr;
  return &Values[static_cast<size_t>(index)];
}

TCellValue TSpillRange::ValueAt(int32_t ACol, int32_t ARow) const {
  const TCellValue* v = ValuePtrAt(ACol, ARow);
  return v != nullptr ? *v : TCellValue::Empty();
}

void TSpillMap::ClearAll() noexcept {
  ++FChanges;
  FByAnchor.clear();
  FChildToAnchor.clear();
}

void TSpillMap::ClearAnchor(int32_t AAnchorCol, int32_t AAnchorRow) {
  ++FChanges;
  const auto it = FByAnchor.find(PackCell(AAnchorCol, AAnchorRow));
  if (it == FByAnchor.end()) return;
  const TSpillRange& s = it->second;
  for (int32_t r = s.AnchorRow; r <= s.EndRow; ++r)
    for (int32_t c = s.AnchorCol; c <= s.EndCol; ++c)
      if (r != s.AnchorRow || c != s.AnchorCol) FChildToAnchor.erase(PackCell(c, r));
  FByAnchor.erase(it);
}

void TSpillMap::SetSpill(int32_t AAnchorCol, int32_t AAnchorRow, int32_t ARows, int32_t ACols,
                         std::vector<TCellValue> AValues) {
  ClearAnchor(AAnchorCol, AAnchorRow);
  if (ARows < 1 || ACols < 1 || (ARows == 1 && ACols == 1)) return;
  const uint64_t anchor = PackCell(AAnchorCol, AAnchorRow);
  const int32_t endCol = AAnchorCol + ACols - 1;
  const int32_t endRow = AAnchorRow + ARows - 1;
  FByAnchor[anchor] = TSpillRange::Create(AAnchorCol, AAnchorRow, endCol, endRow, std::move(AValues));
  for (int32_t r = AAnchorRow; r <= endRow; ++r)
    for (int32_t c = AAnchorCol; c <= endCol; ++c)
      if (r != AAnchorRow || c != AAnchorCol) FChildToAnchor[PackCell(c, r)] = anchor;
}

const TCellValue* TSpillMap::FindValue(int32_t ACol, int32_t ARow) const noexcept {
  const auto child = FChildToAnchor.find(PackCell(ACol, ARow));
  if (child == FChildToAnchor.end()) return nullptr;
  const auto spill = FByAnchor.find(child->second);
  if (spill == FByAnchor.end()) return nullptr;
  return spill->second.ValuePtrAt(ACol, ARow);
}

bool TSpillMap::TryGetValue(int32_t ACol, int32_t ARow, TCellValue& AValue) const {
  const auto child = FChildToAnchor.find(PackCell(ACol, ARow));
  const auto spill = child == FChildToAnchor.end() ? FByAnchor.end() : FByAnchor.find(child->second);
  if (spill == FByAnchor.end()) {
    AValue = TCellValue::Empty();
    return false;
  }
  AValue = spill->second.ValueAt(ACol, ARow);
  return true;
}

bool TSpillMap::IsSpillChild(int32_t ACol, int32_t ARow) const noexcept {
  return FChildToAnchor.find(PackCell(ACol, ARow)) != FChildToAnchor.end();
}

bool TSpillMap::FindAnchor(int32_t ACol, int32_t ARow, int32_t& AAnchorCol, int32_t& AAnchorRow) const noexcept {
  const uint64_t key = PackCell(ACol, ARow);
  const auto child = FChildToAnchor.find(key);
  if (child != FChildToAnchor.end()) {
    AAnchorCol = KeyCol(child->second);
    AAnchorRow = KeyRow(child->second);
    return true;
  }
  AAnchorCol = ACol;
  AAnchorRow = ARow;
  return FByAnchor.find(key) != FByAnchor.end();
}

const TSpillRange* TSpillMap::FindSpill(int32_t AAnchorCol, int32_t AAnchorRow) const noexcept {
  if (FByAnchor.empty()) return nullptr;
  const auto it = FByAnchor.find(PackCell(AAnchorCol, AAnchorRow));
  return it == FByAnchor.end() ? nullptr : &it->second;
}

bool TSpillMap::TryGetSpill(int32_t AAnchorCol, int32_t AAnchorRow, TSpillRange& ASpill) const {
  const TSpillRange* s = FindSpill(AAnchorCol, AAnchorRow);
  ASpill = s != nullptr ? *s : TSpillRange{};
  return s != nullptr;
}

void TSpillMap::CollectNavRowsInColumn(int32_t ACol, std::vector<int32_t>& ARows) const {
  for (const auto& [child, anchor] : FChildToAnchor)
    if (KeyCol(child) == ACol) ARows.push_back(KeyRow(child));
  for (const auto& [anchor, spill] : FByAnchor)
    if (spill.AnchorCol == ACol) ARows.push_back(spill.AnchorRow);
}

void TSpillMap::CollectNavColsInRow(int32_t ARow, std::vector<int32_t>& ACols) const {
  for (const auto& [child, anchor] : FChildToAnchor)
    if (KeyRow(child) == ARow) ACols.push_back(KeyCol(child));
  for (const auto& [anchor, spill] : FByAnchor)
    if (spill.AnchorRow == ARow) ACols.push_back(spill.AnchorCol);
}

void TSpillMap::ShiftRows(int32_t, int32_t ADelta) noexcept {
  if (ADelta != 0) ClearAll();
}

void TSpillMap::ShiftColumns(int32_t, int32_t ADelta) noexcept {
  if (ADelta != 0) ClearAll();
}

}  // namespace corvanite
