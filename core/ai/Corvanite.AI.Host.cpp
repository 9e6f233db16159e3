/*
 * Turns loosely written text arguments into typed values and builds the result sentences for
 * workbook actions. Sort keys are read strictly, through JSON, while paste modes and picture
 * sources fall back to a default when the word is unknown. The functions share no state, and only
 * the formula function calls out to another object, the evaluator it is given.
 */
#include "Corvanite.AI.Host.h"

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Evaluator.h"

#include <boost/json.hpp>

#include <limits>

namespace corvanite {

namespace {

// Null means the member is absent, which lets the caller keep its default. The pointer refers into
// AObject and is valid only while that object lives unchanged.
const boost::json::value* Member(const boost::json::object& AObject, std::string_view AName) {
  const auto it = AObject.find(AName);
  return it == AObject.end() ? nullptr : &it->value();
}

// Accepts only JSON integers that fit 32 bits: 2147483647 passes, while 2147483648, 3.0 and the
// string "3" throw. The range is tested before each cast so that no value is cut short. Negative
// numbers pass.
int32_t SortColumn(const boost::json::value& AValue) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min();
  constexpr int64_t hi = std::numeric_limits<int32_t>::max();
  if (AValue.is_int64() && AValue.get_int64() >= lo && AValue.get_int64() <= hi)
    return static_cast<int32_t>(AValue.get_int64());
  if (AValue.is_uint64() && AValue.get_uint64() <= static_cast<uint64_t>(hi))
    return static_cast<int32_t>(AValue.get_uint64());
  throw Exception(u"Sort key \"col\" must be an integer");
}

// Builds the string in steps because the standard library long had no operator+ for a string and a
// view.
std::u16string Concat(std::u16string_view A, std::u16string_view B) {
  std::u16string text(A);
  text += B;
  return text;
}

}  // namespace

// Fails in two ways: malformed JSON or an element that isn't an object returns false with AError
// set, whereas valid JSON of another shape or a member of the wrong type throws and leaves AError
// empty. An empty array succeeds with no keys.
bool CorvaniteAIReadSortKeys(std::u16string_view AKeysJson, std::vector<TCorvaniteAISortKey>& AKeys,
                             std::u16string& AError) {
  AKeys.clear();
  AError.clear();
  boost::system::error_code error;
  const boost::json::value parsed = boost::json::parse(Utf16ToUtf8(AKeysJson), error);
  if (error) {
    AError = kCorvaniteAISortKeysNotArray;
    return false;
  }
  if (!parsed.is_array()) throw Exception(u"Sort keys must be a JSON array");
  std::vector<TCorvaniteAISortKey> keys;
  for (const boost::json::value& element : parsed.get_array()) {
    if (!element.is_object()) {
      AError = kCorvaniteAIInvalidSortKey;
      return false;
    }
    // Missing members keep the defaults of TCorvaniteAISortKey, and unknown ones are ignored.
    TCorvaniteAISortKey key;
    if (const boost::json::value* col = Member(element.get_object(), "col")) key.Col = SortColumn(*col);
    if (const boost::json::value* ascending = Member(element.get_object(), "ascending")) {
      if (!ascending->is_bool()) throw Exception(u"Sort key \"ascending\" must be a Boolean");
      key.Ascending = ascending->get_bool();
    }
    keys.push_back(key);
  }
  // Handed over only once every element has passed, so after a failure or an exception AKeys is
  // empty, never half filled.
  AKeys = std::move(keys);
  return true;
}

std::u16string TCorvaniteAIPasteMode::ResultText() const { return u"Pasted (" + Word + u")"; }

// Word keeps the trimmed, lower-case input for ResultText, even when it matches no mode and Kind
// stays at its initial value. " Values " gives apkValues and "Pasted (values)"; empty input reads
// "Pasted (all)".
TCorvaniteAIPasteMode CorvaniteAIReadPasteMode(std::u16string_view AMode) {
  TCorvaniteAIPasteMode mode;
  mode.Word = AsciiLowerCase(TrimView(AMode));
  if (mode.Word == u"values")
    mode.Kind = apkValues;
  else if (mode.Word == u"formulas")
    mode.Kind = apkFormulas;
  else if (mode.Word == u"formats" || mode.Word == u"format")
    mode.Kind = apkFormats;
  if (mode.Word.empty()) mode.Word = u"all";
  return mode;
}

TCorvaniteAIPictureSource CorvaniteAIReadPictureSource(std::u16string_view ASource) {
  const std::u16string source = AsciiLowerCase(TrimView(ASource));
  if (source == u"url" || source == u"http") return apsUrl;
  if (source == u"base64" || source == u"data") return apsBase64;
  // Any other word, the empty one included, counts as a file.
  return apsFile;
}

// Empty input is reported before a missing evaluator. The equals sign is optional: "1+2" is
// evaluated as "=1+2", and the reply shows that completed form.
std::u16string CorvaniteAIEvaluateFormulaText(TFormulaEvaluator* AEvaluator, int32_t ASheetIndex,
                                              std::u16string_view AFormula) {
  std::u16string formula(TrimView(AFormula));
  if (formula.empty()) return std::u16string(kCorvaniteAIFormulaRequired);
  if (formula.front() != u'=') formula.insert(formula.begin(), u'=');
  if (AEvaluator == nullptr) return std::u16string(kCorvaniteAIEvaluatorUnavailable);
  const TCellValue value = AEvaluator->Evaluate(formula, ASheetIndex);
  return u"Evaluated " + formula + u" => " + value.ToDisplayString();
}

std::u16string CorvaniteAIZoomText(int32_t APercent) { return u"Zoom set to " + IntToText(APercent) + u"%"; }

// The views point at string literals, so they stay valid after the call.
std::u16string_view CorvaniteAIBoolText(bool AValue) noexcept { return AValue ? u"True" : u"False"; }

std::u16string CorvaniteAISheetRtlText(bool ARtl) { return Concat(u"Sheet RTL=", CorvaniteAIBoolText(ARtl)); }

std::u16string CorvaniteAIViewFlagsText(bool AGridLines, bool AHeaders, bool AFormulas, bool AZeros) {
  std::u16string text(u"View flags grid=");
  text += CorvaniteAIBoolText(AGridLines);
  text += u" headers=";
  text += CorvaniteAIBoolText(AHeaders);
  text += u" formulas=";
  text += CorvaniteAIBoolText(AFormulas);
  text += u" zeros=";
  text += CorvaniteAIBoolText(AZeros);
  return text;
}

std::u16string CorvaniteAIDeletedSheetText(int32_t AIndex, std::u16string_view AName) {
  std::u16string text = u"Deleted sheet [" + IntToText(AIndex) + u"] \"";
  text += AName;
  text += u'"';
  return text;
}

std::u16string CorvaniteAICopiedText(std::u16string_view ARangeA1) { return Concat(u"Copied ", ARangeA1); }
std::u16string CorvaniteAICutText(std::u16string_view ARangeA1) { return Concat(u"Cut ", ARangeA1); }
std::u16string CorvaniteAIDeletedNamedRangeText(std::u16string_view AName) {
  return Concat(u"Deleted named range ", AName);
}
std::u16string CorvaniteAINamedRangeNotFoundText(std::u16string_view AName) {
  return Concat(kCorvaniteAINamedRangeNotFound, AName);
}

}  // namespace corvanite
