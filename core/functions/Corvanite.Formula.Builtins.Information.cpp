#include "Corvanite.Formula.Builtins.Information.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Base.Unicode.h"
#include "Corvanite.Formula.Builtins.Lookup.h"
#include "Corvanite.Formula.Builtins.Shared.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {


// ---- lookups ----------------------------------------------------------------

// Lookups compare values of one kind only: numbers with numbers, texts with
// texts ignoring case, logicals with logicals. Sorted data orders numbers
// before texts before logicals; empty cells and errors come last.
enum TKeyKind : uint8_t { kkNumber, kkText, kkLogical, kkOther };

TKeyKind KindOf(const TCellValue& AValue) noexcept {
  switch (AValue.Kind) {
    case cvkNumber: return kkNumber;
    case cvkText: return kkText;
    case cvkBoolean: return kkLogical;
    default: return kkOther;
  }
}

// The lookup value prepared once per call; an empty value looks up 0.
class TLookupKey {
 public:
  explicit TLookupKey(const TCellValue& AValue) {
    switch (AValue.Kind) {
      case cvkText:
        Kind = kkText;
        FText.emplace(AValue.Text);
        break;
      case cvkBoolean:
        Kind = kkLogical;
        Number = AValue.BooleanValue ? 1 : 0;
        break;
      case cvkNumber: Number = AValue.Number; break;
      default: break;
    }
  }

  TKeyKind Kind = kkNumber;
  double Number = 0;

  [[nodiscard]] bool Equals(const TCellValue& ACell) const {
    switch (Kind) {
      case kkNumber: return ACell.Kind == cvkNumber && ACell.Number == Number;
      case kkText: return ACell.Kind == cvkText && FText->Equals(ACell.Text);
      case kkLogical: return ACell.Kind == cvkBoolean && (ACell.BooleanValue ? 1 : 0) == Number;
      default: return false;
    }
  }
  [[nodiscard]] bool MatchesPattern(const TCellValue& ACell) const {
    if (Kind != kkText) return Equals(ACell);
    return ACell.Kind == cvkText && MatchesWildcard(FText->Folded(), ACell.Text);
  }
  // The cell against the key in sorted order: negative below, 0 equal.
  [[nodiscard]] int Compare(const TCellValue& ACell) const {
    const TKeyKind kind = KindOf(ACell);
    if (kind != Kind) return kind < Kind ? -1 : 1;
    switch (Kind) {
      case kkNumber: return ACell.Number < Number ? -1 : ACell.Number > Number ? 1 : 0;
      case kkText: return FText->CompareWith(ACell.Text);
      case kkLogical: {
        const double cell = ACell.BooleanValue ? 1 : 0;
        return cell < Number ? -1 : cell > Number ? 1 : 0;
      }
      default: return 0;
    }
  }

 private:
  std::optional<TFoldedText> FText;
};

// Match modes of XMATCH: exact, exact or next smaller, exact or next larger,
// wildcard.
enum TMatchMode : int8_t { mmExact = 0, mmSmaller = -1, mmLarger = 1, mmWildcard = 2 };

// A linear search in the given direction: the first equal cell, else the
// closest cell on the asked side (the first met of equal ones).
int32_t LinearSearch(const TFormulaArg& AArray, const TLookupKey& AKey, TMatchMode AMode, bool AReverse) {
  const int32_t count = static_cast<int32_t>(ArgCellCount(AArray));
  int32_t found = -1;
  int32_t best = -1;
  TCellValue bestCell;
  const auto visit = [&](int32_t i, const TCellValue& cell) {
    if (AMode == mmWildcard ? AKey.MatchesPattern(cell) : AKey.Equals(cell)) {
      found = i;
      return false;
    }
    if (AMode == mmSmaller || AMode == mmLarger) {
      if (KindOf(cell) != AKey.Kind) return true;
      const int side = AKey.Compare(cell);
      if ((AMode == mmSmaller && side < 0) || (AMode == mmLarger && side > 0)) {
        if (best < 0 || (AMode == mmSmaller ? TLookupKey(bestCell).Compare(cell) > 0
                                            : TLookupKey(bestCell).Compare(cell) < 0)) {
          best = i;
          bestCell = cell;
        }
      }
    }
    return true;
  };
  if (!AReverse) {
    int32_t i = 0;
    ForEachCell(AArray, [&](const TCellValue& cell) { return visit(i++, cell); });
  } else {
    for (int32_t i = count; i-- > 0;)
      if (!visit(i, ArgCellAt(AArray, static_cast<size_t>(i)))) break;
  }
  return found >= 0 ? found : best;
}

