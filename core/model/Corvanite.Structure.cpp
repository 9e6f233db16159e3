#include "Corvanite.Structure.h"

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

}  // namespace corvanite
