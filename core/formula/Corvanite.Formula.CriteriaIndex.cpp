#include "Corvanite.Formula.CriteriaIndex.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Formula.Builtins.Lookup.h"

namespace corvanite {

namespace {

using TPositionList = std::vector<uint32_t>;
using TPositionsPtr = std::shared_ptr<TPositionList>;

// The positions of one range's cells grouped by what an equality criterion
// compares: numbers (with the texts that read as numbers) by value, texts
// by their folded form, logicals and errors by value.
struct TCriteriaGroups {
  std::unordered_map<double, TPositionsPtr> Numbers;
  std::unordered_map<std::u16string, TPositionsPtr> Texts;  // folded
  std::unordered_map<int32_t, TPositionsPtr> Others;        // logicals 0 and 1, errors from 16 on

  static void Add(TPositionsPtr& AList, uint32_t APosition) {
    if (!AList) AList = std::make_shared<TPositionList>();
    AList->push_back(APosition);
  }
  // The positions of a list appended to another; ordered again when they interleave.
  static void Join(TPositionsPtr& AList, const TPositionList& AMore, std::vector<TPositionList*>& AUnsorted) {
    if (!AList) {
      AList = std::make_shared<TPositionList>(AMore);
      return;
    }
    if (!AList->empty() && !AMore.empty() && AMore.front() < AList->back()) AUnsorted.push_back(AList.get());
    AList->insert(AList->end(), AMore.begin(), AMore.end());
  }

  void Build(const TFormulaArg& ARange) {
    // Texts are grouped as written first: folding them and reading them as
    // numbers is then done once per distinct text.
    std::unordered_map<std::u16string, TPositionList> written;
    uint32_t at = 0;
    ForEachCellSplit(
        ARange, [&](double ANumber) { Add(Numbers[ANumber], at++); },
        [&](const TCellValue& AValue) {
          switch (AValue.Kind) {
            case cvkText: written[AValue.Text].push_back(at); break;
            case cvkBoolean: Add(Others[AValue.BooleanValue ? 1 : 0], at); break;
            case cvkError: Add(Others[16 + static_cast<int32_t>(AValue.ErrorCode)], at); break;
            default: break;
          }
          ++at;
        },
        [&](uint64_t ACount) { at += static_cast<uint32_t>(ACount); });
    std::vector<TPositionList*> unsorted;
    for (const auto& [text, positions] : written) {
      Join(Texts[FoldedText(text)], positions, unsorted);
      double number = 0;
      if (TryFormulaTextToNumber(text, number)) Join(Numbers[number], positions, unsorted);
    }
    std::sort(unsorted.begin(), unsorted.end());
    unsorted.erase(std::unique(unsorted.begin(), unsorted.end()), unsorted.end());
    for (TPositionList* list : unsorted) std::sort(list->begin(), list->end());
  }

  [[nodiscard]] TCriteriaPositions Find(const TCellValue& AOperand) const {
    static const TCriteriaPositions kNone = std::make_shared<const TPositionList>();
    TPositionsPtr found;
    switch (AOperand.Kind) {
      case cvkNumber:
        if (const auto it = Numbers.find(AOperand.Number); it != Numbers.end()) found = it->second;
        break;
      case cvkText:
        if (const auto it = Texts.find(AOperand.Text); it != Texts.end()) found = it->second;
        break;
      case cvkBoolean:
      case cvkError: {
        const int32_t key = AOperand.Kind == cvkBoolean ? (AOperand.BooleanValue ? 1 : 0)
                                                         : 16 + static_cast<int32_t>(AOperand.ErrorCode);
        if (const auto it = Others.find(key); it != Others.end()) found = it->second;
        break;
      }
      default: break;
    }
    return found ? TCriteriaPositions(found) : kNone;
  }
};

struct TCriteriaKey {
  const IFormulaCellReader* Reader;
  TLookupRangeKey Range;
  bool operator==(const TCriteriaKey&) const = default;
};
struct TCriteriaKeyHash {
  size_t operator()(const TCriteriaKey& K) const noexcept {
    return TLookupRangeKeyHash{}(K.Range) ^ std::hash<const void*>{}(K.Reader);
  }
};

// An index with the pass it was made or last confirmed in, and the stamp of
// its cells then (0: none, it serves that pass only).
struct TKeptIndex {
  std::unique_ptr<TCriteriaGroups> Groups;
  uint64_t Generation = 0;
  uint64_t Stamp = 0;
  size_t Cells = 0;
};

// Ranges below this size are scanned; at most this many cells are indexed.
constexpr size_t kMinCriteriaCells = 64;
constexpr size_t kCriteriaBudget = size_t{4} << 20;

struct TCriteriaState {
  uint64_t Generation = 0;
  uint64_t LocaleVersion = 0;
  std::unordered_map<TCriteriaKey, TKeptIndex, TCriteriaKeyHash> Indexes;
  std::unordered_set<TCriteriaKey, TCriteriaKeyHash> Seen;  // ranges matched once in this pass
  size_t Cells = 0;

