/*
 * Converts text between UTF-8, UTF-16 and raw UTF-16 bytes, and handles ASCII case, trimming and
 * integer formatting. The Append functions do the conversion work and the string-returning ones
 * wrap them; malformed input turns into U+FFFD and is not reported. AppendUtf8AsUtf16 and
 * Utf8IncompleteTail use the same lead byte ranges and must change together, or a stream cut at
 * the reported tail would convert differently from the whole text.
 */
#include "Corvanite.Base.Text.h"

#include <cstring>

namespace corvanite {

namespace {

constexpr char32_t kReplacement = 0xFFFD;


}  // namespace

void AppendCodePointUtf8(std::string& AOut, char32_t ACode) {
  if (ACode < 0x80) {
    AOut.push_back(static_cast<char>(ACode));
  } else if (ACode < 0x800) {
    AOut.push_back(static_cast<char>(0xC0 | (ACode >> 6)));
    AOut.push_back(static_cast<char>(0x80 | (ACode & 0x3F)));
  } else if (ACode < 0x10000) {
    // U+20AC splits into 2, 2 and 0x2C, giving the bytes E2 82 AC.
    AOut.push_back(static_cast<char>(0xE0 | (ACode >> 12)));
    AOut.push_back(static_cast<char>(0x80 | ((ACode >> 6) & 0x3F)));
    AOut.push_back(static_cast<char>(0x80 | (ACode & 0x3F)));
  } else {
    AOut.push_back(static_cast<char>(0xF0 | (ACode >> 18)));
    AOut.push_back(static_cast<char>(0x80 | ((ACode >> 12) & 0x3F)));
    AOut.push_back(static_cast<char>(0x80 | ((ACode >> 6) & 0x3F)));
    AOut.push_back(static_cast<char>(0x80 | (ACode & 0x3F)));
  }
}

void AppendUtf8AsUtf16(std::u16string& AOut, std::string_view AText) {
  const auto* p = reinterpret_cast<const unsigned char*>(AText.data());
  const size_t n = AText.size();
  const size_t start = AOut.size();
  // Room for the worst case (one code unit per byte), trimmed at the end.
  AOut.resize(start + n);
  char16_t* out = AOut.data() + start;
  size_t i = 0;
  auto put = [&out](char32_t ACode) {
    if (ACode < 0x10000) {
      *out++ = static_cast<char16_t>(ACode);
    } else {
      // U+1F600 leaves 0xF600 here; its upper bits 0x3D give D83D and its lower ten bits 0x200
      // give DE00.
      ACode -= 0x10000;
      *out++ = static_cast<char16_t>(0xD800 + (ACode >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + (ACode & 0x3FF));
    }
  };
  while (i < n) {
    // ASCII runs eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t word;
      // memcpy reads the word at an address of any alignment without breaking the aliasing rules.
      std::memcpy(&word, p + i, 8);
      // A set top bit in one of the eight bytes means non-ASCII, whatever the machine's byte
      // order. The code below then takes one character before the fast loop is tried again.
      if ((word & 0x8080808080808080ull) != 0) break;
      for (int k = 0; k < 8; ++k) out[k] = p[i + k];
      out += 8;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char b = p[i];
    if (b < 0x80) {
      *out++ = b;
      ++i;
      continue;
    }
    size_t len = 0;
    char32_t code = 0;
    // The smallest code that needs this length. It exposes overlong forms: E0 80 80 decodes to 0,
    // which is below 0x800.
    char32_t minCode = 0;
    // C0 and C1 could only begin overlong forms, and F5 upward would pass U+10FFFF, so these fall
    // to the last branch together with stray continuation bytes, one replacement for each byte.
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2; code = b & 0x1F; minCode = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3; code = b & 0x0F; minCode = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4; code = b & 0x07; minCode = 0x10000;
    } else {
      put(kReplacement);
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      const unsigned char c = p[i + k];
      // The byte that breaks the sequence is not consumed, so it is decoded on its own: E2 82 41
      // gives one U+FFFD and then the letter A.
      if ((c & 0xC0) != 0x80) break;
      code = (code << 6) | (c & 0x3F);
    }
    if (k < len || code < minCode || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      // Consume the lead byte and the continuation bytes read so far as one bad sequence.
      put(kReplacement);
      i += k;
      continue;
    }
    put(code);  // four bytes give two code units, never more units than bytes
    i += len;
  }
  // Cuts off the unused room; out has advanced by at most one unit per input byte.
  AOut.resize(static_cast<size_t>(out - AOut.data()));
}

std::u16string Utf8ToUtf16(std::string_view AText) {
  std::u16string out;
  AppendUtf8AsUtf16(out, AText);
  return out;
}

size_t Utf8IncompleteTail(std::string_view AText) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(AText.data());
  const size_t n = AText.size();
  // Look back over at most three continuation bytes for the lead byte.
  for (size_t back = 1; back <= 4 && back <= n; ++back) {
    const unsigned char b = p[n - back];
    if ((b & 0xC0) == 0x80) continue;
    size_t len = 1;
    if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b >= 0xE0 && b <= 0xEF) len = 3;
    else if (b >= 0xF0 && b <= 0xF4) len = 4;
    return len > back ? back : 0;
  }
  // Continuation bytes without a lead are malformed, not unfinished, so there is nothing to hold
  // back for the next piece.
  return 0;
}

