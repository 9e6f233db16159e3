#include "Corvanite.Formula.Builtins.Lookup.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"

namespace corvanite {

namespace {

TCellValue ErrorValue(TCellErrorCode ACode) { return TCellValue::FromError(ACode); }

const TCellValue& RefError() {
  static const TCellValue kRef = TCellValue::FromError(ceRef);
  return kRef;
}

// ---- value equality -------------------------------------------------------

// A lookup value prepared once per call: its number when it converts, and
// its display text in upper case when a comparison needs it.
class TLookupKey {
 public:
  explicit TLookupKey(const TCellValue& AValue) : FValue(AValue) { IsNumber = TryValueToNumber(AValue, Number); }

  bool IsNumber = false;
  double Number = 0;

  [[nodiscard]] const std::u16string& UpperText() const {
    if (!FTextDone) {
      FText = AsciiUpperCase(FValue.ToDisplayString());
      FTextDone = true;
    }
    return FText;
  }

 private:
  const TCellValue& FValue;
  mutable std::u16string FText;
  mutable bool FTextDone = false;
};

bool DisplayEquals(const TCellValue& ACell, const TLookupKey& AKey) {
  if (ACell.Kind == cvkText) return SameTextAscii(ACell.Text, AKey.UpperText());
  return SameTextAscii(ACell.ToDisplayString(), AKey.UpperText());
}

// Every Stride-th cell of an array from the first, Count of them; positions
// past the array's cells read as #REF! as CellAt does.
struct TLookupLine {
  const TFormulaArg* Arg = nullptr;
  int32_t Stride = 1;
  int32_t Count = 0;

  // The rectangle of the sheet whose row-major cells are the line's, for a
  // view whose line runs down its first column, along its first row or
  // through all its cells.
  [[nodiscard]] bool ViewRect(TCellRange& ARect) const noexcept {
    const TFormulaCells& cells = Arg->Cells;
    if (!cells.IsView() || Count <= 0) return false;
    const TCellRange& r = cells.Range();
    const int64_t rows = int64_t{r.EndRow} - r.StartRow + 1;
    const int64_t cols = int64_t{r.EndCol} - r.StartCol + 1;
    ARect = r;
    if (Stride == cols && Count <= rows) {
      ARect.EndCol = r.StartCol;
      ARect.EndRow = r.StartRow + Count - 1;
      return true;
    }
    if (Stride == 1 && Count <= cols) {
      ARect.EndCol = r.StartCol + Count - 1;
      ARect.EndRow = r.StartRow;
      return true;
    }
    return Stride == 1 && Count == rows * cols;
  }

  // Calls AVisit(position, const TCellValue&) in order while it returns true.
  template <typename F>
  void ForEach(F&& AVisit) const {
    const TFormulaCells& cells = Arg->Cells;
    if (const std::vector<TCellValue>* values = cells.Values()) {
      for (int32_t i = 0; i < Count; ++i) {
        const size_t at = static_cast<size_t>(i) * static_cast<size_t>(Stride);
        if (!AVisit(i, at < values->size() ? (*values)[at] : RefError())) return;
      }
      return;
    }
    TCellRange rect;
    if (!ViewRect(rect)) {
      for (int32_t i = 0; i < Count; ++i) {
        const TCellValue value = cells.At(static_cast<size_t>(i) * static_cast<size_t>(Stride));
        if (!AVisit(i, value)) return;
      }
      return;
    }
    struct TSink final : TFormulaCellSink {
      F& Visit;
      int32_t Position = 0;
      TCellValue NumberValue = TCellValue::FromNumber(0);
      explicit TSink(F& AVisit2) noexcept : Visit(AVisit2) {}
      bool Number(double ANumber) override {
        NumberValue.Number = ANumber;
        return Visit(Position++, std::as_const(NumberValue));
      }
      bool Value(const TCellValue& AValue) override { return Visit(Position++, AValue); }
    } sink(AVisit);
    cells.Reader()->VisitCells(cells.SheetIndex(), rect, sink);
  }
};

// Answers the three lookup questions over one line with hash maps and a
// sorted copy of its numbers; each part is built on first use, from the line
// at hand, which reads the same cells as the line the index was made for.
class TLookupIndex {
 public:
  explicit TLookupIndex(int32_t ACount) : FCount(ACount) {}

