// Spreadsheet control: the editing commands an application drives it with —
// selecting and scrolling, the in-place editor, clearing and formatting the
// selection, inserting and deleting rows and columns, merging, the
// clipboard, undo and redo, and the sheet list. Every command that changes
// the workbook checks the matching permission first.

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Clipboard.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.FormulaBar.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.GridView.h"
#include "Corvanite.HostOptions.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.Qt.Commands.h"
#include "Corvanite.Qt.ControlCommands.h"
#include "Corvanite.Qt.SpreadsheetProperties.h"
#include "Corvanite.SheetTabs.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr int32_t kMaskFill = cfpFill;
constexpr int32_t kMaskBorder = cfpBorder;
constexpr int32_t kMaskAlignment = cfpAlignment;
constexpr int32_t kMaskNumberFormat = cfpNumberFormat;

using TVclCommands = TCorvaniteControlCommands<TCorvanite, TCorvaniteClipboard>;
using TVclViewProps = TCorvaniteSpreadsheetProperties<TCorvanite>;

}  // namespace

void TCorvanite::SelectRange(const TCellRange& ARange) {
  TGridController* c = Controller();
  if (c == nullptr) return;
  c->SetSelectionRangeExpanded(ARange, ARange.StartCol, ARange.StartRow);
  c->EnsureSelectionVisible();
  FGridView->UpdateScrollbars();
  FGridView->InvalidateAll();
  FFormulaBar->UpdateFromSelection();
  UpdateInputTip();
  if (OnSelectionChanged) OnSelectionChanged(this);
}

void TCorvanite::SelectRange(int32_t AStartCol, int32_t AStartRow, int32_t AEndCol, int32_t AEndRow) {
  SelectRange(TCellRange::Create(AStartCol, AStartRow, AEndCol, AEndRow));
}

void TCorvanite::ScrollToCell(int32_t ACol, int32_t ARow) { TVclViewProps::ScrollToCell(*this, ACol, ARow); }
void TCorvanite::EnsureSelectionVisible() { TVclViewProps::EnsureSelectionVisible(*this); }

void TCorvanite::BeginEdit(const std::u16string& AInitialText) {
  if (FGridView != nullptr) FGridView->BeginInplaceEdit(AInitialText);
}

void TCorvanite::EndEdit() {
  if (FGridView != nullptr) FGridView->EndInplaceEdit();
}

void TCorvanite::CancelEdit() {
  if (FGridView != nullptr) FGridView->CancelInplaceEdit();
}

bool TCorvanite::IsEditing() const { return FGridView != nullptr && FGridView->IsEditingNow(); }

bool TCorvanite::IsFormulaBarFocused() const { return FFormulaBar != nullptr && FFormulaBar->HasEditFocus(); }

bool TCorvanite::IsFormulaEditFocused() const { return FFormulaBar != nullptr && FFormulaBar->HasFormulaEditFocus(); }

TCellFormat TCorvanite::GetActiveCellFormat() const { return TVclCommands::GetActiveCellFormat(*this); }

void TCorvanite::ClearContents() { ClearSelectionInternal(true, false); }
void TCorvanite::ClearFormats() { ClearSelectionInternal(false, true); }
void TCorvanite::ClearAll() { ClearSelectionInternal(true, true); }

void TCorvanite::ClearSelectionInternal(bool AContents, bool AFormats) {
  TVclCommands::ClearSelection(*this, AContents, AFormats, [this] { FEvaluator->RecalculateAll(); });
}

void TCorvanite::ApplyFormatToSelection(const TCellFormat& AFormat, int32_t AMask) {
  TVclCommands::FormatSelection(*this, AFormat, AMask);
}

void TCorvanite::SetFont(const TCellFontInfo& AFont) { TVclCommands::SetFont(*this, AFont); }

void TCorvanite::SetFill(const TCellFillInfo& AFill) {
  TCellFormat format = TCellFormat::Default();
  format.Fill = AFill;
  ApplyFormatToSelection(format, kMaskFill);
}

void TCorvanite::SetBorder(const TCellBorderInfo& ABorder) {
  TCellFormat format = TCellFormat::Default();
  format.Border = ABorder;
  ApplyFormatToSelection(format, kMaskBorder);
}

void TCorvanite::SetAlignment(const TCellAlignmentInfo& AAlign) {
  TCellFormat format = TCellFormat::Default();
  format.Alignment = AAlign;
  ApplyFormatToSelection(format, kMaskAlignment);
}

void TCorvanite::SetNumberFormat(const std::u16string& AFormat) {
  TCellFormat format = TCellFormat::Default();
  format.NumberFormat = AFormat;
  ApplyFormatToSelection(format, kMaskNumberFormat);
}

void TCorvanite::InsertRows(int32_t AStartRow, int32_t ACount) { ApplyRowColShift(true, false, AStartRow, ACount); }
void TCorvanite::InsertColumns(int32_t AStartCol, int32_t ACount) { ApplyRowColShift(false, false, AStartCol, ACount); }
void TCorvanite::DeleteRows(int32_t AStartRow, int32_t ACount) { ApplyRowColShift(true, true, AStartRow, ACount); }
void TCorvanite::DeleteColumns(int32_t AStartCol, int32_t ACount) { ApplyRowColShift(false, true, AStartCol, ACount); }

