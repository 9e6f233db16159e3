#include "Corvanite.IO.Xml.h"

#include <pugixml.hpp>

#include <istream>
#include <string>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"

namespace corvanite {

namespace {

// Characters outside the BMP travel through the parser as "#~CVU<hex>;" so
// that they arrive in the tree exactly as written; the markers are undone in
// the loaded tree.
constexpr std::string_view kSurrogateMarker = "#~CVU";

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments |
                                   pugi::parse_pi | pugi::parse_doctype;

std::string_view View(const char* AText) noexcept { return AText ? std::string_view(AText) : std::string_view(); }

// True when the bytes are well-formed UTF-8 made of one- to three-byte
// sequences only: such text holds no surrogate and needs no rewriting.
bool IsPlainBmpUtf8(const uint8_t* AData, size_t ASize) noexcept {
  size_t i = 0;
  while (i < ASize) {
    const uint8_t b = AData[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      if (i + 1 >= ASize || (AData[i + 1] & 0xC0) != 0x80) return false;
      i += 2;
      continue;
    }
    if (b >= 0xE0 && b <= 0xEF) {
      if (i + 2 >= ASize) return false;
      const uint8_t b1 = AData[i + 1];
      if ((b1 & 0xC0) != 0x80 || (AData[i + 2] & 0xC0) != 0x80) return false;
      if (b == 0xE0 && b1 < 0xA0) return false;   // overlong
      if (b == 0xED && b1 >= 0xA0) return false;  // encoded surrogate
      i += 3;
      continue;
    }
    return false;
  }
  return true;
}

std::u16string DecodeUtf16(const uint8_t* AData, size_t ASize, bool ABigEndian) {
  std::u16string text;
  text.resize(ASize / 2);
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t a = AData[2 * i];
    const uint8_t b = AData[2 * i + 1];
    text[i] = ABigEndian ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>((b << 8) | a);
  }
  return text;
}

bool IsHighSurrogate(char16_t C) noexcept { return C >= 0xD800 && C <= 0xDBFF; }
bool IsLowSurrogate(char16_t C) noexcept { return C >= 0xDC00 && C <= 0xDFFF; }

void AppendHexUpper(std::u16string& AText, uint32_t AValue) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  char16_t buffer[8];
  int count = 0;
  do {
    buffer[count++] = kDigits[AValue & 0xF];
    AValue >>= 4;
  } while (AValue != 0);
  while (count > 0) AText += buffer[--count];
}

// Returns false (text untouched) when no surrogate code unit occurs.
bool EscapeSurrogatePairs(std::u16string& AText) {
  size_t first = 0;
  while (first < AText.size() && !(AText[first] >= 0xD800 && AText[first] <= 0xDFFF)) ++first;
  if (first == AText.size()) return false;
  std::u16string out(AText, 0, first);
  out.reserve(AText.size() + 16);
  for (size_t i = first; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (IsHighSurrogate(c) && i + 1 < AText.size() && IsLowSurrogate(AText[i + 1])) {
      const uint32_t code = (static_cast<uint32_t>(c - 0xD800) << 10) + (AText[i + 1] - 0xDC00) + 0x10000;
      for (const char m : kSurrogateMarker) out += static_cast<char16_t>(m);
      AppendHexUpper(out, code);
      out += u';';
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      out += u'\xFFFD';
    } else {
      out += c;
    }
  }
  AText.swap(out);
  return true;
}

