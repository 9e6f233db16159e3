#pragma once
// One sheet of a workbook: its cells with the single write path SetCell and
// its change event, the used bounds, hyperlinks, view settings and the
// sub-objects it owns (merges, spills, sizes, tables, pivots, slicers,
// drawings, validations, conditional formats, comments, filter, page setup,
// saved view). The sheet never calls the formula engine or a view: it reports
// each write through OnChange.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Corvanite.Protection.h"
#include "Corvanite.Sparklines.h"
#include "Corvanite.Base.Object.h"
#include "Corvanite.Cell.h"
#include "Corvanite.CellStore.h"
#include "Corvanite.Types.h"

namespace corvanite {

class TArrayFormulaList;
class TMergedCellList;
class TSpillMap;
class TRowColSizing;
class TSheetTableList;
class TSheetPivotTableList;
class TSheetSlicerList;
class TSheetDrawingList;
class TSheetDrawing;
class TDataValidationList;
class TConditionalFormatList;
class TCellCommentList;
class TSheetAutoFilter;
class TPageSetup;
class TSheetSavedView;
class TCorvaniteStyleSheet;
class TWorkbook;

// Sender (the sheet), address, the cell before the write (empty if none) and
// the cell as passed to SetCell.
using TWorksheetChangeEvent =
    std::function<void(TObject* ASender, const TCellAddress& AAddress, const TCell& AOldCell, const TCell& ANewCell)>;

// A change handler that reads neither cell it is given (the workbook's own,
// which only marks the workbook modified). Assigned to OnChange, it lets a
// write skip copying the old cell and building the new one for the event.
struct TCellBlindChangeHandler {
  void (*Notify)(void* AContext, TObject* ASender, const TCellAddress& AAddress) = nullptr;
  void* Context = nullptr;
  void operator()(TObject* ASender, const TCellAddress& AAddress, const TCell&, const TCell&) const {
    Notify(Context, ASender, AAddress);
  }
};

class TCellBlock;

// Many cells written at once by a block edit of the sheet (TWorksheet::ClearRange,
// FormatRange, RestoreBlock).
struct TWorksheetBlockChange {
  TCellRange Bounds;              // holds every changed cell
  std::span<const int32_t> Rows;  // the rows holding changed cells, ascending, each once
  size_t Count = 0;               // cells changed
  // The cell changed last (in row-major order within each range), with the
  // value parts before and after.
  TCellAddress LastAddress;
  TCellValue LastOldValue;
  TCellValue LastNewValue;
  // False when no change can make a row need more height (clearing, or a
  // format without font or alignment).
  bool MayGrowRows = true;
};
using TWorksheetBlockChangeEvent = std::function<void(TObject* ASender, const TWorksheetBlockChange& AChange)>;

// The parts of a TCellFormat that FormatRange copies, as a mask.
enum TCellFormatPart : uint32_t {
  cfpFont = 1,
  cfpFill = 2,
  cfpBorder = 4,
  cfpAlignment = 8,
  cfpNumberFormat = 16,
};

// Cells whose error checks are switched off, as files keep them: the ranges
// and the checks switched off there.
struct TIgnoredErrors {
  std::vector<TCellRange> Ranges;
  bool NumberStoredAsText = false;
  bool EvalError = false;
  bool TwoDigitTextYear = false;
  bool Formula = false;
  bool FormulaRange = false;
  bool UnlockedFormula = false;
  bool EmptyCellReference = false;
  bool ListDataValidation = false;
  bool CalculatedColumn = false;
  friend bool operator==(const TIgnoredErrors&, const TIgnoredErrors&) = default;
};

// A form control of a file (a button, check box, drop-down, ...): the kind
// its file names, its VML shape (without its id, which a save gives again)
// and the shape type that draws it, kept as they were read.
struct TFormControl {
  std::u16string ObjectType;
  std::u16string ShapeXml;
  std::u16string ShapeTypeXml;
  friend bool operator==(const TFormControl&, const TFormControl&) = default;
};

class TWorksheet : public TObject {
 public:
  explicit TWorksheet(std::u16string AName);
  TWorksheet(const TWorksheet&) = delete;
  TWorksheet& operator=(const TWorksheet&) = delete;
  ~TWorksheet() override;

