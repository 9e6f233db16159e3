#include "Corvanite.IO.Ods.Reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Comments.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Formula.Tokenizer.h"
#include "Corvanite.AutoFilter.h"
#include "Corvanite.DateSerial.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.IO.Files.h"
#include "Corvanite.IO.Ods.Common.h"
#include "Corvanite.IO.Ods.Drawings.h"
#include "Corvanite.IO.Ods.PageLayout.h"
#include "Corvanite.IO.Ods.SheetParts.h"
#include "Corvanite.IO.Ods.Styles.h"
#include "Corvanite.IO.Xlsx.Common.h"
#include "Corvanite.IO.Xml.h"
#include "Corvanite.IO.XmlPull.h"
#include "Corvanite.IO.Zip.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// Cells and row settings copied into the further rows and columns of a repeat,
// for the whole load: a package of repeat counts cannot make the workbook grow
// without bound.
constexpr int64_t kMaxRepeatedCells = int64_t{1} << 20;
constexpr int64_t kMaxRepeatedRowSettings = int64_t{1} << 21;
// Nesting of row and column groups followed.
constexpr int kMaxGroupDepth = 16;
constexpr int32_t kMaxOutlineLevel = 7;

struct TLoadState {
  TWorkbook* Workbook = nullptr;
  const TOdsStyleRegistry* Styles = nullptr;
  TZipReader* Archive = nullptr;
  // Charts whose data lie in cells, filled once every sheet is read.
  TOdsPendingCharts PendingCharts;
  int64_t RepeatedCells = 0;
  int64_t RepeatedRowSettings = 0;
  std::vector<TOdsLoadNote> Notes;
  // The page setups of styles.xml's master pages.
  const std::map<std::u16string, TPageSetup>* Pages = nullptr;
  // Per sheet: the cells of the cell styles with conditions.
  std::vector<TOdsStyleMapCells> StyleMapCells;
};

// Rows of one height, as the rows of a table give them.
struct TRowHeightRun {
  int32_t First = 0;
  int32_t Count = 0;
  double HeightPt = 0;
};

struct TTableState {
  TWorksheet* Sheet = nullptr;
  std::vector<TRowHeightRun> Heights;
  std::vector<TCellRange> Arrays;  // array formulas' ranges, anchor first
  int32_t Col = 1;  // next column element's column
  int32_t Row = 0;  // last row read
  std::map<int32_t, std::u16string> ColumnDefaults;
  TOdsDrawingReadContext Drawings;
  TOdsStyleMapCells StyleMapCells;
  int32_t TableDrawings = 0;  // read from the table's own shapes, not from cells
};

// A table holding nothing but one chart, on the table itself at its top left
// corner, is a chart sheet: the form chart sheets take in this format.
void ApplyOdsChartSheet(TTableState& AState) {
  TWorksheet& sheet = *AState.Sheet;
  if (AState.TableDrawings != 1 || sheet.Drawings().Count() != 1 || sheet.Cells().Count() != 0 ||
      sheet.Merges().Count() != 0 || sheet.Comments().Count() != 0)
    return;
  TSheetDrawing* chart = sheet.Drawings().GetItem(0);
  if (chart == nullptr || chart->Kind != sdkChart) return;
  TDrawingAnchor& a = chart->Anchor;
  if (a.FromCol != 1 || a.FromRow != 1 || a.FromColOffEmu != 0 || a.FromRowOffEmu != 0) return;
  sheet.Kind = skChartSheet;
  sheet.ShowGridLines = false;
  sheet.ShowHeaders = false;
  a.Kind = dakAbsolute;
  a.PosXEmu = a.PosYEmu = 0;
}

// Ranges a style with conditions is noted over at most, per style.
constexpr size_t kMaxStyleMapRanges = 16384;

// The cells join the style's ranges: a range just right of or below the
// last one grows it, and the last two become one when they stack.
void NoteStyleMapCells(TTableState& AState, const std::u16string& AStyle, const TCellRange& ACells) {
  TOdsStyleMapCells& all = AState.StyleMapCells;
  auto it = std::find_if(all.begin(), all.end(), [&](const auto& AEntry) { return AEntry.first == AStyle; });
  if (it == all.end()) it = all.insert(all.end(), {AStyle, {}});
  std::vector<TCellRange>& ranges = it->second;
  auto stacks = [](const TCellRange& AUpper, const TCellRange& ALower) {
    return AUpper.StartCol == ALower.StartCol && AUpper.EndCol == ALower.EndCol && AUpper.EndRow + 1 == ALower.StartRow;
  };
  if (!ranges.empty()) {
    TCellRange& last = ranges.back();
    if (stacks(last, ACells)) {
      last.EndRow = ACells.EndRow;
      return;
    }
    if (last.StartRow == ACells.StartRow && last.EndRow == ACells.EndRow && last.EndCol + 1 == ACells.StartCol) {
      last.EndCol = ACells.EndCol;
      if (ranges.size() >= 2 && stacks(ranges[ranges.size() - 2], last)) {
        ranges[ranges.size() - 2].EndRow = last.EndRow;
        ranges.pop_back();
      }
      return;
    }
  }
  if (ranges.size() < kMaxStyleMapRanges) ranges.push_back(ACells);
}

bool IsTrueOrOne(std::u16string_view AText) { return SameTextAscii(AText, u"true") || AText == u"1"; }

bool ParseNumber(const std::u16string& AText, double& AValue) { return OdsTryParseNumber(AText, AValue); }

bool IsGeneral(const std::u16string& ACode) { return ACode.empty() || SameTextAscii(ACode, u"General"); }

// Attributes of a cell read once.
struct TCellAttrs {
  std::u16string ValueType, Value, DateValue, TimeValue, BooleanValue, StringValue, Formula;
  // The calculated result's own type ("calcext:value-type"), "error" among them.
  std::u16string CalcValueType;
  bool HasStringValue = false;
  bool HasBooleanValue = false;
};

TCellAttrs ReadCellAttrs(TXmlNode ACell) {
  TCellAttrs a;
  for (const TXmlAttribute attr : ACell.Attributes()) {
    std::string_view name = attr.NameUtf8();
    std::string_view prefix;
    if (const size_t colon = name.rfind(':'); colon != std::string_view::npos) {
      prefix = name.substr(0, colon);
      name = name.substr(colon + 1);
    }
    auto set = [&](std::u16string& AField) {
      if (AField.empty()) AField = attr.Value();
    };
    if (name == "value-type" && prefix == "calcext") {
      set(a.CalcValueType);
    } else if (name == "value-type") {
      set(a.ValueType);
    } else if (name == "value") {
      set(a.Value);
    } else if (name == "date-value") {
      set(a.DateValue);
    } else if (name == "time-value") {
      set(a.TimeValue);
    } else if (name == "boolean-value") {
      set(a.BooleanValue);
      a.HasBooleanValue = true;
    } else if (name == "string-value") {
      set(a.StringValue);
      a.HasStringValue = true;
    } else if (name == "formula") {
      set(a.Formula);
    }
  }
  a.ValueType = AsciiLowerCase(a.ValueType);
  a.CalcValueType = AsciiLowerCase(a.CalcValueType);
  return a;
}

