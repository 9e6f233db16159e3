#include "Corvanite.Grid.Layout.h"

#include <algorithm>
#include <unordered_set>

#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

struct TWalkRange {
  int32_t StartCol;
  int32_t EndCol;
  int32_t StartRow;
  int32_t EndRow;
};

class TPaintListBuilder {
 public:
  TPaintListBuilder(const TWorksheet& ASheet, const TGridViewport& AViewport, std::vector<TCellPaintInfo>& AList)
      : FSheet(ASheet), FViewport(AViewport), FMerges(ASheet.Merges()), FList(AList) {}

  void Walk(const TWalkRange& ARange) {
    if (ARange.EndRow < ARange.StartRow || ARange.EndCol < ARange.StartCol) return;
    // A cell's rectangle is its column's edges by its row's: each is asked of
    // the viewport once per walk, not once per cell.
    FLefts.clear();
    FRights.clear();
    for (int32_t c = ARange.StartCol; c <= ARange.EndCol; ++c) {
      const float left = FViewport.GetColLeft(c, &FSheet);
      FLefts.push_back(left);
      FRights.push_back(left + FViewport.GetColWidth(c, &FSheet));
    }
    const bool noMerges = FMerges.Count() == 0;
    for (int32_t r = ARange.StartRow; r <= ARange.EndRow; ++r) {
      const float top = FViewport.GetRowTop(r, &FSheet);
      const float bottom = top + FViewport.GetRowHeight(r, &FSheet);
      for (int32_t c = ARange.StartCol; c <= ARange.EndCol; ++c) {
        const size_t k = static_cast<size_t>(c - ARange.StartCol);
        int32_t ac = c;
        int32_t ar = r;
        const bool merged = !noMerges && FMerges.FindAnchor(c, r, ac, ar);
        if (merged && ac == c && ar == r) {
          EmitAnchor(ac, ar);
          continue;
        }
        if (merged && (ar < ARange.StartRow || ar > ARange.EndRow || ac < ARange.StartCol || ac > ARange.EndCol))
          EmitAnchor(ac, ar);
        TCellPaintInfo& e = FList.emplace_back();
        e.Col = c;
        e.Row = r;
        e.ContentRect = TGridRect::Create(FLefts[k], top, FRights[k], bottom);
        e.SkipPaint = merged;
      }
    }
  }

 private:
  void EmitAnchor(int32_t ACol, int32_t ARow) {
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(ACol)) << 32) | static_cast<uint32_t>(ARow);
    if (!FEmitted.insert(key).second) return;
    int32_t spanCols = 1;
    int32_t spanRows = 1;
    FSheet.GetMergeSpan(ACol, ARow, spanCols, spanRows);
    TCellPaintInfo& e = FList.emplace_back();
    e.Col = ACol;
    e.Row = ARow;
    e.SpanCols = spanCols;
    e.SpanRows = spanRows;
    e.ContentRect = TGridLayoutEngine::GetMergedRect(ACol, ARow, spanCols, spanRows, &FSheet, FViewport);
    e.IsMergeAnchor = true;
  }

  const TWorksheet& FSheet;
  const TGridViewport& FViewport;
  const TMergedCellList& FMerges;
  std::vector<TCellPaintInfo>& FList;
  std::unordered_set<uint64_t> FEmitted;
  std::vector<float> FLefts;
  std::vector<float> FRights;
};

}  // namespace

std::vector<TCellPaintInfo> TGridLayoutEngine::BuildPaintList(const TWorksheet* ASheet, const TGridViewport& AViewport,
                                                              const TVisibleRange& AVisible) {
  std::vector<TCellPaintInfo> list;
  BuildPaintList(ASheet, AViewport, AVisible, list);
  return list;
}

void TGridLayoutEngine::BuildPaintList(const TWorksheet* ASheet, const TGridViewport& AViewport,
                                       const TVisibleRange& AVisible, std::vector<TCellPaintInfo>& AList) {
  AList.clear();
  if (ASheet == nullptr) return;
  TPaintListBuilder builder(*ASheet, AViewport, AList);
  const int32_t frozenRows = AViewport.PaneFrozenRows(ASheet);
  const int32_t frozenCols = AViewport.PaneFrozenCols(ASheet);
  if (frozenRows < 1 && frozenCols < 1) {
    builder.Walk({AVisible.StartCol, AVisible.EndCol, AVisible.StartRow, AVisible.EndRow});
    return;
  }
  const TVisibleRange s = AViewport.GetScrollableVisibleRange(ASheet);
  builder.Walk({s.StartCol, s.EndCol, s.StartRow, s.EndRow});
  int32_t bandEndRow = 0;
  if (frozenRows > 0)
    bandEndRow = std::min(frozenRows, AViewport.RowAtY(std::min(AViewport.ClientHeight() - 1,
                                                                AViewport.GetSplitY(ASheet) - 0.01f),
                                                       ASheet));
  if (frozenRows > 0 && frozenCols > 0) builder.Walk({1, frozenCols, 1, bandEndRow});
  if (frozenRows > 0 && std::max(frozenCols, s.EndCol) > frozenCols)
    builder.Walk({frozenCols + 1, std::max(frozenCols, s.EndCol), 1, bandEndRow});
  if (frozenCols > 0 && s.EndRow >= s.StartRow && s.EndRow > frozenRows)
    builder.Walk({1, frozenCols, std::max(frozenRows + 1, s.StartRow), s.EndRow});
}

TGridRect TGridLayoutEngine::GetMergedRect(int32_t ACol, int32_t ARow, int32_t ASpanCols, int32_t ASpanRows,
                                           const TWorksheet* ASheet, const TGridViewport& AViewport) {
  const int32_t lastCol = ACol + std::max(1, ASpanCols) - 1;
  const int32_t spanRows = std::max(1, ASpanRows);
  // Columns of one pane are placed monotonically, so the extreme edges lie at
  // the ends of the span's part in each pane.
  const int32_t frozen = AViewport.PaneFrozenCols(ASheet);
  float left = 0;
  float right = 0;
  bool any = false;
  const auto takeCol = [&](int32_t ACol2) {
    const float l = AViewport.GetColLeft(ACol2, ASheet);
    const float r = l + AViewport.GetColWidth(ACol2, ASheet);
    left = any ? std::min(left, l) : l;
    right = any ? std::max(right, r) : r;
    any = true;
  };
  const int32_t frozenEnd = std::min(lastCol, frozen);
  if (ACol <= frozenEnd) {
    takeCol(ACol);
    takeCol(frozenEnd);
  }
  const int32_t scrollStart = std::max(ACol, frozen + 1);
  if (scrollStart <= lastCol) {
    takeCol(scrollStart);
    takeCol(lastCol);
  }
  const float top = AViewport.GetRowTop(ARow, ASheet);
  float height = 0;
  if (ASheet == nullptr)
    height = static_cast<float>(spanRows) * AViewport.GetRowHeight(ARow, nullptr);
  else if (spanRows == 1)
    height = AViewport.GetRowHeight(ARow, ASheet);
  else {
    const TRowColSizing& sizing = ASheet->Sizing();
    const int32_t dpi = AViewport.EffectiveDPI();
    height = static_cast<float>(int64_t{sizing.GetCumulativeRowHeightBefore(ARow + spanRows, dpi)} -
                                sizing.GetCumulativeRowHeightBefore(ARow, dpi));
  }
  return TGridRect::Create(left, top, right, top + height);
}

}  // namespace corvanite
