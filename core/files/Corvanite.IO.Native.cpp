#include "Corvanite.IO.Native.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_stack.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.Base.Base64.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.AutoFilter.h"
#include "Corvanite.CellStore.h"
#include "Corvanite.Comments.h"
#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.IO.Files.h"
#include "Corvanite.IO.Zip.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.Olap.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SavedView.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.Slicer.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Theme.h"
#include "Corvanite.Workbook.h"

namespace corvanite {

namespace json = boost::json;

namespace {

constexpr char kFormatVersion[] = "1.4";
constexpr char16_t kNotValidWorkbook[] = u"Not a valid workbook file: ";
constexpr size_t kWriteBufferSize = 64 * 1024;
constexpr size_t kReadChunkSize = 64 * 1024;

// =============================================================================
// Writing: a streaming emitter with a fixed member order.
// =============================================================================

class TJsonWriter {
 public:
  explicit TJsonWriter(std::ostream& AOut) : FOut(AOut) { FBuf.reserve(kWriteBufferSize + 256); }

  void BeginObject() {
    BeforeValue();
    FBuf += '{';
    FFirst.push_back(true);
  }
  void EndObject() {
    FFirst.pop_back();
    FBuf += '}';
  }
  void BeginArray() {
    BeforeValue();
    FBuf += '[';
    FFirst.push_back(true);
  }
  void EndArray() {
    FFirst.pop_back();
    FBuf += ']';
    MaybeFlush();
  }
  // A key that needs no escaping.
  void Key(std::string_view AKey) {
    Separate();
    FBuf += '"';
    FBuf += AKey;
    FBuf += "\":";
    FAfterKey = true;
  }
  void Key(std::u16string_view AKey) {
    Separate();
    PutString(AKey);
    FBuf += ':';
    FAfterKey = true;
  }
  void KeyInt(int64_t AKey) {
    Separate();
    FBuf += '"';
    PutNumber(AKey);
    FBuf += "\":";
    FAfterKey = true;
  }
  void String(std::u16string_view AText) {
    BeforeValue();
    PutString(AText);
    MaybeFlush();
  }
  void Ascii(std::string_view AText) {
    BeforeValue();
    FBuf += '"';
    FBuf += AText;
    FBuf += '"';
  }
  void Int(int64_t AValue) {
    BeforeValue();
    PutNumber(AValue);
  }
  void UInt(uint64_t AValue) {
    BeforeValue();
    PutNumber(AValue);
  }
  // The shortest text that reads back as the same double; JSON has no
  // infinities or NaN, so those are written as null.
  void Real(double AValue) {
    BeforeValue();
    PutNumber(AValue);
  }
  // Single-precision fields: the shortest text of the float.
  void RealF(float AValue) {
    BeforeValue();
    PutNumber(AValue);
  }
  void Bool(bool AValue) {
    BeforeValue();
    FBuf += AValue ? "true" : "false";
  }
  // A member helper for the common shapes.
  template <typename K>
  void MemberBool(K AKey, bool AValue) {
    Key(AKey);
    Bool(AValue);
  }
  template <typename K>
  void MemberInt(K AKey, int64_t AValue) {
    Key(AKey);
    Int(AValue);
  }

  void Flush() {
    if (!FBuf.empty()) FOut.write(FBuf.data(), static_cast<std::streamsize>(FBuf.size()));
    FBuf.clear();
    if (!FOut) throw Exception(u"Cannot write the workbook");
  }
  void MaybeFlush() {
    if (FBuf.size() >= kWriteBufferSize) Flush();
  }

 private:
  void Separate() {
    if (FFirst.empty()) return;
    if (!FFirst.back()) FBuf += ',';
    FFirst.back() = false;
  }
  void BeforeValue() {
    if (FAfterKey) {
      FAfterKey = false;
      return;
    }
    Separate();
  }
  template <typename T>
  void PutNumber(T AValue) {
    if constexpr (std::is_floating_point_v<T>) {
      if (!std::isfinite(AValue)) {
        FBuf += "null";
        return;
      }
    }
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, AValue);
    FBuf.append(text, r.ptr);
  }
  // UTF-8 with the JSON escapes; a lone surrogate becomes U+FFFD.
  void PutString(std::u16string_view AText) {
    static constexpr char kHex[] = "0123456789abcdef";
    FBuf += '"';
    for (size_t i = 0; i < AText.size(); ++i) {
      uint32_t c = AText[i];
      if (c < 0x80) {
        switch (c) {
          case '"': FBuf += "\\\""; break;
          case '\\': FBuf += "\\\\"; break;
          case '\n': FBuf += "\\n"; break;
          case '\r': FBuf += "\\r"; break;
          case '\t': FBuf += "\\t"; break;
          case '\b': FBuf += "\\b"; break;
          case '\f': FBuf += "\\f"; break;
          default:
            if (c < 0x20) {
              FBuf += "\\u00";
              FBuf += kHex[c >> 4];
              FBuf += kHex[c & 15];
            } else {
              FBuf += static_cast<char>(c);
            }
        }
        continue;
      }
      if (c >= 0xD800 && c <= 0xDFFF) {
        if (c <= 0xDBFF && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 && AText[i + 1] <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (AText[i + 1] - 0xDC00u);
          ++i;
        } else {
          c = 0xFFFD;
        }
      }
      AppendCodePointUtf8(FBuf, c);
    }
    FBuf += '"';
  }

