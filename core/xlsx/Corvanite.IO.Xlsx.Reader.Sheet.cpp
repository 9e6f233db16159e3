// The worksheet part reader. Cells are read in one streaming pass over the
// part's text (no document is built for them); the rest of the part, with
// the cells cut out, is then loaded as a document for views, sizes, merges,
// validations, page setup, hyperlinks and the auto filter (their readers in
// Corvanite.IO.Xlsx.Reader.SheetParts.cpp).

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>

#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.AutoFilter.h"
#include "Corvanite.Base.Decimal.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.DateSerial.h"
#include "Corvanite.FormulaShape.h"
#include "Corvanite.Formula.Compat.h"
#include "Corvanite.Formula.Tokenizer.h"
#include "Corvanite.IO.Xlsx.Common.h"
#include "Corvanite.IO.Xlsx.ConditionalFormats.h"
#include "Corvanite.IO.Xlsx.SheetProps.h"
#include "Corvanite.IO.Xlsx.Sparklines.h"
#include "Corvanite.IO.Xlsx.FormulaPrefixes.h"
#include "Corvanite.IO.Xlsx.FormulaText.h"
#include "Corvanite.IO.Xlsx.Reader.Steps.h"
#include "Corvanite.IO.Xlsx.SharedStrings.h"
#include "Corvanite.IO.XmlPull.h"
#include "Corvanite.IO.Zip.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SavedView.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.Structure.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Worksheet.h"

namespace corvanite::xlsx_reader {

namespace {

using xml_pull::AppendDecoded;
using xml_pull::AppendLiteral;
using xml_pull::AssignUtf16;
using xml_pull::IsSpace;
using xml_pull::LocalName;
using xml_pull::TXmlPullScanner;

bool SameAscii(std::string_view A, std::string_view B) noexcept {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    const char a = (A[i] >= 'A' && A[i] <= 'Z') ? static_cast<char>(A[i] + 32) : A[i];
    const char b = (B[i] >= 'A' && B[i] <= 'Z') ? static_cast<char>(B[i] + 32) : B[i];
    if (a != b) return false;
  }
  return true;
}

bool ContainsAscii(std::u16string_view AText, std::u16string_view APiece) noexcept {
  if (APiece.size() > AText.size()) return false;
  for (size_t i = 0; i + APiece.size() <= AText.size(); ++i)
    if (SameTextAscii(AText.substr(i, APiece.size()), APiece)) return true;
  return false;
}

// The OOXML "_xHHHH_" escapes decoded in place (a cheap test first).
void UnescapeInPlace(std::u16string& AText) {
  if (AText.find(u"_x") == std::u16string::npos) return;
  AText = XlsxUnescapeText(AText);
}

std::string_view TrimAscii(std::string_view AText) noexcept {
  while (!AText.empty() && static_cast<uint8_t>(AText.front()) <= 32) AText.remove_prefix(1);
  while (!AText.empty() && static_cast<uint8_t>(AText.back()) <= 32) AText.remove_suffix(1);
  return AText;
}

// One to seven digits from APos on (up to AEnd) in AValue: the place after
// them, or null when there are none or more than seven.
inline const char* ReadShortDigits(const char* APos, const char* AEnd, uint32_t& AValue) noexcept {
  uint64_t value = 0;
  uint32_t count = 0;
  if (AEnd - APos >= 8) {
    count = LeadingDigits8(APos, value);
  } else {
    while (APos + count < AEnd && static_cast<unsigned>(APos[count] - '0') <= 9)
      value = value * 10 + static_cast<uint64_t>(APos[count++] - '0');
  }
  if (count == 0 || count > 7) return nullptr;
  AValue = static_cast<uint32_t>(value);
  return APos + count;
}

// The whole text as ScanPlainDecimal reads it; false for any other text.
bool ReadPlainDecimal(std::string_view AText, double& AValue) noexcept {
  const char* const end = AText.data() + AText.size();
  double value = 0;
  if (ScanPlainDecimal(AText.data(), end, value) != end) return false;
  AValue = value;
  return true;
}

// A decimal number with "." as the decimal point; false when unreadable.
bool ReadNumber(std::string_view AText, double& AValue) {
  if (ReadPlainDecimal(AText, AValue)) return true;
  const std::string_view t = TrimAscii(AText);
  size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  size_t digits = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') {
      ++digits;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i < t.size()) {
    if (t[i] != 'e' && t[i] != 'E') return false;
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const size_t expStart = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == expStart || i != t.size()) return false;
  }
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  double value = 0;
  const auto res = std::from_chars(first, t.data() + t.size(), value, std::chars_format::general);
  if (res.ptr != t.data() + t.size()) return false;
  if (res.ec == std::errc::result_out_of_range) {
    // Leave the rare edge (underflow to zero, overflow) to the strict reader.
    return TryTextToNumber(Utf8ToUtf16(t), u'.', AValue);
  }
  if (res.ec != std::errc()) return false;
  AValue = value;
  return true;
}

bool ReadInt(std::string_view AText, int32_t& AValue) {
  // Up to nine digits and nothing else: read in line.
  if (!AText.empty() && AText.size() <= 9) {
    int32_t value = 0;
    size_t i = 0;
    for (; i < AText.size() && AText[i] >= '0' && AText[i] <= '9'; ++i) value = value * 10 + (AText[i] - '0');
    if (i == AText.size()) {
      AValue = value;
      return true;
    }
  }
  const std::string_view t = TrimAscii(AText);
  size_t i = t.size() > 0 && t[0] == '+' ? 1 : 0;
  int64_t value = 0;
  const auto res = std::from_chars(t.data() + i, t.data() + t.size(), value);
  if (t.empty() || res.ptr != t.data() + t.size() || res.ec != std::errc() || value < INT32_MIN || value > INT32_MAX)
    return false;
  AValue = static_cast<int32_t>(value);
  return true;
}

// Letters then digits, any "$" skipped; false when not a cell of the sheet.
// The common form of a reference, up to three capitals then up to seven
// digits; false for any other text.
inline bool ReadPlainA1(std::string_view AText, int32_t& ACol, int32_t& ARow) noexcept {
  const size_t n = AText.size();
  if (n < 2 || n > 10) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(AText.data());
  uint32_t col = p[0] - static_cast<uint32_t>('A');
  if (col > 25) return false;
  ++col;
  size_t i = 1;
  for (uint32_t c; i < 3 && (c = p[i] - static_cast<uint32_t>('A')) <= 25; ++i) col = col * 26 + c + 1;
  const size_t digits = n - i;
  if (digits == 0 || digits > 7) return false;
  uint32_t row = 0;
  for (; i < n; ++i) {
    const uint32_t d = p[i] - static_cast<uint32_t>('0');
    if (d > 9) return false;
    row = row * 10 + d;
  }
  if (col > static_cast<uint32_t>(kMaxCols) || row < 1 || row > static_cast<uint32_t>(kMaxRows)) return false;
  ACol = static_cast<int32_t>(col);
  ARow = static_cast<int32_t>(row);
  return true;
}

bool ReadA1(std::string_view AText, int32_t& ACol, int32_t& ARow) {
  if (ReadPlainA1(AText, ACol, ARow)) return true;
  int64_t col = 0;
  int64_t row = 0;
  size_t i = 0;
  const std::string_view t = TrimAscii(AText);
  if (i < t.size() && t[i] == '$') ++i;
  const size_t letters = i;
  while (i < t.size() && ((t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= 'a' && t[i] <= 'z'))) {
    col = col * 26 + ((t[i] | 0x20) - 'a' + 1);
    if (col > kMaxCols) return false;
    ++i;
  }
  if (i == letters) return false;
  if (i < t.size() && t[i] == '$') ++i;
  const size_t digits = i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    row = row * 10 + (t[i] - '0');
    if (row > kMaxRows) return false;
    ++i;
  }
  if (i == digits || i != t.size() || row < 1) return false;
  ACol = static_cast<int32_t>(col);
  ARow = static_cast<int32_t>(row);
  return true;
}