int HexValue(char C) noexcept {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

void AppendUtf8(std::string& AText, uint32_t ACode) {
  if (ACode >= 0x110000 || (ACode >= 0xD800 && ACode <= 0xDFFF)) ACode = 0xFFFD;
  if (ACode < 0x80) {
    AText += static_cast<char>(ACode);
  } else if (ACode < 0x800) {
    AText += static_cast<char>(0xC0 | (ACode >> 6));
    AText += static_cast<char>(0x80 | (ACode & 0x3F));
  } else if (ACode < 0x10000) {
    AText += static_cast<char>(0xE0 | (ACode >> 12));
    AText += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
    AText += static_cast<char>(0x80 | (ACode & 0x3F));
  } else {
    AText += static_cast<char>(0xF0 | (ACode >> 18));
    AText += static_cast<char>(0x80 | ((ACode >> 12) & 0x3F));
    AText += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
    AText += static_cast<char>(0x80 | (ACode & 0x3F));
  }
}

// Works on the UTF-8 text of the tree: the marker and its digits are ASCII.
// Returns false when nothing was replaced.
bool UnescapeSurrogateMarkers(std::string_view AText, std::string& AOut) {
  size_t pos = AText.find(kSurrogateMarker);
  if (pos == std::string_view::npos) return false;
  AOut.assign(AText.substr(0, pos));
  bool changed = false;
  size_t i = pos;
  while (i < AText.size()) {
    if (AText.compare(i, kSurrogateMarker.size(), kSurrogateMarker) == 0 &&
        i + kSurrogateMarker.size() < AText.size()) {
      size_t j = i + kSurrogateMarker.size();
      uint32_t code = 0;
      bool overflow = false;
      const size_t digitsStart = j;
      while (j < AText.size() && HexValue(AText[j]) >= 0) {
        if (code > 0x10FFFF) overflow = true;  // keeps reading the run, value already invalid
        else code = (code << 4) | static_cast<uint32_t>(HexValue(AText[j]));
        ++j;
      }
      if (j > digitsStart && j < AText.size() && AText[j] == ';') {
        AppendUtf8(AOut, overflow ? 0x110000u : code);
        i = j + 1;
        changed = true;
        continue;
      }
    }
    AOut += AText[i];
    ++i;
  }
  return changed;
}

// Undoes the markers in every attribute, text, CDATA and comment value below
// (and including) the document element, in document order, without recursion.
void UnescapeNodeTree(pugi::xml_node ARoot) {
  std::string scratch;
  pugi::xml_node node = ARoot;
  while (node) {
    switch (node.type()) {
      case pugi::node_pcdata:
      case pugi::node_cdata:
      case pugi::node_comment:
        if (UnescapeSurrogateMarkers(View(node.value()), scratch)) node.set_value(scratch.c_str());
        break;
      default:
        break;
    }
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
      if (UnescapeSurrogateMarkers(View(a.value()), scratch)) a.set_value(scratch.c_str());
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != ARoot && !node.next_sibling()) node = node.parent();
    if (!node || node == ARoot) break;
    node = node.next_sibling();
  }
}

TXmlDocumentPtr ParseUtf8(const char* AData, size_t ASize, bool ASurrogateSeen) {
  auto document = std::make_shared<TXmlDocument>();
  pugi::xml_document& native = document->Native();
  const pugi::xml_parse_result result = native.load_buffer(AData, ASize, kParseOptions, pugi::encoding_utf8);
  if (!result) {
    throw Exception(u"XML parse error at offset " + IntToText(result.offset) + u": " +
                    Utf8ToUtf16(result.description()));
  }
  for (pugi::xml_node child = native.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_doctype) throw Exception(u"XML documents with a DTD are not accepted");
  }
  if (ASurrogateSeen) {
    const pugi::xml_node element = native.document_element();
    if (element) UnescapeNodeTree(element);
  }
  return document;
}

}  // namespace

// --- attributes --------------------------------------------------------------

std::string_view TXmlAttribute::NameUtf8() const noexcept {
  return FHandle ? View(pugi::xml_attribute(FHandle).name()) : std::string_view();
}
std::string_view TXmlAttribute::ValueUtf8() const noexcept {
  return FHandle ? View(pugi::xml_attribute(FHandle).value()) : std::string_view();
}
std::u16string TXmlAttribute::Name() const { return Utf8ToUtf16(NameUtf8()); }
std::u16string TXmlAttribute::Value() const { return Utf8ToUtf16(ValueUtf8()); }
TXmlAttribute TXmlAttribute::NextAttribute() const noexcept {
  return FHandle ? TXmlAttribute(pugi::xml_attribute(FHandle).next_attribute().internal_object()) : TXmlAttribute();
}
void TXmlAttribute::SetValue(std::u16string_view AValue) {
  if (FHandle) pugi::xml_attribute(FHandle).set_value(Utf16ToUtf8(AValue).c_str());
}

// --- nodes -------------------------------------------------------------------

TXmlNodeType TXmlNode::Type() const noexcept {
  if (!FHandle) return xntNone;
  switch (pugi::xml_node(FHandle).type()) {
    case pugi::node_document: return xntDocument;
    case pugi::node_element: return xntElement;
    case pugi::node_pcdata: return xntText;
    case pugi::node_cdata: return xntCData;
    case pugi::node_comment: return xntComment;
    case pugi::node_pi: return xntProcessingInstruction;
    case pugi::node_declaration: return xntDeclaration;
    case pugi::node_doctype: return xntDocType;
    default: return xntNone;
  }
}

