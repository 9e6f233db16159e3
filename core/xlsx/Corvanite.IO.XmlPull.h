#pragma once
// The pull scanner over UTF-8 XML that the large parts of a package are read
// with (worksheets, shared strings, spreadsheet content), the window it reads
// a part stream through, and the decoding of the raw text it gives.

#include <cstdint>
#include <cstring>
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.IO.Zip.h"

namespace corvanite::xml_pull {

// "XML parse error at offset N: what".
[[noreturn]] void ThrowParseError(size_t AOffset, const char16_t* AWhat);

inline std::string_view LocalName(std::string_view AName) noexcept {
  const size_t colon = AName.rfind(':');
  return colon == std::string_view::npos ? AName : AName.substr(colon + 1);
}

inline bool IsSpace(char C) noexcept { return C == ' ' || C == '\t' || C == '\n' || C == '\r'; }

namespace detail {
// Bytes that end an attribute name (1) and that end plain element text (2).
constexpr struct TPlainStops {
  uint8_t Flags[256] = {};
  constexpr TPlainStops() {
    for (const char c : {'=', '"', '\'', '<', '>', '/', ' ', '\t', '\n', '\r'}) Flags[static_cast<uint8_t>(c)] |= 1;
    for (const char c : {'<', '&', '\r'}) Flags[static_cast<uint8_t>(c)] |= 2;
  }
} kPlainStops;
}  // namespace detail

inline bool IsPlainNameStop(char C) noexcept { return (detail::kPlainStops.Flags[static_cast<uint8_t>(C)] & 1) != 0; }
inline bool IsPlainTextStop(char C) noexcept { return (detail::kPlainStops.Flags[static_cast<uint8_t>(C)] & 2) != 0; }

// The text window of a scanner over a stream, kept across the parts of one
// load: it grows as a part needs and is never cleared, since every byte used
// is first read into it.
class TXmlReadBuffer {
 public:
  [[nodiscard]] char* Data() noexcept { return FData.get(); }
  [[nodiscard]] size_t Capacity() const noexcept { return FCapacity; }
  // At least ASize bytes, the first AKeep of them kept.
  void Reserve(size_t ASize, size_t AKeep);

 private:
  std::unique_ptr<char[]> FData;
  size_t FCapacity = 0;
};

// A pull scanner over UTF-8 XML: start and end tags (names checked to match),
// text and CDATA; comments, processing instructions and the declaration are
// skipped, a DTD is refused. Text and attribute values are given raw, with
// their entity references still in them, and stay valid until the next call.
// The text comes whole or from a part stream through a window that moves
// over it (a token never straddles a refill); bytes outside the elements the
// caller reads itself can be captured for a later document load.
class TXmlPullScanner {
 public:
  enum TEvent : uint8_t { evStart, evEnd, evText, evCData, evEof };
  struct TAttr {
    std::string_view Name;
    std::string_view Value;
  };
  static constexpr size_t kMaxAttrs = 24;
  static constexpr size_t kWindow = 1 << 20;

  // Over whole text (kept by the caller).
  TXmlPullScanner(const char* AData, size_t ASize) { Reset(AData, ASize); }
  // Over a stream; the store's first ASize bytes were already read from it.
  // AWindow: how much to read at a time at first (a small part is read whole).
  TXmlPullScanner(TZipPartStream& AStream, TXmlReadBuffer& AStore, size_t ASize, size_t AWindow)
      : FStream(&AStream), FStore(&AStore), FWindow(AWindow) {
    Reset(AStore.Data(), ASize);
  }

  TEvent Next() {
    if (FPendingEnd) {
      FPendingEnd = false;
      FStack.pop_back();
      FKind = evEnd;
      return FKind;
    }
    for (;;) {
      FTagStart = FPos;
      try {
        if (ReadToken()) return FKind;
      } catch (const TNeedMore&) {
        Refill();
      }
    }
  }