  // Unique within the process and never reused, so holders can tell a new
  // sheet from a freed one.
  [[nodiscard]] uint64_t Id() const noexcept { return FId; }
  // Grows on every change of the cells' contents, formula results or spills
  // (as stored: events or none), so a reader can tell that nothing changed
  // since it last looked; with Id, unique over the process.
  [[nodiscard]] uint64_t ContentVersion() const noexcept;

  std::u16string Name;

  // The cells by key; only non-empty cells are stored.
  [[nodiscard]] const TCellStore& Cells() const noexcept { return *FCells; }
  [[nodiscard]] TMergedCellList& Merges() const noexcept { return *FMerges; }
  [[nodiscard]] TSpillMap& Spills() const noexcept { return *FSpills; }
  // Array formulas that own a fixed range; writing a value into a cell of
  // one other than its anchor raises "Cannot change part of an array.", and
  // writing its anchor with anything but a formula removes it.
  [[nodiscard]] TArrayFormulaList& ArrayFormulas() const noexcept { return *FArrayFormulas; }
  [[nodiscard]] TRowColSizing& Sizing() const noexcept { return *FSizing; }
  [[nodiscard]] TSheetTableList& Tables() const noexcept { return *FTables; }
  [[nodiscard]] TSheetPivotTableList& PivotTables() const noexcept { return *FPivotTables; }
  [[nodiscard]] TSheetSlicerList& Slicers() const noexcept { return *FSlicers; }
  [[nodiscard]] TSheetDrawingList& Drawings() const noexcept { return *FDrawings; }
  [[nodiscard]] TDataValidationList& Validations() const noexcept { return *FValidations; }
  [[nodiscard]] TConditionalFormatList& ConditionalFormats() const noexcept { return *FConditionalFormats; }
  [[nodiscard]] TCellCommentList& Comments() const noexcept { return *FComments; }
  [[nodiscard]] TSheetAutoFilter& AutoFilter() const noexcept { return *FAutoFilter; }
  [[nodiscard]] const std::map<std::u16string, std::u16string>& Hyperlinks() const noexcept { return FHyperlinks; }
  [[nodiscard]] TPageSetup& PageSetup() const noexcept { return *FPageSetup; }
  [[nodiscard]] TSheetSavedView& SavedView() const noexcept { return *FSavedView; }

  // Greatest column and row ever written (or found by RecalcUsedBounds); never below 1.
  [[nodiscard]] int32_t UsedMaxCol() const noexcept { return FUsedMaxCol; }
  [[nodiscard]] int32_t UsedMaxRow() const noexcept { return FUsedMaxRow; }
  // The extent the stored cells have reached (as the used bounds, without
  // what spills or a file's stated dimension added).
  [[nodiscard]] int32_t CellMaxCol() const noexcept { return FCellMaxCol; }
  [[nodiscard]] int32_t CellMaxRow() const noexcept { return FCellMaxRow; }