// ADateOffset: days from the file's null date to 30 December 1899 (a date
// becomes a serial of the workbook's date system).
bool ReadTemporal(const TCellAttrs& A, double& AValue, double ADateOffset) {
  if (A.ValueType == u"time") {
    const std::u16string& text = !A.TimeValue.empty() ? A.TimeValue : A.Value;
    if (OdsParseDuration(text, AValue)) return true;
    return OdsParseDateValue(text, AValue);
  }
  const std::u16string& text = !A.DateValue.empty() ? A.DateValue : (!A.TimeValue.empty() ? A.TimeValue : A.Value);
  if (OdsParseDateValue(text, AValue)) {
    AValue -= ADateOffset;
    return true;
  }
  return OdsParseDuration(text, AValue);
}

void ReadRuns(TXmlNode AElement, TCell& ACell, const TCellFontInfo& AFont, const TOdsStyleRegistry& AStyles,
              int ADepth) {
  if (ADepth > 64) return;
  // Pieces of one font in a row (text beside its blank and tab elements) are one run.
  auto add = [&](std::u16string AText, const TCellFontInfo& AFontInfo) {
    if (AText.empty()) return;
    if (!ACell.RichText.empty() && ACell.RichText.back().Font == AFontInfo && ACell.RichText.back().Text != u"\r\n") {
      ACell.RichText.back().Text += AText;
    } else {
      ACell.RichText.push_back(TRichTextRun{std::move(AText), AFontInfo});
    }
  };
  for (const TXmlNode child : AElement.Children()) {
    const TXmlNodeType type = child.Type();
    if (type == xntText || type == xntCData) {
      add(child.Value(), AFont);
    } else if (type == xntElement) {
      if (OdsIsElement(child, u"s")) {
        add(std::u16string(static_cast<size_t>(std::clamp(OdsAttrInt(child, u"c", 1), 1, 65535)), u' '), AFont);
      } else if (OdsIsElement(child, u"tab")) {
        add(u"\t", AFont);
      } else if (OdsIsElement(child, u"line-break")) {
        add(u"\r\n", AFont);
      } else if (OdsIsElement(child, u"span")) {
        const std::u16string style = OdsAttr(child, u"style-name");
        ReadRuns(child, ACell, style.empty() ? AFont : AStyles.GetTextFont(style), AStyles, ADepth + 1);
      } else {
        ReadRuns(child, ACell, AFont, AStyles, ADepth + 1);
      }
    }
  }
}

// AParagraphs: the text of the cell's paragraphs; ANode: the cell element
// when its paragraphs hold runs (null otherwise).
void ReadCellValue(TXmlNode ANode, const std::u16string& AParagraphs, const TCellAttrs& A, TCell& ACell,
                   const TOdsStyleRegistry& AStyles, double ADateOffset) {
  const std::u16string& t = A.ValueType;
  const bool numeric = t == u"float" || t == u"currency" || t == u"percentage";
  const std::u16string formula = A.Formula.empty() ? std::u16string() : OdsFormulaToExcel(A.Formula);
  if (!formula.empty()) {
    ACell.Value = TCellValue::FromFormula(formula);
    double number = 0;
    if (A.CalcValueType == u"error") {
      // The paragraph shows the error; one outside the common set ("Err:502") reads as #VALUE!.
      const TCellErrorCode code = ErrorLiteralCode(TrimView(AParagraphs));
      ACell.SetCachedResult(TCellValue::FromError(code == ceNone ? ceValue : code));
    } else if (numeric) {
      if (ParseNumber(A.Value, number)) ACell.SetCachedResult(TCellValue::FromNumber(number));
    } else if (t == u"boolean") {
      ACell.SetCachedResult(TCellValue::FromBoolean(IsTrueOrOne(A.HasBooleanValue ? A.BooleanValue : A.Value)));
    } else if (t == u"string" || t == u"text") {
      std::u16string text = A.HasStringValue ? A.StringValue : A.Value;
      if (text.empty() && !A.HasStringValue) text = AParagraphs;
      if (!text.empty() || A.HasStringValue) ACell.SetCachedResult(TCellValue::FromText(std::move(text)));
    } else if (t == u"date" || t == u"time") {
      if (ReadTemporal(A, number, ADateOffset)) ACell.SetCachedResult(TCellValue::FromNumber(number));
    } else if (!A.Value.empty()) {
      ACell.SetCachedResult(ParseNumber(A.Value, number) ? TCellValue::FromNumber(number)
                                                         : TCellValue::FromText(A.Value));
    }
    return;
  }
  double number = 0;
  if (numeric && ParseNumber(A.Value, number)) {
    ACell.Value = TCellValue::FromNumber(number);
    if (t == u"percentage" && ACell.HasFormatOverride && IsGeneral(ACell.FormatOverride.NumberFormat)) {
      ACell.FormatOverride.NumberFormat = u"0%";
    }
    return;
  }
  if ((t == u"date" || t == u"time") && ReadTemporal(A, number, ADateOffset)) {
    ACell.Value = TCellValue::FromNumber(number);
    if (ACell.HasFormatOverride && IsGeneral(ACell.FormatOverride.NumberFormat)) {
      const bool hasTime = number != static_cast<double>(static_cast<int64_t>(number));
      ACell.FormatOverride.NumberFormat = t == u"time" ? u"h:mm:ss" : hasTime ? u"m/d/yyyy h:mm:ss" : u"m/d/yyyy";
    }
    return;
  }
  if (t == u"boolean") {
    ACell.Value = TCellValue::FromBoolean(IsTrueOrOne(A.HasBooleanValue ? A.BooleanValue : A.Value));
    return;
  }
  bool hasSpan = false;
  for (const TXmlNode p : ANode.Children()) {
    if (!OdsIsElement(p, u"p")) continue;
    for (const TXmlNode c : p.Children()) {
      if (OdsIsElement(c, u"span")) hasSpan = true;
    }
  }
  if (hasSpan) {
    const TCellFontInfo base = ACell.HasFormatOverride ? ACell.FormatOverride.Font : TCellFontInfo::Default();
    ACell.RichText.clear();
    for (const TXmlNode p : ANode.Children()) {
      if (!OdsIsElement(p, u"p")) continue;
      if (!ACell.RichText.empty()) ACell.RichText.push_back(TRichTextRun{u"\r\n", base});
      ReadRuns(p, ACell, base, AStyles, 0);
    }
    std::u16string text;
    for (const TRichTextRun& run : ACell.RichText) text += run.Text;
    ACell.Value = TCellValue::FromText(std::move(text));
    return;
  }
  if (A.HasStringValue) {
    ACell.Value = TCellValue::FromText(A.StringValue);
    return;
  }
  if (!A.Value.empty()) {
    ACell.Value = TCellValue::FromText(A.Value);
    return;
  }
  // Only the cell's paragraphs: an annotation, a picture or a text box in it is no value.
  if (!AParagraphs.empty()) ACell.Value = TCellValue::FromText(AParagraphs);
}

void ReadColumn(TXmlNode ANode, TTableState& AState, const TLoadState& ALoad, int32_t ALevel) {
  const std::u16string style = OdsAttr(ANode, u"style-name");
  const std::u16string defaultStyle = OdsAttr(ANode, u"default-cell-style-name");
  const std::u16string visibility = OdsAttr(ANode, u"visibility");
  const int32_t repeat = std::max(1, OdsAttrInt(ANode, u"number-columns-repeated", 1));
  double width = ALoad.Styles->GetColWidthCm(style);
  if (width <= 0) {
    const TXmlNode props = OdsFindChild(ANode, u"table-column-properties");
    std::u16string w = OdsAttr(props, u"column-width");
    if (w.empty()) w = OdsAttr(props, u"width");
    width = OdsParseLengthCm(w);
  }
  const bool hidden = SameTextAscii(visibility, u"collapse") || SameTextAscii(visibility, u"filter");
  TRowColSizing& sizing = AState.Sheet->Sizing();
  const int32_t count = std::min(repeat, 256);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t col = AState.Col + k;
    if (col > kMaxCols) break;
    if (width > 0) sizing.SetColWidthChars(col, OdsCmToColChars(width));
    if (!defaultStyle.empty()) AState.ColumnDefaults[col] = defaultStyle;
    if (hidden) sizing.SetColHidden(col, true);
    if (ALevel > 0) sizing.SetColOutlineLevel(col, std::min(ALevel, kMaxOutlineLevel));
  }
  AState.Col = static_cast<int32_t>(std::min<int64_t>(int64_t{AState.Col} + repeat, kMaxCols + 1));
}

