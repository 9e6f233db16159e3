// Cell navigation: selecting a cell with its merged range, extending over
// merges, the host's veto, hidden rows and columns, arrow steps and data edges.
#include <algorithm>

#include "Corvanite.CellStore.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Controller.Internal.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

int32_t Sign(int32_t AValue) noexcept { return AValue > 0 ? 1 : AValue < 0 ? -1 : 0; }

using grid_controller_detail::HasContent;

// The first visible index from AIndex toward ADir, restarting from the far
// end once; AIndex itself when every index is hidden.
template <class THidden>
int32_t SkipHidden(int32_t AIndex, int32_t ADir, int32_t ALimit, const THidden& AHidden) {
  const int32_t start = std::clamp(AIndex, 1, ALimit);
  if (ADir == 0) return start;
  int32_t i = start;
  int32_t d = Sign(ADir);
  bool restarted = false;
  while (AHidden(i)) {
    i += d;
    if (i < 1 || i > ALimit) {
      if (restarted) return start;
      restarted = true;
      i = i < 1 ? 1 : ALimit;
      d = i == 1 ? 1 : -1;
    }
  }
  return i;
}

}  // namespace

int32_t TGridController::SkipHiddenCol(int32_t ACol, int32_t ADir) const {
  const TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return std::clamp(ACol, 1, kMaxCols);
  const TRowColSizing& sizing = sheet->Sizing();
  return SkipHidden(ACol, ADir, kMaxCols, [&](int32_t c) { return sizing.IsColHidden(c); });
}

int32_t TGridController::SkipHiddenRow(int32_t ARow, int32_t ADir) const {
  const TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return std::clamp(ARow, 1, kMaxRows);
  const TRowColSizing& sizing = sheet->Sizing();
  return SkipHidden(ARow, ADir, kMaxRows, [&](int32_t r) { return sizing.IsRowHidden(r); });
}

void TGridController::ResolveMergeAnchor(int32_t& ACol, int32_t& ARow) const {
  const TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return;
  int32_t col = ACol;
  int32_t row = ARow;
  sheet->Merges().FindAnchor(ACol, ARow, col, row);
  ACol = col;
  ARow = row;
}

TCellRange TGridController::ExpandRangeForMerges(const TCellRange& ARange) const {
  const TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr || sheet->Merges().Count() == 0) return ARange.Normalize();
  return sheet->Merges().ExpandRange(ARange);
}

bool TGridController::AllowActiveCellChange(int32_t ACol, int32_t ARow) {
  if (ACol == FSelection.ActiveCol() && ARow == FSelection.ActiveRow()) return true;
  if (!OnActiveCellChanging) return true;
  // A copy: the handler may reassign the event or re-enter the controller.
  const TCorvaniteActiveCellChangingEvent handler = OnActiveCellChanging;
  bool allow = true;
  handler(this, ACol, ARow, allow);
  return allow;
}

void TGridController::SelectMergedCell(int32_t ACol, int32_t ARow) {
  const TWorksheet* sheet = ActiveSheet();
  int32_t col = std::clamp(ACol, 1, kMaxCols);
  int32_t row = std::clamp(ARow, 1, kMaxRows);
  if (sheet != nullptr) {
    col = SkipHiddenCol(col, 1);
    row = SkipHiddenRow(row, 1);
    ResolveMergeAnchor(col, row);
    const TRowColSizing& sizing = sheet->Sizing();
    if (sizing.IsColHidden(col) || sizing.IsRowHidden(row)) {
      col = SkipHiddenCol(col, 1);
      row = SkipHiddenRow(row, 1);
      ResolveMergeAnchor(col, row);
    }
  }
  if (!AllowActiveCellChange(col, row)) return;
  sheet = ActiveSheet();  // the handler may have changed the workbook
  int32_t spanCols = 1;
  int32_t spanRows = 1;
  if (sheet != nullptr && sheet->GetMergeSpan(col, row, spanCols, spanRows))
    FSelection.SetActiveRange(TCellRange{col, row, col + spanCols - 1, row + spanRows - 1}, col, row);
  else
    FSelection.SetActive(col, row);
  FNavCol = col;
  FNavRow = row;
}

void TGridController::ExtendSelectionTo(int32_t ACol, int32_t ARow) {
  int32_t col = ACol;
  int32_t row = ARow;
  ResolveMergeAnchor(col, row);
  FSelection.ExtendPrimaryTo(col, row);
  FSelection.ReplacePrimaryRange(ExpandRangeForMerges(FSelection.GetRange()));
}