std::string_view TXmlNode::NameUtf8() const noexcept {
  return FHandle ? View(pugi::xml_node(FHandle).name()) : std::string_view();
}
std::string_view TXmlNode::ValueUtf8() const noexcept {
  return FHandle ? View(pugi::xml_node(FHandle).value()) : std::string_view();
}
std::u16string TXmlNode::Name() const { return Utf8ToUtf16(NameUtf8()); }
std::u16string TXmlNode::Value() const { return Utf8ToUtf16(ValueUtf8()); }
void TXmlNode::SetValue(std::u16string_view AValue) {
  if (FHandle) pugi::xml_node(FHandle).set_value(Utf16ToUtf8(AValue).c_str());
}

TXmlNode TXmlNode::Parent() const noexcept {
  return FHandle ? TXmlNode(pugi::xml_node(FHandle).parent().internal_object()) : TXmlNode();
}
TXmlNode TXmlNode::FirstChild() const noexcept {
  return FHandle ? TXmlNode(pugi::xml_node(FHandle).first_child().internal_object()) : TXmlNode();
}
TXmlNode TXmlNode::LastChild() const noexcept {
  return FHandle ? TXmlNode(pugi::xml_node(FHandle).last_child().internal_object()) : TXmlNode();
}
TXmlNode TXmlNode::NextSibling() const noexcept {
  return FHandle ? TXmlNode(pugi::xml_node(FHandle).next_sibling().internal_object()) : TXmlNode();
}
TXmlNode TXmlNode::PreviousSibling() const noexcept {
  return FHandle ? TXmlNode(pugi::xml_node(FHandle).previous_sibling().internal_object()) : TXmlNode();
}
TXmlNode TXmlNode::Child(std::u16string_view AName) const {
  if (!FHandle) return TXmlNode();
  return TXmlNode(pugi::xml_node(FHandle).child(Utf16ToUtf8(AName).c_str()).internal_object());
}

TXmlAttribute TXmlNode::FirstAttribute() const noexcept {
  return FHandle ? TXmlAttribute(pugi::xml_node(FHandle).first_attribute().internal_object()) : TXmlAttribute();
}
TXmlAttribute TXmlNode::Attribute(std::u16string_view AName) const {
  if (!FHandle) return TXmlAttribute();
  return TXmlAttribute(pugi::xml_node(FHandle).attribute(Utf16ToUtf8(AName).c_str()).internal_object());
}

std::u16string TXmlNode::Text() const {
  if (!FHandle) return {};
  const pugi::xml_node root(FHandle);
  if (root.type() == pugi::node_pcdata || root.type() == pugi::node_cdata) return Utf8ToUtf16(View(root.value()));
  std::string text;
  pugi::xml_node node = root.first_child();
  while (node) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += View(node.value());
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    if (node == root) break;
    node = node.next_sibling();
  }
  return Utf8ToUtf16(text);
}

// --- documents ---------------------------------------------------------------

TXmlDocument::TXmlDocument() : FDocument(std::make_unique<pugi::xml_document>()) {}
TXmlDocument::~TXmlDocument() = default;

TXmlNode TXmlDocument::Root() const noexcept { return TXmlNode(FDocument->internal_object()); }
TXmlNode TXmlDocument::DocumentElement() const noexcept {
  return TXmlNode(FDocument->document_element().internal_object());
}

TXmlDocumentPtr LoadXmlDocument(std::span<const uint8_t> ABytes) {
  if (ABytes.empty()) return std::make_shared<TXmlDocument>();
  const uint8_t* data = ABytes.data();
  size_t size = ABytes.size();
  std::u16string text;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    text = DecodeUtf16(data + 2, size - 2, false);
  } else if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
    text = DecodeUtf16(data + 2, size - 2, true);
  } else {
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
      data += 3;
      size -= 3;
    }
    if (IsPlainBmpUtf8(data, size)) return ParseUtf8(reinterpret_cast<const char*>(data), size, false);
    text = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  }
  const bool surrogateSeen = EscapeSurrogatePairs(text);
  const std::string utf8 = Utf16ToUtf8(text);
  return ParseUtf8(utf8.data(), utf8.size(), surrogateSeen);
}

TXmlDocumentPtr LoadXmlDocument(std::istream* AStream) {
  if (!AStream) return LoadXmlDocument(std::span<const uint8_t>());
  std::istream& stream = *AStream;
  stream.clear();
  const std::streampos saved = stream.tellg();
  stream.seekg(0, std::ios::end);
  const std::streampos endPos = stream.tellg();
  std::vector<uint8_t> bytes;
  if (endPos > 0) {
    bytes.resize(static_cast<size_t>(endPos));
    stream.seekg(0, std::ios::beg);
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(stream.gcount()));
  }
  stream.clear();
  stream.seekg(saved);
  return LoadXmlDocument(bytes);
}

}  // namespace corvanite