// --- the streaming pass over content.xml ---

using xml_pull::TXmlPullScanner;

bool OdsSameName(std::string_view A, std::string_view B) noexcept {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    const char a = A[i] >= 'A' && A[i] <= 'Z' ? static_cast<char>(A[i] + 32) : A[i];
    const char b = B[i] >= 'A' && B[i] <= 'Z' ? static_cast<char>(B[i] + 32) : B[i];
    if (a != b) return false;
  }
  return true;
}

// The element just started has that local name (ASCII case ignored).
bool StartedAs(const TXmlPullScanner& AScanner, std::string_view ALocal) noexcept {
  // ALocal holds no colon: the name ends with it, whole or after a colon.
  const std::string_view name = AScanner.Name();
  if (name.size() < ALocal.size()) return false;
  const size_t at = name.size() - ALocal.size();
  return (at == 0 || name[at - 1] == ':') && OdsSameName(name.substr(at), ALocal);
}

// The raw value of the attribute as OdsAttr finds it: the one of exactly that
// name, else the first whose name is it or ends with ":" and it (ASCII case
// ignored).
const std::string_view* ScannedAttr(const TXmlPullScanner& AScanner, std::string_view AName) noexcept {
  for (size_t i = 0; i < AScanner.AttrCount(); ++i)
    if (AScanner.Attr(i).Name == AName) return &AScanner.Attr(i).Value;
  for (size_t i = 0; i < AScanner.AttrCount(); ++i) {
    const std::string_view name = AScanner.Attr(i).Name;
    if (OdsSameName(name, AName) ||
        (name.size() > AName.size() && name[name.size() - AName.size() - 1] == ':' &&
         OdsSameName(name.substr(name.size() - AName.size()), AName)))
      return &AScanner.Attr(i).Value;
  }
  return nullptr;
}

// An attribute value as the document loader gives it: tab, line feed and
// carriage return (a CR LF pair as one) become blanks, then references are
// decoded.
void DecodeAttrValue(std::string_view ARaw, std::string& AScratch, std::u16string& AOut) {
  AScratch.clear();
  const size_t special = ARaw.find_first_of("&\t\n\r");
  if (special == std::string_view::npos) {
    xml_pull::AssignUtf16(ARaw, AOut);
    return;
  }
  if (ARaw.find_first_of("\t\n\r", special) == std::string_view::npos) {
    xml_pull::AppendDecoded(ARaw, AScratch);
  } else {
    std::string blanks;
    blanks.reserve(ARaw.size());
    for (size_t i = 0; i < ARaw.size(); ++i) {
      const char c = ARaw[i];
      if (c == '\r' && i + 1 < ARaw.size() && ARaw[i + 1] == '\n') ++i;
      blanks += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    }
    xml_pull::AppendDecoded(blanks, AScratch);
  }
  xml_pull::AssignUtf16(AScratch, AOut);
}

// The attribute as OdsAttr and OdsAttrInt read it (empty, ADefault when absent).
void ScannedAttrText(const TXmlPullScanner& AScanner, std::string_view AName, std::string& AScratch, std::u16string& AOut) {
  if (const std::string_view* raw = ScannedAttr(AScanner, AName)) {
    DecodeAttrValue(*raw, AScratch, AOut);
  } else {
    AOut.clear();
  }
}

int32_t ScannedAttrInt(const TXmlPullScanner& AScanner, std::string_view AName, int32_t ADefault, std::string& AScratch,
                std::u16string& AText) {
  const std::string_view* raw = ScannedAttr(AScanner, AName);
  if (raw == nullptr) return ADefault;
  DecodeAttrValue(*raw, AScratch, AText);
  int32_t value = 0;
  return XlsxTryParseInt32(AText, value) ? value : ADefault;
}

// Skips the content of the element just started.
void SkipScannedElement(TXmlPullScanner& AScanner) {
  const size_t depth = AScanner.Depth();
  while (AScanner.Next() != TXmlPullScanner::evEof) {
    if (AScanner.Kind() == TXmlPullScanner::evEnd && AScanner.Depth() < depth) return;
  }
}

// Appends the text of the element just started (its start tag to its end
// tag) to AText.
void CaptureElement(TXmlPullScanner& AScanner, std::string& AText) {
  AScanner.StartCaptureAt(AText, AScanner.TagStart());
  SkipScannedElement(AScanner);
  AScanner.CaptureUpTo(AText, AScanner.TagEnd());
}

// The element just started as a document of its own (names keep their
// prefixes; lookups go by local name, so no namespace declaration is needed).
TXmlDocumentPtr ElementTree(TXmlPullScanner& AScanner, std::string& AScratch) {
  AScratch.clear();
  CaptureElement(AScanner, AScratch);
  return LoadXmlDocument(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(AScratch.data()), AScratch.size()));
}

// A table cell as read: its attributes, its paragraphs' text and, when its
// content needs the tree (runs, drawings, more attributes than the scanner
// keeps), the cell element itself.
struct TCellSource {
  int32_t RepeatCols = 1;
  int32_t SpanCols = 1;
  int32_t SpanRows = 1;
  // The extent of an array formula anchored here (0 when none).
  int32_t MatrixCols = 0;
  int32_t MatrixRows = 0;
  std::u16string StyleName;
  std::u16string Validation;
  TCellAttrs Attrs;
  std::u16string Paragraphs;
  TXmlNode Node;
  TXmlDocumentPtr Tree;
};

void CellSourceFromNode(TXmlNode ANode, TCellSource& ASource) {
  ASource.RepeatCols = std::max(1, OdsAttrInt(ANode, u"number-columns-repeated", 1));
  ASource.SpanCols = std::max(1, OdsAttrInt(ANode, u"number-columns-spanned", 1));
  ASource.SpanRows = std::max(1, OdsAttrInt(ANode, u"number-rows-spanned", 1));
  ASource.MatrixCols = std::max(0, OdsAttrInt(ANode, u"number-matrix-columns-spanned", 0));
  ASource.MatrixRows = std::max(0, OdsAttrInt(ANode, u"number-matrix-rows-spanned", 0));
  ASource.StyleName = OdsAttr(ANode, u"style-name");
  ASource.Validation = OdsAttr(ANode, u"content-validation-name");
  ASource.Attrs = ReadCellAttrs(ANode);
  ASource.Paragraphs = OdsParagraphText(ANode);
  ASource.Node = ANode;
}

// Reads the cells of a table straight from the scanner; the reused strings
// keep a cell free of allocations once they have grown.
class TCellScanner {
 public:
  explicit TCellScanner(TXmlPullScanner& AScanner) : FScanner(AScanner) {}