void TGridController::SetSelectionRangeExpanded(const TCellRange& ARange, int32_t AActiveCol, int32_t AActiveRow) {
  FSelection.SetActiveRange(ExpandRangeForMerges(ARange), AActiveCol, AActiveRow);
}

void TGridController::MoveCursorTo(int32_t ACol, int32_t ARow, bool AExtend) {
  FNavCol = ACol;
  FNavRow = ARow;
  if (AExtend)
    ExtendSelectionTo(ACol, ARow);
  else
    SelectMergedCell(ACol, ARow);
}

void TGridController::MoveActive(int32_t ADeltaCol, int32_t ADeltaRow, bool AExtend) {
  const TWorksheet* sheet = ActiveSheet();
  int32_t col = FNavCol < 1 ? FSelection.ActiveCol() : FNavCol;
  int32_t row = FNavRow < 1 ? FSelection.ActiveRow() : FNavRow;
  int32_t anchorCol = col;
  int32_t anchorRow = row;
  int32_t spanCols = 1;
  int32_t spanRows = 1;
  if (!AExtend && sheet != nullptr) {
    ResolveMergeAnchor(anchorCol, anchorRow);
    sheet->GetMergeSpan(anchorCol, anchorRow, spanCols, spanRows);
  }
  if (spanCols > 1 || spanRows > 1) {
    // Leave the merged range instead of stepping inside it.
    if (ADeltaRow < 0)
      row = anchorRow + ADeltaRow;
    else if (ADeltaRow > 0)
      row = anchorRow + spanRows;
    else if (ADeltaCol < 0)
      col = anchorCol + ADeltaCol;
    else if (ADeltaCol > 0)
      col = anchorCol + spanCols;
  } else {
    col += ADeltaCol;
    row += ADeltaRow;
  }
  col = std::clamp(col, 1, kMaxCols);
  row = std::clamp(row, 1, kMaxRows);
  if (sheet != nullptr) {
    const TRowColSizing& sizing = sheet->Sizing();
    if (ADeltaCol != 0) col = SkipHiddenCol(col, ADeltaCol);
    if (ADeltaRow != 0) row = SkipHiddenRow(row, ADeltaRow);
    if (sizing.IsColHidden(col)) col = SkipHiddenCol(col, ADeltaCol < 0 ? -1 : 1);
    if (sizing.IsRowHidden(row)) row = SkipHiddenRow(row, ADeltaRow < 0 ? -1 : 1);
  }
  MoveCursorTo(col, row, AExtend);
}

const std::vector<int32_t>& TGridController::ContentColumnRows(const TWorksheet& ASheet, int32_t ACol) const {
  const uint64_t key = (ASheet.Id() << 15) | static_cast<uint64_t>(ACol);
  const uint64_t stamp = ASheet.Cells().ColumnStamp(ACol);
  // A bounded cache: the columns of one session's Ctrl+Up/Down, not of every column ever visited.
  constexpr size_t kMaxCachedColumns = 64;
  if (FColumnContent.size() >= kMaxCachedColumns && FColumnContent.find(key) == FColumnContent.end())
    FColumnContent.clear();
  TColumnContent& entry = FColumnContent[key];
  if (entry.Stamp == stamp && stamp != 0) return entry.Rows;
  entry.Rows.clear();
  ASheet.Cells().ForEachInRect(1, kMaxRows, ACol, ACol, [&](int32_t, int32_t ARow, const TCellView& AView) {
    if (HasContent(AView)) entry.Rows.push_back(ARow);
    return true;
  });
  entry.Stamp = stamp;
  return entry.Rows;
}

