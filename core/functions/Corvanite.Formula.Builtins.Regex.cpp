/*
 * Runs the regular-expression worksheet functions on PCRE2, next to a few plain text and array
 * functions that need no pattern. CompiledPattern looks a pattern up in a per-thread cache or
 * compiles it, and FirstMatch or pcre2_substitute then runs it under the limits of the thread's
 * match context. The cache owns the returned pattern, and its match data is overwritten by the
 * next match with it, so offsets must be used before the pattern runs again. Patterns that cannot
 * be used and matches that fail become #VALUE! in the evaluators and -1 in RegexFindsIn.
 */
#include "Corvanite.Formula.Builtins.Regex.h"

// Has to precede pcre2.h, as it makes the generic names stand for the 16-bit library, whose code
// units have the size of char16_t.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Builtins.Text.h"

namespace corvanite {

namespace {


// Bounds on one match: backtracking steps, nesting depth and heap (KiB).
constexpr uint32_t kMatchLimit = 1000000;
constexpr uint32_t kDepthLimit = 10000;
constexpr uint32_t kHeapLimitKiB = 20 * 1024;
constexpr size_t kCachedPatterns = 64;

struct TCodeFree {
  void operator()(pcre2_code* ACode) const noexcept { pcre2_code_free(ACode); }
};
struct TMatchDataFree {
  void operator()(pcre2_match_data* AData) const noexcept { pcre2_match_data_free(AData); }
};
struct TMatchContextFree {
  void operator()(pcre2_match_context* AContext) const noexcept { pcre2_match_context_free(AContext); }
};

// Data is created from Code and sized for its groups; declared after Code, it is destroyed first.
// Groups leaves out the whole match, and LastUse orders the entries for eviction.
struct TCompiledPattern {
  std::unique_ptr<pcre2_code, TCodeFree> Code;
  std::unique_ptr<pcre2_match_data, TMatchDataFree> Data;
  uint32_t Groups = 0;
  uint64_t LastUse = 0;
};

// The lambda runs once per thread. When creation fails the context is null and PCRE2 applies its
// default limits.
pcre2_match_context* MatchContext() {
  thread_local const std::unique_ptr<pcre2_match_context, TMatchContextFree> context = [] {
    std::unique_ptr<pcre2_match_context, TMatchContextFree> c(pcre2_match_context_create(nullptr));
    if (c) {
      pcre2_set_match_limit(c.get(), kMatchLimit);
      pcre2_set_depth_limit(c.get(), kDepthLimit);
      pcre2_set_heap_limit(c.get(), kHeapLimitKiB);
    }
    return c;
  }();
  return context.get();
}

// Compiled patterns by options and text, the least recently used dropped
// first; null for a pattern PCRE2 rejects or one too long.
TCompiledPattern* CompiledPattern(std::u16string_view APattern, bool AIgnoreCase) {
  if (APattern.size() > kMaxRegexPatternLength) return nullptr;
  thread_local std::unordered_map<std::u16string, std::unique_ptr<TCompiledPattern>> cache;
  thread_local uint64_t clock = 0;
  // The prefix keeps both forms of a pattern apart: "ab" is stored as "iab" or "cab".
  std::u16string key(1, AIgnoreCase ? u'i' : u'c');
  key += APattern;
  if (const auto it = cache.find(key); it != cache.end()) {
    it->second->LastUse = ++clock;
    return it->second.get();
  }
  int error = 0;
  PCRE2_SIZE offset = 0;
  // PCRE2_MATCH_INVALID_UTF lets text with unpaired surrogates be searched instead of failing the
  // match; the pattern itself must still be valid UTF-16.
  const uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | (AIgnoreCase ? PCRE2_CASELESS : 0);
  auto compiled = std::make_unique<TCompiledPattern>();
  compiled->Code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(APattern.data()), APattern.size(), options, &error,
                                     &offset, nullptr));
  // Rejected patterns are not cached, so each use compiles them again.
  if (!compiled->Code) return nullptr;
  pcre2_jit_compile(compiled->Code.get(), PCRE2_JIT_COMPLETE);  // the interpreter serves when JIT is unavailable
  compiled->Data.reset(pcre2_match_data_create_from_pattern(compiled->Code.get(), nullptr));
  if (!compiled->Data) return nullptr;
  pcre2_pattern_info(compiled->Code.get(), PCRE2_INFO_CAPTURECOUNT, &compiled->Groups);
  compiled->LastUse = ++clock;
  // Evicting before inserting keeps the new entry from being chosen. The erased pattern is freed,
  // so a pointer from an earlier call must not be held across this one.
  if (cache.size() >= kCachedPatterns) {
    const auto oldest = std::min_element(cache.begin(), cache.end(), [](const auto& a, const auto& b) {
      return a.second->LastUse < b.second->LastUse;
    });
    cache.erase(oldest);
  }
  return cache.emplace(std::move(key), std::move(compiled)).first->second.get();
}

