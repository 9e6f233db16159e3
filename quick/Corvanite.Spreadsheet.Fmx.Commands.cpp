// Quick spreadsheet control: the commands a host, a menu or the assistant
// drives it with — clearing and formatting the selection, merging, shifting
// rows and columns, the clipboard, undo and redo, the sheet list,
// protection, selection and scrolling, the in-cell editor, printing and
// export. Every command that changes cells is one undo step and checks its
// permission first; without it (or without a grid view, controller or
// sheet) it does nothing.

#include <QMetaMethod>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Clipboard.Fmx.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.FormulaBar.Fmx.h"
#include "Corvanite.GridView.Fmx.h"
#include "Corvanite.HostOptions.h"
#include "Corvanite.IO.Pdf.h"
#include "Corvanite.Print.Fmx.h"
#include "Corvanite.Qt.Commands.h"
#include "Corvanite.Qt.ControlCommands.h"
#include "Corvanite.Qt.ControlRules.h"
#include "Corvanite.Qt.SpreadsheetProperties.h"
#include "Corvanite.SheetTabs.Fmx.h"
#include "Corvanite.Spreadsheet.Fmx.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

using TFmxCommands = TCorvaniteControlCommands<TFmxCorvanite, TFmxCorvaniteClipboard>;
using TFmxViewProps = TCorvaniteSpreadsheetProperties<TFmxCorvanite>;

[[nodiscard]] TCellFormat FmxFormatWith(const auto& ASetPart) {
  TCellFormat format = TCellFormat::Default();
  ASetPart(format);
  return format;
}

}  // namespace

// ---- Clearing and formatting ----

void TFmxCorvanite::ClearContents() { ClearSelectionInternal(true, false); }
void TFmxCorvanite::ClearFormats() { ClearSelectionInternal(false, true); }
void TFmxCorvanite::ClearAll() { ClearSelectionInternal(true, true); }

void TFmxCorvanite::ClearSelectionInternal(bool AValues, bool AFormats) {
  TFmxCommands::ClearSelection(*this, AValues, AFormats, [this] { RecalculateAfterStep(); });
}

void TFmxCorvanite::ApplyFormatToSelection(const TCellFormat& AFormat, int32_t AParts) {
  TFmxCommands::FormatSelection(*this, AFormat, AParts);
}

void TFmxCorvanite::SetFont(const TCellFontInfo& AFont) { TFmxCommands::SetFont(*this, AFont); }

void TFmxCorvanite::SetFill(const TCellFillInfo& AFill) {
  ApplyFormatToSelection(FmxFormatWith([&](TCellFormat& AInto) { AInto.Fill = AFill; }), kCorvaniteFormatFill);
}

void TFmxCorvanite::SetBorder(const TCellBorderInfo& ABorder) {
  ApplyFormatToSelection(FmxFormatWith([&](TCellFormat& AInto) { AInto.Border = ABorder; }), kCorvaniteFormatBorder);
}

void TFmxCorvanite::SetAlignment(const TCellAlignmentInfo& AAlign) {
  ApplyFormatToSelection(FmxFormatWith([&](TCellFormat& AInto) { AInto.Alignment = AAlign; }),
                         kCorvaniteFormatAlignment);
}

void TFmxCorvanite::SetNumberFormat(const std::u16string& AFormat) {
  ApplyFormatToSelection(FmxFormatWith([&](TCellFormat& AInto) { AInto.NumberFormat = AFormat; }),
                         kCorvaniteFormatNumber);
}

TCellFormat TFmxCorvanite::GetActiveCellFormat() const { return TFmxCommands::GetActiveCellFormat(*this); }

// ---- Merging, rows and columns ----

void TFmxCorvanite::MergeCells() { TFmxCommands::MergeCells(*this, true); }

void TFmxCorvanite::UnmergeCells() { TFmxCommands::MergeCells(*this, false); }

void TFmxCorvanite::InsertRows(int32_t AStartRow, int32_t ACount) { ApplyRowColShift(true, false, AStartRow, ACount); }
void TFmxCorvanite::InsertColumns(int32_t AStartCol, int32_t ACount) {
  ApplyRowColShift(false, false, AStartCol, ACount);
}
void TFmxCorvanite::DeleteRows(int32_t AStartRow, int32_t ACount) { ApplyRowColShift(true, true, AStartRow, ACount); }
void TFmxCorvanite::DeleteColumns(int32_t AStartCol, int32_t ACount) {
  ApplyRowColShift(false, true, AStartCol, ACount);
}

