#include "Corvanite.Formula.Builtins.SortGroup.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "Corvanite.Formula.Builtins.Arrays.h"
#include "Corvanite.Formula.Values.h"

namespace corvanite {

int CompareSortKeys(const TSortKey& A, const TSortKey& B) noexcept {
  if (A.IsNumber && B.IsNumber) return A.Number < B.Number ? -1 : (A.Number > B.Number ? 1 : 0);
  const int c = A.Text.compare(B.Text);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::vector<int32_t> LiteralExchangeSort(std::span<const int64_t> ARanks) {
  std::vector<int32_t> order(ARanks.size());
  std::iota(order.begin(), order.end(), 0);
  for (size_t i = 0; i + 1 < order.size(); ++i)
    for (size_t j = i + 1; j < order.size(); ++j)
      if (ARanks[static_cast<size_t>(order[i])] > ARanks[static_cast<size_t>(order[j])]) std::swap(order[i], order[j]);
  return order;
}

namespace {

// Minimum ranks over positions, to find the next position holding a smaller rank.
class TMinTree {
 public:
  explicit TMinTree(size_t ACount) : FSize(1) {
    while (FSize < ACount) FSize <<= 1;
    FMin.assign(2 * FSize, INT64_MAX);
  }
  void Set(size_t APos, int64_t AValue) {
    size_t at = APos + FSize;
    FMin[at] = AValue;
    for (at >>= 1; at >= 1; at >>= 1) FMin[at] = std::min(FMin[2 * at], FMin[2 * at + 1]);
  }
  // The first position after AFrom holding a value below ALimit; SIZE_MAX for none.
  [[nodiscard]] size_t FirstBelow(size_t AFrom, int64_t ALimit) const { return Find(1, 0, FSize, AFrom + 1, ALimit); }

 private:
  size_t Find(size_t ANode, size_t ALo, size_t AHi, size_t AFrom, int64_t ALimit) const {
    if (AHi <= AFrom || FMin[ANode] >= ALimit) return SIZE_MAX;
    if (AHi - ALo == 1) return ALo;
    const size_t mid = (ALo + AHi) / 2;
    const size_t left = Find(2 * ANode, ALo, mid, AFrom, ALimit);
    return left != SIZE_MAX ? left : Find(2 * ANode + 1, mid, AHi, AFrom, ALimit);
  }
  size_t FSize;
  std::vector<int64_t> FMin;
};

}  // namespace

// Each pass i of the exchange sort swaps position i with every later position
// that holds a new strict minimum: the chain of prefix minima rotates by one.
std::vector<int32_t> SimulatedExchangeSort(std::span<const int64_t> ARanks) {
  const size_t n = ARanks.size();
  std::vector<int32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  TMinTree tree(n);
  for (size_t i = 0; i < n; ++i) tree.Set(i, ARanks[i]);
  std::vector<size_t> chain;
  for (size_t i = 0; i + 1 < n; ++i) {
    chain.assign(1, i);
    int64_t least = ARanks[static_cast<size_t>(order[i])];
    for (size_t at = tree.FirstBelow(i, least); at != SIZE_MAX; at = tree.FirstBelow(at, least)) {
      chain.push_back(at);
      least = ARanks[static_cast<size_t>(order[at])];
    }
    if (chain.size() > 1) {
      const int32_t last = order[chain.back()];
      for (size_t k = chain.size() - 1; k > 0; --k) order[chain[k]] = order[chain[k - 1]];
      order[i] = last;
      for (size_t pos : chain) tree.Set(pos, ARanks[static_cast<size_t>(order[pos])]);
    }
    tree.Set(i, INT64_MIN);  // settled: never a later pass's minimum
  }
  return order;
}

namespace {

// The exchange sort's order under ACompare (negative, 0 or positive).
template <typename TCompare>
std::vector<int32_t> ExchangeOrder(size_t ACount, bool AMixed, const TCompare& ACompare,
                                   const std::function<bool(int32_t, int32_t)>& ASameEntries) {
  std::vector<int32_t> order(ACount);
  std::iota(order.begin(), order.end(), 0);
  if (AMixed) {
    // Number against text compares display texts: no strict weak order, so
    // the literal loop.
    for (size_t i = 0; i + 1 < ACount; ++i)
      for (size_t j = i + 1; j < ACount; ++j)
        if (ACompare(order[i], order[j]) > 0) std::swap(order[i], order[j]);
    return order;
  }
  std::stable_sort(order.begin(), order.end(), [&](int32_t A, int32_t B) { return ACompare(A, B) < 0; });
  std::vector<int64_t> ranks(ACount);
  bool visibleTies = false;
  for (size_t k = 0; k < ACount; ++k) {
    const bool tie = k > 0 && ACompare(order[k - 1], order[k]) == 0;
    ranks[static_cast<size_t>(order[k])] = tie ? ranks[static_cast<size_t>(order[k - 1])] : static_cast<int64_t>(k);
    if (tie && (ASameEntries == nullptr || !ASameEntries(order[k - 1], order[k]))) visibleTies = true;
  }
  // Only the order of ties can tell the sorts apart.
  if (!visibleTies) return order;
  return SimulatedExchangeSort(ranks);
}

}  // namespace

std::vector<int32_t> ExchangeSortOrder(std::span<const TSortColumn> AColumns,
                                       const std::function<bool(int32_t, int32_t)>& ASameEntries) {
  const size_t n = AColumns.empty() ? 0 : AColumns[0].Keys.size();
  bool mixed = false, empties = false;
  for (const TSortColumn& column : AColumns) {
    int kind = -1;  // of the first key that is not empty
    for (const TSortKey& key : column.Keys) {
      if (key.IsEmpty) {
        empties = true;
        continue;
      }
      if (kind < 0) kind = key.IsNumber ? 1 : 0;
      mixed = mixed || key.IsNumber != (kind == 1);
    }
  }
  const auto plain = [&](int32_t A, int32_t B) {
    for (const TSortColumn& column : AColumns) {
      const int c = CompareSortKeys(column.Keys[static_cast<size_t>(A)], column.Keys[static_cast<size_t>(B)]);
      if (c != 0) return c * column.Sign;
    }
    return 0;
  };
  if (!empties) return ExchangeOrder(n, mixed, plain, ASameEntries);
  const auto emptiesLast = [&](int32_t A, int32_t B) {
    for (const TSortColumn& column : AColumns) {
      const TSortKey& a = column.Keys[static_cast<size_t>(A)];
      const TSortKey& b = column.Keys[static_cast<size_t>(B)];
      if (a.IsEmpty || b.IsEmpty) {
        if (a.IsEmpty == b.IsEmpty) continue;
        return a.IsEmpty ? 1 : -1;
      }
      const int c = CompareSortKeys(a, b);
      if (c != 0) return c * column.Sign;
    }
    return 0;
  };
  return ExchangeOrder(n, mixed, emptiesLast, ASameEntries);
}

void AppendUniqueKey(const TCellValue& AValue, std::u16string& AKey) {
  switch (AValue.Kind) {
    case cvkEmpty: AKey += u"E"; break;
    case cvkText: AKey += u"T:"; AKey += FoldedText(AValue.Text); break;
    case cvkNumber: AKey += u"N:"; AKey += AValue.ToDisplayString(); break;
    case cvkBoolean: AKey += AValue.BooleanValue ? u"B:1" : u"B:0"; break;
    case cvkError: AKey += u"X:"; AKey += static_cast<char16_t>(u'0' + AValue.ErrorCode); break;
    default: AKey += u"O:"; AKey += AValue.ToDisplayString(); break;
  }
  AKey += u'\x01';
}

namespace {


// The key SORT and SORTBY compare: numbers (numeric texts too) by value,
// everything else by display text without case; empty cells go last.
TSortKey SortKeyOf(const TCellValue& AValue) {
  TSortKey key;
  if (AValue.Kind == cvkEmpty) {
    key.IsEmpty = true;
    return key;
  }
  key.IsNumber = AValue.Kind != cvkError && TryValueToNumber(AValue, key.Number);
  key.Text = FoldedText(AValue.ToDisplayString());
  return key;
}

bool SameCells(const TFormulaArg& A, bool AByCol, int32_t AFirst, int32_t ASecond) {
  const int32_t count = AByCol ? A.RowCount : A.ColCount;
  for (int32_t k = 0; k < count; ++k) {
    const TCellValue x = AByCol ? A.CellAt(k, AFirst) : A.CellAt(AFirst, k);
    const TCellValue y = AByCol ? A.CellAt(k, ASecond) : A.CellAt(ASecond, k);
    if (x.Kind != y.Kind || x.ToDisplayString() != y.ToDisplayString()) return false;
  }
  return true;
}

// The array's rows (columns) in the given order.
TFormulaArg Reordered(const TFormulaArg& A, bool AByCol, const std::vector<int32_t>& AOrder) {
  std::vector<TCellValue> cells;
  cells.reserve(static_cast<size_t>(A.RowCount) * static_cast<size_t>(A.ColCount));
  for (int32_t r = 0; r < A.RowCount; ++r)
    for (int32_t c = 0; c < A.ColCount; ++c)
      cells.push_back(AByCol ? A.CellAt(r, AOrder[static_cast<size_t>(c)]) : A.CellAt(AOrder[static_cast<size_t>(r)], c));
  return TFormulaArg::FromRange(std::move(cells), A.RowCount, A.ColCount);
}

bool ReadOrder(int64_t AOrder, int& ASign) {
  if (AOrder != 1 && AOrder != -1) return false;
  ASign = static_cast<int>(AOrder);
  return true;
}

TFormulaArg EvalSort(const TBuiltinCall& ACall) {
  const TFormulaArg a = AsRangeArg(ACall.Args[0]).Materialized();
  const bool byCol = ACall.Bool(3);
  const int64_t index = ACall.Int(1);
  TSortColumn column;
  if (!ReadOrder(ACall.Int(2), column.Sign)) return ErrorArg(ceValue);
  const int32_t entries = byCol ? a.ColCount : a.RowCount;
  if (index < 1 || index > (byCol ? a.RowCount : a.ColCount)) return ErrorArg(ceValue);
  column.Keys.reserve(static_cast<size_t>(entries));
  for (int32_t e = 0; e < entries; ++e)
    column.Keys.push_back(SortKeyOf(byCol ? a.CellAt(static_cast<int32_t>(index - 1), e)
                                          : a.CellAt(e, static_cast<int32_t>(index - 1))));
  const std::vector<int32_t> order = ExchangeSortOrder(
      std::span(&column, 1), [&](int32_t x, int32_t y) { return SameCells(a, byCol, x, y); });
  return Reordered(a, byCol, order);
}

// SORTBY(array, by1, [order1], by2, [order2], ...): rows by their cells in
// the by arrays' first columns, the first key that differs deciding.
TFormulaArg EvalSortBy(const TBuiltinCall& ACall) {
  const TFormulaArg a = AsRangeArg(ACall.Args[0]).Materialized();
  std::vector<TSortColumn> columns;
  for (size_t i = 1; i < ACall.Args.size(); i += 2) {
    const TFormulaArg by = AsRangeArg(ACall.Args[i]);
    if (by.RowCount != a.RowCount) return ErrorArg(ceValue);
    TSortColumn column;
    if (!ReadOrder(i + 1 < ACall.Args.size() ? ACall.Int(i + 1) : 1, column.Sign)) return ErrorArg(ceValue);
    for (int32_t r = 0; r < a.RowCount; ++r) column.Keys.push_back(SortKeyOf(by.CellAt(r, 0)));
    columns.push_back(std::move(column));
  }
  const std::vector<int32_t> order =
      ExchangeSortOrder(columns, [&](int32_t x, int32_t y) { return SameCells(a, false, x, y); });
  return Reordered(a, false, order);
}

TFormulaArg EvalUnique(const TBuiltinCall& ACall) {
  const TFormulaArg a = AsRangeArg(ACall.Args[0]).Materialized();
  const bool byCol = ACall.Bool(1), once = ACall.Bool(2);
  const int32_t entries = byCol ? a.ColCount : a.RowCount, width = byCol ? a.RowCount : a.ColCount;
  std::unordered_map<std::u16string, int32_t> first;
  std::vector<int32_t> counts(static_cast<size_t>(entries), 0);
  std::u16string key;
  for (int32_t e = 0; e < entries; ++e) {
    key.clear();
    for (int32_t k = 0; k < width; ++k) AppendUniqueKey(byCol ? a.CellAt(k, e) : a.CellAt(e, k), key);
    const auto [at, added] = first.emplace(key, e);
    ++counts[static_cast<size_t>(at->second)];
  }
  std::vector<int32_t> kept;
  for (int32_t e = 0; e < entries; ++e)
    if (once ? counts[static_cast<size_t>(e)] == 1 : counts[static_cast<size_t>(e)] > 0) kept.push_back(e);
  if (kept.empty()) return ErrorArg(ceNA);
  std::vector<TCellValue> cells;
  const auto n = static_cast<int32_t>(kept.size());
  const int32_t rows = byCol ? a.RowCount : n, cols = byCol ? n : a.ColCount;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c)
      cells.push_back(byCol ? a.CellAt(r, kept[static_cast<size_t>(c)]) : a.CellAt(kept[static_cast<size_t>(r)], c));
  return TFormulaArg::FromRange(std::move(cells), rows, cols);
}

constexpr TBuiltinFunction kSortGroupFunctions[] = {
    {u"SORT", nullptr, Params(pArray, pInteger.First().Opt(1), pInteger.First().Opt(1), pLogical.First().Opt(0)),
     &EvalSort},
    {u"SORTBY", nullptr, Params(pArray, pArray, pInteger.First().Opt(1)).Repeating(2), &EvalSortBy},
    {u"UNIQUE", nullptr, Params(pArray, pLogical.First().Opt(0), pLogical.First().Opt(0)), &EvalUnique},
};

}  // namespace

std::span<const TBuiltinFunction> SortGroupFunctions() noexcept { return kSortGroupFunctions; }

}  // namespace corvanite
