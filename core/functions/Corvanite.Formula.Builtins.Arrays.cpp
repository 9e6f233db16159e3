#include "Corvanite.Formula.Builtins.Arrays.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "Corvanite.Formula.Builtins.Math.h"

namespace corvanite {

bool ArrayResultFits(int64_t ARows, int64_t ACols) noexcept {
  return ARows >= 1 && ACols >= 1 && ARows <= kMaxRows && ACols <= kMaxCols && ARows * ACols <= kMaxArrayResultCells;
}

namespace {


// The cells of ASource (rows x cols) as a new array; ACell(r, c) gives each.
template <typename F>
TFormulaArg Build(int64_t ARows, int64_t ACols, F&& ACell) {
  if (!ArrayResultFits(ARows, ACols)) return ErrorArg(ceNum);
  std::vector<TCellValue> cells;
  cells.reserve(static_cast<size_t>(ARows * ACols));
  for (int32_t r = 0; r < ARows; ++r)
    for (int32_t c = 0; c < ACols; ++c) cells.push_back(ACell(r, c));
  return TFormulaArg::FromRange(std::move(cells), static_cast<int32_t>(ARows), static_cast<int32_t>(ACols));
}

TFormulaArg EvalTranspose(const TBuiltinCall& ACall) {
  const TFormulaArg a = AsRangeArg(ACall.Args[0]);
  return Build(a.ColCount, a.RowCount, [&](int32_t r, int32_t c) { return a.CellAt(c, r); });
}

// HSTACK and VSTACK: each argument in its own block, #N/A beside a smaller one.
TFormulaArg Stack(const TBuiltinCall& ACall, bool AHorizontal) {
  std::vector<TFormulaArg> parts;
  int64_t along = 0, across = 0;
  for (int32_t i = 0; i < ACall.Count(); ++i) {
    parts.push_back(AsRangeArg(ACall.Args[static_cast<size_t>(i)]));
    const TFormulaArg& p = parts.back();
    along += AHorizontal ? p.ColCount : p.RowCount;
    across = std::max<int64_t>(across, AHorizontal ? p.RowCount : p.ColCount);
  }
  // For each position along the stacking axis: its part and offset.
  std::vector<std::pair<int32_t, int32_t>> at;
  if (along <= kMaxArrayResultCells)
    for (size_t i = 0; i < parts.size(); ++i)
      for (int32_t k = 0; k < (AHorizontal ? parts[i].ColCount : parts[i].RowCount); ++k)
        at.emplace_back(static_cast<int32_t>(i), k);
  auto cell = [&](int32_t AAlong, int32_t AAcross) {
    const auto [part, k] = at[static_cast<size_t>(AAlong)];
    const TFormulaArg& p = parts[static_cast<size_t>(part)];
    const int32_t r = AHorizontal ? AAcross : k, c = AHorizontal ? k : AAcross;
    return p.HoldsCell(r, c) && r < p.RowCount && c < p.ColCount ? p.CellAt(r, c) : TCellValue::FromError(ceNA);
  };
  if (AHorizontal) return Build(across, along, [&](int32_t r, int32_t c) { return cell(c, r); });
  return Build(along, across, [&](int32_t r, int32_t c) { return cell(r, c); });
}

TFormulaArg EvalHStack(const TBuiltinCall& ACall) { return Stack(ACall, true); }
TFormulaArg EvalVStack(const TBuiltinCall& ACall) { return Stack(ACall, false); }

// TOROW and TOCOL: the cells row by row (column by column with the third
// argument), skipping blanks (ignore 1), errors (2) or both (3).
TFormulaArg Flatten(const TBuiltinCall& ACall, bool ARow) {
  const TFormulaArg a = AsRangeArg(ACall.Args[0]);
  const int64_t ignore = ACall.Int(1);
  if (ignore < 0 || ignore > 3) return ErrorArg(ceValue);
  const bool byCol = ACall.Bool(2);
  std::vector<TCellValue> cells;
  const int32_t outer = byCol ? a.ColCount : a.RowCount, inner = byCol ? a.RowCount : a.ColCount;
  if (static_cast<int64_t>(outer) * inner > kMaxArrayResultCells) return ErrorArg(ceNum);
  for (int32_t i = 0; i < outer; ++i)
    for (int32_t j = 0; j < inner; ++j) {
      TCellValue v = byCol ? a.CellAt(j, i) : a.CellAt(i, j);
      if ((ignore & 1) && v.Kind == cvkEmpty) continue;
      if ((ignore & 2) && v.Kind == cvkError) continue;
      cells.push_back(std::move(v));
    }
  if (cells.empty()) return ErrorArg(ceValue);
  const auto n = static_cast<int32_t>(cells.size());
  return ARow ? TFormulaArg::FromRange(std::move(cells), 1, n) : TFormulaArg::FromRange(std::move(cells), n, 1);
}

TFormulaArg EvalToRow(const TBuiltinCall& ACall) { return Flatten(ACall, true); }
TFormulaArg EvalToCol(const TBuiltinCall& ACall) { return Flatten(ACall, false); }

// The part of the array from its first (ARow0, ACol0).
TFormulaArg Part(const TFormulaArg& A, int64_t ARow0, int64_t ACol0, int64_t ARows, int64_t ACols) {
  if (ARows < 1 || ACols < 1) return ErrorArg(ceValue);
  return Build(ARows, ACols, [&](int32_t r, int32_t c) {
    return A.CellAt(static_cast<int32_t>(ARow0 + r), static_cast<int32_t>(ACol0 + c));
  });
}

TFormulaArg EvalTake(const TBuiltinCall& ACall) {
  const TFormulaArg a = AsRangeArg(ACall.Args[0]);
  const int64_t r = ACall.Int(1), c = ACall.Has(2) ? ACall.Int(2) : 0;
  if (r == 0) return ErrorArg(ceValue);
  const int64_t rows = std::min<int64_t>(std::abs(r), a.RowCount);
  const int64_t cols = c == 0 ? a.ColCount : std::min<int64_t>(std::abs(c), a.ColCount);
  return Part(a, r > 0 ? 0 : a.RowCount - rows, c >= 0 ? 0 : a.ColCount - cols, rows, cols);
}

TFormulaArg EvalDrop(const TBuiltinCall& ACall) {
  const TFormulaArg a = AsRangeArg(ACall.Args[0]);
  const int64_t r = ACall.Int(1), c = ACall.Has(2) ? ACall.Int(2) : 0;
  const int64_t dr = std::min<int64_t>(std::abs(r), a.RowCount), dc = std::min<int64_t>(std::abs(c), a.ColCount);
  return Part(a, r > 0 ? dr : 0, c > 0 ? dc : 0, a.RowCount - dr, a.ColCount - dc);
}

// The pad value: the argument's first value, #N/A when it is not given.
TCellValue PadValue(const TBuiltinCall& ACall, size_t AIndex) {
  return ACall.Has(AIndex) ? ACall.Value(AIndex) : TCellValue::FromError(ceNA);
}

TFormulaArg EvalExpand(const TBuiltinCall& ACall) {
  const TFormulaArg a = AsRangeArg(ACall.Args[0]);
  const int64_t rows = ACall.Has(1) ? ACall.Int(1) : a.RowCount;
  const int64_t cols = ACall.Has(2) ? ACall.Int(2) : a.ColCount;
  if (rows < a.RowCount || cols < a.ColCount) return ErrorArg(ceValue);
  const TCellValue pad = PadValue(ACall, 3);
  return Build(rows, cols, [&](int32_t r, int32_t c) { return r < a.RowCount && c < a.ColCount ? a.CellAt(r, c) : pad; });
}

// CHOOSEROWS and CHOOSECOLS: 1-based indexes, negative from the end.
TFormulaArg Choose(const TBuiltinCall& ACall, bool ARows) {
  const TFormulaArg a = AsRangeArg(ACall.Args[0]);
  const int32_t count = ARows ? a.RowCount : a.ColCount;
  std::vector<int32_t> picks;
  for (size_t i = 1; i < ACall.Args.size(); ++i) {
    const TFormulaArg& arg = ACall.Args[i];
    for (size_t k = 0; k < ArgCellCount(arg); ++k) {
      const TCellValue v = ArgCellAt(arg, k);
      if (v.Kind == cvkError) return TFormulaArg::FromScalar(v);
      double n = 0;
      if (!TryValueToNumber(v, n)) return ErrorArg(ceValue);
      int64_t index = static_cast<int64_t>(std::trunc(n));
      if (index < 0) index += count + 1;
      if (index < 1 || index > count) return ErrorArg(ceValue);
      picks.push_back(static_cast<int32_t>(index - 1));
      if (static_cast<int64_t>(picks.size()) > kMaxArrayResultCells) return ErrorArg(ceNum);
    }
  }
  const auto n = static_cast<int64_t>(picks.size());
  if (ARows)
    return Build(n, a.ColCount, [&](int32_t r, int32_t c) { return a.CellAt(picks[static_cast<size_t>(r)], c); });
  return Build(a.RowCount, n, [&](int32_t r, int32_t c) { return a.CellAt(r, picks[static_cast<size_t>(c)]); });
}

TFormulaArg EvalChooseRows(const TBuiltinCall& ACall) { return Choose(ACall, true); }
TFormulaArg EvalChooseCols(const TBuiltinCall& ACall) { return Choose(ACall, false); }

// WRAPROWS and WRAPCOLS: the cells row by row, ACount to a row (column).
TFormulaArg Wrap(const TBuiltinCall& ACall, bool ARows) {
  const TFormulaArg a = AsRangeArg(ACall.Args[0]);
  if (a.RowCount > 1 && a.ColCount > 1) return ErrorArg(ceValue);
  const int64_t w = ACall.Int(1);
  if (w < 1) return ErrorArg(ceValue);
  const int64_t n = static_cast<int64_t>(ArgCellCount(a));
  const int64_t lines = (n + w - 1) / w;
  const TCellValue pad = PadValue(ACall, 2);
  auto cell = [&](int64_t AIndex) { return AIndex < n ? ArgCellAt(a, static_cast<size_t>(AIndex)) : pad; };
  if (ARows) return Build(lines, w, [&](int32_t r, int32_t c) { return cell(r * w + c); });
  return Build(w, lines, [&](int32_t r, int32_t c) { return cell(c * w + r); });
}

TFormulaArg EvalWrapRows(const TBuiltinCall& ACall) { return Wrap(ACall, true); }
TFormulaArg EvalWrapCols(const TBuiltinCall& ACall) { return Wrap(ACall, false); }

TFormulaArg EvalRandArray(const TBuiltinCall& ACall) {
  const int64_t rows = ACall.Int(0), cols = ACall.Int(1);
  const double lo = ACall.Number(2), hi = ACall.Number(3);
  const bool whole = ACall.Bool(4);
  if (rows < 1 || cols < 1) return ErrorArg(ceValue);
  std::mt19937_64& random = FormulaRandomGenerator();
  if (whole) {
    // Whole draws between the truncated bounds, in either order.
    const double a = std::min(std::trunc(lo), std::trunc(hi)), b = std::max(std::trunc(lo), std::trunc(hi));
    if (a < -9.0e15 || b > 9.0e15) return ErrorArg(ceNum);
    std::uniform_int_distribution<int64_t> draw(static_cast<int64_t>(a), static_cast<int64_t>(b));
    return Build(rows, cols, [&](int32_t, int32_t) { return TCellValue::FromNumber(static_cast<double>(draw(random))); });
  }
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  return Build(rows, cols, [&](int32_t, int32_t) { return FiniteNumber(lo + unit(random) * (hi - lo)); });
}

constexpr TParam kCount = pInteger.First();
constexpr TParam kPad = pValue.Errors().First().Opt();

constexpr TBuiltinFunction kArrayBuiltins[] = {
    {u"TRANSPOSE", nullptr, Params(pArray), &EvalTranspose},
    {u"HSTACK", nullptr, Params(pArray).Repeating(1), &EvalHStack},
    {u"VSTACK", nullptr, Params(pArray).Repeating(1), &EvalVStack},
    {u"TOROW", nullptr, Params(pArray, kCount.Opt(0), pLogical.First().Opt(0)), &EvalToRow},
    {u"TOCOL", nullptr, Params(pArray, kCount.Opt(0), pLogical.First().Opt(0)), &EvalToCol},
    {u"TAKE", nullptr, Params(pArray, kCount, kCount.Opt(0)), &EvalTake},
    {u"DROP", nullptr, Params(pArray, kCount, kCount.Opt(0)), &EvalDrop},
    {u"EXPAND", nullptr, Params(pArray, kCount, kCount.Opt(0), kPad), &EvalExpand},
    {u"CHOOSEROWS", nullptr, Params(pArray, pArray).Repeating(1), &EvalChooseRows},
    {u"CHOOSECOLS", nullptr, Params(pArray, pArray).Repeating(1), &EvalChooseCols},
    {u"WRAPROWS", nullptr, Params(pArray, kCount, kPad), &EvalWrapRows},
    {u"WRAPCOLS", nullptr, Params(pArray, kCount, kPad), &EvalWrapCols},
    {u"RANDARRAY", nullptr,
     Params(kCount.Opt(1), kCount.Opt(1), pNumber.First().Opt(0), pNumber.First().Opt(1), pLogical.First().Opt(0)),
     &EvalRandArray},
};

}  // namespace

std::span<const TBuiltinFunction> ArrayFunctions() noexcept { return kArrayBuiltins; }

}  // namespace corvanite