  [[nodiscard]] TEvent Kind() const noexcept { return FKind; }
  [[nodiscard]] std::string_view Name() const noexcept { return FName; }
  [[nodiscard]] std::string_view Text() const noexcept { return FText; }
  [[nodiscard]] size_t Depth() const noexcept { return FStack.size(); }
  // Offsets in the whole text.
  [[nodiscard]] size_t TagStart() const noexcept { return FBase + static_cast<size_t>(FTagStart - FBegin); }
  [[nodiscard]] size_t TagEnd() const noexcept { return FBase + static_cast<size_t>(FTagEnd - FBegin); }
  [[nodiscard]] size_t WindowEnd() const noexcept { return FBase + static_cast<size_t>(FEnd - FBegin); }
  // True while the start tag just read closes itself (its end event follows).
  [[nodiscard]] bool SelfClosing() const noexcept { return FPendingEnd; }
  [[nodiscard]] size_t AttrCount() const noexcept { return FAttrCount; }
  [[nodiscard]] const TAttr& Attr(size_t AIndex) const noexcept { return FAttrs[AIndex]; }
  // The raw value of the attribute of exactly that name, else of the first
  // whose name ends with ":" and it; nullopt when absent.
  [[nodiscard]] std::optional<std::string_view> FindAttr(std::string_view AName) const noexcept {
    for (size_t i = 0; i < FAttrCount; ++i)
      if (FAttrs[i].Name == AName) return FAttrs[i].Value;
    for (size_t i = 0; i < FAttrCount; ++i)
      if (LocalName(FAttrs[i].Name) == AName) return FAttrs[i].Value;
    return std::nullopt;
  }

  // The next element in its plainest form, read whole in one step: a start
  // tag named AName (attributes then given by Attr as after Next), then
  // either nothing or one child element AChild without attributes holding
  // text without references or carriage returns (AText, raw, valid until the
  // next call), then its end tag. Space may precede the element. Anything
  // else, an element with kMaxAttrs attributes or more, or one that the
  // window does not hold whole, gives false with nothing read, for Next to
  // read event by event. Only between the elements of one parent, where Next
  // would give the element's start.
  template <size_t N, size_t M>
  bool TryPlainElement(const char (&AName)[N], const char (&AChild)[M], bool& AHasChild, std::string_view& AText) {
    constexpr size_t nameSize = N - 1;
    constexpr size_t childSize = M - 1;
    if (FPendingEnd || FStack.empty()) return false;
    const char* p = FPos;
    const char* const end = FEnd;
    while (p < end && IsSpace(*p)) ++p;
    if (static_cast<size_t>(end - p) < nameSize + 2 || p[0] != '<' || std::memcmp(p + 1, AName, nameSize) != 0)
      return false;
    const char* const start = p;
    p += 1 + nameSize;
    size_t count = 0;
    bool closed = false;
    for (;;) {
      if (p == end) return false;
      if (*p == '>') {
        ++p;
        break;
      }
      if (*p == '/') {
        if (p + 1 == end || p[1] != '>') return false;
        p += 2;
        closed = true;
        break;
      }
      if (!IsSpace(*p)) return false;
      while (p < end && IsSpace(*p)) ++p;
      if (p == end) return false;
      if (*p == '>' || *p == '/') continue;
      const char* attrName = p;
      while (p < end && !IsPlainNameStop(*p)) ++p;
      if (p == attrName || p + 1 >= end || *p != '=' || (p[1] != '"' && p[1] != '\'')) return false;
      const std::string_view name(attrName, static_cast<size_t>(p - attrName));
      const char quote = p[1];
      const char* value = p + 2;
      const char* close = value;
      while (close < end && *close != quote && *close != '<') ++close;
      if (close == end || *close != quote) return false;
      if (count == kMaxAttrs - 1) return false;
      FAttrs[count++] = TAttr{name, std::string_view(value, static_cast<size_t>(close - value))};
      p = close + 1;
    }
    AHasChild = false;
    AText = {};
    if (!closed) {
      // "<" AChild ">" text "</" AChild ">" "</" AName ">"
      if (p + 1 < end && p[0] == '<' && p[1] != '/') {
        if (static_cast<size_t>(end - p) < childSize + 2 || std::memcmp(p + 1, AChild, childSize) != 0 ||
            p[childSize + 1] != '>')
          return false;
        const char* text = p + childSize + 2;
        const char* lt = text;
        while (lt < end && !IsPlainTextStop(*lt)) ++lt;
        if (lt == end || *lt != '<') return false;
        if (static_cast<size_t>(end - lt) < childSize + 3 || lt[1] != '/' ||
            std::memcmp(lt + 2, AChild, childSize) != 0 || lt[childSize + 2] != '>')
          return false;
        AHasChild = true;
        AText = std::string_view(text, static_cast<size_t>(lt - text));
        p = lt + childSize + 3;
      }
      if (static_cast<size_t>(end - p) < nameSize + 3 || p[0] != '<' || p[1] != '/' ||
          std::memcmp(p + 2, AName, nameSize) != 0 || p[nameSize + 2] != '>')
        return false;
      p += nameSize + 3;
    }
    FAttrCount = count;
    FTagStart = start;
    FPos = p;
    FTagEnd = p;
    FName = std::string_view(AName, nameSize);
    FKind = evEnd;
    return true;
  }