  std::ostream& FOut;
  std::string FBuf;
  std::vector<bool> FFirst;
  bool FAfterKey = false;
};

// --- shared objects -----------------------------------------------------------

void WriteColor(TJsonWriter& W, const TColorRef& AColor) {
  W.BeginObject();
  W.Key("argb");
  W.UInt(AColor.ARGB);
  W.MemberInt("theme", AColor.ThemeIndex);
  W.Key("tint");
  W.Real(AColor.Tint);
  W.EndObject();
}

void WriteFont(TJsonWriter& W, const TCellFontInfo& AFont) {
  W.BeginObject();
  W.Key("name");
  W.String(AFont.Name);
  W.Key("size");
  W.RealF(AFont.Size);
  W.MemberBool("bold", AFont.Bold);
  W.MemberBool("italic", AFont.Italic);
  W.MemberInt("underline", AFont.Underline);
  W.MemberBool("strike", AFont.Strikethrough);
  W.MemberInt("script", AFont.Script);
  W.Key("color");
  WriteColor(W, AFont.Color);
  W.EndObject();
}

void WriteFill(TJsonWriter& W, const TCellFillInfo& AFill) {
  W.BeginObject();
  W.MemberInt("pattern", AFill.PatternType);
  W.Key("fg");
  WriteColor(W, AFill.ForegroundColor);
  W.Key("bg");
  WriteColor(W, AFill.BackgroundColor);
  W.MemberInt("gradAngle", AFill.GradientAngle);
  W.EndObject();
}

void WriteBorderSide(TJsonWriter& W, const TBorderSide& ASide) {
  W.BeginObject();
  W.MemberInt("style", ASide.Style);
  W.Key("color");
  WriteColor(W, ASide.Color);
  W.EndObject();
}

void WriteBorder(TJsonWriter& W, const TCellBorderInfo& ABorder) {
  W.BeginObject();
  W.Key("left");
  WriteBorderSide(W, ABorder.Left);
  W.Key("top");
  WriteBorderSide(W, ABorder.Top);
  W.Key("right");
  WriteBorderSide(W, ABorder.Right);
  W.Key("bottom");
  WriteBorderSide(W, ABorder.Bottom);
  W.Key("diagonal");
  WriteBorderSide(W, ABorder.Diagonal);
  W.MemberBool("diagonalUp", ABorder.DiagonalUp);
  W.MemberBool("diagonalDown", ABorder.DiagonalDown);
  W.EndObject();
}

void WriteAlignment(TJsonWriter& W, const TCellAlignmentInfo& A) {
  W.BeginObject();
  W.MemberInt("h", A.Horizontal);
  W.MemberInt("v", A.Vertical);
  W.MemberBool("wrap", A.WrapText);
  W.MemberBool("shrink", A.ShrinkToFit);
  W.MemberInt("indent", A.Indent);
  W.MemberInt("rotation", A.TextRotation);
  W.MemberInt("readingOrder", A.ReadingOrder);
  W.Key("marginLeftCm");
  W.Real(A.MarginLeftCm);
  W.Key("marginRightCm");
  W.Real(A.MarginRightCm);
  W.Key("paddingLeftCm");
  W.Real(A.PaddingLeftCm);
  W.Key("paddingRightCm");
  W.Real(A.PaddingRightCm);
  W.EndObject();
}

void WriteFormat(TJsonWriter& W, const TCellFormat& AFormat) {
  W.BeginObject();
  W.Key("numberFormat");
  W.String(AFormat.NumberFormat);
  W.Key("font");
  WriteFont(W, AFormat.Font);
  W.Key("fill");
  WriteFill(W, AFormat.Fill);
  W.Key("border");
  WriteBorder(W, AFormat.Border);
  W.Key("alignment");
  WriteAlignment(W, AFormat.Alignment);
  W.MemberBool("locked", AFormat.Locked);
  W.MemberBool("hidden", AFormat.Hidden);
  W.EndObject();
}

// All six members whatever the kind.
void WriteValueParts(TJsonWriter& W, TCellValueKind AKind, std::u16string_view AText, double ANumber, bool ABool,
                     TCellErrorCode AError, std::u16string_view AFormula) {
  W.BeginObject();
  W.MemberInt("kind", AKind);
  W.Key("text");
  W.String(AText);
  W.Key("number");
  W.Real(ANumber);
  W.MemberBool("bool", ABool);
  W.MemberInt("error", AError);
  W.Key("formula");
  W.String(AFormula);
  W.EndObject();
}

void WriteValue(TJsonWriter& W, const TCellValue& V) {
  WriteValueParts(W, V.Kind, V.Text, V.Number, V.BooleanValue, V.ErrorCode, V.Formula);
}

void WriteRichText(TJsonWriter& W, const TRichTextRuns& ARuns) {
  W.BeginArray();
  for (const TRichTextRun& run : ARuns) {
    W.BeginObject();
    W.Key("text");
    W.String(run.Text);
    W.Key("font");
    WriteFont(W, run.Font);
    W.EndObject();
  }
  W.EndArray();
}

void WriteTheme(TJsonWriter& W, const TCorvaniteTheme& ATheme) {
  W.BeginObject();
  W.Key("majorFont");
  W.String(ATheme.MajorFont());
  W.Key("minorFont");
  W.String(ATheme.MinorFont());
  W.Key("colors");
  W.BeginArray();
  for (const uint32_t c : ATheme.Colors()) W.UInt(c);
  W.EndArray();
  W.EndObject();
}

void WriteStyles(TJsonWriter& W, const TCorvaniteStyleSheet& AStyles) {
  W.BeginObject();
  W.Key("cellXfs");
  W.BeginArray();
  for (const TCellFormat& f : AStyles.CellXfs()) WriteFormat(W, f);
  W.EndArray();
  W.EndObject();
}

void WriteNameMap(TJsonWriter& W, const std::map<std::u16string, std::u16string>& ANames) {
  W.BeginObject();
  for (const auto& [name, formula] : ANames) {
    W.Key(std::u16string_view(name));
    W.String(formula);
  }
  W.EndObject();
}

// --- sheets -------------------------------------------------------------------

template <typename TMap, typename F>
void WriteNumberedMap(TJsonWriter& W, std::string_view AKey, const TMap& AMap, F&& AWriteValue) {
  W.Key(AKey);
  W.BeginObject();
  for (const auto& [number, value] : AMap) {
    if (!AWriteValue(number, value, true)) continue;
    W.KeyInt(number);
    AWriteValue(number, value, false);
  }
  W.EndObject();
}

void WriteSizing(TJsonWriter& W, const TRowColSizing& S) {
  auto real = [&W](int32_t, double AValue, bool ACheck) {
    if (!ACheck) W.Real(AValue);
    return true;
  };
  auto onlyTrue = [&W](int32_t, bool AValue, bool ACheck) {
    if (!ACheck) W.Bool(true);
    return AValue;
  };
  auto level = [&W](int32_t, int32_t AValue, bool ACheck) {
    if (!ACheck) W.Int(AValue);
    return true;
  };
  W.BeginObject();
  W.Key("defaultColWidth");
  W.Real(S.DefaultColWidth());
  W.Key("defaultRowHeight");
  W.Real(S.DefaultRowHeight());
  W.MemberBool("outlineSummaryBelow", S.OutlineSummaryBelow());
  W.MemberBool("outlineSummaryRight", S.OutlineSummaryRight());
  WriteNumberedMap(W, "colWidths", S.ColWidths(), real);
  WriteNumberedMap(W, "rowHeights", S.RowHeights(), real);
  WriteNumberedMap(W, "hiddenCols", S.HiddenCols(), onlyTrue);
  WriteNumberedMap(W, "hiddenRows", S.HiddenRows(), onlyTrue);
  WriteNumberedMap(W, "rowOutlineLevels", S.RowOutlineLevels(), level);
  WriteNumberedMap(W, "rowCollapsed", S.RowCollapsed(), onlyTrue);
  WriteNumberedMap(W, "colOutlineLevels", S.ColOutlineLevels(), level);
  WriteNumberedMap(W, "colCollapsed", S.ColCollapsed(), onlyTrue);
  W.EndObject();
}

void WriteView(TJsonWriter& W, const TSheetSavedView& V) {
  W.BeginObject();
  W.MemberInt("activeCol", V.ActiveCol());
  W.MemberInt("activeRow", V.ActiveRow());
  if (V.TopLeftCol() > 0) W.MemberInt("topLeftCol", V.TopLeftCol());
  if (V.TopLeftRow() > 0) W.MemberInt("topLeftRow", V.TopLeftRow());
  if (V.TabSelected()) W.MemberBool("tabSelected", true);
  if (!V.SelectionRanges().empty()) {
    W.Key("selection");
    W.BeginArray();
    for (const TCellRange& r : V.SelectionRanges()) W.String(r.Normalize().ToA1());
    W.EndArray();
  }
  W.EndObject();
}

// The A1 key of a cell, built without allocating.
std::string_view CellKey(int32_t ACol, int32_t ARow, char (&ABuf)[16]) {
  char letters[4];
  int n = 0;
  for (int32_t c = ACol; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
  int len = 0;
  while (n > 0) ABuf[len++] = letters[--n];
  const auto r = std::to_chars(ABuf + len, ABuf + sizeof ABuf, ARow);
  return std::string_view(ABuf, static_cast<size_t>(r.ptr - ABuf));
}

void WriteCells(TJsonWriter& W, const TCellStore& ACells) {
  W.BeginObject();
  char key[16];
  ACells.ForEach([&](int32_t ACol, int32_t ARow, const TCellView& C) {
    W.Key(CellKey(ACol, ARow, key));
    W.BeginObject();
    W.Key("value");
    WriteValueParts(W, C.Kind(), C.Text(), C.Number(), C.BooleanValue(), C.ErrorCode(), C.Formula());
    W.MemberInt("styleIndex", C.StyleIndex());
    if (C.HasCachedValue()) {
      W.Key("cached");
      WriteValue(W, C.CachedValue());
    }
    if (C.HasFormatOverride()) {
      W.Key("format");
      WriteFormat(W, C.FormatOverride());
    }
    if (!C.RichText().empty()) {
      W.Key("richText");
      WriteRichText(W, C.RichText());
    }
    W.EndObject();
    W.MaybeFlush();
  });
  W.EndObject();
}

void WriteRange(TJsonWriter& W, int32_t ASc, int32_t ASr, int32_t AEc, int32_t AEr) {
  W.BeginObject();
  W.MemberInt("sc", ASc);
  W.MemberInt("sr", ASr);
  W.MemberInt("ec", AEc);
  W.MemberInt("er", AEr);
  W.EndObject();
}

void WriteMerges(TJsonWriter& W, const TMergedCellList& AMerges) {
  W.BeginArray();
  for (const TMergedRange& m : AMerges.Items()) WriteRange(W, m.StartCol, m.StartRow, m.EndCol, m.EndRow);
  W.EndArray();
}

// Array formulas with a fixed range: the range, and the values it shows
// (from the spill map) so that a loaded file shows them before it calculates.
void WriteArrayFormulas(TJsonWriter& W, const TWorksheet& S) {
  if (S.ArrayFormulas().Empty()) return;
  W.Key("arrayFormulas");
  W.BeginArray();
  for (const TCellRange& r : S.ArrayFormulas().Items()) {
    W.BeginObject();
    W.MemberInt("sc", r.StartCol);
    W.MemberInt("sr", r.StartRow);
    W.MemberInt("ec", r.EndCol);
    W.MemberInt("er", r.EndRow);
    if (const TSpillRange* spill = S.Spills().FindSpill(r.StartCol, r.StartRow);
        spill != nullptr && spill->AsRange() == r) {
      W.Key("values");
      W.BeginArray();
      for (const TCellValue& v : spill->Values) WriteValue(W, v);
      W.EndArray();
    }
    W.EndObject();
  }
  W.EndArray();
}

const char* VisibilityText(TSheetVisibility AVisibility) {
  switch (AVisibility) {
    case svHidden: return "hidden";
    case svVeryHidden: return "veryHidden";
    default: return "visible";
  }
}

// --- sheet objects ------------------------------------------------------------

void WriteRange(TJsonWriter& W, const TCellRange& R) { WriteRange(W, R.StartCol, R.StartRow, R.EndCol, R.EndRow); }

void WriteRangeArray(TJsonWriter& W, const std::vector<TCellRange>& ARanges) {
  W.BeginArray();
  for (const TCellRange& r : ARanges) WriteRange(W, r);
  W.EndArray();
}

void WriteStringArray(TJsonWriter& W, const std::vector<std::u16string>& ATexts) {
  W.BeginArray();
  for (const std::u16string& t : ATexts) W.String(t);
  W.EndArray();
}

template <typename K>
void MemberText(TJsonWriter& W, K AKey, std::u16string_view AText) {
  W.Key(AKey);
  W.String(AText);
}

void MemberReal(TJsonWriter& W, std::string_view AKey, double AValue) {
  W.Key(AKey);
  W.Real(AValue);
}

void WriteHyperlinks(TJsonWriter& W, const TWorksheet& S) {
  if (S.Hyperlinks().empty()) return;
  W.Key("hyperlinks");
  W.BeginObject();
  for (const auto& [key, target] : S.Hyperlinks()) MemberText(W, std::u16string_view(key), target);
  W.EndObject();
}

void WriteComments(TJsonWriter& W, const TCellCommentList& AComments) {
  if (AComments.Count() == 0) return;
  W.Key("comments");
  W.BeginObject();
  for (const std::u16string& key : AComments.GetKeys()) {
    TCellComment comment;
    if (!AComments.GetCommentByKey(key, comment)) continue;
    W.Key(std::u16string_view(key));
    W.BeginObject();
    MemberText(W, "author", comment.Author);
    MemberText(W, "text", comment.Text);
    W.EndObject();
  }
  W.EndObject();
}

void WriteAutoFilter(TJsonWriter& W, const TSheetAutoFilter& AFilter) {
  bool active = false;
  TCellRange range;
  std::vector<TAutoFilterColumn> columns;
  AFilter.CopyState(active, range, columns);
  if (!active) return;
  W.Key("autoFilter");
  W.BeginObject();
  W.MemberBool("active", true);
  W.Key("range");
  WriteRange(W, range);
  W.Key("columns");
  W.BeginArray();
  for (const TAutoFilterColumn& c : columns) {
    W.BeginObject();
    W.MemberInt("col", c.Col);
    W.MemberBool("active", c.Active);
    W.Key("values");
    WriteStringArray(W, c.Values);
    MemberText(W, "contains", c.Contains);
    W.MemberBool("matchCase", c.MatchCase);
    W.MemberBool("excludeBlanks", c.ExcludeBlanks);
    W.EndObject();
  }
  W.EndArray();
  W.EndObject();
}

void WriteTables(TJsonWriter& W, const TSheetTableList& ATables) {
  if (ATables.Count() == 0) return;
  W.Key("tables");
  W.BeginArray();
  for (const auto& t : ATables.Items()) {
    W.BeginObject();
    MemberText(W, "name", t->Name);
    MemberText(W, "displayName", t->DisplayName);
    W.Key("ref");
    WriteRange(W, t->Ref);
    W.MemberBool("hasHeaderRow", t->HasHeaderRow);
    W.MemberBool("hasTotalsRow", t->HasTotalsRow);
    W.MemberBool("showAutoFilter", t->ShowAutoFilter);
    W.MemberBool("showRowStripes", t->ShowRowStripes);
    W.MemberBool("showColumnStripes", t->ShowColumnStripes);
    MemberText(W, "styleName", t->StyleName);
    W.Key("columnNames");
    WriteStringArray(W, t->ColumnNames());
    W.EndObject();
  }
  W.EndArray();
}

void WriteValidations(TJsonWriter& W, const TDataValidationList& AList) {
  if (AList.Count() == 0) return;
  W.Key("validations");
  W.BeginArray();
  for (const TDataValidationRule& r : AList.Rules()) {
    W.BeginObject();
    MemberText(W, "name", r.Name);
    W.Key("ranges");
    WriteRangeArray(W, r.Ranges);
    MemberText(W, "promptTitle", r.PromptTitle);
    MemberText(W, "prompt", r.Prompt);
    W.MemberBool("showInputMessage", r.ShowInputMessage);
    W.MemberInt("type", r.ValidationType);
    W.MemberInt("operator", r.Operator_);
    MemberText(W, "formula1", r.Formula1);
    MemberText(W, "formula2", r.Formula2);
    W.MemberBool("allowBlank", r.AllowBlank);
    W.MemberBool("showErrorMessage", r.ShowErrorMessage);
    MemberText(W, "errorTitle", r.ErrorTitle);
    MemberText(W, "error", r.Error);
    W.MemberInt("errorStyle", r.ErrorStyle);
    W.EndObject();
  }
  W.EndArray();
}

void WriteConditionalFormats(TJsonWriter& W, const TConditionalFormatList& AList) {
  if (AList.Count() == 0) return;
  W.Key("conditionalFormats");
  W.BeginArray();
  for (const TConditionalFormatRule& r : AList.Rules()) {
    W.BeginObject();
    W.Key("ranges");
    WriteRangeArray(W, r.Ranges);
    W.MemberInt("operator", r.Operator_);
    MemberText(W, "formula1", r.Formula1);
    MemberText(W, "formula2", r.Formula2);
    W.MemberBool("stopIfTrue", r.StopIfTrue);
    W.MemberBool("hasFill", r.HasFill);
    if (r.HasFill) {
      W.Key("fill");
      WriteFill(W, r.Fill);
    }
    W.MemberBool("hasFontColor", r.HasFontColor);
    if (r.HasFontColor) {
      W.Key("fontColor");
      WriteColor(W, r.FontColor);
    }
    W.MemberBool("hasBold", r.HasBold);
    W.MemberBool("bold", r.Bold);
    W.MemberBool("hasItalic", r.HasItalic);
    W.MemberBool("italic", r.Italic);
    W.EndObject();
  }
  W.EndArray();
}

void WriteSection(TJsonWriter& W, const THeaderFooterSection& ASection) {
  W.BeginObject();
  MemberText(W, "left", ASection.Left);
  MemberText(W, "center", ASection.Center);
  MemberText(W, "right", ASection.Right);
  W.EndObject();
}

void WriteIntArray(TJsonWriter& W, const std::vector<int32_t>& AValues) {
  W.BeginArray();
  for (const int32_t v : AValues) W.Int(v);
  W.EndArray();
}

void WritePageSetup(TJsonWriter& W, const TPageSetup& P) {
  W.Key("pageSetup");
  W.BeginObject();
  W.MemberInt("orientation", P.Orientation);
  W.MemberInt("paperSize", P.PaperSize());
  MemberReal(W, "paperWidthInches", P.GetPaperWidthInches());
  MemberReal(W, "paperHeightInches", P.GetPaperHeightInches());
  W.MemberInt("scalePercent", P.ScalePercent);
  W.MemberBool("fitToPage", P.FitToPage);
  W.MemberInt("fitToWidth", P.FitToWidth);
  W.MemberInt("fitToHeight", P.FitToHeight);
  W.MemberInt("firstPageNumber", P.FirstPageNumber);
  W.MemberBool("blackAndWhite", P.BlackAndWhite);
  W.MemberBool("draftQuality", P.DraftQuality);
  MemberReal(W, "marginLeft", P.MarginLeft);
  MemberReal(W, "marginRight", P.MarginRight);
  MemberReal(W, "marginTop", P.MarginTop);
  MemberReal(W, "marginBottom", P.MarginBottom);
  MemberReal(W, "marginHeader", P.MarginHeader);
  MemberReal(W, "marginFooter", P.MarginFooter);
  W.MemberBool("centerHorizontally", P.CenterHorizontally);
  W.MemberBool("centerVertically", P.CenterVertically);
  W.Key("header");
  WriteSection(W, P.Header);
  W.Key("footer");
  WriteSection(W, P.Footer);
  W.MemberBool("hasPrintArea", P.HasPrintArea());
  if (P.HasPrintArea()) {
    W.Key("printArea");
    WriteRange(W, P.PrintArea());
  }
  W.MemberBool("hasTitleRows", P.HasTitleRows());
  if (P.HasTitleRows()) {
    W.Key("titleRows");
    WriteRange(W, P.TitleRows());
  }
  W.MemberBool("hasTitleCols", P.HasTitleCols());
  if (P.HasTitleCols()) {
    W.Key("titleCols");
    WriteRange(W, P.TitleCols());
  }
  W.MemberBool("printGridlines", P.PrintGridlines);
  W.MemberBool("printHeadings", P.PrintHeadings);
  W.MemberInt("pageOrder", P.PageOrder);
  W.MemberInt("commentsMode", P.CommentsMode);
  W.MemberInt("errorsMode", P.ErrorsMode);
  W.Key("rowBreaks");
  WriteIntArray(W, P.RowBreaks());
  W.Key("colBreaks");
  WriteIntArray(W, P.ColBreaks());
  W.EndObject();
}

// --- pivots, slicers and connections -----------------------------------------

void WritePivotCaches(TJsonWriter& W, const TPivotCacheList& ACaches) {
  if (ACaches.Count() == 0) return;
  W.Key("pivotCaches");
  W.BeginArray();
  for (const auto& c : ACaches.Items()) {
    W.BeginObject();
    W.MemberInt("id", c->Id);
    W.MemberInt("sourceKind", c->SourceKind);
    MemberText(W, "sourceSheet", c->SourceSheet);
    W.Key("sourceRange");
    WriteRange(W, c->SourceRange);
    MemberText(W, "connectionId", c->ConnectionId);
    W.Key("fieldNames");
    WriteStringArray(W, c->FieldNames());
    W.Key("multiRanges");
    WriteStringArray(W, c->MultiRanges);
    W.EndObject();
  }
  W.EndArray();
}

// The connection string is written as stored and never reported anywhere else.
void WriteConnections(TJsonWriter& W, const TOlapConnectionList& AConnections) {
  if (AConnections.Count() == 0) return;
  W.Key("connections");
  W.BeginArray();
  for (const auto& c : AConnections.Items()) {
    W.BeginObject();
    MemberText(W, "id", c->Id);
    MemberText(W, "provider", c->Provider);
    MemberText(W, "connectionString", c->ConnectionString);
    MemberText(W, "catalog", c->Catalog);
    MemberText(W, "cube", c->Cube);
    W.EndObject();
  }
  W.EndArray();
}

void WritePivotTables(TJsonWriter& W, const TSheetPivotTableList& ATables) {
  if (ATables.Count() == 0) return;
  W.Key("pivotTables");
  W.BeginArray();
  for (const auto& t : ATables.Items()) {
    W.BeginObject();
    MemberText(W, "name", t->Name);
    W.MemberInt("cacheId", t->CacheId);
    MemberText(W, "dest", t->Dest.ToA1());
    W.MemberBool("rowGrandTotals", t->RowGrandTotals);
    W.MemberBool("colGrandTotals", t->ColGrandTotals);
    W.MemberInt("layoutForm", t->LayoutForm);
    MemberText(W, "styleName", t->StyleName);
    W.MemberInt("headerRowCount", t->HeaderRowCount);
    W.Key("fields");
    W.BeginArray();
    for (const TPivotFieldRef& f : t->Fields()) {
      W.BeginObject();
      W.MemberInt("field", f.CacheFieldIndex);
      W.MemberInt("role", f.Role);
      W.MemberInt("agg", f.Agg);
      W.MemberInt("showAs", f.ShowAs);
      MemberText(W, "customName", f.CustomName);
      if (!f.NumberFormat.empty()) MemberText(W, "numberFormat", f.NumberFormat);
      W.EndObject();
    }
    W.EndArray();
    W.EndObject();
  }
  W.EndArray();
}

void WriteSlicers(TJsonWriter& W, const TSheetSlicerList& ASlicers) {
  if (ASlicers.Count() == 0) return;
  W.Key("slicers");
  W.BeginArray();
  for (const auto& s : ASlicers.Items()) {
    W.BeginObject();
    MemberText(W, "name", s->Name);
    W.MemberInt("kind", s->Kind);
    W.MemberInt("cacheId", s->CacheId);
    W.MemberInt("fieldIndex", s->FieldIndex);
    MemberText(W, "anchor", s->Anchor.ToA1());
    W.MemberInt("widthCols", s->WidthCols);
    W.MemberInt("heightRows", s->HeightRows);
    W.MemberInt("timelineLevel", s->TimelineLevel);
    W.Key("selected");
    WriteStringArray(W, s->Selected());
    W.Key("pivotNames");
    WriteStringArray(W, s->PivotNames);
    W.EndObject();
  }
  W.EndArray();
}

// --- drawings, chart members and the drawing bag ------------------------------

void MemberRealF(TJsonWriter& W, std::string_view AKey, float AValue) {
  W.Key(AKey);
  W.RealF(AValue);
}

void MemberUInt(TJsonWriter& W, std::string_view AKey, uint32_t AValue) {
  W.Key(AKey);
  W.UInt(AValue);
}

// Base64 on one line: the encoder's line breaks would need escapes in JSON.
std::string Base64Line(const std::vector<uint8_t>& ABytes) {
  std::string text = Base64Encode(ABytes);
  std::erase_if(text, [](char C) { return C == '\r' || C == '\n'; });
  return text;
}

void MemberBase64(TJsonWriter& W, std::string_view AKey, const std::vector<uint8_t>& ABytes) {
  W.Key(AKey);
  W.Ascii(Base64Line(ABytes));
}

template <typename T, typename F>
void WriteArrayOf(TJsonWriter& W, std::string_view AKey, const std::vector<T>& AItems, F&& AWriteItem) {
  W.Key(AKey);
  W.BeginArray();
  for (const T& item : AItems) AWriteItem(W, item);
  W.EndArray();
}

void WriteRealArray(TJsonWriter& W, std::string_view AKey, const std::vector<double>& AValues) {
  WriteArrayOf(W, AKey, AValues, [](TJsonWriter& J, double V) { J.Real(V); });
}

void WriteUIntArray(TJsonWriter& W, std::string_view AKey, const std::vector<uint32_t>& AValues) {
  WriteArrayOf(W, AKey, AValues, [](TJsonWriter& J, uint32_t V) { J.UInt(V); });
}

void WriteChartFill(TJsonWriter& W, const TSheetChartFill& F) {
  W.BeginObject();
  W.MemberInt("mode", F.Mode);
  MemberUInt(W, "color", F.Color);
  W.MemberInt("alpha", F.Alpha);
  W.MemberInt("pattern", F.Pattern);
  MemberUInt(W, "backColor", F.BackColor);
  W.EndObject();
}

void WriteChartStroke(TJsonWriter& W, const TSheetChartStroke& S) {
  W.BeginObject();
  W.MemberInt("mode", S.Mode);
  MemberUInt(W, "color", S.Color);
  MemberRealF(W, "widthPt", S.WidthPt);
  W.EndObject();
}

void WriteChartFont(TJsonWriter& W, const TSheetChartFont& F) {
  W.BeginObject();
  W.MemberBool("assigned", F.Assigned);
  MemberText(W, "name", F.Name);
  MemberRealF(W, "sizePt", F.SizePt);
  MemberUInt(W, "color", F.Color);
  W.MemberBool("bold", F.Bold);
  W.MemberBool("italic", F.Italic);
  W.Key("outline");
  WriteChartStroke(W, F.Outline);
  MemberUInt(W, "shadowColor", F.ShadowColor);
  MemberRealF(W, "shadowDistPt", F.ShadowDistPt);
  W.MemberInt("fillPattern", F.FillPattern);
  MemberUInt(W, "fillBackColor", F.FillBackColor);
  W.EndObject();
}

void WriteTextRun(TJsonWriter& W, const TSheetChartTextRun& R) {
  W.BeginObject();
  MemberText(W, "text", R.Text);
  W.Key("font");
  WriteChartFont(W, R.Font);
  W.EndObject();
}

void WriteLayout(TJsonWriter& W, const TSheetChartManualLayout& L) {
  W.BeginObject();
  W.MemberBool("overlay", L.Overlay);
  W.MemberBool("hasX", L.HasX);
  W.MemberBool("hasY", L.HasY);
  W.MemberBool("hasW", L.HasW);
  W.MemberBool("hasH", L.HasH);
  MemberReal(W, "x", L.X);
  MemberReal(W, "y", L.Y);
  MemberReal(W, "w", L.W);
  MemberReal(W, "h", L.H);
  W.MemberInt("xMode", L.XMode);
  W.MemberInt("yMode", L.YMode);
  W.MemberInt("wMode", L.WMode);
  W.MemberInt("hMode", L.HMode);
  W.MemberInt("target", L.Target);
  W.EndObject();
}

void WriteDataLabels(TJsonWriter& W, const TSheetChartDataLabels& L) {
  W.BeginObject();
  W.MemberBool("assigned", L.Assigned);
  W.MemberBool("showLegendKey", L.ShowLegendKey);
  W.MemberBool("showVal", L.ShowVal);
  W.MemberBool("showCatName", L.ShowCatName);
  W.MemberBool("showSerName", L.ShowSerName);
  W.MemberBool("showPercent", L.ShowPercent);
  W.MemberBool("showBubbleSize", L.ShowBubbleSize);
  W.MemberBool("showLeaderLines", L.ShowLeaderLines);
  W.EndObject();
}

void WriteAxis(TJsonWriter& W, const TSheetChartAxisInfo& A) {
  W.BeginObject();
  W.MemberBool("deleted", A.Deleted);
  W.Key("line");
  WriteChartStroke(W, A.Line);
  W.MemberBool("majorGridlines", A.MajorGridlines);
  W.Key("majorGridStroke");
  WriteChartStroke(W, A.MajorGridStroke);
  W.MemberBool("minorGridlines", A.MinorGridlines);
  W.Key("minorGridStroke");
  WriteChartStroke(W, A.MinorGridStroke);
  W.MemberInt("majorTickMark", A.MajorTickMark);
  W.MemberInt("minorTickMark", A.MinorTickMark);
  W.MemberBool("hasMin", A.HasMin);
  W.MemberBool("hasMax", A.HasMax);
  W.MemberBool("hasMajorUnit", A.HasMajorUnit);
  MemberReal(W, "minVal", A.MinVal);
  MemberReal(W, "maxVal", A.MaxVal);
  MemberReal(W, "majorUnitVal", A.MajorUnitVal);
  W.Key("font");
  WriteChartFont(W, A.Font);
  MemberText(W, "numFmt", A.NumFmt);
  W.MemberBool("hasCrossBetween", A.HasCrossBetween);
  W.MemberBool("crossBetweenMidCat", A.CrossBetweenMidCat);
  MemberText(W, "title", A.Title);
  W.Key("titleFont");
  WriteChartFont(W, A.TitleFont);
  W.MemberBool("hasTitleRotation", A.HasTitleRotation);
  W.MemberInt("titleRotation", A.TitleRotation);
  W.MemberBool("hasTickLabelRotation", A.HasTickLabelRotation);
  W.MemberInt("tickLabelRotation", A.TickLabelRotation);
  W.MemberInt("tickLblPos", A.TickLblPos);
  MemberText(W, "axPos", A.AxPos);
  MemberText(W, "crosses", A.Crosses);
  W.MemberBool("hasMinorUnit", A.HasMinorUnit);
  MemberReal(W, "minorUnitVal", A.MinorUnitVal);
  W.Key("layout");
  WriteLayout(W, A.Layout);
  W.MemberBool("orientationMaxMin", A.OrientationMaxMin);
  W.EndObject();
}

void WriteSeriesStyle(TJsonWriter& W, const TSheetChartSeriesStyle& S) {
  W.BeginObject();
  W.Key("fill");
  WriteChartFill(W, S.Fill);
  W.Key("line");
  WriteChartStroke(W, S.Line);
  W.MemberInt("marker", S.Marker);
  MemberRealF(W, "markerSizePt", S.MarkerSizePt);
  W.Key("markerFill");
  WriteChartFill(W, S.MarkerFill);
  W.Key("markerLine");
  WriteChartStroke(W, S.MarkerLine);
  W.MemberBool("smooth", S.Smooth);
  WriteArrayOf(W, "pointFills", S.PointFills, WriteChartFill);
  WriteArrayOf(W, "pointStrokes", S.PointStrokes, WriteChartStroke);
  W.EndObject();
}

void WriteSeries(TJsonWriter& W, const TSheetChartSeries& S) {
  W.BeginObject();
  MemberText(W, "title", S.Title);
  W.Key("categories");
  WriteStringArray(W, S.Categories);
  WriteRealArray(W, "values", S.Values);
  WriteRealArray(W, "xValues", S.XValues);
  WriteRealArray(W, "sizes", S.Sizes);
  WriteUIntArray(W, "pointColors", S.PointColors);
  W.MemberBool("showDataLabels", S.ShowDataLabels);
  W.Key("labels");
  WriteDataLabels(W, S.Labels);
  W.MemberInt("plotKind", S.PlotKind);
  MemberText(W, "valuesFormula", S.ValuesFormula);
  MemberText(W, "categoriesFormula", S.CategoriesFormula);
  MemberText(W, "xValuesFormula", S.XValuesFormula);
  MemberText(W, "sizesFormula", S.SizesFormula);
  W.Key("style");
  WriteSeriesStyle(W, S.Style);
  W.MemberInt("explosion", S.Explosion);
  W.MemberBool("invertIfNegative", S.InvertIfNegative);
  W.MemberInt("axisGroup", S.AxisGroup);
  W.MemberInt("idx", S.Idx);
  W.MemberInt("order", S.Order);
  W.MemberBool("hasTrendline", S.HasTrendline);
  MemberText(W, "trendlineType", S.TrendlineType);
  W.MemberBool("hasErrorBars", S.HasErrorBars);
  W.EndObject();
}

void WriteSubplot(TJsonWriter& W, const TSheetChartSubplot& S) {
  W.BeginObject();
  W.MemberInt("chartType", S.ChartType);
  W.MemberBool("stacked", S.Stacked);
  W.MemberBool("percentStacked", S.PercentStacked);
  WriteArrayOf(W, "series", S.Series, WriteSeries);
  W.MemberInt("gapWidth", S.GapWidth);
  W.MemberInt("overlap", S.Overlap);
  W.MemberBool("varyColors", S.VaryColors);
  W.MemberInt("radarStyle", S.RadarStyle);
  W.MemberInt("scatterStyle", S.ScatterStyle);
  W.MemberInt("grouping", S.Grouping);
  W.MemberBool("hasDropLines", S.HasDropLines);
  W.MemberBool("hasHiLowLines", S.HasHiLowLines);
  W.MemberBool("hasUpDownBars", S.HasUpDownBars);
  W.EndObject();
}

void WriteAnchor(TJsonWriter& W, const TDrawingAnchor& A) {
  W.BeginObject();
  W.MemberInt("kind", A.Kind);
  W.MemberInt("fromCol", A.FromCol);
  W.MemberInt("fromRow", A.FromRow);
  W.MemberInt("fromColOffEmu", A.FromColOffEmu);
  W.MemberInt("fromRowOffEmu", A.FromRowOffEmu);
  W.MemberInt("toCol", A.ToCol);
  W.MemberInt("toRow", A.ToRow);
  W.MemberInt("toColOffEmu", A.ToColOffEmu);
  W.MemberInt("toRowOffEmu", A.ToRowOffEmu);
  W.MemberInt("extCxEmu", A.ExtCxEmu);
  W.MemberInt("extCyEmu", A.ExtCyEmu);
  W.MemberInt("posXEmu", A.PosXEmu);
  W.MemberInt("posYEmu", A.PosYEmu);
  W.EndObject();
}

void WriteDrawing(TJsonWriter& W, const TSheetDrawing& D) {
  W.BeginObject();
  W.MemberInt("kind", D.Kind);
  MemberText(W, "name", D.Name);
  W.MemberBool("hidden", D.Hidden);
  W.MemberInt("zOrder", D.ZOrder);
  W.Key("anchor");
  WriteAnchor(W, D.Anchor);
  if (!D.ImageBytes().empty()) {
    MemberBase64(W, "imageBase64", D.ImageBytes());
    MemberText(W, "contentType", D.ContentType());
  }
  W.MemberInt("imageOpacity", D.ImageOpacity);
  if (!D.InkMlBytes().empty()) MemberBase64(W, "inkMlBase64", D.InkMlBytes());
  MemberReal(W, "inkTipWidthCm", D.InkTipWidthCm);
  MemberReal(W, "inkTipHeightCm", D.InkTipHeightCm);
  W.MemberInt("chartType", D.ChartType);
  W.MemberBool("stacked", D.Stacked);
  MemberText(W, "title", D.Title);
  W.MemberBool("showLegend", D.ShowLegend);
  W.MemberInt("legendPos", D.LegendPos);
  W.MemberInt("gapWidth", D.GapWidth);
  W.MemberInt("overlap", D.Overlap);
  W.MemberBool("chartIs3D", D.ChartIs3D);
  W.MemberInt("viewRotX", D.ViewRotX);
  W.MemberInt("viewRotY", D.ViewRotY);
  W.MemberInt("viewPerspective", D.ViewPerspective);
  W.MemberBool("viewRightAngleAxes", D.ViewRightAngleAxes);
  WriteArrayOf(W, "series", D.Series(), WriteSeries);
  WriteArrayOf(W, "subplots", D.Subplots(), WriteSubplot);
  W.MemberBool("roundedCorners", D.RoundedCorners);
  W.MemberInt("chartStyleId", D.ChartStyleId);
  W.MemberInt("doughnutHolePct", D.DoughnutHolePct);
  W.MemberInt("firstSliceAng", D.FirstSliceAng);
  MemberText(W, "dispBlanksAs", D.DispBlanksAs);
  W.MemberBool("plotVisOnly", D.PlotVisOnly);
  W.MemberBool("plotVaryColors", D.PlotVaryColors);
  W.MemberInt("radarStyle", D.RadarStyle);
  W.MemberInt("scatterStyle", D.ScatterStyle);
  W.MemberBool("percentStacked", D.PercentStacked);
  W.MemberBool("hasDropLines", D.HasDropLines);
  W.MemberBool("hasHiLowLines", D.HasHiLowLines);
  W.MemberBool("hasUpDownBars", D.HasUpDownBars);
  W.MemberInt("styleMarker", D.StyleMarker);
  MemberRealF(W, "styleMarkerSizePt", D.StyleMarkerSizePt);
  W.MemberBool("hasSecondaryValueAxis", D.HasSecondaryValueAxis);
  WriteUIntArray(W, "chartPalette", D.ChartPalette);
  W.Key("chartAreaFill");
  WriteChartFill(W, D.ChartAreaFill);
  W.Key("chartAreaLine");
  WriteChartStroke(W, D.ChartAreaLine);
  W.Key("plotAreaFill");
  WriteChartFill(W, D.PlotAreaFill);
  W.Key("plotAreaLine");
  WriteChartStroke(W, D.PlotAreaLine);
  W.Key("titleFont");
  WriteChartFont(W, D.ChartTitleFont);
  WriteArrayOf(W, "titleRuns", D.ChartTitleRuns, WriteTextRun);
  W.Key("legendFont");
  WriteChartFont(W, D.ChartLegendFont);
  W.Key("valueAxis");
  WriteAxis(W, D.ChartValueAxis);
  W.Key("catAxis");
  WriteAxis(W, D.ChartCatAxis);
  W.Key("valueAxis2");
  WriteAxis(W, D.ChartValueAxis2);
  W.Key("titleLayout");
  WriteLayout(W, D.TitleLayout);
  W.Key("legendLayout");
  WriteLayout(W, D.LegendLayout);
  W.Key("plotLayout");
  WriteLayout(W, D.PlotLayout);
  W.Key("plotLabels");
  WriteDataLabels(W, D.PlotLabels);
  if (!D.ChartSpaceXml().empty()) MemberBase64(W, "chartSpaceXmlBase64", D.ChartSpaceXml());
  if (!D.ChartStyleXml.empty()) MemberBase64(W, "chartStyleXmlBase64", D.ChartStyleXml);
  if (!D.ChartColorsXml.empty()) MemberBase64(W, "chartColorsXmlBase64", D.ChartColorsXml);
  MemberText(W, "presetGeom", D.PresetGeom);
  MemberUInt(W, "fillColor", D.FillColor);
  W.MemberBool("hasFill", D.HasFill);
  MemberUInt(W, "lineColor", D.LineColor);
  W.MemberBool("hasLine", D.HasLine);
  W.MemberInt("lineWidthEmu", D.LineWidthEmu);
  W.MemberInt("rotation", D.Rotation);
  W.MemberBool("flipH", D.FlipH);
  W.MemberBool("flipV", D.FlipV);
  MemberText(W, "text", D.Text);
  W.MemberBool("textBold", D.TextBold);
  MemberRealF(W, "textSize", D.TextSize);
  MemberUInt(W, "textColor", D.TextColor);
  W.MemberInt("textHAlign", D.TextHAlign);
  W.MemberInt("textVAlign", D.TextVAlign);
  W.MemberBool("textWrap", D.TextWrap);
  W.MemberBool("isTextBox", D.IsTextBox);
  W.MemberInt("textInsetLeftEmu", D.TextInsetLeftEmu);
  W.MemberInt("textInsetTopEmu", D.TextInsetTopEmu);
  W.MemberInt("textInsetRightEmu", D.TextInsetRightEmu);
  W.MemberInt("textInsetBottomEmu", D.TextInsetBottomEmu);
  W.MemberInt("geomAdj1", D.GeomAdj1);
  if (!D.RawAnchorXml.empty()) MemberBase64(W, "rawAnchorXmlBase64", D.RawAnchorXml);
  if (D.GroupId != 0) W.MemberInt("groupId", D.GroupId);
  W.EndObject();
  W.MaybeFlush();
}

void WriteDrawings(TJsonWriter& W, const TSheetDrawingList& ADrawings) {
  if (ADrawings.Count() > 0) {
    W.Key("drawings");
    W.BeginArray();
    for (int32_t i = 0; i < ADrawings.Count(); ++i) WriteDrawing(W, *ADrawings.GetItem(i));
    W.EndArray();
  }
  const TSheetDrawingBag& bag = ADrawings.Bag();
  if (!bag.HasDrawing() && bag.Parts().empty()) return;
  W.Key("drawingBag");
  W.BeginObject();
  MemberText(W, "sheetRelId", bag.SheetRelId());
  MemberText(W, "drawingPartPath", bag.DrawingPartPath());
  MemberBase64(W, "drawingXmlBase64", bag.DrawingXml());
  MemberText(W, "drawingRelsPath", bag.DrawingRelsPath());
  MemberBase64(W, "drawingRelsXmlBase64", bag.DrawingRelsXml());
  W.Key("parts");
  W.BeginObject();
  for (const auto& [path, bytes] : bag.Parts()) {
    W.Key(std::u16string_view(path));
    W.Ascii(Base64Line(bytes));
    W.MaybeFlush();
  }
  W.EndObject();
  W.EndObject();
}

void WriteSheet(TJsonWriter& W, const TWorksheet& S) {
  W.BeginObject();
  W.Key("name");
  W.String(S.Name);
  W.MemberBool("showGridLines", S.ShowGridLines);
  W.MemberBool("showHeaders", S.ShowHeaders);
  W.MemberBool("showFormulas", S.ShowFormulas);
  W.MemberBool("showZeros", S.ShowZeros);
  W.MemberBool("r1c1", S.R1C1);
  W.MemberBool("protected", S.Protected);
  W.MemberInt("frozenRows", S.FrozenRows());
  W.MemberInt("frozenCols", S.FrozenCols());
  W.MemberInt("zoom", S.Zoom);
  W.MemberBool("rightToLeft", S.RightToLeft);
  W.Key("visibility");
  W.Ascii(VisibilityText(S.Visibility));
  W.Key("sizing");
  WriteSizing(W, S.Sizing());
  if (S.SavedView().HasView()) {
    W.Key("view");
    WriteView(W, S.SavedView());
  }
  W.Key("cells");
  WriteCells(W, S.Cells());
  W.Key("merges");
  WriteMerges(W, S.Merges());
  WriteArrayFormulas(W, S);
  WriteDrawings(W, S.Drawings());
  WriteHyperlinks(W, S);
  WriteComments(W, S.Comments());
  WriteAutoFilter(W, S.AutoFilter());
  WriteTables(W, S.Tables());
  WritePivotTables(W, S.PivotTables());
  WriteSlicers(W, S.Slicers());
  WriteValidations(W, S.Validations());
  WriteConditionalFormats(W, S.ConditionalFormats());
  WritePageSetup(W, S.PageSetup());
  // Sheet-scoped defined names come last, and only when there are any.
  if (!S.LocalNames().empty()) {
    W.Key("names");
    WriteNameMap(W, S.LocalNames());
  }
  W.EndObject();
}

void WriteWorkbook(TJsonWriter& W, const TWorkbook& B) {
  W.BeginObject();
  W.Key("version");
  W.Ascii(kFormatVersion);
  W.Key("theme");
  WriteTheme(W, B.Theme());
  W.Key("styles");
  WriteStyles(W, B.StyleSheet());
  W.Key("namedFormulas");
  WriteNameMap(W, B.NamedFormulas());
  WritePivotCaches(W, B.PivotCaches());
  WriteConnections(W, B.Connections());
  W.Key("sheets");
  W.BeginArray();
  for (const auto& sheet : B.Sheets()) WriteSheet(W, *sheet);
  W.EndArray();
  W.MemberInt("activeSheet", B.ActiveSheetIndex());
  W.MemberBool("structureProtected", B.StructureProtected);
  if (B.Date1904()) W.MemberBool("date1904", true);
  W.EndObject();
}

// =============================================================================
// Reading: tolerant accessors over a parsed object.
// =============================================================================

std::string_view Sv(const json::string& AText) { return std::string_view(AText.data(), AText.size()); }

std::u16string KeyText(std::string_view AKey) { return Utf8ToUtf16(AKey); }

[[noreturn]] void RaiseConversion(std::string_view AKey) {
  throw Exception(u"JSON value of \"" + KeyText(AKey) + u"\" has the wrong type");
}

const json::value* Member(const json::object* AObject, std::string_view AKey) {
  if (AObject == nullptr) return nullptr;
  const auto it = AObject->find(AKey);
  return it == AObject->end() ? nullptr : &it->value();
}

const json::object* AsObject(const json::value* AValue) {
  return AValue != nullptr && AValue->is_object() ? &AValue->get_object() : nullptr;
}

const json::array* AsArray(const json::value* AValue) {
  return AValue != nullptr && AValue->is_array() ? &AValue->get_array() : nullptr;
}

std::string NumberText(const json::value& AValue) {
  char text[32];
  std::to_chars_result r{};
  if (AValue.is_int64())
    r = std::to_chars(text, text + sizeof text, AValue.get_int64());
  else if (AValue.is_uint64())
    r = std::to_chars(text, text + sizeof text, AValue.get_uint64());
  else
    r = std::to_chars(text, text + sizeof text, AValue.get_double());
  return std::string(text, r.ptr);
}

// The value's text: strings as they are, numbers as their digits, booleans
// as "true" or "false"; false for objects, arrays and null.
bool ValueText(const json::value& AValue, std::string& AText) {
  switch (AValue.kind()) {
    case json::kind::string: AText.assign(AValue.get_string().data(), AValue.get_string().size()); return true;
    case json::kind::int64:
    case json::kind::uint64:
    case json::kind::double_: AText = NumberText(AValue); return true;
    case json::kind::bool_: AText = AValue.get_bool() ? "true" : "false"; return true;
    default: return false;
  }
}

bool TextToReal(std::string_view AText, double& AValue) { return TryTextToNumber(Utf8ToUtf16(AText), u'.', AValue); }

bool TextToInt64(std::string_view AText, int64_t& AValue) {
  double d = 0;
  if (!TextToReal(AText, d) || d != std::trunc(d) || std::fabs(d) > 9.2e18) return false;
  AValue = static_cast<int64_t>(d);
  return true;
}

int32_t ClampToInt32(int64_t AValue) {
  return static_cast<int32_t>(std::clamp<int64_t>(AValue, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

// The value's text read as a decimal integer; false when it is not one.
bool ValueToInt64(const json::value& AValue, int64_t& AResult) {
  if (AValue.is_int64()) {
    AResult = AValue.get_int64();
    return true;
  }
  if (AValue.is_uint64()) {
    AResult = static_cast<int64_t>(std::min<uint64_t>(AValue.get_uint64(), std::numeric_limits<int64_t>::max()));
    return true;
  }
  if (AValue.is_double()) {
    const double d = AValue.get_double();
    if (!std::isfinite(d)) return false;
    AResult = static_cast<int64_t>(std::clamp(std::trunc(d), -9.2e18, 9.2e18));
    return true;
  }
  if (AValue.is_string()) return TextToInt64(Sv(AValue.get_string()), AResult);
  return false;
}

bool ValueToReal(const json::value& AValue, double& AResult) {
  if (AValue.is_number()) {
    AResult = AValue.to_number<double>();
    return true;
  }
  if (AValue.is_string()) return TextToReal(Sv(AValue.get_string()), AResult);
  return false;
}

int64_t GetInt64(const json::object* O, std::string_view AKey, int64_t ADefault) {
  const json::value* v = Member(O, AKey);
  if (v == nullptr || v->is_null()) return ADefault;
  int64_t result = 0;
  if (!ValueToInt64(*v, result)) RaiseConversion(AKey);
  return result;
}

int32_t GetInt(const json::object* O, std::string_view AKey, int32_t ADefault) {
  return ClampToInt32(GetInt64(O, AKey, ADefault));
}

double GetReal(const json::object* O, std::string_view AKey, double ADefault) {
  const json::value* v = Member(O, AKey);
  if (v == nullptr || v->is_null()) return ADefault;
  double result = 0;
  if (!ValueToReal(*v, result)) RaiseConversion(AKey);
  return result;
}

bool GetBool(const json::object* O, std::string_view AKey, bool ADefault) {
  const json::value* v = Member(O, AKey);
  if (v == nullptr || v->is_null()) return ADefault;
  if (v->is_bool()) return v->get_bool();
  if (v->is_string()) {
    const std::u16string text = AsciiLowerCase(Utf8ToUtf16(Sv(v->get_string())));
    if (text == u"true") return true;
    if (text == u"false") return false;
  }
  RaiseConversion(AKey);
}

std::u16string GetText(const json::object* O, std::string_view AKey, std::u16string_view ADefault) {
  const json::value* v = Member(O, AKey);
  if (v == nullptr || v->is_null()) return std::u16string(ADefault);
  if (v->is_string()) return Utf8ToUtf16(Sv(v->get_string()));
  std::string text;
  if (!ValueText(*v, text)) RaiseConversion(AKey);
  return Utf8ToUtf16(text);
}

template <typename E>
E GetOrdinal(const json::object* O, std::string_view AKey, E ADefault) {
  return static_cast<E>(static_cast<uint8_t>(GetInt(O, AKey, ADefault)));
}

// The value's text read as an unsigned decimal number, its low 32 bits kept.
bool ValueToUnsigned(const json::value& AValue, uint32_t& AResult) {
  if (AValue.is_int64()) {
    if (AValue.get_int64() < 0) return false;
    AResult = static_cast<uint32_t>(AValue.get_int64());
    return true;
  }
  if (AValue.is_uint64()) {
    AResult = static_cast<uint32_t>(AValue.get_uint64());
    return true;
  }
  if (!AValue.is_string()) return false;
  const json::string& s = AValue.get_string();
  if (s.empty()) return false;
  uint64_t acc = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    acc = acc * 10 + static_cast<uint64_t>(c - '0');  // wraps modulo 2^64; the low 32 bits stay exact
  }
  AResult = static_cast<uint32_t>(acc);
  return true;
}

// --- shared objects -----------------------------------------------------------

TColorRef ReadColor(const json::value* AValue) {
  TColorRef color = TColorRef::FromARGB(0xFF000000);
  const json::object* o = AsObject(AValue);
  if (o == nullptr) return color;
  if (const json::value* argb = Member(o, "argb"); argb != nullptr && !ValueToUnsigned(*argb, color.ARGB))
    color.ARGB = 0xFF000000;
  color.ThemeIndex = GetInt(o, "theme", -1);
  color.Tint = GetReal(o, "tint", 0);
  return color;
}

TCellFontInfo ReadFont(const json::value* AValue) {
  TCellFontInfo font = TCellFontInfo::Default();
  const json::object* o = AsObject(AValue);
  if (o == nullptr) return font;
  font.Name = GetText(o, "name", u"Calibri");
  font.Size = static_cast<float>(GetReal(o, "size", 11));
  font.Bold = GetBool(o, "bold", false);
  font.Italic = GetBool(o, "italic", false);
  font.Underline = GetOrdinal(o, "underline", usNone);
  font.Strikethrough = GetBool(o, "strike", false);
  font.Script = GetOrdinal(o, "script", spNormal);
  font.Color = ReadColor(Member(o, "color"));
  return font;
}

TCellFillInfo ReadFill(const json::value* AValue) {
  TCellFillInfo fill = TCellFillInfo::None();
  const json::object* o = AsObject(AValue);
  if (o == nullptr) return fill;
  fill.PatternType = GetInt(o, "pattern", 0);
  fill.ForegroundColor = ReadColor(Member(o, "fg"));
  fill.BackgroundColor = ReadColor(Member(o, "bg"));
  fill.GradientAngle = GetInt(o, "gradAngle", 90);
  return fill;
}

TBorderSide ReadBorderSide(const json::value* AValue) {
  TBorderSide side = TBorderSide::None();
  const json::object* o = AsObject(AValue);
  if (o == nullptr) return side;
  side.Style = GetOrdinal(o, "style", blsNone);
  side.Color = ReadColor(Member(o, "color"));
  return side;
}

TCellBorderInfo ReadBorder(const json::value* AValue) {
  TCellBorderInfo border = TCellBorderInfo::None();
  const json::object* o = AsObject(AValue);
  if (o == nullptr) return border;
  border.Left = ReadBorderSide(Member(o, "left"));
  border.Top = ReadBorderSide(Member(o, "top"));
  border.Right = ReadBorderSide(Member(o, "right"));
  border.Bottom = ReadBorderSide(Member(o, "bottom"));
  border.Diagonal = ReadBorderSide(Member(o, "diagonal"));
  border.DiagonalUp = GetBool(o, "diagonalUp", false);
  border.DiagonalDown = GetBool(o, "diagonalDown", false);
  return border;
}

TCellAlignmentInfo ReadAlignment(const json::value* AValue) {
  TCellAlignmentInfo a = TCellAlignmentInfo::Default();
  const json::object* o = AsObject(AValue);
  if (o == nullptr) return a;
  a.Horizontal = GetOrdinal(o, "h", haGeneral);
  a.Vertical = GetOrdinal(o, "v", vaBottom);
  a.WrapText = GetBool(o, "wrap", false);
  a.ShrinkToFit = GetBool(o, "shrink", false);
  a.Indent = GetInt(o, "indent", 0);
  a.TextRotation = GetInt(o, "rotation", 0);
  a.ReadingOrder = GetOrdinal(o, "readingOrder", roContext);
  a.MarginLeftCm = GetReal(o, "marginLeftCm", 0);
  a.MarginRightCm = GetReal(o, "marginRightCm", 0);
  a.PaddingLeftCm = GetReal(o, "paddingLeftCm", 0);
  a.PaddingRightCm = GetReal(o, "paddingRightCm", 0);
  return a;
}

// The structured form when a member "font" exists, else the older flat form.
TCellFormat ReadFormat(const json::value* AValue) {
  TCellFormat f = TCellFormat::Default();
  const json::object* o = AsObject(AValue);
  if (o == nullptr) return f;
  f.NumberFormat = GetText(o, "numberFormat", u"General");
  if (Member(o, "font") != nullptr) {
    f.Font = ReadFont(Member(o, "font"));
    f.Fill = ReadFill(Member(o, "fill"));
    f.Border = ReadBorder(Member(o, "border"));
    f.Alignment = ReadAlignment(Member(o, "alignment"));
    f.Locked = GetBool(o, "locked", true);
    f.Hidden = GetBool(o, "hidden", false);
    return f;
  }
  f.Font.Name = GetText(o, "fontName", u"Calibri");
  f.Font.Size = static_cast<float>(GetReal(o, "fontSize", 11));
  f.Font.Bold = GetBool(o, "bold", false);
  f.Font.Italic = GetBool(o, "italic", false);
  f.Fill.PatternType = GetInt(o, "fillPattern", 0);
  f.Fill.ForegroundColor = ReadColor(Member(o, "fillColor"));
  f.Alignment.Horizontal = GetOrdinal(o, "hAlign", haGeneral);
  f.Alignment.Vertical = GetOrdinal(o, "vAlign", vaBottom);
  f.Alignment.WrapText = GetBool(o, "wrap", false);
  return f;
}

// A kind outside the enumeration reads as empty: the cell store and every
// consumer of values rely on the kind being one of the six.
void ReadValueInto(const json::value* AValue, TCellValue& V) {
  V = TCellValue::Empty();
  const json::object* o = AsObject(AValue);
  if (o == nullptr) return;
  const int32_t kind = GetInt(o, "kind", cvkEmpty);
  V.Kind = kind >= cvkEmpty && kind <= cvkFormula ? static_cast<TCellValueKind>(kind) : cvkEmpty;
  V.Text = GetText(o, "text", u"");
  V.Number = GetReal(o, "number", 0);
  V.BooleanValue = GetBool(o, "bool", false);
  V.ErrorCode = GetOrdinal(o, "error", ceNone);
  V.Formula = GetText(o, "formula", u"");
}

void ReadRichTextInto(const json::value* AValue, TRichTextRuns& ARuns) {
  ARuns.clear();
  const json::array* a = AsArray(AValue);
  if (a == nullptr) return;
  ARuns.reserve(a->size());
  for (const json::value& element : *a) {
    TRichTextRun run;
    if (const json::object* o = AsObject(&element)) {
      run.Text = GetText(o, "text", u"");
      run.Font = ReadFont(Member(o, "font"));
    }
    ARuns.push_back(std::move(run));
  }
}

void ReadTheme(const json::object* O, TCorvaniteTheme& ATheme) {
  ATheme.SetDefaultOfficeTheme();
  ATheme.SetMajorFont(GetText(O, "majorFont", ATheme.MajorFont()));
  ATheme.SetMinorFont(GetText(O, "minorFont", ATheme.MinorFont()));
  if (const json::array* colors = AsArray(Member(O, "colors"))) {
    ATheme.ClearColors();
    for (const json::value& c : *colors) {
      uint32_t argb = 0;
      if (!ValueToUnsigned(c, argb)) argb = 0;
      ATheme.AddColor(argb);
    }
  }
}

void ReadStyles(const json::object* O, TCorvaniteStyleSheet& AStyles) {
  AStyles.Clear();
  const json::array* xfs = AsArray(Member(O, "cellXfs"));
  if (xfs == nullptr || xfs->empty()) return;
  AStyles.CellXfs().clear();
  for (const json::value& f : *xfs) AStyles.AddCellXf(ReadFormat(&f));
}

// Calls AFunc(name, text) for each member whose value is a string; others are skipped.
template <typename F>
void ForStringMembers(const json::object* O, F&& AFunc) {
  for (const auto& member : *O)
    if (member.value().is_string()) AFunc(Utf8ToUtf16(member.key()), Utf8ToUtf16(Sv(member.value().get_string())));
}

// --- sheets -------------------------------------------------------------------

// A decimal member name; 0 when it is not one.
int32_t MemberNumber(std::string_view AKey) {
  int64_t n = 0;
  return TextToInt64(AKey, n) ? ClampToInt32(n) : 0;
}

template <typename F>
void ForNumberedMembers(const json::object* O, std::string_view AKey, F&& AFunc) {
  const json::object* map = AsObject(Member(O, AKey));
  if (map == nullptr) return;
  for (const auto& member : *map) {
    const int32_t number = MemberNumber(member.key());
    if (number >= 1) AFunc(number, member.value());
  }
}

double ValueTextAsReal(const json::value& AValue, double ADefault) {
  std::string text;
  double d = 0;
  return ValueText(AValue, text) && TextToReal(text, d) ? d : ADefault;
}

int32_t ValueTextAsInt(const json::value& AValue) {
  std::string text;
  int64_t n = 0;
  return ValueText(AValue, text) && TextToInt64(text, n) ? ClampToInt32(n) : 0;
}

void ReadSizing(const json::object* O, TRowColSizing& S) {
  S.Clear();
  S.SetDefaultColWidth(GetReal(O, "defaultColWidth", S.DefaultColWidth()));
  S.SetDefaultRowHeight(GetReal(O, "defaultRowHeight", S.DefaultRowHeight()));
  S.SetOutlineSummaryBelow(GetBool(O, "outlineSummaryBelow", true));
  S.SetOutlineSummaryRight(GetBool(O, "outlineSummaryRight", true));
  ForNumberedMembers(O, "colWidths", [&](int32_t ACol, const json::value& V) {
    S.SetColWidthChars(ACol, ValueTextAsReal(V, S.DefaultColWidth()));
  });
  ForNumberedMembers(O, "rowHeights", [&](int32_t ARow, const json::value& V) {
    S.SetRowHeightPt(ARow, ValueTextAsReal(V, S.DefaultRowHeight()));
  });
  auto isTrue = [](const json::value& V) { return V.is_bool() && V.get_bool(); };
  ForNumberedMembers(O, "hiddenCols", [&](int32_t N, const json::value& V) {
    if (isTrue(V)) S.SetColHidden(N, true);
  });
  ForNumberedMembers(O, "hiddenRows", [&](int32_t N, const json::value& V) {
    if (isTrue(V)) S.SetRowHidden(N, true);
  });
  ForNumberedMembers(O, "rowOutlineLevels",
                     [&](int32_t N, const json::value& V) { S.SetRowOutlineLevel(N, ValueTextAsInt(V)); });
  ForNumberedMembers(O, "rowCollapsed", [&](int32_t N, const json::value& V) {
    if (isTrue(V)) S.SetRowCollapsed(N, true);
  });
  ForNumberedMembers(O, "colOutlineLevels",
                     [&](int32_t N, const json::value& V) { S.SetColOutlineLevel(N, ValueTextAsInt(V)); });
  ForNumberedMembers(O, "colCollapsed", [&](int32_t N, const json::value& V) {
    if (isTrue(V)) S.SetColCollapsed(N, true);
  });
}

void ReadView(const json::object* O, TSheetSavedView& AView) {
  std::vector<TCellRange> ranges;
  if (const json::array* selection = AsArray(Member(O, "selection"))) {
    for (const json::value& item : *selection) {
      if (!item.is_string()) continue;
      const TCellRange r = TCellRange::FromA1(Utf8ToUtf16(Sv(item.get_string()))).Normalize();
      if (r.StartCol >= 1 && r.StartRow >= 1) ranges.push_back(r);
    }
  }
  AView.AssignFrom(std::move(ranges), GetInt(O, "activeCol", 1), GetInt(O, "activeRow", 1), GetInt(O, "topLeftCol", 0),
                   GetInt(O, "topLeftRow", 0), GetBool(O, "tabSelected", false));
}

TSheetVisibility ReadVisibility(const std::u16string& AText) {
  const std::u16string lower = AsciiLowerCase(AText);
  if (lower == u"hidden") return svHidden;
  if (lower == u"veryhidden") return svVeryHidden;
  return svVisible;
}

int32_t RequiredInt(const json::object* O, std::string_view AKey) {
  const json::value* v = Member(O, AKey);
  if (v == nullptr) throw Exception(u"JSON member \"" + KeyText(AKey) + u"\" not found");
  int64_t n = 0;
  if (!ValueToInt64(*v, n)) RaiseConversion(AKey);
  return ClampToInt32(n);
}

void ReadMerges(const json::array* AMerges, TWorksheet& ASheet) {
  for (const json::value& m : *AMerges) {
    const json::object* o = AsObject(&m);
    ASheet.Merges().Add(TMergedRange::Create(RequiredInt(o, "sc"), RequiredInt(o, "sr"), RequiredInt(o, "ec"),
                                             RequiredInt(o, "er")));
  }
}

// --- sheet objects ------------------------------------------------------------

// A missing member or a non-object reads as 1, so a missing range is A1:A1.
TCellRange ReadRange(const json::value* AValue) {
  const json::object* o = AsObject(AValue);
  return TCellRange::Create(GetInt(o, "sc", 1), GetInt(o, "sr", 1), GetInt(o, "ec", 1), GetInt(o, "er", 1));
}

// After the cells: an array formula whose anchor holds no formula is dropped.
void ReadArrayFormulas(const json::array* AArrays, TWorksheet& ASheet) {
  for (const json::value& item : *AArrays) {
    const TCellRange r = ReadRange(&item).Normalize();
    if (r.StartCol < 1 || r.StartRow < 1 || r.EndCol > kMaxCols || r.EndRow > kMaxRows ||
        ASheet.FindCell(r.StartCol, r.StartRow).Kind() != cvkFormula)
      continue;
    ASheet.ArrayFormulas().Add(r);
    const json::array* values = AsArray(Member(AsObject(&item), "values"));
    const size_t cells = static_cast<size_t>(r.Width()) * static_cast<size_t>(r.Height());
    if (values == nullptr || values->size() != cells) continue;
    std::vector<TCellValue> shown(cells);
    for (size_t i = 0; i < cells; ++i) ReadValueInto(&(*values)[i], shown[i]);
    ASheet.Spills().SetSpill(r.StartCol, r.StartRow, r.Height(), r.Width(), std::move(shown));
  }
}

std::vector<TCellRange> ReadRangeArray(const json::value* AValue) {
  std::vector<TCellRange> ranges;
  if (const json::array* a = AsArray(AValue))
    for (const json::value& element : *a) ranges.push_back(ReadRange(&element));
  return ranges;
}

// String elements only; others are skipped.
std::vector<std::u16string> ReadStringArray(const json::value* AValue) {
  std::vector<std::u16string> texts;
  if (const json::array* a = AsArray(AValue))
    for (const json::value& element : *a)
      if (element.is_string()) texts.push_back(Utf8ToUtf16(Sv(element.get_string())));
  return texts;
}

bool ValidCellKey(std::string_view AKey, TCellAddress& AAddress) {
  AAddress = TCellAddress::FromKey(Utf8ToUtf16(AKey));
  return AAddress.IsValid();
}

void ReadHyperlinks(const json::object* O, TWorksheet& S) {
  TCellAddress address;
  for (const auto& member : *O)
    if (member.value().is_string() && ValidCellKey(member.key(), address))
      S.SetHyperlink(address.Col, address.Row, Utf8ToUtf16(Sv(member.value().get_string())));
}

void ReadComments(const json::object* O, TCellCommentList& AComments) {
  TCellAddress address;
  for (const auto& member : *O) {
    const json::object* c = AsObject(&member.value());
    if (c != nullptr && ValidCellKey(member.key(), address))
      AComments.SetComment(address.Col, address.Row, GetText(c, "author", u""), GetText(c, "text", u""));
  }
}

// An inactive filter keeps the sheet's range and drops the criteria, as the
// model's restore does.
void ReadAutoFilter(const json::object* O, TSheetAutoFilter& AFilter) {
  std::vector<TAutoFilterColumn> columns;
  if (const json::array* a = AsArray(Member(O, "columns"))) {
    for (const json::value& element : *a) {
      TAutoFilterColumn column;
      if (const json::object* c = AsObject(&element)) {
        column.Col = GetInt(c, "col", 1);
        column.Active = GetBool(c, "active", false);
        column.Values = ReadStringArray(Member(c, "values"));
        column.Contains = GetText(c, "contains", u"");
        column.MatchCase = GetBool(c, "matchCase", false);
        column.ExcludeBlanks = GetBool(c, "excludeBlanks", false);
      }
      columns.push_back(std::move(column));
    }
  }
  AFilter.RestoreState(GetBool(O, "active", false), ReadRange(Member(O, "range")), columns);
}

void ReadTables(const json::array* A, TSheetTableList& ATables) {
  for (size_t i = 0; i < A->size(); ++i) {
    const json::object* o = AsObject(&(*A)[i]);
    if (o == nullptr) continue;
    const std::u16string name = GetText(o, "name", u"Table" + IntToText(static_cast<int64_t>(i) + 1));
    auto table = std::make_unique<TSheetTable>(name, ReadRange(Member(o, "ref")));
    table->DisplayName = GetText(o, "displayName", name);
    table->HasHeaderRow = GetBool(o, "hasHeaderRow", true);
    table->HasTotalsRow = GetBool(o, "hasTotalsRow", false);
    table->ShowAutoFilter = GetBool(o, "showAutoFilter", true);
    table->ShowRowStripes = GetBool(o, "showRowStripes", true);
    table->ShowColumnStripes = GetBool(o, "showColumnStripes", false);
    table->StyleName = GetText(o, "styleName", u"");
    table->SetColumnNames(ReadStringArray(Member(o, "columnNames")));
    ATables.Add(std::move(table));
  }
}

// A non-object element adds an all-zero rule, which has no ranges.
void ReadValidations(const json::array* A, TDataValidationList& AList) {
  for (const json::value& element : *A) {
    TDataValidationRule r;
    r.AllowBlank = false;
    if (const json::object* o = AsObject(&element)) {
      r.Name = GetText(o, "name", u"");
      r.Ranges = ReadRangeArray(Member(o, "ranges"));
      r.PromptTitle = GetText(o, "promptTitle", u"");
      r.Prompt = GetText(o, "prompt", u"");
      r.ShowInputMessage = GetBool(o, "showInputMessage", false);
      r.ValidationType = GetOrdinal(o, "type", dvtNone);
      r.Operator_ = GetOrdinal(o, "operator", dvoBetween);
      r.Formula1 = GetText(o, "formula1", u"");
      r.Formula2 = GetText(o, "formula2", u"");
      r.AllowBlank = GetBool(o, "allowBlank", true);
      r.ShowErrorMessage = GetBool(o, "showErrorMessage", false);
      r.ErrorTitle = GetText(o, "errorTitle", u"");
      r.Error = GetText(o, "error", u"");
      r.ErrorStyle = GetOrdinal(o, "errorStyle", dvesStop);
    }
    AList.AddRule(r);
  }
}

void ReadConditionalFormats(const json::array* A, TConditionalFormatList& AList) {
  for (const json::value& element : *A) {
    TConditionalFormatRule r;
    if (const json::object* o = AsObject(&element)) {
      r.Ranges = ReadRangeArray(Member(o, "ranges"));
      r.Operator_ = GetOrdinal(o, "operator", cfoCellValue);
      r.Formula1 = GetText(o, "formula1", u"");
      r.Formula2 = GetText(o, "formula2", u"");
      r.StopIfTrue = GetBool(o, "stopIfTrue", false);
      r.HasFill = GetBool(o, "hasFill", false);
      if (r.HasFill) r.Fill = ReadFill(Member(o, "fill"));
      r.HasFontColor = GetBool(o, "hasFontColor", false);
      if (r.HasFontColor) r.FontColor = ReadColor(Member(o, "fontColor"));
      r.HasBold = GetBool(o, "hasBold", false);
      r.Bold = GetBool(o, "bold", false);
      r.HasItalic = GetBool(o, "hasItalic", false);
      r.Italic = GetBool(o, "italic", false);
    }
    AList.AddRule(r);
  }
}

THeaderFooterSection ReadSection(const json::value* AValue) {
  const json::object* o = AsObject(AValue);
  return THeaderFooterSection{GetText(o, "left", u""), GetText(o, "center", u""), GetText(o, "right", u"")};
}

std::vector<int32_t> ReadIntArray(const json::value* AValue) {
  std::vector<int32_t> values;
  if (const json::array* a = AsArray(AValue))
    for (const json::value& element : *a) values.push_back(ValueTextAsInt(element));
  return values;
}

void ReadPageSetup(const json::object* O, TPageSetup& P) {
  P.Orientation = GetOrdinal(O, "orientation", poPortrait);
  P.SetPaperSize(GetOrdinal(O, "paperSize", psLetter));
  P.SetPaperWidthInches(GetReal(O, "paperWidthInches", P.GetPaperWidthInches()));
  P.SetPaperHeightInches(GetReal(O, "paperHeightInches", P.GetPaperHeightInches()));
  P.ScalePercent = GetInt(O, "scalePercent", 100);
  P.FitToPage = GetBool(O, "fitToPage", false);
  P.FitToWidth = GetInt(O, "fitToWidth", 1);
  P.FitToHeight = GetInt(O, "fitToHeight", 1);
  P.FirstPageNumber = GetInt(O, "firstPageNumber", 0);
  P.BlackAndWhite = GetBool(O, "blackAndWhite", false);
  P.DraftQuality = GetBool(O, "draftQuality", false);
  P.MarginLeft = GetReal(O, "marginLeft", 0.7);
  P.MarginRight = GetReal(O, "marginRight", 0.7);
  P.MarginTop = GetReal(O, "marginTop", 0.75);
  P.MarginBottom = GetReal(O, "marginBottom", 0.75);
  P.MarginHeader = GetReal(O, "marginHeader", 0.3);
  P.MarginFooter = GetReal(O, "marginFooter", 0.3);
  P.CenterHorizontally = GetBool(O, "centerHorizontally", false);
  P.CenterVertically = GetBool(O, "centerVertically", false);
  P.Header = ReadSection(Member(O, "header"));
  P.Footer = ReadSection(Member(O, "footer"));
  P.ClearPrintArea();
  P.ClearPrintTitles();
  if (GetBool(O, "hasPrintArea", false)) P.SetPrintArea(ReadRange(Member(O, "printArea")));
  if (GetBool(O, "hasTitleRows", false)) {
    const TCellRange r = ReadRange(Member(O, "titleRows"));
    P.SetTitleRows(r.StartRow, r.EndRow);
  }
  if (GetBool(O, "hasTitleCols", false)) {
    const TCellRange r = ReadRange(Member(O, "titleCols"));
    P.SetTitleCols(r.StartCol, r.EndCol);
  }
  P.PrintGridlines = GetBool(O, "printGridlines", false);
  P.PrintHeadings = GetBool(O, "printHeadings", false);
  P.PageOrder = GetOrdinal(O, "pageOrder", poDownThenOver);
  P.CommentsMode = GetOrdinal(O, "commentsMode", pcmNone);
  P.ErrorsMode = GetOrdinal(O, "errorsMode", pemDisplayed);
  P.ClearBreaks();
  for (const int32_t row : ReadIntArray(Member(O, "rowBreaks"))) P.AddRowBreak(row);
  for (const int32_t col : ReadIntArray(Member(O, "colBreaks"))) P.AddColBreak(col);
}

// --- pivots, slicers and connections -----------------------------------------

// Every scalar element as its text; objects, arrays and null are skipped.
std::vector<std::u16string> ReadElementTexts(const json::array& A) {
  std::vector<std::u16string> texts;
  std::string text;
  for (const json::value& element : A)
    if (ValueText(element, text)) texts.push_back(Utf8ToUtf16(text));
  return texts;
}

void ReadPivotCaches(const json::array* A, TPivotCacheList& ACaches) {
  ACaches.Clear();
  for (size_t i = 0; i < A->size(); ++i) {
    const json::object* o = AsObject(&(*A)[i]);
    if (o == nullptr) continue;
    auto cache = std::make_unique<TPivotCache>(GetInt(o, "id", static_cast<int32_t>(i) + 1));
    cache->SourceKind = GetOrdinal(o, "sourceKind", pcsWorksheet);
    cache->SourceSheet = GetText(o, "sourceSheet", u"");
    cache->SourceRange = ReadRange(Member(o, "sourceRange"));
    cache->ConnectionId = GetText(o, "connectionId", u"");
    cache->SetFieldNames(ReadStringArray(Member(o, "fieldNames")));
    if (const json::array* ranges = AsArray(Member(o, "multiRanges"))) cache->MultiRanges = ReadElementTexts(*ranges);
    ACaches.Add(std::move(cache));
  }
}

void ReadConnections(const json::array* A, TOlapConnectionList& AConnections) {
  AConnections.Clear();
  for (size_t i = 0; i < A->size(); ++i) {
    const json::object* o = AsObject(&(*A)[i]);
    if (o == nullptr) continue;
    auto connection =
        std::make_unique<TOlapConnection>(GetText(o, "id", u"Conn" + IntToText(static_cast<int64_t>(i) + 1)));
    connection->Provider = GetText(o, "provider", u"mock");
    connection->ConnectionString = GetText(o, "connectionString", u"");
    connection->Catalog = GetText(o, "catalog", u"");
    connection->Cube = GetText(o, "cube", u"");
    AConnections.Add(std::move(connection));
  }
}

void ReadPivotTables(const json::array* A, TSheetPivotTableList& ATables) {
  for (size_t i = 0; i < A->size(); ++i) {
    const json::object* o = AsObject(&(*A)[i]);
    if (o == nullptr) continue;
    auto table = std::make_unique<TPivotTable>(GetText(o, "name", u"Pivot" + IntToText(static_cast<int64_t>(i) + 1)),
                                               GetInt(o, "cacheId", 1),
                                               TCellAddress::FromA1(GetText(o, "dest", u"A1")));
    table->RowGrandTotals = GetBool(o, "rowGrandTotals", true);
    table->ColGrandTotals = GetBool(o, "colGrandTotals", true);
    table->LayoutForm = GetOrdinal(o, "layoutForm", plfCompact);
    table->StyleName = GetText(o, "styleName", u"PivotStyleMedium2");
    table->HeaderRowCount = GetInt(o, "headerRowCount", 1);
    if (const json::array* fields = AsArray(Member(o, "fields"))) {
      for (const json::value& element : *fields) {
        const json::object* f = AsObject(&element);
        if (f == nullptr) continue;
        TPivotFieldRef ref = TPivotFieldRef::Create(GetInt(f, "field", 0), GetOrdinal(f, "role", pfrUnused),
                                                    GetOrdinal(f, "agg", paSum));
        ref.ShowAs = GetOrdinal(f, "showAs", psaNormal);
        ref.CustomName = GetText(f, "customName", u"");
        ref.NumberFormat = GetText(f, "numberFormat", u"");
        table->AddField(ref);
      }
    }
    ATables.Add(std::move(table));
  }
}

void ReadSlicers(const json::array* A, TSheetSlicerList& ASlicers) {
  for (const json::value& element : *A) {
    const json::object* o = AsObject(&element);
    if (o == nullptr) continue;
    auto slicer = std::make_unique<TSheetSlicer>(GetText(o, "name", u"Slicer"), GetOrdinal(o, "kind", skSlicer),
                                                 GetInt(o, "cacheId", 1), GetInt(o, "fieldIndex", 0),
                                                 TCellAddress::FromA1(GetText(o, "anchor", u"A1")));
    slicer->WidthCols = GetInt(o, "widthCols", 3);
    slicer->HeightRows = GetInt(o, "heightRows", 8);
    slicer->TimelineLevel = GetOrdinal(o, "timelineLevel", stlMonths);
    if (const json::array* selected = AsArray(Member(o, "selected"))) slicer->SetSelected(ReadElementTexts(*selected));
    if (const json::array* names = AsArray(Member(o, "pivotNames"))) slicer->PivotNames = ReadElementTexts(*names);
    ASlicers.Add(std::move(slicer));
  }
}

// --- drawings, chart members and the drawing bag ------------------------------

// Colours are unsigned 32-bit values, so the "not given" colour 0xFFFFFFFF
// loads back; a value that is not a number gives the default.
uint32_t GetColor(const json::object* O, std::string_view AKey, uint32_t ADefault) {
  const json::value* v = Member(O, AKey);
  uint32_t color = ADefault;
  if (v != nullptr && !ValueToUnsigned(*v, color)) color = ADefault;
  return color;
}

float GetRealF(const json::object* O, std::string_view AKey, float ADefault) {
  return static_cast<float>(GetReal(O, AKey, ADefault));
}

std::vector<uint8_t> GetBase64(const json::object* O, std::string_view AKey) {
  const json::value* v = Member(O, AKey);
  if (v == nullptr || !v->is_string()) return {};
  return Base64Decode(Sv(v->get_string()));
}

template <typename T, typename F>
std::vector<T> ReadArrayOf(const json::value* AValue, F&& AReadItem) {
  std::vector<T> items;
  if (const json::array* a = AsArray(AValue)) {
    items.reserve(a->size());
    for (const json::value& element : *a) items.push_back(AReadItem(&element));
  }
  return items;
}

std::vector<double> ReadRealArray(const json::value* AValue) {
  return ReadArrayOf<double>(AValue, [](const json::value* V) { return ValueTextAsReal(*V, 0); });
}

std::vector<uint32_t> ReadUIntArray(const json::value* AValue) {
  return ReadArrayOf<uint32_t>(AValue, [](const json::value* V) {
    uint32_t n = 0;
    return ValueToUnsigned(*V, n) ? n : 0u;
  });
}

TSheetChartFill ReadChartFill(const json::value* AValue) {
  TSheetChartFill f;
  const json::object* o = AsObject(AValue);
  f.Mode = GetOrdinal(o, "mode", cpmDefault);
  f.Color = GetColor(o, "color", 0);
  f.Alpha = static_cast<uint8_t>(GetInt(o, "alpha", 0));
  f.Pattern = GetOrdinal(o, "pattern", scfpNone);
  f.BackColor = GetColor(o, "backColor", 0);
  return f;
}

TSheetChartStroke ReadChartStroke(const json::value* AValue) {
  TSheetChartStroke s;
  const json::object* o = AsObject(AValue);
  s.Mode = GetOrdinal(o, "mode", cpmDefault);
  s.Color = GetColor(o, "color", 0);
  s.WidthPt = GetRealF(o, "widthPt", 0);
  return s;
}

TSheetChartFont ReadChartFont(const json::value* AValue) {
  TSheetChartFont f;
  const json::object* o = AsObject(AValue);
  f.Assigned = GetBool(o, "assigned", false);
  f.Name = GetText(o, "name", u"");
  f.SizePt = GetRealF(o, "sizePt", 0);
  f.Color = GetColor(o, "color", 0);
  f.Bold = GetBool(o, "bold", false);
  f.Italic = GetBool(o, "italic", false);
  f.Outline = ReadChartStroke(Member(o, "outline"));
  f.ShadowColor = GetColor(o, "shadowColor", 0);
  f.ShadowDistPt = GetRealF(o, "shadowDistPt", 0);
  f.FillPattern = GetOrdinal(o, "fillPattern", scfpNone);
  f.FillBackColor = GetColor(o, "fillBackColor", 0);
  return f;
}

TSheetChartTextRun ReadTextRun(const json::value* AValue) {
  TSheetChartTextRun r;
  r.Font = ReadChartFont(nullptr);
  if (const json::object* o = AsObject(AValue)) {
    r.Text = GetText(o, "text", u"");
    r.Font = ReadChartFont(Member(o, "font"));
  }
  return r;
}

TSheetChartManualLayout ReadLayout(const json::value* AValue) {
  TSheetChartManualLayout l;
  const json::object* o = AsObject(AValue);
  l.Overlay = GetBool(o, "overlay", false);
  l.HasX = GetBool(o, "hasX", false);
  l.HasY = GetBool(o, "hasY", false);
  l.HasW = GetBool(o, "hasW", false);
  l.HasH = GetBool(o, "hasH", false);
  l.X = GetReal(o, "x", 0);
  l.Y = GetReal(o, "y", 0);
  l.W = GetReal(o, "w", 0);
  l.H = GetReal(o, "h", 0);
  l.XMode = GetOrdinal(o, "xMode", clmFactor);
  l.YMode = GetOrdinal(o, "yMode", clmFactor);
  l.WMode = GetOrdinal(o, "wMode", clmFactor);
  l.HMode = GetOrdinal(o, "hMode", clmFactor);
  l.Target = GetOrdinal(o, "target", cltOuter);
  return l;
}

TSheetChartDataLabels ReadDataLabels(const json::value* AValue) {
  TSheetChartDataLabels l;
  const json::object* o = AsObject(AValue);
  l.Assigned = GetBool(o, "assigned", false);
  l.ShowLegendKey = GetBool(o, "showLegendKey", false);
  l.ShowVal = GetBool(o, "showVal", false);
  l.ShowCatName = GetBool(o, "showCatName", false);
  l.ShowSerName = GetBool(o, "showSerName", false);
  l.ShowPercent = GetBool(o, "showPercent", false);
  l.ShowBubbleSize = GetBool(o, "showBubbleSize", false);
  l.ShowLeaderLines = GetBool(o, "showLeaderLines", false);
  return l;
}

// Without an object the axis stays as it is.
void ReadAxis(const json::value* AValue, TSheetChartAxisInfo& A) {
  const json::object* o = AsObject(AValue);
  if (o == nullptr) return;
  A.Deleted = GetBool(o, "deleted", false);
  A.Line = ReadChartStroke(Member(o, "line"));
  A.MajorGridlines = GetBool(o, "majorGridlines", false);
  A.MajorGridStroke = ReadChartStroke(Member(o, "majorGridStroke"));
  A.MinorGridlines = GetBool(o, "minorGridlines", false);
  A.MinorGridStroke = ReadChartStroke(Member(o, "minorGridStroke"));
  A.MajorTickMark = GetOrdinal(o, "majorTickMark", ctmOut);
  A.MinorTickMark = GetOrdinal(o, "minorTickMark", ctmNone);
  A.HasMin = GetBool(o, "hasMin", false);
  A.HasMax = GetBool(o, "hasMax", false);
  A.HasMajorUnit = GetBool(o, "hasMajorUnit", false);
  A.MinVal = GetReal(o, "minVal", 0);
  A.MaxVal = GetReal(o, "maxVal", 0);
  A.MajorUnitVal = GetReal(o, "majorUnitVal", 0);
  A.Font = ReadChartFont(Member(o, "font"));
  A.NumFmt = GetText(o, "numFmt", u"");
  A.HasCrossBetween = GetBool(o, "hasCrossBetween", false);
  A.CrossBetweenMidCat = GetBool(o, "crossBetweenMidCat", false);
  A.Title = GetText(o, "title", u"");
  A.TitleFont = ReadChartFont(Member(o, "titleFont"));
  A.HasTitleRotation = GetBool(o, "hasTitleRotation", false);
  A.TitleRotation = GetInt(o, "titleRotation", 0);
  A.HasTickLabelRotation = GetBool(o, "hasTickLabelRotation", false);
  A.TickLabelRotation = GetInt(o, "tickLabelRotation", 0);
  A.TickLblPos = GetOrdinal(o, "tickLblPos", ctlpNextTo);
  A.AxPos = GetText(o, "axPos", u"");
  A.Crosses = GetText(o, "crosses", u"");
  A.HasMinorUnit = GetBool(o, "hasMinorUnit", false);
  A.MinorUnitVal = GetReal(o, "minorUnitVal", 0);
  A.Layout = ReadLayout(Member(o, "layout"));
  A.OrientationMaxMin = GetBool(o, "orientationMaxMin", false);
}

TSheetChartSeriesStyle ReadSeriesStyle(const json::value* AValue) {
  TSheetChartSeriesStyle s;
  const json::object* o = AsObject(AValue);
  s.Fill = ReadChartFill(Member(o, "fill"));
  s.Line = ReadChartStroke(Member(o, "line"));
  s.Marker = GetOrdinal(o, "marker", cmsAuto);
  s.MarkerSizePt = GetRealF(o, "markerSizePt", 0);
  s.MarkerFill = ReadChartFill(Member(o, "markerFill"));
  s.MarkerLine = ReadChartStroke(Member(o, "markerLine"));
  s.Smooth = GetBool(o, "smooth", false);
  s.PointFills = ReadArrayOf<TSheetChartFill>(Member(o, "pointFills"), ReadChartFill);
  s.PointStrokes = ReadArrayOf<TSheetChartStroke>(Member(o, "pointStrokes"), ReadChartStroke);
  return s;
}

TSheetChartSeries ReadSeries(const json::value* AValue) {
  TSheetChartSeries s;
  const json::object* o = AsObject(AValue);
  s.Title = GetText(o, "title", u"");
  if (o != nullptr) s.Categories = ReadStringArray(Member(o, "categories"));
  s.Values = ReadRealArray(Member(o, "values"));
  s.XValues = ReadRealArray(Member(o, "xValues"));
  s.Sizes = ReadRealArray(Member(o, "sizes"));
  s.PointColors = ReadUIntArray(Member(o, "pointColors"));
  s.ShowDataLabels = GetBool(o, "showDataLabels", false);
  s.Labels = ReadDataLabels(Member(o, "labels"));
  s.PlotKind = GetOrdinal(o, "plotKind", sctUnknown);
  s.ValuesFormula = GetText(o, "valuesFormula", u"");
  s.CategoriesFormula = GetText(o, "categoriesFormula", u"");
  s.XValuesFormula = GetText(o, "xValuesFormula", u"");
  s.SizesFormula = GetText(o, "sizesFormula", u"");
  s.Style = ReadSeriesStyle(Member(o, "style"));
  s.Explosion = GetInt(o, "explosion", 0);
  s.InvertIfNegative = GetBool(o, "invertIfNegative", false);
  s.AxisGroup = GetInt(o, "axisGroup", 0);
  s.Idx = GetInt(o, "idx", 0);
  s.Order = GetInt(o, "order", 0);
  s.HasTrendline = GetBool(o, "hasTrendline", false);
  s.TrendlineType = GetText(o, "trendlineType", u"");
  s.HasErrorBars = GetBool(o, "hasErrorBars", false);
  return s;
}

// A non-object element is an all-zero subplot (gap width 0).
TSheetChartSubplot ReadSubplot(const json::value* AValue) {
  TSheetChartSubplot s;
  const json::object* o = AsObject(AValue);
  if (o == nullptr) return s;
  s.ChartType = GetOrdinal(o, "chartType", sctUnknown);
  s.Stacked = GetBool(o, "stacked", false);
  s.PercentStacked = GetBool(o, "percentStacked", false);
  s.Series = ReadArrayOf<TSheetChartSeries>(Member(o, "series"), ReadSeries);
  s.GapWidth = GetInt(o, "gapWidth", 150);
  s.Overlap = GetInt(o, "overlap", 0);
  s.VaryColors = GetBool(o, "varyColors", false);
  s.RadarStyle = GetOrdinal(o, "radarStyle", crsMarker);
  s.ScatterStyle = GetOrdinal(o, "scatterStyle", cssLineMarker);
  s.Grouping = GetOrdinal(o, "grouping", cgrpClustered);
  s.HasDropLines = GetBool(o, "hasDropLines", false);
  s.HasHiLowLines = GetBool(o, "hasHiLowLines", false);
  s.HasUpDownBars = GetBool(o, "hasUpDownBars", false);
  return s;
}

TDrawingAnchor ReadAnchor(const json::value* AValue) {
  const json::object* o = AsObject(AValue);
  TDrawingAnchor a = TDrawingAnchor::Empty();
  if (o == nullptr) return a;
  a.Kind = GetOrdinal(o, "kind", dakTwoCell);
  a.FromCol = GetInt(o, "fromCol", 1);
  a.FromRow = GetInt(o, "fromRow", 1);
  a.FromColOffEmu = GetInt64(o, "fromColOffEmu", 0);
  a.FromRowOffEmu = GetInt64(o, "fromRowOffEmu", 0);
  a.ToCol = GetInt(o, "toCol", 2);
  a.ToRow = GetInt(o, "toRow", 2);
  a.ToColOffEmu = GetInt64(o, "toColOffEmu", 0);
  a.ToRowOffEmu = GetInt64(o, "toRowOffEmu", 0);
  a.ExtCxEmu = GetInt64(o, "extCxEmu", 0);
  a.ExtCyEmu = GetInt64(o, "extCyEmu", 0);
  a.PosXEmu = GetInt64(o, "posXEmu", 0);
  a.PosYEmu = GetInt64(o, "posYEmu", 0);
  return a;
}

void ReadDrawing(const json::object* o, TSheetDrawing& D) {
  D.Kind = GetOrdinal(o, "kind", sdkUnknown);
  D.Name = GetText(o, "name", u"");
  D.Hidden = GetBool(o, "hidden", false);
  D.ZOrder = GetInt(o, "zOrder", 0);
  D.Anchor = ReadAnchor(Member(o, "anchor"));
  if (std::vector<uint8_t> image = GetBase64(o, "imageBase64"); !image.empty())
    D.SetImage(std::move(image), GetText(o, "contentType", u"image/png"));
  D.ImageOpacity = static_cast<uint8_t>(GetInt(o, "imageOpacity", 255));
  if (std::vector<uint8_t> ink = GetBase64(o, "inkMlBase64"); !ink.empty()) D.SetInkMl(std::move(ink));
  D.InkTipWidthCm = GetReal(o, "inkTipWidthCm", 0);
  D.InkTipHeightCm = GetReal(o, "inkTipHeightCm", 0);
  D.ChartType = GetOrdinal(o, "chartType", sctUnknown);
  D.Stacked = GetBool(o, "stacked", false);
  D.Title = GetText(o, "title", u"");
  D.ShowLegend = GetBool(o, "showLegend", true);
  D.LegendPos = GetOrdinal(o, "legendPos", clpBottom);
  D.GapWidth = GetInt(o, "gapWidth", 150);
  D.Overlap = GetInt(o, "overlap", 0);
  D.ChartIs3D = GetBool(o, "chartIs3D", false);
  D.ViewRotX = GetInt(o, "viewRotX", 15);
  D.ViewRotY = GetInt(o, "viewRotY", 20);
  D.ViewPerspective = GetInt(o, "viewPerspective", 30);
  D.ViewRightAngleAxes = GetBool(o, "viewRightAngleAxes", true);
  D.SetSeries(ReadArrayOf<TSheetChartSeries>(Member(o, "series"), ReadSeries));
  D.SetSubplots(ReadArrayOf<TSheetChartSubplot>(Member(o, "subplots"), ReadSubplot));
  D.RoundedCorners = GetBool(o, "roundedCorners", false);
  D.ChartStyleId = GetInt(o, "chartStyleId", 2);
  D.DoughnutHolePct = GetInt(o, "doughnutHolePct", 75);
  D.FirstSliceAng = GetInt(o, "firstSliceAng", 0);
  D.DispBlanksAs = GetText(o, "dispBlanksAs", u"gap");
  D.PlotVisOnly = GetBool(o, "plotVisOnly", true);
  D.PlotVaryColors = GetBool(o, "plotVaryColors", false);
  D.RadarStyle = GetOrdinal(o, "radarStyle", crsMarker);
  D.ScatterStyle = GetOrdinal(o, "scatterStyle", cssLineMarker);
  D.PercentStacked = GetBool(o, "percentStacked", false);
  D.HasDropLines = GetBool(o, "hasDropLines", false);
  D.HasHiLowLines = GetBool(o, "hasHiLowLines", false);
  D.HasUpDownBars = GetBool(o, "hasUpDownBars", false);
  D.StyleMarker = GetOrdinal(o, "styleMarker", cmsDiamond);
  D.StyleMarkerSizePt = GetRealF(o, "styleMarkerSizePt", 5);
  D.HasSecondaryValueAxis = GetBool(o, "hasSecondaryValueAxis", false);
  D.ChartPalette = ReadUIntArray(Member(o, "chartPalette"));
  D.ChartAreaFill = ReadChartFill(Member(o, "chartAreaFill"));
  D.ChartAreaLine = ReadChartStroke(Member(o, "chartAreaLine"));
  D.PlotAreaFill = ReadChartFill(Member(o, "plotAreaFill"));
  D.PlotAreaLine = ReadChartStroke(Member(o, "plotAreaLine"));
  D.ChartTitleFont = ReadChartFont(Member(o, "titleFont"));
  D.ChartTitleRuns = ReadArrayOf<TSheetChartTextRun>(Member(o, "titleRuns"), ReadTextRun);
  D.ChartLegendFont = ReadChartFont(Member(o, "legendFont"));
  ReadAxis(Member(o, "valueAxis"), D.ChartValueAxis);
  ReadAxis(Member(o, "catAxis"), D.ChartCatAxis);
  ReadAxis(Member(o, "valueAxis2"), D.ChartValueAxis2);
  D.TitleLayout = ReadLayout(Member(o, "titleLayout"));
  D.LegendLayout = ReadLayout(Member(o, "legendLayout"));
  D.PlotLayout = ReadLayout(Member(o, "plotLayout"));
  D.PlotLabels = ReadDataLabels(Member(o, "plotLabels"));
  D.ChartStyleXml = GetBase64(o, "chartStyleXmlBase64");
  D.ChartColorsXml = GetBase64(o, "chartColorsXmlBase64");
  D.PresetGeom = GetText(o, "presetGeom", u"rect");
  D.FillColor = GetColor(o, "fillColor", 0xFFFFFF);
  D.HasFill = GetBool(o, "hasFill", true);
  D.LineColor = GetColor(o, "lineColor", 0);
  D.HasLine = GetBool(o, "hasLine", true);
  D.LineWidthEmu = GetInt64(o, "lineWidthEmu", kEmuPerPoint);
  D.Rotation = GetInt(o, "rotation", 0);
  D.FlipH = GetBool(o, "flipH", false);
  D.FlipV = GetBool(o, "flipV", false);
  D.Text = GetText(o, "text", u"");
  D.TextBold = GetBool(o, "textBold", false);
  D.TextSize = GetRealF(o, "textSize", 11);
  D.TextColor = GetColor(o, "textColor", 0);
  D.TextHAlign = GetInt(o, "textHAlign", 0);
  D.TextVAlign = GetInt(o, "textVAlign", 0);
  D.TextWrap = GetBool(o, "textWrap", true);
  D.IsTextBox = GetBool(o, "isTextBox", false);
  D.TextInsetLeftEmu = GetInt64(o, "textInsetLeftEmu", 91440);
  D.TextInsetTopEmu = GetInt64(o, "textInsetTopEmu", 45720);
  D.TextInsetRightEmu = GetInt64(o, "textInsetRightEmu", 91440);
  D.TextInsetBottomEmu = GetInt64(o, "textInsetBottomEmu", 45720);
  D.GeomAdj1 = GetInt(o, "geomAdj1", 0);
  D.RawAnchorXml = GetBase64(o, "rawAnchorXmlBase64");
  D.GroupId = GetInt(o, "groupId", 0);
  // Last, so that the kept chart part matches the chart just read.
  D.SetChartSpaceXml(GetBase64(o, "chartSpaceXmlBase64"));
}

// A bag path from a file must be a safe package part name.
bool IsSafePartName(const std::u16string& APath) {
  const std::string utf8 = Utf16ToUtf8(APath);
  return !utf8.empty() && utf8.back() != '/' && utf8.back() != '\\' && !TZipReader::NormalizePartName(utf8).empty();
}

void ReadDrawingBag(const json::object* O, TSheetDrawingBag& ABag) {
  ABag.Clear();
  ABag.SetSheetRelId(GetText(O, "sheetRelId", u""));
  const std::u16string drawingPath = GetText(O, "drawingPartPath", u"");
  std::vector<uint8_t> drawing = GetBase64(O, "drawingXmlBase64");
  if (!drawing.empty() && IsSafePartName(drawingPath)) ABag.SetDrawingPart(drawingPath, std::move(drawing));
  const std::u16string relsPath = GetText(O, "drawingRelsPath", u"");
  std::vector<uint8_t> rels = GetBase64(O, "drawingRelsXmlBase64");
  if (!rels.empty() && IsSafePartName(relsPath)) ABag.SetDrawingRels(relsPath, std::move(rels));
  if (const json::object* parts = AsObject(Member(O, "parts"))) {
    for (const auto& member : *parts) {
      if (!member.value().is_string()) continue;
      const std::u16string path = Utf8ToUtf16(member.key());
      if (IsSafePartName(path)) ABag.AddPart(path, Base64Decode(Sv(member.value().get_string())));
    }
  }
}

void ReadDrawings(const json::object* O, TSheetDrawingList& ADrawings) {
  ADrawings.Clear();
  if (const json::array* list = AsArray(Member(O, "drawings"))) {
    for (const json::value& element : *list) {
      auto drawing = std::make_unique<TSheetDrawing>();
      if (const json::object* d = AsObject(&element)) ReadDrawing(d, *drawing);
      ADrawings.Add(std::move(drawing));
    }
  }
  if (const json::object* bag = AsObject(Member(O, "drawingBag"))) ReadDrawingBag(bag, ADrawings.Bag());
}

void ReadSheetObjects(const json::object* O, TWorksheet& S) {
  if (const json::object* links = AsObject(Member(O, "hyperlinks"))) ReadHyperlinks(links, S);
  if (const json::object* comments = AsObject(Member(O, "comments"))) ReadComments(comments, S.Comments());
  if (const json::object* filter = AsObject(Member(O, "autoFilter"))) ReadAutoFilter(filter, S.AutoFilter());
  if (const json::array* tables = AsArray(Member(O, "tables"))) ReadTables(tables, S.Tables());
  if (const json::array* pivots = AsArray(Member(O, "pivotTables"))) ReadPivotTables(pivots, S.PivotTables());
  if (const json::array* slicers = AsArray(Member(O, "slicers"))) ReadSlicers(slicers, S.Slicers());
  if (const json::array* rules = AsArray(Member(O, "validations"))) ReadValidations(rules, S.Validations());
  if (const json::array* rules = AsArray(Member(O, "conditionalFormats")))
    ReadConditionalFormats(rules, S.ConditionalFormats());
  if (const json::object* setup = AsObject(Member(O, "pageSetup"))) ReadPageSetup(setup, S.PageSetup());
}

// Everything of a sheet object but its cells, which were stored while parsing.
void ReadSheet(const json::object* O, int32_t AIndex, TWorksheet& S) {
  S.Name = GetText(O, "name", u"Sheet" + IntToText(AIndex + 1));
  S.ShowGridLines = GetBool(O, "showGridLines", true);
  S.ShowHeaders = GetBool(O, "showHeaders", true);
  S.ShowFormulas = GetBool(O, "showFormulas", false);
  S.ShowZeros = GetBool(O, "showZeros", true);
  S.R1C1 = GetBool(O, "r1c1", false);
  S.Protected = GetBool(O, "protected", false);
  S.SetFrozenRows(GetInt(O, "frozenRows", 0));
  S.SetFrozenCols(GetInt(O, "frozenCols", 0));
  S.Zoom = GetInt(O, "zoom", 100);
  S.RightToLeft = GetBool(O, "rightToLeft", false);
  S.Visibility = ReadVisibility(GetText(O, "visibility", u"visible"));
  if (const json::object* sizing = AsObject(Member(O, "sizing"))) ReadSizing(sizing, S.Sizing());
  if (const json::object* view = AsObject(Member(O, "view"))) ReadView(view, S.SavedView());
  if (const json::array* merges = AsArray(Member(O, "merges"))) ReadMerges(merges, S);
  if (const json::array* arrays = AsArray(Member(O, "arrayFormulas"))) ReadArrayFormulas(arrays, S);
  ReadDrawings(O, S.Drawings());
  ReadSheetObjects(O, S);
  if (const json::object* names = AsObject(Member(O, "names")))
    ForStringMembers(names, [&](std::u16string AName, std::u16string AFormula) { S.SetLocalName(AName, AFormula); });
}

void ReadCell(const json::object* O, TCell& ACell) {
  ReadValueInto(Member(O, "value"), ACell.Value);
  ACell.StyleIndex = GetInt(O, "styleIndex", 0);
  if (const json::value* cached = Member(O, "cached")) {
    ReadValueInto(cached, ACell.CachedValue);
    ACell.HasCachedValue = true;
  } else {
    ACell.CachedValue = TCellValue::Empty();
    ACell.HasCachedValue = false;
  }
  if (const json::value* format = Member(O, "format")) {
    ACell.FormatOverride = ReadFormat(format);
    ACell.HasFormatOverride = true;
  } else if (ACell.HasFormatOverride) {
    ACell.FormatOverride = TCellFormat::Default();
    ACell.HasFormatOverride = false;
  }
  ReadRichTextInto(Member(O, "richText"), ACell.RichText);
}

TCellAddress AddressOfKey(std::string_view AKey) {
  // The common form, upper-case letters then digits, without a conversion.
  int32_t col = 0;
  size_t i = 0;
  while (i < AKey.size() && i < 4 && AKey[i] >= 'A' && AKey[i] <= 'Z') col = col * 26 + (AKey[i++] - 'A' + 1);
  if (i > 0 && i <= 3 && i < AKey.size() && AKey[i] >= '1' && AKey[i] <= '9') {
    int32_t row = 0;
    const auto r = std::from_chars(AKey.data() + i, AKey.data() + AKey.size(), row);
    if (r.ec == std::errc() && r.ptr == AKey.data() + AKey.size()) return TCellAddress::Create(col, row);
  }
  return TCellAddress::FromKey(Utf8ToUtf16(AKey));
}

// =============================================================================
// The incremental parse.
// =============================================================================

// The document is built as a tree (value_stack) except for the members of
// each sheet's "cells" object: every cell object is built on its own small
// stack, read into the sheet at once and dropped.
class TCvnHandler {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  explicit TCvnHandler(TWorkbook& AWorkbook) : FWorkbook(AWorkbook) {
    FMain.reset(&FMainResource);
    RenewCellResource();
  }

  [[nodiscard]] json::value TakeRoot() { return std::move(FRoot); }
  [[nodiscard]] const std::vector<TWorksheet*>& Sheets() const noexcept { return FSheets; }
  [[nodiscard]] std::exception_ptr Failure() const noexcept { return FFailure; }

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) {
    FRoot = FMain.release();
    return true;
  }
  bool on_object_begin(json::error_code& ec) { return Guard(ec, [&] { BeginContainer(true); }); }
  bool on_object_end(std::size_t, json::error_code& ec) { return Guard(ec, [&] { EndContainer(); }); }
  bool on_array_begin(json::error_code& ec) { return Guard(ec, [&] { BeginContainer(false); }); }
  bool on_array_end(std::size_t, json::error_code& ec) { return Guard(ec, [&] { EndContainer(); }); }
  bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
    FKeyPart.append(s.data(), s.size());
    return true;
  }
  bool on_key(json::string_view s, std::size_t, json::error_code&) {
    TFrame& f = FFrames.back();
    f.Key.assign(FKeyPart);
    f.Key.append(s.data(), s.size());
    FKeyPart.clear();
    return true;
  }
  bool on_string_part(json::string_view s, std::size_t, json::error_code&) {
    FTextPart.append(s.data(), s.size());
    return true;
  }
  bool on_string(json::string_view s, std::size_t, json::error_code& ec) {
    return Guard(ec, [&] {
      if (json::value_stack* st = BeginScalar()) {
        if (FTextPart.empty()) {
          st->push_string(s);
        } else {
          FTextPart.append(s.data(), s.size());
          st->push_string(FTextPart);
        }
      }
      FTextPart.clear();
    });
  }
  bool on_number_part(json::string_view s, json::error_code&) {
    FNumberPart.append(s.data(), s.size());
    return true;
  }
  bool on_int64(int64_t v, json::string_view, json::error_code& ec) {
    FNumberPart.clear();
    return Guard(ec, [&] {
      if (json::value_stack* st = BeginScalar()) st->push_int64(v);
    });
  }
  bool on_uint64(uint64_t v, json::string_view, json::error_code& ec) {
    FNumberPart.clear();
    return Guard(ec, [&] {
      if (json::value_stack* st = BeginScalar()) st->push_uint64(v);
    });
  }
  // The parser's own conversion may be off by a unit in the last place;
  // the number's text is converted again exactly.
  bool on_double(double v, json::string_view s, json::error_code& ec) {
    return Guard(ec, [&] {
      FNumberPart.append(s.data(), s.size());
      double exact = v;
      const char* end = FNumberPart.data() + FNumberPart.size();
      if (const auto r = std::from_chars(FNumberPart.data(), end, exact); r.ec != std::errc() || r.ptr != end)
        exact = v;
      FNumberPart.clear();
      if (json::value_stack* st = BeginScalar()) st->push_double(exact);
    });
  }
  bool on_bool(bool v, json::error_code& ec) {
    return Guard(ec, [&] {
      if (json::value_stack* st = BeginScalar()) st->push_bool(v);
    });
  }
  bool on_null(json::error_code& ec) {
    return Guard(ec, [&] {
      if (json::value_stack* st = BeginScalar()) st->push_null();
    });
  }
  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }

 private:
  enum TRole : uint8_t { rlOther, rlRoot, rlSheets, rlSheet, rlCells, rlCell };
  enum TRoute : uint8_t { rtNone, rtMain, rtCell };

  struct TFrame {
    bool IsObject = false;
    TRole Role = rlOther;
    TRoute Route = rtMain;
    std::size_t Count = 0;  // members or elements pushed to the frame's stack
    std::string Key;        // key of the member being read (objects)
  };

  template <typename F>
  bool Guard(json::error_code& ec, F&& AFunc) {
    try {
      AFunc();
      return true;
    } catch (...) {
      FFailure = std::current_exception();
      ec = json::make_error_code(json::error::exception);
      return false;
    }
  }

  json::value_stack* StackOf(TRoute ARoute) {
    switch (ARoute) {
      case rtMain: return &FMain;
      case rtCell: return &FCell;
      default: return nullptr;
    }
  }

  // Decides where a new value goes, pushes its key there and counts it.
  TRoute Place(bool AIsContainer, bool AIsObject, TRole& ARole) {
    ARole = rlOther;
    if (FFrames.empty()) {
      if (AIsObject) ARole = rlRoot;
      return rtMain;
    }
    TFrame& parent = FFrames.back();
    TRoute route = parent.Route;
    if (parent.Role == rlRoot && parent.Key == "sheets" && AIsContainer && !AIsObject) {
      ARole = rlSheets;
    } else if (parent.Role == rlSheets && AIsObject) {
      ARole = rlSheet;
    } else if (parent.Role == rlSheet && parent.Key == "cells" && AIsObject) {
      ARole = rlCells;
      route = rtNone;
    } else if (parent.Role == rlCells) {
      // Cell members that are not objects are skipped.
      ARole = AIsObject ? rlCell : rlOther;
      route = AIsObject ? rtCell : rtNone;
    }
    if (route != rtNone && route == parent.Route) {
      if (parent.IsObject) StackOf(route)->push_key(parent.Key);
      ++parent.Count;
    }
    return route;
  }

  json::value_stack* BeginScalar() {
    TRole role;
    return StackOf(Place(false, false, role));
  }

  void BeginContainer(bool AIsObject) {
    TFrame frame;
    frame.IsObject = AIsObject;
    frame.Route = Place(true, AIsObject, frame.Role);
    if (frame.Role == rlSheets) {
      // A repeated "sheets" member replaces the sheets of the earlier one.
      for (TWorksheet* s : FSheets) FWorkbook.RemoveSheet(FWorkbook.IndexOfSheet(s));
      FSheets.clear();
    } else if (frame.Role == rlSheet) {
      FSheets.push_back(FWorkbook.AddSheet(u"Sheet" + IntToText(static_cast<int64_t>(FSheets.size()) + 1)));
    }
    FFrames.push_back(std::move(frame));
  }

  void EndContainer() {
    TFrame frame = std::move(FFrames.back());
    FFrames.pop_back();
    if (json::value_stack* st = StackOf(frame.Route)) {
      if (frame.IsObject)
        st->push_object(frame.Count);
      else
        st->push_array(frame.Count);
    }
    if (frame.Role == rlCell) StoreCell(FFrames.back().Key);
  }

  void StoreCell(const std::string& AKey) {
    {
      const json::value cell = FCell.release();
      ReadCell(&cell.get_object(), FCellRecord);
    }
    RenewCellResource();
    // An invalid key gives an invalid address, which the sheet ignores.
    FSheets.back()->SetCell(AddressOfKey(AKey), FCellRecord);
  }

  // A new resource per cell over the same buffer: cells rarely need more,
  // and nothing grows from cell to cell.
  void RenewCellResource() {
    FCellResource.reset();
    FCellResource.emplace(FCellBuffer, sizeof FCellBuffer);
    FCell.reset(&*FCellResource);
  }

  TWorkbook& FWorkbook;
  json::monotonic_resource FMainResource;
  alignas(16) unsigned char FCellBuffer[8192];
  std::optional<json::monotonic_resource> FCellResource;
  json::value_stack FMain;
  json::value_stack FCell;
  json::value FRoot;
  std::vector<TFrame> FFrames;
  std::vector<TWorksheet*> FSheets;  // in the order of "sheets"
  std::string FKeyPart;
  std::string FTextPart;
  std::string FNumberPart;
  TCell FCellRecord;
  std::exception_ptr FFailure;
};

[[noreturn]] void RaiseNotValid(const std::u16string& AName) { throw Exception(kNotValidWorkbook + AName); }

bool IsJsonBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

// UTF-16 text (by its byte-order mark) as UTF-8.
std::string Utf16BytesToUtf8(const std::string& ABytes, bool ABigEndian) {
  std::u16string text;
  text.reserve(ABytes.size() / 2);
  for (size_t i = 2; i + 1 < ABytes.size(); i += 2) {
    const auto b0 = static_cast<uint8_t>(ABytes[i]);
    const auto b1 = static_cast<uint8_t>(ABytes[i + 1]);
    text += static_cast<char16_t>(ABigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0));
  }
  return Utf16ToUtf8(text);
}

