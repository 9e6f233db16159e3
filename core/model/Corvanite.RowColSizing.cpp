#include "Corvanite.RowColSizing.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.FontService.h"
#include "Corvanite.Structure.h"
#include "Corvanite.Types.h"

namespace corvanite {

namespace {

using TSizeMap = TRowColSizing::TSizeMap;
using TFlagMap = TRowColSizing::TFlagMap;
using TLevelMap = TRowColSizing::TLevelMap;

// How far group walks look from their start.
constexpr int32_t kGroupWalkLimit = 10000;

int32_t LevelOf(const TLevelMap& ALevels, int32_t AKey) {
  const auto it = ALevels.find(AKey);
  return it == ALevels.end() ? 0 : it->second;
}

bool FlagOf(const TFlagMap& AFlags, int32_t AKey) {
  const auto it = AFlags.find(AKey);
  return it != AFlags.end() && it->second;
}

void SetFlag(TFlagMap& AFlags, int32_t AKey, bool AValue) {
  if (AValue)
    AFlags[AKey] = true;
  else
    AFlags.erase(AKey);
}

// The detail span of the group whose summary is ASummary. ASummaryAfter: the
// summary stands below (right of) its details.
bool GroupDetails(const TLevelMap& ALevels, bool ASummaryAfter, int32_t ABound, int32_t ASummary, int32_t& AFirst,
                  int32_t& ALast) {
  AFirst = 0;
  ALast = 0;
  if (ASummary < 1 || ASummary > ABound) return false;
  const int32_t s = LevelOf(ALevels, ASummary);
  if (ASummaryAfter) {
    const int32_t r = ASummary - 1;
    if (r < 1 || LevelOf(ALevels, r) <= s) return false;
    AFirst = r;
    ALast = r;
    for (int32_t n = 0; n < kGroupWalkLimit && AFirst > 1 && LevelOf(ALevels, AFirst - 1) > s; ++n) --AFirst;
  } else {
    const int32_t r = ASummary + 1;
    if (r > ABound || LevelOf(ALevels, r) <= s) return false;
    AFirst = r;
    ALast = r;
    for (int32_t n = 0; n < kGroupWalkLimit && ALast < ABound && LevelOf(ALevels, ALast + 1) > s; ++n) ++ALast;
  }
  return ALast >= AFirst;
}

int32_t OwningSummary(const TLevelMap& ALevels, bool ASummaryAfter, int32_t ABound, int32_t ADetail) {
  if (ADetail < 1 || ADetail > ABound) return 0;
  const int32_t level = LevelOf(ALevels, ADetail);
  const int32_t step = ASummaryAfter ? 1 : -1;
  int32_t r = ADetail + step;
  for (int32_t n = 0; n < kGroupWalkLimit && r >= 1 && r <= ABound; ++n, r += step) {
    if (LevelOf(ALevels, r) >= level) continue;
    int32_t first = 0;
    int32_t last = 0;
    if (GroupDetails(ALevels, ASummaryAfter, ABound, r, first, last) && ADetail >= first && ADetail <= last) return r;
  }
  return 0;
}

int32_t GroupLevel(const TLevelMap& ALevels, bool ASummaryAfter, int32_t ABound, int32_t ASummary) {
  int32_t first = 0;
  int32_t last = 0;
  if (!GroupDetails(ALevels, ASummaryAfter, ABound, ASummary, first, last)) return 0;
  const int32_t detail = LevelOf(ALevels, first);
  return detail > 0 ? detail : LevelOf(ALevels, ASummary) + 1;
}

bool ToggleGroup(const TLevelMap& ALevels, TFlagMap& AHidden, TFlagMap& ACollapsed, bool ASummaryAfter,
                 int32_t ABound, int32_t ASummary) {
  int32_t first = 0;
  int32_t last = 0;
  if (!GroupDetails(ALevels, ASummaryAfter, ABound, ASummary, first, last)) return false;
  const bool collapsed = FlagOf(ACollapsed, ASummary) || AHidden.count(first) != 0;
  if (collapsed) {
    for (int32_t r = first; r <= last; ++r) AHidden.erase(r);
    ACollapsed.erase(ASummary);
    // Inner groups that were collapsed stay closed.
    for (int32_t r = first; r <= last; ++r) {
      int32_t innerFirst = 0;
      int32_t innerLast = 0;
      if (FlagOf(ACollapsed, r) && GroupDetails(ALevels, ASummaryAfter, ABound, r, innerFirst, innerLast))
        for (int32_t d = innerFirst; d <= innerLast; ++d) AHidden[d] = true;
    }
  } else {
    for (int32_t r = first; r <= last; ++r) AHidden[r] = true;
    ACollapsed[ASummary] = true;
  }
  return true;
}

bool ShowOutlineLevel(const TLevelMap& ALevels, TFlagMap& AHidden, TFlagMap& ACollapsed, bool ASummaryAfter,
                      int32_t ABound, int32_t AHighest, int32_t ALevel) {
  if (ALevels.empty()) return false;
  const int32_t level = std::clamp(ALevel, 1, AHighest + 1);
  const int64_t lo = std::clamp<int64_t>(static_cast<int64_t>(ALevels.begin()->first) - 1, 1, ABound);
  const int64_t hi = std::clamp<int64_t>(static_cast<int64_t>(ALevels.rbegin()->first) + 1, 1, ABound);
  auto it = ALevels.lower_bound(static_cast<int32_t>(lo));
  for (int64_t r = lo; r <= hi; ++r) {
    int32_t rowLevel = 0;
    if (it != ALevels.end() && it->first == r) {
      rowLevel = it->second;
      ++it;
    }
    SetFlag(AHidden, static_cast<int32_t>(r), rowLevel >= level);
  }
  for (int64_t r = lo; r <= hi; ++r) {
    const auto key = static_cast<int32_t>(r);
    int32_t first = 0;
    int32_t last = 0;
    if (!GroupDetails(ALevels, ASummaryAfter, ABound, key, first, last)) continue;
    const int32_t groupLevel = std::max(1, GroupLevel(ALevels, ASummaryAfter, ABound, key));
    SetFlag(ACollapsed, key, groupLevel >= level);
  }
  return true;
}

template <class TMap>
void ShiftKeys(TMap& AMap, int32_t AStart, int32_t ADelta, int32_t ALimit) {
  if (ADelta == 0 || AMap.empty()) return;
  TMap shifted;
  for (auto& [key, value] : AMap) {
    bool deleted = false;
    const int32_t moved = ShiftIndex(key, AStart, ADelta, deleted);
    if (deleted || moved < 1 || moved > ALimit) continue;
    shifted.emplace_hint(shifted.end(), moved, std::move(value));
  }
  AMap = std::move(shifted);
}

template <class TMap>
void MoveKeys(TMap& AMap, int32_t AStart, int32_t ACount, int32_t AFinalStart, int32_t ALimit) {
  if (ACount < 1 || AFinalStart == AStart || AMap.empty()) return;
  TMap moved;
  for (auto& [key, value] : AMap) {
    const int32_t target = MoveIndex(key, AStart, ACount, AFinalStart);
    if (target < 1 || target > ALimit) continue;
    moved.emplace(target, std::move(value));
  }
  AMap = std::move(moved);
}

void CountLevels(const TLevelMap& ALevels, std::array<int32_t, 8>& ACounts) {
  ACounts.fill(0);
  for (const auto& entry : ALevels) ++ACounts[static_cast<size_t>(entry.second)];
}

void StoreLevel(TLevelMap& ALevels, std::array<int32_t, 8>& ACounts, int32_t AKey, int32_t ALevel) {
  const int32_t level = std::clamp(ALevel, 0, 7);
  const auto it = ALevels.find(AKey);
  if (it != ALevels.end()) {
    --ACounts[static_cast<size_t>(it->second)];
    if (level == 0) {
      ALevels.erase(it);
      return;
    }
    it->second = level;
  } else {
    if (level == 0) return;
    ALevels.emplace(AKey, level);
  }
  ++ACounts[static_cast<size_t>(level)];
}

int32_t Highest(const std::array<int32_t, 8>& ACounts) noexcept {
  for (int32_t level = 7; level >= 1; --level)
    if (ACounts[static_cast<size_t>(level)] > 0) return level;
  return 0;
}


}  // namespace

void TRowColSizing::Clear() {
  FColWidths.clear();
  FRowHeights.clear();
  FAutoRowHeights.clear();
  FHiddenCols.clear();
  FHiddenRows.clear();
  FShownRows.clear();
  FRowOutlineLevels.clear();
  FRowCollapsed.clear();
  FColOutlineLevels.clear();
  FColCollapsed.clear();
  FOutlineSummaryBelow = true;
  FOutlineSummaryRight = true;
  FShowOutlineSymbols = true;
  FZeroHeight = false;
  FRowStyles.clear();
  FColStyles.clear();
  FRowLevelCounts.fill(0);
  FColLevelCounts.fill(0);
  RowsChanged();
  ColsChanged();
}

void TRowColSizing::SetDefaultColWidth(double AValue) {
  FDefaultColWidth = AValue;
  ColsChanged();
}

void TRowColSizing::SetDefaultRowHeight(double AValue) {
  FDefaultRowHeight = AValue;
  RowsChanged();
}

void TRowColSizing::SetMaxDigitWidth(double AValue) {
  FMaxDigitWidth = AValue;
  ColsChanged();
}

// Sizes

double TRowColSizing::GetColWidthChars(int32_t ACol) const {
  const auto it = FColWidths.find(ACol);
  return it == FColWidths.end() ? FDefaultColWidth : it->second;
}

void TRowColSizing::SetColWidthChars(int32_t ACol, double AWidth) {
  FColWidths[ACol] = AWidth;
  ColChanged(ACol);
}

bool TRowColSizing::HasCustomColWidth(int32_t ACol) const { return FColWidths.count(ACol) != 0; }

void TRowColSizing::ClearColWidth(int32_t ACol) {
  if (FColWidths.erase(ACol) != 0) ColChanged(ACol);
}

double TRowColSizing::GetRowHeightPt(int32_t ARow) const {
  if (const auto it = FRowHeights.find(ARow); it != FRowHeights.end()) return it->second;
  if (const auto it = FAutoRowHeights.find(ARow); it != FAutoRowHeights.end() && it->second > FDefaultRowHeight)
    return it->second;
  return FDefaultRowHeight;
}

bool TRowColSizing::HasCustomRowHeight(int32_t ARow) const { return FRowHeights.count(ARow) != 0; }

void TRowColSizing::SetRowHeightPt(int32_t ARow, double AHeight) {
  FAutoRowHeights.erase(ARow);
  FRowHeights[ARow] = AHeight;
  RowChanged(ARow);
}

void TRowColSizing::ClearRowHeight(int32_t ARow, double AAutoHeight) {
  FRowHeights.erase(ARow);
  SetAutoRowHeightPt(ARow, AAutoHeight);
}

void TRowColSizing::SetAutoRowHeightPt(int32_t ARow, double AHeight) {
  if (AHeight <= FDefaultRowHeight + 0.01)
    FAutoRowHeights.erase(ARow);
  else
    FAutoRowHeights[ARow] = AHeight;
  RowChanged(ARow);
}

int32_t TRowColSizing::GetRowStyle(int32_t ARow) const {
  const auto it = FRowStyles.find(ARow);
  return it != FRowStyles.end() ? it->second : 0;
}

int32_t TRowColSizing::GetColStyle(int32_t ACol) const {
  const auto it = FColStyles.find(ACol);
  return it != FColStyles.end() ? it->second : 0;
}

void TRowColSizing::SetRowStyle(int32_t ARow, int32_t AStyleIndex) {
  if (AStyleIndex > 0) FRowStyles[ARow] = AStyleIndex;
  else FRowStyles.erase(ARow);
}

void TRowColSizing::SetColStyle(int32_t ACol, int32_t AStyleIndex) {
  if (AStyleIndex > 0) FColStyles[ACol] = AStyleIndex;
  else FColStyles.erase(ACol);
}

void TRowColSizing::ClearAutoRowHeight(int32_t ARow) {
  if (FAutoRowHeights.erase(ARow) != 0) RowChanged(ARow);
}

int32_t TRowColSizing::ColWidthToPixels(double AWidthChars, int32_t ADPI) const noexcept {
  const double digit = FMaxDigitWidth < 1 ? 7.0 : FMaxDigitWidth;
  const double padded = std::trunc(AWidthChars * digit + 5);
  return std::max(1, RoundToInt(padded * ADPI / 96.0));
}

int32_t TRowColSizing::RowHeightToPixels(double AHeightPt, int32_t ADPI) noexcept {
  return std::max(1, RoundToInt(AHeightPt * ADPI / 72.0));
}

int32_t TRowColSizing::GetColWidthPixels(int32_t ACol, int32_t ADPI) const {
  return IsColHidden(ACol) ? 0 : ColWidthToPixels(GetColWidthChars(ACol), ADPI);
}

int32_t TRowColSizing::GetRowHeightPixels(int32_t ARow, int32_t ADPI) const {
  return IsRowHidden(ARow) ? 0 : RowHeightToPixels(GetRowHeightPt(ARow), ADPI);
}

double TRowColSizing::MeasureMaxDigitWidth(std::u16string_view AFontName, double ASizePt, int32_t ADPI) {
  std::u16string_view name = TrimView(AFontName);
  if (name.empty()) name = u"Calibri";
  if (!(ASizePt > 0)) ASizePt = 11;
  if (ADPI < 1) ADPI = 96;
  int32_t width = 0;
  if (TFontService::Shared().MaxDigitWidthPx(name, ASizePt, ADPI, false, false, width) && width > 0) return width;
  return 7.0;
}

// Offsets and hit tests

namespace {

// Whether an ordered walk stands at AKey; it steps past the key when it does.
template <class TIterator>
bool TakeAt(TIterator& AIt, TIterator AEnd, int32_t AKey) {
  if (AIt == AEnd || AIt->first != AKey) return false;
  ++AIt;
  return true;
}

// A stale index if there is one, else the next in turn.
template <class TAxis>
auto& FreeSlot(TAxis& AAxis) {
  for (auto& index : AAxis.Indexes)
    if (index.Version != AAxis.Version) return index;
  return AAxis.Indexes[AAxis.NextSlot++ % AAxis.Indexes.size()];
}

template <class TIterator>
int64_t NextKey(TIterator AIt, TIterator AEnd) {
  return AIt == AEnd ? INT64_MAX : AIt->first;
}

}  // namespace

int32_t TRowColSizing::ShownRowPixels(int32_t ARow, int32_t ADPI, int32_t ADefaultPx) const {
  if (const auto it = FRowHeights.find(ARow); it != FRowHeights.end()) return RowHeightToPixels(it->second, ADPI);
  if (const auto it = FAutoRowHeights.find(ARow); it != FAutoRowHeights.end())
    return std::max(ADefaultPx, RowHeightToPixels(it->second, ADPI));
  return ADefaultPx;
}

int64_t TRowColSizing::RowDelta(int32_t ARow, int32_t ADPI, int32_t ADefaultPx) const {
  if (ARow <= 0) return 0;
  if (IsRowHidden(ARow)) return -static_cast<int64_t>(ADefaultPx);
  const int32_t d = FZeroHeight ? RowHeightToPixels(FDefaultRowHeight, ADPI) : ADefaultPx;
  return static_cast<int64_t>(ShownRowPixels(ARow, ADPI, d)) - ADefaultPx;
}

int64_t TRowColSizing::ColDelta(int32_t ACol, int32_t ADPI, int32_t ADefaultPx) const {
  if (ACol <= 0) return 0;
  if (IsColHidden(ACol)) return -static_cast<int64_t>(ADefaultPx);
  if (const auto it = FColWidths.find(ACol); it != FColWidths.end())
    return static_cast<int64_t>(ColWidthToPixels(it->second, ADPI)) - ADefaultPx;
  return 0;
}

TRowColSizing::TOffsetIndex& TRowColSizing::RowIndex(int32_t ADPI) const {
  for (TOffsetIndex& index : FRowOffsets.Indexes)
    if (index.Version == FRowOffsets.Version && index.Dpi == ADPI) return index;
  TOffsetIndex& index = FreeSlot(FRowOffsets);
  const int32_t d = RowHeightToPixels(FDefaultRowHeight, ADPI);
  index.Keys.clear();
  index.Deltas.clear();
  if (FZeroHeight) {
    // Rows take no room by default: the shown rows are the entries.
    for (const auto& [row, flag] : FShownRows) {
      if (row <= 0 || FHiddenRows.count(row) != 0) continue;
      index.Keys.push_back(row);
      index.Deltas.push_back(ShownRowPixels(row, ADPI, d));
    }
    index.Sums.assign(index.Keys.size(), 0);
    index.SumsValid = 0;
    index.Dpi = ADPI;
    index.DefaultPx = 0;
    index.Version = FRowOffsets.Version;
    return index;
  }
  // One ordered walk over the three row dictionaries at once.
  auto custom = FRowHeights.begin();
  auto fitted = FAutoRowHeights.begin();
  auto hidden = FHiddenRows.begin();
  for (;;) {
    const int64_t next = std::min({NextKey(custom, FRowHeights.end()), NextKey(fitted, FAutoRowHeights.end()),
                                   NextKey(hidden, FHiddenRows.end())});
    if (next == INT64_MAX) break;
    const auto row = static_cast<int32_t>(next);
    const auto customAt = custom;
    const auto fittedAt = fitted;
    const bool hasCustom = TakeAt(custom, FRowHeights.end(), row);
    const bool hasFitted = TakeAt(fitted, FAutoRowHeights.end(), row);
    const bool isHidden = TakeAt(hidden, FHiddenRows.end(), row);
    if (row <= 0) continue;
    int64_t delta = 0;
    if (isHidden) {
      delta = -static_cast<int64_t>(d);
    } else if (hasCustom) {
      delta = static_cast<int64_t>(RowHeightToPixels(customAt->second, ADPI)) - d;
    } else if (hasFitted) {
      const int32_t px = RowHeightToPixels(fittedAt->second, ADPI);
      if (px > d) delta = static_cast<int64_t>(px) - d;
    }
    if (delta == 0) continue;
    index.Keys.push_back(row);
    index.Deltas.push_back(delta);
  }
  index.Sums.assign(index.Keys.size(), 0);
  index.SumsValid = 0;
  index.Dpi = ADPI;
  index.DefaultPx = d;
  index.Version = FRowOffsets.Version;
  return index;
}

TRowColSizing::TOffsetIndex& TRowColSizing::ColIndex(int32_t ADPI) const {
  for (TOffsetIndex& index : FColOffsets.Indexes)
    if (index.Version == FColOffsets.Version && index.Dpi == ADPI) return index;
  TOffsetIndex& index = FreeSlot(FColOffsets);
  const int32_t d = ColWidthToPixels(FDefaultColWidth, ADPI);
  index.Keys.clear();
  index.Deltas.clear();
  auto custom = FColWidths.begin();
  auto hidden = FHiddenCols.begin();
  for (;;) {
    const int64_t next = std::min(NextKey(custom, FColWidths.end()), NextKey(hidden, FHiddenCols.end()));
    if (next == INT64_MAX) break;
    const auto col = static_cast<int32_t>(next);
    const auto customAt = custom;
    const bool hasCustom = TakeAt(custom, FColWidths.end(), col);
    const bool isHidden = TakeAt(hidden, FHiddenCols.end(), col);
    if (col <= 0) continue;
    int64_t delta = 0;
    if (isHidden)
      delta = -static_cast<int64_t>(d);
    else if (hasCustom)
      delta = static_cast<int64_t>(ColWidthToPixels(customAt->second, ADPI)) - d;
    if (delta == 0) continue;
    index.Keys.push_back(col);
    index.Deltas.push_back(delta);
  }
  index.Sums.assign(index.Keys.size(), 0);
  index.SumsValid = 0;
  index.Dpi = ADPI;
  index.DefaultPx = d;
  index.Version = FColOffsets.Version;
  return index;
}

namespace {

template <class TIndex>
void UpdateEntry(TIndex& AIndex, int32_t AKey, int64_t ADelta) {
  const auto it = std::lower_bound(AIndex.Keys.begin(), AIndex.Keys.end(), AKey);
  const auto pos = static_cast<size_t>(it - AIndex.Keys.begin());
  if (it != AIndex.Keys.end() && *it == AKey) {
    if (ADelta == 0) {
      AIndex.Keys.erase(it);
      AIndex.Deltas.erase(AIndex.Deltas.begin() + static_cast<std::ptrdiff_t>(pos));
      AIndex.Sums.pop_back();
    } else {
      if (AIndex.Deltas[pos] == ADelta) return;
      AIndex.Deltas[pos] = ADelta;
    }
  } else {
    if (ADelta == 0) return;
    AIndex.Keys.insert(it, AKey);
    AIndex.Deltas.insert(AIndex.Deltas.begin() + static_cast<std::ptrdiff_t>(pos), ADelta);
    AIndex.Sums.push_back(0);
  }
  AIndex.SumsValid = std::min(AIndex.SumsValid, pos);
}

}  // namespace

void TRowColSizing::RowChanged(int32_t ARow) {
  if (ARow <= 0) return;
  for (TOffsetIndex& index : FRowOffsets.Indexes)
    if (index.Version == FRowOffsets.Version) UpdateEntry(index, ARow, RowDelta(ARow, index.Dpi, index.DefaultPx));
}

void TRowColSizing::ColChanged(int32_t ACol) {
  if (ACol <= 0) return;
  for (TOffsetIndex& index : FColOffsets.Indexes)
    if (index.Version == FColOffsets.Version) UpdateEntry(index, ACol, ColDelta(ACol, index.Dpi, index.DefaultPx));
}

int64_t TRowColSizing::OffsetBefore(TOffsetIndex& AIndex, int32_t AIndexBefore) {
  if (AIndexBefore <= 1) return 0;
  int64_t offset = (static_cast<int64_t>(AIndexBefore) - 1) * AIndex.DefaultPx;
  const auto pos = static_cast<size_t>(std::lower_bound(AIndex.Keys.begin(), AIndex.Keys.end(), AIndexBefore) -
                                       AIndex.Keys.begin());
  if (pos == 0) return offset;
  if (AIndex.SumsValid < pos) {
    int64_t sum = AIndex.SumsValid == 0 ? 0 : AIndex.Sums[AIndex.SumsValid - 1];
    for (size_t i = AIndex.SumsValid; i < AIndex.Sums.size(); ++i) {
      sum += AIndex.Deltas[i];
      AIndex.Sums[i] = sum;
    }
    AIndex.SumsValid = AIndex.Sums.size();
  }
  return offset + AIndex.Sums[pos - 1];
}

int32_t TRowColSizing::GetCumulativeColWidthBefore(int32_t ACol, int32_t ADPI) const {
  if (ACol <= 1) return 0;
  return ClampToInt(OffsetBefore(ColIndex(ADPI), ACol));
}

int32_t TRowColSizing::GetCumulativeRowHeightBefore(int32_t ARow, int32_t ADPI) const {
  if (ARow <= 1) return 0;
  return ClampToInt(OffsetBefore(RowIndex(ADPI), ARow));
}

namespace {

// The last index in 1..ALimit whose offset does not exceed AOffsetPx.
template <class TOffsetOf>
int32_t SearchOffset(int32_t AOffsetPx, int32_t ALimit, TOffsetOf AOffsetOf) {
  int32_t lo = 1;
  int32_t hi = ALimit;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo + 1) / 2;
    if (AOffsetOf(mid) > AOffsetPx)
      hi = mid - 1;
    else
      lo = mid;
  }
  return lo;
}

}  // namespace