TCellErrorCode ErrorCodeOf(std::u16string_view AText) {
  static constexpr struct {
    std::u16string_view Text;
    TCellErrorCode Code;
  } kErrors[] = {{u"#DIV/0!", ceDiv0}, {u"#N/A", ceNA},     {u"#NAME?", ceName},   {u"#NULL!", ceNull},
                 {u"#NUM!", ceNum},    {u"#REF!", ceRef},   {u"#VALUE!", ceValue}, {u"#CIRC!", ceCirc},
                 {u"#SPILL!", ceSpill}, {u"#CALC!", ceCalc}};
  const std::u16string_view t = TrimView(AText);
  for (const auto& e : kErrors)
    if (SameTextAscii(t, e.Text)) return e.Code;
  return ceValue;
}

// An ISO 8601 date, date-time or time ("2024-03-01", "2024-03-01T12:30:00",
// "T08:00", "12:30:00.5") as a serial number.
bool IsoDateToSerial(std::u16string_view AText, double& ASerial) {
  const std::string t = Utf16ToUtf8(TrimView(AText));
  size_t i = 0;
  const auto readInt = [&](size_t AMin, size_t AMax, int32_t& AValue) {
    const size_t start = i;
    int32_t v = 0;
    while (i < t.size() && i - start < AMax && t[i] >= '0' && t[i] <= '9') v = v * 10 + (t[i++] - '0');
    AValue = v;
    return i - start >= AMin;
  };
  double serial = 0;
  bool any = false;
  if (t.find('-', 1) != std::string::npos && t.find('-', 1) < t.find('T')) {
    int32_t year = 0, month = 0, day = 0;
    if (!readInt(4, 4, year) || i >= t.size() || t[i++] != '-' || !readInt(1, 2, month) || i >= t.size() ||
        t[i++] != '-' || !readInt(1, 2, day))
      return false;
    if (!EncodeDateSerial(year, month, day, serial)) return false;
    any = true;
  }
  if (i < t.size() && (t[i] == 'T' || t[i] == ' ')) ++i;
  if (i < t.size()) {
    int32_t hour = 0, minute = 0, second = 0;
    if (!readInt(1, 2, hour) || i >= t.size() || t[i++] != ':' || !readInt(1, 2, minute)) return false;
    double fraction = 0;
    if (i < t.size() && t[i] == ':') {
      ++i;
      if (!readInt(1, 2, second)) return false;
      if (i < t.size() && t[i] == '.') {
        const size_t start = i;
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        double f = 0;
        if (ReadNumber("0" + t.substr(start, i - start), f)) fraction = f;
      }
    }
    if (i < t.size() && (t[i] == 'Z' || t[i] == '+' || t[i] == '-')) i = t.size();  // zone offsets are ignored
    if (i != t.size() || hour > 24 || minute > 59 || second > 59) return false;
    serial += (hour * 3600.0 + minute * 60.0 + second + fraction) / 86400.0;
    any = true;
  }
  if (!any) return false;
  ASerial = serial;
  return true;
}

std::atomic<bool>& FormulaShapeReuseFlag() {
  static std::atomic<bool> flag{true};
  return flag;
}

bool FormulaShapeReuse() noexcept { return FormulaShapeReuseFlag().load(std::memory_order_relaxed); }

// A shared formula's master, its text made ready once; a refused master
// leaves every cell of the share with its cached value.
struct TSharedMaster {
  TSharedFormulaOffsetter Shape;
  int32_t Col = 0;
  int32_t Row = 0;
  bool Refused = false;
  // The master's text as a shape: rendered at a cell of the share when every
  // reference is one of its corners and stays inside the sheet there.
  TFormulaShape Cells;
};

// The common programs' bounds of a formula text: longer texts or deeper
// nesting of function calls are not loaded.
constexpr size_t kMaxFormulaLength = 8192;
constexpr int32_t kMaxFunctionNesting = 64;
constexpr char16_t kFormulaTooLong[] = u"The formula is longer than 8,192 characters; its cached value was kept";
constexpr char16_t kFormulaTooDeep[] = u"The formula nests more than 64 function calls; its cached value was kept";

// Null when the text is within the bounds, else why it is not.
const char16_t* FormulaBeyondLimits(const std::u16string& AFormula) {
  if (AFormula.size() > kMaxFormulaLength) return kFormulaTooLong;
  if (std::count(AFormula.begin(), AFormula.end(), u'(') <= kMaxFunctionNesting) return nullptr;
  TFormulaTokenizer tokenizer;
  tokenizer.SetFormula(AFormula);
  std::vector<bool> calls;  // each open parenthesis: whether it opens a call
  int32_t depth = 0;
  TFormulaToken token;
  TFormulaTokenKind previous = ftEnd;
  for (tokenizer.NextToken(token); token.Kind != ftEnd; tokenizer.NextToken(token)) {
    if (token.Kind == ftLParen) {
      calls.push_back(previous == ftFunction);
      if (previous == ftFunction && ++depth > kMaxFunctionNesting) return kFormulaTooDeep;
    } else if (token.Kind == ftRParen && !calls.empty()) {
      if (calls.back()) --depth;
      calls.pop_back();
    }
    previous = token.Kind;
  }
  return nullptr;
}

// What the streaming pass gathers for one "c" element.
struct TCellParts {
  std::string_view Type;  // into TypeText or into the scanner's window
  std::string TypeText;
  int32_t Style = 0;
  bool HasV = false;
  std::string_view V;  // into VText or into the scanner's window
  std::string VText;
  bool HasF = false;
  std::string F;
  std::string FType;
  std::string FCm;
  std::string FRef;  // of an array formula
  int32_t FSi = -1;
  bool HasIs = false;
  std::string Is;  // the inline string element as XML

  void Reset() {
    Type = {};
    Style = 0;
    HasV = false;
    V = {};
    HasF = false;
    F.clear();
    FType.clear();
    FCm.clear();
    FRef.clear();
    FSi = -1;
    HasIs = false;
    Is.clear();
  }
};

class TSheetCellReader {
  friend class TSharedStringsStreamReader;

 public:
  TSheetCellReader(TWorksheet& ASheet, const TSharedStringTable& AStrings, const TCorvaniteStyleSheet& AStyles,
                   std::vector<TXlsxLoadNote>* ANotes)
      : FSheet(ASheet), FStrings(AStrings), FStyles(AStyles), FNotes(ANotes) {}
  TSheetCellReader(const TSheetCellReader&) = delete;
  TSheetCellReader& operator=(const TSheetCellReader&) = delete;
  ~TSheetCellReader() {
    for (const uint32_t held : FHeldTexts)
      if (held != kNotHeld && held != kRich) FSheet.ReleaseHeldText(held);
  }

  // Reads the sheetData element whose start tag the scanner just gave.
  void ReadSheetData(TXmlPullScanner& AScanner) {
    ReadRows(AScanner);
    FinishArrays();
  }
  // The rows the part lists without hiding them, in order: the rows shown
  // where the sheet's format (read after the cells) hides rows by default.
  [[nodiscard]] std::vector<int32_t> TakeListedRows() { return std::move(FListedRows); }

 private:
  // An array formula ("f" with t="array" and a "ref" from its cell): the
  // values of its range's other cells are its result, not cells of their
  // own. A formula saved with dynamic-array metadata spills; one without it
  // owns the range as a fixed array formula.
  struct TArrayInFile {
    TCellRange Range;
    bool Dynamic = false;
    std::vector<TCellValue> Values;  // row-major, the anchor's cached result first
  };
  // Ranges larger than this are read as a formula in one cell.
  static constexpr int64_t kMaxArrayCells = int64_t{1} << 22;