// A binary search over data sorted ascending (or descending with
// ADescending): the exact cell, else the neighbour on the asked side.
int32_t BinarySearch(const TFormulaArg& AArray, const TLookupKey& AKey, TMatchMode AMode, bool ADescending) {
  const int32_t count = static_cast<int32_t>(ArgCellCount(AArray));
  const auto at = [&](int32_t i) { return ArgCellAt(AArray, static_cast<size_t>(i)); };
  // The first position whose cell is not before the key in the sort order.
  int32_t lo = 0;
  int32_t hi = count;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int side = AKey.Compare(at(mid));
    if (ADescending ? side > 0 : side < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < count && AKey.Equals(at(lo))) return lo;
  const bool after = ADescending ? AMode == mmSmaller : AMode == mmLarger;
  const bool before = ADescending ? AMode == mmLarger : AMode == mmSmaller;
  if (after && lo < count && KindOf(at(lo)) == AKey.Kind) return lo;
  if (before && lo > 0 && KindOf(at(lo - 1)) == AKey.Kind) return lo - 1;
  return -1;
}

// ---- the pass index ------------------------------------------------------

// Exact lookups into the same cells of a sheet within one lookup pass are
// answered by a hash of each value's first position, built at the second
// lookup; what the pass keeps is bounded in cells, and an invalidation of
// the pass's lookup caches drops it.
class TExactIndex {
 public:
  explicit TExactIndex(const TFormulaArg& AArray) {
    int32_t i = 0;
    ForEachCell(AArray, [&](const TCellValue& cell) {
      switch (cell.Kind) {
        case cvkNumber: FNumbers.emplace(cell.Number, i); break;
        case cvkText: FTexts.emplace(UnicodeLowerCase(cell.Text), i); break;
        case cvkBoolean:
          if (FLogicals[cell.BooleanValue] < 0) FLogicals[cell.BooleanValue] = i;
          break;
        default: break;
      }
      ++i;
    });
  }

  [[nodiscard]] int32_t Find(const TLookupKey& AKey, const TCellValue& AValue) const {
    switch (AKey.Kind) {
      case kkNumber: {
        const auto it = FNumbers.find(AKey.Number);
        return it == FNumbers.end() ? -1 : it->second;
      }
      case kkText: {
        const auto it = FTexts.find(UnicodeLowerCase(AValue.Text));
        return it == FTexts.end() ? -1 : it->second;
      }
      case kkLogical: return FLogicals[AKey.Number != 0];
      default: return -1;
    }
  }

 private:
  std::unordered_map<double, int32_t> FNumbers;
  std::unordered_map<std::u16string, int32_t> FTexts;
  int32_t FLogicals[2] = {-1, -1};
};

constexpr size_t kMinIndexedCells = 64;
constexpr size_t kIndexBudget = size_t{2} << 20;

const TExactIndex* ExactIndexFor(const TFormulaArg& AArray) {
  struct TState {
    uint64_t Generation = 0;
    std::unordered_map<TLookupRangeKey, std::unique_ptr<TExactIndex>, TLookupRangeKeyHash> Indexes;
    std::unordered_set<TLookupRangeKey, TLookupRangeKeyHash> Seen;
    size_t Cells = 0;
  };
  thread_local TState state;
  const TFormulaCells& cells = AArray.Cells;
  if (!AArray.IsRange || !cells.IsView() || cells.size() < kMinIndexedCells || !TLookupCache::PassOpen()) return nullptr;
  if (state.Generation != TLookupCache::Generation()) {
    state = TState{};
    state.Generation = TLookupCache::Generation();
  }
  const uint64_t sheetId = cells.Reader()->SheetId(cells.SheetIndex());
  if (sheetId == 0) return nullptr;
  const TCellRange& r = cells.Range();
  const TLookupRangeKey key{sheetId, r.StartCol, r.StartRow, r.EndCol, r.EndRow};
  if (const auto it = state.Indexes.find(key); it != state.Indexes.end()) return it->second.get();
  if (state.Seen.insert(key).second || state.Cells + cells.size() > kIndexBudget) return nullptr;
  state.Cells += cells.size();
  return state.Indexes.emplace(key, std::make_unique<TExactIndex>(AArray)).first->second.get();
}

bool IsVector(const TFormulaArg& AArg) noexcept { return !AArg.IsRange || AArg.RowCount == 1 || AArg.ColCount == 1; }

