#include "Corvanite.IO.Native.Write.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.Base.Base64.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.CellStore.h"
#include "Corvanite.Comments.h"
#include "Corvanite.IO.Native.Common.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SavedView.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Theme.h"
#include "Corvanite.Workbook.h"

namespace corvanite::cvn {

namespace {

constexpr size_t kWriteBufferSize = 64 * 1024;

// A streaming emitter with a fixed member order.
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

// Base64 on one line: the encoder's line breaks would need escapes in JSON.
std::string Base64Line(const std::vector<uint8_t>& ABytes) {
  std::string text = Base64Encode(ABytes);
  std::erase_if(text, [](char C) { return C == '\r' || C == '\n'; });
  return text;
}

template <typename T>
void WriteObject(TJsonWriter& W, const T& AItem);

// Emits each member of a description.
class TMemberWriter {
 public:
  explicit TMemberWriter(TJsonWriter& AWriter) : W(AWriter) {}

  void Bool(std::string_view AKey, bool AValue, bool) { W.MemberBool(AKey, AValue); }
  void Int(std::string_view AKey, int64_t AValue, int64_t) { W.MemberInt(AKey, AValue); }
  void Real(std::string_view AKey, double AValue, double) {
    W.Key(AKey);
    W.Real(AValue);
  }
  void RealF(std::string_view AKey, float AValue, float) {
    W.Key(AKey);
    W.RealF(AValue);
  }
  void Text(std::string_view AKey, std::u16string_view AValue, std::u16string_view) {
    W.Key(AKey);
    W.String(AValue);
  }
  template <typename E>
  void Ordinal(std::string_view AKey, E AValue, E) {
    W.MemberInt(AKey, AValue);
  }
  void Color(std::string_view AKey, uint32_t AValue, uint32_t) {
    W.Key(AKey);
    W.UInt(AValue);
  }
  void Byte(std::string_view AKey, uint8_t AValue, uint8_t) { W.MemberInt(AKey, AValue); }
  template <typename T>
  void Object(std::string_view AKey, const T& AItem) {
    W.Key(AKey);
    WriteObject(W, AItem);
  }
  template <typename T>
  void ObjectIf(std::string_view AKey, bool AWritten, const T& AItem) {
    if (AWritten) Object(AKey, AItem);
  }
  template <typename T>
  void Objects(std::string_view AKey, const std::vector<T>& AItems) {
    W.Key(AKey);
    W.BeginArray();
    for (const T& item : AItems) WriteObject(W, item);
    W.EndArray();
  }
  void Reals(std::string_view AKey, const std::vector<double>& AValues) {
    W.Key(AKey);
    W.BeginArray();
    for (const double v : AValues) W.Real(v);
    W.EndArray();
  }
  void UInts(std::string_view AKey, const std::vector<uint32_t>& AValues) {
    W.Key(AKey);
    W.BeginArray();
    for (const uint32_t v : AValues) W.UInt(v);
    W.EndArray();
  }
  void Ints(std::string_view AKey, const std::vector<int32_t>& AValues) {
    W.Key(AKey);
    W.BeginArray();
    for (const int32_t v : AValues) W.Int(v);
    W.EndArray();
  }
  void Strings(std::string_view AKey, const std::vector<std::u16string>& ATexts) {
    W.Key(AKey);
    W.BeginArray();
    for (const std::u16string& t : ATexts) W.String(t);
    W.EndArray();
  }
  void Base64If(std::string_view AKey, const std::vector<uint8_t>& ABytes) {
    if (ABytes.empty()) return;
    W.Key(AKey);
    W.Ascii(Base64Line(ABytes));
  }
  void OptionalInt(std::string_view AKey, int32_t AValue) {
    if (AValue != 0) W.MemberInt(AKey, AValue);
  }

