#include "Corvanite.IO.Native.Read.h"

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_stack.hpp>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.Base.Base64.h"
#include "Corvanite.Base.Decimal.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.CellStore.h"
#include "Corvanite.Comments.h"
#include "Corvanite.IO.Native.Common.h"
#include "Corvanite.IO.Zip.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SavedView.h"
#include "Corvanite.Sparklines.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Theme.h"
#include "Corvanite.Workbook.h"

namespace corvanite::cvn {

namespace json = boost::json;

namespace {

constexpr char16_t kNotValidWorkbook[] = u"Not a valid workbook file: ";
constexpr size_t kReadChunkSize = 64 * 1024;
// The parser's window: large enough that its refills are read straight into
// it rather than through the stream's own buffer.
constexpr size_t kParseWindow = 256 * 1024;

// Off, cells are read through the parser's events alone.
bool GCellFastPaths = true;

// =============================================================================
// Tolerant accessors over a parsed object.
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

// The member's value as the type asked for; its default when it is missing
// or JSON null. A value that does not convert raises.
int64_t ValueInt64(const json::value* v, std::string_view AKey, int64_t ADefault) {
  if (v == nullptr || v->is_null()) return ADefault;
  int64_t result = 0;
  if (!ValueToInt64(*v, result)) RaiseConversion(AKey);
  return result;
}

double ValueReal(const json::value* v, std::string_view AKey, double ADefault) {
  if (v == nullptr || v->is_null()) return ADefault;
  double result = 0;
  if (!ValueToReal(*v, result)) RaiseConversion(AKey);
  return result;
}

bool ValueBool(const json::value* v, std::string_view AKey, bool ADefault) {
  if (v == nullptr || v->is_null()) return ADefault;
  if (v->is_bool()) return v->get_bool();
  if (v->is_string()) {
    const std::u16string text = AsciiLowerCase(Utf8ToUtf16(Sv(v->get_string())));
    if (text == u"true") return true;
    if (text == u"false") return false;
  }
  RaiseConversion(AKey);
}

void ValueTextInto(const json::value* v, std::string_view AKey, std::u16string_view ADefault, std::u16string& AText) {
  AText.clear();
  if (v == nullptr || v->is_null()) {
    AText.append(ADefault);
  } else if (v->is_string()) {
    AppendUtf8AsUtf16(AText, Sv(v->get_string()));
  } else {
    std::string text;
    if (!ValueText(*v, text)) RaiseConversion(AKey);
    AppendUtf8AsUtf16(AText, text);
  }
}

int64_t GetInt64(const json::object* O, std::string_view AKey, int64_t ADefault) {
  return ValueInt64(Member(O, AKey), AKey, ADefault);
}

int32_t GetInt(const json::object* O, std::string_view AKey, int32_t ADefault) {
  return ClampToInt32(GetInt64(O, AKey, ADefault));
}

double GetReal(const json::object* O, std::string_view AKey, double ADefault) {
  return ValueReal(Member(O, AKey), AKey, ADefault);
}

bool GetBool(const json::object* O, std::string_view AKey, bool ADefault) {
  return ValueBool(Member(O, AKey), AKey, ADefault);
}

std::u16string GetText(const json::object* O, std::string_view AKey, std::u16string_view ADefault) {
  std::u16string text;
  ValueTextInto(Member(O, AKey), AKey, ADefault, text);
  return text;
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

// A text per link (tooltips, display texts), by cell key.
void ReadHyperlinkTexts(const json::object* O, std::map<std::u16string, std::u16string>& ATexts) {
  TCellAddress address;
  for (const auto& member : *O)
    if (member.value().is_string() && ValidCellKey(member.key(), address))
      ATexts[address.ToKey()] = Utf8ToUtf16(Sv(member.value().get_string()));
}

// =============================================================================
// Reading a family through its description.
// =============================================================================

// The value a family starts from. True where a member that is missing or not
// an object reads as that value; false (starting from T{}) where every
// member then takes its default.
template <typename T>
bool ResetToBase(T& AItem) {
  AItem = T{};
  return false;
}
bool ResetToBase(TColorRef& A) {
  A = TColorRef::FromARGB(0xFF000000);
  return true;
}
bool ResetToBase(TCellFontInfo& A) {
  A = TCellFontInfo::Default();
  return true;
}
bool ResetToBase(TCellFillInfo& A) {
  A = TCellFillInfo::None();
  return true;
}
bool ResetToBase(TBorderSide& A) {
  A = TBorderSide::None();
  return true;
}
bool ResetToBase(TCellBorderInfo& A) {
  A = TCellBorderInfo::None();
  return true;
}
bool ResetToBase(TCellAlignmentInfo& A) {
  A = TCellAlignmentInfo::Default();
  return true;
}
bool ResetToBase(TDrawingAnchor& A) {
  A = TDrawingAnchor::Empty();
  return true;
}
// A non-object element is an all-zero subplot (gap width 0), run, filter column or rule.
bool ResetToBase(TSheetChartSubplot& A) {
  A = {};
  return true;
}
bool ResetToBase(TRichTextRun& A) {
  A = {};
  return true;
}
bool ResetToBase(TSparklineItem& A) {
  A = {};
  return true;
}
bool ResetToBase(TSparklineGroup& A) {
  A = {};
  return true;
}
bool ResetToBase(TProtectionHash& A) {
  A = {};
  return true;
}
bool ResetToBase(TSheetProtection& A) {
  A = {};
  return true;
}
bool ResetToBase(TCfValuePoint& A) {
  A = {};
  return true;
}
bool ResetToBase(TCfDataBar& A) {
  A = {};
  return true;
}
bool ResetToBase(TCfIcon& A) {
  A = {};
  return true;
}
bool ResetToBase(TCfIconSet& A) {
  A = {};
  return true;
}
bool ResetToBase(TCommentBox& A) {
  A = {};
  return true;
}
bool ResetToBase(TCommentThreadEntry& A) {
  A = {};
  return true;
}
bool ResetToBase(TCellComment& A) {
  A = {};
  return true;
}
bool ResetToBase(TAutoFilterColumn& A) {
  A = {};
  return true;
}
bool ResetToBase(TConditionalFormatRule& A) {
  A = {};
  return true;
}
// A rule from a non-object element has no ranges and does not allow blanks.
bool ResetToBase(TDataValidationRule& A) {
  A = {};
  A.AllowBlank = false;
  return true;
}
// Without an object an axis stays as it is.
bool ResetToBase(TSheetChartAxisInfo&) { return true; }

template <typename T>
void ReadObject(const json::value* AValue, T& AItem);
void ReadObject(const json::value* AValue, TCellFormat& AFormat);

// Reads each member of a description from an object (null: every default).
class TMemberReader {
 public:
  explicit TMemberReader(const json::object* AObject) : O(AObject) {}

  void Bool(std::string_view AKey, bool& AField, bool ADefault) { AField = GetBool(O, AKey, ADefault); }
  void Int(std::string_view AKey, int32_t& AField, int32_t ADefault) { AField = GetInt(O, AKey, ADefault); }
  void Int(std::string_view AKey, int64_t& AField, int64_t ADefault) { AField = GetInt64(O, AKey, ADefault); }
  void Real(std::string_view AKey, double& AField, double ADefault) { AField = GetReal(O, AKey, ADefault); }
  void RealF(std::string_view AKey, float& AField, float ADefault) { AField = GetRealF(O, AKey, ADefault); }
  void Text(std::string_view AKey, std::u16string& AField, std::u16string_view ADefault) {
    AField = GetText(O, AKey, ADefault);
  }
  template <typename E>
  void Ordinal(std::string_view AKey, E& AField, E ADefault) {
    AField = GetOrdinal(O, AKey, ADefault);
  }
  void Color(std::string_view AKey, uint32_t& AField, uint32_t ADefault) { AField = GetColor(O, AKey, ADefault); }
  void Byte(std::string_view AKey, uint8_t& AField, uint8_t ADefault) {
    AField = static_cast<uint8_t>(GetInt(O, AKey, ADefault));
  }
  template <typename T>
  void Object(std::string_view AKey, T& AItem) {
    ReadObject(Member(O, AKey), AItem);
  }
  template <typename T>
  void ObjectIf(std::string_view AKey, bool AWritten, T& AItem) {
    if (AWritten) Object(AKey, AItem);
  }
  template <typename T>
  void Objects(std::string_view AKey, std::vector<T>& AItems) {
    AItems = ReadObjects<T>(AKey);
  }
  void Reals(std::string_view AKey, std::vector<double>& AValues) {
    // An empty (null) entry is a missing point.
    AValues = ReadArrayOf<double>(Member(O, AKey), [](const json::value* V) {
      return V == nullptr || V->is_null() ? std::numeric_limits<double>::quiet_NaN() : ValueTextAsReal(*V, 0);
    });
  }
  void UInts(std::string_view AKey, std::vector<uint32_t>& AValues) {
    AValues = ReadArrayOf<uint32_t>(Member(O, AKey), [](const json::value* V) {
      uint32_t n = 0;
      return ValueToUnsigned(*V, n) ? n : 0u;
    });
  }
  void Ints(std::string_view AKey, std::vector<int32_t>& AValues) {
    AValues = ReadArrayOf<int32_t>(Member(O, AKey), [](const json::value* V) {
      int64_t n = 0;
      return V != nullptr && ValueToInt64(*V, n) ? static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX))
                                                 : 0;
    });
  }
  void Strings(std::string_view AKey, std::vector<std::u16string>& ATexts) {
    ATexts = ReadStringArray(Member(O, AKey));
  }
  void Base64If(std::string_view AKey, std::vector<uint8_t>& ABytes) { ABytes = GetBase64(O, AKey); }
  void OptionalInt(std::string_view AKey, int32_t& AField) { AField = GetInt(O, AKey, 0); }