  void StartArray(int32_t ACol, int32_t ARow) {
    int32_t endCol = ACol;
    int32_t endRow = ARow;
    const std::string_view ref = FParts.FRef;
    const size_t colon = ref.find(':');
    int32_t startCol = 0;
    int32_t startRow = 0;
    if (!ReadA1(ref.substr(0, colon), startCol, startRow) || startCol != ACol || startRow != ARow) return;
    if (colon != std::string_view::npos && !ReadA1(ref.substr(colon + 1), endCol, endRow)) return;
    if (endCol < ACol || endRow < ARow) return;
    const int64_t cells = (int64_t{endCol} - ACol + 1) * (int64_t{endRow} - ARow + 1);
    TArrayInFile array;
    array.Dynamic = !TrimAscii(FParts.FCm).empty();
    if (cells > kMaxArrayCells || (array.Dynamic && cells == 1)) return;
    array.Range = TCellRange{ACol, ARow, endCol, endRow};
    array.Values.resize(static_cast<size_t>(cells));
    if (FCell.HasCachedValue) array.Values[0] = FCell.CachedValue;
    (cells == 1 ? FDoneArrays : FOpenArrays).push_back(std::move(array));
  }

  // A cell inside an open array's range takes its value there and keeps only
  // its style.
  bool TakeArrayPart(int32_t ACol, int32_t ARow) {
    for (TArrayInFile& array : FOpenArrays) {
      const TCellRange& r = array.Range;
      if (ACol < r.StartCol || ACol > r.EndCol || ARow < r.StartRow || ARow > r.EndRow) continue;
      if (ACol == r.StartCol && ARow == r.StartRow) return false;
      const size_t at = static_cast<size_t>(ARow - r.StartRow) * static_cast<size_t>(r.Width()) +
                        static_cast<size_t>(ACol - r.StartCol);
      TCellValue& value = array.Values[at];
      if (FCell.Value.Kind == cvkFormula)
        value = FCell.HasCachedValue ? FCell.CachedValue : TCellValue();
      else
        value = FCell.Value;
      const int32_t style = FCell.StyleIndex;
      ResetCell();
      FCell.StyleIndex = style;
      return true;
    }
    return false;
  }