  // The table cell just started, up to its end tag.
  const TCellSource& Read() {
    TCellSource& s = FSource;
    s.Tree.reset();
    s.Node = TXmlNode();
    if (AttrsTruncated()) return FromTree();
    ReadAttrs(s);
    s.Paragraphs.clear();
    FText.clear();
    if (FScanner.SelfClosing()) {
      FScanner.Next();
      return s;
    }
    FScanner.StartCaptureAt(FCapture, FScanner.TagStart());
    FCapture.clear();
    const size_t depth = FScanner.Depth();
    bool plain = true;
    bool anyParagraph = false;
    while (FScanner.Next() != TXmlPullScanner::evEof) {
      const TXmlPullScanner::TEvent kind = FScanner.Kind();
      if (kind == TXmlPullScanner::evEnd && FScanner.Depth() < depth) break;
      if (kind != TXmlPullScanner::evStart) continue;  // text beside the paragraphs is no value
      if (!plain || !StartedAs(FScanner, "p")) {
        plain = false;
        SkipScannedElement(FScanner);
        continue;
      }
      anyParagraph = true;
      if (!FText.empty()) FText += "\r\n";
      plain = ReadParagraph();
    }
    if (!plain) {
      // The capture holds the cell from its start tag.
      FScanner.CaptureUpTo(FCapture, FScanner.TagEnd());
      return FromText();
    }
    FScanner.StopCapture();
    if (anyParagraph) xml_pull::AssignUtf16(FText, s.Paragraphs);
    return s;
  }

  // The cell the scanner just read whole in its plainest form (attributes,
  // then no paragraph or one paragraph of plain text AText): what Read gives
  // for it.
  const TCellSource& ReadPlain(bool AHasParagraph, std::string_view AText) {
    TCellSource& s = FSource;
    s.Tree.reset();
    s.Node = TXmlNode();
    ReadAttrs(s);
    if (AHasParagraph) {
      xml_pull::AssignUtf16(AText, s.Paragraphs);
    } else {
      s.Paragraphs.clear();
    }
    return s;
  }

 private:
  [[nodiscard]] bool AttrsTruncated() const noexcept {
    return FScanner.AttrCount() >= TXmlPullScanner::kMaxAttrs;
  }

  // The cell's attributes in one pass: the value attributes as
  // ReadCellAttrs reads them, the others as OdsAttr finds them.
  void ReadAttrs(TCellSource& ASource) {
    TCellAttrs& A = ASource.Attrs;
    for (std::u16string* field : {&A.ValueType, &A.Value, &A.DateValue, &A.TimeValue, &A.BooleanValue,
                                  &A.StringValue, &A.Formula, &A.CalcValueType})
      field->clear();
    A.HasStringValue = false;
    A.HasBooleanValue = false;
    static constexpr std::string_view kNamed[] = {"number-columns-repeated", "number-columns-spanned",
                                                  "number-rows-spanned", "style-name", "content-validation-name",
                                                  "number-matrix-columns-spanned", "number-matrix-rows-spanned"};
    constexpr size_t kNamedCount = std::size(kNamed);
    const std::string_view* exact[kNamedCount] = {};
    const std::string_view* loose[kNamedCount] = {};
    for (size_t i = 0; i < FScanner.AttrCount(); ++i) {
      const std::string_view qualified = FScanner.Attr(i).Name;
      const std::string_view* raw = &FScanner.Attr(i).Value;
      std::string_view name = qualified;
      std::string_view prefix;
      if (const size_t colon = name.rfind(':'); colon != std::string_view::npos) {
        prefix = name.substr(0, colon);
        name = name.substr(colon + 1);
      }
      for (size_t k = 0; k < kNamedCount; ++k) {
        if (name.size() != kNamed[k].size()) continue;
        if (exact[k] == nullptr && qualified == kNamed[k]) exact[k] = raw;
        if (loose[k] == nullptr && OdsSameName(name, kNamed[k])) loose[k] = raw;
      }
      std::u16string* field = nullptr;
      if (name == "value-type") {
        field = prefix == "calcext" ? &A.CalcValueType : &A.ValueType;
      } else if (name == "value") {
        field = &A.Value;
      } else if (name == "date-value") {
        field = &A.DateValue;
      } else if (name == "time-value") {
        field = &A.TimeValue;
      } else if (name == "boolean-value") {
        field = &A.BooleanValue;
        A.HasBooleanValue = true;
      } else if (name == "string-value") {
        field = &A.StringValue;
        A.HasStringValue = true;
      } else if (name == "formula") {
        field = &A.Formula;
      }
      if (field != nullptr && field->empty()) DecodeAttrValue(*raw, FScratch, *field);
    }
    LowerAscii(A.ValueType);
    LowerAscii(A.CalcValueType);
    const auto found = [&](size_t AIndex) { return exact[AIndex] != nullptr ? exact[AIndex] : loose[AIndex]; };
    const auto count = [&](size_t AIndex, int32_t AMissing = 1) {
      const std::string_view* raw = found(AIndex);
      if (raw == nullptr) return AMissing;
      DecodeAttrValue(*raw, FScratch, FText16);
      int32_t value = 0;
      return XlsxTryParseInt32(FText16, value) ? std::max(AMissing, value) : AMissing;
    };
    const auto text = [&](size_t AIndex, std::u16string& AOut) {
      if (const std::string_view* raw = found(AIndex)) {
        DecodeAttrValue(*raw, FScratch, AOut);
      } else {
        AOut.clear();
      }
    };
    ASource.RepeatCols = count(0);
    ASource.SpanCols = count(1);
    ASource.SpanRows = count(2);
    text(3, ASource.StyleName);
    text(4, ASource.Validation);
    ASource.MatrixCols = count(5, 0);
    ASource.MatrixRows = count(6, 0);
  }

  static void LowerAscii(std::u16string& AText) {
    for (char16_t& c : AText)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }

  // The paragraph just started into FText (UTF-8) as OdsCollectNodeText reads
  // it; false when it holds more than text, blanks, tabs and line breaks.
  bool ReadParagraph() {
    if (FScanner.SelfClosing()) {
      FScanner.Next();
      return true;
    }
    const size_t depth = FScanner.Depth();
    bool plain = true;
    while (FScanner.Next() != TXmlPullScanner::evEof) {
      const TXmlPullScanner::TEvent kind = FScanner.Kind();
      if (kind == TXmlPullScanner::evEnd && FScanner.Depth() < depth) break;
      if (kind == TXmlPullScanner::evText) {
        xml_pull::AppendDecoded(FScanner.Text(), FText);
      } else if (kind == TXmlPullScanner::evCData) {
        xml_pull::AppendLiteral(FScanner.Text(), FText);
      } else if (kind == TXmlPullScanner::evStart) {
        if (AttrsTruncated()) {
          plain = false;
        } else if (StartedAs(FScanner, "s")) {
          const int32_t count = ScannedAttrInt(FScanner, "c", 1, FScratch, FText16);
          FText.append(static_cast<size_t>(std::clamp(count, 1, 65535)), ' ');
        } else if (StartedAs(FScanner, "tab")) {
          FText += '\t';
        } else if (StartedAs(FScanner, "line-break")) {
          FText += "\r\n";
        } else {
          plain = false;
        }
        SkipScannedElement(FScanner);
      }
    }
    return plain;
  }

  // The cell element in FCapture read through the tree.
  const TCellSource& FromText() {
    FSource.Tree = LoadXmlDocument(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(FCapture.data()), FCapture.size()));
    CellSourceFromNode(FSource.Tree->DocumentElement(), FSource);
    return FSource;
  }

  const TCellSource& FromTree() {
    FCapture.clear();
    CaptureElement(FScanner, FCapture);
    return FromText();
  }

  TXmlPullScanner& FScanner;
  TCellSource FSource;
  std::string FText;
  std::string FScratch;
  std::u16string FText16;
  std::string FCapture;
};