  void Image(TSheetDrawing& D) {
    if (std::vector<uint8_t> image = GetBase64(O, "imageBase64"); !image.empty())
      D.SetImage(std::move(image), GetText(O, "contentType", u"image/png"));
  }
  void Ink(TSheetDrawing& D) {
    if (std::vector<uint8_t> ink = GetBase64(O, "inkMlBase64"); !ink.empty()) D.SetInkMl(std::move(ink));
  }
  void ChartLists(TSheetDrawing& D) {
    D.SetSeries(ReadObjects<TSheetChartSeries>("series"));
    D.SetSubplots(ReadObjects<TSheetChartSubplot>("subplots"));
  }
  // Set once every member is read (Finish), so that the kept chart part matches the chart just read.
  void ChartSpace(TSheetDrawing&) { FChartSpace = GetBase64(O, "chartSpaceXmlBase64"); }
  void Finish(TSheetDrawing& D) { D.SetChartSpaceXml(std::move(FChartSpace)); }

  template <typename T>
  std::vector<T> ReadObjects(std::string_view AKey) const {
    return ReadArrayOf<T>(Member(O, AKey), [](const json::value* V) {
      T item;
      ReadObject(V, item);
      return item;
    });
  }

 private:
  const json::object* O;
  std::vector<uint8_t> FChartSpace;
};

template <typename T>
void ReadObject(const json::value* AValue, T& AItem) {
  const json::object* o = AsObject(AValue);
  if (ResetToBase(AItem) && o == nullptr) return;
  TMemberReader members(o);
  Members(members, AItem);
}

// The structured form when a member "font" exists, else the older flat form.
void ReadObject(const json::value* AValue, TCellFormat& AFormat) {
  AFormat = TCellFormat::Default();
  const json::object* o = AsObject(AValue);
  if (o == nullptr) return;
  if (Member(o, "font") != nullptr) {
    TMemberReader members(o);
    Members(members, AFormat);
    return;
  }
  AFormat.NumberFormat = GetText(o, "numberFormat", u"General");
  AFormat.Font.Name = GetText(o, "fontName", u"Calibri");
  AFormat.Font.Size = static_cast<float>(GetReal(o, "fontSize", 11));
  AFormat.Font.Bold = GetBool(o, "bold", false);
  AFormat.Font.Italic = GetBool(o, "italic", false);
  AFormat.Fill.PatternType = GetInt(o, "fillPattern", 0);
  ReadObject(Member(o, "fillColor"), AFormat.Fill.ForegroundColor);
  AFormat.Alignment.Horizontal = GetOrdinal(o, "hAlign", haGeneral);
  AFormat.Alignment.Vertical = GetOrdinal(o, "vAlign", vaBottom);
  AFormat.Alignment.WrapText = GetBool(o, "wrap", false);
}

template <typename T>
T ReadObject(const json::value* AValue) {
  T item;
  ReadObject(AValue, item);
  return item;
}

void ReadComments(const json::object* O, TCellCommentList& AComments) {
  TCellAddress address;
  for (const auto& member : *O) {
    if (AsObject(&member.value()) != nullptr && ValidCellKey(member.key(), address))
      AComments.PutComment(address.Col, address.Row, ReadObject<TCellComment>(&member.value()));
  }
}

// --- shared objects -----------------------------------------------------------

// A kind outside the enumeration reads as empty: the cell store and every
// consumer of values rely on the kind being one of the six.
TCellValueKind ValueKind(int32_t AKind) {
  return AKind >= cvkEmpty && AKind <= cvkFormula ? static_cast<TCellValueKind>(AKind) : cvkEmpty;
}

// One member of a value object; false for a key of no member.
bool ReadValueMember(std::string_view AKey, const json::value* AValue, TCellValue& V) {
  if (AKey == "kind") {
    V.Kind = ValueKind(ClampToInt32(ValueInt64(AValue, AKey, cvkEmpty)));
  } else if (AKey == "text") {
    ValueTextInto(AValue, AKey, u"", V.Text);
  } else if (AKey == "number") {
    V.Number = ValueReal(AValue, AKey, 0);
  } else if (AKey == "bool") {
    V.BooleanValue = ValueBool(AValue, AKey, false);
  } else if (AKey == "error") {
    V.ErrorCode = static_cast<TCellErrorCode>(static_cast<uint8_t>(ClampToInt32(ValueInt64(AValue, AKey, ceNone))));
  } else if (AKey == "formula") {
    ValueTextInto(AValue, AKey, u"", V.Formula);
  } else {
    return false;
  }
  return true;
}

void ReadValueInto(const json::value* AValue, TCellValue& V) {
  V = TCellValue::Empty();
  const json::object* o = AsObject(AValue);
  if (o == nullptr) return;
  for (const std::string_view key : {"kind", "text", "number", "bool", "error", "formula"})
    ReadValueMember(key, Member(o, key), V);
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
  if (const std::u16string source = GetText(O, "sourceXml", u""); !source.empty()) ATheme.KeepSource(Utf16ToUtf8(source));
}

void ReadStyles(const json::object* O, TCorvaniteStyleSheet& AStyles) {
  AStyles.Clear();
  TMemberReader members(O);
  members.Objects("tableStyles", AStyles.TableStyles);
  members.Text("defaultTableStyle", AStyles.DefaultTableStyle, u"");
  members.Text("defaultPivotStyle", AStyles.DefaultPivotStyle, u"");
  const json::array* xfs = AsArray(Member(O, "cellXfs"));
  if (xfs == nullptr || xfs->empty()) return;
  AStyles.CellXfs().clear();
  for (const json::value& f : *xfs) AStyles.AddCellXf(ReadObject<TCellFormat>(&f));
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
  ForNumberedMembers(O, "shownRows", [&](int32_t N, const json::value& V) {
    if (isTrue(V)) S.SetRowShown(N, true);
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
  ForNumberedMembers(O, "rowStyles", [&](int32_t N, const json::value& V) { S.SetRowStyle(N, ValueTextAsInt(V)); });
  ForNumberedMembers(O, "colStyles", [&](int32_t N, const json::value& V) { S.SetColStyle(N, ValueTextAsInt(V)); });
  S.SetShowOutlineSymbols(GetBool(O, "showOutlineSymbols", true));
  S.SetZeroHeight(GetBool(O, "zeroHeight", false));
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

// After the cells: an array whose anchor holds no formula is dropped, and so
// is a spill anchored at a fixed array. The values shown are kept when they
// fill the range.
void ReadArrays(const json::array* AArrays, TWorksheet& ASheet, bool AFixed) {
  for (const json::value& item : *AArrays) {
    const TCellRange r = ReadObject<TCellRange>(&item).Normalize();
    if (r.StartCol < 1 || r.StartRow < 1 || r.EndCol > kMaxCols || r.EndRow > kMaxRows ||
        ASheet.FindCell(r.StartCol, r.StartRow).Kind() != cvkFormula)
      continue;
    if (AFixed)
      ASheet.ArrayFormulas().Add(r);
    else if (ASheet.ArrayFormulas().FindByAnchor(r.StartCol, r.StartRow) != nullptr)
      continue;
    const json::array* values = AsArray(Member(AsObject(&item), "values"));
    const size_t cells = static_cast<size_t>(r.Width()) * static_cast<size_t>(r.Height());
    if (values == nullptr || values->size() != cells) continue;
    std::vector<TCellValue> shown(cells);
    for (size_t i = 0; i < cells; ++i) ReadValueInto(&(*values)[i], shown[i]);
    ASheet.Spills().SetSpill(r.StartCol, r.StartRow, r.Height(), r.Width(), std::move(shown));
    if (!AFixed) ASheet.ExpandUsedBounds(r.EndCol, r.EndRow);
  }
}

// An inactive filter keeps the sheet's range and drops the criteria, as the
// model's restore does.
void ReadAutoFilter(const json::object* O, TSheetAutoFilter& AFilter) {
  const TMemberReader members(O);
  AFilter.RestoreState(GetBool(O, "active", false), ReadObject<TCellRange>(Member(O, "range")),
                       members.ReadObjects<TAutoFilterColumn>("columns"));
}

// Calls AFunc(object, position) for each element of the array that is an object.
template <typename F>
void ForObjects(const json::array* A, F&& AFunc) {
  for (size_t i = 0; i < A->size(); ++i)
    if (const json::object* o = AsObject(&(*A)[i])) AFunc(o, static_cast<int64_t>(i));
}

void ReadTables(const json::array* A, TSheetTableList& ATables) {
  ForObjects(A, [&](const json::object* o, int64_t i) {
    const std::u16string name = GetText(o, "name", u"Table" + IntToText(i + 1));
    auto table = std::make_unique<TSheetTable>(name, ReadObject<TCellRange>(Member(o, "ref")));
    table->DisplayName = GetText(o, "displayName", name);
    TMemberReader members(o);
    Members(members, *table);
    table->SetColumnNames(ReadStringArray(Member(o, "columnNames")));
    ATables.Add(std::move(table));
  });
}

template <typename TRule, typename TList>
void ReadRules(const json::array* A, TList& AList) {
  for (const json::value& element : *A) AList.AddRule(ReadObject<TRule>(&element));
}

void ReadPageSetup(const json::object* O, TPageSetup& P) {
  TMemberReader members(O);
  P.Orientation = GetOrdinal(O, "orientation", poPortrait);
  P.SetPaperSize(GetOrdinal(O, "paperSize", psLetter));
  P.SetPaperWidthInches(GetReal(O, "paperWidthInches", P.GetPaperWidthInches()));
  P.SetPaperHeightInches(GetReal(O, "paperHeightInches", P.GetPaperHeightInches()));
  PageLayoutMembers(members, P);
  P.ClearPrintArea();
  P.ClearPrintTitles();
  if (GetBool(O, "hasPrintArea", false)) P.SetPrintArea(ReadObject<TCellRange>(Member(O, "printArea")));
  if (GetBool(O, "hasTitleRows", false)) {
    const TCellRange r = ReadObject<TCellRange>(Member(O, "titleRows"));
    P.SetTitleRows(r.StartRow, r.EndRow);
  }
  if (GetBool(O, "hasTitleCols", false)) {
    const TCellRange r = ReadObject<TCellRange>(Member(O, "titleCols"));
    P.SetTitleCols(r.StartCol, r.EndCol);
  }
  PagePrintMembers(members, P);
  P.ClearBreaks();
  if (const json::array* a = AsArray(Member(O, "rowBreaks")))
    for (const json::value& element : *a) P.AddRowBreak(ValueTextAsInt(element));
  if (const json::array* a = AsArray(Member(O, "colBreaks")))
    for (const json::value& element : *a) P.AddColBreak(ValueTextAsInt(element));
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
  ForObjects(A, [&](const json::object* o, int64_t i) {
    auto cache = std::make_unique<TPivotCache>(GetInt(o, "id", static_cast<int32_t>(i) + 1));
    TMemberReader members(o);
    Members(members, *cache);
    cache->SetFieldNames(ReadStringArray(Member(o, "fieldNames")));
    if (const json::array* ranges = AsArray(Member(o, "multiRanges"))) cache->MultiRanges = ReadElementTexts(*ranges);
    ACaches.Add(std::move(cache));
  });
}

void ReadConnections(const json::array* A, TOlapConnectionList& AConnections) {
  AConnections.Clear();
  ForObjects(A, [&](const json::object* o, int64_t i) {
    auto connection = std::make_unique<TOlapConnection>(GetText(o, "id", u"Conn" + IntToText(i + 1)));
    TMemberReader members(o);
    Members(members, *connection);
    AConnections.Add(std::move(connection));
  });
}

void ReadPivotTables(const json::array* A, TSheetPivotTableList& ATables) {
  ForObjects(A, [&](const json::object* o, int64_t i) {
    auto table = std::make_unique<TPivotTable>(GetText(o, "name", u"Pivot" + IntToText(i + 1)), GetInt(o, "cacheId", 1),
                                               TCellAddress::FromA1(GetText(o, "dest", u"A1")));
    TMemberReader members(o);
    Members(members, *table);
    if (const json::array* fields = AsArray(Member(o, "fields"))) {
      ForObjects(fields, [&](const json::object* f, int64_t) {
        TPivotFieldRef ref = TPivotFieldRef::Create(GetInt(f, "field", 0), GetOrdinal(f, "role", pfrUnused),
                                                    GetOrdinal(f, "agg", paSum));
        ref.ShowAs = GetOrdinal(f, "showAs", psaNormal);
        ref.CustomName = GetText(f, "customName", u"");
        ref.NumberFormat = GetText(f, "numberFormat", u"");
        table->AddField(ref);
      });
    }
    ATables.Add(std::move(table));
  });
}

void ReadSlicers(const json::array* A, TSheetSlicerList& ASlicers) {
  ForObjects(A, [&](const json::object* o, int64_t) {
    auto slicer = std::make_unique<TSheetSlicer>(GetText(o, "name", u"Slicer"), GetOrdinal(o, "kind", skSlicer),
                                                 GetInt(o, "cacheId", 1), GetInt(o, "fieldIndex", 0),
                                                 TCellAddress::FromA1(GetText(o, "anchor", u"A1")));
    TMemberReader members(o);
    Members(members, *slicer);
    if (const json::array* selected = AsArray(Member(o, "selected"))) slicer->SetSelected(ReadElementTexts(*selected));
    if (const json::array* names = AsArray(Member(o, "pivotNames"))) slicer->PivotNames = ReadElementTexts(*names);
    ASlicers.Add(std::move(slicer));
  });
}

// --- drawings and the drawing bag ----------------------------------------------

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
      if (const json::object* d = AsObject(&element)) {
        TMemberReader members(d);
        Members(members, *drawing);
        members.Finish(*drawing);
      }
      ADrawings.Add(std::move(drawing));
    }
  }
  if (const json::object* bag = AsObject(Member(O, "drawingBag"))) ReadDrawingBag(bag, ADrawings.Bag());
}

void ReadSheetObjects(const json::object* O, TWorksheet& S) {
  if (const json::object* links = AsObject(Member(O, "hyperlinks"))) ReadHyperlinks(links, S);
  if (const json::object* tips = AsObject(Member(O, "hyperlinkTooltips"))) ReadHyperlinkTexts(tips, S.HyperlinkTooltips);
  if (const json::object* shown = AsObject(Member(O, "hyperlinkDisplays")))
    ReadHyperlinkTexts(shown, S.HyperlinkDisplays);
  if (const json::object* comments = AsObject(Member(O, "comments"))) ReadComments(comments, S.Comments());
  if (const json::object* filter = AsObject(Member(O, "autoFilter"))) ReadAutoFilter(filter, S.AutoFilter());
  if (const json::array* tables = AsArray(Member(O, "tables"))) ReadTables(tables, S.Tables());
  if (const json::array* pivots = AsArray(Member(O, "pivotTables"))) ReadPivotTables(pivots, S.PivotTables());
  if (const json::array* slicers = AsArray(Member(O, "slicers"))) ReadSlicers(slicers, S.Slicers());
  if (const json::array* rules = AsArray(Member(O, "validations")))
    ReadRules<TDataValidationRule>(rules, S.Validations());
  if (const json::array* rules = AsArray(Member(O, "conditionalFormats")))
    ReadRules<TConditionalFormatRule>(rules, S.ConditionalFormats());
  if (const json::object* setup = AsObject(Member(O, "pageSetup"))) ReadPageSetup(setup, S.PageSetup());
}

// Everything of a sheet object but its cells, which were stored while parsing.
void ReadSheet(const json::object* O, int32_t AIndex, TWorksheet& S) {
  TMemberReader members(O);
  S.Name = GetText(O, "name", u"Sheet" + IntToText(AIndex + 1));
  SheetFlagMembers(members, S);
  S.SetFrozenRows(GetInt(O, "frozenRows", 0));
  S.SetFrozenCols(GetInt(O, "frozenCols", 0));
  SheetViewMembers(members, S);
  S.Visibility = VisibilityFromText(GetText(O, "visibility", u"visible"));
  S.Kind = GetText(O, "kind", u"") == u"chart" ? skChartSheet : skWorksheet;
  if (const json::object* sizing = AsObject(Member(O, "sizing"))) ReadSizing(sizing, S.Sizing());
  if (const json::object* view = AsObject(Member(O, "view"))) ReadView(view, S.SavedView());
  if (const json::array* merges = AsArray(Member(O, "merges"))) ReadMerges(merges, S);
  if (const json::array* arrays = AsArray(Member(O, "arrayFormulas"))) ReadArrays(arrays, S, true);
  if (const json::array* spills = AsArray(Member(O, "spills"))) ReadArrays(spills, S, false);
  ReadDrawings(O, S.Drawings());
  ReadSheetObjects(O, S);
  if (const json::object* names = AsObject(Member(O, "names")))
    ForStringMembers(names, [&](std::u16string AName, std::u16string AFormula) { S.SetLocalName(AName, AFormula); });
}

TCellAddress AddressOfKey(std::string_view AKey) {
  // The common form, upper-case letters then digits, without a conversion.
  int32_t col = 0;
  size_t i = 0;
  while (i < AKey.size() && i < 4 && AKey[i] >= 'A' && AKey[i] <= 'Z') col = col * 26 + (AKey[i++] - 'A' + 1);
  if (i > 0 && i <= 3 && i < AKey.size() && AKey.size() - i <= 9 && AKey[i] >= '1' && AKey[i] <= '9') {
    int32_t row = 0;
    size_t k = i;
    while (k < AKey.size() && AKey[k] >= '0' && AKey[k] <= '9') row = row * 10 + (AKey[k++] - '0');
    if (k == AKey.size()) return TCellAddress::Create(col, row);
  }
  return TCellAddress::FromKey(Utf8ToUtf16(AKey));
}

// =============================================================================
// The incremental parse.
// =============================================================================

// =============================================================================
// The pull parser.
// =============================================================================

struct TJsonSyntaxError {};

// The first byte from AFrom on that is a quote, a backslash, a control
// character or outside ASCII (eight at a time); AEnd when there is none.
size_t PlainEnd(const char* ABuf, size_t AFrom, size_t AEnd) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  size_t i = AFrom;
  for (; i + 8 <= AEnd; i += 8) {
    uint64_t w;
    std::memcpy(&w, ABuf + i, 8);
    const uint64_t quote = w ^ (kOnes * '"');
    const uint64_t slash = w ^ (kOnes * '\\');
    const uint64_t special =
        (w | ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash) | ((w - kOnes * 0x20) & ~w)) & kHigh;
    if (special != 0) return i + static_cast<size_t>(std::countr_zero(special) / 8);
  }
  for (; i < AEnd; ++i) {
    const auto c = static_cast<unsigned char>(ABuf[i]);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return i;
  }
  return AEnd;
}

