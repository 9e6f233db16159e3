#pragma once
// The assistant's door into a Qt spreadsheet control, shared by both
// controls' adapters. The 93 operations are written once here against
// ICorvaniteAIHostControl, which each adapter answers over its own control.
//
// Every operation that changes the workbook first passes one permission gate
// (content, format or sheet structure, as the operation needs), so text the
// assistant read somewhere cannot change a read-only, snapshot or protected
// workbook. Removing a sheet's protection, the clipboard and printing ask the
// user first through the dialog service. The control is held weakly: once it
// is gone, text operations answer "Error: spreadsheet is gone", the other
// changing operations raise that, and the queries answer nothing.
// An operation called on another thread runs on the user-interface thread
// through the main-thread dispatcher's Invoke, and its exception reaches the caller.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Corvanite.AI.Host.h"
#include "Corvanite.Qt.Export.h"

namespace corvanite {

struct TCellRange;
class TCorvaniteBehaviorOptions;
class TCorvaniteNamedRanges;
class TCorvaniteStyleSheet;
class TGridSelection;

// The longest side, in pixels, of a picture the assistant may insert from a file.
inline constexpr int32_t kCorvaniteAIMaxPictureSide = 8192;

// The view flags an assistant can switch.
enum class TCorvaniteAIViewFlag : uint8_t { GridLines, Headers, Formulas, Zeros };

// What the shared host asks of a control. Nothing but Alive is asked once
// Alive answered false.
class ICorvaniteAIHostControl {
 public:
  virtual ~ICorvaniteAIHostControl() = default;

  [[nodiscard]] virtual bool Alive() const = 0;
  [[nodiscard]] virtual TWorkbook* Workbook() const = 0;
  [[nodiscard]] virtual int32_t ActiveSheetIndex() const = 0;
  [[nodiscard]] virtual TWorksheet* ActiveSheet() const = 0;
  [[nodiscard]] virtual int32_t SheetCount() const = 0;
  // Null before the control has a selection.
  [[nodiscard]] virtual const TGridSelection* Selection() const = 0;
  [[nodiscard]] virtual int32_t ActiveCol() const = 0;
  [[nodiscard]] virtual int32_t ActiveRow() const = 0;
  [[nodiscard]] virtual TCorvaniteNamedRanges* NamedRanges() const = 0;
  [[nodiscard]] virtual TFormulaEvaluator* Evaluator() const = 0;
  [[nodiscard]] virtual bool CanModifyContent() const = 0;
  [[nodiscard]] virtual bool CanModifyFormat() const = 0;
  [[nodiscard]] virtual bool CanModifyStructure() const = 0;
  [[nodiscard]] virtual const TCorvaniteBehaviorOptions& Behavior() const = 0;