int32_t TRowColSizing::FindColAtOffset(int32_t AOffsetPx, int32_t ADPI) const {
  if (AOffsetPx < 1) return 1;
  TOffsetIndex& index = ColIndex(ADPI);
  const int32_t d = std::max(1, index.DefaultPx);
  if (FColWidths.empty() && FHiddenCols.empty()) return std::clamp(AOffsetPx / d + 1, 1, kMaxCols);
  return SearchOffset(AOffsetPx, kMaxCols, [&index](int32_t ACol) { return OffsetBefore(index, ACol); });
}

int32_t TRowColSizing::FindRowAtOffset(int32_t AOffsetPx, int32_t ADPI) const {
  // Offset 0 is searched too: the first rows may take no room.
  if (AOffsetPx < 0 || (AOffsetPx == 0 && !AnyRowHidden())) return 1;
  TOffsetIndex& index = RowIndex(ADPI);
  const int32_t d = std::max(1, index.DefaultPx);
  if (FRowHeights.empty() && FAutoRowHeights.empty() && !AnyRowHidden())
    return std::clamp(AOffsetPx / d + 1, 1, kMaxRows);
  return SearchOffset(AOffsetPx, kMaxRows, [&index](int32_t ARow) { return OffsetBefore(index, ARow); });
}