  void Image(const TSheetDrawing& D) {
    if (D.ImageBytes().empty()) return;
    Base64If("imageBase64", D.ImageBytes());
    Text("contentType", D.ContentType(), {});
  }
  void Ink(const TSheetDrawing& D) { Base64If("inkMlBase64", D.InkMlBytes()); }
  void ChartLists(const TSheetDrawing& D) {
    Objects("series", D.Series());
    Objects("subplots", D.Subplots());
  }
  void ChartSpace(const TSheetDrawing& D) { Base64If("chartSpaceXmlBase64", D.ChartSpaceXml()); }

 private:
  TJsonWriter& W;
};

template <typename T>
void WriteObject(TJsonWriter& W, const T& AItem) {
  W.BeginObject();
  TMemberWriter members(W);
  Members(members, AItem);
  W.EndObject();
}

template <typename K>
void MemberText(TJsonWriter& W, K AKey, std::u16string_view AText) {
  W.Key(AKey);
  W.String(AText);
}

// --- shared objects -----------------------------------------------------------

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

void WriteTheme(TJsonWriter& W, const TCorvaniteTheme& ATheme) {
  W.BeginObject();
  MemberText(W, "majorFont", ATheme.MajorFont());
  MemberText(W, "minorFont", ATheme.MinorFont());
  W.Key("colors");
  W.BeginArray();
  for (const uint32_t c : ATheme.Colors()) W.UInt(c);
  W.EndArray();
  if (const std::string* source = ATheme.SourceIfUnchanged()) {
    W.Key("sourceXml");
    W.String(Utf8ToUtf16(*source));
  }
  W.EndObject();
}

void WriteStyles(TJsonWriter& W, const TCorvaniteStyleSheet& AStyles) {
  W.BeginObject();
  TMemberWriter members(W);
  members.Objects("cellXfs", AStyles.CellXfs());
  members.Objects("tableStyles", AStyles.TableStyles);
  members.Text("defaultTableStyle", AStyles.DefaultTableStyle, u"");
  members.Text("defaultPivotStyle", AStyles.DefaultPivotStyle, u"");
  W.EndObject();
}

// Each name under its spelling (ASpelling of its key); the reader keys it again.
template <typename TSpelling>
void WriteNameMap(TJsonWriter& W, const std::map<std::u16string, std::u16string>& ANames, TSpelling ASpelling) {
  W.BeginObject();
  for (const auto& [name, formula] : ANames) MemberText(W, std::u16string_view(ASpelling(name)), formula);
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
  if (S.ZeroHeight()) WriteNumberedMap(W, "shownRows", S.ShownRows(), onlyTrue);
  WriteNumberedMap(W, "rowOutlineLevels", S.RowOutlineLevels(), level);
  WriteNumberedMap(W, "rowCollapsed", S.RowCollapsed(), onlyTrue);
  WriteNumberedMap(W, "colOutlineLevels", S.ColOutlineLevels(), level);
  WriteNumberedMap(W, "colCollapsed", S.ColCollapsed(), onlyTrue);
  WriteNumberedMap(W, "rowStyles", S.RowStyles(), level);
  WriteNumberedMap(W, "colStyles", S.ColStyles(), level);
  if (!S.ShowOutlineSymbols()) W.MemberBool("showOutlineSymbols", false);
  if (S.ZeroHeight()) W.MemberBool("zeroHeight", true);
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
      WriteObject(W, C.FormatOverride());
    }
    if (!C.RichText().empty()) {
      W.Key("richText");
      W.BeginArray();
      for (const TRichTextRun& run : C.RichText()) WriteObject(W, run);
      W.EndArray();
    }
    W.EndObject();
    W.MaybeFlush();
  });
  W.EndObject();
}

void WriteMerges(TJsonWriter& W, const TMergedCellList& AMerges) {
  W.BeginArray();
  for (const TMergedRange& m : AMerges.Items()) WriteObject(W, m.AsRange());
  W.EndArray();
}