struct TRowCell {
  int32_t Col;
  TCell Cell;
};

// What one table's rows are read with.
struct TRowContext {
  TXmlPullScanner& Scanner;
  TCellScanner& Cells;
  TTableState& Table;
  TLoadState& Load;
  std::string Scratch;
  std::u16string Text;
  std::vector<TRowCell> RowCells;
  // The row read is not repeated: its cells go to the sheet as they are read.
  bool SingleRow = false;
  int32_t RowRepeat = 1;
};

// The first link of the cell's paragraphs, searched this deep.
std::u16string FirstLink(TXmlNode ANode, int ADepth) {
  if (ADepth > 8) return {};
  for (const TXmlNode child : ANode.Children()) {
    if (!child.IsElement()) continue;
    if (OdsIsElement(child, u"a")) {
      if (std::u16string href = OdsAttr(child, u"href"); !TrimView(href).empty()) return href;
    }
    if (OdsIsElement(child, u"annotation") || OdsIsElement(child, u"frame") || OdsIsElement(child, u"g")) continue;
    if (std::u16string href = FirstLink(child, ADepth + 1); !href.empty()) return href;
  }
  return {};
}

// The cell's note (its annotation: author and paragraphs) and link.
void ReadCellNoteAndLink(TXmlNode ACell, TWorksheet& ASheet, int32_t ACol, int32_t ARow) {
  for (const TXmlNode child : ACell.Children()) {
    if (!OdsIsElement(child, u"annotation")) continue;
    std::u16string text = OdsParagraphText(child);
    for (size_t at; (at = text.find(u"\r\n")) != std::u16string::npos;) text.replace(at, 2, u"\n");
    ASheet.Comments().SetComment(ACol, ARow, OdsCollectNodeText(OdsFindChild(child, u"creator")), text);
    break;
  }
  if (const std::u16string href = FirstLink(ACell, 0); !href.empty()) {
    ASheet.SetHyperlink(ACol, ARow, OdsLinkTarget(href));
  }
}

// One cell of the row: its value, format, drawings, validation and merge.
// ACol: the last column read.
void ReadTableCell(const TCellSource& ASource, int32_t& ACol, int32_t ARow, TRowContext& AContext) {
  TTableState& state = AContext.Table;
  const TOdsStyleRegistry& styles = *AContext.Load.Styles;
  TWorksheet& sheet = *state.Sheet;
  const int32_t cellCol = ACol + 1;
  const int32_t repeatCols = ASource.RepeatCols;
  ACol = static_cast<int32_t>(std::min<int64_t>(int64_t{ACol} + repeatCols, kMaxCols));
  if (cellCol > kMaxCols) return;

  TCell cell;
  const std::u16string* styleName = &ASource.StyleName;
  const bool ownStyle = !styleName->empty();
  if (!ownStyle) {
    if (const auto it = state.ColumnDefaults.find(cellCol); it != state.ColumnDefaults.end()) styleName = &it->second;
  }
  if (!styleName->empty()) {
    cell.FormatOverride = styles.GetCellFormat(*styleName);
    cell.HasFormatOverride = true;
    if (styles.HasCellStyleMaps() && styles.CellStyleMaps(*styleName) != nullptr) {
      NoteStyleMapCells(state, *styleName,
                        TCellRange::Create(cellCol, ARow, ACol, std::min(ARow + AContext.RowRepeat - 1, kMaxRows)));
    }
  }
  ReadCellValue(ASource.Node, ASource.Paragraphs, ASource.Attrs, cell, styles,
                sheet.Date1904() ? static_cast<double>(kDate1904Offset) : 0);
  if (ASource.Node) {
    ReadOdsCellDrawings(ASource.Node, cellCol, ARow, state.Drawings);
    ReadCellNoteAndLink(ASource.Node, sheet, cellCol, ARow);
  }

  if (!ASource.Validation.empty()) {
    sheet.Validations().BindNameToRange(ASource.Validation, TCellRange::Create(cellCol, ARow, cellCol, ARow));
  }
  // An empty cell styled only by its column's default adds nothing.
  const bool hasValue = !cell.Value.IsEmpty();
  const bool keep = hasValue || (ownStyle && cell.HasFormatOverride);
  int32_t placed = 0;
  if (keep) {
    const int32_t count = std::min(repeatCols, kMaxCols - cellCol + 1);
    for (int32_t k = 0; k < count; ++k) {
      if (k > 0) {
        if (AContext.Load.RepeatedCells >= kMaxRepeatedCells) break;
        ++AContext.Load.RepeatedCells;
      }
      if (AContext.SingleRow) {
        placed = k + 1;
      } else if (k + 1 == count) {
        AContext.RowCells.push_back(TRowCell{cellCol + k, std::move(cell)});
      } else {
        AContext.RowCells.push_back(TRowCell{cellCol + k, cell});
      }
    }
  }
  if ((ASource.MatrixCols > 0 || ASource.MatrixRows > 0) && cell.Value.Kind == cvkFormula) {
    const int32_t endCol = std::min<int64_t>(int64_t{cellCol} + std::max(1, ASource.MatrixCols) - 1, kMaxCols);
    const int32_t endRow = std::min<int64_t>(int64_t{ARow} + std::max(1, ASource.MatrixRows) - 1, kMaxRows);
    state.Arrays.push_back(TCellRange::Create(cellCol, ARow, endCol, endRow));
  }
  if (ASource.SpanCols > 1 || ASource.SpanRows > 1) {
    const int32_t endCol = std::min<int64_t>(int64_t{cellCol} + ASource.SpanCols - 1, kMaxCols);
    const int32_t endRow = std::min<int64_t>(int64_t{ARow} + ASource.SpanRows - 1, kMaxRows);
    sheet.Merges().Add(TMergedRange::Create(cellCol, ARow, endCol, endRow));
  }
  // A row without repeats takes its cells at once.
  for (int32_t k = 0; k < placed; ++k) sheet.SetCell(TCellAddress::Create(cellCol + k, ARow), cell);
}

