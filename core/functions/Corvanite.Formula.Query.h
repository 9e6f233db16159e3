#pragma once
// QUERY: a small query language over a block of cells.
//
//   [select * | item, ...] [where cond] [group by col, ...] [order by key, ...]
//   [limit n] [offset n] [label col 'text', ...]
//
// An item is a column or sum/avg/count/min/max(column); a column is named by
// its letters (A, B, ...), ColN, or its header text, ignoring case. A
// condition is comparisons "column op literal" (op = <> != < > <= >=; a
// literal is a 'text', a number written with ".", TRUE or FALSE) joined by
// AND, then OR. Clauses come in this order. Keywords ignore case.

#include <cstdint>
#include <span>
#include <string_view>

#include "Corvanite.Formula.Builtins.h"

namespace corvanite {

// Runs AQuery over ABlock (a range, or a single value as a 1x1 block) whose
// first AHeaderRows rows name its columns (0: the columns are Col1, Col2, ...).
// The result is a range: a header row (when AHeaderRows > 0) over the result
// rows. Errors come back as a single value: #VALUE! for a query that does not
// parse or an empty query, #N/A for an empty block or when no row results.
[[nodiscard]] TFormulaArg RunQuery(const TFormulaArg& ABlock, std::u16string_view AQuery, int64_t AHeaderRows);

// QUERY(data, query, [headers = 1]).
[[nodiscard]] std::span<const TBuiltinFunction> QueryFunctions() noexcept;

}  // namespace corvanite