// Hidden rows and columns

void TRowColSizing::SetColHidden(int32_t ACol, bool AHidden) {
  SetFlag(FHiddenCols, ACol, AHidden);
  ColChanged(ACol);
}

void TRowColSizing::SetRowHidden(int32_t ARow, bool AHidden) {
  SetFlag(FHiddenRows, ARow, AHidden);
  if (FZeroHeight) SetFlag(FShownRows, ARow, !AHidden);
  RowChanged(ARow);
}

void TRowColSizing::SetRowShown(int32_t ARow, bool AShown) {
  SetFlag(FShownRows, ARow, AShown);
  RowChanged(ARow);
}

void TRowColSizing::SetZeroHeight(bool AValue) noexcept {
  if (FZeroHeight == AValue) return;
  FZeroHeight = AValue;
  RowsChanged();
}

// Outline

int32_t TRowColSizing::GetRowOutlineLevel(int32_t ARow) const { return LevelOf(FRowOutlineLevels, ARow); }

int32_t TRowColSizing::GetColOutlineLevel(int32_t ACol) const { return LevelOf(FColOutlineLevels, ACol); }

void TRowColSizing::SetRowOutlineLevel(int32_t ARow, int32_t ALevel) {
  StoreLevel(FRowOutlineLevels, FRowLevelCounts, ARow, ALevel);
}

