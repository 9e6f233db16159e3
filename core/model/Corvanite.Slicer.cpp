#include "Corvanite.Slicer.h"

#include <algorithm>
#include <utility>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Structure.h"

namespace corvanite {

TSheetSlicer::TSheetSlicer(std::u16string AName, TSlicerKind AKind, int32_t ACacheId, int32_t AField,
                           TCellAddress AAnchor)
    : Name(std::move(AName)), Kind(AKind), CacheId(ACacheId), FieldIndex(AField), Anchor(AAnchor) {}

bool TSheetSlicer::IsItemSelected(std::u16string_view AItem) const {
  return FSelected.empty() || std::any_of(FSelected.begin(), FSelected.end(),
                                          [&](const std::u16string& AEntry) { return SameTextAscii(AEntry, AItem); });
}

void TSheetSlicer::ToggleItem(std::u16string_view AItem) {
  if (AItem.empty()) return;
  if (FSelected.empty()) {
    FSelected.emplace_back(AItem);
    return;
  }
  const auto it = std::find_if(FSelected.begin(), FSelected.end(),
                               [&](const std::u16string& AEntry) { return SameTextAscii(AEntry, AItem); });
  if (it == FSelected.end())
    FSelected.emplace_back(AItem);
  else
    FSelected.erase(it);
}

int32_t TSheetSlicerList::Add(std::unique_ptr<TSheetSlicer> ASlicer) {
  if (!ASlicer) return -1;
  FItems.push_back(std::move(ASlicer));
  return static_cast<int32_t>(FItems.size()) - 1;
}

TSheetSlicer* TSheetSlicerList::GetItem(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw Exception(u"Argument out of range");
  return FItems[static_cast<size_t>(AIndex)].get();
}

TSheetSlicer* TSheetSlicerList::FindByName(std::u16string_view AName) const {
  for (const auto& slicer : FItems)
    if (SameTextAscii(slicer->Name, AName)) return slicer.get();
  return nullptr;
}

namespace {

int32_t ShiftAnchor(int32_t AIndex, int32_t AStart, int32_t ADelta, int32_t ALimit) noexcept {
  if (AIndex < AStart) return AIndex;
  return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(AIndex) + ADelta, 1, ALimit));
}

}  // namespace

void TSheetSlicerList::ShiftRows(int32_t AStartRow, int32_t ADelta) {
  if (ADelta == 0) return;
  for (const auto& slicer : FItems) slicer->Anchor.Row = ShiftAnchor(slicer->Anchor.Row, AStartRow, ADelta, kMaxRows);
}

void TSheetSlicerList::ShiftColumns(int32_t AStartCol, int32_t ADelta) {
  if (ADelta == 0) return;
  for (const auto& slicer : FItems) slicer->Anchor.Col = ShiftAnchor(slicer->Anchor.Col, AStartCol, ADelta, kMaxCols);
}

void TSheetSlicerList::MoveRows(int32_t AStartRow, int32_t ACount, int32_t AFinalStart) {
  if (ACount < 1 || AFinalStart == AStartRow) return;
  for (const auto& slicer : FItems)
    slicer->Anchor.Row = std::clamp(MoveIndex(slicer->Anchor.Row, AStartRow, ACount, AFinalStart), 1, kMaxRows);
}

void TSheetSlicerList::MoveColumns(int32_t AStartCol, int32_t ACount, int32_t AFinalStart) {
  if (ACount < 1 || AFinalStart == AStartCol) return;
  for (const auto& slicer : FItems)
    slicer->Anchor.Col = std::clamp(MoveIndex(slicer->Anchor.Col, AStartCol, ACount, AFinalStart), 1, kMaxCols);
}

}  // namespace corvanite
