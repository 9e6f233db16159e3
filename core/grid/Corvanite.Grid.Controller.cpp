#include "Corvanite.Grid.Controller.h"

#include <algorithm>

#include "Corvanite.Grid.Layout.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.SavedView.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

TGridController::TGridController(TWorkbook* AWorkbook) : FWorkbook(AWorkbook) {}

TGridController::~TGridController() = default;

TWorksheet* TGridController::ActiveSheet() const {
  if (FWorkbook == nullptr || FWorkbook->SheetCount() == 0) return nullptr;
  if (FWorkbook->ActiveSheet() == nullptr) FWorkbook->SetActiveSheetIndex(0);
  return FWorkbook->ActiveSheet();
}

TSheetViewState& TGridController::ViewStateFor(uint64_t ASheetId) {
  std::unique_ptr<TSheetViewState>& state = FSheetViews[ASheetId];
  if (!state) state = std::make_unique<TSheetViewState>();
  return *state;
}

const TSheetViewState* TGridController::FindSheetView(const TWorksheet* ASheet) const {
  if (ASheet == nullptr) return nullptr;
  const auto it = FSheetViews.find(ASheet->Id());
  return it == FSheetViews.end() ? nullptr : it->second.get();
}

void TGridController::ClearDrawingSelection() noexcept {
  FSelectedDrawingIndex = -1;
  FSelectedChartElement = cekNone;
  FDrawingDragMode = ddmNone;
  FDrawingResizeHandle = drhNone;
}

void TGridController::EndSheetInteractions() {
  FSelection.ClearPendingRange();
  FAddingSelection = false;
  FHeaderSelectKind = hskNone;
  FMouseDown = false;
  FHeaderDragMode = hdmNone;
  FFillDragging = false;
  ResetResizeState();
  ClearDrawingSelection();
  FPointMode = false;
  FEditState = esNone;
  FEditMode = TGridEditMode::emNone;
  FFormulaEditText.clear();
}

void TGridController::ResetLiveState() {
  FSelection.SetActive(1, 1);
  FViewport.SetScrollX(0);
  FViewport.SetScrollY(0);
  FNavCol = 1;
  FNavRow = 1;
}

void TGridController::SaveBoundView() {
  if (FBoundSheetId == 0) return;
  TSheetViewState& state = ViewStateFor(FBoundSheetId);
  state.Selection.Assign(FSelection);
  state.ScrollX = FViewport.ScrollX();
  state.ScrollY = FViewport.ScrollY();
  state.NavCol = FNavCol;
  state.NavRow = FNavRow;
}

void TGridController::LoadView(const TWorksheet* ASheet) {
  const TSheetViewState* state = FindSheetView(ASheet);
  if (state != nullptr) {
    FSelection.Assign(state->Selection);
    FViewport.SetScrollX(state->ScrollX);
    FViewport.SetScrollY(state->ScrollY);
    FNavCol = state->NavCol;
    FNavRow = state->NavRow;
  } else {
    ResetLiveState();
  }
  ApplyScrollLimits();
  FViewport.ClampScroll(ASheet);
  EndSheetInteractions();
}

void TGridController::SyncToActiveSheet() {
  TWorksheet* sheet = ActiveSheet();
  const uint64_t id = sheet != nullptr ? sheet->Id() : 0;
  if (id == FBoundSheetId) return;
  if (FBoundSheetId != 0 || FLoadOnNextBind) {
    SaveBoundView();
    FBoundSheetId = id;
    FLoadOnNextBind = false;
    if (sheet != nullptr)
      LoadView(sheet);
    else {
      ResetLiveState();
      EndSheetInteractions();
    }
    return;
  }
  FBoundSheetId = id;
}

void TGridController::ResetSheetViews() {
  FSheetViews.clear();
  FColumnContent.clear();
  FBoundSheetId = 0;
  FLoadOnNextBind = false;
  ResetLiveState();
  EndSheetInteractions();
}

void TGridController::ForgetSheet(const TWorksheet* ASheet) {
  if (ASheet == nullptr) return;
  const uint64_t id = ASheet->Id();
  if (id == FBoundSheetId) {
    FBoundSheetId = 0;
    FLoadOnNextBind = true;
  }
  FSheetViews.erase(id);
  std::erase_if(FColumnContent, [id](const auto& AEntry) { return (AEntry.first >> 15) == id; });
}

void TGridController::CaptureSheetViewsToWorkbook() {
  if (FWorkbook == nullptr) return;
  SaveBoundView();
  const TWorksheet* active = ActiveSheet();
  const float ownX = FViewport.ScrollX();
  const float ownY = FViewport.ScrollY();
  const int32_t ownLimitCol = FViewport.ScrollLimitCol();
  const int32_t ownLimitRow = FViewport.ScrollLimitRow();
  for (int32_t i = 0; i < FWorkbook->SheetCount(); ++i) {
    TWorksheet* sheet = FWorkbook->GetSheet(i);
    const TSheetViewState* state = FindSheetView(sheet);
    if (state == nullptr) continue;
    std::vector<TCellRange> ranges = state->Selection.GetAllRanges();
    const int32_t ac = state->Selection.ActiveCol();
    const int32_t ar = state->Selection.ActiveRow();
    if (ranges.empty()) ranges.push_back(TCellRange{ac, ar, ac, ar});
    // Clamped within that sheet's own scroll range, not the bound sheet's.
    FViewport.SetScrollLimits(state->ScrollExtentCol, state->ScrollExtentRow);
    FViewport.SetScrollX(state->ScrollX);
    FViewport.SetScrollY(state->ScrollY);
    FViewport.ClampScroll(sheet);
    const TVisibleRange visible = FViewport.GetScrollableVisibleRange(sheet);
    FViewport.SetScrollLimits(ownLimitCol, ownLimitRow);
    FViewport.SetScrollX(ownX);
    FViewport.SetScrollY(ownY);
    sheet->SavedView().AssignFrom(std::move(ranges), ac, ar, visible.StartCol, visible.StartRow, sheet == active);
  }
}

