#include "Corvanite.Base.Text.h"

namespace corvanite {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& AOut, char32_t ACode) {
  if (ACode < 0x10000) {
    AOut.push_back(static_cast<char16_t>(ACode));
  } else {
    ACode -= 0x10000;
    AOut.push_back(static_cast<char16_t>(0xD800 + (ACode >> 10)));
    AOut.push_back(static_cast<char16_t>(0xDC00 + (ACode & 0x3FF)));
  }
}

void AppendUtf8(std::string& AOut, char32_t ACode) {
  if (ACode < 0x80) {
    AOut.push_back(static_cast<char>(ACode));
  } else if (ACode < 0x800) {
    AOut.push_back(static_cast<char>(0xC0 | (ACode >> 6)));
    AOut.push_back(static_cast<char>(0x80 | (ACode & 0x3F)));
  } else if (ACode < 0x10000) {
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

}  // namespace

std::u16string Utf8ToUtf16(std::string_view AText) {
  std::u16string out;
  out.reserve(AText.size());
  const auto* p = reinterpret_cast<const unsigned char*>(AText.data());
  const size_t n = AText.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    size_t len = 0;
    char32_t code = 0;
    char32_t minCode = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2; code = b & 0x1F; minCode = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3; code = b & 0x0F; minCode = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4; code = b & 0x07; minCode = 0x10000;
    } else {
      out.push_back(static_cast<char16_t>(kReplacement));
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      const unsigned char c = p[i + k];
      if ((c & 0xC0) != 0x80) break;
      code = (code << 6) | (c & 0x3F);
    }
    if (k < len || code < minCode || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      // Consume the lead byte and the continuation bytes read so far as one bad sequence.
      out.push_back(static_cast<char16_t>(kReplacement));
      i += k;
      continue;
    }
    AppendUtf16(out, code);
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view AText) {
  std::string out;
  out.reserve(AText.size() + AText.size() / 2);
  const size_t n = AText.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = AText[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < n && AText[i + 1] >= 0xDC00 && AText[i + 1] <= 0xDFFF) {
        const char32_t code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                              (static_cast<char32_t>(AText[i + 1]) - 0xDC00);
        AppendUtf8(out, code);
        ++i;
      } else {
        AppendUtf8(out, kReplacement);
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, c);
    }
  }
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
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (AsciiUpper(A[i]) != AsciiUpper(B[i])) return false;
  return true;
}

int CompareTextAscii(std::u16string_view A, std::u16string_view B) noexcept {
  const size_t n = A.size() < B.size() ? A.size() : B.size();
  for (size_t i = 0; i < n; ++i) {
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
  return AText.substr(b, e - b);
}

std::u16string Trim(std::u16string_view AText) { return std::u16string(TrimView(AText)); }

std::u16string IntToText(int64_t AValue) {
  char16_t buf[24];
  int pos = 24;
  uint64_t mag = AValue < 0 ? 0 - static_cast<uint64_t>(AValue) : static_cast<uint64_t>(AValue);
  do {
    buf[--pos] = static_cast<char16_t>(u'0' + mag % 10);
    mag /= 10;
  } while (mag != 0);
  if (AValue < 0) buf[--pos] = u'-';
  return std::u16string(buf + pos, buf + 24);
}

}  // namespace corvanite
