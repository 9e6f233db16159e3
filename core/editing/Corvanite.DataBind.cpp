/*
 * Copies the visible fields and records of a data set into a worksheet block, optionally as a
 * table, and keeps the named bindings of each workbook in one registry. Binding and refreshing
 * both end in Materialize, which validates the binding, reads the rows into memory, then replaces
 * the old block within one workbook update. The range it wrote stays on the binding, where the
 * next refresh, unbinding and the edit check read it. Hooks installed at load drop bindings when
 * their workbook is cleared or their sheet removed, and block edits inside read-only blocks.
 */
#include "Corvanite.DataBind.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <unordered_map>

#include "Corvanite.AuthoringSheet.h"
#include "Corvanite.AutoFilter.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Base.Unicode.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr char16_t kNotFound[] = u"DataBound: binding not found: ";

using TRegistry = std::unordered_map<TObject*, std::unique_ptr<TDataBoundGridList>>;

// Created on the first request that may add a list; a plain pointer so that
// it outlives every static object that could still reach it.
TRegistry* GRegistry = nullptr;

[[noreturn]] void RaiseBindError(std::u16string_view AMessage) { throw Exception(std::u16string(AMessage)); }

// Lookups pass false, so asking about a workbook without bindings adds nothing to the registry and
// gives null; BindDataSource passes true and so gets a list.
TDataBoundGridList* ListOf(TObject* AWorkbook, bool ACreate) {
  if (GRegistry == nullptr) {
    if (!ACreate) return nullptr;
    GRegistry = new TRegistry();
  }
  const auto it = GRegistry->find(AWorkbook);
  if (it != GRegistry->end()) return it->second.get();
  if (!ACreate) return nullptr;
  return GRegistry->emplace(AWorkbook, std::make_unique<TDataBoundGridList>()).first->second.get();
}

void ForgetWorkbook(TObject* AWorkbook) {
  if (GRegistry == nullptr) return;
  const auto it = GRegistry->find(AWorkbook);
  if (it == GRegistry->end()) return;
  // The list is moved out so that its bindings are destroyed on return, when the registry no
  // longer has an entry for the workbook.
  std::unique_ptr<TDataBoundGridList> list = std::move(it->second);
  GRegistry->erase(it);
}

// The handlers found in the hooks when ours went in.
struct THookState {
  bool Installed = false;
  TCorvaniteWorkbookClearedProc PreviousCleared;
  TCorvaniteCellEditBlockedFunc PreviousBlocked;
  TCorvaniteSheetRemovedProc PreviousSheetRemoved;
};

THookState& Hooks() {
  static THookState state;
  return state;
}

// Installs at load and restores at unload; Hooks() and the hook variables
// are constructed before it, so they are destroyed after it.
struct THookRegistrar {
  THookRegistrar() {
    Hooks();
    CorvaniteDataBindInstallHooks();
  }
  ~THookRegistrar() { CorvaniteDataBindRestoreHooks(); }
  THookRegistrar(const THookRegistrar&) = delete;
  THookRegistrar& operator=(const THookRegistrar&) = delete;
};

const THookRegistrar GRegistrar;

}  // namespace

// ---- TDataBoundNotifier and TDataBoundGrid ----

void TDataBoundNotifier::Notification(TDataComponent* AComponent) {
  TDataComponent::Notification(AComponent);
  if (FGrid != nullptr && AComponent != nullptr && AComponent == FGrid->FDataSource) FGrid->HandleDataSourceFreed();
}

TDataBoundGrid::TDataBoundGrid() : FNotifier(std::make_unique<TDataBoundNotifier>(this)) {}

TDataBoundGrid::~TDataBoundGrid() { SetDataSource(nullptr); }

// Moves the notifier from the old source's listeners to the new one's, so the binding hears only
// of the source it holds. Null detaches it, which is how the destructor uses it.
void TDataBoundGrid::SetDataSource(TDataSource* ADataSource) {
  if (ADataSource == FDataSource) return;
  if (FDataSource != nullptr) FDataSource->RemoveFreeNotification(FNotifier.get());
  FDataSource = ADataSource;
  if (FDataSource != nullptr) FDataSource->FreeNotification(FNotifier.get());
}

