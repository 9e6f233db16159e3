// Qt Quick spreadsheet control: the commands the control's own properties,
// events and files rely on (sheets, selection, scrolling, editing, history,
// PDF export).
#include <algorithm>
#include <string>

#include "Corvanite.Chart.Data.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.FormulaBar.Fmx.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.GridView.Fmx.h"
#include "Corvanite.IO.Pdf.h"
#include "Corvanite.SheetTabs.Fmx.h"
#include "Corvanite.Spreadsheet.Fmx.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

void TFmxCorvanite::SetActiveSheetIndex(int32_t AIndex) {
  if (FWorkbook == nullptr || AIndex == FWorkbook->ActiveSheetIndex()) return;
  FWorkbook->SetActiveSheetIndex(AIndex);
  FSheetTabs->RefreshTabs();
  ApplyShowHeadersOption();
  FFormulaBar->UpdateFromSelection();
  UpdateInputTip();
  LayoutChildren();
  if (OnSheetChanged) OnSheetChanged(this);
  Q_EMIT sheetChanged();
}

void TFmxCorvanite::SelectCell(int32_t ACol, int32_t ARow) {
  TGridController* c = Controller();
  if (c == nullptr) return;
  c->Selection().SetActive(ACol, ARow);
  c->EnsureSelectionVisible();
  FGridView->UpdateScrollbars();
  FGridView->InvalidateAll();
  FFormulaBar->UpdateFromSelection();
  UpdateInputTip();
  if (OnSelectionChanged) OnSelectionChanged(this);
  Q_EMIT selectionChanged();
}

TWorksheet* TFmxCorvanite::AddSheet(const std::u16string& AName) {
  if (!CanModifyStructure()) return nullptr;
  const std::u16string name = AName.empty() ? CorvaniteNextSheetName(*FWorkbook) : AName;
  CorvaniteCheckSheetName(*FWorkbook, -1, name);
  TWorksheet* sheet = FWorkbook->AddSheet(name);
  FGridView->BindSheetChangeHandlers();
  FSheetTabs->RefreshTabs();
  SetActiveSheetIndex(SheetCount() - 1);
  LayoutChildren();
  return sheet;
}

void TFmxCorvanite::NewSheetClick() {
  if (FDestroying) return;
  Q_EMIT newSheetRequested();
  if (OnNewSheet) {
    OnNewSheet(this);
    return;
  }
  if (CanModifyStructure()) AddSheet(u"");
}

void TFmxCorvanite::CancelEdit() {
  if (FGridView != nullptr) FGridView->CancelInplaceEdit();
}

void TFmxCorvanite::Undo() {
  if (!CanUndo() || ReadOnly() || !CanModifyContent()) return;
  if (FGridView->IsEditingNow()) FGridView->CommitActiveEditor();
  if (!FWorkbook->UndoManager().CanUndo()) return;
  FWorkbook->UndoManager().Undo();
  RefreshLiveCharts();
  FGridView->RefreshAutoRowHeights(false);
  FGridView->InvalidateAll();
  FFormulaBar->UpdateFromSelection();
  FWorkbook->MarkModified();
}

void TFmxCorvanite::Redo() {
  if (!CanRedo() || ReadOnly() || !CanModifyContent()) return;
  if (FGridView->IsEditingNow()) FGridView->CommitActiveEditor();
  if (!FWorkbook->UndoManager().CanRedo()) return;
  FWorkbook->UndoManager().Redo();
  RefreshLiveCharts();
  FGridView->RefreshAutoRowHeights(false);
  FGridView->InvalidateAll();
  FFormulaBar->UpdateFromSelection();
  FWorkbook->MarkModified();
}

void TFmxCorvanite::ExportToPdf(const std::u16string& AFileName) { ExportToPdf(AFileName, TPrintJobSettings::Default()); }

void TFmxCorvanite::ExportToPdf(const std::u16string& AFileName, const TPrintJobSettings& AJob) {
  const TGridController* c = Controller();
  const TCellRange range = c != nullptr && c->Selection().HasSelection() ? c->Selection().GetRange()
                                                                         : TCellRange::Create(1, 1, 1, 1);
  TPdfIO::SaveToFile(FWorkbook.get(), AFileName, AJob, range, FWorkbook->ActiveSheetIndex(), 96, FDocumentFileName);
}

TVisibleRange TFmxCorvanite::GetScrollableVisibleRange() const {
  const TGridController* c = Controller();
  return c != nullptr ? c->GetScrollableVisibleRange() : TVisibleRange{1, 1, 1, 1};
}

TVisibleRange TFmxCorvanite::GetVisibleRange() const {
  TVisibleRange range = GetScrollableVisibleRange();
  if (const TWorksheet* sheet = ActiveSheet()) {
    if (sheet->FrozenRows() > 0) range.StartRow = 1;
    if (sheet->FrozenCols() > 0) range.StartCol = 1;
  }
  return range;
}

void TFmxCorvanite::SetScrollableTopRow(int32_t AValue) {
  TGridController* c = Controller();
  TWorksheet* sheet = ActiveSheet();
  if (c == nullptr || sheet == nullptr) return;
  c->Viewport().SetScrollY(c->Viewport().ScrollYForTopRow(std::max(1, AValue), sheet));
  c->Viewport().ClampScroll(sheet);
  FGridView->UpdateScrollbars();
  FGridView->InvalidateAll();
  if (OnViewportChanged) OnViewportChanged(this);
  Q_EMIT viewportChanged();
}

void TFmxCorvanite::SetScrollableLeftCol(int32_t AValue) {
  TGridController* c = Controller();
  TWorksheet* sheet = ActiveSheet();
  if (c == nullptr || sheet == nullptr) return;
  c->Viewport().SetScrollX(c->Viewport().ScrollXForLeftCol(std::max(1, AValue), sheet));
  c->Viewport().ClampScroll(sheet);
  FGridView->UpdateScrollbars();
  FGridView->InvalidateAll();
  if (OnViewportChanged) OnViewportChanged(this);
  Q_EMIT viewportChanged();
}

}  // namespace corvanite