bool IsNumberChar(char C) {
  return (C >= '0' && C <= '9') || C == '-' || C == '+' || C == '.' || C == 'e' || C == 'E';
}

// A number's text.
struct TJsonNumber {
  std::string_view Text;
  bool Integer = true;
  bool Negative = false;
  int Digits = 0;          // of the integer part
  uint64_t Magnitude = 0;  // of the integer part, exact up to 19 digits
};

enum TNumberScan : uint8_t { nsNumber, nsNone, nsCut };

// -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)? from AText on, then
// anything but a number's character. nsCut: the text ends before that
// could be told.
TNumberScan ScanJsonNumber(const char* AText, const char* AEnd, TJsonNumber& N) {
  const char* p = AText;
  const auto isDigit = [&] { return p < AEnd && *p >= '0' && *p <= '9'; };
  const auto digitsOrCut = [&] {
    if (p == AEnd) return nsCut;
    if (!isDigit()) return nsNone;
    while (isDigit()) ++p;
    return nsNumber;
  };
  N = TJsonNumber{};
  N.Negative = p < AEnd && *p == '-';
  if (N.Negative) ++p;
  if (p == AEnd) return nsCut;
  if (!isDigit()) return nsNone;
  const bool leadingZero = *p == '0';
  while (isDigit()) {
    N.Magnitude = N.Magnitude * 10 + static_cast<uint64_t>(*p++ - '0');
    ++N.Digits;
  }
  if (leadingZero && N.Digits > 1) return nsNone;
  if (p < AEnd && *p == '.') {
    ++p;
    if (const TNumberScan r = digitsOrCut(); r != nsNumber) return r;
    N.Integer = false;
  }
  if (p < AEnd && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < AEnd && (*p == '+' || *p == '-')) ++p;
    if (const TNumberScan r = digitsOrCut(); r != nsNumber) return r;
    N.Integer = false;
  }
  if (p == AEnd) return nsCut;
  if (IsNumberChar(*p)) return nsNone;
  N.Text = std::string_view(AText, static_cast<size_t>(p - AText));
  return nsNumber;
}