  // Arrays whose last row lies before the row can take no more cells.
  void CloseArraysBefore(int32_t ARow) {
    for (size_t i = FOpenArrays.size(); i-- > 0;) {
      if (FOpenArrays[i].Range.EndRow >= ARow) continue;
      FDoneArrays.push_back(std::move(FOpenArrays[i]));
      FOpenArrays.erase(FOpenArrays.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }

  // Registers the arrays once every cell is stored, and shows their values
  // at once as the spills a recalculation would make.
  void FinishArrays() {
    for (TArrayInFile& array : FOpenArrays) FDoneArrays.push_back(std::move(array));
    FOpenArrays.clear();
    for (TArrayInFile& array : FDoneArrays) {
      const TCellRange& r = array.Range;
      if (FSheet.FindCell(r.StartCol, r.StartRow).Kind() != cvkFormula) continue;
      if (!array.Dynamic) FSheet.ArrayFormulas().Add(r);
      FSheet.Spills().SetSpill(r.StartCol, r.StartRow, r.Height(), r.Width(), std::move(array.Values));
      FSheet.ExpandUsedBounds(r.EndCol, r.EndRow);
    }
    FDoneArrays.clear();
  }

  void ReadRows(TXmlPullScanner& AScanner) {
    const size_t dataDepth = AScanner.Depth();
    int32_t rowCount = 0;
    while (AScanner.Next() != TXmlPullScanner::evEof) {
      if (AScanner.Kind() == TXmlPullScanner::evEnd && AScanner.Depth() < dataDepth) return;
      if (AScanner.Kind() != TXmlPullScanner::evStart || AScanner.Depth() != dataDepth + 1) continue;
      if (LocalName(AScanner.Name()) != "row") {
        SkipElement(AScanner);
        continue;
      }
      ++rowCount;
      ReadRow(AScanner, rowCount);
    }
  }

  static void SkipElement(TXmlPullScanner& AScanner) {
    const size_t depth = AScanner.Depth();
    while (AScanner.Depth() >= depth) {
      if (AScanner.Next() == TXmlPullScanner::evEof) return;
    }
  }

  std::u16string AttrText(std::string_view ARaw) {
    FScratch.clear();
    AppendDecoded(ARaw, FScratch);
    std::u16string text;
    AssignUtf16(FScratch, text);
    return text;
  }

  std::string AttrUtf8(std::optional<std::string_view> ARaw) {
    std::string text;
    if (ARaw) AppendDecoded(*ARaw, text);
    return text;
  }

  void ReadRow(TXmlPullScanner& AScanner, int32_t ARowCount) {
    // The row's attributes in one pass (an exact name before a prefixed one,
    // as FindAttr takes them).
    enum { kR, kHt, kHidden, kLevel, kCollapsed, kStyle, kCustomFormat, kNames };
    std::optional<std::string_view> attrs[kNames];
    bool exact[kNames] = {};
    for (size_t i = 0; i < AScanner.AttrCount(); ++i) {
      const TXmlPullScanner::TAttr& a = AScanner.Attr(i);
      const std::string_view local = a.Name.size() == 1 ? a.Name : LocalName(a.Name);
      int which = -1;
      if (local == "r") which = kR;
      else if (local == "ht") which = kHt;
      else if (local == "hidden") which = kHidden;
      else if (local == "outlineLevel") which = kLevel;
      else if (local == "collapsed") which = kCollapsed;
      else if (local == "s") which = kStyle;
      else if (local == "customFormat") which = kCustomFormat;
      if (which < 0) continue;
      const bool isExact = local.size() == a.Name.size();
      if (exact[which] || (attrs[which] && !isExact)) continue;
      attrs[which] = a.Value;
      exact[which] = isExact;
    }
    int32_t row = ARowCount;
    if (const auto& r = attrs[kR]) {
      int32_t value = 0;
      if (ReadInt(*r, value)) row = value;
    }
    const bool validRow = row >= 1 && row <= kMaxRows;
    if (!FOpenArrays.empty()) CloseArraysBefore(row);
    TRowColSizing& sizing = FSheet.Sizing();
    if (validRow) {
      if (const auto& ht = attrs[kHt]) {
        double height = 15.0;
        if (!ReadNumber(*ht, height)) height = 15.0;
        sizing.SetRowHeightPt(row, height);
      }
      if (const auto& hidden = attrs[kHidden]; hidden && IsTrueText(AttrText(*hidden)))
        sizing.SetRowHidden(row, true);
      else
        FListedRows.push_back(row);
      if (const auto& level = attrs[kLevel]) {
        int32_t value = 0;
        if (ReadInt(*level, value) && value > 0) sizing.SetRowOutlineLevel(row, value);
      }
      if (const auto& collapsed = attrs[kCollapsed]; collapsed && IsTrueText(AttrText(*collapsed)))
        sizing.SetRowCollapsed(row, true);
      // A row's format counts only where the row says it is its own.
      if (const auto& custom = attrs[kCustomFormat]; custom && attrs[kStyle] && IsTrueText(AttrText(*custom))) {
        int32_t style = 0;
        if (ReadInt(*attrs[kStyle], style) && style > 0 &&
            style < static_cast<int32_t>(FStyles.CellXfs().size()))
          sizing.SetRowStyle(row, style);
      }
    }
    if (AScanner.SelfClosing()) {
      AScanner.Next();
      return;
    }
    const size_t rowDepth = AScanner.Depth();
    // Rows tend to be as wide as the one before: their storage is made once.
    if (validRow && FPreviousRowCells > 1) FSheet.ReserveRowCells(row, FPreviousRowCells);
    uint32_t cellsInRow = 0;
    int32_t previousCol = 0;
    // A cell without "r" takes the column after the previous cell.
    const auto cellAt = [&](std::optional<std::string_view> AR, int32_t& ACol, int32_t& ACellRow) {
      if (AR && ReadPlainA1(*AR, ACol, ACellRow)) return true;
      if (AR && !TrimAscii(*AR).empty()) return ReadA1(*AR, ACol, ACellRow);
      if (!validRow || previousCol >= kMaxCols) return false;
      ACol = previousCol + 1;
      ACellRow = row;
      return true;
    };
    for (;;) {
      if (TryPlainCell(AScanner, previousCol, cellsInRow)) continue;
      // Every other path stores its cell at once: the plainest ones go first.
      StoreRowCells();
      // The common cell, a value or nothing, is read in one step.
      bool hasV = false;
      std::string_view v;
      if (AScanner.TryPlainElement("c", "v", hasV, v)) {
        int32_t col = 0;
        int32_t cellRow = 0;
        const std::optional<std::string_view> r = ReadCellAttrs(AScanner, false);
        if (!cellAt(r, col, cellRow)) continue;
        FParts.HasV = hasV;
        FParts.V = v;
        previousCol = col;
        ++cellsInRow;
        if (!StorePlainCell(col, cellRow)) StoreCell(col, cellRow);
        continue;
      }
      if (AScanner.Next() == TXmlPullScanner::evEof) return;
      if (AScanner.Kind() == TXmlPullScanner::evEnd && AScanner.Depth() < rowDepth) {
        FPreviousRowCells = cellsInRow;
        return;
      }
      if (AScanner.Kind() != TXmlPullScanner::evStart || AScanner.Depth() != rowDepth + 1) continue;
      if (LocalName(AScanner.Name()) != "c") {
        SkipElement(AScanner);
        continue;
      }
      int32_t col = 0;
      int32_t cellRow = 0;
      const std::optional<std::string_view> r = ReadCellAttrs(AScanner, true);
      const bool valid = cellAt(r, col, cellRow);
      ReadCellElement(AScanner);
      if (!valid) continue;
      previousCol = col;
      ++cellsInRow;
      StoreCell(col, cellRow);
    }
  }

  void StoreCell(int32_t ACol, int32_t ARow) {
    BuildCell(ACol, ARow);
    bool arrayPart = false;
    if (!FOpenArrays.empty()) {
      TakeSharedText();
      arrayPart = TakeArrayPart(ACol, ARow);
    }
    if (!arrayPart && FParts.HasF && FParts.FType == "array") StartArray(ACol, ARow);
    const TCellValueKind kind = FCell.Value.Kind;
    if ((kind == cvkNumber || kind == cvkText || kind == cvkBoolean) && FCell.RichText.empty() &&
        !FCell.HasCachedValue) {
      const double number = kind == cvkBoolean ? (FCell.Value.BooleanValue ? 1 : 0) : FCell.Value.Number;
      const std::u16string_view text = FHasSharedText ? FSharedText : std::u16string_view(FCell.Value.Text);
      FSheet.SetPlainCell(TCellAddress{ACol, ARow}, kind, number, text, FCell.StyleIndex);
      return;
    }
    TakeSharedText();
    FSheet.SetCell(TCellAddress{ACol, ARow}, FCell);
  }

  // The plainest cell read and stored straight from the scanner's window in
  // one pass: "<c" with the exact attributes r (its common form, as
  // ReadPlainA1 reads it), s (up to seven digits) and t="s", each at most
  // once and r given, double-quoted and spaced; then "<v>", a plain decimal
  // (no t) or a shared-string index of up to seven digits (t="s") that
  // StorePlainCell stores, and "</v></c>". Anything else gives false with
  // nothing read.
  bool TryPlainCell(TXmlPullScanner& AScanner, int32_t& APreviousCol, uint32_t& ACellsInRow) {
    const char* p = nullptr;
    const char* end = nullptr;
    if (!FOpenArrays.empty() || !AScanner.PeekAhead(p, end)) return false;
    while (p < end && IsSpace(*p)) ++p;
    const char* const start = p;
    if (end - p < 3 || p[0] != '<' || p[1] != 'c' || !IsSpace(p[2])) return false;
    p += 3;
    uint32_t col = 0;
    uint32_t row = 0;
    uint32_t style = 0;
    bool haveR = false;
    bool haveS = false;
    bool shared = false;
    for (;;) {
      while (p < end && IsSpace(*p)) ++p;
      if (p == end) return false;
      const char name = *p;
      if (name == '>') {
        ++p;
        break;
      }
      if (end - p < 4 || p[1] != '=' || p[2] != '"') return false;
      const char* v = p + 3;
      const char* q = v;
      if (name == 'r' && !haveR) {
        while (q < end && q - v < 3 && static_cast<unsigned>(*q - 'A') <= 25)
          col = col * 26 + static_cast<uint32_t>(*q++ - 'A' + 1);
        if (q == v || (q = ReadShortDigits(q, end, row)) == nullptr || col > static_cast<uint32_t>(kMaxCols) ||
            row < 1 || row > static_cast<uint32_t>(kMaxRows))
          return false;
        haveR = true;
      } else if (name == 's' && !haveS) {
        if ((q = ReadShortDigits(q, end, style)) == nullptr) return false;
        haveS = true;
      } else if (name == 't' && !shared) {
        if (end - q < 2 || *q != 's') return false;
        ++q;
        shared = true;
      } else {
        return false;
      }
      // The closing quote, then a space or the tag's end.
      if (end - q < 2 || *q != '"' || (!IsSpace(q[1]) && q[1] != '>')) return false;
      p = q + 1;
    }
    if (!haveR || end - p < 3 || p[0] != '<' || p[1] != 'v' || p[2] != '>') return false;
    p += 3;
    uint32_t index = 0;
    double number = 0;
    if (shared) {
      if ((p = ReadShortDigits(p, end, index)) == nullptr) return false;
    } else {
      p = ScanPlainDecimal(p, end, number);
      if (p == nullptr) return false;
    }
    if (end - p < 8 || std::memcmp(p, "</v></c>", 8) != 0) return false;
    uint32_t held = kNotHeld;
    if (shared) {
      held = static_cast<size_t>(index) < FHeldTexts.size() ? FHeldTexts[static_cast<size_t>(index)] : kNotHeld;
      if (held == kNotHeld) held = PlainHeldText(static_cast<int32_t>(index));
      if (held == kRich) return false;
    }
    AScanner.TakeElement(start, p + 8, "c");
    const int32_t at = static_cast<int32_t>(col);
    APreviousCol = at;
    ++ACellsInRow;
    // Gathered for one store call a row (SetPlainRow), in ascending columns.
    if (!FRowCells.empty() && (static_cast<int32_t>(row) != FRowCellsRow || at <= FRowCells.back().Col))
      StoreRowCells();
    FRowCellsRow = static_cast<int32_t>(row);
    FRowCells.push_back(TPlainCell{at, shared ? cvkText : cvkNumber, static_cast<int32_t>(style), number, {}, held});
    return true;
  }

  // Stores the plainest cells gathered (as SetPlainCell and SetHeldTextCell
  // would one by one).
  void StoreRowCells() {
    if (FRowCells.empty()) return;
    FSheet.SetPlainRow(FRowCellsRow, FRowCells);
    FRowCells.clear();
  }

  // HeldText of a plain shared string; kRich for a rich one or an index
  // outside the table (remembered for the table's indexes).
  uint32_t PlainHeldText(int32_t AIndex) {
    if (AIndex < 0 || AIndex >= FStrings.Count()) return kRich;
    if (!FStrings.Runs(AIndex).empty()) {
      if (static_cast<size_t>(AIndex) >= FHeldTexts.size()) FHeldTexts.resize(static_cast<size_t>(FStrings.Count()), kNotHeld);
      return FHeldTexts[static_cast<size_t>(AIndex)] = kRich;
    }
    return HeldText(AIndex);
  }

  // A cell read in one step that is a number or a plain shared string, stored
  // as BuildCell and StoreCell would store it; false for any other.
  bool StorePlainCell(int32_t ACol, int32_t ARow) {
    if (!FParts.HasV || FParts.V.empty() || !FOpenArrays.empty()) return false;
    const std::string_view t = FParts.Type;
    const TCellAddress at{ACol, ARow};
    if (t.empty()) {
      double number = 0;
      if (!ReadNumber(FParts.V, number)) number = 0;
      FSheet.SetPlainCell(at, cvkNumber, number, {}, FParts.Style);
      return true;
    }
    if (t.size() != 1 || t[0] != 's') return false;
    int32_t index = -1;
    if (!ReadInt(FParts.V, index) || index < 0 || index >= FStrings.Count() || !FStrings.Runs(index).empty())
      return false;
    FSheet.SetHeldTextCell(at, HeldText(index), FParts.Style);
    return true;
  }

  // The shared string's text held in the sheet's texts, looked up there once
  // for all the cells that show it.
  uint32_t HeldText(int32_t AIndex) {
    if (static_cast<size_t>(AIndex) >= FHeldTexts.size()) FHeldTexts.resize(static_cast<size_t>(FStrings.Count()), kNotHeld);
    uint32_t& held = FHeldTexts[static_cast<size_t>(AIndex)];
    if (held == kNotHeld) held = FSheet.HoldText(FStrings.Text(AIndex));
    return held;
  }

  // A shared string the cell only points at becomes its value's text.
  void TakeSharedText() {
    if (!FHasSharedText) return;
    FCell.Value.Text = FSharedText;
    FHasSharedText = false;
  }

  // The attributes of the "c" start tag the scanner stands on, in one pass
  // (an exact name before a prefixed one, as FindAttr takes them); gives "r".
  // ACopy: the scanner moves on before the cell is built (its window then
  // no longer holds the type).
  std::optional<std::string_view> ReadCellAttrs(const TXmlPullScanner& AScanner, bool ACopy) {
    FParts.Reset();
    std::optional<std::string_view> r, s, t, cm;
    bool exactR = false, exactS = false, exactT = false, exactCm = false;
    for (size_t i = 0; i < AScanner.AttrCount(); ++i) {
      const TXmlPullScanner::TAttr& a = AScanner.Attr(i);
      const std::string_view local = a.Name.size() == 1 ? a.Name : LocalName(a.Name);
      const bool exact = local.size() == a.Name.size();
      const auto take = [&](std::optional<std::string_view>& AValue, bool& AExact) {
        if (AExact || (AValue && !exact)) return;
        AValue = a.Value;
        AExact = exact;
      };
      if (local.size() == 1) {
        if (local[0] == 'r') take(r, exactR);
        else if (local[0] == 's') take(s, exactS);
        else if (local[0] == 't') take(t, exactT);
      } else if (local == "cm") {
        take(cm, exactCm);
      }
    }
    if (s) {
      int32_t value = 0;
      if (ReadInt(*s, value)) FParts.Style = value;
    }
    if (t) {
      if (!ACopy && t->find_first_of("&\r") == std::string_view::npos) {
        FParts.Type = *t;
      } else {
        FParts.TypeText.clear();
        AppendDecoded(*t, FParts.TypeText);
        FParts.Type = FParts.TypeText;
      }
    }
    // Cell metadata (dynamic arrays) stands on the cell; some writers put it on "f".
    if (cm) AppendDecoded(*cm, FParts.FCm);
    return r;
  }

  // The children of the "c" element whose attributes ReadCellAttrs read.
  void ReadCellElement(TXmlPullScanner& AScanner) {
    if (AScanner.SelfClosing()) {
      AScanner.Next();
      return;
    }
    const size_t cellDepth = AScanner.Depth();
    while (AScanner.Next() != TXmlPullScanner::evEof) {
      if (AScanner.Kind() == TXmlPullScanner::evEnd && AScanner.Depth() < cellDepth) return;
      if (AScanner.Kind() != TXmlPullScanner::evStart || AScanner.Depth() != cellDepth + 1) continue;
      const std::string_view name = AScanner.Name();
      const std::string_view local = LocalName(name);
      if ((name == "v" || local == "v") && !FParts.HasV) {
        FParts.HasV = true;
        ReadElementText(AScanner, FParts.VText);
        FParts.V = FParts.VText;
      } else if ((name == "f" || local == "f") && !FParts.HasF) {
        FParts.HasF = true;
        FParts.FType = AttrUtf8(AScanner.FindAttr("t"));
        for (char& c : FParts.FType) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (const auto cm = AScanner.FindAttr("cm"); cm && TrimAscii(FParts.FCm).empty()) FParts.FCm = AttrUtf8(cm);
        if (FParts.FType == "array") FParts.FRef = AttrUtf8(AScanner.FindAttr("ref"));
        if (const auto si = AScanner.FindAttr("si")) {
          int32_t value = -1;
          if (ReadInt(*si, value)) FParts.FSi = value;
        }
        ReadElementText(AScanner, FParts.F);
      } else if (SameAscii(local, "is") && !FParts.HasIs) {
        FParts.HasIs = true;
        CopyElementXml(AScanner, FParts.Is);
      } else {
        SkipElement(AScanner);
      }
    }
  }

  // The element the scanner stands on, written out again as XML (entity
  // references kept), leaving the scanner behind its end tag.
  static void CopyElementXml(TXmlPullScanner& AScanner, std::string& AOut) {
    AOut.clear();
    const size_t depth = AScanner.Depth();
    for (;;) {
      switch (AScanner.Kind()) {
        case TXmlPullScanner::evStart:
          AOut += '<';
          AOut += AScanner.Name();
          for (size_t i = 0; i < AScanner.AttrCount(); ++i) {
            AOut += ' ';
            AOut += AScanner.Attr(i).Name;
            AOut += "=\"";
            for (const char c : AScanner.Attr(i).Value) {
              if (c == '"')
                AOut += "&quot;";
              else
                AOut += c;
            }
            AOut += '"';
          }
          AOut += '>';
          break;
        case TXmlPullScanner::evEnd:
          AOut += "</";
          AOut += AScanner.Name();
          AOut += '>';
          break;
        case TXmlPullScanner::evText:
          AOut += AScanner.Text();
          break;
        case TXmlPullScanner::evCData:
          AOut += "<![CDATA[";
          AOut += AScanner.Text();
          AOut += "]]>";
          break;
        case TXmlPullScanner::evEof:
          return;
      }
      if (AScanner.Kind() == TXmlPullScanner::evEnd && AScanner.Depth() < depth) return;
      AScanner.Next();
    }
  }

  // The decoded text below the element the scanner stands on, which is left
  // behind its end tag.
  static void ReadElementText(TXmlPullScanner& AScanner, std::string& AOut) {
    AOut.clear();
    if (AScanner.SelfClosing()) {
      AScanner.Next();
      return;
    }
    const size_t depth = AScanner.Depth();
    while (AScanner.Next() != TXmlPullScanner::evEof) {
      if (AScanner.Kind() == TXmlPullScanner::evEnd && AScanner.Depth() < depth) return;
      if (AScanner.Kind() == TXmlPullScanner::evText)
        AppendDecoded(AScanner.Text(), AOut);
      else if (AScanner.Kind() == TXmlPullScanner::evCData)
        AppendLiteral(AScanner.Text(), AOut);
    }
  }

  void ResetCell() {
    FHasSharedText = false;
    FCell.Value.Kind = cvkEmpty;
    FCell.Value.Text.clear();
    FCell.Value.Formula.clear();
    FCell.Value.Number = 0;
    FCell.Value.BooleanValue = false;
    FCell.Value.ErrorCode = ceNone;
    FCell.RichText.clear();
    FCell.HasCachedValue = false;
    FCell.CachedValue.Kind = cvkEmpty;
    FCell.CachedValue.Text.clear();
    FCell.CachedValue.Number = 0;
    FCell.CachedValue.BooleanValue = false;
    FCell.CachedValue.ErrorCode = ceNone;
  }

  void BuildCell(int32_t ACol, int32_t ARow) {
    ResetCell();
    FCell.StyleIndex = FParts.Style;
    const std::string_view t = FParts.Type;
    if (FParts.HasV && !FParts.HasF && t.empty()) {  // the common number cell
      if (!FParts.V.empty()) {
        FCell.Value.Kind = cvkNumber;
        if (!ReadNumber(FParts.V, FCell.Value.Number)) FCell.Value.Number = 0;
      }
      return;
    }
    if (FParts.HasF) ResolveFormula(ACol, ARow);
    if (FParts.HasV) {
      if (t == "s") {
        int32_t index = -1;
        if (ReadInt(FParts.V, index) && index >= 0 && index < FStrings.Count()) ApplySharedString(index);
        return;
      }
      if (t == "b" && !FParts.HasF) {
        FCell.Value.Kind = cvkBoolean;
        FCell.Value.BooleanValue = IsTrueFlag(FParts.V);
        return;
      }
      if (FParts.HasF) {
        SetFormulaValue();
        ApplyCachedValue();
        return;
      }
      if (IsTextType(t) && !FParts.V.empty()) {
        FCell.Value.Kind = cvkText;
        AssignUtf16(FParts.V, FCell.Value.Text);
        UnescapeInPlace(FCell.Value.Text);
        return;
      }
      if (t == "e" && !FParts.V.empty()) {
        FCell.Value.Kind = cvkError;
        AssignUtf16(FParts.V, FText16);
        FCell.Value.ErrorCode = ErrorCodeOf(FText16);
        return;
      }
      if (t == "d" && !FParts.V.empty()) {
        AssignUtf16(FParts.V, FText16);
        double serial = 0;
        if (IsoDateToSerial(FText16, serial)) {
          FCell.Value.Kind = cvkNumber;
          FCell.Value.Number = serial;
        } else {
          FCell.Value.Kind = cvkText;
          FCell.Value.Text = FText16;
        }
        return;
      }
      if (!FParts.V.empty()) {
        FCell.Value.Kind = cvkNumber;
        if (!ReadNumber(FParts.V, FCell.Value.Number)) FCell.Value.Number = 0;
      }
      return;
    }
    if (FParts.HasF) {
      SetFormulaValue();
    } else if (FParts.HasIs) {
      ReadInlineString();
    }
  }

  static bool IsTextType(std::string_view AType) { return SameAscii(AType, "str") || SameAscii(AType, "inlineStr"); }
  static bool IsTrueFlag(std::string_view AText) { return AText == "1" || SameAscii(AText, "true"); }

  void SetFormulaValue() {
    FCell.Value.Kind = cvkFormula;
    FCell.Value.Formula.clear();
    if (!FFormula.empty()) {
      FCell.Value.Formula += u'=';
      FCell.Value.Formula += FFormula;
    }
  }

  void ApplyCachedValue() {
    if (FParts.V.empty()) return;
    const std::string_view t = FParts.Type;
    TCellValue& cached = FCell.CachedValue;
    if (IsTextType(t)) {
      cached.Kind = cvkText;
      AssignUtf16(FParts.V, cached.Text);
      UnescapeInPlace(cached.Text);
    } else if (SameAscii(t, "b")) {
      cached.Kind = cvkBoolean;
      cached.BooleanValue = IsTrueFlag(FParts.V);
    } else if (t == "e") {
      cached.Kind = cvkError;
      AssignUtf16(FParts.V, FText16);
      cached.ErrorCode = ErrorCodeOf(FText16);
    } else if (ReadNumber(FParts.V, cached.Number)) {
      cached.Kind = cvkNumber;
    } else {
      return;
    }
    FCell.HasCachedValue = true;
  }

  // The cell's formula text into FFormula. A text beyond the bounds is
  // reported once and dropped (HasF cleared): the cell keeps its cached value.
  void ResolveFormula(int32_t ACol, int32_t ARow) {
    AssignUtf16(FParts.F, FFormula);
    UnescapeInPlace(FFormula);
    const bool shared = FParts.FType == "shared";
    if (shared && FFormula.empty()) {
      // A cell of a share only moves the master's references.
      const auto it = FParts.FSi >= 0 ? FMasters.find(FParts.FSi) : FMasters.end();
      if (it == FMasters.end()) {
        FFormula.clear();
      } else if (it->second.Refused) {
        FParts.HasF = false;
      } else if (const TSharedMaster& master = it->second;
                 !FormulaShapeReuse() || !master.Cells.Exact() || !master.Cells.Render(ACol, ARow, FFormula)) {
        master.Shape.OffsetInto(ACol - master.Col, ARow - master.Row, FFormula);
      }
      return;
    }
    if (const char16_t* why = FormulaBeyondLimits(FFormula)) {
      if (FNotes != nullptr) FNotes->push_back(TXlsxLoadNote{FSheet.Name, TCellAddress{ACol, ARow}, why});
      FParts.HasF = false;
      if (shared && FParts.FSi >= 0)
        FMasters.insert_or_assign(FParts.FSi, TSharedMaster{TSharedFormulaOffsetter({}), ACol, ARow, true, {}});
      return;
    }
    // A plain text of the shape of the last one read in its column is not
    // read again: the cleaned text of that one moves to this cell.
    const bool plain = !shared && FParts.FType.empty() && FParts.FCm.empty() && FormulaShapeReuse();
    if (plain && MoveCopiedFormula(ACol, ARow)) return;
    if (plain) FRawFormula = FFormula;
    CleanFormula();
    if (plain) RememberCopiedFormula(ACol, ARow);
    // Masters are keyed by their index (a map: a huge index costs nothing).
    if (shared && FParts.FSi >= 0)
      FMasters.insert_or_assign(FParts.FSi, TSharedMaster{TSharedFormulaOffsetter(FFormula), ACol, ARow, false,
                                                          TFormulaShape::Make(FFormula, ACol, ARow)});
  }

  // The column's last cleaned formula rendered here when FFormula has its
  // raw shape here.
  bool MoveCopiedFormula(int32_t ACol, int32_t ARow) {
    if (static_cast<size_t>(ACol) >= FCopied.size()) return false;
    TCopiedFormula& copied = FCopied[static_cast<size_t>(ACol)];
    if (!copied.Usable || !copied.Raw.Matches(FFormula, ACol, ARow)) return false;
    if (copied.Verbatim) {
      FFormula = copied.CleanText;
    } else if (!copied.Clean.Render(ACol, ARow, FFormula)) {
      // A reference would leave the sheet here: the text is cleaned by itself.
      AssignUtf16(FParts.F, FFormula);
      UnescapeInPlace(FFormula);
      return false;
    }
    copied.Misses = 0;
    return true;
  }

  // The shapes of the raw text (FRawFormula) and of its cleaned text
  // (FFormula) read at the cell, kept for the next cells of the column. A
  // column whose texts keep changing shape is looked at less and less often.
  void RememberCopiedFormula(int32_t ACol, int32_t ARow) {
    if (ACol < 1 || ACol > kMaxCols) return;
    if (static_cast<size_t>(ACol) >= FCopied.size()) FCopied.resize(static_cast<size_t>(ACol) + 1);
    TCopiedFormula& copied = FCopied[static_cast<size_t>(ACol)];
    if (copied.Made) {
      ++copied.Misses;
      if (copied.Misses > 4 && (copied.Misses & (copied.Misses - 1)) != 0) {
        copied.Usable = false;
        return;
      }
    }
    copied.Made = true;
    copied.Raw = TFormulaShape::Make(FRawFormula, ACol, ARow);
    copied.Verbatim = !copied.Raw.Exact();
    if (copied.Verbatim) {
      // The same text again is cleaned the same way.
      copied.CleanText = FFormula;
      copied.Usable = true;
      return;
    }
    copied.Clean = TFormulaShape::Make(FFormula, ACol, ARow);
    // Cleaning moves references as they are, or the text goes cell by cell.
    copied.Usable = copied.Clean.Exact() && copied.Clean.CornerCount() == copied.Raw.CornerCount();
  }

  void CleanFormula() {
    if (FFormula.find(u'[') != std::u16string::npos) FFormula = XlsxStripExternalBookPrefixes(FFormula);
    FFormula = XlsxFoldArgumentsToModel(FFormula);
    FFormula = XlsxAnchorArraysToModel(FFormula);
    if (ContainsAscii(FFormula, u"_xludf.dummyfunction(")) {
      const std::u16string unwrapped = UnwrapXlUdfDummyFunction(FFormula);
      if (unwrapped != FFormula) {
        // The wrapped functions are array functions where they were written: no "@".
        FFormula = unwrapped[0] == u'=' ? unwrapped.substr(1) : unwrapped;
        return;
      }
    }
    if (FParts.FType == "array" || !TrimAscii(FParts.FCm).empty()) return;
    FFormula = XlsxLegacyFormulaToModel(FFormula);
  }

  TCellFontInfo BaseFont() const { return FStyles.CellXfRef(FCell.StyleIndex).Font; }

  void ApplySharedString(int32_t AIndex) {
    FCell.Value.Kind = cvkText;
    const std::vector<TRichStringRun>& runs = FStrings.Runs(AIndex);
    if (runs.empty()) {
      FSharedText = FStrings.Text(AIndex);  // copied only when the cell is built whole
      FHasSharedText = true;
      return;
    }
    FCell.Value.Text = FStrings.Text(AIndex);
    const TCellFontInfo base = BaseFont();
    for (const TRichStringRun& run : runs) {
      TRichTextRun out;
      out.Text = run.Text;
      out.Font = base;
      if (run.HasFont) {
        if (run.HasName) out.Font.Name = run.Font.Name;
        if (run.HasSize) out.Font.Size = run.Font.Size;
        if (run.HasBold) out.Font.Bold = run.Font.Bold;
        if (run.HasItalic) out.Font.Italic = run.Font.Italic;
        if (run.HasUnderline) out.Font.Underline = run.Font.Underline;
        if (run.HasStrike) out.Font.Strikethrough = run.Font.Strikethrough;
        if (run.HasColor) out.Font.Color = run.Font.Color;
        if (run.HasScript) out.Font.Script = run.Font.Script;
      }
      FCell.RichText.push_back(std::move(out));
    }
  }

  void ReadInlineString() {
    const std::string_view xml = FParts.Is;
    const TXmlDocumentPtr document =
        LoadXmlDocument(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()), xwsSingle);
    const TXmlNode is = document->DocumentElement();
    const TCellFontInfo base = BaseFont();
    std::u16string text;
    bool hadProps = false;
    for (const TXmlNode child : is.Children()) {
      if (!child.IsElement()) continue;
      if (XlsxLocalNameIs(child, u"t")) {
        text = XlsxNodeText(child);
        break;
      }
      if (!XlsxLocalNameIs(child, u"r")) continue;
      TRichTextRun run;
      run.Font = base;
      if (const TXmlNode props = XlsxFindChild(child, u"rPr")) {
        hadProps = true;
        run.Font = XlsxParseFontNode(props, base);
      }
      const TXmlNode t = XlsxFindChild(child, u"t");
      run.Text = t ? XlsxNodeText(t) : XlsxCollectLocalText(child, u"t");
      if (run.Text.empty()) continue;
      text += run.Text;
      FCell.RichText.push_back(std::move(run));
    }
    if (text.empty()) text = XlsxCollectLocalText(is, u"t");
    FCell.Value.Kind = cvkText;
    FCell.Value.Text = std::move(text);
    if (!hadProps) FCell.RichText.clear();
    if (FCell.Value.Text.empty()) FCell.Value.Kind = cvkEmpty;
  }

  TWorksheet& FSheet;
  const TSharedStringTable& FStrings;
  const TCorvaniteStyleSheet& FStyles;
  std::vector<TXlsxLoadNote>* FNotes;
  TCellParts FParts;
  TCell FCell;
  std::u16string FFormula;
  std::u16string_view FSharedText;  // the text of a plain shared-string cell, when FHasSharedText
  bool FHasSharedText = false;
  std::u16string FText16;
  std::string FScratch;
  std::map<int32_t, TSharedMaster> FMasters;
  // By column: the shapes of its last plain formula, raw and cleaned.
  struct TCopiedFormula {
    TFormulaShape Raw;
    TFormulaShape Clean;
    std::u16string CleanText;  // of a raw text kept verbatim
    uint32_t Misses = 0;       // texts that did not have the shape
    bool Made = false;
    bool Verbatim = false;
    bool Usable = false;
  };
  std::vector<TCopiedFormula> FCopied;
  std::u16string FRawFormula;
  std::vector<TArrayInFile> FOpenArrays;
  std::vector<TArrayInFile> FDoneArrays;
  uint32_t FPreviousRowCells = 0;
  std::vector<TPlainCell> FRowCells;  // the plainest cells read and not yet stored
  int32_t FRowCellsRow = 0;
  static constexpr uint32_t kNotHeld = TPlainCell::kNotHeld;
  static constexpr uint32_t kRich = UINT32_MAX - 1;  // a rich shared string: never held
  std::vector<uint32_t> FHeldTexts;  // by shared-string index
  std::vector<int32_t> FListedRows;
};

// The shared-strings part read through the pull scanner: an item whose first
// "t" or "r" child is "t" (the common plain item) is read from the events;
// any other is written out again and read through the document path.
class TSharedStringsStreamReader {
 public:
  explicit TSharedStringsStreamReader(TSharedStringTable& ATable) : FTable(ATable) {}