// Asked of the source each time, because the source may be given another data set or lose its own
// between refreshes.
TDataSet* TDataBoundGrid::DataSet() const noexcept { return FDataSource != nullptr ? FDataSource->DataSet() : nullptr; }

void TDataBoundGrid::Refresh() { TDataBindEngine::Materialize(this); }

// ---- TDataBoundGridList ----

TDataBoundGrid* TDataBoundGridList::FindByName(std::u16string_view AName) const {
  for (const auto& grid : FItems)
    if (SameTextUnicode(grid->Name(), AName)) return grid.get();
  return nullptr;
}

std::unique_ptr<TDataBoundGrid> TDataBoundGridList::RemoveByName(std::u16string_view AName) {
  for (auto it = FItems.begin(); it != FItems.end(); ++it) {
    if (SameTextUnicode((*it)->Name(), AName)) {
      std::unique_ptr<TDataBoundGrid> grid = std::move(*it);
      FItems.erase(it);
      return grid;
    }
  }
  return nullptr;
}

void TDataBoundGridList::RemoveOnSheet(const TWorksheet* ASheet) noexcept {
  // Moving the matches out leaves null entries, which the erase below then drops. The bindings
  // themselves are destroyed with this vector, after the list holds no nulls.
  std::vector<std::unique_ptr<TDataBoundGrid>> removed;
  for (auto& grid : FItems)
    if (grid->Sheet() == ASheet) removed.push_back(std::move(grid));
  std::erase(FItems, nullptr);
}

// ---- TDataBindEngine ----

void TDataBindEngine::CollectVisibleFields(const TDataSet& ADataSet, std::vector<TField*>& AFields) {
  AFields.clear();
  // Sheet columns follow this order without gaps: with the second of three fields hidden, the
  // third lands in the second column of the block.
  for (int32_t i = 0; i < ADataSet.FieldCount(); ++i) {
    TField* field = ADataSet.Fields(i);
    if (field != nullptr && field->Visible) AFields.push_back(field);
  }
}

TSheetValue TDataBindEngine::FieldToVariant(const TField* AField) {
  // Null fields, and blobs below, become a null cell value, so a row keeps its width and later
  // columns stay in place. Integers travel as doubles; unknown, string and memo fields leave the
  // switch and are read as text.
  if (AField == nullptr || AField->IsNull()) return TSheetNull{};
  switch (AField->DataType()) {
    case TFieldType::ftBoolean: return AField->AsBoolean();
    case TFieldType::ftInteger:
    case TFieldType::ftFloat: return AField->AsFloat();
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: return TSheetDate::FromSerial(AField->AsDateTime());
    case TFieldType::ftBlob: return TSheetNull{};
    case TFieldType::ftUnknown:
    case TFieldType::ftString:
    case TFieldType::ftMemo: break;
  }
  return AField->AsString();
}