// The nearest double; beyond the range infinity or zero, with the sign.
double JsonReal(std::string_view AText) {
  double value = 0;
  if (const auto r = std::from_chars(AText.data(), AText.data() + AText.size(), value); r.ec != std::errc()) {
    const std::string copy(AText);
    value = std::strtod(copy.c_str(), nullptr);
  }
  return value;
}

// A strict JSON parser (RFC 8259: no comments, no trailing commas, UTF-8
// checked, at most 32 nested containers) over a window of the stream that
// grows only for a token longer than it. It calls the handler's ObjectBegin,
// ObjectEnd, ArrayBegin, ArrayEnd, Key, String, Int64, UInt64, Double, Bool
// and Null; the texts it passes are valid only during the call. Malformed
// text raises TJsonSyntaxError.
template <typename THandler>
class TJsonParser {
 public:
  static constexpr int kMaxDepth = 32;

  // AStart holds the document's first bytes; the rest comes from AStream (when given).
  TJsonParser(THandler& AHandler, std::istream* AStream, std::string_view AStart)
      : FHandler(AHandler), FStream(AStream), FBuf(std::max(kParseWindow, AStart.size())) {
    std::memcpy(FBuf.data(), AStart.data(), AStart.size());
    FEnd = AStart.size();
  }

  // The whole document: one value, then only blanks.
  void Parse() {
    SkipBlanks();
    ParseValue(0);
    SkipBlanks();
    if (Peek() >= 0) Fail();
  }

 private:
  [[noreturn]] static void Fail() { throw TJsonSyntaxError{}; }

  // Reads more after dropping the bytes before AKeep; the shift the positions took.
  size_t Refill(size_t AKeep, bool& AGot) {
    AGot = false;
    if (AKeep > 0) {
      std::memmove(FBuf.data(), FBuf.data() + AKeep, FEnd - AKeep);
      FEnd -= AKeep;
      FPos -= AKeep;
    }
    if (FStream == nullptr || !*FStream) return AKeep;
    if (FEnd == FBuf.size()) FBuf.resize(FBuf.size() * 2);
    FStream->read(FBuf.data() + FEnd, static_cast<std::streamsize>(FBuf.size() - FEnd));
    const size_t n = static_cast<size_t>(FStream->gcount());
    FEnd += n;
    AGot = n > 0;
    return AKeep;
  }

  // At least ACount bytes from FPos on, keeping them; false at the end of the document.
  bool Ensure(size_t ACount) {
    while (FEnd - FPos < ACount) {
      bool got = false;
      Refill(FPos, got);
      if (!got) return false;
    }
    return true;
  }

  // The next byte, -1 at the end of the document.
  [[gnu::always_inline]] int Peek() {
    if (FPos < FEnd) [[likely]]
      return static_cast<unsigned char>(FBuf[FPos]);
    return Ensure(1) ? static_cast<unsigned char>(FBuf[FPos]) : -1;
  }

  [[gnu::always_inline]] void SkipBlanks() {
    // Compact documents have none: one look decides.
    if (FPos < FEnd && static_cast<unsigned char>(FBuf[FPos]) > ' ') [[likely]]
      return;
    for (;;) {
      const int c = Peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++FPos;
    }
  }

  void Expect(char AChar) {
    SkipBlanks();
    if (Peek() != static_cast<unsigned char>(AChar)) Fail();
    ++FPos;
  }

  void ParseValue(int ADepth) {
    switch (Peek()) {
      case '{': ParseObject(ADepth); break;
      case '[': ParseArray(ADepth); break;
      case '"': FHandler.String(ParseString()); break;
      case 't':
        ParseLiteral("true");
        FHandler.Bool(true);
        break;
      case 'f':
        ParseLiteral("false");
        FHandler.Bool(false);
        break;
      case 'n':
        ParseLiteral("null");
        FHandler.Null();
        break;
      default: ParseNumber(); break;
    }
  }

