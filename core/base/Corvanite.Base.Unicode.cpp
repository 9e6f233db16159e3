/*
 * Lower-cases, compares and orders UTF-16 text through ICU. Lower-casing and equality take a short
 * cut through the ASCII helpers when the text allows it, while ordering uses a collator kept for
 * each thread. No ICU failure reaches the caller: lower-casing then returns the text unchanged,
 * and ordering falls back to the ASCII comparison.
 */
#include "Corvanite.Base.Unicode.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <memory>

#include "Corvanite.Base.Text.h"

namespace corvanite {

namespace {

bool IsAscii(std::u16string_view AText) noexcept {
  for (const char16_t c : AText)
    if (c >= 0x80) return false;
  return true;
}

struct TCollatorCloser {
  void operator()(UCollator* ACollator) const noexcept { ucol_close(ACollator); }
};

// One collator per thread: a UCollator may not be shared between threads
// that use it at the same time.
UCollator* CaseInsensitiveCollator() {
  thread_local std::unique_ptr<UCollator, TCollatorCloser> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, TCollatorCloser> c(ucol_open("", &status));
    // The null result is kept for the thread's lifetime, so a failed opening is not tried again.
    if (U_FAILURE(status)) return std::unique_ptr<UCollator, TCollatorCloser>();
    // Secondary strength compares base letters and accents but ignores case.
    ucol_setStrength(c.get(), UCOL_SECONDARY);
    return c;
  }();
  return collator.get();
}

}  // namespace

std::u16string UnicodeLowerCase(std::u16string_view AText) {
  if (IsAscii(AText)) return AsciiLowerCase(AText);
  std::u16string out(AText.size(), u'\0');
  // Lower-casing can lengthen a text, as U+0130 becomes two units. On overflow ICU reports the
  // length needed, and the second attempt runs with a buffer of that size.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToLower(out.data(), static_cast<int32_t>(out.size()), AText.data(),
                                   static_cast<int32_t>(AText.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(n), u'\0');
      continue;
    }
    if (U_FAILURE(status)) return std::u16string(AText);
    out.resize(static_cast<size_t>(n));
    return out;
  }
  return std::u16string(AText);
}

bool SameTextUnicode(std::u16string_view A, std::u16string_view B) {
  // Both texts must be ASCII for the short cut: the Kelvin sign U+212A lower-cases to k and so
  // equals an ASCII k.
  if (IsAscii(A) && IsAscii(B)) return SameTextAscii(A, B);
  return UnicodeLowerCase(A) == UnicodeLowerCase(B);
}

int CompareTextCollated(std::u16string_view A, std::u16string_view B) {
  UCollator* collator = CaseInsensitiveCollator();
  if (collator == nullptr) return CompareTextAscii(A, B);
  // An empty view may carry no pointer; ICU wants one.
  static constexpr char16_t kEmpty[] = u"";
  const char16_t* a = A.empty() ? kEmpty : A.data();
  const char16_t* b = B.empty() ? kEmpty : B.data();
  switch (ucol_strcoll(collator, a, static_cast<int32_t>(A.size()), b, static_cast<int32_t>(B.size()))) {
    case UCOL_LESS: return -1;
    case UCOL_GREATER: return 1;
    default: return 0;
  }
}

}  // namespace corvanite
