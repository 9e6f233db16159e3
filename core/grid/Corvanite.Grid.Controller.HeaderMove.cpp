// Header reordering: whole rows or columns selected as one contiguous block
// are dragged by their header (after 4 pixels of movement) and moved at the
// release with one row-or-column move command.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Structure.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr float kReorderThreshold = 4;

bool IsWholeLineRange(bool AIsRows, const TCellRange& R) {
  return AIsRows ? TGridSelection::IsEntireRowRange(R) : TGridSelection::IsEntireColumnRange(R);
}

}  // namespace

bool TGridController::HeaderIndexSelectedForMove(bool AIsRows, int32_t AIndex) const {
  for (const TCellRange& range : FSelection.GetAllRanges()) {
    const TCellRange r = range.Normalize();
    if (TGridSelection::IsEntireSheetRange(r) || !IsWholeLineRange(AIsRows, r)) continue;
    if (AIsRows ? r.StartRow <= AIndex && AIndex <= r.EndRow : r.StartCol <= AIndex && AIndex <= r.EndCol) return true;
  }
  return false;
}

bool TGridController::TryGetHeaderMoveBlock(bool AIsRows, int32_t& AStart, int32_t& ACount) const {
  AStart = 1;
  ACount = 0;
  if (!FSelection.HasSelection()) return false;
  std::vector<std::pair<int32_t, int32_t>> spans;
  for (const TCellRange& range : FSelection.GetAllRanges()) {
    const TCellRange r = range.Normalize();
    if (TGridSelection::IsEntireSheetRange(r) || !IsWholeLineRange(AIsRows, r)) return false;
    spans.emplace_back(AIsRows ? r.StartRow : r.StartCol, AIsRows ? r.EndRow : r.EndCol);
  }
  // The gathered indices form one block when the spans' union is one interval.
  std::sort(spans.begin(), spans.end());
  int32_t end = spans.front().second;
  for (size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first > end + 1) return false;
    end = std::max(end, spans[i].second);
  }
  AStart = spans.front().first;
  ACount = end - AStart + 1;
  return true;
}

void TGridController::BeginHeaderReorderPending(bool AIsRows, int32_t AStart, int32_t ACount, float AX, float AY) {
  const TWorksheet* sheet = ActiveSheet();
  if (sheet != nullptr && sheet->Protected) return;
  FHeaderDragMode = hdmPending;
  FHeaderDragIsRows = AIsRows;
  FHeaderDragStart = AStart;
  FHeaderDragCount = ACount;
  FHeaderDragDestBefore = AStart;
  FHeaderDragGuidePos = GuidePosForDropBefore(AIsRows, AStart);
  FHeaderDragDownX = AX;
  FHeaderDragDownY = AY;
  FHeaderSelectKind = hskNone;
  FAddingSelection = false;
  FSelection.ClearPendingRange();
  FMouseDown = true;
}

void TGridController::UpdateHeaderReorder(float AX, float AY) {
  if (FHeaderDragMode == hdmNone) return;
  if (FHeaderDragMode == hdmPending) {
    if (std::fabs(AX - FHeaderDragDownX) < kReorderThreshold && std::fabs(AY - FHeaderDragDownY) < kReorderThreshold)
      return;
    FHeaderDragMode = hdmReorder;
  }
  FHeaderDragDestBefore = DropBeforeFromPos(FHeaderDragIsRows, AX, AY);
  FHeaderDragGuidePos = GuidePosForDropBefore(FHeaderDragIsRows, FHeaderDragDestBefore);
}

int32_t TGridController::DropBeforeFromPos(bool AIsRows, float AX, float AY) const {
  const TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return 1;
  if (AIsRows) {
    int32_t r = std::max(1, FViewport.RowAtY(AY, sheet));
    const float h = FViewport.GetRowHeight(r, sheet);
    if (h > 0 && AY >= FViewport.GetRowTop(r, sheet) + h / 2) ++r;
    return std::clamp(r, 1, kMaxRows + 1);
  }
  int32_t c = std::max(1, FViewport.ColAtX(AX, sheet));
  const float w = FViewport.GetColWidth(c, sheet);
  if (w > 0) {
    const float middle = FViewport.GetColLeft(c, sheet) + w / 2;
    if (TGridViewport::SheetRightToLeft(sheet) ? AX <= middle : AX >= middle) ++c;
  }
  return std::clamp(c, 1, kMaxCols + 1);
}

float TGridController::GuidePosForDropBefore(bool AIsRows, int32_t ADestBefore) const {
  const TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return 0;
  if (AIsRows) {
    if (ADestBefore <= 1) return FViewport.HeaderHeight();
    if (ADestBefore > kMaxRows) return FViewport.GetRowTop(kMaxRows, sheet) + FViewport.GetRowHeight(kMaxRows, sheet);
    return FViewport.GetRowTop(ADestBefore, sheet);
  }
  const bool rtl = TGridViewport::SheetRightToLeft(sheet);
  if (ADestBefore <= 1) return rtl ? FViewport.DataRight(sheet) : FViewport.DataLeft(sheet);
  const int32_t col = std::min(ADestBefore, kMaxCols);
  const float left = FViewport.GetColLeft(col, sheet);
  const float right = left + FViewport.GetColWidth(col, sheet);
  if (ADestBefore > kMaxCols) return rtl ? left : right;
  return rtl ? right : left;
}

void TGridController::EndHeaderReorder(bool ACommit) {
  if (FHeaderDragMode == hdmNone) return;
  FMouseDown = false;
  const bool dragged = FHeaderDragMode == hdmReorder;
  FHeaderDragMode = hdmNone;
  TWorksheet* sheet = ActiveSheet();
  if (!ACommit || !dragged || FWorkbook == nullptr || sheet == nullptr) return;
  const int32_t start = FHeaderDragStart, count = FHeaderDragCount, dest = FHeaderDragDestBefore;
  int32_t finalStart = start;
  if (!NormalizeMoveDest(start, count, dest, finalStart)) return;
  FWorkbook->UndoManager().ExecuteCommand(std::make_shared<TRowColMoveCommand>(
      FWorkbook, FWorkbook->ActiveSheetIndex(), FHeaderDragIsRows, start, count, dest));
  DrawingGeometryChanged();
  const int32_t last = finalStart + count - 1;
  if (FHeaderDragIsRows) {
    FSelection.SetActiveRange(TGridSelection::EntireRowRange(finalStart, last), 1, finalStart);
    FNavCol = 1;
    FNavRow = finalStart;
  } else {
    FSelection.SetActiveRange(TGridSelection::EntireColumnRange(finalStart, last), finalStart, 1);
    FNavCol = finalStart;
    FNavRow = 1;
  }
  EnsureSelectionVisible();
}

}  // namespace corvanite
