/*
 * Splits a formula text into literal characters and reference corners, and puts the text together
 * again for a given cell. Make runs the tokenizer over the text, has ParseCorner turn each corner
 * into numbers, and falls back to holding the whole text when a step fails. Render and Matches
 * walk literals and corners in step, with each corner's At as the boundary, so CornerText and
 * CornerMatches must agree on how a corner is written. Make ends by running Matches on its own
 * result, which ties every exact shape to its source text.
 */
#include "Corvanite.FormulaShape.h"

#include <cstring>
#include <iterator>

#include "Corvanite.Formula.Tokenizer.h"
#include "Corvanite.Types.h"

namespace corvanite {

namespace {

constexpr bool IsUpper(char16_t C) noexcept { return C >= u'A' && C <= u'Z'; }
constexpr bool IsDigit(char16_t C) noexcept { return C >= u'0' && C <= u'9'; }
constexpr bool IsLower(char16_t C) noexcept { return C >= u'a' && C <= u'z'; }
// Characters that would join a reference to its neighbour in another reading.
constexpr bool JoinsBefore(char16_t C) noexcept {
  return IsUpper(C) || IsLower(C) || IsDigit(C) || C == u'$' || C == u'_' || C == u'.' || C == u'\'' || C > 127;
}
constexpr bool JoinsAfter(char16_t C) noexcept {
  // LOG10 before a parenthesis is a function name, not the cell in column LOG, so what follows a
  // reference counts too.
  return JoinsBefore(C) || C == u'(' || C == u'!' || C == u'[';
}

// "$A$1", "B7": a corner written exactly as it renders (upper-case letters,
// no leading zero), inside the sheet.
bool ParseCorner(std::u16string_view AText, int32_t& ACol, int32_t& ARow, bool& AAbsCol, bool& AAbsRow) noexcept {
  // ACol and ARow are written only on success; the flags may already be set when the parse fails.
  size_t i = 0;
  AAbsCol = i < AText.size() && AText[i] == u'$';
  if (AAbsCol) ++i;
  int32_t col = 0;
  size_t letters = 0;
  // Letters count in base 26 from A = 1, so AB gives 1 * 26 + 2 = 28. A fourth letter is left
  // unread and fails the digit test below.
  while (i < AText.size() && IsUpper(AText[i]) && letters < 3) {
    col = col * 26 + (AText[i] - u'A' + 1);
    ++i;
    ++letters;
  }
  if (letters == 0 || col > kMaxCols) return false;
  AAbsRow = i < AText.size() && AText[i] == u'$';
  if (AAbsRow) ++i;
  // Catches a missing row as well as a leading zero: A01 would render back as A1.
  if (i >= AText.size() || AText[i] == u'0') return false;
  int64_t row = 0;
  for (; i < AText.size(); ++i) {
    if (!IsDigit(AText[i])) return false;
    row = row * 10 + (AText[i] - u'0');
    // Testing inside the loop ends a long run of digits before the 64-bit row can overflow.
    if (row > kMaxRows) return false;
  }
  ACol = col;
  ARow = static_cast<int32_t>(row);
  return true;
}

// The literals between references and the row numbers are short: compared
// in line, four units at a time.
bool SameUnits(const char16_t* A, const char16_t* B, size_t ACount) noexcept {
  size_t i = 0;
  for (; i + 4 <= ACount; i += 4) {
    uint64_t a = 0;
    uint64_t b = 0;
    // memcpy reads the four units whatever their alignment; only equality is tested, so byte order
    // does not matter.
    std::memcpy(&a, A + i, sizeof a);
    std::memcpy(&b, B + i, sizeof b);
    if (a != b) return false;
  }
  for (; i < ACount; ++i)
    if (A[i] != B[i]) return false;
  return true;
}

void HashMix(uint64_t& AHash, uint64_t AValue) noexcept {
  AHash ^= AValue + 0x9E3779B97F4A7C15ull + (AHash << 6) + (AHash >> 2);
}

}  // namespace

TFormulaShape TFormulaShape::Make(std::u16string_view AText, int32_t ACol, int32_t ARow) {
  TFormulaShape shape;
  // The fallback has no corners, so it renders as the same text at any cell; clearing FExact keeps
  // PositionFree false for it.
  const auto verbatim = [AText] {
    TFormulaShape v;
    v.FLiterals.assign(AText);
    v.FExact = false;
    return v;
  };
  TFormulaTokenizer tokenizer;
  tokenizer.SetFormula(std::u16string(AText));
  TFormulaToken token;
  size_t copied = 0;
  for (;;) {
    tokenizer.NextToken(token);
    if (token.Kind == ftEnd) break;
    if (token.Kind != ftCellRef && token.Kind != ftRangeRef && token.Kind != ftSheetRef) continue;
    const size_t start = static_cast<size_t>(token.StartIndex);
    const size_t end = start + static_cast<size_t>(token.Length);
    // A token must lie inside the text and not begin before the end of the last reference taken,
    // or the literals cut out below would be wrong.
    if (token.StartIndex < 0 || token.Length <= 0 || end > AText.size() || start < copied) return verbatim();
    const std::u16string_view span = AText.substr(start, end - start);
    // A sheet prefix stays in the literals, so the same cell on two differently named sheets gives
    // two shapes.
    const size_t bang = span.rfind(u'!');
    const size_t cellStart = bang == std::u16string_view::npos ? start : start + bang + 1;
    if (cellStart == start && start > 0 && JoinsBefore(AText[start - 1])) return verbatim();
    if (end < AText.size() && JoinsAfter(AText[end])) return verbatim();
    const std::u16string_view cell = AText.substr(cellStart, end - cellStart);
    const size_t colon = cell.find(u':');
    shape.FLiterals.append(AText.substr(copied, cellStart - copied));
    // A range gives two corners with the colon as a literal between them; a single cell leaves
    // after the first pass.
    for (size_t part = 0; part < 2; ++part) {
      const std::u16string_view text = part == 0 ? cell.substr(0, colon) : cell.substr(colon + 1);
      TCorner corner;
      bool absCol = false;
      bool absRow = false;
      if (!ParseCorner(text, corner.Col, corner.Row, absCol, absRow)) return verbatim();
      corner.Flags = static_cast<uint8_t>((absCol ? kAbsCol : 0) | (absRow ? kAbsRow : 0));
      // A1 written in B1 becomes column 1 - 2 = -1 and row 1 - 1 = 0; an absolute part keeps its
      // sheet number.
      if (!absCol) corner.Col -= ACol;
      if (!absRow) corner.Row -= ARow;
      shape.FRelative = shape.FRelative || !absCol || !absRow;
      if (part == 1) shape.FLiterals += u':';
      // Taken after the colon is added: =A1:B2 has the literals "=:" and corners at 1 and 2.
      corner.At = static_cast<uint32_t>(shape.FLiterals.size());
      shape.FRefs.push_back(corner);
      if (colon == std::u16string_view::npos) break;
    }
    copied = end;
  }
  shape.FLiterals.append(AText.substr(copied));
  if (!shape.Matches(AText, ACol, ARow)) return verbatim();
  return shape;
}

// ABuffer needs room for 12 units: two dollar signs, three letters and seven digits. ALength is
// set only on success.
bool TFormulaShape::CornerText(const TCorner& ACorner, int32_t ACol, int32_t ARow, char16_t* ABuffer,
                               size_t& ALength) noexcept {
  // Widened to 64 bits so that cell plus offset cannot overflow before the bounds are tested.
  const int64_t col = (ACorner.Flags & kAbsCol) ? ACorner.Col : int64_t{ACol} + ACorner.Col;
  const int64_t row = (ACorner.Flags & kAbsRow) ? ACorner.Row : int64_t{ARow} + ACorner.Row;
  if (col < 1 || col > kMaxCols || row < 1 || row > kMaxRows) return false;
  char16_t* out = ABuffer;
  if (ACorner.Flags & kAbsCol) *out++ = u'$';
  const auto c = static_cast<uint32_t>(col);
  // One letter reaches column 26 and two reach 702. Column 703 gives 0, then (676 / 26) % 26 = 0,
  // then 702 % 26 = 0, which is AAA.
  if (c > 702) *out++ = static_cast<char16_t>(u'A' + (c - 703) / 676);
  if (c > 26) *out++ = static_cast<char16_t>(u'A' + ((c - 27) / 26) % 26);
  *out++ = static_cast<char16_t>(u'A' + (c - 1) % 26);
  if (ACorner.Flags & kAbsRow) *out++ = u'$';
  auto r = static_cast<uint32_t>(row);
  // Counting the digits first lets them be written backwards into their final place: 1234 writes 4
  // and 3, then 2, then 1.
  const size_t digits = 1 + (r >= 10) + (r >= 100) + (r >= 1000) + (r >= 10000) + (r >= 100000) + (r >= 1000000);
  out += digits;
  char16_t* d = out;
  for (; r >= 100; r /= 100) {
    *--d = static_cast<char16_t>(u'0' + r % 10);
    *--d = static_cast<char16_t>(u'0' + (r / 10) % 10);
  }
  if (r >= 10) {
    *--d = static_cast<char16_t>(u'0' + r % 10);
    r /= 10;
  }
  *--d = static_cast<char16_t>(u'0' + r);
  ALength = static_cast<size_t>(out - ABuffer);
  return true;
}

[[gnu::always_inline]] inline bool TFormulaShape::CornerMatches(const TCorner& ACorner, int32_t ACol,
                                                                 int32_t ARow, std::u16string_view AText,
                                                                 size_t& APos) noexcept {
  // The column and the row are read off the text (letters stand for one
  // number each).
  const int64_t col = (ACorner.Flags & kAbsCol) ? ACorner.Col : int64_t{ACol} + ACorner.Col;
  const int64_t row = (ACorner.Flags & kAbsRow) ? ACorner.Row : int64_t{ARow} + ACorner.Row;
  if (col < 1 || col > kMaxCols || row < 1 || row > kMaxRows) return false;
  const char16_t* p = AText.data() + APos;
  const char16_t* const end = AText.data() + AText.size();
  if (ACorner.Flags & kAbsCol) {
    if (p == end || *p != u'$') return false;
    ++p;
  }
  int64_t readCol = 0;
  // Without letters readCol stays 0, which is below the first column, so the comparison fails.
  for (int letters = 0; letters < 3 && p != end && IsUpper(*p); ++letters, ++p) readCol = readCol * 26 + (*p - u'A' + 1);
  if (readCol != col) return false;
  if (ACorner.Flags & kAbsRow) {
    if (p == end || *p != u'$') return false;
    ++p;
  }
  // The row's digits, read off the text: no leading zero, and no more than a
  // row has (a literal never follows a reference with a digit).
  const char16_t* digits = p;
  uint32_t readRow = 0;
  // Eight digits fit in 32 bits, so a long run cannot wrap round to the wanted row.
  for (int count = 0; count < 8 && p != end && IsDigit(*p); ++count, ++p) readRow = readRow * 10 + (*p - u'0');
  if (p == digits || *digits == u'0' || readRow != row) return false;
  APos = static_cast<size_t>(p - AText.data());
  return true;
}

bool TFormulaShape::Render(int32_t ACol, int32_t ARow, std::u16string& AOut) const {
  if (FRefs.empty()) {
    AOut = FLiterals;
    return true;
  }
  // Built on the stack when it fits, then copied once.
  char16_t local[256];
  // An upper bound, with 16 units for a corner that takes at most 12, so the writes below need no
  // checks of their own.
  const size_t most = FLiterals.size() + 16 * FRefs.size();
  std::u16string heap;
  char16_t* out = local;
  if (most > std::size(local)) {
    heap.resize(most);
    out = heap.data();
  }
  char16_t* const first = out;
  const char16_t* literals = FLiterals.data();
  size_t at = 0;
  for (const TCorner& corner : FRefs) {
    std::memcpy(out, literals + at, (corner.At - at) * sizeof(char16_t));
    out += corner.At - at;
    at = corner.At;
    size_t length = 0;
    if (!CornerText(corner, ACol, ARow, out, length)) return false;
    out += length;
  }
  std::memcpy(out, literals + at, (FLiterals.size() - at) * sizeof(char16_t));
  out += FLiterals.size() - at;
  AOut.assign(first, static_cast<size_t>(out - first));
  return true;
}

bool TFormulaShape::Matches(std::u16string_view AText, int32_t ACol, int32_t ARow) const noexcept {
  if (AText.size() < FLiterals.size()) return false;
  const char16_t* literals = FLiterals.data();
  size_t at = 0;
  size_t pos = 0;
  for (const TCorner& corner : FRefs) {
    const size_t n = corner.At - at;
    // The length is tested before SameUnits reads, and pos never passes the end, so the
    // subtraction cannot wrap.
    if (AText.size() - pos < n || !SameUnits(AText.data() + pos, literals + at, n)) return false;
    pos += n;
    at = corner.At;
    if (!CornerMatches(corner, ACol, ARow, AText, pos)) return false;
  }
  const size_t rest = FLiterals.size() - at;
  return AText.size() - pos == rest && SameUnits(AText.data() + pos, literals + at, rest);
}

// FRelative is left out because it follows from the corner flags; the other fields that equality
// compares are all mixed in.
uint64_t TFormulaShape::Hash() const noexcept {
  uint64_t h = 1469598103934665603ull;  // FNV-1a over the literals
  for (const char16_t c : FLiterals) {
    h ^= c;
    h *= 1099511628211ull;
  }
  for (const TCorner& corner : FRefs) {
    HashMix(h, corner.At);
    // The cast to uint32_t keeps a negative row offset in the low half; sign extension would
    // overwrite the column's bits.
    HashMix(h, static_cast<uint64_t>(static_cast<uint32_t>(corner.Col)) << 32 | static_cast<uint32_t>(corner.Row));
    HashMix(h, corner.Flags);
  }
  HashMix(h, FExact ? 1 : 0);
  return h;
}

size_t TFormulaShape::HeapBytes() const noexcept {
  // A capacity of up to 7 units is taken as the string's inline buffer, which holds no heap; the
  // extra unit is the terminator.
  return (FLiterals.capacity() > 7 ? (FLiterals.capacity() + 1) * sizeof(char16_t) : 0) +
         FRefs.capacity() * sizeof(TCorner);
}

}  // namespace corvanite
