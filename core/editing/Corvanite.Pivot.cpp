#include "Corvanite.Pivot.h"

#include <algorithm>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Structure.h"

namespace corvanite {

namespace {

[[noreturn]] void RaiseListIndex(int32_t AIndex) {
  throw Exception(u"List index out of bounds (" + IntToText(AIndex) + u")");
}

// Positions are kept on the sheet: at 1 or more, and at most ALimit.
int32_t ShiftBound(int32_t AValue, int32_t AStart, int32_t ADelta, int32_t ALimit) noexcept {
  if (AValue < AStart) return AValue;
  return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(AValue) + ADelta, 1, ALimit));
}

}  // namespace

TPivotFieldRef TPivotFieldRef::Create(int32_t ACacheFieldIndex, TPivotFieldRole ARole, TPivotAgg AAgg) {
  TPivotFieldRef r;
  r.CacheFieldIndex = ACacheFieldIndex;
  r.Role = ARole;
  r.Agg = AAgg;
  return r;
}

// --- TPivotCache ---

TPivotCache::TPivotCache(int32_t AId) : Id(AId) {}

void TPivotCache::ClearData() noexcept {
  Rows.clear();
  FFieldNames.clear();
  FFieldNumberFormats.clear();
}

int32_t TPivotCache::FieldIndex(std::u16string_view AName) const noexcept {
  for (size_t i = 0; i < FFieldNames.size(); ++i)
    if (SameTextAscii(FFieldNames[i], AName)) return static_cast<int32_t>(i);
  return -1;
}

std::u16string TPivotCache::FieldNumberFormat(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= static_cast<int32_t>(FFieldNumberFormats.size())) return {};
  return FFieldNumberFormats[static_cast<size_t>(AIndex)];
}

void TPivotCache::SetSlicerFilter(int32_t AField, std::vector<std::u16string> AItems) {
  FSlicerFilters[AField] = std::move(AItems);
}

bool TPivotCache::RowPassesSlicers(const std::vector<TCellValue>& ARow) const {
  for (const auto& [field, items] : FSlicerFilters) {
    if (field < 0 || field >= static_cast<int32_t>(ARow.size()) || items.empty()) continue;
    const std::u16string text = ARow[static_cast<size_t>(field)].ToDisplayString();
    const bool found =
        std::any_of(items.begin(), items.end(), [&](const std::u16string& item) { return SameTextAscii(item, text); });
    if (!found) return false;
  }
  return true;
}

// --- TPivotCacheList ---

void TPivotCacheList::Clear() noexcept {
  FItems.clear();
  FNextId = 1;
}

int32_t TPivotCacheList::Add(std::unique_ptr<TPivotCache> ACache) {
  if (ACache && ACache->Id >= FNextId) FNextId = ACache->Id + 1;
  FItems.push_back(std::move(ACache));
  return Count() - 1;
}

TPivotCache* TPivotCacheList::AddNew() {
  auto cache = std::make_unique<TPivotCache>(FNextId);
  ++FNextId;
  TPivotCache* result = cache.get();
  FItems.push_back(std::move(cache));
  return result;
}

TPivotCache* TPivotCacheList::GetItem(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) RaiseListIndex(AIndex);
  return FItems[static_cast<size_t>(AIndex)].get();
}

TPivotCache* TPivotCacheList::FindById(int32_t AId) const noexcept {
  for (const auto& c : FItems)
    if (c && c->Id == AId) return c.get();
  return nullptr;
}

// --- TPivotTable ---

TPivotTable::TPivotTable(std::u16string AName, int32_t ACacheId, const TCellAddress& ADest)
    : Name(std::move(AName)), CacheId(ACacheId), Dest(ADest), LastBody{ADest.Col, ADest.Row, ADest.Col, ADest.Row} {}

void TPivotTable::SetFilterSelection(int32_t AField, std::vector<std::u16string> AItems) {
  FFilterSelections[AField] = std::move(AItems);
}

std::vector<TPivotFieldRef> TPivotTable::FieldsFor(TPivotFieldRole ARole) const {
  std::vector<TPivotFieldRef> result;
  for (const TPivotFieldRef& f : FFields)
    if (f.Role == ARole) result.push_back(f);
  return result;
}

// --- TSheetPivotTableList ---

int32_t TSheetPivotTableList::Add(std::unique_ptr<TPivotTable> ATable) {
  FItems.push_back(std::move(ATable));
  return Count() - 1;
}

TPivotTable* TSheetPivotTableList::GetItem(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) RaiseListIndex(AIndex);
  return FItems[static_cast<size_t>(AIndex)].get();
}

void TSheetPivotTableList::Delete(int32_t AIndex) {
  if (AIndex >= 0 && AIndex < Count()) FItems.erase(FItems.begin() + AIndex);
}

TPivotTable* TSheetPivotTableList::FindByName(std::u16string_view AName) const noexcept {
  for (const auto& t : FItems)
    if (t && SameTextAscii(t->Name, AName)) return t.get();
  return nullptr;
}

TPivotTable* TSheetPivotTableList::FindContaining(int32_t ACol, int32_t ARow) const noexcept {
  for (const auto& t : FItems)
    if (t && t->ContainsDest(ACol, ARow)) return t.get();
  return nullptr;
}

void TSheetPivotTableList::ShiftRows(int32_t AStartRow, int32_t ADelta) noexcept {
  for (const auto& t : FItems) {
    t->Dest.Row = ShiftBound(t->Dest.Row, AStartRow, ADelta, kMaxRows);
    t->LastBody.StartRow = ShiftBound(t->LastBody.StartRow, AStartRow, ADelta, kMaxRows);
    t->LastBody.EndRow = ShiftBound(t->LastBody.EndRow, AStartRow, ADelta, kMaxRows);
  }
}

void TSheetPivotTableList::ShiftColumns(int32_t AStartCol, int32_t ADelta) noexcept {
  for (const auto& t : FItems) {
    t->Dest.Col = ShiftBound(t->Dest.Col, AStartCol, ADelta, kMaxCols);
    t->LastBody.StartCol = ShiftBound(t->LastBody.StartCol, AStartCol, ADelta, kMaxCols);
    t->LastBody.EndCol = ShiftBound(t->LastBody.EndCol, AStartCol, ADelta, kMaxCols);
  }
}

// Positions follow their row (column) through the move, as every other sheet
// object's do, so the last body keeps covering the rendered cells.
void TSheetPivotTableList::MoveRows(int32_t AStartRow, int32_t ACount, int32_t AFinalStart) noexcept {
  for (const auto& t : FItems) {
    t->Dest.Row = MoveIndex(t->Dest.Row, AStartRow, ACount, AFinalStart);
    t->LastBody = AdjustRangeForMove(t->LastBody, saRows, AStartRow, ACount, AFinalStart);
  }
}

void TSheetPivotTableList::MoveColumns(int32_t AStartCol, int32_t ACount, int32_t AFinalStart) noexcept {
  for (const auto& t : FItems) {
    t->Dest.Col = MoveIndex(t->Dest.Col, AStartCol, ACount, AFinalStart);
    t->LastBody = AdjustRangeForMove(t->LastBody, saColumns, AStartCol, ACount, AFinalStart);
  }
}

}  // namespace corvanite