  void Read(TXmlPullScanner& AScanner) {
    while (AScanner.Next() != TXmlPullScanner::evEof) {
      if (AScanner.Kind() != TXmlPullScanner::evStart || AScanner.Depth() != 2 || LocalName(AScanner.Name()) != "si")
        continue;
      TSheetCellReader::CopyElementXml(AScanner, FXml);
      ReadItem();
    }
  }

 private:
  void ReadItem() {
    TXmlPullScanner item(FXml.data(), FXml.size());
    item.Next();  // the "si" start tag
    while (item.Next() != TXmlPullScanner::evEof) {
      if (item.Kind() != TXmlPullScanner::evStart || item.Depth() != 2) continue;
      const std::string_view local = LocalName(item.Name());
      if (local == "t") {
        TSheetCellReader::ReadElementText(item, FText);
        AssignUtf16(FText, FText16);
        UnescapeInPlace(FText16);
        FTable.Add(FText16);
        return;
      }
      if (local == "r") {
        FXml.insert(0, "<sst>");
        FXml += "</sst>";
        const auto* bytes = reinterpret_cast<const uint8_t*>(FXml.data());
        ReadSharedStringsPart(std::span<const uint8_t>(bytes, FXml.size()), FTable);
        return;
      }
      TSheetCellReader::SkipElement(item);
    }
    FTable.Add(u"");
  }