  void ParseObject(int ADepth) {
    if (ADepth >= kMaxDepth) Fail();
    ++FPos;
    FHandler.ObjectBegin();
    SkipBlanks();
    if (Peek() == '}') {
      ++FPos;
      FHandler.ObjectEnd();
      return;
    }
    for (;;) {
      SkipBlanks();
      if (!(FHandler.WantsWholeValue() && TakeWholeMembers())) {
        if (Peek() != '"') Fail();
        FHandler.Key(ParseString());
        Expect(':');
        SkipBlanks();
        if (!(FHandler.WantsWholeValue() && TakeWholeValue())) ParseValue(ADepth + 1);
      }
      SkipBlanks();
      const int c = Peek();
      ++FPos;
      if (c == '}') break;
      if (c != ',') Fail();
    }
    FHandler.ObjectEnd();
  }

  // Offers the handler the window from the value on (at least kWholeValue
  // bytes where the document holds them): true when it took the value.
  bool TakeWholeValue() {
    FillForWhole();
    const size_t used = FHandler.WholeValue(FBuf.data() + FPos, FBuf.data() + FEnd);
    FPos += used;
    return used > 0;
  }

  // The same from a member's key on: true when the handler took one or more
  // members (up to the end of a value).
  bool TakeWholeMembers() {
    FillForWhole();
    const size_t used = FHandler.WholeMembers(FBuf.data() + FPos, FBuf.data() + FEnd);
    FPos += used;
    return used > 0;
  }

  void FillForWhole() {
    constexpr size_t kWholeValue = 4096;
    bool got = true;
    while (got && FEnd - FPos < kWholeValue) Refill(FPos, got);
  }

  void ParseArray(int ADepth) {
    if (ADepth >= kMaxDepth) Fail();
    ++FPos;
    FHandler.ArrayBegin();
    SkipBlanks();
    if (Peek() == ']') {
      ++FPos;
      FHandler.ArrayEnd();
      return;
    }
    for (;;) {
      SkipBlanks();
      ParseValue(ADepth + 1);
      SkipBlanks();
      const int c = Peek();
      ++FPos;
      if (c == ']') break;
      if (c != ',') Fail();
    }
    FHandler.ArrayEnd();
  }

  void ParseLiteral(std::string_view AWord) {
    if (!Ensure(AWord.size()) || std::string_view(FBuf.data() + FPos, AWord.size()) != AWord) Fail();
    FPos += AWord.size();
  }



  // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?, then anything
  // but a number's character. Whole numbers go as 64-bit integers where they
  // fit, the rest as the nearest double.
  void ParseNumber() {
    // A number is read whole from the window: one longer than what the window
    // holds of it is read again once the window holds more.
    for (size_t want = 40;; want *= 2) {
      bool got = true;
      while (got && FEnd - FPos < want) Refill(FPos, got);
      if (ParseNumberInWindow()) return;
    }
  }

  // False when the number may go on beyond the window.
  bool ParseNumberInWindow() {
    TJsonNumber n;
    const bool more = FStream != nullptr && *FStream;
    // The end of the document ends a number.
    const std::string_view rest(FBuf.data() + FPos, FEnd - FPos);
    std::string closed;
    TNumberScan scan = ScanJsonNumber(rest.data(), rest.data() + rest.size(), n);
    if (scan == nsCut) {
      if (more) return false;
      closed.assign(rest);
      closed += ' ';
      scan = ScanJsonNumber(closed.data(), closed.data() + closed.size(), n);
    }
    if (scan != nsNumber) Fail();
    FPos += n.Text.size();
    // Up to 19 digits the integer is exact.
    if (n.Integer && n.Digits <= 19) {
      if (!n.Negative && n.Magnitude <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        FHandler.Int64(static_cast<int64_t>(n.Magnitude));
        return true;
      }
      if (!n.Negative) {
        FHandler.UInt64(n.Magnitude);
        return true;
      }
      if (n.Magnitude <= uint64_t{1} << 63) {
        FHandler.Int64(n.Magnitude == uint64_t{1} << 63 ? std::numeric_limits<int64_t>::min()
                                                        : -static_cast<int64_t>(n.Magnitude));
        return true;
      }
    } else if (n.Integer && n.Digits == 20 && !n.Negative) {
      uint64_t exact = 0;
      if (const auto r = std::from_chars(n.Text.data(), n.Text.data() + n.Text.size(), exact); r.ec == std::errc()) {
        FHandler.UInt64(exact);
        return true;
      }
    }
    FHandler.Double(JsonReal(n.Text));
    return true;
  }

  // A continuation byte within [ALow, AHigh].
  static bool Continues(unsigned char AByte, unsigned char ALow = 0x80, unsigned char AHigh = 0xBF) {
    return AByte >= ALow && AByte <= AHigh;
  }

  unsigned Hex4() {
    unsigned value = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = FBuf[FPos++];
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<unsigned>(c - 'A' + 10);
      else
        Fail();
    }
    return value;
  }

  // A string from its opening quote; the text is in the window when it holds
  // neither escapes nor bytes outside ASCII, else decoded into FText.
  std::string_view ParseString() {
    ++FPos;
    size_t i = FPos;
    for (;;) {
      i = PlainEnd(FBuf.data(), i, FEnd);
      if (i == FEnd) {
        const size_t offset = i - FPos;
        bool got = false;
        Refill(FPos, got);
        i = FPos + offset;
        if (!got) Fail();
      }
      const auto c = static_cast<unsigned char>(FBuf[i]);
      if (c == '"') {
        const std::string_view text(FBuf.data() + FPos, i - FPos);
        FPos = i + 1;
        return text;
      }
      break;
    }
    FText.assign(FBuf.data() + FPos, i - FPos);
    FPos = i;
    for (;;) {
      if (!Ensure(1)) Fail();
      const auto c = static_cast<unsigned char>(FBuf[FPos]);
      if (c == '"') {
        ++FPos;
        return FText;
      }
      if (c < 0x20) Fail();
      if (c < 0x80 && c != '\\') {
        FText += static_cast<char>(c);
        ++FPos;
      } else if (c == '\\') {
        ParseEscape();
      } else {
        ParseMultiByte(c);
      }
    }
  }

  void ParseEscape() {
    if (!Ensure(2)) Fail();
    const char e = FBuf[FPos + 1];
    FPos += 2;
    switch (e) {
      case '"': FText += '"'; return;
      case '\\': FText += '\\'; return;
      case '/': FText += '/'; return;
      case 'b': FText += '\b'; return;
      case 'f': FText += '\f'; return;
      case 'n': FText += '\n'; return;
      case 'r': FText += '\r'; return;
      case 't': FText += '\t'; return;
      case 'u': break;
      default: Fail();
    }
    if (!Ensure(4)) Fail();
    uint32_t code = Hex4();
    if (code >= 0xDC00 && code <= 0xDFFF) Fail();
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (!Ensure(6) || FBuf[FPos] != '\\' || FBuf[FPos + 1] != 'u') Fail();
      FPos += 2;
      const uint32_t low = Hex4();
      if (low < 0xDC00 || low > 0xDFFF) Fail();
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendCodePointUtf8(FText, code);
  }

  // A UTF-8 sequence of two to four bytes, checked (no overlong forms, no
  // surrogates, nothing above U+10FFFF) and kept as it is.
  void ParseMultiByte(unsigned char ALead) {
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (ALead >= 0xC2 && ALead <= 0xDF) {
      length = 2;
    } else if (ALead >= 0xE0 && ALead <= 0xEF) {
      length = 3;
      if (ALead == 0xE0) low = 0xA0;
      if (ALead == 0xED) high = 0x9F;
    } else if (ALead >= 0xF0 && ALead <= 0xF4) {
      length = 4;
      if (ALead == 0xF0) low = 0x90;
      if (ALead == 0xF4) high = 0x8F;
    } else {
      Fail();
    }
    if (!Ensure(length)) Fail();
    const auto* b = reinterpret_cast<const unsigned char*>(FBuf.data() + FPos);
    if (!Continues(b[1], low, high)) Fail();
    for (size_t k = 2; k < length; ++k)
      if (!Continues(b[k])) Fail();
    FText.append(FBuf.data() + FPos, length);
    FPos += length;
  }

  THandler& FHandler;
  std::istream* FStream;
  std::vector<char> FBuf;
  size_t FPos = 0;
  size_t FEnd = 0;
  std::string FText;
};

// The members of a cell object and of its value objects that the parse reads
// straight into the cell record.
enum TCellMember : uint8_t {
  cmOther,
  cmValue,
  cmCached,
  cmStyleIndex,
  cmFormat,
  cmRichText,
  cmKind,
  cmText,
  cmNumber,
  cmBool,
  cmError,
  cmFormula
};

