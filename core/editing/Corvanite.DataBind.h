#pragma once
// Data binding: a block of a sheet filled from the rows of a data set (a
// header of field captions first when asked, and a sheet table with an auto
// filter when asked), written again on Refresh and removed on request.
// Bindings are kept per workbook; a read-only binding's block refuses user
// edits through the CorvaniteCellEditBlocked hook. Bindings go with their
// workbook (cleared or destroyed) and with their sheet (removed).
//
// Failures raise Exception with a "DataBound: ..." message. The rows are read
// in full before the sheet is touched, so a refresh that fails while reading
// leaves the previous block in place.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.DataAccess.h"
#include "Corvanite.SheetAPI.h"
#include "Corvanite.Types.h"

namespace corvanite {

class TAuthoringSheet;
class TWorkbook;
class TWorksheet;
class TDataBoundGrid;

// Hears of the data source's destruction for its binding.
class TDataBoundNotifier final : public TDataComponent {
 public:
  explicit TDataBoundNotifier(TDataBoundGrid* AGrid) noexcept : FGrid(AGrid) {}

 protected:
  void Notification(TDataComponent* AComponent) override;

 private:
  TDataBoundGrid* FGrid;
};

// Creates a binding on the authoring sheet's workbook and sheet, registers
// and writes it. Raises, in this order, "DataBound: name is required",
// "DataBound: anchor is required", "DataBound: DataSource is nil",
// "DataBound: workbook is nil", "DataBound: sheet is nil", then
// "DataBound: name already exists: " + name (names are unique per workbook,
// case ignored). A failing first write is raised with the binding registered.
TDataBoundGrid* BindDataSource(const TAuthoringSheet& ASheet, std::u16string_view AName, std::u16string_view AAnchorA1,
                               TDataSource* ADataSource, bool AHasHeader = true, bool AAsTable = true);
// Raise "DataBound: binding not found: " + name.
void RefreshDataBound(const TAuthoringSheet& ASheet, std::u16string_view AName);
// Clears the last block when asked and deletes the binding's table either way.
void UnbindDataBound(const TAuthoringSheet& ASheet, std::u16string_view AName, bool AClearCells);
// The named binding of the sheet's workbook (on any sheet), or null.
[[nodiscard]] TDataBoundGrid* FindDataBound(const TAuthoringSheet& ASheet, std::u16string_view AName);

class TDataBoundGrid : public TObject {
 public:
  TDataBoundGrid();
  TDataBoundGrid(const TDataBoundGrid&) = delete;
  TDataBoundGrid& operator=(const TDataBoundGrid&) = delete;
  // Detaches from the data source; the sheet is left as it is.
  ~TDataBoundGrid() override;

  [[nodiscard]] const std::u16string& Name() const noexcept { return FBindingName; }
  [[nodiscard]] const std::u16string& AnchorA1() const noexcept { return FAnchorA1; }
  [[nodiscard]] TWorkbook* Workbook() const noexcept { return FWorkbook; }
  [[nodiscard]] TWorksheet* Sheet() const noexcept { return FSheet; }
  [[nodiscard]] TDataSource* DataSource() const noexcept { return FDataSource; }
  void SetDataSource(TDataSource* ADataSource);
  // The data source's data set, or null.
  [[nodiscard]] TDataSet* DataSet() const noexcept;

  bool HasHeader = true;
  bool AsTable = true;
  std::u16string TableName;  // the binding's name when left blank
  bool ReadOnly = true;

  [[nodiscard]] const TCellRange& LastRange() const noexcept { return FLastRange; }
  [[nodiscard]] bool HasLastRange() const noexcept { return FHasLastRange; }

  void Refresh();

 private:
  friend class TDataBoundNotifier;
  friend class TDataBindEngine;
  friend TDataBoundGrid* BindDataSource(const TAuthoringSheet&, std::u16string_view, std::u16string_view,
                                        TDataSource*, bool, bool);
  void HandleDataSourceFreed() noexcept { FDataSource = nullptr; }

  std::u16string FBindingName;
  std::u16string FAnchorA1;
  TWorkbook* FWorkbook = nullptr;
  TWorksheet* FSheet = nullptr;
  TDataSource* FDataSource = nullptr;
  TCellRange FLastRange = TCellRange::Create(1, 1, 1, 1);
  bool FHasLastRange = false;
  std::unique_ptr<TDataBoundNotifier> FNotifier;
};

// A workbook's bindings; owns them.
class TDataBoundGridList : public TObject {
 public:
  [[nodiscard]] const std::vector<std::unique_ptr<TDataBoundGrid>>& Items() const noexcept { return FItems; }
  void Add(std::unique_ptr<TDataBoundGrid> AGrid) { FItems.push_back(std::move(AGrid)); }
  // First of that name, case ignored; null when none.
  [[nodiscard]] TDataBoundGrid* FindByName(std::u16string_view AName) const;
  // Takes the first of that name out of the list; null when none.
  [[nodiscard]] std::unique_ptr<TDataBoundGrid> RemoveByName(std::u16string_view AName);
  // Frees the bindings whose block lies on the sheet.
  void RemoveOnSheet(const TWorksheet* ASheet) noexcept;
  void Clear() noexcept { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TDataBoundGrid>> FItems;
};

class TDataBindEngine {
 public:
  // Reads every row, then writes the block in one update of the workbook.
  // Raises "DataBound: binding is nil", "DataBound: workbook/sheet is nil",
  // "DataBound: DataSource is nil", "DataBound: DataSource.DataSet is nil",
  // "DataBound: dataset is not active", "DataBound: no visible fields",
  // "Invalid cell address: " + anchor, "DataBound: block does not fit the
  // sheet", and whatever reading the data set raises.
  static void Materialize(TDataBoundGrid* ABinding);
  // Null for a missing or null field; Boolean; numbers; dates as TSheetDate;
  // blobs as null; everything else as text.
  [[nodiscard]] static TSheetValue FieldToVariant(const TField* AField);
  static void CollectVisibleFields(const TDataSet& ADataSet, std::vector<TField*>& AFields);
};

// True when the cell lies in a read-only bound block of that sheet (header included).
[[nodiscard]] bool CorvaniteDataBoundBlocksEdit(TObject* AWorkbook, TObject* ASheet, int32_t ACol, int32_t ARow);

// The binding handlers sit in the workbook-cleared, sheet-removed and
// edit-blocked hooks from the library's load, each chaining to the handler it
// found. Restore puts the found handlers back and forgets every binding;
// Install takes the handlers now in place (tests use the pair to chain over
// their own handlers). Both do nothing when already in that state.
void CorvaniteDataBindInstallHooks();
void CorvaniteDataBindRestoreHooks();

}  // namespace corvanite
