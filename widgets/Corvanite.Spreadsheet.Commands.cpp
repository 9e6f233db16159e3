// Spreadsheet control: the selection and sheet commands that the control's
// own properties and events rely on (the active cell setters, the tab strip's
// "+"); the links and the input tip are with the menus.
#include <QWidget>

#include <string>

#include "Corvanite.FormulaBar.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.GridView.h"
#include "Corvanite.SheetTabs.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

void TCorvanite::SelectCell(int32_t ACol, int32_t ARow) {
  TGridController* c = Controller();
  if (c == nullptr) return;
  c->Selection().SetActive(ACol, ARow);
  c->EnsureSelectionVisible();
  FGridView->UpdateScrollbars();
  FGridView->InvalidateAll();
  FFormulaBar->UpdateFromSelection();
  UpdateInputTip();
  if (OnSelectionChanged) OnSelectionChanged(this);
}

TWorksheet* TCorvanite::AddSheet(const std::u16string& AName) {
  if (!CanModifyStructure()) return nullptr;
  const std::u16string name = AName.empty() ? CorvaniteNextSheetName(*FWorkbook) : AName;
  TWorksheet* sheet = FWorkbook->AddSheet(name);
  FGridView->BindSheetChangeHandlers();
  LayoutChildren();
  FSheetTabs->RefreshTabs();
  SetActiveSheetIndex(SheetCount() - 1);
  return sheet;
}

}  // namespace corvanite