void TRowColSizing::SetColOutlineLevel(int32_t ACol, int32_t ALevel) {
  StoreLevel(FColOutlineLevels, FColLevelCounts, ACol, ALevel);
}

bool TRowColSizing::IsRowCollapsed(int32_t ARow) const { return FlagOf(FRowCollapsed, ARow); }

bool TRowColSizing::IsColCollapsed(int32_t ACol) const { return FlagOf(FColCollapsed, ACol); }

void TRowColSizing::SetRowCollapsed(int32_t ARow, bool ACollapsed) { SetFlag(FRowCollapsed, ARow, ACollapsed); }

void TRowColSizing::SetColCollapsed(int32_t ACol, bool ACollapsed) { SetFlag(FColCollapsed, ACol, ACollapsed); }

int32_t TRowColSizing::MaxRowOutlineLevel() const noexcept { return Highest(FRowLevelCounts); }

int32_t TRowColSizing::MaxColOutlineLevel() const noexcept { return Highest(FColLevelCounts); }

int32_t TRowColSizing::OutlineLevelButtonCount() const noexcept {
  const int32_t highest = MaxRowOutlineLevel();
  return highest == 0 ? 0 : highest + 1;
}

int32_t TRowColSizing::OutlineColLevelButtonCount() const noexcept {
  const int32_t highest = MaxColOutlineLevel();
  return highest == 0 ? 0 : highest + 1;
}