void TFmxCorvanite::InsertSelectionRows() { ShiftSelectionLines(true, false); }
void TFmxCorvanite::InsertSelectionColumns() { ShiftSelectionLines(false, false); }
void TFmxCorvanite::DeleteSelectionRows() { ShiftSelectionLines(true, true); }
void TFmxCorvanite::DeleteSelectionColumns() { ShiftSelectionLines(false, true); }

void TFmxCorvanite::ShiftSelectionLines(bool AIsRows, bool AIsDelete) {
  TFmxCommands::ShiftSelectionLines(*this, AIsRows, AIsDelete);
}

void TFmxCorvanite::ApplyRowColShift(bool AIsRows, bool AIsDelete, int32_t AStart, int32_t ACount) {
  TFmxCommands::ApplyRowColShift(*this, AIsRows, AIsDelete, AStart, ACount);
}

// ---- Clipboard ----

void TFmxCorvanite::CopySelection() { TFmxCommands::CopySelection(*this); }

void TFmxCorvanite::CutSelection() { TFmxCommands::CutSelection(*this); }
void TFmxCorvanite::SortSelection(bool AAscending) { TFmxCommands::SortSelection(*this, AAscending); }
void TFmxCorvanite::SetAutoFilter(TAutoFilterCommand::TAction AAction) { TFmxCommands::SetAutoFilter(*this, AAction); }
bool TFmxCorvanite::SortAsked() { return TFmxCommands::SortAsked(*this); }
TSheetDrawing* TFmxCorvanite::InsertChart(TSheetChartType AType) { return TFmxCommands::InsertChartFromSelection(*this, AType); }
bool TFmxCorvanite::ShortcutKey(int AKey, Qt::KeyboardModifiers AModifiers) {
  return TFmxCommands::ShortcutKey(*this, AKey, AModifiers);
}

void TFmxCorvanite::PasteCells(int32_t AMode) {
  TFmxCommands::PasteCells(*this, static_cast<TCorvanitePasteMode>(AMode));
}

void TFmxCorvanite::PasteAll() { PasteCells(pmAll); }
void TFmxCorvanite::PasteValues() { PasteCells(pmValues); }
void TFmxCorvanite::PasteFormulas() { PasteCells(pmFormulas); }
void TFmxCorvanite::PasteFormats() { PasteCells(pmFormats); }

// ---- History ----

void TFmxCorvanite::Undo() { StepHistory(false); }
void TFmxCorvanite::Redo() { StepHistory(true); }

void TFmxCorvanite::StepHistory(bool ARedo) {
  if (FGridView == nullptr || ReadOnly() || !CanModifyContent()) return;
  // A running edit is committed first; when that added a step, it is the one undone.
  if (FGridView->IsEditingNow()) FGridView->EndInplaceEdit();
  if (!(ARedo ? CanRedo() : CanUndo())) return;
  if (ARedo)
    FWorkbook->UndoManager().Redo();
  else
    FWorkbook->UndoManager().Undo();
  RecalculateAfterStep();
  RefreshLiveCharts();
  FGridView->RefreshAutoRowHeights(false);
  FGridView->InvalidateAll();
  if (FFormulaBar != nullptr) FFormulaBar->UpdateFromSelection();
  FWorkbook->MarkModified();
}

void TFmxCorvanite::RecalculateAfterStep() {
  if (!FBehavior->AutoCalculate() || !FWorkbook->UndoManager().Enabled()) FEvaluator->RecalculateAll();
}

// ---- Sheets ----

TWorksheet* TFmxCorvanite::AddSheet(const std::u16string& AName) {
  if (!CanModifyStructure()) return nullptr;
  const std::u16string name = AName.empty() ? CorvaniteNextSheetName(*FWorkbook) : AName;
  CorvaniteCheckSheetName(*FWorkbook, -1, name);
  TWorksheet* sheet = FWorkbook->AddSheet(name);
  if (FGridView != nullptr) FGridView->BindSheetChangeHandlers();
  if (FSheetTabs != nullptr) FSheetTabs->RefreshTabs();
  SetActiveSheetIndex(SheetCount() - 1);
  LayoutChildren();
  return sheet;
}

void TFmxCorvanite::NewSheetClick() {
  if (FDestroying) return;
  // A host that takes the request (a handler, or a QML connection) adds the sheet itself.
  const bool taken = isSignalConnected(QMetaMethod::fromSignal(&TFmxCorvanite::newSheetRequested));
  if (OnNewSheet || taken) {
    if (OnNewSheet) OnNewSheet(this);
    Q_EMIT newSheetRequested();
    return;
  }
  if (CanModifyStructure()) AddSheet(u"");
}