// Parses the stream into AInto (a fresh workbook): cells go into its sheets,
// the rest of the document is returned.
json::value ParseInto(TWorkbook& AInto, std::istream& AStream, const std::u16string& AName,
                      std::vector<TWorksheet*>& ASheets) {
  json::basic_parser<TCvnHandler> parser(json::parse_options{}, AInto);
  std::vector<char> chunk(kReadChunkSize);
  bool first = true;
  bool done = false;
  std::string pending;  // a whole UTF-16 document, converted
  auto feed = [&](const char* AData, size_t ASize, bool AMore) {
    for (;;) {
      if (done) {
        for (size_t i = 0; i < ASize; ++i)
          if (!IsJsonBlank(AData[i])) RaiseNotValid(AName);
        return;
      }
      json::error_code ec;
      const size_t used = parser.write_some(AMore, AData, ASize, ec);
      if (ec) {
        if (const std::exception_ptr failure = parser.handler().Failure()) std::rethrow_exception(failure);
        RaiseNotValid(AName);
      }
      AData += used;
      ASize -= used;
      done = parser.done();
      if (!done) {
        if (!AMore) RaiseNotValid(AName);
        return;  // everything consumed; the value goes on in the next chunk
      }
    }
  };
  for (;;) {
    AStream.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    size_t n = static_cast<size_t>(AStream.gcount());
    const char* data = chunk.data();
    if (first) {
      first = false;
      const auto b = [&](size_t i) { return i < n ? static_cast<uint8_t>(chunk[i]) : 0; };
      if (n >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
        const bool bigEndian = b(0) == 0xFE;
        std::string bytes(chunk.data(), n);
        while (AStream) {
          AStream.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
          bytes.append(chunk.data(), static_cast<size_t>(AStream.gcount()));
        }
        pending = Utf16BytesToUtf8(bytes, bigEndian);
        feed(pending.data(), pending.size(), false);
        break;
      }
      if (n >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
        data += 3;
        n -= 3;
      }
    }
    const bool more = static_cast<bool>(AStream);
    feed(data, n, more);
    if (!more) break;
  }
  json::value root = parser.handler().TakeRoot();
  if (!root.is_object()) RaiseNotValid(AName);
  ASheets = parser.handler().Sheets();
  return root;
}