int32_t TRowColSizing::OutlineLevelPitch(int32_t ADPI) noexcept {
  return std::max(1, RoundToInt(18.0 * ADPI / 96.0));
}

namespace {

int32_t GutterPixels(int32_t AHighest, int32_t ADPI) noexcept {
  if (AHighest == 0) return 0;
  const int32_t minimum = std::max(1, RoundToInt(22.0 * ADPI / 96.0));
  return std::max(minimum, (AHighest + 1) * TRowColSizing::OutlineLevelPitch(ADPI));
}

float LevelCenter(int32_t ALevel, float AGutterEdge, int32_t ADPI, bool AOuterFirst, int32_t AHighest) {
  const auto pitch = static_cast<float>(TRowColSizing::OutlineLevelPitch(ADPI));
  const int32_t highest = std::max(1, AHighest);
  const int32_t level = std::clamp(ALevel, 1, highest);
  const float slot = AOuterFirst ? static_cast<float>(level) - 0.5f : static_cast<float>(highest - level) + 0.5f;
  return AGutterEdge + slot * pitch;
}

}  // namespace

int32_t TRowColSizing::OutlineGutterPixels(int32_t ADPI) const noexcept {
  return GutterPixels(MaxRowOutlineLevel(), ADPI);
}

int32_t TRowColSizing::OutlineColGutterPixels(int32_t ADPI) const noexcept {
  return GutterPixels(MaxColOutlineLevel(), ADPI);
}