  // The window's unread text, for a reader that reads the next element
  // itself in its plainest form (as TryPlainElement does); false where
  // TryPlainElement gives false at once. Then TakeElement or nothing.
  bool PeekAhead(const char*& APos, const char*& AEnd) const noexcept {
    if (FPendingEnd || FStack.empty()) return false;
    APos = FPos;
    AEnd = FEnd;
    return true;
  }
  // The element the caller read from PeekAhead, from AStart to AStop (just
  // past its end tag), is taken: as after TryPlainElement, without attributes.
  void TakeElement(const char* AStart, const char* AStop, std::string_view AName) noexcept {
    FAttrCount = 0;
    FTagStart = AStart;
    FPos = AStop;
    FTagEnd = AStop;
    FName = AName;
    FKind = evEnd;
  }

  // Capturing: the text from the start up to AEnd (an offset of a tag start
  // not yet dropped) goes to ACapture, and capturing stops there.
  void CaptureUpTo(std::string& ACapture, size_t AEnd) {
    ACapture.append(FBegin + (FCaptured - FBase), AEnd - FCaptured);
    FCaptured = AEnd;
    FCapture = nullptr;
  }
  // Everything from AStart (an offset still in the window) to the end of the text.
  void CaptureRest(std::string& ACapture, size_t AStart) {
    ACapture.append(FBegin + (AStart - FBase), static_cast<size_t>(FEnd - FBegin) - (AStart - FBase));
    if (FStream == nullptr || FStreamDone) return;
    // The window is free now: the rest of the stream passes through it.
    for (;;) {
      const size_t got = FStream->Read(reinterpret_cast<uint8_t*>(FStore->Data()), FStore->Capacity());
      if (got == 0) break;
      ACapture.append(FStore->Data(), got);
    }
  }
  void StartCapture(std::string& ACapture) {
    FCapture = &ACapture;
    FCaptured = FBase;
  }
  // Capturing from AStart (an offset still in the window, such as TagStart())
  // on; CaptureUpTo ends it, StopCapture drops it.
  void StartCaptureAt(std::string& ACapture, size_t AStart) noexcept {
    FCapture = &ACapture;
    FCaptured = AStart;
  }
  void StopCapture() noexcept { FCapture = nullptr; }

 private:
  struct TNeedMore {};

  void Reset(const char* AData, size_t ASize) {
    FBegin = AData;
    FPos = AData;
    FEnd = AData + ASize;
    FTagStart = AData;
    FTagEnd = AData;
  }

  // Keeps the unfinished token, reads the next piece of the stream behind it.
  void Refill() {
    const size_t keep = static_cast<size_t>(FTagStart - FBegin);
    if (FCapture != nullptr) {
      FCapture->append(FBegin + (FCaptured - FBase), FBase + keep - FCaptured);
      FCaptured = FBase + keep;
    }
    const size_t rest = static_cast<size_t>(FEnd - FTagStart);
    std::memmove(FStore->Data(), FStore->Data() + keep, rest);
    FBase += keep;
    // A token longer than the window grows it (the part's size cap bounds it).
    FStore->Reserve(rest + std::max(FWindow, rest * 2), rest);
    const size_t got = FStream->Read(reinterpret_cast<uint8_t*>(FStore->Data() + rest), FStore->Capacity() - rest);
    if (got == 0) FStreamDone = true;
    // A part longer than its directory said reads on in whole windows.
    FWindow = kWindow;
    Reset(FStore->Data(), rest + got);
  }