void TFmxCorvanite::RaiseSheetChanged() {
  if (OnSheetChanged) OnSheetChanged(this);
  Q_EMIT sheetChanged();
}

void TFmxCorvanite::RemoveSheet(int32_t AIndex) {
  TWorksheet* sheet = FWorkbook->GetSheet(AIndex);
  if (sheet == nullptr || !CanModifyStructure()) return;
  if (TGridController* c = Controller()) c->ForgetSheet(sheet);
  FWorkbook->RemoveSheet(AIndex);
  if (FSheetTabs != nullptr) FSheetTabs->RefreshTabs();
  LayoutChildren();
  ApplyShowHeadersOption();
  if (FFormulaBar != nullptr) FFormulaBar->UpdateFromSelection();
  RaiseSheetChanged();
}

void TFmxCorvanite::RenameSheet(int32_t AIndex, const std::u16string& AName) {
  TWorksheet* sheet = FWorkbook->GetSheet(AIndex);
  if (sheet == nullptr || !CanModifyStructure()) return;
  CorvaniteCheckSheetName(*FWorkbook, AIndex, AName);
  // Formulas and names that name the sheet follow it.
  FWorkbook->RenameSheet(AIndex, AName);
  Recalculate();
  FWorkbook->MarkModified();
  if (FSheetTabs != nullptr) FSheetTabs->RefreshTabs();
  LayoutChildren();
  RaiseSheetChanged();
}

void TFmxCorvanite::SetSheetVisibility(int32_t AIndex, TSheetVisibility AVisibility) {
  if (FWorkbook->GetSheet(AIndex) == nullptr || !CanModifyStructure()) return;
  FWorkbook->SetSheetVisibility(AIndex, AVisibility);
  if (FSheetTabs != nullptr) FSheetTabs->RefreshTabs();
  LayoutChildren();
  SyncViewFromActiveSheet();
  if (FFormulaBar != nullptr) FFormulaBar->UpdateFromSelection();
  RaiseSheetChanged();
}

TSheetVisibility TFmxCorvanite::GetSheetVisibility(int32_t AIndex) const {
  const TWorksheet* sheet = FWorkbook->GetSheet(AIndex);
  return sheet != nullptr ? sheet->Visibility : svVisible;
}

void TFmxCorvanite::HideSheet(int32_t AIndex, bool AVeryHidden) {
  SetSheetVisibility(AIndex, AVeryHidden ? svVeryHidden : svHidden);
}

void TFmxCorvanite::UnhideSheet(int32_t AIndex) { SetSheetVisibility(AIndex, svVisible); }

void TFmxCorvanite::SetActiveSheetIndex(int32_t AIndex) {
  if (FWorkbook == nullptr || AIndex == FWorkbook->ActiveSheetIndex()) return;
  FWorkbook->SetActiveSheetIndex(AIndex);
  if (FSheetTabs != nullptr) FSheetTabs->RefreshTabs();
  ApplyShowHeadersOption();
  if (FFormulaBar != nullptr) FFormulaBar->UpdateFromSelection();
  UpdateInputTip();
  LayoutChildren();
  RaiseSheetChanged();
}

// ---- Protection ----

void TFmxCorvanite::Protect() {
  if (TWorksheet* sheet = ActiveSheet()) sheet->Protected = true;
}

void TFmxCorvanite::Unprotect() {
  if (TWorksheet* sheet = ActiveSheet()) sheet->Protected = false;
}

void TFmxCorvanite::ProtectStructure() {
  FProtection->SetProtectStructure(true);
  FWorkbook->StructureProtected = true;
}

void TFmxCorvanite::UnprotectStructure() {
  FProtection->SetProtectStructure(false);
  FWorkbook->StructureProtected = false;
}

// ---- Selection and scrolling ----

void TFmxCorvanite::SelectCell(int32_t ACol, int32_t ARow) {
  TGridController* c = Controller();
  if (c == nullptr) return;
  c->Selection().SetActive(ACol, ARow);
  SelectionMoved();
}

void TFmxCorvanite::SelectRange(const TCellRange& ARange) {
  TGridController* c = Controller();
  if (c == nullptr) return;
  c->SetSelectionRangeExpanded(ARange, ARange.StartCol, ARange.StartRow);
  SelectionMoved();
}

void TFmxCorvanite::SelectRange(int32_t AStartCol, int32_t AStartRow, int32_t AEndCol, int32_t AEndRow) {
  SelectRange(TCellRange::Create(AStartCol, AStartRow, AEndCol, AEndRow));
}