// The first match: 1 when found, 0 when not, -1 on a limit or failure.
int FirstMatch(TCompiledPattern& APattern, std::u16string_view AText) {
  const int rc = pcre2_match(APattern.Code.get(), reinterpret_cast<PCRE2_SPTR>(AText.data()), AText.size(), 0, 0,
                             APattern.Data.get(), MatchContext());
  if (rc == PCRE2_ERROR_NOMATCH) return 0;
  return rc < 0 ? -1 : 1;
}

// With capture groups the groups of the first match, along a row (a group
// that took no part is empty); without, the whole match.
TFormulaArg EvalRegexExtract(const TBuiltinCall& ACall) {
  const std::u16string text = ACall.Text(0);
  TCompiledPattern* pattern = CompiledPattern(ACall.Text(1), false);
  if (pattern == nullptr) return TFormulaArg::FromScalar(ErrorValue(ceValue));
  const int found = FirstMatch(*pattern, text);
  if (found <= 0) return TFormulaArg::FromScalar(ErrorValue(found == 0 ? ceNA : ceValue));
  // Pairs of start and end offsets in code units, pair 0 for the whole match. For "ab12" and
  // ([a-z]+)([0-9]+) they are 0,4 then 0,2 then 2,4, so group 2 is substr(2, 2), "12".
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(pattern->Data.get());
  const uint32_t pairs = pcre2_get_ovector_count(pattern->Data.get());
  const auto group = [&](uint32_t AIndex) {
    if (AIndex >= pairs || ovector[2 * AIndex] == PCRE2_UNSET) return TCellValue::FromText({});
    return TCellValue::FromText(text.substr(ovector[2 * AIndex], ovector[2 * AIndex + 1] - ovector[2 * AIndex]));
  };
  // Groups doubles as the index: 0 picks the whole match, 1 the only group.
  if (pattern->Groups <= 1) return TFormulaArg::FromScalar(group(pattern->Groups));
  std::vector<TCellValue> groups;
  for (uint32_t i = 1; i <= pattern->Groups; ++i) groups.push_back(group(i));
  return TFormulaArg::FromRange(std::move(groups), 1, static_cast<int32_t>(pattern->Groups));
}

