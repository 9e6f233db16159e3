#include "Corvanite.Formula.CriteriaIndex.h"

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
  std::unordered_map<std::u16string, TPositionsPtr> Texts;
  std::unordered_map<int32_t, TPositionsPtr> Others;  // logicals 0 and 1, errors from 16 on

  static void Add(TPositionsPtr& AList, uint32_t APosition) {
    if (!AList) AList = std::make_shared<TPositionList>();
    AList->push_back(APosition);
  }

  void Build(const TFormulaArg& ARange) {
    uint32_t at = 0;
    ForEachCellSplit(
        ARange, [&](double ANumber) { Add(Numbers[ANumber], at++); },
        [&](const TCellValue& AValue) {
          switch (AValue.Kind) {
            case cvkText: {
              Add(Texts[FoldedText(AValue.Text)], at);
              double number = 0;
              if (TryFormulaTextToNumber(AValue.Text, number)) Add(Numbers[number], at);
              break;
            }
            case cvkBoolean: Add(Others[AValue.BooleanValue ? 1 : 0], at); break;
            case cvkError: Add(Others[16 + static_cast<int32_t>(AValue.ErrorCode)], at); break;
            default: break;
          }
          ++at;
        },
        [&](uint64_t ACount) { at += static_cast<uint32_t>(ACount); });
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

// Ranges below this size are scanned; a pass indexes this many cells at most.
constexpr size_t kMinCriteriaCells = 64;
constexpr size_t kCriteriaBudget = size_t{4} << 20;

struct TCriteriaState {
  uint64_t Generation = 0;
  uint64_t LocaleVersion = 0;
  std::unordered_map<TCriteriaKey, std::unique_ptr<TCriteriaGroups>, TCriteriaKeyHash> Indexes;
  std::unordered_set<TCriteriaKey, TCriteriaKeyHash> Seen;  // ranges matched once
  size_t Cells = 0;
};

}  // namespace

TCriteriaPositions IndexedMatches(const TFormulaArg& ARange, const TFormulaCriterion& ACriterion) {
  if (!ARange.IsRange || !ARange.Cells.IsView() || ARange.Cells.size() < kMinCriteriaCells ||
      !TLookupCache::PassOpen())
    return nullptr;
  TCellValue operand;
  if (!ACriterion.EqualityOperand(operand)) return nullptr;
  IFormulaCellReader* reader = ARange.Cells.Reader();
  const uint64_t sheetId = reader->SheetId(ARange.Cells.SheetIndex());
  if (sheetId == 0) return nullptr;
  static TCriteriaState state;
  // Texts read as numbers through the locale.
  if (state.Generation != TLookupCache::Generation() || state.LocaleVersion != LocaleSettingsVersion()) {
    state.Indexes.clear();
    state.Seen.clear();
    state.Cells = 0;
    state.Generation = TLookupCache::Generation();
    state.LocaleVersion = LocaleSettingsVersion();
  }
  const TCellRange& r = ARange.Cells.Range();
  const TCriteriaKey key{reader, TLookupRangeKey{sheetId, r.StartCol, r.StartRow, r.EndCol, r.EndRow}};
  if (const auto it = state.Indexes.find(key); it != state.Indexes.end()) return it->second->Find(operand);
  if (state.Seen.insert(key).second || state.Cells + ARange.Cells.size() > kCriteriaBudget) return nullptr;
  auto groups = std::make_unique<TCriteriaGroups>();
  groups->Build(ARange);
  // Cells computed on demand by the walk may have changed the sheet.
  if (state.Generation != TLookupCache::Generation()) return nullptr;
  state.Cells += ARange.Cells.size();
  TCriteriaPositions found = groups->Find(operand);
  state.Indexes.emplace(key, std::move(groups));
  return found;
}

}  // namespace corvanite