  virtual void SelectRange(const TCellRange& ARange) = 0;
  virtual void SetActiveSheetIndex(int32_t AIndex) = 0;
  // False when the control added no sheet; a refused name may raise.
  virtual bool AddSheet(const std::u16string& AName) = 0;
  // False when the control kept the old name; a refused name may raise.
  virtual bool RenameSheet(int32_t AIndex, const std::u16string& AName) = 0;
  virtual void RemoveSheet(int32_t AIndex) = 0;
  virtual void ShiftLines(bool AIsRows, bool AIsDelete, int32_t AStart, int32_t ACount) = 0;
  virtual void SetFrozenPanes(int32_t ARows, int32_t ACols) = 0;
  [[nodiscard]] virtual int32_t FrozenRows() const = 0;
  [[nodiscard]] virtual int32_t FrozenCols() const = 0;
  virtual void SetZoom(int32_t APercent) = 0;
  [[nodiscard]] virtual int32_t Zoom() const = 0;
  virtual void SetSheetRightToLeft(bool ARtl) = 0;
  [[nodiscard]] virtual bool SheetRightToLeft() const = 0;
  virtual void SetViewFlag(TCorvaniteAIViewFlag AFlag, bool AValue) = 0;
  [[nodiscard]] virtual bool ViewFlag(TCorvaniteAIViewFlag AFlag) const = 0;
  virtual void CopySelection() = 0;
  virtual void CutSelection() = 0;
  virtual void Paste(TCorvaniteAIPasteKind AKind) = 0;
  virtual bool PrintPreview() = 0;
  virtual bool Print(bool AShowDialog) = 0;
  [[nodiscard]] virtual bool CanUndo() const = 0;
  [[nodiscard]] virtual bool CanRedo() const = 0;
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  virtual void SetProtected(bool AProtect) = 0;
  virtual void Recalculate() = 0;
  // The automatic row heights measured again and the grid repainted, when
  // the control has a grid view.
  virtual void RefreshView() = 0;
  // The sheet list changed under the control (moved or duplicated sheets):
  // its tabs, view and bars follow.
  virtual void SheetsChanged() = 0;
  // The clipboard's picture anchored at the cell; false without one.
  virtual bool PasteClipboardPicture(int32_t ACol, int32_t ARow) = 0;
};

class CORVANITE_QT_API TCorvaniteQtAIHost : public ICorvaniteAIHost {
 public:
  ~TCorvaniteQtAIHost() override;