  // Called where the parse reaches the end of the window.
  void Underflow() const {
    if (FStream != nullptr && !FStreamDone) throw TNeedMore{};
  }

  bool ReadToken() {
    if (FPos >= FEnd) {
      Underflow();
      if (!FStack.empty()) ThrowParseError(Offset(), u"Start-end tags mismatch");
      FKind = evEof;
      return true;
    }
    if (*FPos != '<') {
      const char* lt = static_cast<const char*>(std::memchr(FPos, '<', static_cast<size_t>(FEnd - FPos)));
      if (lt == nullptr) Underflow();
      const char* stop = lt ? lt : FEnd;
      FText = std::string_view(FPos, static_cast<size_t>(stop - FPos));
      FPos = stop;
      if (FStack.empty()) {
        for (const char c : FText)
          if (!IsSpace(c)) ThrowParseError(Offset(), u"Unexpected text outside the document element");
        return false;
      }
      FKind = evText;
      return true;
    }
    if (FPos + 1 >= FEnd) {
      Underflow();
      ThrowParseError(Offset(), u"Unexpected end of data");
    }
    const char c = FPos[1];
    if (c == '?') {
      SkipPast("?>");
      return false;
    }
    if (c == '!') {
      if (!HasRoom(9)) Underflow();
      if (StartsWith("<!--")) {
        FPos += 4;
        SkipPast("-->");
        return false;
      }
      if (StartsWith("<![CDATA[")) {
        if (FStack.empty()) ThrowParseError(Offset(), u"CDATA outside the document element");
        const char* start = FPos + 9;
        FPos = start;
        SkipPast("]]>");
        FText = std::string_view(start, static_cast<size_t>(FPos - 3 - start));
        FKind = evCData;
        return true;
      }
      if (StartsWith("<!DOCTYPE")) throw Exception(u"XML documents with a DTD are not accepted");
      ThrowParseError(Offset(), u"Unrecognized tag");
    }
    if (c == '/') {
      FPos += 2;
      const std::string_view name = ReadName();
      SkipSpaces();
      if (FPos >= FEnd) Underflow();
      if (FPos >= FEnd || *FPos != '>') ThrowParseError(Offset(), u"Error parsing end element tag");
      ++FPos;
      if (FStack.empty() || FStack.back() != name) ThrowParseError(Offset(), u"Start-end tags mismatch");
      FName = name;
      FStack.pop_back();
      FKind = evEnd;
      FTagEnd = FPos;
      return true;
    }
    ++FPos;
    if (FSawRoot && FStack.empty()) ThrowParseError(Offset(), u"Unexpected second document element");
    const std::string_view name = ReadName();
    size_t count = 0;
    bool selfClosing = false;
    for (;;) {
      const bool spaced = SkipSpaces();
      if (FPos >= FEnd) Underflow();
      if (FPos >= FEnd) ThrowParseError(Offset(), u"Error parsing start element tag");
      if (*FPos == '/') {
        if (FPos + 1 >= FEnd) Underflow();
        if (FPos + 1 >= FEnd || FPos[1] != '>') ThrowParseError(Offset(), u"Error parsing start element tag");
        FPos += 2;
        selfClosing = true;
        break;
      }
      if (*FPos == '>') {
        ++FPos;
        break;
      }
      if (!spaced) ThrowParseError(Offset(), u"Error parsing start element tag");
      const std::string_view attrName = ReadName();
      SkipSpaces();
      if (FPos >= FEnd) Underflow();
      if (FPos >= FEnd || *FPos != '=') ThrowParseError(Offset(), u"Error parsing attribute");
      ++FPos;
      SkipSpaces();
      if (FPos >= FEnd) Underflow();
      if (FPos >= FEnd || (*FPos != '"' && *FPos != '\'')) ThrowParseError(Offset(), u"Error parsing attribute");
      const char quote = *FPos++;
      const char* start = FPos;
      const char* close = static_cast<const char*>(std::memchr(FPos, quote, static_cast<size_t>(FEnd - FPos)));
      if (close == nullptr) {
        Underflow();
        ThrowParseError(Offset(), u"Error parsing attribute");
      }
      const std::string_view value(start, static_cast<size_t>(close - start));
      if (value.find('<') != std::string_view::npos) ThrowParseError(Offset(), u"Error parsing attribute");
      FPos = close + 1;
      if (count < kMaxAttrs) FAttrs[count++] = TAttr{attrName, value};
    }
    FName = name;
    FAttrCount = count;
    FPendingEnd = selfClosing;
    FStack.emplace_back(name);
    FSawRoot = true;
    FKind = evStart;
    FTagEnd = FPos;
    return true;
  }

