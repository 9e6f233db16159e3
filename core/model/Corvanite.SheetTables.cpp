#include "Corvanite.SheetTables.h"

#include <algorithm>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Structure.h"

namespace corvanite {

TSheetTable::TSheetTable(std::u16string AName, const TCellRange& ARef)
    : Name(AName), DisplayName(std::move(AName)), Ref(ARef.Normalize()) {}

int32_t TSheetTable::ColumnIndex(std::u16string_view AName) const noexcept {
  for (size_t i = 0; i < FColumnNames.size(); ++i)
    if (SameTextAscii(FColumnNames[i], AName)) return static_cast<int32_t>(i);
  return -1;
}

TCellRange TSheetTable::DataRange() const noexcept {
  const TCellRange r = Ref.Normalize();
  const int32_t top = HasHeaderRow ? r.StartRow + 1 : r.StartRow;
  int32_t bottom = r.EndRow;
  if (HasTotalsRow && r.EndRow > top) bottom = r.EndRow - 1;
  return TCellRange{r.StartCol, top, r.EndCol, std::max(top, bottom)};
}

TCellRange TSheetTable::ColumnDataRange(std::u16string_view AColumnName) const noexcept {
  const TCellRange body = DataRange();
  const int32_t i = ColumnIndex(AColumnName);
  if (i < 0) return TCellRange{body.StartCol, body.StartRow, body.StartCol, body.StartRow - 1};
  return TCellRange{body.StartCol + i, body.StartRow, body.StartCol + i, body.EndRow};
}

int32_t TSheetTable::HeaderRow() const noexcept { return HasHeaderRow ? Ref.Normalize().StartRow : 0; }

bool TSheetTable::IsHeaderRow(int32_t ARow) const noexcept { return HasHeaderRow && ARow == Ref.Normalize().StartRow; }

bool TSheetTable::IsTotalsRow(int32_t ARow) const noexcept { return HasTotalsRow && ARow == Ref.Normalize().EndRow; }

int32_t TSheetTable::DataBandIndex(int32_t ARow) const noexcept {
  const TCellRange body = DataRange();
  return ARow >= body.StartRow && ARow <= body.EndRow ? ARow - body.StartRow : -1;
}

int32_t TSheetTableList::Add(std::unique_ptr<TSheetTable> ATable) {
  FItems.push_back(std::move(ATable));
  return Count() - 1;
}

TSheetTable* TSheetTableList::GetItem(int32_t AIndex) const noexcept {
  return AIndex >= 0 && AIndex < Count() ? FItems[static_cast<size_t>(AIndex)].get() : nullptr;
}

TSheetTable* TSheetTableList::FindByName(std::u16string_view AName) const noexcept {
  for (const auto& t : FItems)
    if (t && (SameTextAscii(t->Name, AName) || SameTextAscii(t->DisplayName, AName))) return t.get();
  return nullptr;
}

void TSheetTableList::Delete(int32_t AIndex) {
  if (AIndex >= 0 && AIndex < Count()) FItems.erase(FItems.begin() + AIndex);
}

TSheetTable* TSheetTableList::FindContaining(int32_t ACol, int32_t ARow) const noexcept {
  for (const auto& t : FItems)
    if (t && t->Contains(ACol, ARow)) return t.get();
  return nullptr;
}

void TSheetTableList::Shift(int AAxis, int32_t AStart, int32_t ADelta) {
  if (ADelta == 0) return;
  for (size_t i = FItems.size(); i-- > 0;) {
    bool deleted = false;
    TCellRange r = AdjustRange(FItems[i]->Ref, static_cast<TShiftAxis>(AAxis), AStart, ADelta, deleted);
    if (deleted || !ClampRangeToSheet(r, static_cast<TShiftAxis>(AAxis)))
      FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
    else
      FItems[i]->Ref = r;
  }
}

void TSheetTableList::Move(int AAxis, int32_t AStart, int32_t ACount, int32_t AFinalStart) {
  if (ACount < 1 || AFinalStart == AStart) return;
  for (size_t i = FItems.size(); i-- > 0;) {
    TCellRange r = AdjustRangeForMove(FItems[i]->Ref, static_cast<TShiftAxis>(AAxis), AStart, ACount, AFinalStart);
    if (!ClampRangeToSheet(r, static_cast<TShiftAxis>(AAxis)))
      FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
    else
      FItems[i]->Ref = r;
  }
}

void TSheetTableList::ShiftRows(int32_t AStartRow, int32_t ADelta) { Shift(saRows, AStartRow, ADelta); }
void TSheetTableList::ShiftColumns(int32_t AStartCol, int32_t ADelta) { Shift(saColumns, AStartCol, ADelta); }
void TSheetTableList::MoveRows(int32_t AStartRow, int32_t ACount, int32_t AFinalStart) {
  Move(saRows, AStartRow, ACount, AFinalStart);
}
void TSheetTableList::MoveColumns(int32_t AStartCol, int32_t ACount, int32_t AFinalStart) {
  Move(saColumns, AStartCol, ACount, AFinalStart);
}

}  // namespace corvanite