constexpr std::string_view kCellMemberNames[] = {"",       "value", "cached", "styleIndex", "format", "richText",
                                                  "kind",   "text",  "number", "bool",       "error",  "formula"};

TCellMember CellMemberOf(std::string_view AKey) {
  for (size_t i = 1; i < std::size(kCellMemberNames); ++i)
    if (kCellMemberNames[i] == AKey) return static_cast<TCellMember>(i);
  return cmOther;
}

std::string_view CellMemberName(TCellMember AMember) { return kCellMemberNames[AMember]; }

// Whether [ABegin, AEnd), a decimal as ScanDecimalDigits reads it, is a
// JSON number: a digit after the sign, no leading zero, digits after the
// point (so it has a point when it has digits after one).
bool IsJsonDecimal(const char* ABegin, const char* AEnd) noexcept {
  const char* p = ABegin + (*ABegin == '-' ? 1 : 0);
  if (p == AEnd || *p < '0' || *p > '9' || AEnd[-1] == '.') return false;
  return *p != '0' || p + 1 == AEnd || p[1] == '.';
}

// A cell member's key in the form AddressOfKey reads without a conversion,
// of a cell of the sheet, then the colon: the place after it, or null.
const char* ReadPlainCellKey(const char* P, const char* E, int32_t& ACol, int32_t& ARow) noexcept {
  if (E - P < 4 || *P != '"') return nullptr;
  ++P;
  int32_t col = 0;
  const char* const letters = P;
  while (P < E && P - letters < 3 && *P >= 'A' && *P <= 'Z') col = col * 26 + (*P++ - 'A' + 1);
  if (P == letters || P == E || *P < '1' || *P > '9') return nullptr;
  int32_t row = 0;
  const char* const digits = P;
  while (P < E && P - digits < 8 && *P >= '0' && *P <= '9') row = row * 10 + (*P++ - '0');
  if (E - P < 2 || P[0] != '"' || P[1] != ':' || !TCellAddress{col, row}.IsValid()) return nullptr;
  ACol = col;
  ARow = row;
  return P + 2;
}

// A cell object exactly as the writer writes it: "value", "styleIndex" and
// perhaps "cached", in that order, values with their six members in order,
// texts without escapes or bytes outside ASCII, whole numbers of at most 18
// digits where integers go. It reads the same as the events would; any other
// text is left to them.
class TCanonicalCell {
 public:
  TCanonicalCell(const char* ABegin, const char* AEnd) : P(ABegin), E(AEnd) {}
  [[nodiscard]] const char* Position() const noexcept { return P; }

  bool Read(TCell& ACell) {
    if (!Literal("{\"value\":") || !Value(ACell.Value) || !Literal(",\"styleIndex\":")) return false;
    int64_t style = 0;
    if (!Integer(style)) return false;
    ACell.HasCachedValue = Literal(",\"cached\":");
    if (ACell.HasCachedValue && !Value(ACell.CachedValue)) return false;
    if (!Literal("}")) return false;
    ACell.StyleIndex = ClampToInt32(style);
    if (ACell.HasFormatOverride) {
      ACell.FormatOverride = TCellFormat::Default();
      ACell.HasFormatOverride = false;
    }
    ACell.RichText.clear();
    if (!ACell.HasCachedValue) ACell.CachedValue = TCellValue::Empty();
    return true;
  }

 private:
  template <size_t N>
  [[gnu::always_inline]] bool Literal(const char (&AText)[N]) {
    constexpr size_t size = N - 1;
    if (static_cast<size_t>(E - P) < size) return false;
    if constexpr (size >= 8 && size <= 16) {
      if (!SameWords<uint64_t, size>(AText)) return false;
    } else if constexpr (size >= 4 && size < 8) {
      if (!SameWords<uint32_t, size>(AText)) return false;
    } else if (std::memcmp(P, AText, size) != 0) {
      return false;
    }
    P += size;
    return true;
  }

  // The ASize bytes at P are those of AText, compared as the first and the
  // last word (which overlap).
  template <typename TWord, size_t ASize>
  [[gnu::always_inline]] bool SameWords(const char* AText) const noexcept {
    TWord head;
    TWord tail;
    TWord wantHead;
    TWord wantTail;
    std::memcpy(&head, P, sizeof(TWord));
    std::memcpy(&tail, P + ASize - sizeof(TWord), sizeof(TWord));
    std::memcpy(&wantHead, AText, sizeof(TWord));
    std::memcpy(&wantTail, AText + ASize - sizeof(TWord), sizeof(TWord));
    return ((head ^ wantHead) | (tail ^ wantTail)) == 0;
  }

  bool Value(TCellValue& V) {
    int64_t kind = 0;
    int64_t error = 0;
    if (!Literal("{\"kind\":") || !Integer(kind) || !Literal(",\"text\":") || !Text(V.Text) ||
        !Literal(",\"number\":") || !Real(V.Number) || !Literal(",\"bool\":") || !Bool(V.BooleanValue) ||
        !Literal(",\"error\":") || !Integer(error) || !Literal(",\"formula\":") || !Text(V.Formula) || !Literal("}"))
      return false;
    V.Kind = ValueKind(ClampToInt32(kind));
    V.ErrorCode = static_cast<TCellErrorCode>(static_cast<uint8_t>(ClampToInt32(error)));
    return true;
  }

  [[gnu::always_inline]] bool Integer(int64_t& AValue) {
    // Mostly one digit.
    if (E - P >= 2 && P[0] >= '0' && P[0] <= '9' && (P[1] == ',' || P[1] == '}')) {
      AValue = P[0] - '0';
      ++P;
      return true;
    }
    TJsonNumber n;
    if (ScanJsonNumber(P, E, n) != nsNumber || !n.Integer || n.Digits > 18) return false;
    AValue = n.Negative ? -static_cast<int64_t>(n.Magnitude) : static_cast<int64_t>(n.Magnitude);
    P += n.Text.size();
    return true;
  }

  // As the events give it: whole numbers as their integer, -0 among them.
  [[gnu::always_inline]] bool Real(double& AValue) {
    // Often zero, else mostly a decimal without an exponent whose value is exact in one step.
    if (E - P >= 2 && P[0] == '0' && (P[1] == ',' || P[1] == '}')) {
      AValue = 0;
      ++P;
      return true;
    }
    TDecimalDigits digits;
    if (const char* end = ScanDecimalDigits(P, E, digits); end != nullptr && end < E && !IsNumberChar(*end)) {
      double value = 0;
      if (IsJsonDecimal(P, end) && ExactDecimalValue(digits, value)) {
        AValue = digits.Fraction == 0 && value == 0 ? 0.0 : value;
        P = end;
        return true;
      }
    }
    TJsonNumber n;
    if (ScanJsonNumber(P, E, n) != nsNumber) return false;
    if (n.Integer) {
      if (n.Digits > 18) return false;
      AValue = static_cast<double>(n.Negative ? -static_cast<int64_t>(n.Magnitude) : static_cast<int64_t>(n.Magnitude));
    } else {
      AValue = JsonReal(n.Text);
    }
    P += n.Text.size();
    return true;
  }

  [[gnu::always_inline]] bool Text(std::u16string& AText) {
    // Mostly empty.
    if (E - P >= 2 && P[0] == '"' && P[1] == '"') {
      AText.clear();
      P += 2;
      return true;
    }
    return LongerText(AText);
  }

  bool LongerText(std::u16string& AText) {
    if (P == E || *P != '"') return false;
    const char* from = P + 1;
    const size_t end = PlainEnd(from, 0, static_cast<size_t>(E - from));
    if (from + end == E || from[end] != '"') return false;
    // ASCII (PlainEnd stops at any other byte): widened unit by unit.
    AText.resize(end);
    std::copy(from, from + end, AText.begin());
    P = from + end + 1;
    return true;
  }

  bool Bool(bool& AValue) {
    if (Literal("true")) {
      AValue = true;
      return true;
    }
    if (Literal("false")) {
      AValue = false;
      return true;
    }
    return false;
  }

  const char* P;
  const char* E;
};

// The document is built as a tree (value_stack) except for the members of
// each sheet's "cells" object: the members of a cell and of its values go
// straight into a cell record, stored in the sheet when the cell ends; only a
// cell's "format" and "richText" are built as a tree, on the cell's own small
// stack, and read from it when they end.
class TCvnHandler {
 public:
  explicit TCvnHandler(TWorkbook& AWorkbook) : FWorkbook(AWorkbook) {
    FMain.reset(&FMainResource);
    RenewCellResource();
  }

