#pragma once
// The sheet-level face of the authoring API: a value pairing a workbook with
// one of its sheets, with one operation per kind of sheet content (drawings,
// tables, pivots, slicers, OLAP connections, filters, sorting, conditional
// formats, validations, hyperlinks, comments, view, visibility, print area,
// rows and columns), the workbook entry points (UseSheet and the like) and
// the facades on defined names and cell styles.
//
// Most operations write the model and mark the workbook modified; drawings,
// sorting and automatic sizes go through the undo manager. Every check is
// made before anything changes, so a failed operation changes nothing.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.SheetAPI.h"

namespace corvanite {

class TSheetTable;
class TSheetSlicer;
class TOlapConnection;

class TAuthoringSheet {
 public:
  // Raises "AuthoringSheet: missing workbook/sheet" when either is null.
  [[nodiscard]] static TAuthoringSheet Create(TWorkbook* AWorkbook, TWorksheet* ASheet);

  [[nodiscard]] TWorkbook* Workbook() const noexcept { return FWorkbook; }
  [[nodiscard]] TWorksheet* Sheet() const noexcept { return FSheet; }

  // References whose first format setter on a styled cell starts from its style.
  [[nodiscard]] TSheetCellRef GetCellRef(std::u16string_view A1) const;
  [[nodiscard]] TSheetCellRef Cell(std::u16string_view A1) const { return GetCellRef(A1); }
  [[nodiscard]] TSheetRangeRef Range(std::u16string_view A1) const;

  // ---- Drawings ----
  TSheetDrawing* AddChart(const std::u16string& ATitle, TSheetChartType AType,
                          std::vector<TSheetChartSeries> ASeries, std::u16string_view AAnchor = {},
                          int32_t AWidthCols = 8, int32_t AHeightRows = 15) const;
  // One series with the title and the two range formulas.
  TSheetDrawing* AddChart(const std::u16string& ATitle, TSheetChartType AType, const std::u16string& AValuesFormula,
                          const std::u16string& ACategoriesFormula, std::u16string_view AAnchor = {},
                          int32_t AWidthCols = 8, int32_t AHeightRows = 15) const;
  // Raises "File not found: " with the name; the content type follows the extension.
  TSheetDrawing* AddPictureFromFile(const std::u16string& AFileName, std::u16string_view AAnchor = {},
                                    int32_t AWidthPx = 0, int32_t AHeightPx = 0) const;
  TSheetDrawing* AddPictureFromBytes(std::vector<uint8_t> ABytes, std::u16string AContentType,
                                     std::u16string_view AAnchor = {}, int32_t AWidthPx = 0,
                                     int32_t AHeightPx = 0) const;
  // Raises "AddShape: sheet not in workbook" (and "AddInk: ...") before creating anything.
  TSheetDrawing* AddShape(const std::u16string& APresetGeom, std::u16string_view AAnchor, int32_t AWidthPx,
                          int32_t AHeightPx, TColor AFillColor = clDefault, TColor ALineColor = clDefault) const;
  TSheetDrawing* AddInkFromInkML(std::vector<uint8_t> AInkML, std::u16string_view AAnchor, int32_t AWidthPx,
                                 int32_t AHeightPx) const;
  [[nodiscard]] int32_t ChartCount() const noexcept;
  [[nodiscard]] int32_t PictureCount() const noexcept;
  [[nodiscard]] TSheetDrawing* GetChart(int32_t AIndex) const;
  [[nodiscard]] TSheetDrawing* GetPicture(int32_t AIndex) const;
  void DeleteChart(int32_t AIndex) const;
  void DeletePicture(int32_t AIndex) const;

  // ---- Tables ----
  // An empty name gives "Table" + (count + 1); raises "Table name already exists: ".
  TSheetTable* AddTable(const std::u16string& AName, std::u16string_view ARange, bool AHasHeaderRow = true,
                        bool AShowAutoFilter = true) const;
  // Freezes the spill anchored at the cell (or the cell alone) into constants
  // and makes a table of it, named "Import_" + the anchor when the name is empty.
  TSheetTable* MaterializeSpillAsTable(std::u16string_view AAnchor, const std::u16string& ATableName,
                                       bool AHasHeaderRow = true) const;
  // Raises "Table not found: ".
  void DeleteTable(std::u16string_view AName) const;