// An array's range, and the values it shows (when given) so that a loaded
// file shows them before it calculates.
void WriteArray(TJsonWriter& W, const TCellRange& ARange, const TSpillRange* ASpill) {
  W.BeginObject();
  TMemberWriter members(W);
  Members(members, ARange);
  if (ASpill != nullptr) {
    W.Key("values");
    W.BeginArray();
    if (!ASpill->IsPadded()) {
      for (const TCellValue& v : ASpill->Values) WriteValue(W, v);
    } else {
      // Every element, the repeated rest written out as the cells show it.
      for (int32_t r = ASpill->AnchorRow; r <= ASpill->EndRow; ++r)
        for (int32_t c = ASpill->AnchorCol; c <= ASpill->EndCol; ++c) WriteValue(W, ASpill->ValueAt(c, r));
    }
    W.EndArray();
  }
  W.EndObject();
}

// Array formulas with a fixed range, with the spill that matches the range.
void WriteArrayFormulas(TJsonWriter& W, const TWorksheet& S) {
  if (S.ArrayFormulas().Empty()) return;
  W.Key("arrayFormulas");
  W.BeginArray();
  for (const TCellRange& r : S.ArrayFormulas().Items()) {
    const TSpillRange* spill = S.Spills().FindSpill(r.StartCol, r.StartRow);
    WriteArray(W, r, spill != nullptr && spill->AsRange() == r ? spill : nullptr);
  }
  W.EndArray();
}

// Dynamic arrays: the spills of formulas outside the fixed arrays, ordered by
// anchor.
void WriteSpills(TJsonWriter& W, const TWorksheet& S) {
  std::vector<const TSpillRange*> spills;
  S.Spills().ForEachSpill([&](const TSpillRange& ASpill) {
    if (S.ArrayFormulas().FindByAnchor(ASpill.AnchorCol, ASpill.AnchorRow) == nullptr &&
        S.FindCell(ASpill.AnchorCol, ASpill.AnchorRow).Kind() == cvkFormula)
      spills.push_back(&ASpill);
  });
  if (spills.empty()) return;
  std::sort(spills.begin(), spills.end(), [](const TSpillRange* A, const TSpillRange* B) {
    return A->AnchorRow != B->AnchorRow ? A->AnchorRow < B->AnchorRow : A->AnchorCol < B->AnchorCol;
  });
  W.Key("spills");
  W.BeginArray();
  for (const TSpillRange* spill : spills) WriteArray(W, spill->AsRange(), spill);
  W.EndArray();
}

// --- sheet objects ------------------------------------------------------------

void WriteHyperlinks(TJsonWriter& W, const TWorksheet& S) {
  if (S.Hyperlinks().empty()) return;
  W.Key("hyperlinks");
  W.BeginObject();
  for (const auto& [key, target] : S.Hyperlinks()) MemberText(W, std::u16string_view(key), target);
  W.EndObject();
}

// A text per link (tooltips, display texts), by cell key.
void WriteHyperlinkTexts(TJsonWriter& W, std::string_view AKey, const std::map<std::u16string, std::u16string>& ATexts) {
  if (ATexts.empty()) return;
  W.Key(AKey);
  W.BeginObject();
  for (const auto& [key, text] : ATexts) MemberText(W, std::u16string_view(key), text);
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
    WriteObject(W, comment);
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
  TMemberWriter members(W);
  W.MemberBool("active", true);
  members.Object("range", range);
  members.Objects("columns", columns);
  W.EndObject();
}

// An array member of one object per item of a list, only when the list has any.
template <typename TList, typename F>
void WriteList(TJsonWriter& W, std::string_view AKey, const TList& AList, F&& AWriteMembers) {
  if (AList.Count() == 0) return;
  W.Key(AKey);
  W.BeginArray();
  for (const auto& item : AList.Items()) {
    W.BeginObject();
    TMemberWriter members(W);
    AWriteMembers(members, *item);
    W.EndObject();
  }
  W.EndArray();
}