// The table row just started, up to its end tag.
void ReadRow(TRowContext& AContext, int32_t ALevel) {
  TXmlPullScanner& scanner = AContext.Scanner;
  TTableState& state = AContext.Table;
  TLoadState& load = AContext.Load;
  const int32_t firstRow = state.Row + 1;
  const int32_t repeatAttr =
      std::max(1, ScannedAttrInt(scanner, "number-rows-repeated", 1, AContext.Scratch, AContext.Text));
  if (firstRow > kMaxRows) {
    state.Row = kMaxRows;
    SkipScannedElement(scanner);
    return;
  }
  std::u16string rowStyle;
  std::u16string visibility;
  ScannedAttrText(scanner, "style-name", AContext.Scratch, rowStyle);
  ScannedAttrText(scanner, "visibility", AContext.Scratch, visibility);
  const int32_t repeat = std::min(repeatAttr, kMaxRows - firstRow + 1);
  state.Row = firstRow + repeat - 1;
  TWorksheet& sheet = *state.Sheet;

  std::vector<TRowCell>& cells = AContext.RowCells;
  cells.clear();
  AContext.SingleRow = repeat == 1;
  AContext.RowRepeat = repeat;
  int32_t col = 0;  // last column read
  const size_t depth = scanner.Depth();
  for (;;) {
    // The common form of a cell first, read whole in one step.
    bool hasParagraph = false;
    std::string_view text;
    if (scanner.TryPlainElement("table:table-cell", "text:p", hasParagraph, text)) {
      ReadTableCell(AContext.Cells.ReadPlain(hasParagraph, text), col, firstRow, AContext);
      continue;
    }
    if (scanner.Next() == TXmlPullScanner::evEof) break;
    if (scanner.Kind() == TXmlPullScanner::evEnd && scanner.Depth() < depth) break;
    if (scanner.Kind() != TXmlPullScanner::evStart) continue;
    if (StartedAs(scanner, "covered-table-cell")) {
      const int32_t repeatCols = std::max(1, ScannedAttrInt(scanner, "number-columns-repeated", 1, AContext.Scratch,
                                                     AContext.Text));
      col = static_cast<int32_t>(std::min<int64_t>(int64_t{col} + repeatCols, kMaxCols));
      SkipScannedElement(scanner);
    } else if (StartedAs(scanner, "table-cell")) {
      ReadTableCell(AContext.Cells.Read(), col, firstRow, AContext);
    } else {
      SkipScannedElement(scanner);
    }
  }

  // Row settings and cells go to every row of the repeat, within the budgets.
  const TOdsStyleRegistry& styles = *load.Styles;
  const double heightCm = styles.IsRowHeightOptimal(rowStyle) ? 0 : styles.GetRowHeightCm(rowStyle);
  const bool hidden = SameTextAscii(visibility, u"collapse") || SameTextAscii(visibility, u"filter");
  // Heights are set once the table is read (ApplyRowHeights).
  if (heightCm > 0) {
    const double heightPt = heightCm / 2.54 * 72;
    if (!state.Heights.empty() && state.Heights.back().HeightPt == heightPt &&
        state.Heights.back().First + state.Heights.back().Count == firstRow) {
      state.Heights.back().Count += repeat;
    } else {
      state.Heights.push_back(TRowHeightRun{firstRow, repeat, heightPt});
    }
  }
  const bool hasSettings = hidden || ALevel > 0;
  TRowColSizing& sizing = sheet.Sizing();
  for (int32_t k = 0; k < repeat; ++k) {
    const int32_t row = firstRow + k;
    if (k > 0 && cells.empty() && !hasSettings) break;
    if (hasSettings && (k == 0 || load.RepeatedRowSettings < kMaxRepeatedRowSettings)) {
      if (k > 0) ++load.RepeatedRowSettings;
      if (hidden) sizing.SetRowHidden(row, true);
      if (ALevel > 0) sizing.SetRowOutlineLevel(row, std::min(ALevel, kMaxOutlineLevel));
    }
    if (k > 0) {
      if (load.RepeatedCells + static_cast<int64_t>(cells.size()) > kMaxRepeatedCells) continue;
      load.RepeatedCells += static_cast<int64_t>(cells.size());
    }
    for (const TRowCell& c : cells) sheet.SetCell(TCellAddress::Create(c.Col, row), c.Cell);
  }
}

// Array formulas own their ranges: the other cells of a range give their
// values to the spill the formula shows and keep their formats only.
void ApplyArrayFormulas(TTableState& AState) {
  // Ranges larger than this are read as a formula in one cell.
  constexpr int64_t kMaxArrayCells = int64_t{1} << 22;
  TWorksheet& sheet = *AState.Sheet;
  for (const TCellRange& r : AState.Arrays) {
    const int64_t cells = int64_t{r.Width()} * r.Height();
    if (cells > kMaxArrayCells || sheet.FindCell(r.StartCol, r.StartRow).Kind() != cvkFormula) continue;
    if (sheet.ArrayFormulas().FindContaining(r.StartCol, r.StartRow) != nullptr) continue;  // inside an earlier one
    std::vector<TCellValue> values(static_cast<size_t>(cells));
    size_t at = 0;
    for (int32_t row = r.StartRow; row <= r.EndRow; ++row) {
      for (int32_t col = r.StartCol; col <= r.EndCol; ++col, ++at) {
        const TCellView view = sheet.FindCell(col, row);
        if (at == 0) {
          if (view.HasCachedValue()) values[0] = view.CachedValue();
          continue;
        }
        if (!view) continue;
        TCell cell = view.ToCell();
        values[at] = cell.Value.Kind == cvkFormula ? (cell.HasCachedValue ? cell.CachedValue : TCellValue())
                                                  : cell.Value;
        cell.Value = TCellValue();
        cell.HasCachedValue = false;
        cell.CachedValue = TCellValue();
        cell.RichText.clear();
        sheet.SetCell(TCellAddress::Create(col, row), cell);
      }
    }
    sheet.ArrayFormulas().Add(r);
    sheet.Spills().SetSpill(r.StartCol, r.StartRow, r.Height(), r.Width(), std::move(values));
    sheet.ExpandUsedBounds(r.EndCol, r.EndRow);
  }
}

// The row heights of a table. A height that most rows of the sheet share (a
// file whose rows repeat a custom default height to the sheet's end) becomes
// the sheet's default; the rows read without a height keep the standard one.
void ApplyRowHeights(TTableState& AState, TLoadState& ALoad) {
  TRowColSizing& sizing = AState.Sheet->Sizing();
  std::map<double, int64_t> rowsOf;
  for (const TRowHeightRun& run : AState.Heights) rowsOf[run.HeightPt] += run.Count;
  double shared = 0;
  for (const auto& [height, count] : rowsOf) {
    if (count > kMaxRows / 2) shared = height;
  }
  const double standard = sizing.DefaultRowHeight();
  auto set = [&](int32_t ARow, double AHeight, bool AFirst) {
    if (!AFirst) {
      if (ALoad.RepeatedRowSettings >= kMaxRepeatedRowSettings) return false;
      ++ALoad.RepeatedRowSettings;
    }
    sizing.SetRowHeightPt(ARow, AHeight);
    return true;
  };
  if (shared > 0 && std::fabs(shared - standard) > 0.005) {
    sizing.SetDefaultRowHeight(shared);
    // Rows before the last run of the table that no run gives a height.
    int32_t next = 1;
    for (const TRowHeightRun& run : AState.Heights) {
      for (int32_t r = next; r < run.First; ++r) {
        if (!set(r, standard, false)) break;
      }
      next = run.First + run.Count;
    }
  }
  for (const TRowHeightRun& run : AState.Heights) {
    if (shared > 0 && run.HeightPt == shared) continue;
    for (int32_t k = 0; k < run.Count; ++k) {
      if (!set(run.First + k, run.HeightPt, k == 0)) break;
    }
  }
}