  [[nodiscard]] size_t Size() const noexcept { return static_cast<size_t>(FCount); }

  // The first position equal to the key (value equality), -1 when none.
  int32_t FirstEqual(const TLookupLine& ALine, const TLookupKey& AKey) {
    BuildEquality(ALine);
    if (!AKey.IsNumber) {
      BuildAllTexts(ALine);
      const auto it = FAllTexts.find(AKey.UpperText());
      return it == FAllTexts.end() ? -1 : it->second;
    }
    int32_t best = -1;
    if (const auto it = FNumbers.find(AKey.Number); it != FNumbers.end()) best = it->second;
    if (FOtherTexts.empty()) return best;
    if (const auto it = FOtherTexts.find(AKey.UpperText()); it != FOtherTexts.end())
      if (best < 0 || it->second < best) best = it->second;
    return best;
  }

  // The position of the largest number not above ANumber, the last of equal ones.
  int32_t LastNotGreater(const TLookupLine& ALine, double ANumber) {
    if (std::isnan(ANumber)) return -1;
    BuildSorted(ALine);
    const auto it = std::upper_bound(FSorted.begin(), FSorted.end(), ANumber,
                                     [](double x, const std::pair<double, int32_t>& e) { return x < e.first; });
    return it == FSorted.begin() ? -1 : std::prev(it)->second;
  }

  // The position of the smallest number not below ANumber, the last of equal ones.
  int32_t LastNotSmaller(const TLookupLine& ALine, double ANumber) {
    if (std::isnan(ANumber)) return -1;
    BuildSorted(ALine);
    const auto lo = std::lower_bound(FSorted.begin(), FSorted.end(), ANumber,
                                     [](const std::pair<double, int32_t>& e, double x) { return e.first < x; });
    if (lo == FSorted.end()) return -1;
    const double found = lo->first;
    const auto hi = std::upper_bound(lo, FSorted.end(), found,
                                     [](double x, const std::pair<double, int32_t>& e) { return x < e.first; });
    return std::prev(hi)->second;
  }

 private:
  void BuildEquality(const TLookupLine& ALine) {
    if (FEqualityBuilt) return;
    FEqualityBuilt = true;
    ALine.ForEach([&](int32_t i, const TCellValue& cell) {
      double number = 0;
      if (TryValueToNumber(cell, number)) {
        if (!std::isnan(number)) FNumbers.emplace(number, i);  // keeps the first
      } else {
        FOtherTexts.emplace(AsciiUpperCase(cell.Kind == cvkText ? cell.Text : cell.ToDisplayString()), i);
      }
      return true;
    });
  }

  void BuildAllTexts(const TLookupLine& ALine) {
    if (FAllTextsBuilt) return;
    FAllTextsBuilt = true;
    ALine.ForEach([&](int32_t i, const TCellValue& cell) {
      FAllTexts.emplace(AsciiUpperCase(cell.Kind == cvkText ? cell.Text : cell.ToDisplayString()), i);
      return true;
    });
  }

  void BuildSorted(const TLookupLine& ALine) {
    if (FSortedBuilt) return;
    FSortedBuilt = true;
    ALine.ForEach([&](int32_t i, const TCellValue& cell) {
      double number = 0;
      if (TryValueToNumber(cell, number) && !std::isnan(number)) FSorted.emplace_back(number, i);
      return true;
    });
    std::sort(FSorted.begin(), FSorted.end(), [](const auto& a, const auto& b) {
      return a.first < b.first || (a.first == b.first && a.second < b.second);
    });
  }

