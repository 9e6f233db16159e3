#pragma once
// SORT, SORTBY and UNIQUE, the exchange sort that SORT, SORTBY and QUERY's
// ORDER BY share, and the identity UNIQUE and GROUPBY give values.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

// One sort key of an entry: a number, or a text compared as it is stored
// (callers fold it when the comparison ignores case).
struct TSortKey {
  bool IsNumber = false;
  bool IsEmpty = false;  // an empty cell: last in either direction
  double Number = 0;
  std::u16string Text;  // for a number, its display text (folded as texts are)
};

// One key column: a key per entry, and the direction (1 ascending, -1 descending).
struct TSortColumn {
  std::vector<TSortKey> Keys;
  int Sign = 1;
};

// Two keys: numerically when both are numbers, else by their texts.
[[nodiscard]] int CompareSortKeys(const TSortKey& A, const TSortKey& B) noexcept;

// The order in which the exchange sort (for each i, each later j: swap when
// entry i compares greater than entry j, the first key column that differs
// deciding) leaves the entries 0 .. n-1, without its n^2/2 comparisons where
// the keys allow; an empty key follows every other whatever the direction.
// ASameEntries(i, j) tells whether two entries are identical
// in every cell (their relative order is then invisible); may be null.
[[nodiscard]] std::vector<int32_t> ExchangeSortOrder(std::span<const TSortColumn> AColumns,
                                                     const std::function<bool(int32_t, int32_t)>& ASameEntries);
// The exchange sort over ranks (a lower rank sorts first), run literally and
// simulated; both give the same order.
[[nodiscard]] std::vector<int32_t> LiteralExchangeSort(std::span<const int64_t> ARanks);
[[nodiscard]] std::vector<int32_t> SimulatedExchangeSort(std::span<const int64_t> ARanks);

// Appends the value's identity and a separator to AKey: texts without case,
// a number apart from the text of its digits.
void AppendUniqueKey(const TCellValue& AValue, std::u16string& AKey);

[[nodiscard]] std::span<const TBuiltinFunction> SortGroupFunctions() noexcept;

}  // namespace corvanite