// Columns and rows of a table or of a grouping container (just started), in
// document order, up to its end tag. AOwnParts (the table's own level only)
// receives the named expressions and validations the table holds.
void ReadTableChildren(TRowContext& AContext, int32_t ARowLevel, int32_t AColLevel, int ADepth,
                       std::string* AOwnParts) {
  TXmlPullScanner& scanner = AContext.Scanner;
  const size_t depth = scanner.Depth();
  while (scanner.Next() != TXmlPullScanner::evEof) {
    if (scanner.Kind() == TXmlPullScanner::evEnd && scanner.Depth() < depth) break;
    if (scanner.Kind() != TXmlPullScanner::evStart) continue;
    if (StartedAs(scanner, "table-column")) {
      const TXmlDocumentPtr column = ElementTree(scanner, AContext.Scratch);
      ReadColumn(column->DocumentElement(), AContext.Table, AContext.Load, AColLevel);
    } else if (StartedAs(scanner, "table-row")) {
      ReadRow(AContext, ARowLevel);
    } else if (StartedAs(scanner, "shapes")) {
      // Drawings of the sheet itself (a chart sheet's chart among them), placed from A1.
      const TXmlDocumentPtr shapes = ElementTree(scanner, AContext.Scratch);
      const int32_t before = AContext.Table.Sheet->Drawings().Count();
      ReadOdsCellDrawings(shapes->DocumentElement(), 1, 1, AContext.Table.Drawings);
      AContext.Table.TableDrawings += AContext.Table.Sheet->Drawings().Count() - before;
    } else if (ADepth < kMaxGroupDepth && StartedAs(scanner, "table-row-group")) {
      ReadTableChildren(AContext, ARowLevel + 1, AColLevel, ADepth + 1, nullptr);
    } else if (ADepth < kMaxGroupDepth && StartedAs(scanner, "table-column-group")) {
      ReadTableChildren(AContext, ARowLevel, AColLevel + 1, ADepth + 1, nullptr);
    } else if (ADepth < kMaxGroupDepth && StartedAs(scanner, "table-header-rows")) {
      // Rows repeated on every printed page.
      const int32_t first = AContext.Table.Row + 1;
      ReadTableChildren(AContext, ARowLevel, AColLevel, ADepth + 1, nullptr);
      if (AContext.Table.Row >= first) AContext.Table.Sheet->PageSetup().SetTitleRows(first, AContext.Table.Row);
    } else if (ADepth < kMaxGroupDepth && StartedAs(scanner, "table-header-columns")) {
      const int32_t first = AContext.Table.Col;
      ReadTableChildren(AContext, ARowLevel, AColLevel, ADepth + 1, nullptr);
      if (AContext.Table.Col > first) AContext.Table.Sheet->PageSetup().SetTitleCols(first, AContext.Table.Col - 1);
    } else if (ADepth < kMaxGroupDepth && (StartedAs(scanner, "table-rows") || StartedAs(scanner, "table-columns"))) {
      ReadTableChildren(AContext, ARowLevel, AColLevel, ADepth + 1, nullptr);
    } else if (AOwnParts != nullptr &&
               (StartedAs(scanner, "named-expressions") || StartedAs(scanner, "named-expression") ||
                StartedAs(scanner, "named-range") || StartedAs(scanner, "content-validations") ||
                StartedAs(scanner, "content-validation") || StartedAs(scanner, "conditional-formats"))) {
      CaptureElement(scanner, *AOwnParts);
    } else {
      SkipScannedElement(scanner);
    }
  }
}

// What a first pass over content.xml learns too late for the cells it read:
// automatic styles after the body, a null date after the first table. A
// second pass starts with them.
struct TContentHints {
  bool Known = false;
  std::string Styles;  // the style containers, as elements
  bool Date1904 = false;
};

struct TContentPass {
  TXmlPullScanner& Scanner;
  TWorkbook& Workbook;
  TLoadState& Load;
  TContentHints& Hints;
  bool Complete = true;
};

// The spreadsheet element just started, up to its end tag: the tables as
// they come; the other parts (validations, named expressions, database
// ranges) are kept as text and read once every sheet exists.
void ReadSpreadsheet(TContentPass& APass) {
  TXmlPullScanner& scanner = APass.Scanner;
  TWorkbook& workbook = APass.Workbook;
  TLoadState& load = APass.Load;
  while (workbook.SheetCount() > 0) workbook.RemoveSheet(workbook.SheetCount() - 1);
  // The null date: day 0 of the serials; 1 January 1904 is the 1904 date system.
  workbook.SetDate1904(APass.Hints.Date1904);
  std::string parts = "<spreadsheet>";
  std::string scratch;
  std::u16string text;
  bool settingsSeen = false;
  TCellScanner cells(scanner);
  const size_t depth = scanner.Depth();
  while (scanner.Next() != TXmlPullScanner::evEof) {
    if (scanner.Kind() == TXmlPullScanner::evEnd && scanner.Depth() < depth) break;
    if (scanner.Kind() != TXmlPullScanner::evStart) continue;
    if (!StartedAs(scanner, "table")) {
      const bool settings = !settingsSeen && StartedAs(scanner, "calculation-settings");
      const size_t at = parts.size();
      CaptureElement(scanner, parts);
      if (settings) {
        settingsSeen = true;
        const TXmlDocumentPtr tree = LoadXmlDocument(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(parts.data() + at), parts.size() - at));
        const TXmlNode nullDate = OdsFindChild(tree->DocumentElement(), u"null-date");
        const bool date1904 = StartsWithAscii(OdsAttr(nullDate, u"date-value"), u"1904-01-01");
        if (date1904 != workbook.Date1904()) {
          if (workbook.SheetCount() > 0) {
            APass.Hints.Date1904 = date1904;
            APass.Complete = false;
          } else {
            workbook.SetDate1904(date1904);
          }
        }
      }
      continue;
    }
    ScannedAttrText(scanner, "name", scratch, text);
    std::u16string name = text;
    if (name.empty()) name = u"Sheet" + IntToText(workbook.SheetCount() + 1);
    std::u16string printRanges;
    ScannedAttrText(scanner, "print-ranges", scratch, printRanges);
    std::u16string protectedFlag;
    ScannedAttrText(scanner, "protected", scratch, protectedFlag);
    ScannedAttrText(scanner, "style-name", scratch, text);
    TTableState state;
    state.Sheet = workbook.AddSheet(std::move(name));
    state.Sheet->Protected = SameTextAscii(protectedFlag, u"true");
    if (load.Pages != nullptr) {
      if (const auto page = load.Pages->find(load.Styles->TableMasterPage(text)); page != load.Pages->end())
        state.Sheet->PageSetup().Assign(&page->second);
    }
    if (!printRanges.empty()) {
      // The first of the ranges (separated by blanks) is the print area.
      std::u16string sheetName;
      TCellRange area;
      if (OdsParseSheetRangeAddress(TrimView(printRanges).substr(0, TrimView(printRanges).find(u' ')), sheetName, area))
        state.Sheet->PageSetup().SetPrintArea(area);
    }
    state.Drawings.Sheet = state.Sheet;
    state.Drawings.Styles = load.Styles;
    state.Drawings.Archive = load.Archive;
    state.Drawings.Pending = &load.PendingCharts;
    state.Drawings.Notes = &load.Notes;
    if (load.Styles->IsTableHidden(text)) state.Sheet->Visibility = svHidden;
    if (const uint32_t tab = load.Styles->TableTabColor(text); tab != 0) {
      state.Sheet->HasTabColor = true;
      state.Sheet->TabColor = TColorRef::FromARGB(tab);
    }
    TRowContext rows{scanner, cells, state, load, {}, {}, {}};
    std::string own;
    ReadTableChildren(rows, 0, 0, 0, &own);
    ApplyOdsChartSheet(state);
    ApplyRowHeights(state, load);
    ApplyArrayFormulas(state);
    load.StyleMapCells.resize(static_cast<size_t>(workbook.SheetCount()));
    load.StyleMapCells.back() = std::move(state.StyleMapCells);
    if (!own.empty()) parts += "<table index=\"" + std::to_string(workbook.SheetCount() - 1) + "\">" + own + "</table>";
  }
  parts += "</spreadsheet>";
  if (workbook.SheetCount() == 0) workbook.AddSheet(u"Sheet1");
  const TXmlDocumentPtr rest =
      LoadXmlDocument(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(parts.data()), parts.size()));
  const TXmlNode spreadsheet = rest->DocumentElement();
  ReadOdsContentValidations(spreadsheet, workbook);
  workbook.ClearNamedFormulas();
  ReadOdsNamedExpressions(spreadsheet, workbook);
  // Chart ranges may name any sheet, so they are read once all exist.
  ResolveOdsPendingCharts(workbook, load.PendingCharts);
  ReadOdsDatabaseRanges(spreadsheet, workbook);
  ReadOdsConditionalFormats(spreadsheet, workbook, *load.Styles);
  // The conditions of cell styles stand for the conditional formats in files
  // without them (files that have both say the same twice).
  size_t rules = 0;
  for (const auto& sheet : workbook.Sheets()) rules += static_cast<size_t>(sheet->ConditionalFormats().Count());
  for (size_t s = 0; rules == 0 && s < load.StyleMapCells.size(); ++s) {
    if (TWorksheet* sheet = workbook.GetSheet(static_cast<int32_t>(s)); sheet != nullptr)
      ReadOdsStyleMapFormats(*sheet, load.StyleMapCells[s], *load.Styles);
  }
  for (const auto& sheet : workbook.Sheets()) sheet->RefreshTableColumnNames();
  workbook.SetActiveSheetIndex(0);
  workbook.EnsureActiveSheetVisible();
}