  TSharedStringTable& FTable;
  std::string FXml;
  std::string FText;
  std::u16string FText16;
};

}  // namespace

namespace {

// The cells in one pass up to the end of "sheetData" (a child of the root);
// everything else of the part is captured for the document load.
void ScanCells(TXmlPullScanner& AScanner, TSheetCellReader& ACells, std::string& ARest) {
  AScanner.StartCapture(ARest);
  while (AScanner.Next() != TXmlPullScanner::evEof) {
    if (AScanner.Kind() != TXmlPullScanner::evStart || AScanner.Depth() != 2) continue;
    const std::string_view name = AScanner.Name();
    if (name != "sheetData" && LocalName(name) != "sheetData") continue;
    AScanner.CaptureUpTo(ARest, AScanner.TagStart());
    if (AScanner.SelfClosing()) {
      AScanner.Next();
    } else {
      ACells.ReadSheetData(AScanner);
    }
    AScanner.CaptureRest(ARest, AScanner.TagEnd());
    return;
  }
  // No cells: the whole text is the rest.
  AScanner.CaptureUpTo(ARest, AScanner.WindowEnd());
}

void ReadSheetRest(std::string&& ARest, TWorksheet& ASheet, const TRelationships& ARelationships,
                   std::vector<TXlsxLoadNote>* ANotes, const std::vector<TConditionalFormatRule>* ADxfs,
                   int32_t AStyleCount, const std::vector<int32_t>& AListedRows) {
  const TXmlDocumentPtr document = LoadXmlDocumentInPlace(std::vector<uint8_t>(ARest.begin(), ARest.end()), xwsSingle);
  ARest = {};
  const TXmlNode root = document->DocumentElement();
  if (!root) return;
  ReadSheetViews(root, ASheet);
  ReadSizes(root, ASheet, AStyleCount);
  if (ASheet.Sizing().ZeroHeight())
    for (const int32_t row : AListedRows) ASheet.Sizing().SetRowShown(row, true);
  ReadMerges(root, ASheet);
  ReadDataValidations(root, ASheet);
  ReadPageSetup(root, ASheet);
  ReadHyperlinks(root, ASheet, ARelationships);
  ReadXlsxSheetProps(root, ASheet, ANotes);
  ReadXlsxSparklines(root, ASheet);
  ReadXlsxConditionalFormats(root, ASheet, ADxfs != nullptr ? *ADxfs : std::vector<TConditionalFormatRule>{}, ANotes);
  if (const TXmlNode filter = XlsxTolerantChild(root, u"autoFilter")) {
    const std::u16string ref = XlsxAttr(filter, u"ref", u"");
    if (!ref.empty()) {
      ASheet.AutoFilter().Enable(TCellRange::FromA1(ref));
      ReadAutoFilterColumns(filter, ASheet.AutoFilter(), ADxfs);
    }
  }
}

}  // namespace

