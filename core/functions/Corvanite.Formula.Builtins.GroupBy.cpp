#include "Corvanite.Formula.Builtins.GroupBy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "Corvanite.Formula.Builtins.Arrays.h"
#include "Corvanite.Formula.Builtins.SortGroup.h"
#include "Corvanite.Formula.Values.h"

namespace corvanite {

namespace {

TFormulaArg GroupError(TCellErrorCode ACode) { return TFormulaArg::FromScalar(TCellValue::FromError(ACode)); }

// A held cell of a materialized array.
const TCellValue& HeldCell(const TFormulaArg& AArray, int32_t ARow, int32_t ACol) noexcept {
  return (*AArray.Cells.Values())[static_cast<size_t>(ARow) * static_cast<size_t>(AArray.ColCount) +
                                  static_cast<size_t>(ACol)];
}

// A value as groups sort: numbers, texts without case, logicals, errors,
// then empty values.
struct TGroupOrderKey {
  int Rank = 4;
  double Number = 0;  // a number, a logical's 0 or 1, an error's code
  std::u16string Folded;
};

TGroupOrderKey GroupOrderKeyOf(const TCellValue& AValue) {
  switch (AValue.Kind) {
    case cvkNumber: return {0, AValue.Number, {}};
    case cvkText: return {1, 0, FoldedText(AValue.Text)};
    case cvkBoolean: return {2, AValue.BooleanValue ? 1.0 : 0.0, {}};
    case cvkError: return {3, static_cast<double>(AValue.ErrorCode), {}};
    default: return {};
  }
}

int CompareGroupOrderKeys(const TGroupOrderKey& A, const TGroupOrderKey& B) noexcept {
  if (A.Rank != B.Rank) return A.Rank < B.Rank ? -1 : 1;
  if (A.Number != B.Number) return A.Number < B.Number ? -1 : 1;
  const int c = A.Folded.compare(B.Folded);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

struct TGroupNode {
  int32_t Parent = -1;
  int32_t Level = 0;     // key columns fixed: 0 for the root, all of them for a leaf
  int32_t FirstRow = 0;  // the first data row in the group
  std::vector<int32_t> Children;
};

// One sort key: a 1-based result column (keys, then values), negative descending.
struct TGroupSortKey {
  int32_t Column = 0;
  int Sign = 1;
};

// The groups of one axis: its key columns over the data rows, as a
// hierarchy (each level keyed by the first keys) or flat (a table of key
// tuples). Node 0 is the root: all rows.
class TGroupAxis {
 public:
  TGroupAxis(const TFormulaArg* AKeys, int32_t AHeaderRows, bool AFlat)
      : FKeys(AKeys), FHeaderRows(AHeaderRows), FFlat(AFlat), Levels(AKeys == nullptr ? 0 : AKeys->ColCount) {
    Nodes.emplace_back();
  }

  // Puts the data row into its groups; returns its leaf.
  int32_t Add(int32_t ARow) {
    int32_t node = 0;
    FKey.clear();
    for (int32_t level = 1; level <= Levels; ++level) {
      AppendUniqueKey(HeldCell(*FKeys, FHeaderRows + ARow, level - 1), FKey);
      if (FFlat && level < Levels) continue;
      const auto [at, added] = FIndex.emplace(FKey, static_cast<int32_t>(Nodes.size()));
      if (added) {
        TGroupNode child;
        child.Parent = node;
        child.Level = level;
        child.FirstRow = ARow;
        Nodes[static_cast<size_t>(node)].Children.push_back(at->second);
        Nodes.push_back(std::move(child));
      }
      node = at->second;
    }
    return node;
  }

  // The key of the group at a 0-based key column it fixes.
  [[nodiscard]] const TCellValue& Key(int32_t ANode, int32_t ALevel) const noexcept {
    return HeldCell(*FKeys, FHeaderRows + Nodes[static_cast<size_t>(ANode)].FirstRow, ALevel);
  }
  // The label of a group in a key column: its key, "Total" for the root.
  [[nodiscard]] TCellValue Label(int32_t ANode, int32_t ALevel) const {
    if (ANode == 0) return ALevel == 0 ? TCellValue::FromText(u"Total") : TCellValue::Empty();
    return ALevel < Nodes[static_cast<size_t>(ANode)].Level ? Key(ANode, ALevel) : TCellValue::Empty();
  }

  // Sorts every node's children: the sort keys that concern them, then their
  // own keys ascending, then first appearance. AValue(node, v) is a group's
  // value of value column v.
  template <typename F>
  void Sort(const std::vector<TGroupSortKey>& AKeys, F&& AValue) {
    // Each node's keys, then the values sorted by, read once: stride per node.
    const size_t stride = static_cast<size_t>(Levels) + static_cast<size_t>(std::count_if(
        AKeys.begin(), AKeys.end(), [&](const TGroupSortKey& AKey) { return AKey.Column > Levels; }));
    std::vector<TGroupOrderKey> keys(Nodes.size() * stride);
    for (size_t n = 1; n < Nodes.size(); ++n) {
      TGroupOrderKey* at = &keys[n * stride];
      for (int32_t l = 0; l < Nodes[n].Level; ++l) *at++ = GroupOrderKeyOf(Key(static_cast<int32_t>(n), l));
      for (const TGroupSortKey& key : AKeys)
        if (key.Column > Levels) *at++ = GroupOrderKeyOf(AValue(static_cast<int32_t>(n), key.Column - Levels - 1));
    }
    for (TGroupNode& node : Nodes)
      std::stable_sort(node.Children.begin(), node.Children.end(), [&](int32_t A, int32_t B) {
        const TGroupOrderKey* a = &keys[static_cast<size_t>(A) * stride];
        const TGroupOrderKey* b = &keys[static_cast<size_t>(B) * stride];
        const auto level = static_cast<size_t>(Nodes[static_cast<size_t>(A)].Level);
        size_t byValue = level;
        for (const TGroupSortKey& key : AKeys) {
          int c = 0;
          if (key.Column > Levels) {
            c = CompareGroupOrderKeys(a[byValue], b[byValue]);
            ++byValue;
          } else if (static_cast<size_t>(key.Column) <= level) {
            c = CompareGroupOrderKeys(a[static_cast<size_t>(key.Column - 1)], b[static_cast<size_t>(key.Column - 1)]);
          }
          if (c != 0) return c * key.Sign < 0;
        }
        for (size_t l = 0; l < level; ++l)
          if (const int c = CompareGroupOrderKeys(a[l], b[l]); c != 0) return c < 0;
        return false;
      });
  }

  // The groups shown, in order: leaves, with the totals the depth asks for
  // (1 the grand total, 2 also the first level's subtotals, ...; negative
  // above their groups).
  [[nodiscard]] std::vector<int32_t> Shown(int64_t ADepth) const {
    std::vector<int32_t> shown;
    if (Levels == 0) return {0};
    Emit(0, std::llabs(std::clamp<int64_t>(ADepth, -Levels, Levels)), ADepth < 0, shown);
    return shown;
  }

  const TFormulaArg* FKeys;
  int32_t FHeaderRows;
  bool FFlat;
  int32_t Levels;
  std::vector<TGroupNode> Nodes;

 private:
  void Emit(int32_t ANode, int64_t ADepth, bool ATop, std::vector<int32_t>& AShown) const {
    const TGroupNode& node = Nodes[static_cast<size_t>(ANode)];
    if (node.Children.empty()) {
      AShown.push_back(ANode);
      return;
    }
    const bool total = ANode == 0 ? ADepth >= 1 : node.Level <= ADepth - 1;
    if (total && ATop) AShown.push_back(ANode);
    for (int32_t child : node.Children) Emit(child, ADepth, ATop, AShown);
    if (total && !ATop) AShown.push_back(ANode);
  }

  std::unordered_map<std::u16string, int32_t> FIndex;
  std::u16string FKey;
};

// The sort keys of an argument: whole numbers 1 .. AColumns, negative descending.
bool ReadGroupSort(const TFormulaArg& AArg, int32_t AColumns, std::vector<TGroupSortKey>& AKeys) {
  return ForEachCell(AsRangeArg(AArg), [&](const TCellValue& AValue) {
    double n = 0;
    if (AValue.Kind == cvkError || !TryValueToNumber(AValue, n) || !(std::fabs(n) < AColumns + 1.0)) return false;
    const auto column = static_cast<int64_t>(n);
    if (column == 0 || std::llabs(column) > AColumns) return false;
    AKeys.push_back(TGroupSortKey{static_cast<int32_t>(std::llabs(column)), column < 0 ? -1 : 1});
    return true;
  });
}

// The arguments of GROUPBY and PIVOTBY, by position (PIVOTBY's order).
struct TGroupCallArgs {
  int32_t ColKeys = -1;  // -1 for GROUPBY
  int32_t Values = 1, Function = 2, Headers = 3, RowDepth = 4, RowSort = 5, ColDepth = -1, ColSort = -1, Filter = 6,
          Relationship = 7;
};

TFormulaArg EvalGroups(const TBuiltinCall& ACall, const TGroupCallArgs& AAt) {
  const TFormulaArg rowKeys = AsRangeArg(ACall.Args[0]).Materialized();
  const TFormulaArg colKeys = AAt.ColKeys >= 0 ? AsRangeArg(ACall.Arg(static_cast<size_t>(AAt.ColKeys))).Materialized()
                                               : TFormulaArg();
  const TFormulaArg values = AsRangeArg(ACall.Arg(static_cast<size_t>(AAt.Values))).Materialized();
  const ILambdaClosurePtr& function = ACall.Arg(static_cast<size_t>(AAt.Function)).Lambda;
  const bool pivot = AAt.ColKeys >= 0;
  const int32_t rows = rowKeys.RowCount;
  if (ACall.Context.Lambdas == nullptr || rows < 1 || values.RowCount != rows || (pivot && colKeys.RowCount != rows))
    return GroupError(ceValue);
  const int32_t rowLevels = rowKeys.ColCount, colLevels = pivot ? colKeys.ColCount : 0, width = values.ColCount;
  if (rowLevels < 1 || width < 1 || (pivot && colLevels < 1)) return GroupError(ceValue);

  // Headers: 0 none, 1 present and hidden, 2 none but named, 3 present and
  // shown; omitted: present when the values start with a text over a number,
  // shown when an axis has several levels.
  int64_t headerMode = ACall.Has(static_cast<size_t>(AAt.Headers)) ? ACall.Int(static_cast<size_t>(AAt.Headers)) : -1;
  if (headerMode < -1 || headerMode > 3) return GroupError(ceValue);
  if (headerMode == -1) {
    const bool present = rows > 1 && HeldCell(values, 0, 0).Kind == cvkText && HeldCell(values, 1, 0).Kind == cvkNumber;
    headerMode = !present ? 0 : (rowLevels > 1 || colLevels > 1 ? 3 : 1);
  }
  const int32_t headerRows = headerMode == 1 || headerMode == 3 ? 1 : 0;
  const bool showHeaders = headerMode >= 2;
  const int32_t dataRows = rows - headerRows;
  if (dataRows < 1) return GroupError(ceValue);

  const auto depth = [&](int32_t AIndex, int32_t ALevels) -> int64_t {
    return AIndex >= 0 && ACall.Has(static_cast<size_t>(AIndex)) ? ACall.Int(static_cast<size_t>(AIndex)) : ALevels;
  };
  const int64_t relationship = ACall.Has(static_cast<size_t>(AAt.Relationship)) ? ACall.Int(static_cast<size_t>(AAt.Relationship)) : 0;
  if (relationship != 0 && relationship != 1) return GroupError(ceValue);
  const bool flat = relationship == 1;  // a table: no subtotals, keys sorted as tuples

  std::vector<TGroupSortKey> rowSort, colSort;
  if (ACall.Has(static_cast<size_t>(AAt.RowSort)) &&
      !ReadGroupSort(ACall.Arg(static_cast<size_t>(AAt.RowSort)), rowLevels + width, rowSort))
    return GroupError(ceValue);
  if (AAt.ColSort >= 0 && ACall.Has(static_cast<size_t>(AAt.ColSort)) &&
      !ReadGroupSort(ACall.Arg(static_cast<size_t>(AAt.ColSort)), colLevels + width, colSort))
    return GroupError(ceValue);

  // The filter: a row of the data (or of the whole arguments) is kept when its value is true.
  std::vector<bool> keep(static_cast<size_t>(dataRows), true);
  if (ACall.Has(static_cast<size_t>(AAt.Filter))) {
    const TFormulaArg filter = AsRangeArg(ACall.Arg(static_cast<size_t>(AAt.Filter))).Materialized();
    if ((filter.RowCount != rows && filter.RowCount != dataRows) || filter.ColCount != 1) return GroupError(ceValue);
    const int32_t skip = filter.RowCount == rows ? headerRows : 0;
    for (int32_t r = 0; r < dataRows; ++r) {
      bool on = false;
      keep[static_cast<size_t>(r)] = TryValueToLogical(HeldCell(filter, skip + r, 0), on) && on;
    }
  }

  TGroupAxis rowAxis(&rowKeys, headerRows, flat);
  TGroupAxis colAxis(pivot ? &colKeys : nullptr, headerRows, flat);
  std::vector<int32_t> rowLeaf(static_cast<size_t>(dataRows), -1), colLeaf(static_cast<size_t>(dataRows), 0);
  bool any = false;
  for (int32_t r = 0; r < dataRows; ++r)
    if (keep[static_cast<size_t>(r)]) {
      rowLeaf[static_cast<size_t>(r)] = rowAxis.Add(r);
      if (pivot) colLeaf[static_cast<size_t>(r)] = colAxis.Add(r);
      any = true;
    }
  if (!any) return GroupError(ceValue);

  // The data rows of every pair of a row group and a column group that share
  // any, in one array: pairs numbered densely when they are few, else hashed.
  const auto colNodes = static_cast<uint64_t>(colAxis.Nodes.size());
  const uint64_t pairSpace = static_cast<uint64_t>(rowAxis.Nodes.size()) * colNodes;
  const bool dense = pairSpace <= 4 * static_cast<uint64_t>(dataRows) + 64;
  std::vector<int32_t> pairIndex(dense ? pairSpace : 0, -1);
  std::unordered_map<uint64_t, int32_t> pairMap;
  const auto findPair = [&](int32_t ARowNode, int32_t AColNode) -> int32_t {
    const uint64_t key = static_cast<uint64_t>(ARowNode) * colNodes + static_cast<uint64_t>(AColNode);
    if (dense) return pairIndex[key];
    const auto at = pairMap.find(key);
    return at == pairMap.end() ? -1 : at->second;
  };
  std::vector<int32_t> pairStart;  // counts, then where each pair's rows start
  const auto forEachPair = [&](auto&& AVisit) {
    for (int32_t r = 0; r < dataRows; ++r) {
      if (rowLeaf[static_cast<size_t>(r)] < 0) continue;
      for (int32_t a = rowLeaf[static_cast<size_t>(r)]; a >= 0; a = rowAxis.Nodes[static_cast<size_t>(a)].Parent)
        for (int32_t b = colLeaf[static_cast<size_t>(r)]; b >= 0; b = colAxis.Nodes[static_cast<size_t>(b)].Parent)
          AVisit(r, a, b);
    }
  };
  forEachPair([&](int32_t, int32_t a, int32_t b) {
    int32_t id = findPair(a, b);
    if (id < 0) {
      id = static_cast<int32_t>(pairStart.size());
      const uint64_t key = static_cast<uint64_t>(a) * colNodes + static_cast<uint64_t>(b);
      if (dense)
        pairIndex[key] = id;
      else
        pairMap.emplace(key, id);
      pairStart.push_back(0);
    }
    ++pairStart[static_cast<size_t>(id)];
  });
  const size_t pairs = pairStart.size();
  int32_t total = 0;
  for (int32_t& start : pairStart) std::swap(start, total), total += start;
  pairStart.push_back(total);
  std::vector<int32_t> members(static_cast<size_t>(total));
  std::vector<int32_t> filled(pairStart.begin(), pairStart.end() - 1);
  forEachPair([&](int32_t r, int32_t a, int32_t b) { members[static_cast<size_t>(filled[static_cast<size_t>(findPair(a, b))]++)] = r; });

  // The function of each value column over each pair's rows.
  std::vector<TCellValue> results(pairs * static_cast<size_t>(width));
  TFormulaArgs call(1);
  for (size_t pair = 0; pair < pairs; ++pair)
    for (int32_t v = 0; v < width; ++v) {
      const auto from = static_cast<size_t>(pairStart[pair]), to = static_cast<size_t>(pairStart[pair + 1]);
      std::vector<TCellValue> group;
      group.reserve(to - from);
      for (size_t k = from; k < to; ++k) group.push_back(HeldCell(values, headerRows + members[k], v));
      call[0] = TFormulaArg::FromRange(std::move(group), static_cast<int32_t>(to - from), 1);
      results[pair * static_cast<size_t>(width) + static_cast<size_t>(v)] = ACall.Context.Lambdas->Invoke(function, call).First();
    }
  static const TCellValue kNoData;
  const auto result = [&](int32_t ARowNode, int32_t AColNode, int32_t AValue) -> const TCellValue& {
    const int32_t id = findPair(ARowNode, AColNode);
    return id < 0 ? kNoData : results[static_cast<size_t>(id) * static_cast<size_t>(width) + static_cast<size_t>(AValue)];
  };
  rowAxis.Sort(rowSort, [&](int32_t ANode, int32_t AValue) -> const TCellValue& { return result(ANode, 0, AValue); });
  colAxis.Sort(colSort, [&](int32_t ANode, int32_t AValue) -> const TCellValue& { return result(0, ANode, AValue); });
  const std::vector<int32_t> shownRows = rowAxis.Shown(depth(AAt.RowDepth, rowLevels));
  const std::vector<int32_t> shownCols = colAxis.Shown(depth(AAt.ColDepth, colLevels));

  const auto header = [&](const TFormulaArg& AArg, int32_t ACol, const char16_t* AGenerated) {
    if (headerRows > 0) return HeldCell(AArg, 0, ACol);
    std::u16string name(AGenerated);
    name += NumberToGeneralText(ACol + 1);
    return TCellValue::FromText(std::move(name));
  };
  // Heading rows: PIVOTBY's column field names when shown, its column groups'
  // labels and value names when there are several; GROUPBY's names when shown.
  const int32_t fieldRow = pivot && showHeaders ? 1 : 0;
  const int32_t valueRow = (pivot ? width > 1 : showHeaders) ? 1 : 0;
  const int64_t headingRows = fieldRow + colLevels + valueRow;
  const int64_t outCols = rowLevels + static_cast<int64_t>(shownCols.size()) * width;
  const int64_t outRows = headingRows + static_cast<int64_t>(shownRows.size());
  if (!ArrayResultFits(outRows, outCols)) return GroupError(ceNum);
  std::vector<TCellValue> out(static_cast<size_t>(outRows * outCols));
  const auto put = [&](int64_t ARow, int64_t ACol, TCellValue AValue) {
    out[static_cast<size_t>(ARow * outCols + ACol)] = std::move(AValue);
  };
  for (int32_t l = 0; l < colLevels && fieldRow > 0; ++l) put(0, rowLevels + l, header(colKeys, l, u"Col Field "));
  if (showHeaders)
    for (int32_t l = 0; l < rowLevels; ++l) put(headingRows - 1, l, header(rowKeys, l, u"Row Field "));
  for (size_t k = 0; k < shownCols.size(); ++k) {
    const int64_t col = rowLevels + static_cast<int64_t>(k) * width;
    for (int32_t l = 0; l < colLevels; ++l) put(fieldRow + l, col, colAxis.Label(shownCols[k], l));
    for (int32_t v = 0; v < width && valueRow > 0; ++v) put(headingRows - 1, col + v, header(values, v, u"Value "));
  }
  for (size_t i = 0; i < shownRows.size(); ++i) {
    const int64_t row = headingRows + static_cast<int64_t>(i);
    for (int32_t l = 0; l < rowLevels; ++l) put(row, l, rowAxis.Label(shownRows[i], l));
    for (size_t k = 0; k < shownCols.size(); ++k)
      for (int32_t v = 0; v < width; ++v)
        put(row, rowLevels + static_cast<int64_t>(k) * width + v, result(shownRows[i], shownCols[k], v));
  }
  return TFormulaArg::FromRange(std::move(out), static_cast<int32_t>(outRows), static_cast<int32_t>(outCols));
}

// GROUPBY(row_fields, values, function, [field_headers], [total_depth],
// [sort_order], [filter_array], [field_relationship]).
TFormulaArg EvalGroupBy(const TBuiltinCall& ACall) { return EvalGroups(ACall, TGroupCallArgs{}); }

// PIVOTBY(row_fields, col_fields, values, function, [field_headers],
// [row_total_depth], [row_sort_order], [col_total_depth], [col_sort_order],
// [filter_array], [relative_to]).
TFormulaArg EvalPivotBy(const TBuiltinCall& ACall) {
  return EvalGroups(ACall, TGroupCallArgs{1, 2, 3, 4, 5, 6, 7, 8, 9, -1});
}

constexpr TParam pGroupOption = pInteger.First().Opt(0);

constexpr TBuiltinFunction kGroupByFunctions[] = {
    {u"GROUPBY", nullptr,
     Params(pArray, pArray, pLambda, pGroupOption, pGroupOption, pArray.Opt(), pArray.Opt(), pGroupOption),
     &EvalGroupBy},
    {u"PIVOTBY", nullptr,
     Params(pArray, pArray, pArray, pLambda, pGroupOption, pGroupOption, pArray.Opt(), pGroupOption, pArray.Opt(),
            pArray.Opt(), pGroupOption),
     &EvalPivotBy},
};

}  // namespace

std::span<const TBuiltinFunction> GroupByFunctions() noexcept { return kGroupByFunctions; }

}  // namespace corvanite
