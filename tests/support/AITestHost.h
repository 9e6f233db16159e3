#pragma once
// A workbook-backed assistant host for the tests: every operation goes to
// the shared routines over a real workbook, with the evaluator, the named
// ranges, a selection and a copy buffer a control would hold. Switches let
// a test refuse sheet additions or take the evaluator away; counters record
// the repaint and recalculation calls, and the print calls are recorded
// instead of opening anything.

#include "Corvanite.AI.Actions.h"
#include "Corvanite.AI.Host.h"
#include "Corvanite.AI.Ops.h"
#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.HostOptions.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvanite::test {

class TAITestHost : public ICorvaniteAIHost {
 public:
  TWorkbook Book;
  std::unique_ptr<TFormulaEvaluator> Evaluator = std::make_unique<TFormulaEvaluator>(&Book);
  TCorvaniteNamedRanges Names{&Book};
  TCellRange Selection = TCellRange::Create(1, 1, 1, 1);
  TCorvaniteBehaviorOptions Behavior;
  // The cell copy buffer: the copied cells row by row, and their text (tab
  // and line separated) offered on this clipboard.
  TMemoryClipboard Clipboard;
  std::vector<TCell> CopyBuffer;
  // AddSheet adds nothing (a host whose workbook structure is locked).
  bool RefuseStructure = false;
  // Bytes PastePicture finds on the clipboard.
  std::vector<uint8_t> ClipboardImage;
  int32_t Invalidations = 0, Recalculations = 0, Refreshes = 0, Previews = 0, Prints = 0;
  bool LastPrintShowedDialog = false;
  // The copied or cut range and its sheet; -1 when nothing was copied.
  int32_t CopiedSheet = -1;
  TCellRange Copied{};
  bool CopiedIsCut = false;
  // Takes the evaluator away (EvaluateFormula then refuses).
  void DropEvaluator() { Evaluator.reset(); }

  [[nodiscard]] TWorksheet* Sheet() const { return Book.ActiveSheet(); }
  [[nodiscard]] int32_t Index() const { return Book.ActiveSheetIndex(); }
  [[nodiscard]] const TCorvaniteStyleSheet* Styles() const { return &Book.StyleSheet(); }