// The document element's children: the style containers (the first of each
// kind, kept as text) and the first body, whose first spreadsheet is read.
void ReadContentElements(TContentPass& APass, TOdsStyleRegistry& AStyles, bool AAppendStyles) {
  TXmlPullScanner& scanner = APass.Scanner;
  std::string styles = APass.Hints.Known ? APass.Hints.Styles : std::string();
  bool stylesSeen = APass.Hints.Known;
  bool automaticSeen = APass.Hints.Known;
  bool bodySeen = false;
  while (scanner.Next() != TXmlPullScanner::evEof) {
    if (scanner.Kind() != TXmlPullScanner::evStart || scanner.Depth() != 2) continue;
    if ((!stylesSeen && StartedAs(scanner, "styles")) || (!automaticSeen && StartedAs(scanner, "automatic-styles"))) {
      (StartedAs(scanner, "styles") ? stylesSeen : automaticSeen) = true;
      if (bodySeen) APass.Complete = false;
      CaptureElement(scanner, styles);
      continue;
    }
    if (bodySeen || !StartedAs(scanner, "body")) {
      SkipScannedElement(scanner);
      continue;
    }
    bodySeen = true;
    const std::string head = "<document>" + styles + "</document>";
    const TXmlDocumentPtr tree =
        LoadXmlDocument(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(head.data()), head.size()));
    AStyles.LoadFromDocument(tree->DocumentElement(), AAppendStyles);
    bool spreadsheetSeen = false;
    while (scanner.Next() != TXmlPullScanner::evEof) {
      if (scanner.Kind() == TXmlPullScanner::evEnd && scanner.Depth() < 2) break;
      if (scanner.Kind() != TXmlPullScanner::evStart) continue;
      if (!spreadsheetSeen && StartedAs(scanner, "spreadsheet")) {
        spreadsheetSeen = true;
        ReadSpreadsheet(APass);
      } else {
        SkipScannedElement(scanner);
      }
    }
  }
  if (!APass.Complete) {
    APass.Hints.Known = true;
    APass.Hints.Styles = std::move(styles);
  }
}

// content.xml read by streaming from the package: false when a second pass
// with the hints is needed.
bool ReadContent(TZipReader& AArchive, TOdsStyleRegistry& AStyles, bool AAppendStyles, TWorkbook& AWorkbook,
                 TLoadState& ALoad, TContentHints& AHints) {
  std::unique_ptr<TZipPartStream> stream = AArchive.OpenPartStream("content.xml");
  if (stream == nullptr) return true;
  xml_pull::TXmlReadBuffer buffer;
  // A part the directory says is small is read whole at once (one byte more
  // lets its end be seen).
  const uint64_t declared = stream->DeclaredSize();
  const size_t window = declared > 0 && declared < TXmlPullScanner::kWindow ? static_cast<size_t>(declared) + 1
                                                                             : TXmlPullScanner::kWindow;
  buffer.Reserve(window, 0);
  size_t got = 0;
  while (got < 4) {
    const size_t n = stream->Read(reinterpret_cast<uint8_t*>(buffer.Data() + got), buffer.Capacity() - got);
    if (n == 0) break;
    got += n;
  }
  if (got == 0) return true;
  const auto byte = [&](size_t i) { return i < got ? static_cast<uint8_t>(buffer.Data()[i]) : 0; };
  if ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)) {
    // UTF-16: the whole part, rewritten as UTF-8.
    std::vector<uint8_t> bytes(buffer.Data(), buffer.Data() + got);
    uint8_t* chunk = reinterpret_cast<uint8_t*>(buffer.Data());
    for (size_t n; (n = stream->Read(chunk, buffer.Capacity())) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    stream.reset();
    NormalizeXmlBytesToUtf8(bytes);
    TXmlPullScanner scanner(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    TContentPass pass{scanner, AWorkbook, ALoad, AHints};
    ReadContentElements(pass, AStyles, AAppendStyles);
    return pass.Complete;
  }
  if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    std::memmove(buffer.Data(), buffer.Data() + 3, got - 3);
    got -= 3;
  }
  TXmlPullScanner scanner(*stream, buffer, got, window);
  TContentPass pass{scanner, AWorkbook, ALoad, AHints};
  ReadContentElements(pass, AStyles, AAppendStyles);
  return pass.Complete;
}

}  // namespace

void TOdsReader::LoadFromStream(TWorkbook& AWorkbook, std::istream& AStream, std::vector<TOdsLoadNote>* ANotes) {
  const std::unique_ptr<TZipReader> archive = TZipReader::OpenStream(AStream);
  const std::vector<uint8_t> stylesPart = OdsReadZipPart(*archive, "styles.xml");
  std::map<std::u16string, TPageSetup> pages;
  if (!stylesPart.empty()) {
    const TXmlDocumentPtr stylesDocument = LoadXmlDocument(stylesPart);
    if (!stylesDocument->DocumentElement().IsNull()) pages = ReadOdsPageStyles(stylesDocument->DocumentElement());
  }
  TContentHints hints;
  for (int pass = 0;; ++pass) {
    TWorkbook fresh;
    fresh.NewWorkbook();
    fresh.BeginUpdate();
    bool complete = true;
    std::vector<TOdsLoadNote> notes;
    {
      TOdsStyleRegistry styles;
      if (!stylesPart.empty()) styles.LoadFromBytes(stylesPart, false);
      TLoadState load;
      load.Workbook = &fresh;
      load.Styles = &styles;
      load.Archive = archive.get();
      load.Pages = &pages;
      complete = ReadContent(*archive, styles, !stylesPart.empty(), fresh, load, hints) || pass > 0;
      notes = std::move(load.Notes);
    }
    fresh.ClearModified();
    fresh.EndUpdate();
    if (!complete) continue;
    AWorkbook.TakeContentFrom(fresh);
    AWorkbook.ClearModified();
    if (ANotes != nullptr) *ANotes = std::move(notes);
    return;
  }
}

void TOdsReader::LoadFromFile(TWorkbook& AWorkbook, const std::u16string& AFileName,
                              std::vector<TOdsLoadNote>* ANotes) {
  TFileReadStreamPtr stream;
  bool isCopy = false;
  OpenSharedReadStream(AFileName, stream, isCopy);
  LoadFromStream(AWorkbook, *stream, ANotes);
}

}  // namespace corvanite