  // The document's tree (without the cells), once it is parsed.
  [[nodiscard]] json::value TakeRoot() { return FMain.release(); }
  [[nodiscard]] const std::vector<TWorksheet*>& Sheets() const noexcept { return FSheets; }

  // A cell's whole text is offered first (WholeValue); only one the
  // canonical reading does not take goes through the events.
  [[nodiscard]] bool WantsWholeValue() const noexcept {
    return GCellFastPaths && FDepth > 0 && FFrames[FDepth - 1].Role == rlCells;
  }
  // The cell at ABegin, when it is one as the writer writes it: stored, and
  // the bytes it took; 0 (nothing changed) for any other text.
  size_t WholeValue(const char* ABegin, const char* AEnd) {
    TCanonicalCell reader(ABegin, AEnd);
    if (!reader.Read(FCellRecord)) return 0;
    StoreCell(Top().Address);
    return static_cast<size_t>(reader.Position() - ABegin);
  }
  // The members of "cells" from the key at ABegin on, as long as each is a
  // cell of the sheet under its plain key, written as the writer writes it:
  // stored, and the bytes they took (up to the end of the last value); 0
  // (nothing changed) when the first is not one.
  size_t WholeMembers(const char* ABegin, const char* AEnd) {
    const char* taken = ABegin;
    int32_t col = 0;
    int32_t row = 0;
    for (const char* p = ABegin;; p = taken + 1) {
      p = ReadPlainCellKey(p, AEnd, col, row);
      if (p == nullptr) break;
      TCanonicalCell reader(p, AEnd);
      if (!reader.Read(FCellRecord)) break;
      StoreCell(TCellAddress{col, row});
      taken = reader.Position();
      if (AEnd - taken < 2 || taken[0] != ',') break;
    }
    return static_cast<size_t>(taken - ABegin);
  }

  // The parser's events.
  void ObjectBegin() { BeginContainer(true); }
  void ObjectEnd() { EndContainer(); }
  void ArrayBegin() { BeginContainer(false); }
  void ArrayEnd() { EndContainer(); }
  void Key(std::string_view AKey) {
    TFrame& f = Top();
    // The members of cells and values are known by their number, their keys are not kept.
    if (f.Role == rlCell || f.Role == rlValue)
      f.Member = CellMemberOf(AKey);
    else if (f.Role == rlCells)
      f.Address = AddressOfKey(AKey);  // an invalid key gives an invalid address, which the sheet ignores
    else
      f.Key.assign(AKey);
  }
  void String(std::string_view AText) {
    if (InValue() && (Top().Member == cmText || Top().Member == cmFormula)) {
      std::u16string& target = Top().Member == cmText ? FValue->Text : FValue->Formula;
      target.clear();
      AppendUtf8AsUtf16(target, AText);
      return;
    }
    const json::string_view text(AText.data(), AText.size());
    Scalar([&](json::value_stack& st) { st.push_string(text); },
           [&] { return json::value(text, json::storage_ptr(&*FCellResource)); });
  }
  void Int64(int64_t v) {
    if (InValue() && SetValueNumber(static_cast<double>(v), v)) return;
    Scalar([&](json::value_stack& st) { st.push_int64(v); }, [&] { return json::value(v); });
  }
  void UInt64(uint64_t v) {
    Scalar([&](json::value_stack& st) { st.push_uint64(v); }, [&] { return json::value(v); });
  }
  void Double(double v) {
    if (InValue() && Top().Member == cmNumber) {
      FValue->Number = v;
      return;
    }
    Scalar([&](json::value_stack& st) { st.push_double(v); }, [&] { return json::value(v); });
  }
  void Bool(bool v) {
    if (InValue() && Top().Member == cmBool) {
      FValue->BooleanValue = v;
      return;
    }
    Scalar([&](json::value_stack& st) { st.push_bool(v); }, [&] { return json::value(v); });
  }
  void Null() {
    Scalar([&](json::value_stack& st) { st.push_null(); }, [] { return json::value(); });
  }

 private:
  enum TRole : uint8_t { rlOther, rlRoot, rlSheets, rlSheet, rlCells, rlCell, rlValue, rlCellTree };
  enum TRoute : uint8_t { rtNone, rtMain, rtCell };

  struct TFrame {
    bool IsObject = false;
    TRole Role = rlOther;
    TRoute Route = rtMain;
    TCellMember Member = cmOther;  // of the key, in cells and their values
    std::size_t Count = 0;         // members or elements pushed to the frame's stack
    TCellAddress Address;          // of the cell being read, in "cells"
    std::string Key;               // key of the member being read (objects but cells and values)
  };

