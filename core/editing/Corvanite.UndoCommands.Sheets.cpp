// Sheet deletion and moves as undoable steps.
#include <string>
#include <utility>
#include <vector>

#include "Corvanite.Structure.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

TSheetDeleteCommand::TSheetDeleteCommand(TWorkbook* AWorkbook, int32_t ASheetIndex)
    : TSheetCommand(AWorkbook, ASheetIndex) {}

TSheetDeleteCommand::~TSheetDeleteCommand() = default;

void TSheetDeleteCommand::Execute() {
  if (FDetached != nullptr || Sheet() == nullptr || FWorkbook->SheetCount() < 2) return;
  // The formulas of the other sheets that the removal rewrites, as they are.
  std::vector<std::u16string> names;
  names.reserve(static_cast<size_t>(FWorkbook->SheetCount()));
  for (const auto& s : FWorkbook->Sheets()) names.push_back(s->Name);
  FRewritten.clear();
  for (int32_t i = 0; i < FWorkbook->SheetCount(); ++i) {
    if (i == FSheetIndex) continue;
    const TWorksheet& other = *FWorkbook->GetSheet(i);
    std::vector<TCellAddress> spans;
    other.Cells().ForEach([&](int32_t ACol, int32_t ARow, const TCellView& AView) {
      if (AView.Kind() != cvkFormula) return;
      bool changed = false;
      (void)RemoveSheetFromSpans(AView.Value().Formula, names, FSheetIndex, changed);
      if (changed) spans.push_back(TCellAddress{ACol, ARow});
    });
    for (const TCellAddress& at : spans) {
      TRewritten& r = FRewritten.emplace_back();
      r.Sheet = &other;
      r.Address = at;
      r.Cell = other.GetCell(at);
    }
  }
  FWasActive = FWorkbook->ActiveSheetIndex() == FSheetIndex;
  const TWorksheet* active = FWorkbook->ActiveSheet();
  FDetached = FWorkbook->DetachSheet(FSheetIndex);
  // The same sheet stays active; for the deleted one its neighbour.
  if (!FWasActive) {
    FWorkbook->SetActiveSheetIndex(FWorkbook->IndexOfSheet(active));
  } else if (FSheetIndex < FWorkbook->SheetCount()) {
    FWorkbook->SetActiveSheetIndex(FSheetIndex);
  }
}

void TSheetDeleteCommand::Undo() {
  if (FDetached == nullptr) return;
  const TWorksheet* active = FWorkbook->ActiveSheet();
  FWorkbook->AttachSheet(std::move(FDetached), FSheetIndex);
  for (const TRewritten& r : FRewritten) {
    const int32_t index = FWorkbook->IndexOfSheet(r.Sheet);
    if (TWorksheet* sheet = FWorkbook->GetSheet(index)) sheet->SetCell(r.Address, r.Cell);
  }
  FRewritten.clear();
  FWorkbook->SetActiveSheetIndex(FWasActive ? FSheetIndex : FWorkbook->IndexOfSheet(active));
}

void TSheetMoveCommand::Apply(int32_t AFrom, int32_t ATo) {
  if (FWorkbook == nullptr) return;
  const TWorksheet* active = FWorkbook->ActiveSheet();
  if (!FWorkbook->ReorderSheet(AFrom, ATo)) return;
  FWorkbook->SetActiveSheetIndex(FWorkbook->IndexOfSheet(active));
  MarkModified();
}

}  // namespace corvanite