  void Clear() noexcept {
    Indexes.clear();
    Seen.clear();
    Cells = 0;
  }
  // A new pass (or what the last one read changed): what has no stamp goes.
  void Advance(uint64_t AGeneration) {
    Generation = AGeneration;
    Seen.clear();
    for (auto it = Indexes.begin(); it != Indexes.end();)
      if (it->second.Stamp == 0) {
        Cells -= it->second.Cells;
        it = Indexes.erase(it);
      } else {
        ++it;
      }
  }
  void Erase(std::unordered_map<TCriteriaKey, TKeptIndex, TCriteriaKeyHash>::iterator AIt) {
    Cells -= AIt->second.Cells;
    Indexes.erase(AIt);
  }
};

TCriteriaState& CriteriaState() noexcept {
  static TCriteriaState state;
  return state;
}

}  // namespace

TCriteriaPositions IndexedMatches(const TFormulaArg& ARange, const TFormulaCriterion& ACriterion) {
  if (!ARange.IsRange || !ARange.Cells.IsView() || ARange.Cells.size() < kMinCriteriaCells ||
      !TLookupCache::PassOpen())
    return nullptr;
  TCellValue operand;
  if (!ACriterion.EqualityOperand(operand)) return nullptr;
  IFormulaCellReader* reader = ARange.Cells.Reader();
  const int32_t sheetIndex = ARange.Cells.SheetIndex();
  const uint64_t sheetId = reader->SheetId(sheetIndex);
  if (sheetId == 0) return nullptr;
  TCriteriaState& state = CriteriaState();
  // Texts read as numbers through the locale.
  if (state.LocaleVersion != LocaleSettingsVersion()) {
    state.Clear();
    state.LocaleVersion = LocaleSettingsVersion();
  }
  if (state.Generation != TLookupCache::Generation()) state.Advance(TLookupCache::Generation());
  const TCellRange& r = ARange.Cells.Range();
  const TCriteriaKey key{reader, TLookupRangeKey{sheetId, r.StartCol, r.StartRow, r.EndCol, r.EndRow}};
  if (const auto it = state.Indexes.find(key); it != state.Indexes.end()) {
    TKeptIndex& kept = it->second;
    // One of an earlier pass serves while its cells are as they were.
    if (kept.Generation == state.Generation) return kept.Groups->Find(operand);
    if (kept.Stamp != 0 && kept.Stamp == reader->ContentStamp(sheetIndex, r)) {
      kept.Generation = state.Generation;
      return kept.Groups->Find(operand);
    }
    state.Erase(it);
  }
  if (state.Seen.insert(key).second) return nullptr;
  const size_t cells = ARange.Cells.size();
  if (cells > kCriteriaBudget) return nullptr;
  if (state.Cells + cells > kCriteriaBudget) state.Clear();
  const uint64_t stamp = reader->ContentStamp(sheetIndex, r);
  auto groups = std::make_unique<TCriteriaGroups>();
  groups->Build(ARange);
  // Cells computed on demand by the walk may have changed the sheet.
  if (state.Generation != TLookupCache::Generation()) return nullptr;
  TCriteriaPositions found = groups->Find(operand);
  state.Cells += cells;
  state.Indexes.insert_or_assign(
      key, TKeptIndex{std::move(groups), state.Generation,
                      stamp != 0 && stamp == reader->ContentStamp(sheetIndex, r) ? stamp : 0, cells});
  return found;
}

void DropCriteriaIndexes(const IFormulaCellReader* AReader) noexcept {
  TCriteriaState& state = CriteriaState();
  for (auto it = state.Indexes.begin(); it != state.Indexes.end();)
    if (it->first.Reader == AReader) {
      state.Cells -= it->second.Cells;
      it = state.Indexes.erase(it);
    } else {
      ++it;
    }
  for (auto it = state.Seen.begin(); it != state.Seen.end();)
    it = it->Reader == AReader ? state.Seen.erase(it) : std::next(it);
}

std::vector<TCriteriaPair> CriteriaPairsOf(const TFormulaArgs& AArgs, size_t AFirst) {
  std::vector<TCriteriaPair> pairs;
  pairs.reserve((AArgs.size() - AFirst) / 2);
  for (size_t i = AFirst; i + 1 < AArgs.size(); i += 2)
    pairs.push_back({&AArgs[i], TFormulaCriterion(AArgs[i + 1].First())});
  return pairs;
}

TCriteriaSelection SelectByCriteria(std::span<const TCriteriaPair> APairs, const TFormulaArg* ATarget,
                                    size_t ALength) {
  TCriteriaSelection result;
  const auto takeNumber = [&](double x) {
    if (result.Count == 0 || x < result.Min) result.Min = x;
    if (result.Count == 0 || x > result.Max) result.Max = x;
    result.Sum += x;
    ++result.Count;
    return true;
  };
  // False at an error, which ends the walk.
  const auto take = [&](const TCellValue& AValue) {
    if (AValue.Kind == cvkError) {
      result.Error = AValue;
      return false;
    }
    return AValue.Kind != cvkNumber || takeNumber(AValue.Number);
  };
  // An equality the index answers names the positions to visit.
  for (size_t k = 0; k < APairs.size(); ++k) {
    const TCriteriaPositions found = IndexedMatches(*APairs[k].Range, APairs[k].Criterion);
    if (!found) continue;
    for (const uint32_t at : *found) {
      if (at >= ALength) break;
      bool all = true;
      for (size_t j = 0; j < APairs.size() && all; ++j)
        all = j == k || APairs[j].Criterion.Matches(ArgCellAt(*APairs[j].Range, at));
      if (!all) continue;
      if (ATarget == nullptr)
        ++result.Count;
      else if (!take(ArgCellAt(*ATarget, at)))
        break;
    }
    return result;
  }
  // Otherwise each range is read once, in order, through its view.
  std::vector<uint8_t> selected(ALength, 1);
  for (const TCriteriaPair& pair : APairs) {
    const TFormulaCriterion& criterion = pair.Criterion;
    const bool emptyMatches = criterion.MatchesEmpty();
    size_t at = 0;
    ForEachCellSplit(
        *pair.Range,
        [&](double ANumber) {
          if (at < ALength && selected[at] && !criterion.MatchesNumber(ANumber)) selected[at] = 0;
          ++at;
        },
        [&](const TCellValue& AValue) {
          if (at < ALength && selected[at] && !criterion.Matches(AValue)) selected[at] = 0;
          ++at;
        },
        [&](uint64_t ACount) {
          const size_t end = std::min(ALength, at + static_cast<size_t>(ACount));
          if (!emptyMatches && at < end)
            std::fill(selected.begin() + static_cast<std::ptrdiff_t>(at), selected.begin() + static_cast<std::ptrdiff_t>(end),
                      uint8_t{0});
          at += static_cast<size_t>(ACount);
        });
  }
  if (ATarget == nullptr) {
    result.Count = std::count(selected.begin(), selected.end(), uint8_t{1});
    return result;
  }
  size_t at = 0;
  ForEachCellSplit(
      *ATarget, [&](double x) { return at < ALength && (!selected[at++] || takeNumber(x)); },
      [&](const TCellValue& AValue) { return at < ALength && (!selected[at++] || take(AValue)); },
      [&](uint64_t ACount) { at += static_cast<size_t>(ACount); });
  return result;
}

}  // namespace corvanite