  TWorkbook* GetWorkbook() override;
  TWorksheet* GetActiveSheet() override;
  int32_t GetActiveSheetIndex() override;
  int32_t GetSheetCount() override;
  std::u16string GetSheetName(int32_t AIndex) override;
  std::u16string GetSelectionA1() override;
  std::vector<std::u16string> GetNamedRangeNames() override;
  std::u16string GetNamedRangeFormula(const std::u16string& AName) override;
  bool AllowEdit() override;
  bool AllowFormat() override;
  bool AllowInsert() override;
  bool AllowDelete() override;
  void SelectRangeA1(const std::u16string& ARangeA1) override;
  void ActivateSheet(int32_t AIndex) override;
  int32_t AddSheet(const std::u16string& AName) override;
  void RenameSheet(int32_t AIndex, const std::u16string& AName) override;
  void SetCells(const std::vector<TCorvaniteAICellWrite>& ACells) override;
  void FormatRange(const std::u16string& ARangeA1, const TCorvaniteAIFormatSpec& ASpec) override;
  void ClearRange(const std::u16string& ARangeA1, bool AContents, bool AFormats) override;
  void InsertRows(int32_t AStartRow, int32_t ACount) override;
  void InsertColumns(int32_t AStartCol, int32_t ACount) override;
  void DeleteRows(int32_t AStartRow, int32_t ACount) override;
  void DeleteColumns(int32_t AStartCol, int32_t ACount) override;
  void MergeRange(const std::u16string& ARangeA1) override;
  void UnmergeRange(const std::u16string& ARangeA1) override;
  void SetNamedRange(const std::u16string& AName, const std::u16string& AFormula) override;
  std::u16string InsertChart(const std::u16string& ATitle, TSheetChartType AChartType,
                             const std::u16string& AValuesFormula, const std::u16string& ACategoriesFormula,
                             const std::u16string& AAnchorA1, int32_t AWidthCols, int32_t AHeightRows,
                             bool AIs3D) override;
  std::u16string DescribeCharts() override;
  std::u16string ListDrawings() override;
  std::u16string DescribeDrawingsSummary() override;
  std::u16string DeleteChartAt(int32_t AChartIndex) override;
  std::u16string DeleteAllCharts() override;
  std::u16string SetColumnWidths(int32_t AStartCol, int32_t AEndCol, double AWidthChars) override;
  std::u16string SetRowHeights(int32_t AStartRow, int32_t AEndRow, double AHeightPt) override;
  std::u16string AutoFitColumns(int32_t AStartCol, int32_t AEndCol) override;
  std::u16string FreezePanes(int32_t ARows, int32_t ACols) override;
  std::u16string ListTables() override;
  std::u16string CreateTable(const std::u16string& AName, const std::u16string& ARangeA1, bool AHasHeader,
                             bool AShowFilter) override;
  std::u16string DeleteTable(const std::u16string& AName) override;
  std::u16string InsertPicture(const std::u16string& AFilePath, const std::u16string& AAnchorA1, int32_t AWidthPx,
                               int32_t AHeightPx) override;
  std::u16string UpdateChart(int32_t AChartIndex, const std::u16string& ATitle, const std::u16string& AChartTypeName,
                             const std::u16string& AValuesFormula, const std::u16string& ACategoriesFormula,
                             const std::u16string& AAnchorA1, int32_t AWidthCols, int32_t AHeightRows, bool AHasTitle,
                             bool AHasType, bool AHasValues, bool AHasCategories, bool AHasAnchor,
                             bool AHasSize) override;
  std::u16string SortRange(const std::u16string& ARangeA1, int32_t AKeyCol, bool AAscending, bool AHasHeader) override;
  std::u16string FilterColumn(const std::u16string& ARangeA1, int32_t ACol, const std::u16string& AMatch,
                              bool AContains, bool AMatchCase) override;
  std::u16string ClearRowFilter() override;
  std::u16string FindCells(const std::u16string& AText, const std::u16string& ARangeA1, bool AMatchCase,
                           bool ASearchFormulas) override;
  std::u16string ReplaceCells(const std::u16string& AFind, const std::u16string& AReplace,
                              const std::u16string& ARangeA1, bool AMatchCase, bool ASearchFormulas) override;
  std::u16string SetZoom(int32_t APercent) override;
  std::u16string SetSheetRtl(bool ARtl) override;
  std::u16string SetViewFlags(bool AGridLines, bool AHeaders, bool AFormulas, bool AZeros, bool AHasGrid,
                              bool AHasHeaders, bool AHasFormulas, bool AHasZeros) override;
  std::u16string DeleteSheet(int32_t AIndex) override;
  std::u16string MoveSheet(int32_t AFromIndex, int32_t AToIndex) override;
  std::u16string DuplicateSheet(int32_t AIndex, const std::u16string& ANewName) override;
  std::u16string CopyRange(const std::u16string& ARangeA1) override;
  std::u16string CutRange(const std::u16string& ARangeA1) override;
  std::u16string Paste(const std::u16string& AMode) override;
  std::u16string FillRange(const std::u16string& ARangeA1, const std::u16string& ADirection) override;
  std::u16string HideRows(int32_t AStartRow, int32_t AEndRow, bool AHidden) override;
  std::u16string HideColumns(int32_t AStartCol, int32_t AEndCol, bool AHidden) override;
  std::u16string SetOutlineLevel(bool AIsRows, int32_t AStart, int32_t AEnd, int32_t ALevel) override;
  std::u16string ShowOutlineLevel(bool AIsRows, int32_t ALevel) override;
  std::u16string ListValidations() override;
  std::u16string SetListValidation(const std::u16string& ARangeA1, const std::u16string& AListOrFormula,
                                   const std::u16string& APrompt, const std::u16string& AError) override;
  std::u16string ClearValidations(const std::u16string& ARangeA1) override;
  std::u16string SetHyperlink(const std::u16string& AAddress, const std::u16string& ATarget) override;
  std::u16string ClearHyperlink(const std::u16string& AAddress) override;
  std::u16string PrintPreview() override;
  std::u16string PrintSheet(bool AShowDialog) override;
  std::u16string SetPrintArea(const std::u16string& ARangeA1, bool AClear) override;
  std::u16string ListNamedRanges() override;
  std::u16string DeleteNamedRange(const std::u16string& AName) override;
  std::u16string UndoEdit() override;
  std::u16string RedoEdit() override;
  std::u16string ProtectSheet(bool AProtect) override;
  std::u16string EvaluateFormula(const std::u16string& AFormula) override;
  std::u16string ListFormulaErrors(const std::u16string& ARangeA1) override;
  std::u16string ListPictures() override;
  std::u16string DeletePicture(int32_t APictureIndex) override;
  std::u16string SetChartLegend(int32_t AChartIndex, bool AShow, const std::u16string& APosName, bool AHasShow,
                                bool AHasPos) override;
  std::u16string AddConditionalFormat(const std::u16string& ARangeA1, const std::u16string& AOperator,
                                      const std::u16string& AFormula1, const std::u16string& AFormula2,
                                      const std::u16string& AFillColor, const std::u16string& AFontColor, bool ABold,
                                      bool AHasBold) override;
  std::u16string ClearConditionalFormats(const std::u16string& ARangeA1) override;
  std::u16string ListConditionalFormats() override;
  std::u16string SetCellComment(const std::u16string& AAddress, const std::u16string& AText,
                                const std::u16string& AAuthor) override;
  std::u16string GetCellComment(const std::u16string& AAddress) override;
  std::u16string ClearCellComment(const std::u16string& AAddress) override;
  std::u16string ListCellComments() override;
  std::u16string SetAutoFilter(const std::u16string& ARangeA1) override;
  std::u16string ClearAutoFilter() override;
  std::u16string SetAutoFilterColumn(int32_t ACol, const std::u16string& AMatch, const std::u16string& AValuesCsv,
                                     bool AContains, bool AMatchCase) override;
  std::u16string SortRangeKeys(const std::u16string& ARangeA1, const std::u16string& AKeysJson,
                               bool AHasHeader) override;
  std::u16string InsertPictureEx(const std::u16string& ASource, const std::u16string& AData,
                                 const std::u16string& AAnchorA1, int32_t AWidthPx, int32_t AHeightPx) override;
  std::u16string PastePicture() override;
  void Recalculate() override;
  void InvalidateUI() override;

