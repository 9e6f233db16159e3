#include "Corvanite.SheetTables.h"

#include <algorithm>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Base.Unicode.h"
#include "Corvanite.Formula.Tokenizer.h"
#include "Corvanite.Structure.h"
#include "Corvanite.Workbook.h"

namespace corvanite {

TSheetTable::TSheetTable(std::u16string AName, const TCellRange& ARef)
    : Name(AName), DisplayName(std::move(AName)), Ref(ARef.Normalize()) {}

int32_t TSheetTable::ColumnIndex(std::u16string_view AName) const {
  for (size_t i = 0; i < FColumnNames.size(); ++i)
    if (SameTextUnicode(FColumnNames[i], AName)) return static_cast<int32_t>(i);
  return -1;
}

TCellRange TSheetTable::DataRange() const noexcept {
  const TCellRange r = Ref.Normalize();
  const int32_t top = HasHeaderRow ? r.StartRow + 1 : r.StartRow;
  int32_t bottom = r.EndRow;
  if (HasTotalsRow && r.EndRow > top) bottom = r.EndRow - 1;
  return TCellRange{r.StartCol, top, r.EndCol, std::max(top, bottom)};
}

TCellRange TSheetTable::ColumnDataRange(std::u16string_view AColumnName) const {
  const TCellRange body = DataRange();
  const int32_t i = ColumnIndex(AColumnName);
  if (i < 0) return TCellRange{body.StartCol, body.StartRow, body.StartCol, body.StartRow - 1};
  return TCellRange{body.StartCol + i, body.StartRow, body.StartCol + i, body.EndRow};
}

TCellErrorCode TSheetTable::StructuredRange(uint8_t AItems, std::u16string_view AFirstColumn,
                                            std::u16string_view ALastColumn, int32_t ARow, TCellRange& ARange) const {
  const TCellRange whole = Ref.Normalize();
  const TCellRange body = DataRange();
  int32_t top = 0;
  int32_t bottom = -1;
  if ((AItems & kTableAll) != 0) {
    top = whole.StartRow;
    bottom = whole.EndRow;
  } else if ((AItems & kTableThisRow) != 0) {
    if (ARow < body.StartRow || ARow > body.EndRow) return ceValue;
    top = bottom = ARow;
  } else {
    // Headers, body and totals in their order; only neighbours combine.
    const uint8_t items = AItems == 0 ? kTableData : AItems;
    if ((items & kTableHeaders) != 0 && !HasHeaderRow) return ceRef;
    if ((items & kTableTotals) != 0 && !HasTotalsRow) return ceRef;
    if ((items & kTableHeaders) != 0 && (items & kTableTotals) != 0 && (items & kTableData) == 0) return ceRef;
    top = (items & kTableHeaders) != 0 ? whole.StartRow : (items & kTableData) != 0 ? body.StartRow : whole.EndRow;
    bottom = (items & kTableTotals) != 0 ? whole.EndRow : (items & kTableData) != 0 ? body.EndRow : whole.StartRow;
  }
  int32_t first = 0;
  int32_t last = whole.EndCol - whole.StartCol;
  if (!AFirstColumn.empty()) {
    first = last = ColumnIndex(AFirstColumn);
    if (!ALastColumn.empty()) last = ColumnIndex(ALastColumn);
    if (first < 0 || last < 0) return ceRef;
    if (last < first) std::swap(first, last);
  }
  if (bottom < top) return ceRef;
  ARange = TCellRange{whole.StartCol + first, top, whole.StartCol + last, bottom};
  return ceNone;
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

const TSheetTable* FindReferencedTable(const TWorkbook& AWorkbook, int32_t ASheetIndex, std::u16string_view ATableName,
                                       int32_t ACol, int32_t ARow, int32_t& ATableSheet) {
  ATableSheet = -1;
  const TWorksheet* own = AWorkbook.GetSheet(ASheetIndex);
  const std::u16string_view name = TrimView(ATableName);
  const TSheetTable* table = nullptr;
  if (name.empty()) {
    if (own != nullptr && ACol >= 1 && ARow >= 1) table = own->Tables().FindContaining(ACol, ARow);
    if (table != nullptr) ATableSheet = ASheetIndex;
    return table;
  }
  if (own != nullptr && (table = own->Tables().FindByName(name)) != nullptr) {
    ATableSheet = ASheetIndex;
    return table;
  }
  for (int32_t i = 0; i < AWorkbook.SheetCount(); ++i) {
    if (i == ASheetIndex) continue;
    if ((table = AWorkbook.GetSheet(i)->Tables().FindByName(name)) != nullptr) {
      ATableSheet = i;
      return table;
    }
  }
  return nullptr;
}

}  // namespace corvanite