  int32_t FCount;
  bool FEqualityBuilt = false;
  bool FAllTextsBuilt = false;
  bool FSortedBuilt = false;
  std::unordered_map<double, int32_t> FNumbers;
  std::unordered_map<std::u16string, int32_t> FOtherTexts;
  std::unordered_map<std::u16string, int32_t> FAllTexts;
  std::vector<std::pair<double, int32_t>> FSorted;
};

// ---- the pass cache -------------------------------------------------------

// Shorter lines are scanned directly: indexing them saves less than it costs.
constexpr size_t kMinIndexedCells = 64;
// Bound on what a pass keeps, in cells.
constexpr size_t kIndexBudget = size_t{2} << 20;

// A line of a sheet: the rectangle whose row-major cells it holds.
using TRangeKey = TLookupRangeKey;
using TRangeKeyHash = TLookupRangeKeyHash;

struct TLookupCacheState {
  int32_t PassDepth = 0;
  uint64_t Generation = 0;
  uint64_t LocaleVersion = 0;
  std::unordered_map<TRangeKey, std::unique_ptr<TLookupIndex>, TRangeKeyHash> Indexes;
  std::unordered_set<TRangeKey, TRangeKeyHash> LinesSeen;  // lines looked up once
  size_t IndexCells = 0;