  bool ShowGridLines = true;
  bool ShowHeaders = true;
  bool ShowFormulas = false;
  bool ShowZeros = true;
  bool R1C1 = false;
  int32_t Zoom = 100;  // percent, stored as given
  bool RightToLeft = false;
  // The workbook's date system (TWorkbook::Date1904), which sets it: dates
  // shown under date formats count from 1904.
  [[nodiscard]] bool Date1904() const noexcept { return FDate1904; }
  void SetDate1904(bool AValue) noexcept { FDate1904 = AValue; }
  // The workbook that holds the sheet (set when it joins one), or null.
  [[nodiscard]] TWorkbook* Workbook() const noexcept { return FWorkbook; }
  void SetWorkbook(TWorkbook* AWorkbook) noexcept { FWorkbook = AWorkbook; }
  bool Protected = false;
  // What the protection keeps: the password's hash and the locked actions.
  TSheetProtection Protection;
  // The colour of the sheet's tab (a theme colour keeps its tint).
  bool HasTabColor = false;
  TColorRef TabColor;
  // The error checks switched off for ranges of cells (kept as given: they do
  // not follow row and column changes).
  std::vector<TIgnoredErrors> IgnoredErrors;
  // The form controls of files, written back with the sheet's notes.
  std::vector<TFormControl> FormControls;
  // The sparkline groups of files (their cells carry in-cell sparklines made
  // from them on load).
  std::vector<TSparklineGroup> SparklineGroups;
  // A split (not frozen) window as files keep it: the split's distance from
  // the left and from the top in twentieths of a point (0: no split there),
  // the first cell shown in the lower right pane, and the active pane.
  double SplitX = 0;
  double SplitY = 0;
  TCellAddress SplitTopLeft;
  std::u16string SplitActivePane;
  // Tooltips and display texts of hyperlinks, by the cell key Hyperlinks
  // uses; they follow their links through row and column changes.
  std::map<std::u16string, std::u16string> HyperlinkTooltips;
  std::map<std::u16string, std::u16string> HyperlinkDisplays;
  TSheetVisibility Visibility = svVisible;
  // A chart sheet has no cells: formulas referring to it give #REF!, the
  // controls edit nothing on it and show its chart (SheetChart) alone.
  TSheetKind Kind = skWorksheet;
  // A chart sheet's chart fills the window; else it keeps its own size at the zoom.
  bool ChartFitsWindow = false;
  [[nodiscard]] bool IsChartSheet() const noexcept { return Kind == skChartSheet; }
  // The chart a chart sheet shows: its first chart drawing, or null.
  [[nodiscard]] TSheetDrawing* SheetChart() const noexcept;

  [[nodiscard]] int32_t FrozenRows() const noexcept { return FFrozenRows; }
  [[nodiscard]] int32_t FrozenCols() const noexcept { return FFrozenCols; }
  // Clamped to 0..1048575 rows and 0..16383 columns.
  void SetFrozenRows(int32_t AValue) noexcept;
  void SetFrozenCols(int32_t AValue) noexcept;

  TWorksheetChangeEvent OnChange;
  // Raised once per block edit in place of an OnChange per cell. Without it a
  // block edit raises OnChange for each cell as SetCell would (a handler
  // that reads no cell, TCellBlindChangeHandler, once with the last cell).
  TWorksheetBlockChangeEvent OnBlockChange;

  // A copy of the stored cell, or the empty cell.
  [[nodiscard]] TCell GetCell(const TCellAddress& AAddress) const { return FCells->Get(AAddress.Col, AAddress.Row); }
  [[nodiscard]] TCell GetCellAt(int32_t ACol, int32_t ARow) const { return FCells->Get(ACol, ARow); }
  // The stored cell without a copy (reads as empty when none is stored);
  // valid until the sheet's cells are next written.
  [[nodiscard, gnu::always_inline]] TCellView FindCell(int32_t ACol, int32_t ARow) const noexcept {
    return FCells->Find(ACol, ARow);
  }
  // Stores the cell (an empty cell removes the key), grows the used bounds
  // and fires OnChange; an invalid address, or any on a chart sheet, does
  // nothing. Cells of array formulas follow the rules of ArrayFormulas.
  void SetCell(const TCellAddress& AAddress, const TCell& ACell);
  void ClearCell(const TCellAddress& AAddress);
  // SetCell of a cell holding only a plain value and the style index: a
  // number (ANumber), a logical (ANumber != 0) or a text (AText), by AKind.
  // Where no handler reads the cells, none is built.
  void SetPlainCell(const TCellAddress& AAddress, TCellValueKind AKind, double ANumber, std::u16string_view AText,
                    int32_t AStyleIndex);
  // A text held for many cells (TCellStore::HoldText) until ReleaseHeldText,
  // and SetPlainCell of a text cell of it, without the text looked up again.
  [[nodiscard]] uint32_t HoldText(std::u16string_view AText) { return FCells->HoldText(AText); }
  void ReleaseHeldText(uint32_t AHeld) noexcept { FCells->ReleaseHeldText(AHeld); }
  void SetHeldTextCell(const TCellAddress& AAddress, uint32_t AHeld, int32_t AStyleIndex);
  // SetPlainCell (SetHeldTextCell for a held text) of each cell of the row,
  // in ascending column order.
  void SetPlainRow(int32_t ARow, std::span<const TPlainCell> ACells);
  // TCellStore::ReserveForLoad; no event.
  void ReserveForLoad(int32_t ARows, size_t ATexts) { FCells->ReserveForLoad(ARows, ATexts); }
  // Room for ACount cells in the row (TCellStore::ReserveRow); no event.
  void ReserveRowCells(int32_t ARow, uint32_t ACount) { FCells->ReserveRow(ARow, ACount); }
  // Stores a formula cell's result in place and fires OnChange as SetCell
  // would; a cell that holds no formula is left alone (false, no event).
  bool SetCachedResult(int32_t ACol, int32_t ARow, const TCellValue& AValue);
  // SetCachedResult with a number, for the cell AView (found in this sheet
  // since its last write) shows at ACol, ARow.
  bool SetCachedNumber(const TCellView& AView, int32_t ACol, int32_t ARow, double ANumber);
  // Forgets the results of every formula cell and every spill, without
  // change events: a full recalculation then starts from the contents alone.
  // Until EndForgetFormulaResults, a result's next change event still has
  // what the cell showed before as its old cell.
  void ForgetFormulaResults();
  // The recalculation that followed the forget is over. When every forgotten
  // result was stored again with a change event, the forget counts as
  // reported (ReportedResultForgets); the spills it dropped count among the
  // spill map's changes (Spills().Changes()).
  void EndForgetFormulaResults();
  [[nodiscard]] uint64_t ReportedResultForgets() const noexcept { return FReportedForgets; }
  [[nodiscard]] bool HasCell(const TCellAddress& AAddress) const noexcept {
    return FCells->Contains(AAddress.Col, AAddress.Row);
  }
  void RecalcUsedBounds() noexcept;
  void ExpandUsedBounds(int32_t ACol, int32_t ARow) noexcept;
  // ExpandUsedBounds for a stored cell.
  void ExpandCellBounds(int32_t ACol, int32_t ARow) noexcept;