void AppendUtf16Bytes(std::u16string& AOut, std::span<const uint8_t> ABytes, bool ABigEndian) {
  const size_t units = ABytes.size() / 2;
  const size_t start = AOut.size();
  // One extra unit is reserved for an odd last byte and filled at the end.
  AOut.resize(start + units + (ABytes.size() & 1));
  char16_t* out = AOut.data() + start;
  const uint8_t* p = ABytes.data();
  for (size_t i = 0; i < units; ++i) {
    const uint8_t a = p[2 * i];
    const uint8_t b = p[2 * i + 1];
    out[i] = ABigEndian ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>((b << 8) | a);
  }
  // Pairs are checked in a second pass, once both halves are in native order. The pass covers just
  // the units appended by this call, so a caller feeding pieces must not cut between the two
  // halves of a pair.
  for (size_t i = 0; i < units; ++i) {
    const char16_t c = out[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF) {
      // Steps over the low half, which the next round would otherwise replace as unpaired.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out[i] = static_cast<char16_t>(kReplacement);
    }
  }
  if (ABytes.size() & 1) out[units] = static_cast<char16_t>(kReplacement);
}

void AppendUtf16AsUtf8(std::string& AOut, std::u16string_view AText) {
  const size_t n = AText.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = AText[i];
    if (c < 0x80) {
      AOut.push_back(static_cast<char>(c));
    } else if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < n && AText[i + 1] >= 0xDC00 && AText[i + 1] <= 0xDFFF) {
        // The reverse of the split in AppendUtf8AsUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200
        // = U+1F600.
        const char32_t code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                              (static_cast<char32_t>(AText[i + 1]) - 0xDC00);
        AppendCodePointUtf8(AOut, code);
        ++i;
      } else {
        AppendCodePointUtf8(AOut, kReplacement);
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      AppendCodePointUtf8(AOut, kReplacement);
    } else {
      AppendCodePointUtf8(AOut, c);
    }
  }
}

std::string Utf16ToUtf8(std::u16string_view AText) {
  std::string out;
  // A starting guess of one and a half bytes per unit; the string grows when the text needs more.
  out.reserve(AText.size() + AText.size() / 2);
  AppendUtf16AsUtf8(out, AText);
  return out;
}

std::u16string AsciiUpperCase(std::u16string_view AText) {
  std::u16string out(AText);
  for (auto& c : out) c = AsciiUpper(c);
  return out;
}

std::u16string AsciiLowerCase(std::u16string_view AText) {
  std::u16string out(AText);
  for (auto& c : out) c = AsciiLower(c);
  return out;
}

bool SameTextAscii(std::u16string_view A, std::u16string_view B) noexcept {
  // Folding ASCII case does not change a length, so different sizes settle the answer early.
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (AsciiUpper(A[i]) != AsciiUpper(B[i])) return false;
  return true;
}

int CompareTextAscii(std::u16string_view A, std::u16string_view B) noexcept {
  const size_t n = A.size() < B.size() ? A.size() : B.size();
  for (size_t i = 0; i < n; ++i) {
    // Mapping to upper case decides where the characters between Z and a fall: an underscore sorts
    // after the letters. When one text is a prefix of the other, the shorter comes first.
    const char16_t a = AsciiUpper(A[i]);
    const char16_t b = AsciiUpper(B[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

bool StartsWithAscii(std::u16string_view AText, std::u16string_view APrefix) noexcept {
  return AText.size() >= APrefix.size() && SameTextAscii(AText.substr(0, APrefix.size()), APrefix);
}

std::u16string_view TrimView(std::u16string_view AText) noexcept {
  size_t b = 0;
  size_t e = AText.size();
  while (b < e && AText[b] <= 32) ++b;
  while (e > b && AText[e - 1] <= 32) --e;
  // The result points into the caller's text and must not outlive it; a text of blanks alone gives
  // an empty view.
  return AText.substr(b, e - b);
}

std::u16string Trim(std::u16string_view AText) { return std::u16string(TrimView(AText)); }

std::u16string IntToText(int64_t AValue) {
  char16_t buf[24];
  int pos = 24;
  // Negated as unsigned, because the magnitude of INT64_MIN does not fit a signed 64-bit integer.
  // Nineteen digits and a sign fit the 24 units of the buffer.
  uint64_t mag = AValue < 0 ? 0 - static_cast<uint64_t>(AValue) : static_cast<uint64_t>(AValue);
  // The body runs at least once so that 0 gives the digit 0 and not an empty text.
  do {
    buf[--pos] = static_cast<char16_t>(u'0' + mag % 10);
    mag /= 10;
  } while (mag != 0);
  if (AValue < 0) buf[--pos] = u'-';
  return std::u16string(buf + pos, buf + 24);
}

std::u16string WithoutDollars(std::u16string_view AText) {
  std::u16string out;
  out.reserve(AText.size());
  for (const char16_t c : AText)
    if (c != u'$') out += c;
  return out;
}

}  // namespace corvanite