  TWorkbook* GetWorkbook() override { return &Book; }
  TWorksheet* GetActiveSheet() override { return Sheet(); }
  int32_t GetActiveSheetIndex() override { return Index(); }
  int32_t GetSheetCount() override { return Book.SheetCount(); }
  std::u16string GetSheetName(int32_t AIndex) override {
    const TWorksheet* sheet = Book.GetSheet(AIndex);
    return sheet ? sheet->Name : std::u16string();
  }
  std::u16string GetSelectionA1() override { return Selection.ToA1(); }
  std::vector<std::u16string> GetNamedRangeNames() override { return Names.Names(); }
  std::u16string GetNamedRangeFormula(const std::u16string& AName) override { return Names.GetFormula(AName); }
  bool AllowEdit() override { return Behavior.AllowEdit(); }
  bool AllowFormat() override { return Behavior.AllowFormat(); }
  bool AllowInsert() override { return Behavior.AllowInsert(); }
  bool AllowDelete() override { return Behavior.AllowDelete(); }
  void SelectRangeA1(const std::u16string& ARangeA1) override {
    const TCellRange range = TCellRange::FromA1(ARangeA1);
    if (range.StartCol >= 1 && range.StartRow >= 1) Selection = range;
  }
  void ActivateSheet(int32_t AIndex) override {
    if (Book.GetSheet(AIndex)) Book.SetActiveSheetIndex(AIndex);
  }
  int32_t AddSheet(const std::u16string& AName) override {
    if (!RefuseStructure) {
      Book.AddSheet(AName);
      Book.SetActiveSheetIndex(Book.SheetCount() - 1);
    }
    return Book.SheetCount() - 1;
  }
  void RenameSheet(int32_t AIndex, const std::u16string& AName) override {
    if (Book.GetSheet(AIndex)) Book.RenameSheet(AIndex, AName);
  }
  void SetCells(const std::vector<TCorvaniteAICellWrite>& ACells) override {
    ++SetCellsCalls;
    CorvaniteAISetCellsOnSheet(&Book, Sheet(), Index(), ACells);
  }
  void FormatRange(const std::u16string& ARangeA1, const TCorvaniteAIFormatSpec& ASpec) override {
    Formats.emplace_back(ARangeA1, ASpec);
    CorvaniteAIFormatRangeOnSheet(&Book, Index(), Sheet(), ARangeA1, ASpec);
    SelectRangeA1(ARangeA1);
    ++Refreshes;
  }
  void ClearRange(const std::u16string& ARangeA1, bool AContents, bool AFormats) override {
    CorvaniteAIClearRangeOnSheet(&Book, Index(), Sheet(), ARangeA1, AContents, AFormats);
    SelectRangeA1(ARangeA1);
    ++Refreshes;
  }
  void InsertRows(int32_t AStartRow, int32_t ACount) override { Shift(true, false, AStartRow, ACount); }
  void InsertColumns(int32_t AStartCol, int32_t ACount) override { Shift(false, false, AStartCol, ACount); }
  void DeleteRows(int32_t AStartRow, int32_t ACount) override { Shift(true, true, AStartRow, ACount); }
  void DeleteColumns(int32_t AStartCol, int32_t ACount) override { Shift(false, true, AStartCol, ACount); }
  void MergeRange(const std::u16string& ARangeA1) override { Merge(ARangeA1, true); }
  void UnmergeRange(const std::u16string& ARangeA1) override { Merge(ARangeA1, false); }
  void SetNamedRange(const std::u16string& AName, const std::u16string& AFormula) override {
    Names.AddOrSet(AName, AFormula);
  }
  std::u16string InsertChart(const std::u16string& ATitle, TSheetChartType AChartType,
                             const std::u16string& AValuesFormula, const std::u16string& ACategoriesFormula,
                             const std::u16string& AAnchorA1, int32_t AWidthCols, int32_t AHeightRows,
                             bool AIs3D) override {
    return CorvaniteAIInsertChartOnSheet(&Book, Sheet(), ATitle, AChartType, AValuesFormula, ACategoriesFormula,
                                         AAnchorA1, AWidthCols, AHeightRows, AIs3D);
  }
  std::u16string DescribeCharts() override { return CorvaniteAIDescribeCharts(Sheet()); }
  std::u16string ListDrawings() override { return CorvaniteAIListDrawings(Sheet()); }
  std::u16string DescribeDrawingsSummary() override { return CorvaniteAIDescribeDrawingsSummary(Sheet()); }
  std::u16string DeleteChartAt(int32_t AChartIndex) override {
    return CorvaniteAIDeleteChartAt(&Book, Index(), Sheet(), AChartIndex);
  }
  std::u16string DeleteAllCharts() override { return CorvaniteAIDeleteAllCharts(&Book, Index(), Sheet()); }
  std::u16string SetColumnWidths(int32_t AStartCol, int32_t AEndCol, double AWidthChars) override {
    return CorvaniteAISetColumnWidths(&Book, Index(), Sheet(), AStartCol, AEndCol, AWidthChars);
  }
  std::u16string SetRowHeights(int32_t AStartRow, int32_t AEndRow, double AHeightPt) override {
    return CorvaniteAISetRowHeights(&Book, Index(), Sheet(), AStartRow, AEndRow, AHeightPt);
  }
  std::u16string AutoFitColumns(int32_t AStartCol, int32_t AEndCol) override {
    return CorvaniteAIAutoFitColumns(&Book, Index(), Sheet(), Styles(), AStartCol, AEndCol, 0, 0);
  }
  std::u16string FreezePanes(int32_t ARows, int32_t ACols) override {
    return CorvaniteAIFreezePanes(Sheet(), ARows, ACols);
  }
  std::u16string ListTables() override { return CorvaniteAIListTables(Sheet()); }
  std::u16string CreateTable(const std::u16string& AName, const std::u16string& ARangeA1, bool AHasHeader,
                             bool AShowFilter) override {
    return CorvaniteAICreateTable(Sheet(), AName, ARangeA1, AHasHeader, AShowFilter);
  }
  std::u16string DeleteTable(const std::u16string& AName) override { return CorvaniteAIDeleteTable(Sheet(), AName); }
  std::u16string InsertPicture(const std::u16string& AFilePath, const std::u16string& AAnchorA1, int32_t AWidthPx,
                               int32_t AHeightPx) override {
    return CorvaniteAIInsertPicture(&Book, Sheet(), AFilePath, AAnchorA1, AWidthPx, AHeightPx);
  }
  std::u16string UpdateChart(int32_t AChartIndex, const std::u16string& ATitle, const std::u16string& AChartTypeName,
                             const std::u16string& AValuesFormula, const std::u16string& ACategoriesFormula,
                             const std::u16string& AAnchorA1, int32_t AWidthCols, int32_t AHeightRows, bool AHasTitle,
                             bool AHasType, bool AHasValues, bool AHasCategories, bool AHasAnchor,
                             bool AHasSize) override {
    return CorvaniteAIUpdateChart(&Book, Index(), Sheet(), AChartIndex, ATitle, AChartTypeName, AValuesFormula,
                                  ACategoriesFormula, AAnchorA1, AWidthCols, AHeightRows, AHasTitle, AHasType,
                                  AHasValues, AHasCategories, AHasAnchor, AHasSize);
  }
  std::u16string SortRange(const std::u16string& ARangeA1, int32_t AKeyCol, bool AAscending,
                           bool AHasHeader) override {
    return CorvaniteAISortRange(&Book, Index(), Sheet(), Styles(), ARangeA1, AKeyCol, AAscending, AHasHeader);
  }
  std::u16string FilterColumn(const std::u16string& ARangeA1, int32_t ACol, const std::u16string& AMatch,
                              bool AContains, bool AMatchCase) override {
    return CorvaniteAIFilterColumn(Sheet(), Styles(), ARangeA1, ACol, AMatch, AContains, AMatchCase);
  }
  std::u16string ClearRowFilter() override { return CorvaniteAIClearRowFilter(Sheet()); }
  std::u16string FindCells(const std::u16string& AText, const std::u16string& ARangeA1, bool AMatchCase,
                           bool ASearchFormulas) override {
    return CorvaniteAIFindCells(Sheet(), Styles(), ARangeA1, AText, AMatchCase, ASearchFormulas);
  }
  std::u16string ReplaceCells(const std::u16string& AFind, const std::u16string& AReplace,
                              const std::u16string& ARangeA1, bool AMatchCase, bool ASearchFormulas) override {
    return CorvaniteAIReplaceCells(&Book, Index(), Sheet(), Styles(), AFind, AReplace, ARangeA1, AMatchCase,
                                   ASearchFormulas);
  }
  std::u16string SetZoom(int32_t APercent) override {
    Sheet()->Zoom = APercent;
    return CorvaniteAIZoomText(APercent);
  }
  std::u16string SetSheetRtl(bool ARtl) override {
    Sheet()->RightToLeft = ARtl;
    return CorvaniteAISheetRtlText(ARtl);
  }
  std::u16string SetViewFlags(bool AGridLines, bool AHeaders, bool AFormulas, bool AZeros, bool AHasGrid,
                              bool AHasHeaders, bool AHasFormulas, bool AHasZeros) override {
    TWorksheet* sheet = Sheet();
    if (AHasGrid) sheet->ShowGridLines = AGridLines;
    if (AHasHeaders) sheet->ShowHeaders = AHeaders;
    if (AHasFormulas) sheet->ShowFormulas = AFormulas;
    if (AHasZeros) sheet->ShowZeros = AZeros;
    return CorvaniteAIViewFlagsText(sheet->ShowGridLines, sheet->ShowHeaders, sheet->ShowFormulas, sheet->ShowZeros);
  }
  std::u16string DeleteSheet(int32_t AIndex) override {
    std::u16string message;
    if (!CorvaniteAICheckDeleteSheet(&Book, AIndex, message)) return message;
    const std::u16string name = Book.GetSheet(AIndex)->Name;
    const int32_t active = Index();
    Book.RemoveSheet(AIndex);
    Book.SetActiveSheetIndex(active > AIndex || active >= Book.SheetCount() ? (active > 0 ? active - 1 : 0) : active);
    return CorvaniteAIDeletedSheetText(AIndex, name);
  }
  std::u16string MoveSheet(int32_t AFromIndex, int32_t AToIndex) override {
    return CorvaniteAIMoveSheet(&Book, AFromIndex, AToIndex);
  }
  std::u16string DuplicateSheet(int32_t AIndex, const std::u16string& ANewName) override {
    return CorvaniteAIDuplicateSheet(&Book, AIndex, ANewName);
  }
  std::u16string CopyRange(const std::u16string& ARangeA1) override { return Remember(ARangeA1, false); }
  std::u16string CutRange(const std::u16string& ARangeA1) override { return Remember(ARangeA1, true); }
  std::u16string Paste(const std::u16string& AMode) override {
    const TCorvaniteAIPasteMode mode = CorvaniteAIReadPasteMode(AMode);
    if (CopiedSheet >= 0) {
      const TCellRange from = Copied.Normalize();
      const TCellRange to = Selection.Normalize();
      if (CopiedIsCut) {
        if (TWorksheet* source = Book.GetSheet(CopiedSheet)) {
          const TCell empty;
          for (int32_t r = from.StartRow; r <= from.EndRow; ++r)
            for (int32_t c = from.StartCol; c <= from.EndCol; ++c) source->SetCell(TCellAddress{c, r}, empty);
        }
      }
      size_t i = 0;
      for (int32_t r = 0; r < from.Height(); ++r)
        for (int32_t c = 0; c < from.Width(); ++c) {
          const TCellAddress target{to.StartCol + c, to.StartRow + r};
          const TCell& copied = CopyBuffer[i++];
          TCell cell = Sheet()->GetCell(target);
          switch (mode.Kind) {
            case apkValues:
              cell.Value = copied.HasCachedValue ? copied.CachedValue : copied.Value;
              break;
            case apkFormulas:
              cell.Value = copied.Value;
              break;
            case apkFormats:
              cell.StyleIndex = copied.StyleIndex;
              break;
            case apkAll:
              cell = copied;
              break;
          }
          Sheet()->SetCell(target, cell);
        }
      if (CopiedIsCut) CopiedSheet = -1;
    }
    ++Refreshes;
    return mode.ResultText();
  }
  std::u16string FillRange(const std::u16string& ARangeA1, const std::u16string& ADirection) override {
    return CorvaniteAIFillRange(&Book, Index(), Sheet(), ARangeA1, ADirection);
  }
  std::u16string HideRows(int32_t AStartRow, int32_t AEndRow, bool AHidden) override {
    return CorvaniteAIHideRows(Sheet(), AStartRow, AEndRow, AHidden);
  }
  std::u16string HideColumns(int32_t AStartCol, int32_t AEndCol, bool AHidden) override {
    return CorvaniteAIHideCols(Sheet(), AStartCol, AEndCol, AHidden);
  }
  std::u16string SetOutlineLevel(bool AIsRows, int32_t AStart, int32_t AEnd, int32_t ALevel) override {
    return CorvaniteAISetOutlineLevel(Sheet(), AIsRows, AStart, AEnd, ALevel);
  }
  std::u16string ShowOutlineLevel(bool AIsRows, int32_t ALevel) override {
    return CorvaniteAIShowOutlineLevel(Sheet(), AIsRows, ALevel);
  }
  std::u16string ListValidations() override { return CorvaniteAIListValidations(Sheet()); }
  std::u16string SetListValidation(const std::u16string& ARangeA1, const std::u16string& AListOrFormula,
                                   const std::u16string& APrompt, const std::u16string& AError) override {
    return CorvaniteAISetListValidation(Sheet(), ARangeA1, AListOrFormula, APrompt, AError);
  }
  std::u16string ClearValidations(const std::u16string& ARangeA1) override {
    return CorvaniteAIClearValidations(Sheet(), ARangeA1);
  }
  std::u16string SetHyperlink(const std::u16string& AAddress, const std::u16string& ATarget) override {
    return CorvaniteAISetHyperlink(Sheet(), AAddress, ATarget);
  }
  std::u16string ClearHyperlink(const std::u16string& AAddress) override {
    return CorvaniteAIClearHyperlink(Sheet(), AAddress);
  }
  std::u16string PrintPreview() override {
    ++Previews;
    return std::u16string(kCorvaniteAIOpenedPreview);
  }
  std::u16string PrintSheet(bool AShowDialog) override {
    ++Prints;
    LastPrintShowedDialog = AShowDialog;
    return std::u16string(kCorvaniteAIPrintStarted);
  }
  std::u16string SetPrintArea(const std::u16string& ARangeA1, bool AClear) override {
    return CorvaniteAISetPrintArea(Sheet(), ARangeA1, AClear);
  }
  std::u16string ListNamedRanges() override { return CorvaniteAIListNamedRanges(this); }
  std::u16string DeleteNamedRange(const std::u16string& AName) override {
    if (!Names.Contains(AName)) return CorvaniteAINamedRangeNotFoundText(AName);
    Names.Remove(AName);
    return CorvaniteAIDeletedNamedRangeText(AName);
  }
  std::u16string UndoEdit() override {
    if (!Book.UndoManager().CanUndo()) return std::u16string(kCorvaniteAINothingToUndo);
    Book.UndoManager().Undo();
    ++Refreshes;
    return std::u16string(kCorvaniteAIUndid);
  }
  std::u16string RedoEdit() override {
    if (!Book.UndoManager().CanRedo()) return std::u16string(kCorvaniteAINothingToRedo);
    Book.UndoManager().Redo();
    ++Refreshes;
    return std::u16string(kCorvaniteAIRedid);
  }
  std::u16string ProtectSheet(bool AProtect) override {
    Sheet()->Protected = AProtect;
    return std::u16string(AProtect ? kCorvaniteAISheetProtected : kCorvaniteAISheetUnprotected);
  }
  std::u16string EvaluateFormula(const std::u16string& AFormula) override {
    return CorvaniteAIEvaluateFormulaText(Evaluator.get(), Index(), AFormula);
  }
  std::u16string ListFormulaErrors(const std::u16string& ARangeA1) override {
    return CorvaniteAIListFormulaErrors(Sheet(), Styles(), ARangeA1);
  }
  std::u16string ListPictures() override { return CorvaniteAIListPictures(Sheet()); }
  std::u16string DeletePicture(int32_t APictureIndex) override {
    return CorvaniteAIDeletePicture(&Book, Index(), Sheet(), APictureIndex);
  }
  std::u16string SetChartLegend(int32_t AChartIndex, bool AShow, const std::u16string& APosName, bool AHasShow,
                                bool AHasPos) override {
    return CorvaniteAISetChartLegend(&Book, Index(), Sheet(), AChartIndex, AShow, APosName, AHasShow, AHasPos);
  }
  std::u16string AddConditionalFormat(const std::u16string& ARangeA1, const std::u16string& AOperator,
                                      const std::u16string& AFormula1, const std::u16string& AFormula2,
                                      const std::u16string& AFillColor, const std::u16string& AFontColor, bool ABold,
                                      bool AHasBold) override {
    return CorvaniteAIAddConditionalFormat(Sheet(), ARangeA1, AOperator, AFormula1, AFormula2, AFillColor,
                                           AFontColor, ABold, AHasBold);
  }
  std::u16string ClearConditionalFormats(const std::u16string& ARangeA1) override {
    return CorvaniteAIClearConditionalFormats(Sheet(), ARangeA1);
  }
  std::u16string ListConditionalFormats() override { return CorvaniteAIListConditionalFormats(Sheet()); }
  std::u16string SetCellComment(const std::u16string& AAddress, const std::u16string& AText,
                                const std::u16string& AAuthor) override {
    return CorvaniteAISetComment(Sheet(), AAddress, AText, AAuthor);
  }
  std::u16string GetCellComment(const std::u16string& AAddress) override {
    return CorvaniteAIGetComment(Sheet(), AAddress);
  }
  std::u16string ClearCellComment(const std::u16string& AAddress) override {
    return CorvaniteAIClearComment(Sheet(), AAddress);
  }
  std::u16string ListCellComments() override { return CorvaniteAIListComments(Sheet()); }
  std::u16string SetAutoFilter(const std::u16string& ARangeA1) override {
    return CorvaniteAISetAutoFilter(Sheet(), Styles(), ARangeA1);
  }
  std::u16string ClearAutoFilter() override { return CorvaniteAIClearAutoFilter(Sheet()); }
  std::u16string SetAutoFilterColumn(int32_t ACol, const std::u16string& AMatch, const std::u16string& AValuesCsv,
                                     bool AContains, bool AMatchCase) override {
    return CorvaniteAISetAutoFilterColumn(Sheet(), Styles(), ACol, AMatch, AValuesCsv, AContains, AMatchCase);
  }
  std::u16string SortRangeKeys(const std::u16string& ARangeA1, const std::u16string& AKeysJson,
                               bool AHasHeader) override {
    std::vector<TCorvaniteAISortKey> keys;
    std::u16string error;
    if (!CorvaniteAIReadSortKeys(AKeysJson, keys, error)) return error;
    return CorvaniteAISortRangeKeys(&Book, Index(), Sheet(), Styles(), ARangeA1, keys, AHasHeader);
  }
  std::u16string InsertPictureEx(const std::u16string& ASource, const std::u16string& AData,
                                 const std::u16string& AAnchorA1, int32_t AWidthPx, int32_t AHeightPx) override {
    switch (CorvaniteAIReadPictureSource(ASource)) {
      case apsUrl:
        return CorvaniteAIInsertPictureFromUrl(&Book, Sheet(), AData, AAnchorA1, AWidthPx, AHeightPx);
      case apsBase64:
        return CorvaniteAIInsertPictureFromBase64(&Book, Sheet(), AData, AAnchorA1, AWidthPx, AHeightPx);
      case apsFile:
        break;
    }
    return CorvaniteAIInsertPicture(&Book, Sheet(), AData, AAnchorA1, AWidthPx, AHeightPx);
  }
  std::u16string PastePicture() override {
    if (ClipboardImage.empty()) return std::u16string(kCorvaniteAINoClipboardImage);
    const std::u16string result = CorvaniteAIInsertPictureBytes(
        &Book, Sheet(), ClipboardImage, u"", TCellAddress{Selection.StartCol, Selection.StartRow}.ToA1(),
        u"Clipboard picture", 0, 0);
    return result.starts_with(u"Error") ? result : std::u16string(kCorvaniteAIPastedPicture);
  }
  void Recalculate() override {
    ++Recalculations;
    if (Evaluator) Evaluator->RecalculateAll();
  }
  void InvalidateUI() override { ++Invalidations; }