void TFmxCorvanite::SelectionMoved() {
  Controller()->EnsureSelectionVisible();
  if (FGridView != nullptr) {
    FGridView->UpdateScrollbars();
    FGridView->InvalidateAll();
  }
  if (FFormulaBar != nullptr) FFormulaBar->UpdateFromSelection();
  UpdateInputTip();
  if (OnSelectionChanged) OnSelectionChanged(this);
  Q_EMIT selectionChanged();
}

void TFmxCorvanite::ScrollToCell(int32_t ACol, int32_t ARow) { TFmxViewProps::ScrollToCell(*this, ACol, ARow); }
void TFmxCorvanite::SetScrollableTopRow(int32_t AValue) { TFmxViewProps::SetScrollableTopRow(*this, AValue); }
void TFmxCorvanite::SetScrollableLeftCol(int32_t AValue) { TFmxViewProps::SetScrollableLeftCol(*this, AValue); }
void TFmxCorvanite::EnsureSelectionVisible() { TFmxViewProps::EnsureSelectionVisible(*this); }
TVisibleRange TFmxCorvanite::GetScrollableVisibleRange() const { return TFmxViewProps::GetScrollableVisibleRange(*this); }
TVisibleRange TFmxCorvanite::GetVisibleRange() const { return TFmxViewProps::GetVisibleRange(*this); }

// ---- In-cell editing ----

void TFmxCorvanite::BeginEdit(const std::u16string& AInitialText) {
  if (FGridView != nullptr) FGridView->BeginInplaceEdit(AInitialText);
}

void TFmxCorvanite::EndEdit() {
  if (FGridView != nullptr) FGridView->EndInplaceEdit();
}

void TFmxCorvanite::CancelEdit() {
  if (FGridView != nullptr) FGridView->CancelInplaceEdit();
}

bool TFmxCorvanite::IsEditing() const { return FGridView != nullptr && FGridView->IsEditingNow(); }

bool TFmxCorvanite::IsFormulaBarFocused() const { return FFormulaBar != nullptr && FFormulaBar->HasEditFocus(); }

bool TFmxCorvanite::IsFormulaEditFocused() const {
  return FFormulaBar != nullptr && FFormulaBar->HasFormulaEditFocus();
}

// ---- Printing and export ----

TCellRange TFmxCorvanite::JobSelection() const { return TFmxCommands::JobSelection(*this); }

bool TFmxCorvanite::ShowPageSetup() {
  TWorksheet* sheet = ActiveSheet();
  return sheet != nullptr && TCorvanitePrintFmx::ShowPageSetup(nullptr, &sheet->PageSetup());
}

bool TFmxCorvanite::PrintPreview() { return PrintPreview(TPrintJobSettings::Default()); }

bool TFmxCorvanite::PrintPreview(const TPrintJobSettings& AJob) {
  return TCorvanitePrintFmx::ShowPrintPreview(nullptr, FWorkbook.get(), AJob, JobSelection(),
                                              FWorkbook->ActiveSheetIndex(), FDocumentFileName);
}

bool TFmxCorvanite::Print(bool AShowDialog) { return Print(TPrintJobSettings::Default(), AShowDialog); }

bool TFmxCorvanite::Print(const TPrintJobSettings& AJob, bool AShowDialog) {
  TPrintJobSettings job = AJob;
  return TCorvanitePrintFmx::ExecutePrint(nullptr, FWorkbook.get(), job, JobSelection(), FWorkbook->ActiveSheetIndex(),
                                          FDocumentFileName, AShowDialog);
}

void TFmxCorvanite::ExportToPdf(const std::u16string& AFileName) {
  ExportToPdf(AFileName, TPrintJobSettings::Default());
}

void TFmxCorvanite::ExportToPdf(const std::u16string& AFileName, const TPrintJobSettings& AJob) {
  TPdfIO::SaveToFile(FWorkbook.get(), AFileName, AJob, JobSelection(), FWorkbook->ActiveSheetIndex(), 96,
                     FDocumentFileName);
}

void TFmxCorvanite::ExportToCsv(const std::u16string& AFileName) {
  ExportToCsv(AFileName, TCsvExportOptions::Default());
}

void TFmxCorvanite::ExportToCsv(const std::u16string& AFileName, const TCsvExportOptions& AOptions) {
  TFmxCommands::ExportToCsv(*this, AFileName, AOptions);
}

void TFmxCorvanite::SetPrintAreaFromSelection() { TFmxCommands::SetPrintAreaFromSelection(*this); }

void TFmxCorvanite::ClearPrintArea() { TFmxCommands::ClearPrintArea(*this); }

void TFmxCorvanite::SetPrintTitlesFromSelection() { TFmxCommands::SetPrintTitlesFromSelection(*this); }

}  // namespace corvanite