void SetFormulaShapeReuse(bool AOn) noexcept { FormulaShapeReuseFlag().store(AOn, std::memory_order_relaxed); }

void ReadSheetPart(std::vector<uint8_t>&& ABytes, TWorksheet& ASheet, const TSharedStringTable& AStrings,
                   const TCorvaniteStyleSheet& AStyleSheet, const TRelationships& ARelationships,
                   std::vector<TXlsxLoadNote>* ANotes, const std::vector<TConditionalFormatRule>* ADxfs) {
  if (ABytes.empty()) return;
  NormalizeXmlBytesToUtf8(ABytes);
  std::string rest;
  std::vector<int32_t> listedRows;
  {
    TXmlPullScanner scanner(reinterpret_cast<const char*>(ABytes.data()), ABytes.size());
    TSheetCellReader cells(ASheet, AStrings, AStyleSheet, ANotes);
    ScanCells(scanner, cells, rest);
    listedRows = cells.TakeListedRows();
  }
  ABytes = {};
  ReadSheetRest(std::move(rest), ASheet, ARelationships, ANotes, ADxfs,
                static_cast<int32_t>(AStyleSheet.CellXfs().size()), listedRows);
}

void ReadSheetPartStream(TZipReader& AArchive, const std::string& APartName, TWorksheet& ASheet,
                         const TSharedStringTable& AStrings, const TCorvaniteStyleSheet& AStyleSheet,
                         const TRelationships& ARelationships, TSheetReadBuffer& ABuffer,
                         std::vector<TXlsxLoadNote>* ANotes, const std::vector<TConditionalFormatRule>* ADxfs) {
  std::unique_ptr<TZipPartStream> stream = AArchive.OpenPartStream(APartName);
  if (stream == nullptr) return;
  // A part the directory says is small is read whole at once (one byte more
  // lets its end be seen).
  const uint64_t declared = stream->DeclaredSize();
  const size_t window = declared > 0 && declared < TXmlPullScanner::kWindow ? static_cast<size_t>(declared) + 1
                                                                             : TXmlPullScanner::kWindow;
  ABuffer.Reserve(window, 0);
  size_t got = 0;
  while (got < 4) {
    const size_t n = stream->Read(reinterpret_cast<uint8_t*>(ABuffer.Data() + got), ABuffer.Capacity() - got);
    if (n == 0) break;
    got += n;
  }
  const auto byte = [&](size_t i) { return i < got ? static_cast<uint8_t>(ABuffer.Data()[i]) : 0; };
  if ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)) {
    // UTF-16: the whole part, rewritten as UTF-8.
    std::vector<uint8_t> bytes(ABuffer.Data(), ABuffer.Data() + got);
    uint8_t* chunk = reinterpret_cast<uint8_t*>(ABuffer.Data());
    for (size_t n; (n = stream->Read(chunk, ABuffer.Capacity())) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    stream.reset();
    ReadSheetPart(std::move(bytes), ASheet, AStrings, AStyleSheet, ARelationships, ANotes, ADxfs);
    return;
  }
  if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    std::memmove(ABuffer.Data(), ABuffer.Data() + 3, got - 3);
    got -= 3;
  }
  if (got == 0) return;
  std::string rest;
  std::vector<int32_t> listedRows;
  {
    TXmlPullScanner scanner(*stream, ABuffer, got, window);
    TSheetCellReader cells(ASheet, AStrings, AStyleSheet, ANotes);
    ScanCells(scanner, cells, rest);
    listedRows = cells.TakeListedRows();
  }
  stream.reset();
  ReadSheetRest(std::move(rest), ASheet, ARelationships, ANotes, ADxfs,
                static_cast<int32_t>(AStyleSheet.CellXfs().size()), listedRows);
}

}  // namespace corvanite::xlsx_reader

