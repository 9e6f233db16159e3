#include "Corvanite.Structure.h"

#include <algorithm>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Base.Unicode.h"
#include "Corvanite.Formula.Tokenizer.h"

namespace corvanite {

int32_t ShiftIndex(int32_t AIndex, int32_t APosition, int32_t ACount, bool& ADeleted) noexcept {
  ADeleted = false;
  if (ACount == 0) return AIndex;
  const int64_t i = AIndex;
  if (ACount > 0) return i < APosition ? AIndex : static_cast<int32_t>(i + ACount);
  const int64_t last = static_cast<int64_t>(APosition) - ACount - 1;
  if (i >= APosition && i <= last) {
    ADeleted = true;
    return 0;
  }
  if (i < APosition) return AIndex;
  return static_cast<int32_t>(i + ACount);
}

bool NormalizeMoveDest(int32_t AStart, int32_t ACount, int32_t ADropPos, int32_t& AFinalStart) noexcept {
  AFinalStart = AStart;
  if (AStart < 1 || ACount < 1 || ADropPos < 1) return false;
  const int64_t end = static_cast<int64_t>(AStart) + ACount;  // one past the block
  if (ADropPos > AStart && ADropPos <= end) return false;
  AFinalStart = ADropPos > end - 1 ? static_cast<int32_t>(ADropPos - ACount) : ADropPos;
  return AFinalStart != AStart;
}

int32_t MoveIndex(int32_t AIndex, int32_t AStart, int32_t ACount, int32_t AFinalStart) noexcept {
  const int64_t i = AIndex;
  const int64_t s = AStart;
  const int64_t c = ACount;
  const int64_t f = AFinalStart;
  const int64_t e = s + c - 1;
  if (i >= s && i <= e) return static_cast<int32_t>(f + (i - s));
  if (f < s) {
    if (i >= f && i <= s - 1) return static_cast<int32_t>(i + c);
  } else if (i > e && i < f + c) {
    return static_cast<int32_t>(i - c);
  }
  return AIndex;
}

namespace {

void AxisBounds(const TCellRange& ARange, TShiftAxis AAxis, int32_t& AStart, int32_t& AEnd) noexcept {
  AStart = AAxis == saColumns ? ARange.StartCol : ARange.StartRow;
  AEnd = AAxis == saColumns ? ARange.EndCol : ARange.EndRow;
}

void SetAxisBounds(TCellRange& ARange, TShiftAxis AAxis, int32_t AStart, int32_t AEnd) noexcept {
  if (AAxis == saColumns) {
    ARange.StartCol = AStart;
    ARange.EndCol = AEnd;
  } else {
    ARange.StartRow = AStart;
    ARange.EndRow = AEnd;
  }
}

}  // namespace

TCellRange AdjustRange(const TCellRange& ARange, TShiftAxis AAxis, int32_t APosition, int32_t ACount,
                       bool& ADeleted) noexcept {
  ADeleted = false;
  TCellRange r = ARange.Normalize();
  if (ACount == 0) return r;
  int32_t a0;
  int32_t b0;
  AxisBounds(r, AAxis, a0, b0);
  int64_t a = a0;
  int64_t b = b0;
  const int64_t p = APosition;
  const int64_t n = ACount;
  bool deleted = false;
  if (n > 0) {
    if (b < p) {
      // before the insertion: unchanged
    } else if (a < p) {
      b += n;
    } else {
      a += n;
      b += n;
    }
  } else {
    const int64_t q = p - n - 1;
    if (b < p) {
      // before the deletion: unchanged
    } else if (a > q) {
      a += n;
      b += n;
    } else if (a >= p && b <= q) {
      deleted = true;
    } else if (a >= p) {
      a = p;
      b += n;
    } else if (b <= q) {
      b = p - 1;
    } else {
      b += n;
    }
  }
  if (deleted || a > b) {
    ADeleted = true;
    return r;
  }
  SetAxisBounds(r, AAxis, static_cast<int32_t>(a), static_cast<int32_t>(b));
  return r;
}

TCellRange AdjustRangeForMove(const TCellRange& ARange, TShiftAxis AAxis, int32_t AStart, int32_t ACount,
                              int32_t AFinalStart) noexcept {
  TCellRange r = ARange.Normalize();
  if (ACount < 1 || AFinalStart == AStart) return r;
  int32_t a;
  int32_t b;
  AxisBounds(r, AAxis, a, b);
  const int32_t na = MoveIndex(a, AStart, ACount, AFinalStart);
  const int32_t nb = MoveIndex(b, AStart, ACount, AFinalStart);
  SetAxisBounds(r, AAxis, na < nb ? na : nb, na < nb ? nb : na);
  return r;
}

bool ClampRangeToSheet(TCellRange& ARange, TShiftAxis AAxis) noexcept {
  int32_t a;
  int32_t b;
  AxisBounds(ARange, AAxis, a, b);
  const int32_t limit = AAxis == saColumns ? kMaxCols : kMaxRows;
  if (a > limit) return false;
  if (b > limit) SetAxisBounds(ARange, AAxis, a, limit);
  return true;
}

bool SplitSheetRefText(std::u16string_view AText, std::u16string& ASheetName, std::u16string& AFirst,
                       std::u16string& ASecond) {
  ASheetName.clear();
  AFirst.clear();
  ASecond.clear();
  const size_t bang = AText.find(u'!');
  if (bang == std::u16string_view::npos) return false;
  std::u16string_view sheet = AText.substr(0, bang);
  if (sheet.size() >= 2 && sheet.front() == u'\'' && sheet.back() == u'\'') {
    sheet = sheet.substr(1, sheet.size() - 2);
    for (size_t i = 0; i < sheet.size(); ++i) {
      ASheetName += sheet[i];
      if (sheet[i] == u'\'' && i + 1 < sheet.size() && sheet[i + 1] == u'\'') ++i;
    }
  } else {
    ASheetName.assign(sheet);
  }
  const std::u16string_view rest = AText.substr(bang + 1);
  const size_t colon = rest.find(u':');
  if (colon == std::u16string_view::npos) {
    AFirst.assign(rest);
  } else {
    AFirst.assign(rest.substr(0, colon));
    ASecond.assign(rest.substr(colon + 1));
  }
  return !AFirst.empty();
}

namespace {

// How a reference is written: "A1", whole columns "A:C" or whole rows "$1:$3".
enum TRefForm : uint8_t { rfCell, rfColumns, rfRows };

struct TRefCorner {
  int32_t Col = 0;
  int32_t Row = 0;
  bool ColAbs = false;
  bool RowAbs = false;
};

struct TRefShape {
  TRefForm Form = rfCell;
  bool IsRange = false;
  TRefCorner First;
  TRefCorner Second;
};

// "$"* letters "$"? digits, as the form wants; false for anything else.
bool ReadCorner(std::u16string_view AText, TRefForm AForm, TRefCorner& ACorner) noexcept {
  size_t i = 0;
  bool leadingDollar = false;
  while (i < AText.size() && AText[i] == u'$') {
    leadingDollar = true;
    ++i;
  }
  const size_t lettersStart = i;
  while (i < AText.size() && IsAsciiLetter(AText[i])) ++i;
  const std::u16string_view letters = AText.substr(lettersStart, i - lettersStart);
  bool middleDollar = false;
  if (!letters.empty() && i < AText.size() && AText[i] == u'$') {
    middleDollar = true;
    ++i;
  }
  int64_t row = 0;
  const size_t digitsStart = i;
  while (i < AText.size() && IsAsciiDigit(AText[i])) {
    if (row <= kMaxRows) row = row * 10 + (AText[i] - u'0');
    ++i;
  }
  const bool hasDigits = i > digitsStart;
  if (i != AText.size()) return false;
  if ((AForm != rfRows) != !letters.empty() || (AForm != rfColumns) != hasDigits) return false;
  if (!letters.empty()) {
    ACorner.Col = LettersToCol(letters);
    if (ACorner.Col < 1) return false;
    ACorner.ColAbs = leadingDollar;
  }
  if (hasDigits) {
    if (row < 1 || row > kMaxRows) return false;
    ACorner.Row = static_cast<int32_t>(row);
    ACorner.RowAbs = letters.empty() ? leadingDollar : middleDollar;
  }
  return true;
}

TRefForm FormOf(std::u16string_view APart) noexcept {
  bool letters = false;
  bool digits = false;
  for (const char16_t c : APart) {
    letters = letters || IsAsciiLetter(c);
    digits = digits || IsAsciiDigit(c);
  }
  if (letters && !digits) return rfColumns;
  if (digits && !letters) return rfRows;
  return rfCell;
}

bool IsQualified(const TFormulaToken& AToken) noexcept {
  return AToken.Kind == ftSheetRef || !AToken.SheetName.empty() || (!AToken.Text.empty() && AToken.Text[0] == u'!');
}

TRefShape ShapeOf(const TFormulaToken& AToken) {
  TRefShape shape;
  shape.IsRange = AToken.Kind == ftRangeRef || AToken.Col2 > 0;
  std::u16string_view text = AToken.Text;
  if (IsQualified(AToken)) text.remove_prefix(std::min(text.size(), AToken.SheetName.size() + 1));
  std::u16string_view first = text;
  std::u16string_view second;
  if (shape.IsRange) {
    const size_t colon = text.find(u':');
    if (colon != std::u16string_view::npos) {
      first = text.substr(0, colon);
      second = text.substr(colon + 1);
    }
    shape.Form = FormOf(first);
  }
  if (!ReadCorner(first, shape.Form, shape.First)) shape.First = TRefCorner{AToken.Col, AToken.Row, false, false};
  if (shape.IsRange && (second.empty() || !ReadCorner(second, shape.Form, shape.Second)))
    shape.Second = TRefCorner{AToken.Col2, AToken.Row2, false, false};
  return shape;
}

void AppendCorner(std::u16string& AOut, const TRefCorner& ACorner, TRefForm AForm) {
  if (AForm != rfRows) {
    if (ACorner.ColAbs) AOut += u'$';
    AOut += ColToLetters(ACorner.Col);
  }
  if (AForm != rfColumns) {
    if (ACorner.RowAbs) AOut += u'$';
    AOut += IntToText(ACorner.Row);
  }
}

// Whether the axis is the long, unwritten axis of a whole-column or whole-row reference.
bool IsLongAxis(TRefForm AForm, TShiftAxis AAxis) noexcept {
  return (AForm == rfColumns && AAxis == saRows) || (AForm == rfRows && AAxis == saColumns);
}

int32_t& AxisValue(TRefCorner& ACorner, TShiftAxis AAxis) noexcept {
  return AAxis == saColumns ? ACorner.Col : ACorner.Row;
}

int64_t AxisCellLimit(TShiftAxis AAxis) noexcept { return AAxis == saColumns ? kMaxCols : kMaxRows; }

// The ASCII-case-insensitive search of the sheet-name prefilter.
bool ContainsTextAscii(std::u16string_view AText, std::u16string_view APiece) noexcept {
  if (APiece.empty()) return true;
  if (APiece.size() > AText.size()) return false;
  const char16_t head = AsciiUpper(APiece.front());
  for (size_t i = 0; i + APiece.size() <= AText.size(); ++i)
    if (AsciiUpper(AText[i]) == head && SameTextAscii(AText.substr(i, APiece.size()), APiece)) return true;
  return false;
}

// False when the text cannot name ASheet: the longest run of the name without
// quotes appears verbatim in every written form of it.
bool MayNameSheet(std::u16string_view AText, std::u16string_view ASheet) noexcept {
  std::u16string_view longest;
  size_t start = 0;
  while (start <= ASheet.size()) {
    size_t end = ASheet.find(u'\'', start);
    if (end == std::u16string_view::npos) end = ASheet.size();
    if (end - start > longest.size()) longest = ASheet.substr(start, end - start);
    start = end + 1;
  }
  return longest.empty() || ContainsTextAscii(AText, longest);
}

// Whether every cell the reference names lies in AArea.
bool ShapeWithin(const TCellRange& AArea, const TRefShape& AShape) noexcept {
  const TRefCorner& second = AShape.IsRange ? AShape.Second : AShape.First;
  return std::min(AShape.First.Col, second.Col) >= AArea.StartCol &&
         std::max(AShape.First.Col, second.Col) <= AArea.EndCol &&
         std::min(AShape.First.Row, second.Row) >= AArea.StartRow &&
         std::max(AShape.First.Row, second.Row) <= AArea.EndRow;
}

// Rewrites the references that AAccept selects with ARule. ARule changes the
// shape in place and returns false when the reference is lost; APrefixOf gives
// the sheet prefix of a rewritten qualified reference.
template <typename TAccept, typename TRule, typename TPrefix>
std::u16string RewriteReferences(std::u16string_view AFormula, bool& AChanged, TAccept AAccept, TRule ARule,
                                 TPrefix APrefixOf) {
  AChanged = false;
  TFormulaTokenizer tokenizer;
  tokenizer.SetFormula(std::u16string(AFormula));
  std::u16string out;
  size_t copied = 0;
  for (TFormulaToken t = tokenizer.NextToken(); t.Kind != ftEnd; t = tokenizer.NextToken()) {
    if (t.Kind != ftCellRef && t.Kind != ftRangeRef && t.Kind != ftSheetRef) continue;
    if (!AAccept(t)) continue;
    const TRefShape before = ShapeOf(t);
    TRefShape after = before;
    std::u16string replacement;
    if (!ARule(after)) {
      replacement = u"#REF!";
    } else {
      const bool same = after.First.Col == before.First.Col && after.First.Row == before.First.Row &&
                        after.Second.Col == before.Second.Col && after.Second.Row == before.Second.Row;
      if (same) continue;
      if (IsQualified(t)) {
        replacement = APrefixOf(t);
        replacement += u'!';
      }
      AppendCorner(replacement, after.First, after.Form);
      if (after.IsRange) {
        replacement += u':';
        AppendCorner(replacement, after.Second, after.Form);
      }
    }
    if (!AChanged) {
      out.reserve(AFormula.size() + 8);
      AChanged = true;
    }
    const size_t start = static_cast<size_t>(t.StartIndex);
    out.append(AFormula.substr(copied, start - copied));
    out += replacement;
    copied = start + static_cast<size_t>(t.Length);
  }
  if (!AChanged) return std::u16string(AFormula);
  out.append(AFormula.substr(copied));
  return out;
}

template <typename TRule>
std::u16string RewriteForSheet(std::u16string_view AFormula, std::u16string_view ATargetSheet, bool AOnTargetSheet,
                               bool& AChanged, TRule ARule) {
  AChanged = false;
  if (!AOnTargetSheet && !MayNameSheet(AFormula, ATargetSheet)) return std::u16string(AFormula);
  const std::u16string prefix = QuoteSheetNameIfNeeded(ATargetSheet);
  return RewriteReferences(
      AFormula, AChanged,
      [&](const TFormulaToken& AToken) {
        return IsQualified(AToken) ? SameTextAscii(AToken.SheetName, ATargetSheet) : AOnTargetSheet;
      },
      ARule, [&](const TFormulaToken&) { return prefix; });
}

}  // namespace

std::u16string AdjustFormula(std::u16string_view AFormula, std::u16string_view ATargetSheet, bool AOnTargetSheet,
                             TShiftAxis AAxis, int32_t APosition, int32_t ACount, bool& AChanged) {
  AChanged = false;
  if (AFormula.empty() || ACount == 0) return std::u16string(AFormula);
  const int64_t limit = AxisCellLimit(AAxis);
  // More than a whole sheet inserted or deleted acts as a whole sheet, and keeps the arithmetic in range.
  const auto count = static_cast<int32_t>(std::clamp<int64_t>(ACount, -limit, limit));
  return RewriteForSheet(AFormula, ATargetSheet, AOnTargetSheet, AChanged, [&](TRefShape& AShape) {
    if (IsLongAxis(AShape.Form, AAxis)) return true;
    int32_t& first = AxisValue(AShape.First, AAxis);
    if (!AShape.IsRange) {
      bool deleted = false;
      const int64_t v = ShiftIndex(first, APosition, count, deleted);
      if (deleted || v > limit) return false;
      first = static_cast<int32_t>(v);
      return true;
    }
    // A range keeps whatever is left of it, and is clamped at the sheet's edge.
    int32_t& second = AxisValue(AShape.Second, AAxis);
    TCellRange span = TCellRange::Create(1, std::min(first, second), 1, std::max(first, second));
    bool deleted = false;
    span = AdjustRange(span, saRows, APosition, count, deleted);
    if (deleted || span.StartRow > limit) return false;
    const int32_t lo = span.StartRow;
    const int32_t hi = static_cast<int32_t>(std::min<int64_t>(span.EndRow, limit));
    const bool forward = first <= second;
    first = forward ? lo : hi;
    second = forward ? hi : lo;
    return true;
  });
}

std::u16string AdjustFormula(std::u16string_view AFormula, std::u16string_view ATargetSheet, bool AOnTargetSheet,
                             TShiftAxis AAxis, int32_t APosition, int32_t ACount) {
  bool changed = false;
  return AdjustFormula(AFormula, ATargetSheet, AOnTargetSheet, AAxis, APosition, ACount, changed);
}

std::u16string AdjustFormulaForMove(std::u16string_view AFormula, std::u16string_view ATargetSheet,
                                    bool AOnTargetSheet, TShiftAxis AAxis, int32_t AStart, int32_t ACount,
                                    int32_t AFinalStart, bool& AChanged) {
  AChanged = false;
  if (AFormula.empty() || ACount < 1 || AFinalStart == AStart) return std::u16string(AFormula);
  const int64_t limit = AxisCellLimit(AAxis);
  return RewriteForSheet(AFormula, ATargetSheet, AOnTargetSheet, AChanged, [&](TRefShape& AShape) {
    if (IsLongAxis(AShape.Form, AAxis)) return true;
    const int count = AShape.IsRange ? 2 : 1;
    for (int i = 0; i < count; ++i) {
      int32_t& v = AxisValue(i == 0 ? AShape.First : AShape.Second, AAxis);
      const int32_t moved = MoveIndex(v, AStart, ACount, AFinalStart);
      if (moved < 1 || moved > limit) return false;
      v = moved;
    }
    return true;
  });
}

std::u16string AdjustFormulaForMove(std::u16string_view AFormula, std::u16string_view ATargetSheet,
                                    bool AOnTargetSheet, TShiftAxis AAxis, int32_t AStart, int32_t ACount,
                                    int32_t AFinalStart) {
  bool changed = false;
  return AdjustFormulaForMove(AFormula, ATargetSheet, AOnTargetSheet, AAxis, AStart, ACount, AFinalStart, changed);
}

void AppendRangeDifference(const TCellRange& ARange, const TCellRange& ACut, std::vector<TCellRange>& AOut) {
  const TCellRange r = ARange.Normalize();
  const TCellRange c{std::max(r.StartCol, ACut.StartCol), std::max(r.StartRow, ACut.StartRow),
                     std::min(r.EndCol, ACut.EndCol), std::min(r.EndRow, ACut.EndRow)};
  if (r.StartRow < c.StartRow) AOut.push_back({r.StartCol, r.StartRow, r.EndCol, c.StartRow - 1});
  if (r.StartCol < c.StartCol) AOut.push_back({r.StartCol, c.StartRow, c.StartCol - 1, c.EndRow});
  if (c.EndCol < r.EndCol) AOut.push_back({c.EndCol + 1, c.StartRow, r.EndCol, c.EndRow});
  if (c.EndRow < r.EndRow) AOut.push_back({r.StartCol, c.EndRow + 1, r.EndCol, r.EndRow});
}

std::u16string AdjustFormulaForCellMove(std::u16string_view AFormula, std::u16string_view ATargetSheet,
                                        bool AOnTargetSheet, const TCellRange& ASource, int32_t AColOffset,
                                        int32_t ARowOffset, bool& AChanged) {
  AChanged = false;
  if (AFormula.empty() || (AColOffset == 0 && ARowOffset == 0)) return std::u16string(AFormula);
  const TCellRange source = ASource.Normalize();
  const TCellRange dest = TCellRange::Create(source.StartCol + AColOffset, source.StartRow + ARowOffset,
                                             source.EndCol + AColOffset, source.EndRow + ARowOffset);
  return RewriteForSheet(AFormula, ATargetSheet, AOnTargetSheet, AChanged, [&](TRefShape& AShape) {
    // Whole rows and columns are never all inside a moved block.
    if (AShape.Form != rfCell) return true;
    if (ShapeWithin(source, AShape)) {
      AShape.First.Col += AColOffset;
      AShape.First.Row += ARowOffset;
      if (AShape.IsRange) {
        AShape.Second.Col += AColOffset;
        AShape.Second.Row += ARowOffset;
      }
      return true;
    }
    // The cells it named were written over by the moved ones.
    return !ShapeWithin(dest, AShape);
  });
}

std::u16string AdjustFormulaForCellMoveToSheet(std::u16string_view AFormula, std::u16string_view AHomeSheet,
                                               bool AMoves, std::u16string_view ASourceSheet,
                                               std::u16string_view ADestSheet, const TCellRange& ASource,
                                               int32_t ADestCol, int32_t ADestRow, bool& AChanged) {
  AChanged = false;
  if (AFormula.empty()) return std::u16string(AFormula);
  const bool homeIsSource = SameTextAscii(AHomeSheet, ASourceSheet);
  if (!AMoves && !homeIsSource && !SameTextAscii(AHomeSheet, ADestSheet) && !MayNameSheet(AFormula, ASourceSheet) &&
      !MayNameSheet(AFormula, ADestSheet))
    return std::u16string(AFormula);
  const TCellRange source = ASource.Normalize();
  const int32_t dc = ADestCol - source.StartCol;
  const int32_t dr = ADestRow - source.StartRow;
  const TCellRange dest = TCellRange::Create(ADestCol, ADestRow, source.EndCol + dc, source.EndRow + dr);
  const std::u16string_view homeAfter = AMoves ? ADestSheet : AHomeSheet;
  TFormulaTokenizer tokenizer;
  tokenizer.SetFormula(std::u16string(AFormula));
  std::u16string out;
  size_t copied = 0;
  for (TFormulaToken t = tokenizer.NextToken(); t.Kind != ftEnd; t = tokenizer.NextToken()) {
    if (t.Kind != ftCellRef && t.Kind != ftRangeRef && t.Kind != ftSheetRef) continue;
    const bool qualified = !t.SheetName.empty();
    const std::u16string_view named = qualified ? std::u16string_view(t.SheetName) : AHomeSheet;
    TRefShape shape = ShapeOf(t);
    bool follows = false;
    bool lost = false;
    if (shape.Form == rfCell && SameTextAscii(named, ASourceSheet) && ShapeWithin(source, shape)) {
      follows = true;
      shape.First.Col += dc;
      shape.First.Row += dr;
      if (shape.IsRange) {
        shape.Second.Col += dc;
        shape.Second.Row += dr;
      }
    } else if (shape.Form == rfCell && SameTextAscii(named, ADestSheet) && ShapeWithin(dest, shape)) {
      lost = true;  // written over by the moved cells
    }
    const std::u16string_view sheetAfter = follows ? ADestSheet : named;
    // A reference that now lives on another sheet than the cells it names says which.
    const bool qualify = qualified || !SameTextAscii(sheetAfter, homeAfter);
    if (!lost && !follows && qualify == qualified) continue;
    std::u16string replacement;
    if (lost) {
      replacement = u"#REF!";
    } else {
      if (qualify) {
        replacement = QuoteSheetNameIfNeeded(sheetAfter);
        replacement += u'!';
      }
      AppendCorner(replacement, shape.First, shape.Form);
      if (shape.IsRange) {
        replacement += u':';
        AppendCorner(replacement, shape.Second, shape.Form);
      }
    }
    AChanged = true;
    const size_t start = static_cast<size_t>(t.StartIndex);
    out.append(AFormula.substr(copied, start - copied));
    out += replacement;
    copied = start + static_cast<size_t>(t.Length);
  }
  if (!AChanged) return std::u16string(AFormula);
  out.append(AFormula.substr(copied));
  return out;
}

std::u16string OffsetSharedFormula(std::u16string_view AFormula, int32_t AColOffset, int32_t ARowOffset,
                                   bool& AChanged) {
  AChanged = false;
  if (AFormula.empty() || (AColOffset == 0 && ARowOffset == 0)) return std::u16string(AFormula);
  const auto offsetCorner = [&](TRefCorner& ACorner, TRefForm AForm) {
    if (AForm != rfRows && !ACorner.ColAbs) {
      const int64_t col = static_cast<int64_t>(ACorner.Col) + AColOffset;
      if (col < 1 || col > kMaxCols) return false;
      ACorner.Col = static_cast<int32_t>(col);
    }
    if (AForm != rfColumns && !ACorner.RowAbs) {
      const int64_t row = static_cast<int64_t>(ACorner.Row) + ARowOffset;
      if (row < 1 || row > kMaxRows) return false;
      ACorner.Row = static_cast<int32_t>(row);
    }
    return true;
  };
  return RewriteReferences(
      AFormula, AChanged, [](const TFormulaToken&) { return true; },
      [&](TRefShape& AShape) {
        return offsetCorner(AShape.First, AShape.Form) && (!AShape.IsRange || offsetCorner(AShape.Second, AShape.Form));
      },
      [](const TFormulaToken& AToken) { return SheetQualifierText(AToken.SheetName); });
}

std::u16string OffsetSharedFormula(std::u16string_view AFormula, int32_t AColOffset, int32_t ARowOffset) {
  bool changed = false;
  return OffsetSharedFormula(AFormula, AColOffset, ARowOffset, changed);
}

std::u16string SheetQualifierText(std::u16string_view ASheetName) {
  std::u16string_view first;
  std::u16string_view last;
  if (!SplitSheetSpan(ASheetName, first, last)) return QuoteSheetNameIfNeeded(ASheetName);
  const std::u16string joined = std::u16string(first) + u':' + std::u16string(last);
  return IsPlainSheetName(first) && IsPlainSheetName(last) ? joined : QuoteSheetName(joined);
}

namespace {

// Where the cell part of a qualified reference's written text begins, past
// its "!" ("'It''s'!A1", "$Sheet1!A1", "S1:S3!A1").
size_t QualifierEnd(std::u16string_view ARaw) noexcept {
  size_t i = 0;
  if (i < ARaw.size() && ARaw[i] == u'$') ++i;
  if (i < ARaw.size() && ARaw[i] == u'\'') {
    for (++i; i < ARaw.size(); ++i) {
      if (ARaw[i] != u'\'') continue;
      if (i + 1 < ARaw.size() && ARaw[i + 1] == u'\'') {
        ++i;
        continue;
      }
      return std::min(i + 2, ARaw.size());
    }
    return ARaw.size();
  }
  const size_t bang = ARaw.find(u'!');
  return bang == std::u16string_view::npos ? 0 : bang + 1;
}

// Rewrites the qualifiers of qualified references: AQualifier gives the new
// sheet name (joined by ":" for several sheets) and answers 0 to keep the
// reference, 1 to requalify it, 2 to make it "#REF!".
template <typename TQualifier>
std::u16string RewriteQualifiers(std::u16string_view AFormula, bool& AChanged, TQualifier AQualifier) {
  AChanged = false;
  TFormulaTokenizer tokenizer;
  tokenizer.SetFormula(std::u16string(AFormula));
  std::u16string out;
  size_t copied = 0;
  std::u16string name;
  for (TFormulaToken t = tokenizer.NextToken(); t.Kind != ftEnd; t = tokenizer.NextToken()) {
    if ((t.Kind != ftCellRef && t.Kind != ftRangeRef && t.Kind != ftSheetRef) || t.SheetName.empty()) continue;
    const int answer = AQualifier(t.SheetName, name);
    if (answer == 0) continue;
    const auto start = static_cast<size_t>(t.StartIndex);
    const std::u16string_view raw = AFormula.substr(start, static_cast<size_t>(t.Length));
    out.append(AFormula.substr(copied, start - copied));
    if (answer == 2) {
      out += u"#REF!";
    } else {
      out += SheetQualifierText(name);
      out += u'!';
      out.append(raw.substr(QualifierEnd(raw)));
    }
    copied = start + raw.size();
    AChanged = true;
  }
  if (!AChanged) return std::u16string(AFormula);
  out.append(AFormula.substr(copied));
  return out;
}

// The index of the name in the list (ASCII case ignored), or -1.
int32_t IndexOfName(const std::vector<std::u16string>& ANames, std::u16string_view AName) noexcept {
  for (size_t i = 0; i < ANames.size(); ++i)
    if (SameTextAscii(ANames[i], AName)) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace

std::u16string RenameSheetInFormula(std::u16string_view AFormula, std::u16string_view AOldName,
                                    std::u16string_view ANewName, bool& AChanged) {
  AChanged = false;
  if (AFormula.empty() || !MayNameSheet(AFormula, AOldName)) return std::u16string(AFormula);
  return RewriteQualifiers(AFormula, AChanged, [&](std::u16string_view ASheet, std::u16string& AName) {
    std::u16string_view first = ASheet;
    std::u16string_view last;
    const bool span = SplitSheetSpan(ASheet, first, last);
    const bool renameFirst = SameTextAscii(first, AOldName);
    const bool renameLast = span && SameTextAscii(last, AOldName);
    if (!renameFirst && !renameLast) return 0;
    AName.assign(renameFirst ? ANewName : first);
    if (span) {
      AName += u':';
      AName.append(renameLast ? ANewName : last);
    }
    return 1;
  });
}

std::u16string RemoveSheetFromSpans(std::u16string_view AFormula, const std::vector<std::u16string>& ASheetNames,
                                    int32_t ARemoved, bool& AChanged) {
  AChanged = false;
  if (AFormula.empty() || ARemoved < 0 || ARemoved >= static_cast<int32_t>(ASheetNames.size()) ||
      !MayNameSheet(AFormula, ASheetNames[static_cast<size_t>(ARemoved)]))
    return std::u16string(AFormula);
  return RewriteQualifiers(AFormula, AChanged, [&](std::u16string_view ASheet, std::u16string& AName) {
    std::u16string_view first;
    std::u16string_view last;
    if (!SplitSheetSpan(ASheet, first, last)) return 0;
    int32_t lo = IndexOfName(ASheetNames, first);
    int32_t hi = IndexOfName(ASheetNames, last);
    if (lo < 0 || hi < 0 || (lo != ARemoved && hi != ARemoved)) return 0;
    if (hi < lo) std::swap(lo, hi);
    if (lo == hi) return 2;
    if (lo == ARemoved) ++lo;
    if (hi == ARemoved) --hi;
    AName = ASheetNames[static_cast<size_t>(lo)];
    if (hi != lo) {
      AName += u':';
      AName += ASheetNames[static_cast<size_t>(hi)];
    }
    return 1;
  });
}

namespace {

// Replaces the structured references of a table that AReplace rewrites
// (false: kept), and with ABareName the table's bare name by that text.
template <typename TReplace>
std::u16string RewriteTableReferences(std::u16string_view AFormula, std::u16string_view ATable, bool& AChanged,
                                      const std::u16string* ABareName, TReplace AReplace) {
  AChanged = false;
  if (AFormula.empty() || ATable.empty() || !ContainsTextAscii(AFormula, ATable)) return std::u16string(AFormula);
  const std::vector<TFormulaToken> tokens = TokenizeFormula(AFormula);
  std::u16string out;
  size_t copied = 0;
  std::u16string replacement;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TFormulaToken& t = tokens[i];
    const auto start = static_cast<size_t>(t.StartIndex);
    const std::u16string_view raw = AFormula.substr(start, static_cast<size_t>(t.Length));
    if (t.Kind == ftTableRef && SameTextAscii(t.Text, ATable)) {
      if (!AReplace(t, raw, replacement)) continue;
    } else if (t.Kind == ftFunction && ABareName != nullptr && SameTextAscii(raw, ATable) &&
               (i + 1 >= tokens.size() || tokens[i + 1].Kind != ftLParen)) {
      replacement = *ABareName;
    } else {
      continue;
    }
    out.append(AFormula.substr(copied, start - copied));
    out += replacement;
    copied = start + raw.size();
    AChanged = true;
  }
  if (!AChanged) return std::u16string(AFormula);
  out.append(AFormula.substr(copied));
  return out;
}

}  // namespace

std::u16string RenameTableInFormula(std::u16string_view AFormula, std::u16string_view AOldName,
                                    std::u16string_view ANewName, bool& AChanged) {
  const std::u16string bare(ANewName);
  return RewriteTableReferences(
      AFormula, AOldName, AChanged, &bare,
      [&](const TFormulaToken& AToken, std::u16string_view ARaw, std::u16string& AOut) {
        AOut = bare;
        AOut.append(ARaw.substr(AToken.Text.size()));
        return true;
      });
}

std::u16string RemoveTableColumnInFormula(std::u16string_view AFormula, std::u16string_view ATable,
                                          std::u16string_view AColumn, bool& AChanged) {
  return RewriteTableReferences(
      AFormula, ATable, AChanged, nullptr, [&](const TFormulaToken& AToken, std::u16string_view, std::u16string& AOut) {
        if (!SameTextUnicode(AToken.ColumnName, AColumn) && !SameTextUnicode(AToken.ColumnName2, AColumn)) return false;
        AOut = u"#REF!";
        return true;
      });
}

struct TSharedFormulaOffsetter::TImpl {
  struct TRef {
    size_t Start = 0;
    size_t Length = 0;
    TRefShape Shape;
    bool Qualified = false;
    std::u16string Prefix;
  };
  std::u16string Formula;
  std::vector<TRef> Refs;
};

TSharedFormulaOffsetter::TSharedFormulaOffsetter(std::u16string AFormula) : FImpl(std::make_unique<TImpl>()) {
  FImpl->Formula = std::move(AFormula);
  TFormulaTokenizer tokenizer;
  tokenizer.SetFormula(FImpl->Formula);
  for (TFormulaToken t = tokenizer.NextToken(); t.Kind != ftEnd; t = tokenizer.NextToken()) {
    if (t.Kind != ftCellRef && t.Kind != ftRangeRef && t.Kind != ftSheetRef) continue;
    TImpl::TRef ref;
    ref.Start = static_cast<size_t>(t.StartIndex);
    ref.Length = static_cast<size_t>(t.Length);
    ref.Shape = ShapeOf(t);
    ref.Qualified = IsQualified(t);
    if (ref.Qualified) ref.Prefix = SheetQualifierText(t.SheetName);
    FImpl->Refs.push_back(std::move(ref));
  }
}

TSharedFormulaOffsetter::~TSharedFormulaOffsetter() = default;
TSharedFormulaOffsetter::TSharedFormulaOffsetter(TSharedFormulaOffsetter&&) noexcept = default;
TSharedFormulaOffsetter& TSharedFormulaOffsetter::operator=(TSharedFormulaOffsetter&&) noexcept = default;

const std::u16string& TSharedFormulaOffsetter::Formula() const noexcept { return FImpl->Formula; }

void TSharedFormulaOffsetter::OffsetInto(int32_t AColOffset, int32_t ARowOffset, std::u16string& AOut) const {
  const std::u16string& formula = FImpl->Formula;
  AOut.clear();
  if (formula.empty() || (AColOffset == 0 && ARowOffset == 0)) {
    AOut = formula;
    return;
  }
  // The same rule as OffsetSharedFormula, over the references read once.
  const auto offsetCorner = [&](TRefCorner& ACorner, TRefForm AForm) {
    if (AForm != rfRows && !ACorner.ColAbs) {
      const int64_t col = static_cast<int64_t>(ACorner.Col) + AColOffset;
      if (col < 1 || col > kMaxCols) return false;
      ACorner.Col = static_cast<int32_t>(col);
    }
    if (AForm != rfColumns && !ACorner.RowAbs) {
      const int64_t row = static_cast<int64_t>(ACorner.Row) + ARowOffset;
      if (row < 1 || row > kMaxRows) return false;
      ACorner.Row = static_cast<int32_t>(row);
    }
    return true;
  };
  const std::u16string_view text(formula);
  size_t copied = 0;
  for (const TImpl::TRef& ref : FImpl->Refs) {
    TRefShape after = ref.Shape;
    const bool kept = offsetCorner(after.First, after.Form) && (!after.IsRange || offsetCorner(after.Second, after.Form));
    if (kept && after.First.Col == ref.Shape.First.Col && after.First.Row == ref.Shape.First.Row &&
        after.Second.Col == ref.Shape.Second.Col && after.Second.Row == ref.Shape.Second.Row)
      continue;
    AOut.append(text.substr(copied, ref.Start - copied));
    if (!kept) {
      AOut += u"#REF!";
    } else {
      if (ref.Qualified) {
        AOut += ref.Prefix;
        AOut += u'!';
      }
      AppendCorner(AOut, after.First, after.Form);
      if (after.IsRange) {
        AOut += u':';
        AppendCorner(AOut, after.Second, after.Form);
      }
    }
    copied = ref.Start + ref.Length;
  }
  AOut.append(text.substr(copied));
}

}  // namespace corvanite