  // The frames stay allocated from container to container (their keys keep
  // their buffers); FDepth of them are open.
  TFrame& Top() { return FFrames[FDepth - 1]; }
  [[nodiscard]] bool InValue() const noexcept { return FDepth > 0 && FFrames[FDepth - 1].Role == rlValue; }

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
    if (FDepth == 0) {
      if (AIsObject) ARole = rlRoot;
      return rtMain;
    }
    TFrame& parent = Top();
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
      route = rtNone;
    } else if (parent.Role == rlCell && AIsContainer) {
      route = rtNone;
      switch (parent.Member) {
        case cmFormat:
        case cmRichText:
          ARole = rlCellTree;
          route = rtCell;
          break;
        case cmValue:
        case cmCached: {
          TCellValue& value = CellValueOf(parent.Member);
          value = TCellValue::Empty();
          if (AIsObject) {
            ARole = rlValue;
            FValue = &value;
          }
          break;
        }
        case cmStyleIndex: RaiseConversion(CellMemberName(parent.Member));
        default: break;
      }
    } else if (parent.Role == rlValue && AIsContainer) {
      route = rtNone;
      if (parent.Member != cmOther) RaiseConversion(CellMemberName(parent.Member));
    }
    if (route != rtNone && route == parent.Route) {
      if (parent.IsObject) StackOf(route)->push_key(parent.Key);
      ++parent.Count;
    }
    return route;
  }

  // A scalar goes to its stack (APush), or, as a value (AMake), straight into the cell record.
  template <typename FPush, typename FMake>
  void Scalar(FPush&& APush, FMake&& AMake) {
    if (FDepth > 0) {
      const TFrame& parent = Top();
      if (parent.Role == rlValue) {
        const json::value v = AMake();
        ReadValueMember(CellMemberName(parent.Member), &v, *FValue);
        return;
      }
      if (parent.Role == rlCell) {
        const json::value v = AMake();
        CellScalar(parent, v);
        return;
      }
    }
    TRole role;
    if (json::value_stack* st = StackOf(Place(false, false, role))) APush(*st);
  }

  // A whole number in a value object, where it needs no conversion.
  bool SetValueNumber(double AReal, int64_t AInteger) {
    switch (Top().Member) {
      case cmNumber: FValue->Number = AReal; return true;
      case cmKind: FValue->Kind = ValueKind(ClampToInt32(AInteger)); return true;
      case cmError: FValue->ErrorCode = static_cast<TCellErrorCode>(static_cast<uint8_t>(ClampToInt32(AInteger))); return true;
      default: return false;
    }
  }

  // "cached" is the cached result (present from now on), the value otherwise.
  TCellValue& CellValueOf(TCellMember AMember) {
    if (AMember != cmCached) return FCellRecord.Value;
    FCellRecord.HasCachedValue = true;
    return FCellRecord.CachedValue;
  }

  void CellScalar(const TFrame& ACell, const json::value& AValue) {
    switch (ACell.Member) {
      case cmStyleIndex: FCellRecord.StyleIndex = ClampToInt32(ValueInt64(&AValue, "styleIndex", 0)); break;
      case cmValue:
      case cmCached: CellValueOf(ACell.Member) = TCellValue::Empty(); break;
      case cmFormat:
        FCellRecord.HasFormatOverride = true;
        FCellRecord.FormatOverride = TCellFormat::Default();
        break;
      case cmRichText: FCellRecord.RichText.clear(); break;
      default: break;
    }
  }

  void BeginCell() {
    TCell& c = FCellRecord;
    c.Value = TCellValue::Empty();
    c.StyleIndex = 0;
    c.CachedValue = TCellValue::Empty();
    c.HasCachedValue = false;
    if (c.HasFormatOverride) {
      c.FormatOverride = TCellFormat::Default();
      c.HasFormatOverride = false;
    }
    c.RichText.clear();
  }

  // A cell's "format" or "richText", built as a tree, once it ends.
  void EndCellTree(TCellMember AMember) {
    const json::value tree = FCell.release();
    if (AMember == cmFormat) {
      FCellRecord.HasFormatOverride = true;
      ReadObject(&tree, FCellRecord.FormatOverride);
    } else {
      FCellRecord.RichText =
          ReadArrayOf<TRichTextRun>(&tree, [](const json::value* V) { return ReadObject<TRichTextRun>(V); });
    }
    FCell.reset(json::storage_ptr(&*FCellResource));
  }

  void BeginContainer(bool AIsObject) {
    TRole role;
    const TRoute route = Place(true, AIsObject, role);
    if (FDepth == FFrames.size()) FFrames.emplace_back();
    TFrame& frame = FFrames[FDepth++];
    frame.IsObject = AIsObject;
    frame.Role = role;
    frame.Route = route;
    frame.Member = cmOther;
    frame.Count = 0;
    frame.Key.clear();
    if (role == rlSheets) {
      // A repeated "sheets" member replaces the sheets of the earlier one.
      for (TWorksheet* s : FSheets) FWorkbook.RemoveSheet(FWorkbook.IndexOfSheet(s));
      FSheets.clear();
    } else if (role == rlSheet) {
      FSheets.push_back(FWorkbook.AddSheet(u"Sheet" + IntToText(static_cast<int64_t>(FSheets.size()) + 1)));
    } else if (role == rlCell) {
      BeginCell();
    }
  }

  void EndContainer() {
    const TFrame& frame = FFrames[--FDepth];
    if (json::value_stack* st = StackOf(frame.Route)) {
      if (frame.IsObject)
        st->push_object(frame.Count);
      else
        st->push_array(frame.Count);
    }
    if (frame.Role == rlCellTree) EndCellTree(Top().Member);
    if (frame.Role == rlCell) {
      RenewCellResource();
      StoreCell(Top().Address);
    }
    if (frame.Role == rlCells) StoreRowCells();
  }

  // A cell record of nothing but a plain number, text or logical and a style
  // index, which SetPlainCell stores as SetCell would. (The record's cached
  // result is empty whenever it has none.)
  [[nodiscard]] bool IsPlainRecord() const noexcept {
    const TCell& c = FCellRecord;
    const TCellValue& v = c.Value;
    if (c.HasCachedValue || c.HasFormatOverride || c.StyleIndex < 0 || !c.RichText.empty() || !v.Formula.empty() ||
        v.ErrorCode != ceNone)
      return false;
    const bool zero = std::bit_cast<uint64_t>(v.Number) == 0;
    switch (v.Kind) {
      case cvkNumber: return v.Text.empty() && !v.BooleanValue;
      case cvkText: return zero && !v.BooleanValue;
      case cvkBoolean: return zero && v.Text.empty();
      default: return false;
    }
  }

  // Plain cells are gathered a row at a time, in ascending columns, and
  // stored with one call (SetPlainRow); any other cell first stores them.
  void StoreCell(const TCellAddress& AAddress) {
    if (!GCellFastPaths || !AAddress.IsValid() || !IsPlainRecord()) {
      StoreRowCells();
      FSheets.back()->SetCell(AAddress, FCellRecord);
      return;
    }
    if (!FRowCells.empty() && (AAddress.Row != FRowCellsRow || AAddress.Col <= FRowCells.back().Col)) StoreRowCells();
    FRowCellsRow = AAddress.Row;
    const TCellValue& v = FCellRecord.Value;
    // Filled in place: a copy built on the stack would be stored field by
    // field and loaded back whole.
    TPlainCell& cell = FRowCells.emplace_back();
    cell.Col = AAddress.Col;
    cell.Kind = v.Kind;
    cell.StyleIndex = FCellRecord.StyleIndex;
    cell.Number = v.Number;
    cell.Held = TPlainCell::kNotHeld;
    cell.HasTextHash = false;
    if (v.Kind == cvkBoolean) cell.Number = v.BooleanValue ? 1 : 0;
    if (v.Kind == cvkText) {
      // The text's place in FRowTexts, made a view when the row is stored.
      cell.Number = static_cast<double>(FRowTexts.size());
      cell.Held = static_cast<uint32_t>(v.Text.size());
      FRowTexts.append(v.Text);
    }
  }

  void StoreRowCells() {
    if (FRowCells.empty()) return;
    for (TPlainCell& c : FRowCells)
      if (c.Kind == cvkText) {
        c.Text = std::u16string_view(FRowTexts).substr(static_cast<size_t>(c.Number), c.Held);
        c.Number = 0;
        c.Held = TPlainCell::kNotHeld;
      }
    FSheets.back()->SetPlainRow(FRowCellsRow, FRowCells);
    FRowCells.clear();
    FRowTexts.clear();
  }

  // A new resource per cell over the same buffer: cells rarely need more,
  // and nothing grows from cell to cell.
  void RenewCellResource() {
    FCellResource.reset();
    FCellResource.emplace(FCellBuffer, sizeof FCellBuffer);
    FCell.reset(json::storage_ptr(&*FCellResource));
  }

  TWorkbook& FWorkbook;
  json::monotonic_resource FMainResource;
  alignas(16) unsigned char FCellBuffer[8192];
  std::optional<json::monotonic_resource> FCellResource;
  json::value_stack FMain;
  json::value_stack FCell;
  std::vector<TFrame> FFrames;
  size_t FDepth = 0;
  std::vector<TWorksheet*> FSheets;  // in the order of "sheets"
  TCell FCellRecord;
  TCellValue* FValue = nullptr;  // the value or cached result being read
  std::vector<TPlainCell> FRowCells;  // plain cells read and not yet stored, of row FRowCellsRow
  int32_t FRowCellsRow = 0;
  std::u16string FRowTexts;  // their texts
};

[[noreturn]] void RaiseNotValid(const std::u16string& AName) { throw Exception(kNotValidWorkbook + AName); }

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

// Parses the stream through the handler: cells go into its workbook's
// sheets, the rest of the document is returned (in the handler's memory, so
// the handler must outlive it).
json::value ParseInto(TCvnHandler& AHandler, std::istream& AStream, const std::u16string& AName) {
  std::string start(kReadChunkSize, '\0');
  AStream.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<size_t>(AStream.gcount()));
  const auto b = [&](size_t i) { return i < start.size() ? static_cast<uint8_t>(start[i]) : 0; };
  std::istream* rest = &AStream;
  if (start.size() >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
    // A whole UTF-16 document, converted.
    const bool bigEndian = b(0) == 0xFE;
    std::vector<char> chunk(kReadChunkSize);
    while (AStream) {
      AStream.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      start.append(chunk.data(), static_cast<size_t>(AStream.gcount()));
    }
    start = Utf16BytesToUtf8(start, bigEndian);
    rest = nullptr;
  } else if (start.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
    start.erase(0, 3);
  }
  try {
    TJsonParser<TCvnHandler>(AHandler, rest, start).Parse();
  } catch (const TJsonSyntaxError&) {
    RaiseNotValid(AName);
  }
  json::value root = AHandler.TakeRoot();
  if (!root.is_object()) RaiseNotValid(AName);
  return root;
}

void LoadInto(TWorkbook& AFresh, std::istream& AStream, const std::u16string& AName) {
  // The fresh workbook's own first sheet goes; sheets come from the file.
  AFresh.RemoveSheet(0);
  TCvnHandler handler(AFresh);
  const json::value rootValue = ParseInto(handler, AStream, AName);
  const std::vector<TWorksheet*>& sheets = handler.Sheets();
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
  // Cells do not store sparklines: the groups' cells get theirs from the data.
  for (int32_t i = 0; i < AFresh.SheetCount(); ++i)
    if (TWorksheet* sheet = AFresh.GetSheet(i); !sheet->SparklineGroups.empty()) ApplySparklineGroups(AFresh, *sheet);
  AFresh.SetActiveSheetIndex(GetInt(root, "activeSheet", 0));
  AFresh.StructureProtected = GetBool(root, "structureProtected", false);
  AFresh.WindowsProtected = GetBool(root, "windowsProtected", false);
  ReadObject(Member(root, "protectionHash"), AFresh.ProtectionHash);
  AFresh.SetDate1904(GetBool(root, "date1904", false));
  ReadObject(Member(root, "iteration"), AFresh.Iteration);
  AFresh.Iteration.Count = std::clamp(AFresh.Iteration.Count, 1, TCalcIteration::kMaxCount);
  if (!(AFresh.Iteration.Delta >= 0)) AFresh.Iteration.Delta = 0.001;
  AFresh.MacroProject = GetBase64(root, "macroProjectBase64");
  AFresh.EnsureActiveSheetVisible();
  AFresh.ClearModified();
}

}  // namespace

void ReadWorkbook(TWorkbook& AFresh, std::istream& AStream, const std::u16string& AName) { LoadInto(AFresh, AStream, AName); }

void SetCellFastPathsForTesting(bool AOn) { GCellFastPaths = AOn; }

}  // namespace corvanite::cvn