  // Targets are stored as given and never opened here. A target that is
  // blank after trimming removes the hyperlink.
  void SetHyperlink(int32_t ACol, int32_t ARow, const std::u16string& ATarget);
  bool FindHyperlink(int32_t ACol, int32_t ARow, std::u16string& ATarget) const;
  void ClearHyperlink(int32_t ACol, int32_t ARow);

  [[nodiscard]] bool IsVisible() const noexcept { return Visibility == svVisible; }

  // Sheet-scoped defined names, keyed as the workbook keys its names
  // (TWorkbook::NormalizeDefinedName) to their formula text ("=..."). In this
  // sheet's formulas they resolve before a workbook name of the same name;
  // unqualified references in them count as this sheet's.
  [[nodiscard]] const std::map<std::u16string, std::u16string>& LocalNames() const noexcept { return FLocalNames; }
  [[nodiscard]] std::map<std::u16string, std::u16string>& LocalNames() noexcept { return FLocalNames; }
  // Stored as TWorkbook::SetNamedFormula stores a name (trimmed, "=" added).
  void SetLocalName(std::u16string_view AName, std::u16string_view AFormula);
  bool FindLocalName(std::u16string_view AName, std::u16string& AFormula) const;
  // The local name as it was last defined (trimmed, without "$"); the
  // normalised name itself when it was never defined.
  [[nodiscard]] std::u16string LocalNameSpelling(std::u16string_view AName) const;

  // Merges.
  void MergeRange(const TCellRange& ARange);
  void UnmergeAt(int32_t ACol, int32_t ARow);
  // For a merge anchor: true with its width and height; else false and 1, 1.
  bool GetMergeSpan(int32_t ACol, int32_t ARow, int32_t& ASpanCols, int32_t& ASpanRows) const;