  // ---- Pivots, slicers and OLAP connections ----
  TPivotTable* AddPivotTable(const std::u16string& AName, std::u16string_view ASourceRange,
                             std::u16string_view ADest) const;
  TPivotTable* AddPivotTableMulti(const std::u16string& AName, const std::vector<std::u16string>& ARanges,
                                  std::u16string_view ADest) const;
  TPivotTable* AddPivotTableOlap(const std::u16string& AName, std::u16string_view AConnectionId,
                                 std::u16string_view ADest) const;
  void RefreshPivotTable(std::u16string_view AName) const;
  void DeletePivotTable(std::u16string_view AName) const;
  TSheetDrawing* AddPivotChart(std::u16string_view APivotName, std::u16string_view AAnchor = {},
                               int32_t AWidthCols = 8, int32_t AHeightRows = 15) const;
  // Raises "Show-as mode not supported" for the modes the engine does not
  // compute (psaPercentOf, psaDifferenceFrom, psaRunningTotal).
  void SetPivotFieldShowAs(std::u16string_view APivotName, int32_t AValueFieldPosition, TPivotShowAs AMode) const;
  void AddPivotCalculatedField(std::u16string_view APivotName, const std::u16string& AFieldName,
                               const std::u16string& AFormula) const;
  TSheetSlicer* AddSlicer(const std::u16string& ASlicerName, std::u16string_view APivotName,
                          std::u16string_view AFieldName, std::u16string_view AAnchor) const;
  TSheetSlicer* AddTimeline(const std::u16string& ATimelineName, std::u16string_view APivotName,
                            std::u16string_view AFieldName, std::u16string_view AAnchor) const;
  void SetSlicerSelection(std::u16string_view ASlicerName, const std::vector<std::u16string>& AItems) const;
  void ToggleSlicerItem(std::u16string_view ASlicerName, std::u16string_view AItem) const;
  void ClearSlicerSelection(std::u16string_view ASlicerName) const;
  TOlapConnection* AddOlapConnection(std::u16string_view AId) const;

  // ---- Filters and sorting ----
  void EnableAutoFilter(std::u16string_view ARange) const;
  void ClearAutoFilter() const;
  void Sort(std::u16string_view ARange, int32_t AKeyColumn, bool AAscending = true, bool AHasHeader = false) const;
  void Sort(std::u16string_view ARange, std::span<const TSheetSortKey> AKeys, bool AHasHeader = false) const;

  // ---- Conditional formats and validations ----
  // Without fill, font colour and bold the rule gets a yellow fill.
  void AddConditionalFormat(std::u16string_view ARange, TCfOperator AOperator, const std::u16string& AFormula1,
                            const std::u16string& AFormula2 = {}, TColor AFillColor = clDefault,
                            TColor AFontColor = clDefault, bool ABold = false) const;
  // The rules overlapping the range; all rules for an empty text.
  void ClearConditionalFormats(std::u16string_view ARange = {}) const;
  void AddListValidation(std::u16string_view ARange, const std::u16string& AListSource,
                         const std::u16string& APrompt = {}, const std::u16string& AErrorMessage = {}) const;
  void AddWholeValidation(std::u16string_view ARange, TDataValidationOperator AOperator,
                          const std::u16string& AFormula1, const std::u16string& AFormula2 = {}) const;
  // The rules overlapping the range (a rule over several ranges goes when
  // any of them overlaps); all rules for an empty text.
  void ClearValidations(std::u16string_view ARange = {}) const;

  // ---- Hyperlinks and comments ----
  // Targets are stored as given; whoever opens them checks the scheme.
  void SetHyperlink(std::u16string_view ACell, const std::u16string& ATarget) const;
  void ClearHyperlink(std::u16string_view ACell) const;
  [[nodiscard]] bool TryGetHyperlink(std::u16string_view ACell, std::u16string& ATarget) const;
  void SetComment(std::u16string_view ACell, const std::u16string& AText, const std::u16string& AAuthor = {}) const;
  void ClearComment(std::u16string_view ACell) const;

  // ---- View, visibility and print area ----
  void Freeze(int32_t ARows, int32_t AColumns) const;
  // Clamped to 10..400.
  void SetZoom(int32_t APercent) const;
  void SetRtl(bool ARightToLeft) const;
  // Raises "Cannot hide the only visible worksheet"; nothing for a sheet outside the workbook.
  void SetVisibility(TSheetVisibility AVisibility) const;
  void Hide(bool AVeryHidden = false) const { SetVisibility(AVeryHidden ? svVeryHidden : svHidden); }
  void Unhide() const { SetVisibility(svVisible); }
  [[nodiscard]] TSheetVisibility Visibility() const noexcept;
  [[nodiscard]] bool IsVisible() const noexcept;
  void SetPrintArea(std::u16string_view ARange) const;
  void ClearPrintArea() const;

