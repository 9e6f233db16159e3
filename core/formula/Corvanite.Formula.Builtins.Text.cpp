#include "Corvanite.Formula.Builtins.Text.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.NumberFormat.h"

namespace corvanite {

namespace {

TCellValue ValueError() { return TCellValue::FromError(ceValue); }
TCellValue Text(std::u16string AText) { return TCellValue::FromText(std::move(AText)); }

// The display text of the argument's first value.
std::u16string ArgText(const TFormulaArg& AArg) { return AArg.First().ToDisplayString(); }

// A count or position: the argument read as a number and truncated toward
// zero (clamped to 64 bits, so huge values stay huge); false when it is
// missing or does not convert.
bool WholeArg(const TBuiltinCall& ACall, size_t AIndex, int64_t& AValue) noexcept {
  double number = 0;
  if (AIndex >= ACall.Args.size() || !TryArgToNumber(ACall.Args[AIndex], number)) return false;
  AValue = TruncToInt64(number);
  return true;
}

// At most ACount code units of AText from the 0-based AStart on; empty past the end.
std::u16string_view Slice(std::u16string_view AText, int64_t AStart, int64_t ACount) noexcept {
  if (AStart < 0 || ACount <= 0 || AStart >= static_cast<int64_t>(AText.size())) return {};
  const auto start = static_cast<size_t>(AStart);
  return AText.substr(start, static_cast<size_t>(std::min<int64_t>(ACount, static_cast<int64_t>(AText.size() - start))));
}

TCellValue EvalConcat(const TBuiltinCall& ACall) {
  std::u16string out;
  ForEachValue(ACall.Args, [&](const TCellValue& v) {
    if (v.Kind == cvkText)
      out += v.Text;
    else if (v.Kind != cvkEmpty)
      out += v.ToDisplayString();
  });
  return Text(std::move(out));
}

TCellValue EvalLen(const TBuiltinCall& ACall) {
  if (ACall.Count() == 0) return TCellValue::FromNumber(0);
  return TCellValue::FromNumber(static_cast<double>(ArgText(ACall.Args[0]).size()));
}

// LEFT and RIGHT: n defaults to 1 (also when it does not convert) and is
// clamped to 0 and the length.
int64_t SideCount(const TBuiltinCall& ACall) {
  int64_t n = 1;
  if (!WholeArg(ACall, 1, n)) n = 1;
  return std::max<int64_t>(n, 0);
}

TCellValue EvalLeft(const TBuiltinCall& ACall) {
  const std::u16string text = ArgText(ACall.Args[0]);
  return Text(std::u16string(Slice(text, 0, SideCount(ACall))));
}

TCellValue EvalRight(const TBuiltinCall& ACall) {
  const std::u16string text = ArgText(ACall.Args[0]);
  const int64_t length = static_cast<int64_t>(text.size());
  const int64_t n = std::min(SideCount(ACall), length);
  return Text(text.substr(static_cast<size_t>(length - n)));
}

// MID and REPLACE: arguments 2 and 3 must convert, the start be at least 1
// and the count not negative.
bool StartAndCount(const TBuiltinCall& ACall, int64_t& AStart, int64_t& ACount) noexcept {
  return WholeArg(ACall, 1, AStart) && WholeArg(ACall, 2, ACount) && AStart >= 1 && ACount >= 0;
}

TCellValue EvalMid(const TBuiltinCall& ACall) {
  int64_t start = 0;
  int64_t count = 0;
  if (!StartAndCount(ACall, start, count)) return ValueError();
  const std::u16string text = ArgText(ACall.Args[0]);
  return Text(std::u16string(Slice(text, start - 1, count)));
}

TCellValue EvalUpper(const TBuiltinCall& ACall) { return Text(AsciiUpperCase(ArgText(ACall.Args[0]))); }
TCellValue EvalLower(const TBuiltinCall& ACall) { return Text(AsciiLowerCase(ArgText(ACall.Args[0]))); }

// Lower case, then an upper-case letter at every word start: the beginning,
// and after any character that is neither an ASCII letter nor a digit. A
// digit does not end the word start, a letter does.
std::u16string ProperCaseText(std::u16string_view AText) {
  std::u16string out = AsciiLowerCase(AText);
  bool wordStart = true;
  for (char16_t& c : out) {
    if (IsAsciiLetter(c)) {
      if (wordStart) c = AsciiUpper(c);
      wordStart = false;
    } else if (!IsAsciiDigit(c)) {
      wordStart = true;
    }
  }
  return out;
}

TCellValue EvalProper(const TBuiltinCall& ACall) { return Text(ProperCaseText(ArgText(ACall.Args[0]))); }
TCellValue EvalTrim(const TBuiltinCall& ACall) { return Text(Trim(ArgText(ACall.Args[0]))); }

TCellValue EvalExact(const TBuiltinCall& ACall) {
  return TCellValue::FromBoolean(ArgText(ACall.Args[0]) == ArgText(ACall.Args[1]));
}

// The result is bounded by kMaxReptLength and built in one allocation.
TCellValue EvalRept(const TBuiltinCall& ACall) {
  int64_t count = 0;
  if (!WholeArg(ACall, 1, count) || count < 0) return ValueError();
  const std::u16string text = ArgText(ACall.Args[0]);
  if (text.empty() || count == 0) return Text({});
  if (static_cast<uint64_t>(count) > kMaxReptLength / text.size()) return ValueError();
  std::u16string out;
  out.reserve(text.size() * static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) out += text;
  return Text(std::move(out));
}

// FIND and SEARCH: the 1-based position of the first occurrence at or after
// start. A start below 1, an empty find text and no occurrence are #VALUE!.
TCellValue FindText(const TBuiltinCall& ACall, bool AIgnoreCase) {
  int64_t start = 1;
  if (!WholeArg(ACall, 2, start)) start = 1;
  if (start < 1) return ValueError();
  std::u16string find = ArgText(ACall.Args[0]);
  std::u16string within = ArgText(ACall.Args[1]);
  if (find.empty() || start > static_cast<int64_t>(within.size())) return ValueError();
  if (AIgnoreCase) {
    find = AsciiUpperCase(find);
    within = AsciiUpperCase(within);
  }
  const size_t at = within.find(find, static_cast<size_t>(start - 1));
  if (at == std::u16string::npos) return ValueError();
  return TCellValue::FromNumber(static_cast<double>(at + 1));
}

TCellValue EvalFind(const TBuiltinCall& ACall) { return FindText(ACall, false); }
TCellValue EvalSearch(const TBuiltinCall& ACall) { return FindText(ACall, true); }

// Without an instance every occurrence is replaced, left to right and not
// overlapping. With instance k the searches step one character past the
// previous occurrence's start, so occurrences may overlap, and only the
// k-th is replaced.
TCellValue EvalSubstitute(const TBuiltinCall& ACall) {
  const std::u16string text = ArgText(ACall.Args[0]);
  const std::u16string old = ArgText(ACall.Args[1]);
  const std::u16string replacement = ArgText(ACall.Args[2]);
  if (ACall.Count() > 3) {
    int64_t instance = 0;
    if (!WholeArg(ACall, 3, instance)) return ValueError();
    if (old.empty() || instance <= 0) return Text(text);
    size_t at = text.find(old);
    for (int64_t k = 1; k < instance && at != std::u16string::npos; ++k) at = text.find(old, at + 1);
    if (at == std::u16string::npos) return Text(text);
    std::u16string out = text;
    out.replace(at, old.size(), replacement);
    return Text(std::move(out));
  }
  if (old.empty()) return Text(text);
  std::u16string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at = text.find(old); at != std::u16string::npos; at = text.find(old, from)) {
    out.append(text, from, at - from);
    out += replacement;
    from = at + old.size();
  }
  out.append(text, from);
  return Text(std::move(out));
}

// A negative count is #VALUE! like a start below 1.
TCellValue EvalReplace(const TBuiltinCall& ACall) {
  int64_t start = 0;
  int64_t count = 0;
  if (!StartAndCount(ACall, start, count)) return ValueError();
  const std::u16string text = ArgText(ACall.Args[0]);
  const int64_t length = static_cast<int64_t>(text.size());
  const int64_t head = std::min(start - 1, length);
  std::u16string out = text.substr(0, static_cast<size_t>(head));
  out += ArgText(ACall.Args[3]);
  if (count < length - head) out.append(text, static_cast<size_t>(head + count));
  return Text(std::move(out));
}

TCellValue EvalValue(const TBuiltinCall& ACall) {
  double number = 0;
  if (!TryArgToNumber(ACall.Args[0], number)) return ValueError();
  return TCellValue::FromNumber(number);
}

TCellValue EvalText(const TBuiltinCall& ACall) {
  const std::u16string format = ArgText(ACall.Args[1]);
  double number = 0;
  if (TryArgToNumber(ACall.Args[0], number)) return Text(FormatNumber(number, format));
  return Text(ArgText(ACall.Args[0]));
}

TCellValue EvalChar(const TBuiltinCall& ACall) {
  int64_t code = 0;
  if (!WholeArg(ACall, 0, code) || code < 1 || code > 255) return ValueError();
  return Text(std::u16string(1, static_cast<char16_t>(code)));
}

TCellValue EvalCode(const TBuiltinCall& ACall) {
  const std::u16string text = ArgText(ACall.Args[0]);
  if (text.empty()) return ValueError();
  return TCellValue::FromNumber(text[0]);
}

TCellValue EvalClean(const TBuiltinCall& ACall) {
  std::u16string text = ArgText(ACall.Args[0]);
  std::erase_if(text, [](char16_t c) { return c < 32; });
  return Text(std::move(text));
}

// Items from the third argument on, every cell of a range row by row; with
// ignore set, empty items are left out.
TCellValue EvalTextJoin(const TBuiltinCall& ACall) {
  const std::u16string delimiter = ArgText(ACall.Args[0]);
  const bool ignoreEmpty = IsTruthy(ACall.Args[1].First());
  std::u16string out;
  bool first = true;
  ForEachValue(std::span<const TFormulaArg>(ACall.Args).subspan(2), [&](const TCellValue& v) {
    const std::u16string item = v.ToDisplayString();
    if (ignoreEmpty && item.empty()) return;
    if (!first) out += delimiter;
    out += item;
    first = false;
  });
  return Text(std::move(out));
}

constexpr TBuiltinFunction kTextFunctions[] = {
    {u"CONCAT", 0, -1, &EvalConcat},
    {u"CONCATENATE", 0, -1, &EvalConcat},
    {u"LEN", 0, 1, &EvalLen},
    {u"LEFT", 1, 2, &EvalLeft},
    {u"RIGHT", 1, 2, &EvalRight},
    {u"MID", 3, 3, &EvalMid},
    {u"UPPER", 1, 1, &EvalUpper},
    {u"LOWER", 1, 1, &EvalLower},
    {u"PROPER", 1, 1, &EvalProper},
    {u"TRIM", 1, 1, &EvalTrim},
    {u"EXACT", 2, 2, &EvalExact},
    {u"REPT", 2, 2, &EvalRept},
    {u"FIND", 2, 3, &EvalFind},
    {u"SEARCH", 2, 3, &EvalSearch},
    {u"SUBSTITUTE", 3, 4, &EvalSubstitute},
    {u"REPLACE", 4, 4, &EvalReplace},
    {u"VALUE", 1, 1, &EvalValue},
    {u"TEXT", 2, 2, &EvalText},
    {u"CHAR", 1, 1, &EvalChar},
    {u"CODE", 1, 1, &EvalCode},
    {u"CLEAN", 1, 1, &EvalClean},
    {u"TEXTJOIN", 3, -1, &EvalTextJoin},
};

}  // namespace

std::span<const TBuiltinFunction> TextFunctions() noexcept { return kTextFunctions; }

}  // namespace corvanite