void WriteTables(TJsonWriter& W, const TSheetTableList& ATables) {
  WriteList(W, "tables", ATables, [](TMemberWriter& M, const TSheetTable& T) {
    M.Text("name", T.Name, {});
    M.Text("displayName", T.DisplayName, {});
    M.Object("ref", T.Ref);
    Members(M, T);
    M.Strings("columnNames", T.ColumnNames());
  });
}

void WriteRules(TJsonWriter& W, std::string_view AKey, const auto& ARules) {
  if (ARules.empty()) return;
  W.Key(AKey);
  W.BeginArray();
  for (const auto& r : ARules) WriteObject(W, r);
  W.EndArray();
}

void WritePageSetup(TJsonWriter& W, const TPageSetup& P) {
  W.Key("pageSetup");
  W.BeginObject();
  TMemberWriter members(W);
  W.MemberInt("orientation", P.Orientation);
  W.MemberInt("paperSize", P.PaperSize());
  members.Real("paperWidthInches", P.GetPaperWidthInches(), 0);
  members.Real("paperHeightInches", P.GetPaperHeightInches(), 0);
  PageLayoutMembers(members, P);
  W.MemberBool("hasPrintArea", P.HasPrintArea());
  members.ObjectIf("printArea", P.HasPrintArea(), P.PrintArea());
  W.MemberBool("hasTitleRows", P.HasTitleRows());
  members.ObjectIf("titleRows", P.HasTitleRows(), P.TitleRows());
  W.MemberBool("hasTitleCols", P.HasTitleCols());
  members.ObjectIf("titleCols", P.HasTitleCols(), P.TitleCols());
  PagePrintMembers(members, P);
  for (const auto& [key, breaks] : {std::pair{"rowBreaks", &P.RowBreaks()}, std::pair{"colBreaks", &P.ColBreaks()}}) {
    W.Key(key);
    W.BeginArray();
    for (const int32_t v : *breaks) W.Int(v);
    W.EndArray();
  }
  W.EndObject();
}

// --- pivots, slicers and connections -----------------------------------------

void WritePivotCaches(TJsonWriter& W, const TPivotCacheList& ACaches) {
  WriteList(W, "pivotCaches", ACaches, [](TMemberWriter& M, const TPivotCache& C) {
    M.Int("id", C.Id, 0);
    Members(M, C);
    M.Strings("fieldNames", C.FieldNames());
    M.Strings("multiRanges", C.MultiRanges);
  });
}

// The connection string is written as stored and never reported anywhere else.
void WriteConnections(TJsonWriter& W, const TOlapConnectionList& AConnections) {
  WriteList(W, "connections", AConnections, [](TMemberWriter& M, const TOlapConnection& C) {
    M.Text("id", C.Id, {});
    Members(M, C);
  });
}