float TRowColSizing::OutlineLevelCenterX(int32_t ALevel, float AGutterLeft, int32_t ADPI, bool AOuterIsLeft) const {
  return LevelCenter(ALevel, AGutterLeft, ADPI, AOuterIsLeft, MaxRowOutlineLevel());
}

float TRowColSizing::OutlineLevelCenterY(int32_t ALevel, float AGutterTop, int32_t ADPI, bool AOuterIsTop) const {
  return LevelCenter(ALevel, AGutterTop, ADPI, AOuterIsTop, MaxColOutlineLevel());
}

bool TRowColSizing::FindRowGroupDetails(int32_t ASummaryRow, int32_t& AFirstDetail, int32_t& ALastDetail) const {
  return GroupDetails(FRowOutlineLevels, FOutlineSummaryBelow, kMaxRows, ASummaryRow, AFirstDetail, ALastDetail);
}

bool TRowColSizing::FindColGroupDetails(int32_t ASummaryCol, int32_t& AFirstDetail, int32_t& ALastDetail) const {
  return GroupDetails(FColOutlineLevels, FOutlineSummaryRight, kMaxCols, ASummaryCol, AFirstDetail, ALastDetail);
}

int32_t TRowColSizing::FindOwningSummaryRow(int32_t ADetailRow) const {
  return OwningSummary(FRowOutlineLevels, FOutlineSummaryBelow, kMaxRows, ADetailRow);
}