  // ---- Rows and columns (1-based, inclusive) ----
  void InsertRows(int32_t AStart, int32_t ACount) const;
  void DeleteRows(int32_t AStart, int32_t ACount) const;
  void InsertColumns(int32_t AStart, int32_t ACount) const;
  void DeleteColumns(int32_t AStart, int32_t ACount) const;
  void HideRows(int32_t AFirst, int32_t ALast, bool AHidden = true) const;
  void HideColumns(int32_t AFirst, int32_t ALast, bool AHidden = true) const;
  void SetRowOutlineLevel(int32_t AFirst, int32_t ALast, int32_t ALevel) const;
  void SetColOutlineLevel(int32_t AFirst, int32_t ALast, int32_t ALevel) const;
  void SetColWidthChars(int32_t AFirst, int32_t ALast, double AWidth) const;
  void SetRowHeightPt(int32_t AFirst, int32_t ALast, double AHeight) const;
  [[nodiscard]] double GetColWidthChars(int32_t ACol) const;
  [[nodiscard]] double GetRowHeightPt(int32_t ARow) const;
  // Undoable; nothing when the content size differs by less than 0.05.
  void AutoFitColumn(int32_t ACol) const;
  void AutoFitRow(int32_t ARow) const;
  void AutoFitColumns(int32_t AFrom, int32_t ATo) const;
  void AutoFitRows(int32_t AFrom, int32_t ATo) const;

 private:
  TAuthoringSheet(TWorkbook* AWorkbook, TWorksheet* ASheet) noexcept : FWorkbook(AWorkbook), FSheet(ASheet) {}
  // The sheet's index, or raises "<AOperation>: sheet not in workbook".
  [[nodiscard]] int32_t RequireSheetIndex(std::u16string_view AOperation) const;
  [[nodiscard]] TPivotTable* RequirePivot(std::u16string_view AName) const;
  [[nodiscard]] TSheetSlicer* RequireSlicer(std::u16string_view AName) const;
  TPivotTable* AddPivotWithCache(const std::u16string& AName, TPivotCache* ACache, std::u16string_view ADest) const;
  [[nodiscard]] std::u16string PivotName(const std::u16string& AName) const;
  void Modified() const;

  TWorkbook* FWorkbook = nullptr;
  TWorksheet* FSheet = nullptr;
};

// Defined names of a workbook.
class TWorkbookNamesFacade {
 public:
  [[nodiscard]] static TWorkbookNamesFacade Create(TWorkbook* AWorkbook) noexcept {
    return TWorkbookNamesFacade(AWorkbook);
  }
  void Define(std::u16string_view AName, std::u16string_view AFormula) const;
  // Nothing when there is no such name.
  void Delete(std::u16string_view AName) const;
  [[nodiscard]] bool TryGet(std::u16string_view AName, std::u16string& AFormula) const;

 private:
  explicit TWorkbookNamesFacade(TWorkbook* AWorkbook) noexcept : FWorkbook(AWorkbook) {}
  TWorkbook* FWorkbook;
};

// Cell styles of a workbook.
class TWorkbookStylesFacade {
 public:
  [[nodiscard]] static TWorkbookStylesFacade Create(TWorkbook* AWorkbook) noexcept {
    return TWorkbookStylesFacade(AWorkbook);
  }
  // The style index of the format.
  int32_t Add(const TCellFormat& AFormat) const;
  [[nodiscard]] TCellFormat Resolve(int32_t AIndex) const;

 private:
  explicit TWorkbookStylesFacade(TWorkbook* AWorkbook) noexcept : FWorkbook(AWorkbook) {}
  TWorkbook* FWorkbook;
};

// ---- Entry points on workbooks and sheets ----

// Raises "Sheet not found: %s" with the name.
[[nodiscard]] TAuthoringSheet UseSheet(TWorkbook& AWorkbook, std::u16string_view AName);
// Raises "AuthoringSheet: missing workbook/sheet" for an index outside the list.
[[nodiscard]] TAuthoringSheet UseSheet(TWorkbook& AWorkbook, int32_t AIndex);
[[nodiscard]] TAuthoringSheet UseActiveSheet(TWorkbook& AWorkbook);
TWorksheet* AddWorksheet(TWorkbook& AWorkbook, std::u16string AName);
[[nodiscard]] inline TWorkbookNamesFacade Names(TWorkbook& AWorkbook) noexcept {
  return TWorkbookNamesFacade::Create(&AWorkbook);
}
[[nodiscard]] inline TWorkbookStylesFacade Styles(TWorkbook& AWorkbook) noexcept {
  return TWorkbookStylesFacade::Create(&AWorkbook);
}
// Sheet.Cell['A1'] and Sheet.Range('A1:B2'): references without the workbook's
// style sheet (the first format setter on a styled cell starts from the default).
[[nodiscard]] inline TSheetCellRef Cell(TWorksheet& ASheet, std::u16string_view A1) {
  return TSheetCellRef::Create(&ASheet, A1);
}
[[nodiscard]] inline TSheetRangeRef Range(TWorksheet& ASheet, std::u16string_view A1) {
  return TSheetRangeRef::Create(&ASheet, A1);
}

}  // namespace corvanite