  [[nodiscard]] size_t Offset() const noexcept { return FBase + static_cast<size_t>(FPos - FBegin); }
  [[nodiscard]] bool HasRoom(size_t ACount) const noexcept { return static_cast<size_t>(FEnd - FPos) >= ACount; }
  [[nodiscard]] bool StartsWith(std::string_view APrefix) const noexcept {
    return HasRoom(APrefix.size()) && std::memcmp(FPos, APrefix.data(), APrefix.size()) == 0;
  }
  void SkipPast(std::string_view AMarker) {
    const std::string_view rest(FPos, static_cast<size_t>(FEnd - FPos));
    const size_t at = rest.find(AMarker);
    if (at == std::string_view::npos) {
      Underflow();
      ThrowParseError(Offset(), u"Unexpected end of data");
    }
    FPos += at + AMarker.size();
  }
  bool SkipSpaces() noexcept {
    const char* start = FPos;
    while (FPos < FEnd && IsSpace(*FPos)) ++FPos;
    return FPos != start;
  }
  std::string_view ReadName() {
    const char* start = FPos;
    while (FPos < FEnd) {
      const char c = *FPos;
      if (IsSpace(c) || c == '>' || c == '/' || c == '=' || c == '<' || c == '"' || c == '\'') break;
      ++FPos;
    }
    if (FPos == FEnd) Underflow();
    if (FPos == start) ThrowParseError(Offset(), u"Error parsing element name");
    return std::string_view(start, static_cast<size_t>(FPos - start));
  }