namespace corvanite {

void ReadSharedStringsPartStream(TZipReader& AArchive, const std::string& APartName, TSharedStringTable& ATable) {
  using namespace xlsx_reader;
  std::unique_ptr<TZipPartStream> stream = AArchive.OpenPartStream(APartName);
  if (stream == nullptr) return;
  TSheetReadBuffer buffer;
  buffer.Reserve(TXmlPullScanner::kWindow, 0);
  size_t got = 0;
  while (got < 4) {
    const size_t n = stream->Read(reinterpret_cast<uint8_t*>(buffer.Data() + got), buffer.Capacity() - got);
    if (n == 0) break;
    got += n;
  }
  const auto byte = [&](size_t i) { return i < got ? static_cast<uint8_t>(buffer.Data()[i]) : 0; };
  if ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)) {
    // UTF-16 (rare): the part whole, through the document loader.
    stream.reset();
    ReadSharedStringsPart(AArchive.ReadPart(APartName), ATable);
    return;
  }
  if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    std::memmove(buffer.Data(), buffer.Data() + 3, got - 3);
    got -= 3;
  }
  if (got == 0) return;
  TXmlPullScanner scanner(*stream, buffer, got, TXmlPullScanner::kWindow);
  TSharedStringsStreamReader(ATable).Read(scanner);
}

}  // namespace corvanite