  // --- Block edits (Corvanite.Worksheet.Blocks.cpp) ------------------------
  // Many cells changed as one, their old contents moved into a TCellBlock
  // (appended to AOld) and one OnBlockChange raised. Cells of array formulas
  // follow the rules of ArrayFormulas. Each returns the cells it changed.
  //
  // The stored cells of the range: with AContents a cell with a value or
  // rich text loses both and its cached result; with AFormats a cell with an
  // own format or a style index loses both.
  size_t ClearRange(const TCellRange& ARange, bool AContents, bool AFormats, TCellBlock& AOld);
  // Whether ClearRange would change any cell.
  [[nodiscard]] bool HasClearableCells(const TCellRange& ARange, bool AContents, bool AFormats) const;
  // Every position of the range: a cell without an own format gets its style's
  // (from AStyleSheet; the default format without one), then the parts AParts
  // (TCellFormatPart) of AFormat are copied into it.
  size_t FormatRange(const TCellRange& ARange, const TCellFormat& AFormat, uint32_t AParts,
                     const TCorvaniteStyleSheet* AStyleSheet, TCellBlock& AOld);
  // Writes every entry of the block back as it was (an absent one removes
  // its cell).
  size_t RestoreBlock(const TCellBlock& ABlock);
  // How a block edit makes each new cell (Corvanite.Worksheet.Blocks.cpp).
  struct TBlockRewrite;

  // Sets every table's column names from its header cells.
  void RefreshTableColumnNames();

  // --- Structural edits (Corvanite.Worksheet.Structure.cpp) ---------------
  // Rows or columns inserted before, or deleted from, the start; a count
  // below 1 does nothing. Cells (each losing its cached result and
  // sparkline), hyperlinks and every sub-object follow; the spill map is
  // emptied. No change events fire. What is deleted or pushed beyond the
  // sheet is dropped. The workbook's operations also rewrite the formulas.
  void InsertRows(int32_t AStartRow, int32_t ACount);
  void DeleteRows(int32_t AStartRow, int32_t ACount);
  void InsertColumns(int32_t AStartCol, int32_t ACount);
  void DeleteColumns(int32_t AStartCol, int32_t ACount);
  // ADelta > 0 inserts, ADelta < 0 deletes.
  void DoShift(bool AIsRows, int32_t AStart, int32_t ADelta);
  // Moves the block to land before ADestBefore (see NormalizeMoveDest).
  void MoveRows(int32_t AStartRow, int32_t ACount, int32_t ADestBefore);
  void MoveColumns(int32_t AStartCol, int32_t ACount, int32_t ADestBefore);
  void DoMove(bool AIsRows, int32_t AStart, int32_t ACount, int32_t ADestBefore);
  // After an insertion: inserted table rows take styles, own formats and
  // formulas from a neighbouring data row, inserted columns styles and
  // formats only; each filled cell is written with SetCell.
  void PropagateTableInsert(bool AIsRows, int32_t AStart, int32_t ACount);
  // Rewrites the formulas of this sheet's cells, validations and charts for
  // a shift (or move) on ATargetSheet; a cell whose formula changes loses its
  // cached result, the others keep theirs.
  void AdjustFormulas(std::u16string_view ATargetSheet, bool AOnTargetSheet, bool AIsRows, int32_t AStart,
                      int32_t ADelta);
  void AdjustFormulasForMove(std::u16string_view ATargetSheet, bool AOnTargetSheet, bool AIsRows, int32_t AStart,
                             int32_t ACount, int32_t AFinalStart);
  // ARewrite over every cell formula; a cell whose formula changes loses its
  // cached result.
  void RewriteCellFormulas(const std::function<std::u16string(std::u16string_view, bool&)>& ARewrite);

 private:
  // Re-keys every hyperlink through AMap, which answers false for a dropped one.
  void RekeyHyperlinks(const std::function<bool(TCellAddress&)>& AMap);
  // The in-cell sparklines the groups' cells show, by cell, before a change
  // of rows or columns clears them; given back at the cells AMoved names.
  [[nodiscard]] std::unordered_map<uint64_t, TSparklineData> GroupSparklinesShown() const;
  void RestoreGroupSparklines(std::unordered_map<uint64_t, TSparklineData>& AShown,
                              const TSparklineCellMoves& AMoved);
  // Raises for a value written into a part of an array formula; drops the
  // array formula whose anchor loses its formula.
  void GuardArrayFormulaWrite(const TCellAddress& AAddress, const TCell& ACell);
  // Writes the cells ANew makes of the entries AFirst.. of ABlock (taken
  // from this sheet), then notifies as the block edits say.
  size_t WriteBlockEntries(const TCellBlock& ABlock, size_t AFirst, const TBlockRewrite& ANew);
  // ---------------------------------------------------------------------------