// Every match replaced; the replacement takes $1, ${name} and $$.
TCellValue EvalRegexReplace(const TBuiltinCall& ACall) {
  const std::u16string text = ACall.Text(0);
  const std::u16string replacement = ACall.Text(2);
  TCompiledPattern* pattern = CompiledPattern(ACall.Text(1), false);
  if (pattern == nullptr) return ErrorValue(ceValue);
  std::u16string out(std::max<size_t>(text.size() * 2, 64), u'\0');
  // The first call may find the buffer too small; PCRE2 then reports the length needed, including
  // the closing zero, and the second call runs with that size. A text of 100 units gets a buffer
  // of 200; a result of 500 reports 501 and fits on the retry.
  for (int attempt = 0; attempt < 2; ++attempt) {
    PCRE2_SIZE length = out.size();
    const int rc = pcre2_substitute(pattern->Code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                    PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, pattern->Data.get(),
                                    MatchContext(), reinterpret_cast<PCRE2_SPTR>(replacement.data()),
                                    replacement.size(), reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
    // No match at all also lands here, with the text copied unchanged; length now leaves out the
    // closing zero.
    if (rc >= 0) {
      out.resize(length);
      if (out.size() > kMaxReptLength) return ErrorValue(ceValue);
      return TCellValue::FromText(std::move(out));
    }
    // The 1 allows for the closing zero. Other codes, such as that for a malformed replacement,
    // give #VALUE! without a retry.
    if (rc != PCRE2_ERROR_NOMEMORY || length > kMaxReptLength + 1) return ErrorValue(ceValue);
    out.assign(length, u'\0');
  }
  return ErrorValue(ceValue);
}

// REGEXTEST's third argument 1 ignores case.
TCellValue EvalRegexMatch(const TBuiltinCall& ACall) {
  TCompiledPattern* pattern = CompiledPattern(ACall.Text(1), ACall.Int(2) == 1);
  if (pattern == nullptr) return ErrorValue(ceValue);
  const int found = FirstMatch(*pattern, ACall.Text(0));
  return found < 0 ? ErrorValue(ceValue) : TCellValue::FromBoolean(found == 1);
}

bool HasSpace(std::u16string_view AText) noexcept { return AText.find(u' ') != std::u16string_view::npos; }

// One "@" with text on both sides, a "." after it, no space.
TCellValue EvalIsEmail(const TBuiltinCall& ACall) {
  const std::u16string text = ACall.Text(0);
  const size_t at = text.find(u'@');
  const bool ok = !text.empty() && !HasSpace(text) && at != std::u16string::npos && at > 0 && at + 1 < text.size() &&
                  text.find(u'@', at + 1) == std::u16string::npos && text.find(u'.', at + 1) != std::u16string::npos;
  return TCellValue::FromBoolean(ok);
}

// An http or https address, or any text with a "."; no space.
TCellValue EvalIsUrl(const TBuiltinCall& ACall) {
  const std::u16string text = Trim(ACall.Text(0));
  if (text.empty() || HasSpace(text)) return TCellValue::FromBoolean(false);
  // With a scheme no "." is required; without one, "a.b" passes on the last line.
  if (StartsWithAscii(text, u"http://") || StartsWithAscii(text, u"https://")) return TCellValue::FromBoolean(true);
  return TCellValue::FromBoolean(text.find(u'.') != std::u16string::npos);
}

// The texts of the values after the delimiter, empty ones skipped; the
// first error met is the result.
TCellValue EvalJoin(const TBuiltinCall& ACall) {
  const std::u16string delimiter = ACall.Text(0);
  std::u16string out;
  bool any = false;
  TCellValue error;
  for (size_t i = 1; i < ACall.Args.size(); ++i) {
    const bool complete = ForEachCell(ACall.Args[i], [&](const TCellValue& AValue) {
      if (AValue.Kind == cvkError) {
        error = AValue;
        return false;
      }
      const std::u16string item = AValue.ToDisplayString();
      // With "-" as delimiter the items "a", "" and "b" give "a-b".
      if (item.empty()) return true;
      if (any) out += delimiter;
      out += item;
      any = true;
      return out.size() <= kMaxReptLength;
    });
    // The walk stops early for two reasons: error is set when a cell held an error; otherwise the
    // text outgrew kMaxReptLength, which is #VALUE!.
    if (!complete) return error.Kind == cvkError ? error : ErrorValue(ceValue);
  }
  return TCellValue::FromText(std::move(out));
}

// The top-left block of the array, at most the given rows and columns.
TFormulaArg EvalArrayConstrain(const TBuiltinCall& ACall) {
  const TFormulaArg array = AsRangeArg(ACall.Args[0]);
  // Asking for more than there is gives what there is: 2 rows and 10 columns of a 5 x 3 array
  // yield 2 x 3. The minimum also brings the counts into int32_t range for the casts below.
  const int64_t rows = std::min<int64_t>(ACall.Int(1), array.RowCount);
  const int64_t cols = std::min<int64_t>(ACall.Int(2), array.ColCount);
  if (ACall.Int(1) < 1 || ACall.Int(2) < 1 || rows < 1 || cols < 1) return TFormulaArg::FromScalar(ErrorValue(ceValue));
  return SubArrayArg(array, 0, 0, static_cast<int32_t>(rows), static_cast<int32_t>(cols));
}

constexpr TBuiltinFunction kRegexFunctions[] = {
    {u"REGEXEXTRACT", nullptr, Params(pText, pText), &EvalRegexExtract},
    {u"REGEXREPLACE", &EvalRegexReplace, Params(pText, pText, pText)},
    {u"REGEXMATCH", &EvalRegexMatch, Params(pText, pText)},
    {u"REGEXTEST", &EvalRegexMatch, Params(pText, pText, pInteger.Opt(0))},
    {u"ISEMAIL", &EvalIsEmail, Params(pText)},
    {u"ISURL", &EvalIsUrl, Params(pText)},
    {u"JOIN", &EvalJoin, Params(pText.First(), pArray.Errors()).Repeating(1)},
    {u"ARRAY_CONSTRAIN", nullptr, Params(pArray, pInteger.First(), pInteger.First()), &EvalArrayConstrain},
};

}  // namespace

// Gives 1 when found, 0 when not, and -1 for a pattern that cannot be used or a match that failed,
// so compare the result with 1 instead of testing it as a boolean.
int RegexFindsIn(std::u16string_view APattern, std::u16string_view AText, bool AIgnoreCase) {
  TCompiledPattern* pattern = CompiledPattern(APattern, AIgnoreCase);
  return pattern == nullptr ? -1 : FirstMatch(*pattern, AText);
}

std::span<const TBuiltinFunction> RegexFunctions() noexcept { return kRegexFunctions; }

}  // namespace corvanite
