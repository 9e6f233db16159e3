/*
 * Builds UTF-8 XML text by appending to one byte string: the free functions turn UTF-16 text,
 * integers and doubles into bytes, and the sink's methods put markup around them. A sink made with
 * a ZIP writer passes its buffer on when flushed, while one made without keeps everything for its
 * caller to take. Each chained call appends at once, so the order of calls is the order in the
 * output, and nothing checks that tags balance.
 */
#include "Corvanite.IO.Xlsx.XmlSink.h"

#include "Corvanite.Base.Text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "Corvanite.IO.ZipWriter.h"

namespace corvanite {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendEscapeCode(std::string& AOut, uint32_t ACode) {
  const char code[7] = {'_', 'x', kHexDigits[(ACode >> 12) & 0xF], kHexDigits[(ACode >> 8) & 0xF], kHexDigits[(ACode >> 4) & 0xF],
                        kHexDigits[ACode & 0xF], '_'};
  AOut.append(code, 7);
}

constexpr bool IsHex(char16_t C) noexcept {
  return (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F');
}

// "_" followed by "x" (either case), four hexadecimal digits and "_": what a
// reader would decode as an escape.
bool StartsEscape(std::u16string_view AText, size_t AIndex) noexcept {
  // An escape takes seven characters, so the last one, at AIndex + 6, must exist before any of
  // them is read.
  if (AIndex + 6 >= AText.size()) return false;
  const char16_t x = AText[AIndex + 1];
  return (x == u'x' || x == u'X') && IsHex(AText[AIndex + 2]) && IsHex(AText[AIndex + 3]) &&
         IsHex(AText[AIndex + 4]) && IsHex(AText[AIndex + 5]) && AText[AIndex + 6] == u'_';
}


}  // namespace

void AppendXmlEscaped(std::string& AOut, std::u16string_view AText, bool AAttribute) {
  const size_t n = AText.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = AText[i];
    if (c >= 0x20 && c < 0x80) {
      switch (c) {
        case u'&': AOut.append("&amp;"); break;
        case u'<': AOut.append("&lt;"); break;
        case u'>': AOut.append("&gt;"); break;
        case u'"': AOut.append("&quot;"); break;
        case u'_':
          // Literal text "_x0041_" goes out as "_x005F_x0041_": a reader decodes only the first
          // escape, back to "_", and so gets the original text instead of "A".
          if (StartsEscape(AText, i)) AOut.append("_x005F_");
          else AOut.push_back('_');
          break;
        default: AOut.push_back(static_cast<char>(c));
      }
      continue;
    }
    if (c < 0x20) {
      if (c == u'\t') AOut.append(AAttribute ? "&#9;" : "\t");
      else if (c == u'\n') AOut.append(AAttribute ? "&#10;" : "\n");
      else if (c == u'\r') AOut.append("&#13;");
      else AppendEscapeCode(AOut, c);
      continue;
    }
    // A valid pair is joined before the lone surrogate test below: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600. The extra step of i skips the low half.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && AText[i + 1] >= 0xDC00 && AText[i + 1] <= 0xDFFF) {
      AppendCodePointUtf8(AOut, 0x10000u + ((static_cast<uint32_t>(c) - 0xD800u) << 10) + (AText[i + 1] - 0xDC00u));
      ++i;
      continue;
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
      AppendEscapeCode(AOut, c);
      continue;
    }
    AppendCodePointUtf8(AOut, c);
  }
}

void AppendXmlFloat(std::string& AOut, double AValue) {
  // The comparison with 0 also catches -0, which to_chars would write as "-0".
  if (!std::isfinite(AValue) || AValue == 0) {
    AOut.push_back('0');
    return;
  }
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, AValue);
  const char* end = res.ptr;
  // to_chars writes no terminating zero, so the search is bounded by the length.
  const char* e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<size_t>(end - buf)));
  if (e == nullptr) {
    AOut.append(buf, static_cast<size_t>(end - buf));
    return;
  }
  // The exponent is rewritten without "+" or leading zeros, keeping at least one digit: "1e+20"
  // becomes "1E20" and "1.5e-07" becomes "1.5E-7".
  AOut.append(buf, static_cast<size_t>(e - buf));
  AOut.push_back('E');
  const char* p = e + 1;
  if (*p == '-') AOut.push_back('-');
  if (*p == '-' || *p == '+') ++p;
  while (p + 1 < end && *p == '0') ++p;
  AOut.append(p, static_cast<size_t>(end - p));
}

void AppendXmlInt(std::string& AOut, int64_t AValue) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, AValue);
  AOut.append(buf, static_cast<size_t>(res.ptr - buf));
}

// The 4096 spare bytes leave room for what is appended between reaching the flush size and the
// next MaybeFlush, so the buffer seldom has to grow.
TXlsxXmlSink::TXlsxXmlSink(TZipWriter& AZip) : FZip(&AZip) { FBuffer.reserve(kFlushSize + 4096); }

TXlsxXmlSink& TXlsxXmlSink::Attr(std::string_view AName, std::u16string_view AValue) {
  FBuffer.push_back(' ');
  FBuffer.append(AName);
  FBuffer.append("=\"");
  AppendXmlEscaped(FBuffer, AValue, true);
  FBuffer.push_back('"');
  return *this;
}

// The value is copied unescaped, so it must already be valid inside double quotes.
TXlsxXmlSink& TXlsxXmlSink::AttrRaw(std::string_view AName, std::string_view AValue) {
  FBuffer.push_back(' ');
  FBuffer.append(AName);
  FBuffer.append("=\"");
  FBuffer.append(AValue);
  FBuffer.push_back('"');
  return *this;
}

TXlsxXmlSink& TXlsxXmlSink::AttrInt(std::string_view AName, int64_t AValue) {
  FBuffer.push_back(' ');
  FBuffer.append(AName);
  FBuffer.append("=\"");
  AppendXmlInt(FBuffer, AValue);
  FBuffer.push_back('"');
  return *this;
}

TXlsxXmlSink& TXlsxXmlSink::AttrFloat(std::string_view AName, double AValue) {
  FBuffer.push_back(' ');
  FBuffer.append(AName);
  FBuffer.append("=\"");
  AppendXmlFloat(FBuffer, AValue);
  FBuffer.push_back('"');
  return *this;
}

TXlsxXmlSink& TXlsxXmlSink::Element(std::string_view AName, std::u16string_view AText) {
  FBuffer.push_back('<');
  FBuffer.append(AName);
  FBuffer.push_back('>');
  AppendXmlEscaped(FBuffer, AText, false);
  FBuffer.append("</");
  FBuffer.append(AName);
  FBuffer.push_back('>');
  return *this;
}

// Does nothing for a collecting sink, whose text stays in the buffer. A streaming sink needs a
// last call before its ZIP entry is closed, because MaybeFlush leaves any tail below 64 KiB and no
// destructor writes it.
void TXlsxXmlSink::Flush() {
  if (FZip == nullptr || FBuffer.empty()) return;
  FZip->Write(FBuffer.data(), FBuffer.size());
  FBuffer.clear();
}

}  // namespace corvanite