  int32_t SetCellsCalls = 0;
  // Every FormatRange call, in order.
  std::vector<std::pair<std::u16string, TCorvaniteAIFormatSpec>> Formats;

 private:
  void Shift(bool AIsRows, bool AIsDelete, int32_t AStart, int32_t ACount) {
    Book.UndoManager().ExecuteCommand(
        std::make_shared<TRowColShiftCommand>(&Book, Index(), AIsRows, AIsDelete, AStart, ACount));
  }
  void Merge(const std::u16string& ARangeA1, bool AMerge) {
    CorvaniteAIMergeRangeOnSheet(Sheet(), ARangeA1, AMerge);
    SelectRangeA1(ARangeA1);
    ++Refreshes;
  }
  std::u16string Remember(const std::u16string& ARangeA1, bool ACut) {
    SelectRangeA1(ARangeA1);
    const TCellRange range = Selection.Normalize();
    CopiedSheet = Index();
    Copied = range;
    CopiedIsCut = ACut;
    CopyBuffer.clear();
    std::u16string text;
    for (int32_t r = range.StartRow; r <= range.EndRow; ++r) {
      for (int32_t c = range.StartCol; c <= range.EndCol; ++c) {
        CopyBuffer.push_back(Sheet()->GetCell(TCellAddress{c, r}));
        if (c > range.StartCol) text += u'\t';
        text += Sheet()->GetDisplayText(TCellAddress{c, r}, Styles());
      }
      text += u"\r\n";
    }
    if (Clipboard.Open()) {
      Clipboard.Clear();
      (void)Clipboard.SetText(text);
      Clipboard.Close();
    }
    if (ACut) ++Refreshes;
    return ACut ? CorvaniteAICutText(ARangeA1) : CorvaniteAICopiedText(ARangeA1);
  }
};

}  // namespace corvanite::test