 protected:
  // Raises AClassName + ": spreadsheet is nil" without a control. Made on the
  // user-interface thread; installs the Qt main-thread dispatcher when none is.
  TCorvaniteQtAIHost(std::unique_ptr<ICorvaniteAIHostControl> AControl, bool AHasControl,
                     std::u16string_view AClassName);
  [[nodiscard]] ICorvaniteAIHostControl& Control() const noexcept { return *FControl; }

 private:
  // What a changing operation needs of the control.
  enum class TGate : uint8_t { Content, Format, Structure, InsertLines, DeleteLines };
  [[nodiscard]] bool Alive() const { return FControl->Alive(); }
  [[nodiscard]] bool Allowed(TGate AGate) const;
  // Empty when the operation may go ahead; else its "Error:" text (the
  // control gone, or the gate closed).
  [[nodiscard]] std::u16string Denied(TGate AGate) const;
  // For the operations without a result text: raises what Denied gives,
  // without its "Error: " (the tool executor puts it back).
  void RequireAllowed(TGate AGate) const;
  // Asks the user through the dialog service: empty for Yes with the control
  // still there (the question runs an event loop), else the refusal text.
  [[nodiscard]] std::u16string Ask(const std::u16string& AQuestion) const;
  // A changing operation with a result text: the gate, the action, then the
  // after-steps of AAfter (recalculation, modified mark, repaint, in that order).
  template <typename TAction>
  std::u16string Change(TGate AGate, uint8_t AAfter, TAction&& AAction);
  // The work on the user-interface thread, waited for from any other.
  template <typename TWork>
  auto OnUi(TWork&& AWork);
  void SelectAfter(const std::u16string& ARangeA1);
  void MarkModifiedAfter(const std::u16string& AResult);
  // The served control's workbook, active sheet index, active sheet and style sheet.
  [[nodiscard]] TWorkbook* W() const;
  [[nodiscard]] int32_t I() const;
  [[nodiscard]] TWorksheet* S() const;
  [[nodiscard]] const TCorvaniteStyleSheet* SS() const;

  std::unique_ptr<ICorvaniteAIHostControl> FControl;
};

}  // namespace corvanite