void TCorvanite::InsertSelectionRows() { ShiftSelectionLines(true, false); }
void TCorvanite::InsertSelectionColumns() { ShiftSelectionLines(false, false); }
void TCorvanite::DeleteSelectionRows() { ShiftSelectionLines(true, true); }
void TCorvanite::DeleteSelectionColumns() { ShiftSelectionLines(false, true); }

void TCorvanite::ShiftSelectionLines(bool AIsRows, bool AIsDelete) {
  TVclCommands::ShiftSelectionLines(*this, AIsRows, AIsDelete);
}

void TCorvanite::ApplyRowColShift(bool AIsRows, bool AIsDelete, int32_t AStart, int32_t ACount) {
  TVclCommands::ApplyRowColShift(*this, AIsRows, AIsDelete, AStart, ACount);
}

void TCorvanite::MergeCells() { TVclCommands::MergeCells(*this, true); }

void TCorvanite::UnmergeCells() { TVclCommands::MergeCells(*this, false); }

void TCorvanite::CopySelection() { TVclCommands::CopySelection(*this); }

void TCorvanite::CutSelection() { TVclCommands::CutSelection(*this); }
void TCorvanite::SortSelection(bool AAscending) { TVclCommands::SortSelection(*this, AAscending); }
void TCorvanite::SetAutoFilter(TAutoFilterCommand::TAction AAction) { TVclCommands::SetAutoFilter(*this, AAction); }
bool TCorvanite::SortAsked() { return TVclCommands::SortAsked(*this); }
TSheetDrawing* TCorvanite::InsertChart(TSheetChartType AType) { return TVclCommands::InsertChartFromSelection(*this, AType); }
bool TCorvanite::ShortcutKey(int AKey, Qt::KeyboardModifiers AModifiers) {
  return TVclCommands::ShortcutKey(*this, AKey, AModifiers);
}

void TCorvanite::PasteCells(int32_t AMode) { TVclCommands::PasteCells(*this, static_cast<TCorvanitePasteMode>(AMode)); }

void TCorvanite::PasteAll() { PasteCells(pmAll); }
void TCorvanite::PasteValues() { PasteCells(pmValues); }
void TCorvanite::PasteFormulas() { PasteCells(pmFormulas); }
void TCorvanite::PasteFormats() { PasteCells(pmFormats); }

void TCorvanite::Undo() { StepHistory(false); }
void TCorvanite::Redo() { StepHistory(true); }

void TCorvanite::StepHistory(bool ARedo) {
  if (FGridView == nullptr) return;
  if (FGridView->IsEditingNow()) {
    (void)(ARedo ? FGridView->TryInplaceRedo() : FGridView->TryInplaceUndo());
    return;
  }
  if (!CanModifyContent() || !(ARedo ? CanRedo() : CanUndo())) return;
  FGridView->EndInplaceEdit();
  if (ARedo)
    FWorkbook->UndoManager().Redo();
  else
    FWorkbook->UndoManager().Undo();
  FEvaluator->RecalculateAll();
  RefreshLiveCharts();
  FGridView->RefreshLayout();
  FGridView->RefreshAutoRowHeights(false);
  FGridView->InvalidateAll();
  FFormulaBar->UpdateFromSelection();
  FWorkbook->MarkModified();
}

void TCorvanite::RemoveSheet(int32_t AIndex) {
  TWorksheet* sheet = FWorkbook->GetSheet(AIndex);
  if (sheet == nullptr || !CanModifyStructure()) return;
  if (TGridController* c = Controller()) c->ForgetSheet(sheet);
  LayoutChildren();
  FWorkbook->RemoveSheet(AIndex);
  FSheetTabs->RefreshTabs();
  ApplyShowHeadersOption();
  FFormulaBar->UpdateFromSelection();
  if (OnSheetChanged) OnSheetChanged(this);
}

bool TCorvanite::RenameSheet(int32_t AIndex, const std::u16string& AName) {
  TWorksheet* sheet = FWorkbook->GetSheet(AIndex);
  if (sheet == nullptr || !CanModifyStructure() || !CorvaniteValidSheetName(*FWorkbook, AIndex, AName)) return false;
  LayoutChildren();
  // Formulas and names that name the sheet follow it.
  FWorkbook->RenameSheet(AIndex, AName);
  FEvaluator->RecalculateAll();
  FWorkbook->MarkModified();
  FSheetTabs->RefreshTabs();
  FGridView->InvalidateAll();
  FFormulaBar->UpdateFromSelection();
  if (OnSheetChanged) OnSheetChanged(this);
  return true;
}