int32_t TRowColSizing::FindOwningSummaryCol(int32_t ADetailCol) const {
  return OwningSummary(FColOutlineLevels, FOutlineSummaryRight, kMaxCols, ADetailCol);
}

int32_t TRowColSizing::RowGroupLevel(int32_t ASummaryRow) const {
  return GroupLevel(FRowOutlineLevels, FOutlineSummaryBelow, kMaxRows, ASummaryRow);
}

int32_t TRowColSizing::ColGroupLevel(int32_t ASummaryCol) const {
  return GroupLevel(FColOutlineLevels, FOutlineSummaryRight, kMaxCols, ASummaryCol);
}

bool TRowColSizing::ToggleRowGroup(int32_t ASummaryRow) {
  const bool toggled =
      ToggleGroup(FRowOutlineLevels, FHiddenRows, FRowCollapsed, FOutlineSummaryBelow, kMaxRows, ASummaryRow);
  if (toggled) RowsChanged();
  return toggled;
}

bool TRowColSizing::ToggleColGroup(int32_t ASummaryCol) {
  const bool toggled =
      ToggleGroup(FColOutlineLevels, FHiddenCols, FColCollapsed, FOutlineSummaryRight, kMaxCols, ASummaryCol);
  if (toggled) ColsChanged();
  return toggled;
}