void LoadInto(TWorkbook& AFresh, std::istream& AStream, const std::u16string& AName) {
  // The fresh workbook's own first sheet goes; sheets come from the file.
  AFresh.RemoveSheet(0);
  std::vector<TWorksheet*> sheets;
  const json::value rootValue = ParseInto(AFresh, AStream, AName, sheets);
  const json::object* root = &rootValue.get_object();

  if (const json::object* theme = AsObject(Member(root, "theme"))) ReadTheme(theme, AFresh.Theme());
  ReadStyles(AsObject(Member(root, "styles")), AFresh.StyleSheet());
  AFresh.ClearNamedFormulas();
  if (const json::object* names = AsObject(Member(root, "namedFormulas")))
    ForStringMembers(names, [&](std::u16string AName, std::u16string AFormula) {
      AFresh.SetNamedFormula(AName, AFormula);
    });
  if (const json::array* caches = AsArray(Member(root, "pivotCaches"))) ReadPivotCaches(caches, AFresh.PivotCaches());
  if (const json::array* connections = AsArray(Member(root, "connections")))
    ReadConnections(connections, AFresh.Connections());
  if (const json::array* list = AsArray(Member(root, "sheets"))) {
    size_t next = 0;
    for (size_t i = 0; i < list->size(); ++i) {
      const json::object* sheet = AsObject(&(*list)[i]);
      if (sheet == nullptr || next >= sheets.size()) continue;
      ReadSheet(sheet, static_cast<int32_t>(i), *sheets[next++]);
    }
  }
  if (AFresh.SheetCount() == 0) AFresh.AddSheet(u"Sheet1");
  AFresh.SetActiveSheetIndex(GetInt(root, "activeSheet", 0));
  AFresh.StructureProtected = GetBool(root, "structureProtected", false);
  AFresh.SetDate1904(GetBool(root, "date1904", false));
  AFresh.EnsureActiveSheetVisible();
  AFresh.ClearModified();
}

}  // namespace