TCellValue EvalXMatch(const TBuiltinCall& ACall) {
  const TFormulaArg& array = ACall.Args[1];
  const int64_t mode = ACall.Int(2);
  const int64_t search = ACall.Int(3);
  if (!IsVector(array) || mode < -1 || mode > 2 || (search != 1 && search != -1 && search != 2 && search != -2))
    return ErrorValue(ceValue);
  const TLookupKey key(ACall.Value(0));
  const auto matchMode = static_cast<TMatchMode>(mode);
  int32_t found = -1;
  if (search == 2 || search == -2) {
    found = BinarySearch(array, key, matchMode, search < 0);
  } else if (const TExactIndex* index = search == 1 && matchMode == mmExact ? ExactIndexFor(array) : nullptr) {
    found = index->Find(key, ACall.Value(0));
  } else {
    found = LinearSearch(array, key, matchMode, search < 0);
  }
  return found < 0 ? ErrorValue(ceNA) : TCellValue::FromNumber(found + 1.0);
}

// LOOKUP searches sorted data: the last cell of the key's kind not above it.
// Without a result vector a two-dimensional array is searched along its
// first row (wider than tall) or column, and answers from its last.
TCellValue EvalLookup(const TBuiltinCall& ACall) {
  const TFormulaArg& lookup = ACall.Args[1];
  const TLookupKey key(ACall.Value(0));
  const bool arrayForm = !ACall.Has(2) && !IsVector(lookup);
  const bool alongRow = arrayForm && lookup.ColCount > lookup.RowCount;
  const int32_t count =
      arrayForm ? (alongRow ? lookup.ColCount : lookup.RowCount) : static_cast<int32_t>(ArgCellCount(lookup));
  const auto at = [&](int32_t i) {
    if (!arrayForm) return ArgCellAt(lookup, static_cast<size_t>(i));
    return alongRow ? lookup.CellAt(0, i) : lookup.CellAt(i, 0);
  };
  int32_t lo = 0;
  int32_t hi = count;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (key.Compare(at(mid)) <= 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  int32_t found = lo - 1;
  while (found >= 0 && KindOf(at(found)) != key.Kind) --found;
  if (found < 0) return ErrorValue(ceNA);
  if (arrayForm) return alongRow ? lookup.CellAt(lookup.RowCount - 1, found) : lookup.CellAt(found, lookup.ColCount - 1);
  const TFormulaArg& result = ACall.Has(2) ? ACall.Args[2] : lookup;
  if (static_cast<size_t>(found) >= ArgCellCount(result)) return ErrorValue(ceRef);
  return ArgCellAt(result, static_cast<size_t>(found));
}

// ---- references ---------------------------------------------------------

TCellValue EvalAddress(const TBuiltinCall& ACall) {
  const int64_t row = ACall.Int(0);
  const int64_t col = ACall.Int(1);
  const int64_t mode = ACall.Int(2);
  if (row < 1 || row > kMaxRows || col < 1 || col > kMaxCols || mode < 1 || mode > 4) return ErrorValue(ceValue);
  const bool absRow = mode == 1 || mode == 2;
  const bool absCol = mode == 1 || mode == 3;
  std::u16string out;
  if (ACall.Has(4)) {
    const std::u16string sheet = ACall.Text(4);
    if (!sheet.empty()) {
      out = QuoteSheetNameIfNeeded(sheet);
      out += u'!';
    }
  }
  if (ACall.Bool(3)) {
    if (absCol) out += u'$';
    out += ColToLetters(static_cast<int32_t>(col));
    if (absRow) out += u'$';
    out += IntToText(row);
  } else {
    const auto part = [&](char16_t ALetter, int64_t AValue, bool AAbsolute) {
      out += ALetter;
      if (!AAbsolute) out += u'[';
      out += IntToText(AValue);
      if (!AAbsolute) out += u']';
    };
    part(u'R', row, absRow);
    part(u'C', col, absCol);
  }
  return TCellValue::FromText(std::move(out));
}

TCellValue EvalAreas(const TBuiltinCall&) { return TCellValue::FromNumber(1); }

// The sheet a reference argument points into: its own sheet, the evaluating
// one when it names none.
TWorksheet* OriginSheet(const TBuiltinCall& ACall, const TFormulaArg& AArg) {
  if (AArg.OriginSheetIndex >= 0 && ACall.Context.Workbook != nullptr)
    return ACall.Context.Workbook->GetSheet(AArg.OriginSheetIndex);
  return ACall.Context.Sheet;
}

// The formula of the referenced cell, or nothing.
std::optional<std::u16string> ReferencedFormula(const TBuiltinCall& ACall) {
  if (!ACall.Has(0) || !ACall.Args[0].HasOrigin) return std::nullopt;
  const TFormulaArg& arg = ACall.Args[0];
  const TWorksheet* sheet = OriginSheet(ACall, arg);
  if (sheet == nullptr) return std::nullopt;
  const TCell cell = sheet->GetCellAt(arg.OriginCol, arg.OriginRow);
  if (cell.Value.Kind != cvkFormula) return std::nullopt;
  return cell.Value.Formula;
}

TCellValue EvalFormulaText(const TBuiltinCall& ACall) {
  std::optional<std::u16string> formula = ReferencedFormula(ACall);
  return formula ? TCellValue::FromText(std::move(*formula)) : ErrorValue(ceNA);
}

TCellValue EvalIsFormula(const TBuiltinCall& ACall) { return TCellValue::FromBoolean(ReferencedFormula(ACall).has_value()); }

// A reference is an argument that came from cells; an array constant or a
// computed array is none.
TCellValue EvalIsRef(const TBuiltinCall& ACall) {
  return TCellValue::FromBoolean(ACall.Has(0) && ACall.Args[0].HasOrigin);
}

TCellValue EvalHyperlink(const TBuiltinCall& ACall) {
  if (ACall.Has(1)) return ACall.Value(1);
  return TCellValue::FromText(ACall.Text(0));
}

// Without an argument the evaluating sheet; a reference gives its sheet, a
// text the sheet of that name.
TCellValue EvalSheet(const TBuiltinCall& ACall) {
  if (!ACall.Has(0)) return TCellValue::FromNumber(std::max(ACall.Context.SheetIndex, 0) + 1.0);
  const TFormulaArg& arg = ACall.Args[0];
  if (arg.HasOrigin) {
    const int32_t index = arg.OriginSheetIndex >= 0 ? arg.OriginSheetIndex : ACall.Context.SheetIndex;
    return TCellValue::FromNumber(std::max(index, 0) + 1.0);
  }
  const TCellValue value = arg.First();
  if (value.Kind == cvkText && ACall.Context.Workbook != nullptr) {
    const TWorkbook& book = *ACall.Context.Workbook;
    const TFoldedText name(value.Text);
    for (int32_t i = 0; i < book.SheetCount(); ++i)
      if (name.Equals(book.GetSheet(i)->Name)) return TCellValue::FromNumber(i + 1.0);
  }
  return ErrorValue(ceNA);
}

// Without an argument the workbook's sheets; a reference spans one sheet.
TCellValue EvalSheets(const TBuiltinCall& ACall) {
  if (ACall.Has(0) || ACall.Context.Workbook == nullptr) return TCellValue::FromNumber(1);
  return TCellValue::FromNumber(ACall.Context.Workbook->SheetCount());
}

TCellValue EvalErrorType(const TBuiltinCall& ACall) {
  const TCellValue value = ACall.Value(0);
  if (value.Kind != cvkError) return ErrorValue(ceNA);
  switch (value.ErrorCode) {
    case ceNull: return TCellValue::FromNumber(1);
    case ceDiv0: return TCellValue::FromNumber(2);
    case ceValue: return TCellValue::FromNumber(3);
    case ceRef: return TCellValue::FromNumber(4);
    case ceName: return TCellValue::FromNumber(5);
    case ceNum: return TCellValue::FromNumber(6);
    case ceSpill: return TCellValue::FromNumber(9);
    default: return TCellValue::FromNumber(7);
  }
}

constexpr TBuiltinFunction kInformationFunctions[] = {
    {u"ADDRESS", &EvalAddress, Params(pInteger, pInteger, pInteger.Opt(1), pLogical.Opt(1), pText.Opt())},
    {u"AREAS", &EvalAreas, Params(pRef.Errors().Refs().Opt())},
    {u"FORMULATEXT", &EvalFormulaText, Params(pRef.Opt())},
    {u"HYPERLINK", &EvalHyperlink, Params(pValue, pValue.Opt())},
    {u"XMATCH", &EvalXMatch, Params(pValue, pRef, pInteger.Opt(0), pInteger.Opt(1))},
    {u"LOOKUP", &EvalLookup, Params(pValue, pRef, pRef.Opt())},
    {u"SHEET", &EvalSheet, Params(pRef.Opt())},
    {u"SHEETS", &EvalSheets, Params(pRef.Opt())},
    {u"ERROR.TYPE", &EvalErrorType, Params(pValue.Errors().Opt())},
    {u"ISFORMULA", &EvalIsFormula, Params(pRef.Errors().Opt())},
    {u"ISREF", &EvalIsRef, Params(pRef.Errors().Opt())},
};

}  // namespace

std::span<const TBuiltinFunction> InformationFunctions() noexcept { return kInformationFunctions; }

}  // namespace corvanite