bool TRowColSizing::ShowRowOutlineLevel(int32_t ALevel) {
  const bool shown = ShowOutlineLevel(FRowOutlineLevels, FHiddenRows, FRowCollapsed, FOutlineSummaryBelow, kMaxRows,
                                      MaxRowOutlineLevel(), ALevel);
  if (shown) RowsChanged();
  return shown;
}

bool TRowColSizing::ShowColOutlineLevel(int32_t ALevel) {
  const bool shown = ShowOutlineLevel(FColOutlineLevels, FHiddenCols, FColCollapsed, FOutlineSummaryRight, kMaxCols,
                                      MaxColOutlineLevel(), ALevel);
  if (shown) ColsChanged();
  return shown;
}

// Structure

void TRowColSizing::RecountLevels() {
  CountLevels(FRowOutlineLevels, FRowLevelCounts);
  CountLevels(FColOutlineLevels, FColLevelCounts);
}

void TRowColSizing::ShiftRows(int32_t AStartRow, int32_t ADelta) {
  if (ADelta == 0) return;
  ShiftKeys(FRowHeights, AStartRow, ADelta, kMaxRows);
  ShiftKeys(FAutoRowHeights, AStartRow, ADelta, kMaxRows);
  ShiftKeys(FHiddenRows, AStartRow, ADelta, kMaxRows);
  ShiftKeys(FShownRows, AStartRow, ADelta, kMaxRows);
  // Rows inserted where rows are hidden by default are shown: they are made to be used.
  if (FZeroHeight && ADelta > 0)
    for (int64_t r = AStartRow; r < static_cast<int64_t>(AStartRow) + ADelta && r <= kMaxRows; ++r)
      FShownRows.emplace(static_cast<int32_t>(r), true);
  ShiftKeys(FRowOutlineLevels, AStartRow, ADelta, kMaxRows);
  ShiftKeys(FRowCollapsed, AStartRow, ADelta, kMaxRows);
  ShiftKeys(FRowStyles, AStartRow, ADelta, kMaxRows);
  RecountLevels();
  RowsChanged();
}

void TRowColSizing::ShiftColumns(int32_t AStartCol, int32_t ADelta) {
  if (ADelta == 0) return;
  ShiftKeys(FColWidths, AStartCol, ADelta, kMaxCols);
  ShiftKeys(FHiddenCols, AStartCol, ADelta, kMaxCols);
  ShiftKeys(FColOutlineLevels, AStartCol, ADelta, kMaxCols);
  ShiftKeys(FColCollapsed, AStartCol, ADelta, kMaxCols);
  ShiftKeys(FColStyles, AStartCol, ADelta, kMaxCols);
  RecountLevels();
  ColsChanged();
}

void TRowColSizing::MoveRows(int32_t AStartRow, int32_t ACount, int32_t AFinalStart) {
  if (ACount < 1 || AFinalStart == AStartRow) return;
  MoveKeys(FRowHeights, AStartRow, ACount, AFinalStart, kMaxRows);
  MoveKeys(FAutoRowHeights, AStartRow, ACount, AFinalStart, kMaxRows);
  MoveKeys(FHiddenRows, AStartRow, ACount, AFinalStart, kMaxRows);
  MoveKeys(FShownRows, AStartRow, ACount, AFinalStart, kMaxRows);
  MoveKeys(FRowOutlineLevels, AStartRow, ACount, AFinalStart, kMaxRows);
  MoveKeys(FRowCollapsed, AStartRow, ACount, AFinalStart, kMaxRows);
  MoveKeys(FRowStyles, AStartRow, ACount, AFinalStart, kMaxRows);
  RecountLevels();
  RowsChanged();
}

void TRowColSizing::MoveColumns(int32_t AStartCol, int32_t ACount, int32_t AFinalStart) {
  if (ACount < 1 || AFinalStart == AStartCol) return;
  MoveKeys(FColWidths, AStartCol, ACount, AFinalStart, kMaxCols);
  MoveKeys(FHiddenCols, AStartCol, ACount, AFinalStart, kMaxCols);
  MoveKeys(FColOutlineLevels, AStartCol, ACount, AFinalStart, kMaxCols);
  MoveKeys(FColCollapsed, AStartCol, ACount, AFinalStart, kMaxCols);
  MoveKeys(FColStyles, AStartCol, ACount, AFinalStart, kMaxCols);
  RecountLevels();
  ColsChanged();
}

}  // namespace corvanite