namespace {

using TRows = std::vector<std::vector<TSheetValue>>;

// The rows (captions first when asked); the data set ends where it was, with
// its controls enabled again, also when reading raises.
TRows ReadRows(TDataSet& ADataSet, const std::vector<TField*>& AFields, bool AHasHeader) {
  TRows rows;
  ADataSet.DisableControls();
  TBookmark bookmark = ADataSet.GetBookmark();
  // An error is held here instead of leaving at once, so that the position and the control count
  // are put back first. An error from reading takes precedence over one from going back to the
  // bookmark.
  std::exception_ptr failure;
  try {
    // The header counts as a row, so an empty data set still gives one row of captions. Without a
    // header it gives no rows at all, which WriteBlock treats as a case of its own.
    if (AHasHeader) {
      std::vector<TSheetValue>& header = rows.emplace_back();
      for (const TField* field : AFields) {
        std::u16string caption = Trim(field->DisplayLabel);
        // A label that is empty or only blanks falls back to the field name.
        header.emplace_back(caption.empty() ? field->FieldName() : std::move(caption));
      }
    }
    ADataSet.First();
    while (!ADataSet.Eof()) {
      std::vector<TSheetValue>& row = rows.emplace_back();
      row.reserve(AFields.size());
      // Fields read at the current record, so the whole row must be taken before Next moves on.
      for (const TField* field : AFields) row.push_back(TDataBindEngine::FieldToVariant(field));
      ADataSet.Next();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    if (ADataSet.BookmarkValid(bookmark)) ADataSet.GotoBookmark(bookmark);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  ADataSet.FreeBookmark(bookmark);
  ADataSet.EnableControls();
  if (failure) std::rethrow_exception(failure);
  return rows;
}

void WriteBlock(TDataBoundGrid& ABinding, TAuthoringSheet& AAuthoring, const TRows& ARows, const TCellRange& ABlock) {
  TWorksheet* sheet = ABinding.Sheet();
  // Cleared first because the new block may be smaller: going from ten rows to six would otherwise
  // leave the last four old rows standing below the new ones.
  if (ABinding.HasLastRange()) TSheetRangeRef::Create(sheet, ABinding.LastRange().ToA1()).Clear();
  if (!ARows.empty()) TSheetRangeRef::Create(sheet, ABlock.ToA1()).SetValues(ARows);
  if (!ABinding.AsTable) return;
  // The default is stored in the binding, so later refreshes and UnbindDataBound look for the
  // table under the same name.
  if (Trim(ABinding.TableName).empty()) ABinding.TableName = ABinding.Name();
  TSheetTable* table = sheet->Tables().FindByName(ABinding.TableName);
  // Three cases follow: rows and an existing table move that table to the new block, rows without
  // a table add one, and no rows delete the table if there is one.
  if (!ARows.empty() && table != nullptr) {
    table->Ref = ABlock;
    table->HasHeaderRow = ABinding.HasHeader;
    table->ShowAutoFilter = ABinding.HasHeader;
    sheet->RefreshTableColumnNames();
    if (ABinding.HasHeader) {
      TCellRange filter = ABlock;
      // When the table has a totals row, the filter leaves out the block's last row: rows 1 to 10
      // give a filter over rows 1 to 9. A block of one row is kept whole, as shortening it would
      // end the range before its start.
      if (table->HasTotalsRow && filter.Height() > 1) --filter.EndRow;
      sheet->AutoFilter().Enable(filter);
    }
    // The table's properties were set directly here rather than through the authoring sheet, so
    // the workbook is marked explicitly.
    ABinding.Workbook()->MarkModified();
  } else if (!ARows.empty()) {
    AAuthoring.AddTable(ABinding.TableName, ABlock.ToA1(), ABinding.HasHeader, true);
  } else if (table != nullptr) {
    AAuthoring.DeleteTable(ABinding.TableName);
  }
}

}  // namespace

void TDataBindEngine::Materialize(TDataBoundGrid* ABinding) {
  if (ABinding == nullptr) RaiseBindError(u"DataBound: binding is nil");
  if (ABinding->Workbook() == nullptr || ABinding->Sheet() == nullptr) RaiseBindError(u"DataBound: workbook/sheet is nil");
  if (ABinding->DataSource() == nullptr) RaiseBindError(u"DataBound: DataSource is nil");
  TDataSet* dataSet = ABinding->DataSet();
  if (dataSet == nullptr) RaiseBindError(u"DataBound: DataSource.DataSet is nil");
  if (!dataSet->Active()) RaiseBindError(u"DataBound: dataset is not active");
  std::vector<TField*> fields;
  CollectVisibleFields(*dataSet, fields);
  if (fields.empty()) RaiseBindError(u"DataBound: no visible fields");

  const TCellAddress anchor = TCellAddress::FromA1(ABinding->AnchorA1());
  if (!anchor.IsValid()) RaiseBindError(u"Invalid cell address: " + ABinding->AnchorA1());

  // Rows are read in full before the sheet is touched, so a reading error or a block that does not
  // fit leaves the old cells and the last range as they were.
  const TRows rows = ReadRows(*dataSet, fields, ABinding->HasHeader);
  TCellRange block = TCellRange::Create(anchor.Col, anchor.Row, anchor.Col, anchor.Row);
  if (!rows.empty()) {
    // Both ends are inclusive, hence the minus one: an anchor at column 3, row 5 with three
    // fields, ten records and a header ends at column 5, row 15. The sums are 64-bit so that they
    // cannot wrap before the limits are checked.
    const int64_t endCol = int64_t{anchor.Col} + static_cast<int64_t>(fields.size()) - 1;
    const int64_t endRow = int64_t{anchor.Row} + static_cast<int64_t>(rows.size()) - 1;
    if (endCol > kMaxCols || endRow > kMaxRows) RaiseBindError(u"DataBound: block does not fit the sheet");
    block.EndCol = static_cast<int32_t>(endCol);
    block.EndRow = static_cast<int32_t>(endRow);
  }

  TWorkbook* workbook = ABinding->Workbook();
  TAuthoringSheet authoring = TAuthoringSheet::Create(workbook, ABinding->Sheet());
  workbook->BeginUpdate();
  try {
    // EndUpdate runs on the failing path as well, since each BeginUpdate needs its match.
    WriteBlock(*ABinding, authoring, rows, block);
  } catch (...) {
    workbook->EndUpdate();
    throw;
  }
  workbook->EndUpdate();
  // Recorded only after the write succeeded. With no rows the block is just the anchor cell and
  // HasLastRange turns false, so the next refresh clears nothing and the edit check ignores this
  // binding.
  ABinding->FLastRange = block;
  ABinding->FHasLastRange = !rows.empty();
}

// ---- The authoring sheet's binding operations ----

TDataBoundGrid* BindDataSource(const TAuthoringSheet& ASheet, std::u16string_view AName, std::u16string_view AAnchorA1,
                               TDataSource* ADataSource, bool AHasHeader, bool AAsTable) {
  std::u16string name = Trim(AName);
  if (name.empty()) RaiseBindError(u"DataBound: name is required");
  if (TrimView(AAnchorA1).empty()) RaiseBindError(u"DataBound: anchor is required");
  if (ADataSource == nullptr) RaiseBindError(u"DataBound: DataSource is nil");
  if (ASheet.Workbook() == nullptr) RaiseBindError(u"DataBound: workbook is nil");
  if (ASheet.Sheet() == nullptr) RaiseBindError(u"DataBound: sheet is nil");
  TDataBoundGridList* list = ListOf(ASheet.Workbook(), true);
  // Names are unique within a workbook, not a sheet, because the list is kept per workbook; the
  // other operations find a binding by name alone.
  if (list->FindByName(name) != nullptr) RaiseBindError(u"DataBound: name already exists: " + name);

  auto grid = std::make_unique<TDataBoundGrid>();
  grid->FBindingName = name;
  grid->FAnchorA1 = std::u16string(AAnchorA1);
  grid->FWorkbook = ASheet.Workbook();
  grid->FSheet = ASheet.Sheet();
  grid->HasHeader = AHasHeader;
  grid->AsTable = AAsTable;
  grid->TableName = name;
  // Makes CorvaniteDataBoundBlocksEdit refuse edits in the block once it has been written.
  grid->ReadOnly = true;
  grid->SetDataSource(ADataSource);
  // Taken before the move, as the list owns the binding afterwards. The returned pointer lasts
  // until the binding is unbound, its sheet is removed, its workbook is cleared or the hooks are
  // restored.
  TDataBoundGrid* result = grid.get();
  list->Add(std::move(grid));
  result->Refresh();
  return result;
}

TDataBoundGrid* FindDataBound(const TAuthoringSheet& ASheet, std::u16string_view AName) {
  const TDataBoundGridList* list = ListOf(ASheet.Workbook(), false);
  return list != nullptr ? list->FindByName(AName) : nullptr;
}

void RefreshDataBound(const TAuthoringSheet& ASheet, std::u16string_view AName) {
  TDataBoundGrid* grid = FindDataBound(ASheet, AName);
  if (grid == nullptr) RaiseBindError(kNotFound + std::u16string(AName));
  grid->Refresh();
}

void UnbindDataBound(const TAuthoringSheet& ASheet, std::u16string_view AName, bool AClearCells) {
  TDataBoundGridList* list = ListOf(ASheet.Workbook(), false);
  if (list == nullptr) RaiseBindError(kNotFound + std::u16string(AName));
  // Ownership passes to this local, so the binding is already out of the list while its cells and
  // table are removed, and it is destroyed on return.
  const std::unique_ptr<TDataBoundGrid> grid = list->RemoveByName(AName);
  if (grid == nullptr) RaiseBindError(kNotFound + std::u16string(AName));
  TWorksheet* sheet = grid->Sheet();
  if (AClearCells && grid->HasLastRange()) TSheetRangeRef::Create(sheet, grid->LastRange().ToA1()).Clear();
  // AClearCells decides only about the cells; the table is deleted either way. The lookup skips a
  // table that is already gone.
  if (grid->AsTable && !Trim(grid->TableName).empty() && sheet->Tables().FindByName(grid->TableName) != nullptr)
    TAuthoringSheet::Create(grid->Workbook(), sheet).DeleteTable(grid->TableName);
}

// ---- Edit blocking and the hooks ----

bool CorvaniteDataBoundBlocksEdit(TObject* AWorkbook, TObject* ASheet, int32_t ACol, int32_t ARow) {
  if (AWorkbook == nullptr || ASheet == nullptr) return false;
  const TDataBoundGridList* list = ListOf(AWorkbook, false);
  if (list == nullptr) return false;
  // One matching binding is enough. A last range from column 2, row 2 to column 4, row 5 blocks
  // column 3, row 4 but not column 5, row 4; a header row is part of the range and blocked too.
  return std::any_of(list->Items().begin(), list->Items().end(), [&](const std::unique_ptr<TDataBoundGrid>& AGrid) {
    return AGrid->ReadOnly && AGrid->HasLastRange() && static_cast<TObject*>(AGrid->Sheet()) == ASheet &&
           AGrid->LastRange().Normalize().Contains(ACol, ARow);
  });
}

void CorvaniteDataBindInstallHooks() {
  THookState& state = Hooks();
  // A second install would save our own handlers as the previous ones, and each would then call
  // itself without end.
  if (state.Installed) return;
  state.Installed = true;
  state.PreviousCleared = CorvaniteNotifyWorkbookCleared();
  state.PreviousBlocked = CorvaniteCellEditBlocked();
  state.PreviousSheetRemoved = CorvaniteNotifySheetRemoved();
  CorvaniteNotifyWorkbookCleared() = [](TObject* AWorkbook) {
    ForgetWorkbook(AWorkbook);
    if (const auto& previous = Hooks().PreviousCleared) previous(AWorkbook);
  };
  CorvaniteCellEditBlocked() = [](TObject* AWorkbook, TObject* ASheet, int32_t ACol, int32_t ARow) {
    // Our own check comes first and the earlier handler is asked only when it allows the edit, so
    // either of them can block it.
    if (CorvaniteDataBoundBlocksEdit(AWorkbook, ASheet, ACol, ARow)) return true;
    const auto& previous = Hooks().PreviousBlocked;
    return previous ? previous(AWorkbook, ASheet, ACol, ARow) : false;
  };
  CorvaniteNotifySheetRemoved() = [](TObject* AWorkbook, TWorksheet* ASheet) {
    // Looks the list up without creating one, then drops the sheet's bindings before the earlier
    // handler hears of the removal.
    if (TDataBoundGridList* list = ListOf(AWorkbook, false)) list->RemoveOnSheet(ASheet);
    if (const auto& previous = Hooks().PreviousSheetRemoved) previous(AWorkbook, ASheet);
  };
}

void CorvaniteDataBindRestoreHooks() {
  THookState& state = Hooks();
  if (!state.Installed) return;
  state.Installed = false;
  CorvaniteNotifyWorkbookCleared() = std::move(state.PreviousCleared);
  CorvaniteCellEditBlocked() = std::move(state.PreviousBlocked);
  CorvaniteNotifySheetRemoved() = std::move(state.PreviousSheetRemoved);
  // A move need not leave its source empty, so the saved handlers are cleared explicitly.
  state.PreviousCleared = nullptr;
  state.PreviousBlocked = nullptr;
  state.PreviousSheetRemoved = nullptr;
  // Destroys the bindings still registered, each detaching from its data source. The null pointer
  // lets a later bind start a new registry.
  delete GRegistry;
  GRegistry = nullptr;
}

}  // namespace corvanite