void WritePivotTables(TJsonWriter& W, const TSheetPivotTableList& ATables) {
  WriteList(W, "pivotTables", ATables, [&W](TMemberWriter& M, const TPivotTable& T) {
    M.Text("name", T.Name, {});
    M.Int("cacheId", T.CacheId, 0);
    M.Text("dest", T.Dest.ToA1(), {});
    Members(M, T);
    W.Key("fields");
    W.BeginArray();
    for (const TPivotFieldRef& f : T.Fields()) {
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
  });
}

void WriteSlicers(TJsonWriter& W, const TSheetSlicerList& ASlicers) {
  WriteList(W, "slicers", ASlicers, [](TMemberWriter& M, const TSheetSlicer& S) {
    M.Text("name", S.Name, {});
    M.Ordinal("kind", S.Kind, S.Kind);
    M.Int("cacheId", S.CacheId, 0);
    M.Int("fieldIndex", S.FieldIndex, 0);
    M.Text("anchor", S.Anchor.ToA1(), {});
    Members(M, S);
    M.Strings("selected", S.Selected());
    M.Strings("pivotNames", S.PivotNames);
  });
}

// --- drawings and the drawing bag ----------------------------------------------

void WriteDrawings(TJsonWriter& W, const TSheetDrawingList& ADrawings) {
  if (ADrawings.Count() > 0) {
    W.Key("drawings");
    W.BeginArray();
    for (int32_t i = 0; i < ADrawings.Count(); ++i) {
      WriteObject(W, *ADrawings.GetItem(i));
      W.MaybeFlush();
    }
    W.EndArray();
  }
  const TSheetDrawingBag& bag = ADrawings.Bag();
  if (!bag.HasDrawing() && bag.Parts().empty()) return;
  W.Key("drawingBag");
  W.BeginObject();
  MemberText(W, "sheetRelId", bag.SheetRelId());
  MemberText(W, "drawingPartPath", bag.DrawingPartPath());
  W.Key("drawingXmlBase64");
  W.Ascii(Base64Line(bag.DrawingXml()));
  MemberText(W, "drawingRelsPath", bag.DrawingRelsPath());
  W.Key("drawingRelsXmlBase64");
  W.Ascii(Base64Line(bag.DrawingRelsXml()));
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
  TMemberWriter members(W);
  MemberText(W, "name", S.Name);
  SheetFlagMembers(members, S);
  W.MemberInt("frozenRows", S.FrozenRows());
  W.MemberInt("frozenCols", S.FrozenCols());
  SheetViewMembers(members, S);
  W.Key("visibility");
  W.Ascii(VisibilityText(S.Visibility));
  if (S.IsChartSheet()) {
    W.Key("kind");
    W.Ascii("chart");
  }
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
  WriteSpills(W, S);
  WriteDrawings(W, S.Drawings());
  WriteHyperlinks(W, S);
  WriteHyperlinkTexts(W, "hyperlinkTooltips", S.HyperlinkTooltips);
  WriteHyperlinkTexts(W, "hyperlinkDisplays", S.HyperlinkDisplays);
  WriteComments(W, S.Comments());
  WriteAutoFilter(W, S.AutoFilter());
  WriteTables(W, S.Tables());
  WritePivotTables(W, S.PivotTables());
  WriteSlicers(W, S.Slicers());
  WriteRules(W, "validations", S.Validations().Rules());
  WriteRules(W, "conditionalFormats", S.ConditionalFormats().Rules());
  WritePageSetup(W, S.PageSetup());
  // Sheet-scoped defined names come last, and only when there are any.
  if (!S.LocalNames().empty()) {
    W.Key("names");
    WriteNameMap(W, S.LocalNames(), [&S](const std::u16string& AName) { return S.LocalNameSpelling(AName); });
  }
  W.EndObject();
}

}  // namespace

void WriteWorkbook(const TWorkbook& B, std::ostream& AStream) {
  TJsonWriter W(AStream);
  W.BeginObject();
  W.Key("version");
  W.Ascii(kFormatVersion);
  W.Key("theme");
  WriteTheme(W, B.Theme());
  W.Key("styles");
  WriteStyles(W, B.StyleSheet());
  W.Key("namedFormulas");
  WriteNameMap(W, B.NamedFormulas(), [&B](const std::u16string& AName) { return B.DefinedNameSpelling(AName); });
  WritePivotCaches(W, B.PivotCaches());
  WriteConnections(W, B.Connections());
  W.Key("sheets");
  W.BeginArray();
  for (const auto& sheet : B.Sheets()) WriteSheet(W, *sheet);
  W.EndArray();
  W.MemberInt("activeSheet", B.ActiveSheetIndex());
  W.MemberBool("structureProtected", B.StructureProtected);
  if (B.WindowsProtected) W.MemberBool("windowsProtected", true);
  if (!B.ProtectionHash.Empty()) {
    W.Key("protectionHash");
    WriteObject(W, B.ProtectionHash);
  }
  if (B.Date1904()) W.MemberBool("date1904", true);
  if (B.Iteration != TCalcIteration{}) {
    W.Key("iteration");
    WriteObject(W, B.Iteration);
  }
  TMemberWriter(W).Base64If("macroProjectBase64", B.MacroProject);
  W.EndObject();
  W.Flush();
}

}  // namespace corvanite::cvn