  void Clear() noexcept {
    Indexes.clear();
    LinesSeen.clear();
    IndexCells = 0;
    ++Generation;
  }
};

TLookupCacheState& CacheState() noexcept {
  static TLookupCacheState state;
  return state;
}

// Display texts and number reading follow the locale: a change of it
// mid-pass drops what was kept.
TLookupCacheState* OpenCache() noexcept {
  TLookupCacheState& state = CacheState();
  if (state.PassDepth <= 0) return nullptr;
  const uint64_t locale = LocaleSettingsVersion();
  if (state.LocaleVersion != locale) {
    state.Clear();
    state.LocaleVersion = locale;
  }
  return &state;
}

// The index over a line of a sheet when it is worth keeping: in an open
// pass, from the second lookup into the same cells on. Null: scan the line.
TLookupIndex* IndexFor(const TLookupLine& ALine) {
  if (static_cast<size_t>(ALine.Count) < kMinIndexedCells) return nullptr;
  TLookupCacheState* state = OpenCache();
  if (state == nullptr) return nullptr;
  TCellRange rect;
  if (!ALine.ViewRect(rect)) return nullptr;
  const TFormulaCells& cells = ALine.Arg->Cells;
  const uint64_t sheetId = cells.Reader()->SheetId(cells.SheetIndex());
  if (sheetId == 0) return nullptr;
  const TRangeKey key{sheetId, rect.StartCol, rect.StartRow, rect.EndCol, rect.EndRow};
  if (const auto it = state->Indexes.find(key); it != state->Indexes.end()) return it->second.get();
  if (state->LinesSeen.insert(key).second) return nullptr;
  if (state->IndexCells + static_cast<size_t>(ALine.Count) > kIndexBudget) return nullptr;
  state->IndexCells += static_cast<size_t>(ALine.Count);
  return state->Indexes.emplace(key, std::make_unique<TLookupIndex>(ALine.Count)).first->second.get();
}

// ---- the searches ---------------------------------------------------------

// The first position equal to the key, or with AApproximate and no equal
// cell the largest number not above the key's (the last of equal ones).
// A scan stops at the first equal cell; an index answers the same.
int32_t FindInLine(const TLookupLine& ALine, const TCellValue& AValue, bool AApproximate) {
  const TLookupKey key(AValue);
  if (TLookupIndex* index = IndexFor(ALine)) {
    const int32_t exact = index->FirstEqual(ALine, key);
    if (exact >= 0 || !AApproximate || !key.IsNumber) return exact;
    return index->LastNotGreater(ALine, key.Number);
  }
  int32_t found = -1;
  int32_t best = -1;
  double bestNumber = 0;
  ALine.ForEach([&](int32_t i, const TCellValue& cell) {
    double number = 0;
    if (key.IsNumber && TryValueToNumber(cell, number)) {
      if (number == key.Number) {
        found = i;
        return false;
      }
      if (AApproximate && number <= key.Number && (best < 0 || number >= bestNumber)) {
        best = i;
        bestNumber = number;
      }
    } else if (DisplayEquals(cell, key)) {
      found = i;
      return false;
    }
    return true;
  });
  return found >= 0 ? found : best;
}

// MATCH's ordered types: the largest number not above (AAbove false) or the
// smallest not below (AAbove true) the key's, the last of equal ones.
int32_t FindOrdered(const TLookupLine& ALine, const TCellValue& AValue, bool AAbove) {
  double target = 0;
  if (!TryValueToNumber(AValue, target)) return -1;
  if (TLookupIndex* index = IndexFor(ALine))
    return AAbove ? index->LastNotSmaller(ALine, target) : index->LastNotGreater(ALine, target);
  int32_t best = -1;
  double bestNumber = 0;
  ALine.ForEach([&](int32_t i, const TCellValue& cell) {
    double number = 0;
    if (!TryValueToNumber(cell, number)) return true;
    const bool candidate = AAbove ? number >= target : number <= target;
    if (candidate && (best < 0 || (AAbove ? number <= bestNumber : number >= bestNumber))) {
      best = i;
      bestNumber = number;
    }
    return true;
  });
  return best;
}

// ---- the functions --------------------------------------------------------

// VLOOKUP and HLOOKUP: the table's first column (first row) searched, the
// result read from the indexed column (row) of the matching row (column).
TCellValue EvalTableLookup(const TBuiltinCall& ACall, bool AVertical) {
  const TFormulaArg& table = ACall.Args[1];
  const int32_t across = AVertical ? table.ColCount : table.RowCount;
  const int32_t along = AVertical ? table.RowCount : table.ColCount;
  if (!table.IsRange || across < 1) return ErrorValue(ceRef);
  const int64_t index = ACall.Int(2);
  if (index < 1 || index > across) return ErrorValue(ceRef);
  const TLookupLine line{&table, AVertical ? table.ColCount : 1, along};
  const int32_t found = FindInLine(line, ACall.Value(0), ACall.Bool(3));
  if (found < 0) return ErrorValue(ceNA);
  const int32_t other = static_cast<int32_t>(index - 1);
  return AVertical ? table.CellAt(found, other) : table.CellAt(other, found);
}

TCellValue EvalVLookup(const TBuiltinCall& ACall) { return EvalTableLookup(ACall, true); }
TCellValue EvalHLookup(const TBuiltinCall& ACall) { return EvalTableLookup(ACall, false); }

// A row or column number of 0 (or an omitted one) takes every row or
// column; a single number into one row picks a column. The result is the
// part of the reference (a reference itself when the array was one).
TFormulaArg EvalIndex(const TBuiltinCall& ACall) {
  const TFormulaArg& array = ACall.Args[0];
  int64_t row = ACall.Int(1);
  int64_t col = ACall.Int(2);
  if (!array.IsRange) {
    if (row > 1 || col > 1) return TFormulaArg::FromScalar(ErrorValue(ceRef));
    return array;
  }
  if (ACall.Count() < 3 && array.RowCount == 1 && array.ColCount > 1) std::swap(row, col);
  if (row < 0 || col < 0) return TFormulaArg::FromScalar(ErrorValue(ceValue));
  if (row > array.RowCount || col > array.ColCount) return TFormulaArg::FromScalar(ErrorValue(ceRef));
  const int32_t top = row == 0 ? 0 : static_cast<int32_t>(row - 1);
  const int32_t left = col == 0 ? 0 : static_cast<int32_t>(col - 1);
  return SubArrayArg(array, top, left, row == 0 ? array.RowCount : 1, col == 0 ? array.ColCount : 1);
}

// The cells of an array in row-major order, as one line.
TLookupLine RowMajorLine(const TFormulaArg& ARange) {
  const int64_t count = static_cast<int64_t>(ARange.RowCount) * ARange.ColCount;
  return TLookupLine{&ARange, 1, static_cast<int32_t>(std::clamp<int64_t>(count, 0, INT32_MAX))};
}

TCellValue EvalMatch(const TBuiltinCall& ACall) {
  const int64_t type = ACall.Int(2);
  const TFormulaArg array = AsRangeArg(ACall.Args[1]);
  const TLookupLine line = RowMajorLine(array);
  const TCellValue value = ACall.Value(0);
  const int32_t found = type == 0 ? FindInLine(line, value, false) : FindOrdered(line, value, type != 1);
  return found < 0 ? ErrorValue(ceNA) : TCellValue::FromNumber(found + 1.0);
}

// The result is the row (for a lookup down a column) or the column (along a
// row) of the result array that matches, a reference when that array is one.
TFormulaArg EvalXLookup(const TBuiltinCall& ACall) {
  const TFormulaArg lookup = AsRangeArg(ACall.Args[1]);
  const int32_t found = FindInLine(RowMajorLine(lookup), ACall.Value(0), false);
  if (found < 0) return TFormulaArg::FromScalar(ACall.Has(3) ? ACall.Value(3) : ErrorValue(ceNA));
  const TFormulaArg& result = ACall.Args[2];
  if (!result.IsRange) return found == 0 ? result : TFormulaArg::FromScalar(ErrorValue(ceValue));
  const bool down = lookup.ColCount == 1 && lookup.RowCount > 1;
  const bool along = lookup.RowCount == 1 && lookup.ColCount > 1;
  if (down || (!along && result.ColCount == 1)) {
    if (found >= result.RowCount) return TFormulaArg::FromScalar(ErrorValue(ceValue));
    return SubArrayArg(result, found, 0, 1, result.ColCount);
  }
  if (found >= result.ColCount) return TFormulaArg::FromScalar(ErrorValue(ceValue));
  return SubArrayArg(result, 0, found, result.RowCount, 1);
}

TCellValue EvalRows(const TBuiltinCall& ACall) {
  const TFormulaArg& arg = ACall.Args[0];
  return TCellValue::FromNumber(arg.IsRange ? arg.RowCount : 1);
}

TCellValue EvalColumns(const TBuiltinCall& ACall) {
  const TFormulaArg& arg = ACall.Args[0];
  return TCellValue::FromNumber(arg.IsRange ? arg.ColCount : 1);
}

// The evaluator computes ROW and COLUMN from the reference as written; a call
// that still reaches the library reads what the arguments carry.
TCellValue EvalRowOrColumn(const TBuiltinCall& ACall, bool ARow) {
  if (!ACall.Has(0)) return TCellValue::FromNumber(std::max(ARow ? ACall.Context.EvalRow : ACall.Context.EvalCol, 1));
  const TFormulaArg& arg = ACall.Args[0];
  if (!arg.HasOrigin) return TCellValue::FromNumber(1);
  return TCellValue::FromNumber(ARow ? arg.OriginRow : arg.OriginCol);
}

TCellValue EvalRow(const TBuiltinCall& ACall) { return EvalRowOrColumn(ACall, true); }
TCellValue EvalColumn(const TBuiltinCall& ACall) { return EvalRowOrColumn(ACall, false); }

constexpr int64_t kMaxSequenceCells = 1000000;

// Rows of the array where the include array (one column, or the array's
// shape) is true; an error there is the result.
TFormulaArg EvalFilterCall(const TBuiltinCall& ACall) {
  const TFormulaArg array = AsRangeArg(ACall.Args[0]);
  const TFormulaArg include = AsRangeArg(ACall.Args[1]);
  if (array.RowCount < 1) return TFormulaArg::FromScalar(ErrorValue(ceValue));
  const bool column = include.ColCount == 1 && include.RowCount == array.RowCount;
  const bool sameShape = include.RowCount == array.RowCount && include.ColCount == array.ColCount;
  if (!column && !sameShape) return TFormulaArg::FromScalar(ErrorValue(ceValue));
  std::vector<TCellValue> kept;
  int32_t rows = 0;
  for (int32_t r = 0; r < array.RowCount; ++r) {
    if (!include.HoldsCell(r, 0)) continue;
    const TCellValue keep = include.CellAt(r, 0);
    if (keep.Kind == cvkError) return TFormulaArg::FromScalar(keep);
    if (!IsTruthy(keep)) continue;
    ++rows;
    for (int32_t c = 0; c < array.ColCount; ++c) kept.push_back(array.CellAt(r, c));
  }
  if (rows == 0) return TFormulaArg::FromScalar(ACall.Has(2) ? ACall.Value(2) : ErrorValue(ceNA));
  return TFormulaArg::FromRange(std::move(kept), rows, array.ColCount);
}

TFormulaArg EvalSequenceCall(const TBuiltinCall& ACall) {
  const int64_t rows = ACall.Int(0);
  const int64_t cols = ACall.Int(1);
  const double start = ACall.Number(2);
  const double step = ACall.Number(3);
  if (rows < 1 || cols < 1 || rows > kMaxRows || cols > kMaxCols || rows * cols > kMaxSequenceCells)
    return TFormulaArg::FromScalar(ErrorValue(ceNum));
  const size_t count = static_cast<size_t>(rows * cols);
  std::vector<TCellValue> values;
  values.reserve(count);
  double value = start;
  for (size_t i = 0; i < count; ++i) {
    values.push_back(FiniteNumber(value));
    value += step;
  }
  return TFormulaArg::FromRange(std::move(values), static_cast<int32_t>(rows), static_cast<int32_t>(cols));
}

// In the dispatcher's order: VLOOKUP, HLOOKUP, INDEX, MATCH, ROW, COLUMN,
// then XLOOKUP, ROWS and COLUMNS; FILTER and SEQUENCE give whole arrays.
constexpr TParamList kTableLookup = Params(pValue, pRef, pInteger, pLogical.Opt(1));

constexpr TBuiltinFunction kLookupFunctions[] = {
    {u"VLOOKUP", &EvalVLookup, kTableLookup},
    {u"HLOOKUP", &EvalHLookup, kTableLookup},
    {u"INDEX", nullptr, Params(pRef, pInteger.Opt(0), pInteger.Opt(0)), &EvalIndex},
    {u"MATCH", &EvalMatch, Params(pValue, pRef, pInteger.Opt(1))},
    {u"ROW", &EvalRow, Params(pRef.Errors().Opt())},
    {u"COLUMN", &EvalColumn, Params(pRef.Errors().Opt())},
    {u"XLOOKUP", nullptr,
     Params(pValue, pRef, pRef, pValue.Errors().Opt(), pInteger.Opt(0), pInteger.Opt(1)), &EvalXLookup},
    {u"ROWS", &EvalRows, Params(pRef.Errors())},
    {u"COLUMNS", &EvalColumns, Params(pRef.Errors())},
    {u"FILTER", nullptr, Params(pRef, pRef, pValue.Errors().Opt()), &EvalFilterCall},
    {u"SEQUENCE", nullptr,
     Params(pInteger.First(), pInteger.First().Opt(1), pNumber.First().Opt(1), pNumber.First().Opt(1)),
     &EvalSequenceCall},
};

}  // namespace

std::span<const TBuiltinFunction> LookupFunctions() noexcept { return kLookupFunctions; }

TFormulaArg EvalFilter(const TFormulaArgs& AArgs) {
  return CallBuiltinFunctionArg(FindBuiltinFunction(u"FILTER"), AArgs, TFormulaContext{});
}

TFormulaArg EvalSequence(const TFormulaArgs& AArgs) {
  return CallBuiltinFunctionArg(FindBuiltinFunction(u"SEQUENCE"), AArgs, TFormulaContext{});
}

// ---- TLookupCache ---------------------------------------------------------

void TLookupCache::BeginPass() noexcept {
  TLookupCacheState& state = CacheState();
  if (state.PassDepth++ == 0) {
    state.Clear();
    state.LocaleVersion = LocaleSettingsVersion();
  }
}

void TLookupCache::EndPass() noexcept {
  TLookupCacheState& state = CacheState();
  if (state.PassDepth <= 0) return;
  if (--state.PassDepth == 0) state.Clear();
}

bool TLookupCache::PassOpen() noexcept { return CacheState().PassDepth > 0; }

void TLookupCache::Invalidate() noexcept { CacheState().Clear(); }

uint64_t TLookupCache::Generation() noexcept { return CacheState().Generation; }

size_t TLookupCache::IndexCount() noexcept { return CacheState().Indexes.size(); }

}  // namespace corvanite
