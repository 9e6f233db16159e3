/*
 * Copies option objects onto one another and passes the named-range calls on to a workbook. Each
 * AssignTo writes the target's fields directly instead of through the setters, so that the target
 * reports one change at the end and not one for each field. TCorvaniteNamedRanges keeps no names
 * of its own: its methods test the workbook pointer and then ask or change the workbook.
 */
#include "Corvanite.HostOptions.h"

#include "Corvanite.Workbook.h"

namespace corvanite {

// The early return compares before clamping: with 100 stored, -5 is stored as 1 and reported.
void TCorvaniteBehaviorOptions::SetHistoryLimit(int32_t AValue) {
  if (AValue == FHistoryLimit) return;
  FHistoryLimit = AValue < 1 ? 1 : AValue;
  Changed();
}

// The target keeps its own owner and OnChanged handler. The event fires even when no value
// differs, and a field added to the class must be added here as well to be copied.
void TCorvaniteBehaviorOptions::AssignTo(TCorvaniteBehaviorOptions& ADest) const {
  ADest.FAllowEdit = FAllowEdit;
  ADest.FAllowDelete = FAllowDelete;
  ADest.FAllowInsert = FAllowInsert;
  ADest.FAllowFormat = FAllowFormat;
  ADest.FAllowCopy = FAllowCopy;
  ADest.FAllowPaste = FAllowPaste;
  ADest.FAllowRichTextEdit = FAllowRichTextEdit;
  ADest.FAllowDragFill = FAllowDragFill;
  ADest.FAllowDragMove = FAllowDragMove;
  ADest.FAllowFileLinks = FAllowFileLinks;
  ADest.FFormulaAutoComplete = FFormulaAutoComplete;
  ADest.FAutoCalculate = FAutoCalculate;
  ADest.FHistoryEnabled = FHistoryEnabled;
  ADest.FHistoryLimit = FHistoryLimit;
  ADest.FEnterMoves = FEnterMoves;
  ADest.FTabKey = FTabKey;
  ADest.Changed();
}

void TCorvaniteViewOptions::AssignTo(TCorvaniteViewOptions& ADest) const {
  ADest.FGridLines = FGridLines;
  ADest.FHeaders = FHeaders;
  ADest.FShowFormulas = FShowFormulas;
  ADest.FShowZeros = FShowZeros;
  ADest.FR1C1 = FR1C1;
  ADest.FHorzScrollBar = FHorzScrollBar;
  ADest.FVertScrollBar = FVertScrollBar;
  ADest.FCapsuleScrollBar = FCapsuleScrollBar;
  ADest.FGridLineColor = FGridLineColor;
  ADest.FAutoRowHeight = FAutoRowHeight;
  ADest.FFreezeLineColor = FFreezeLineColor;
  ADest.FSmoothDrawing = FSmoothDrawing;
  ADest.FLiveRowColResize = FLiveRowColResize;
  ADest.FRowHeaderWidth = FRowHeaderWidth;
  ADest.FAutoRowHeaderWidth = FAutoRowHeaderWidth;
  ADest.FColHeaderHeight = FColHeaderHeight;
  ADest.Changed();
}

void TCorvaniteProtectionOptions::AssignTo(TCorvaniteProtectionOptions& ADest) const {
  ADest.FProtectStructure = FProtectStructure;
  ADest.FAllowSelectLocked = FAllowSelectLocked;
  ADest.FAllowSelectUnlocked = FAllowSelectUnlocked;
  ADest.FAllowFormatCells = FAllowFormatCells;
  ADest.Changed();
}

void TCorvaniteTabBarOptions::AssignTo(TCorvaniteTabBarOptions& ADest) const {
  ADest.FVisible = FVisible;
  ADest.FShowNewButton = FShowNewButton;
  ADest.FShowHiddenSheets = FShowHiddenSheets;
  ADest.Changed();
}

int32_t TCorvaniteNamedRanges::Count() const noexcept {
  return FWorkbook != nullptr ? static_cast<int32_t>(FWorkbook->NamedFormulas().size()) : 0;
}

// The lookup needs somewhere to put the formula; the local text is dropped and only the found flag
// is used.
bool TCorvaniteNamedRanges::Contains(std::u16string_view AName) const {
  std::u16string formula;
  return FWorkbook != nullptr && FWorkbook->FindNamedFormula(AName, formula);
}

std::u16string TCorvaniteNamedRanges::GetFormula(std::u16string_view AName) const {
  std::u16string formula;
  if (FWorkbook != nullptr) FWorkbook->FindNamedFormula(AName, formula);
  return formula;
}

// Without a workbook the name is dropped silently, and a workbook set later does not receive it.
void TCorvaniteNamedRanges::AddOrSet(std::u16string_view AName, std::u16string_view AFormula) {
  if (FWorkbook != nullptr) FWorkbook->SetNamedFormula(AName, AFormula);
}

void TCorvaniteNamedRanges::Remove(std::u16string_view AName) {
  if (FWorkbook != nullptr) FWorkbook->RemoveNamedFormula(AName);
}

void TCorvaniteNamedRanges::Clear() {
  if (FWorkbook != nullptr) FWorkbook->ClearNamedFormulas();
}

// Returns copies, so a caller can remove names from the workbook while looping over the result.
std::vector<std::u16string> TCorvaniteNamedRanges::Names() const {
  std::vector<std::u16string> names;
  if (FWorkbook == nullptr) return names;
  names.reserve(FWorkbook->NamedFormulas().size());
  for (const auto& [name, formula] : FWorkbook->NamedFormulas()) names.push_back(name);
  return names;
}

}  // namespace corvanite
