// The assistant host of the Qt Widgets control: the shared Qt host's
// questions answered by the control's own members.
#include "Corvanite.AI.Host.Vcl.h"

#include <QPointer>

#include "Corvanite.Clipboard.h"
#include "Corvanite.FormulaBar.h"
#include "Corvanite.GridView.h"
#include "Corvanite.SheetTabs.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.Workbook.h"

namespace corvanite {

class TCorvaniteAIHost::TControl final : public ICorvaniteAIHostControl {
 public:
  explicit TControl(TCorvanite* ASheet) : FSheet(ASheet) {}
  [[nodiscard]] TCorvanite* Sheet() const { return FSheet.data(); }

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
  bool RenameSheet(int32_t AIndex, const std::u16string& AName) override { return FSheet->RenameSheet(AIndex, AName); }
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
    if (TCorvaniteGridView* view = FSheet->GridView()) {
      view->RefreshAutoRowHeights(true);
      view->InvalidateAll();
    }
  }
  void SheetsChanged() override {
    TCorvanite& c = *FSheet;
    if (TCorvaniteGridView* view = c.GridView()) view->BindSheetChangeHandlers();
    c.LayoutChildren();
    if (TCorvaniteSheetTabs* tabs = c.SheetTabs()) tabs->RefreshTabs();
    c.SyncViewFromActiveSheet();
    if (TCorvaniteFormulaBar* bar = c.FormulaBar()) bar->UpdateFromSelection();
    if (c.OnSheetChanged) c.OnSheetChanged(&c);
  }
  bool PasteClipboardPicture(int32_t ACol, int32_t ARow) override {
    return TryPasteClipboardImage(Workbook(), ActiveSheet(), ACol, ARow);
  }

 private:
  QPointer<TCorvanite> FSheet;
};

TCorvaniteAIHost::TCorvaniteAIHost(TCorvanite* ASpreadsheet)
    : TCorvaniteQtAIHost(std::make_unique<TControl>(ASpreadsheet), ASpreadsheet != nullptr, u"TCorvaniteAIHost") {}

std::shared_ptr<TCorvaniteAIHost> TCorvaniteAIHost::Create(TCorvanite* ASpreadsheet) {
  return std::make_shared<TCorvaniteAIHost>(ASpreadsheet);
}

TCorvanite* TCorvaniteAIHost::Spreadsheet() const noexcept { return static_cast<TControl&>(Control()).Sheet(); }

}  // namespace corvanite