  TZipPartStream* FStream = nullptr;
  TXmlReadBuffer* FStore = nullptr;
  size_t FWindow = kWindow;
  bool FStreamDone = false;
  size_t FBase = 0;  // offset in the whole text of FBegin
  const char* FBegin = nullptr;
  const char* FPos = nullptr;
  const char* FEnd = nullptr;
  const char* FTagStart = nullptr;
  const char* FTagEnd = nullptr;
  std::string* FCapture = nullptr;
  size_t FCaptured = 0;
  TEvent FKind = evEof;
  std::string_view FName;
  std::string_view FText;
  // Open elements: their names copied end to end into one buffer (the window
  // moves), with where each starts; bounded by the text, never by the call stack.
  struct TNameStack {
    std::string Names;
    std::vector<uint32_t> Starts;
    [[nodiscard]] bool empty() const noexcept { return Starts.empty(); }
    [[nodiscard]] size_t size() const noexcept { return Starts.size(); }
    [[nodiscard]] std::string_view back() const noexcept { return std::string_view(Names).substr(Starts.back()); }
    void emplace_back(std::string_view AName) {
      Starts.push_back(static_cast<uint32_t>(Names.size()));
      Names.append(AName);
    }
    void pop_back() noexcept {
      Names.resize(Starts.back());
      Starts.pop_back();
    }
  };
  TNameStack FStack;
  TAttr FAttrs[kMaxAttrs];
  size_t FAttrCount = 0;
  bool FPendingEnd = false;
  bool FSawRoot = false;
};

inline void AppendCodePoint(std::string& AOut, uint32_t ACode) {
  if (ACode == 0 || ACode >= 0x110000 || (ACode >= 0xD800 && ACode <= 0xDFFF)) ACode = 0xFFFD;
  AppendCodePointUtf8(AOut, ACode);
}

// Appends literal XML text with its line ends normalised as XML requires:
// CR LF and a lone CR become LF (a CR written as "&#13;" is not literal).
inline void AppendLiteral(std::string_view ARaw, std::string& AOut) {
  for (size_t cr; (cr = ARaw.find('\r')) != std::string_view::npos;) {
    AOut.append(ARaw.substr(0, cr));
    AOut += '\n';
    ARaw.remove_prefix(cr + 1 < ARaw.size() && ARaw[cr + 1] == '\n' ? cr + 2 : cr + 1);
  }
  AOut.append(ARaw);
}

// Appends raw XML text with its line ends normalised and its entity
// references decoded (an unknown reference stays as written, as the
// document loader keeps it).
inline void AppendDecoded(std::string_view ARaw, std::string& AOut) {
  size_t i = 0;
  while (i < ARaw.size()) {
    const size_t amp = ARaw.find('&', i);
    if (amp == std::string_view::npos) {
      AppendLiteral(ARaw.substr(i), AOut);
      return;
    }
    AppendLiteral(ARaw.substr(i, amp - i), AOut);
    const size_t semi = ARaw.find(';', amp);
    const std::string_view ref = semi == std::string_view::npos ? std::string_view() : ARaw.substr(amp + 1, semi - amp - 1);
    bool done = true;
    if (ref == "lt") AOut += '<';
    else if (ref == "gt") AOut += '>';
    else if (ref == "amp") AOut += '&';
    else if (ref == "quot") AOut += '"';
    else if (ref == "apos") AOut += '\'';
    else if (ref.size() >= 2 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      uint32_t code = 0;
      const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
      if (digits.empty() || res.ptr != digits.data() + digits.size() || res.ec != std::errc()) code = 0xFFFD;
      AppendCodePoint(AOut, code);
    } else {
      done = false;
    }
    if (done) {
      i = semi + 1;
    } else {
      AOut += '&';
      i = amp + 1;
    }
  }
}

// UTF-8 into UTF-16, reusing AOut's storage; a bad sequence gives U+FFFD.
inline void AssignUtf16(std::string_view AText, std::u16string& AOut) {
  const size_t n = AText.size();
  // ASCII widened eight bytes at a time, up to the first other byte.
  AOut.resize(n);
  size_t i = 0;
  for (uint64_t word = 0; i + 8 <= n; i += 8) {
    std::memcpy(&word, AText.data() + i, sizeof word);
    if ((word & 0x8080808080808080ull) != 0) break;
    for (size_t k = 0; k < 8; ++k) AOut[i + k] = static_cast<char16_t>(AText[i + k]);
  }
  while (i < n && static_cast<uint8_t>(AText[i]) < 0x80) {
    AOut[i] = static_cast<char16_t>(AText[i]);
    ++i;
  }
  AOut.resize(i);
  if (i == n) return;
  const auto cont = [&](size_t AAt) {
    return AAt < n && (static_cast<uint8_t>(AText[AAt]) & 0xC0) == 0x80;
  };
  while (i < n) {
    const uint8_t b = static_cast<uint8_t>(AText[i]);
    uint32_t code = 0xFFFD;
    size_t length = 1;
    if (b < 0x80) {
      code = b;
    } else if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
      code = ((b & 0x1Fu) << 6) | (static_cast<uint8_t>(AText[i + 1]) & 0x3Fu);
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
      code = ((b & 0x0Fu) << 12) | ((static_cast<uint8_t>(AText[i + 1]) & 0x3Fu) << 6) |
             (static_cast<uint8_t>(AText[i + 2]) & 0x3Fu);
      length = 3;
      if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    } else if (b >= 0xF0 && b <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      code = ((b & 0x07u) << 18) | ((static_cast<uint8_t>(AText[i + 1]) & 0x3Fu) << 12) |
             ((static_cast<uint8_t>(AText[i + 2]) & 0x3Fu) << 6) | (static_cast<uint8_t>(AText[i + 3]) & 0x3Fu);
      length = 4;
      if (code < 0x10000 || code > 0x10FFFF) code = 0xFFFD;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      AOut += static_cast<char16_t>(0xD800 + (code >> 10));
      AOut += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      AOut += static_cast<char16_t>(code);
    }
    i += length;
  }
}

}  // namespace corvanite::xml_pull