void TGridController::RestoreSheetViewsFromWorkbook() {
  ResetSheetViews();
  if (FWorkbook == nullptr) return;
  for (int32_t i = 0; i < FWorkbook->SheetCount(); ++i) {
    const TWorksheet* sheet = FWorkbook->GetSheet(i);
    const TSheetSavedView& saved = sheet->SavedView();
    if (!saved.HasView()) continue;
    TSheetViewState& state = ViewStateFor(sheet->Id());
    const int32_t ac = saved.ActiveCol();
    const int32_t ar = saved.ActiveRow();
    const std::vector<TCellRange>& ranges = saved.SelectionRanges();
    if (ranges.empty()) {
      state.Selection.SetActive(std::max(1, ac), std::max(1, ar));
    } else {
      state.Selection.SetActiveRange(ranges[0], ac, ar);
      for (size_t k = 1; k < ranges.size(); ++k) state.Selection.AddRange(ranges[k]);
      // The saved active cell stays active wherever among the ranges it lies.
      if (state.Selection.Contains(ac, ar)) state.Selection.SetActivePosition(ac, ar);
    }
    state.NavCol = state.Selection.ActiveCol();
    state.NavRow = state.Selection.ActiveRow();
    if (ac >= 1 && ar >= 1) {
      state.NavCol = ac;
      state.NavRow = ar;
    }
    if (saved.TopLeftCol() > 0 && saved.TopLeftRow() > 0) {
      state.ScrollX = FViewport.ScrollXForLeftCol(saved.TopLeftCol(), sheet);
      state.ScrollY = FViewport.ScrollYForTopRow(saved.TopLeftRow(), sheet);
    }
  }
  TWorksheet* active = ActiveSheet();
  if (active == nullptr) return;
  FBoundSheetId = active->Id();
  LoadView(active);
  const TSheetSavedView& saved = active->SavedView();
  if (!saved.HasView() || saved.TopLeftCol() < 1 || saved.TopLeftRow() < 1)
    EnsureCellVisible(FSelection.ActiveCol(), FSelection.ActiveRow());
  else
    FViewport.ClampScroll(active);
}

TVisibleRange TGridController::GetVisibleRange() const { return FViewport.GetVisibleRange(ActiveSheet()); }

TVisibleRange TGridController::GetScrollableVisibleRange() const {
  return FViewport.GetScrollableVisibleRange(ActiveSheet());
}

TGridRect TGridController::GetCellRect(int32_t ACol, int32_t ARow) const {
  return FViewport.GetCellRect(ACol, ARow, ActiveSheet());
}

TGridRect TGridController::GetMergedCellRect(int32_t ACol, int32_t ARow) const {
  const TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return TGridRect{};
  int32_t col = ACol;
  int32_t row = ARow;
  ResolveMergeAnchor(col, row);
  int32_t spanCols = 1;
  int32_t spanRows = 1;
  if (sheet->GetMergeSpan(col, row, spanCols, spanRows))
    return TGridLayoutEngine::GetMergedRect(col, row, spanCols, spanRows, sheet, FViewport);
  return FViewport.GetCellRect(col, row, sheet);
}

TGridRect TGridController::GetRangeBounds(const TCellRange& ARange) const {
  const TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return TGridRect{};
  const TCellRange r = ARange.Normalize();
  if (r.StartCol == r.EndCol && r.StartRow == r.EndRow) return GetMergedCellRect(r.StartCol, r.StartRow);
  return FViewport.GetCellRect(r.StartCol, r.StartRow, sheet)
      .Union(FViewport.GetCellRect(r.EndCol, r.StartRow, sheet))
      .Union(FViewport.GetCellRect(r.StartCol, r.EndRow, sheet))
      .Union(FViewport.GetCellRect(r.EndCol, r.EndRow, sheet));
}

TGridRect TGridController::GetSelectionBounds(const TGridSelection* ASel) const {
  if (ASel == nullptr || !ASel->HasSelection()) return TGridRect{};
  TGridRect bounds;
  bool any = false;
  for (const TCellRange& r : ASel->GetAllRanges()) {
    const TGridRect b = GetRangeBounds(r);
    bounds = any ? bounds.Union(b) : b;
    any = true;
  }
  if (ASel->HasPendingRange()) bounds = bounds.Union(GetRangeBounds(ASel->GetPendingRange()));
  return bounds;
}

}  // namespace corvanite