 private:
  struct TEventCells {
    TCell Old;
    TCell New;
    bool Plain = true;  // neither has a format override, rich text or sparkline
  };
  uint64_t FId;
  uint64_t FContentChanges = 0;
  std::unique_ptr<TEventCells> FEventCells;  // reused by SetCachedResult's change events
  bool FEventCellsInUse = false;
  // The results a forget dropped, by cell, until each is stored again.
  std::unordered_map<uint64_t, TCellValue> FForgottenResults;
  bool FForgetReportable = false;
  uint64_t FReportedForgets = 0;
  std::unique_ptr<TCellStore> FCells;
  std::unique_ptr<TMergedCellList> FMerges;
  std::unique_ptr<TSpillMap> FSpills;
  std::unique_ptr<TArrayFormulaList> FArrayFormulas;
  std::unique_ptr<TRowColSizing> FSizing;
  std::unique_ptr<TSheetTableList> FTables;
  std::unique_ptr<TSheetPivotTableList> FPivotTables;
  std::unique_ptr<TSheetSlicerList> FSlicers;
  std::unique_ptr<TSheetDrawingList> FDrawings;
  std::unique_ptr<TDataValidationList> FValidations;
  std::unique_ptr<TConditionalFormatList> FConditionalFormats;
  std::unique_ptr<TCellCommentList> FComments;
  std::unique_ptr<TSheetAutoFilter> FAutoFilter;
  std::map<std::u16string, std::u16string> FHyperlinks;
  bool FDate1904 = false;
  TWorkbook* FWorkbook = nullptr;
  std::map<std::u16string, std::u16string> FLocalNames;
  std::map<std::u16string, std::u16string> FLocalNameSpellings;  // normalised name to its spelling
  std::unique_ptr<TPageSetup> FPageSetup;
  std::unique_ptr<TSheetSavedView> FSavedView;
  int32_t FUsedMaxCol = 1;
  int32_t FUsedMaxRow = 1;
  int32_t FCellMaxCol = 1;
  int32_t FCellMaxRow = 1;
  int32_t FFrozenRows = 0;
  int32_t FFrozenCols = 0;

  // --- Effective values, formats and display text (Corvanite.Worksheet.Display.cpp) ---
 public:
  // The cell's own value, its formula's last result, or a value spilled into it.
  [[nodiscard]] TCellValue GetEffectiveValue(const TCellAddress& AAddress) const;
  // The own format, else the style (AStyleSheet may be null), else the
  // default; then the conditional formats.
  [[nodiscard]] TCellFormat ResolveFormat(const TCellAddress& AAddress, const TCorvaniteStyleSheet* AStyleSheet) const;
  // The text shown in the cell: formulas when ShowFormulas, rich text, or
  // the value under its number format (zeros hidden unless ShowZeros).
  [[nodiscard]] std::u16string GetDisplayText(const TCellAddress& AAddress,
                                              const TCorvaniteStyleSheet* AStyleSheet) const;
  // The items of a list validation's source: a literal list, or the texts of
  // a referenced range. Without a workbook only ranges of this sheet are
  // read; with one, ranges of other sheets and defined names resolve too.
  [[nodiscard]] std::vector<std::u16string> ResolveValidationListItems(std::u16string_view AFormula1,
                                                                       const TWorkbook* AWorkbook = nullptr) const;
  // Sets every column up to UsedMaxCol to the width its texts need, in
  // characters (AMinWidth, AMaxWidth of 0 or less take the defaults).
  void AutoFitColumns(const TCorvaniteStyleSheet* AStyleSheet, double AMinWidth, double AMaxWidth);
  // The widths, uncapped, that auto-fit gives columns AFirstCol..ALastCol
  // (element 0 is AFirstCol): ABaseWidth, or more for the widest text of the
  // rows up to UsedMaxRow (its length times max(0.75, font size / 11), times
  // 1.1 when bold, plus 2). Cells of merges wider than one column and
  // covered cells of merges are skipped. Only stored and spilled cells are read.
  [[nodiscard]] std::vector<double> MeasureAutoFitWidths(const TCorvaniteStyleSheet* AStyleSheet, int32_t AFirstCol,
                                                         int32_t ALastCol, double ABaseWidth) const;
};

}  // namespace corvanite