void TCorvanite::SetSheetVisibility(int32_t AIndex, TSheetVisibility AVisibility) {
  if (FWorkbook->GetSheet(AIndex) == nullptr || !CanModifyStructure()) return;
  LayoutChildren();
  FWorkbook->SetSheetVisibility(AIndex, AVisibility);
  FSheetTabs->RefreshTabs();
  SyncViewFromActiveSheet();
  FFormulaBar->UpdateFromSelection();
  if (OnSheetChanged) OnSheetChanged(this);
}

TSheetVisibility TCorvanite::GetSheetVisibility(int32_t AIndex) const {
  const TWorksheet* sheet = FWorkbook->GetSheet(AIndex);
  return sheet != nullptr ? sheet->Visibility : svVisible;
}

void TCorvanite::HideSheet(int32_t AIndex, bool AVeryHidden) {
  SetSheetVisibility(AIndex, AVeryHidden ? svVeryHidden : svHidden);
}

void TCorvanite::UnhideSheet(int32_t AIndex) { SetSheetVisibility(AIndex, svVisible); }

void TCorvanite::MoveSheet(int32_t AFromIndex, int32_t AToIndex) {
  if (!CanModifyStructure() || FWorkbook->GetSheet(AFromIndex) == nullptr ||
      FWorkbook->GetSheet(AToIndex) == nullptr || AFromIndex == AToIndex)
    return;
  TWorksheet* active = FWorkbook->ActiveSheet();
  FWorkbook->MoveSheet(AFromIndex, AToIndex);
  FWorkbook->SetActiveSheetIndex(FWorkbook->IndexOfSheet(active));
  FWorkbook->MarkModified();
  FSheetTabs->RefreshTabs();
  if (OnSheetChanged) OnSheetChanged(this);
}

void TCorvanite::SetSheetTabColor(int32_t AIndex, bool AHasColor, const TColorRef& AColor) {
  TWorksheet* sheet = FWorkbook->GetSheet(AIndex);
  if (sheet == nullptr || !CanModifyStructure()) return;
  sheet->HasTabColor = AHasColor;
  sheet->TabColor = AHasColor ? AColor : TColorRef{};
  FWorkbook->MarkModified();
  FSheetTabs->RefreshTabs();
}

QMenu* TCorvanite::BuildSheetTabMenu(int32_t AIndex) {
  if (FSheetTabMenu == nullptr) FSheetTabMenu = new QMenu(this);
  QMenu* menu = FSheetTabMenu;
  menu->clear();
  const TWorksheet* sheet = FWorkbook->GetSheet(AIndex);
  const bool can = sheet != nullptr && CanModifyStructure();
  const auto add = [&](const char* AName, const QString& ACaption, bool AEnabled, std::function<void()> AStep) {
    QAction* action = menu->addAction(ACaption);
    action->setObjectName(QString::fromLatin1(AName));
    action->setEnabled(AEnabled);
    QObject::connect(action, &QAction::triggered, this, [AStep = std::move(AStep)] { AStep(); });
    return action;
  };
  add("actInsertSheet", QStringLiteral("&Insert"), can, [this] { NewSheetClick(); });
  add("actDeleteSheet", QStringLiteral("&Delete"), can, [this, AIndex] { TVclCommands::RemoveSheetAsked(*this, AIndex); });
  add("actRenameSheet", QStringLiteral("&Rename"), can, [this, AIndex] { TVclCommands::RenameSheetAsked(*this, AIndex); });
  add("actMoveSheetLeft", QStringLiteral("Move &Left"), can && AIndex > 0,
      [this, AIndex] { MoveSheet(AIndex, AIndex - 1); });
  add("actMoveSheetRight", QStringLiteral("Move Ri&ght"), can && AIndex + 1 < FWorkbook->SheetCount(),
      [this, AIndex] { MoveSheet(AIndex, AIndex + 1); });
  menu->addSeparator();
  add("actTabColor", QStringLiteral("&Tab Color..."), can, [this, AIndex] { TVclCommands::PickSheetTabColor(*this, AIndex); });
  add("actNoTabColor", QStringLiteral("&No Color"), can && sheet->HasTabColor,
      [this, AIndex] { SetSheetTabColor(AIndex, false, TColorRef{}); });
  menu->addSeparator();
  add("actHideSheet", QStringLiteral("&Hide"), can, [this, AIndex] { TVclCommands::HideSheetAsked(*this, AIndex); });
  for (int32_t i = 0; i < FWorkbook->SheetCount(); ++i) {
    const TWorksheet* hidden = FWorkbook->GetSheet(i);
    if (hidden->Visibility != svHidden) continue;
    add("actUnhideSheet", QStringLiteral("&Unhide ") + QString::fromStdU16String(hidden->Name), CanModifyStructure(),
        [this, i] { UnhideSheet(i); });
  }
  return menu;
}

void TCorvanite::SheetTabMenu(int32_t AIndex, const QPoint& AGlobal) {
  if (FDestroying || FWorkbook->GetSheet(AIndex) == nullptr) return;
  BuildSheetTabMenu(AIndex)->popup(AGlobal);
}

void TCorvanite::SheetTabDoubleClick(int32_t AIndex) {
  if (!FDestroying) TVclCommands::RenameSheetAsked(*this, AIndex);
}

}  // namespace corvanite