void TCvnIO::SaveToStream(const TWorkbook& AWorkbook, std::ostream& AStream) {
  const std::streampos position = AStream.tellp();
  if (position == std::streampos(0) || position == std::streampos(-1)) AStream.write("\xEF\xBB\xBF", 3);
  TJsonWriter writer(AStream);
  WriteWorkbook(writer, AWorkbook);
  writer.Flush();
  AStream.flush();
}

void TCvnIO::LoadFromStream(TWorkbook& AWorkbook, std::istream& AStream, const std::u16string& ASourceName) {
  auto fresh = std::make_unique<TWorkbook>();
  LoadInto(*fresh, AStream, ASourceName);
  AWorkbook.TakeContentFrom(*fresh);
}

void TCvnIO::SaveToFile(TWorkbook& AWorkbook, const std::u16string& AFileName) {
  SaveToFileViaTemp(AFileName, [&AWorkbook](std::ostream& AStream) { SaveToStream(AWorkbook, AStream); });
  AWorkbook.ClearModified();
}

void TCvnIO::LoadFromFile(TWorkbook& AWorkbook, const std::u16string& AFileName) {
  TFileReadStreamPtr stream;
  bool isTempCopy = false;
  OpenSharedReadStream(AFileName, stream, isTempCopy);
  LoadFromStream(AWorkbook, *stream, AFileName);
}

}  // namespace corvanite