int32_t TGridController::DataEdge(const TWorksheet& ASheet, bool ARows, int32_t ALine, int32_t AFrom,
                                  int32_t ADir) const {
  const TRowColSizing& sizing = ASheet.Sizing();
  const int32_t limit = AxisLimit(ARows);
  const auto hidden = [&](int32_t i) { return ARows ? sizing.IsRowHidden(i) : sizing.IsColHidden(i); };
  const bool anyHidden = ARows ? sizing.AnyRowHidden() : !sizing.HiddenCols().empty();

  // The content lines, ascending and without repeats (spilled cells included).
  std::vector<int32_t> own;
  std::vector<int32_t> spilled;
  if (ARows)
    ASheet.Spills().CollectNavRowsInColumn(ALine, spilled);
  else
    ASheet.Spills().CollectNavColsInRow(ALine, spilled);
  const std::vector<int32_t>* lines = &own;
  if (ARows) {
    lines = &ContentColumnRows(ASheet, ALine);
  } else {
    ASheet.Cells().ForEachInRect(ALine, ALine, 1, kMaxCols, [&](int32_t ACol, int32_t, const TCellView& AView) {
      if (HasContent(AView)) own.push_back(ACol);
      return true;
    });
  }
  if (!spilled.empty()) {
    if (lines != &own) own = *lines;
    own.insert(own.end(), spilled.begin(), spilled.end());
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    lines = &own;
  }
  const std::vector<int32_t>& list = *lines;

  const auto nextVisible = [&](int32_t i) {
    int32_t n = i + ADir;
    while (n >= 1 && n <= limit && hidden(n)) n += ADir;
    return n;
  };
  const auto sheetEdge = [&]() {
    return ADir < 0 ? SkipHidden(1, 1, limit, hidden) : SkipHidden(limit, -1, limit, hidden);
  };
  const auto has = [&](int32_t i) { return std::binary_search(list.begin(), list.end(), i); };

  const int32_t next = nextVisible(AFrom);
  if (next < 1 || next > limit) return sheetEdge();
  if (!has(AFrom) || !has(next)) {
    if (ADir > 0) {
      const auto it = std::upper_bound(list.begin(), list.end(), AFrom);
      return it == list.end() ? sheetEdge() : *it;
    }
    const auto it = std::lower_bound(list.begin(), list.end(), AFrom);
    return it == list.begin() ? sheetEdge() : *(it - 1);
  }
  const auto it = std::lower_bound(list.begin(), list.end(), AFrom);
  auto i = static_cast<std::ptrdiff_t>(it - list.begin());
  const auto count = static_cast<std::ptrdiff_t>(list.size());
  if (!anyHidden) {
    // Without hidden lines a block is a run of consecutive numbers, and
    // whether list[j] is still in it is monotone in j: a binary search.
    if (ADir > 0) {
      std::ptrdiff_t lo = i;
      std::ptrdiff_t hi = count - 1;
      while (lo < hi) {
        const std::ptrdiff_t mid = lo + (hi - lo + 1) / 2;
        if (list[static_cast<size_t>(mid)] - list[static_cast<size_t>(i)] == mid - i)
          lo = mid;
        else
          hi = mid - 1;
      }
      return list[static_cast<size_t>(lo)];
    }
    std::ptrdiff_t lo = 0;
    std::ptrdiff_t hi = i;
    while (lo < hi) {
      const std::ptrdiff_t mid = lo + (hi - lo) / 2;
      if (list[static_cast<size_t>(i)] - list[static_cast<size_t>(mid)] == i - mid)
        hi = mid;
      else
        lo = mid + 1;
    }
    return list[static_cast<size_t>(lo)];
  }
  while (i + ADir >= 0 && i + ADir < count &&
         list[static_cast<size_t>(i + ADir)] == nextVisible(list[static_cast<size_t>(i)]))
    i += ADir;
  return list[static_cast<size_t>(i)];
}

void TGridController::MoveActiveToDataEdge(int32_t ADeltaCol, int32_t ADeltaRow, bool AExtend) {
  const TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr || (ADeltaCol == 0 && ADeltaRow == 0)) return;
  int32_t col = FNavCol < 1 ? FSelection.ActiveCol() : FNavCol;
  int32_t row = FNavRow < 1 ? FSelection.ActiveRow() : FNavRow;
  if (ADeltaRow != 0)
    row = DataEdge(*sheet, true, col, row, Sign(ADeltaRow));
  else
    col = DataEdge(*sheet, false, row, col, Sign(ADeltaCol));
  MoveCursorTo(col, row, AExtend);
}

void TGridController::EnsureActiveVisible() {
  const TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr) return;
  const int32_t col = FSelection.ActiveCol();
  const int32_t row = FSelection.ActiveRow();
  if (sheet->Sizing().IsColHidden(col) || sheet->Sizing().IsRowHidden(row))
    SelectMergedCell(SkipHiddenCol(col, 1), SkipHiddenRow(row, 1));
}

int32_t TGridController::RtlFlipColDelta(int32_t ADeltaCol) const {
  return TGridViewport::SheetRightToLeft(ActiveSheet()) ? -ADeltaCol : ADeltaCol;
}

}  // namespace corvanite
