#pragma once
// The part of a Qt control's answers to the shared assistant host that reads
// the same for both controls: their members of the same names. The control
// type's full declaration (and its grid view's) is needed where this is used;
// each adapter adds the sheet renaming, the clipboard picture and the
// sheet-changed event, which differ.

#include <QPointer>

#include <string>

#include "Corvanite.Qt.AIHost.h"

namespace corvanite {

template <typename TSheet>
class TCorvaniteAIHostControlOf : public ICorvaniteAIHostControl {
 public:
  explicit TCorvaniteAIHostControlOf(TSheet* ASheet) : FSheet(ASheet) {}
  [[nodiscard]] TSheet* Sheet() const { return FSheet.data(); }

  bool Alive() const override { return !FSheet.isNull(); }
  TWorkbook* Workbook() const override { return FSheet->Workbook(); }
  int32_t ActiveSheetIndex() const override { return FSheet->ActiveSheetIndex(); }
  TWorksheet* ActiveSheet() const override { return FSheet->ActiveSheet(); }
  int32_t SheetCount() const override { return FSheet->SheetCount(); }
  const TGridSelection* Selection() const override { return FSheet->Selection(); }
  int32_t ActiveCol() const override { return FSheet->ActiveCol(); }
  int32_t ActiveRow() const override { return FSheet->ActiveRow(); }
  TCorvaniteNamedRanges* NamedRanges() const override { return FSheet->NamedRanges(); }
  TFormulaEvaluator* Evaluator() const override { return FSheet->Evaluator(); }
  bool CanModifyContent() const override { return FSheet->CanModifyContent(); }
  bool CanModifyFormat() const override { return FSheet->CanModifyFormat(); }
  bool CanModifyStructure() const override { return FSheet->CanModifyStructure(); }
  const TCorvaniteBehaviorOptions& Behavior() const override { return FSheet->Behavior(); }

  void SelectRange(const TCellRange& ARange) override { FSheet->SelectRange(ARange); }
  void SetActiveSheetIndex(int32_t AIndex) override { FSheet->SetActiveSheetIndex(AIndex); }
  bool AddSheet(const std::u16string& AName) override { return FSheet->AddSheet(AName) != nullptr; }
  void RemoveSheet(int32_t AIndex) override { FSheet->RemoveSheet(AIndex); }
  void ShiftLines(bool AIsRows, bool AIsDelete, int32_t AStart, int32_t ACount) override {
    if (AIsRows)
      AIsDelete ? FSheet->DeleteRows(AStart, ACount) : FSheet->InsertRows(AStart, ACount);
    else
      AIsDelete ? FSheet->DeleteColumns(AStart, ACount) : FSheet->InsertColumns(AStart, ACount);
  }
  void SetFrozenPanes(int32_t ARows, int32_t ACols) override {
    FSheet->SetFrozenRows(ARows);
    FSheet->SetFrozenCols(ACols);
  }
  int32_t FrozenRows() const override { return FSheet->FrozenRows(); }
  int32_t FrozenCols() const override { return FSheet->FrozenCols(); }
  void SetZoom(int32_t APercent) override { FSheet->SetZoom(APercent); }
  int32_t Zoom() const override { return FSheet->Zoom(); }
  void SetSheetRightToLeft(bool ARtl) override { FSheet->SetSheetRightToLeft(ARtl); }
  bool SheetRightToLeft() const override { return FSheet->SheetRightToLeft(); }
  void SetViewFlag(TCorvaniteAIViewFlag AFlag, bool AValue) override {
    switch (AFlag) {
      case TCorvaniteAIViewFlag::GridLines: FSheet->SetShowGridLines(AValue); break;
      case TCorvaniteAIViewFlag::Headers: FSheet->SetShowHeaders(AValue); break;
      case TCorvaniteAIViewFlag::Formulas: FSheet->SetShowFormulas(AValue); break;
      case TCorvaniteAIViewFlag::Zeros: FSheet->SetShowZeros(AValue); break;
    }
  }
  bool ViewFlag(TCorvaniteAIViewFlag AFlag) const override {
    switch (AFlag) {
      case TCorvaniteAIViewFlag::GridLines: return FSheet->ShowGridLines();
      case TCorvaniteAIViewFlag::Headers: return FSheet->ShowHeaders();
      case TCorvaniteAIViewFlag::Formulas: return FSheet->ShowFormulas();
      case TCorvaniteAIViewFlag::Zeros: return FSheet->ShowZeros();
    }
    return false;
  }
  void CopySelection() override { FSheet->CopySelection(); }
  void CutSelection() override { FSheet->CutSelection(); }
  void Paste(TCorvaniteAIPasteKind AKind) override {
    switch (AKind) {
      case apkValues: FSheet->PasteValues(); break;
      case apkFormulas: FSheet->PasteFormulas(); break;
      case apkFormats: FSheet->PasteFormats(); break;
      case apkAll: FSheet->PasteAll(); break;
    }
  }
  bool PrintPreview() override { return FSheet->PrintPreview(); }
  bool Print(bool AShowDialog) override { return FSheet->Print(AShowDialog); }
  bool CanUndo() const override { return FSheet->CanUndo(); }
  bool CanRedo() const override { return FSheet->CanRedo(); }
  void Undo() override { FSheet->Undo(); }
  void Redo() override { FSheet->Redo(); }
  void SetProtected(bool AProtect) override { AProtect ? FSheet->Protect() : FSheet->Unprotect(); }
  void Recalculate() override { FSheet->Recalculate(); }
  void RefreshView() override {
    if (auto* view = FSheet->GridView()) {
      view->RefreshAutoRowHeights(true);
      view->InvalidateAll();
    }
  }

 protected:
  // After the sheet list changed: the grid view rebinds, the children lay
  // out, the tabs and the bar follow the active sheet. The adapter raises
  // the control's own sheet-changed event after this.
  void RefreshSheetList() {
    TSheet& c = *FSheet;
    if (auto* view = c.GridView()) view->BindSheetChangeHandlers();
    c.LayoutChildren();
    if (auto* tabs = c.SheetTabs()) tabs->RefreshTabs();
    c.SyncViewFromActiveSheet();
    if (auto* bar = c.FormulaBar()) bar->UpdateFromSelection();
  }

  QPointer<TSheet> FSheet;
};

}  // namespace corvanite
